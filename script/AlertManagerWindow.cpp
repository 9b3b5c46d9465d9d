// The alert manager window (the list of entries with their check boxes)
// and the sheet that creates and edits an entry.
#include "script/AlertManager.h"

#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/MacRoman.h"
#include "foundation/Strings.h"
#include "toolbox/CustomViews.h"
#include "toolbox/Files.h"
#include "toolbox/ListView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace toolbox;

namespace {

// Shows the alert table as a sortable list and lets the user switch, delete, create and edit
// entries. A list item is 1000 plus the entry's index, and the list's callbacks turn it back into
// an entry for each cell, comparison or click. The sheet is made on first use and reused after
// that; editIndex tells its store step which entry to write, or that a new one is wanted. Changes
// go through the manager's register, unregister and timer functions, so the engine and the clock
// follow the table. Closing the window stores the entries and hides it.
constexpr ControlID kBrowserID = {'Brow', 0};
// Top, left, bottom, right: the pane in use is 195 high and 480 wide.
constexpr Rect kShownPane = {40, 0, 235, 480};
// A tiny rectangle far outside the sheet, where the pane not in use is put.
constexpr Rect kParkedPane = {1000, 1000, 1002, 1002};

std::string Text(const char* field, size_t size)
{
    return MacRomanToUTF8(field, strnlen(field, size));
}

AlertEntryRec* EntryOf(AlertManagerWindowInfoStruct* info, uint32_t item)
{
    // The lower bound is tested before the subtraction, which is unsigned and would wrap. With 2
    // entries, item 1001 is the second and 1002 gives null. The pointer holds until the table next
    // changes.
    if (!info || item < kAlertFirstItem || long(item - kAlertFirstItem) >= info->count)
        return nullptr;
    return &info->entries[item - kAlertFirstItem];
}

// What a text cell of the entry shows.
std::string CellText(const AlertEntryRec& e, FourCC property)
{
    const bool timeOfDay = e.Nown == kTimeOfDayAlert;
    switch (property) {
    case 'Name': return timeOfDay ? Text(e.Parameters, sizeof e.Parameters) : Text(e.Symbol, sizeof e.Symbol);
    case 'Desc': return timeOfDay ? Text(e.EMailAdresee, sizeof e.EMailAdresee) : Text(e.Parameters, sizeof e.Parameters);
    case 'Trgr': {
        char text[96];
        if (timeOfDay) {
            char hm[32];
            // Brought into the day as in TimeOfDayAlertDelay, so the cell shows the time at which
            // the timer fires, even for a negative value.
            std::snprintf(text, sizeof text, "Time = %s",
                          CreateHourMinuteCString(UInt32(((e.TimeOfDay % 86400) + 86400) % 86400), hm));
        } else {
            // Gives for example "Price > 12.50". A kind other than price reads as Volume here, and
            // a verb other than above as the smaller sign.
            std::snprintf(text, sizeof text, "%s %c %.2f", e.Nown == kPriceAlert ? "Price" : "Volume",
                          e.Verb == kAlertAbove ? '>' : '<', double(e.TriggerPoint));
        }
        return text;
    }
    case 'Actn': return Text(e.ActionName, sizeof e.ActionName);
    default: return {};
    }
}

OSStatus AlertManagerWindowDataCallback(AlertManagerWindowInfoStruct* info, uint32_t item, FourCC property,
                                        ListCellData& data)
{
    const AlertEntryRec* e = EntryOf(info, item);
    // The list may ask for a row whose entry has gone; it gets an error and no cell.
    if (!e)
        return paramErr;
    if (property == 'Chek') {
        data.value = e->IsActive;
        data.hasValue = true;
        return noErr;
    }
    if (property == 'Fird') {
        // An alert that fired says so, and when.
        const UInt32 fired = AlertFiredTime(info->entryIDs[item - kAlertFirstItem]);
        // The time comes from the firings of this run, so after a restart the cell is empty until
        // the alert fires again.
        data.text = fired ? "Fired " + CreateTimeCFString(fired) : std::string();
        return noErr;
    }
    if (property != 'Name' && property != 'Desc' && property != 'Trgr' && property != 'Actn')
        return -4971;  // no such column
    data.text = CellText(*e, property);
    return noErr;
}

// The user clicked the box: the flag turns over, whatever the list proposes.
OSStatus AlertManagerWindowCheckChanged(AlertManagerWindowInfoStruct* info, uint32_t item)
{
    AlertEntryRec* e = EntryOf(info, item);
    if (!e)
        return paramErr;
    const long index = long(item - kAlertFirstItem);
    // Turned over first, because the timer and registration functions below act on the flag as
    // they find it. The change reaches the preference at the next store, at the latest when the
    // window closes.
    e->IsActive = e->IsActive ? 0 : 1;
    if (e->Nown == kTimeOfDayAlert) {
        // One call serves both directions: it removes any old timer and arms a new one just for an
        // active entry.
        InstallTimeBasedAlertTimer(e);
    } else if (e->IsActive) {
        RegisterAlertEntry(info, index);
    } else {
        char symbol[sizeof e->Symbol] = {};
        std::memcpy(symbol, e->Symbol, sizeof e->Symbol - 1);
        // This ends the module's subscription to the symbol and renews it for other active
        // entries, which is why the flag had to be cleared before.
        UnregisterAlertSymbol(info, symbol);
    }
    UpdateAlertRow(info, index);
    return noErr;
}

bool AlertManagerWindowDataBrowserItemCompare(AlertManagerWindowInfoStruct* info, uint32_t one, uint32_t two,
                                              FourCC property)
{
    const AlertEntryRec* a = EntryOf(info, one);
    const AlertEntryRec* b = EntryOf(info, two);
    // Rows without an entry come before those with one, and two such rows count as equal, which
    // keeps the order consistent for sorting.
    if (!a || !b)
        return !a && b;
    if (property == 'Chek')
        return a->IsActive && !b->IsActive;  // active rows first
    // The other columns sort by the text they show, byte by byte, so capitals come before small
    // letters and triggers are compared as text.
    return CellText(*a, property) < CellText(*b, property);
}

void AlertManagerWindowNotificationCallback(AlertManagerWindowInfoStruct* info, uint32_t item,
                                            ListNotification message)
{
    // A double-click on a row without an entry opens nothing.
    if (message == ListNotification::ItemDoubleClicked && EntryOf(info, item))
        DisplayCreateEditAlertSheetWindow(info, long(item - kAlertFirstItem), nullptr);
}

// The text of the pop-up's chosen item.
std::string PopupText(WindowRef window, OSType signature, SInt32 id)
{
    ControlRef popup = nullptr;
    if (GetControlBySigAndID(window, signature, id, &popup) != noErr)
        return {};
    const std::vector<std::string> items = GetPopupItems(popup);
    const long value = GetControlValue(popup);
    // A pop-up's value counts from 1: value 2 is items[1]. Value 0, as when nothing is chosen, or
    // one past the end gives an empty text.
    return value >= 1 && size_t(value) <= items.size() ? items[size_t(value - 1)] : std::string();
}

// Selects the first item whose text is `text`, item 1 when none is.
void SelectPopupText(WindowRef window, OSType signature, SInt32 id, const char* text)
{
    ControlRef popup = nullptr;
    if (GetControlBySigAndID(window, signature, id, &popup) != noErr)
        return;
    // Set before the search, so that a script no longer in the folder leaves the first item chosen
    // instead of the choice made for an earlier alert.
    SetControlValue(popup, 1);
    const std::vector<std::string> items = GetPopupItems(popup);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) {
            SetControlValue(popup, int32_t(i + 1));
            return;
        }
}

void DisplayAlertFields(AlertManagerWindowInfoStruct* info)
{
    if (!info || !info->sheet)
        return;
    // Value 1 of this control is a price or volume alert and 2 a time-of-day alert. Whoever sets
    // it from code calls this function afterwards to bring the panes into line.
    const bool priceOrVolume = GetControlValueByID(info->sheet, 'MBox', 0) == 1;
    ControlRef shown = nullptr, hidden = nullptr;
    // Each pane holds its kind's fields and active box ('Chek' 0 and 10).
    GetControlBySigAndID(info->sheet, 'Pane', priceOrVolume ? 0 : 10, &shown);
    GetControlBySigAndID(info->sheet, 'Pane', priceOrVolume ? 10 : 0, &hidden);
    // The old pane is hidden and moved away before the new one takes its place, so the two never
    // cover each other.
    if (hidden) {
        HideControl(hidden);
        SetControlBounds(hidden, kParkedPane);
    }
    if (shown) {
        SetControlBounds(shown, kShownPane);
        ShowControl(shown);
    }
}

// Fills both action pop-ups from "Alert AppleScripts", once a run.
void FillActionPopups(WindowRef sheet)
{
    std::vector<std::string> all, mail;
    char folder[kAppFolderPathSize];
    std::vector<CatalogInfo> items;
    if (GetSpecialAppFolderPath(folder, 0, kAppFolderAlertAppleScripts) == noErr && ListFolder(folder, &items) == noErr)
        for (const CatalogInfo& item : items) {
            // ActionName holds 31 bytes and a terminator; a longer name would be cut and no longer
            // match its file. Folders and names starting with a dot are left out as well.
            if (item.name.empty() || item.name[0] == '.' || item.isFolder || item.name.size() >= 32)
                continue;
            all.push_back(item.name);
            std::string upper = item.name;
            // The character goes through unsigned char because toupper is undefined for the
            // negative values a plain char may have.
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
            // The search runs on the capitalised copy, so "Send mail" is found too, while the list
            // receives the name as the folder spells it.
            if (upper.find("MAIL") != std::string::npos || upper.find("ENTOURA") != std::string::npos)
                mail.push_back(item.name);
        }
    ControlRef popup = nullptr;
    // Price and volume alerts offer all the scripts, time-of-day alerts just those picked by name.
    // When the folder cannot be read, both lists are set empty.
    if (GetControlBySigAndID(sheet, 'Menu', 2, &popup) == noErr)
        SetPopupItems(popup, all);
    if (GetControlBySigAndID(sheet, 'Menu', 10, &popup) == noErr)
        SetPopupItems(popup, mail);
}

std::string UpperSymbol(std::string text)
{
    // Surrounding blanks are no part of a symbol.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    // For " xx " the first and last characters kept are 1 and 2, so two remain. A text of blanks
    // alone finds no first character and becomes empty, which the sheet refuses for a price or
    // volume alert.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // Just the letters a to z change, so the bytes of other UTF-8 characters stay intact.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

void CopyText(char* field, size_t size, const std::string& utf8)
{
    // Converted before it is cut: Mac Roman has one byte to a character, so the cut cannot split
    // one as it could in UTF-8.
    std::snprintf(field, size, "%s", UTF8ToMacRoman(utf8).c_str());
}

// The sheet's 'ok  ': the entry as the sheet shows it.
void StoreAlertSheet(AlertManagerWindowInfoStruct* info)
{
    WindowRef sheet = info->sheet;
    const bool timeOfDay = GetControlValueByID(sheet, 'MBox', 0) == 2;
    const std::string symbol = UpperSymbol(GetControlCFString(sheet, 'ETxt', 2));
    // Tested before the table is touched, so a refused sheet leaves the entry and its registration
    // as they were.
    if (!timeOfDay && symbol.empty()) {
        // Nothing to watch: nothing is stored, and the sheet stays for a symbol.
        MySysBeep(1);
        return;
    }
    long index = info->editIndex;
    if (index < 0 || index >= info->count) {
        // A new alert starts as a blank, inactive entry, for which AddNewAlert adds a row but
        // registers nothing. The code below then fills it exactly like an edited one.
        AlertEntryRec blank{};
        if (AddNewAlert(&blank) != noErr || info->count == 0)
            return;
        // AddNewAlert appends, so the new entry is the last.
        index = info->count - 1;
        info->editIndex = index;
    } else if (info->entries[index].Nown == kTimeOfDayAlert) {
        // Switched off so that the call just removes the timer; it is armed again below with the
        // new time.
        info->entries[index].IsActive = 0;
        InstallTimeBasedAlertTimer(&info->entries[index]);
    } else {
        char old[sizeof(AlertEntryRec::Symbol)] = {};
        // The old symbol's registration has to end before the new symbol overwrites it, since
        // nothing else remembers which symbol was registered.
        std::memcpy(old, info->entries[index].Symbol, sizeof old - 1);
        info->entries[index].IsActive = 0;  // its registration ends with the old symbol's
        UnregisterAlertSymbol(info, old);
    }
    // Taken after the branches above, because adding an entry may move the table.
    AlertEntryRec& e = info->entries[index];
    if (timeOfDay) {
        e.Nown = kTimeOfDayAlert;
        CopyText(e.EMailAdresee, sizeof e.EMailAdresee, GetControlCFString(sheet, 'ETxt', 10));
        CopyText(e.Parameters, sizeof e.Parameters, GetControlCFString(sheet, 'ETxt', 11));
        e.IsActive = GetControlValueByID(sheet, 'Chek', 10) == 1 ? 1 : 0;
        ControlRef clock = nullptr;
        GetControlBySigAndID(sheet, 'Date', 10, &clock);
        // Just the time of day is kept, without the date: 90000 seconds becomes 3600, one in the
        // morning.
        e.TimeOfDay = SInt32(GetControlDateSeconds(clock) % 86400);
        CopyText(e.ActionName, sizeof e.ActionName, PopupText(sheet, 'Menu', 10));
        // Called when the time and the flag are both in place, as it reads them; an alert with its
        // box off stays without a timer.
        InstallTimeBasedAlertTimer(&e);
    } else {
        CopyText(e.Symbol, sizeof e.Symbol, symbol);
        e.IsActive = GetControlValueByID(sheet, 'Chek', 0) == 1 ? 1 : 0;
        // Item 2 is volume and anything else price; the next line treats below and above in the
        // same way.
        e.Nown = GetControlValueByID(sheet, 'Menu', 0) == 2 ? kVolumeAlert : kPriceAlert;
        e.Verb = GetControlValueByID(sheet, 'Menu', 1) == 2 ? kAlertBelow : kAlertAbove;
        CopyText(e.ActionName, sizeof e.ActionName, PopupText(sheet, 'Menu', 2));
        const std::string trigger = GetControlCFString(sheet, 'ETxt', 0);
        char* end = nullptr;
        // The number at the start of the text counts: "12.5 x" gives 12.5. When nothing could be
        // read, end stays at the beginning.
        const float value = std::strtof(trigger.c_str(), &end);
        if (end && end != trigger.c_str())
            e.TriggerPoint = value;  // a text that is no number keeps the value
        CopyText(e.Parameters, sizeof e.Parameters, GetControlCFString(sheet, 'ETxt', 1));
        // Comes after all the fields are filled, because the newest tick arrives during the call
        // and can fire the alert with its script and text.
        RegisterAlertEntry(info, index);
    }
    HideSheetWindow(sheet);
    // Redraws the whole list, not just the edited row.
    UpdateAlertRow(info, -1);
    // Stored at once: a reset or a crash before the window closes keeps it.
    StoreAlertEntries(info);
}

OSStatus CreateAlertSheetWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* info = static_cast<AlertManagerWindowInfoStruct*>(userData);
    const auto command = GetCommandFromEvent(event);
    if (!command)
        return eventNotHandledErr;
    switch (command->commandID) {
    case 'ok  ': StoreAlertSheet(info); return noErr;
    // Cancelling just hides the sheet. The controls are copied into the entry by 'ok  ' alone, so
    // what was typed is dropped.
    case 'not!': HideSheetWindow(info->sheet); return noErr;
    case 'MBox': DisplayAlertFields(info); return noErr;
    default: return eventNotHandledErr;
    }
}

OSStatus AlertManagerWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* info = static_cast<AlertManagerWindowInfoStruct*>(userData);
    if (event.eventClass() == kEventClassKeyboard && event.kind() == kEventRawKeyDown) {
        const uint32_t modifiers = event.Get<uint32_t>(kEventParamKeyModifiers, typeUInt32).value_or(0);
        const char c = event.Get<char>(kEventParamKeyMacCharCodes, typeChar).value_or(0);
        // Command must be the only one of these four keys held down; Command-Shift-Delete, for
        // one, does nothing here. Keys outside the mask, such as caps lock, make no difference.
        if ((modifiers & (cmdKey | shiftKey | optionKey | controlKey)) == cmdKey) {
            // 8 is the backspace character and 127 the delete character.
            if (c == 8 || c == 127)
                DeleteSelectedAlerts(info);
            else if (c == '=')
                DisplayCreateEditAlertSheetWindow(info, -1, nullptr);
        }
        // Passed on even when a shortcut was carried out, so the remaining handlers still see the
        // key.
        return eventNotHandledErr;
    }
    if (event.eventClass() == kEventClassCommand) {
        const auto command = GetCommandFromEvent(event);
        if (!command)
            return eventNotHandledErr;
        // In this window the command opens an empty sheet; the same code sent within the sheet
        // stores it.
        if (command->commandID == 'ok  ') {
            DisplayCreateEditAlertSheetWindow(info, -1, nullptr);
            return noErr;
        }
        if (command->commandID == 'Dele')
            DeleteSelectedAlerts(info);
        // Other commands must travel on: 'Alrt', for instance, is handled at the application by
        // the manager's module handler.
        return eventNotHandledErr;
    }
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        // Catches the check box changes too, which are not stored when they are made.
        StoreAlertEntries(info);
        SetMenuItemMark('Alrt', kMenuNoMark);
        if (info->sheet)
            HideSheetWindow(info->sheet);
        HideWindow(info->window);
        // Reporting the event as handled keeps the standard handler from disposing of the window,
        // whose storage the timers and registrations still need.
        return noErr;  // hidden, never disposed of
    }
    return eventNotHandledErr;
}

}  // namespace

void SetUpAlertManagerWindow(AlertManagerWindowInfoStruct* info)
{
    InstallEventHandler(GetWindowEventTarget(info->window), AlertManagerWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose},
                         {kEventClassCommand, kEventCommandProcess},
                         {kEventClassKeyboard, kEventRawKeyDown}},
                        info);
    // Without a list the manager goes on working: with browser null, the functions that update or
    // rebuild rows return at once.
    if (CreateListViewInControl(info->window, kBrowserID, &info->browser) != noErr) {
        info->browser = nullptr;
        return;
    }
    ListViewCallbacks callbacks;
    // The callbacks hold the plain info pointer, so the window storage has to outlive the list.
    callbacks.itemData = [info](ListViewRef, uint32_t item, FourCC property, ListCellData& data) {
        return AlertManagerWindowDataCallback(info, item, property, data);
    };
    callbacks.compare = [info](ListViewRef, uint32_t one, uint32_t two, FourCC property) {
        return AlertManagerWindowDataBrowserItemCompare(info, one, two, property);
    };
    callbacks.notification = [info](ListViewRef, uint32_t item, ListNotification message) {
        AlertManagerWindowNotificationCallback(info, item, message);
    };
    callbacks.checkChanged = [info](ListViewRef, uint32_t item, FourCC, bool) {
        return AlertManagerWindowCheckChanged(info, item);
    };
    SetListViewCallbacks(info->browser, callbacks);
    // The list's keys reach the window's handler (Command-Delete, Command-=).
    GetControlEventTarget(GetListViewControl(info->browser));
    // The four-letter codes are those the data callback answers to; a column added here needs its
    // case there, or its cells get the error for an unknown column.
    const struct {
        FourCC property;
        const char* title;
        uint16_t width;
        uint32_t flags;
    } columns[] = {
        {'Chek', "On", 34, kListColumnCheckBox | kListColumnSortable},
        {'Name', "Symbol", 110, kListColumnSortable | kListColumnMovable | kListColumnResizable},
        {'Desc', "Description", 200, kListColumnSortable | kListColumnMovable | kListColumnResizable},
        {'Trgr', "Trigger", 130, kListColumnSortable | kListColumnMovable | kListColumnResizable},
        {'Actn', "Action", 130, kListColumnSortable | kListColumnMovable | kListColumnResizable},
        {'Fird', "Fired", 130, kListColumnSortable | kListColumnMovable | kListColumnResizable},
    };
    for (const auto& c : columns) {
        ListColumnDesc desc;
        desc.property = c.property;
        desc.title = c.title;
        desc.width = c.width;
        desc.minWidth = 24;
        desc.flags = c.flags;
        AddListViewColumn(info->browser, desc);
    }
    SetListViewSelectionMode(info->browser, ListSelectionMode::Multiple);
    SetListViewSortProperty(info->browser, 'Name');
    SetListViewSortOrder(info->browser, kListSortIncreasing);
    // The stored entries were loaded before the list existed, so their rows are added now.
    RebuildAlertRows(info);
}

OSStatus DisplayCreateEditAlertSheetWindow(AlertManagerWindowInfoStruct* info, long index, const char* symbol)
{
    // Other parts of the program may ask for an alert without knowing the window. It is then found
    // and brought to the front first, since the sheet hangs on it.
    if (!info) {
        info = GetAlertManagerInfo();
        if (!info) {
            MySysBeep(1);
            return errUnknownWindow;
        }
        ShowWindow(info->window);
        SelectWindow(info->window);
    }
    if (!info->sheet) {
        WindowRef sheet = nullptr;
        if (CreateWindowFromNib("AlertManager", "CreateAlertSheet", &sheet) != noErr) {
            MySysBeep(1);
            return errUnknownWindow;
        }
        InstallEventHandler(GetWindowEventTarget(sheet), CreateAlertSheetWindowEventHandlerProc,
                            {{kEventClassWindow, kEventWindowClose}, {kEventClassCommand, kEventCommandProcess}},
                            info);
        // Recorded once the handler is installed, so later calls reuse this sheet with its pop-ups
        // as first filled.
        info->sheet = sheet;
        FillActionPopups(sheet);
    }
    WindowRef sheet = info->sheet;
    // An index past the end, as after a deletion, opens an empty sheet instead of reading outside
    // the table.
    if (index >= info->count)
        index = -1;
    // Set at each opening, because StoreAlertSheet decides from it whether to add an entry or
    // change one.
    info->editIndex = index;
    if (index < 0) {
        // Editing disables the choice of kind and the sheet is reused, so it has to be enabled
        // again for a new alert.
        EnableControlBySigAndID(sheet, 'MBox', 0);
        SetControlValueByID(sheet, 'MBox', 0, 1);
        DisplayAlertFields(info);
        SetControlCFString(sheet, 'ETxt', 2, symbol ? symbol : "");
        // The active boxes of both panes are ticked, so a new alert starts active whichever kind
        // the user picks.
        SetControlValueByID(sheet, 'Chek', 10, 1);
        SetControlValueByID(sheet, 'Chek', 0, 1);
        SetControlValueByID(sheet, 'Menu', 0, 1);
        SetControlValueByID(sheet, 'Menu', 1, 1);
        SetControlCFString(sheet, 'ETxt', 0, "");
        SetControlCFString(sheet, 'ETxt', 1, "");
        SetControlValueByID(sheet, 'Menu', 2, 1);
    } else {
        AlertEntryRec& e = info->entries[index];
        // An entry with no kind or verb yet is given price and above, matching the first items of
        // the menus. This changes the entry itself, even if the sheet is then cancelled.
        if (e.Nown == 0)
            e.Nown = kPriceAlert;
        if (e.Verb == 0)
            e.Verb = kAlertAbove;
        DisableControlBySigAndID(sheet, 'MBox', 0);  // an alert never changes kind
        // One byte longer than the field, so the name is terminated even when it fills the field.
        char action[sizeof e.ActionName + 1] = {};
        std::memcpy(action, e.ActionName, sizeof e.ActionName);
        if (e.Nown == kTimeOfDayAlert) {
            SetControlValueByID(sheet, 'MBox', 0, 2);
            DisplayAlertFields(info);
            SetControlCFString(sheet, 'ETxt', 10, Text(e.EMailAdresee, sizeof e.EMailAdresee));
            SetControlCFString(sheet, 'ETxt', 11, Text(e.Parameters, sizeof e.Parameters));
            SetControlValueByID(sheet, 'Chek', 10, e.IsActive);
            ControlRef clock = nullptr;
            if (GetControlBySigAndID(sheet, 'Date', 10, &clock) == noErr)
                SetControlDateSeconds(clock, UInt32(((e.TimeOfDay % 86400) + 86400) % 86400));
            SelectPopupText(sheet, 'Menu', 10, Text(action, sizeof action).c_str());
        } else {
            SetControlValueByID(sheet, 'MBox', 0, 1);
            DisplayAlertFields(info);
            char trigger[32];
            // One decimal more than the list shows: 12.345 appears in full here. StoreAlertSheet
            // reads this text back, so finer digits are rounded off when the sheet is stored.
            std::snprintf(trigger, sizeof trigger, "%.3f", double(e.TriggerPoint));
            SetControlCFString(sheet, 'ETxt', 0, trigger);
            SetControlCFString(sheet, 'ETxt', 1, Text(e.Parameters, sizeof e.Parameters));
            SetControlCFString(sheet, 'ETxt', 2, Text(e.Symbol, sizeof e.Symbol));
            SetControlValueByID(sheet, 'Chek', 0, e.IsActive);
            SetControlValueByID(sheet, 'Menu', 0, e.Nown == kVolumeAlert ? 2 : 1);
            SetControlValueByID(sheet, 'Menu', 1, e.Verb == kAlertBelow ? 2 : 1);
            SelectPopupText(sheet, 'Menu', 2, Text(action, sizeof action).c_str());
        }
    }
    ShowSheetWindow(sheet, info->window);
    // With its symbol known, typing goes to the trigger.
    if (GetControlValueByID(sheet, 'MBox', 0) == 1 && !GetControlCFString(sheet, 'ETxt', 2).empty()) {
        ControlRef trigger = nullptr;
        if (GetControlBySigAndID(sheet, 'ETxt', 0, &trigger) == noErr) {
            // The old trigger is selected as well, so the first key typed replaces it.
            SetKeyboardFocus(trigger);
            SelectAllControlText(trigger);
        }
    }
    return noErr;
}
