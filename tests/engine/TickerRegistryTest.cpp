// The ticker registry: shared tickers, registration counts, frequencies,
// end-of-day registration, the immediate newest tick, unregistration of
// modules and portfolio rows, symbol limits, tick arrays and the start of
// history feeds.
#include "EngineTestSupport.h"

#include "engine/HistoryTasks.h"
#include "foundation/Threads.h"
#include "tests/support/TestSupport.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Threads.h"

using namespace enginetest;

namespace {

// A stand-in for the download engine's request builder: one request per
// ticker, or one batch that every ticker joins.
struct FakeRequests {
    // When false, each built request belongs to one ticker. When true, the first request is reused
    // and has room for 50 symbols.
    bool batch = false;
    // Owns the requests that tickers point to. They are held by pointer so that their addresses
    // stay the same when the vector grows, and they outlive the tickers, which lets a test inspect
    // a request after its last ticker has gone.
    std::vector<std::unique_ptr<QuoteRequestRec>> requests;
    // Backing storage for the symbols pointers of batch requests: 50 rows of 12 bytes for a block.
    std::vector<std::unique_ptr<char[][12]>> symbolBlocks;
    int timersInstalled = 0;
    int downloads = 0;
};
// The fake services are free functions without a fixture argument, so they reach the running
// test's data through this pointer. It is set in SetUp and cleared in TearDown.
FakeRequests* sFake = nullptr;

// Attaches the ticker to a request, which is either new or the shared batch, and records the
// symbol only when the request has a symbol table. Timer installation relies on the request
// pointer set here.
OSErr FakeBuildHTTPCommand(TickerRec* ticker, OSType tickType)
{
    ticker->tickType = tickType;
    QuoteRequestRec* request = nullptr;
    if (sFake->batch && !sFake->requests.empty()) {
        request = sFake->requests.front().get();
    } else {
        sFake->requests.push_back(std::make_unique<QuoteRequestRec>());
        request = sFake->requests.back().get();
        // A request for a single ticker gets no symbol table, so its symbolCount stays at zero;
        // only batches fill one.
        request->capacity = sFake->batch ? 50 : 1;
        if (sFake->batch) {
            sFake->symbolBlocks.push_back(std::make_unique<char[][12]>(50));
            request->symbols = sFake->symbolBlocks.back().get();
        }
    }
    if (request->symbols) {
        // Copies the whole 12-byte field, which holds at most 11 characters and the NUL.
        // symbolCount is the next free row, so it is raised after the copy.
        std::memcpy(request->symbols[request->symbolCount], ticker->symbol, 12);
        ++request->symbolCount;
    }
    ticker->request = request;
    return noErr;
}

// Needs a ticker that already has a request, because the timer reference is stored there.
void FakeInstallUpdateTimer(TickerRec* ticker)
{
    ++sFake->timersInstalled;
    // A real timer with an empty callback and an hour's delay: it does nothing during a test, yet
    // updateTimer becomes non-null, so a test can see whether the engine removes it.
    toolbox::InstallEventLoopTimer(
        3600, 3600, [](toolbox::EventLoopTimerRef) {}, &ticker->request->updateTimer);
}

// Only counts the call; nothing is fetched and no tick arrives.
void FakeDownloadQuote(TickerRec*, Boolean)
{
    ++sFake->downloads;
}

// Runs the registry with the fake request builder, timer and download in place of the engine
// services. The registry lives in the global g, while the requests belong to this object, so the
// order of set-up and tear-down matters.
class RegistryTest : public EngineTest {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        EngineTest::SetUp();
        // Set before the services are installed, because the fakes dereference it. Installing
        // comes after the base set-up so that the set-up cannot replace them.
        sFake = &fake;
        UseFakeRequests();
    }
    void TearDown() override
    {
        // The base class goes first, while the requests and sFake still exist for whatever engine
        // clean-up touches them. Timers that remain are then removed before the requests that hold
        // their references are destroyed.
        EngineTest::TearDown();
        for (auto& request : fake.requests)
            if (request->updateTimer)
                toolbox::RemoveEventLoopTimer(request->updateTimer);
        sFake = nullptr;
    }
    void UseFakeRequests()
    {
        gEngineServices.buildHTTPCommand = FakeBuildHTTPCommand;
        gEngineServices.installUpdateTimer = FakeInstallUpdateTimer;
        gEngineServices.downloadQuote = FakeDownloadQuote;
    }
    // Returns the frequencies that were asked for, in list order, which is newest subscription
    // first. They can differ from the frequency of the shared request.
    static std::vector<UInt32> SubscriptionFrequencies(ModuleRec* module)
    {
        std::vector<UInt32> out;
        for (TickerLLRec* link = module->subscriptions; link; link = link->next)
            out.push_back(link->updateFrequency);
        return out;
    }
    // The head is passed by value, so walking it does not move the caller's list. A null list has
    // length 0.
    static size_t ListLength(TickerLLRec* list)
    {
        size_t n = 0;
        for (; list; list = list->next)
            ++n;
        return n;
    }
    // Fresh for each test, since the framework builds a new fixture object every time; counters
    // therefore start at zero.
    FakeRequests fake;
};

TEST_F(RegistryTest, TwoModulesShareOneTickerAndTheSmallerFrequency)
{
    ModuleRec* first = CreateUinqueModule(kChartModuleType);
    ModuleRec* second = CreateUinqueModule(kChartModuleType);
    char symbol[16] = "AAPL";
    // Starts false and is true after the first call, so both expected values show that the call
    // wrote the flag.
    Boolean isNew = false;
    TickerRec* a = RegisterTicker(first, symbol, 30, 0, kNoHistory, kUntilNow, nullptr, nullptr, &isNew);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(isNew);
    TickerRec* b = RegisterTicker(second, symbol, 10, 0, kNoHistory, kUntilNow, nullptr, nullptr, &isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ListLength(g.tickerList), 1u);
    EXPECT_EQ(a->registrationCount, 2);
    ASSERT_NE(a->request, nullptr);
    // The shared request runs at the smaller of 30 and 10 seconds, while each subscription below
    // keeps the interval its module asked for.
    EXPECT_EQ(a->request->updateFrequency, 10);
    EXPECT_EQ(SubscriptionFrequencies(first), std::vector<UInt32>{30});
    EXPECT_EQ(SubscriptionFrequencies(second), std::vector<UInt32>{10});
    EXPECT_EQ(fake.timersInstalled, 1);
    // The creation queues the first download twice (request built, ticker linked).
    EXPECT_EQ(fake.downloads, 2);
}

TEST_F(RegistryTest, FrequencyChoosesIntradayOrEndOfDay)
{
    struct Row {
        short updateFrequency;
        bool intraday;
        SInt16 requestFrequency;  // for intraday rows
    };
    // The rows sit on the edges: 1 is raised to 2, 19999 is the last intraday value, and 20000,
    // zero and negative values mean end of day.
    const Row rows[] = {{1, true, 2}, {2, true, 2}, {19999, true, 19999}, {20000, false, 0},
                        {0, false, 0},  {-5, false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.updateFrequency);
        // The registry is global, so a row would otherwise find the IBM ticker of the row before.
        // The fakes are installed again after the reset.
        ResetEngine();
        UseFakeRequests();
        ModuleRec* module = CreateUinqueModule(kChartModuleType);
        char symbol[16] = "IBM";
        TickerRec* ticker =
            RegisterTicker(module, symbol, row.updateFrequency, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
        ASSERT_NE(ticker, nullptr);
        EXPECT_EQ(ListLength(g.tickerList), row.intraday ? 1u : 0u);
        EXPECT_EQ(ListLength(g.endOfDayTickerList), row.intraday ? 0u : 1u);
        if (row.intraday) {
            EXPECT_EQ(ticker->request->updateFrequency, row.requestFrequency);
            // The minimum applies to the request only: a module that asks for 1 second keeps 1
            // here although the request runs every 2.
            EXPECT_EQ(module->subscriptions->updateFrequency, UInt32(row.updateFrequency));
        } else {
            // The requested type 0 is replaced by the daily type. No request is built, and the
            // subscription interval becomes one day in seconds, whatever frequency was passed.
            EXPECT_EQ(ticker->tickType, kDailyHistoryTickType);
            EXPECT_EQ(ticker->request, nullptr);
            EXPECT_EQ(module->subscriptions->updateFrequency, 86400u);
        }
    }
}

TEST_F(RegistryTest, NoDividendQuotesWaitAMinuteOnlyWhenCreated)
{
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    char symbol[16] = "FMAGX";
    TickerRec* ticker = RegisterTicker(module, symbol, 5, 2, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_NE(ticker, nullptr);
    EXPECT_STREQ(symbol, "FMAGX.X");  // rewritten in the caller's buffer
    EXPECT_EQ(ticker->tickType, 2u);
    // The request starts at 60 seconds although 5 was asked for; the subscription still remembers
    // 5.
    EXPECT_EQ(ticker->request->updateFrequency, 60);
    EXPECT_EQ(module->subscriptions->updateFrequency, 5u);
    // The buffer now holds FMAGX.X, which finds the existing ticker without gaining a second
    // suffix. Joining it applies the ordinary smaller-frequency rule, so the request drops from 60
    // to 5.
    RegisterTicker(module, symbol, 5, 2, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    EXPECT_EQ(ticker->request->updateFrequency, 5);
}

TEST_F(RegistryTest, ImmediateQuoteCarriesTheNewestTick)
{
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    // Must be attached before registering, because the quote is sent during the call.
    ModuleRecorder recorder(module);
    char fresh[16] = "MSFT";
    RegisterTicker(module, fresh, 30, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, kQuoteEventKind);
    EXPECT_EQ(recorder.events[0].parameterSize, 156u);
    // With no log there is no price yet, so the event carries a record that is zero except for its
    // symbol. Comparing the raw bytes also covers those after the symbol's NUL.
    GenericTickRec expected{};
    std::strcpy(expected.symbol, "MSFT");
    EXPECT_EQ(std::memcmp(&recorder.events[0].tick, &expected, sizeof expected), 0);

    // A symbol with a log sends its newest logged tick.
    WriteFile(logs + "ORCL.log", "3219040000\t12.500\t1500\t12.490\t12.510\t7\t100\t200\t0.250\t12.600\t12.100\n"
                                 "3219040060\t12.750\t1800\t12.740\t12.760\t9\t300\t200\t0.500\t12.800\t12.100\n");
    char logged[16] = "ORCL";
    RegisterTicker(module, logged, 30, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_EQ(recorder.events.size(), 2u);
    const GenericTickRec& tick = recorder.events[1].tick;
    EXPECT_STREQ(tick.symbol, "ORCL");
    EXPECT_EQ(tick.time, 3219040060u);
    EXPECT_FLOAT_EQ(tick.price, 12.75f);
    EXPECT_EQ(tick.volume, 1800u);
}

TEST_F(RegistryTest, EndOfDayRegistrationsShareOneDailyTicker)
{
    ModuleRec* first = CreateUinqueModule(kChartModuleType);
    ModuleRec* second = CreateUinqueModule(kChartModuleType);
    char symbol[16] = "IBM";
    Boolean isNew = false;
    TickerRec* a = RegisterTicker(first, symbol, 0, 3, kNoHistory, kUntilNow, nullptr, nullptr, &isNew);
    EXPECT_TRUE(isNew);
    // Asks for type 13 directly, while the first call arrived through frequency 0 with type 3.
    // Both lead to the same daily ticker, whose type does not change.
    TickerRec* b = RegisterEndOfDayTicker(second, symbol, 13, kNoHistory, kUntilNow, nullptr, nullptr, &isNew);
    EXPECT_FALSE(isNew);
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->tickType, kDailyHistoryTickType);
    EXPECT_EQ(a->registrationCount, 2);
    // A daily ticker has no log open, and registering it starts no download.
    EXPECT_EQ(a->log, nullptr);
    EXPECT_EQ(fake.downloads, 0);
    // End-of-day subscriptions never build live bars.
    EXPECT_EQ(first->subscriptions->barLow, 0.0f);
    EXPECT_EQ(first->subscriptions->barOpen, 0.0f);
    // Only the last registration takes the ticker off the list.
    UnRegisterTicker(symbol, first);
    EXPECT_EQ(ListLength(g.endOfDayTickerList), 1u);
    UnRegisterTicker(symbol, second);
    EXPECT_EQ(g.endOfDayTickerList, nullptr);
}

TEST_F(RegistryTest, UnregisteringTakesOneRegistrationPerSubscription)
{
    ModuleRec* twice = CreateUinqueModule(kChartModuleType);
    ModuleRec* once = CreateUinqueModule(kChartModuleType);
    char symbol[16] = "AAPL";
    TickerRec* ticker = RegisterTicker(twice, symbol, 10, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    RegisterTicker(twice, symbol, 60, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    RegisterTicker(once, symbol, 30, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    // Two subscriptions of one module and one of the other make three registrations on a single
    // ticker.
    ASSERT_EQ(ticker->registrationCount, 3);

    // One call drops both subscriptions of the module, so the count falls by two, from 3 to 1.
    EXPECT_EQ(UnRegisterTicker(symbol, twice), noErr);
    EXPECT_EQ(twice->subscriptions, nullptr);
    EXPECT_EQ(ticker->registrationCount, 1);
    EXPECT_EQ(GetTickerFromSymbol("AAPL"), ticker);

    // A symbol registered twice by its only module goes away with it.
    RegisterTicker(twice, symbol, 10, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    RegisterTicker(twice, symbol, 20, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    // The two new registrations raised the count to 3. This call leaves 2, both held by the same
    // module, and the next call must take both for the ticker to go.
    UnRegisterTicker(symbol, once);
    // Read now because the ticker no longer exists after the next call.
    const UInt32 id = ticker->tickerID;
    UnRegisterTicker(symbol, twice);
    EXPECT_EQ(GetTickerFromSymbol("AAPL"), nullptr);
    EXPECT_EQ(GetTickerFromID(id), nullptr);
    EXPECT_EQ(RetiredRecordCount(), 0u);
}

TEST_F(RegistryTest, UnregisteringWhatWasNeverRegisteredChangesNothing)
{
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    ModuleRec* other = CreateUinqueModule(kChartModuleType);
    char symbol[16] = "AAPL";
    TickerRec* ticker = RegisterTicker(module, symbol, 10, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    char unknown[16] = "ZZZZ";
    char empty[16] = "";
    // An unknown symbol, a module without a subscription to the symbol, an empty symbol and a null
    // one are all accepted with noErr, so the proof that nothing happened is in the count and the
    // subscription below.
    EXPECT_EQ(UnRegisterTicker(unknown, module), noErr);
    EXPECT_EQ(UnRegisterTicker(symbol, other), noErr);
    EXPECT_EQ(UnRegisterTicker(empty, module), noErr);
    EXPECT_EQ(UnRegisterTicker(nullptr, module), noErr);
    // Without a module only a portfolio row's registration can go; this
    // one belongs to the module's subscription.
    EXPECT_EQ(UnRegisterTicker(symbol, nullptr), noErr);
    EXPECT_EQ(ticker->registrationCount, 1);
    EXPECT_NE(module->subscriptions, nullptr);
}

TEST_F(RegistryTest, PortfolioRowFindsItsOwnTickerBehindAModulesOtherType)
{
    // A module's extended-quote ticker comes first in the list; the row's
    // ticker of another type for the same symbol comes after it.
    ModuleRec* module = CreateUinqueModule(kGetInfoModuleType);
    char symbol[16] = "IBM";
    TickerRec* extended = RegisterTicker(module, symbol, 10, kExtendedQuoteTickType, kNoHistory, kUntilNow, nullptr,
                                         nullptr, nullptr);
    // The same symbol with another type makes a separate ticker, so the symbol alone does not
    // identify the row's registration.
    TickerRec* row = RegisterTicker(nullptr, symbol, 30, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_NE(extended, row);
    // Saved before the ticker goes away; the lookup by ID then shows that this ticker was removed
    // and not the other.
    const UInt32 rowID = row->tickerID;

    // Taking the first ticker with a matching symbol would hit the module's one. The search has to
    // pass it and find the one with a registration that no subscription accounts for.
    EXPECT_EQ(UnRegisterTicker(symbol, nullptr), noErr);
    EXPECT_EQ(GetTickerFromID(rowID), nullptr);
    EXPECT_EQ(extended->registrationCount, 1);
    EXPECT_EQ(ListLength(g.tickerList), 1u);
}

TEST_F(RegistryTest, PortfolioRowsLeaveTheirBatchAndTheLastTakesTheTimer)
{
    // Set before the first registration, so that both symbols join one request.
    fake.batch = true;
    char ibm[16] = "IBM";
    char dell[16] = "DELL";
    TickerRec* a = RegisterTicker(nullptr, ibm, 30, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    TickerRec* b = RegisterTicker(nullptr, dell, 30, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    // Raises IBM's count to 2 but adds no row to the batch, which still holds IBM and DELL once
    // each.
    RegisterTicker(nullptr, ibm, 30, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_EQ(a->request, b->request);
    // Kept separately because the request outlives both tickers in this test.
    QuoteRequestRec* request = a->request;
    ASSERT_EQ(request->symbolCount, 2u);
    ASSERT_NE(request->updateTimer, nullptr);

    // IBM still has one registration, so its row stays in the batch.
    UnRegisterTicker(ibm, nullptr);
    EXPECT_EQ(a->registrationCount, 1);
    EXPECT_EQ(request->symbolCount, 2u);
    UnRegisterTicker(ibm, nullptr);
    EXPECT_EQ(GetTickerFromSymbol("IBM"), nullptr);
    // When IBM's row goes, DELL moves from row 1 to row 0, so the used rows stay contiguous. The
    // timer stays because DELL still needs it.
    EXPECT_EQ(request->symbolCount, 1u);
    EXPECT_STREQ(request->symbols[0], "DELL");
    EXPECT_NE(request->updateTimer, nullptr);
    UnRegisterTicker(dell, nullptr);
    EXPECT_EQ(request->symbolCount, 0u);
    // The last symbol takes the timer with it and the reference is cleared, which also makes
    // TearDown skip this request.
    EXPECT_EQ(request->updateTimer, nullptr);
    EXPECT_EQ(g.tickerList, nullptr);
}

TEST_F(RegistryTest, SymbolsAreCheckedAndNormalised)
{
    struct Row {
        const char* symbol;
        OSType tickType;
        const char* registeredAs;  // nullptr: refused
    };
    // A symbol may have 11 characters, since 12 bytes include the NUL. The limit applies after
    // rewriting: 10 characters plus the two of the suffix make 12 and are refused, while 9 plus 2
    // make 11 and fit.
    const Row rows[] = {
        {"ABCDEFGHIJK", 3, "ABCDEFGHIJK"},  // 11 characters
        {"ABCDEFGHIJKL", 3, nullptr},       // 12
        {"", 0, nullptr},
        {"DJI", 0, "^DJI"},
        {"ABCDEFGHIJ", 0, nullptr},         // ".X" would make it 12
        {"ABCDEFGHI", 0, "ABCDEFGHI.X"},
    };
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.symbol);
        char symbol[16] = {};
        std::strcpy(symbol, row.symbol);
        TickerRec* ticker =
            RegisterTicker(module, symbol, 30, row.tickType, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
        // Stops the test when acceptance and the table disagree, as the branch below would then
        // compare against a null name.
        ASSERT_EQ(ticker != nullptr, row.registeredAs != nullptr);
        if (ticker) {
            EXPECT_STREQ(ticker->symbol, row.registeredAs);
            EXPECT_STREQ(symbol, row.registeredAs);
        } else {
            // A refused symbol leaves the caller's buffer as it was, without a half-made rewrite.
            EXPECT_STREQ(symbol, row.symbol);
        }
    }
    // A symbol that cannot name a log file still registers, without a log.
    char unsafe[16] = "../X";
    TickerRec* ticker = RegisterTicker(module, unsafe, 30, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(ticker->log, nullptr);
    EXPECT_FALSE(std::filesystem::exists(logs + "../X.log"));
}

TEST_F(RegistryTest, MultipleRegistrationsWriteBackAndKeepTickArrays)
{
    ModuleRec* module = CreateUinqueModule(kTrawlixModuleType);
    ModuleRecorder recorder(module);
    // A null array has its own error. A count of zero and an array of blank entries share another,
    // because neither contains a symbol to register.
    EXPECT_EQ(RegisterMultipleTickers(module, nullptr, 2, kNoHistory, kUntilNow), kNullTickerEntriesErr);
    TickerEntryRec entries[3] = {};
    EXPECT_EQ(RegisterMultipleTickers(module, entries, 0, kNoHistory, kUntilNow), kNoTickerEntriesErr);
    EXPECT_EQ(RegisterMultipleTickers(module, entries, 3, kNoHistory, kUntilNow), kNoTickerEntriesErr);

    std::strcpy(entries[0].symbol, "DJI");
    entries[0].updateFrequency = 1;
    std::memset(entries[1].symbol, 'X', sizeof entries[1].symbol);  // no NUL: refused
    std::strcpy(entries[2].symbol, "AAPL");
    entries[2].updateFrequency = 90;
    // The error reports the refused middle entry, but the entries around it are registered all the
    // same, so a caller cannot read paramErr as nothing done.
    EXPECT_EQ(RegisterMultipleTickers(module, entries, 3, kNoHistory, kUntilNow), paramErr);
    EXPECT_STREQ(entries[0].symbol, "^DJI");
    // The values actually used are written back into the entries: a frequency of 1 becomes 2, and
    // type 0 becomes 3.
    EXPECT_EQ(entries[0].updateFrequency, 2u);
    EXPECT_EQ(entries[0].tickType, 3u);
    EXPECT_EQ(entries[2].tickType, 3u);
    EXPECT_EQ(ListLength(g.tickerList), 2u);
    EXPECT_EQ(recorder.Kinds(kQuoteEventKind).size(), 2u);
    // Subscriptions made through the multiple call get a tick array of their own with 240 slots.
    for (TickerLLRec* link = module->subscriptions; link; link = link->next) {
        EXPECT_EQ(link->ticks.size, 240);
        EXPECT_NE(link->ticks.ticks, nullptr);
    }

    TickerEntryRec daily[2] = {};
    std::strcpy(daily[0].symbol, "IBM");
    std::strcpy(daily[1].symbol, "QQQQ");
    daily[1].tickType = 13;
    EXPECT_EQ(RegisterMultipleEndOfDayTickers(module, daily, 2, kNoHistory, kUntilNow), noErr);
    // For daily entries an unset type becomes 14, while an explicit 13 is kept.
    EXPECT_EQ(daily[0].tickType, 14u);
    EXPECT_EQ(daily[1].tickType, 13u);
    EXPECT_EQ(ListLength(g.endOfDayTickerList), 2u);
    EXPECT_EQ(recorder.Kinds(kQuoteEventKind).size(), 2u);  // nothing sent at once
    EXPECT_EQ(module->subscriptions->updateFrequency, 86400u);
}

TEST_F(RegistryTest, TickArrayKeepsTheLast240)
{
    ModuleRec* module = CreateUinqueModule(kTrawlixModuleType);
    TickerEntryRec entry = {};
    std::strcpy(entry.symbol, "AAPL");
    entry.updateFrequency = 10;
    RegisterMultipleTickers(module, &entry, 1, kNoHistory, kUntilNow);
    TickerLLRec* link = module->subscriptions;
    // The first tick goes into slot 1, not slot 0, so tick 240 wraps round to slot 0. Using i as
    // the time makes each slot show which tick it holds.
    for (UInt32 i = 1; i <= 240; ++i) {
        GenericTickRec tick = MakeTick("AAPL", i, float(i));
        AddTickToTickerLLArray(link, &tick);
    }
    // head is the slot of the newest tick and tail that of the oldest: with the array just full
    // they are 0 and 1.
    EXPECT_EQ(link->ticks.head, 0);
    EXPECT_EQ(link->ticks.tail, 1);
    EXPECT_EQ(link->ticks.count, 240u);
    EXPECT_EQ(link->ticks.ticks[0].time, 240u);
    EXPECT_EQ(link->ticks.ticks[1].time, 1u);
    GenericTickRec more = MakeTick("AAPL", 241, 1);
    AddTickToTickerLLArray(link, &more);
    // Tick 241 overwrites the oldest one in slot 1, so tail moves to 2. count goes on past 240: it
    // is the number of ticks added, not the number stored, and must not be used as a bound for the
    // array.
    EXPECT_EQ(link->ticks.count, 241u);
    EXPECT_EQ(link->ticks.tail, 2);

    // A subscription without a tick array ignores the tick and does not count it.
    TickerLLRec bare{};
    AddTickToTickerLLArray(&bare, &more);
    EXPECT_EQ(bare.ticks.count, 0u);
}

TEST_F(RegistryTest, LookupsFindTickersByRecordSymbolAndID)
{
    char symbol[16] = "AAPL";
    TickerRec* ticker = RegisterTicker(nullptr, symbol, 30, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    char daily[16] = "IBM";
    TickerRec* eod = RegisterTicker(CreateUinqueModule(0), daily, 0, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    EXPECT_TRUE(IsValidTicker(ticker));
    // Only the intraday list counts here, so a registered daily ticker is reported as not valid,
    // although the lookups by type and by ID below do find it.
    EXPECT_FALSE(IsValidTicker(eod));
    EXPECT_EQ(GetTickerFromSymbol("aapl"), nullptr);  // exact comparison
    EXPECT_EQ(GetTickerFromSymbolAndType("IBM", 14), eod);
    EXPECT_EQ(GetTickerFromSymbolAndType("IBM", 3), nullptr);
    EXPECT_EQ(GetTickerFromID(eod->tickerID), eod);
    EXPECT_NE(ticker->tickerID, eod->tickerID);

    // A list that holds the ticker twice loses only its first node.
    auto* a = static_cast<TickerLLRec*>(std::calloc(1, sizeof(TickerLLRec)));
    auto* b = static_cast<TickerLLRec*>(std::calloc(1, sizeof(TickerLLRec)));
    a->ticker = b->ticker = ticker;
    a->next = b;
    TickerLLRec* head = a;
    // The head is passed by address because the first node may be the one removed. The result is
    // the node after it, or null at the end, so a caller can continue from there.
    EXPECT_EQ(RemoveTickerFromTickerList(&head, ticker), b);
    EXPECT_EQ(head, b);
    EXPECT_EQ(RemoveTickerFromTickerList(&head, ticker), nullptr);
    EXPECT_EQ(head, nullptr);
}

// ---- History feeds ------------------------------------------------------------

struct FeedSeen {
    int runs = 0;
    // A copy, because the task record is given up before the test looks at it.
    HistoricalQuotesTaskRec single{};
    std::vector<TickerLLRec*> links;
    // Sampled inside the feed, since the flag is cleared again by the time the test can check it.
    UInt32 flagsWhileRunning = 0;
};
// Thread tasks receive only their own parameter, so results come back through this global. A test
// that uses it resets it first.
FeedSeen sFeedSeen;

void FakeSingleFeed(void* param)
{
    auto* task = static_cast<HistoricalQuotesTaskRec*>(param);
    ++sFeedSeen.runs;
    sFeedSeen.single = *task;
    sFeedSeen.flagsWhileRunning = task->module->flags;
    // The order matters: the module is read from the task before EndThreadTask, and the task is
    // not touched after that call.
    HistoryFeedEnded(task->module);
    EndThreadTask(task);
}

void FakeMultipleFeed(void* param)
{
    auto* task = static_cast<MultipleQuotesTaskRec*>(param);
    ++sFeedSeen.runs;
    // Copies the link pointers out of the task's array, in the order given, before the task ends.
    sFeedSeen.links.assign(task->links, task->links + task->count);
    HistoryFeedEnded(task->module);
    EndThreadTask(task);
}

TEST_F(RegistryTest, HistoryRegistrationStartsAFeedThatHoldsLiveBars)
{
    sFeedSeen = {};
    // Whether this service is set decides if a registration with a start time runs a feed at all,
    // so it is installed first.
    gEngineServices.sendHistoricalQuotesToModuleTask = FakeSingleFeed;
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    ModuleRecorder recorder(module);
    char symbol[16] = "AAPL";
    // Thread counts are compared with this baseline, so the test does not depend on the count
    // being zero at the start.
    const int threadsBefore = g.threadCount;
    TickerRec* ticker = RegisterTicker(module, symbol, 60, 0, kMonday10am - 3600, kUntilNow, nullptr, nullptr, nullptr);
    // With history on its way, no immediate newest tick is sent.
    EXPECT_TRUE(recorder.events.empty());
    // Already set when registration returns, before the feed has been seen to run, so no live bar
    // can slip in ahead of the history.
    EXPECT_EQ(module->flags & kModuleHistoryFeedRunning, kModuleHistoryFeedRunning);
    EXPECT_EQ(g.threadCount, threadsBefore + 1);
    testsupport::PumpUntil([] { return sFeedSeen.runs == 1; }, 2000);
    ASSERT_EQ(sFeedSeen.runs, 1);
    EXPECT_EQ(sFeedSeen.single.startTime, kMonday10am - 3600);
    EXPECT_EQ(sFeedSeen.single.endTime, kMonday10am);  // "until now" is g.now
    EXPECT_EQ(sFeedSeen.single.ticker, ticker);
    EXPECT_EQ(sFeedSeen.single.module, module);
    EXPECT_NE(sFeedSeen.flagsWhileRunning & kModuleHistoryFeedRunning, 0u);
    EXPECT_EQ(module->flags & kModuleHistoryFeedRunning, 0u);
    EXPECT_EQ(module->runningFeeds, 0);
    EXPECT_EQ(g.threadCount, threadsBefore);

    // A thread that cannot be made leaves the module as it was.
    toolbox::FailNextThreadCreations(1);
    RegisterTicker(module, symbol, 60, 0, kMonday10am - 3600, kUntilNow, nullptr, nullptr, nullptr);
    EXPECT_EQ(module->flags & kModuleHistoryFeedRunning, 0u);
    EXPECT_EQ(module->runningFeeds, 0);
    EXPECT_EQ(g.threadCount, threadsBefore);

    // Without a feed to run, live bars are not held back.
    gEngineServices.sendHistoricalQuotesToModuleTask = nullptr;
    RegisterTicker(module, symbol, 60, 0, kMonday10am - 3600, kUntilNow, nullptr, nullptr, nullptr);
    EXPECT_EQ(module->flags & kModuleHistoryFeedRunning, 0u);
}

TEST_F(RegistryTest, MultipleHistoryRegistrationSharesOneFeed)
{
    sFeedSeen = {};
    gEngineServices.sendMultipleHistoricalQuotesToModuleTask = FakeMultipleFeed;
    ModuleRec* module = CreateUinqueModule(kTrawlixModuleType);
    TickerEntryRec entries[3] = {};
    std::strcpy(entries[0].symbol, "AAPL");
    std::memset(entries[1].symbol, 'X', sizeof entries[1].symbol);  // no room for its NUL: refused
    std::strcpy(entries[2].symbol, "IBM");
    RegisterMultipleTickers(module, entries, 3, kMonday10am - 3600, kUntilNow);
    // One feed serves both accepted entries, so the count is 1 and a single HistoryFeedEnded
    // brings it back to zero.
    EXPECT_EQ(module->runningFeeds, 1);
    testsupport::PumpUntil([] { return sFeedSeen.runs == 1; }, 2000);
    // The refused middle entry leaves no gap: the two links are adjacent in the array.
    ASSERT_EQ(sFeedSeen.links.size(), 2u);
    // Entry order; subscriptions sit newest first in the module.
    EXPECT_STREQ(sFeedSeen.links[0]->ticker->symbol, "AAPL");
    EXPECT_STREQ(sFeedSeen.links[1]->ticker->symbol, "IBM");
    EXPECT_EQ(module->flags & kModuleHistoryFeedRunning, 0u);
}

TEST_F(RegistryTest, FocusSymbolIsEmptyUntilThePortfolioWindowsAnswer)
{
    // Filled beforehand so that the empty result shows the buffer was cleared; the function
    // returns the buffer it was given.
    char symbol[12] = "XXXX";
    EXPECT_EQ(GetFocusSymbol(nullptr, symbol), symbol);
    EXPECT_STREQ(symbol, "");
    gEngineServices.getFocusSymbol = [](toolbox::ControlRef, char* out) -> char* {
        std::strcpy(out, "QQQQ");
        return out;
    };
    EXPECT_STREQ(GetFocusSymbol(nullptr, symbol), "QQQQ");
}

}  // namespace
