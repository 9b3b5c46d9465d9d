// Option-chain and daily-history downloads against the fixture quote
// service: the logs they keep, what a failed download leaves, the status
// window and the hour task's refresh of index chains.
#include "engine/HistoryAcquisition.h"
#include "engine/HistoryFeeds.h"
#include "engine/MarketClock.h"
#include "engine/OptionChainPages.h"
#include "engine/StatusWindow.h"
#include "foundation/DateTexts.h"
#include "foundation/HTTPGetter.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestDates.h"
#include "tests/support/TestSupport.h"
#include "foundation/Threads.h"
#include "toolbox/ListView.h"
#include "toolbox/Threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace enginetest;
using testsupport::FixtureResponse;

namespace {

using testsupport::At;

// A daily history answer: the header, then `days` lines newest first.
std::string DailyAnswer(int days)
{
    // Day i lies i calendar days before 2 March 2007, with open 10+i, high 11.50+i, low 9+i, close
    // 10.25+i and volume 1000+i. Day 0 reads 2-Mar-07,10.00,11.50,9.00,10.25,1000,10.25. Weekends
    // are not skipped, so a test can work out any day's time as a multiple of 86400 seconds.
    std::string csv = "Date,Open,High,Low,Close,Volume,Adj Close\n";
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < days; ++i) {
        DateTimeRec d{};
        SecondsToDate(At(2007, 3, 2, 16) - UInt32(i) * 86400u, &d);
        char line[96];
        std::snprintf(line, sizeof line, "%d-%s-%02d,%d.00,%d.50,%d.00,%d.25,%d,%d.25\n", d.day, kMonths[d.month - 1],
                      d.year % 100, 10 + i, 11 + i, 9 + i, 10 + i, 1000 + i, 10 + i);
        csv += line;
    }
    return csv;
}

// Points the downloads at a local service through the environment, holds the time at 16:30 on 5
// March 2007 and turns the status window on. The host variable, clock source, time scale and
// window preference are process-wide, so TearDown puts them back for the tests that follow.
class HistoryAcquisitionTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        testsupport::EnsureApplication();
        setenv("VANTREL_QUOTE_HOST", service.server().c_str(), 1);
        SetSimpleDownloadTimeScale(0.05);
        g.now = At(2007, 3, 5, 16, 30);
        // The clock source keeps its own copy of the time, so a test that later moves g.now, as
        // the hour task test does, leaves the source at 16:30.
        const UInt32 clock = g.now;
        SetClockSource([clock] { return clock; });
        g.prefs.showStatusWindow = 1;
        g.errorCount = 0;
        service.SetOptionPage("IBM", Page("yahoo_options.html"));
    }
    void TearDown() override
    {
        // Running tasks must end first: they still write status rows and talk to the service, and
        // the lines below take away the window and the host they use.
        testsupport::PumpUntil([] { return g.threadCount == 0; }, 10000);
        if (g.statusWindow)
            toolbox::DisposeWindow(g.statusWindow);
        g.statusWindow = nullptr;
        testsupport::FlushDeferredDeletes();
        g.prefs.showStatusWindow = 0;
        SetClockSource(nullptr);
        SetSimpleDownloadTimeScale(1.0);
        unsetenv("VANTREL_QUOTE_HOST");
        EngineTest::TearDown();
    }
    std::string OptionLog() { return ReadFile(logs + "IBM_Option_Hist.log"); }
    std::string DailyLog() { return ReadFile(logs + "IBM_Hist.log"); }

    testsupport::FixtureQuoteService service;
};

TEST_F(HistoryAcquisitionTest, ChainOnAThreadWithItsStatusRow)
{
    service.SetPageShaper([](const std::string& body) {
        return FixtureResponse::Chunked({{300, body}});  // slow enough to see the task running
    });
    // The month is passed without a year, yet the query checked below asks for 2007-03, so the
    // year is filled in on the way.
    ASSERT_EQ(AquireOptionsQuotesOnThread("IBM", 3), noErr);
    // This wait has to catch the row while the answer is still held back; once the task is over
    // the text has changed to Done.
    EXPECT_TRUE(testsupport::PumpUntil([] { return GetStatusText("IBM Options Quotes") == "In Progress"; }));
    ASSERT_TRUE(testsupport::PumpUntil([] { return g.threadCount == 0; }, 10000));
    EXPECT_EQ(GetStatusText("IBM Options Quotes"), "Done");
    EXPECT_EQ(service.httpServer().requests().back().query, "s=IBM&m=2007-03");
    // Eight records on the page; the last pair nobody holds is dropped.
    const std::string log = OptionLog();
    EXPECT_EQ(CountLines(log), 6u);
    EXPECT_NE(log.find("\tIBM\tIBMCQ\tC\t85.00\t92.500\t"), std::string::npos);
    EXPECT_EQ(log.find("IBMCT"), std::string::npos);
    EXPECT_EQ(g.errorCount, 0);

    // The same chain again is not newer than the log: nothing appended.
    ASSERT_EQ(AquireOptionsQuotesOnThread("IBM", 3), noErr);
    ASSERT_TRUE(testsupport::PumpUntil([] { return g.threadCount == 0; }, 10000));
    // The whole text is compared, not the number of lines, so a rewritten line would show up as
    // well as an added one.
    EXPECT_EQ(OptionLog(), log);
}

TEST_F(HistoryAcquisitionTest, NoLogNoFetchAndTheThreadEndsOnce)
{
    // A symbol that cannot name its log: nothing is fetched, the task ends.
    ASSERT_EQ(AquireOptionsQuotesOnThread("../IBM", 3), noErr);
    ASSERT_TRUE(testsupport::PumpUntil([] { return g.threadCount == 0; }, 10000));
    EXPECT_EQ(service.httpServer().requestCount(testsupport::FixtureQuoteService::kOptionPath), 0);
    // The status row is closed even though nothing was asked of the service, so a refused symbol
    // does not stay In Progress.
    EXPECT_EQ(GetStatusText("../IBM Options Quotes"), "Done");
    // A page that cannot be fetched in two tries leaves the log alone.
    service.SetPageShaper([](const std::string&) { return FixtureResponse::Text("gone", 404); });
    ASSERT_EQ(AquireOptionsQuotesOnThread("IBM", 3), noErr);
    ASSERT_TRUE(testsupport::PumpUntil([] { return g.threadCount == 0; }, 10000));
    // The count runs over the whole test. It stood at 0 after the refused symbol, so the 2 here
    // are both tries for IBM.
    EXPECT_EQ(service.httpServer().requestCount(testsupport::FixtureQuoteService::kOptionPath), 2);
    EXPECT_EQ(OptionLog(), "");
    EXPECT_EQ(g.errorCount, 0);
}

TEST_F(HistoryAcquisitionTest, DirectCallGetsTheTableEvenWhenTheLogHasIt)
{
    AquireOptionsQuotesRec param{};
    std::strcpy(param.symbol, "IBM");
    param.month = 3;
    // The caller owns the table: it starts as an empty block, is filled by the call and is
    // disposed of here. It is read back through param.table after the call, not through a saved
    // pointer.
    param.table = NewPtrClear(0);
    AquireOptionsQuotes(&param);
    ASSERT_EQ(OptionTableCount(param.table), 6u);
    EXPECT_STREQ(param.url, (service.server() + "/q/os?s=IBM&m=2007-03").c_str());
    DisposePtr(param.table);
    const std::string log = OptionLog();
    ASSERT_EQ(CountLines(log), 6u);

    // A fresh record with its own empty table: the six records found in it can't be left over from
    // the first call.
    AquireOptionsQuotesRec again{};
    std::strcpy(again.symbol, "IBM");
    again.month = 3;
    again.table = NewPtrClear(0);
    AquireOptionsQuotes(&again);
    EXPECT_EQ(OptionTableCount(again.table), 6u);  // copied to the caller
    EXPECT_EQ(OptionLog(), log);                   // not appended
    DisposePtr(again.table);
}

TEST_F(HistoryAcquisitionTest, AShortChainIsAFailedFetch)
{
    // Five rows: the third call without its put, and nothing after it.
    std::string page = Page("yahoo_options.html");
    // Cuts the page just before the IBMOS.X row and closes the table again. If that row were not
    // found, substr would keep the whole page, which the row count below would catch.
    page = page.substr(0, page.find("<tr><td class=\"sym\"><a href=\"/q?s=IBMOS.X\">")) + "</tr></table>";
    short rows = 0;
    // Counts the rows as the parser sees them. The side wanted next is set after each success: P
    // after row 1, C after row 2, and so on. After row 5 it is P, the missing put, so the sixth
    // call fails and rows stays at 5.
    for (GenericOptionTickRec r{}; ParseYahooDelayedOptionQuotePart(page.c_str(), &r, rows) == noErr;)
        r.callPut = ++rows % 2 ? 'P' : 'C';
    ASSERT_EQ(rows, 5);
    service.SetOptionPage("IBM", page);
    AquireOptionsQuotesRec param{};
    std::strcpy(param.symbol, "IBM");
    param.month = 3;
    Ptr empty = NewPtrClear(0);
    param.table = empty;
    AquireOptionsQuotes(&param);
    EXPECT_EQ(param.table, empty);  // untouched
    // A chain that arrives but is incomplete counts as an error, unlike the 404 in the test
    // before, which leaves the counter at 0.
    EXPECT_EQ(g.errorCount, 1);
    EXPECT_EQ(OptionLog(), "");
    DisposePtr(param.table);
}

TEST_F(HistoryAcquisitionTest, DailyHistoryKeepsEveryParsedDayOldestFirst)
{
    service.SetDailyHistory("IBM", DailyAnswer(250));
    AquireHistoricalQuotesRec param{};
    std::strcpy(param.symbol, "IBM");
    // The oldest of the 250 days is 26 June 2006, well inside this range, so a lost day can't be
    // blamed on the dates asked for.
    param.from = At(2006, 3, 5, 0);
    param.to = g.now;
    AquireHistoricalQuotes(&param);
    const std::string log = DailyLog();
    EXPECT_EQ(CountLines(log), 250u);
    char first[32];
    std::snprintf(first, sizeof first, "%u\t", unsigned(At(2007, 3, 2, 16) - 249u * 86400u));
    // rfind from position 0 can match at the very start and nowhere else, so this says that the
    // log begins with the oldest day although the answer listed it last.
    EXPECT_EQ(log.rfind(first, 0), 0u);
    char last[96];
    // The fields after the time are open, high, low, close, change and volume. The change is the
    // close less the same day's open, 10.25 - 10.00 = 0.250; against the day before, which closed
    // at 11.25, it would be -1.
    std::snprintf(last, sizeof last, "%u\t10.000\t11.500\t9.000\t10.250\t0.250\t1000\n", unsigned(At(2007, 3, 2, 16)));
    EXPECT_NE(log.find(last), std::string::npos);
    // Months in the query count from 0.
    EXPECT_EQ(service.httpServer().requests().back().query,
              "s=IBM&a=2&b=5&c=2006&d=2&e=5&f=2007&g=d&ignore=.csv");
}

TEST_F(HistoryAcquisitionTest, FailedDailyDownloadsLeaveTheLogByteForByte)
{
    const std::string old = "3219062400\t10.000\t11.000\t9.500\t10.500\t0.500\t120000\n";
    WriteFile(logs + "IBM_Hist.log", old);
    struct Case {
        const char* what;
        FixtureResponse response;
    };
    // The cut answer is the hardest case: its 300 characters hold the header and five whole days
    // before the connection breaks, and even those good lines must not reach the log.
    const Case cases[] = {
        {"an error page with status 200", FixtureResponse::Text("<html><body>Symbol not found</body></html>", 200)},
        {"a 404", FixtureResponse::Text("gone", 404)},
        {"a cut answer", FixtureResponse::Reset(DailyAnswer(20).substr(0, 300))},
        {"an empty answer", FixtureResponse::Text("", 200)},
    };
    for (const Case& c : cases) {
        // This text is never sent, because the shaper ignores the body it is given and returns the
        // case's own response.
        service.SetDailyHistory("IBM", "unused");
        service.SetPageShaper([&c](const std::string&) { return c.response; });
        AquireHistoricalQuotesRec param{};
        std::strcpy(param.symbol, "IBM");
        param.from = At(2007, 1, 2, 0);
        param.to = g.now;
        AquireHistoricalQuotes(&param);
        EXPECT_EQ(DailyLog(), old) << c.what;
    }
    // No temporary file is left beside it.
    size_t files = 0;
    // The log written at the start is the one file expected; a second would be a leftover of one
    // of the four failed downloads.
    for (const auto& entry : std::filesystem::directory_iterator(logs))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(HistoryAcquisitionTest, IndexSymbolsAndTestSymbols)
{
    // The service knows the index as ^DJI while the caller and the log file use DJI. The caret is
    // added for the request and travels encoded as %5E.
    service.SetDailyHistory("^DJI", DailyAnswer(3));
    AquireHistoricalQuotesRec param{};
    std::strcpy(param.symbol, "DJI");
    param.from = At(2007, 3, 1, 0);
    param.to = g.now;
    AquireHistoricalQuotes(&param);
    EXPECT_EQ(CountLines(ReadFile(logs + "DJI_Hist.log")), 3u);
    EXPECT_EQ(service.httpServer().requests().back().query.rfind("s=%5EDJI&", 0), 0u);

    // The number of requests is taken before the call and must not move: TESTX is turned away
    // before anything is sent. Its dates stay zero.
    const size_t before = service.httpServer().requests().size();
    AquireHistoricalQuotesRec test{};
    std::strcpy(test.symbol, "TESTX");
    AquireHistoricalQuotes(&test);
    EXPECT_EQ(service.httpServer().requests().size(), before);
}

TEST_F(HistoryAcquisitionTest, ThreadedHistoryDownloadEndsItsTaskOnce)
{
    auto* param = NewThreadTaskParam<AquireHistoricalQuotesRec>();
    std::strcpy(param->symbol, "IBM");
    param->from = At(2007, 1, 2, 0);
    param->to = g.now;
    // Tells the download that it runs as a task, so that it also ends the task. Without that the
    // wait for g.threadCount below would time out.
    param->onThread = true;
    service.SetDailyHistory("IBM", DailyAnswer(5));
    ASSERT_EQ(RunTaskOnThread([](void* p) { AquireHistoricalQuotes(static_cast<AquireHistoricalQuotesRec*>(p)); },
                              param),
              noErr);
    ASSERT_TRUE(testsupport::PumpUntil([] { return g.threadCount == 0; }, 10000));
    EXPECT_EQ(GetStatusText("Getting IBM Historical Quotes"), "Done");
    EXPECT_EQ(CountLines(DailyLog()), 5u);
}

TEST_F(HistoryAcquisitionTest, NinthHourRunAfterTheCloseAppendsTheIndexChains)
{
    InstallHistoryServices();
    char symbol[16] = "IBM";
    ASSERT_NE(RegisterTicker(nullptr, symbol, 60, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr), nullptr);
    // Checked here so that a ticker of another type stops the test at once and does not show up
    // later as a log without lines.
    ASSERT_EQ(g.tickerList->ticker->tickType, 3u);
    ResetMarketClockState();
    g.now = At(2007, 3, 5, 17, 0);
    // The task is called by hand in place of its timer. Eight runs must start no thread; the one
    // after them starts the download that fills the log.
    for (int run = 1; run <= 8; ++run)
        HourTask(nullptr, nullptr);
    EXPECT_EQ(g.threadCount, 0);
    HourTask(nullptr, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([] { return g.threadCount == 0; }, 10000));
    EXPECT_EQ(CountLines(OptionLog()), 6u);
}

TEST_F(HistoryAcquisitionTest, StatusWindowRows)
{
    g.prefs.showStatusWindow = 0;
    EXPECT_EQ(SetStatus("Task", "In Progress", true), noErr);
    EXPECT_EQ(g.statusWindow, nullptr);

    g.prefs.showStatusWindow = 1;
    EXPECT_EQ(SetStatus("Task", "In Progress", false), noErr);
    EXPECT_EQ(g.statusWindow, nullptr);  // nothing is opened without create
    EXPECT_EQ(SetStatus("Task", "In Progress", true), noErr);
    ASSERT_NE(g.statusWindow, nullptr);
    // With the window open, a new row needs no create flag; the flag decides whether a window may
    // be opened.
    EXPECT_EQ(SetStatus("Other", "1/2 10:00:00", false), noErr);
    EXPECT_EQ(SetStatus("Task", "Done", false), noErr);
    EXPECT_EQ(GetStatusText("Task"), "Done");
    EXPECT_EQ(GetStatusText("Other"), "1/2 10:00:00");
    toolbox::ListViewRef list = toolbox::GetListViewByID(g.statusWindow, {'Stat', 1});
    ASSERT_NE(list, nullptr);
    // Three updates reached the window but two rows exist: the second text for Task replaced the
    // first in its row.
    EXPECT_EQ(toolbox::CountListViewItems(list), 2);
    EXPECT_EQ(toolbox::GetListViewCellText(list, 1, kStatusTaskColumn), "Task");
    EXPECT_EQ(toolbox::GetListViewCellText(list, 1, kStatusTextColumn), "Done");

    // Closed by the user: a later task opens a new one.
    toolbox::Event close = toolbox::MakeCommandEvent('clos');
    // The close goes through the window's own event target, as a click would send it, and the
    // window is deleted later, hence the flush before g.statusWindow is checked.
    toolbox::SendEventToEventTarget(close, toolbox::GetWindowEventTarget(g.statusWindow));
    testsupport::FlushDeferredDeletes();
    EXPECT_EQ(g.statusWindow, nullptr);
    EXPECT_EQ(SetStatus("Third", "In Progress", true), noErr);
    ASSERT_NE(g.statusWindow, nullptr);
    // The new window starts empty. A task without a row reads as an empty string, not as an error.
    EXPECT_EQ(GetStatusText("Task"), "");
    EXPECT_EQ(MyURLSystemEventCallback(nullptr, 0, nullptr), noErr);
}

}  // namespace
