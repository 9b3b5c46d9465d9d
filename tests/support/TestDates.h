// Wall times of the suites' fixed clocks: New York time as seconds since
// 1904, the way the engine keeps its times.
#pragma once

#include "foundation/DateTexts.h"
#include "foundation/MacTypes.h"

namespace testsupport {

inline UInt32 At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return SecondsOfDate(year, month, day, hour, minute, second);
}

}  // namespace testsupport
