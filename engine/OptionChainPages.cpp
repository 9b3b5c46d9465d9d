// Option-chain pages: the URL, the fetch and the readers of both formats.
#include "engine/OptionChainPages.h"

#include "engine/HistoryAcquisition.h"
#include "engine/PageScan.h"
#include "engine/QuoteParsers.h"
#include "engine/QuoteRequests.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace pagescan;

namespace {

// Builds the address of an option page, fetches the page and turns its markup into option records
// by moving a pointer forwards from one marker text to the next. The cells of a row are told apart
// by their order alone, so each step must start where the one before it stopped. In both page
// formats a call's row carries the strike, and the put's row after it borrows that strike.
// GetOptionsTable joins URL, fetch and whole-table reader into one block, which the near-the-money
// lookup walks and then frees.
constexpr const char* kAttributeEnd = "\">";

UInt32 TodayMidnight()
{
    return g.now - g.now % 86400;
}


// "Expiring ... Mon D, YYYY": 16:00 of that day; 0 when missing.
UInt32 ReadExpiration(const char* page)
{
    const char* at = After(page, "Expiring");
    const char* digit = FirstDigit(at);
    // In "Jan 17, 2025" the month and its blank take the four characters before the day. With
    // fewer than four after the marker, digit - 4 would fall back into the marker itself.
    if (!digit || digit - at < 4)
        return 0;
    const short month = ParseMonthString(digit - 4);
    int day = 0, year = 0;
    const char* p = digit;
    if (!ScanInt(p, &day))
        return 0;
    // ScanInt has moved p past the day, so the next digit from there starts the year.
    const char* y = FirstDigit(p);
    if (!y || !ScanInt(y, &year) || month == 0)
        return 0;
    return SecondsOfDate(year, month, day, 16, 0);
}

// Hours of h:mm plus 12 for a 'p' or 'P' among the characters from `from`
// to `to` (relative to the minutes), unless the hour is 12.
int64_t AfternoonHour(int64_t hour, const char* minutes, size_t from, size_t to)
{
    // For "3:45pm" minutes points at "45pm", so offset 2 holds the 'p' and hour 3 becomes 15. The
    // inner loop stops at the NUL, so a text shorter than the offset is not read past its end.
    for (size_t i = from; i <= to; ++i) {
        const char* c = minutes;
        for (size_t k = 0; k < i && *c; ++k)
            ++c;
        if (*c == 'p' || *c == 'P')
            return AfternoonClockHour(hour);
        if (!*c)
            break;
    }
    return hour;
}

// "<small>At h:mm[p]" today, or "<small>On Mon D" at 16:00; where it was
// found in *at. 0 when neither is there.
UInt32 ReadYahooQuoteTime(const char* page, const char** at)
{
    DateTimeRec today{};
    SecondsToDate(g.now, &today);
    if (const char* p = After(page, "<small>At ")) {
        int64_t hour = 0, minute = 0;
        const char* c = p;
        if (ScanInteger(c, &hour) && *c == ':') {
            const char* minutes = c + 1;
            if (ScanInteger(++c, &minute)) {
                const int64_t clock = ClockSeconds(AfternoonHour(hour, minutes, 2, 2), minute);
                // An hour or minute out of range ends the reading here. Only an "At" text without
                // a readable h:mm goes on to the "On" form below.
                if (clock < 0)
                    return 0;
                *at = c;
                return TodayMidnight() + UInt32(clock);
            }
        }
    }
    if (const char* p = After(page, "<small>On ")) {
        const short month = ParseMonthString(p);
        const char* digit = FirstDigit(p);
        int day = 0;
        if (month && digit && ScanInt(digit, &day)) {
            *at = digit;
            return SecondsOfDate(today.year, month, day, 16, 0);
        }
    }
    return 0;
}

void CopyBounded(char* field, size_t size, const char* from, size_t length)
{
    // Text too long for the field is cut to size - 1 characters, so the zero fill leaves at least
    // one terminating NUL. size must not be 0, or size - 1 would wrap round.
    const size_t n = length < size - 1 ? length : size - 1;
    std::memset(field, 0, size);
    std::memcpy(field, from, n);
}

// One row of the first format from its ".X<" marker: the option symbol,
// price, change, bid, ask, volume and open interest; where reading ended in
// *end. False when a marker is missing.
bool ReadYahooRow(const char* page, const char* marker, GenericOptionTickRec* record, const char** end)
{
    const char* open = marker;
    // The symbol stands before the marker, so it is found by walking back to the end of the tag in
    // front of it: ">ABCDE.X<" gives "ABCDE".
    while (open > page && open[-1] != '>')
        --open;
    CopyBounded(record->optionSymbol, sizeof record->optionSymbol, open, size_t(marker - open));

    const char* p = After(marker, "<b>");
    if (!p)
        return false;
    record->price = NumberFrom(p);
    const char* colour = After(p, "color:#");
    if (!colour)
        return false;
    // The sign of the change comes from the font colour: a colour code starting with 'c' negates
    // the number that follows the tag.
    const bool negative = *colour == 'c';
    const char* value = std::strchr(colour, '>');
    if (!value)
        return false;
    record->change = NumberFrom(value + 1);
    if (negative)
        record->change = -record->change;
    p = value + 1;
    // The record is packed (2-byte aligned): its floats are read into
    // locals and assigned, never written through a float pointer.
    float prices[2] = {};
    for (float& price : prices) {
        p = After(p, kAttributeEnd);
        if (!p)
            return false;
        // "N/A" must be caught first, because NumberFrom looks for the next digit however far on
        // it stands and would pick up a number from later markup. The option's own price takes the
        // place of the missing bid or ask.
        price = std::strncmp(p, "N/A", 3) == 0 ? float(record->price) : NumberFrom(p);
    }
    record->bid = prices[0];
    record->ask = prices[1];
    p = After(p, kAttributeEnd);
    if (!p)
        return false;
    record->volume = ParseVolume(p);
    p = After(p, kAttributeEnd);
    if (!p)
        return false;
    record->openInterest = ParseVolume(p);
    *end = p;
    return true;
}

// The strike after the next ";k=" and its attribute end, from p.
bool ReadStrike(const char* p, float* strike, const char** end)
{
    // Find and After pass NULL through, so one test of value covers a missing ";k=" as well as a
    // missing attribute end.
    const char* k = After(p, ";k=");
    const char* value = After(k, kAttributeEnd);
    if (!value)
        return false;
    *strike = NumberFrom(value);
    *end = value;
    return true;
}

// The (index+1)-th occurrence of marker, each search starting `step`
// characters after the previous hit.
const char* NthMarker(const char* page, const char* marker, short index, size_t step)
{
    // Index 0 is this first hit; index 2 needs two more searches. The step must not exceed the
    // marker's length, or a marker following directly could be jumped over.
    const char* hit = Find(page, marker);
    for (short i = 0; hit && i < index; ++i)
        hit = Find(Advance(hit, step), marker);
    return hit;
}

}  // namespace

std::string OptionPageURL(const char* symbol, int year, int month)
{
    std::string url = QuoteServerForSource("YahooOptions") + "/q/os?s=";
    if (!symbol || !AppendEncodedSymbol(url, symbol))
        return {};
    char query[32];
    // Year 2025 and month 3 give "&m=2025-03". Even two int values of full width fit in the 32
    // characters.
    std::snprintf(query, sizeof query, "&m=%d-%02d", year, month);
    return url + query;
}

int OptionExpirationYear(UInt32 now, int month)
{
    DateTimeRec next{};
    SecondsToDate(GetNextOptionsExpirationDate(now), &next);
    // With the next expiration in November 2025, month 12 gives 2025 and month 2 gives 2026.
    return month < next.month ? next.year + 1 : next.year;
}

Ptr GetOptionsTable(const char* symbol, short month)
{
    DateTimeRec next{};
    SecondsToDate(GetNextOptionsExpirationDate(g.now), &next);
    // The month is settled before the URL is built, since both the query and the choice of year
    // depend on it.
    if (month < 1 || month > 12)
        month = next.month;
    const std::vector<char> page = FetchWithRetry(OptionPageURL(symbol, OptionExpirationYear(g.now, month), month), 1, false, 8, false);
    if (page.empty())
        return nullptr;
    std::vector<GenericOptionTickRec> table(kOptionsTableCapacity);
    short count = 0;
    // The result is not looked at; count alone decides the size of the block. The parser raises
    // count after each finished row, so rows read before a broken one are kept, and an unreadable
    // header leaves it at 0.
    ParseYahooDelayedOptionQuoteTable(page.data(), symbol, table.data(), kOptionsTableCapacity, &count);
    Ptr block = NewPtrClear(size_t(count) * kOptionTickRecSize);
    if (block)
        std::memcpy(block, table.data(), size_t(count) * kOptionTickRecSize);
    return block;
}

OSErr ParseYahooDelayedOptionQuoteTable(const char* page, const char* symbol, GenericOptionTickRec* table,
                                        short capacity, short* count)
{
    // Cleared before any check, so that a caller who passes count finds 0 there after every early
    // return.
    if (count)
        *count = 0;
    if (!page || !table || !count)
        return paramErr;
    const char* big = After(page, "<big><b>");
    if (!big)
        return kYahooOptionPageErr;
    const float underlying = NumberFrom(big);
    const UInt32 expiration = ReadExpiration(page);
    const char* timeAt = nullptr;
    const UInt32 quoteTime = ReadYahooQuoteTime(page, &timeAt);
    if (expiration == 0 || quoteTime == 0)
        return kYahooOptionPageErr;

    const char* p = page;
    float callStrike = 0;
    for (short i = 0; i < capacity; ++i) {
        // Running out of markers is the normal end of the table, so a page with a good header and
        // no rows still gives noErr.
        const char* marker = Find(p, ".X<");
        if (!marker)
            break;
        GenericOptionTickRec record{};
        // Rows alternate, starting with a call: row 0 is a call, row 1 its put at the same strike,
        // row 2 the next call. The record is built locally, so a row that fails leaves its table
        // entry unwritten.
        record.callPut = i % 2 == 0 ? 'C' : 'P';
        const char* end = nullptr;
        if (!ReadYahooRow(page, marker, &record, &end))
            return kYahooOptionPageErr;
        if (record.callPut == 'C') {
            if (!ReadStrike(end, &callStrike, &end))
                return kYahooOptionPageErr;
        }
        record.strike = callStrike;
        if (symbol)
            CopyBounded(record.symbol, sizeof record.symbol, symbol, strnlen(symbol, kSymbolFieldSize));
        record.underlyingPrice = underlying;
        record.expiration = expiration;
        record.time = quoteTime;
        table[i] = record;
        *count = short(i + 1);
        // For a call, end already lies past the strike; for a put it is the open interest cell.
        // Either way the next search cannot find this row again.
        p = end;
    }
    return noErr;
}

OSErr ParseYahooDelayedOptionQuotePart(const char* page, GenericOptionTickRec* record, short index)
{
    if (!page || !record || index < 0)
        return kYahooOptionPageErr;
    const char* marker = NthMarker(page, ".X<", index, 3);
    if (!marker)
        return kYahooOptionPageErr;
    const char* end = nullptr;
    if (!ReadYahooRow(page, marker, record, &end))
        return kYahooOptionPageErr;
    // A put's strike is its call's, read from the row before.
    const char* strikeFrom = marker;
    // For a put at index 3 the strike is searched from row 2's marker. Searching from the put's
    // own marker would reach the ";k=" of a later row.
    if (record->callPut == 'P') {
        strikeFrom = index > 0 ? NthMarker(page, ".X<", short(index - 1), 3) : nullptr;
        if (!strikeFrom)
            return kYahooOptionPageErr;
    }
    float strike = 0;
    if (!ReadStrike(strikeFrom, &strike, &end))
        return kYahooOptionPageErr;
    record->strike = strike;
    record->expiration = ReadExpiration(page);
    const char* timeAt = nullptr;
    record->time = ReadYahooQuoteTime(page, &timeAt);
    if (record->expiration == 0 || record->time == 0)
        return kYahooOptionPageErr;
    // The underlying's price is taken from the first bold text after the quote time, which is why
    // ReadYahooQuoteTime hands back its position.
    const char* price = After(timeAt, "<b>");
    if (!price)
        return kYahooOptionPageErr;
    record->underlyingPrice = NumberFrom(price);
    return noErr;
}

namespace {

// The content of the next "size=-2>" cell after p; NULL when none.
const char* NextFRTCell(const char* p)
{
    return After(p, "size=-2>");
}

// A change cell: 0 for "&nb"; else the number after a leading tag, negative
// when that tag holds "down".
float ReadFRTChange(const char* cell)
{
    if (std::strncmp(cell, "&nb", 3) == 0)
        return 0;
    bool negative = false;
    const char* value = cell;
    if (*cell == '<') {
        const char* close = std::strchr(cell, '>');
        if (close) {
            const std::string tag(cell, size_t(close - cell));
            // A cell such as "<img alt=down>0.15" gives -0.15. The tag is skipped before the
            // number is read, so digits inside it are not taken for the change.
            negative = tag.find("down") != std::string::npos;
            value = close + 1;
        }
    }
    const float change = NumberFrom(value);
    return negative ? -change : change;
}

}  // namespace

OSErr ParseFRTDelayedOptionTableQuotePart(const char* page, GenericOptionTickRec* record, short index)
{
    if (!page || !record || index < 0)
        return kFRTOptionPageErr;
    const char* row = NthMarker(page, "parent=", index, 7);
    if (!row)
        return kFRTOptionPageErr;
    const char* open = std::strchr(row, '>');
    if (!open)
        return kFRTOptionPageErr;
    const char* close = std::strchr(open + 1, '<');
    if (!close)
        return kFRTOptionPageErr;
    char symbol[sizeof record->optionSymbol] = {};
    size_t n = 0;
    // Underscores are dropped, so "AB_CD" is stored as "ABCD". The bound on n keeps the last
    // character of the zeroed array as the terminator.
    for (const char* c = open + 1; c < close && n + 1 < sizeof symbol; ++c)
        if (*c != '_')
            symbol[n++] = *c;
    std::memcpy(record->optionSymbol, symbol, sizeof symbol);

    const char* cell = close;
    // Locals first: the packed record's floats may sit at any even address.
    float prices[3] = {};
    // The cells after the symbol come in a fixed order: bid, ask, price, change, volume, open
    // interest, then on a call's row strike and expiration.
    for (float& price : prices) {
        cell = NextFRTCell(cell);
        if (!cell)
            return kFRTOptionPageErr;
        price = NumberFrom(cell);
    }
    record->bid = prices[0];
    record->ask = prices[1];
    record->price = prices[2];
    cell = NextFRTCell(cell);
    if (!cell)
        return kFRTOptionPageErr;
    record->change = ReadFRTChange(cell);
    cell = NextFRTCell(cell);
    if (!cell)
        return kFRTOptionPageErr;
    record->volume = ParseVolume(cell);
    cell = NextFRTCell(cell);
    if (!cell)
        return kFRTOptionPageErr;
    record->openInterest = ParseVolume(cell);

    if (record->callPut == 'P') {
        // The strike and expiration stand in the call's row before.
        const char* call = index > 0 ? NthMarker(page, "parent=", short(index - 1), 7) : nullptr;
        cell = call;
        // Six steps pass the call's bid, ask, price, change, volume and open interest, so the next
        // step lands on its strike. A put at index 0 has no call before it and fails.
        for (int i = 0; i < 6 && cell; ++i)
            cell = NextFRTCell(cell);
        if (!cell)
            return kFRTOptionPageErr;
    }
    cell = NextFRTCell(cell);
    if (!cell)
        return kFRTOptionPageErr;
    const char* strike = cell;
    // The strike may be wrapped in a link, whose address can hold digits that NumberFrom would
    // take for the strike.
    if (std::strncmp(strike, "<a", 2) == 0) {
        const char* tagEnd = std::strchr(strike, '>');
        if (!tagEnd)
            return kFRTOptionPageErr;
        strike = tagEnd + 1;
    }
    record->strike = NumberFrom(strike);
    cell = NextFRTCell(cell);
    if (!cell)
        return kFRTOptionPageErr;
    const short month = ParseMonthString(cell);
    const char* yearAt = Advance(cell, 4);
    int year = 0;
    if (!month || !ScanInt(yearAt, &year))
        return kFRTOptionPageErr;
    // The cell names only month and year, so the day is found by asking for the next expiration
    // from the first of that month.
    record->expiration = GetNextOptionsExpirationDate(SecondsOfDate(year, month, 1, 0, 0));

    const char* delayed = Find(cell, "quote is delayed");
    if (!delayed)
        return kFRTOptionPageErr;
    // The last h:mm before the marker.
    const char* colon = nullptr;
    // Searching backwards from the marker finds the nearest time before it. The loop stops short
    // of cell, so c[-1] stays inside the text.
    for (const char* c = delayed; c > cell; --c)
        if (*c == ':' && IsDigit(c[-1]) && IsDigit(c[1])) {
            colon = c;
            break;
        }
    if (!colon)
        return kFRTOptionPageErr;
    const char* h = colon;
    while (h > page && IsDigit(h[-1]))
        --h;
    int64_t hour = 0, minute = 0;
    const char* m = colon + 1;
    if (!ScanInteger(h, &hour) || !ScanInteger(m, &minute))
        return kFRTOptionPageErr;
    // Offsets 2 to 4 allow for a blank before the mark: "3:45 pm" has its 'p' at offset 3, giving
    // 15:45, or 56700 seconds.
    const int64_t clock = ClockSeconds(AfternoonHour(hour, colon + 1, 2, 4), minute);
    if (clock < 0)
        return kFRTOptionPageErr;
    record->time = TodayMidnight() + UInt32(clock);

    const char* stock = After(delayed, "Stock Price");
    // The marker takes in its own digit, so that NumberFrom does not read the 2 of "size=-2" as
    // the price.
    const char* price = After(stock, "size=-2");
    if (!price)
        return kFRTOptionPageErr;
    record->underlyingPrice = NumberFrom(price);
    return noErr;
}

OSErr GetNearTheMoneyOptionsQuotes(const char* symbol, float* underlyingPrice, GenericOptionTickRec* call,
                                   GenericOptionTickRec* put)
{
    Ptr table = GetOptionsTable(symbol, 0);
    if (!table)
        return kNearTheMoneyFetchErr;
    const size_t count = OptionTableCount(table);
    const GenericOptionTickRec* records = OptionTableRecords(table);
    if (count > 0) {
        const float price = records[0].underlyingPrice;
        if (underlyingPrice)
            *underlyingPrice = price;
        bool haveCall = false, havePut = false;
        // Each put at or below the price overwrites the last until a call is also found. At price
        // 52 with strikes 50 and 55 this gives put 50 and call 55. At price 50 with strikes 45 and
        // 50, call 50 ends the loop before put 50 is reached, so the put is 45.
        for (size_t i = 0; i < count && !(haveCall && havePut); ++i) {
            const GenericOptionTickRec& r = records[i];
            if (r.callPut == 'P' && r.strike <= price) {
                if (put)
                    *put = r;
                havePut = true;
            } else if (r.callPut == 'C' && r.strike >= price && !haveCall) {
                // The first such call is the lowest strike at or above.
                if (call)
                    *call = r;
                haveCall = true;
            }
        }
    }
    // The chosen records were copied out whole, so nothing handed to the caller points into the
    // freed table.
    DisposePtr(table);
    return noErr;
}

OSErr GetPutsAndCallsNearTheMoneyOptionsQuotes(const char* symbol, float, GenericOptionTickRec*,
                                               GenericOptionTickRec*, short month)
{
    // The result tells only whether a table could be had for the month.
    Ptr table = GetOptionsTable(symbol, month);
    if (!table)
        return kPutsAndCallsFetchErr;
    DisposePtr(table);
    return noErr;
}
