// Gap filling of index tick logs on a fixed clock, against the fixture
// quote service's intraday history pages and daily history.
#include "engine/IntradaySync.h"
#include "engine/MarketClock.h"
#include "foundation/DateTexts.h"
#include "foundation/HTTPGetter.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestDates.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace enginetest;
using testsupport::FixtureResponse;

namespace {

using testsupport::At;

std::string LogLine(UInt32 time, float price)
{
    GenericTickRec tick{};
    tick.time = time;
    tick.price = price;
    tick.volume = 1000;
    char line[kTickLogLineSize];
    return std::string(line, FormatTickLogLine(&tick, line));
}

// Ticks every minute of the trading hours from `from` up to `until`.
std::string MinuteLog(UInt32 from, UInt32 until)
{
    std::string log;
    for (UInt32 t = from; t <= until; t += 60)
        if (IsMarketOpenForTrading(t))
            log += LogLine(t, 90.0f + float(t % 1000) / 1000.0f);
    return log;
}

struct Trade {
    const char* time;
    const char* price;
    const char* volume;
};
// An intraday history page, rows newest first as the service writes them.
std::string IntradayPage(const char* mmddyy, std::vector<Trade> trades)
{
    std::string page = "<html><body><p>#entries: " + std::to_string(trades.size()) +
                       "</p><table><tr><td align=\"center\">" + mmddyy + "</td></tr>\n";
    for (auto it = trades.rbegin(); it != trades.rend(); ++it)
        page += std::string("<tr><td >") + it->time + "</td><td >" + it->price + "</td><td >" + it->price +
                "</td><td >" + it->price + "</td><td >" + it->volume + "</td><td >-</td></tr>\n";
    return page + "</table></body></html>";
}

std::vector<UInt32> LogTimes(const std::string& log)
{
    std::vector<UInt32> times;
    size_t at = 0;
    while (at < log.size()) {
        times.push_back(UInt32(std::stoul(log.substr(at, log.find('\t', at) - at))));
        at = log.find('\n', at) + 1;
    }
    return times;
}

class IntradaySyncTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        testsupport::EnsureApplication();
        setenv("VANTREL_QUOTE_HOST", service.server().c_str(), 1);
        SetSimpleDownloadTimeScale(0.05);
        g.vacationCount = 0;
        ForgetRememberedOpenDay();
        g.now = kNow;
        service.SetDailyHistory("IBM", "Date,Open,High,Low,Close,Volume\n"
                                       "6-Mar-07,92.00,93.00,91.50,92.50,100000\n"
                                       "5-Mar-07,91.00,92.00,90.50,91.50,100000\n");
    }
    void TearDown() override
    {
        SetSimpleDownloadTimeScale(1.0);
        unsetenv("VANTREL_QUOTE_HOST");
        g.vacationCount = 0;
        ForgetRememberedOpenDay();
        EngineTest::TearDown();
    }
    TickerRec* Register(const char* name)
    {
        char symbol[16];
        std::strcpy(symbol, name);
        return RegisterTicker(nullptr, symbol, 60, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    }
    // A log complete to yesterday 11:00, and one trade a day on the pages
    // of yesterday and today; the log as written.
    std::string LogWithAGapOfOneTradeADay()
    {
        const std::string old = MinuteLog(At(2007, 2, 23, 9, 30), At(2007, 3, 5, 11, 0));
        WriteFile(logs + "IBM.log", old);
        service.SetIntradayPage("IBM", "03/05/07", IntradayPage("3/5/07", {{"12:00:00", "91.30", "100"}}));
        service.SetIntradayPage("IBM", "03/06/07", IntradayPage("3/6/07", {{"9:35:00", "92.10", "100"}}));
        return old;
    }
    int IntradayRequests(const std::string& date)
    {
        int n = 0;
        for (const auto& r : service.httpServer().requests())
            if (r.path == testsupport::FixtureQuoteService::kIntradayPath &&
                testsupport::PercentDecode(r.query).find("StartDate=" + date) != std::string::npos)
                ++n;
        return n;
    }

    // Tuesday 6 March 2007, 14:00, the market open.
    static constexpr UInt32 kNow = 3256034400u;
    testsupport::FixtureQuoteService service;
};

// The cases below rely on the engine's clock standing on a Tuesday
// afternoon of trading, with Monday before it a trading day.
TEST_F(IntradaySyncTest, ClockIsTuesdayAfternoon)
{
    DateTimeRec now{};
    SecondsToDate(g.now, &now);
    EXPECT_EQ(now.dayOfWeek, 3) << "Tuesday (Sunday is 1)";
    EXPECT_GE(now.hour, 12);
    EXPECT_TRUE(IsMarketOpenForTrading(g.now));
    EXPECT_TRUE(IsMarketOpenForTrading(g.now - 86400)) << "Monday traded";
}

TEST_F(IntradaySyncTest, LogCompleteToYesterdayElevenGetsBothDaysMergedInTimeOrder)
{
    const std::string old = MinuteLog(At(2007, 2, 23, 9, 30), At(2007, 3, 5, 11, 0));
    WriteFile(logs + "IBM.log", old);
    service.SetIntradayPage("IBM", "03/05/07",
                            IntradayPage("3/5/07", {{"10:30:00", "91.10", "100"},
                                                    {"10:30:30", "91.20", "100"},
                                                    {"12:00:00", "91.30", "100"},
                                                    {"15:50:00", "91.40", "100"}}));
    service.SetIntradayPage("IBM", "03/06/07",
                            IntradayPage("3/6/07", {{"9:35:00", "92.10", "100"}, {"13:45:00", "92.20", "100"}}));
    TickerRec* ticker = Register("IBM");
    ASSERT_NE(ticker, nullptr);
    ASSERT_EQ(ticker->tickType, 3u);

    SyncHistoricalIntradayData(At(2007, 2, 20, 0), kNow, ticker);
    EXPECT_EQ(IntradayRequests("03/05/07"), 1);
    EXPECT_EQ(IntradayRequests("03/06/07"), 1);
    const std::string log = ReadFile(logs + "IBM.log");
    const auto times = LogTimes(log);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // The 10:30:00 trade is already in the log; the other five are new.
    EXPECT_EQ(times.size(), LogTimes(old).size() + 5);
    for (UInt32 t : {At(2007, 3, 5, 10, 30, 30), At(2007, 3, 5, 12, 0), At(2007, 3, 5, 15, 50),
                     At(2007, 3, 6, 9, 35), At(2007, 3, 6, 13, 45)})
        EXPECT_EQ(std::count(times.begin(), times.end(), t), 1) << t;
    // Everything before the first trade collected stays as it was.
    const size_t keep = old.find(std::to_string(At(2007, 3, 5, 10, 30)) + "\t");
    EXPECT_EQ(log.substr(0, keep), old.substr(0, keep));
    // The day values come from the daily history.
    EXPECT_NE(log.find(std::to_string(At(2007, 3, 5, 12, 0)) + "\t91.300\t300\t0.000\t0.000\t0\t0\t0\t0.300\t92.000\t90.500\n"),
              std::string::npos);

    // The live log still appends afterwards.
    GenericTickRec live = MakeTick("IBM", At(2007, 3, 6, 14, 0, 30), 92.3f);
    AddTick(ticker, &live);
    ASSERT_EQ(SaveSome(ticker), noErr);
    const std::string after = ReadFile(logs + "IBM.log");
    EXPECT_EQ(after.substr(0, log.size()), log);
    EXPECT_EQ(LogTimes(after).back(), live.time);
}

// A chart of the symbol (a second tick type) writes the same log: the
// sync's replacement reaches it too, and neither ticker's ticks are lost.
TEST_F(IntradaySyncTest, BothTickersOfASymbolKeepTheirTicksThroughASync)
{
    const std::string old = LogWithAGapOfOneTradeADay();
    TickerRec* row = Register("IBM");
    char symbol[16] = "IBM";
    TickerRec* chart = RegisterTicker(nullptr, symbol, 60, 1, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(row, chart);

    GenericTickRec tick = MakeTick("IBM", At(2007, 3, 6, 13, 58), 92.4f);
    AddTick(chart, &tick);  // unsaved while the sync runs
    SyncHistoricalIntradayData(At(2007, 2, 20, 0), kNow, row);
    tick = MakeTick("IBM", At(2007, 3, 6, 14, 0, 10), 92.5f);
    AddTick(chart, &tick);
    tick = MakeTick("IBM", At(2007, 3, 6, 14, 0, 20), 92.6f);
    AddTick(row, &tick);
    EXPECT_EQ(SaveSome(chart), noErr);
    EXPECT_EQ(SaveSome(row), noErr);

    const auto times = LogTimes(ReadFile(logs + "IBM.log"));
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_EQ(times.size(), LogTimes(old).size() + 5);
    for (UInt32 t : {At(2007, 3, 5, 12, 0), At(2007, 3, 6, 9, 35), At(2007, 3, 6, 13, 58), At(2007, 3, 6, 14, 0, 10),
                     At(2007, 3, 6, 14, 0, 20)})
        EXPECT_EQ(std::count(times.begin(), times.end(), t), 1) << t;
    UnRegisterTicker(symbol, nullptr);
}

// Two syncs of one symbol that overlap (their downloads yield) run one
// after the other, so that no merge works from a copy the other replaced:
// the second's pages are asked for only after the first's.
TEST_F(IntradaySyncTest, OverlappingSyncsOfASymbolRunOneAfterTheOther)
{
    const std::string old = LogWithAGapOfOneTradeADay();
    TickerRec* ticker = Register("IBM");
    ASSERT_NE(ticker, nullptr);
    static TickerRec* sTicker;
    static int sDone;
    sTicker = ticker;
    sDone = 0;
    const auto sync = [](void*) {
        SyncHistoricalIntradayData(At(2007, 2, 20, 0), kNow, sTicker);
        ++sDone;
    };
    ASSERT_EQ(toolbox::NewCooperativeThread(sync, nullptr), noErr);
    ASSERT_EQ(toolbox::NewCooperativeThread(sync, nullptr), noErr);
    ASSERT_TRUE(testsupport::PumpUntil([] { return sDone == 2; }, 20000));
    std::vector<std::string> days;
    for (const auto& r : service.httpServer().requests())
        if (r.path == testsupport::FixtureQuoteService::kIntradayPath)
            days.push_back(testsupport::PercentDecode(r.query).find("StartDate=03/05/07") != std::string::npos ? "5"
                                                                                                              : "6");
    ASSERT_GE(days.size(), 2u);
    EXPECT_EQ(days[0], "5");
    EXPECT_EQ(days[1], "6") << "the first sync's fetches are not interleaved with the second's";
    const auto times = LogTimes(ReadFile(logs + "IBM.log"));
    EXPECT_EQ(times.size(), LogTimes(old).size() + 2);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

TEST_F(IntradaySyncTest, AFailedFetchLeavesTheLogByteForByte)
{
    const std::string old = MinuteLog(At(2007, 2, 23, 9, 30), At(2007, 3, 5, 11, 0));
    WriteFile(logs + "IBM.log", old);
    service.SetIntradayPage("IBM", "03/05/07", IntradayPage("3/5/07", {{"12:00:00", "91.30", "100"}}));
    TickerRec* ticker = Register("IBM");  // today's page is missing
    SyncHistoricalIntradayData(At(2007, 2, 20, 0), kNow, ticker);
    EXPECT_EQ(IntradayRequests("03/06/07"), 2);  // tried twice
    EXPECT_EQ(ReadFile(logs + "IBM.log"), old);
}

TEST_F(IntradaySyncTest, CompleteLogsAndOtherTickTypesFetchNothing)
{
    WriteFile(logs + "IBM.log", MinuteLog(At(2007, 2, 23, 9, 30), At(2007, 3, 6, 16, 0)));
    SyncHistoricalIntradayData(At(2007, 2, 20, 0), kNow, Register("IBM"));
    EXPECT_EQ(service.httpServer().requests().size(), 0u);

    const std::string gappy = LogLine(At(2007, 3, 1, 10, 0), 10.0f);
    WriteFile(logs + "FMAGX.X.log", gappy);
    TickerRec* fund = Register("FMAGX");
    ASSERT_NE(fund, nullptr);
    ASSERT_EQ(fund->tickType, 2u);
    SyncHistoricalIntradayData(At(2007, 2, 20, 0), kNow, fund);
    EXPECT_EQ(service.httpServer().requests().size(), 0u);
    EXPECT_EQ(ReadFile(logs + "FMAGX.X.log"), gappy);
}

TEST_F(IntradaySyncTest, ProbeTimes)
{
    // Monday 5 March 2007 closes early at 13:00 here.
    g.vacationCount = 1;
    g.vacations[0] = {At(2007, 3, 5, 0), 46800, "Early close"};
    ForgetRememberedOpenDay();
    const auto probes = IntradaySyncProbeTimes(At(2007, 3, 2, 0), At(2007, 3, 6, 16));
    const std::vector<UInt32> expected = {
        At(2007, 3, 2, 9, 50), At(2007, 3, 2, 12), At(2007, 3, 2, 15, 45),
        At(2007, 3, 5, 9, 50), At(2007, 3, 5, 12),  // no 15:45 on the early close
        At(2007, 3, 6, 9, 50), At(2007, 3, 6, 12), At(2007, 3, 6, 15, 45),
        kNow - 1800,  // open now and half an hour ago
    };
    EXPECT_EQ(probes, expected);

    // At most thirty, also over a long stretch.
    EXPECT_LE(IntradaySyncProbeTimes(At(2006, 1, 2, 0), At(2007, 3, 6, 16)).size(), 30u);
}

TEST_F(IntradaySyncTest, OnlyTheLastTenDaysAreExamined)
{
    // A log that ends 20 days ago: the pages asked for are the last ten days'.
    WriteFile(logs + "IBM.log", MinuteLog(At(2007, 2, 14, 9, 30), At(2007, 2, 14, 16, 0)));
    SyncHistoricalIntradayData(At(2007, 2, 14, 0), kNow, Register("IBM"));
    for (const auto& r : service.httpServer().requests()) {
        if (r.path != testsupport::FixtureQuoteService::kIntradayPath)
            continue;
        const std::string query = testsupport::PercentDecode(r.query);
        const std::string date = query.substr(query.find("StartDate=") + 10, 8);
        EXPECT_GE(date, "02/26/07") << date;  // nothing before the Monday after the ten-day line
    }
    EXPECT_GT(IntradayRequests("02/26/07"), 0);
}

TEST(IntradaySyncURLs, ZeroPadAndPageAddresses)
{
    char text[3];
    EXPECT_STREQ(ZeroPad(3, text), "03");
    EXPECT_STREQ(ZeroPad(12, text), "12");
    EXPECT_STREQ(ZeroPad(2007 % 100, text), "07");
    EXPECT_STREQ(ZeroPad(2012, text), "12");
    setenv("VANTREL_QUOTE_HOST", "http://127.0.0.1:9", 1);
    const UInt32 day = At(2007, 3, 5, 0);
    EXPECT_EQ(IntradayHistoryURL("IBM", day),
              "http://127.0.0.1:9/businessweek/Historical_Quotes.html?Symbol=IBM&StartDate=03%2F05%2F07"
              "&EndDate=03%2F05%2F07&Type=5&Format=0&Button=Get+Quotes");
    EXPECT_NE(IntradayHistoryURL("^DJI", day).find("?Symbol=.DJI&"), std::string::npos);
    EXPECT_NE(IntradayHistoryURL("^IXIC", day).find("?Symbol=NASD&"), std::string::npos);
    EXPECT_NE(IntradayHistoryURL("^SPX", day).find("?Symbol=%5ESPX&"), std::string::npos);
    unsetenv("VANTREL_QUOTE_HOST");
}

}  // namespace
