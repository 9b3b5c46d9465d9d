// Number, price, volume and month readers shared by every page parser, and
// the batched CSV quote parser of tick types 2 and 3.
#include "engine/QuoteParsers.h"

#include "engine/DownloadQueue.h"
#include "engine/MarketClock.h"
#include "engine/QuoteRequest.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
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
// Each symbol's line is found in one pass over the answer, so the cost per
// byte does not grow with the batch. Fields are read strictly: a quoted
// field must start with its quote and end at one, a number must be a number
// (or N/A, either of them possibly in quotes) and fill its field, and nothing may follow the last field. An
// unquoted number with a thousands comma shifts every later field, and
// that is caught here rather than read as wrong prices.

namespace {

// The newest quote time the previous parse saw, and the computer's clock
// when it first saw it. One pair serves every batch.
UInt32 sLastTime = 0;
UInt32 sLastSecs = 0;

constexpr UInt32 kFutureQuoteLimit = 14400;        // 4 hours ahead of the exchange clock
constexpr UInt32 kYesterdayWindowStart = 27000;    // 07:30:00
constexpr UInt32 kYesterdayWindowEnd = 35400;      // 09:50:00
constexpr float kNoDayChange = -10000.0f;
constexpr UInt32 kRefusedLinesLogged = 64;  // a batch holds at most 50 symbols

// One field of a line: [begin, end).
struct Field {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool quoted = false;  // in quotes: a thousands comma cannot shift the fields
};

void Trim(Field* f)
{
    while (f->begin < f->end && *f->begin == ' ')
        ++f->begin;
    while (f->end > f->begin && f->end[-1] == ' ')
        --f->end;
}

bool IsNotAvailableField(const Field& f)
{
    return f.end - f.begin >= 3 && f.begin[0] == 'N' && f.begin[2] == 'A';
}

enum class NumberKind { Signed, Price, Volume };

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A number that fills its field: N/A (read as 0), or an optional sign,
// digits and at most one decimal point. Prices and volumes have no minus
// sign, volumes no point. False for anything else. The value is the one
// ParsePrice gives for the same text: the digits as an exact integer over
// an exact power of ten is correctly rounded, as the decimal conversion is.
bool ReadNumber(Field f, NumberKind kind, double* value)
{
    Trim(&f);
    *value = 0.0;
    if (f.begin == f.end)
        return false;
    if (IsNotAvailableField(f))
        return true;
    const char* p = f.begin;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        if (negative && kind != NumberKind::Signed)
            return false;
        if (kind == NumberKind::Volume)
            return false;
        ++p;
    }
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;  // digits after the point; -1 before it
    for (; p < f.end; ++p) {
        const char c = *p;
        if (IsDigit(c)) {
            if (digits < 19)
                mantissa = mantissa * 10 + uint64_t(c - '0');
            ++digits;
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0 && kind != NumberKind::Volume) {
            fraction = 0;
        } else if (c == ',' && f.quoted && fraction < 0 && digits > 0) {
            // "1,234,567" in quotes: the grouping of the whole part.
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    if (kind == NumberKind::Volume) {
        *value = digits > 10 ? double(UINT32_MAX) : std::min<double>(double(mantissa), double(UINT32_MAX));
        return true;
    }
    const int scale = fraction < 0 ? 0 : fraction;
    if (digits <= 15 && scale < int(std::size(kPowersOfTen))) {
        *value = double(mantissa) / kPowersOfTen[scale];
    } else {
        char text[kParsePriceBufferSize];
        const size_t n = std::min(sizeof text - 1, size_t(f.end - f.begin));
        std::memcpy(text, f.begin, n);
        text[n] = 0;
        *value = std::fabs(double(ParsePrice(text)));
    }
    if (negative)
        *value = -*value;
    return true;
}

// The shape nearly every number of an answer has, read in the pass that
// finds its end: a sign where the kind takes one, at least one digit, and a
// point followed by digits where it takes one; at most 15 digits in all
// (10 for a volume). Stops at the first character that does not fit and
// returns it, NULL when the text does not start so. For these shapes the
// value is the one ReadNumber gives (the same exact integer over the same
// power of ten); every other text is left to it. The text must end in a
// character that is not a digit (a field's comma or quote, the line's CR
// or LF, the buffer's NUL). Inlined: each caller reads one kind, and the
// call was a third of its cost.
[[gnu::always_inline]] inline const char* ScanPlainNumber(const char* p, NumberKind kind, double* value,
                                                         bool* sawPoint = nullptr)
{
    bool negative = false;
    if (kind != NumberKind::Volume && (*p == '+' || (*p == '-' && kind == NumberKind::Signed))) {
        negative = *p == '-';
        ++p;
    }
    const char* whole = p;
    uint64_t mantissa = 0;
    for (unsigned digit; (digit = unsigned(static_cast<unsigned char>(*p)) - '0') <= 9; ++p)
        mantissa = mantissa * 10 + digit;
    const ptrdiff_t wholeDigits = p - whole;
    ptrdiff_t scale = 0;
    if (*p == '.' && kind != NumberKind::Volume) {
        const char* fraction = ++p;
        for (unsigned digit; (digit = unsigned(static_cast<unsigned char>(*p)) - '0') <= 9; ++p)
            mantissa = mantissa * 10 + digit;
        scale = p - fraction;
        if (scale == 0)
            return nullptr;
    }
    if (sawPoint)
        *sawPoint = scale > 0;
    const ptrdiff_t digits = wholeDigits + scale;
    if (wholeDigits == 0 || digits > (kind == NumberKind::Volume ? 10 : 15))
        return nullptr;
    if (kind == NumberKind::Volume) {
        *value = std::min<double>(double(mantissa), double(UINT32_MAX));
        return p;
    }
    const double v = double(mantissa) / kPowersOfTen[scale];
    *value = negative ? -v : v;
    return p;
}

bool Price(const Field& field, float* value)
{
    double v;
    if (!ReadNumber(field, NumberKind::Price, &v))
        return false;
    *value = float(v);
    return true;
}

// "low - high": two prices (or N/A) around the first '-' after the first
// character.
bool Range(const Field& field, float* low, float* high)
{
    if (field.end - field.begin < 1)
        return false;
    {
        // "93.80 - 96.00": the low holds no '-', so its dash is the first;
        // the field's closing quote ends the high.
        double l = 0, h = 0;
        const char* p = ScanPlainNumber(field.begin, NumberKind::Price, &l);
        if (p && p[0] == ' ' && p[1] == '-' && p[2] == ' ' &&
            ScanPlainNumber(p + 3, NumberKind::Price, &h) == field.end) {
            *low = float(l);
            *high = float(h);
            return true;
        }
    }
    const void* dash = std::memchr(field.begin + 1, '-', size_t(field.end - field.begin - 1));
    if (!dash)
        return false;
    const char* d = static_cast<const char*>(dash);
    return Price({field.begin, d}, low) && Price({d + 1, field.end}, high);
}

// Walks the fields of one line, [fAt, fEnd): fAt sits on the comma before
// the next field.
class LineReader {
public:
    LineReader(const char* afterSymbol, const char* lineEnd) : fAt(afterSymbol), fEnd(lineEnd) {}

    bool Quoted(Field* field)
    {
        if (fAt + 1 >= fEnd || fAt[0] != ',' || fAt[1] != '"')
            return false;
        const char* begin = fAt + 2;
        const void* close = begin < fEnd ? std::memchr(begin, '"', size_t(fEnd - begin)) : nullptr;
        if (!close)
            return false;
        field->begin = begin;
        field->end = static_cast<const char*>(close);
        field->quoted = true;
        fAt = field->end + 1;
        return fAt == fEnd || *fAt == ',';
    }

    // A number field; real answers quote some of them ("+0.06"), which
    // reads as the number inside.
    bool Number(Field* field)
    {
        if (fAt >= fEnd || fAt[0] != ',')
            return false;
        if (fAt + 1 < fEnd && fAt[1] == '"')
            return Quoted(field);
        const char* begin = fAt + 1;
        const void* comma = begin < fEnd ? std::memchr(begin, ',', size_t(fEnd - begin)) : nullptr;
        field->begin = begin;
        field->end = comma ? static_cast<const char*>(comma) : fEnd;
        fAt = field->end;
        return true;
    }

    // A number field read as its value: the plain shape straight off the
    // line, anything else through the field and ReadNumber.
    [[gnu::always_inline]] bool Value(NumberKind kind, double* value)
    {
        if (fAt < fEnd && fAt[0] == ',' && fAt[1] != '"') {
            // The character at fEnd is the line's CR or LF, which ends any
            // number: the scan cannot run past the line.
            const char* after = ScanPlainNumber(fAt + 1, kind, value);
            if (after && (after == fEnd || *after == ',')) {
                fAt = after;
                return true;
            }
        }
        Field field;
        return Number(&field) && ReadNumber(field, kind, value);
    }

    [[gnu::always_inline]] bool Price(float* value)
    {
        double v;
        if (!Value(NumberKind::Price, &v))
            return false;
        *value = float(v);
        return true;
    }

    // A quoted range field read as its two prices: "93.80 - 96.00" straight
    // off the line (its closing quote is the first, as no character before
    // it is one), anything else through the field and Range.
    bool QuotedRange(float* low, float* high)
    {
        if (fAt + 1 < fEnd && fAt[0] == ',' && fAt[1] == '"') {
            double l = 0, h = 0;
            const char* p = ScanPlainNumber(fAt + 2, NumberKind::Price, &l);
            if (p && p[0] == ' ' && p[1] == '-' && p[2] == ' ') {
                const char* close = ScanPlainNumber(p + 3, NumberKind::Price, &h);
                if (close && *close == '"' && (close + 1 == fEnd || close[1] == ',')) {
                    fAt = close + 1;
                    *low = float(l);
                    *high = float(h);
                    return true;
                }
            }
        }
        Field field;
        return Quoted(&field) && Range(field, low, high);
    }

    bool AtEnd() const { return fAt == fEnd; }

private:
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

// CopyField and then PrettyName, in one loop: the name is copied as it
// stands, with a capital that does not start a word (after a blank, '&' or
// '-') lowered, up to its first NUL.
void CopyPrettyName(const Field& field, char* name, size_t size)
{
    const size_t n = std::min(size - 1, size_t(field.end - field.begin));
    const char* from = field.begin;
    const void* nul = std::memchr(from, 0, n);
    const size_t text = nul ? size_t(static_cast<const char*>(nul) - from) : n;
    // Eight characters at a time and no branch per character: whether a
    // letter follows a blank is as good as random, and the branches were a
    // sixth of the parse. In each byte's high bit: whether it is a capital,
    // and whether the byte before it ends a word; no sum carries into the
    // next byte.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x80 * kOnes, kLow7 = 0x7F * kOnes;
    const auto zeroBytes = [](uint64_t t) { return ~(((t & kLow7) + kLow7) | t) & kHigh; };
    uint64_t before = 0x80;  // the first character starts a word
    size_t i = 0;
    for (; i + 8 <= text; i += 8) {
        uint64_t x;
        std::memcpy(&x, from + i, 8);
        const uint64_t ends =
            zeroBytes(x ^ (' ' * kOnes)) | zeroBytes(x ^ ('&' * kOnes)) | zeroBytes(x ^ ('-' * kOnes));
        const uint64_t afterEnd = (ends << 8) | before;
        before = ends >> 56;
        const uint64_t low7 = x & kLow7;
        const uint64_t capital = (low7 + (0x80 - 'A') * kOnes) & ~(low7 + (0x80 - 'Z' - 1) * kOnes) & ~x & kHigh;
        x |= (capital & ~afterEnd) >> 2;  // 0x80 >> 2 is the case bit 0x20
        std::memcpy(name + i, &x, 8);
    }
    constexpr uint64_t kWordStarts = (1ull << ' ') | (1ull << '&') | (1ull << '-');
    unsigned startsWord = before ? 1 : 0;
    for (; i < text; ++i) {
        const unsigned c = static_cast<unsigned char>(from[i]);
        const unsigned capital = c - 'A' < 26u;
        name[i] = char(c + ((capital & ~startsWord & 1u) << 5));
        startsWord = unsigned(c < 64) & unsigned(kWordStarts >> (c & 63));
    }
    std::memcpy(name + text, from + text, n - text);  // past a NUL, as copied
    name[n] = 0;
}

// What one parse knows of the exchange clock's day, worked out once.
struct ParseDay {
    UInt32 now;
    UInt32 todayMidnight;
    // The last date text seen and its midnight: the lines of one answer
    // share their date.
    char lastDate[16] = {};
    size_t lastDateLength = 0;
    UInt32 lastMidnight = 0;

    explicit ParseDay(UInt32 clock) : now(clock), todayMidnight(clock - clock % kSecondsPerDay) {}

    UInt32 Midnight(const Field& dateField)
    {
        const size_t length = size_t(dateField.end - dateField.begin);
        if (length == lastDateLength && length < sizeof lastDate &&
            std::memcmp(lastDate, dateField.begin, length) == 0)
            return lastMidnight;
        long month = 0, day = 0, year = 0;
        char text[32];
        CopyField(dateField, text, sizeof text);
        const char* p = text;
        p += ParseInteger(p, &month);
        if (*p == '/')
            p += 1 + ParseInteger(p + 1, &day);
        if (*p == '/')
            ParseInteger(p + 1, &year);
        UInt32 midnight = todayMidnight;
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1904 && year <= 2040)
            midnight = SecondsOfDate(year, month, day);
        if (length < sizeof lastDate) {
            std::memcpy(lastDate, dateField.begin, length);
            lastDateLength = length;
            lastMidnight = midnight;
        }
        return midnight;
    }
};

// The quote time of fields 3 (M/D/YYYY) and 4 (h:mm followed by am or pm);
// false when the line's time lies too far ahead to be believed.
bool QuoteTime(ParseDay& day, const Field& dateField, const Field& timeField, UInt32* time)
{
    long hour = 0;
    const char* p = timeField.begin;
    while (p < timeField.end && IsDigit(*p) && hour < 1000)
        hour = hour * 10 + (*p++ - '0');
    if (hour == 0) {  // N/A, or no time given
        *time = day.now;
        return true;
    }
    long minute = 0;
    if (const void* colon = std::memchr(timeField.begin, ':', size_t(timeField.end - timeField.begin)))
        for (const char* m = static_cast<const char*>(colon) + 1; m < timeField.end && IsDigit(*m) && minute < 1000; ++m)
            minute = minute * 10 + (*m - '0');
    const size_t timeLength = size_t(timeField.end - timeField.begin);
    if (timeLength >= 2 && timeField.end[-2] == 'P' && hour < 12)
        hour += 12;

    const uint64_t t64 = uint64_t(day.Midnight(dateField)) + uint64_t(std::min(hour, 99L)) * 3600 +
                         uint64_t(std::min(minute, 99L)) * 60;
    if (t64 > uint64_t(day.now) + kFutureQuoteLimit)
        return false;
    UInt32 t = UInt32(t64);
    const UInt32 timeOfDay = day.now % kSecondsPerDay;
    if (t / kSecondsPerDay < day.now / kSecondsPerDay && timeOfDay > kYesterdayWindowStart &&
        timeOfDay < kYesterdayWindowEnd)
        t += kSecondsPerDay;  // yesterday's last trade is today's quote until just after the open
    *time = t;
    return true;
}

enum class LineResult { Read, Refused, Ahead };

// The first number of the after-hours change field ("+0.10 - +0.10%"), as
// ParsePrice reads it: a signed number with a point and its digits is read
// straight off the field, anything else through a copy.
float AfterHoursChange(const Field& field)
{
    double value;
    bool sawPoint = false;
    if (ScanPlainNumber(field.begin, NumberKind::Signed, &value, &sawPoint) && sawPoint)
        return float(value);
    char text[64];
    CopyField(field, text, sizeof text);
    return ParsePrice(text);
}

// Fills tick from the line (its symbol already read); Refused when a field
// does not read as the table says, Ahead when the time cannot be believed.
// The line is read once, front to back: each number as its field is found.
LineResult ReadQuoteLine(ParseDay& day, const char* afterSymbol, const char* lineEnd, GenericTickRec* tick)
{
    if (lineEnd > afterSymbol && lineEnd[-1] == '\r')
        --lineEnd;
    LineReader reader(afterSymbol, lineEnd);
    Field name, date, time, afterHoursChange;
    double dayChange = 0, volumeValue = 0;
    float dayLow = 0, dayHigh = 0, lowField = 0, highField = 0;
    if (!reader.Quoted(&name) || !reader.Quoted(&date) || !reader.Quoted(&time) ||
        !reader.Price(&tick->afterHoursPrice) || !reader.Value(NumberKind::Signed, &dayChange) ||
        !reader.Price(&tick->bid) || !reader.Price(&tick->ask) || !reader.Price(&tick->dayOpen) ||
        !reader.QuotedRange(&dayLow, &dayHigh) || !reader.Price(&lowField) || !reader.Price(&highField) ||
        !reader.QuotedRange(&tick->yearLow, &tick->yearHigh) || !reader.Value(NumberKind::Volume, &volumeValue) ||
        !reader.Quoted(&afterHoursChange))
        return LineResult::Refused;
    // Type 2 has no dividend.
    if (!reader.AtEnd() && (!reader.Price(&tick->dividend) || !reader.AtEnd()))
        return LineResult::Refused;

    UInt32 quoteTime = 0;
    if (!QuoteTime(day, date, time, &quoteTime))
        return LineResult::Ahead;
    tick->time = quoteTime;

    CopyPrettyName(name, tick->fullName, sizeof tick->fullName);
    float change32 = float(dayChange);
    if (change32 < kNoDayChange)
        change32 = 0.0f;
    if (lowField > 0.01f && lowField < dayLow)
        dayLow = lowField;
    if (highField > dayHigh)
        dayHigh = highField;
    tick->dayLow = dayLow;
    tick->dayHigh = dayHigh;
    tick->volume = UInt32(volumeValue);
    tick->afterHoursChange = AfterHoursChange(afterHoursChange);
    // Regular hours: take the after-hours move out again.
    tick->price = tick->afterHoursPrice - tick->afterHoursChange;
    tick->dayChange = change32 - tick->afterHoursChange;
    return LineResult::Read;
}

// The batch's symbols by text, for the one pass over the answer: open
// addressing over twice the batch's capacity.
class SymbolIndex {
public:
    static constexpr UInt32 kSlots = 128;  // a power of two above twice the batch capacity

    explicit SymbolIndex(const char (*symbols)[12], UInt32 count)
    {
        std::fill(std::begin(fSymbol), std::end(fSymbol), -1);
        for (UInt32 s = 0; s < count && s < kSlots / 2; ++s) {
            const size_t length = strnlen(symbols[s], kMaxSymbolLength);
            UInt32 at = Hash(symbols[s], length);
            while (fSymbol[at] >= 0 && !Same(at, symbols[s], length))
                at = (at + 1) & (kSlots - 1);
            if (fSymbol[at] < 0) {
                fSymbol[at] = SInt16(s);
                std::memcpy(fText[at], symbols[s], length);
                fLength[at] = UInt8(length);
            }
            fSlotOf[s] = length ? SInt16(at) : SInt16(-1);
        }
    }

    // The slot of the batch's symbol s, as Find gives it, and its length.
    int SlotOf(const char (*symbols)[12], UInt32 s, size_t* length) const
    {
        if (s < kSlots / 2) {
            const int at = fSlotOf[s];
            *length = at >= 0 ? fLength[at] : 0;
            return at;
        }
        *length = strnlen(symbols[s], kMaxSymbolLength);
        return Find(symbols[s], *length);
    }

    // The slot of a symbol's text, -1 when the batch has none.
    int Find(const char* text, size_t length) const
    {
        if (length == 0 || length > kMaxSymbolLength)
            return -1;
        for (UInt32 at = Hash(text, length);; at = (at + 1) & (kSlots - 1)) {
            if (fSymbol[at] < 0)
                return -1;
            if (Same(at, text, length))
                return int(at);
        }
    }

    // The line found for each slot: its start, and its LF (NULL while the
    // line has not arrived whole).
    const char* line[kSlots] = {};
    const char* lineEnd[kSlots] = {};

private:
    static UInt32 Hash(const char* text, size_t length)
    {
        UInt32 h = 2166136261u;
        for (size_t i = 0; i < length; ++i)
            h = (h ^ UInt8(text[i])) * 16777619u;
        return h & (kSlots - 1);
    }
    bool Same(UInt32 at, const char* text, size_t length) const
    {
        return fLength[at] == length && std::memcmp(fText[at], text, length) == 0;
    }

    SInt16 fSymbol[kSlots];
    SInt16 fSlotOf[kSlots / 2];
    char fText[kSlots][kMaxSymbolLength];
    UInt8 fLength[kSlots] = {};
};

// ASCII letters to capitals, sixteen bytes at a time (eight in the tail):
// this pass touches every byte of every answer, and a byte loop was a fifth
// of the parse.
void UpperCase(char* text, size_t length)
{
    typedef unsigned char Bytes16 __attribute__((vector_size(16)));
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        Bytes16 x;
        std::memcpy(&x, text + i, 16);
        const Bytes16 lower = reinterpret_cast<Bytes16>(x - 'a' < 26);  // all ones where a..z
        x -= lower & 0x20;
        std::memcpy(text + i, &x, 16);
    }
    for (; i + 8 <= length; i += 8) {
        uint64_t x;
        std::memcpy(&x, text + i, 8);
        const uint64_t low7 = x & (0x7F * kOnes);
        const uint64_t atLeastA = low7 + (0x80 - 'a') * kOnes;     // high bit: byte >= 'a'
        const uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit: byte > 'z'
        const uint64_t lower = atLeastA & ~aboveZ & ~x & (0x80 * kOnes);
        x ^= lower >> 2;  // 0x80 >> 2 is the case bit 0x20
        std::memcpy(text + i, &x, 8);
    }
    for (; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        text[i] = char(unsigned(c - 'a') < 26u ? c - ('a' - 'A') : c);
    }
}

// One pass: the first line that starts with each symbol of the batch.
void FindLines(std::string_view answer, SymbolIndex* index)
{
    const char* p = answer.data();
    const char* end = p + answer.size();
    while (p < end) {
        const void* lf = std::memchr(p, '\n', size_t(end - p));
        const char* lineEnd = static_cast<const char*>(lf);
        if (*p == '"') {
            const char* scanEnd = lineEnd ? lineEnd : end;
            const char* limit = std::min(scanEnd, p + 1 + kMaxSymbolLength + 1);
            const void* close = p + 1 < limit ? std::memchr(p + 1, '"', size_t(limit - p - 1)) : nullptr;
            if (close) {
                const char* c = static_cast<const char*>(close);
                const int at = index->Find(p + 1, size_t(c - p - 1));
                if (at >= 0 && !index->line[at]) {
                    index->line[at] = p;
                    index->lineEnd[at] = lineEnd;
                }
            }
        }
        if (!lineEnd)
            break;
        p = lineEnd + 1;
    }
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
    const UInt32 symbols = std::min(request->symbolCount, request->capacity);
    if (request->ticks)
        std::memset(request->ticks, 0, sizeof(GenericTickRec) * std::max(symbols, request->tickCount));
    request->tickCount = 0;
    if (!request->ticks || !request->symbols)
        return 1;

    const UInt32 length = std::min<UInt32>(slot->bytesRead, kSlotBufferSize - 1);
    slot->buffer[length] = 0;
    UpperCase(slot->buffer, length);
    const std::string_view answer(slot->buffer, length);

    SymbolIndex index(request->symbols, symbols);
    FindLines(answer, &index);

    ParseDay day(g.now);
    bool everyLineArrived = true;
    char refused[kRefusedLinesLogged][kSymbolFieldSize];
    UInt32 refusedCount = 0;
    for (UInt32 s = 0; s < symbols; ++s) {
        const char* symbol = request->symbols[s];
        size_t symbolLength = 0;
        const int at = index.SlotOf(request->symbols, s, &symbolLength);
        const char* line = at >= 0 ? index.line[at] : nullptr;
        const char* lineEnd = at >= 0 ? index.lineEnd[at] : nullptr;
        if (!line || !lineEnd) {
            everyLineArrived = false;
            continue;
        }
        GenericTickRec* tick = &request->ticks[request->tickCount];
        const LineResult result = ReadQuoteLine(day, line + symbolLength + 2, lineEnd, tick);
        if (result != LineResult::Read) {
            std::memset(tick, 0, sizeof *tick);
            if (result == LineResult::Refused && refusedCount < kRefusedLinesLogged) {
                std::memcpy(refused[refusedCount], symbol, symbolLength);
                refused[refusedCount++][symbolLength] = 0;
            }
            continue;
        }
        std::memcpy(tick->symbol, symbol, symbolLength);
        tick->symbol[symbolLength] = 0;
        request->tickCount += 1;
    }

    if (!slot->finalParse && !everyLineArrived) {
        // More is coming: this answer is not taken yet.
        std::memset(request->ticks, 0, sizeof(GenericTickRec) * request->tickCount);
        request->tickCount = 0;
        return 1;
    }

    for (UInt32 r = 0; r < refusedCount; ++r) {
        char message[96];
        std::snprintf(message, sizeof message, "YahooRealTimeParseProc could not read the line of %.11s", refused[r]);
        DebugLog(message, 0, 0);
    }

    // Sub-minute stamp: the service gives minutes; a repeated minute gets the
    // seconds elapsed since it was first seen. An answer without a readable
    // line has newest 0 and starts the count afresh.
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
    return request->tickCount ? 0 : 1;
}
