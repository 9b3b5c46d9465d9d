// Portfolio cells: texts, colours and emphasis from the tick ring, the
// holding formulas and tab totals, the value drawer, the ticker bar and price
// graph, and the time-remaining timer.
#include "windows/PortfolioCells.h"

#include "engine/QuoteSourceHealth.h"

#include "engine/EngineServices.h"
#include "engine/MarketClock.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/TextDrawing.h"
#include "foundation/WindowStorage.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "windows/PortfolioServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

using namespace toolbox;

namespace {

// Shared by every portfolio window for the whole run.
UInt32 sLastClock = 0;
// The totals last written to a value drawer. ColorizePortfolioValue compares each with the new one
// to see a change of sign; they start at 0, so the first total that is not 0 takes a colour.
float sLastPortfolioDayChange = 0;
float sLastPortfolioProfit = 0;
float sLastTotalPortfolioDayChange = 0;
float sLastTotalPortfolioProfit = 0;

// Compared with a strict greater-than in UpdateTickerListRow: after a recompute at second 1000 the
// next one comes at 1004 at the earliest.
constexpr UInt32 kDrawerRefreshSeconds = 3;
// 15:59:15: the last moment a quote of the day can still be counted on.
constexpr long kLastQuoteTimeOfDay = 57555;
// Added by Tint to a 16-bit channel and capped at 0xFFFF: a channel of 0 becomes 57005, about 87
// percent of full.
constexpr UInt16 kTintAdd = 0xDEAD;

// RingTick returns this by reference for a null ticker, so it has to live for the whole run. Its
// prices of 0 read as empty slots to the bar and the graph.
const GenericTickRec kNoTick{};

short RingIndex(int index)
{
    // The remainder of a negative number is negative in C++, so the ring size is added and the
    // remainder taken again: with 256 slots, -1 gives -1, then 255, the last slot.
    return short(((index % kTickRingSize) + kTickRingSize) % kTickRingSize);
}

// stepsBack counts from the newest tick, which is 0. A count equal to the ring size wraps round to
// the newest tick again.
const GenericTickRec& RingTick(const TickerRec* ticker, int stepsBack)
{
    if (!ticker)
        return kNoTick;
    return ticker->ticks[RingIndex(ticker->newestTick - stepsBack)];
}

// The format must take exactly one double, and text must have room for kCellTextSize bytes; longer
// output is cut and still terminated.
void Format(char* text, const char* format, double value)
{
    std::snprintf(text, kCellTextSize, format, value);
}

// Finite percentages only: a zero base shows "N/A".
void FormatPercent(char* text, const char* format, double value)
{
    if (std::isfinite(value))
        Format(text, format, value);
    else
        std::snprintf(text, kCellTextSize, "N/A");
}

void FormatCount(char* text, UInt32 value)
{
    // The cast makes the argument match %lu whatever integer type UInt32 is on the platform.
    std::snprintf(text, kCellTextSize, "%lu", static_cast<unsigned long>(value));
}

void FormatPrice(char* text, float value)
{
    GetDecimalFormattedPrice(value, text);
}

void FormatDayRange(char* text, float value)
{
    // The test is written as "less than" so that a NaN fails it too and shows "N/A".
    if (value < kNoDayRangeValue)
        FormatPrice(text, value);
    else
        std::snprintf(text, kCellTextSize, "N/A");
}

TickerLLRec* CurrentTabList(TickerWindowStruct* tw)
{
    // GetCurrentTabRowList gives the address of the list's head. No address and an empty list both
    // end as null here, which CalculatePortfolioValue totals as 0.
    TickerLLRec** list = GetCurrentTabRowList(tw);
    return list ? *list : nullptr;
}

TickerLLRec* FindRow(TickerLLRec* list, UInt32 id)
{
    // The lookup's own result is not used: the row starts as null and counts as found only when
    // the lookup sets it.
    TickerLLRec* row = nullptr;
    GetPortfolioEntryFromSymbolID(list, id, &row);
    return row;
}

Color ToColor(const RGBColor& c)
{
    return {c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0};
}

RGBColor Tint(const RGBColor* c)
{
    // The test compares addresses, not colour values: it works because Colorize hands out pointers
    // into g. A copy of the dark green would take the general path below.
    if (c == &g.darkGreen)
        return {kTintAdd, 0xFFFF, kTintAdd};
    // The sum is made in int, so it cannot wrap before the cap is applied: 0xFFFF + 0xDEAD is
    // 122540 and becomes 0xFFFF.
    auto add = [](UInt16 v) { return UInt16(v + kTintAdd > 0xFFFF ? 0xFFFF : v + kTintAdd); };
    return {add(c->red), add(c->green), add(c->blue)};
}

void FillRect(DrawContext& context, const Rect& r, const RGBColor& color)
{
    context.SetFillColor(ToColor(color));
    context.FillRect(ToRectF(r));
}

void DrawTickerBar(DrawContext& context, const TickerRec* ticker, const Rect& cell)
{
    for (const CellBlock& block : TickerBarBlocks(ticker, cell))
        FillRect(context, block.rect, *block.color);
}

void DrawPriceGraph(DrawContext& context, const TickerRec* ticker, const Rect& cell)
{
    const PriceGraphShape shape = PriceGraphShapeFor(ticker, cell);
    // The bands are painted before the line, which would otherwise be covered by them.
    for (const CellBlock& band : shape.bands)
        FillRect(context, band.rect, *band.color);
    // A single point makes no line. Its band, if it has one, is already painted.
    if (shape.line.size() < 2)
        return;
    context.SetStrokeColor(ToColor(g.black));
    context.SetLineWidth(1);
    context.BeginPath();
    context.MoveToPoint(shape.line[0].x, shape.line[0].y);
    for (size_t i = 1; i < shape.line.size(); ++i)
        context.AddLineToPoint(shape.line[i].x, shape.line[i].y);
    context.StrokePath();
}

void CellBackground(DrawContext& context, TickerWindowStruct* tw, const ListDrawInfo& cell)
{
    uint16_t r = 0, gr = 0, b = 0;
    // The order of the tests is the priority: selection, then mark, then the stripe of odd rows.
    // An even row that is neither selected nor marked gets no fill here.
    if (cell.selected) {
        GetHighlightColor(&r, &gr, &b);
        // Each channel goes two thirds of the way to white: 0 becomes 43690 and 65535 stays.
        if (!cell.active) {
            // The inactive highlight: the same hue, washed out.
            r = uint16_t((r + 0xFFFF * 2u) / 3);
            gr = uint16_t((gr + 0xFFFF * 2u) / 3);
            b = uint16_t((b + 0xFFFF * 2u) / 3);
        }
        FillRect(context, cell.rect, {r, gr, b});
    } else if (IsMarked(tw, cell.item)) {
        // A marked row takes the highlight colour halfway to white, so a channel of 0 becomes
        // 32767 and the mark stays distinct from both forms of selection.
        GetHighlightColor(&r, &gr, &b);
        FillRect(context, cell.rect, {uint16_t((r + 0xFFFFu) / 2), uint16_t((gr + 0xFFFFu) / 2),
                                      uint16_t((b + 0xFFFFu) / 2)});
    } else if (cell.row % 2 == 1) {
        FillRect(context, cell.rect, g.lightBlue);
    }
}

void SetDrawerField(WindowRef drawer, int field, const char* format, double value, bool percent)
{
    char text[kCellTextSize];
    // Percentages go through FormatPercent because their base can be 0; plain totals are written
    // as they are.
    if (percent)
        FormatPercent(text, format, value);
    else
        Format(text, format, value);
    SetControlCString(drawer, 'STxt', field, text);
}

// A total and its percentage of the value before the change; both fields
// take the new colour when the total's sign changed.
void ShowDrawerTotal(WindowRef drawer, int field, float total, float value, float* remembered)
{
    SetDrawerField(drawer, field, "%.2f", total, false);
    // The base is the value less the change: a value of 1100 with a change of 100 gives 100 /
    // 1000, "10.00%". A base of 0 gives no finite number and shows "N/A".
    SetDrawerField(drawer, field + 1, "%.2f%%", double(total) / (double(value) - double(total)) * 100.0, true);
    RGBColor colour;
    // colour is set only when this returns true, so it must not be read otherwise. On false both
    // fields keep the colour they have.
    if (ColorizePortfolioValue(*remembered, total, &colour)) {
        SetTextControlColorByID(drawer, 'STxt', field, &colour);
        SetTextControlColorByID(drawer, 'STxt', field + 1, &colour);
    }
    *remembered = total;
}

}  // namespace

// ---- Colours and numbers -----------------------------------------------------

const RGBColor* Colorize(float a, float b)
{
    // The older or reference value comes first and the newer second; Colorize(0, x) therefore
    // colours by the sign of x. The result points into g, and Tint depends on that address.
    if (a < b)
        return &g.darkGreen;
    if (a > b)
        return &g.darkRed;
    return &g.black;
}

const RGBColor* Colorize2(float a, float b)
{
    if (a < b)
        return &g.darkGreen;
    if (a > b)
        return &g.darkRed;
    return &g.gray;
}

// text must have room for kCellTextSize bytes. It is returned for use inside an expression, and a
// null one is handed back untouched.
char* GetDecimalFormattedPrice(float value, char* text)
{
    if (!text)
        return text;
    const char* format = g.prefs.priceDecimals == 2 ? "%.2f" : g.prefs.priceDecimals == 3 ? "%.3f" : "%.4f";
    std::snprintf(text, kCellTextSize, format, double(value));
    return text;
}

// Returns a copy of the record, so the caller's values do not change when the ring takes another
// tick.
GenericTickRec NewestTick(const TickerRec* ticker)
{
    return RingTick(ticker, 0);
}

GenericTickRec PreviousTick(const TickerRec* ticker)
{
    return RingTick(ticker, 1);
}

// ---- Holdings ----------------------------------------------------------------

float RowProfit(const TickerLLRec* row, Boolean day, Boolean percent)
{
    // Besides a missing row or holding, 0 shares end here, since the percentage below divides by
    // the share count.
    if (!row || !row->entry || row->entry->shares == 0)
        return 0;
    const PortfolioEntry& h = *row->entry;
    const GenericTickRec n = NewestTick(row->ticker);
    // The sign turns a price rise into a loss for a short holding: 100 shares short at 50 with the
    // price at 45 give -1 * 100 * (45 - 50) = 500.
    const float side = h.isLong ? 1.0f : -1.0f;
    // The day's profit is settled first, so percent has no effect when day is set.
    if (day)
        return side * h.shares * n.dayChange;
    const float net = side * h.shares * (n.price - h.purchasePrice);
    if (!percent)
        return net;
    // The cost is the base: a net of 500 on 100 shares at 50 gives 500 / 5000, or 10 percent. A
    // purchase price of 0 makes this infinite or NaN, so callers test for a finite result.
    return net / (h.shares * h.purchasePrice) * 100.0f;
}

float RowHoldingValue(const TickerLLRec* row)
{
    if (!row || !row->entry)
        return 0;
    const PortfolioEntry& h = *row->entry;
    // A short holding counts at its purchase cost and does not move with the price.
    // CalculatePortfolioValue uses the same rule, so the cells and the totals agree on value.
    return h.isLong ? h.shares * NewestTick(row->ticker).price : h.shares * h.purchasePrice;
}

float CalculateTickerProfit(TickerLLRec* list, UInt32 id, Boolean day, Boolean percent)
{
    return RowProfit(FindRow(list, id), day, percent);
}

float CalculateTickerHoldingValue(TickerLLRec* list, UInt32 id)
{
    return RowHoldingValue(FindRow(list, id));
}

void CalculatePortfolioValue(TickerLLRec* list, float* value, float* netProfit, float* dayChange)
{
    float v = 0, net = 0, day = 0;
    // An empty list leaves the three sums at 0, and rows that are only watched, with no holding,
    // are passed over.
    for (const TickerLLRec* row = list; row; row = row->next) {
        if (!row->entry)
            continue;
        const PortfolioEntry& h = *row->entry;
        const GenericTickRec n = NewestTick(row->ticker);
        const float m = h.shares * n.price;
        const float cost = h.shares * h.purchasePrice;
        // With 10 shares bought at 20, a price of 25 and a commission of 5, a long holding adds
        // 250 to the value and 45 to the net; a short one adds 200 and -55. The day change carries
        // no commission.
        if (h.isLong) {
            day += h.shares * n.dayChange;
            v += m;
            net += m - cost - h.commission;
        } else {
            day -= h.shares * n.dayChange;
            v += cost;
            net += cost - m - h.commission;
        }
    }
    // Each result is optional: a null pointer skips it.
    if (value)
        *value = v;
    if (netProfit)
        *netProfit = net;
    if (dayChange)
        *dayChange = day;
}

Boolean ColorizePortfolioValue(float previous, float current, RGBColor* colour)
{
    const RGBColor* chosen = nullptr;
    // Zero counts with either side: 0 to 5 turns green, 5 to -5 red and 5 to 0 black, while 5 to 7
    // chooses nothing.
    if (previous <= 0 && current > 0)
        chosen = &g.darkGreen;
    else if (previous >= 0 && current < 0)
        chosen = &g.darkRed;
    else if (current == 0 && previous != 0)
        chosen = &g.black;
    if (!chosen)
        return false;
    // A caller that wants only the answer may pass null; on false the caller's colour is left as
    // it was.
    if (colour)
        *colour = *chosen;
    return true;
}

// ---- Cells -------------------------------------------------------------------

void GetTickerCellLook(TickerWindowStruct* tw, TickerRec* ticker, UInt32 id, OSType property, TickerCellLook* look)
{
    if (!look)
        return;
    // Clearing the whole record gives an empty terminated text, no emphasis and right alignment,
    // so each case below sets only what differs.
    std::memset(look, 0, sizeof *look);
    char* text = look->text;
    const GenericTickRec n = NewestTick(ticker);
    const GenericTickRec p = PreviousTick(ticker);
    // The holding is looked up by row id in the current tab, not by ticker, so it belongs to this
    // row even if the ticker is listed more than once.
    const TickerLLRec* row = GetCurrentTabRowByID(tw, id);
    const PortfolioEntry* h = row ? row->entry : nullptr;
    // Black is the default. A case with nothing to write sets null instead, and the draw callback
    // then paints the background alone.
    look->color = &g.black;

    switch (property) {
    case 'Smbl':
        // The precision limits the read to kMaxSymbolLength characters, so a symbol that fills its
        // field needs no terminator.
        if (ticker)
            std::snprintf(text, kCellTextSize, "%.*s", kMaxSymbolLength, ticker->symbol);
        look->alignLeft = true;
        break;
    case 'Bid ':
        FormatPrice(text, n.bid);
        break;
    case 'Pric':
        FormatPrice(text, n.price);
        look->color = Colorize(p.price, n.price);
        break;
    case 'Ask ':
        FormatPrice(text, n.ask);
        break;
    case 'D%Ch': {
        // The base is the price before the day's change: a price of 110 with a change of 10 gives
        // 10 / 100, or 10 percent.
        const float x = n.dayChange / (n.price - n.dayChange) * 100.0f;
        // 0 / 0 is not <= 500 and shows "N/A"; so does any infinite change.
        if (std::isfinite(x) && x <= 500.0f)
            Format(text, "%.2f %%", std::fabs(double(x)));
        else
            std::snprintf(text, kCellTextSize, "N/A");
        // The percentage is written without its sign, so the colour alone tells a fall from a
        // rise.
        look->color = Colorize(0, n.dayChange);
        break;
    }
    case 'DayC':
        FormatPrice(text, n.dayChange);
        look->color = Colorize(0, n.dayChange);
        break;
    case 'DayL':
        FormatDayRange(text, n.dayLow);
        look->color = Colorize(p.dayLow, n.dayLow);
        // Only a new low is emphasised, and only until the next tick, when the same low stands in
        // both the newest and the previous tick.
        look->emphasis = n.dayLow < p.dayLow;
        break;
    case 'DayH':
        FormatDayRange(text, n.dayHigh);
        look->color = Colorize(p.dayHigh, n.dayHigh);
        look->emphasis = n.dayHigh > p.dayHigh;
        break;
    case 'Vol ':
        CreateVolumeCString(long(n.volume), ' ', text);
        break;
    case 'Time':
        CreateTimeCString(n.time, text);
        break;
    case 'LTSz':
        FormatCount(text, n.lastTradeSize);
        break;
    case 'ATSz':
        FormatCount(text, n.aveTradeSize);
        look->color = Colorize(float(p.aveTradeSize), float(n.aveTradeSize));
        break;
    case 'NTds':
        FormatCount(text, n.numberOfTrades);
        break;
    case 'DayO':
        Format(text, "%.3f", n.dayOpen);
        break;
    case 'YLow':
        Format(text, "%.3f", n.yearLow);
        break;
    case 'YHgh':
        Format(text, "%.3f", n.yearHigh);
        break;
    case 'Name':
        // The precision is the size of the field, so a name that fills it without a terminator is
        // not read past its end.
        std::snprintf(text, kCellTextSize, "%.*s", int(sizeof n.fullName), n.fullName);
        look->alignLeft = true;
        break;
    case 'PChg':
    case 'NChg': {
        const float value = RowProfit(row, property == 'PChg', false);
        Format(text, "%.2f", value);
        look->color = Colorize(0, value);
        break;
    }
    case 'PVal':
        Format(text, "%.2f", RowHoldingValue(row));
        break;
    case 'Cmnt':
        look->alignLeft = true;
        // The comment is a Pascal string: its first byte is the length and the characters start at
        // the second, hence the precision and the + 1.
        if (!h)
            look->color = nullptr;
        else
            std::snprintf(text, kCellTextSize, "%.*s", int(h->comment[0]), reinterpret_cast<const char*>(h->comment + 1));
        break;
    case 'NShs':
        // Short holdings are shown as negative counts: 100 shares short read "-100.0".
        if (!h)
            look->color = nullptr;
        else
            Format(text, "%.1f", h->isLong ? h->shares : -h->shares);
        break;
    case 'PPrc':
        if (!h)
            look->color = nullptr;
        else
            FormatPrice(text, h->purchasePrice);
        break;
    case 'Prf%': {
        const float value = RowProfit(row, false, true);
        FormatPercent(text, "%.2f%%", value);
        // An infinite percentage would compare as a gain or a loss and colour the "N/A", so
        // anything not finite stays black.
        look->color = std::isfinite(value) ? Colorize(0, value) : &g.black;
        break;
    }
    case 0x41485FB6:  // AH Change
        FormatPrice(text, n.afterHoursChange);
        look->color = Colorize(0, n.afterHoursChange);
        break;
    case 'AH_$':
        FormatPrice(text, n.afterHoursPrice);
        break;
    case 'Divd':
        FormatPrice(text, n.dividend);
        break;
    case 'DivY':
        // Without a dividend the yield is a plain 0, which avoids 0 / 0 when the price is 0 as
        // well. A dividend with a price of 0 gives infinity and shows "N/A".
        FormatPercent(text, "%.2f %%", n.dividend > 0 ? double(n.dividend) / double(n.price) * 100.0 : 0.0);
        break;
    default:  // TickerBar, Graph and anything unknown: drawn or empty
        look->color = nullptr;
        break;
    }
}

void GetFormattedTickerCString(TickerWindowStruct* tw, TickerRec* ticker, UInt32 id, OSType property, char* text)
{
    if (!text)
        return;
    TickerCellLook look;
    GetTickerCellLook(tw, ticker, id, property, &look);
    // All kCellTextSize bytes are copied, not just the string, so a smaller buffer would be
    // overrun.
    std::memcpy(text, look.text, kCellTextSize);
}

// ---- Drawn columns -----------------------------------------------------------

std::vector<CellBlock> TickerBarBlocks(const TickerRec* ticker, const Rect& cell)
{
    std::vector<CellBlock> blocks;
    if (!ticker)
        return blocks;
    // Each change takes 7 pixels, a block of 6 and a gap of 1, so a cell 70 pixels wide has room
    // for 10.
    const int k = cell.width() / 7;
    float newer = NewestTick(ticker).price;
    // Block 0, at the right edge, is the latest change. The second condition stops before the step
    // back wraps round to the newest tick.
    for (int i = 0; i < k && i + 1 < kTickRingSize; ++i) {
        const float older = RingTick(ticker, i + 1).price;
        // A price of 0 marks a slot without a tick, so the history ends here.
        if (older == 0)
            break;
        const Rect block{int16_t(cell.top + 1), int16_t(cell.right - 7 * i - 7), cell.bottom,
                         int16_t(cell.right - 7 * i - 1)};
        blocks.push_back({block, Colorize2(older, newer)});
        // This block's older price is the newer one of the next block to the left.
        newer = older;
    }
    return blocks;
}

Rect CellTextBox(const Rect& cell)
{
    return {cell.top, cell.left, int16_t(cell.bottom - 1), cell.right};
}

PriceGraphShape PriceGraphShapeFor(const TickerRec* ticker, const Rect& cell)
{
    PriceGraphShape shape;
    // Each tick gets at least 3 pixels, and no more ticks are used than the ring holds. A cell
    // under 3 pixels wide gives 0 and an empty shape, which also keeps the division by k below
    // from dividing by 0.
    const int k = std::min(cell.width() / 3, int(kTickRingSize));
    if (!ticker || k <= 0)
        return shape;
    const int top = cell.top + 1;
    const int bottom = cell.bottom;
    float high = -20000.0f, low = 20000.0f;
    for (int i = 0; i < k; ++i) {
        const float price = RingTick(ticker, i).price;
        high = std::max(high, price);
        // Empty slots are left out of the minimum; a 0 would stretch the scale and flatten the
        // line against the top.
        if (price != 0)
            low = std::min(low, price);
    }
    // Normally 3, more once k is held at the ring size: with 256 slots, a cell 1024 pixels wide
    // gives 4.
    const int step = cell.width() / k;
    // The scale puts low at the bottom and high at the top, since y grows downwards. With top 1,
    // bottom 21 and prices from 10 to 20, a price of 15 gives 0.5 * -20 + 21 = 11.
    const float range = high - low;
    for (int i = 0; i < k; ++i) {
        const float price = RingTick(ticker, i).price;
        if (price == 0)
            continue;
        // All prices equal: a flat line across the middle.
        const int y = range > 0 ? int((price - low) / range * float(top - bottom) + float(bottom)) : (top + bottom) / 2;
        // The newest tick, i = 0, lies k steps from the left edge, and older ones follow towards
        // the left.
        const int x = cell.left + (k - i) * step;
        const float older = RingTick(ticker, i + 1).price;
        // A changed price gets a band of full height over the step that ends at its point; an
        // unchanged one leaves the background showing.
        if (price != older) {
            const Rect band{int16_t(top), int16_t(x - step), int16_t(bottom), int16_t(x)};
            shape.bands.push_back({band, older < price ? &g.paleGreen : &g.pink});
        }
        shape.line.push_back({double(x), double(y)});
    }
    return shape;
}

// What each text cell of a window last showed, by row id and column: a
// tick asks again only for the cells whose look it changed, so that the
// rest are not drawn and their texts not laid out again.
namespace {

// Window, then CellKey, to the LookHash of the look last drawn. The draw callback writes it,
// UpdateChangedCells reads it and ForgetShownTickerCells drops a window's part.
std::unordered_map<const TickerWindowStruct*, std::unordered_map<uint64_t, uint64_t>> sShownLooks;

uint64_t CellKey(UInt32 id, OSType property)
{
    // The id takes the upper 32 bits and the column code the lower. It is widened before the
    // shift, because shifting a 32-bit value by 32 is undefined.
    return uint64_t(id) << 32 | property;
}

uint64_t LookHash(const TickerCellLook& look)
{
    // This is 64-bit FNV-1a: each byte is mixed in by exclusive or, then multiplied.
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](const void* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i)
            h = (h ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    };
    // Only the characters before the terminator count. The colour below is hashed by value rather
    // than by pointer, so a changed colour in g also makes the look differ.
    mix(look.text, std::strlen(look.text));
    const RGBColor color = look.color ? *look.color : RGBColor{1, 2, 3};  // no colour: not drawn
    mix(&color, sizeof color);
    mix(&look.emphasis, sizeof look.emphasis);
    mix(&look.alignLeft, sizeof look.alignLeft);
    return h;
}

// Drawn from the ring at every tick: always asked again.
bool DrawnFromTheRing(OSType property)
{
    return property == 'TBar' || property == 'TGrf';
}

void UpdateChangedCells(TickerWindowStruct* tw, TickerRec* ticker, const std::vector<UInt32>& items)
{
    ListViewRef list = tw->browser;
    const FourCC sortProperty = GetListViewSortProperty(list);
    if (sortProperty && !ListViewHasColumn(list, sortProperty)) {
        UpdateListViewItems(list, items);  // every cell, and the rows' places
        return;
    }
    // A window that has not drawn a text cell yet has no entry, and then every cell is asked for.
    const auto shown = sShownLooks.find(tw);
    for (const FourCC property : GetListViewColumns(list)) {
        if (property == sortProperty)
            continue;  // below, with the rows' places
        for (UInt32 id : items) {
            if (shown != sShownLooks.end() && !DrawnFromTheRing(property)) {
                TickerCellLook look;
                GetTickerCellLook(tw, ticker, id, property, &look);
                // A cell missing from the map has not been drawn, so it is asked for. The map is
                // not written here: if the list does not draw the cell, the next tick finds the
                // old look and asks again.
                const auto cell = shown->second.find(CellKey(id, property));
                if (cell != shown->second.end() && cell->second == LookHash(look))
                    continue;
            }
            UpdateListViewItems(list, {id}, property);
        }
    }
    // The sort column is updated last and without comparing looks, for all the rows in one call.
    if (sortProperty)
        UpdateListViewItems(list, items, sortProperty);
}

}  // namespace

void ForgetShownTickerCells(const TickerWindowStruct* tw)
{
    // The map is keyed by the record's address. Without this a later window at the same address
    // would inherit these looks, and its cells could be skipped as unchanged.
    sShownLooks.erase(tw);
}

void TickerWindowDataBrowserCustomDrawProc(ListViewRef browser, DrawContext& context, const ListDrawInfo& cell)
{
    TickerWindowStruct* tw = GetTickerWindowStruct(GetListViewOwner(browser));
    if (!tw || !tw->document || !IsWindowVisible(tw->window))
        return;
    TickerRec* ticker = GetTickerFromUniqueID(tw, cell.item);
    if (!ticker)
        return;
    // Paired with RestoreGState at the end. The early returns all come before this line, so the
    // pair stays balanced.
    context.SaveGState();
    CellBackground(context, tw, cell);
    if (cell.property == 'TBar') {
        DrawTickerBar(context, ticker, cell.rect);
    } else if (cell.property == 'TGrf') {
        DrawPriceGraph(context, ticker, cell.rect);
    } else {
        TickerCellLook look;
        GetTickerCellLook(tw, ticker, cell.item, cell.property, &look);
        // Recorded even when the look has no text, because UpdateChangedCells takes this as what
        // is on screen. The drawn columns above are not recorded; they are asked for at every
        // tick.
        sShownLooks[tw][CellKey(cell.item, cell.property)] = LookHash(look);
        if (look.color) {
            if (look.emphasis && cell.property != 'Smbl') {
                // The tint covers the whole cell, including the selection, mark or stripe painted
                // by CellBackground.
                FillRect(context, cell.rect, Tint(look.color));
                context.SetStrokeColor(ToColor(*look.color));
                // The half-pixel inset centres the frame's line on the pixels at the edge, and the
                // size less 1 keeps it inside the cell.
                context.StrokeRect({cell.rect.left + 0.5, cell.rect.top + 0.5, cell.rect.width() - 1.0,
                                    cell.rect.height() - 1.0});
            }
            context.SetFillColor(ToColor(*look.color));
            const Rect box = CellTextBox(cell.rect);
            // A Pascal string holds up to 255 characters, which is also the most look.text can
            // hold before its terminator.
            Str255 text;
            CopyCStringToPString(look.text, text);
            // The alignment codes are QuickDraw's: -2 is flush left and -1 flush right.
            CheesyDrawThemeTextBox(text, look.emphasis ? bold : normal, &box, look.alignLeft ? -2 : -1,
                                   short(tw->document->fontSize), true, &context);
        }
    }
    context.RestoreGState();
}

// ---- Notification and the value drawer --------------------------------------

void UpdatePortfolioValueDrawer(TickerWindowStruct* tw)
{
    if (!tw || !tw->document || !tw->valueDrawer)
        return;
    float value = 0, net = 0, day = 0;
    CalculatePortfolioValue(CurrentTabList(tw), &value, &net, &day);
    float allValue = 0, allNet = 0, allDay = 0;
    // The window's totals cover every tab, so the current one is added up a second time here.
    for (short i = 0; i < tw->document->tabCount; ++i) {
        float v = 0, n = 0, d = 0;
        CalculatePortfolioValue(*GetTabRowList(tw, i), &v, &n, &d);
        allValue += v;
        allNet += n;
        allDay += d;
    }
    WindowRef drawer = tw->valueDrawer;
    // ShowDrawerTotal writes the given field and the one after it, which is why the numbers skip:
    // 0 to 4 belong to the tab and 5 to 9 to the window.
    ShowDrawerTotal(drawer, 0, day, value, &sLastPortfolioDayChange);
    ShowDrawerTotal(drawer, 2, net, value, &sLastPortfolioProfit);
    SetDrawerField(drawer, 4, "%.2f", value, false);
    ShowDrawerTotal(drawer, 5, allDay, allValue, &sLastTotalPortfolioDayChange);
    ShowDrawerTotal(drawer, 7, allNet, allValue, &sLastTotalPortfolioProfit);
    SetDrawerField(drawer, 9, "%.2f", allValue, false);
}

void ResetPortfolioValueMemory()
{
    // With the clock at 0, the next notification finds the interval long past and recomputes an
    // open drawer at once.
    sLastClock = 0;
    sLastPortfolioDayChange = sLastPortfolioProfit = 0;
    sLastTotalPortfolioDayChange = sLastTotalPortfolioProfit = 0;
}

void UpdateTickerListRow(TickerRec* ticker, short)
{
    bool recomputed = false;
    // The null iterator starts the walk, each call moves it on, and a null window ends the loop.
    WindowStorageRec* iterator = nullptr;
    for (;;) {
        WindowRef window = nullptr;
        GetWindowOfType(kTickerWindowType, &window, &iterator);
        if (!window)
            break;
        TickerWindowStruct* tw = GetTickerWindowStruct(window);
        // A window being filled from its file shows nothing yet.
        if (!tw || !tw->document || (tw->flags & kTickerWindowLoadingFlag))
            continue;
        // A ticker may have several rows in the tab, or none; with none no cell is asked for, but
        // an open drawer is still looked at, since its totals cover the other tabs too.
        std::vector<UInt32> items;
        GetCurrentTabRowIDsOfTicker(tw, ticker, &items);
        if (!items.empty() && tw->browser && IsValidListViewRef(tw->browser))
            UpdateChangedCells(tw, ticker, items);
        if (tw->valueDrawerOpen && g.now - sLastClock > kDrawerRefreshSeconds) {
            UpdatePortfolioValueDrawer(tw);
            recomputed = true;
        }
    }
    // The clock moves on only after the loop. Set inside it, the first window's drawer would use
    // up the interval and the other open drawers would miss this refresh.
    if (recomputed)
        sLastClock = g.now;
}

// ---- Time remaining ----------------------------------------------------------

std::string TimeRemainingText(UInt32 now, Boolean marketOpen)
{
    // At 15:00:00, second 54000 of the day, 3555 seconds are left and the text is "0:59". Both
    // sides are made long before the subtraction so that a moment already past comes out negative
    // and is caught below.
    long r = marketOpen ? kLastQuoteTimeOfDay - long(now % kSecondsPerDay) : long(NextMarketOpen(now)) - long(now);
    if (r < 0)
        r = 0;
    const long hours = r / 3600;
    const int minutes = int((r % 3600) / 60);
    char text[32];
    // The format adds the leading zero itself: 2 hours and 5 minutes read "2:05". Seconds are
    // dropped, not rounded.
    std::snprintf(text, sizeof text, minutes < 10 ? "%ld:0%d" : "%ld:%d", hours, minutes);
    return text;
}

void TimeRemainingTask(EventLoopTimerRef, void* userData)
{
    auto* tw = static_cast<TickerWindowStruct*>(userData);
    if (!tw || !tw->window)
        return;
    // The temporary string lives until the call returns, so its characters may be passed on but
    // not kept.
    SetControlCString(tw->window, 'STxt', 0, TimeRemainingText(g.now, g.marketOpen).c_str());
    // Rows of N/A say nothing of why: the status line names the server.
    SetControlCString(tw->window, 'STxt', 2, QuoteSourceTroubleText().c_str());
}

void InstallPortfolioCellServices()
{
    // The engine and the portfolio window call through these tables, so they must be filled before
    // the first tick or draw is to reach this code. Only pointers are assigned; a second call
    // changes nothing.
    gEngineServices.updateTickerListRow = UpdateTickerListRow;
    gPortfolioServices.drawCell = TickerWindowDataBrowserCustomDrawProc;
    gPortfolioServices.getFormattedTickerCString = GetFormattedTickerCString;
    gPortfolioServices.timeRemainingTask = TimeRemainingTask;
}
