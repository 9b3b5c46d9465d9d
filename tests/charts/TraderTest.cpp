// The simulated trader: its entries and exits as sequences of AddData, the
// cash and counters of its window, starting over, and a real chart owner
// given a trader whose 'AIDt' events drive it to draw buy and sell arrows.
#include "charts/DecisionMaker.h"
#include "charts/GraphData.h"
#include "charts/QuoteObject.h"
#include "charts/ScrollWindow.h"
#include "engine/Modules.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using charttest::At;
using testsupport::PumpUntil;

namespace {

struct Posted {
    OSType kind;
    UInt32 time;
    float price;
    std::string text;
};

// The trade events of one module class, as its chart window would get them.
class TradeRecorder {
public:
    // The handler captures this and adds to events, so the recorder has to stay where it is until
    // its destructor removes the handler. The class it listens for must be the pluginID of the
    // module the trader was given, 'Tst1' in these tests.
    explicit TradeRecorder(OSType moduleClass)
    {
        toolbox::InstallEventHandler(
            toolbox::GetApplicationEventTarget(),
            [this](toolbox::EventHandlerCallRef, toolbox::Event& e) -> OSStatus {
                // A parameter that is absent shows as time 0 or price -1, so a price that was
                // really posted as 0 can be told from a missing one.
                Posted p{e.kind(), e.Get<UInt32>('xTim', toolbox::typeUInt32).value_or(0),
                         e.Get<float>('xTiz', toolbox::typeIEEE32BitFloatingPoint).value_or(-1), {}};
                // The text travels as bare characters, so the string takes its size from the
                // parameter first and is then filled in place.
                p.text.resize(e.ParameterSize('xTi{'));
                e.GetParameter('xTi{', toolbox::typeChar, p.text.data(), p.text.size());
                events.push_back(p);
                // Answering "not handled" lets the event go on to other handlers; the recorder
                // only watches.
                return eventNotHandledErr;
            },
            {{moduleClass, 'Xbuy'}, {moduleClass, 'Xsel'}}, &fHandler);
    }
    ~TradeRecorder() { toolbox::RemoveEventHandler(fHandler); }
    std::vector<std::string> Texts()
    {
        // The condition is never true, so the loop runs for the full 50. Trade events are posted,
        // not sent, and reach the handler only while the event loop runs; read events only after
        // this call.
        PumpUntil([] { return false; }, 50);
        std::vector<std::string> out;
        for (const Posted& p : events)
            out.push_back(p.text);
        return out;
    }
    std::vector<Posted> events;

private:
    toolbox::EventHandlerRef fHandler = nullptr;
};

class TraderTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        module.pluginID = 'Tst1';
        trader = std::make_unique<DecisionMaker>(&module);
    }
    void TearDown() override { PumpUntil([] { return false; }, 50); }  // no trade event left for the next test
    // One sample at minute i: K, D and the MACD signal before the price, as
    // the layers below the price layer would have announced them.
    void Sample(UInt32 i, float price, float k = 50, float d = 50)
    {
        // Samples lie a minute apart, so Sample(14, ...) is stamped kStart + 840. The price comes
        // last because it is the value the trader decides on, and it needs the other three of the
        // same time by then.
        const UInt32 t = kStart + 60 * i;
        trader->AddData(t, kTraderMACDSignal, 0.1f);
        trader->AddData(t, kTraderStochasticK, k);
        trader->AddData(t, kTraderStochasticD, d);
        trader->AddData(t, kTraderPrice, price);
    }
    // 14 quiet samples: the trader is idle until the 15th price.
    void WarmUp(float price = 50)
    {
        // Indexes 0 to 13 are used up here, so a test goes on with Sample(14, ...), the 15th price
        // and the first that can open a trade.
        for (UInt32 i = 0; i < 14; ++i)
            Sample(i, price, 50, 15);  // a low D before the 15th price decides nothing
        ASSERT_EQ(trader->trades, 0u);
    }
    std::string Field(OSType sig, SInt32 id) { return GetControlCFString(trader->window, sig, id); }

    static constexpr UInt32 kStart = 3225000000u;
    // Declared before trader, and so destroyed after the trader that was given its address.
    ModuleRec module{};
    std::unique_ptr<DecisionMaker> trader;
};

TEST_F(TraderTest, LowDGoesLongHighDGoesShortAtTheCurrentPrice)
{
    TradeRecorder recorder('Tst1');
    ASSERT_NE(trader->window, nullptr);
    WarmUp();
    Sample(14, 50, 50, 15);
    EXPECT_TRUE(trader->inTrade);
    EXPECT_TRUE(trader->isLong);
    EXPECT_FLOAT_EQ(trader->entryPrice, 50);
    // 250 shares at 50 cost 12500, which leaves 12500 of the 25000.
    EXPECT_FLOAT_EQ(trader->cash, 25000 - 250 * 50);
    EXPECT_EQ(Field('trad', 0), "1");
    EXPECT_EQ(Field('trad', 2), "1");
    ASSERT_EQ(recorder.Texts(), (std::vector<std::string>{"Buying Long"}));
    EXPECT_EQ(recorder.events[0].kind, OSType('Xbuy'));
    EXPECT_EQ(recorder.events[0].time, kStart + 60 * 14);
    EXPECT_EQ(recorder.events[0].price, 0.0f);  // the arrow goes at the time alone

    // The second trader starts with its own counters and cash. The first, still in its trade,
    // lives on in other until the test ends.
    auto other = std::make_unique<DecisionMaker>(&module);
    trader.swap(other);
    WarmUp();
    Sample(14, 40, 50, 85);
    EXPECT_TRUE(trader->inTrade);
    EXPECT_FALSE(trader->isLong);
    // A short sale adds its proceeds: 250 shares at 40 bring 10000, for 35000 in all.
    EXPECT_FLOAT_EQ(trader->cash, 25000 + 250 * 40);
    EXPECT_EQ(Field('trad', 3), "1");
}

TEST_F(TraderTest, LongExitsOnTargetStopOrHighK)
{
    struct Case {
        float price;
        float k;
        const char* text;
        UInt32 wins;
    };
    // Each case enters long at 50. 51.00 is exactly the target of 1.0 above and already sells;
    // 49.49 is 0.51 below and stops out. With K at 85 the price no longer matters for leaving,
    // only for whether it counts as a win: 50.20 does, 49.80 does not.
    const Case cases[] = {
        {51.00f, 50, "Selling Long", 1},
        {50.50f, 50, nullptr, 0},                                  // between stop and target: held
        {49.49f, 50, "Selling Long - Forced Exit Loss", 0},
        {50.20f, 85, "Selling Long - Forced Exit profitable", 1},  // K above 80 forces it
        {49.80f, 85, "Selling Long - Forced Exit Loss", 0},
    };
    for (const Case& c : cases) {
        trader = std::make_unique<DecisionMaker>(&module);
        // Made before the entry, so texts[0] is the purchase and texts[1] the exit. A new recorder
        // per case starts with no events from the round before.
        TradeRecorder recorder('Tst1');
        WarmUp();
        Sample(14, 50, 50, 15);
        ASSERT_TRUE(trader->inTrade);
        Sample(15, c.price, c.k, 50);
        const auto texts = recorder.Texts();
        if (!c.text) {
            EXPECT_TRUE(trader->inTrade) << c.price;
            EXPECT_EQ(texts.size(), 1u);
            continue;
        }
        EXPECT_FALSE(trader->inTrade) << c.price;
        ASSERT_EQ(texts.size(), 2u) << c.price << " " << testing::PrintToString(texts);
        EXPECT_EQ(texts[1], c.text);
        EXPECT_EQ(recorder.events[1].kind, OSType('Xsel'));
        EXPECT_EQ(trader->wins, c.wins);
        EXPECT_EQ(Field('trad', 1), std::to_string(c.wins));
        // At 49.49 this is 25000 - 12500 + 12372.5 = 24872.5, and the field shows "24872".
        const float cash = 25000 - 250 * 50 + 250 * c.price;
        EXPECT_EQ(Field('ETxt', 0), std::to_string(long(cash))) << "the whole number, cut";
    }
}

TEST_F(TraderTest, FieldsRingAndStartingOver)
{
    // The three fields are shares, stop and profit target. Text that is no number and an empty
    // field both leave the value as it was; only "0.25" is taken over.
    SetControlCFString(trader->window, 'ETxt', 1, "abc");
    SetControlCFString(trader->window, 'ETxt', 2, "0.25");
    SetControlCFString(trader->window, 'ETxt', 3, "");
    trader->LoadDataFromUI();
    EXPECT_FLOAT_EQ(trader->shares, 250);  // unreadable: the default stays
    EXPECT_FLOAT_EQ(trader->stop, 0.25f);
    EXPECT_FLOAT_EQ(trader->profitTarget, 1.0f);

    // The index is checked after each new time, since a slip in wrapping round would show at a
    // single step and be gone at the next.
    for (UInt32 i = 0; i < 250; ++i) {
        trader->AddData(kStart + i, kTraderRSI, 50);
        ASSERT_GE(trader->currentIndex, 0);
        ASSERT_LT(trader->currentIndex, kTraderRingSize);
    }
    // The newest time must be found at the slot written last, however often the ring has wrapped.
    EXPECT_EQ(trader->GetIndexFromTime(kStart + 249), trader->currentIndex);
    EXPECT_EQ(trader->GetCurvePente(500, kTraderMACD), 0);

    // Each trader keeps its own MACD memory: the first look decides nothing.
    DecisionMaker second(&module);
    float confidence = 0;
    trader->samples[0].MACDSignal = 1;
    // The first look only stores the sign of the signal. When this trader's signal then goes from
    // 1 to -1, the change of sign decides with a confidence of 100. The look by second in between
    // must not touch what this trader remembers.
    EXPECT_FALSE(trader->GetMACDConfidence(&confidence, 0));
    EXPECT_FALSE(second.GetMACDConfidence(&confidence, 0));
    trader->samples[0].MACDSignal = -1;
    EXPECT_TRUE(trader->GetMACDConfidence(&confidence, 0));
    EXPECT_EQ(confidence, 100);
}

class TraderOnChart : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        g.now = At(2006, 3, 15, 9, 0);
    }
    void TearDown() override
    {
        charttest::CloseCharts({chart});
    }
    static void Announce(FourCC kind, UInt32 time, std::initializer_list<std::pair<FourCC, float>> values)
    {
        // No call sends n: it goes out when it is destroyed at the end of the function, so the
        // values have to be added before that.
        NotificationEvent n(time, "IBM", kind);
        for (const auto& [name, value] : values)
            n.AddFloatParam(name, value);
    }
    quoteMaster* chart = nullptr;
};

TEST_F(TraderOnChart, TheChartsEventsDriveItsTraderAndTheArrowsAreDrawn)
{
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    chart = NewIntradayChart(module, "IBM", module->pluginID);
    ASSERT_NE(chart, nullptr);
    TScrollWindow* w = chart->window;
    auto* owner = dynamic_cast<quoteObject*>(chart);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->trader, nullptr) << "owners have no trader of their own";
    owner->SetTrader(new DecisionMaker(module));
    DecisionMaker* trader = owner->trader;

    // The MACD layer announces its signal only after its slow period; the
    // stochastic layers' own values come from the prices: a fall drives D low.
    auto tick = [&](int minute, float price) {
        // The MACD values are announced before the price tick, so the trader holds them when the
        // tick makes the price layer announce the price. The counts are read right after the ticks
        // without pumping, so this path has to run inside the calls.
        const UInt32 t = At(2006, 3, 15, 10, minute);
        Announce(kAIDataMACD, t, {{kAIDataMACD, 0.2f}, {kAIDataMACDHistogram, 0.1f}});
        GenericTickRec q = charttest::Tick("IBM", t, price);
        SendPluginSpecificEvent(w->module, w->module->pluginID, kQuoteEventKind, &q);
        return t;
    };
    // The price falls by one a minute from 100 to 87. These are the 14 idle samples; the 15th, at
    // 86, is the first that may buy.
    for (int i = 0; i < 14; ++i)
        tick(i, 100 - i);
    EXPECT_EQ(trader->valueCounts[kTraderPrice], 14u) << "the price layer's own 'xTin' events";
    EXPECT_GT(trader->valueCounts[kTraderStochasticD], 0u) << "the stochastic layers' own events";
    EXPECT_EQ(trader->trades, 0u);
    const UInt32 bought = tick(14, 86);
    EXPECT_EQ(trader->trades, 1u);
    EXPECT_TRUE(trader->isLong) << "a low D buys long";
    // 88 is 2 above the entry at 86, past the target of 1.0, so the long is sold as a win.
    const UInt32 sold = tick(30, 88);
    EXPECT_FALSE(trader->inTrade);
    EXPECT_EQ(trader->wins, 1u);
    PumpUntil([] { return false; }, 100);  // the posted trade events reach the chart

    const toolbox::BitmapContext& image = *w->GetScrollableView()->GetImageRef();
    // The arrow is looked for at the x of its trade time, moved 40 to the right, in a fixed row.
    // In the pixel value green is bits 8 to 15 and red bits 16 to 23; one must lead the other by
    // more than 80, which leaves room for blended edges.
    const uint32_t buy = image.PixelAt(40 + int(w->GetHPosition(bought)), 783);
    const uint32_t sell = image.PixelAt(40 + int(w->GetHPosition(sold)), 783);
    EXPECT_GT(int(buy >> 8 & 0xFF), int(buy >> 16 & 0xFF) + 80) << "a green buy arrow " << std::hex << buy;
    EXPECT_GT(int(sell >> 16 & 0xFF), int(sell >> 8 & 0xFF) + 80) << "a red sell arrow " << std::hex << sell;

    // A layer's reset starts the trader over.
    { NotificationEvent reset(0, nullptr, kAIDataReset); }
    // The reset went out when its braces closed, so the counters and the window are already back
    // at their start here.
    EXPECT_EQ(trader->trades, 0u);
    EXPECT_EQ(trader->valueCounts[kTraderPrice], 0u);
    EXPECT_FLOAT_EQ(trader->cash, 25000);
    EXPECT_EQ(GetControlCFString(trader->window, 'trad', 0), "0");
}

}  // namespace
