// Date, time and volume texts, and the options expiration date.
//
// Times are unsigned seconds since 1 January 1904 00:00. They are split into
// calendar fields by plain calendar arithmetic, with no time-zone
// conversion: a value shows the time of whatever zone it was taken in (New
// York time for values based on the exchange clock), never the machine's.
// Minutes, seconds and the year modulo 100 are written with two digits;
// month, day and hour without a leading zero.
#pragma once

#include "foundation/MacTypes.h"

#include <string>

// Calendar fields of a time. dayOfWeek: Sunday = 1 ... Saturday = 7.
struct DateTimeRec {
    short year;
    short month;   // 1-12
    short day;     // 1-31
    short hour;    // 0-23
    short minute;
    short second;
    short dayOfWeek;
};

void SecondsToDate(UInt32 seconds, DateTimeRec* date);
// The seconds of a date; fields out of range are normalised (month 13 is
// January of the next year, day 0 the last day of the month before), and
// dayOfWeek is ignored. Dates outside 1904 to February 2040 do not fit in
// the 32-bit clock and wrap round it.
UInt32 DateToSeconds(const DateTimeRec* date);
// The same for a date given field by field.
UInt32 SecondsOfDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The text forms write into `text` (room for at least 32 bytes) and return
// it; a NULL text returns NULL.
char* CreateTimeCString(UInt32 seconds, char* text);                // "3/3 9:05:00"
char* CreateDateYearAndMinuteCString(UInt32 seconds, char* text);   // "3/3/07 9:05"
char* CreateDateAndMinuteCString(UInt32 seconds, char* text);       // "3/3 9:05"
char* CreateDateMinuteSecondCString(UInt32 seconds, char* text);    // "3/3/07 9:05:00"
char* CreateHourMinuteSecondCString(UInt32 seconds, char* text);    // "9:05:00"
char* CreateHourMinuteCString(UInt32 seconds, char* text);          // "9:05"
char* CreateDateCString(UInt32 seconds, char* text);                // "3/3/07"

std::string CreateTimeCFString(UInt32 seconds);                     // "3/3 9:05:00"
std::string CreateDateYearAndMinuteCFString(UInt32 seconds);        // "3/3/07 9:05"
std::string CreateDateCFString(UInt32 seconds);                     // "3/3/07"

// The volume with `separator` between groups of three digits, counted from
// the right: 1234567 gives "1,234,567". A negative volume keeps its sign in
// front of the groups ("-1,234"); a NUL separator writes no groups.
char* CreateVolumeCString(long volume, char separator, char* text);

// 16:00 of the third Friday of now's month, or of the next month when that
// Friday, at now's own time of day, is already past. So on the third Friday
// itself the same day is returned, also after 16:00.
UInt32 GetNextOptionsExpirationDate(UInt32 now);
