// The option strategy: the ten setups on a fixture chain priced between
// the strikes 45 and 50, the balance and position value of the legs, the
// report, and the window with its fetch, slider, sheet and close.
#include "engine/MarketClock.h"
#include "options/BlackScholes.h"
#include "options/OptionStrategy.h"
#include "tests/options/OptionsTestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/CustomViews.h"
#include "toolbox/Dialogs.h"
#include "toolbox/RunLoop.h"
#include "toolbox/TextViews.h"

#include <cmath>
#include <cstring>

using namespace optionstest;
using testsupport::FixtureResponse;

namespace {

// Strikes 35 to 60, five apart, as call and put mids.
const std::vector<StrikeQuote> kChain = {
    {35, 12.0f, 12.4f, 0.05f, 0.15f}, {40, 7.4f, 7.8f, 0.3f, 0.5f},   {45, 3.4f, 3.6f, 1.3f, 1.5f},
    {50, 1.1f, 1.3f, 3.9f, 4.1f},     {55, 0.3f, 0.5f, 8.0f, 8.4f},   {60, 0.05f, 0.15f, 12.9f, 13.3f},
};

Ptr Table(const std::vector<StrikeQuote>& strikes, float underlying, UInt32 expiration)
{
    std::vector<GenericOptionTickRec> records;
    for (const StrikeQuote& q : strikes)
        for (char kind : {'C', 'P'}) {
            GenericOptionTickRec r{};
            std::strcpy(r.symbol, "MSFT");
            r.underlyingPrice = underlying;
            r.expiration = expiration;
            r.strike = q.strike;
            r.callPut = kind;
            r.bid = kind == 'C' ? q.callBid : q.putBid;
            r.ask = kind == 'C' ? q.callAsk : q.putAsk;
            r.openInterest = 100;
            records.push_back(r);
        }
    Ptr table = NewPtrClear(records.size() * kOptionTickRecSize);
    std::memcpy(table, records.data(), records.size() * kOptionTickRecSize);
    return table;
}

struct Leg {
    float strike;
    char kind;
    SInt32 buy;
    SInt32 quantity;
    bool operator==(const Leg&) const = default;
};

class OptionStrategyTest : public OptionsWindowTest {
protected:
    void TearDown() override
    {
        TGraphView::SetLineRecorder(nullptr);
        for (WindowRef w : windows)
            if (toolbox::IsValidWindowRef(w))
                SendWindowCloseEvent(w);
        OptionsWindowTest::TearDown();
    }
    OptionStrategy* Open()
    {
        auto* s = new OptionStrategy();
        EXPECT_NE(s->fWindow, nullptr);
        windows.push_back(s->fWindow);
        return s;
    }
    void Use(OptionStrategy* s, const std::vector<StrikeQuote>& strikes, float underlying)
    {
        s->SetChain(Table(strikes, underlying, expiration));
    }
    void Setup(OptionStrategy* s, long strategy, long choice)
    {
        SetControlValueByID(s->fWindow, 'PopM', 1, strategy);
        SetControlValueByID(s->fWindow, 'cChe', 0, choice);
        s->SetupDataForStrategy();
    }
    std::vector<Leg> Legs(OptionStrategy* s)
    {
        std::vector<Leg> legs;
        for (SInt32 i = 0; i < s->fLegCount; ++i) {
            const GenericOptionTickRec* r = s->Record(s->fLegs[i].entry);
            legs.push_back({r->strike, r->callPut, s->fLegs[i].buy, s->fLegs[i].quantity});
        }
        return legs;
    }
    std::string Report(OptionStrategy* s) { return Text(s->fWindow, 'text', 0); }
    void Command(OptionStrategy* s, FourCC command)
    {
        toolbox::Event e = toolbox::MakeCommandEvent(command);
        toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(s->fWindow));
    }
    // The polylines of one draw of the strategy's graph.
    std::vector<GraphLineRecord> Draw(OptionStrategy* s)
    {
        std::vector<GraphLineRecord> lines;
        TGraphView::SetLineRecorder([&](const GraphLineRecord& line) { lines.push_back(line); });
        toolbox::BitmapContext image(620, 290);
        EXPECT_EQ(toolbox::DrawViewInto(s->fGraph, image), noErr);
        if (const char* shot = std::getenv("VANTREL_SCREENSHOT"))
            image.WritePNG(shot);
        TGraphView::SetLineRecorder(nullptr);
        return lines;
    }

    const UInt32 expiration = At(2007, 3, 16, 16);
    std::vector<WindowRef> windows;
};

TEST_F(OptionStrategyTest, TheTenSetupsOnAChainBetween45And50)
{
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    Use(s, kChain, 47);
    struct Case {
        long strategy, choice;
        std::vector<Leg> legs;
        float xMin, xMax;
    } cases[] = {
        {1, 1, {{45, 'C', 1, 1}}, 39, 51},  // w = trunc(6.75)
        {1, 3, {{50, 'C', 1, 1}}, 43, 57},  // one strike up
        {1, 2, {{40, 'C', 1, 1}}, 34, 46},  // one strike down
        {2, 3, {{45, 'P', 1, 1}}, 42, 48},  // puts ignore the strike choice; w = trunc(3.6)
        {3, 1, {{45, 'C', 1, 1}, {50, 'C', 0, 2}, {55, 'C', 1, 1}}, 40, 60},
        {4, 1, {{45, 'C', 0, 1}, {50, 'C', 1, 2}, {55, 'C', 0, 1}}, 40, 60},
        {5, 1, {{45, 'C', 1, 1}, {45, 'P', 1, 1}}, 39, 51},
        {6, 1, {{45, 'C', 0, 1}, {45, 'P', 0, 1}}, 42, 48},
        {7, 3, {{45, 'P', 1, 1}, {50, 'C', 1, 1}}, 35, 60},
        {8, 2, {{45, 'P', 0, 1}, {50, 'C', 0, 1}}, 35, 60},
        {9, 1, {{45, 'C', 1, 1}, {50, 'C', 0, 1}}, 35, 60},
        {10, 1, {{45, 'C', 0, 1}, {50, 'C', 1, 1}}, 35, 60},
    };
    for (const Case& c : cases) {
        Setup(s, c.strategy, c.choice);
        EXPECT_EQ(Legs(s), c.legs) << "strategy " << c.strategy << " choice " << c.choice;
        EXPECT_FLOAT_EQ(s->fXMin, c.xMin) << c.strategy;
        EXPECT_FLOAT_EQ(s->fXMax, c.xMax) << c.strategy;
        EXPECT_FLOAT_EQ(s->fGraph->fXMin, c.xMin) << c.strategy;  // handed to the view
    }

    // Profit ranges: the bull spread's from its values at both ends, the
    // sell strangle's lower bound without the margin.
    Setup(s, 9, 1);
    float c = s->ComputeTradeCost();
    EXPECT_FLOAT_EQ(c, -3500 + 1200);
    EXPECT_FLOAT_EQ(s->fYMin, c - 200);
    EXPECT_FLOAT_EQ(s->fYMax, 5000 + c + 200);
    Setup(s, 8, 1);
    c = s->ComputeTradeCost();
    EXPECT_FLOAT_EQ(s->fYMin, s->ComputeTradeCost(35, 0) + c);
    EXPECT_FLOAT_EQ(s->fYMax, c + 200);
}

TEST_F(OptionStrategyTest, BasesThatDoNotFitAreRefused)
{
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    struct Case {
        float underlying;
        long strategy, choice;
        std::vector<Leg> legs;  // empty: refused
    } cases[] = {
        {45, 1, 1, {{40, 'C', 1, 1}}},                    // a strike equal to the price is no base
        {30, 1, 1, {}},                                     // no strike below the price
        {30, 2, 1, {}},
        {57, 3, 1, {}},                                     // the butterfly's top leg is past the chain
        {57, 1, 3, {{60, 'C', 1, 1}}},                      // the last strike may be a leg
        {57, 9, 3, {}},
        {37, 1, 2, {}},                                     // one strike below the first
        {62, 1, 1, {{55, 'C', 1, 1}}},                      // the last strike is never a base
    };
    for (const Case& c : cases) {
        Use(s, kChain, c.underlying);
        SetControlCString(s->fWindow, 'text', 0, "");
        Setup(s, c.strategy, c.choice);
        EXPECT_EQ(Legs(s), c.legs) << c.underlying << " strategy " << c.strategy;
        if (c.legs.empty()) {
            EXPECT_EQ(Report(s), "") << c.underlying;
            EXPECT_TRUE(Draw(s).empty());
        }
    }
    // A chain without strikes clears the legs.
    Use(s, kChain, 47);
    Setup(s, 3, 1);
    ASSERT_EQ(s->fLegCount, 3);
    s->SetChain(NewPtrClear(0));
    EXPECT_EQ(s->fLegCount, 0);
    EXPECT_FALSE(s->HasStrikes());
}

TEST_F(OptionStrategyTest, PercentRangesOfAHalfStrike)
{
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    Use(s, {{45, 3, 3.2f, 1, 1.2f}, {47.5f, 2, 2.2f, 1.5f, 1.7f}, {50, 1, 1.2f, 2.5f, 2.7f}, {52.5f, 0.5f, 0.7f, 4, 4.2f}},
        48);
    Setup(s, 1, 1);
    EXPECT_FLOAT_EQ(s->fXMin, 40.5f);  // w = trunc(7.125) = 7
    EXPECT_FLOAT_EQ(s->fXMax, 54.5f);
    Setup(s, 2, 1);
    EXPECT_FLOAT_EQ(s->fXMin, 44.5f);  // w = trunc(3.8) = 3
    EXPECT_FLOAT_EQ(s->fXMax, 50.5f);

    // A strike too small for a whole-unit half-width: a range of no width
    // draws the axes only.
    Use(s, {{5, 1.1f, 1.3f, 0.1f, 0.2f}, {10, 0.1f, 0.2f, 3.9f, 4.1f}, {15, 0.05f, 0.1f, 9, 9.2f}}, 6);
    Setup(s, 1, 1);
    EXPECT_FLOAT_EQ(s->fXMin, 5);
    EXPECT_FLOAT_EQ(s->fXMax, 5);
    EXPECT_TRUE(Draw(s).empty());
}

TEST_F(OptionStrategyTest, BalanceAndPositionValue)
{
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    Use(s, kChain, 47);
    Setup(s, 9, 1);  // bull spread 45/50
    struct Case {
        float price, value;
    } cases[] = {{40, 0}, {45, 0}, {47.5f, 2500}, {50, 5000}, {55, 5000}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(s->ComputeTradeCost(c.price, 0), c.value) << c.price;

    // A put 30 days before the expiration: parity with T = 30/365 in the
    // call price and in the discount; the volatility from the chain's 11 days.
    Setup(s, 2, 1);  // buy the 45 put at 1.40
    const float volatility = ComputePutCallVolatilityBlackScholes(0, 45, 11 / 365.0f, 47, 0.045f, 1.4f);
    const float T = float(30 / 365.0);
    const float call = ComputeBlackScholesOptionPrice(45, T, 44, 0.045f, volatility / 100);
    const float put = float(call - 44 + 45 * std::exp(-0.045 * double(T)));
    EXPECT_NEAR(s->ComputeTradeCost(44, 30), 1000 * put, 0.05);
    EXPECT_FLOAT_EQ(s->ComputeTradeCost(44, 0), 1000);
    EXPECT_FLOAT_EQ(s->ComputeTradeCost(), -1400);

    // Once the expiration is past the chain has 0 days left, not a wrap.
    g.now = expiration + 3 * 86400;
    const float zeroDays = ComputePutCallVolatilityBlackScholes(0, 45, 0, 47, 0.045f, 1.4f);
    const float late = ComputeBlackScholesOptionPrice(45, T, 44, 0.045f, zeroDays / 100);
    EXPECT_NEAR(s->ComputeTradeCost(44, 30), 1000 * float(late - 44 + 45 * std::exp(-0.045 * double(T))), 0.05);
}

TEST_F(OptionStrategyTest, ReportsFollowOneAnother)
{
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    Use(s, kChain, 47);
    Setup(s, 3, 1);
    const std::string butterfly = "Long Butterfly on MSFT"
                                  "\nBuy 10 Call strike:45.00 px=3.50 cost:-3500.00"
                                  "\nSell 20 Call strike:50.00 px=1.20 cost:2400.00"
                                  "\nBuy 10 Call strike:55.00 px=0.40 cost:-400.00"
                                  "\nBalance: -1500.00\n";
    EXPECT_EQ(Report(s), butterfly);
    Setup(s, 3, 1);
    EXPECT_EQ(Report(s), butterfly + butterfly);
    Setup(s, 7, 1);
    EXPECT_EQ(Report(s).substr(2 * butterfly.size()), "Buy Strangle on MSFT"
                                                      "\nBuy 10 Put strike:45.00 px=1.40 cost:-1400.00"
                                                      "\nBuy 10 Call strike:50.00 px=1.20 cost:-1200.00"
                                                      "\nBalance: -2600.00\n");
    ControlRef report = nullptr;
    ASSERT_EQ(GetControlBySigAndID(s->fWindow, 'text', 0, &report), noErr);
    EXPECT_EQ(toolbox::GetTextViewRunSizes(report), std::vector<double>{10});  // the typing size
}

// ---- The window --------------------------------------------------------------------

class OptionStrategyWindowTest : public OptionStrategyTest {
protected:
    void SetUp() override
    {
        OptionStrategyTest::SetUp();
        SetClockSource([] { return At(2007, 3, 5, 16); });
        server.on("/q/os", FixtureResponse::Text(ChainPage(47, kChain)));
    }
    void TearDown() override
    {
        SetClockSource(nullptr);
        OptionStrategyTest::TearDown();
    }
};

TEST_F(OptionStrategyWindowTest, FetchSetsUpTheChosenStrategy)
{
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    EXPECT_EQ(GetControlValueByID(s->fWindow, 'PopM', 0), 3);   // the next expiration's month
    EXPECT_EQ(GetControlValueByID(s->fWindow, 'sli1', 0), 11);  // its days
    ASSERT_NE(s->fGraph, nullptr);
    EXPECT_EQ(s->fGraph->GetOptionObject(), s);

    // A strategy chosen before any fetch changes nothing and draws no curve.
    ControlRef popup = nullptr;
    ASSERT_EQ(GetControlBySigAndID(s->fWindow, 'PopM', 1, &popup), noErr);
    toolbox::ChoosePopupItem(popup, 3);
    EXPECT_EQ(s->fLegCount, 0);
    EXPECT_TRUE(Draw(s).empty());
    EXPECT_EQ(Report(s), "");

    SetControlCString(s->fWindow, 'ETxt', 0, "msft");
    Command(s, 'geto');
    EXPECT_EQ(server.requests().back().query, "s=msft&m=2007-03");
    ASSERT_TRUE(s->HasStrikes());
    EXPECT_EQ(Legs(s), (std::vector<Leg>{{45, 'C', 1, 1}, {50, 'C', 0, 2}, {55, 'C', 1, 1}}));
    const size_t reported = Report(s).size();
    EXPECT_GT(reported, 0u);

    // The strike choice moves the call legs up and appends a report.
    SetControlValueByID(s->fWindow, 'cChe', 0, 3);
    Command(s, 'cChe');
    EXPECT_EQ(Legs(s), (std::vector<Leg>{{50, 'C', 1, 1}, {55, 'C', 0, 2}, {60, 'C', 1, 1}}));
    EXPECT_GT(Report(s).size(), reported);

    // Another month asks for its page, the next year's for a month gone.
    SetControlValueByID(s->fWindow, 'PopM', 0, 1);
    Command(s, 'geto');
    EXPECT_EQ(server.requests().back().query, "s=msft&m=2008-01");
    // A symbol the engine would not send is not fetched.
    const size_t asked = server.requests().size();
    SetControlCString(s->fWindow, 'ETxt', 0, "ABCDEFGHIJKLM");
    Command(s, 'geto');
    EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(OptionStrategyWindowTest, TwoWindowsStayApart)
{
    OptionStrategy* one = Open();
    OptionStrategy* two = Open();
    ASSERT_TRUE(one->fWindow && two->fWindow);
    EXPECT_NE(one->fWindow, two->fWindow);
    SetControlCString(one->fWindow, 'ETxt', 0, "MSFT");
    Command(one, 'geto');
    EXPECT_TRUE(one->HasStrikes());
    EXPECT_FALSE(two->HasStrikes());
    EXPECT_EQ(two->fLegCount, 0);
    EXPECT_EQ(Report(two), "");
    EXPECT_FALSE(Draw(one).empty());
    EXPECT_TRUE(Draw(two).empty());
}

TEST_F(OptionStrategyWindowTest, SliderAtZeroMakesBothCurvesEqual)
{
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    SetControlValueByID(s->fWindow, 'PopM', 1, 9);
    Command(s, 'geto');
    ASSERT_TRUE(s->HasStrikes());
    // The price line, the expiration curve and the day curve.
    std::vector<GraphLineRecord> lines = Draw(s);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].points.size(), 2u);
    EXPECT_EQ(lines[1].points.size(), 20u);
    EXPECT_NE(lines[1].points, lines[2].points);  // 11 days before, the spread is worth less than at the end
    EXPECT_EQ(Text(s->fWindow, 'STxt', 10), "11 days until expiration");

    ControlRef slider = nullptr;
    ASSERT_EQ(GetControlBySigAndID(s->fWindow, 'sli1', 0, &slider), noErr);
    toolbox::DragSlider(slider, 0);
    toolbox::ReleaseSlider(slider);
    lines = Draw(s);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].points, lines[2].points);
    EXPECT_FLOAT_EQ(lines[1].width, 1.5f);
    EXPECT_FLOAT_EQ(lines[2].width, 1.0f);
    EXPECT_EQ(Text(s->fWindow, 'STxt', 10), "0 days until expiration");
    // The price line spans the strategy's own profit range.
    EXPECT_FLOAT_EQ(lines[0].points[0].y, s->fGraph->GetVerticalPosition(s->fYMin));
    EXPECT_FLOAT_EQ(lines[0].points[1].y, s->fGraph->GetVerticalPosition(s->fYMax));
}

TEST_F(OptionStrategyWindowTest, AChainlessFetchShowsTheSheet)
{
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    Command(s, 'geto');
    ASSERT_TRUE(s->HasStrikes());
    server.on("/q/os", FixtureResponse::Text("gone", 404));
    const std::string before = Report(s);
    Command(s, 'geto');
    EXPECT_FALSE(s->HasStrikes());
    EXPECT_EQ(s->fLegCount, 0);
    ASSERT_NE(s->fNoDataSheet, nullptr);
    EXPECT_TRUE(toolbox::IsWindowVisible(s->fNoDataSheet));
    EXPECT_EQ(Report(s), before);  // nothing reported
    EXPECT_TRUE(Draw(s).empty());
    // Strategy, strike and slider change nothing now.
    Command(s, 'stra');
    Command(s, 'cChe');
    Command(s, 'sli1');
    EXPECT_EQ(s->fLegCount, 0);
    toolbox::Event e = toolbox::MakeCommandEvent('xclo');
    toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(s->fNoDataSheet));
    EXPECT_FALSE(toolbox::IsWindowVisible(s->fNoDataSheet));
}

// A symbol with no chain to fetch (empty, or one the engine would not
// send) is told the way a fetch without strikes is: the sheet, not a beep.
TEST_F(OptionStrategyWindowTest, AnEmptyOrRefusedSymbolShowsTheSheet)
{
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    SetControlCString(s->fWindow, 'ETxt', 0, "MSFT");
    Command(s, 'geto');
    ASSERT_TRUE(s->HasStrikes());
    int beeps = 0;
    toolbox::SetBeepHook([&] { ++beeps; });
    for (const char* symbol : {"", "ABCDEFGHIJKLM"}) {
        SCOPED_TRACE(symbol);
        if (s->fNoDataSheet)
            toolbox::HideSheetWindow(s->fNoDataSheet);
        const size_t asked = server.requests().size();
        SetControlCString(s->fWindow, 'ETxt', 0, symbol);
        Command(s, 'geto');
        EXPECT_EQ(server.requests().size(), asked);
        ASSERT_NE(s->fNoDataSheet, nullptr);
        EXPECT_TRUE(toolbox::IsWindowVisible(s->fNoDataSheet));
        EXPECT_FALSE(s->HasStrikes());
        EXPECT_EQ(s->fLegCount, 0);
        EXPECT_TRUE(Draw(s).empty());
    }
    EXPECT_EQ(beeps, 0);
    toolbox::SetBeepHook({});
}

// The days slider reaches to the chosen expiration and no further: a day
// curve past it would price options already expired.
TEST_F(OptionStrategyWindowTest, TheDaysSliderEndsAtTheExpiration)
{
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    ControlRef slider = nullptr;
    ASSERT_EQ(GetControlBySigAndID(s->fWindow, 'sli1', 0, &slider), noErr);
    EXPECT_EQ(toolbox::GetControlMaximum(slider), 11);  // to the next expiration, 16 March
    toolbox::DragSlider(slider, 300);
    toolbox::ReleaseSlider(slider);
    EXPECT_EQ(toolbox::GetControlValue(slider), 11);

    // A chain of another expiration sets its own reach; the value stays.
    server.on("/q/os", FixtureResponse::Text(ChainPage(47, kChain, "Fri, Apr 20, 2007")));
    SetControlValueByID(s->fWindow, 'PopM', 0, 4);
    Command(s, 'geto');
    ASSERT_TRUE(s->HasStrikes());
    EXPECT_EQ(toolbox::GetControlMaximum(slider), 46);
    EXPECT_EQ(toolbox::GetControlValue(slider), 11);
    toolbox::DragSlider(slider, 300);
    toolbox::ReleaseSlider(slider);
    EXPECT_EQ(toolbox::GetControlValue(slider), 46);
    Draw(s);
    EXPECT_EQ(Text(s->fWindow, 'STxt', 10), "46 days until expiration");

    // And back to the nearer one: the value comes down with the reach.
    server.on("/q/os", FixtureResponse::Text(ChainPage(47, kChain)));
    SetControlValueByID(s->fWindow, 'PopM', 0, 3);
    Command(s, 'geto');
    EXPECT_EQ(toolbox::GetControlMaximum(slider), 11);
    EXPECT_EQ(toolbox::GetControlValue(slider), 11);
}

TEST_F(OptionStrategyWindowTest, CloseDuringADelayedFetch)
{
    server.on("/q/os", FixtureResponse::Chunked({{400, ChainPage(47, kChain)}}));
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    WindowRef window = s->fWindow;
    static WindowRef sClosing;
    sClosing = window;
    toolbox::EventLoopTimerRef timer = nullptr;
    toolbox::InstallEventLoopTimer(0.1, 0, [](toolbox::EventLoopTimerRef) { SendWindowCloseEvent(sClosing); },
                                   &timer);
    Command(s, 'geto');  // returns once the held close is done: s is gone
    toolbox::RemoveEventLoopTimer(timer);
    EXPECT_FALSE(toolbox::IsValidWindowRef(window));
    testsupport::FlushDeferredDeletes();
}

TEST_F(OptionStrategyWindowTest, HelpWindowsFadeIn)
{
    OptionStrategy* s = Open();
    ASSERT_TRUE(s->fWindow);
    Command(s, 'hell');
    WindowRef first = s->fHelpWindow;
    Command(s, 'hell');
    ASSERT_TRUE(first && s->fHelpWindow);
    EXPECT_NE(first, s->fHelpWindow);
    EXPECT_NE(Text(first, 'text', 0).find("Option Strategy"), std::string::npos);
    EXPECT_LT(toolbox::GetWindowAlpha(first), 0.5f);  // the fade runs on the event loop
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !toolbox::IsWindowFading(s->fHelpWindow); }, 3000));
    EXPECT_NEAR(toolbox::GetWindowAlpha(first), 0.9f, 0.01);
    EXPECT_NEAR(toolbox::GetWindowAlpha(s->fHelpWindow), 0.9f, 0.01);
    toolbox::DisposeWindow(first);
    toolbox::DisposeWindow(s->fHelpWindow);
}

}  // namespace
