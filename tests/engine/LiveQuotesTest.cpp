// Live quotes end to end: a module registers symbols, the download engine
// fetches them from the fixture CSV quote service, and the module receives
// bars parsed from its answers.
#include "engine/DownloadQueue.h"
#include "engine/MarketClock.h"
#include "engine/Modules.h"
#include "engine/QuoteParsers.h"
#include "engine/QuoteRequests.h"
#include "engine/TickIntake.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using testsupport::FixtureQuote;
using testsupport::FixtureQuoteService;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

// Exchange seconds for a time on 15 March 2007, a Thursday, so the tests need to give only the
// hour and minute.
UInt32 At(short hour, short minute)
{
    DateTimeRec d{2007, 3, 15, hour, minute, 0, 0};
    return DateToSeconds(&d);
}

// The last price handed in already contains the after-hours change of 0.25, so the regular-hours
// price expected in a bar is lower by that much: 95.50 gives 95.25. The bid and the other fields
// not set here come from FixtureQuoteAround.
FixtureQuote Quote(const std::string& symbol, const std::string& name, double last, uint32_t volume, UInt32 time)
{
    FixtureQuote q = testsupport::FixtureQuoteAround(symbol, last, time);
    q.name = name;
    q.change = 0.75;
    q.volume = volume;
    q.afterHoursChange = 0.25;
    q.dividend = 1.10;
    return q;
}

class LiveQuotes : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        fService = std::make_unique<FixtureQuoteService>();
        ASSERT_TRUE(fService->httpServer().isListening());
        // The address is known only once the service has been built, and it must be in the
        // environment before any symbol is asked for.
        setenv("VANTREL_QUOTE_HOST", fService->server().c_str(), 1);
        fSavedNow = g.now;
        g.now = At(10, 30);
        g.quitFlag = 0;
        SetClockSource([] { return UInt32(3000000000u); });  // the computer's clock stands still
        ResetYahooRealTimeParseState();
        toolbox::SetTimerTimeScale(0.02);  // 60 s are 1.2 s
        ASSERT_EQ(InitCommunicationLayer(), noErr);
        // Logs left by an earlier run would put old ticks ahead of the new ones, and the test that
        // reads back the first record of the IBM log would then see a stale tick.
        for (const char* s : {"IBM", "GE", "MSFT", "NOSUCH"}) {
            std::string path;
            if (GetTickLogPath(s, &path) == noErr)
                std::remove(path.c_str());
        }

        fModule = CreateUinqueModule(kChartModuleType);
        ASSERT_NE(fModule, nullptr);
        // Collects the quote events sent to this module's own pluginID, copying each tick out of
        // the event and filing it under its symbol. The lambda holds this fixture's address, so
        // TearDown has to remove the handler before the fixture goes away.
        toolbox::InstallEventHandler(
            toolbox::GetApplicationEventTarget(),
            [this](toolbox::EventHandlerCallRef, toolbox::Event& event) {
                GenericTickRec tick{};
                if (event.GetParameter(toolbox::kEventParamDirectObject, kTickParamType, &tick, sizeof tick) ==
                        noErr &&
                    tick.time != 0)  // the registration's zero tick of an empty ring
                    fBars[tick.symbol].push_back(tick);
                return OSStatus(noErr);
            },
            {{fModule->pluginID, kQuoteEventKind}}, &fHandler);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after an ASSERT in SetUp has failed, so the module may
        // still be null here.
        if (fModule)
            ReleaseModule(fModule);
        toolbox::RemoveEventHandler(fHandler);
        TearDownCommunicationLayer();
        DisposeAllQuoteRequests();
        toolbox::SetTimerTimeScale(1.0);
        SetClockSource({});
        g.now = fSavedNow;
        unsetenv("VANTREL_QUOTE_HOST");
    }

    // Registers a symbol that must not be registered yet, since isNew is expected to be true.
    // Anything the handler collected during the call is dropped, so a later Bar() result comes
    // from events that arrived after registration.
    TickerRec* Register(const char* symbol)
    {
        char text[16] = {};
        // At most 11 characters are copied into a zeroed buffer of 16, which leaves the text
        // terminated whatever the length of the symbol.
        std::strncpy(text, symbol, 11);
        Boolean isNew = 0;
        TickerRec* t = RegisterTicker(fModule, text, 60, 0, kNoHistory, kUntilNow, nullptr, nullptr, &isNew);
        EXPECT_TRUE(isNew);
        fBars.erase(text);  // the newest tick of the log, sent at once: no download's bar
        return t;
    }
    // The newest bar of the symbol, or NULL.
    const GenericTickRec* Bar(const std::string& symbol) const
    {
        // Uses find because operator[] would insert an empty entry and cannot be called in a const
        // method. The pointer returned goes into the vector, so it may dangle as soon as another
        // bar of that symbol is pushed.
        const auto it = fBars.find(symbol);
        return it == fBars.end() || it->second.empty() ? nullptr : &it->second.back();
    }
    // Looks at the newest bar alone and allows for float rounding; without a bar the answer is
    // false, which lets it serve as a PumpUntil condition.
    bool HasBarAt(const std::string& symbol, float price) const
    {
        const GenericTickRec* bar = Bar(symbol);
        return bar && std::abs(bar->price - price) < 0.001f;
    }
    // Moves every quote of the table and the exchange clock one minute on.
    void NextMinute(double priceStep)
    {
        g.now += 60;
        // The result of Quote is used without a null check, so a test must have set quotes for
        // IBM, GE and MSFT before it calls this.
        for (const char* s : {"IBM", "GE", "MSFT"}) {
            FixtureQuote* q = fService->Quote(s);
            q->time += 60;
            q->lastPrice += priceStep;
            q->volume += 1000;
        }
    }

    std::unique_ptr<FixtureQuoteService> fService;
    ModuleRec* fModule = nullptr;
    toolbox::EventHandlerRef fHandler = nullptr;
    // Bars by symbol, in order of arrival, so the back of each vector is the newest.
    std::map<std::string, std::vector<GenericTickRec>> fBars;
    UInt32 fSavedNow = 0;
};

TEST_F(LiveQuotes, AModuleReceivesBarsFromTheQuoteService)
{
    fService->SetQuote(Quote("IBM", "INTL BUSINESS MACHINES", 95.50, 5123456, At(10, 30)));
    fService->SetQuote(Quote("GE", "GENERAL ELECTRIC CO", 34.20, 20000000, At(10, 29)));
    fService->SetQuote(Quote("MSFT", "MICROSOFT CP", 27.80, 40000000, At(10, 30)));
    TickerRec* ibm = Register("IBM");
    TickerRec* ge = Register("GE");
    TickerRec* msft = Register("MSFT");
    ASSERT_NE(ibm, nullptr);
    ASSERT_EQ(ibm->tickType, kCSVQuoteTickType);
    // Symbols registered one after another join the request that the first of them made, so the
    // pointers are equal.
    ASSERT_EQ(ge->request, ibm->request) << "one batch";
    ASSERT_EQ(msft->request, ibm->request);

    ASSERT_TRUE(PumpUntil([&] { return Bar("IBM") && Bar("GE") && Bar("MSFT"); }, 5000));
    // This reference is last used before events are pumped again, so no new bar can move the
    // vector under it.
    const GenericTickRec& bar = *Bar("IBM");
    EXPECT_FLOAT_EQ(bar.price, 95.25f);  // regular hours: the after-hours change taken out
    EXPECT_FLOAT_EQ(bar.afterHoursPrice, 95.50f);
    EXPECT_FLOAT_EQ(bar.bid, 95.45f);
    EXPECT_FLOAT_EQ(bar.dividend, 1.10f);
    EXPECT_EQ(bar.volume, 5123456u);
    EXPECT_EQ(bar.time, At(10, 30));
    EXPECT_STREQ(bar.fullName, "Intl Business Machines");
    EXPECT_FLOAT_EQ(bar.intraQuoteOpen, 95.25f) << "sent as a bar";
    EXPECT_EQ(Bar("GE")->time, At(10, 29));
    EXPECT_EQ(Bar("GE")->volume, 20000000u);
    EXPECT_STREQ(Bar("MSFT")->fullName, "Microsoft Cp");
    bool wholeBatchAsked = false;
    // One matching batch among the recorded ones is enough. The comparison includes the order,
    // which is the order of registration.
    for (const auto& batch : fService->RequestedBatches())
        wholeBatchAsked |= batch == std::vector<std::string>{"IBM", "GE", "MSFT"};
    EXPECT_TRUE(wholeBatchAsked) << "the three symbols share one download";

    // The tick log holds the ticks after a save.
    ASSERT_EQ(SaveSome(ibm), noErr);
    std::string path;
    ASSERT_EQ(GetTickLogPath("IBM", &path), noErr);
    FILE* log = std::fopen(path.c_str(), "r");
    ASSERT_NE(log, nullptr);
    GenericTickRec logged{};
    // Reads the first record of the file; 0 means that a tick was read.
    ASSERT_EQ(GetTickFromFile(log, &logged), 0);
    std::fclose(log);
    EXPECT_EQ(logged.time, At(10, 30));
    EXPECT_NEAR(logged.price, 95.25f, 0.001f);
    EXPECT_EQ(logged.volume, 5123456u);

    // New quotes: the next bar comes at the update frequency.
    const size_t barsBefore = fBars["IBM"].size();
    const int requestsBefore = fService->RequestCount();
    // IBM goes from 95.50 to 96.00, and less the 0.25 of after-hours change the bar shows 95.75.
    // GE and MSFT reach 34.45 and 28.05 in the same way, and IBM's volume grows by 1000 to
    // 5124456.
    NextMinute(+0.50);
    ASSERT_TRUE(PumpUntil([&] { return HasBarAt("IBM", 95.75f) && HasBarAt("GE", 34.45f) && HasBarAt("MSFT", 28.05f); },
                          5000));
    // The quote changed once, so exactly one bar may be added, however many downloads took place
    // meanwhile.
    EXPECT_EQ(fBars["IBM"].size(), barsBefore + 1);
    EXPECT_EQ(Bar("IBM")->time, At(10, 31));
    EXPECT_EQ(Bar("IBM")->volume, 5124456u);
    EXPECT_LE(fService->RequestCount() - requestsBefore, 3) << "one download per update, not a flood";

    // IBM made the batch; when it leaves, the other two go on updating.
    ASSERT_EQ(UnRegisterTicker(const_cast<char*>("IBM"), fModule), noErr);
    const size_t ibmBars = fBars["IBM"].size();
    // The quote of IBM moves on in the table as well, so an unchanged bar count shows that its
    // bars stopped because it was unregistered.
    NextMinute(+1.00);
    ASSERT_TRUE(PumpUntil([&] { return HasBarAt("GE", 35.45f) && HasBarAt("MSFT", 29.05f); }, 5000));
    EXPECT_EQ(fBars["IBM"].size(), ibmBars);
    // A second round shows that the remaining batch keeps repeating and did not just finish a
    // download already under way.
    NextMinute(+1.00);
    ASSERT_TRUE(PumpUntil([&] { return HasBarAt("GE", 36.45f) && HasBarAt("MSFT", 30.05f); }, 5000));
}

TEST_F(LiveQuotes, AServerThatNeverAnswersTimesOutAndIsAskedAgain)
{
    // Each request is left hanging, so the first bar can come only after a timeout and a new
    // request.
    fService->SetShaper([](const std::string&) { return testsupport::FixtureResponse::NoAnswer(); });
    fService->SetQuote(Quote("IBM", "INTL BUSINESS MACHINES", 95.50, 5123456, At(10, 30)));
    g.networkTimeouts = 0;
    Register("IBM");
    // 30 s are 0.6 s here.
    ASSERT_TRUE(PumpUntil([&] { return g.networkTimeouts >= 1; }, 3000));
    // Counted while the service is still silent; the bar that follows must therefore come with a
    // higher count.
    const int asked = fService->RequestCount();
    fService->SetShaper({});
    ASSERT_TRUE(PumpUntil([&] { return Bar("IBM") != nullptr; }, 5000));
    EXPECT_GT(fService->RequestCount(), asked);
}

TEST_F(LiveQuotes, ASymbolTheServiceDoesNotKnowGetsNoBar)
{
    fService->SetQuote(Quote("IBM", "INTL BUSINESS MACHINES", 95.50, 5123456, At(10, 30)));
    Register("IBM");
    Register("NOSUCH");  // answered with N/A fields: the time is now, the prices 0
    ASSERT_TRUE(PumpUntil([&] { return Bar("IBM") != nullptr; }, 5000));
    // Leaves time after IBM's bar for a late NOSUCH bar to show up, since a check made at once
    // could pass too early.
    PumpFor(300);
    // Its all-zero tick only repeats the empty ring's zero tick.
    EXPECT_EQ(Bar("NOSUCH"), nullptr);
}

}  // namespace
