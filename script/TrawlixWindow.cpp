// The Trawlix window.
#include "script/TrawlixWindow.h"

#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "script/RTLBuiltins.h"
#include "script/RulesWindow.h"
#include "script/ScriptEditor.h"
#include "script/ScriptModules.h"

using namespace toolbox;

// Opens the Trawlix window and answers its list and window events, leaving row data and row order
// to the rules window's callbacks. DisplayTrawlixWindow selects a window that is already open, or
// builds one from the nib and attaches an RTLMainWindowInfoStruct as its storage. The event
// handler receives that struct as user data, while the list notification finds it again through
// the list's owner window, so the storage has to exist before either is connected.
OSStatus RTLControllerWindowDataCallback(ListViewRef list, uint32_t item, FourCC property, ListCellData& data)
{
    return RulesWindowDataCallback(list, item, property, data);
}

bool TrawlixWindowDataBrowserItemCompare(ListViewRef list, uint32_t one, uint32_t two, FourCC property)
{
    return RulesWindowDataBrowserItemCompare(list, one, two, property);
}

void TrawlixWindowNotificationCallback(ListViewRef list, uint32_t item, ListNotification message)
{
    WindowRef window = list ? GetListViewOwner(list) : nullptr;
    auto* info = window && GetWindowType(window) == kTrawlixWindowType
                     ? static_cast<RTLMainWindowInfoStruct*>(GetWindowStorage(window))
                     : nullptr;
    // Rows count from 1, and the row number goes to the editor as the script number. With
    // scriptCount 3, items 1 to 3 open the editor; 0 and 4 do nothing.
    if (message == ListNotification::ItemDoubleClicked && info && item >= 1 && item <= uint32_t(info->scriptCount))
        DisplayTrawlixScriptEditorWindow(short(item));
}

// Deleting scripts and closing act but still return eventNotHandledErr, so the event passes on to
// further handling. 'NewS' and 'ok  ' end here with noErr.
OSStatus TrawlixWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* info = static_cast<RTLMainWindowInfoStruct*>(userData);
    switch (event.eventClass()) {
    case kEventClassKeyboard:
        if (IsDeleteScriptsKey(event))
            DeleteSelectedScripts(info);
        return eventNotHandledErr;
    case kEventClassWindow:
        if (event.kind() == kEventWindowClose)
            CloseRTLWindow(info, kTrawlixWindowRectKey);
        return eventNotHandledErr;
    case kEventClassCommand: {
        const auto command = GetCommandFromEvent(event);
        switch (command ? command->commandID : 0) {
        case 'NewS':
            // 0 stands for no existing row, since rows start at 1.
            DisplayTrawlixScriptEditorWindow(0);
            return noErr;
        case 'ok  ':
            DisplayRulesRunningSheetWindow(info);
            return noErr;
        default:
            return eventNotHandledErr;
        }
    }
    default:
        return eventNotHandledErr;
    }
}

void DisplayTrawlixWindow()
{
    WindowRef open = nullptr;
    GetWindowOfType(kTrawlixWindowType, &open, nullptr);
    if (open) {
        SelectWindow(open);
        return;
    }
    WindowRef window = nullptr;
    if (CreateWindowFromNib(g.mainNib ? g.mainNib : "Larkspire", "TrawlixWindow", &window) != noErr)
        return;
    auto* info = static_cast<RTLMainWindowInfoStruct*>(
        NewWindowStorage(window, kTrawlixWindowType, sizeof(RTLMainWindowInfoStruct)));
    // Nothing refers to the new window yet, so disposing of it undoes the whole attempt.
    if (!info) {
        DisposeWindow(window);
        return;
    }
    info->window = window;
    info->windowType = kTrawlixWindowType;
    RTLWindowInfoOpened(info);
    InstallEventHandler(GetWindowEventTarget(window), TrawlixWindowEventHandlerProc,
                        {{kEventClassCommand, kEventCommandProcess},
                         {kEventClassKeyboard, kEventRawKeyDown},
                         {kEventClassWindow, kEventWindowClose}},
                        info);
    RestoreRTLWindowFrame(window, kTrawlixWindowRectKey);
    InitializeRealTimeLanguage();
    ListViewCallbacks callbacks;
    callbacks.itemData = RTLControllerWindowDataCallback;
    callbacks.compare = TrawlixWindowDataBrowserItemCompare;
    callbacks.notification = TrawlixWindowNotificationCallback;
    callbacks.checkChanged = RTLWindowCheckChanged;
    SetUpRTLWindowList(window, callbacks);
    UpdateDataRTLBrowserItems(window);
    // Shown last, once the frame is restored and the list filled.
    ShowWindow(window);
}
