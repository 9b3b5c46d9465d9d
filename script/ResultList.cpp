// The result list window: rows, cells, sorting, pages and the window's life.
#include "script/ResultList.h"

#include "engine/SymbolPages.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "toolbox/CustomViews.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace toolbox;

// The working copy of kColumns. A column whose bit is 0 is left out when a window is built;
// AddQuoteToList uses this to hide 'TamX'.
ListColumnInfo gListWindowColumns[kListWindowColumnCount];

namespace {

constexpr ControlID kBrowserID = {'Brow', 0};
// Top edge of the list inside the window; DrawListWindow stretches it from here to the bottom.
constexpr SInt16 kListTop = 36;
constexpr OSStatus kPropertyNotSupportedErr = -4971;  // a cell of no column of ours

// The order of the rows here is the order in which the columns are added, and the bits do not
// follow it: Time has bit 10 but comes near the end. A justification of -1 aligns the column
// right.
const ListColumnInfo kColumns[kListWindowColumnCount] = {
    {'Smbl', "Symbol", 1u << 0, 'text', 55, 0},
    {'Pric', "Price", 1u << 1, 'text', 60, -1},
    {'Bid ', "Bid", 1u << 2, 'text', 60, -1},
    {'Ask ', "Ask", 1u << 3, 'text', 60, -1},
    {'D%Ch', "Day % Change", 1u << 4, 'text', 60, -1},
    {'DayC', "Day Change", 1u << 5, 'text', 70, -1},
    {'DayL', "Day Low", 1u << 6, 'text', 60, -1},
    {'DayH', "Day High", 1u << 7, 'text', 60, -1},
    {'Vol ', "Volume", 1u << 8, 'text', 76, -1},
    {'AVol', "Ave Volume", 1u << 9, 'text', 70, -1},
    {'DayO', "Day Open", 1u << 11, 'text', 60, -1},
    {'YLow', "Year Low", 1u << 12, 'text', 60, -1},
    {'YHgh', "Year High", 1u << 13, 'text', 60, -1},
    {'MCap', "Market Cap", 1u << 14, 'text', 70, -1},
    {'PE  ', "PE", 1u << 15, 'text', 44, -1},
    {'EPS ', "EPS", 1u << 16, 'text', 44, -1},
    {'DIVY', "Div", 1u << 17, 'text', 44, -1},
    {'Yeld', "Div %", 1u << 18, 'text', 44, -1},
    {'Time', "Time", 1u << 10, 'text', 100, -1},
    {'TamX', "Tam", 1u << 19, 'text', 44, -1},
};

// Fills the working table before main runs. It must stay below both tables, since objects of one
// source file are initialised in the order they are defined.
struct TableInit {
    TableInit() { ResetListWindowColumnsForTesting(); }
} sTableInit;

// A ratio that is 0 when its divisor is.
double Ratio(float numerator, float denominator)
{
    return denominator == 0 ? 0.0 : double(numerator) / double(denominator);
}

// The number a column sorts by; false for the symbol and unknown columns.
bool SortValue(const FullTickRec& q, FourCC property, double* value)
{
    switch (property) {
    case 'Pric': *value = q.price; break;
    case 'Bid ': *value = q.bid; break;
    case 'Ask ': *value = q.ask; break;
    // The same ratio as the cell shows, without the factor of 100, which would not change the
    // order.
    case 'D%Ch': *value = Ratio(q.dayChange, q.dayOpen); break;
    case 'DayC': *value = q.dayChange; break;
    case 'DayL': *value = q.dayLow; break;
    case 'DayH': *value = q.dayHigh; break;
    case 'Vol ': *value = q.volume; break;
    case 'AVol': *value = q.averageVolume; break;
    case 'DayO': *value = q.dayOpen; break;
    case 'YLow': *value = q.yearLow; break;
    case 'YHgh': *value = q.yearHigh; break;
    case 'MCap': *value = q.marketCap; break;
    case 'PE  ': *value = q.PE; break;
    case 'EPS ': *value = q.EPS; break;
    case 'DIVY': *value = q.dividend; break;
    case 'Yeld': *value = Ratio(q.dividend, q.price); break;
    case 'Time': *value = q.time; break;
    case 'TamX': *value = q.listValue; break;
    default: return false;
    }
    return true;
}

// a < b with every NaN before every number, so sorting stays well defined.
bool NumberLess(double a, double b)
{
    // A plain a < b is false both ways for a NaN, which would make it equal to every number and
    // break the ordering a sort needs. Two NaNs count as equal.
    if (std::isnan(a))
        return !std::isnan(b);
    if (std::isnan(b))
        return false;
    return a < b;
}

// Item numbers start at kListWindowFirstItem, and the lower bound is tested before the
// subtraction, which would otherwise wrap. The pointer holds only until AddQuoteToList grows the
// block, so callers use it at once and do not keep it.
const FullTickRec* RowRecord(const ListWindowInfoStruct* info, UInt32 item)
{
    if (!info || !info->records || item < kListWindowFirstItem || item - kListWindowFirstItem >= info->count)
        return nullptr;
    return &info->records[item - kListWindowFirstItem];
}

// The format must take exactly one double. Text beyond 63 characters is cut.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string SymbolText(const FullTickRec& q)
{
    // The length is bounded by the field, so a symbol that fills it without a closing zero is
    // still read correctly.
    return std::string(q.symbol, strnlen(q.symbol, sizeof q.symbol));
}

// Null for no window and for a window of another type, whose storage must not be read as this
// record.
ListWindowInfoStruct* InfoOf(WindowRef window)
{
    return window && GetWindowType(window) == kListWindowType ? static_cast<ListWindowInfoStruct*>(GetWindowStorage(window))
                                                             : nullptr;
}

}  // namespace

void ResetListWindowColumnsForTesting()
{
    std::memcpy(gListWindowColumns, kColumns, sizeof kColumns);
}

// The texts are rounded for display only; sorting goes through SortValue on the full numbers, so
// two rows that look equal can still have an order. A new column needs a case in both functions
// and a row in kColumns.
std::string ListWindowCellText(const FullTickRec& q, FourCC property)
{
    char text[64];
    switch (property) {
    case 'Smbl': return SymbolText(q);
    case 'Pric': return Format("%.2f", q.price);
    case 'Bid ': return Format("%.2f", q.bid);
    case 'Ask ': return Format("%.2f", q.ask);
    // A day change of 1.5 on an open of 50 gives "3.00 %".
    case 'D%Ch': return Format("%.2f %%", Ratio(q.dayChange, q.dayOpen) * 100.0);
    case 'DayC': return Format("%.2f", q.dayChange);
    case 'DayL': return Format("%.2f", q.dayLow);
    case 'DayH': return Format("%.2f", q.dayHigh);
    case 'Vol ': std::snprintf(text, sizeof text, "%lu", (unsigned long)q.volume); return text;
    case 'AVol': std::snprintf(text, sizeof text, "%lu", (unsigned long)q.averageVolume); return text;
    case 'DayO': return Format("%.3f", q.dayOpen);
    case 'YLow': return Format("%.3f", q.yearLow);
    case 'YHgh': return Format("%.3f", q.yearHigh);
    // Shown in millions: 2500000000 gives "2500".
    case 'MCap': return Format("%.0f", double(q.marketCap) / 1000000.0);
    case 'PE  ': return Format("%.1f", q.PE);
    case 'EPS ': return Format("%.2f", q.EPS);
    case 'DIVY': return Format("%.2f", q.dividend);
    // A price of 0 has no yield: 0.00 rather than inf or nan.
    case 'Yeld': return Format("%.2f", Ratio(q.dividend, q.price) * 100.0);
    case 'Time': return CreateTimeCFString(q.time);
    case 'TamX': return Format("%.2f", q.listValue);
    default: return {};
    }
}

// The keys are read at the moment of the call and the first match wins, so Option held together
// with 1 opens the option chain. With none of them held it is the detailed quote.
std::string ListWindowPageForHeldKeys(const char* symbol)
{
    SymbolPage page = SymbolPage::DetailedQuote;
    if (IsPressed(kVirtualOptionKey))
        page = SymbolPage::OptionChain;
    else if (IsPressed(kVirtualMKey))
        page = SymbolPage::MessageBoard;
    else if (IsPressed(kVirtualCKey))
        page = SymbolPage::StockDetails;
    else if (IsPressed(kVirtual1Key) || IsPressed(kVirtualKeypad1Key))
        page = SymbolPage::Chart1Day;
    else if (IsPressed(kVirtual2Key) || IsPressed(kVirtualKeypad2Key))
        page = SymbolPage::Chart5Days;
    else if (IsPressed(kVirtual3Key) || IsPressed(kVirtualKeypad3Key))
        page = SymbolPage::Chart3Months;
    return SymbolPageURL(page, symbol);
}

OSStatus ListWindowDataCallback(ListWindowInfoStruct* info, UInt32 item, FourCC property, ListCellData& data)
{
    const FullTickRec* q = RowRecord(info, item);
    if (!q)
        return paramErr;
    data.text = ListWindowCellText(*q, property);
    // An empty symbol is a valid cell, but for other columns empty text is how ListWindowCellText
    // reports a property it does not know.
    if (data.text.empty() && property != 'Smbl')
        return kPropertyNotSupportedErr;
    return noErr;
}

bool ListWindowDataBrowserItemCompare(ListWindowInfoStruct* info, UInt32 one, UInt32 two, FourCC property)
{
    const FullTickRec* a = RowRecord(info, one);
    const FullTickRec* b = RowRecord(info, two);
    if (!a || !b)
        return a == nullptr && b != nullptr;  // unknown rows first, among themselves unordered
    // Compares bytes, so capitals come before small letters, and stops at the end of the field.
    if (property == 'Smbl')
        return std::strncmp(a->symbol, b->symbol, sizeof a->symbol) < 0;
    double va = 0, vb = 0;
    // An unknown column gives false in both directions, which makes all rows equal.
    if (!SortValue(*a, property, &va) || !SortValue(*b, property, &vb))
        return false;
    return NumberLess(va, vb);
}

void ListWindowNotificationCallback(ListWindowInfoStruct* info, UInt32 item, ListNotification message)
{
    if (message != ListNotification::ItemDoubleClicked)
        return;
    const FullTickRec* q = RowRecord(info, item);
    if (!q)
        return;
    // A copy with a closing zero, since the page function takes a C string and the record's field
    // may lack one.
    const std::string symbol = SymbolText(*q);
    const std::string url = ListWindowPageForHeldKeys(symbol.c_str());
    if (!url.empty())
        LaunchURL(url.c_str());
}

// The title can widen a column: one 55 wide whose title measures 48.2 gets 49 + 22 = 71. An index
// outside the table or a window without a list is ignored.
void AddListWindowDBColumn(ListWindowInfoStruct* info, long columnIndex)
{
    if (!info || !info->browser || columnIndex < 0 || columnIndex >= kListWindowColumnCount)
        return;
    const ListColumnInfo& column = gListWindowColumns[columnIndex];
    ListColumnDesc desc;
    desc.property = column.property;
    desc.title = column.title;
    // Wide enough for its whole title and the sort mark beside it.
    desc.width = uint16_t(std::max<double>(column.width, std::ceil(MeasureTextWidth(column.title, Font{})) + 22));
    desc.minWidth = 24;
    desc.maxWidth = 400;
    desc.justification = column.justification == -1 ? ListJustification::Right : ListJustification::Default;
    desc.flags = kListColumnSortable | kListColumnMovable | kListColumnResizable;
    AddListViewColumn(info->browser, desc);
}

void InitListWindowDataBrowserControl(ListWindowInfoStruct* info)
{
    if (CreateListViewInControl(info->window, kBrowserID, &info->browser) != noErr) {
        // The window lives on without a list. The other functions test browser before they use it,
        // and quotes are still stored and counted.
        info->browser = nullptr;
        return;
    }
    // The window looks its storage up at each call: the callbacks outlive
    // the storage by the last draws of a closing window.
    WindowRef window = info->window;
    ListViewCallbacks callbacks;
    callbacks.itemData = [window](ListViewRef, uint32_t item, FourCC property, ListCellData& data) {
        ListWindowInfoStruct* self = InfoOf(window);
        return self ? ListWindowDataCallback(self, item, property, data) : OSStatus(paramErr);
    };
    callbacks.compare = [window](ListViewRef, uint32_t one, uint32_t two, FourCC property) {
        ListWindowInfoStruct* self = InfoOf(window);
        return self && ListWindowDataBrowserItemCompare(self, one, two, property);
    };
    callbacks.notification = [window](ListViewRef, uint32_t item, ListNotification message) {
        if (ListWindowInfoStruct* self = InfoOf(window))
            ListWindowNotificationCallback(self, item, message);
    };
    SetListViewCallbacks(info->browser, callbacks);
    // The bits are read only while the window is built, so a later change to the table does not
    // alter a list already open.
    for (long i = 0; i < kListWindowColumnCount; ++i)
        if (gListWindowColumns[i].bit != 0)
            AddListWindowDBColumn(info, i);
    SetListViewRowHeight(info->browser, 12);
    // The order is set while the list is still empty, so that each row added later is placed by
    // symbol.
    SetListViewSortProperty(info->browser, 'Smbl');
    SetListViewSortOrder(info->browser, kListSortIncreasing);
    SetListViewSelectionMode(info->browser, ListSelectionMode::Multiple);
}

void DrawListWindow(ListWindowInfoStruct* info)
{
    if (!info || !info->window)
        return;
    char count[16];
    std::snprintf(count, sizeof count, "%d", int(info->count));
    // Written before the test for a list, so the count is right even in a window that has none.
    SetControlCString(info->window, 'STxt', 0, count);
    if (!info->browser)
        return;
    const Rect content = GetWindowBounds(info->window);
    const Rect wanted = {kListTop, 0, SInt16(content.height()), SInt16(content.width())};
    ControlRef list = GetListViewControl(info->browser);
    // The bounds are set only when they differ, as this runs after each added row. A window no
    // taller than kListTop leaves no room, and the list then keeps its old bounds.
    if (list && GetControlBounds(list) != wanted && wanted.bottom > wanted.top)
        SetControlBounds(list, wanted);
    // No sorting again here: the rows are copies that never change, and the
    // list puts each new one in its place. Sorting all rows at every add
    // made a scan's list of n rows cost n sorts.
}

OSStatus ListWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* info = static_cast<ListWindowInfoStruct*>(userData);
    if (event.eventClass() != kEventClassWindow)
        return eventNotHandledErr;
    switch (event.kind()) {
    case kEventWindowBoundsChanged: {
        // Only a change of size lays the list out again; a move leaves it.
        const uint32_t attributes = event.Get<uint32_t>(kEventParamAttributes, typeUInt32).value_or(0);
        // An event without the attribute reads as 0 and so lays the list out.
        if (attributes != 2)
            DrawListWindow(info);
        return eventNotHandledErr;
    }
    case kEventWindowClose: {
        // Kept in a local because the storage holding info is given up before the handler returns.
        WindowRef window = info->window;
        // Modules still pointing here must forget the window, so that their next quote opens a new
        // one.
        for (ModuleRec* m = g.moduleList; m; m = m->next)
            if (m->listWindow == window)
                m->listWindow = nullptr;
        // Detached before the rows are freed, so that the list cannot ask for a cell of a row that
        // is gone.
        if (info->browser && IsValidListViewRef(info->browser))
            SetListViewCallbacks(info->browser, {});
        std::free(info->records);
        info->records = nullptr;
        info->count = 0;
        info->capacity = 0;
        // Must come last: info points into this storage and may not be used afterwards.
        RemoveWindowStorage(window);
        return eventNotHandledErr;  // the window closes
    }
    default: return eventNotHandledErr;
    }
}

// Null when the window or its storage cannot be made; a window without storage is disposed of
// again. The storage is expected to be zero-filled, since records, count and capacity are not set
// here.
WindowRef NewListWindow(const char* title)
{
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "ListWindow", &window) != noErr)
        return nullptr;
    char text[256] = "";
    // A null title gives an empty one, and a long title is cut to 255 characters.
    std::snprintf(text, sizeof text, "%s", title ? title : "");
    SetWindowTitle(window, text);
    auto* info =
        static_cast<ListWindowInfoStruct*>(NewWindowStorage(window, kListWindowType, sizeof(ListWindowInfoStruct)));
    if (!info) {
        DisposeWindow(window);
        return nullptr;
    }
    // Set before the list is built and drawn, since both steps reach the window through info.
    info->window = window;
    InstallEventHandler(GetWindowEventTarget(window), ListWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose}, {kEventClassWindow, kEventWindowBoundsChanged}},
                        info);
    InitListWindowDataBrowserControl(info);
    ShowWindow(window);
    DrawListWindow(info);
    return window;
}

// Appends a copy of the quote to the module's list and opens the window at the first one. The
// result is noErr even when the quote had to be dropped for want of a window or memory, so a
// caller cannot tell from it. The title counts only when a window is opened.
OSErr AddQuoteToList(ModuleRec* module, FullTickRec* quote, const char* title, float listValue)
{
    if (!module || !quote)
        return noErr;
    if (!module->listWindow || !IsValidWindowRef(module->listWindow)) {
        // Done before NewListWindow, which reads the bits. The quote that opens the window
        // decides: a later one with a value does not bring the column back there.
        if (listValue == 0)
            for (ListColumnInfo& column : gListWindowColumns)
                if (column.property == 'TamX')
                    column.bit = 0;
        module->listWindow = NewListWindow(title);
    }
    ListWindowInfoStruct* info = InfoOf(module->listWindow);
    if (!info)
        return noErr;
    // The block doubles when full: growing it by one row copied every row
    // at every add, which made a scan's list of n rows cost n copies.
    const size_t size = sizeof(FullTickRec);
    // Capacity goes 16, 32, 64 and so on, so the 17th quote is the first to make an existing block
    // grow.
    if (!info->records || info->count >= info->capacity) {
        void* block = info->records;
        const UInt32 capacity = info->records ? std::max<UInt32>(info->capacity * 2, 16) : 16;
        if (!block)
            block = std::calloc(capacity, size);
        else if (MySetPtrSize(&block, size_t(info->count) * size, size_t(capacity) * size) != noErr)
            block = nullptr;
        // The record is changed only once a block is in hand, so after a failure info still has
        // its former pointer, count and capacity.
        if (!block)
            return noErr;
        info->records = static_cast<FullTickRec*>(block);
        info->capacity = capacity;
    }
    std::memcpy(&info->records[info->count], quote, size);
    // Raised before the item is announced, because RowRecord refuses items beyond count and the
    // list may ask for the new row's cells at once. The first row becomes item
    // kListWindowFirstItem, matching records[0].
    ++info->count;
    if (info->browser && AddListViewItems(info->browser, {kListWindowFirstItem - 1 + info->count}) == noErr)
        DrawListWindow(info);
    // An exchange scan hides it again when it ends.
    HideShowSpinControl(info->window, 0);
    return noErr;
}
