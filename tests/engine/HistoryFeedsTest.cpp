// History feeds to a recording module: bars from the tick logs and days
// from the daily and option history logs, the history-only marking, the
// stale refresh, today's bar, the 'Term' rules, release during a feed, and
// live bars from the fixture CSV service once a feed has ended.
#include "engine/DownloadQueue.h"
#include "engine/HistoryFeeds.h"
#include "engine/HistoryLogs.h"
#include "engine/MarketClock.h"
#include "engine/QuoteParsers.h"
#include "engine/QuoteRequests.h"
#include "engine/StatusWindow.h"
#include "foundation/DateTexts.h"
#include "foundation/HTTPGetter.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"
#include "toolbox/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

// The formatter fills the buffer and returns the length. Both arguments are evaluated before the
// string is built, so the buffer is already written when its characters are copied.
std::string TickLine(UInt32 time, float price)
{
    GenericTickRec tick{};
    tick.time = time;
    tick.price = price;
    tick.volume = 100;
    char line[kTickLogLineSize];
    return std::string(line, FormatTickLogLine(&tick, line));
}

// All prices follow from the close: a close of 10 gives open 9, high 11 and low 8. The CSV answers
// in the end-of-day test use the same pattern, so a day reads alike from the log and from the
// service.
std::string DailyLine(UInt32 day, float close)
{
    GenericTickRec tick{};
    tick.time = day;
    tick.dayOpen = close - 1;
    tick.dayHigh = close + 1;
    tick.dayLow = close - 2;
    tick.price = close;
    tick.dayChange = 1;
    tick.volume = 5000;
    char line[kTickLogLineSize];
    return std::string(line, FormatDailyLogLine(&tick, line));
}

// Ticks every `step` seconds from `from` to `until`, prices counting up.
std::string TickRun(UInt32 from, UInt32 until, UInt32 step, float first = 10.0f)
{
    // Both ends are included: 600 seconds in steps of 20 give 31 ticks. The price goes up by 0.01
    // per tick, which lets a test tell from a bar's prices which ticks went into it.
    std::string log;
    float price = first;
    for (UInt32 t = from; t <= until; t += step, price += 0.01f)
        log += TickLine(t, price);
    return log;
}

bool FeedEnded(ModuleRec* module)
{
    // Both conditions count: the flag belongs to this module, the thread count to the whole
    // engine. The module is read here, so tests that release it wait on g.threadCount alone.
    return (module->flags & kModuleHistoryFeedRunning) == 0 && g.threadCount == 0;
}

// Monday 5 March 2007 is "today" in these tests.
constexpr UInt32 kToday = 3255897600u;  // midnight

// The feeds' cases rely on "today" being a Monday of trading with a Friday
// of trading before the weekend.
TEST(HistoryFeedsClock, TodayIsAMonday)
{
    DateTimeRec date{};
    SecondsToDate(kToday, &date);
    EXPECT_EQ(date.dayOfWeek, 2) << "Monday (Sunday is 1)";
    EXPECT_EQ(date.hour * 3600 + date.minute * 60 + date.second, 0) << "its midnight";
    // Clears the holidays left by other tests; a holiday on one of these dates would turn a
    // trading day into a closed one.
    g.vacationCount = 0;
    EXPECT_TRUE(IsMarketOpenForTrading(kToday + 11 * 3600));
    EXPECT_TRUE(IsMarketOpenForTrading(kToday - 3 * 86400 + 11 * 3600)) << "the Friday before";
    EXPECT_FALSE(IsMarketOpenForTrading(kToday - 86400 + 11 * 3600)) << "Sunday";
}

// Each test gets a new module with a recorder listening to it, at 11:00 on the Monday checked
// above. A test writes the logs, registers tickers, pumps the run loop until the feed has ended
// and then reads what the recorder received. The sending happens on the feed's thread, which gets
// its turns while the loop is pumped.
class HistoryFeedsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        testsupport::EnsureApplication();
        InstallHistoryServices();
        g.vacationCount = 0;
        // The market clock remembers an open day between calls; one kept from a test with other
        // holidays or another date could give a wrong answer here.
        ForgetRememberedOpenDay();
        g.now = kToday + 11 * 3600;
        // With this off a feed sends what its log holds. The gap test turns it on, and then a feed
        // may ask the quote service first.
        g.prefs.syncHistoricalIntraday = 0;
        module = CreateUinqueModule(kChartModuleType);
        recorder = std::make_unique<ModuleRecorder>(module);
    }
    void TearDown() override
    {
        // Feeds still running send to the module and write status rows, so they have to finish
        // before the recorder and the window go.
        testsupport::PumpUntil([] { return g.threadCount == 0; }, 10000);
        recorder.reset();
        if (g.statusWindow)
            toolbox::DisposeWindow(g.statusWindow);
        g.statusWindow = nullptr;
        testsupport::FlushDeferredDeletes();
        // The time scale and the host are reset for every test, though few change them, so that a
        // test stopped early by a failed ASSERT does not leave them behind.
        SetSimpleDownloadTimeScale(1.0);
        unsetenv("VANTREL_QUOTE_HOST");
        EngineTest::TearDown();
    }
    // Finds the module's subscription by exact symbol, or null. The callers use the result
    // unchecked, so they may ask for registered symbols only.
    TickerLLRec* Link(const char* symbol)
    {
        for (TickerLLRec* l = module->subscriptions; l; l = l->next)
            if (std::strcmp(l->ticker->symbol, symbol) == 0)
                return l;
        return nullptr;
    }
    std::vector<UInt32> Times(OSType kind) const
    {
        std::vector<UInt32> out;
        for (const ReceivedEvent& e : recorder->Kinds(kind))
            out.push_back(e.tick.time);
        return out;
    }
    size_t TermCount() const { return recorder->Kinds(kTerminateEventKind).size(); }
    // IBM and GE logs of one-minute ticks from 09:30 (GE 30 s later), fed to
    // the module together from 09:30 to `end`.
    OSStatus FeedIBMAndGE(UInt32 minutes, UInt32 end)
    {
        // Second 34200 of the day is 09:30. Both ends count, so `minutes` gives minutes + 1 ticks
        // per symbol: 400 makes 401 each and 802 together, ending at 16:10. The half-minute offset
        // of GE makes the two alternate in the merge.
        WriteFile(logs + "IBM.log", TickRun(kToday + 34200, kToday + 34200 + minutes * 60, 60));
        WriteFile(logs + "GE.log", TickRun(kToday + 34230, kToday + 34230 + minutes * 60, 60));
        TickerEntryRec entries[2] = {};
        std::strcpy(entries[0].symbol, "IBM");
        entries[0].updateFrequency = 60;
        std::strcpy(entries[1].symbol, "GE");
        entries[1].updateFrequency = 60;
        return RegisterMultipleTickers(module, entries, 2, kToday + 34200, end);
    }

    ModuleRec* module = nullptr;
    std::unique_ptr<ModuleRecorder> recorder;
};

TEST_F(HistoryFeedsTest, SingleFeedSendsTheDaysTicksAsBarsWithoutTerm)
{
    WriteFile(logs + "IBM.log", TickRun(kToday + 34200, kToday + 34200 + 600, 20));  // 09:30 to 09:40
    char symbol[16] = "IBM";
    ASSERT_NE(RegisterTicker(module, symbol, 60, 0, kToday + 34200, kUntilNow, nullptr, nullptr, nullptr), nullptr);
    // The flag is set by the registration itself, before the feed's thread has had a turn.
    // Otherwise FeedEnded could be true before the feed began.
    EXPECT_TRUE(module->flags & kModuleHistoryFeedRunning);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return FeedEnded(module); }));
    // The log's 31 ticks make 11 bars: one at 09:30:00 and one a minute up to 09:40:00.
    const auto bars = recorder->Kinds(kQuoteEventKind);
    // A bar closes 60 s after the previous bar's tick: 09:30:00, 09:31:00, ...
    ASSERT_EQ(bars.size(), 11u);
    EXPECT_EQ(bars[0].tick.time, kToday + 34200);
    EXPECT_EQ(bars[1].tick.time, kToday + 34260);
    EXPECT_STREQ(bars[1].tick.symbol, "IBM");
    // The second bar holds the ticks after the first up to its own.
    EXPECT_FLOAT_EQ(bars[1].tick.intraQuoteOpen, 10.01f);
    EXPECT_FLOAT_EQ(bars[1].tick.intraQuoteLow, 10.01f);
    EXPECT_FLOAT_EQ(bars[1].tick.intraQuoteHigh, 10.03f);
    EXPECT_EQ(TermCount(), 0u);
    // Zero leaves the subscription open to live ticks; the next test shows the marking that shuts
    // them out.
    EXPECT_EQ(Link("IBM")->lastSentTime, 0u);  // not history-only
    EXPECT_EQ(GetStatusText("SendHistoricalQuotes Mid0 IBM"), "");  // no status window asked for

    // Live bars follow.
    Deliver(MakeTick("IBM", kToday + 11 * 3600, 11.0f));
    EXPECT_EQ(recorder->Kinds(kQuoteEventKind).size(), 12u);
}

TEST_F(HistoryFeedsTest, HistoryEndingYesterdayIsHistoryOnlyAndEndsWithTerm)
{
    // The last trading day lies three days back because a weekend is between. The log runs from
    // 15:50 to 16:00 of that Friday, 11 ticks, and goes on with Monday's, which are past the end
    // asked for.
    const UInt32 yesterday = kToday - 3 * 86400;  // the Friday before
    WriteFile(logs + "IBM.log", TickRun(yesterday + 57000, yesterday + 57600, 60) +
                                    TickRun(kToday + 34200, kToday + 34500, 60));
    char symbol[16] = "IBM";
    RegisterTicker(module, symbol, 60, 0, yesterday, yesterday + 57600, nullptr, nullptr, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return FeedEnded(module); }));
    // The marking is kept in lastSentTime, in place of a time. It is what keeps the live tick
    // below from reaching the module.
    EXPECT_EQ(Link("IBM")->lastSentTime, kHistoryOnlySubscription);
    const auto times = Times(kQuoteEventKind);
    ASSERT_EQ(times.size(), 11u);
    // The end is inclusive: the tick at exactly 16:00 is still sent.
    EXPECT_EQ(times.back(), yesterday + 57600);
    ASSERT_EQ(TermCount(), 1u);
    EXPECT_EQ(recorder->events.back().kind, kTerminateEventKind);
    // No live bars for it.
    Deliver(MakeTick("IBM", kToday + 11 * 3600, 11.0f));
    EXPECT_EQ(Times(kQuoteEventKind).size(), 11u);
}

TEST_F(HistoryFeedsTest, MultipleFeedMergesSymbolsOnMinuteBoundaries)
{
    // IBM ticks fall on the minute, GE's on 10 and 40 seconds past. GE's first tick at 34210 sets
    // the next boundary to 34260; the tick at 34240 is too early and the one at 34270 closes the
    // bar.
    WriteFile(logs + "IBM.log", TickRun(kToday + 34200, kToday + 34380, 20, 10.0f));
    WriteFile(logs + "GE.log", TickRun(kToday + 34210, kToday + 34390, 30, 20.0f));
    TickerEntryRec entries[2] = {};
    std::strcpy(entries[0].symbol, "IBM");
    entries[0].updateFrequency = 60;
    std::strcpy(entries[1].symbol, "GE");
    entries[1].updateFrequency = 60;
    ASSERT_EQ(RegisterMultipleTickers(module, entries, 2, kToday + 34200, kUntilNow), noErr);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return FeedEnded(module); }));
    std::vector<std::pair<std::string, UInt32>> sent;
    for (const ReceivedEvent& e : recorder->Kinds(kQuoteEventKind))
        sent.emplace_back(e.tick.symbol, e.tick.time);
    const std::vector<std::pair<std::string, UInt32>> expected = {
        {"IBM", kToday + 34200}, {"GE", kToday + 34210},  // the first tick of each
        {"IBM", kToday + 34260}, {"GE", kToday + 34270},
        {"IBM", kToday + 34320}, {"GE", kToday + 34330},
        {"IBM", kToday + 34380}, {"GE", kToday + 34390},
    };
    EXPECT_EQ(sent, expected);
    const auto bars = recorder->Kinds(kQuoteEventKind);
    // The first bar of each symbol is its first tick alone. Nothing was gathered before it, so its
    // open, high and low still have their starting values.
    for (int i : {0, 1}) {
        EXPECT_EQ(bars[size_t(i)].tick.intraQuoteLow, kEmptyBarLow);
        EXPECT_EQ(bars[size_t(i)].tick.intraQuoteHigh, kEmptyBarHigh);
        EXPECT_EQ(bars[size_t(i)].tick.intraQuoteOpen, kUnsetBarOpen);
    }
    EXPECT_FLOAT_EQ(bars[2].tick.intraQuoteOpen, 10.01f);  // 09:30:20 to 09:31:00
    EXPECT_FLOAT_EQ(bars[2].tick.intraQuoteHigh, 10.03f);
    EXPECT_EQ(Link("IBM")->ticks.count, 4u);  // each bar is kept in its subscription's array
    EXPECT_EQ(TermCount(), 0u);              // it ended at now
}

// Many symbols past several yields: each bar goes out in time order, equal
// times in the order the symbols were registered, each with its own
// symbol and the price of the tick that closed it; a log that runs out
// early drops out of the merge and the others go on.
TEST_F(HistoryFeedsTest, MultipleFeedSendsEveryBarInTimeOrderTiesInRegistrationOrder)
{
    // Times are seconds after midnight, both ends included; step is the distance between ticks and
    // frequency the length of a bar, in seconds too.
    struct Feed {
        const char* symbol;
        UInt32 first, last, step;
        SInt16 frequency;
        float price;
    };
    // The order matters: CCC stands before AAA, so a feed that broke ties by name would fail. EEE
    // starts before the others, and its ticks never fall on a minute.
    const Feed feeds[] = {
        {"CCC", 34200, 34200 + 3600, 60, 60, 10.0f},   // ties AAA on every bar
        {"AAA", 34200, 34200 + 3600, 60, 60, 50.0f},
        {"BBB", 34215, 34215 + 3600, 30, 120, 70.0f},  // two-minute bars of 30 s ticks
        {"DDD", 34200, 34200 + 120, 60, 60, 90.0f},    // runs out after three bars
        {"EEE", 34170, 34170 + 3600, 20, 60, 30.0f},
    };
    TickerEntryRec entries[std::size(feeds)] = {};
    struct Bar {
        std::string symbol;
        UInt32 time;
        float price;
        bool operator==(const Bar&) const = default;
    };
    // The expected bars are worked out from the feed list, not read from the logs: 61 each for
    // CCC, AAA and EEE, 31 for BBB and 3 for DDD, 217 in all.
    std::vector<Bar> expected;
    for (size_t i = 0; i < std::size(feeds); ++i) {
        const Feed& f = feeds[i];
        WriteFile(logs + f.symbol + ".log", TickRun(kToday + f.first, kToday + f.last, f.step, f.price));
        std::strcpy(entries[i].symbol, f.symbol);
        entries[i].updateFrequency = f.frequency;
        // A bar is the first tick, then the first tick at or after the next
        // multiple of the frequency.
        UInt32 until = 0;
        float price = f.price;
        // Adds up the price in the same float steps as TickRun, so both gather the same rounding.
        for (UInt32 t = kToday + f.first; t <= kToday + f.last; t += f.step, price += 0.01f)
            if (t >= until) {
                expected.push_back({f.symbol, t, price});
                // Integer division gives the next multiple strictly after t. For BBB, 34215 + 120
                // = 34335, divided by 120 is 286, times 120 is 34320; its tick at 34305 is skipped
                // and 34335 closes the bar. A tick right on a boundary moves on to the following
                // one.
                until = (t + UInt32(f.frequency)) / UInt32(f.frequency) * UInt32(f.frequency);
            }
    }
    std::stable_sort(expected.begin(), expected.end(), [&](const Bar& a, const Bar& b) {
        if (a.time != b.time)
            return a.time < b.time;
        // The rank is the place in the feed list, which is also the order of the entries
        // registered below.
        auto rank = [&](const std::string& s) {
            return std::find_if(std::begin(feeds), std::end(feeds), [&](const Feed& f) { return s == f.symbol; }) -
                   std::begin(feeds);
        };
        return rank(a.symbol) < rank(b.symbol);
    });
    ASSERT_GT(expected.size(), 200u) << "several yields";

    // The start, 34100, lies before the earliest tick, EEE's at 34170, so no log loses its first
    // bar.
    ASSERT_EQ(RegisterMultipleTickers(module, entries, short(std::size(feeds)), kToday + 34100, kUntilNow), noErr);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return FeedEnded(module); }));
    std::vector<Bar> sent;
    for (const ReceivedEvent& e : recorder->Kinds(kQuoteEventKind))
        sent.push_back({e.tick.symbol, e.tick.time, e.tick.price});
    // Must stop the test on a difference, as the loop below uses one index for both lists.
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].symbol, expected[i].symbol) << "bar " << i;
        EXPECT_EQ(sent[i].time, expected[i].time) << "bar " << i;
        // The sent price has been through the text of the log, so it is compared with a small
        // tolerance.
        EXPECT_NEAR(sent[i].price, expected[i].price, 0.001f) << "bar " << i;
    }
    for (const Feed& f : feeds) {
        const auto bars = std::count_if(expected.begin(), expected.end(), [&](const Bar& b) { return b.symbol == f.symbol; });
        // Bars of one symbol must not end up in another's array: DDD keeps its 3 while CCC keeps
        // 61.
        EXPECT_EQ(Link(f.symbol)->ticks.count, UInt32(bars)) << f.symbol;
    }
    EXPECT_EQ(TermCount(), 0u);
}

TEST_F(HistoryFeedsTest, ReleasingTheModuleEndsAMultipleFeedAtItsNextYieldWithoutTerm)
{
    ASSERT_EQ(FeedIBMAndGE(400, kToday + 86399), noErr);
    // The feed runs until its first yield, after 36 bars.
    ASSERT_TRUE(testsupport::PumpUntil([this] { return !recorder->events.empty(); }));
    const size_t sent = recorder->events.size();
    EXPECT_EQ(sent, 36u);
    ReleaseModule(module);
    module = nullptr;
    // The module is gone, so its flags can't be read; the thread count is what shows that the feed
    // noticed and ended.
    ASSERT_TRUE(testsupport::PumpUntil([] { return g.threadCount == 0; }));
    // The recorder outlives the module and would still catch a bar sent after the release.
    EXPECT_EQ(recorder->events.size(), sent);
    EXPECT_EQ(recorder->Kinds(kTerminateEventKind).size(), 0u);
    EXPECT_EQ(g.moduleList, nullptr);
}

TEST_F(HistoryFeedsTest, ReleasedBeforeTheFeedFirstRunsNothingIsSent)
{
    ASSERT_EQ(FeedIBMAndGE(10, kToday + 3600), noErr);
    char symbol[16] = "IBM";
    RegisterTicker(module, symbol, 60, 0, kToday + 34200, kToday + 3600, nullptr, nullptr, nullptr);
    // Two feeds are waiting at this point, one for both symbols and one for IBM. The loop was not
    // pumped since they were registered, so neither has run.
    ReleaseModule(module);
    module = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([] { return g.threadCount == 0; }));
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(g.moduleList, nullptr);
    // Records that a waiting feed might still hold are retired at the release, not freed. None may
    // be left once both feeds have ended.
    EXPECT_EQ(RetiredRecordCount(), 0u);
}

TEST_F(HistoryFeedsTest, UnregisteringDuringAFeedEndsIt)
{
    WriteFile(logs + "IBM.log", TickRun(kToday + 34200, kToday + 34200 + 400 * 60, 60));
    char symbol[16] = "IBM";
    RegisterTicker(module, symbol, 60, 0, kToday + 34200, kToday + 86399, nullptr, nullptr, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return !recorder->events.empty(); }));
    const size_t sent = recorder->events.size();
    UnRegisterTicker(symbol, module);
    // The module lives on here, so FeedEnded may read it; it also proves that the running flag is
    // cleared when a feed is broken off.
    ASSERT_TRUE(testsupport::PumpUntil([this] { return FeedEnded(module); }));
    EXPECT_EQ(recorder->events.size(), sent);
    EXPECT_EQ(TermCount(), 0u);
}

// The multiple feed checks its subscriptions again only after one was
// retired: unregistering one of its symbols mid-feed must still end it.
TEST_F(HistoryFeedsTest, UnregisteringOneSymbolDuringAMultipleFeedEndsIt)
{
    ASSERT_EQ(FeedIBMAndGE(400, kToday + 86399), noErr);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return !recorder->events.empty(); }));
    const size_t sent = recorder->events.size();
    // Guards the test itself: the logs could give 802 bars, and a feed already near its end would
    // prove nothing about stopping it.
    ASSERT_LT(sent, 800u);
    char symbol[16] = "GE";
    UnRegisterTicker(symbol, module);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return FeedEnded(module); }));
    // IBM is still registered, but its bars stop too: losing one symbol ends the feed for all of
    // them.
    EXPECT_EQ(recorder->events.size(), sent);
    EXPECT_EQ(TermCount(), 0u);
}

TEST_F(HistoryFeedsTest, EndOfDayFeedRefreshesStaleHistoryAndAddsTodaysBar)
{
    testsupport::FixtureQuoteService service;
    setenv("VANTREL_QUOTE_HOST", service.server().c_str(), 1);
    // The log ends two days ago (Thursday); the service has Friday too.
    const UInt32 thursday = kToday - 4 * 86400 + 57600, friday = kToday - 3 * 86400 + 57600;
    // The log has Wednesday and Thursday. The answer below repeats both and adds Friday, so a
    // refresh that stored days twice would show in the count of four.
    WriteFile(logs + "IBM_Hist.log", DailyLine(thursday - 86400, 9) + DailyLine(thursday, 10));
    service.SetDailyHistory("IBM", "Date,Open,High,Low,Close,Volume\n2-Mar-07,10.00,12.00,9.00,11.00,7000\n"
                                   "1-Mar-07,9.00,11.00,8.00,10.00,6000\n28-Feb-07,8.00,10.00,7.00,9.00,5000\n");
    // A live intraday ticker of the symbol gives today's bar.
    WriteFile(logs + "IBM.log", TickLine(kToday + 36000, 11.5f));
    char intraday[16] = "IBM";
    // Registered without a module, so this ticker sends nothing to the recorder; it is there to
    // hold the 10:00 tick that today's bar is made from.
    ASSERT_NE(RegisterTicker(nullptr, intraday, 60, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr), nullptr);

    char symbol[16] = "IBM";
    // An update frequency of 20000 makes this an end-of-day subscription, read from the daily log
    // and sent as end-of-day events.
    RegisterTicker(module, symbol, 20000, 0, thursday - 86400, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return FeedEnded(module); }));
    EXPECT_EQ(service.httpServer().requestCount(testsupport::FixtureQuoteService::kDailyHistoryPath), 1);
    const auto days = recorder->Kinds(kEndOfDayQuoteEventKind);
    // Wednesday, Thursday, the downloaded Friday and today. Friday came from the service during
    // this same feed, so the log is read after the refresh.
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0].tick.time, thursday - 86400);
    EXPECT_EQ(days[2].tick.time, friday);
    EXPECT_FLOAT_EQ(days[2].tick.price, 11.0f);
    // The day's high arrives in the field that holds a bar's high for intraday events.
    EXPECT_FLOAT_EQ(days[2].tick.intraQuoteHigh, 12.0f);
    EXPECT_STREQ(days[2].tick.symbol, "IBM");
    // Today's bar: the live ticker's newest tick, dated the end asked for
    // (now, the registration's kUntilNow).
    EXPECT_EQ(days[3].tick.time, g.now);
    EXPECT_FLOAT_EQ(days[3].tick.price, 11.5f);
    EXPECT_EQ(TermCount(), 0u);  // the single end-of-day feed never sends it

    // History that reaches within a day of the end: no download.
    RegisterTicker(module, symbol, 20000, 0, friday, friday, nullptr, nullptr, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return FeedEnded(module); }));
    // The count runs over the whole test, so 1 means that the second feed asked for nothing.
    EXPECT_EQ(service.httpServer().requestCount(testsupport::FixtureQuoteService::kDailyHistoryPath), 1);
}

TEST_F(HistoryFeedsTest, MultipleEndOfDayFeedMergesDailyAndOptionHistoryAndEndsWithTerm)
{
    const UInt32 friday = kToday - 3 * 86400 + 57600, thursday = friday - 86400;
    WriteFile(logs + "IBM_Hist.log", DailyLine(thursday, 10) + DailyLine(friday, 11));
    WriteFile(logs + "GE_Hist.log", DailyLine(thursday, 30) + DailyLine(friday, 31));
    GenericOptionTickRec option{};
    std::strcpy(option.symbol, "SPX");
    std::strcpy(option.optionSymbol, "SPXCR");
    option.callPut = 'C';
    option.strike = 1400;
    option.expiration = kToday + 10 * 86400;
    std::string options;
    char line[kTickLogLineSize];
    // Two records for each day: records of one time have to go out together before the next symbol
    // gets its turn.
    for (UInt32 t : {thursday, thursday, friday, friday}) {
        option.time = t;
        options.append(line, FormatOptionLogLine(&option, line));
    }
    WriteFile(logs + "SPX_Option_Hist.log", options);
    std::vector<GenericOptionTickRec> optionEvents;
    toolbox::EventHandlerRef handler = nullptr;
    // A second listener for the option events, because the recorder's tick does not give the
    // option's fields.
    toolbox::InstallEventHandler(
        toolbox::GetApplicationEventTarget(),
        [&optionEvents](toolbox::EventHandlerCallRef, toolbox::Event& event) {
            GenericOptionTickRec o{};
            event.GetParameter(toolbox::kEventParamDirectObject, kOptionTickParamType, &o, sizeof o);
            optionEvents.push_back(o);
            // Reports the event as not handled so that it travels on to the recorder, which needs
            // it for the order checked below.
            return OSStatus(eventNotHandledErr);
        },
        {{module->pluginID, kOptionQuoteEventKind}}, &handler);

    TickerEntryRec entries[3] = {};
    std::strcpy(entries[0].symbol, "IBM");
    std::strcpy(entries[1].symbol, "SPX");
    entries[1].tickType = kOptionHistoryTickType;
    std::strcpy(entries[2].symbol, "GE");
    ASSERT_EQ(RegisterMultipleEndOfDayTickers(module, entries, 3, thursday, kUntilNow), noErr);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return FeedEnded(module); }));
    // The handler refers to the local vector and must be gone before that goes out of scope.
    toolbox::RemoveEventHandler(handler);

    std::vector<std::pair<OSType, UInt32>> sent;
    for (const ReceivedEvent& e : recorder->events)
        sent.emplace_back(e.kind, e.kind == kEndOfDayQuoteEventKind ? e.tick.time : 0);
    // Within a day the order is that of registration: IBM, both SPX options, then GE. Thursday is
    // finished for all three before Friday starts, and the terminating event comes last.
    const std::vector<std::pair<OSType, UInt32>> expected = {
        {kEndOfDayQuoteEventKind, thursday}, {kOptionQuoteEventKind, 0}, {kOptionQuoteEventKind, 0},
        {kEndOfDayQuoteEventKind, thursday}, {kEndOfDayQuoteEventKind, friday}, {kOptionQuoteEventKind, 0},
        {kOptionQuoteEventKind, 0},          {kEndOfDayQuoteEventKind, friday}, {kTerminateEventKind, 0},
    };
    EXPECT_EQ(sent, expected);
    ASSERT_EQ(optionEvents.size(), 4u);
    EXPECT_STREQ(optionEvents[0].optionSymbol, "SPXCR");
    EXPECT_EQ(optionEvents[3].time, friday);
}

// Which feeds end with 'Term', and when.
TEST_F(HistoryFeedsTest, TermRules)
{
    // This is Friday's midnight, unlike the closing time that has the same name in the tests
    // above; the cases add 57600 where they mean 16:00.
    const UInt32 friday = kToday - 3 * 86400;
    struct Case {
        const char* what;
        std::function<void(ModuleRec*)> start;
        size_t terms;
    };
    // IBM's tick log reaches into today, GE's ends on Friday. The first case relies on that: IBM's
    // ticks of today show the feed that it has passed its end.
    const auto writeLogs = [this, friday] {
        WriteFile(logs + "IBM.log", TickRun(friday + 57000, friday + 57600, 60) + TickRun(kToday + 34200, kToday + 34500, 60));
        WriteFile(logs + "GE.log", TickRun(friday + 57030, friday + 57600, 60));
        WriteFile(logs + "IBM_Hist.log", DailyLine(friday + 57600 - 86400, 10) + DailyLine(friday + 57600, 11));
        WriteFile(logs + "GE_Hist.log", DailyLine(friday + 57600, 31));
    };
    const auto entries = [](bool endOfDay) {
        // Static because the callers take a pointer to it. The cases share the array and run one
        // after another, so each call clears and refills it.
        static TickerEntryRec e[2];
        std::memset(e, 0, sizeof e);
        std::strcpy(e[0].symbol, "IBM");
        std::strcpy(e[1].symbol, "GE");
        e[0].updateFrequency = e[1].updateFrequency = endOfDay ? 86400 : 60;
        return e;
    };
    // The cases come in pairs that differ in one thing. With the same logs and start, a multiple
    // intraday feed ends with the event if its end was Friday night and without it if the end was
    // now. A multiple end-of-day feed sends it even when the end is now, and a single one does
    // not.
    const std::vector<Case> cases = {
        {"single intraday, a tick after the end",
         [friday](ModuleRec* m) {
             char s[16] = "IBM";
             RegisterTicker(m, s, 60, 0, friday, friday + 57600, nullptr, nullptr, nullptr);
         },
         1},
        {"single intraday, the log ends before the end",
         [](ModuleRec* m) {
             char s[16] = "IBM";
             RegisterTicker(m, s, 60, 0, kToday + 34200, kUntilNow, nullptr, nullptr, nullptr);
         },
         0},
        {"multiple intraday, ran out before now",
         [&](ModuleRec* m) { RegisterMultipleTickers(m, entries(false), 2, friday, friday + 86399); }, 1},
        {"multiple intraday, ran out at now",
         [&](ModuleRec* m) { RegisterMultipleTickers(m, entries(false), 2, friday, kUntilNow); }, 0},
        {"multiple end of day, ran out",
         [&](ModuleRec* m) { RegisterMultipleEndOfDayTickers(m, entries(true), 2, friday - 86400, kUntilNow); }, 1},
        {"single end of day",
         [friday](ModuleRec* m) { GetEndOfDayQuotes(m, const_cast<char*>("IBM"), kDailyHistoryTickType, friday - 86400, friday + 57600); },
         0},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so that no case depends on what an earlier feed did to the
        // logs.
        writeLogs();
        ModuleRec* m = CreateUinqueModule(kChartModuleType);
        ModuleRecorder r(m);
        c.start(m);
        ASSERT_TRUE(testsupport::PumpUntil([m] { return FeedEnded(m); })) << c.what;
        EXPECT_EQ(r.Kinds(kTerminateEventKind).size(), c.terms) << c.what;
        if (c.terms) {
            EXPECT_EQ(r.events.back().kind, kTerminateEventKind) << c.what;  // the feed's last use of the module
        }
        // At least one event besides the terminating one must have come. Without this a feed that
        // sent nothing would pass the cases that expect none.
        EXPECT_GT(r.events.size(), c.terms) << c.what;
        ReleaseModule(m);
    }
}

TEST_F(HistoryFeedsTest, StatusRowsOfTheFeeds)
{
    g.prefs.showStatusWindow = 1;
    WriteFile(logs + "IBM.log", TickRun(kToday + 34200, kToday + 34500, 60));
    char symbol[16] = "IBM";
    RegisterTicker(module, symbol, 60, 0, kToday + 34200, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return FeedEnded(module); }));
    char task[64];
    const OSType id = module->pluginID;
    // The four bytes of the module's id are printed as characters, highest first, as in the Mid0
    // of the first test. With the id in the name, feeds of one symbol to two modules have separate
    // rows.
    std::snprintf(task, sizeof task, "SendHistoricalQuotes %c%c%c%c IBM", char(id >> 24), char(id >> 16),
                  char(id >> 8), char(id));
    EXPECT_EQ(GetStatusText(task), "Done");
    g.prefs.showStatusWindow = 0;
}

TEST_F(HistoryFeedsTest, FeedFillsTheGapsOfAnIndexLogFirstWhenAsked)
{
    testsupport::FixtureQuoteService service;
    setenv("VANTREL_QUOTE_HOST", service.server().c_str(), 1);
    SetSimpleDownloadTimeScale(0.05);
    g.prefs.syncHistoricalIntraday = 1;
    // The log has the open only; the service has 12:00 of today.
    WriteFile(logs + "IBM.log", TickRun(kToday + 34200, kToday + 34200 + 1800, 60));
    service.SetDailyHistory("IBM", "Date,Open,High,Low,Close,Volume\n5-Mar-07,10.00,12.00,9.00,11.00,7000\n");
    service.SetIntradayPage("IBM", "03/05/07",
                            "<p>#entries: 1</p><table><tr><td align=\"center\">3/5/07</td></tr>"
                            "<tr><td >10:45:00</td><td >11.2</td><td >11.1</td><td >11.15</td><td >50</td><td >-</td></tr>"
                            "</table>");
    g.now = kToday + 11 * 3600;
    char symbol[16] = "IBM";
    RegisterTicker(module, symbol, 60, 0, kToday + 34200, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([this] { return FeedEnded(module); }, 10000));
    g.prefs.syncHistoricalIntraday = 0;
    // The page was fetched on the feed's thread and its trade replayed in order.
    EXPECT_EQ(service.httpServer().requestCount(testsupport::FixtureQuoteService::kIntradayPath), 1);
    const auto times = Times(kQuoteEventKind);
    ASSERT_FALSE(times.empty());
    // Being last, the fetched trade also shows that the log was filled before it was read, not
    // after the feed had gone past.
    EXPECT_EQ(times.back(), kToday + 10 * 3600 + 45 * 60);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

TEST_F(HistoryFeedsTest, LiveBarsFromTheCSVServiceFollowTheFeed)
{
    testsupport::FixtureQuoteService service;
    setenv("VANTREL_QUOTE_HOST", service.server().c_str(), 1);
    testsupport::FixtureQuote quote;
    quote.symbol = "IBM";
    quote.name = "INTL BUSINESS MACH";
    quote.time = kToday + 11 * 3600;
    // Far above the logged prices, which run from 10.00 to 10.20, so a price over 95 is enough to
    // tell the live bar from history.
    quote.lastPrice = 95.25;
    quote.open = 94;
    quote.dayLow = 93;
    quote.dayHigh = 96;
    quote.volume = 123456;
    service.SetQuote(quote);
    SetClockSource([] { return UInt32(3000000000u); });
    // The parser keeps state between answers; what an earlier test left could influence how this
    // quote is taken.
    ResetYahooRealTimeParseState();
    ASSERT_EQ(InitCommunicationLayer(), noErr);

    WriteFile(logs + "IBM.log", TickRun(kToday + 34200, kToday + 34200 + 1200, 60));
    char symbol[16] = "IBM";
    RegisterTicker(module, symbol, 60, 0, kToday + 34200, kUntilNow, nullptr, nullptr, nullptr);
    const bool live = testsupport::PumpUntil(
        [this] {
            const auto bars = recorder->Kinds(kQuoteEventKind);
            return !bars.empty() && bars.back().tick.price > 95.0f;
        },
        10000);
    // The layer, its requests and the clock are shut down before the result is checked, because a
    // failed ASSERT leaves the test at once and would let them run into the next one.
    TearDownCommunicationLayer();
    DisposeAllQuoteRequests();
    SetClockSource({});
    ASSERT_TRUE(live);
    const auto bars = recorder->Kinds(kQuoteEventKind);
    // The log has a tick each minute from 09:30 to 09:50, 21 in all. The wait ended on the first
    // bar above 95, so one live bar is expected and no more.
    EXPECT_EQ(bars.size(), 22u);  // 21 bars of history, then the live one
    // Every bar but the last must be history: a live one among them would mean that live data
    // overtook the feed. Written as i + 1 < size, the test also holds for an empty list, where
    // size - 1 would wrap around.
    for (size_t i = 0; i + 1 < bars.size(); ++i)
        EXPECT_LT(bars[i].tick.price, 95.0f);
}

}  // namespace
