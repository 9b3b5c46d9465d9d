// Number, price, volume and month readers shared by every page parser, and
// the batched CSV quote parser of tick types 2 and 3.
#include "engine/QuoteParsers.h"

#include <charconv>
#include <climits>
#include <cstring>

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
