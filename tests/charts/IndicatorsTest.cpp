// The layer's indicator maths against values worked by hand, and the live
// overlays tick by tick: when the legend, the first point and the first
// segment come, what the switches leave out, periods held to the rings,
// and TICK-index ticks kept out of the price averages.
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using charttest::At;
using charttest::Tick;
using toolbox::BitmapContext;
using toolbox::Origin;

namespace {

std::vector<QuoteData> Ring(std::initializer_list<double> values)
{
    std::vector<QuoteData> ring;
    for (double v : values)
        ring.push_back({v, 0, 0, 0, 0});
    return ring;
}

TEST(IndicatorMaths, Averages)
{
    const auto ring = Ring({1, 2, 3});
    // Worked by hand: (1 + 2 + 3) / 3; (1*1 + 2*2 + 3*3) / (3*4/2).
    EXPECT_FLOAT_EQ(graphicObject::ComputeMAValue(ring.data(), 3, 100), 2);
    EXPECT_FLOAT_EQ(graphicObject::ComputeMAValue(ring.data(), 3, 110), 14.0f / 6.0f);
    EXPECT_FLOAT_EQ(graphicObject::ComputeMAValue(ring.data(), 2, 100), 1.5f);  // the first n only
    EXPECT_FLOAT_EQ(graphicObject::ComputeMAValue(ring.data(), 3, 999), 0);     // an unknown kind adds nothing
    EXPECT_FLOAT_EQ(graphicObject::ComputeMAValue(ring.data(), 0, 100), 0);

    // Kind 140: ((partB + partC) + 2 value) / 4; kind 130: ((partB + partC) + value + (value - partA)) / 4.
    const QuoteData four = {4, 0, 0, 0, 0};
    EXPECT_FLOAT_EQ(graphicObject::ComputeMAValue(&four, 1, 140), 2);
    const QuoteData parts = {4, 1, 2, 3, 0};
    EXPECT_FLOAT_EQ(graphicObject::ComputeMAValue(&parts, 1, 140), (5 + 8) / 4.0f);
    EXPECT_FLOAT_EQ(graphicObject::ComputeMAValue(&parts, 1, 130), (5 + 4 + 3) / 4.0f);
}

TEST(IndicatorMaths, ExponentialAverage)
{
    // k = 2 / (9 + 1) = 0.2: 10 + 0.2 x (20 - 10) = 12, kept in element 0.
    auto ring = Ring({1, 1, 1, 1, 1, 1, 1, 1, 1});
    ring[0].expAverage = 10;
    EXPECT_FLOAT_EQ(graphicObject::ComputeExpMA(ring.data(), 9, 20), 12);
    EXPECT_FLOAT_EQ(ring[0].expAverage, 12);
    // No average yet: seeded with the ring's simple average, 2; k = 0.5.
    auto seed = Ring({1, 2, 3});
    EXPECT_FLOAT_EQ(graphicObject::ComputeExpMA(seed.data(), 3, 6), 4);
}

TEST(IndicatorMaths, BollingerDeviation)
{
    // Mean 2.5; squares 2.25 + 0.25 + 0.25 + 2.25 = 5, over 4: sqrt(1.25) = 1.1180...
    const auto ring = Ring({1, 2, 3, 4});
    float mean = 0;
    EXPECT_NEAR(graphicObject::ComputeBBValue(ring.data(), 4, &mean), 1.118034, 1e-6);
    EXPECT_FLOAT_EQ(mean, 2.5f);
    EXPECT_EQ(gMovingAveragePeriodType, 100u);
}

class OverlayTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        image.SetFillColor({1, 1, 1, 1});
        image.FillRect({0, 0, 5000, 1200});
        window.axis.BuildHPositionArray(At(2005, 3, 15, 9, 30), window.grid);
        layer.initFeedbackGrid(new InitGraphData("QQQQ", "Time", "Price", 100, 100));
        layer.initData->SetMinMax(0, 10, 0, 0);
        layer.SetYAdjustement(20);
    }
    void TearDown() override { ResetMarketClockState(); }

    // Feeds the n-th price tick (from 1), a minute apart from 09:31.
    void PriceTick(int n, float price, const char* symbol = "QQQQ")
    {
        GenericTickRec tick = Tick(symbol, At(2005, 3, 15, 9, 30 + n), price);
        layer.ProcessQuote(&tick, 0);
    }
    // A checksum of the band below its legends.
    uint64_t LineInk() const
    {
        uint64_t sum = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 200; ++x)
                sum = sum * 31 + image.PixelAt(x, y);
        return sum;
    }

    BitmapContext image{5000, 1200, Origin::BottomLeft};
    charttest::FakeChartWindow window;
    charttest::OverlayLayer layer{{800, 0, 1200, 5000}, &image, &window};  // band 0..400, y up
};

TEST_F(OverlayTest, LegendAtEighteenFirstPointAtTwentyFirstSegmentAtTwentyOne)
{
    charttest::AIDataRecorder recorder;
    layer.SetDrawBB_RSI_MA(0, 1, 0, 1);  // the fast average alone
    layer.SetMAValues(30, 20);
    for (int n = 1; n <= 22; ++n) {
        const SInt16 legends = layer.legendCount;
        const uint64_t before = LineInk();
        PriceTick(n, 100 + float(n % 3));
        EXPECT_EQ(layer.legendCount - legends, n == 18 ? 1 : 0) << n;
        EXPECT_EQ(LineInk() != before, n >= 21) << n;
        EXPECT_EQ(recorder.events.back().Value(kAIDataFastMA).has_value(), n >= 20) << n;
        if (n == 20) {
            EXPECT_EQ(layer.lastX[0], 20);
            EXPECT_GT(layer.lastY[0], 0);
        }
    }
    EXPECT_EQ(layer.fastMAIndex, 2);  // wrapped after 19
}

TEST_F(OverlayTest, PeriodsOfOneOrTwoDrawNoLegend)
{
    for (unsigned long period : {1ul, 2ul}) {
        layer.ResetData(0, 0);
        layer.SetMAValues(period, period);
        layer.SetBBPeriod(period);
        for (int n = 1; n <= 5; ++n)
            PriceTick(n, 100 + float(n));
        EXPECT_EQ(layer.legendCount, 0) << period;
    }
}

TEST_F(OverlayTest, WithTheSlowSwitchOffTheSlowOverlayIsNotRun)
{
    charttest::AIDataRecorder recorder;
    layer.SetDrawBB_RSI_MA(0, 1, 0, 0);
    layer.SetMAValues(3, 3);
    for (int n = 1; n <= 6; ++n)
        PriceTick(n, 100 + float(n));
    EXPECT_EQ(layer.legendCount, 0);
    EXPECT_EQ(layer.slowMASamples, 0u);
    EXPECT_EQ(layer.lastX[1], 0);
    for (const charttest::AIData& e : recorder.events)
        EXPECT_FALSE(e.Value(kAIDataSlowMA).has_value());

    layer.SetDrawBB_RSI_MA(0, 1, 1, 0);
    PriceTick(7, 107);
    EXPECT_EQ(layer.slowMASamples, 1u);
}

TEST_F(OverlayTest, PeriodsAreHeldToTheRings)
{
    struct Case {
        unsigned long asked;
        UInt32 held;
    } cases[] = {{0, 1}, {1, 1}, {100, 100}, {101, 100}, {150, 100}, {0xFFFFFFFFul, 100}};
    for (const Case& c : cases) {
        layer.SetMAValues(c.asked, c.asked);
        layer.SetBBPeriod(c.asked);
        layer.SetTICMAPeriod(c.asked);
        layer.SetRSIPeriod(c.asked);
        layer.SetMACDData(c.asked, c.asked, c.asked);
        layer.SetStochasticValues(c.asked, c.asked, c.asked);
        layer.SetDrawVolumeOnMainGraph(1, long(c.asked));
        for (UInt32 period : {layer.slowMAPeriod, layer.fastMAPeriod, layer.bbPeriod, layer.ticMAPeriod, layer.rsiPeriod,
                              layer.macdSlowPeriod, layer.macdFastPeriod, layer.macdSignalPeriod, layer.stoKPeriod,
                              layer.stoDPeriod, layer.stoKMAPeriod, UInt32(layer.volumeMAPeriod)})
            EXPECT_EQ(period, c.held) << c.asked;
    }
    layer.SetDrawVolumeOnMainGraph(1, -5);
    EXPECT_EQ(layer.volumeMAPeriod, 1);

    // Held periods keep every write inside the rings, tick after tick.
    layer.SetMAValues(150, 0);
    layer.SetBBPeriod(150);
    for (int n = 1; n <= 250; ++n)
        PriceTick(n % 300, 100 + float(n % 7));
    EXPECT_LT(layer.slowMAIndex, 100);
    EXPECT_LT(layer.fastMAIndex, 1);
    EXPECT_LT(layer.bbIndex, 100u);
}

TEST_F(OverlayTest, TickIndexTicksStayOutOfThePriceAverages)
{
    charttest::AIDataRecorder recorder;
    layer.SetDrawBB_RSI_MA(0, 1, 0, 1);
    layer.SetMAValues(30, 5);
    layer.SetTICMAPeriod(3);
    const float prices[] = {10, 12, 14, 16, 18, 20};
    for (int n = 0; n < 6; ++n) {
        PriceTick(2 * n + 1, 300, kTICKIndexSymbol);
        PriceTick(2 * n + 2, prices[n]);
    }
    EXPECT_EQ(layer.tickCount, 12u);
    std::vector<float> fast;
    for (const charttest::AIData& e : recorder.events)
        if (auto v = e.Value(kAIDataFastMA))
            fast.push_back(*v);
    // The fifth price completes the ring: (10 + 12 + 14 + 16 + 18) / 5 = 14, then 16.
    EXPECT_EQ(fast, (std::vector<float>{14, 16}));
    // The TICK average (range -450..450 over 400 pixels) took its first point at its third tick.
    EXPECT_EQ(layer.ticSamples, 6u);
    EXPECT_EQ(layer.lastY[4], SInt32((300.0f + 450.0f) * 400.0f / 900.0f));
}

TEST_F(OverlayTest, BandsWidenTheDrawnExtremesAndDrawBothLines)
{
    layer.SetDrawBB_RSI_MA(1, 1, 0, 0);
    layer.SetBBPeriod(4);
    const float prices[] = {100, 101, 102, 103, 104, 105};
    for (int n = 0; n < 6; ++n)
        PriceTick(n + 1, prices[n]);
    // Last ring 102..105: mean 103.5, deviation sqrt(1.25), bands at two deviations.
    EXPECT_NEAR(layer.highestDrawn, 103.5 + 2 * std::sqrt(1.25), 1e-4);
    EXPECT_NEAR(layer.lowestDrawn, 101.5 - 2 * std::sqrt(1.25), 1e-4);  // from the first band point
    EXPECT_EQ(layer.bbUpperLastX, 6u);
    EXPECT_GT(layer.bbUpperLastY, layer.bbLowerLastY);
    int coloured = 0;
    for (int y = 0; y < 400; ++y) {
        const uint32_t p = image.PixelAt(5, y);
        coloured += (p & 0xFF) > ((p >> 16) & 0xFF) + 40;
    }
    EXPECT_GE(coloured, 2);  // both band lines cross column 5
}

TEST_F(OverlayTest, AResetRefillsEveryOverlay)
{
    layer.SetMAValues(3, 3);
    for (int n = 1; n <= 5; ++n)
        PriceTick(n, 100);
    layer.ResetData(0, 0);
    EXPECT_EQ(layer.fastMASamples, 0u);
    EXPECT_EQ(layer.fastMAIndex, 0);
    EXPECT_EQ(layer.fastMARing[0].value, 0);
    EXPECT_EQ(layer.lastX[0], 0);
    EXPECT_EQ(layer.bbUpperLastX, 0u);
    EXPECT_EQ(layer.bbUpperLastY, layer.height / 2);
    EXPECT_EQ(layer.slowMAPeriod, 30u);  // the reset's values until the window pushes its own
    EXPECT_EQ(layer.sampling, 60u);
}

}  // namespace
