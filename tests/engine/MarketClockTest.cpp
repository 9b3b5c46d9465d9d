/*
 * Checks trading hours, the next open and close, the clock's offset and the periodic tasks against
 * a small made-up holiday table. The base fixture resets the globals and the clock's remembered
 * state and then fills the table; two derived fixtures add an event recorder and a hand-built
 * ticker list. No test waits for a timer: g.now is set by hand and the task is called directly, so
 * a whole day runs at once. Since g and the recorded option requests are shared by the tests, each
 * fixture sets up what it needs and detaches its own handler, hook or list afterwards.
 */
#include "engine/MarketClock.h"

#include <unistd.h>
#include <filesystem>

#include "engine/Modules.h"
#include "engine/TickLogFiles.h"
#include "engine/TickRecords.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "tests/support/TestDates.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/RunLoop.h"
#include "toolbox/TimeZones.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::At;

// Readable text such as "3/7/05 9:40:00", so that a failed comparison shows dates instead of large
// numbers. The temporary buffer lives until the end of the return statement, by which time the
// result has been built.
std::string Text(UInt32 t)
{
    return CreateDateMinuteSecondCString(t, std::string(32, '\0').data());
}

// The date is the midnight that starts the day, and closeTime counts seconds from that midnight:
// 46800 is 13:00 and 45000 is 12:30. A closeTime of 34200 is 9:30, the opening itself, and so
// closes the whole day.
struct Vacation {
    UInt32 date;
    UInt32 closeTime;
};

// Replaces the whole table and keeps the order given, which lets a test supply unsorted days. The
// list has to fit into g.vacations, as nothing here checks its length.
void SetVacations(std::initializer_list<Vacation> days)
{
    std::memset(g.vacations, 0, sizeof g.vacations);
    g.vacationCount = 0;
    for (const Vacation& v : days) {
        g.vacations[g.vacationCount].date = v.date;
        g.vacations[g.vacationCount].closeTime = v.closeTime;
        ++g.vacationCount;
    }
    // A day already found open is remembered, so without this call an answer from the old table
    // could outlive the change.
    ForgetRememberedOpenDay();
}

// The fake holiday table: Monday 14 March 2005 closed all day, Friday
// 25 November 2005 closing at 13:00, and a day far ahead so that ordinary
// days are remembered as open.
class MarketClockTable : public testing::Test {
protected:
    void SetUp() override
    {
        // The globals are reset first because the table lives in them; in the other order the days
        // would be wiped again.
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
    // The two kinds of close differ at the exact second: 16:00:00 on an ordinary day still counts
    // as open, while 13:00:00 on the early-closing day is already closed.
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

// The first question makes the day a known open one; the later ones check that this memory does
// not skip the early closing time.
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
    // The new table closes this Tuesday at 12:30, so the 13:00 that was open a moment ago must now
    // be closed.
    SetVacations({{At(2005, 3, 8), 45000}, {At(2030, 1, 1), 34200}});
    EXPECT_FALSE(IsMarketOpenForTrading(tuesday));
}

TEST_F(MarketClockTable, UnsortedTableStillClosesItsDays)
{
    // With the far day listed first, a search that stopped at the first later date would miss 14
    // March.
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
    // The result is the given time itself when the market is open, otherwise 9:30 of the next
    // trading day. Friday 16:30 has to step over the weekend and the closed Monday as well to
    // reach Tuesday.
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
    // Adds a 12:30 close on 23 November, deliberately placed after the 25th, so the table is out
    // of date order here too.
    SetVacations({{At(2005, 3, 14), 34200}, {At(2005, 11, 25), 46800}, {At(2005, 11, 23), 45000},
                  {At(2030, 1, 1), 34200}});
    struct Case {
        UInt32 t, expected;
    };
    // On short days the answer is the last 20-minute boundary at which the market is still open. A
    // 13:00 close gives 12:40, because 13:00 itself is closed, and a 12:30 close gives 12:20. From
    // 12:25 the next boundary, 12:40, lies beyond the close, so the time comes back unchanged.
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
        // Whatever time is returned must itself be open, which is why an early closing time cannot
        // be the answer.
        EXPECT_TRUE(IsMarketOpenForTrading(close)) << Text(c.t);
    }
}

TEST_F(MarketClockTable, ClockTaskTakesTheExchangeOffsetOffTheComputersClock)
{
    const UInt32 local = At(2005, 3, 7, 16, 30, 0);
    SetClockSource([local] { return local; });
    // The offset is computer time minus exchange time, so it is subtracted: 16:30 less 6 hours is
    // 10:30. The negative offset below adds 3 hours and gives 19:30.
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
    // Both offsets are measured from UTC, so their difference is how far this computer is ahead of
    // New York. One at +1 hour, with New York at -5, gives 6 hours.
    g.exchangeTimeOffset = toolbox::LocalOffsetFromUtc(unixNow) - *newYork;
    ClockTask(nullptr, nullptr);
    // The constant moves Unix seconds to the starting point that g.now counts from.
    const UInt32 expected = UInt32(unixNow + *newYork + 2082844800LL);
    // The difference is unsigned, so a g.now even one second early would wrap to a huge value and
    // fail. Up to two seconds late is allowed, as the clock is read again after unixNow was taken.
    EXPECT_LE(g.now - expected, 2u) << Text(g.now) << " vs " << Text(expected);
}

// The 'Plug' broadcasts a simulated day of minute tasks posts, as
// "time kind" texts.
class MinuteTaskDay : public MarketClockTable {
protected:
    void SetUp() override
    {
        MarketClockTable::SetUp();
        testsupport::EnsureApplication();
        // The handler notes g.now at the moment of delivery, which is the minute of posting only
        // because RunDay empties the queue before it moves the clock. It captures this and so must
        // be removed in TearDown.
        toolbox::InstallEventHandler(
            toolbox::GetApplicationEventTarget(),
            [this](toolbox::EventHandlerCallRef, toolbox::Event& event) {
                seen.push_back(Text(g.now) + (event.kind() == kEnableModulesEventKind ? " Enbl" : " Dsbl"));
                return noErr;
            },
            {{kPlugInEventClass, kEnableModulesEventKind}, {kPlugInEventClass, kDisableModulesEventKind}}, &handler);
    }
    void TearDown() override
    {
        toolbox::RemoveEventHandler(handler);
        MarketClockTable::TearDown();
    }

    // Minute tasks from `from` to `to`; ticksAt gives g.ticksProcessed.
    void RunDay(UInt32 from, UInt32 to, UInt32 (*ticksAt)(UInt32 now))
    {
        // The global clock is the loop variable itself, one minute per step with both ends
        // included, so the task sees each minute exactly once.
        for (g.now = from; g.now <= to; g.now += 60) {
            g.ticksProcessed = ticksAt(g.now);
            MinuteTask(nullptr, nullptr);
            // Delivers what the task has just posted without waiting. The limit of ten events
            // keeps a handler that posts more from holding the loop forever.
            for (int i = 0; i < 10 && toolbox::ReceiveAndDispatchNextEvent(toolbox::kEventDurationNoWait) == noErr; ++i) {
            }
            // Sampled after the task of that minute. A run over several days keeps the value of
            // its last noon.
            if (g.now % kSecondsPerDay == 12 * 3600)
                noonOpen = g.marketOpen;
        }
        evening = g.marketOpen;
    }

    toolbox::EventHandlerRef handler = nullptr;
    std::vector<std::string> seen;
    // 0xFF is neither of the values the tests expect, so it shows that a sample was not taken.
    UInt8 noonOpen = 0xFF, evening = 0xFF;
};

UInt32 ManyTicks(UInt32)
{
    return 500;
}

// Too few ticks until 10:00 and plenty from then on, which imitates a start where data arrives
// slowly.
UInt32 TicksFromTen(UInt32 now)
{
    return now % kSecondsPerDay >= 10 * 3600 ? 500 : 20;
}

TEST_F(MinuteTaskDay, EnableTenMinutesAfterTheOpenDisableTenMinutesBeforeTheClose)
{
    RunDay(At(2005, 3, 7, 9, 0, 0), At(2005, 3, 7, 17, 0, 0), ManyTicks);
    // The disable comes at 15:51 and not 15:50 because 16:00:00 still counts as open: ten minutes
    // after 15:50 the market is open, ten minutes after 15:51 it is not.
    EXPECT_EQ(seen, (std::vector<std::string>{"3/7/05 9:40:00 Enbl", "3/7/05 15:51:00 Dsbl"}));
    EXPECT_EQ(noonOpen, 1);
    EXPECT_EQ(evening, 0);
}

TEST_F(MinuteTaskDay, StartWithFewTicksGivesNoEnableThatDayButStillDisable)
{
    // The 500 ticks from 10:00 on are enough in number but come too late in the day, so no enable
    // follows them.
    RunDay(At(2005, 3, 7, 9, 45, 0), At(2005, 3, 7, 17, 0, 0), TicksFromTen);
    EXPECT_EQ(seen, (std::vector<std::string>{"3/7/05 15:51:00 Dsbl"}));
}

TEST_F(MinuteTaskDay, EarlyCloseDisablesTenMinutesBeforeIt)
{
    RunDay(At(2005, 11, 25, 9, 0, 0), At(2005, 11, 25, 17, 0, 0), ManyTicks);
    // Here the disable falls on 12:50 exactly, since an early close at 13:00:00 is already closed
    // at that second.
    EXPECT_EQ(seen, (std::vector<std::string>{"11/25/05 9:40:00 Enbl", "11/25/05 12:50:00 Dsbl"}));
    EXPECT_EQ(noonOpen, 1);
}

TEST_F(MinuteTaskDay, ClosedDaysAndTheNextTradingDay)
{
    // Saturday to the closed Monday: nothing; Tuesday opens and closes again.
    RunDay(At(2005, 3, 12, 9, 0, 0), At(2005, 3, 15, 17, 0, 0), ManyTicks);
    EXPECT_EQ(seen, (std::vector<std::string>{"3/15/05 9:40:00 Enbl", "3/15/05 15:51:00 Dsbl"}));
}

// Option chains of the tickers of tick type 3, asked through the hook.
std::vector<std::pair<std::string, short>> gAsked;
// Stands in for the acquisition of option quotes and keeps the calls in order, with the symbol
// copied into a string.
void RecordAsked(const char* symbol, short month)
{
    gAsked.emplace_back(symbol, month);
}

class HourTaskRuns : public MarketClockTable {
protected:
    void SetUp() override
    {
        MarketClockTable::SetUp();
        gAsked.clear();
        SetAquireOptionsQuotesHook(RecordAsked);
        // The type 2 symbol sits between two of type 3, so a walk that stopped at the first ticker
        // of another type would miss IBM.
        const std::pair<const char*, UInt32> symbols[] = {{"^DJI", 3}, {"FMAGX.X", 2}, {"IBM", 3}};
        for (const auto& [symbol, type] : symbols) {
            tickers.push_back(std::make_unique<TickerRec>());
            std::strcpy(tickers.back()->symbol, symbol);
            tickers.back()->tickType = type;
        }
        // Builds the linked list from its end so that the following node exists when it is needed.
        // After the push, nodes[size - 2] is the node made just before, which belongs to the next
        // ticker; the last ticker gets a null next.
        for (size_t i = tickers.size(); i-- > 0;) {
            nodes.push_back(std::make_unique<TickerLLRec>());
            nodes.back()->ticker = tickers[i].get();
            nodes.back()->next = i + 1 < tickers.size() ? nodes[nodes.size() - 2].get() : nullptr;
        }
        // The node made last belongs to the first ticker and is the head, so the list runs in the
        // order of the symbols above.
        g.tickerList = nodes.back().get();
    }
    void TearDown() override
    {
        // The nodes belong to this fixture and are freed with it, so the global list must let go
        // of them first.
        g.tickerList = nullptr;
        SetAquireOptionsQuotesHook(nullptr);
        MarketClockTable::TearDown();
    }
    // The runs hourly from `start`; the times at which the hook was asked.
    std::vector<std::string> RunHours(UInt32 start, int runs)
    {
        std::vector<std::string> at;
        // An hour is reported when gAsked grew during its run. The requests themselves stay in
        // gAsked for the test to inspect.
        for (int i = 0; i < runs; ++i) {
            g.now = start + UInt32(i) * 3600;
            const size_t before = gAsked.size();
            HourTask(nullptr, nullptr);
            if (gAsked.size() != before)
                at.push_back(Text(g.now));
        }
        return at;
    }

    std::vector<std::unique_ptr<TickerRec>> tickers;
    std::vector<std::unique_ptr<TickerLLRec>> nodes;
};

TEST_F(HourTaskRuns, NinthRunAfterTheCloseRefreshesIndexOptionChains)
{
    // The first run is at 9:00, so the ninth is at 17:00, after the close. The eighteenth, at 2:00
    // in the night, must not ask again.
    EXPECT_EQ(RunHours(At(2005, 3, 7, 9, 0, 0), 18), (std::vector<std::string>{"3/7/05 17:00:00"}));
    // March 2005 expires on the 18th, still ahead on the 7th.
    EXPECT_EQ(gAsked, (std::vector<std::pair<std::string, short>>{{"^DJI", 3}, {"IBM", 3}}));
}

TEST_F(HourTaskRuns, NinthRunBeforeTheCloseDoesNothing)
{
    // Started at 20:00: the ninth run falls at 04:00, the eighteenth at
    // 13:00; the twenty-seventh, at 22:00, is the first to run.
    EXPECT_EQ(RunHours(At(2005, 3, 7, 20, 0, 0), 27), (std::vector<std::string>{"3/8/05 22:00:00"}));
}

// A log of the test's own for a ticker made by hand.
std::string ScratchLog(const char* symbol)
{
    // The process number in the folder name keeps test processes running side by side out of each
    // other's logs.
    const auto folder = std::filesystem::temp_directory_path() / ("vantrel-clock-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / (std::string(symbol) + ".log");
    // The tests use the same symbols, so a file left by one would make the next one's log look
    // written before any save.
    std::filesystem::remove(path);
    return path.string();
}

// Every fifteen minutes, market open or not, no unsaved tick waits longer.
TEST_F(HourTaskRuns, TheFifteenMinuteTaskSavesEveryTickersUnsavedTicks)
{
    for (auto& ticker : tickers) {
        ticker->log = AcquireTickLog(ScratchLog(ticker->symbol));
        ASSERT_NE(ticker->log, nullptr);
        ticker->ticks[1].time = At(2005, 3, 7, 9, 45, 0);
        ticker->ticks[2].time = At(2005, 3, 7, 9, 46, 0);
    }
    // A Monday within trading hours and a Saturday, because this task has to save in both cases.
    for (UInt32 now : {At(2005, 3, 7, 10, 45, 0), At(2005, 3, 12, 11, 0, 0)}) {
        for (auto& ticker : tickers) {
            // Moves the marks back so that ticks 1 and 2 count as unsaved again; otherwise the
            // second pass would have nothing to save.
            ticker->newestTick = 2;
            ticker->lastSavedTick = 0;
        }
        g.now = now;
        FifteenMinuteTask(nullptr, nullptr);
        for (auto& ticker : tickers) {
            EXPECT_EQ(ticker->lastSavedTick, 2) << Text(now) << " " << ticker->symbol;
            EXPECT_GT(TickLogLength(ticker->log), 0L);
        }
    }
    for (auto& ticker : tickers) {
        ReleaseTickLog(ticker->log);
        ticker->log = nullptr;
    }
}

TEST_F(HourTaskRuns, RingsAreSavedWhenTheMarketWasOpenAnHourAgo)
{
    for (auto& ticker : tickers) {
        ticker->log = AcquireTickLog(ScratchLog(ticker->symbol));
        ASSERT_NE(ticker->log, nullptr);
        ticker->ticks[1].time = At(2005, 3, 7, 9, 45, 0);
        ticker->ticks[2].time = At(2005, 3, 7, 9, 46, 0);
    }
    struct Case {
        UInt32 now;
        bool saves;
    };
    // What counts is whether the market was open exactly one hour before g.now. At 17:00:00 that
    // is 16:00:00, still open, and one second later it is not.
    const Case cases[] = {
        {At(2005, 3, 7, 10, 29, 59), false},  // 09:29:59 was before the open
        {At(2005, 3, 7, 10, 30, 0), true},
        {At(2005, 3, 7, 17, 0, 0), true},     // 16:00 was still open
        {At(2005, 3, 7, 17, 0, 1), false},
        {At(2005, 3, 12, 11, 0, 0), false},   // Saturday
        {At(2005, 3, 14, 11, 0, 0), false},   // the closed Monday
    };
    for (const Case& c : cases) {
        for (auto& ticker : tickers) {
            // Put back for each case, so that lastSavedTick afterwards tells whether this run
            // saved: 2 if it did, 0 if not.
            ticker->newestTick = 2;
            ticker->lastSavedTick = 0;
        }
        g.now = c.now;
        HourTask(nullptr, nullptr);
        for (auto& ticker : tickers)
            EXPECT_EQ(ticker->lastSavedTick, c.saves ? 2 : 0) << Text(c.now) << " " << ticker->symbol;
    }
    for (auto& ticker : tickers) {
        EXPECT_GT(TickLogLength(ticker->log), 0) << ticker->symbol;
        // Each log taken with AcquireTickLog is given back here, before the fixture frees the
        // ticker that holds it.
        ReleaseTickLog(ticker->log);
        ticker->log = nullptr;
    }
}

TEST_F(HourTaskRuns, CreateOptionsTablesTakesTheNextExpirationMonth)
{
    // The third Friday of March 2005 is the 18th, so on Saturday the 19th the month asked for
    // changes from 3 to 4.
    g.now = At(2005, 3, 19, 10, 0, 0);  // the third Friday has passed: April
    CreateOptionsTables();
    EXPECT_EQ(gAsked, (std::vector<std::pair<std::string, short>>{{"^DJI", 4}, {"IBM", 4}}));
    gAsked.clear();
    SetAquireOptionsQuotesHook(nullptr);
    CreateOptionsTables();  // no acquisition yet: nothing, and no crash
    EXPECT_TRUE(gAsked.empty());
}

}  // namespace
