// The option scan window: its list, the scan over an exchange's symbol
// list, the presets, the cells and the pages a double-click opens.
#include "options/OptionScan.h"

#include "engine/HistoryAcquisition.h"
#include "engine/OptionChainPages.h"
#include "engine/TickLog.h"
#include "engine/TickRecords.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/PtrBlocks.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "options/BlackScholes.h"
#include "options/OptionLists.h"
#include "options/OptionWindows.h"
#include "script/ResultList.h"  // ListWindowPageForHeldKeys: the same pages as the result list's
#include "script/Trawlix.h"
#include "toolbox/Controls.h"
#include "toolbox/Text.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace toolbox;
using optionlists::ColumnInfo;
using optionlists::kJustCentre;
using optionlists::kJustDefault;

namespace {

// Walks an exchange's symbol list, fetches each symbol's option chain and lists one row for each
// chain that passes the yield filter. Rows lie in one growing block, record->entries, and a list
// item's number is its row index plus kOptionScanFirstItem. ScanOptions runs inside the Start
// command, and events handled during its downloads just set the flags scanning, startPending and
// closePending. The scan loop and StartOrStop act on these flags, so the record outlives a running
// scan.
constexpr const char* kScanNib = "OptionsScan";
constexpr ControlID kBrowserID = {'Brow', 0};
// An interest rate of 4.5%, written as the fraction the volatility computation receives.
constexpr float kRate = 4.5f / 100.0f;
constexpr UInt32 kFollowingMonthLead = 432000;  // 5 days
constexpr OSType kDrawn = optionlists::kCustomDrawnType;

// The property codes link this table with ValueOf, the sorting and the drawing. A new column needs
// a case in ValueOf as well, or its cells stay empty.
const ColumnInfo sColumnInfoArray[kOptionScanColumnCount] = {
    {'Smbl', "Symbol", 0x1, kDrawn, 74, kJustDefault},
    {'Pric', "Price", 0x2, kDrawn, 70, kJustCentre},
    {'Pcal', "% yield C", 0x8, kDrawn, 74, kJustCentre},
    {'Cvol', "C volatility", 0x4, kDrawn, 74, kJustCentre},
    {'Cpri', "Call price", 0x10, kDrawn, 74, kJustCentre},
    {'Strk', "Strike", 0x20, kDrawn, 74, kJustCentre},
    {'Ppri', "Put price", 0x40, kDrawn, 74, kJustCentre},
    {'DayH', "P volatility", 0x80, kDrawn, 74, kJustCentre},
    {'Pput', "% yield P", 0x100, kDrawn, 74, kJustCentre},
};

// The number a column shows; false for the symbol and unknown columns.
bool ValueOf(const OptionScanInfoRec& r, FourCC property, float* value)
{
    switch (property) {
    case 'Pric': *value = r.price; return true;
    case 'Pcal': *value = r.callYield; return true;
    case 'Cvol': *value = r.callVolatility; return true;
    case 'Cpri': *value = r.callPrice; return true;
    case 'Strk': *value = r.strike; return true;
    case 'Ppri': *value = r.putPrice; return true;
    case 'DayH': *value = r.putVolatility; return true;
    case 'Pput': *value = r.putYield; return true;
    default: return false;
    }
}

OptionScanWindowInfoStruct* RecordOf(WindowRef window)
{
    // The type is checked before the cast because other windows keep storage of a different
    // layout.
    if (!IsValidWindowRef(window) || GetWindowType(window) != kOptionScanWindowType)
        return nullptr;
    return static_cast<OptionScanWindowInfoStruct*>(GetWindowStorage(window));
}

OptionScanWindowInfoStruct* RecordOfList(ListViewRef browser)
{
    // A null result makes OptionScanRow find no row, so the callbacks can pass it on untested.
    return browser ? RecordOf(GetListViewOwner(browser)) : nullptr;
}

void ClearRows(OptionScanWindowInfoStruct* record)
{
    // The items go before the rows they refer to by index. The new empty block gives AppendToPtr
    // something to extend.
    if (record->browser)
        RemoveAllListViewItems(record->browser);
    DisposePtr(record->entries);
    record->entries = NewPtrClear(0);
    record->count = 0;
}

// The month (1-12) of the expiration scanned: the next one's, or the
// calendar month after it.
short ScanMonth(WindowRef window)
{
    DateTimeRec next{};
    SecondsToDate(GetNextOptionsExpirationDate(g.now), &next);
    short month = next.month;
    // The remainder wraps the year: 12 becomes 1, and 6 becomes 7.
    if (GetControlValueByID(window, 'Rdio', 2) == 2)
        month = short(month % 12 + 1);
    return month;
}

void ReadSettings(OptionScanWindowInfoStruct* record)
{
    WindowRef w = record->window;
    switch (GetControlValueByID(w, 'PopM', 0)) {
    case 1: record->market = kNasdaqExchange; break;
    case 2: record->market = kAmexExchange; break;
    case 3: record->market = kNYSEExchange; break;
    default:  // the letter of the last scan stays; Nasdaq before any
        if (!record->market)
            record->market = kNasdaqExchange;
        break;
    }
    char text[kControlCStringSize];
    // An empty field leaves the value of the previous scan in force.
    if (GetControlCString(w, 'ETxt', 0, text)[0])
        record->minimumListValue = GetTextControlValueAsFloat(w, 'ETxt', 0);
    // The percentage typed becomes a fraction like the computed yields, so 2 is stored as 0.02.
    if (GetControlCString(w, 'ETxt', 1, text)[0])
        record->yieldThreshold = GetTextControlValueAsFloat(w, 'ETxt', 1) * 0.01f;
    record->comparison = SInt16(GetControlValueByID(w, 'PopM', 2));
    // Radio groups count from 1: the second button here means in the money, the first of the next
    // group means calls.
    record->inTheMoney = GetControlValueByID(w, 'Rdio', 0) == 2;
    record->calls = GetControlValueByID(w, 'Rdio', 1) == 1;
}

// The row of one chain, or false when the chain has no strike on one side
// of the price.
bool RowOfChain(const OptionScanWindowInfoStruct* record, const char* symbol, Ptr table, float years,
                OptionScanInfoRec* row)
{
    const size_t n = OptionTableCount(table);
    const GenericOptionTickRec* r = OptionTableRecords(table);
    size_t i = 0;
    // Steps of two stay on the call of each pair. With a price of 52 and strikes 45, 50, 55 and
    // 60, i stops at 4, the call of 55; in-the-money calls then step back to 2, the call of 50.
    while (i < n && r[i].strike < r[0].underlyingPrice)
        i += 2;
    // Needs a full pair at or above the price and one below it, so the step back cannot leave the
    // table.
    if (i + 2 > n || i < 2)
        return false;
    // In-the-money calls and out-of-the-money puts take the strike just
    // below the price; the others the first at or above it.
    if (record->inTheMoney == record->calls)
        i -= 2;
    const GenericOptionTickRec& c = r[i];
    const GenericOptionTickRec& p = r[i + 1];
    *row = {};
    std::memcpy(row->symbol, symbol, strnlen(symbol, sizeof row->symbol - 1));
    row->price = c.underlyingPrice;
    row->strike = c.strike;
    // The middle of bid and ask stands for the option's price in the yield and the volatility.
    row->callPrice = (c.bid + c.ask) / 2;
    row->putPrice = (p.bid + p.ask) / 2;
    // By default the yield is the whole premium over the strike: 1.50 on a strike of 50 is 0.03.
    row->callYield = row->callPrice / c.strike;
    row->putYield = row->putPrice / p.strike;
    // For the chosen side the intrinsic value comes off first. A call at 3 with strike 50 and
    // price 52 yields (3 - 2) / 52, about 0.019. The other side keeps the plain yield.
    if (record->inTheMoney) {
        // Only the time value counts.
        if (record->calls)
            row->callYield = (row->callPrice - (c.underlyingPrice - c.strike)) / c.underlyingPrice;
        else
            row->putYield = (row->putPrice - (p.strike - p.underlyingPrice)) / p.underlyingPrice;
    }
    // Derived from the same middle prices, with the time left in years.
    row->callVolatility =
        ComputePutCallVolatilityBlackScholes(kCallOptionType, c.strike, years, c.underlyingPrice, kRate, row->callPrice);
    row->putVolatility =
        ComputePutCallVolatilityBlackScholes(kPutOptionType, p.strike, years, p.underlyingPrice, kRate, row->putPrice);
    return true;
}

bool Passes(const OptionScanWindowInfoStruct* record, const OptionScanInfoRec& row)
{
    const float y = record->calls ? row.callYield : row.putYield;
    // Comparison 1 keeps yields from the threshold up and 2 those up to it, so an equal yield
    // passes both. Other values keep each row.
    if (record->comparison == 1)
        return !(y < record->yieldThreshold);
    if (record->comparison == 2)
        return !(y > record->yieldThreshold);
    return true;
}

// One preset's control settings. The amounts are strings because they go into text fields, which
// ReadSettings parses when a scan starts.
struct Preset {
    FourCC command;
    const char* minimum;
    long moneyness;
    const char* yield;
    long kind;
    long comparison;
};
// The first entry, for example, asks for out-of-the-money puts yielding at least 2%, with 4500 as
// the list minimum.
const Preset kPresets[] = {
    {'EPut', "4500", 1, "2", 2, 1},
    {'CPut', "4500", 1, "1", 2, 2},
    {'ECal', "4500", 1, "2", 1, 1},
    {'CCal', "4500", 1, "1", 1, 2},
};

void SetScanTitle(WindowRef window, bool scanning)
{
    SetControlCString(window, 'Scan', 0, scanning ? "Stop Scan" : "Start Scan");
}

void CloseScanWindow(OptionScanWindowInfoStruct* record)
{
    // The callbacks reach the record through the list's window, so they are removed before the
    // rows and the storage go.
    if (record->browser && IsValidListViewRef(record->browser))
        SetListViewCallbacks(record->browser, {});
    DisposePtr(record->entries);
    record->entries = nullptr;
    RemoveWindowStorage(record->window);
}

// Start and Stop. Scans never nest: a Start during a stopped scan's
// download is taken up once that scan has returned.
void StartOrStop(OptionScanWindowInfoStruct* record)
{
    WindowRef window = record->window;
    // Stopping just clears the flag. ScanOptions notices it once the current download returns and
    // its chain has been handled.
    if (record->scanning) {
        record->scanning = 0;
        record->startPending = 0;
        SetScanTitle(window, false);
        return;
    }
    // The stopped scan is still inside a download. Pressing the button now notes a new start, and
    // pressing it again takes that back.
    if (record->inScan) {
        record->startPending = !record->startPending;
        SetScanTitle(window, record->startPending);
        return;
    }
    // A noted start runs here as another round, after the previous scan has left its loop and
    // closed its list file.
    do {
        record->startPending = 0;
        SetScanTitle(window, true);
        ScanOptions(record);
    } while (record->startPending && !record->closePending);
    // The close handler put this close off during the scan, so it is sent again now that inScan is
    // clear.
    if (record->closePending) {
        optionlists::PostWindowClose(window);  // the record goes with that close
        return;
    }
    SetScanTitle(window, false);
}

}  // namespace

// ---- The list ---------------------------------------------------------------------

void OptionScanBrowserControlAddColumn(OptionScanWindowInfoStruct* record, long index)
{
    if (!record->browser || index < 0 || index >= kOptionScanColumnCount)
        return;
    optionlists::AddOptionListColumn(record->browser, sColumnInfoArray[index]);
    SetListViewRowHeight(record->browser, 15);
}

void InitOptionScanBrowserControl(OptionScanWindowInfoStruct* record)
{
    // Without the control a scan can still collect rows, because the functions that fill or clear
    // the list test browser for null.
    if (CreateListViewInControl(record->window, kBrowserID, &record->browser) != noErr) {
        record->browser = nullptr;
        return;
    }
    // One set of callbacks serves all columns; each finds its row from the item number and its
    // value from the property.
    ListViewCallbacks callbacks;
    callbacks.itemData = OptionScanBrowserControlDataCallback;
    callbacks.notification = OptionScanBrowserControlNotificationCallback;
    callbacks.compare = OptionScanBrowserControlItemCompare;
    callbacks.draw = OptionScanBrowserControlCustomDrawProc;
    SetListViewCallbacks(record->browser, callbacks);
    for (long i = 0; i < kOptionScanColumnCount; ++i)
        if (sColumnInfoArray[i].bit != 0)
            OptionScanBrowserControlAddColumn(record, i);
    SetListViewSortProperty(record->browser, 'Smbl');
    SetListViewSelectionMode(record->browser, ListSelectionMode::Multiple);
    record->entries = NewPtrClear(0);
}

OSStatus OptionScanBrowserControlAddQuoteToList(OptionScanWindowInfoStruct* record, const OptionScanInfoRec* row)
{
    // The row is copied into the block. The block's address may change as it grows, so a pointer
    // from OptionScanRow must not be kept across an add.
    if (!row || AppendToPtr(&record->entries, row, sizeof *row) != noErr)
        return memFullErr;
    const uint32_t item = record->count + kOptionScanFirstItem;
    // Counted before the list hears of the item, because adding it may ask for its data at once
    // and OptionScanRow refuses items beyond the count.
    ++record->count;
    if (record->browser)
        AddListViewItems(record->browser, {item});
    return noErr;
}

const OptionScanInfoRec* OptionScanRow(const OptionScanWindowInfoStruct* record, uint32_t item)
{
    // The lower bound is tested before the subtraction, which would wrap to a huge unsigned number
    // otherwise.
    if (!record || !record->entries || item < kOptionScanFirstItem || item - kOptionScanFirstItem >= record->count)
        return nullptr;
    return reinterpret_cast<const OptionScanInfoRec*>(record->entries) + (item - kOptionScanFirstItem);
}

OSStatus OptionScanBrowserControlDataCallback(ListViewRef browser, uint32_t item, FourCC property,
                                              ListCellData& data)
{
    const OptionScanInfoRec* row = OptionScanRow(RecordOfList(browser), item);
    if (!row)
        return paramErr;
    if (property == 'Smbl') {
        data.text = row->symbol;
        return noErr;
    }
    float value = 0;
    if (!ValueOf(*row, property, &value))
        return paramErr;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);  // the yields as fractions
    data.text = text;
    // The number goes along with its text at full precision.
    data.value = value;
    data.hasValue = true;
    return noErr;
}

void OptionScanBrowserControlNotificationCallback(ListViewRef browser, uint32_t item, ListNotification message)
{
    if (message != ListNotification::ItemDoubleClicked)
        return;
    const OptionScanInfoRec* row = OptionScanRow(RecordOfList(browser), item);
    if (!row)
        return;
    // An empty address means there is no page to open.
    const std::string url = ListWindowPageForHeldKeys(row->symbol);
    if (!url.empty())
        LaunchURL(url.c_str());
}

bool OptionScanBrowserControlItemCompare(ListViewRef browser, uint32_t one, uint32_t two, FourCC property)
{
    const OptionScanWindowInfoStruct* record = RecordOfList(browser);
    const OptionScanInfoRec* a = OptionScanRow(record, one);
    const OptionScanInfoRec* b = OptionScanRow(record, two);
    // False in both directions makes the two items equal, which keeps the order consistent when a
    // row is missing.
    if (!a || !b)
        return false;
    if (property == 'Smbl')
        return std::strcmp(a->symbol, b->symbol) < 0;
    float va = 0, vb = 0;
    if (!ValueOf(*a, property, &va) || !ValueOf(*b, property, &vb))
        return false;  // a property not in the table orders nothing
    return va < vb;
}

std::string OptionScanDrawnText(const OptionScanInfoRec& row, FourCC property)
{
    if (property == 'Smbl')
        return row.symbol;
    float value = 0;
    if (!ValueOf(row, property, &value))
        return {};
    // Drawn as percentages: a yield of 0.0312 shows as 3.12, while the data callback gives 0.03.
    if (property == 'Pcal' || property == 'Pput')
        value *= 100;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void OptionScanBrowserControlCustomDrawProc(ListViewRef browser, DrawContext& context, const ListDrawInfo& cell)
{
    const OptionScanWindowInfoStruct* record = RecordOfList(browser);
    // A window hidden by a close during a scan has nothing to paint.
    if (!record || !IsWindowVisible(record->window))
        return;
    const OptionScanInfoRec* row = OptionScanRow(record, cell.item);
    if (!row)
        return;
    // Number columns start from black, flush right; the cases below change what differs.
    const RGBColor* colour = &g.black;
    SInt16 font = kThemeSystemFont;
    SInt16 just = teFlushRight;
    switch (cell.property) {
    case 'Smbl':
        font = kThemeEmphasizedSystemFont;
        just = teFlushLeft;
        break;
    case 'Pric':
        colour = &g.darkBlue;
        break;
    case 'Strk':
        font = kThemeEmphasizedSystemFont;
        colour = &g.darkBlue;
        break;
    default:
        break;
    }
    const std::string text = OptionScanDrawnText(*row, cell.property);
    // The out-of-the-money side in grey.
    const bool callColumn = cell.property == 'Cpri' || cell.property == 'Cvol' || cell.property == 'Pcal';
    const bool putColumn = cell.property == 'Ppri' || cell.property == 'DayH' || cell.property == 'Pput';
    // With price 52 and strike 55 the call columns turn grey and the put columns stay black. At
    // equal values neither side is grey.
    if ((callColumn && row->price < row->strike) || (putColumn && row->strike < row->price))
        colour = &g.darkGray;
    optionlists::DrawOptionListCell(context, cell, text.c_str(), font, just, *colour, g.lightBlue);
}

// ---- The scan ---------------------------------------------------------------------

void ScanOptions(OptionScanWindowInfoStruct* record)
{
    WindowRef window = record->window;
    // Set before anything that can let events in and cleared as the last step, because the close
    // handler relies on it to leave the record alone.
    record->inScan = 1;
    ClearRows(record);
    ReadSettings(record);
    HideShowSpinControl(window, false);
    CreateListOfSymbols(record->market);
    FILE* list = nullptr;
    char name[64];
    // The market letter read from the settings selects the symbol file.
    std::snprintf(name, sizeof name, "MarketSummary-%c-Symbols", record->market);
    // A close may have arrived while the symbol list was being made; the file is then left
    // unopened.
    if (!record->closePending)
        OpenAndRewindFile(&list, kTickLogFolderID, name, false);
    HideShowSpinControl(window, true);

    const short month = ScanMonth(window);
    HideShowSpinControl(window, false);
    // A close already noted keeps the flag at 0, so the loop does not begin.
    record->scanning = record->closePending ? 0 : 1;
    UInt32 days = 0;
    long failed = 0, scanned = 0;
    std::string lastFailure;
    char line[1024];
    char text[64];
    // Stop and close both end the loop here by clearing scanning. A list that did not open skips
    // it altogether.
    while (record->scanning == 1 && list) {
        if (!Macfgets(line, sizeof line, list))
            break;
        char* tab = std::strchr(line, '\t');
        if (!tab)
            break;  // a line without a tab ends the list
        // Zero filled and copied up to 11 characters, so the symbol stays terminated.
        char symbol[12] = {};
        std::memcpy(symbol, line, std::min<size_t>(size_t(tab - line), sizeof symbol - 1));
        char* cursor = tab + 1;
        // The number after the tab is compared with the minimum before the download, which spares
        // fetching chains of symbols below it.
        if (ParseFloat(&cursor) < record->minimumListValue)
            continue;
        // Only a symbol the engine would send goes into a page's address.
        if (!symbol[0] || !SymbolRefusalMessage(symbol, kOptionHistoryTickType).empty())
            continue;
        std::snprintf(text, sizeof text, "Now Scanning %s", symbol);
        SetControlCString(window, 'STxt', 1, text);
        Ptr table = GetOptionsTable(symbol, month);
        // Checked right after the download, during which a close can arrive. A chain missing for
        // that reason is not counted as a failure.
        if (record->closePending || !table || OptionTableCount(table) == 0) {
            DisposePtr(table);
            if (!record->closePending) {
                ++failed;
                lastFailure = LastHistoryFetchFailure();
            }
            continue;
        }
        ++scanned;
        const UInt32 expiration = OptionTableRecords(table)[0].expiration;
        // Taken from the first chain that fits and then kept for the rest of the scan. The 64-bit
        // sum cannot wrap as a 32-bit one could.
        if (days == 0 && SInt64(g.now) < SInt64(expiration) + 86400) {
            // An expiration passed less than a day ago counts as 1 day, since the unsigned
            // difference would wrap. One 12.5 days ahead gives 12.
            days = expiration < g.now ? 1 : (expiration - g.now) / 86400;
            std::snprintf(text, sizeof text, "%ld days until expiration", long(days));
            SetControlCString(window, 'STxt', 2, text);
        }
        OptionScanInfoRec row{};
        // The days become a fraction of a 365-day year: 73 days are 0.2. A chain without strikes
        // on both sides of the price adds no row.
        if (RowOfChain(record, symbol, table, float(days) / 365.0f, &row) && Passes(record, row)) {
            OptionScanBrowserControlAddQuoteToList(record, &row);
            std::snprintf(text, sizeof text, "Number of entries: %ld", long(record->count));
            SetControlCString(window, 'STxt', 0, text);
        }
        // The row holds copies of what it needs, so the chain can go before the next download.
        DisposePtr(table);
    }
    // Also cleared when the list ran out, so that the next press of the button starts a scan
    // rather than stopping one.
    record->scanning = 0;
    HideShowSpinControl(window, true);
    SetControlCString(window, 'STxt', 1, "");
    // A scan whose chains did not come says so, and why the last one did not.
    if (!record->closePending)
        SetControlCString(window, 'STxt', 9,
                          failed == 0 ? ""
                                      : (std::to_string(failed) + " of " + std::to_string(failed + scanned) +
                                         " option chains did not download: " + lastFailure)
                                            .c_str());
    if (list)
        std::fclose(list);
    record->inScan = 0;
}

// ---- The window -------------------------------------------------------------------

namespace {

OSStatus OptionsScanWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* record = static_cast<OptionScanWindowInfoStruct*>(userData);
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        // Returning noErr after hiding the window keeps the standard close from disposing of it
        // while the scan needs it.
        if (record->inScan) {
            // The running scan still uses the record: it stops, then the
            // window closes.
            record->closePending = 1;
            record->scanning = 0;
            record->startPending = 0;
            HideWindow(record->window);
            return noErr;
        }
        CloseScanWindow(record);
        return eventNotHandledErr;  // the standard close disposes of the window
    }
    const auto command = GetProcessCommandFromEvent(event);
    if (!command)
        return eventNotHandledErr;
    if (command->commandID == 'Scan') {
        // Returns when the scan has ended. By then a close may have been posted, so the record is
        // not used afterwards.
        StartOrStop(record);
        return noErr;
    }
    // A preset fills in the controls without starting a scan; the values count from the next
    // Start.
    for (const Preset& p : kPresets)
        if (p.command == command->commandID) {
            WindowRef w = record->window;
            SetControlCString(w, 'ETxt', 0, p.minimum);
            SetControlValueByID(w, 'Rdio', 0, p.moneyness);
            SetControlCString(w, 'ETxt', 1, p.yield);
            SetControlValueByID(w, 'Rdio', 1, p.kind);
            SetControlValueByID(w, 'PopM', 2, p.comparison);
        }
    return eventNotHandledErr;
}

}  // namespace

WindowRef OptionScan()
{
    WindowRef window = nullptr;
    if (CreateWindowFromNib(kScanNib, "OptionsScanWindow", &window) != noErr || !window)
        return nullptr;
    auto* record = static_cast<OptionScanWindowInfoStruct*>(
        NewWindowStorage(window, kOptionScanWindowType, sizeof(OptionScanWindowInfoStruct)));
    if (!record) {
        DisposeWindow(window);
        return nullptr;
    }
    record->window = window;
    InstallEventHandler(GetWindowEventTarget(window), OptionsScanWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose}, {kEventClassCommand, kEventCommandProcess}}, record);
    // The list is built before the window is shown, so it appears with its columns in place.
    InitOptionScanBrowserControl(record);
    // With less than five days left the following month is preselected: 3 days are 259200 seconds,
    // below 432000.
    if (GetNextOptionsExpirationDate(g.now) - g.now < kFollowingMonthLead)
        SetControlValueByID(window, 'Rdio', 2, 2);
    ShowWindow(window);
    return window;
}

void InstallOptionScan()
{
    gOptionWindows.optionScan = [] { return OptionScan(); };
}
