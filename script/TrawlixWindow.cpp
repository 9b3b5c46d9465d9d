// The Trawlix window.
#include "script/TrawlixWindow.h"

#include "foundation/WindowStorage.h"
#include "script/RulesWindow.h"
#include "script/ScriptEditor.h"
#include "script/ScriptModules.h"

using namespace toolbox;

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
    if (message == ListNotification::ItemDoubleClicked && info && item >= 1 && item <= uint32_t(info->scriptCount))
        DisplayTrawlixScriptEditorWindow(short(item));
}

OSStatus TrawlixWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    return RTLWindowEvent(static_cast<RTLMainWindowInfoStruct*>(userData), event, kTrawlixWindowRectKey,
                          DisplayTrawlixScriptEditorWindow);
}

void DisplayTrawlixWindow()
{
    RTLMainWindowInfoStruct* info =
        OpenRTLWindow(kTrawlixWindowType, "TrawlixWindow", TrawlixWindowEventHandlerProc, kTrawlixWindowRectKey);
    if (!info)
        return;
    ListViewCallbacks callbacks;
    callbacks.itemData = RTLControllerWindowDataCallback;
    callbacks.compare = TrawlixWindowDataBrowserItemCompare;
    callbacks.notification = TrawlixWindowNotificationCallback;
    ShowRTLWindow(info->window, callbacks);
}
