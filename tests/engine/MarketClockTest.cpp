#include "engine/MarketClock.h"

#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "toolbox/TimeZones.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

UInt32 At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    DateTimeRec d{};
    d.year = short(year);
    d.month = short(month);
    d.day = short(day);
    d.hour = short(hour);
    d.minute = short(minute);
    d.second = short(second);
    return DateToSeconds(&d);
}

std::string Text(UInt32 t)
{
    return CreateDateMinuteSecondCString(t, std::string(32, '\0').data());
}

struct Vacation {
    UInt32 date;
    UInt32 closeTime;
};

void SetVacations(std::initializer_list<Vacation> days)
{
    std::memset(g.vacations, 0, sizeof g.vacations);
    g.vacationCount = 0;
    for (const Vacation& v : days) {
        g.vacations[g.vacationCount].date = v.date;
        g.vacations[g.vacationCount].closeTime = v.closeTime;
        ++g.vacationCount;
    }
    ForgetRememberedOpenDay();
}

// The fake holiday table: Monday 14 March 2005 closed all day, Friday
// 25 November 2005 closing at 13:00, and a day far ahead so that ordinary
// days are remembered as open.
class MarketClockTable : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        ResetMarketClockState();
        SetVacations({{At(2005, 3, 14), 34200}, {At(2005, 11, 25), 46800}, {At(2030, 1, 1), 34200}});
    }
    void TearDown() override
    {
        SetClockSource(nullptr);
        ResetMarketClockState();
    }
};

TEST_F(MarketClockTable, OpenFromHalfPastNineToFourInclusiveOnTradingDays)
{
    struct Case {
        UInt32 t;
        bool open;
    };
    const Case cases[] = {
        {At(2005, 3, 7, 9, 29, 59), false},  // Monday
        {At(2005, 3, 7, 9, 30, 0), true},
        {At(2005, 3, 7, 12, 0, 0), true},
        {At(2005, 3, 7, 16, 0, 0), true},
        {At(2005, 3, 7, 16, 0, 1), false},
        {At(2005, 3, 7, 0, 0, 0), false},
        {At(2005, 3, 11, 15, 59, 59), true},   // Friday
        {At(2005, 3, 12, 12, 0, 0), false},    // Saturday
        {At(2005, 3, 13, 12, 0, 0), false},    // Sunday
        {At(2005, 3, 14, 9, 30, 0), false},    // the closed Monday
        {At(2005, 3, 14, 12, 0, 0), false},
        {At(2005, 3, 15, 9, 30, 0), true},     // the Tuesday after
        {At(2005, 11, 25, 12, 59, 59), true},  // the early close
        {At(2005, 11, 25, 13, 0, 0), false},
        {At(2005, 11, 25, 15, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bool(IsMarketOpenForTrading(c.t)), c.open) << Text(c.t);
}

TEST_F(MarketClockTable, EarlyCloseHoldsAfterTheSameDayWasFoundOpen)
{
    EXPECT_TRUE(IsMarketOpenForTrading(At(2005, 11, 25, 10, 0, 0)));
    EXPECT_TRUE(IsMarketOpenForTrading(At(2005, 11, 25, 12, 59, 59)));
    EXPECT_FALSE(IsMarketOpenForTrading(At(2005, 11, 25, 13, 0, 0)));
}

TEST_F(MarketClockTable, RememberedOpenDayIsForgottenWhenTheTableChanges)
{
    const UInt32 tuesday = At(2005, 3, 8, 13, 0, 0);
    EXPECT_TRUE(IsMarketOpenForTrading(tuesday));  // remembered as open
    SetVacations({{At(2005, 3, 8), 45000}, {At(2030, 1, 1), 34200}});
    EXPECT_FALSE(IsMarketOpenForTrading(tuesday));
}

TEST_F(MarketClockTable, UnsortedTableStillClosesItsDays)
{
    SetVacations({{At(2030, 1, 1), 34200}, {At(2005, 3, 14), 34200}});
    EXPECT_FALSE(IsMarketOpenForTrading(At(2005, 3, 14, 12, 0, 0)));
}

TEST_F(MarketClockTable, EmptyTableLeavesEveryWeekdayOpen)
{
    SetVacations({});
    EXPECT_TRUE(IsMarketOpenForTrading(At(2005, 3, 14, 12, 0, 0)));
    EXPECT_TRUE(IsMarketOpenForTrading(At(2005, 11, 25, 15, 0, 0)));
    EXPECT_FALSE(IsMarketOpenForTrading(At(2005, 3, 12, 12, 0, 0)));
}

TEST_F(MarketClockTable, NextMarketOpen)
{
    struct Case {
        UInt32 t, expected;
    };
    const Case cases[] = {
        {At(2005, 3, 7, 10, 0, 0), At(2005, 3, 7, 10, 0, 0)},     // open: itself
        {At(2005, 3, 7, 8, 0, 0), At(2005, 3, 7, 9, 30, 0)},      // before the open
        {At(2005, 3, 7, 16, 0, 1), At(2005, 3, 8, 9, 30, 0)},     // after the close
        {At(2005, 3, 5, 12, 0, 0), At(2005, 3, 7, 9, 30, 0)},     // Saturday -> Monday
        {At(2005, 3, 12, 12, 0, 0), At(2005, 3, 15, 9, 30, 0)},   // Saturday -> Tuesday past the closed Monday
        {At(2005, 3, 11, 16, 30, 0), At(2005, 3, 15, 9, 30, 0)},  // Friday evening
        {At(2005, 11, 25, 13, 0, 0), At(2005, 11, 28, 9, 30, 0)}, // after an early close
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(NextMarketOpen(c.t)), Text(c.expected)) << Text(c.t);
}

TEST_F(MarketClockTable, NextMarketClose)
{
    SetVacations({{At(2005, 3, 14), 34200}, {At(2005, 11, 25), 46800}, {At(2005, 11, 23), 45000},
                  {At(2030, 1, 1), 34200}});
    struct Case {
        UInt32 t, expected;
    };
    const Case cases[] = {
        {At(2005, 3, 7, 10, 5, 0), At(2005, 3, 7, 16, 0, 0)},
        {At(2005, 3, 7, 16, 0, 0), At(2005, 3, 7, 16, 0, 0)},
        {At(2005, 3, 7, 15, 59, 59), At(2005, 3, 7, 16, 0, 0)},
        {At(2005, 3, 12, 12, 0, 0), At(2005, 3, 15, 16, 0, 0)},     // closed: from the next open
        {At(2005, 11, 25, 10, 0, 0), At(2005, 11, 25, 12, 40, 0)},  // early close at 13:00
        {At(2005, 11, 23, 10, 0, 0), At(2005, 11, 23, 12, 20, 0)},  // half day, 12:30
        // No 20-minute boundary before the close is left: the open moment itself.
        {At(2005, 11, 25, 12, 50, 0), At(2005, 11, 25, 12, 50, 0)},
        {At(2005, 11, 23, 12, 25, 0), At(2005, 11, 23, 12, 25, 0)},
    };
    for (const Case& c : cases) {
        const UInt32 close = NextMarketClose(c.t);
        EXPECT_EQ(Text(close), Text(c.expected)) << Text(c.t);
        EXPECT_TRUE(IsMarketOpenForTrading(close)) << Text(c.t);
    }
}

TEST_F(MarketClockTable, ClockTaskTakesTheExchangeOffsetOffTheComputersClock)
{
    const UInt32 local = At(2005, 3, 7, 16, 30, 0);
    SetClockSource([local] { return local; });
    g.exchangeTimeOffset = 6 * 3600;  // a machine in Central Europe
    ClockTask(nullptr, nullptr);
    EXPECT_EQ(Text(g.now), Text(At(2005, 3, 7, 10, 30, 0)));
    g.exchangeTimeOffset = -3 * 3600;  // one on the west coast
    ClockTask(nullptr, nullptr);
    EXPECT_EQ(Text(g.now), Text(At(2005, 3, 7, 19, 30, 0)));
}

TEST_F(MarketClockTable, RealClockGivesNewYorkTime)
{
    const int64_t unixNow = toolbox::CurrentUnixTime();
    const auto newYork = toolbox::ZoneOffsetFromUtc("America/New_York", unixNow);
    ASSERT_TRUE(newYork.has_value());
    g.exchangeTimeOffset = toolbox::LocalOffsetFromUtc(unixNow) - *newYork;
    ClockTask(nullptr, nullptr);
    const UInt32 expected = UInt32(unixNow + *newYork + 2082844800LL);
    EXPECT_LE(g.now - expected, 2u) << Text(g.now) << " vs " << Text(expected);
}

}  // namespace
