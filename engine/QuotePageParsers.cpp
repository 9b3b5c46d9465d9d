// Single-symbol quote page parsers (tick types 1, 4, 7, 9, 10 and 12).
#include "engine/QuotePageParsers.h"

#include "engine/DownloadQueue.h"
#include "engine/MarketClock.h"
#include "engine/PageScan.h"
#include "engine/QuoteParsers.h"
#include "engine/QuoteRequests.h"
#include "engine/Tickers.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace pagescan;

namespace {

constexpr const char* kAttributeEnd = "\">";
// Left open before the '>', so a cell with further attributes still matches; readers then look for
// the '>' that ends the tag.
constexpr const char* kNowrapCell = "<td nowrap=\"1\"";
constexpr size_t kNameRoom = 64;  // fullName: 63 characters and the NUL

// Drops the seconds since midnight from the local clock: 100000 % 86400 is 13600, so 100000 gives
// 86400. Pages that print only a time of day get their date this way.
UInt32 LocalMidnight()
{
    const UInt32 clock = GetLocalClockSeconds();
    return clock - clock % 86400;
}


// The name between from and stop (at most 63 characters), non-breaking
// spaces made blanks, into the extended quote when it has none; the symbol
// when the page gives none.
void StoreName(ExtendedTickRec* extended, const char* from, const char* stop, const char* symbol)
{
    // A name once stored stays; later pages leave it alone.
    if (!extended || extended->fullName[0])
        return;
    char name[kNameRoom] = {};
    // A null start means the page had no name marker; the buffer then stays empty and the symbol
    // is used below.
    if (from)
        CopyUntil(from, stop, name, sizeof name);
    // The cast matters: where char is signed, byte 0xA0 reads as a negative number and would not
    // equal 0xA0.
    for (char& c : name)
        if ((unsigned char)c == 0xA0)
            c = ' ';
    if (!name[0])
        CopyUntil(symbol, "\n", name, kSymbolFieldSize);
    // Copies all 64 bytes, so nothing of an older text stays behind the name; fullName must have
    // room for kNameRoom bytes.
    std::memcpy(extended->fullName, name, sizeof name);
}

// Puts the symbol into the tick before a page is read. With zero false (types 7, 9 and 10), fields
// the parser does not write keep what they held, such as the year range on the option page.
void StartTick(GenericTickRec* tick, const char* symbol, bool zero)
{
    if (zero)
        *tick = GenericTickRec{};
    // The whole field is cleared first because the copy below brings no NUL of its own.
    std::memset(tick->symbol, 0, sizeof tick->symbol);
    std::memcpy(tick->symbol, symbol, strnlen(symbol, kMaxSymbolLength));
}

// The slot's page, its tick and its ticker's extended quote.
struct SlotPage {
    const char* page = nullptr;
    GenericTickRec* tick = nullptr;
    // Stays null when no ticker has the request's ID; the parsers then still fill the tick.
    ExtendedTickRec* extended = nullptr;
    char symbol[kSymbolFieldSize + 1] = {};
};

// Borrows the slot's buffer and the request's first tick, and copies only the symbol, so the
// result is good only while the slot and its request live. These pages carry one symbol, hence
// ticks[0].
bool OpenSlot(IORec* slot, SlotPage* out)
{
    if (!slot || !slot->request.quoteRequest || !slot->request.quoteRequest->ticks)
        return false;
    // One byte is kept back for the NUL. The parsers search the page as a C string, and without
    // the NUL they would run on into whatever the buffer held behind the received bytes.
    const UInt32 length = std::min<UInt32>(slot->bytesRead, kSlotBufferSize - 1);
    slot->buffer[length] = 0;
    out->page = slot->buffer;
    out->tick = &slot->request.quoteRequest->ticks[0];
    std::memcpy(out->symbol, slot->request.symbol, kMaxSymbolLength);
    if (TickerRec* ticker = GetTickerFromID(slot->request.tickerID))
        out->extended = &ticker->extendedTick;
    return true;
}

// Turns a page parser into a slot parser at compile time, so the parse procs at the end of the
// file differ only in their template argument. A slot without a request or ticks answers
// kPageFirstMarkerErr; otherwise the parser's own code is passed on.
template <short (*Parse)(const char*, const char*, GenericTickRec*, ExtendedTickRec*)>
short ParseSlot(IORec* slot)
{
    SlotPage page;
    if (!OpenSlot(slot, &page))
        return kPageFirstMarkerErr;
    return Parse(page.page, page.symbol, page.tick, page.extended);
}

// h:mm with an afternoon mark at minutes + from .. minutes + to: hours and
// minutes; false without ':'.
bool ReadHourMinute(const char* p, int64_t* hour, int64_t* minute, size_t from, size_t to, bool* afternoon)
{
    const char* digit = FirstDigit(p);
    if (!digit)
        return false;
    const char* c = digit;
    if (!ScanInteger(c, hour) || *c != ':')
        return false;
    // The mark's window is counted from the first minute digit: in "1:05PM" the 'P' is at 2, in
    // "1:05 PM" at 3, so 2 and 3 cover both. Both bounds are included, and the loop ends early at
    // the NUL.
    const char* minutes = c + 1;
    c = minutes;
    if (!ScanInteger(c, minute))
        return false;
    *afternoon = false;
    const char* mark = minutes;
    for (size_t i = 0; i <= to && *mark; ++i, ++mark)
        if (i >= from && (*mark == 'p' || *mark == 'P'))
            *afternoon = true;
    return true;
}

}  // namespace

// ---- Type 4: the futures quote page --------------------------------------------

short ParseFutureSourcePage(const char* page, const char* symbol, GenericTickRec* tick, ExtendedTickRec* extended)
{
    StartTick(tick, symbol, true);
    // An empty symbol is refused before the search, since it names nothing that could be found.
    const char* p = symbol[0] ? Find(page, symbol) : nullptr;
    if (!p)
        return kPageSymbolErr;
    if (extended && !extended->fullName[0]) {
        StoreName(extended, After(p, "View chart of "), kAttributeEnd, symbol);
        p = Find(page, symbol);
    }
    // Goes to the third nowrap cell after the symbol, which holds the trade time. The step of 14
    // is the length of the marker, so each search starts behind the cell just found.
    const char* cell = Find(p, kNowrapCell);
    for (int i = 0; i < 2 && cell; ++i)
        cell = Find(Advance(cell, 14), kNowrapCell);
    const char* value = cell ? std::strchr(cell, '>') : nullptr;
    if (!value)
        return kPageFutureCellErr;
    const char* digit = FirstDigit(value);
    int64_t hour = 0, minute = 0, second = 0;
    if (!digit || !ScanClock(digit, &hour, &minute, &second))
        return kPageTradeTimeErr;
    const int64_t clock = ClockSeconds(hour, minute, second);
    if (clock < 0)
        return kPageTradeTimeErr;
    // The page gives a time without a date, so it is first placed on the local day. A result later
    // than g.now is taken as the day before: with g.now at 01:00, a trade at 23:50 moves back
    // 86400 seconds.
    tick->time = LocalMidnight() + UInt32(clock);
    if (tick->time > g.now)
        tick->time -= 86400;

    // The price sits in the first plain "<td>" after the fourth nowrap cell; the change follows
    // further on, inside a tag with a color attribute.
    p = After(Find(Advance(cell, 14), kNowrapCell), "<td>");
    if (!p)
        return kPageFutureCellErr;
    tick->price = NumberFrom(p);
    p = After(p, "width=\"6\">");
    p = p ? std::strchr(p, '>') : nullptr;
    if (!p)
        return kPageFutureCellErr;
    ++p;
    p = After(Find(p, kNowrapCell), "color=\"");
    p = p ? std::strchr(p, '>') : nullptr;
    if (!p)
        return kPageFutureCellErr;
    ++p;
    // A cell that starts with '&' holds an entity instead of a number and counts as empty: the
    // change becomes 0.
    tick->dayChange = *p == '&' ? 0.0f : NumberFrom(p);
    // Open, high and low stand in this order, one nowrap cell each. An empty cell takes the last
    // price: with a price of 71.25 and no open yet, dayOpen is 71.25.
    float* fields[] = {&tick->dayOpen, &tick->dayHigh, &tick->dayLow};
    for (float* field : fields) {
        p = Find(p, kNowrapCell);
        p = p ? std::strchr(p, '>') : nullptr;
        if (!p)
            return kPageFutureCellErr;
        ++p;
        *field = *p == '&' ? float(tick->price) : NumberFrom(p);
    }
    return 0;
}

// ---- Type 1: the detailed delayed page ---------------------------------------------

short ParseYahooDetailedPage(const char* page, const char* symbol, GenericTickRec* tick, ExtendedTickRec* extended)
{
    StartTick(tick, symbol, true);
    // A symbol with '.' is searched in the page's own spelling.
    char searched[32] = {};
    CopyUntil(symbol, "\n", searched, kSymbolFieldSize);
    // Finds the part from the dot on, then walks back to the character after the preceding '>' to
    // get the page's whole spelling. For "ABC.X" written as "<b>^ABC.X", four characters before
    // the dot plus two from it on give "^ABC.X".
    if (const char* dot = std::strchr(symbol, '.')) {
        const char* part = Find(page, dot);
        if (!part)
            return kPageYahooSymbolPartErr;
        const char* open = part;
        // The test against page comes first, so open[-1] is never read in front of the buffer.
        while (open > page && open[-1] != '>')
            --open;
        const size_t length = size_t(part - open) + std::strlen(dot);
        const size_t n = std::min(length, sizeof searched - 1);
        std::memcpy(searched, open, n);
        searched[n] = 0;
    }
    // The closing parenthesis keeps a short symbol from matching the start of a longer one: "AB)"
    // does not occur in "(ABC)".
    const std::string heading = std::string(searched) + ")";
    const char* head = Find(page, heading.c_str());
    if (!head)
        return kPageYahooHeadingErr;
    // The name stands in front of the heading, so its marker is searched from 50 characters back;
    // the name ends where the parenthesis around the symbol opens.
    if (extended && !extended->fullName[0])
        StoreName(extended, After(Back(page, head, 50), "><b>"), " (", symbol);

    // "Index Value:" is tried only when "Last Trade" is missing. An index page has no bid, ask or
    // volume to read, so those steps are passed over and the fields stay 0 from StartTick.
    bool index = false;
    const char* p = After(head, "Last Trade");
    if (!p) {
        p = After(head, "Index Value:");
        index = p != nullptr;
    }
    p = After(p, "<b>");
    if (!p)
        return kPageYahooPriceErr;
    tick->price = NumberFrom(p);

    p = After(After(p, "Trade Time"), kAttributeEnd);
    if (!p)
        return kPageYahooLabelErr;
    DateTimeRec today{};
    SecondsToDate(GetLocalClockSeconds(), &today);
    // Two shapes occur here: a text that starts with a month name gives a day, stamped at 16:00;
    // anything else must be a time of day.
    if (const short month = ParseMonthString(p)) {
        const char* digit = FirstDigit(p);
        int day = 0;
        if (!digit || !ScanInt(digit, &day))
            return kPageYahooLabelErr;
        tick->time = SecondsOfDate(today.year, month, day, 16);
    } else {
        int64_t hour = 0, minute = 0;
        bool afternoon = false;
        if (!ReadHourMinute(p, &hour, &minute, 2, 3, &afternoon))
            return kPageTradeTimeErr;
        // Without an afternoon mark, hour 12 is the first hour of the day: 12:05 becomes 0:05.
        if (afternoon)
            hour = AfternoonClockHour(hour);
        else if (hour == 12)
            hour = 0;
        const int64_t clock = ClockSeconds(hour, minute);
        if (clock < 0)
            return kPageTradeTimeErr;
        const UInt32 minuteStart = LocalMidnight() + UInt32(clock);
        // The page gives no seconds, so the local clock supplies them within that minute. For
        // 10:05, a clock of 10:05:20 is kept, 10:25:00 gives 10:05:59 and an earlier clock gives
        // 10:05:00.
        tick->time = std::clamp(GetLocalClockSeconds(), minuteStart, minuteStart + 59);
    }

    p = After(p, "Change:");
    if (!p)
        return kPageYahooChangeErr;
    p = After(p, "color:#");
    if (!p)
        return kPageYahooLabelErr;
    // The sign is carried by the colour: a value whose first character is 'c' marks a fall, and
    // the number behind the tag is negated.
    const bool negative = *p == 'c';
    p = std::strchr(p, '>');
    if (!p)
        return kPageYahooLabelErr;
    const float change = NumberFrom(p + 1);
    tick->dayChange = negative ? -change : change;

    const char* open = After(After(p, "Open:"), kAttributeEnd);
    if (!open)
        return kPageYahooLabelErr;
    p = open;
    if (std::strncmp(open, "N/A", 3) == 0) {
        // Searched from the heading and not from p, because this label may stand before the place
        // already reached. The previous close then serves as the open and the change is worked out
        // anew: price 10.50 and close 10.00 give 0.50.
        const char* close = After(After(head, "Prev Close:"), kAttributeEnd);
        if (!close)
            return kPageYahooLabelErr;
        tick->dayOpen = NumberFrom(close);
        tick->dayChange = tick->price - tick->dayOpen;
        p = close;
    } else {
        tick->dayOpen = NumberFrom(open);
    }
    if (!index) {
        float* quotes[] = {&tick->bid, &tick->ask};
        const char* labels[] = {"Bid:", "Ask:"};
        for (int i = 0; i < 2; ++i) {
            // Each label is searched behind the previous value, so bid must come before ask. A
            // value that does not start with a digit, such as N/A, is replaced by the last price.
            p = After(After(p, labels[i]), kAttributeEnd);
            if (!p)
                return kPageYahooLabelErr;
            *quotes[i] = IsDigit(*p) ? NumberFrom(p) : float(tick->price);
        }
    }
    // Only the tail of the label is searched, so the way the page writes the apostrophe does not
    // matter; "52wk Range:" cannot match it.
    p = After(After(p, "s Range:"), kAttributeEnd);
    if (!p)
        return kPageYahooLabelErr;
    // Without a range, price and open span it: price 10.50 and open 10.00 give low 10.00 and high
    // 10.50.
    if (std::strncmp(p, "N/A", 3) == 0) {
        tick->dayLow = std::min<float>(tick->price, tick->dayOpen);
        tick->dayHigh = std::max<float>(tick->price, tick->dayOpen);
    } else {
        const char* low = FirstDigit(p);
        tick->dayLow = NumberFrom(p);
        // The search starts at the low's first digit, so a '-' in front of it is not taken for the
        // separator.
        const char* dash = low ? std::strchr(low, '-') : nullptr;
        if (!dash)
            return kPageYahooLabelErr;
        tick->dayHigh = NumberFrom(dash + 1);
        p = dash + 1;
    }
    p = After(After(p, "52wk Range:"), kAttributeEnd);
    if (!p)
        return kPageYahooLabelErr;
    // With N/A both year fields stay 0 and p stays where it is; the volume is then searched from
    // there.
    if (std::strncmp(p, "N/A", 3) != 0) {
        const char* low = FirstDigit(p);
        tick->yearLow = NumberFrom(p);
        const char* dash = low ? std::strchr(low, '-') : nullptr;
        if (!dash)
            return kPageYahooLabelErr;
        tick->yearHigh = NumberFrom(dash + 1);
        p = dash + 1;
    }
    if (!index) {
        p = After(After(p, "Volume:"), kAttributeEnd);
        if (!p)
            return kPageYahooLabelErr;
        tick->volume = ParseVolume(p);
    }
    return 0;
}

// ---- Types 7 and 12: the delayed option and stock quote pages --------------------

namespace {

// The content of the next "size=-1>" cell.
const char* NextCell(const char* p)
{
    // The marker ends with the tag's '>', so the result points at the cell's content, and a call
    // from there moves on by one cell.
    return After(p, "size=-1>");
}

// A change cell: a leading "size=-1 " tag with "color=red" right after it
// makes the value negative.
float ReadFRTChange(const char* cell)
{
    // A cell without a tag holds the plain number, with its sign in the text.
    if (*cell != '<')
        return NumberFrom(cell);
    const char* tag = After(cell, "size=-1 ");
    const char* close = std::strchr(cell, '>');
    // The attribute must lie before the first '>', or a red cell further down the page would turn
    // this value negative. A tag ending in "size=-1 color=red>" before 0.25 gives -0.25.
    const bool negative = tag && close && tag < close && std::strncmp(tag, "color=red", 9) == 0;
    const float value = close ? NumberFrom(close + 1) : 0.0f;
    return negative ? -value : value;
}

// A bid or ask cell, with its size after " (" when the cell holds one.
float ReadQuoteWithSize(const char* cell, UInt32* size)
{
    const float value = NumberFrom(cell);
    const char* end = std::strchr(cell, '<');
    const char* open = Find(cell, " (");
    // The parenthesis counts only before the next tag, so a later cell's size is not taken: "12.50
    // (300)<" gives 12.5 and 300. Without one, *size keeps its old value.
    if (size && open && (!end || open < end))
        *size = ParseVolume(open + 2);
    return value;
}

// "</TABLE>", then "size=-2>": h:mm[AP]M, 20 minutes late.
short ReadFRTTradeTime(const char* p, GenericTickRec* tick)
{
    p = After(After(p, "</TABLE>"), "size=-2>");
    if (!p)
        return kPageCellMarkerErr;
    const char* digit = FirstDigit(p);
    int64_t hour = 0, minute = 0;
    const char* c = digit;
    if (!c || !ScanInteger(c, &hour) || *c != ':')
        return kPageTradeTimeErr;
    ++c;
    if (!ScanInteger(c, &minute))
        return kPageTradeTimeErr;
    const char* m = std::strchr(c, 'M');
    const char* lineEnd = std::strchr(c, '<');
    // The 'M' must come before the next tag, and m > c keeps the look at m[-1] within the text
    // after the minutes.
    if (m && (!lineEnd || m < lineEnd) && m > c && m[-1] == 'P')
        hour = AfternoonClockHour(hour);
    const int64_t clock = ClockSeconds(hour, minute);
    if (clock < 0)
        return kPageTradeTimeErr;
    // The delay comes off before the comparison with g.now: 4:00PM is 57600, less 1200 is 56400,
    // or 15:40. Only if that still lies ahead does the time move to the day before.
    tick->time = LocalMidnight() + UInt32(clock) - 1200;
    if (tick->time > g.now)
        tick->time -= 86400;
    return 0;
}

// Reads count cells in order; a NULL target skips its cell.
const char* ReadCells(const char* p, float* const* targets, size_t count)
{
    // Targets read before a missing cell stay written, which is why callers pass local variables
    // and copy them to the tick after the whole row was read.
    for (size_t i = 0; i < count; ++i) {
        p = NextCell(p);
        if (!p)
            return nullptr;
        if (targets[i])
            *targets[i] = NumberFrom(p);
    }
    return p;
}

// From "Exchange Quote" to the ask: price, change, one skipped, bid, ask.
const char* ReadFRTQuote(const char* from, GenericTickRec* tick, ExtendedTickRec* sizes)
{
    // Leaves p on the ask's content, from where callers search the next white row. Price, change
    // and bid may already be in the tick when a later cell is missing and NULL comes back.
    const char* p = After(After(from, "Exchange Quote"), "bgcolor=white");
    if (!p)
        return nullptr;
    p = NextCell(p);
    if (!p)
        return nullptr;
    tick->price = NumberFrom(p);
    p = NextCell(p);
    if (!p)
        return nullptr;
    tick->dayChange = ReadFRTChange(p);
    p = NextCell(p);  // skipped
    p = p ? NextCell(p) : nullptr;
    if (!p)
        return nullptr;
    tick->bid = ReadQuoteWithSize(p, sizes ? &sizes->bidSize : nullptr);
    p = NextCell(p);
    if (!p)
        return nullptr;
    tick->ask = ReadQuoteWithSize(p, sizes ? &sizes->askSize : nullptr);
    return p;
}

}  // namespace

// Starts at "OPRA:", reads the quote row, then volume and the day's figures from the next white
// row, and the time from behind the table. Bid and ask sizes are not kept, hence the null passed
// to ReadFRTQuote.
short ParseFreeRealTimeOptionPage(const char* page, const char* symbol, GenericTickRec* tick,
                                  ExtendedTickRec* extended)
{
    StartTick(tick, symbol, false);
    const char* opra = Find(page, "OPRA:");
    if (!opra)
        return kPageFirstMarkerErr;
    if (extended && !extended->fullName[0])
        StoreName(extended, After(Back(page, opra, 100), "><b>"), "<", symbol);
    const char* p = ReadFRTQuote(opra, tick, nullptr);
    p = After(p, "bgcolor=white");
    if (!p)
        return kPageCellMarkerErr;
    p = NextCell(p);
    if (!p)
        return kPageCellMarkerErr;
    tick->volume = ParseVolume(p);
    float dayOpen = 0, dayLow = 0, dayHigh = 0;
    // One cell between volume and open is skipped, and the low comes before the high.
    float* rest[] = {nullptr, &dayOpen, &dayLow, &dayHigh};
    p = ReadCells(p, rest, 4);
    if (!p)
        return kPageCellMarkerErr;
    tick->dayOpen = dayOpen;
    tick->dayLow = dayLow;
    tick->dayHigh = dayHigh;
    return ReadFRTTradeTime(p, tick);
}

// Besides the tick this fills the extended quote: sizes, average and other volumes, PE and market
// cap. These are stored as they are read, so an error return further down leaves the earlier ones
// in place.
short ParseFreeRealTimeStockPage(const char* page, const char* symbol, GenericTickRec* tick,
                                 ExtendedTickRec* extended)
{
    StartTick(tick, symbol, true);
    // With the tag characters around it the symbol matches only as the whole text of an element,
    // not inside a longer word.
    const std::string written = ">" + std::string(tick->symbol) + "<";
    if (const char* at = Find(page, written.c_str())) {
        char name[kNameRoom] = {};
        if (const char* from = After(Back(page, at, 100), "><b>"))
            CopyUntil(from, "<", name, sizeof name);
        // Lowers capitals that do not start a word: "ACME CORP" becomes "Acme Corp".
        PrettyName(name);
        std::memcpy(tick->fullName, name, sizeof name);
        // An empty name is not stored and no symbol takes its place, so a later page can still
        // supply one.
        if (extended && !extended->fullName[0] && name[0])
            std::memcpy(extended->fullName, name, sizeof name);
    }
    // Checked on its own so that a page without the quote gets its own code; a null from
    // ReadFRTQuote ends in kPageCellMarkerErr.
    if (!Find(page, "Exchange Quote"))
        return kPageFirstMarkerErr;
    // Without a ticker the extended values go into this local record and are dropped, which spares
    // a null test at each store below.
    ExtendedTickRec scratch{};
    ExtendedTickRec* ext = extended ? extended : &scratch;
    const char* p = ReadFRTQuote(page, tick, ext);
    p = After(p, "bgcolor=white");
    if (!p)
        return kPageCellMarkerErr;
    float dayOpen = 0, dayLow = 0, dayHigh = 0;
    float* day[] = {nullptr, nullptr, &dayOpen, &dayLow, &dayHigh};
    p = ReadCells(p, day, 5);
    p = After(p, "bgcolor=white");
    if (!p)
        return kPageCellMarkerErr;
    tick->dayOpen = dayOpen;
    tick->dayLow = dayLow;
    tick->dayHigh = dayHigh;
    p = NextCell(p);
    if (!p)
        return kPageCellMarkerErr;
    tick->volume = ParseVolume(p);
    p = NextCell(p);
    if (!p)
        return kPageCellMarkerErr;
    ext->averageVolume = ParseVolume(p);
    float yearLow = 0, yearHigh = 0;
    float* year[] = {nullptr, nullptr, &yearLow, &yearHigh};
    p = ReadCells(p, year, 4);
    p = After(p, "bgcolor=white");
    if (!p)
        return kPageCellMarkerErr;
    tick->yearLow = yearLow;
    tick->yearHigh = yearHigh;
    // The page's order of these three cells differs from the numbering of the fields, so the order
    // of this array matters.
    UInt32* volumes[] = {&ext->volume3, &ext->volume1, &ext->volume2};
    for (UInt32* volume : volumes) {
        p = NextCell(p);
        if (!p)
            return kPageCellMarkerErr;
        *volume = ParseVolume(p);
    }
    p = NextCell(p);
    if (!p)
        return kPageCellMarkerErr;
    long pe = 0;
    // ParseInteger stops at the first character that is not a digit, so 23.7 is stored as 23.
    const char* digit = FirstDigit(p);
    if (digit)
        ParseInteger(digit, &pe);
    ext->PE = float(pe);
    p = NextCell(p);
    if (!p)
        return kPageCellMarkerErr;
    // The cell is in millions: 1500 becomes 1.5 billion.
    ext->marketCap = NumberFrom(p) * 1000000.0f;
    return ReadFRTTradeTime(p, tick);
}

// ---- Types 9 and 10: the fast real-time and fund pages -----------------------------

namespace {

void StoreBigChartsName(const char* page, const char* symbol, ExtendedTickRec* extended)
{
    if (!extended || extended->fullName[0])
        return;
    StoreName(extended, After(After(page, "<TABLE BGCOLOR=\"#EEEEEE\""), "nbsp;<B>"), "</B>", symbol);
}

// A change after "<B>": "UNC" is 0; else the number (after "<NOBR>" when
// one follows) with its written fraction.
float ReadBigChartsChange(const char* p)
{
    if (std::strncmp(p, "UNC", 3) == 0)
        return 0;
    const char* value = p;
    if (std::strncmp(value, "<NOBR>", 6) == 0)
        value += 6;
    float change = NumberFrom(value);
    // The fraction has a sign only when '-' stands right before its "<SUP>"; it is then the whole
    // change, as in -1/4. Otherwise it follows the whole number's sign: -2 with 1/4 is -2.25, 2
    // with 1/4 is 2.25. The '-' test covers "-0", whose value alone shows no sign.
    const float fraction = FreeRealTimeGetFractionalValue(value);
    if (fraction < 0)
        change = fraction;
    else if (change < 0 || (value[0] == '-' && change == 0))
        change -= fraction;
    else
        change += fraction;
    return change;
}

// M/D/Y after p, at 16:00; 0 when missing.
UInt32 ReadDate(const char* p)
{
    const char* digit = FirstDigit(p);
    int month = 0, day = 0, year = 0;
    if (!digit || !ScanInt(digit, &month) || *digit != '/')
        return 0;
    ++digit;
    if (!ScanInt(digit, &day) || *digit != '/')
        return 0;
    ++digit;
    if (!ScanInt(digit, &year))
        return 0;
    // Two-digit years turn at 50: 07 is 2007, 49 is 2049, 50 is 1950 and 98 is 1998.
    if (year < 100)
        year += year < 50 ? 2000 : 1900;
    return SecondsOfDate(year, month, day, 16);
}

}  // namespace

// The stamp comes in one of two forms, a time of day behind "Data as of" or a date behind "Close
// on". The labels from "Last:" to the year range are then searched strictly in page order, each
// behind the value before it.
short ParseBigChartsFastPage(const char* page, const char* symbol, GenericTickRec* tick, ExtendedTickRec* extended)
{
    StartTick(tick, symbol, false);
    if (!symbol[0] || !Find(page, symbol))
        return kPageSymbolErr;
    StoreBigChartsName(page, symbol, extended);
    const char* p = nullptr;
    if (const char* asOf = After(page, "Data as of")) {
        const char* digit = FirstDigit(asOf);
        // Steps over the date to the blank behind it; only the time is read, and it is placed on
        // the local day.
        const char* blank = digit ? std::strchr(digit, ' ') : nullptr;
        int64_t hour = 0, minute = 0, second = 0;
        const char* c = blank;
        if (!c || !ScanClock(c, &hour, &minute, &second))
            return kPageTradeTimeErr;
        const char* next = std::strchr(c, ' ');
        if (next && (next[1] == 'p' || next[1] == 'P'))
            hour = AfternoonClockHour(hour);
        const int64_t clock = ClockSeconds(hour, minute, second);
        if (clock < 0)
            return kPageTradeTimeErr;
        tick->time = LocalMidnight() + UInt32(clock);
        p = c;
    } else if (const char* close = After(page, "Close on")) {
        tick->time = ReadDate(close);
        p = close;
    } else {
        return kPageBigChartsTimeErr;
    }
    const char* last = After(After(p, "Last:"), "<B>");
    if (!last)
        return kPageFirstMarkerErr;
    tick->price = NumberFrom(last);
    if (tick->price > 1900000.0f) {
        // A run-away price: read once more from there.
        last = After(After(last, "Last:"), "<B>");
        if (!last)
            return kPageFirstMarkerErr;
        tick->price = NumberFrom(last);
        if (tick->price > 1900000.0f)
            return kPageBigChartsPriceErr;
    }
    // Searched from last, which has moved on if the price was read a second time, so the change
    // belongs to the price that was kept.
    p = After(After(last, "Change:"), "<B>");
    if (!p)
        return kPageCellMarkerErr;
    tick->dayChange = ReadBigChartsChange(p);
    p = After(After(p, "Open:"), "<B>");
    if (!p)
        return kPageCellMarkerErr;
    // Without an open, the price before the change stands in: 20.50 with a change of -0.25 gives
    // 20.75.
    tick->dayOpen = std::strncmp(p, "n/a", 3) == 0 ? tick->price - tick->dayChange : NumberFrom(p);
    const char* labels[] = {"High:", "Low:"};
    float* fields[] = {&tick->dayHigh, &tick->dayLow};
    for (int i = 0; i < 2; ++i) {
        p = After(After(p, labels[i]), "<B>");
        if (!p)
            return kPageCellMarkerErr;
        *fields[i] = NumberFrom(p);
    }
    p = After(After(p, "Volume:"), "<B>");
    if (!p)
        return kPageCellMarkerErr;
    tick->volume = std::strncmp(p, "n/a", 3) == 0 ? 0 : ParseVolume(p);
    p = After(After(p, "52 Wk Range:"), "<B>");
    if (!p)
        return kPageCellMarkerErr;
    tick->yearLow = NumberFrom(p);
    // The high has no label of its own; it is the next bold text after the low.
    p = After(p, "<B>");
    if (!p)
        return kPageCellMarkerErr;
    tick->yearHigh = NumberFrom(p);
    return 0;
}

short ParseBigChartsFundPage(const char* page, const char* symbol, GenericTickRec* tick, ExtendedTickRec* extended)
{
    StartTick(tick, symbol, false);
    if (!symbol[0] || !Find(page, symbol))
        return kPageSymbolErr;
    StoreBigChartsName(page, symbol, extended);
    // The second of two dates is the fund's own.
    const char* date = nullptr;
    // "Close on" is tried first and "Data as of" only when it is missing. The break keeps the two
    // kinds from being mixed, and a page with a single date uses that one.
    for (const char* marker : {"Close on", "Data as of"}) {
        if (const char* first = After(page, marker)) {
            const char* second = After(first, marker);
            date = second ? second : first;
            break;
        }
    }
    if (!date)
        return kPageSymbolErr;
    tick->time = ReadDate(date);
    const char* p = After(After(page, "NAV"), "><B>");
    if (!p)
        return kPageFirstMarkerErr;
    tick->price = NumberFrom(p);
    p = After(p, "><B>");
    if (!p)
        return kPageFundChangeErr;
    tick->dayChange = ReadBigChartsChange(p);
    // No open is read from a fund page, so the value before the change is used. The day's high and
    // low are not written here.
    tick->dayOpen = tick->price - tick->dayChange;
    p = After(After(p, "52 Wk Range:"), "<B>");
    if (!p)
        return kPageFundRangeErr;
    tick->yearLow = NumberFrom(p);
    p = After(p, "<B>");
    if (!p)
        return kPageFundRangeErr;
    tick->yearHigh = NumberFrom(p);
    return 0;
}

// ---- Slots and start-up ---------------------------------------------------------------

short FutureSourceDelayedParseProc(IORec* slot)
{
    return ParseSlot<ParseFutureSourcePage>(slot);
}
short YahooDelayedDetailedParseProc(IORec* slot)
{
    return ParseSlot<ParseYahooDetailedPage>(slot);
}
short FreeRealTimeDelayedOptionParseProc(IORec* slot)
{
    return ParseSlot<ParseFreeRealTimeOptionPage>(slot);
}
short BigChartsFastRealTimeParseProc(IORec* slot)
{
    return ParseSlot<ParseBigChartsFastPage>(slot);
}
short BigChartsFundFastRealTimeParseProc(IORec* slot)
{
    return ParseSlot<ParseBigChartsFundPage>(slot);
}
short FreeRealTimeDelayedParseProc(IORec* slot)
{
    return ParseSlot<ParseFreeRealTimeStockPage>(slot);
}

// Ties each tick type to its slot parser. The types must match the pages their requests fetch,
// since a parser given another page finds none of its markers in the expected order.
void InstallQuotePageParsers()
{
    SetQuoteParseProc(kYahooDelayedDetailedTickType, YahooDelayedDetailedParseProc);
    SetQuoteParseProc(kFutureSourceDelayedTickType, FutureSourceDelayedParseProc);
    SetQuoteParseProc(kFreeRealTimeDelayedOptionTickType, FreeRealTimeDelayedOptionParseProc);
    SetQuoteParseProc(kBigChartsFastRealTimeTickType, BigChartsFastRealTimeParseProc);
    SetQuoteParseProc(kBigChartsFundFastRealTimeTickType, BigChartsFundFastRealTimeParseProc);
    SetQuoteParseProc(kExtendedQuoteTickType, FreeRealTimeDelayedParseProc);
}
