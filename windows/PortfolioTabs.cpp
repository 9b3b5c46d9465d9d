// Portfolio tabs, sheets and drawers: the editing operations of a window.
#include "windows/PortfolioTabs.h"

#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/PrefsRecord.h"
#include "foundation/Strings.h"
#include "foundation/URLControl.h"
#include "toolbox/Bundle.h"
#include "toolbox/Dialogs.h"
#include "toolbox/ListView.h"
#include "toolbox/RunLoop.h"
#include "windows/PortfolioCells.h"
#include "windows/PortfolioDocument.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioSort.h"
#include "windows/PortfolioWindow.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace toolbox;

namespace {

// Carries out the edits a user makes in a portfolio window: adding and deleting symbols, handling
// tabs, marking rows, editing holdings and setting the password. A display function makes its
// sheet on first use, prepares it and shows it; the sheet's handler gets the same window record as
// user data and applies the change on 'ok  '. The document keeps a row list for each tab, while
// the list view holds only the ids of the current tab's rows, so an edit has to keep both in step.
// The install functions at the end must run before the window's commands can reach this code.
constexpr ControlID kTabControl = {'Tab_', 128};
constexpr FourCC kRowIDProperty = 'Unqe';
// Both limits count UTF-8 bytes, not characters, so accented text reaches them sooner.
enum { kMaxSymbolEntryLength = 511, kMaxTabNameLength = 31 };
// The list's offset below the window's top.
constexpr int kListTopInWindow = 40;
// The add-symbols sheet's line that says why a symbol was refused.
constexpr SInt32 kAddTickMessageID = 9;
// Bits of g.prefs.noConfirmFlags. They are saved with the preferences, so a changed value would
// alter what already saved settings mean.
enum : UInt32 { kNoConfirmDeleteRows = 1u << 0, kNoConfirmDeleteTab = 1u << 1 };

// One count and one success flag for the whole application.
int sPasswordAttempts = 0;
// Set when the password matches, read when the sheet closes to decide whether the change sheet
// follows, then cleared.
bool sPasswordMatched = false;

TickerWindowStruct* Record(void* userData)
{
    return static_cast<TickerWindowStruct*>(userData);
}

FourCC CommandOf(const Event& event)
{
    // An event without a command gives 0, which no handler has a case for, so it is passed on as
    // not handled.
    const auto command = GetCommandFromEvent(event);
    return command ? command->commandID : 0;
}

ListViewRef ListOf(TickerWindowStruct* tw)
{
    // Null covers a window whose list was not made yet as well as one whose list is gone, so
    // callers need a single test before they touch it.
    return tw && tw->browser && IsValidListViewRef(tw->browser) ? tw->browser : nullptr;
}

std::string ControlText(WindowRef window, OSType signature, SInt32 id)
{
    ControlRef control = nullptr;
    GetControlBySigAndID(window, signature, id, &control);
    return GetControlText(control);
}

std::string PasswordText(WindowRef window, SInt32 id)
{
    ControlRef control = nullptr;
    GetControlBySigAndID(window, 'PTxt', id, &control);
    return GetControlPasswordText(control);
}

void FocusControl(WindowRef window, OSType signature, SInt32 id)
{
    ControlRef control = nullptr;
    if (GetControlBySigAndID(window, signature, id, &control) == noErr)
        SetKeyboardFocus(control);
}

// Focus and the whole text selected: typing replaces what the field kept
// from its last use.
void SelectControlText(WindowRef window, OSType signature, SInt32 id)
{
    ControlRef control = nullptr;
    if (GetControlBySigAndID(window, signature, id, &control) == noErr) {
        SetKeyboardFocus(control);
        SelectAllControlText(control);
    }
}

// The text cut to `length` bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t length)
{
    if (text.size() <= length)
        return text;
    // text[end] is the first byte dropped. While it is a continuation byte the cut would fall
    // inside a character, so the end moves back. Cutting the bytes 61 62 C3 A9 to 3 finds A9 at
    // index 3, steps back to C3 and keeps "ab".
    size_t end = length;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Makes the sheet once, with its handler; false (after a beep unless
// silent) when it cannot be made.
bool EnsureSheet(WindowRef* sheet, const char* name, EventHandlerUPP handler, TickerWindowStruct* tw, bool silent)
{
    // A sheet that still exists is reused with its handler and the contents of its fields, so a
    // display function has to reset whatever should not carry over.
    if (*sheet && IsValidWindowRef(*sheet))
        return true;
    *sheet = nullptr;
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), name, &window) != noErr ||
        InstallEventHandler(GetWindowEventTarget(window), handler, {{kEventClassCommand, kEventCommandProcess}}, tw) !=
            noErr) {
        // A sheet without its handler could not answer its buttons, so it is disposed of. *sheet
        // stays null then, and the next call tries again.
        if (window)
            DisposeWindow(window);
        if (!silent)
            SysBeep();
        return false;
    }
    *sheet = window;
    return true;
}

// The document a window edits, made as for a first row when it has none.
bool EnsureDocument(TickerWindowStruct* tw)
{
    if (!tw)
        return false;
    // The document comes before the list. Each step is skipped when its part exists, so after a
    // failure a later call goes on from where this one stopped.
    if (!tw->document && CreateDefaultTickerWindowDocument(tw) != noErr)
        return false;
    if (!tw->browser && InitTickerWindowDataBrowserControl(tw) != noErr)
        return false;
    return true;
}

void ShowLockState(TickerWindowStruct* tw)
{
    // A window that has no document yet shows as unlocked.
    DrawLockIconInRoundButton(tw->window, tw->document && HasPortfolioPassword(tw->document->password));
}

void SetNoConfirmFlag(UInt32 bit)
{
    g.prefs.noConfirmFlags |= bit;
    SavePrefs();
}

void AddRowsOfTab(TickerWindowStruct* tw, short index)
{
    // Appends the tab's rows in the order of its linked list, and does not empty the view first.
    // Callers remove the old items before this, or rows of two tabs would show together.
    ListViewRef list = ListOf(tw);
    TickerLLRec** rows = GetTabRowList(tw, index);
    if (!list || !rows)
        return;
    std::vector<uint32_t> items;
    for (const TickerLLRec* row = *rows; row; row = row->next)
        items.push_back(row->uniqueID);
    AddListViewItems(list, items);
}

void ShowColumnsOfOrder(TickerWindowStruct* tw, const TabRec& tab)
{
    // The order ends at the first slot that is not a valid column index: 0, 3, 5, -1 shows three
    // columns, whatever the slots after -1 hold.
    for (int i = 0; i < kTabColumnSlots && tab.columnOrder[i] >= 0 && tab.columnOrder[i] < kPortfolioColumnCount; ++i)
        AddTickerWindowDataBrowserColumn(tw, tab.columnOrder[i], false);
}

void HideColumnsOfOrder(TickerWindowStruct* tw, const TabRec& tab)
{
    for (int i = 0; i < kTabColumnSlots && tab.columnOrder[i] >= 0 && tab.columnOrder[i] < kPortfolioColumnCount; ++i)
        RemoveTickerWindowDataBrowserColumn(tw, tab.columnOrder[i], false);
}

void ApplySort(ListViewRef list, const TabRec& tab)
{
    if (!list)
        return;
    // A zero property or an order that is neither increasing nor decreasing leaves the list's
    // present setting alone.
    if (tab.sortProperty)
        SetListViewSortProperty(list, tab.sortProperty);
    if (tab.sortOrder == kListSortIncreasing || tab.sortOrder == kListSortDecreasing)
        SetListViewSortOrder(list, ListSortOrder(tab.sortOrder));
}

// Gives back a row's registration with the engine. It reads row->ticker, so it has to run before
// FreePortfolioRow, and once for each row.
void UnregisterRow(TickerLLRec* row)
{
    if (!row->ticker)
        return;
    // The text may live in the ticker that the unregistration frees.
    char symbol[kSymbolFieldSize + 2] = {};
    std::memcpy(symbol, row->ticker->symbol, kMaxSymbolLength);
    UnRegisterTicker(symbol, nullptr);
}

// The holding fields of the add-symbols sheet and of the editor drawer.
void ReadHoldingFields(WindowRef window, PortfolioEntry* entry)
{
    // Both windows number these fields 1 to 5 alike. The long or short choice is left to the
    // callers, because its radio group is 1 in the sheet and 0 in the drawer.
    entry->shares = GetTextControlValueAsFloat(window, 'ETxt', 1);
    entry->purchasePrice = GetTextControlValueAsFloat(window, 'ETxt', 2);
    entry->commission = GetTextControlValueAsFloat(window, 'ETxt', 3);
    entry->purchaseDate = PortfolioDateFromText(ControlText(window, 'ETxt', 4).c_str());
    CopyCStringToPString(ControlText(window, 'ETxt', 5).c_str(), entry->comment);
}

void SetFieldFormat(WindowRef window, SInt32 id, const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    SetControlCString(window, 'ETxt', id, text);
}

TickerLLRec* CurrentTabRow(TickerWindowStruct* tw, UInt32 id)
{
    // Searches the current tab only. The row is wanted rather than the returned holding, since a
    // row may exist without one.
    TickerLLRec** rows = GetCurrentTabRowList(tw);
    TickerLLRec* row = nullptr;
    if (rows)
        GetPortfolioEntryFromSymbolID(*rows, id, &row);
    return row;
}

void DeleteOrAsk(TickerWindowStruct* tw, UInt32 noConfirmBit, WindowRef* sheet, const char* name,
                 EventHandlerUPP handler, void (*act)(TickerWindowStruct*))
{
    // The callers pass a null sheet pointer along with a null tw, so this test must come before
    // the pointer is used.
    if (!tw)
        return;
    // With the bit set the deletion runs at once and no sheet is made.
    if (g.prefs.noConfirmFlags & noConfirmBit) {
        act(tw);
        return;
    }
    if (!EnsureSheet(sheet, name, handler, tw, true))
        return;
    ShowSheetWindow(*sheet, tw->window);
}

void DeleteTicksAction(TickerWindowStruct* tw)
{
    DeleteSelectedTicks(tw);
}

// 'ok  ' of a delete sheet: the do-not-ask box, then the deletion.
OSStatus ConfirmDelete(Event& event, TickerWindowStruct* tw, WindowRef sheet, UInt32 noConfirmBit,
                       void (*act)(TickerWindowStruct*))
{
    switch (CommandOf(event)) {
    case 'ok  ':
        // The box is read only on 'ok  '. Ticking it and then cancelling leaves the question in
        // place for the next deletion.
        if (GetControlValueByID(sheet, 'Chek', 0))
            SetNoConfirmFlag(noConfirmBit);
        HideSheetWindow(sheet);
        act(tw);
        return noErr;
    case 'not!':
        HideSheetWindow(sheet);
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

}  // namespace

// ---- Instrument kinds and dates -------------------------------------------------

InstrumentKind InstrumentKindForValue(long value)
{
    static const InstrumentKind kKinds[] = {
        {"Stock Lookup", 3}, {"Option Lookup", 2}, {"Fund Lookup", 3},
        {"Index Lookup", 3}, {"Overseas Lookup", 1}, {"Commodity Lookup", 4, LookupPage::Futures},
    };
    // The radio group counts from 1 and the table from 0: value 2 gives "Option Lookup" with type
    // 2. Value 0, no kind chosen, gives an empty label and type 0.
    if (value >= 1 && value <= 6)
        return kKinds[value - 1];
    return {"", 0};
}

UInt32 PortfolioDateFromText(const char* text)
{
    int month = 0, day = 0, year = 0;
    // Each separator is read as one arbitrary character, so 3/15/24 and 3-15-24 give the same
    // date.
    char separator1 = 0, separator2 = 0;
    if (text)
        std::sscanf(text, "%d%c%d%c%d", &month, &separator1, &day, &separator2, &year);
    // Years below 1900 count from 2000: 24 becomes 2024 and 99 becomes 2099, while 1999 stays as
    // it is.
    if (year < 1900)
        year += 2000;
    return SecondsOfDate(year, month, day);
}

std::string PortfolioDateText(UInt32 date)
{
    DateTimeRec fields{};
    SecondsToDate(date, &fields);
    // Outside this span the year is written with all its digits. PortfolioDateFromText would read
    // a short 99 as 2099, but it reads 1999 back unchanged.
    if (fields.year >= 2000 && fields.year <= 2099) {
        char text[32];
        return CreateDateCString(date, text);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d/%d", fields.month, fields.day, fields.year);
    return text;
}

// ---- Add symbols -----------------------------------------------------------------

namespace {

// The sheet's lookup link: made over its placeholder the first time, then
// given the label and page of the chosen kind. The box is fitted to each
// label in turn, so that the longer ones are not cut.
void ShowLookupLink(WindowRef sheet, const char* label, LookupPage page)
{
    ControlRef link = nullptr;
    if (GetControlBySigAndID(sheet, 'URLs', 0, &link) != noErr)
        return;
    Str255 title, url;
    CopyCStringToPString(label, title);
    CopyCStringToPString(LookupPageURL(page).c_str(), url);
    URLControlRec* rec = GetURLControlRec(link);
    // Without a record the control is still the bare placeholder, so the link is made here; later
    // calls only change it.
    if (!rec) {
        CreateNewURLControl(link, title, url, 1);
        return;
    }
    UpdateURLControl(link, title, url);
    // The update may have resized the control to fit the new label, so the record takes over the
    // new bounds before the link is drawn.
    rec->bounds = GetControlBounds(link);
    DrawURL(rec, true, 1);
}

}  // namespace

void DisplayAddTickSheetWindow(TickerWindowStruct* tw)
{
    if (!tw)
        return;
    // Worked out before EnsureSheet, which fills in addTickSheet and would make every showing look
    // like a later one.
    const bool first = !tw->addTickSheet || !IsValidWindowRef(tw->addTickSheet);
    if (!EnsureSheet(&tw->addTickSheet, "AddTickSheetWindow", AddTickSheetWindowEventHandlerProc, tw, false))
        return;
    WindowRef sheet = tw->addTickSheet;
    SetControlCString(sheet, 'ETxt', 0, "");
    SetControlCString(sheet, 'ETxt', 1, "0");
    SetControlCString(sheet, 'ETxt', 2, "");
    char today[32];
    SetControlCString(sheet, 'ETxt', 4, CreateDateCString(g.now, today));
    SetControlCString(sheet, 'ETxt', 5, "");
    // Each showing starts with no instrument kind chosen, which gives tick type 0, and with the
    // holding set to long.
    SetControlValueByID(sheet, 'Rdio', 0, 0);
    SetControlValueByID(sheet, 'Rdio', 1, 1);
    SetControlCString(sheet, 'STxt', kAddTickMessageID, "");
    if (first) {
        FocusControl(sheet, 'ETxt', 0);
        ShowLookupLink(sheet, " Symbol Lookup ", LookupPage::Symbols);
    }
    ShowSheetWindow(sheet, tw->window);
}

OSStatus AddTickSheetWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    TickerWindowStruct* tw = Record(userData);
    WindowRef sheet = tw->addTickSheet;
    switch (CommandOf(event)) {
    case 'TikT': {
        const InstrumentKind kind = InstrumentKindForValue(GetControlValueByID(sheet, 'Rdio', 0));
        // When no kind is chosen the label is empty and the link keeps what it shows.
        if (kind.lookupLabel[0])
            ShowLookupLink(sheet, kind.lookupLabel, kind.lookup);
        return noErr;
    }
    case 'not!':
        HideSheetWindow(sheet);
        return noErr;
    case 'ok  ':
        break;
    default:
        return eventNotHandledErr;
    }

    std::string entry = CutUtf8(ControlText(sheet, 'ETxt', 0), kMaxSymbolEntryLength);
    // UpperCaseString changes the text in place, so it gets a writable copy with its own
    // terminating zero.
    std::vector<char> symbols(entry.begin(), entry.end());
    symbols.push_back(0);
    UpperCaseString(symbols.data());
    const short tickType = InstrumentKindForValue(GetControlValueByID(sheet, 'Rdio', 0)).tickType;
    // A symbol the engine would refuse is refused here, where it was typed:
    // the sheet stays open with the reason, and nothing is added.
    for (const char* rest = symbols.data(); *EatWhite(rest);) {
        char symbol[kMaxSymbolEntryLength + 3] = {};
        rest = SymbolFromList(EatWhite(rest), symbol, kMaxSymbolEntryLength + 1);
        const std::string refusal = SymbolRefusalMessage(symbol, OSType(tickType));
        if (!refusal.empty()) {
            SetControlCString(sheet, 'STxt', kAddTickMessageID, refusal.c_str());
            FocusControl(sheet, 'ETxt', 0);
            SelectControlText(sheet, 'ETxt', 0);
            SysBeep();
            return noErr;
        }
    }
    // Past this point no symbol was refused. The sheet's fields can still be read while it is
    // hidden, which ReadHoldingFields relies on below.
    HideSheetWindow(sheet);

    TickerLLRec* last = nullptr;
    bool tookAny = false;
    for (const char* rest = symbols.data(); *EatWhite(rest);) {
        // Room for the two characters the engine's normalisation may add.
        char symbol[kMaxSymbolEntryLength + 3] = {};
        rest = SymbolFromList(EatWhite(rest), symbol, kMaxSymbolEntryLength + 1);
        if (!symbol[0])
            continue;
        tookAny = true;
        // Only the row from the last call is kept. With two symbols and 10 shares entered, both
        // are added but the second alone gets the 10 shares.
        last = RegisterAndAddQuoteToList(tw->window, symbol, tickType, 0, -1, nullptr);
    }
    if (!tookAny || !last)
        return eventNotHandledErr;
    // A row may come back without a holding, so one is made before the fields are stored; if that
    // fails the row stays without them.
    if (!last->entry && !(last->entry = NewPortfolioEntry()))
        return eventNotHandledErr;
    ReadHoldingFields(sheet, last->entry);
    last->entry->isLong = GetControlValueByID(sheet, 'Rdio', 1) == 1 ? 1 : 0;
    DrawTickerWindow(tw->window, true);
    SetWindowModified(tw->window, true);
    if (!ListOf(tw) || UpdateListViewItems(tw->browser, {last->uniqueID}) != noErr)
        SysBeep();
    return noErr;
}

// ---- Tabs --------------------------------------------------------------------------

void SetPortfolioTabControl(TickerWindowStruct* tw)
{
    if (!tw || !tw->document)
        return;
    ControlRef tabs = nullptr;
    if (GetControlByID(tw->window, kTabControl, &tabs) != noErr)
        return;
    // The count is set before titles and value, so that the tabs addressed below exist. The
    // control numbers tabs from 1 and the document from 0: currentTab 0 is control value 1.
    SetControlMaximum(tabs, tw->document->tabCount);
    for (short i = 0; i < tw->document->tabCount; ++i)
        SetTabTitle(tabs, i + 1, GetTabRec(tw, i)->name);
    SetControlValue(tabs, tw->document->currentTab + 1);
}

void SwitchToPortfolioTab(TickerWindowStruct* tw, short newTab)
{
    // The range test also stops the -1 that SwitchTabPane passes when the control's value is 0.
    if (!tw || !tw->document || newTab < 0 || newTab >= tw->document->tabCount)
        return;
    // Changing the view is not an edit, yet the steps below may mark the window modified. The flag
    // is remembered here and put back at the end.
    const bool wasModified = IsWindowModified(tw->window);
    ListViewRef list = ListOf(tw);
    const short oldTab = tw->document->currentTab;
    TabRec* old = GetTabRec(tw, oldTab);
    if (list) {
        RemoveAllListViewItems(list);
        // The user may have changed the sort by clicking in the list, so it is stored in the old
        // tab's record before the new tab's sort replaces it.
        old->sortProperty = GetListViewSortProperty(list);
        old->sortOrder = GetListViewSortOrder(list);
    }
    tw->document->currentTab = newTab;
    AddRowsOfTab(tw, newTab);
    // The list still shows the old tab's columns here. Once they are exchanged below, their
    // measurements could no longer be read.
    GetColmunsMetrics(tw, old);

    TabRec* now = GetTabRec(tw, newTab);
    // The orders match when they agree up to and including the first -1; slots after it are
    // ignored. 0, 3, -1, 7 equals 0, 3, -1, 2, and the columns then stay in place.
    bool same = true;
    for (int i = 0; i < kTabColumnSlots; ++i) {
        if (now->columnOrder[i] != old->columnOrder[i]) {
            same = false;
            break;
        }
        if (now->columnOrder[i] == -1)
            break;
    }
    if (!same) {
        HideColumnsOfOrder(tw, *old);
        ShowColumnsOfOrder(tw, *now);
    }
    // Needs the new tab's columns in the list, so it follows the exchange.
    SetColmunsMetrics(tw, now);
    ApplySort(list, *now);
    SetPortfolioMenuCheckMarks(tw);
    if (ControlRef tabs = nullptr; GetControlByID(tw->window, kTabControl, &tabs) == noErr)
        SetControlValue(tabs, newTab + 1);
    if (list) {
        // Asked for after sorting, so the list scrolls to the row that now stands first and not to
        // the first one added.
        const std::vector<uint32_t> items = GetListViewItems(list);
        if (!items.empty())
            RevealListViewItem(list, items.front());
    }
    DrawTickerWindow(tw->window, true);
    SetWindowModified(tw->window, wasModified);
}

void SwitchTabPane(TickerWindowStruct* tw)
{
    if (!tw)
        return;
    ControlRef tabs = nullptr;
    if (GetControlByID(tw->window, kTabControl, &tabs) != noErr)
        return;
    // The control has already moved to the tab the user clicked; its value 3 means tab index 2.
    SwitchToPortfolioTab(tw, short(GetControlValue(tabs) - 1));
}

void CreateNewPortfolioTab(TickerWindowStruct* tw, ConstStr255Param name)
{
    if (!EnsureDocument(tw))
        return;
    // A copy of the whole record, so settings not touched below carry over to the new tab.
    TabRec tab = *GetCurrentTabRec(tw);
    // The new tab takes the columns and sort the list shows now.
    if (ListViewRef list = ListOf(tw)) {
        GetColmunsMetrics(tw, &tab);
        tab.sortProperty = GetListViewSortProperty(list);
        tab.sortOrder = GetListViewSortOrder(list);
    }
    // The copied count belongs to the old tab's rows; the new tab starts without any.
    tab.symbolCount = 0;
    std::memset(tab.name, 0, sizeof tab.name);
    // A Pascal string has its length in byte 0. A null name gives a tab with an empty name.
    const std::string text = name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : std::string();
    const std::string cut = CutUtf8(text, kMaxTabNameLength);
    std::memcpy(tab.name, cut.data(), cut.size());
    if (AddTickerWindowTabSlot(tw, &tab) != noErr) {
        SysBeep();
        return;
    }
    // The new slot is the last one: with three tabs now, its index is 2. The control must learn of
    // the extra tab before the switch selects it.
    const short added = short(tw->document->tabCount - 1);
    SetPortfolioTabControl(tw);
    SwitchToPortfolioTab(tw, added);
}

void DeleteTab(TickerWindowStruct* tw)
{
    // The last remaining tab cannot be deleted, so the document keeps at least one current tab.
    if (!tw || !tw->document || tw->document->tabCount < 2)
        return;
    const short index = tw->document->currentTab;
    TabRec* tab = GetCurrentTabRec(tw);
    // Columns and items are taken out while the tab's record and rows still exist, since both
    // steps after this free or remove them.
    HideColumnsOfOrder(tw, *tab);
    if (ListViewRef list = ListOf(tw))
        RemoveAllListViewItems(list);
    TickerLLRec** head = GetTabRowList(tw, index);
    for (TickerLLRec* row = *head; row;) {
        // The link is read before the row is freed.
        TickerLLRec* next = row->next;
        UnregisterRow(row);
        FreePortfolioRow(row);
        row = next;
    }
    *head = nullptr;
    RemoveTickerWindowTabSlot(tw, index);
    // Deleting index 2 of three leaves two tabs, so the current one becomes 1. Deleting index 0
    // keeps 0, which is now the tab that followed.
    if (index >= tw->document->tabCount)
        tw->document->currentTab = short(tw->document->tabCount - 1);
    SetPortfolioTabControl(tw);

    // The record is fetched anew because the earlier pointer refers to the removed slot.
    // SwitchToPortfolioTab does not fit here: it would first save the list's state into a tab that
    // is gone.
    TabRec* now = GetCurrentTabRec(tw);
    AddRowsOfTab(tw, tw->document->currentTab);
    ShowColumnsOfOrder(tw, *now);
    SetColmunsMetrics(tw, now);
    ApplySort(ListOf(tw), *now);
    SetPortfolioMenuCheckMarks(tw);
    DrawTickerWindow(tw->window, true);
    SetWindowModified(tw->window, true);
}

void DisplayNewPortfolioTabSheetWindow(TickerWindowStruct* tw)
{
    if (!tw || !EnsureSheet(&tw->newTabSheet, "NewTabSheet", NewPortfolioTabSheetWindowEventHandlerProc, tw, false))
        return;
    ShowSheetWindow(tw->newTabSheet, tw->window);
    SelectControlText(tw->newTabSheet, 'ETxt', 0);
}

OSStatus NewPortfolioTabSheetWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    TickerWindowStruct* tw = Record(userData);
    switch (CommandOf(event)) {
    case 'ok  ': {
        Str255 name;
        GetControlPString(tw->newTabSheet, 'ETxt', 0, name);
        HideSheetWindow(tw->newTabSheet);
        CreateNewPortfolioTab(tw, name);
        // SwitchToPortfolioTab put the modified flag back to its earlier value, so it has to be
        // set after the tab is created.
        SetWindowModified(tw->window, true);
        return noErr;
    }
    case 'not!':
        HideSheetWindow(tw->newTabSheet);
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

void DisplayRenamePortfolioTabSheetWindow(TickerWindowStruct* tw)
{
    if (!tw || !tw->document)
        return;
    if (!EnsureSheet(&tw->renameTabSheet, "RenameTabSheet", RenamePortfolioTabSheetWindowEventHandlerProc, tw, false))
        return;
    ControlRef tabs = nullptr;
    // The rename sheet has a tab control of its own, whose single tab shows the present name as a
    // reminder.
    if (GetControlByID(tw->renameTabSheet, kTabControl, &tabs) == noErr)
        SetTabTitle(tabs, 1, GetCurrentTabRec(tw)->name);
    ShowSheetWindow(tw->renameTabSheet, tw->window);
    SelectControlText(tw->renameTabSheet, 'ETxt', 0);
}

OSStatus RenamePortfolioTabSheetWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    TickerWindowStruct* tw = Record(userData);
    switch (CommandOf(event)) {
    case 'ok  ': {
        const std::string name = CutUtf8(ControlText(tw->renameTabSheet, 'ETxt', 0), kMaxTabNameLength);
        HideSheetWindow(tw->renameTabSheet);
        TabRec* tab = GetCurrentTabRec(tw);
        if (!tab)
            return noErr;
        // Clearing the whole field first keeps the tail of a longer old name from showing:
        // "Technology" renamed to "Tech" would otherwise read unchanged.
        std::memset(tab->name, 0, sizeof tab->name);
        std::memcpy(tab->name, name.data(), name.size());
        if (ControlRef tabs = nullptr; GetControlByID(tw->window, kTabControl, &tabs) == noErr)
            SetTabTitle(tabs, tw->document->currentTab + 1, tab->name);
        SetWindowModified(tw->window, true);
        return noErr;
    }
    case 'not!':
        HideSheetWindow(tw->renameTabSheet);
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

void DisplayDeleteTabSheetWindow(TickerWindowStruct* tw)
{
    // The address is formed only for a valid tw, because this argument is evaluated before
    // DeleteOrAsk can test it.
    DeleteOrAsk(tw, kNoConfirmDeleteTab, tw ? &tw->deleteTabSheet : nullptr, "DeleteTabSheetWindow",
                DeleteTabSheetWindowEventHandlerProc, DeleteTab);
}

OSStatus DeleteTabSheetWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    TickerWindowStruct* tw = Record(userData);
    return ConfirmDelete(event, tw, tw->deleteTabSheet, kNoConfirmDeleteTab, DeleteTab);
}

// ---- Rows ----------------------------------------------------------------------------

void DisplayDeleteTickSheetWindow(TickerWindowStruct* tw)
{
    DeleteOrAsk(tw, kNoConfirmDeleteRows, tw ? &tw->deleteTickSheet : nullptr, "DeleteTickSheetWindow",
                DeleteTickSheetWindowEventHandlerProc, DeleteTicksAction);
}

OSStatus DeleteTickSheetWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    TickerWindowStruct* tw = Record(userData);
    return ConfirmDelete(event, tw, tw->deleteTickSheet, kNoConfirmDeleteRows, DeleteTicksAction);
}

OSErr DeleteSelectedTicks(TickerWindowStruct* tw)
{
    ListViewRef list = ListOf(tw);
    TickerLLRec** head = GetCurrentTabRowList(tw);
    if (!list || !head)
        return noErr;
    TabRec* tab = GetCurrentTabRec(tw);
    // link points at the pointer that leads to the current row, either the head or the previous
    // row's next. A removal overwrites it without a special case for the first row, and link stays
    // put because it then leads to the following row.
    for (TickerLLRec** link = head; *link;) {
        TickerLLRec* row = *link;
        if (!IsListViewItemSelected(list, row->uniqueID)) {
            link = &row->next;
            continue;
        }
        // The list sits 40 pixels below the window's top.
        if (Rect cell; GetListViewCellRect(list, row->uniqueID, 'Smbl', &cell) == noErr) {
            cell.top = int16_t(cell.top + kListTopInWindow);
            cell.bottom = int16_t(cell.bottom + kListTopInWindow);
            const Rect global = LocalToGlobalRect(tw->window, cell);
            // The puff is centred on the symbol cell: left 100 and right 160 give 130. It has to
            // play before the item is removed, as the cell's rectangle is gone afterwards.
            Poof({double((global.left + global.right) / 2), double((global.top + global.bottom) / 2)});
        }
        // The view gives up the id first, so that it cannot ask for a row whose ticker or memory
        // has been released.
        RemoveListViewItems(list, {row->uniqueID});
        UnregisterRow(row);
        if (tab->symbolCount > 0)
            --tab->symbolCount;
        SetWindowModified(tw->window, true);
        *link = row->next;
        FreePortfolioRow(row);
    }
    DrawTickerWindow(tw->window, false);
    return noErr;
}

Image GetThePoofImage()
{
    // Loaded on the first call and kept. A missing file is remembered as an empty image, so the
    // disk is not searched again for each deleted row.
    static const Image sImage = [] {
        const std::string path = BundleResourcePath("ToolbarPoof.png");
        return path.empty() ? Image() : Image::FromFile(path);
    }();
    return sImage;
}

namespace {
PoofFrameObserver sPoofObserver = nullptr;
}

void SetPoofFrameObserverForTesting(PoofFrameObserver observer)
{
    sPoofObserver = observer;
}

void Poof(Point where)
{
    const Image strip = GetThePoofImage();
    if (strip.IsNull() || strip.Width() < kPoofFrames)
        return;  // without its image, a deleted row just goes
    const int frameWidth = strip.Width() / kPoofFrames;
    const int height = strip.Height();
    // The far edges are the near edge plus the full size, so an odd size loses no pixel: height 33
    // runs from y - 16 to y + 17.
    const Rect bounds{int16_t(where.y - height / 2), int16_t(where.x - frameWidth / 2),
                      int16_t(where.y - height / 2 + height), int16_t(where.x - frameWidth / 2 + frameWidth)};
    WindowRef overlay = nullptr;
    if (CreateNewWindow(WindowClass::Overlay, bounds, &overlay) != noErr || !overlay)
        return;
    int frame = 1;
    SetWindowContentDrawer(overlay, [&frame, strip, frameWidth, height](DrawContext& context) {
        // Cleared by the overlay's transparency; the strip slides left one
        // frame at a time.
        context.ClipToRect({0, 0, double(frameWidth), double(height)});
        // The frames lie side by side and the clip shows one of them. With a frame width of 32,
        // frame 3 draws the strip at x = -64.
        context.DrawImage({-double((frame - 1) * frameWidth), 0, double(strip.Width()), double(height)}, strip);
    });
    ShowWindow(overlay);
    // No event is dispatched meanwhile: the rows being deleted stay as the
    // walk over them expects.
    const auto pause = std::chrono::duration<double>(kPoofFrameSeconds * TimerTimeScale());
    // The drawer holds frame by reference, so raising it here changes what the next draw shows.
    // The loop blocks its thread for kPoofFrames pauses, and for each deleted row in turn.
    for (frame = 1; frame <= kPoofFrames; ++frame) {
        DrawWindowContentNow(overlay);
        if (sPoofObserver)
            sPoofObserver(GetWindowBounds(overlay), frame);
        std::this_thread::sleep_for(pause);
    }
    // The drawer refers to the local frame, so it is detached before the overlay is disposed of
    // and the function returns.
    SetWindowContentDrawer(overlay, {});
    DisposeWindow(overlay);
}

void ToggleMark(TickerWindowStruct* tw, UInt32 id)
{
    TickerLLRec* row = CurrentTabRow(tw, id);
    // The mark is a bit in the holding, so a row without one cannot be marked.
    if (!row || !row->entry)
        return;
    row->entry->flags ^= kPortfolioEntryMarkedFlag;
    SetWindowModified(tw->window, true);
}

void MarkSymbols(TickerWindowStruct* tw)
{
    ListViewRef list = ListOf(tw);
    if (!list)
        return;
    const std::vector<uint32_t> selected = GetListViewSelection(list);
    for (uint32_t id : selected)
        ToggleMark(tw, id);
    // The rows are redrawn together after all marks have changed. In a mixed selection each row
    // flips by itself, so marked ones become unmarked and the reverse.
    UpdateListViewItems(list, selected);
}

// ---- Holding editor ------------------------------------------------------------------

void DisplayEditPortfolioEntryDrawer(TickerWindowStruct* tw, UInt32 id)
{
    if (!tw || !tw->editorDrawer)
        return;
    if (id == 0) {
        const std::vector<uint32_t> selected = ListOf(tw) ? GetListViewSelection(tw->browser) : std::vector<uint32_t>{};
        if (selected.empty())
            return;
        id = selected.front();
    }
    TickerLLRec* row = CurrentTabRow(tw, id);
    if (!row || !row->ticker)
        return;
    WindowRef drawer = tw->editorDrawer;
    char symbol[kSymbolFieldSize] = {};
    std::memcpy(symbol, row->ticker->symbol, kMaxSymbolLength);
    SetControlCString(drawer, 'STxt', 0, symbol);
    // The drawer remembers the row by id rather than by pointer. The row may be deleted or the tab
    // switched while the drawer is open, and the handler then finds no row instead of using freed
    // memory.
    SetWindowProperty(drawer, kRowIDProperty, reinterpret_cast<void*>(uintptr_t(id)));
    const PortfolioEntry* h = row->entry;
    // A purchase date of 0 counts as a holding not filled in yet, so the drawer offers today's
    // date instead of the stored values.
    if (!h || h->purchaseDate == 0) {
        char today[32];
        SetControlCString(drawer, 'ETxt', 1, "");
        SetControlCString(drawer, 'ETxt', 2, "");
        SetControlCString(drawer, 'ETxt', 4, CreateDateCString(g.now, today));
    } else {
        SetFieldFormat(drawer, 1, "%.3f", h->shares);
        SetFieldFormat(drawer, 2, "%.3f", h->purchasePrice);
        SetFieldFormat(drawer, 3, "%.2f", h->commission);
        SetControlCString(drawer, 'ETxt', 4, PortfolioDateText(h->purchaseDate).c_str());
        char comment[256];
        CopyPStringToCString(h->comment, comment);
        SetControlCString(drawer, 'ETxt', 5, comment);
        // Radio value 1 is long and 2 is short; on saving, anything but 1 is taken as short.
        SetControlValueByID(drawer, 'Rdio', 0, h->isLong ? 1 : 2);
    }
    // Tick type 2 is the one the option kind gives in InstrumentKindForValue.
    SetControlCString(drawer, 'STxt', 1, row->ticker->tickType == 2 ? "# Contracts" : "# Shares");
    if (!IsWindowVisible(drawer))
        OpenDrawer(drawer);
}

OSStatus TickerWindowPortfolioEditorDrawerEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    TickerWindowStruct* tw = Record(userData);
    WindowRef drawer = tw->editorDrawer;
    const FourCC command = CommandOf(event);
    if (command == 'not!') {
        CloseDrawer(drawer);
        return noErr;
    }
    if (command != 'ok  ' && command != 'Sndr')
        return eventNotHandledErr;
    // Reads back the id stored when the drawer was filled. It is looked up again because the
    // current tab or its rows may have changed since.
    const auto id = UInt32(reinterpret_cast<uintptr_t>(GetWindowProperty(drawer, kRowIDProperty)));
    TickerLLRec* row = CurrentTabRow(tw, id);
    if (!row)
        return eventNotHandledErr;
    // This command stores nothing; it counts as handled as long as the row still exists.
    if (command == 'Sndr')
        return noErr;
    // A row that had no holding gets one on its first save.
    if (!row->entry && !(row->entry = NewPortfolioEntry()))
        return eventNotHandledErr;
    ReadHoldingFields(drawer, row->entry);
    row->entry->isLong = GetControlValueByID(drawer, 'Rdio', 0) == 1 ? 1 : 0;
    SetWindowModified(tw->window, true);
    CloseDrawer(drawer);
    UpdateTickerListRow(row->ticker, 0);
    return noErr;
}

void TogglePortfolioValueDrawer(TickerWindowStruct* tw)
{
    if (!tw || !tw->valueDrawer)
        return;
    // The drawer's close box may have closed it meanwhile.
    tw->valueDrawerOpen = IsWindowVisible(tw->valueDrawer);
    if (tw->valueDrawerOpen) {
        CloseDrawer(tw->valueDrawer);
    } else {
        // The totals are brought up to date before the drawer comes into view.
        UpdatePortfolioValueDrawer(tw);
        OpenDrawer(tw->valueDrawer);
    }
    // The flag was just set to what is on screen; flipping it records the state that was asked
    // for.
    tw->valueDrawerOpen = !tw->valueDrawerOpen;
}

// ---- Passwords -----------------------------------------------------------------------

void DisplayPortfolioPasswordSheetWindow(TickerWindowStruct* tw, Boolean showOK)
{
    if (!tw || !EnsureSheet(&tw->passwordSheet, "PortfolioPasswordWindow", PasswordSheetWindowEventHandlerProc, tw,
                            false))
        return;
    WindowRef sheet = tw->passwordSheet;
    // The last argument hides the button when true, so 'ok  ' appears only with showOK, while
    // 'Chng' is always shown.
    HideControlBySigAndID(sheet, 'ok  ', 0, !showOK);
    HideControlBySigAndID(sheet, 'Chng', 0, false);
    SetControlCString(sheet, 'PTxt', 0, "");
    FocusControl(sheet, 'PTxt', 0);
    ShowSheetWindow(sheet, tw->window);
}

OSStatus PasswordSheetWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    TickerWindowStruct* tw = Record(userData);
    WindowRef sheet = tw->passwordSheet;
    const FourCC command = CommandOf(event);
    if (command != 'ok  ' && command != 'Chng' && command != 'not!')
        return eventNotHandledErr;
    if (command != 'not!') {
        // 'ok  ' and 'Chng' both count as an attempt. Wrong entries 1 to 3 show their number and
        // leave the sheet open; the fourth brings the count to 4 and closes it.
        ++sPasswordAttempts;
        const unsigned char* stored = tw->document ? tw->document->password : nullptr;
        if (PortfolioPasswordMatches(stored, PasswordText(sheet, 0))) {
            sPasswordMatched = true;
            sPasswordAttempts = 4;  // a success ends the attempts
        } else {
            SetControlCString(sheet, 'STxt', 0, std::to_string(sPasswordAttempts).c_str());
            SysBeep();
        }
    }
    if (command == 'not!' || sPasswordAttempts > 3) {
        // Worked out before the count and the match are cleared. The change sheet opens only for
        // 'Chng' with a matching password, and only after this sheet is hidden, so that the window
        // does not carry two at once.
        const bool change = command == 'Chng' && sPasswordMatched;
        sPasswordAttempts = 0;
        SetControlCString(sheet, 'STxt', 0, "0");
        HideSheetWindow(sheet);
        ShowLockState(tw);
        sPasswordMatched = false;
        if (change)
            DisplayChangePasswordSheetWindow(tw);
    }
    return noErr;
}

void DisplayChangePasswordSheetWindow(TickerWindowStruct* tw)
{
    if (!tw || !EnsureSheet(&tw->changePasswordSheet, "ChangePasswordWindow",
                            ChangePasswordSheetWindowEventHandlerProc, tw, false))
        return;
    WindowRef sheet = tw->changePasswordSheet;
    SetControlCString(sheet, 'PTxt', 0, "");
    SetControlCString(sheet, 'PTxt', 1, "");
    FocusControl(sheet, 'PTxt', 0);
    ShowSheetWindow(sheet, tw->window);
}

OSStatus ChangePasswordSheetWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    TickerWindowStruct* tw = Record(userData);
    WindowRef sheet = tw->changePasswordSheet;
    switch (CommandOf(event)) {
    case 'ok  ': {
        const std::string first = PasswordText(sheet, 0);
        // The two entries must agree. The password is kept in the document, so an empty window
        // gets one first; if either fails, the sheet stays open with the second field selected.
        if (first != PasswordText(sheet, 1) || !EnsureDocument(tw)) {
            SelectControlText(sheet, 'PTxt', 1);
            SysBeep();
            return noErr;
        }
        SetPortfolioPassword(tw->document->password, first);
        HideSheetWindow(sheet);
        ShowLockState(tw);
        SetWindowModified(tw->window, true);
        return noErr;
    }
    case 'not!':
        HideSheetWindow(sheet);
        ShowLockState(tw);
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

// ---- Start-up ------------------------------------------------------------------------

void InstallPortfolioTabServices()
{
    // Sets only the entries implemented here; those for cells, sorting and the document are left
    // to their own installers.
    PortfolioServices& s = gPortfolioServices;
    s.displayAddTickSheetWindow = DisplayAddTickSheetWindow;
    s.displayDeleteTickSheetWindow = DisplayDeleteTickSheetWindow;
    s.displayNewPortfolioTabSheetWindow = DisplayNewPortfolioTabSheetWindow;
    s.displayRenamePortfolioTabSheetWindow = DisplayRenamePortfolioTabSheetWindow;
    s.displayDeleteTabSheetWindow = DisplayDeleteTabSheetWindow;
    s.displayChangePasswordSheetWindow = DisplayChangePasswordSheetWindow;
    s.displayPortfolioPasswordSheetWindow = DisplayPortfolioPasswordSheetWindow;
    s.switchTabPane = SwitchTabPane;
    s.markSymbols = MarkSymbols;
    s.toggleValueDrawer = TogglePortfolioValueDrawer;
    s.displayEditPortfolioEntryDrawer = DisplayEditPortfolioEntryDrawer;
    s.editorDrawerEventHandler = TickerWindowPortfolioEditorDrawerEventHandlerProc;
}

void InstallPortfolioServices()
{
    // Each installer writes its own entries of the shared record.
    InstallPortfolioCellServices();
    InstallPortfolioSortService();
    InstallPortfolioDocumentServices();
    InstallPortfolioTabServices();
}
