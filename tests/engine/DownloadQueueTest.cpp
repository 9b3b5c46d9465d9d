/*
 * Drives the quote download queue against a local server, with a recording function in place of
 * the page parser. The tests link tickers into g.tickerList and hand them to DownloadQuote. They
 * then either drain gIOQueue to see its order, with g.maxConnections at 0 so that nothing starts,
 * or pump the event loop until the requests, parses and busy slots reach the expected counts. The
 * parser's verdict comes from sRule and what it saw goes to sParses. These are shared between
 * tests, as are g and the connection slots, so SetUp prepares them and TearDown stops the
 * transfers before their requests, server and tickers go.
 */
#include "engine/DownloadQueue.h"

#include "engine/QuoteRequests.h"
#include "engine/Tickers.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Menus.h"
#include "toolbox/Preferences.h"

#include "engine/QuoteSourceHealth.h"
#include "foundation/DateTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testsupport::FixtureChunk;
using testsupport::FixtureHttpServer;
using testsupport::FixtureResponse;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

const char* const kPagePath = "/quotes/options.jsp";  // tick type 4, one symbol a request

// What the page parser saw each time it was tried.
struct ParseSeen {
    // A copy, because the slot is used again for the next request.
    std::string symbol;
    UInt32 bytesRead;
    // True for the last try, made when the transfer has ended by itself, by a time-out or by a
    // full buffer.
    bool final;
    bool terminated;  // NUL behind the answer
};
std::vector<ParseSeen> sParses;
// The parser's verdict; by default a page is complete once it holds "END".
std::function<short(IORec*)> sRule;

// Notes the try before asking the rule, so failed tries are counted too. 0 means the page is
// complete; any other value means not yet, or at the final try, failed.
short RecordingParse(IORec* slot)
{
    sParses.push_back({slot->request.symbol, slot->bytesRead, slot->finalParse != 0,
                       slot->buffer[slot->bytesRead] == 0});
    return sRule(slot);
}

short CompleteWithEnd(IORec* slot)
{
    // strstr needs a NUL behind the answer; RecordingParse notes whether it was there.
    return std::strstr(slot->buffer, "END") ? 0 : 1;
}

UInt32 At(short hour, short minute)
{
    DateTimeRec d{2007, 3, 15, hour, minute, 0, 0};
    return DateToSeconds(&d);
}

class DownloadQueue : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        // The server has to be listening before its address can be put into the environment, and
        // that has to be done before a ticker builds its request.
        fServer = std::make_unique<FixtureHttpServer>();
        ASSERT_TRUE(fServer->isListening());
        setenv("VANTREL_QUOTE_HOST", fServer->url("").c_str(), 1);
        // A copy of all the globals, of which TearDown puts back only the fields these tests
        // change.
        fSaved = g;
        // An empty list keeps tickers of other tests out of the queue's checks.
        g.tickerList = nullptr;
        g.quitFlag = 0;
        g.now = At(10, 30);
        g.networkTimeouts = 0;
        sParses.clear();
        sRule = CompleteWithEnd;
        SetQuoteParseProc(kFutureSourceDelayedTickType, RecordingParse);
        ASSERT_EQ(InitCommunicationLayer(), noErr);
    }
    void TearDown() override
    {
        // This goes first: it ends the running transfers and empties the queue while the requests,
        // the server and the tickers they refer to still exist.
        TearDownCommunicationLayer();
        DisposeAllQuoteRequests();
        SetQuoteParseProc(kFutureSourceDelayedTickType, nullptr);
        toolbox::SetTimerTimeScale(1.0);
        fServer.reset();
        g.tickerList = fSaved.tickerList;
        g.quitFlag = fSaved.quitFlag;
        g.now = fSaved.now;
        g.networkTimeouts = fSaved.networkTimeouts;
        g.maxConnections = fSaved.maxConnections;
        g.connectionSetting = fSaved.connectionSetting;
        // The tickers come from calloc, so they go with free, and only now that no request refers
        // to them.
        for (TickerRec* t : fTickers)
            std::free(t);
        unsetenv("VANTREL_QUOTE_HOST");
    }

    // The registry gives every request an update timer; here it first fires
    // far in the future, unless the test installs its own.
    TickerRec* NewTicker(const std::string& symbol, UInt32 type, bool link = true, bool timer = true)
    {
        // A zeroed record: the links start out null, and the at most 11 characters copied below
        // have a zero behind them.
        auto* t = static_cast<TickerRec*>(std::calloc(1, sizeof(TickerRec)));
        std::strncpy(t->symbol, symbol.c_str(), 11);
        // The first ticker of a test gets 5000, and each one after it the next number.
        t->tickerID = UInt32(fTickers.size() + 5000);
        fTickers.push_back(t);
        EXPECT_EQ(BuildHTTPCommand(t, type), noErr);
        // There is no request when the symbol has no quote source, as with "ABC+". Tickers of a
        // batch type get the request they share.
        if (t->request) {
            t->request->updateFrequency = 60;
            t->request->minBytes = 0;  // any answer is worth a try
            if (timer)
                toolbox::InstallEventLoopTimer(1000, 60, UpdateFrequencyTimerProc, nullptr, &t->request->updateTimer);
        }
        if (link)
            Link(t);
        return t;
    }
    // One symbol a request, on the fixture's page path.
    TickerRec* Single(const std::string& symbol, bool link = true, bool timer = true)
    {
        return NewTicker(symbol, kFutureSourceDelayedTickType, link, timer);
    }
    void Link(TickerRec* ticker)
    {
        // The nodes belong to the fixture. Holding them by pointer keeps their addresses fixed
        // when the vector grows, which the linked list depends on.
        fNodes.push_back(std::make_unique<TickerLLRec>());
        fNodes.back()->ticker = ticker;
        LinkTickerNode(&g.tickerList, fNodes.back().get());
    }
    void Unlink(TickerRec* ticker)
    {
        for (TickerLLRec* node = g.tickerList; node; node = node->next)
            if (node->ticker == ticker) {
                // The node is only taken out of the list; fNodes still owns it. The loop must not
                // go on from a node that has been unlinked.
                UnlinkTickerNode(&g.tickerList, node);
                return;
            }
    }
    // Empties the queue, giving the symbols in the order they come out.
    std::vector<std::string> Drain()
    {
        std::vector<std::string> out;
        // A null pointer marks the empty queue. The symbol is copied at once, since the element
        // lies in the queue's own storage.
        while (const void* e = PullOldestElementOffCircularArray(&gIOQueue))
            out.push_back(static_cast<const IOQueueElementRec*>(e)->symbol);
        return out;
    }
    // Counts only the path of the one-symbol source; requests of batch types are not in it.
    int Requests() const { return fServer->requestCount(kPagePath); }

    std::unique_ptr<FixtureHttpServer> fServer;
    GlobalsRec fSaved{};
    std::vector<TickerRec*> fTickers;
    std::vector<std::unique_ptr<TickerLLRec>> fNodes;
};

// ---- The queue -------------------------------------------------------------

TEST_F(DownloadQueue, FrontInsertsComeFirstNewestFirst)
{
    g.maxConnections = 0;  // nothing starts: the queue keeps its order
    for (const char* s : {"A", "B", "C"})
        DownloadQuote(Single(s), false);
    DownloadQuote(Single("D"), true);
    DownloadQuote(Single("E"), true);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"E", "D", "A", "B", "C"}));
}

TEST_F(DownloadQueue, WhatIsNeverQueued)
{
    g.maxConnections = 0;
    DownloadQuote(Single("OUT", false), true);  // not in the ticker list
    DownloadQuote(nullptr, true);
    TickerRec* plus = NewTicker("ABC+", 0);  // no quote source, no request
    ASSERT_EQ(plus->request, nullptr);
    DownloadQuote(plus, true);
    EXPECT_TRUE(IsCircularArrayEmpty(&gIOQueue));

    TickerRec* a = Single("A");
    // Half an hour after the tickers were made, so the time checked below can only have been set
    // by queueing. It is set although no download starts.
    g.now = At(11, 0);
    DownloadQuote(a, false);
    DownloadQuote(a, true);
    EXPECT_EQ(CountElementsInCircularArray(&gIOQueue), 1) << "a request is queued once";
    EXPECT_EQ(a->request->lastRequestTime, At(11, 0));
}

// Tickers of type 3 share one request, and it is the request that is queued. Asking whether GE is
// queued is therefore true after IBM asked, and GE's own call adds nothing, not even at the front.
TEST_F(DownloadQueue, ABatchIsQueuedOnceWhicheverTickerAsks)
{
    g.maxConnections = 0;
    TickerRec* ibm = NewTicker("IBM", 3);
    TickerRec* ge = NewTicker("GE", 3);
    ASSERT_EQ(ibm->request, ge->request);
    DownloadQuote(ibm, false);
    EXPECT_TRUE(IsTickerInDownloadQueue(ge));
    DownloadQuote(ge, true);
    EXPECT_EQ(CountElementsInCircularArray(&gIOQueue), 1);
}

TEST_F(DownloadQueue, AFullQueueDropsItsOldestOrFallsBackToTheBack)
{
    g.maxConnections = 0;
    // 149 is as many as the queue holds.
    for (int i = 0; i < 149; ++i)
        DownloadQuote(Single("Q" + std::to_string(i)), false);
    ASSERT_EQ(CountElementsInCircularArray(&gIOQueue), 149);
    DownloadQuote(Single("FRONT"), true);  // no room at the front: goes to the back
    DownloadQuote(Single("BACK"), false);
    // FRONT pushed out Q0 and BACK pushed out Q1, so Q2 is now the oldest and the count is still
    // 149.
    const std::vector<std::string> order = Drain();
    ASSERT_EQ(order.size(), 149u);
    EXPECT_EQ(order.front(), "Q2") << "the two oldest made room";
    EXPECT_EQ(order[order.size() - 2], "FRONT");
    EXPECT_EQ(order.back(), "BACK");
}

TEST_F(DownloadQueue, ABatchGoesOnUpdatingAfterItsFirstTickerLeft)
{
    g.maxConnections = 0;
    TickerRec* ibm = NewTicker("IBM", 3, true, false);
    TickerRec* ge = NewTicker("GE", 3);
    QuoteRequestRec* batch = ibm->request;
    InstallUpdateTimer(ibm);
    ASSERT_NE(batch->updateTimer, nullptr);
    toolbox::EventLoopTimerRef timer = batch->updateTimer;
    // Empties whatever has been queued so far, so the count of 1 below comes from the timer call
    // alone.
    Drain();

    // IBM's last registration goes; its record is freed by the registry.
    LeaveQuoteRequest(ibm);
    Unlink(ibm);
    // Stands in for memory that has been freed: anything read from it would be junk.
    std::memset(ibm, 0xA5, sizeof(TickerRec));
    // The timer still carries the pointer to IBM's record. The call must find the batch by the
    // timer and queue it for a ticker that is still in it, here GE.
    UpdateFrequencyTimerProc(timer, ibm);
    ASSERT_EQ(CountElementsInCircularArray(&gIOQueue), 1);
    EXPECT_TRUE(IsTickerInDownloadQueue(ge));
    EXPECT_STREQ(Drain().front().c_str(), "GE");

    // With the last symbol gone, the timer and the queued work go too.
    DownloadQuote(ge, false);
    LeaveQuoteRequest(ge);
    EXPECT_EQ(batch->updateTimer, nullptr);
    // With slots available again, the scheduler is run by hand. It takes the element left from
    // GE's call and must find that nobody wants it any more.
    g.maxConnections = 4;
    CheckIOQueueTask(nullptr, nullptr);
    EXPECT_EQ(CountBusyConnections(), 0u) << "a request without tickers is dropped, not downloaded";
    EXPECT_TRUE(IsCircularArrayEmpty(&gIOQueue));
}

// ---- Concurrency -----------------------------------------------------------

TEST_F(DownloadQueue, ConcurrencyCommandsAndTheBackgroundLimit)
{
    ASSERT_EQ(toolbox::SetMenuBarFromNib("Larkspire", "MenuBar"), noErr);
    InitCommunicationLayer();  // marks the menu now that it exists
    EXPECT_EQ(g.connectionSetting, 4);
    EXPECT_EQ(g.maxConnections, 4);
    EXPECT_EQ(toolbox::GetMenuCommandMark('C#04'), toolbox::kCheckMark);
    EXPECT_EQ(toolbox::GetMenuCommandMark('C#00'), toolbox::kNoMark);

    // Calls the handler directly, so its result can be checked as well as its effect.
    auto command = [](FourCC id) {
        toolbox::Event event(toolbox::kEventClassCommand, toolbox::kEventCommandProcess);
        toolbox::HICommand hi;
        hi.commandID = id;
        event.Set(toolbox::kEventParamDirectObject, toolbox::typeHICommand, hi);
        return ConnectionsEventHandlerProc(nullptr, event, nullptr);
    };
    auto activation = [](UInt32 kind) {
        toolbox::Event event(toolbox::kEventClassApplication, kind);
        return ConnectionsEventHandlerProc(nullptr, event, nullptr);
    };
    // The background limit is one less than the setting, but no less than 0 and no more than 2: 1
    // gives 0, 3 gives 2 and 16 still gives 2.
    const struct {
        FourCC command;
        SInt16 setting;
        SInt16 background;
    } cases[] = {{'C#00', 0, 0}, {'C#01', 1, 0}, {'C#02', 2, 1}, {'C#03', 3, 2},
                 {'C#04', 4, 2}, {'C#09', 9, 2}, {'C#10', 10, 2}, {'C#16', 16, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(command(c.command), noErr);
        EXPECT_EQ(g.connectionSetting, c.setting);
        EXPECT_EQ(g.maxConnections, c.setting);
        EXPECT_EQ(toolbox::GetMenuCommandMark(c.command), toolbox::kCheckMark);
        // Checks that the mark has left another item. For 'C#04' that is 'C#03', which had it in
        // the round before.
        EXPECT_EQ(toolbox::GetMenuCommandMark(c.command == 'C#04' ? 'C#03' : 'C#04'), toolbox::kNoMark);
        // Going to the background changes only maxConnections. The setting stays, and coming back
        // takes the limit from it again.
        EXPECT_EQ(activation(kEventAppDeactivated), eventNotHandledErr) << "others see it too";
        EXPECT_EQ(g.maxConnections, c.background);
        EXPECT_EQ(activation(toolbox::kEventAppActivated), eventNotHandledErr);
        EXPECT_EQ(g.maxConnections, c.setting);
    }
    // A number above 16, a character that is no digit, another prefix and an unrelated command are
    // all left to others, and the setting keeps the 16 of the last case.
    for (FourCC other : {FourCC('C#17'), FourCC('C#99'), FourCC('C#0a'), FourCC('C$04'), FourCC('quit')})
        EXPECT_EQ(command(other), eventNotHandledErr);
    EXPECT_EQ(g.connectionSetting, 16);

    // Through the application target, as a chosen menu item arrives.
    toolbox::Event event(toolbox::kEventClassCommand, toolbox::kEventCommandProcess);
    toolbox::HICommand hi;
    hi.commandID = 'C#05';
    event.Set(toolbox::kEventParamDirectObject, toolbox::typeHICommand, hi);
    // This goes the whole way through the application target and so shows that the handler is
    // really installed there.
    EXPECT_EQ(toolbox::SendEventToEventTarget(event, toolbox::GetApplicationEventTarget()), noErr);
    EXPECT_EQ(g.maxConnections, 5);
}

TEST_F(DownloadQueue, AtMostTheSettingRunAtOnceInTheFirstSlots)
{
    // Downloads that get no answer hold their slots. The checks below rely on them staying open
    // until the time-out.
    fServer->on(kPagePath, FixtureResponse::NoAnswer());
    toolbox::SetTimerTimeScale(0.05);  // scheduler every 50 ms, time-outs after 1.5 s
    std::vector<TickerRec*> tickers;
    for (int i = 0; i < 6; ++i) {
        tickers.push_back(Single("S" + std::to_string(i)));
        DownloadQuote(tickers.back(), false);
    }
    ASSERT_TRUE(PumpUntil([&] { return Requests() == 4; }, 1000));
    EXPECT_EQ(CountBusyConnections(), 4u);
    // The lowest slots are used first, so a limit of 4 means slots 0 to 3.
    for (UInt32 i = 0; i < kConnectionSlotCount; ++i)
        EXPECT_EQ(gConnectionsArray[i].stream != nullptr, i < 4) << "slot " << i;
    EXPECT_EQ(CountElementsInCircularArray(&gIOQueue), 2) << "the fifth waits though slots 4 to 15 are idle";

    // A higher setting starts the waiting ones at the next scheduler runs.
    g.maxConnections = 6;
    ASSERT_TRUE(PumpUntil([&] { return CountBusyConnections() == 6; }, 1000));
    EXPECT_TRUE(IsCircularArrayEmpty(&gIOQueue));
    // 'C#00' stops new downloads; those running go on.
    g.maxConnections = 0;
    DownloadQuote(Single("LATE"), true);
    PumpFor(200);
    EXPECT_EQ(CountElementsInCircularArray(&gIOQueue), 1);
    // Nor does anything start once the quit has begun.
    g.maxConnections = 16;
    // The limit would allow ten more here, so only the quit flag can be holding LATE back.
    g.quitFlag = 1;
    PumpFor(200);
    EXPECT_EQ(CountElementsInCircularArray(&gIOQueue), 1);
    EXPECT_EQ(CountBusyConnections(), 6u);

    // Ends the open transfers and drops what is queued. TearDown calls it a second time, which it
    // has to bear.
    TearDownCommunicationLayer();
    EXPECT_EQ(CountBusyConnections(), 0u);
    EXPECT_TRUE(IsCircularArrayEmpty(&gIOQueue));
}

TEST_F(DownloadQueue, ANewRegistrationStartsBeforeEarlierRefreshes)
{
    fServer->on(kPagePath, FixtureResponse::NoAnswer());
    g.maxConnections = 1;
    // DownloadQuote starts it within the call, so BUSY is no longer in the queue when that is
    // drained below.
    DownloadQuote(Single("BUSY"), false);  // takes the only slot
    for (const char* s : {"R1", "R2"})
        DownloadQuote(Single(s), false);
    DownloadQuote(Single("NEW"), true);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"NEW", "R1", "R2"}));
}

// ---- Transfers -------------------------------------------------------------

TEST_F(DownloadQueue, ATimeOutCountsOneAndQueuesAgain)
{
    fServer->on(kPagePath, FixtureResponse::NoAnswer());
    toolbox::SetTimerTimeScale(0.01);  // 30 s are 0.3 s
    DownloadQuote(Single("SLOW"), true);
    ASSERT_TRUE(PumpUntil([&] { return Requests() == 1; }, 1000));
    EXPECT_EQ(g.networkTimeouts, 0);
    ASSERT_TRUE(PumpUntil([&] { return Requests() == 2; }, 3000)) << "queued again at once after the time-out";
    EXPECT_EQ(g.networkTimeouts, 1);
    // The one parse is the final try on an empty answer. It finds no "END" and fails, which is
    // what queues the request again.
    ASSERT_EQ(sParses.size(), 1u);
    EXPECT_TRUE(sParses[0].final) << "what arrived is parsed once more";
    EXPECT_EQ(sParses[0].bytesRead, 0u);
    EXPECT_EQ(CountBusyConnections(), 1u);
}

TEST_F(DownloadQueue, AnAnswerOfExactlyMinBytesWaitsForMore)
{
    TickerRec* t = Single("MIN");
    // The answer is tried only once more than this many bytes have come.
    t->request->minBytes = 10;
    // The first piece is exactly 10 bytes, so no try is made. With the second it is 13 bytes, and
    // "END" completes the page on arrival, before any final try.
    fServer->on(kPagePath, FixtureResponse::Chunked({{0, "0123456789"}, {300, "END"}}));
    DownloadQuote(t, true);
    ASSERT_TRUE(PumpUntil([&] { return !sParses.empty() && CountBusyConnections() == 0; }, 3000));
    ASSERT_EQ(sParses.size(), 1u) << "10 bytes are not more than minBytes";
    EXPECT_EQ(sParses[0].bytesRead, 13u);
    EXPECT_FALSE(sParses[0].final);
    EXPECT_TRUE(sParses[0].terminated);

    // Ended at exactly minBytes: parsed once, at the end.
    sParses.clear();
    TickerRec* u = Single("MIN2");
    u->request->minBytes = 10;
    // 10 bytes again, but nothing follows: only the end of the transfer makes the parser look at
    // them.
    fServer->on(kPagePath, FixtureResponse::Text("0123456END"));
    DownloadQuote(u, true);
    ASSERT_TRUE(PumpUntil([&] { return !sParses.empty() && CountBusyConnections() == 0; }, 3000));
    PumpFor(100);
    ASSERT_GE(sParses.size(), 1u);
    EXPECT_TRUE(sParses[0].final);
    EXPECT_EQ(sParses[0].bytesRead, 10u);
}

TEST_F(DownloadQueue, ACompletePageFreesTheSlotThoughTheServerKeepsTheConnection)
{
    // The second piece would come after 5 seconds. The wait below ends at 2, so it passes only if
    // the complete page itself frees the slot.
    fServer->on(kPagePath, FixtureResponse::Chunked({{0, "PAGE END"}, {5000, "trailing"}}));
    TickerRec* t = Single("OPEN");
    DownloadQuote(t, true);
    ASSERT_TRUE(PumpUntil([&] { return !sParses.empty() && CountBusyConnections() == 0; }, 2000));
    ASSERT_EQ(sParses.size(), 1u);
    EXPECT_FALSE(sParses[0].final);
    EXPECT_FALSE(IsTickerInDownloadQueue(t)) << "a success waits for the update timer";
    EXPECT_EQ(Requests(), 1);
}

TEST_F(DownloadQueue, AnAnswerThatFillsTheBufferEndsTheTransfer)
{
    fServer->on(kPagePath, FixtureResponse::Large(200000));
    // No try succeeds before the final one, so the transfer runs on until the buffer is full.
    sRule = [](IORec* slot) { return short(slot->finalParse ? 0 : 1); };
    DownloadQuote(Single("BIG"), true);
    ASSERT_TRUE(PumpUntil([&] { return !sParses.empty() && sParses.back().final; }, 5000));
    const ParseSeen& last = sParses.back();
    // The transfer ends once less than kSlotBufferSlack is left, and stays below the full size so
    // that the closing NUL has room. Adding on the left avoids an unsigned subtraction.
    EXPECT_GT(last.bytesRead + kSlotBufferSlack, kSlotBufferSize);
    EXPECT_LT(last.bytesRead, kSlotBufferSize);
    EXPECT_TRUE(last.terminated);
    EXPECT_EQ(CountBusyConnections(), 0u);
    // Written with i + 1 because size() - 1 would wrap round on an empty list.
    for (size_t i = 0; i + 1 < sParses.size(); ++i)
        EXPECT_FALSE(sParses[i].final);
}

TEST_F(DownloadQueue, AFailedParseAtTheEndQueuesAgainAtTheBack)
{
    // FAIL's answer never completes a page; OTHER's never comes.
    fServer->on(kPagePath, [](const testsupport::FixtureRequest& r) {
        // The symbol is part of the query, so one path can answer the two requests differently.
        return r.query.find("FAIL") != std::string::npos ? FixtureResponse::Text("incomplete")
                                                         : FixtureResponse::NoAnswer();
    });
    TickerRec* t = Single("FAIL");
    // With a single slot, the order of the queue decides which request runs next.
    g.maxConnections = 1;
    DownloadQuote(t, true);
    DownloadQuote(Single("OTHER"), false);
    ASSERT_TRUE(PumpUntil([&] { return !sParses.empty() && sParses.back().final && Requests() == 2; }, 3000));
    // An answer this short may be tried on arrival and again at the end, or only at the end. The
    // first try is the final one exactly when there was no other.
    EXPECT_EQ(sParses.front().final, sParses.size() == 1) << "tried as it arrived, then once at the end";
    EXPECT_EQ(std::string(gConnectionsArray[0].request.symbol), "OTHER");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"FAIL"})) << "behind OTHER, at once, though its timer is far";
}

TEST_F(DownloadQueue, ASourceWhosePagesNeverParseIsAskedOnceASecond)
{
    fServer->on(kPagePath, FixtureResponse::Text("no quote here"));
    DownloadQuote(Single("JUNK"), true);
    PumpFor(2300);  // the scheduler runs at 0.75, 1.75 s
    // Requests are expected at 0, 0.75 and 1.75 s, which makes three; one either way allows for
    // uneven timing.
    EXPECT_GE(Requests(), 2) << "retried";
    EXPECT_LE(Requests(), 4) << "not in a tight loop";
}

TEST_F(DownloadQueue, TheNextDownloadIsTimedFromTheLastRequest)
{
    TickerRec* t = Single("TIMED");
    fServer->on(kPagePath, FixtureResponse::Text("END"));
    DownloadQuote(t, true);
    ASSERT_TRUE(PumpUntil([&] { return !sParses.empty() && CountBusyConnections() == 0; }, 2000));
    // Extra time in which a second request would show if the next download were not held back.
    PumpFor(300);
    EXPECT_EQ(Requests(), 1) << "the next one is 60 s away";

    // This time the download takes 100 s of the exchange clock: the next
    // one is due at once.
    fServer->on(kPagePath, [](const testsupport::FixtureRequest&) {
        // The update frequency is 60 s, counted from the request. When the answer comes the clock
        // is 100 s on, so the next download is already 40 s overdue.
        g.now += 100;
        return FixtureResponse::Text("END");
    });
    DownloadQuote(t, true);
    // At least three, because each further answer moves the clock on and makes yet another
    // download due.
    ASSERT_TRUE(PumpUntil([&] { return Requests() >= 3; }, 2000));
}

TEST_F(DownloadQueue, ANewTickerIsDownloadedTwiceWhenSlotsAreFree)
{
    fServer->on(kPagePath, FixtureResponse::NoAnswer());
    TickerRec* t = Single("TWICE", true, false);
    // The fixture's distant timer was left out for this ticker, so this installs the real one.
    // DownloadQuote takes the request off the queue into a slot at once, and the timer then queues
    // it anew: a request can wait only once, but it may run in two slots.
    InstallUpdateTimer(t);  // first fire at once
    DownloadQuote(t, true);
    ASSERT_TRUE(PumpUntil([&] { return Requests() == 2; }, 2000));
    EXPECT_EQ(CountBusyConnections(), 2u);
}

TEST_F(DownloadQueue, ATickerUnregisteredDuringItsDownloadEndsIt)
{
    fServer->on(kPagePath, FixtureResponse::Chunked({{0, "part"}, {400, " END"}}));
    TickerRec* t = Single("GONE");
    DownloadQuote(t, true);
    // Waits for the first try, so that the ticker leaves in the middle of its transfer and not
    // before it.
    ASSERT_TRUE(PumpUntil([&] { return !sParses.empty(); }, 2000));  // "part" was tried
    LeaveQuoteRequest(t);
    Unlink(t);
    ASSERT_TRUE(PumpUntil([&] { return CountBusyConnections() == 0; }, 3000));
    PumpFor(100);
    // The "END" that comes later would complete the page, so a second parse would show that the
    // slot still worked for a ticker that has left.
    EXPECT_EQ(sParses.size(), 1u) << "nothing is parsed for a request without tickers";
    EXPECT_TRUE(IsCircularArrayEmpty(&gIOQueue));
    EXPECT_EQ(Requests(), 1);
}

TEST_F(DownloadQueue, AStreamThatCannotOpenLeavesTheSlotFree)
{
    TickerRec* t = Single("NOWHERE");
    // Put in after the request was built, so everything but the address is in order.
    std::strcpy(t->request->url, "ftp://x/");  // a scheme the streams refuse
    DownloadQuote(t, true);
    // Checked without pumping: opening fails within the call, and the slot must be free again when
    // it returns.
    EXPECT_EQ(CountBusyConnections(), 0u);
    EXPECT_TRUE(IsCircularArrayEmpty(&gIOQueue)) << "dropped; the update timer asks again";
}

}  // namespace

namespace {

TEST_F(DownloadQueue, AnErrorStatusFreesTheSlotAtOnceAndRunsAgainAtTheNextSchedulerRun)
{
    for (const int status : {503, 404}) {
        SCOPED_TRACE(status);
        sParses.clear();
        g.networkTimeouts = 0;
        // Counts the answers of this round only: the first is the error, any later one a good
        // page.
        int answered = 0;
        fServer->on(kPagePath, [&answered, status](const testsupport::FixtureRequest&) {
            return ++answered == 1 ? FixtureResponse::Text("busy", status) : FixtureResponse::Text("PAGE END");
        });
        TickerRec* t = Single("BUSY" + std::to_string(status));
        // The server's count goes on through both rounds, so each round compares with where it
        // began.
        const int before = Requests();
        DownloadQuote(t, true);
        ASSERT_TRUE(PumpUntil([&] { return Requests() == before + 1 && CountBusyConnections() == 0; }, 2000))
            << "the slot is freed well before the 30 s time-out";
        // A slot is free, yet the request waits for the scheduler; restarting it at once would
        // keep hitting a server that has just failed.
        EXPECT_TRUE(IsTickerInDownloadQueue(t)) << "queued again at the back";
        EXPECT_TRUE(sParses.empty()) << "an error page is no answer to parse";
        EXPECT_EQ(g.networkTimeouts, 0) << "not a time-out";
        ASSERT_TRUE(PumpUntil([&] { return Requests() == before + 2; }, 2500)) << "the scheduler's next run starts it";
        ASSERT_TRUE(PumpUntil([&] { return !sParses.empty() && CountBusyConnections() == 0; }, 2000));
        EXPECT_FALSE(IsTickerInDownloadQueue(t));
        EXPECT_EQ(g.networkTimeouts, 0);
    }
}

// A service that does not answer is named, with when it began failing,
// for the portfolio windows' status line; its first good answer clears it.
TEST_F(DownloadQueue, AFailingQuoteServiceIsToldWithItsServerAndSinceWhen)
{
    // The trouble is remembered outside the queue and could be left over from an earlier test.
    ForgetQuoteSourceTroubleForTesting();
    EXPECT_EQ(QuoteSourceTroubleText(), "");
    int answered = 0;
    fServer->on(kPagePath, [&answered](const testsupport::FixtureRequest&) {
        return ++answered <= 2 ? FixtureResponse::Text("gone", 404) : FixtureResponse::Text("PAGE END");
    });
    TickerRec* t = Single("GONE");
    // Taken before the request goes out: the text must name this time.
    const UInt32 began = g.now;
    DownloadQuote(t, true);
    ASSERT_TRUE(PumpUntil([&] { return answered == 1 && CountBusyConnections() == 0; }, 2000));
    const std::string told = "Quotes: HTTP 404 from " + fServer->url("") + " since " + CreateTimeCFString(began);
    EXPECT_EQ(QuoteSourceTroubleText(), told);
    // If the text used the latest failure, it would now show a minute later.
    g.now += 60;
    ASSERT_TRUE(PumpUntil([&] { return answered == 2 && CountBusyConnections() == 0; }, 2500));
    EXPECT_EQ(QuoteSourceTroubleText(), told) << "still the time the failures began";
    // No parse was made for the two error pages, so the first entry in sParses marks the good
    // answer.
    ASSERT_TRUE(PumpUntil([&] { return !sParses.empty() && CountBusyConnections() == 0; }, 2500));
    EXPECT_EQ(QuoteSourceTroubleText(), "") << "it answers again";
}

TEST_F(DownloadQueue, EveryQuoteDownloadCarriesTheBrowserIdentification)
{
    fServer->on(kPagePath, FixtureResponse::Text("PAGE END"));
    DownloadQuote(Single("UA"), true);
    ASSERT_TRUE(PumpUntil([&] { return Requests() == 1 && CountBusyConnections() == 0; }, 2000));
    EXPECT_EQ(fServer->requests().back().header("User-Agent"), toolbox::kDefaultHttpUserAgent);

    // Changed between two downloads with no restart, so the value has to be read anew for each of
    // them.
    toolbox::SetAppValue(toolbox::kHttpUserAgentKey, toolbox::PlistValue("Mozilla/5.0 (Fixture)"));
    DownloadQuote(Single("UA2"), true);
    ASSERT_TRUE(PumpUntil([&] { return Requests() == 2 && CountBusyConnections() == 0; }, 2000));
    EXPECT_EQ(fServer->requests().back().header("User-Agent"), "Mozilla/5.0 (Fixture)");
    // Removes the setting, so that later tests get the default identification again.
    toolbox::SetAppValue(toolbox::kHttpUserAgentKey, std::nullopt);
}

}  // namespace
