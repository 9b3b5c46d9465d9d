// The unreached engine operations: the running mean over the ring, the
// resampled history file, and the replay test mode.
#include "engine/StatusWindow.h"
#include "engine/TestMode.h"
#include "engine/TickStats.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "foundation/Threads.h"
#include "toolbox/Dialogs.h"

using namespace enginetest;

namespace {

// Feeds hand-made ticks to the engine and checks what comes back. The mean is tested on ring slots
// filled directly, while resampling and replay start from log files written under logs. Lines and
// ReadTicks are the two directions of that file format, so expectations compare parsed records
// instead of text. Test mode and the open-dialog hook live outside the fixture object, so TearDown
// clears both before the base class tears the engine down.
class TickStatsTest : public EngineTest {
protected:
    void TearDown() override
    {
        // Runs also when an ASSERT has ended a test early, so a later test does not start in
        // replay mode.
        SetTickTestMode(false);
        toolbox::SetOpenDialogHook(nullptr);
        EngineTest::TearDown();
    }
    TickerRec* Registered(const char* name)
    {
        // RegisterTicker takes a writable buffer and may rewrite the symbol in it, so the literal
        // is copied into a larger array first.
        char symbol[16] = {};
        std::strcpy(symbol, name);
        TickerRec* ticker = RegisterTicker(nullptr, symbol, 10, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
        EXPECT_NE(ticker, nullptr);
        return ticker;
    }
    static std::string Lines(const std::vector<GenericTickRec>& ticks)
    {
        std::string text;
        char line[kTickLogLineSize];
        // The formatter returns the length it wrote, which bounds the append. The same buffer
        // serves the next tick because append has copied the text by then.
        for (const GenericTickRec& t : ticks)
            text.append(line, FormatTickLogLine(&t, line));
        return text;
    }
    static std::vector<GenericTickRec> ReadTicks(const std::string& path)
    {
        std::vector<GenericTickRec> ticks;
        // A file that does not exist gives an empty vector, so the caller's size check reports it.
        FILE* file = std::fopen(path.c_str(), "r");
        if (!file)
            return ticks;
        GenericTickRec t{};
        while (GetTickFromFile(file, &t) == 0)
            ticks.push_back(t);
        std::fclose(file);
        return ticks;
    }
};

// Derives the remaining fields from the arguments so that they differ between ticks: 2 trades give
// a last size of 200 and an average size of 20, and a price of 82 gives a day change of 2.
GenericTickRec Full(UInt32 time, float price, float bid, float ask, UInt32 volume, UInt32 trades)
{
    GenericTickRec t = MakeTick("IBM", time, price, volume);
    t.bid = bid;
    t.ask = ask;
    t.dayLow = bid - 1;
    t.dayHigh = ask + 1;
    t.numberOfTrades = trades;
    t.lastTradeSize = 100 * trades;
    t.aveTradeSize = 10 * trades;
    t.dayChange = price - 80;
    return t;
}

TEST_F(TickStatsTest, UpdateAverageOverTheRingsLastSeconds)
{
    TickerRec ticker{};
    // The average starts at 7 so that the expected 0 shows it was written and not merely left
    // alone.
    TickStatRec stat{7, -1};
    UpdateAverage(&stat, &ticker, 60, kMonday10am);
    EXPECT_EQ(stat.average, 0);  // an empty ring divides nothing

    // Ticks at now-100, -50, -20, -10 with prices 10, 20, 30, 40 in slots 1 to 4.
    const float prices[] = {10, 20, 30, 40};
    // Ages are seconds before kMonday10am, the same time that is passed to UpdateAverage as now.
    const UInt32 ages[] = {100, 50, 20, 10};
    for (int i = 0; i < 4; ++i) {
        ticker.ticks[i + 1].time = kMonday10am - ages[i];
        ticker.ticks[i + 1].price = prices[i];
    }
    // The slots were filled without AddTick, so the newest index has to be set by hand; the mean
    // runs from startIndex up to it.
    ticker.newestTick = 4;
    // startIndex is both input and output: it carries over between calls, and start and startAfter
    // are its values before and after one call.
    struct Case {
        long seconds;
        SInt16 start;
        float average;
        SInt16 startAfter;
    };
    const Case cases[] = {
        {60, -1, 40, 4},     // unset: starts at the newest tick and stays
        {60, 1, 30, 2},      // moves past the tick older than 60 s: (20+30+40)/3
        {30, 1, 35, 3},      // (30+40)/2
        {5, 1, 40, 4},       // everything older: the newest price alone
        {1000, 1, 25, 1},    // all four
        {60, 300, 40, 4},    // an index outside the ring starts over
    };
    for (const Case& c : cases) {
        // Rebuilt for each case, because the previous call has moved startIndex.
        stat = {0, c.start};
        UpdateAverage(&stat, &ticker, c.seconds, kMonday10am);
        EXPECT_FLOAT_EQ(stat.average, c.average) << c.seconds << " from " << c.start;
        EXPECT_EQ(stat.startIndex, c.startAfter) << c.seconds << " from " << c.start;
    }
    // The ring wraps: the start follows slot 255 with slot 0.
    TickerRec wrapped{};
    wrapped.ticks[255] = {};
    // Slot 255 is the older of the two ticks and slot 0 the newer, so the mean is (10 + 20) / 2 =
    // 15. A walk that stopped at the end of the array would give 10.
    wrapped.ticks[255].time = kMonday10am - 5;
    wrapped.ticks[255].price = 10;
    wrapped.ticks[0].time = kMonday10am - 1;
    wrapped.ticks[0].price = 20;
    wrapped.newestTick = 0;
    wrapped.oldestTick = 200;
    stat = {0, 255};
    UpdateAverage(&stat, &wrapped, 60, kMonday10am);
    EXPECT_FLOAT_EQ(stat.average, 15);
}

TEST_F(TickStatsTest, CreateHistoryFileBucketsTheLogAndAppendsAfterTheLastBucket)
{
    const UInt32 t0 = kMonday10am;  // a multiple of 60
    // The first three ticks fall in the minute that ends at t0+60, none falls in the next one, and
    // the fourth falls in the minute that ends at t0+180. A bucket is stamped with its end.
    WriteFile(logs + "IBM.log", Lines({Full(t0 + 1, 80, 79.5f, 80.5f, 1000, 1), Full(t0 + 20, 82, 79.0f, 82.5f, 1500, 2),
                                       Full(t0 + 59, 84, 80.0f, 84.5f, 2000, 3), Full(t0 + 130, 90, 89, 91, 3000, 4)}));
    // With false as the second argument the record stays with the caller, which uses it for two
    // runs and then frees it.
    auto* param = NewThreadTaskParam<CreateHistoryFileRec>();
    std::strcpy(param->symbol, "IBM");
    param->seconds = 60;
    EXPECT_EQ(CreateHistoryFile(param, false), noErr);
    const std::string out = logs + "IBM 60 Secs.log";
    auto buckets = ReadTicks(out);
    ASSERT_EQ(buckets.size(), 2u);  // the empty minute makes no line
    EXPECT_EQ(buckets[0].time, t0 + 60);
    // (80 + 82 + 84) / 3 = 82. The lowest bid comes from the second tick and the highest ask from
    // the third.
    EXPECT_FLOAT_EQ(buckets[0].price, 82);           // mean
    EXPECT_FLOAT_EQ(buckets[0].bid, 79.0f);          // lowest
    EXPECT_FLOAT_EQ(buckets[0].ask, 84.5f);          // highest
    EXPECT_EQ(buckets[0].volume, 2000u);             // the last tick's
    EXPECT_EQ(buckets[1].time, t0 + 180);
    EXPECT_FLOAT_EQ(buckets[1].price, 90);

    // More ticks: only buckets after the last one are added.
    WriteFile(logs + "IBM.log", ReadFile(logs + "IBM.log") + Lines({Full(t0 + 200, 92, 91, 93, 3500, 5)}));
    EXPECT_EQ(CreateHistoryFile(param, false), noErr);
    buckets = ReadTicks(out);
    ASSERT_EQ(buckets.size(), 3u);
    EXPECT_EQ(buckets[2].time, t0 + 240);
    EXPECT_EQ(buckets[2].volume, 3500u);
    std::free(param);

    // On a thread, with its status row.
    g.prefs.showStatusWindow = 1;
    TickerRec* ticker = Registered("IBM");
    ASSERT_EQ(CreateHistoryFileInThread(ticker, 120), noErr);
    // The file and the final status text are only complete once the thread has ended, so the
    // checks wait for the thread count to reach zero.
    EXPECT_TRUE(testsupport::PumpUntil([] { return g.threadCount == 0; }));
    EXPECT_EQ(GetStatusText("CreateHistoryFile IBM 120 secs"), "Done");
    // Ticks 1, 20 and 59 share the first two minutes and ticks 130 and 200 the next two.
    EXPECT_EQ(ReadTicks(logs + "IBM 120 Secs.log").size(), 2u);
    if (g.statusWindow)
        toolbox::DisposeWindow(g.statusWindow);
    g.statusWindow = nullptr;
    g.prefs.showStatusWindow = 0;
}

TEST_F(TickStatsTest, TestModeReplaysTheLogsInTimeOrderWithoutWriting)
{
    const UInt32 t0 = kMonday10am;
    WriteFile(logs + "AAA.log", Lines({MakeTick("AAA", t0 + 1, 10), MakeTick("AAA", t0 + 5, 11),
                                       MakeTick("AAA", t0 + 9, 12)}));
    WriteFile(logs + "BBB.log", Lines({MakeTick("BBB", t0 + 3, 20), MakeTick("BBB", t0 + 4, 21)}));
    // Must come before the registrations, since it limits what they load from the logs.
    SetTickTestMode(true);
    TickerRec* a = Registered("AAA");
    TickerRec* b = Registered("BBB");
    // ImportData loaded only each log's first tick.
    EXPECT_EQ(a->newestTick, 0);
    EXPECT_EQ(a->ticks[0].time, t0 + 1);
    std::vector<std::string> fed;
    int shown = 0;
    gEngineServices.setOnDeckTickText = [](GenericTickRec*, short) {};
    GenericTickRec tick{};
    OSErr status;
    // The status is kept outside the loop so that the end can be told apart from some other error.
    while ((status = TestModeGetNextTicker(&tick)) == noErr) {
        fed.push_back(std::string(tick.symbol) + "@" + std::to_string(tick.time - t0));
        // Replay moves the engine clock to the tick it hands out.
        EXPECT_EQ(g.now, tick.time);
        ++shown;
        TickerRec* ticker = std::string(tick.symbol) == "AAA" ? a : b;
        EXPECT_EQ(AddTick(ticker, &tick), noErr);
    }
    EXPECT_EQ(status, kTestModeExhaustedErr);
    // The two logs are merged by time. The first tick of a log is fed too, although registration
    // has already loaded it.
    EXPECT_EQ(fed, (std::vector<std::string>{"AAA@1", "BBB@3", "BBB@4", "AAA@5", "AAA@9"}));
    EXPECT_EQ(SaveSome(a), kTestModeNoSaveErr);
    EXPECT_EQ(CountLines(ReadFile(logs + "AAA.log")), 3u);  // nothing written back
    EXPECT_EQ(shown, 5);
}

TEST_F(TickStatsTest, TestModeAsksForALogItCannotOpenAndSmallHooks)
{
    SetTickTestMode(true);
    Registered("CCC");
    // Removing a file that is absent is no error, so this works whether or not registration
    // created the log.
    std::filesystem::remove(logs + "CCC.log");
    const std::string other = logs + "elsewhere.log";
    WriteFile(other, Lines({MakeTick("CCC", kMonday10am + 7, 5)}));
    int asked = 0;
    // The hook captures locals by reference, so it must not be called after this test returns; it
    // is replaced below and cleared in TearDown.
    toolbox::SetOpenDialogHook([&](const toolbox::OpenDialogOptions&) {
        ++asked;
        return std::vector<std::string>{other};
    });
    GenericTickRec tick{};
    ASSERT_EQ(TestModeGetNextTicker(&tick), noErr);
    EXPECT_STREQ(tick.symbol, "CCC");
    EXPECT_EQ(tick.time, kMonday10am + 7);
    EXPECT_EQ(TestModeGetNextTicker(&tick), kTestModeExhaustedErr);
    // The second call reaches the end of the chosen file without asking again.
    EXPECT_EQ(asked, 1);

    toolbox::SetOpenDialogHook([](const toolbox::OpenDialogOptions&) { return std::vector<std::string>{}; });
    toolbox::FSSpec spec{};
    EXPECT_EQ(PromptForFile(&spec, "x.log"), userCanceledErr);
    const OSType types[] = {'TEXT'};
    // The result is a signature, a count and then the types; a count of zero gives an empty list
    // instead of a bare header.
    EXPECT_EQ(NewOpenHandle('CWIE', 1, types), (std::vector<OSType>{'CWIE', 1, 'TEXT'}));
    EXPECT_TRUE(NewOpenHandle('CWIE', 0, types).empty());
    EXPECT_EQ(RemoveStatus("x"), noErr);
    EXPECT_EQ(CalculateHistoricalAverage(), 0);
}

}  // namespace
