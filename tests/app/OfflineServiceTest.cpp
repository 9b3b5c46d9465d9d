// The fixture service that `scripts/run --fixture-quotes` starts, read by
// the application's own readers: every source a window reads answers with
// data — option chains of the months asked for, a year of daily history, the
// exchanges' symbol lists and their quote pages, this week's calendars and
// the day archives.
#include "engine/DayArchives.h"
#include "engine/HistoryAcquisition.h"
#include "engine/HistoryLogs.h"
#include "engine/HistoryPages.h"
#include "engine/OptionChainPages.h"
#include "engine/TickLog.h"
#include "engine/TickRecords.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/PtrBlocks.h"
#include "options/MaxPainWindow.h"
#include "script/Trawlix.h"
#include "tests/support/FixtureMarketPages.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Windows.h"
#include "windows/EarningsCalendar.h"
#include "windows/EconomicCalendar.h"
#include "foundation/WindowStorage.h"
#include "foundation/ControlUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Dates here are seconds counted from 1 January 1904. 3255984000 / 86400 is 37685 whole days,
// which lands on Tuesday 6 March 2007; one more day gives the Wednesday. The tests take whole days
// off this midnight and add hours to it, so it must stay a midnight.
constexpr UInt32 kWednesday = 3255984000u + 86400;  // Wednesday 7 March 2007, midnight

// Each test gets its own quote service, with the pages layered on it, an emptied tick log folder
// and a clock set to 11:00 on the Wednesday, the minute its quotes carry. The application's own
// download and parse functions then run against that service through VANTREL_QUOTE_HOST. What
// SetUp changes outside the object (environment, folder override, time scale) TearDown puts back,
// because it would outlast the test.
class OfflineService : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        FixtureQuote ibm = FixtureQuoteAround("IBM", 95.10, kWednesday + 11 * 3600);
        ibm.name = "INTL BUSINESS MACH";
        quotes.SetQuote(ibm);
        quotes.SetQuote(FixtureQuoteAround("AAPL", 84.35, kWednesday + 11 * 3600));
        market = std::make_unique<FixtureMarketPages>(quotes, information);
        setenv("VANTREL_QUOTE_HOST", quotes.server().c_str(), 1);
        logs = std::string(std::getenv("HOME")) + "/OfflineService/";
        // Ticks left from an earlier run would be counted with the new ones, so the folder is
        // deleted and made again before the override points the log code at it.
        fs::remove_all(logs);
        fs::create_directories(logs);
        SetEngineFolderPathOverride(kTickLogFolderID, logs);
        SetSimpleDownloadTimeScale(0.2);
        g.now = kWednesday + 11 * 3600;
    }
    void TearDown() override
    {
        for (toolbox::WindowRef w : toolbox::WindowsInOrder())
            SendWindowCloseEvent(w);
        FlushDeferredDeletes();
        SetEngineFolderPathOverride(kTickLogFolderID, "");
        SetSimpleDownloadTimeScale(1.0);
        // The environment belongs to the whole process, while the service at this address ends
        // with the fixture object.
        unsetenv("VANTREL_QUOTE_HOST");
    }

    FixtureQuoteService quotes;
    // Declaration order matters: information is built from quotes, and market from both in SetUp.
    // Members are destroyed in reverse, so market goes first and quotes last.
    FixtureInformationPages information{quotes};
    std::unique_ptr<FixtureMarketPages> market;
    std::string logs;
};

TEST_F(OfflineService, AChainForEveryMonthAroundThePrice)
{
    // The third Friday lies between the 15th (a month starting on a Friday) and the 21st (one
    // starting on a Saturday). In 2007 these three months have it on 16 March, 20 April and 21
    // September, so the upper limit is a real case.
    for (short month : {3, 4, 9}) {
        SCOPED_TRACE(month);
        Ptr table = GetOptionsTable("IBM", month);
        ASSERT_NE(table, nullptr);
        const size_t count = OptionTableCount(table);
        // Stops the test on a wrong count, since r[0] and r[count - 1] below need a table that is
        // not empty.
        ASSERT_EQ(count, 18u) << "nine strikes, a call and a put each";
        const GenericOptionTickRec* r = OptionTableRecords(table);
        EXPECT_LT(r[0].strike, 95.10f);
        EXPECT_GT(r[count - 1].strike, 95.10f);
        EXPECT_FLOAT_EQ(r[0].underlyingPrice, 95.10f);
        DateTimeRec expires{};
        SecondsToDate(r[0].expiration, &expires);
        EXPECT_EQ(expires.month, month);
        EXPECT_EQ(expires.dayOfWeek, 6) << "a Friday (Sunday is 1)";
        EXPECT_GE(expires.day, 15);
        EXPECT_LE(expires.day, 21);
        // The table is a block that the caller owns, so each month's is released before the next
        // is asked for.
        DisposePtr(table);
    }
    WindowRef pain = NewMaxPainWindow("IBM");
    ASSERT_NE(pain, nullptr);
    EXPECT_GT(static_cast<MaxPainWindowInfoStruct*>(GetWindowStorage(pain))->strikeCount, 0);
}

TEST_F(OfflineService, AYearOfDailyHistoryEndingAtThePrice)
{
    std::vector<char> page;
    // The range runs from 7 March 2006 to the Wednesday's midnight, so the Wednesday itself has no
    // row in it.
    ASSERT_EQ(MyHTTPSimpleGet(DailyHistoryURL("IBM", kWednesday - 365 * 86400, kWednesday).c_str(), page, 5, true,
                              false),
              noErr);
    std::istringstream lines(std::string(page.data()));
    std::string line;
    // The header row is taken off here, as the loop below hands each remaining line to the quote
    // parser.
    std::getline(lines, line);
    EXPECT_EQ(line, "Date,Open,High,Low,Close,Volume,Adj Close");
    int days = 0;
    // ~0u is the largest UInt32, so the first row passes the "earlier than the one before" check
    // without a special case.
    UInt32 newest = 0, previous = ~0u;
    while (std::getline(lines, line)) {
        GenericTickRec tick{};
        ASSERT_EQ(ParseYahooHistoricalQuote(line.c_str(), &tick), noErr) << line;
        EXPECT_LT(tick.time, previous) << "newest first";
        previous = tick.time;
        // Rows come newest first, so the first one holds the last close, which must meet the
        // quote's price of 95.10.
        if (days++ == 0) {
            newest = tick.time;
            EXPECT_FLOAT_EQ(tick.price, 95.10f);
        }
    }
    // 365 days hold about 261 weekdays; a floor of 250 leaves room for the exchange holidays.
    EXPECT_GE(days, 250);
    EXPECT_EQ(newest, kWednesday - 86400 + 16 * 3600) << "the last close before the quotes' minute";
}

TEST_F(OfflineService, ExchangesOfAFewHundredSymbolsWithTheirQuotePages)
{
    for (char exchange : {'Q', 'N', '1'}) {
        SCOPED_TRACE(exchange);
        ASSERT_EQ(CreateListOfSymbols(exchange), noErr);
        std::string path;
        ASSERT_EQ(GetSymbolListPath(exchange, &path), noErr);
        std::ifstream in(path);
        const std::string list((std::istreambuf_iterator<char>(in)), {});
        const std::vector<std::string> urls = TrawlixBatchURLs(list, 0);
        // With IBM and AAPL beside the 300 listings there are 302 symbols: two full pages of 120
        // and a third with 62. That is why the first page must give exactly 120 records.
        ASSERT_EQ(urls.size(), 3u) << "300 listings and the service's symbols, 120 a page";
        std::vector<char> page;
        ASSERT_EQ(MyHTTPSimpleGet(urls[0].c_str(), page, 5, true, false), noErr);
        std::vector<FullTickRec> records;
        long count = 0;
        YahooTrawlixParseProc(page.data(), &records, &count);
        EXPECT_EQ(count, 120);
    }
}

TEST_F(OfflineService, ThisWeeksCalendars)
{
    EcoCalendarView* economic = ShowEconomicCalendarWindow();
    ASSERT_NE(economic, nullptr);
    EXPECT_EQ(economic->list->count, 5u) << "Monday to Friday";
    EarningsCalendarView* earnings = ShowEarningsCalendarWindow(nullptr);
    ASSERT_NE(earnings, nullptr);
    // Without a symbol the list covers many companies; with "IBM" it narrows to that one's single
    // entry.
    EXPECT_GE(earnings->list->count, 8u);
    EarningsCalendarView* ibm = ShowEarningsCalendarWindow("IBM");
    ASSERT_NE(ibm, nullptr);
    EXPECT_EQ(ibm->list->count, 1u);
}

TEST_F(OfflineService, DayArchivesOfAWholeTradingDay)
{
    // From Tuesday midnight to Wednesday midnight: one trading day, which the loop then reads back
    // from the log and not from the download.
    ASSERT_EQ(DownloadHistoricalIntradayFiles("IBM", kWednesday - 86400, kWednesday), noErr);
    FILE* log = nullptr;
    ASSERT_EQ(OpenAndRewindLogFile(&log, "IBM"), noErr);
    int ticks = 0;
    GenericTickRec tick{};
    UInt32 first = 0, last = 0;
    while (GetTickFromFile(log, &tick) == 0) {  // 0 while a tick was read
        // The count is tested before it goes up, so the first time is stored on the first tick
        // alone, while the last is overwritten until the log ends.
        if (!ticks++)
            first = tick.time;
        last = tick.time;
    }
    std::fclose(log);
    // From 9:30 to 16:00 is 390 minutes, and both end minutes have a tick, hence 391.
    EXPECT_EQ(ticks, 391) << "Tuesday, a tick a minute from the open to the close";
    EXPECT_EQ(first, kWednesday - 86400 + 9 * 3600 + 30 * 60);
    EXPECT_EQ(last, kWednesday - 86400 + 16 * 3600);
}

}  // namespace
