// Number, price, volume and month readers shared by every page parser, and
// the batched CSV quote parser of tick types 2 and 3.
#include "engine/QuoteParsers.h"

#include "engine/DownloadQueue.h"
#include "engine/MarketClock.h"
#include "engine/QuoteRequest.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "N/A" and its relatives ("NA", "N/A&nbsp;"): a missing value. Text[2] is
// read only when the text is that long.
bool IsNotAvailable(const char* text)
{
    return text[0] == 'N' && text[1] != 0 && text[2] == 'A';
}

}  // namespace

float ParsePrice(const char* text)
{
    if (!text || IsNotAvailable(text))
        return 0.0f;
    char buffer[kParsePriceBufferSize];
    size_t n = 0;
    bool sawPoint = false;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == '<' || c == '(' || c == '&')
            break;
        if (sawPoint && !IsDigit(c))
            break;
        if (IsDigit(c) || c == '-' || c == '.') {
            if (c == '.')
                sawPoint = true;
            if (n + 1 >= sizeof buffer)
                break;  // an overlong run is cut where the buffer ends
            buffer[n++] = c;
        }
    }
    // Locale-independent: a page's decimal point is always '.'.
    double value = 0.0;
    const auto result = std::from_chars(buffer, buffer + n, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return 0.0f;
    return float(value);
}

UInt32 ParseVolume(const char* text)
{
    if (!text || IsNotAvailable(text))
        return 0;
    unsigned long long value = 0;
    size_t digits = 0;
    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c == '<' || c == '\r' || c == '\n' || c == '=' || c == '&' || c == '"')
            break;
        if (!IsDigit(c))
            continue;
        if (++digits >= kParseVolumeBufferSize)
            break;
        value = value * 10 + unsigned(c - '0');
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return UInt32(value);
}

short ParseInteger(const char* text, long* value)
{
    long result = 0;
    short count = 0;
    bool overflow = false;
    if (text) {
        for (const char* p = text; IsDigit(*p); ++p) {
            if (count < SHRT_MAX)
                ++count;
            if (count > kParseIntegerMaxDigits || result > (LONG_MAX - (*p - '0')) / 10)
                overflow = true;
            else
                result = result * 10 + (*p - '0');
        }
    }
    if (value)
        *value = overflow ? LONG_MAX : result;
    return count;
}

short ParseMonthString(const char* text)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!text)
        return 0;
    for (short i = 0; i < 12; ++i)
        if (std::strncmp(text, kMonths[i], 3) == 0)
            return short(i + 1);
    return 0;
}

void PrettyName(char* name)
{
    if (!name || !name[0])
        return;
    for (char* p = name + 1; *p; ++p) {
        const char before = p[-1];
        if (*p >= 'A' && *p <= 'Z' && before != ' ' && before != '&' && before != '-')
            *p = char(*p - 'A' + 'a');
    }
}

float FreeRealTimeGetFractionalValue(const char* text)
{
    if (!text)
        return 0.0f;
    const char* end = std::strstr(text, "</NOBR>");
    const char* sup = std::strstr(text, "<SUP>");
    if (!end || !sup || sup >= end)
        return 0.0f;
    const float sign = (sup > text && sup[-1] == '-') ? -1.0f : 1.0f;
    long numerator = 0;
    const char* afterNumerator = sup + 5 + ParseInteger(sup + 5, &numerator);
    const char* sub = std::strstr(afterNumerator, "<SUB>");
    if (!sub || sub >= end)
        return 0.0f;
    long denominator = 0;
    ParseInteger(sub + 5, &denominator);
    if (denominator == 0)
        return 0.0f;  // "3/0" is no value, not infinity
    return float(numerator) / float(denominator) * sign;
}

// ---- The batched CSV quote parser -----------------------------------------
//
// A line of the answer: "SYM","Name","3/15/2007","1:05pm",l9,c6,b1,a3,o,
// "low - high",g,h,"low - high",v,"c8"[,d]
// Numbers are read within their own field, so a whole number never runs
// into the next one; quoted fields end at their closing quote, so a comma in
// a company name does not shift the fields after it.

namespace {

// The newest quote time the previous successful parse saw, and the
// computer's clock when it first saw it. One pair serves every batch.
UInt32 sLastTime = 0;
UInt32 sLastSecs = 0;

constexpr UInt32 kFutureQuoteLimit = 14400;        // 4 hours ahead of the exchange clock
constexpr UInt32 kYesterdayWindowStart = 27000;    // 07:30:00
constexpr UInt32 kYesterdayWindowEnd = 35400;      // 09:50:00
constexpr float kNoDayChange = -10000.0f;

// One field of a line: [begin, end).
struct Field {
    const char* begin;
    const char* end;
};

// Walks the fields of one line, which ends at `lineEnd` (its LF).
class LineReader {
public:
    LineReader(const char* afterSymbol, const char* lineEnd) : fAt(afterSymbol), fEnd(lineEnd) {}

    // A number: after the next comma up to the one after it (or the line's
    // end). False when there is no comma before the line's end.
    bool Number(Field* field)
    {
        const char* comma = Find(fAt, ',');
        if (!comma)
            return false;
        const char* begin = comma + 1;
        const char* next = Find(begin, ',');
        field->begin = begin;
        field->end = next ? next : fEnd;
        fAt = field->end;
        return true;
    }

    // A quoted field: 2 characters after the next comma up to its closing
    // quote. False when the comma or the quote is missing from the line.
    bool Quoted(Field* field)
    {
        const char* comma = Find(fAt, ',');
        if (!comma || comma + 2 > fEnd)
            return false;
        const char* begin = comma + 2;
        const char* close = Find(begin, '"');
        if (!close)
            return false;
        field->begin = begin;
        field->end = close;
        fAt = close + 1;
        return true;
    }

private:
    const char* Find(const char* from, char c) const
    {
        if (from >= fEnd)
            return nullptr;
        const void* hit = std::memchr(from, c, size_t(fEnd - from));
        return static_cast<const char*>(hit);
    }

    const char* fAt;
    const char* fEnd;
};

// The field as a NUL-terminated text of at most size - 1 characters.
void CopyField(const Field& field, char* text, size_t size)
{
    const size_t n = std::min(size - 1, size_t(field.end - field.begin));
    std::memcpy(text, field.begin, n);
    text[n] = 0;
}

float PriceOf(const Field& field)
{
    char text[64];
    CopyField(field, text, sizeof text);
    return ParsePrice(text);
}

// "low - high": the low at the field's start, the high 2 characters after
// the first '-' that follows it.
void RangeOf(const Field& field, float* low, float* high)
{
    char text[64];
    CopyField(field, text, sizeof text);
    *low = ParsePrice(text);
    const char* dash = text[0] ? std::strchr(text + 1, '-') : nullptr;
    *high = (dash && size_t(dash - text) + 2 <= std::strlen(text)) ? ParsePrice(dash + 2) : 0.0f;
}

// The quote time of fields 3 (M/D/YYYY) and 4 (h:mm followed by am or pm);
// false when the line's time lies too far ahead to be believed.
bool QuoteTime(const Field& dateField, const Field& timeField, UInt32* time)
{
    char dateText[32];
    char timeText[32];
    CopyField(dateField, dateText, sizeof dateText);
    CopyField(timeField, timeText, sizeof timeText);

    long hour = 0;
    ParseInteger(timeText, &hour);
    if (hour == 0) {  // N/A, or no time given
        *time = g.now;
        return true;
    }
    long minute = 0;
    if (const char* colon = std::strchr(timeText, ':'))
        ParseInteger(colon + 1, &minute);
    const size_t timeLength = std::strlen(timeText);
    if (timeLength >= 2 && timeText[timeLength - 2] == 'P' && hour < 12)
        hour += 12;

    DateTimeRec date{};
    SecondsToDate(g.now, &date);
    long month = 0, day = 0, year = 0;
    const char* p = dateText;
    p += ParseInteger(p, &month);
    if (*p == '/')
        p += 1 + ParseInteger(p + 1, &day);
    if (*p == '/')
        ParseInteger(p + 1, &year);
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1904 && year <= 2040) {
        date.year = short(year);
        date.month = short(month);
        date.day = short(day);
    }
    date.hour = short(std::min(hour, 99L));
    date.minute = short(std::min(minute, 99L));
    date.second = 0;
    UInt32 t = DateToSeconds(&date);

    if (uint64_t(t) > uint64_t(g.now) + kFutureQuoteLimit)
        return false;
    const UInt32 timeOfDay = g.now % kSecondsPerDay;
    if (t / kSecondsPerDay < g.now / kSecondsPerDay && timeOfDay > kYesterdayWindowStart &&
        timeOfDay < kYesterdayWindowEnd)
        t += kSecondsPerDay;  // yesterday's last trade is today's quote until just after the open
    *time = t;
    return true;
}

// The line of `symbol`: where its quoted symbol starts a line. Sets *lineEnd
// to the line's LF, NULL when the line has not arrived whole yet.
const char* FindSymbolLine(std::string_view answer, const char* symbol, const char** lineEnd)
{
    char needle[kSymbolFieldSize + 3];
    const size_t length = strnlen(symbol, kMaxSymbolLength);
    needle[0] = '"';
    std::memcpy(needle + 1, symbol, length);
    needle[length + 1] = '"';
    const std::string_view quoted(needle, length + 2);
    for (size_t at = answer.find(quoted); at != std::string_view::npos; at = answer.find(quoted, at + 1)) {
        if (at != 0 && answer[at - 1] != '\n')
            continue;  // a quoted name or range that happens to read like the symbol
        const size_t lf = answer.find('\n', at);
        *lineEnd = lf == std::string_view::npos ? nullptr : answer.data() + lf;
        return answer.data() + at;
    }
    *lineEnd = nullptr;
    return nullptr;
}

// Fills tick from the line; false when the line has too few fields or its
// time cannot be believed.
bool ReadQuoteLine(const char* line, const char* lineEnd, size_t symbolLength, GenericTickRec* tick)
{
    LineReader reader(line + symbolLength + 2, lineEnd);
    Field name, date, time, afterHoursPrice, change, bid, ask, open, dayRange, low, high, yearRange, volume,
        afterHoursChange;
    if (!reader.Quoted(&name) || !reader.Quoted(&date) || !reader.Quoted(&time) ||
        !reader.Number(&afterHoursPrice) || !reader.Number(&change) || !reader.Number(&bid) ||
        !reader.Number(&ask) || !reader.Number(&open) || !reader.Quoted(&dayRange) || !reader.Number(&low) ||
        !reader.Number(&high) || !reader.Quoted(&yearRange) || !reader.Number(&volume) ||
        !reader.Quoted(&afterHoursChange))
        return false;

    UInt32 quoteTime = 0;
    if (!QuoteTime(date, time, &quoteTime))
        return false;
    tick->time = quoteTime;

    CopyField(name, tick->fullName, sizeof tick->fullName);
    PrettyName(tick->fullName);

    tick->afterHoursPrice = PriceOf(afterHoursPrice);
    float dayChange = PriceOf(change);
    if (dayChange < kNoDayChange)
        dayChange = 0.0f;
    tick->bid = PriceOf(bid);
    tick->ask = PriceOf(ask);
    tick->dayOpen = PriceOf(open);
    float dayLow = 0, dayHigh = 0, yearLow = 0, yearHigh = 0;
    RangeOf(dayRange, &dayLow, &dayHigh);
    const float lowField = PriceOf(low);
    if (lowField > 0.01f && lowField < dayLow)
        dayLow = lowField;
    const float highField = PriceOf(high);
    if (highField > dayHigh)
        dayHigh = highField;
    tick->dayLow = dayLow;
    tick->dayHigh = dayHigh;
    RangeOf(yearRange, &yearLow, &yearHigh);
    tick->yearLow = yearLow;
    tick->yearHigh = yearHigh;
    {
        char text[kParseVolumeBufferSize];
        CopyField(volume, text, sizeof text);
        tick->volume = ParseVolume(text);
    }
    tick->afterHoursChange = PriceOf(afterHoursChange);
    Field dividend;
    tick->dividend = reader.Number(&dividend) ? PriceOf(dividend) : 0.0f;  // type 2 has none

    // Regular hours: take the after-hours move out again.
    tick->price = tick->afterHoursPrice - tick->afterHoursChange;
    tick->dayChange = dayChange - tick->afterHoursChange;
    return true;
}

}  // namespace

void ResetYahooRealTimeParseState()
{
    sLastTime = 0;
    sLastSecs = 0;
}

short YahooRealTimeParseProc(IORec* slot)
{
    if (!slot || !slot->request.quoteRequest)
        return 1;
    QuoteRequestRec* request = slot->request.quoteRequest;
    if (request->ticks)
        std::memset(request->ticks, 0, sizeof(GenericTickRec) * request->capacity);
    request->tickCount = 0;

    const UInt32 length = std::min<UInt32>(slot->bytesRead, kSlotBufferSize - 1);
    slot->buffer[length] = 0;
    for (UInt32 i = 0; i < length; ++i)
        if (slot->buffer[i] >= 'a' && slot->buffer[i] <= 'z')
            slot->buffer[i] = char(slot->buffer[i] - 'a' + 'A');
    const std::string_view answer(slot->buffer, length);

    bool everyLineArrived = true;
    const UInt32 symbols = std::min(request->symbolCount, request->capacity);
    for (UInt32 s = 0; s < symbols; ++s) {
        const char* symbol = request->symbols[s];
        const char* lineEnd = nullptr;
        const char* line = FindSymbolLine(answer, symbol, &lineEnd);
        if (!line || !lineEnd) {
            everyLineArrived = false;
            continue;
        }
        GenericTickRec* tick = &request->ticks[request->tickCount];
        std::memset(tick, 0, sizeof *tick);
        if (!ReadQuoteLine(line, lineEnd, strnlen(symbol, kMaxSymbolLength), tick)) {
            std::memset(tick, 0, sizeof *tick);
            continue;
        }
        std::memcpy(tick->symbol, symbol, kMaxSymbolLength);
        tick->symbol[kMaxSymbolLength] = 0;
        request->tickCount += 1;
    }

    if (request->tickCount == 0 || (!slot->finalParse && !everyLineArrived)) {
        request->tickCount = 0;
        return 1;
    }

    // Sub-minute stamp: the service gives minutes; a repeated minute gets the
    // seconds elapsed since it was first seen.
    UInt32 newest = 0;
    for (UInt32 t = 0; t < request->tickCount; ++t)
        newest = std::max(newest, request->ticks[t].time);
    const UInt32 clock = GetLocalClockSeconds();
    UInt32 seconds = 0;
    if (newest == sLastTime) {
        seconds = std::min<UInt32>(59, clock - sLastSecs);
    } else {
        sLastTime = newest;
        sLastSecs = clock;
    }
    slot->request.secondsOffset = seconds;
    for (UInt32 t = 0; t < request->tickCount; ++t)
        if (request->ticks[t].time == newest)
            request->ticks[t].time += seconds;
    return 0;
}
