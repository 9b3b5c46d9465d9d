// Date, time and volume texts and the options expiration rule, all by pure
// calendar arithmetic on the 1904-based clock.
#include "foundation/DateTexts.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

using namespace std::chrono;

constexpr long kSecondsPerDay = 86400;
constexpr UInt32 kExpirationTimeOfDay = 57600;  // 16:00, the close
constexpr sys_days kClockEpoch = sys_days{year{1904} / January / 1};
constexpr size_t kTextSize = 32;  // every caller's buffer holds at least this

sys_days DayOf(UInt32 seconds)
{
    return kClockEpoch + days{seconds / kSecondsPerDay};
}

UInt32 SecondsOf(sys_days day, long secondsOfDay)
{
    // Kept in 64 bits up to here; the 32-bit clock wraps like the seconds it counts.
    const long long total = (long long)(day - kClockEpoch).count() * kSecondsPerDay + secondsOfDay;
    return UInt32(total);
}

struct Fields {
    int month, day, hour, minute, second, yy;
};

Fields Split(UInt32 seconds)
{
    DateTimeRec d;
    SecondsToDate(seconds, &d);
    return {d.month, d.day, d.hour, d.minute, d.second, d.year % 100};
}

// Bounded formatting into the caller's 32 bytes; NULL text stays NULL.
[[gnu::format(printf, 2, 3)]] char* Format(char* text, const char* format, ...)
{
    if (!text)
        return nullptr;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, kTextSize, format, args);
    va_end(args);
    return text;
}

sys_days ThirdFriday(year_month ym)
{
    return sys_days{ym / Friday[3]};
}

}  // namespace

void SecondsToDate(UInt32 seconds, DateTimeRec* date)
{
    if (!date)
        return;
    const sys_days day = DayOf(seconds);
    const year_month_day ymd{day};
    const long ofDay = long(seconds % kSecondsPerDay);
    date->year = short(int(ymd.year()));
    date->month = short(unsigned(ymd.month()));
    date->day = short(unsigned(ymd.day()));
    date->hour = short(ofDay / 3600);
    date->minute = short(ofDay / 60 % 60);
    date->second = short(ofDay % 60);
    date->dayOfWeek = short(weekday{day}.c_encoding() + 1);
}

UInt32 DateToSeconds(const DateTimeRec* date)
{
    if (!date)
        return 0;
    // Carry whole years out of the month, then let the day count run on.
    const int monthIndex = date->month - 1;
    const int yearCarry = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    const int month = monthIndex - yearCarry * 12 + 1;
    const sys_days first = sys_days{year{date->year + yearCarry} / int(month) / 1};
    const long ofDay = long(date->hour) * 3600 + long(date->minute) * 60 + date->second;
    return SecondsOf(first + days{date->day - 1}, ofDay);
}

UInt32 SecondsOfDate(int year, int month, int day, int hour, int minute, int second)
{
    DateTimeRec date{};
    date.year = short(year);
    date.month = short(month);
    date.day = short(day);
    date.hour = short(hour);
    date.minute = short(minute);
    date.second = short(second);
    return DateToSeconds(&date);
}

char* CreateTimeCString(UInt32 seconds, char* text)
{
    const Fields f = Split(seconds);
    return Format(text, "%d/%d %d:%02d:%02d", f.month, f.day, f.hour, f.minute, f.second);
}

char* CreateDateYearAndMinuteCString(UInt32 seconds, char* text)
{
    const Fields f = Split(seconds);
    return Format(text, "%d/%d/%02d %d:%02d", f.month, f.day, f.yy, f.hour, f.minute);
}

char* CreateDateAndMinuteCString(UInt32 seconds, char* text)
{
    const Fields f = Split(seconds);
    return Format(text, "%d/%d %d:%02d", f.month, f.day, f.hour, f.minute);
}

char* CreateDateMinuteSecondCString(UInt32 seconds, char* text)
{
    const Fields f = Split(seconds);
    return Format(text, "%d/%d/%02d %d:%02d:%02d", f.month, f.day, f.yy, f.hour, f.minute, f.second);
}

char* CreateHourMinuteSecondCString(UInt32 seconds, char* text)
{
    const Fields f = Split(seconds);
    return Format(text, "%d:%02d:%02d", f.hour, f.minute, f.second);
}

char* CreateHourMinuteCString(UInt32 seconds, char* text)
{
    const Fields f = Split(seconds);
    return Format(text, "%d:%02d", f.hour, f.minute);
}

char* CreateDateCString(UInt32 seconds, char* text)
{
    const Fields f = Split(seconds);
    return Format(text, "%d/%d/%02d", f.month, f.day, f.yy);
}

std::string CreateTimeCFString(UInt32 seconds)
{
    char text[kTextSize];
    return CreateTimeCString(seconds, text);
}

std::string CreateDateYearAndMinuteCFString(UInt32 seconds)
{
    char text[kTextSize];
    return CreateDateYearAndMinuteCString(seconds, text);
}

std::string CreateDateCFString(UInt32 seconds)
{
    char text[kTextSize];
    return CreateDateCString(seconds, text);
}

char* CreateVolumeCString(long volume, char separator, char* text)
{
    if (!text)
        return nullptr;
    char plain[kTextSize];
    std::snprintf(plain, sizeof plain, "%ld", volume);
    // Only the digits are grouped: a sign stays in front of the first group.
    const char* digits = plain[0] == '-' ? plain + 1 : plain;
    const size_t n = std::strlen(digits);
    char* out = text;
    if (digits != plain)
        *out++ = '-';
    for (size_t i = 0; i < n; ++i) {
        const size_t remaining = n - i;
        if (separator != '\0' && i > 0 && remaining % 3 == 0)
            *out++ = separator;
        *out++ = digits[i];
    }
    *out = '\0';  // at most 26 characters: the sign, 19 digits, 6 separators
    return text;
}

UInt32 GetNextOptionsExpirationDate(UInt32 now)
{
    const year_month_day today{DayOf(now)};
    const long timeOfDay = long(now % kSecondsPerDay);
    year_month month = today.year() / today.month();
    sys_days friday = ThirdFriday(month);
    // Compared at now's own time of day, so the third Friday itself counts
    // as not yet past even after the close.
    if ((long long)(friday - kClockEpoch).count() * kSecondsPerDay + timeOfDay < (long long)now)
        friday = ThirdFriday(month + months{1});
    return SecondsOf(friday, kExpirationTimeOfDay);
}
