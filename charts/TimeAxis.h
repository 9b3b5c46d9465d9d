// The chart time axis: the exchange clock mapped onto the 5000-pixel-wide
// chart image so that every trading interval has the same width and every
// closed stretch (nights, weekends, holidays) shrinks to a gap of a few
// pixels marked as a new day.
//
// A chart window owns one TimeAxis, builds it from its first tick and drops
// it when its settings change; its grid settings (minutes per grid
// interval, pixels per bar, seconds per bar) are passed in at each call, so
// the axis holds no copy of them. The script graph window keeps arrays of
// the same entries and searches them with HorizPositionBinSearch.
#pragma once

#include "foundation/MacTypes.h"

#include <vector>

#pragma pack(push, 2)
struct HorizPositionsRec {
    UInt32 time;   // seconds since 1904 on the exchange clock
    SInt32 x;      // pixel column in the image, from 0
    UInt8 newDay;  // 1 for the first entry after a market close (and an axis starting at 09:30:00)
};
#pragma pack(pop)
static_assert(sizeof(HorizPositionsRec) == 10);

enum : SInt32 {
    kTimeAxisImageWidth = 5000,
    kTimeAxisIndexErr = 4539,  // GetHPositionInfoByIndex: no such entry
    kNewDayGapPixels = 5,      // a closed stretch is at most this wide
    // The widest grid an axis can show: 5000 pixels of the longest bar a
    // chart takes (32767 seconds) hold no second grid line beyond it.
    kMaxMinutesPerVGuide = SInt32(SInt64(kTimeAxisImageWidth) * 32767 / 60),  // 2,730,583
};

// Minutes per grid interval as the axis can use them: 1 to kMaxMinutesPerVGuide.
SInt32 HoldMinutesPerVGuide(SInt64 minutes);

// The index of the entry at or before `time` among the first `count`
// entries (ascending by time): 0 for a time before the first, count - 1 for
// one at or after the last. The array has a readable entry at `count` (the
// zeroed end of an axis). Always returns 0.
OSStatus HorizPositionBinSearch(const HorizPositionsRec* axis, unsigned long time, long count, long* index);

// The grid settings the axis is built and read with. Values below 1 are
// read as 1 (an empty settings field stores 0); minutes past the widest
// grid as the widest.
struct TimeAxisGrid {
    SInt32 minutesPerVGuide = 15;
    SInt32 pixelsToAdvance = 1;
    SInt32 sampling = 60;
};

class TimeAxis {
public:
    bool HasAxis() const { return !axis.empty(); }
    // Forgets the axis (and its wrap state); the next tick builds it again.
    void DropAxis();

    void BuildHPositionArray(unsigned long firstTickTime, const TimeAxisGrid& grid);
    float GetHPosition(unsigned long time, const TimeAxisGrid& grid);
    void SecondsFromPosition(float x, unsigned long* time) const;
    // 0, or kTimeAxisIndexErr for an index outside 0..axisCount - 1 (nothing copied).
    long GetHPositionInfoByIndex(long index, unsigned long* time, long* x, unsigned char* newDay) const;

    // The entries, then one zeroed entry that the look-ups read as the end.
    std::vector<HorizPositionsRec> axis;
    SInt32 axisCount = 0;
    SInt32 axisIndex = 0;  // the entry found last
    // Ticks that run past the axis wrap round it by whole days.
    UInt32 wrapLength = 0;
    UInt32 lapCount = 0;
};
