// The extended quote page parsers.
#include "engine/ExtendedQuotePages.h"

#include "engine/MarketClock.h"
#include "engine/QuoteParsers.h"
#include "engine/QuoteRequests.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "toolbox/Preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A value's text starts two characters behind a match of this marker, which is why the parsers add
// 2 to the pointers they find with it.
constexpr const char* kAttributeEnd = "\">";

// A NULL start gives NULL, so searches can be nested and only the last result tested: a marker
// missing anywhere in the chain comes out as NULL.
const char* Find(const char* from, const char* marker)
{
    return from ? std::strstr(from, marker) : nullptr;
}

// The result may point at the page's closing NUL, where a further search just finds nothing.
const char* After(const char* from, const char* marker)
{
    const char* at = Find(from, marker);
    return at ? at + std::strlen(marker) : nullptr;
}

// Copies the text from `from` up to `end` (or the NUL) into a field of
// `size` bytes, cut to fit.
void CopyField(char* field, size_t size, const char* from, const char* end)
{
    // `end` must not lie before `from`, or the length wraps to a huge value; callers find it by
    // searching forward from `from`.
    size_t n = end ? size_t(end - from) : std::strlen(from);
    // One byte is kept for the NUL, so `size` must be at least 1.
    n = std::min(n, size - 1);
    std::memcpy(field, from, n);
    field[n] = 0;
}

// Only the first letter is tested, so a value beginning with 'N' counts as "N/A" whatever follows.
bool StartsWithN(const char* value)
{
    return value && *value == 'N';
}

// An attribute end immediately followed by the label, then the value after
// the next attribute end; 0 when absent or "N/A".
bool LabelledValue(const char* page, const char* label, float* value)
{
    // Joining the attribute end to the label keeps the same word in running text from matching:
    // "EPS" is searched as `">EPS`. On false *value is untouched.
    const std::string marker = std::string(kAttributeEnd) + label;
    const char* at = After(page, marker.c_str());
    const char* v = Find(at, kAttributeEnd);
    if (!v)
        return false;
    v += 2;
    if (StartsWithN(v))
        return false;
    *value = ParsePrice(v);
    return true;
}

// "h:mm" with am/pm, or "Mon d" for an earlier day.
short ReadTradeTime(const char* value, ExtendedTickRec* extended)
{
    // "Mar 5" gives month 3; the day is read behind the three letters and any blanks. Such a text
    // carries no time of day, so 16:00:00 is stored.
    if (const short month = ParseMonthString(value)) {
        DateTimeRec date{};
        SecondsToDate(g.now, &date);
        date.month = month;
        const char* day = value + 3;
        while (*day == ' ')
            ++day;
        date.day = short(std::atoi(day));
        date.hour = 16;
        date.minute = date.second = 0;
        extended->tradeTime = DateToSeconds(&date);
        return 0;
    }
    // The '<' ends the value's text. A colon behind it belongs to later markup and must not be
    // read as a time.
    const char* end = std::strchr(value, '<');
    const char* colon = std::strchr(value, ':');
    if (!colon || (end && colon > end))
        return kExtendedQuoteNoTimeErr;
    // Walks back from the colon over the hour's digits, so one and two digit hours both work and
    // text before them is ignored; it stops at the value's start.
    const char* h = colon;
    while (h > value && h[-1] >= '0' && h[-1] <= '9')
        --h;
    int hours = std::atoi(h);
    const int minutes = std::atoi(colon + 1);
    bool pm = false;
    // One or two characters after the minutes' first digit, never past
    // the text's end.
    for (int k = 1; k <= 3 && colon[k]; ++k)
        if (k >= 2 && (colon[k] == 'P' || colon[k] == 'p'))
            pm = true;
    // 12-hour to 24-hour: 4:05PM becomes 16, 12:30PM stays 12, and 12:10AM becomes 0.
    if (pm) {
        if (hours != 12)
            hours += 12;
    } else if (hours == 12) {
        hours = 0;
    }
    const UInt32 local = GetLocalClockSeconds();
    // Taking off the remainder of 86400 leaves today's local midnight; 4:05PM then adds 57600 +
    // 300 seconds.
    extended->tradeTime = local - local % 86400 + UInt32(hours) * 3600 + UInt32(minutes) * 60;
    return 0;
}

// A "Bid:" or "Ask:" cell's size: the number after an 'x' in the cell.
UInt32 CellSize(const char* from, const char* label)
{
    // In a cell such as `">12.30 x 500</` the number is read from behind the 'x'. An 'x' after the
    // first closing tag belongs to other text. Without a size the result is 0, which callers
    // store, so an old size does not survive.
    const char* cell = Find(After(from, label), kAttributeEnd);
    if (!cell)
        return 0;
    const char* close = std::strstr(cell, "</");
    const char* x = std::strchr(cell, 'x');
    if (!x || (close && x > close))
        return 0;
    return ParseVolume(x + 1);
}

}  // namespace

// Fields are written as they are reached, so after an error return the earlier ones already hold
// new values. The after-hours block, the sizes and the last three ratios are optional; the
// heading, trade time, average volume and market cap are not.
short ParseExtendedYahooStockProc(const char* symbol, const char* page, ExtendedTickRec* extended)
{
    if (!symbol || !page || !extended)
        return kExtendedQuoteNoHeadingErr;
    const std::string heading = std::string(symbol) + ")<";
    const char* at = Find(page, heading.c_str());
    if (!at)
        return kExtendedQuoteNoHeadingErr;

    // The name: from the first "><b>" at most 50 characters before the
    // heading, up to " (".
    const char* nameStart = After(at - std::min<ptrdiff_t>(50, at - page), "><b>");
    // The name is taken only when both of its marks are found; otherwise the symbol stands in for
    // it.
    const char* nameEnd = Find(nameStart, " (");
    if (nameStart && nameEnd)
        CopyField(extended->fullName, sizeof extended->fullName, nameStart, nameEnd);
    else
        CopyField(extended->fullName, sizeof extended->fullName, symbol, nullptr);
    const char* cursor = at + heading.size();

    // A page without this block goes straight on to the trade time.
    if (const char* block = After(cursor, ">After Hours<")) {
        // Without a price the block pointer stays put, so the colour is still searched from the
        // block's start.
        if (const char* price = After(After(block, "(RT-ECN)"), "<b>")) {
            extended->afterHoursPrice = ParsePrice(price);
            extended->lastAfterHoursPrice = extended->afterHoursPrice;
            block = price;
        }
        const char* colour = After(block, "color:#");
        if (!colour)
            return kExtendedQuoteNoChangeColorErr;
        if (const char* value = std::strchr(colour, '>')) {
            // The sign comes from the colour, not the text: any written sign is dropped, and a
            // colour code starting with 'c' makes the change negative. "color:#cc0000" with 0.25
            // gives -0.25.
            const float change = std::fabs(ParsePrice(value + 1));
            extended->afterHoursChange = *colour == 'c' ? -change : change;
        }
    }

    // Searched from the top of the page, not from the cursor; the average volume and market cap
    // must then follow in this order.
    const char* time = Find(After(page, "Trade Time"), kAttributeEnd);
    if (!time)
        return kExtendedQuoteNoLabelErr;
    if (const short err = ReadTradeTime(time + 2, extended))
        return err;
    cursor = time + 2;

    const char* volume = Find(After(cursor, "Avg Vol"), kAttributeEnd);
    if (!volume)
        return kExtendedQuoteNoLabelErr;
    extended->averageVolume = ParseVolume(volume + 2);
    cursor = volume + 2;

    const char* cap = Find(After(cursor, "Market Cap"), kAttributeEnd);
    if (!cap)
        return kExtendedQuoteNoLabelErr;
    {
        // "12.5B<" gives 12.5 times a thousand million, because the character before '<' is 'B';
        // any other ending counts as millions. The test against the value's start keeps an empty
        // cell from looking at the tag before it.
        const float number = ParsePrice(cap + 2);
        const char* lt = std::strchr(cap + 2, '<');
        const bool billions = lt && lt > cap + 2 && lt[-1] == 'B';
        extended->marketCap = number * (billions ? 1000000000.0f : 1000000.0f);
        cursor = cap + 2;
    }

    // The bid is searched behind the market cap, the ask from the top of the page, so the ask may
    // stand anywhere.
    extended->bidSize = CellSize(cursor, "Bid:");
    extended->askSize = CellSize(page, "Ask:");

    float value = 0;
    if (LabelledValue(page, "P/E", &value))
        extended->PE = value;
    if (LabelledValue(page, "EPS", &value))
        extended->EPS = value;
    if (LabelledValue(page, "Div", &value))
        extended->dividend = value;
    return 0;
}

// The numbers here are found by counting cells, not by their labels, so the order of the steps
// mirrors the page's layout. A missing cell gives NULL, which passes through the following
// searches to the next test.
short ParseFreeRealTimeStockQuote(const char* symbol, const char* page, ExtendedTickRec* extended)
{
    if (!symbol || !page || !extended)
        return kFreeRealTimeNoSymbolErr;
    // The brackets make the match whole: "ABC" does not match ">ABCD<".
    const std::string written = ">" + std::string(symbol) + "<";
    const char* at = Find(page, written.c_str());
    if (!at)
        return kFreeRealTimeNoSymbolErr;
    const char* nameStart = After(at - std::min<ptrdiff_t>(110, at - page), "><b>");
    const char* nameEnd = nameStart ? std::strchr(nameStart, '<') : nullptr;
    if (nameStart && nameEnd)
        CopyField(extended->fullName, sizeof extended->fullName, nameStart, nameEnd);
    else
        CopyField(extended->fullName, sizeof extended->fullName, symbol, nullptr);

    constexpr const char* kCell = "size=-1>";
    const char* cursor = at;
    if (const char* ecn = After(cursor, "Real-time ECN")) {
        if (const char* cell = After(After(ecn, "bgcolor=white"), kCell)) {
            extended->afterHoursPrice = ParsePrice(cell);
            cursor = cell;
        }
    }
    // Behind the first white cell mark, three cells are skipped; the fourth is the bid and the
    // fifth the ask.
    const char* c = After(After(cursor, "Exchange Quote"), "bgcolor=white");
    for (int skip = 0; skip < 3 && c; ++skip)
        c = After(c, kCell);
    const char* bid = After(c, kCell);
    const char* ask = After(bid, kCell);
    if (!bid || !ask)
        return kFreeRealTimeNoCellErr;
    // The size must stand before the ask cell; otherwise the ask's own size would be taken for the
    // bid's.
    if (const char* size = After(bid, " ("); size && size < ask)
        extended->bidSize = ParseVolume(size);
    if (const char* size = After(ask, " ("))
        extended->askSize = ParseVolume(size);
    c = After(ask, "bgcolor=white");
    c = After(After(c, kCell), kCell);
    if (!c)
        return kFreeRealTimeNoCellErr;
    extended->averageVolume = ParseVolume(c);
    c = After(c, "bgcolor=white");
    // The array follows the order of the cells on the page, which is not the order of the field
    // names.
    UInt32* volumes[] = {&extended->volume3, &extended->volume1, &extended->volume2};
    for (UInt32* field : volumes) {
        c = After(c, kCell);
        if (!c)
            return kFreeRealTimeNoCellErr;
        *field = ParseVolume(c);
    }
    c = After(c, kCell);
    if (!c)
        return kFreeRealTimeNoCellErr;
    extended->PE = float(std::atol(c));
    c = After(c, kCell);
    if (!c)
        return kFreeRealTimeNoCellErr;
    // The cell is in millions: 2500 becomes 2,500,000,000.
    extended->marketCap = ParsePrice(c) * 1000000.0f;
    return 0;
}

float ParseYahooDelayedUnderlyingPrice(const char* page)
{
    const char* at = After(page, "<big><b>");
    return at ? ParsePrice(at) : 0.0f;
}

std::string InformationServer(const char* source)
{
    return QuoteServerForSource(source);
}

std::string ChartImagePagePath()
{
    const std::optional<toolbox::PlistValue> value = toolbox::CopyAppValue("QuotePath_ChartImages");
    const std::string* text = value ? value->asString() : nullptr;
    // A setting that is absent, not a string, empty or without a leading '/' ends in the default
    // path.
    const std::string s = text ? *text : std::string();
    return !s.empty() && s[0] == '/' ? s : std::string("/chart");
}

std::string PercentEncodeSymbol(const char* symbol)
{
    std::string out;
    // When the encoder refuses the symbol, whatever it had already appended is dropped with `out`.
    return symbol && AppendEncodedSymbol(out, symbol) ? out : std::string();
}
