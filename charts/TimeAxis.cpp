// The chart time axis: building it from the first tick, time to x, x to time.
#include "charts/TimeAxis.h"

#include "engine/MarketClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The largest index whose key is at or below v among count ascending
// entries; 0 below the first, count - 1 at or past the last.
template <class Key, class Value>
long Bisect(const HorizPositionsRec* axis, long count, Key key, Value v)
{
    if (count <= 1 || v < key(axis[0]))
        return 0;
    if (v >= key(axis[count - 1]))
        return count - 1;
    long lo = 0, hi = count - 1;  // key(lo) <= v < key(hi)
    while (hi - lo > 1) {
        const long mid = lo + (hi - lo) / 2;
        if (v < key(axis[mid]))
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

SInt32 AtLeastOne(SInt32 v)
{
    return v < 1 ? 1 : v;
}

}  // namespace

SInt32 HoldMinutesPerVGuide(SInt64 minutes)
{
    return SInt32(std::clamp<SInt64>(minutes, 1, kMaxMinutesPerVGuide));
}

OSStatus HorizPositionBinSearch(const HorizPositionsRec* axis, unsigned long time, long count, long* index)
{
    const long found = axis ? Bisect(axis, count, [](const HorizPositionsRec& e) { return e.time; }, time) : 0;
    if (index)
        *index = found;
    return noErr;
}

void TimeAxis::DropAxis()
{
    axis.clear();
    axis.shrink_to_fit();
    axisCount = 0;
    axisIndex = 0;
    wrapLength = 0;
    lapCount = 0;
}

void TimeAxis::BuildHPositionArray(unsigned long firstTickTime, const TimeAxisGrid& grid)
{
    const UInt32 t = UInt32(firstTickTime);
    // In 64 bits: minutes x 60 wraps 32 (a grid of 2^30 minutes read as 0).
    const uint64_t interval = uint64_t(HoldMinutesPerVGuide(grid.minutesPerVGuide)) * 60;

    uint64_t start = 0;
    if (interval >= kSecondsPerDay) {
        // Grid points a day or more apart, counted from 1904, land on any
        // hour and may lie years back: the grid starts at the first tick's
        // session open instead.
        const UInt32 open = t / kSecondsPerDay * kSecondsPerDay + kMarketOpenTimeOfDay;
        start = open <= t && IsMarketOpenForTrading(open) ? open : NextMarketOpen(t);
    } else {
        // The grid point one interval before the one at or below t, unless
        // the market is closed there: then the grid point at or below t.
        start = t + 1 >= interval ? (t - interval + 1) / interval * interval : 0;
        if (!IsMarketOpenForTrading(UInt32(start)))
            start = t / interval * interval;
    }

    const int64_t pixelsPerInterval = std::max<int64_t>(
        1, int64_t(AtLeastOne(grid.pixelsToAdvance)) * int64_t(interval) / AtLeastOne(grid.sampling));
    const long n = long(kTimeAxisImageWidth / std::min<int64_t>(pixelsPerInterval, kTimeAxisImageWidth + 1));
    const SInt32 ppi = SInt32(std::min<int64_t>(pixelsPerInterval, kTimeAxisImageWidth + 1));
    const SInt32 gap = std::min<SInt32>(ppi, kNewDayGapPixels);

    DropAxis();
    axis.reserve(size_t(std::max(n, 1L)) + 2);  // a close may add one entry, then the zeroed end
    axis.push_back({UInt32(start), 0, UInt8(start % kSecondsPerDay == kMarketOpenTimeOfDay ? 1 : 0)});
    for (long i = 1; i < n; ++i) {
        const HorizPositionsRec prev = axis.back();
        const uint64_t next = uint64_t(prev.time) + interval;
        if (next > UINT32_MAX)
            break;  // the clock ends before the image
        // The second entry is never collapsed.
        if (i > 1 && !IsMarketOpenForTrading(UInt32(next))) {
            // The close of the session the previous entry lies in; an entry
            // already outside trading hours has none (the next session's
            // close would lie after its open and run the axis backwards).
            UInt32 closed = prev.time;
            if (IsMarketOpenForTrading(prev.time)) {
                const UInt32 close = NextMarketClose(prev.time);
                if (close != prev.time) {
                    const float dx = float(close - prev.time) / float(interval) * float(ppi);
                    axis.push_back({close, SInt32(float(prev.x) + dx), 0});
                    ++i;
                }
                closed = close;
            }
            // The next open after `next`, unless a whole session opens
            // before it (a wide grid): that session gets its intervals
            // rather than the few pixels of a gap.
            const uint64_t after = IsMarketOpenForTrading(closed)
                                       ? uint64_t(closed) / kSecondsPerDay * kSecondsPerDay + kSecondsPerDay
                                       : uint64_t(closed);
            const UInt32 following = after > UINT32_MAX ? UInt32(next) : NextMarketOpen(UInt32(after));
            const UInt32 resume = following < next ? following : NextMarketOpen(UInt32(next));
            axis.push_back({resume, axis.back().x + gap, 1});
        } else {
            axis.push_back({UInt32(next), prev.x + ppi, 0});
        }
    }
    axisCount = SInt32(axis.size());
    axisIndex = 0;
    axis.push_back({0, 0, 0});
}

float TimeAxis::GetHPosition(unsigned long time, const TimeAxisGrid& grid)
{
    if (axis.empty() || axisCount <= 0)
        return 0;
    const HorizPositionsRec* a = axis.data();
    const long last = axisCount - 1;
    long cur = std::clamp<long>(axisIndex, 0, last);
    UInt32 t = std::max(UInt32(time), a[0].time);
    auto inCurrent = [&](UInt32 v) { return cur < last && a[cur].time <= v && v < a[cur + 1].time; };

    if (!inCurrent(t)) {
        bool found = false;
        if (t > a[last].time) {
            // Past the axis: the time wraps round it by the whole days it spans.
            if (wrapLength == 0)
                wrapLength = (a[last].time - a[0].time) / kSecondsPerDay * kSecondsPerDay;
            if (wrapLength > 0) {
                if (uint64_t(a[last].time) + uint64_t(lapCount) * wrapLength < t)
                    ++lapCount;
                const uint64_t back = uint64_t(lapCount) * wrapLength;
                t = back < t ? UInt32(t - back) : 0;
                t = std::max(t, a[0].time);
            }
            found = inCurrent(t);
        }
        if (!found) {
            long index = 0;
            HorizPositionBinSearch(a, t, axisCount, &index);
            cur = index;
            axisIndex = SInt32(cur);
        }
    }

    if (cur < last && a[cur + 1].newDay) {
        // A collapsed gap follows: spread it evenly over its few pixels.
        const float span = float(a[cur + 1].x - a[cur].x);
        return float(a[cur].x) + span * float(t - a[cur].time) / float(a[cur + 1].time - a[cur].time);
    }
    const uint64_t advance = uint64_t(AtLeastOne(grid.pixelsToAdvance)) * (t - a[cur].time) /
                             uint64_t(AtLeastOne(grid.sampling));
    return float(a[cur].x) + float(advance);
}

void TimeAxis::SecondsFromPosition(float x, unsigned long* time) const
{
    if (!time)
        return;
    if (axis.empty() || axisCount <= 0) {
        *time = 0;
        return;
    }
    const HorizPositionsRec* a = axis.data();
    const long mid = Bisect(a, axisCount, [](const HorizPositionsRec& e) { return float(e.x); }, x);
    // Before the first entry, past the last one, on an entry, or between two
    // entries in one column: the entry's own time.
    if (mid == axisCount - 1 || x <= float(a[mid].x) || a[mid + 1].x == a[mid].x) {
        *time = a[mid].time;
        return;
    }
    const float dt = float(a[mid + 1].time - a[mid].time) * (x - float(a[mid].x)) / float(a[mid + 1].x - a[mid].x);
    *time = a[mid].time + UInt32(std::trunc(dt));
}

long TimeAxis::GetHPositionInfoByIndex(long index, unsigned long* time, long* x, unsigned char* newDay) const
{
    if (index < 0 || index >= axisCount)
        return kTimeAxisIndexErr;
    const HorizPositionsRec& e = axis[size_t(index)];
    if (time)
        *time = e.time;
    if (x)
        *x = e.x;
    if (newDay)
        *newDay = e.newDay;
    return noErr;
}
