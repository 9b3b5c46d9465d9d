// The daily history line, the intraday history page and the one-day page.
#include "engine/HistoryPages.h"

#include "engine/PageScan.h"
#include "engine/QuoteParsers.h"
#include "foundation/DateTexts.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace pagescan;

namespace {

// Turns three kinds of downloaded text into tick records: a CSV line of one day's prices, a page
// of one day's trades and a page of one day's values. Each parser moves a cursor forward through
// the text and gives up when a required piece is missing. The two that fill a caller's tick write
// to it only after everything required was found. The trades parser returns a new block, which the
// caller must dispose of.
constexpr UInt32 kCloseTimeOfDay = 57600;  // 16:00:00
constexpr UInt32 kOpenTimeOfDay = 34200;   // 09:30:00

// The number after the next "<td " cell's '>'; NULL when the cell is missing.
const char* NextCell(const char* from)
{
    const char* cell = After(from, "<td ");
    if (!cell)
        return nullptr;
    // The tag may carry attributes, so the cell's text starts after the next '>'.
    const char* close = std::strchr(cell, '>');
    return close ? close + 1 : nullptr;
}

}  // namespace

OSErr ParseYahooHistoricalQuote(const char* line, GenericTickRec* tick)
{
    if (!line || !tick)
        return kHistoryLineErr;
    const char* p = line;
    int day = 0, year = 0;
    char sep, letters[4] = {};
    float open, high, low, close;
    UInt32 volume;
    // The chain stops at the first field that does not scan. Separators may be any character, and
    // text after the volume is ignored.
    const bool whole = ScanInt(p, &day) && ScanChar(p, &sep) && ScanChar(p, &letters[0]) &&
                       ScanChar(p, &letters[1]) && ScanChar(p, &letters[2]) && ScanChar(p, &sep) &&
                       ScanInt(p, &year) && ScanChar(p, &sep) && ScanFloat(p, &open) && ScanChar(p, &sep) &&
                       ScanFloat(p, &high) && ScanChar(p, &sep) && ScanFloat(p, &low) && ScanChar(p, &sep) &&
                       ScanFloat(p, &close) && ScanChar(p, &sep) && ScanUnsigned(p, &volume);
    const short month = whole ? ParseMonthString(letters) : 0;
    if (!whole || month == 0 || day < 1 || day > 31 || year < 0 || year > 99)
        return kHistoryLineErr;
    // 49 becomes 2049 and 50 becomes 1950.
    year += year < 50 ? 2000 : 1900;
    tick->time = SecondsOfDate(year, month, day, 16, 0, 0);
    tick->dayOpen = open;
    tick->dayHigh = high;
    tick->dayLow = low;
    tick->price = close;
    tick->volume = volume;
    // The change is measured from the day's own open, not from the close of the day before.
    tick->dayChange = close - open;
    return noErr;
}

Ptr ParseHistoricalIntradayData(const char* page, const GenericTickRec* day)
{
    if (!page)
        return nullptr;
    const char* p = After(page, "#entries:");
    int n = 0;
    if (!p || !ScanInt(p, &n) || n <= 0)
        return nullptr;
    const char* date = After(p, "center");
    int month = 0, dayOfMonth = 0, year = 0;
    // Going from digit to digit makes the markup and separators between month, day and year
    // irrelevant.
    const char* d = FirstDigit(date);
    if (!d || !ScanInt(d, &month) || !(d = FirstDigit(d)) || !ScanInt(d, &dayOfMonth) || !(d = FirstDigit(d)) ||
        !ScanInt(d, &year))
        return nullptr;
    // Both 04 and 2004 give 2004.
    year = 2000 + year % 100;
    const UInt32 midnight = SecondsOfDate(year, month, dayOfMonth, 0, 0, 0);

    // Rows fill positions n-1 down to 0 in page order; a position never
    // filled is dropped. Only the rows read take memory, whatever n says.
    std::vector<GenericTickRec> kept;  // newest first
    const char* cursor = d;
    // A row left out for its time still uses up a position, so at most n rows are looked at.
    for (long position = long(n) - 1; position >= 0; --position) {
        const char* cell = NextCell(cursor);
        int64_t hour, minute, second;
        const char* t = cell;
        if (!cell || !ScanClock(t, &hour, &minute, &second))
            break;
        const int64_t clock = ClockSeconds(hour, minute, second);
        if (clock < 0)
            break;  // as a cell that is no time
        const UInt32 timeOfDay = UInt32(clock);
        cursor = t;
        // A trade at exactly 16:00:00 is kept.
        if (timeOfDay > kCloseTimeOfDay) {
            // The row's other five cells are passed over.
            for (int i = 0; i < 5 && cursor; ++i)
                cursor = NextCell(cursor);
            if (!cursor)
                break;
            continue;
        }
        GenericTickRec tick{};
        tick.time = midnight + timeOfDay;
        const char* high = NextCell(cursor);
        const char* low = NextCell(high);
        const char* last = NextCell(low);
        const char* volume = NextCell(last);
        const char* sixth = NextCell(volume);
        // The sixth cell's content is not used, but it must be there for the row to count, and the
        // search for the next row starts from it.
        if (!sixth)
            break;  // a row cut short ends the page
        tick.intraQuoteHigh = ParsePrice(high);
        tick.intraQuoteLow = ParsePrice(low);
        tick.price = ParsePrice(last);
        tick.volume = ParseVolume(volume);
        if (day) {
            // The day's price less its change is the base the change was measured from. With a
            // price of 52 and a change of 2 the base is 50, so a trade at 51 gets 1. For a bar
            // from ParseYahooHistoricalQuote that base is the day's open.
            tick.dayChange = tick.price - (day->price - day->dayChange);
            tick.dayHigh = day->dayHigh;
            tick.dayLow = day->dayLow;
            tick.dayOpen = day->dayOpen;
        } else {
            tick.dayHigh = tick.dayLow = tick.dayOpen = tick.price;
        }
        kept.push_back(tick);
        cursor = sixth;
    }
    // This must come before the sums, which run from the oldest trade on.
    std::reverse(kept.begin(), kept.end());  // oldest first
    if (kept.empty())
        return nullptr;
    // Volumes of 100, 50 and 25 become 100, 150 and 175. Summing before the early trades are
    // dropped keeps their volume in the later totals.
    for (size_t i = 1; i < kept.size(); ++i)
        kept[i].volume += kept[i - 1].volume;
    // Trades reported before the open are dropped, up to the first one at
    // or after 09:30; a page with none that late keeps them all.
    size_t first = 0;
    while (first < kept.size() && kept[first].time % 86400 < kOpenTimeOfDay)
        ++first;
    if (first == kept.size())
        first = 0;
    const size_t count = kept.size() - first;
    Ptr block = NewPtrClear(count * sizeof(GenericTickRec));
    if (block)
        std::memcpy(block, kept.data() + first, count * sizeof(GenericTickRec));
    return block;
}

short ParseFoolHistoricalQuote(const char* page, GenericTickRec* tick)
{
    if (!page || !tick)
        return kFoolSymbolMissing;
    // One byte longer than the field and zero-filled, so the copy ends in a NUL even when the
    // tick's symbol does not.
    char symbol[kSymbolFieldSize + 1] = {};
    std::memcpy(symbol, tick->symbol, kMaxSymbolLength);
    // An empty symbol is not searched for and counts as missing.
    const char* p = symbol[0] ? Find(page, symbol) : nullptr;
    if (!p)
        return kFoolSymbolMissing;
    // Moves the shared cursor p to the value after a label. The search only goes forward, so the
    // calls below must follow the order of the labels on the page. After an error p is NULL and
    // must not be used.
    auto value = [&p](const char* label) -> short {
        p = After(p, label);
        if (!p)
            return short(kFoolLabelMissing);
        p = After(p, "historicalvalues>");
        return p ? short(0) : short(kFoolValueMissing);
    };
    if (short err = value("Closing Price"))
        return err;
    float price = ParsePrice(p);
    if (short err = value(";Open:"))
        return err;
    float open = ParsePrice(p);
    if (short err = value(";High:"))
        return err;
    float high = ParsePrice(p);
    if (short err = value(";Low:"))
        return err;
    float low = ParsePrice(p);
    if (short err = value(";Adjustment Factor:"))
        return err;
    int a = 0, b = 0;
    const char* q = p;
    char sep;
    // The factor is the second number over the first: 2:1 gives 0.5 and turns a price of 50 into
    // 25. If it cannot be read or starts with 0, the prices stay as they are. Scanning with q
    // leaves p in place.
    if (ScanInt(q, &a) && ScanChar(q, &sep) && ScanInt(q, &b) && a != 0) {
        const float factor = float(b) / float(a);
        price *= factor;
        open *= factor;
        high *= factor;
        low *= factor;
    }
    if (short err = value(";Volume:"))
        return err;
    // Nothing is stored before the last label was found, so an error leaves the tick as it was.
    // The volume is not scaled by the factor.
    tick->price = price;
    tick->dayOpen = open;
    tick->dayHigh = high;
    tick->dayLow = low;
    tick->volume = ParseVolume(p);
    return 0;
}
