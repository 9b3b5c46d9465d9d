// The rules window, and what it shares with the Trawlix window: the rows,
// the check boxes, deletion, the running sheet and the window's close.
#include "script/RulesWindow.h"

#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "script/GraphPlot.h"
#include "script/PaperTrading.h"
#include "script/RTLBuiltins.h"
#include "script/ScriptEditor.h"
#include "script/ScriptFiles.h"
#include "script/Trawlix.h"
#include "script/TrawlixWindow.h"
#include "toolbox/Controls.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Files.h"
#include "toolbox/Preferences.h"
#include "toolbox/ResourceCompanion.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// DisplayRulesWindow takes this off the start date, so 7 * 86400 = 604800 seconds.
constexpr UInt32 kSevenDaysSecs = 604800;
// 16 * 3600 seconds: ReadRunSettings adds it to the midnight of the end date, so a run ends at
// 16:00 of that day.
constexpr UInt32 kSixteenHoursSecs = 57600;

// The window type is checked before the cast, because the storage of another kind of window holds
// another struct. A window that is gone, or of any other type, gives null, and callers test for
// that.
RTLMainWindowInfoStruct* InfoOf(WindowRef window)
{
    const OSType type = IsValidWindowRef(window) ? GetWindowType(window) : 0;
    return type == kRulesWindowType || type == kTrawlixWindowType
               ? static_cast<RTLMainWindowInfoStruct*>(GetWindowStorage(window))
               : nullptr;
}

RTLMainWindowInfoStruct* InfoOf(ListViewRef list)
{
    return list ? InfoOf(GetListViewOwner(list)) : nullptr;
}

// While the info has a window, the window's own type counts; an info without one answers from its
// windowType field, so code that asks for the type also works for a run with no window.
OSType TypeOf(const RTLMainWindowInfoStruct* info)
{
    return info->window ? GetWindowType(info->window) : info->windowType;
}

// Gives the folder of the active scripts. Its partner, the folder of the inactive ones, is this
// selector plus 1, and RTLWindowCheckChanged relies on the two being neighbours.
long SelectorOf(const RTLMainWindowInfoStruct* info)
{
    return TypeOf(info) == kTrawlixWindowType ? kAppFolderTrawlixScriptsActive : kAppFolderScriptsActive;
}

// Items count from 1 and the arrays from 0, hence item - 1. The stored name starts with a length
// byte and has no terminator to rely on. There is no range check here, so callers go through IsRow
// first.
std::string RowName(const RTLMainWindowInfoStruct* info, uint32_t item)
{
    const unsigned char* name = info->name[item - 1];
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// Accepts items 1 to scriptCount. A null info gives false, so the callbacks can pass on the result
// of InfoOf without a test of their own.
bool IsRow(const RTLMainWindowInfoStruct* info, uint32_t item)
{
    return info && item >= 1 && item <= uint32_t(info->scriptCount);
}

// At most 31 bytes, never cutting a UTF-8 character in two.
void CopyRowName(const std::string& name, unsigned char out[32])
{
    size_t length = std::min<size_t>(name.size(), 31);
    // name[length] is the first byte left out; while it is a continuation byte (10xxxxxx) the cut
    // would split a character. With a two-byte character at bytes 30 and 31 of a 40-byte name,
    // length goes from 31 to 30 and stops there, at the lead byte. A name of 31 bytes or fewer
    // fails the middle test and stays whole.
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    out[0] = UInt8(length);
    std::memcpy(out + 1, name.data(), length);
}

void ReleaseWindowModules(RTLMainWindowInfoStruct* info)
{
    // The head is read again on each pass, so the loop depends on ReleaseRTLModule taking the
    // module it is given off info->modules.
    while (info->modules)
        ReleaseRTLModule(info, info->modules);
}

// The run's settings from the window's controls.
void ReadRunSettings(RTLMainWindowInfoStruct* info)
{
    if (!info || !IsValidWindowRef(info->window))
        return;
    if (TypeOf(info) == kTrawlixWindowType) {
        const std::string text = GetControlCFString(info->window, 'ETxt', 0).substr(0, 31);
        char* end = nullptr;
        const float value = std::strtof(text.c_str(), &end);
        // strtof leaves end at the start of the text when it finds no number; then minPrice keeps
        // its former value. "12abc" sets 12, an empty field changes nothing.
        if (end != text.c_str())
            info->minPrice = value;
        return;
    }
    ControlRef start = nullptr, end = nullptr;
    GetControlByID(info->window, {'Date', 0}, &start);
    GetControlByID(info->window, {'Date', 1}, &end);
    const UInt32 from = GetControlDateSeconds(start), to = GetControlDateSeconds(end);
    // Only the dates count, not the times of day: the start goes back to its midnight and the end
    // becomes 16:00 of its day. For example 1000000 % 86400 is 49600, so as a start it becomes
    // 950400 and as an end 950400 + 57600 = 1008000.
    info->startSecs = from - from % 86400;
    info->endSecs = to - to % 86400 + kSixteenHoursSecs;
}

void SetRunProgress(SInt32 percent)
{
    // Looks only at the rules window's sheet. The sheet is made at the first run, so until then,
    // or with no rules window, the call does nothing.
    if (RTLMainWindowInfoStruct* rules = gRulesWindowInfo; rules && IsValidWindowRef(rules->runningSheet))
        SetControlValueByID(rules->runningSheet, 'PBar', 0, percent);
}

void HideRunningSheet(RTLMainWindowInfoStruct* info)
{
    if (info && IsValidWindowRef(info->runningSheet))
        HideSheetWindow(info->runningSheet);
}

// Redraws just the confidence cell. Item IDs in the list are the script numbers, so the number
// picks the row directly, whatever the sort order.
void RedrawConfidenceRow(long scriptNumber)
{
    RTLMainWindowInfoStruct* rules = gRulesWindowInfo;
    if (!rules || !IsValidWindowRef(rules->window))
        return;
    if (ListViewRef list = GetListViewByID(rules->window, {'Brow', 0}))
        UpdateListViewItems(list, {uint32_t(scriptNumber)}, 'Conf');
}

}  // namespace

// ---- Shared by both windows ---------------------------------------------------

void DisposeWindowLater(WindowRef window)
{
    if (!IsValidWindowRef(window))
        return;
    // The window may be disposed of by other code before the timer fires; the weak reference then
    // gives null and nothing is disposed of twice.
    const WeakWindowRef weak(window);
    // A timer with no delay and no interval fires from the event loop, after the handler now
    // running has returned. It takes itself off first, so it runs once.
    InstallEventLoopTimer(0, 0, [weak](EventLoopTimerRef timer) {
        RemoveEventLoopTimer(timer);
        if (WindowRef w = weak.get())
            DisposeWindow(w);
    }, nullptr);
}

void UpdateDataRTLBrowserItems(WindowRef window)
{
    RTLMainWindowInfoStruct* info = InfoOf(window);
    ListViewRef list = GetListViewByID(window, {'Brow', 0});
    if (!info || !list)
        return;
    RemoveAllListViewItems(list);
    // The count goes to 0 before the rows are read again, so IsRow accepts no old item number
    // while the arrays are being refilled.
    info->scriptCount = 0;
    std::vector<uint32_t> rows;
    FSSpec spec{};
    Boolean active = false;
    // Scripts are numbered from 1 without gaps, so the first number that cannot be looked up ends
    // the list. Script n becomes item n and fills index n - 1 of the three arrays; n stops at
    // kRTLMaxScriptRows to stay inside them.
    for (short n = 1; n <= kRTLMaxScriptRows && GetVtlScriptSpec(n, &spec, &active, SelectorOf(info)) == noErr; ++n) {
        info->scriptCount = n;
        CopyRowName(FSpGetName(spec), info->name[n - 1]);
        info->active[n - 1] = active;
        info->confidence[n - 1] = 0.5f;
        rows.push_back(uint32_t(n));
    }
    AddListViewItems(list, rows);
    UpdateListViewItems(list, rows);
}

OSStatus RulesWindowDataCallback(ListViewRef list, uint32_t item, FourCC property, ListCellData& data)
{
    const RTLMainWindowInfoStruct* info = InfoOf(list);
    if (!IsRow(info, item))
        return errAENoSuchObject;
    switch (property) {
    case 'Name':
        data.text = RowName(info, item);
        return noErr;
    case 'Chek':
        data.value = info->active[item - 1] ? 1 : 0;
        data.hasValue = true;
        return noErr;
    // The text is rounded to two decimals while the value keeps the stored number: 0.456 shows as
    // 0.46.
    case 'Conf': {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(info->confidence[item - 1]));
        data.text = text;
        data.value = info->confidence[item - 1];
        data.hasValue = true;
        return noErr;
    }
    default:
        return errAENoSuchObject;
    }
}

// The new state of the box is not used: the folder in which the file is found decides the
// direction of the move. The property is tested because only the check box column may move files.
OSStatus RTLWindowCheckChanged(ListViewRef list, uint32_t item, FourCC property, bool)
{
    RTLMainWindowInfoStruct* info = InfoOf(list);
    if (!IsRow(info, item) || property != 'Chek')
        return paramErr;
    // Looked up again by number: the folders may have changed since the rebuild.
    FSSpec spec{};
    Boolean active = false;
    std::string path;
    OSStatus status = GetVtlScriptSpec(short(item), &spec, &active, SelectorOf(info));
    if (status == noErr)
        status = FSpGetPath(spec, &path);
    if (status == noErr) {
        // An active file goes to the selector plus 1, an inactive one to the selector itself.
        const std::string to = SpecialAppFolderPath(short(SelectorOf(info) + (active ? 1 : 0)));
        // A file of that name in the other folder keeps both where they are.
        status = to.empty() ? OSStatus(dirNFErr) : MoveItemWithCompanion(path, to);
        if (status != noErr)
            DebugLog(("Scripts: \"" + FSpGetName(spec) + "\" not moved (" + std::to_string(status) + ")").c_str(), 0,
                     0);
    }
    // The rebuild also runs after a failed move, so the box shows again what the folders hold. The
    // failure itself goes only to the log.
    UpdateDataRTLBrowserItems(info->window);
    return noErr;
}

// True when row one sorts before row two: names by text, active scripts before inactive ones,
// higher confidence before lower. Equal rows give false both ways round, as a sort needs; a <= or
// >= here would break that.
bool RulesWindowDataBrowserItemCompare(ListViewRef list, uint32_t one, uint32_t two, FourCC property)
{
    const RTLMainWindowInfoStruct* info = InfoOf(list);
    if (!IsRow(info, one) || !IsRow(info, two))
        return false;
    switch (property) {
    case 'Name':
        return CompareTextIgnoringCaseAndMarks(RowName(info, one), RowName(info, two)) < 0;
    case 'Chek':
        return info->active[one - 1] && !info->active[two - 1];
    case 'Conf':
        return info->confidence[one - 1] > info->confidence[two - 1];
    default:
        return false;
    }
}

void RulesWindowNotificationCallback(ListViewRef list, uint32_t item, ListNotification message)
{
    // The item number is also the script number the editor takes. IsRow keeps 0 out, which
    // RTLWindowEvent passes for a new script.
    if (message == ListNotification::ItemDoubleClicked && IsRow(InfoOf(list), item))
        DisplayScriptEditorWindow(short(item));
}

void DeleteSelectedScripts(RTLMainWindowInfoStruct* info)
{
    if (!info || !IsValidWindowRef(info->window))
        return;
    ListViewRef list = GetListViewByID(info->window, {'Brow', 0});
    if (!list)
        return;
    // Every file is found before any goes: a deletion renumbers the rest.
    std::vector<std::string> paths;
    for (uint32_t item : GetListViewSelection(list)) {
        FSSpec spec{};
        std::string path;
        // A selected row whose file can no longer be found is passed over without a beep.
        if (GetVtlScriptSpec(short(item), &spec, nullptr, SelectorOf(info)) == noErr && FSpGetPath(spec, &path) == noErr)
            paths.push_back(path);
    }
    // With nothing to delete the list is not rebuilt, which would set every confidence back to
    // 0.5.
    if (paths.empty())
        return;
    for (const std::string& path : paths)
        if (DeleteItemWithCompanion(path) != noErr)
            SysBeep();
    UpdateDataRTLBrowserItems(info->window);
}

bool IsDeleteScriptsKey(const Event& event)
{
    if (event.eventClass() != kEventClassKeyboard || event.kind() != kEventRawKeyDown)
        return false;
    const UInt32 modifiers = event.Get<uint32_t>(kEventParamKeyModifiers, typeUInt32).value_or(0);
    const char key = event.Get<char>(kEventParamKeyMacCharCodes, typeChar).value_or(0);
    // Command must be the only one of the four modifiers held, so Command-Shift-Backspace is not a
    // match; modifiers outside the mask are ignored. 8 is the backspace character and 127 the
    // delete character.
    return (modifiers & (cmdKey | shiftKey | optionKey | controlKey)) == cmdKey && (key == 8 || key == 127);
}

OSStatus DisplayRulesRunningSheetWindow(RTLMainWindowInfoStruct* info)
{
    if (!info || !IsValidWindowRef(info->window))
        return paramErr;
    // The sheet is made at the first run and kept with its handler for later ones, so the handler
    // is installed only once per sheet.
    if (!IsValidWindowRef(info->runningSheet)) {
        WindowRef sheet = nullptr;
        const char* name = TypeOf(info) == kTrawlixWindowType ? "TrawlixRunningSheet" : "RulesRunningSheet";
        if (OSStatus err = CreateWindowFromNib(MainNib(), name, &sheet))
            return err;
        InstallEventHandler(GetWindowEventTarget(sheet), RulesRunningSheetWindowEventHandlerProc,
                            {{kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowClose}},
                            info);
        info->runningSheet = sheet;
    }
    // The sheet is used again from run to run, so the bar may still stand where the last run left
    // it.
    SetControlValueByID(info->runningSheet, 'PBar', 0, 0);
    ShowSheetWindow(info->runningSheet, info->window);
    // CreateRTLModules may close the window and with it the storage behind info. After the call,
    // window has to be tested before info is read, and scan is worked out beforehand for the same
    // reason.
    const WeakWindowRef window(info->window);
    const bool scan = TypeOf(info) == kTrawlixWindowType;
    if (scan) {
        // Both the remembered failure and the message on show belong to the previous scan and are
        // cleared before this one starts.
        ForgetTrawlixScanFailure();
        SetControlCString(info->window, 'STxt', 1, "");
    }
    const OSErr status = CreateRTLModules(info);
    // A scan that found nothing because a download failed says so.
    if (scan && window)
        SetControlCString(info->window, 'STxt', 1, TrawlixScanFailure().c_str());
    // A Trawlix scan runs the event loop: the window may be gone by now.
    if (status != noErr && window && IsValidWindowRef(info->runningSheet))
        HideSheetWindow(info->runningSheet);
    return status;
}

OSStatus RulesRunningSheetWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* info = static_cast<RTLMainWindowInfoStruct*>(userData);
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        // The sheet is kept for the next run; the window closes without a
        // question, and nothing else (the quitting state above all) changes.
        ReleaseWindowModules(info);
        // The modules are released before the sheet goes, so the run has ended by the time the
        // window is asked to close.
        HideSheetWindow(info->runningSheet);
        SetWindowModified(info->window, false);
        // This reaches RTLWindowEvent, whose close case runs CloseRTLWindow. That removes the
        // storage, so info must not be used after this line.
        SendWindowCloseEvent(info->window);
        return noErr;
    }
    const auto command = GetCommandFromEvent(event);
    // Stops the run but leaves the window open: its modules are released and the sheet is hidden
    // until the next run.
    if (command && command->commandID == 'not!') {
        ReleaseWindowModules(info);
        HideSheetWindow(info->runningSheet);
    }
    return eventNotHandledErr;
}

// The property codes given to the columns are the ones the data, compare and check box callbacks
// switch on, so a code changed here has to change there too. Without a list control in the window
// nothing is set up.
void SetUpRTLWindowList(WindowRef window, const ListViewCallbacks& callbacks)
{
    ListViewRef list = nullptr;
    if (CreateListViewInControl(window, {'Brow', 0}, &list) != noErr)
        return;
    ListColumnDesc check;
    check.property = 'Chek';
    check.title = "Active";
    check.width = 56;
    check.flags = kListColumnSortable | kListColumnCheckBox;
    AddListViewColumn(list, check);
    ListColumnDesc name;
    name.property = 'Name';
    name.title = "Script";
    name.width = 240;
    AddListViewColumn(list, name);
    ListColumnDesc confidence;
    confidence.property = 'Conf';
    confidence.title = "Confidence";
    confidence.width = 90;
    confidence.justification = ListJustification::Right;
    AddListViewColumn(list, confidence);
    SetListViewCallbacks(list, callbacks);
    SetListViewSelectionMode(list, ListSelectionMode::Multiple);
    SetListViewSortProperty(list, 'Name');
    SetListViewSortOrder(list, kListSortIncreasing);
}

// With no stored value, one that is not an integer, or an empty rectangle, the window keeps the
// frame it was made with.
void RestoreRTLWindowFrame(WindowRef window, const char* key)
{
    const std::optional<PlistValue> saved = CopyAppValue(key);
    if (!saved || !saved->asInteger())
        return;
    const Rect stored = UnpackWindowRect(*saved->asInteger());
    if (stored.width() <= 0 || stored.height() <= 0)
        return;
    const Rect r = KeepWindowFrameOnScreen(stored);
    // The position is taken only when the top lies between 21 and 2999; outside that range the
    // window stays where it is but still gets the stored size.
    if (r.top > 20 && r.top < 3000)
        MoveWindow(window, r.left, r.top);
    SizeWindow(window, r.width(), r.height());
    SendWindowBoundsChanged(window, r);
}

// The order matters. The frame is read while the window still stands, and the modules are released
// while info still holds their list. RemoveWindowStorage comes last, because info is not usable
// after it, which is also why the window is copied to a local first.
void CloseRTLWindow(RTLMainWindowInfoStruct* info, const char* key)
{
    WindowRef window = info->window;
    SetAppValue(key, PlistValue(int64_t(PackWindowRect(GetWindowBounds(window)))));
    SynchronizeAppValues();
    ReleaseWindowModules(info);
    RTLWindowInfoClosed(info);
    // The close may have been sent from inside the sheet's own handler, so the sheet must outlive
    // this call. If no run was ever started there is no sheet and this does nothing.
    DisposeWindowLater(info->runningSheet);
    RemoveWindowStorage(window);
}

OSStatus RTLWindowEvent(RTLMainWindowInfoStruct* info, Event& event, const char* rectKey,
                       void (*displayEditor)(short scriptNumber))
{
    switch (event.eventClass()) {
    case kEventClassKeyboard:
        if (IsDeleteScriptsKey(event))
            DeleteSelectedScripts(info);
        // The key event is passed on even when it has deleted scripts.
        return eventNotHandledErr;
    case kEventClassWindow:
        // CloseRTLWindow stores and releases but does not dispose of the window; the event is
        // returned as not handled so that its handling goes on.
        if (event.kind() == kEventWindowClose)
            CloseRTLWindow(info, rectKey);
        return eventNotHandledErr;
    case kEventClassCommand: {
        const auto command = GetCommandFromEvent(event);
        // An event without a command gives 0, which matches no case and ends in the default.
        switch (command ? command->commandID : 0) {
        case 'NewS':
            // 0 is the number of no row, as rows start at 1; it asks the editor for a new script.
            displayEditor(0);
            return noErr;
        case 'ok  ':
            // The status is dropped: the command counts as handled even if the run did not start,
            // and the sheet has been hidden again by then.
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

// Null has two meanings: the window was open already and has been brought forward, or it could not
// be made. Callers stop in both cases, so an open window is not set up a second time.
RTLMainWindowInfoStruct* OpenRTLWindow(OSType windowType, const char* nibWindow, EventHandlerUPP handler,
                                       const char* rectKey)
{
    WindowRef open = nullptr;
    GetWindowOfType(windowType, &open, nullptr);
    if (open) {
        SelectWindow(open);
        return nullptr;
    }
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), nibWindow, &window) != noErr)
        return nullptr;
    auto* info =
        static_cast<RTLMainWindowInfoStruct*>(NewWindowStorage(window, windowType, sizeof(RTLMainWindowInfoStruct)));
    // Without storage the window's handlers would have no info to work on, so it is disposed of
    // before it is ever shown.
    if (!info) {
        DisposeWindow(window);
        return nullptr;
    }
    info->window = window;
    info->windowType = windowType;
    RTLWindowInfoOpened(info);
    InstallEventHandler(GetWindowEventTarget(window), handler,
                        {{kEventClassCommand, kEventCommandProcess},
                         {kEventClassKeyboard, kEventRawKeyDown},
                         {kEventClassWindow, kEventWindowClose}},
                        info);
    RestoreRTLWindowFrame(window, rectKey);
    InitializeRealTimeLanguage();
    return info;
}

// The caller fills in the callbacks in which the two windows differ; the check box one is the same
// for both and is set here, on this function's own copy. The list has to exist before the rows are
// added, and the window is shown last, already filled.
void ShowRTLWindow(WindowRef window, ListViewCallbacks callbacks)
{
    callbacks.checkChanged = RTLWindowCheckChanged;
    SetUpRTLWindowList(window, callbacks);
    UpdateDataRTLBrowserItems(window);
    ShowWindow(window);
}

// ---- The rules window -------------------------------------------------------------

OSStatus RulesWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    return RTLWindowEvent(static_cast<RTLMainWindowInfoStruct*>(userData), event, kRulesWindowRectKey,
                          DisplayScriptEditorWindow);
}

void DisplayRulesWindow()
{
    RTLMainWindowInfoStruct* info = OpenRTLWindow(kRulesWindowType, "TradingSystemWindow",
                                                  RulesWindowEventHandlerProc, kRulesWindowRectKey);
    if (!info)
        return;
    // Set only for a window just made. SetRunProgress and RedrawConfidenceRow find the window
    // through this pointer.
    gRulesWindowInfo = info;
    WindowRef window = info->window;
    // A fresh window covers the last seven days.
    ControlRef start = nullptr, end = nullptr;
    GetControlByID(window, {'Date', 0}, &start);
    GetControlByID(window, {'Date', 1}, &end);
    SetControlDateSeconds(end, g.now);
    SetControlDateSeconds(start, g.now);
    // The seven days are taken off what the control gives back after being set to now.
    // ReadRunSettings later widens the two dates to whole days, so an untouched window runs from
    // midnight seven days ago to 16:00 today.
    SetControlDateSeconds(start, GetControlDateSeconds(start) - kSevenDaysSecs);
    ListViewCallbacks callbacks;
    callbacks.itemData = RulesWindowDataCallback;
    callbacks.compare = RulesWindowDataBrowserItemCompare;
    callbacks.notification = RulesWindowNotificationCallback;
    ShowRTLWindow(window, callbacks);
}

// The functions of the unnamed namespace above cannot be called by name from other files; the
// script modules reach them through these pointers, so this has to run before the first script
// does.
void InstallScriptWindows()
{
    gScriptModuleServices.readRunSettings = ReadRunSettings;
    gScriptModuleServices.trawlix = Trawlix;
    gScriptModuleServices.setRunProgress = SetRunProgress;
    gScriptModuleServices.hideRunningSheet = HideRunningSheet;
    gScriptModuleServices.redrawConfidenceRow = RedrawConfidenceRow;
    gScriptModuleServices.showCompileFailure = ShowScriptCompileFailure;
    gScriptServices.trade = Trade;
    SetPlotTradeProc(PlotTrade);
}
