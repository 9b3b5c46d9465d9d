// The chart time axis on a fake calendar (a holiday and a half day): how it
// is built from the first tick, time to x and back, its wrap state, and the
// bisection against a plain linear search.
#include "tests/charts/ChartTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using charttest::At;

namespace {

class TimeAxisTest : public testing::Test {
protected:
    void SetUp() override { charttest::UseFakeCalendar(); }
    void TearDown() override { ResetMarketClockState(); }

    // 15 minutes a grid interval, 1 pixel a one-minute bar: 15 pixels an
    // interval, 333 intervals in 5000 pixels.
    TimeAxisGrid grid{15, 1, 60};
    TimeAxis axis;

    const HorizPositionsRec& Entry(long i) const { return axis.axis[size_t(i)]; }
    long IndexOf(UInt32 time) const
    {
        for (long i = 0; i < axis.axisCount; ++i)
            if (Entry(i).time == time)
                return i;
        return -1;
    }
};

TEST_F(TimeAxisTest, StartsOneGridPointBeforeTheFirstTickUnlessTheMarketIsClosedThere)
{
    struct Case {
        UInt32 tick;
        UInt32 start;
        UInt8 newDay;
    } cases[] = {
        // 09:15 is closed: the grid point at or below the tick, 09:30, a new day.
        {At(2005, 3, 15, 9, 37), At(2005, 3, 15, 9, 30), 1},
        {At(2005, 3, 15, 10, 7), At(2005, 3, 15, 9, 45), 0},
        // The last second of an interval counts as its grid point.
        {At(2005, 3, 15, 10, 14, 59), At(2005, 3, 15, 10, 0), 0},
    };
    for (const Case& c : cases) {
        axis.BuildHPositionArray(c.tick, grid);
        EXPECT_EQ(Entry(0).time, c.start);
        EXPECT_EQ(Entry(0).x, 0);
        EXPECT_EQ(Entry(0).newDay, c.newDay);
        EXPECT_EQ(axis.axisIndex, 0);
    }
}

TEST_F(TimeAxisTest, ATradingDayIs390PixelsAndTheNextOpenFivePixelsOn)
{
    axis.BuildHPositionArray(At(2005, 3, 15, 9, 30), grid);
    ASSERT_EQ(axis.axisCount, 333);
    ASSERT_EQ(axis.axis.size(), 334u);  // and the zeroed end
    EXPECT_EQ(axis.axis.back().time, 0u);
    const long close = IndexOf(At(2005, 3, 15, 16, 0));
    ASSERT_EQ(close, 26);
    EXPECT_EQ(Entry(close).x, 390);
    EXPECT_EQ(Entry(close + 1).time, At(2005, 3, 16, 9, 30));
    EXPECT_EQ(Entry(close + 1).x, 395);
    EXPECT_EQ(Entry(close + 1).newDay, 1);
    EXPECT_EQ(Entry(close + 2).x, 410);
    EXPECT_EQ(Entry(close + 2).newDay, 0);
}

TEST_F(TimeAxisTest, AWeekendAndAHolidayCollapseIntoOneGap)
{
    axis.BuildHPositionArray(At(2005, 3, 11, 9, 30), grid);  // Friday; Monday 14 is the holiday
    const long close = IndexOf(At(2005, 3, 11, 16, 0));
    ASSERT_GE(close, 0);
    EXPECT_EQ(Entry(close + 1).time, At(2005, 3, 15, 9, 30));
    EXPECT_EQ(Entry(close + 1).x - Entry(close).x, 5);
}

TEST_F(TimeAxisTest, AHalfDayEndsAtItsLastOpenBoundary)
{
    // Closed from 12:30: 12:15 is the last grid point, 12:20 the close five
    // pixels on (a third of an interval), then Monday's open.
    axis.BuildHPositionArray(At(2005, 11, 25, 9, 30), grid);
    const long last = IndexOf(At(2005, 11, 25, 12, 15));
    ASSERT_EQ(last, 11);
    EXPECT_EQ(Entry(last + 1).time, At(2005, 11, 25, 12, 20));
    EXPECT_EQ(Entry(last + 1).x, 165 + 5);
    EXPECT_EQ(Entry(last + 1).newDay, 0);
    EXPECT_EQ(Entry(last + 2).time, At(2005, 11, 28, 9, 30));
    EXPECT_EQ(Entry(last + 2).x, 175);
    EXPECT_EQ(Entry(last + 2).newDay, 1);
}

TEST_F(TimeAxisTest, PixelsPerIntervalBelowOneBecomeOneAndAboveTheImageLeaveOneEntry)
{
    axis.BuildHPositionArray(At(2005, 3, 15, 9, 30), {15, 1, 20000});  // daily bars
    ASSERT_GE(axis.axisCount, 5000);
    EXPECT_EQ(Entry(1).x, 1);
    EXPECT_EQ(Entry(1).time - Entry(0).time, 900u);
    for (long i = 1; i < axis.axisCount; ++i)
        ASSERT_LE(Entry(i).x - Entry(i - 1).x, 1) << i;  // closes and opens included

    axis.BuildHPositionArray(At(2005, 3, 15, 9, 30), {15, 400, 60});  // 6000 pixels an interval
    EXPECT_EQ(axis.axisCount, 1);
    EXPECT_EQ(axis.axis.size(), 2u);
}

TEST_F(TimeAxisTest, EmptySettingsAreReadAsOne)
{
    // An empty settings field stores 0: no division by it, in building or reading.
    axis.BuildHPositionArray(At(2005, 3, 15, 10, 0), {0, 0, 0});
    ASSERT_GT(axis.axisCount, 1);
    EXPECT_EQ(Entry(1).time - Entry(0).time, 60u);
    EXPECT_EQ(Entry(1).x, 60);
    EXPECT_EQ(axis.GetHPosition(Entry(1).time + 30, {0, 0, 0}), float(Entry(1).x + 30));
}

TEST_F(TimeAxisTest, AFirstTickOutsideTradingHoursStillGivesAnAscendingAxis)
{
    for (UInt32 first : {At(2005, 3, 15, 17, 0), At(2005, 3, 12, 11, 0), At(2005, 3, 15, 4, 0)}) {
        axis.BuildHPositionArray(first, grid);
        for (long i = 1; i < axis.axisCount; ++i) {
            ASSERT_GT(Entry(i).time, Entry(i - 1).time) << i;
            ASSERT_GE(Entry(i).x, Entry(i - 1).x) << i;
        }
    }
}

TEST_F(TimeAxisTest, EntriesByIndexUntil4539)
{
    axis.BuildHPositionArray(At(2005, 3, 15, 9, 30), grid);
    unsigned long time = 0;
    long x = -1;
    unsigned char newDay = 9;
    EXPECT_EQ(axis.GetHPositionInfoByIndex(27, &time, &x, &newDay), 0);
    EXPECT_EQ(time, At(2005, 3, 16, 9, 30));
    EXPECT_EQ(x, 395);
    EXPECT_EQ(newDay, 1);
    time = 7;
    EXPECT_EQ(axis.GetHPositionInfoByIndex(axis.axisCount, &time, &x, &newDay), 4539);
    EXPECT_EQ(axis.GetHPositionInfoByIndex(-1, &time, &x, &newDay), 4539);
    EXPECT_EQ(time, 7u);  // nothing copied
    TimeAxis none;
    EXPECT_EQ(none.GetHPositionInfoByIndex(0, &time, &x, &newDay), 4539);
}

TEST_F(TimeAxisTest, TimesMapToPixels)
{
    axis.BuildHPositionArray(At(2005, 3, 15, 9, 30), grid);
    const UInt32 open = At(2005, 3, 15, 9, 30);
    struct Case {
        UInt32 time;
        float x;
    } cases[] = {
        {open, 0},
        {open - 3600, 0},                    // before the axis: its start
        {At(2005, 3, 15, 9, 45), 15},        // exactly an entry
        {open + 150, 2},                     // 1 pixel a 60-second bar, whole bars
        {At(2005, 3, 15, 15, 59), 389},
        {At(2005, 3, 15, 16, 0), 390},
        {At(2005, 3, 16, 0, 45) , 392.5f},   // the night spread over the 5-pixel gap
        {At(2005, 3, 16, 9, 30), 395},
        {At(2005, 3, 16, 9, 31), 396},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(axis.GetHPosition(c.time, grid), c.x) << c.time - open;
}

TEST_F(TimeAxisTest, PositionsMapBackToTimesWithinAPixel)
{
    axis.BuildHPositionArray(At(2005, 3, 10, 9, 37), grid);
    const HorizPositionsRec& last = Entry(axis.axisCount - 1);
    std::mt19937 random(20);
    std::uniform_int_distribution<UInt32> times(Entry(0).time, last.time);
    for (int n = 0; n < 2000; ++n) {
        const UInt32 t = times(random);
        const float x = axis.GetHPosition(t, grid);
        unsigned long back = 0;
        axis.SecondsFromPosition(x, &back);
        EXPECT_NEAR(axis.GetHPosition(back, grid), x, 1.0f) << t;
    }
    unsigned long t = 0;
    axis.SecondsFromPosition(float(last.x) + 400, &t);  // past the last entry: its time
    EXPECT_EQ(t, last.time);
    axis.SecondsFromPosition(-20, &t);
    EXPECT_EQ(t, Entry(0).time);
    axis.SecondsFromPosition(15, &t);  // an entry's x: its own time
    EXPECT_EQ(t, At(2005, 3, 10, 9, 45));
    axis.SecondsFromPosition(22.5f, &t);  // half way through the interval
    EXPECT_EQ(t, At(2005, 3, 10, 9, 52, 30));

    TimeAxis none;
    t = 99;
    none.SecondsFromPosition(10, &t);
    EXPECT_EQ(t, 0u);
}

// Grid intervals from a minute to the widest the axis shows and past it
// (2^30 minutes once wrapped the interval to 0 seconds, and the next tick
// divided by it). Whatever the grid, the axis ascends, stays on the image,
// and every session on it keeps its minutes: a grid of a day or more once
// squeezed every other session into the 5-pixel gap of a night.
TEST_F(TimeAxisTest, EveryGridIntervalGivesAWorkingAxis)
{
    const SInt32 intervals[] = {1,      15,     60,     390,    1439,   1440,
                                2880,   10080,  43200,  525600, kMaxMinutesPerVGuide,
                                kMaxMinutesPerVGuide + 1, 1073741824, 2147483647};
    const UInt32 first = At(2005, 3, 15, 10, 7);  // Tuesday; Monday 14 was a holiday
    for (SInt32 minutes : intervals) {
        SCOPED_TRACE(testing::Message() << minutes << " minutes a grid line");
        const TimeAxisGrid wide{minutes, 1, 60};
        axis.BuildHPositionArray(first, wide);
        ASSERT_GE(axis.axisCount, 1);
        ASSERT_LE(Entry(0).time, first);
        for (long i = 1; i < axis.axisCount; ++i) {
            ASSERT_GT(Entry(i).time, Entry(i - 1).time) << i;
            ASSERT_GE(Entry(i).x, Entry(i - 1).x) << i;
            ASSERT_LT(Entry(i).x, kTimeAxisImageWidth) << i;
        }
        if (minutes >= 1440) {
            EXPECT_EQ(Entry(0).time, At(2005, 3, 15, 9, 30)) << "a wide grid starts at the session's open";
        }
        const float imageWidth = float(kTimeAxisImageWidth);
        const float x0 = axis.GetHPosition(first, wide);
        EXPECT_TRUE(x0 >= 0 && x0 < imageWidth) << x0;
        // Four sessions: each one that lies on the image is 388 bars from
        // 09:31 to 15:59, and time runs left to right.
        float previous = x0;
        for (int day : {16, 17, 18, 21}) {
            const UInt32 open = At(2005, 3, day, 9, 31), close = At(2005, 3, day, 15, 59);
            if (close > Entry(axis.axisCount - 1).time && axis.axisCount > 1)
                break;  // past the axis: the wrap's business
            const float a = axis.GetHPosition(open, wide), b = axis.GetHPosition(close, wide);
            ASSERT_TRUE(std::isfinite(a) && std::isfinite(b));
            EXPECT_GE(a, previous) << "day " << day;
            if (b < imageWidth) {
                EXPECT_FLOAT_EQ(b - a, 388) << "day " << day;
            }
            previous = b;
        }
    }
    EXPECT_EQ(HoldMinutesPerVGuide(1073741824), kMaxMinutesPerVGuide);
    EXPECT_EQ(HoldMinutesPerVGuide(0), 1);
    EXPECT_EQ(HoldMinutesPerVGuide(-5), 1);
    EXPECT_EQ(HoldMinutesPerVGuide(1440), 1440);
}

TEST_F(TimeAxisTest, TwoAxesWrapApart)
{
    TimeAxis other;
    axis.BuildHPositionArray(At(2005, 3, 15, 9, 30), grid);
    other.BuildHPositionArray(At(2005, 3, 15, 9, 30), grid);
    const UInt32 last = Entry(axis.axisCount - 1).time;
    const UInt32 days = (last - Entry(0).time) / 86400 * 86400;
    ASSERT_GT(days, 0u);

    // A tick one lap past an entry lands on that entry's x, on this axis only.
    const UInt32 entry = At(2005, 3, 16, 10, 0);
    EXPECT_FLOAT_EQ(axis.GetHPosition(entry + days, grid), axis.GetHPosition(entry, grid));
    EXPECT_EQ(axis.wrapLength, days);
    EXPECT_EQ(axis.lapCount, 1u);
    EXPECT_EQ(other.wrapLength, 0u);
    EXPECT_EQ(other.lapCount, 0u);
    EXPECT_FLOAT_EQ(other.GetHPosition(entry, grid), axis.GetHPosition(entry, grid));

    // Rebuilding forgets the laps.
    axis.BuildHPositionArray(At(2005, 3, 15, 9, 30), grid);
    EXPECT_EQ(axis.lapCount, 0u);
    EXPECT_EQ(axis.wrapLength, 0u);
}

// The largest index whose time is at or below t; 0 below the first.
long LinearSearch(const std::vector<HorizPositionsRec>& a, long count, UInt32 t)
{
    long found = 0;
    for (long i = 0; i < count; ++i)
        if (a[size_t(i)].time <= t)
            found = i;
    return found;
}

TEST(HorizPositionBinSearch, AgreesWithALinearSearchOnRandomAxes)
{
    std::mt19937 random(4107);
    for (long count : {1L, 2L, 3L, 4L, 5L, 7L, 16L, 333L, 5001L}) {
        for (int axisNumber = 0; axisNumber < 20; ++axisNumber) {
            std::vector<HorizPositionsRec> a;
            UInt32 t = 3'000'000'000u + random() % 1000;
            for (long i = 0; i < count; ++i) {
                t += 1 + random() % 5000;
                a.push_back({t, SInt32(i), 0});
            }
            a.push_back({0, 0, 0});
            const UInt32 first = a.front().time, lastTime = a[size_t(count - 1)].time;
            std::uniform_int_distribution<UInt32> queries(first - 100, lastTime + 100);
            for (int q = 0; q < 50; ++q) {
                UInt32 query = q < long(a.size()) - 1 && q % 3 == 0 ? a[size_t(q)].time : queries(random);
                long index = -1;
                EXPECT_EQ(HorizPositionBinSearch(a.data(), query, count, &index), 0);
                ASSERT_EQ(index, LinearSearch(a, count, query)) << "count " << count << " query " << query - first;
            }
        }
    }
}

}  // namespace
