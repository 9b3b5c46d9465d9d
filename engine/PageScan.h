// Small readers shared by the page and history-line parsers. Pages are
// NUL-terminated texts; every search runs forwards from a position inside
// the page, and a look "n characters back" never starts before the page.
#pragma once

#include "engine/QuoteParsers.h"
#include "foundation/MacTypes.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pagescan {

// The first occurrence of marker at or after from; NULL when none (or from
// is NULL).
inline const char* Find(const char* from, const char* marker)
{
    return from ? std::strstr(from, marker) : nullptr;
}

// Just past the first occurrence of marker; NULL when none.
inline const char* After(const char* from, const char* marker)
{
    const char* hit = Find(from, marker);
    return hit ? hit + std::strlen(marker) : nullptr;
}

// p moved n characters on, but never past the page's terminating NUL.
inline const char* Advance(const char* p, size_t n)
{
    while (p && n-- && *p)
        ++p;
    return p;
}

// n characters before p, or the page's first character.
inline const char* Back(const char* page, const char* p, size_t n)
{
    return size_t(p - page) < n ? page : p - n;
}

// The first decimal digit at or after p; NULL when none.
inline const char* FirstDigit(const char* p)
{
    if (!p)
        return nullptr;
    while (*p && !(*p >= '0' && *p <= '9'))
        ++p;
    return *p ? p : nullptr;
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The price at the first digit from p, with a '-' just before it.
inline float NumberFrom(const char* p)
{
    const char* digit = FirstDigit(p);
    if (!digit)
        return 0;
    if (digit > p && digit[-1] == '-')
        --digit;
    return ParsePrice(digit);
}

// Copies from `from` up to (not including) the first occurrence of stop,
// or the page's end, at most size - 1 characters, NUL-terminated. Returns
// where the stop was found (NULL when it was not).
inline const char* CopyUntil(const char* from, const char* stop, char* out, size_t size)
{
    const char* hit = std::strstr(from, stop);
    const size_t length = hit ? size_t(hit - from) : std::strlen(from);
    const size_t n = length < size - 1 ? length : size - 1;
    std::memcpy(out, from, n);
    out[n] = 0;
    return hit;
}

// A decimal number at p (optional blanks first); false when p holds no
// digit there. Advances p.
template <typename Integer>
inline bool ScanInteger(const char*& p, Integer* value)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    const auto [next, ec] = std::from_chars(p, p + std::strlen(p), *value);
    if (ec != std::errc())
        return false;
    p = next;
    return true;
}

inline bool ScanUnsigned(const char*& p, UInt32* value) { return ScanInteger(p, value); }
inline bool ScanInt(const char*& p, int* value) { return ScanInteger(p, value); }

inline bool ScanFloat(const char*& p, float* value)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+')
        ++p;
    const auto [next, ec] = std::from_chars(p, p + std::strlen(p), *value, std::chars_format::fixed);
    if (ec != std::errc())
        return false;
    p = next;
    return true;
}

// One character of any kind; false at the end of the text.
inline bool ScanChar(const char*& p, char* value)
{
    if (!*p)
        return false;
    *value = *p++;
    return true;
}

// h:m[:s] at p; false without a ':' after the hour. The fields are read in
// 64-bit arithmetic (a number past that range is no field); ClockSeconds
// checks their ranges.
inline bool ScanClock(const char*& p, int64_t* hour, int64_t* minute, int64_t* second)
{
    *second = 0;
    if (!ScanInteger(p, hour) || *p != ':')
        return false;
    ++p;
    if (!ScanInteger(p, minute))
        return false;
    if (*p == ':') {
        const char* q = p + 1;
        if (ScanInteger(q, second))
            p = q;
    }
    return true;
}

// The 12-hour rule for an afternoon mark: hours 0-11 and 13-23 are 12
// later; others stay as they are (12 is noon, and an hour past 23 is for
// ClockSeconds to refuse).
inline int64_t AfternoonClockHour(int64_t hour)
{
    return hour >= 0 && hour < 24 && hour != 12 ? hour + 12 : hour;
}

// Seconds since midnight of a time of day read from a page; -1 when a
// field is out of range (hours 0-23, minutes and seconds 0-59), which makes
// the quote as unreadable as a missing marker does.
inline int64_t ClockSeconds(int64_t hour, int64_t minute, int64_t second = 0)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return -1;
    return hour * 3600 + minute * 60 + second;
}

}  // namespace pagescan
