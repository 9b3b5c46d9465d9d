// Tick intake: the repeat test, the day high and low rules, saving the ring
// as it fills against a real log, failing saves, batches with an unknown
// symbol, the counters and the neighbours' notifications.
#include "EngineTestSupport.h"

#include "engine/DownloadQueue.h"
#include "engine/QuoteParsers.h"
#include "foundation/Strings.h"

using namespace enginetest;

namespace {

// Fixture for ticks on their way from delivery through a ticker's ring to its log file. Tests call
// AddTick to store directly, or Deliver and batches to go through the whole intake with its
// counters.
class TickIntakeTest : public EngineTest {
protected:
    TickerRec* Registered(const char* name, ModuleRec* module = nullptr)
    {
        char symbol[16] = {};
        std::strcpy(symbol, name);
        // A failed expectation only reports, so a null ticker would still be returned to the test.
        TickerRec* ticker = RegisterTicker(module, symbol, 10, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
        EXPECT_NE(ticker, nullptr);
        return ticker;
    }
    // Stores n ticks with rising times, prices and volumes.
    static void StoreTicks(TickerRec* ticker, UInt32 first, UInt32 n)
    {
        // The index is readable in each stored tick: number 46 has time kMonday10am + 46, price
        // 10.046 and volume 1046. Tests use this to tell which ticks reached the log and in what
        // order.
        for (UInt32 i = first; i < first + n; ++i) {
            GenericTickRec tick = MakeTick(ticker->symbol, kMonday10am + i, 10.0f + float(i) / 1000, 1000 + i);
            AddTick(ticker, &tick);
        }
    }
    // Reads what is on disk, so ticks that are only in the ring don't show. Before the first save
    // the result is empty.
    std::string Log(const char* symbol) { return ReadFile(logs + symbol + ".log"); }
};

TEST_F(TickIntakeTest, RepeatTest)
{
    // Each row starts from a copy of this tick and changes only what it names, so the answer
    // depends on that change alone. The price threshold lies between 0.0004 and 0.001, and an
    // older tick counts as a repeat even when its volume differs.
    GenericTickRec newest = MakeTick("AAPL", kMonday10am, 10.0f, 5000);
    newest.afterHoursChange = 0.5f;
    newest.numberOfTrades = 12;
    struct Row {
        const char* what;
        std::function<void(GenericTickRec&)> change;
        bool repeated;
    };
    const Row rows[] = {
        {"the same answer again", [](GenericTickRec&) {}, true},
        {"later, same price, higher volume", [](GenericTickRec& t) { t.time += 30; t.volume += 100; }, false},
        {"later, same volume", [](GenericTickRec& t) { t.time += 30; }, true},
        {"price moved by 0.0004", [](GenericTickRec& t) { t.price = 10.0004f; }, true},
        {"price moved by 0.001", [](GenericTickRec& t) { t.price = 10.001f; }, false},
        {"price fell by 0.001", [](GenericTickRec& t) { t.price = 9.999f; }, false},
        {"older, other volume", [](GenericTickRec& t) { t.time -= 60; t.volume = 1; }, true},
        {"after-hours change moved", [](GenericTickRec& t) { t.afterHoursChange = 0.51f; }, false},
        {"one more trade", [](GenericTickRec& t) { t.numberOfTrades = 13; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GenericTickRec tick = newest;
        row.change(tick);
        EXPECT_EQ(IsRepeatedTick(tick, newest), row.repeated);
    }
}

TEST_F(TickIntakeTest, RepeatsAreCountedButNotStored)
{
    TickerRec* ticker = Registered("AAPL");
    GenericTickRec tick = MakeTick("AAPL", kMonday10am, 10.0f, 5000);
    Deliver(tick);
    Deliver(tick);
    // The second delivery raises only the received count; the processed and added counts stay at
    // 1.
    EXPECT_EQ(ticker->ticksAdded, 1u);
    EXPECT_EQ(g.ticksReceived, 2);
    EXPECT_EQ(g.ticksProcessed, 1u);
    EXPECT_EQ(g.ticksAdded, 1);

    // On an empty ring the newest tick is the zero tick.
    TickerRec* fresh = Registered("MSFT");
    // Price 0.0004 is within the repeat tolerance of zero and the volume is zero too, so this tick
    // is dropped although nothing was stored before.
    Deliver(MakeTick("MSFT", kMonday10am, 0.0004f, 0));
    EXPECT_EQ(fresh->ticksAdded, 0u);
    EXPECT_EQ(g.ticksReceived, 3);
}

TEST_F(TickIntakeTest, DayHighAndLowRules)
{
    TickerRec* ticker = Registered("AAPL");
    GenericTickRec first = MakeTick("AAPL", kMonday10am, 10.0f, 100);
    first.dayHigh = 12.0f;
    first.dayLow = 9.0f;
    AddTick(ticker, &first);
    struct Row {
        const char* what;
        UInt32 after;  // seconds after the previous tick
        float dayHigh, dayLow;
        float storedHigh, storedLow;
    };
    // Rows build on each other: each is judged against the tick the row before it stored. A high
    // of 0 and a low of 0.005 count as missing and take over 12 and 9. A lower high is ignored
    // after 30 s and accepted after 45 s, while a higher one is taken after a single second.
    const Row rows[] = {
        {"missing high and low", 10, 0.0f, 0.005f, 12.0f, 9.0f},
        {"lower high 30 s later", 30, 11.0f, 8.5f, 12.0f, 8.5f},
        {"lower high 45 s later", 45, 11.0f, 8.5f, 11.0f, 8.5f},
        {"higher high at once", 1, 13.0f, 8.5f, 13.0f, 8.5f},
    };
    UInt32 time = kMonday10am;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        time += row.after;
        GenericTickRec tick = MakeTick("AAPL", time, 10.0f, 100);
        tick.dayHigh = row.dayHigh;
        tick.dayLow = row.dayLow;
        AddTick(ticker, &tick);
        EXPECT_FLOAT_EQ(tick.dayHigh, row.storedHigh);  // the caller's tick is changed too
        EXPECT_FLOAT_EQ(ticker->ticks[ticker->newestTick].dayHigh, row.storedHigh);
        EXPECT_FLOAT_EQ(ticker->ticks[ticker->newestTick].dayLow, row.storedLow);
    }
}

TEST_F(TickIntakeTest, RingSavesBeforeItOverwritesUnsavedTicks)
{
    TickerRec* ticker = Registered("AAPL");
    // The ring can hold 255 unsaved ticks, so nothing is written until one more arrives. Saves
    // therefore come with ticks 256, 511 and 766, each writing the 255 before it and leaving the
    // arriving tick unsaved.
    StoreTicks(ticker, 1, 255);
    EXPECT_EQ(Log("AAPL"), "");
    StoreTicks(ticker, 256, 1);  // the 256th
    EXPECT_EQ(CountLines(Log("AAPL")), 255u);
    StoreTicks(ticker, 257, 254);
    EXPECT_EQ(CountLines(Log("AAPL")), 255u);
    StoreTicks(ticker, 511, 1);  // the 511th
    EXPECT_EQ(CountLines(Log("AAPL")), 510u);
    StoreTicks(ticker, 512, 255);  // up to the 766th
    EXPECT_EQ(CountLines(Log("AAPL")), 765u);

    // The log holds the ticks in the order they were stored.
    FILE* file = std::fopen((logs + "AAPL.log").c_str(), "r");
    ASSERT_NE(file, nullptr);
    GenericTickRec tick{};
    // Time and volume both carry the tick's number, so a lost, doubled or swapped line fails at
    // once.
    for (UInt32 i = 1; i <= 765; ++i) {
        ASSERT_EQ(GetTickFromFile(file, &tick), 0);
        ASSERT_EQ(tick.time, kMonday10am + i);
        ASSERT_EQ(tick.volume, 1000 + i);
    }
    std::fclose(file);

    // The last unregistration writes the rest.
    char symbol[16] = "AAPL";
    // Only tick 766 is still unsaved here, which brings the log from 765 to 766 lines.
    UnRegisterTicker(symbol, nullptr);
    EXPECT_EQ(CountLines(Log("AAPL")), 766u);
}

TEST_F(TickIntakeTest, RingFilledFromTheLogSavesAtTheSameCount)
{
    std::string text;
    // One line per tick: time, price and volume, separated by tabs. The times end before
    // kMonday10am, so they are older than the ticks stored below.
    for (UInt32 i = 0; i < 10; ++i)
        text += std::to_string(kMonday10am - 100 + i) + "\t9.000\t" + std::to_string(i) + "\n";
    WriteFile(logs + "IBM.log", text);
    TickerRec* ticker = Registered("IBM");
    // The ten ticks from the log fill slots 0 to 9. They count as saved already, so 255 new ticks
    // still fit before the first save, and the log then has 10 + 255 lines.
    ASSERT_EQ(ticker->newestTick, 9);
    StoreTicks(ticker, 1, 255);
    EXPECT_EQ(CountLines(Log("IBM")), 10u);
    StoreTicks(ticker, 256, 1);
    EXPECT_EQ(CountLines(Log("IBM")), 10u + 255u);
}

TEST_F(TickIntakeTest, SaveSomeMarksOnlyWhatReachedTheLog)
{
    EXPECT_EQ(SaveSome(nullptr), kNoTickerErr);
    TickerRec* ticker = Registered("AAPL");
    EXPECT_EQ(SaveSome(ticker), noErr);  // nothing unsaved
    StoreTicks(ticker, 1, 5);

    // A log that refuses every write: reopened onto a full device.
    const std::string path = TickLogPathOf(ticker->log);
    // Every write to /dev/full fails for lack of space. With buffered output that may show only on
    // flushing, so SaveSome has to notice it there too before it moves lastSavedTick.
    SetTickLogOpenerForTesting([](const char*, const char*) { return std::fopen("/dev/full", "r+"); });
    TickLogReplaced(path);
    EXPECT_NE(SaveSome(ticker), noErr);
    EXPECT_EQ(ticker->lastSavedTick, 0);
    // The opener goes back first, so that the reopening on the next line finds the real file.
    SetTickLogOpenerForTesting(nullptr);
    TickLogReplaced(path);

    // No log at all.
    OpenTickLogRec* good = ticker->log;
    // The pointer is kept in good and must be put back, or the ticker would lose its log for the
    // rest of the test.
    ticker->log = nullptr;
    EXPECT_EQ(SaveSome(ticker), kTickLogNotOpenErr);
    EXPECT_EQ(ticker->lastSavedTick, 0);

    ticker->log = good;
    EXPECT_EQ(SaveSome(ticker), noErr);
    EXPECT_EQ(ticker->lastSavedTick, 5);
    // Exactly five lines: the two failed attempts left nothing behind in the log, and the retry
    // wrote each tick once.
    EXPECT_EQ(CountLines(Log("AAPL")), 5u);
}

TEST_F(TickIntakeTest, FailingSavesKeepTheNewestUnsavedTicks)
{
    TickerRec* ticker = Registered("AAPL");
    OpenTickLogRec* good = ticker->log;
    ticker->log = nullptr;
    // With 255 places for unsaved ticks, the oldest 300 - 255 = 45 are overwritten. Storing goes
    // on regardless, and the first tick left to save is number 46.
    StoreTicks(ticker, 1, 300);  // the ring fills with nowhere to save
    EXPECT_EQ(ticker->ticks[ticker->newestTick].time, kMonday10am + 300);
    ticker->log = good;
    EXPECT_EQ(SaveSome(ticker), noErr);
    // The 255 newest ticks reach the log once it is back, in order.
    const std::string log = Log("AAPL");
    EXPECT_EQ(CountLines(log), 255u);
    // The text up to the first tab is the time of the oldest line.
    EXPECT_EQ(log.substr(0, log.find('\t')), std::to_string(kMonday10am + 46));
}

TEST_F(TickIntakeTest, UnknownSymbolSkipsOnlyItsTick)
{
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    TickerRec* aapl = Registered("AAPL", module);
    TickerRec* msft = Registered("MSFT", module);
    ModuleRecorder recorder(module);
    BatchRequest batch({MakeTick("AAPL", kMonday10am, 10.0f), MakeTick("ZZZZ", kMonday10am, 1.0f),
                        MakeTick("MSFT", kMonday10am, 20.0f)});
    batch.Run();
    EXPECT_EQ(aapl->ticksAdded, 1u);
    EXPECT_EQ(msft->ticksAdded, 1u);
    // One quote event for each known symbol; the unknown one in the middle neither sends an event
    // nor stops the tick after it.
    EXPECT_EQ(recorder.Kinds(kQuoteEventKind).size(), 2u);
    // The mark for a new tick must be cleared once the batch is through, or a later batch could
    // send the ticker again.
    EXPECT_EQ(aapl->newTick, 0);
    EXPECT_EQ(msft->newTick, 0);
    EXPECT_EQ(g.ticksReceived, 2);
}

TEST_F(TickIntakeTest, BatchNeverReadsPastItsTicks)
{
    TickerRec* aapl = Registered("AAPL");
    BatchRequest batch({MakeTick("AAPL", kMonday10am, 10.0f)});
    // Only one tick exists, so processing can't rely on this count as its bound.
    batch.request.tickCount = 40;  // a parser's miscount
    batch.Run();
    EXPECT_EQ(aapl->ticksAdded, 1u);
    EXPECT_EQ(g.ticksReceived, 1);
}

struct Notifications {
    int rows = 0;
    int deck = 0;
    std::vector<float> deckPrices;
};
// At file scope because the service hooks are plain function pointers, and lambdas given to them
// can't capture. The test resets it before use.
Notifications sSeen;

TEST_F(TickIntakeTest, NeighboursHearOfEveryStoredTick)
{
    sSeen = {};
    gEngineServices.updateTickerListRow = [](TickerRec*, short) { ++sSeen.rows; };
    gEngineServices.setOnDeckTickText = [](GenericTickRec* tick, short row) {
        ++sSeen.deck;
        // The price is noted for the top row only, to show which tick was put there.
        if (row == 0)
            sSeen.deckPrices.push_back(tick->price);
    };
    TickerRec* ticker = Registered("AAPL");
    EXPECT_EQ(sSeen.rows, 1);  // registration
    std::strcpy(ticker->extendedTick.fullName, "Apple Computer");
    Deliver(MakeTick("AAPL", kMonday10am, 10.0f, 1));
    // Before the tick (the name is new) and after it.
    EXPECT_EQ(sSeen.rows, 3);
    Deliver(MakeTick("AAPL", kMonday10am, 10.0f, 1));  // a repeat: only the name redraw
    EXPECT_EQ(sSeen.rows, 4);
    EXPECT_EQ(sSeen.deck, 1);
    EXPECT_EQ(sSeen.deckPrices, std::vector<float>{10.0f});
}

}  // namespace

namespace {

// The bars of a batch go out as a walk of every module's subscriptions
// would send them: modules in list order, each module's subscriptions
// newest first, whatever the order of the ticks in the batch.
TEST_F(TickIntakeTest, BarsGoOutInModuleAndSubscriptionOrder)
{
    ModuleRec* first = CreateUinqueModule(kChartModuleType);
    ModuleRec* second = CreateUinqueModule(kChartModuleType);  // heads the module list
    std::vector<std::string> sent;
    ModuleRecorder a(first), b(second);
    // Both recorders append to one list, so the order between modules can be checked and not just
    // the order within each.
    a.onEvent = [&](const ReceivedEvent& e) { sent.push_back(std::string("first:") + e.tick.symbol); };
    b.onEvent = [&](const ReceivedEvent& e) { sent.push_back(std::string("second:") + e.tick.symbol); };
    // Each module subscribes XA, XB, XC in turn, and the first also XD. Newest first, the first
    // module's order is XD, XC, XB, XA.
    for (ModuleRec* m : {first, second})
        for (const char* s : {"XA", "XB", "XC"})
            Registered(s, m);
    Registered("XD", first);
    // Drops anything recorded during registration, so only events of the batch are compared.
    sent.clear();
    g.now = kMonday10am + 600;
    BatchRequest batch({MakeTick("XB", g.now, 2.0f), MakeTick("XD", g.now, 4.0f), MakeTick("XA", g.now, 1.0f),
                        MakeTick("NOTHERE", g.now, 9.0f)});
    batch.Run();
    // The batch order was XB, XD, XA. The second module heads the list and has no XD, so it sends
    // XB and XA; then the first sends XD, XB and XA.
    EXPECT_EQ(sent, (std::vector<std::string>{"second:XB", "second:XA", "first:XD", "first:XB", "first:XA"}));

    // A ticker that left is neither found nor sent; the others go on.
    char xb[16] = "XB";
    // Both modules hold XB, so both have to give it up before the lookup finds nothing.
    UnRegisterTicker(xb, first);
    UnRegisterTicker(xb, second);
    EXPECT_EQ(GetTickerFromSymbol("XB"), nullptr);
    sent.clear();
    g.now += 600;
    BatchRequest later({MakeTick("XB", g.now, 2.5f), MakeTick("XC", g.now, 3.0f)});
    later.Run();
    EXPECT_EQ(sent, (std::vector<std::string>{"second:XC", "first:XC"}));
    for (TickerLLRec* node = g.tickerList; node; node = node->next)
        EXPECT_EQ(node->ticker->newTick, 0) << node->ticker->symbol;
}

// A CSV answer whose line for one symbol does not read: that symbol keeps
// its previous tick, the others of the batch are stored.
TEST_F(TickIntakeTest, ABadCSVLineLeavesTheSymbolsPreviousTick)
{
    TickerRec* ibm = Registered("IBM");
    TickerRec* ge = Registered("GE");
    char symbols[2][12] = {"IBM", "GE"};
    std::vector<GenericTickRec> ticks(2);
    QuoteRequestRec request{};
    request.capacity = 50;
    request.symbolCount = 2;
    request.symbols = symbols;
    // The request only points at the local symbols and ticks, which must outlive every deliver
    // call. Both answers are parsed into the same tick array.
    request.ticks = ticks.data();
    auto slot = std::make_unique<IORec>();
    slot->request.quoteRequest = &request;
    slot->finalParse = 1;
    auto line = [](const char* symbol, const char* time, const char* bid, const char* volume) {
        return std::string("\"") + symbol + "\",\"A NAME\",\"1/2/2006\",\"" + time + "\",20.50,+0.10," + bid +
               ",20.60,20.00,\"19.90 - 20.70\",19.90,20.70,\"12.00 - 30.00\"," + volume + ",\"+0.00 - +0.00%\",0.40\r\n";
    };
    // Parses an answer as if it had just been read, then processes the result. The parser must
    // return 0 even when one line of the answer is bad. A failed assertion leaves only this
    // lambda, not the test.
    auto deliver = [&](const std::string& answer) {
        std::memcpy(slot->buffer, answer.data(), answer.size());
        slot->bytesRead = UInt32(answer.size());
        ASSERT_EQ(YahooRealTimeParseProc(slot.get()), 0);
        ProcessGenericTicker(&request);
    };
    deliver(line("IBM", "9:58am", "20.40", "1000") + line("GE", "9:58am", "30.40", "2000"));
    // A copy, since a reference into the ring would change along with the slot it is compared to.
    const GenericTickRec ibmBefore = ibm->ticks[ibm->newestTick];
    ASSERT_FLOAT_EQ(ibmBefore.bid, 20.40f);

    SetDebugLogSink([](const char*) {});
    // The comma in the unquoted "1,500" splits the volume in two and gives the IBM line one field
    // too many. The GE line after it is well formed.
    deliver(line("IBM", "9:59am", "20.45", "1,500") + line("GE", "9:59am", "30.45", "2500"));
    SetDebugLogSink(nullptr);
    // Compares every byte of the newest tick. Had the bad line been stored, even in part, the time
    // or the bid of 20.45 would differ.
    EXPECT_EQ(std::memcmp(&ibm->ticks[ibm->newestTick], &ibmBefore, sizeof ibmBefore), 0);
    EXPECT_FLOAT_EQ(ge->ticks[ge->newestTick].bid, 30.45f);
    EXPECT_EQ(ge->ticks[ge->newestTick].volume, 2500u);
}

}  // namespace
