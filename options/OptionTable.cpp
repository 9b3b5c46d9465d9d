// The option table window: its list of call/put rows by strike, the load
// of a chain with implied volatilities, the cells, the contextual menu and
// the help window.
#include "options/OptionTable.h"

#include "engine/HistoryAcquisition.h"
#include "engine/OptionChainPages.h"
#include "engine/TickRecords.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HelpWindows.h"
#include "foundation/Strings.h"
#include "foundation/PtrBlocks.h"
#include "options/BlackScholes.h"
#include "options/OptionWindows.h"
#include "toolbox/Controls.h"
#include "toolbox/Text.h"

#include <cstdio>
#include <cstring>

using namespace toolbox;
using optionlists::ColumnInfo;
using optionlists::kJustCentre;
using optionlists::kJustDefault;
using optionlists::kJustRight;

// Shows an option chain as a list with one row per strike, calls on the left and puts on the
// right. The view reads the symbol and month from the window's controls, fetches the chain, pairs
// its records into rows with implied volatilities and hands them to the list object, which keeps
// its own copies. The list control then asks for text, order and drawing through static callbacks,
// which find the list object by a window property and the row by its item number. Both objects
// live until the window's close event, which waits while a load is running.
MenuRef gDBOptionTableContextualMenu = nullptr;

namespace {

constexpr const char* kTableNib = "DBOptionTable";
constexpr FourCC kListProperty = 'DBOt';  // the window's list, for its callbacks
constexpr FourCC kViewProperty = 'OTbl';  // the window's view
constexpr ControlID kBrowserID = {'Brow', 0};
// Calls and puts are computed with this same rate, 4.5 percent a year.
constexpr float kRate = 0.045f;
constexpr OSType kDrawn = optionlists::kCustomDrawnType;
constexpr RGBColor kOddRows{0xE0E0, 0xFFFF, 0xFFFF};

// The order here is the order in which columns are added, and the drawing code depends on it:
// index 7 is the strike, lower ones belong to the call and higher ones to the put. A column
// inserted before the strike needs that 7 changed too, and a new property code needs a case in
// CellOf.
const ColumnInfo sColumnInfoArray[kOptionTableColumnCount] = {
    {'SblC', "Symbol", 0x1, kDrawn, 62, kJustDefault},
    {'Cpri', "Last", 0x2, kDrawn, 48, kJustRight},
    {'Cbid', "Bid", 0x4, kDrawn, 48, kJustRight},
    {'Cask', "Ask", 0x8, kDrawn, 48, kJustRight},
    {'Cvlm', "Volume", 0x10, kDrawn, 52, kJustRight},
    {'Cint', "Open Int.", 0x20, kDrawn, 57, kJustRight},
    {'Cvol', "C volatility", 0x40, kDrawn, 62, kJustRight},
    {'Strk', "Strike", 0x80, kDrawn, 52, kJustRight},
    {'SblP', "Symbol", 0x100, kDrawn, 62, kJustCentre},
    {'PriP', "Last", 0x200, kDrawn, 48, kJustRight},
    {'Pbid', "Bid", 0x400, kDrawn, 48, kJustRight},
    {'Pask', "Ask", 0x800, kDrawn, 48, kJustRight},
    {'Pvlm', "Volume", 0x1000, kDrawn, 52, kJustRight},
    {'Pint', "Open Int.", 0x2000, kDrawn, 57, kJustRight},
    {'Pvol', "P volatility", 0x4000, kDrawn, 62, kJustRight},
};

// Gives -1 for a property that is not in the table, so a caller must test the result before using
// it as an index.
int ColumnIndex(FourCC property)
{
    for (int i = 0; i < kOptionTableColumnCount; ++i)
        if (sColumnInfoArray[i].property == property)
            return i;
    return -1;
}

// A cell as the list shows it: its text, and the number it sorts by.
struct Cell {
    // The kind says which one of the members below holds the value; a default Cell has kind None
    // and stands for no cell.
    enum Kind { None, Text, Price, Count } kind = None;
    const char* text = nullptr;
    float price = 0;
    SInt32 number = 0;  // volume and open interest compare as signed numbers
};

// Text cells point into the record itself, so a Cell must not be kept longer than its row. Data,
// sorting and drawing all go through here, which keeps what is shown and what is sorted in step.
Cell CellOf(const OptionTableInfoRec& r, FourCC property)
{
    switch (property) {
    case 'SblC': return {Cell::Text, r.callSymbol};
    case 'Cpri': return {Cell::Price, nullptr, r.callLast};
    case 'Cbid': return {Cell::Price, nullptr, r.callBid};
    case 'Cask': return {Cell::Price, nullptr, r.callAsk};
    case 'Cvlm': return {Cell::Count, nullptr, 0, SInt32(r.callVolume)};
    case 'Cint': return {Cell::Count, nullptr, 0, SInt32(r.callOpenInterest)};
    case 'Cvol': return {Cell::Price, nullptr, r.callVolatility};
    case 'Strk': return {Cell::Price, nullptr, r.strike};
    case 'SblP': return {Cell::Text, r.putSymbol};
    case 'PriP': return {Cell::Price, nullptr, r.putLast};
    case 'Pbid': return {Cell::Price, nullptr, r.putBid};
    case 'Pask': return {Cell::Price, nullptr, r.putAsk};
    case 'Pvlm': return {Cell::Count, nullptr, 0, SInt32(r.putVolume)};
    case 'Pint': return {Cell::Count, nullptr, 0, SInt32(r.putOpenInterest)};
    case 'Pvol': return {Cell::Price, nullptr, r.putVolatility};
    default: return {};
    }
}

// Prices get two decimals, so 2.5 becomes "2.50", and counts are plain integers. The result is a
// string of its own and does not depend on the row or the local buffer.
std::string CellText(const Cell& c)
{
    char text[32];
    switch (c.kind) {
    case Cell::Text: return c.text;
    case Cell::Price: std::snprintf(text, sizeof text, "%.2f", c.price); return text;
    case Cell::Count: std::snprintf(text, sizeof text, "%d", int(c.number)); return text;
    case Cell::None: break;
    }
    return {};
}

// The result is null while the property is not set, which includes the time after the list
// object's destructor has run, so callbacks test it before use.
DBOptionTableObject* ListOf(ListViewRef browser)
{
    return browser ? static_cast<DBOptionTableObject*>(GetWindowProperty(GetListViewOwner(browser), kListProperty))
                   : nullptr;
}

void CopySymbol(char* to, size_t size, const char* from)
{
    // The size must be at least 1, since size - 1 would wrap at 0. With a size of 8, ten
    // characters are cut to seven and the closing zero takes the last place.
    const size_t n = strnlen(from, size - 1);  // a longer symbol is cut
    std::memcpy(to, from, n);
    to[n] = 0;
}

}  // namespace

// ---- The list ---------------------------------------------------------------------

DBOptionTableObject::DBOptionTableObject(WindowRef w, float price) : window(w), underlyingPrice(price)
{
    // Without the list control the object still holds its rows; the methods that touch the control
    // test browser first.
    if (CreateListViewInControl(window, kBrowserID, &browser) != noErr)
        browser = nullptr;
    // The property is set before the callbacks are installed, because they reach this object
    // through it.
    SetWindowProperty(window, kListProperty, this);
    if (browser) {
        ListViewCallbacks callbacks;
        callbacks.itemData = ListWindowDataCallback;
        callbacks.notification = ListWindowNotificationCallback;
        callbacks.compare = ListWindowDataBrowserItemCompare;
        callbacks.draw = OptionWindowDataBrowserCustomDrawProc;
        callbacks.contextualMenu = OptionTableWindowGetContextualMenuCallBack;
        SetListViewCallbacks(browser, callbacks);
        // Columns are added in table order, and an entry whose bit is 0 would be left out.
        for (long i = 0; i < kOptionTableColumnCount; ++i)
            if (sColumnInfoArray[i].bit != 0)
                AddListWindowDBColumn(i);
        SetListViewSortProperty(browser, 'Strk');
        SetListViewSelectionMode(browser, ListSelectionMode::Multiple);
    }
    // The handler reference is kept because the handler was given this object, and the destructor
    // has to remove it while the window may live on.
    InstallEventHandler(GetWindowEventTarget(window), ListWindowEventHandlerProc,
                        {{kEventClassMouse, kEventMouseMoved}, {kEventClassMouse, 1}}, this, &fMouseHandler);
}

DBOptionTableObject::~DBOptionTableObject()
{
    if (fMouseHandler)
        RemoveEventHandler(fMouseHandler);
    // The list may draw once more before its window goes: not from these rows.
    if (browser && IsValidListViewRef(browser))
        SetListViewCallbacks(browser, {});
    // The window can already be gone at this point, so it is checked before its property is
    // cleared.
    if (IsValidWindowRef(window))
        SetWindowProperty(window, kListProperty, nullptr);
}

void DBOptionTableObject::AddListWindowDBColumn(long index)
{
    if (!browser || index < 0 || index >= kOptionTableColumnCount)
        return;
    optionlists::AddOptionListColumn(browser, sColumnInfoArray[index]);
    SetListViewRowHeight(browser, 14);
}

OSStatus DBOptionTableObject::AddQuoteToList(const OptionTableInfoRec* row)
{
    if (!row)
        return paramErr;
    // The item number is the row's index plus kOptionTableFirstItem, so the third row gets
    // kOptionTableFirstItem + 2; Row reverses this.
    const uint32_t item = count + kOptionTableFirstItem;
    // The row is stored and counted before the list hears of the item, so a callback that asks for
    // it at once finds it.
    entries.push_back(*row);
    ++count;
    if (browser)
        AddListViewItems(browser, {item});
    return noErr;
}

void DBOptionTableObject::DeleteAllEntries()
{
    // The items leave the list before their rows are freed, so the list holds no item without a
    // row. Numbering starts again from the first item afterwards.
    if (browser)
        RemoveAllListViewItems(browser);
    entries.clear();
    count = 0;
}

void DBOptionTableObject::SetUnderlyingStockPrice(float price)
{
    // The price decides the call and put colours when cells are drawn. Setting it does not redraw
    // anything, so ShowChain sets it before adding rows.
    underlyingPrice = price;
}

const OptionTableInfoRec* DBOptionTableObject::Row(uint32_t item) const
{
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // item. The pointer returned is good only until the rows change.
    if (item < kOptionTableFirstItem || item - kOptionTableFirstItem >= count)
        return nullptr;
    return &entries[item - kOptionTableFirstItem];
}

OSStatus DBOptionTableObject::ListWindowDataCallback(ListViewRef browser, uint32_t item, FourCC property,
                                                     ListCellData& data)
{
    const DBOptionTableObject* self = ListOf(browser);
    const OptionTableInfoRec* row = self ? self->Row(item) : nullptr;
    const Cell cell = row ? CellOf(*row, property) : Cell{};
    if (cell.kind == Cell::None)
        return paramErr;
    data.text = CellText(cell);
    // Prices and counts also pass their number along with the text; symbols leave hasValue as it
    // was.
    if (cell.kind != Cell::Text) {
        data.value = cell.kind == Cell::Price ? cell.price : cell.number;
        data.hasValue = true;
    }
    return noErr;
}

void DBOptionTableObject::ListWindowNotificationCallback(ListViewRef, uint32_t, ListNotification) {}

bool DBOptionTableObject::ListWindowDataBrowserItemCompare(ListViewRef browser, uint32_t one, uint32_t two,
                                                           FourCC property)
{
    const DBOptionTableObject* self = ListOf(browser);
    const OptionTableInfoRec* a = self ? self->Row(one) : nullptr;
    const OptionTableInfoRec* b = self ? self->Row(two) : nullptr;
    // An item without a row compares as not less, either way round, so it counts as equal to the
    // others.
    if (!a || !b)
        return false;
    const Cell ca = CellOf(*a, property), cb = CellOf(*b, property);
    // Both cells come from the same property and therefore have the same kind, so testing one is
    // enough. The comparisons are strict, so equal values are not less in either direction;
    // symbols go by byte order, with capitals before small letters.
    switch (ca.kind) {
    case Cell::Text: return std::strcmp(ca.text, cb.text) < 0;
    case Cell::Price: return ca.price < cb.price;
    case Cell::Count: return ca.number < cb.number;
    case Cell::None: break;
    }
    return false;  // a property not in the table orders nothing
}

void DBOptionTableObject::OptionWindowDataBrowserCustomDrawProc(ListViewRef browser, DrawContext& context,
                                                                const ListDrawInfo& cell)
{
    const DBOptionTableObject* self = ListOf(browser);
    if (!self || !IsWindowVisible(self->window))
        return;
    const OptionTableInfoRec* row = self->Row(cell.item);
    const int column = ColumnIndex(cell.property);
    if (!row || column < 0)
        return;
    const std::string text = CellText(CellOf(*row, cell.property));
    // A call is in the money when its strike is below the underlying price, and a put is treated
    // as the opposite. With the underlying at 50, a strike of 45 shows the call side blue and the
    // put side black; at 55 it is the reverse. A strike of exactly 50 counts with the puts, and
    // the strike column stays black.
    const bool inTheMoneyCall = row->strike < self->underlyingPrice;
    const RGBColor& colour = column < 7 ? (inTheMoneyCall ? g.blue : g.black)
                             : column > 7 ? (inTheMoneyCall ? g.black : g.blue)
                                          : g.black;
    const SInt16 font = cell.property == 'Strk' ? kThemeSmallEmphasizedSystemFont : kThemeSmallSystemFont;
    optionlists::DrawOptionListCell(context, cell, text.c_str(), font, sColumnInfoArray[column].justification,
                                    colour, kOddRows);
}

void DBOptionTableObject::OptionTableWindowGetContextualMenuCallBack(ListViewRef browser, uint32_t, int x, int y)
{
    const DBOptionTableObject* self = ListOf(browser);
    if (!self)
        return;
    // One menu is shared by all table windows and loaded on first use. After a failure the
    // variable is null again, so the next click tries once more.
    if (!gDBOptionTableContextualMenu) {
        const char* nib = MainNib();
        if (CreateMenuFromNib(nib, "DBOptionTable", &gDBOptionTableContextualMenu) != noErr) {
            gDBOptionTableContextualMenu = nullptr;
            return;
        }
    }
    MenuRef menu = gDBOptionTableContextualMenu;
    // Removes what the last click added: four trades and a separator make five items. Going from
    // the highest index down keeps the remaining indexes from shifting, and the count check covers
    // a shorter menu.
    for (int i = 5; i >= 1; --i)
        if (i <= CountMenuItems(menu))
            DeleteMenuItem(menu, i);
    const std::vector<uint32_t> selection = GetListViewSelection(browser);
    // The trades name one row's symbols, so with no row or several rows selected the menu comes up
    // without them.
    if (selection.size() == 1)
        if (const OptionTableInfoRec* row = self->Row(selection[0])) {
            char text[64];
            std::snprintf(text, sizeof text, "Buy %s Call", row->callSymbol);
            AppendMenuItem(menu, text, 0);
            std::snprintf(text, sizeof text, "Sell %s Call", row->callSymbol);
            AppendMenuItem(menu, text, 0);
            AppendMenuSeparator(menu);
            std::snprintf(text, sizeof text, "Buy %s Put", row->putSymbol);
            AppendMenuItem(menu, text, 0);
            std::snprintf(text, sizeof text, "Sell %s Put", row->putSymbol);
            AppendMenuItem(menu, text, 0);
        }
    OptionTableWindowSelectContextualMenuCallback(browser, PopUpContextualMenu(menu, x, y));
}

// The items only offer the trades; choosing one does nothing.
void DBOptionTableObject::OptionTableWindowSelectContextualMenuCallback(ListViewRef browser, FourCC)
{
    (void)GetListViewSelection(browser);
}

OSStatus DBOptionTableObject::ListWindowEventHandlerProc(EventHandlerCallRef, Event& event, void*)
{
    // The list sets its own cursor as the mouse moves over it; mouse downs
    // go to the list.
    (void)event;
    return eventNotHandledErr;
}

// ---- The view ---------------------------------------------------------------------

OptionTableListView::OptionTableListView(char* s, float price)
{
    WindowRef w = nullptr;
    if (CreateWindowFromNib(kTableNib, "OptionTableWindow", &w) != noErr || !w)
        return;
    // The window is stored after the nib has loaded, and InstallOptionTable deletes the view when
    // it is missing.
    window = w;
    CopySymbol(symbol, sizeof symbol, s && s[0] ? s : "QQQQ");
    // The symbol goes into the edit field because GetOptionList reads it back from there, for this
    // first load as for later ones.
    SetControlCString(window, 'ETxt', 0, symbol);
    list = new DBOptionTableObject(window, price);
    SetWindowProperty(window, kViewProperty, this);
    // The handler goes in before the first load, so that a close during it
    // is held until the load has returned.
    InstallEventHandler(GetWindowEventTarget(window), OptionsScanWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose}, {kEventClassCommand, kEventCommandProcess}}, this);
    ShowWindow(window);
    SelectWindow(window);
    GetOptionList();
}

OptionTableListView::~OptionTableListView()
{
    // The list object detaches its callbacks and its window property as it goes, so the window can
    // still be disposed of normally afterwards.
    delete list;
}

OptionTableListView* OptionTableListView::FromWindow(WindowRef w)
{
    // Gives null for a window that no longer exists, and the property itself is cleared before the
    // view is deleted.
    return IsValidWindowRef(w) ? static_cast<OptionTableListView*>(GetWindowProperty(w, kViewProperty)) : nullptr;
}

void OptionTableListView::GetOptionList()
{
    // A load that is already running is left alone, since a second one would fetch and append rows
    // in the middle of it.
    if (!list || fClose.Busy())
        return;
    HideShowSpinControl(window, false);
    short month = 0;
    if (GetControlValueByID(window, 'mois', 0) == 2) {
        DateTimeRec date{};
        // Choice 2 is the expiration after the next one. The inner call finds the next date, and
        // one day is added so that the outer search starts past it: if the next is in March and
        // the following one in April, month becomes 4. For other choices month stays 0.
        SecondsToDate(GetNextOptionsExpirationDate(GetNextOptionsExpirationDate(g.now) + 86400), &date);
        month = date.month;
    }
    char text[kControlCStringSize];
    GetControlCString(window, 'ETxt', 0, text);
    CopySymbol(symbol, sizeof symbol, text);  // as typed: not upper-cased
    SetWindowTitle(window, std::string(symbol) + " - Option Table");
    // Only a symbol the engine would send goes into the page's address.
    if (!symbol[0] || !SymbolRefusalMessage(symbol, kOptionHistoryTickType).empty()) {
        // This exit comes before fClose.Enter, so no Leave is due and the engine is not asked for
        // anything.
        MySysBeep(1);
        HideShowSpinControl(window, true);
        return;
    }
    // A close that arrives between Enter and Leave is held. Every path after Enter has to reach
    // Leave, or the window would go on counting as busy and could not close.
    fClose.Enter();
    Ptr table = GetOptionsTable(symbol, month);
    if (fClose.Leave(window)) {
        // The table belongs to this method, so it is freed on this path as well as after
        // ShowChain.
        DisposePtr(table);
        return;  // closed meanwhile: the posted close deletes this view
    }
    // No chain: the list shown stays, and the window says why.
    const bool chain = table && OptionTableCount(table) > 0;
    // A good load clears the text, so the message of an earlier failure does not stay beside a new
    // chain.
    SetControlCString(window, 'STxt', 9,
                      chain ? "" : ("The option chain did not download: " + LastHistoryFetchFailure()).c_str());
    // ShowChain copies the symbols and numbers into rows, which is why the table can be freed
    // right after it.
    ShowChain(table);
    DisposePtr(table);
    HideShowSpinControl(window, true);
}

void OptionTableListView::ShowChain(Ptr table)
{
    char text[64];
    const size_t records = table ? OptionTableCount(table) : 0;
    // Leaving early also protects the reads of r[0] below, which need at least one record.
    if (records == 0 || !list)
        return;
    const GenericOptionTickRec* r = OptionTableRecords(table);
    list->SetUnderlyingStockPrice(r[0].underlyingPrice);
    // The subtraction is unsigned, so a past expiration is caught first and counted as 1 day. An
    // expiration 30 days ahead gives T = 30 / 365, about 0.082 years.
    const UInt32 days = r[0].expiration < g.now ? 1 : (r[0].expiration - g.now) / 86400;
    const float T = float(days) / 365.0f;
    // Records are taken in twos, the call first and its put next. A last record without a partner
    // is skipped: seven records give three rows.
    for (size_t i = 0; i + 1 < records; i += 2) {
        const GenericOptionTickRec& c = r[i];
        const GenericOptionTickRec& p = r[i + 1];
        OptionTableInfoRec row{};
        CopySymbol(row.callSymbol, sizeof row.callSymbol, c.optionSymbol);
        CopySymbol(row.putSymbol, sizeof row.putSymbol, p.optionSymbol);
        // One strike stands for the whole row, so the call and put of a pair must share it.
        row.strike = c.strike;
        row.callLast = c.price;
        row.callBid = c.bid;
        row.callAsk = c.ask;
        // The volatility is worked out from the middle of bid and ask instead of the last trade:
        // 1.20 and 1.40 give 1.30.
        row.callVolatility =
            ComputePutCallVolatilityBlackScholes(kCallOptionType, c.strike, T, c.underlyingPrice, kRate,
                                                 (c.bid + c.ask) / 2);
        row.callVolume = c.volume;
        row.callOpenInterest = c.openInterest;
        row.putLast = p.price;
        row.putBid = p.bid;
        row.putAsk = p.ask;
        row.putVolatility = ComputePutCallVolatilityBlackScholes(kPutOptionType, p.strike, T, p.underlyingPrice,
                                                                 kRate, (p.bid + p.ask) / 2);
        row.putVolume = p.volume;
        row.putOpenInterest = p.openInterest;
        // Rows are appended to those already there, so a reload has to empty the list beforehand,
        // as the command handler does.
        list->AddQuoteToList(&row);
    }
    char date[32];
    SetControlCString(window, 'TexT', 1, CreateDateCString(r[0].expiration, date));
    std::snprintf(text, sizeof text, "%.2f", r[0].underlyingPrice);
    SetControlCString(window, 'TexT', 2, text);
}

void OptionTableListView::CreateHelpWindow()
{
    helpWindow = CreateHelpTextWindow("OptionTable.txn");
}

OSStatus OptionTableListView::OptionsScanWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* self = static_cast<OptionTableListView*>(userData);
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        // While a load runs, Hold takes note of the close, and noErr stops the standard close from
        // disposing of the window under it.
        if (self->fClose.Hold(self->window))
            return noErr;  // a load is running: the close comes when it returns
        // Cleared before the delete, so FromWindow cannot hand out a view that is gone while the
        // window still exists.
        SetWindowProperty(self->window, kViewProperty, nullptr);
        delete self;
        return eventNotHandledErr;  // the standard close disposes of the window
    }
    const auto command = GetProcessCommandFromEvent(event);
    if (!command)
        return eventNotHandledErr;
    switch (command->commandID) {
    case 'mois':
    case 'ok  ':
        // This test stands before the rows are deleted, so a command during a load does not empty
        // the list that load is filling.
        if (self->fClose.Busy())
            return noErr;  // one load at a time
        self->list->DeleteAllEntries();
        self->GetOptionList();
        return noErr;
    case 'hell':
        self->CreateHelpWindow();
        return eventNotHandledErr;
    default:
        return eventNotHandledErr;
    }
}

void InstallOptionTable()
{
    gOptionWindows.newOptionTableListView = [](char* symbol, float price) {
        // The constructor runs the first load before it returns. Reading view->window afterwards
        // relies on a close held during that load being posted, not carried out inside Leave.
        auto* view = new OptionTableListView(symbol, price);
        if (!view->window)
            delete view;  // no window: nothing would ever free it
    };
}
