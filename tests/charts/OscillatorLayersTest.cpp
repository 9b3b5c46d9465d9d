// The oscillator layers drawn into a real chart image, tick by tick: when
// each draws its legend, first point, first segment and posts its first
// values; the refit ranges of 'Rst%'; the grids; the mended edges (equal
// prices, ranges that only rise).
#include "charts/GraphQuote.h"
#include "charts/Oscillators.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using charttest::At;
using charttest::Tick;
using toolbox::BitmapContext;
using toolbox::Origin;

namespace {

// 10 pixels a minute from 9:30: tick k (from 1) stands at x = 10 k + 400,
// clear of the legends.
class LinearChartWindow : public charttest::FakeChartWindow {
public:
    // Times before 9:30 are caught first because the subtraction is unsigned and would wrap to a
    // huge x. From there 60 seconds are 10 pixels, so 10:22 gives 520.
    float GetHPosition(unsigned long time) override
    {
        return time < start ? 0.0f : float(double(time - start) / 60.0 * 10.0);
    }
    UInt32 start = At(2006, 3, 15, 9, 30);
};

// The 40 added minutes shift tick 1 to 10:11, x = 410. The x values expected in the tests, such as
// 540 for tick 14, all come from this offset.
UInt32 TickTime(int k)
{
    return At(2006, 3, 15, 9, 30) + UInt32(k + 40) * 60;
}

class Oscillators : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override { charttest::UseFakeCalendar(); }

    // What the chart window pushes into every layer, with the window's defaults.
    static void Push(graphicObject& layer, UInt8 keepRange = 0, unsigned long sampling = 60)
    {
        layer.ResetData(0, keepRange);
        layer.SetSamplingIndex(sampling);
        layer.SetMAValues(24, 9);
        layer.SetXAdvance(1);
        layer.SetYAdjustement(6);
        layer.SetRSIPeriod(12);
        layer.SetBBPeriod(20);
        layer.SetTICMAPeriod(15);
        layer.SetMACDData(26, 12, 9);
        layer.SetStochasticValues(5, 5, 3);
        layer.SetDrawBB_RSI_MA(1, 1, 1, 0);
    }
    static void Feed(graphicObject& layer, int k, float price)
    {
        GenericTickRec tick = Tick("IBM", TickTime(k), price);
        layer.ProcessQuote(&tick, 0);
    }
    // A hash of the band right of its legend: it changes when a tick draws.
    uint64_t BandHash(const graphicObject& layer) const
    {
        // Each pixel is mixed in by xor and then a multiply, so the result depends on the order of
        // the pixels as well as on their colours. The columns start 380 pixels into the band,
        // which keeps a legend drawn on the left from counting as a drawn tick.
        uint64_t h = 1469598103934665603ull;
        for (int row = layer.rect.top; row < layer.rect.bottom; ++row)
            for (int x = layer.rect.left + 380; x < layer.rect.left + 900; ++x)
                h = (h ^ image.PixelAtRow(x, row)) * 1099511628211ull;
        return h;
    }
    // Band coordinates (y upwards from the band's bottom) to the pixel.
    uint32_t Pixel(const graphicObject& layer, int x, int y) const
    {
        return image.PixelAt(layer.originX + x, layer.originY + y);
    }
    // Compares the lowest byte with the third, blue against red, and ignores green. White and grey
    // have equal bytes and fail: for 0xFFFFFF, 255 is not above 255 + 40.
    static bool IsHistogramBlue(uint32_t p) { return (p & 0xFF) > ((p >> 16) & 0xFF) + 40; }

    // One row of a timeline: what the tick did.
    struct Step {
        int tick;
        bool drew;        // the band right of the legend changed
        int legends;      // legends drawn since the reset
        size_t events;    // notifications of the layer's kind so far
    };
    // Feeds prices(k) for k = 1..last and checks each listed tick.
    void RunTimeline(graphicObject& layer, FourCC eventKind, int last, const std::function<float(int)>& price,
                     const std::vector<Step>& steps, const std::function<void(int)>& after = {})
    {
        // Lives as long as this call, so the event totals in the steps count from the first tick
        // fed here.
        charttest::AIDataRecorder recorder;
        size_t next = 0;
        for (int k = 1; k <= last; ++k) {
            // Taken anew before each tick, listed or not, so that a difference belongs to this
            // tick alone and not to drawing left by earlier ones.
            const uint64_t before = BandHash(layer);
            Feed(layer, k, price(k));
            // An empty function tests false and is skipped. The callback runs before the second
            // hash is taken, so it may read the layer but must not draw in the band.
            if (after)
                after(k);
            if (next < steps.size() && steps[next].tick == k) {
                const Step& s = steps[next++];
                size_t events = 0;
                for (const auto& e : recorder.events)
                    events += e.kind == eventKind ? 1 : 0;
                EXPECT_EQ(BandHash(layer) != before, s.drew) << "tick " << k;
                EXPECT_EQ(layer.legendCount, s.legends) << "tick " << k;
                EXPECT_EQ(events, s.events) << "tick " << k;
            }
        }
        // Fails if some step was not reached, which would otherwise leave its expectations
        // silently unchecked.
        EXPECT_EQ(next, steps.size());
    }

    // The layers are locals of each test and are given the addresses of these two members. The
    // fixture outlives the test body, so both pointers stay valid until the layers are gone.
    BitmapContext image{5000, 1200, Origin::BottomLeft};
    LinearChartWindow window;
};

// Starts 50.55, 52.10, 49.65, 51.20 and repeats its shape every six ticks with a slow climb.
// Neighbouring prices always differ and go both ways, so the RSI sees gains and losses and the
// stochastic has a range to divide by.
float Zigzag(int k)
{
    return 50.0f + float(k % 3) - 0.5f * float(k % 2) + 0.05f * float(k);
}

// With the period of 12 the first value needs 12 prices. A lone point leaves the hashed area
// unchanged, hence false at tick 12 although the legend and an event arrive. Tick 1 is not listed
// because the first tick also paints the background and grid.
TEST_F(Oscillators, RSIWarmsUpOverItsPeriod)
{
    graphRSI layer({850, 40, 950, 9900}, &image, 5000, 1200, &window);
    Push(layer);
    RunTimeline(layer, kAIDataRSI, 14, Zigzag,
                {{2, false, 0, 0},
                 {11, false, 0, 0},
                 {12, false, 1, 1},  // the legend and the first point; no segment yet
                 {13, true, 1, 2},
                 {14, true, 1, 3}});
    EXPECT_FLOAT_EQ(layer.lastRSIX, 540);
    // The ring holds exactly the last n prices from tick n on.
    EXPECT_EQ(layer.rsiIndex, 2u);
}

TEST_F(Oscillators, RSIIsWildersFromTheRingsChanges)
{
    // Seven prices with period 5 give values at ticks 5, 6 and 7. The seed divides by 4, the
    // number of changes among five prices. Later steps weight the old average by 4 and divide by
    // 5.
    graphRSI layer({850, 40, 950, 9900}, &image, 5000, 1200, &window);
    Push(layer);
    layer.SetRSIPeriod(5);
    const float prices[] = {10, 11, 10.5f, 12, 11, 13, 12.5f};
    charttest::AIDataRecorder recorder;
    for (int k = 1; k <= 7; ++k)
        Feed(layer, k, prices[k - 1]);
    ASSERT_EQ(recorder.events.size(), 3u);
    // Seed at tick 5 from its four changes: +1, -0.5, +1.5, -1.
    double up = 2.5 / 4, down = 1.5 / 4;
    // 0.625 against 0.375 gives 62.5. The next two steps give 0.9 against 0.3, which is 75, and
    // 0.72 against 0.34, about 67.92.
    EXPECT_NEAR(*recorder.events[0].Value(kAIDataRSI), 100 - 100 / (1 + up / down), 1e-4);
    up = (up * 4 + 2) / 5, down = (down * 4) / 5;  // +2
    EXPECT_NEAR(*recorder.events[1].Value(kAIDataRSI), 100 - 100 / (1 + up / down), 1e-4);
    up = (up * 4) / 5, down = (down * 4 + 0.5) / 5;  // -0.5
    EXPECT_NEAR(*recorder.events[2].Value(kAIDataRSI), 100 - 100 / (1 + up / down), 1e-4);

    // Prices that only rise give 100; equal prices 50.
    for (const auto& [series, expected] : std::vector<std::pair<std::vector<float>, float>>{
             {{1, 2, 3, 4, 5, 6}, 100.0f}, {{7, 7, 7, 7, 7, 7}, 50.0f}}) {
        // The same layer is used again, so it must be reset or the previous series would still be
        // in its ring. This also restores period 12, which is why 5 is set once more.
        Push(layer);
        layer.SetRSIPeriod(5);
        charttest::AIDataRecorder r;
        for (size_t k = 0; k < series.size(); ++k)
            Feed(layer, int(k + 1), series[k]);
        ASSERT_FALSE(r.events.empty());
        // A rising series has a loss average of zero and a flat one has both averages at zero, so
        // the plain quotient cannot be formed. These are the two values expected in its place.
        EXPECT_FLOAT_EQ(*r.events.back().Value(kAIDataRSI), expected);
    }
}

TEST_F(Oscillators, RSIBackgroundLeavesWidthTwoForTheNextStroke)
{
    graphRSI layer({850, 40, 950, 9900}, &image, 5000, 1200, &window);
    Push(layer);
    Feed(layer, 1, 50);
    EXPECT_DOUBLE_EQ(image.LineWidth(), 2.0);
    // A stroke that sets no width draws 2 pixels wide.
    image.SetShouldAntialias(false);
    image.SetFillColor({1, 1, 1, 1});
    image.FillRect({3900, 1100, 400, 90});
    image.SetStrokeColor({0, 0, 0, 1});
    image.StrokeLine({4000.0, 1150.0}, {4200.0, 1150.0});
    int dark = 0;
    for (int y = 1140; y < 1160; ++y)
        dark += image.PixelAt(4100, y) == 0 ? 1 : 0;
    EXPECT_EQ(dark, 2);
    // Midline at 50 and grid every 10 pixels, all on white.
    EXPECT_NE(Pixel(layer, 500, 50), 0xFFFFFFu);
    // The band is 100 pixels high for a range of 0 to 100, so one pixel is one RSI unit. Row 55
    // falls between the grid lines at 50 and 60.
    EXPECT_EQ(Pixel(layer, 500, 55), 0xFFFFFFu);
}

// Flat, then a steady rise: the MACD is small and positive, its signal lags.
float Ramp(int k)
{
    // The averages of 26 and 12 lag a steady slope by 12.5 and 5.5 ticks, so their gap settles
    // near 7 x 0.02 = 0.14. That stays below the layer's initial top of 0.25.
    return k <= 20 ? 10.0f : 10.0f + 0.02f * float(k - 20);
}

TEST_F(Oscillators, MACDFirstPointSegmentSignalAndHistogram)
{
    graphMACD layer({440, 40, 590, 9900}, &image, 5000, 1200, &window);
    Push(layer);
    // Records alongside the recorder inside RunTimeline. That one checks the counts tick by tick;
    // this one keeps the events for the checks of their contents afterwards.
    charttest::AIDataRecorder recorder;
    // The slow average needs 26 prices, and the signal needs 9 MACD values, the first being tick
    // 26's: 26 + 9 - 1 = 34. Events start one tick after the first point, so tick 33 has 7 and
    // tick 34 has 8.
    RunTimeline(layer, kAIDataMACD, 36, Ramp,
                {{25, false, 0, 0},
                 {26, false, 1, 0},  // point and legend, no event
                 {27, true, 1, 1},
                 {33, true, 1, 7},
                 {34, true, 1, 8},  // first signal: its point, a 1-pixel bar
                 {35, true, 1, 9},
                 {36, true, 1, 10}},
                [&](int k) {
                    if (k == 33) {
                        EXPECT_EQ(layer.lastY[graphMACD::kSignalSlot], 0) << "no signal before tick 34";
                        EXPECT_EQ(layer.lastX[graphMACD::kHistogramSlot], 0);
                    }
                    if (k == 34) {
                        EXPECT_EQ(layer.lastX[graphMACD::kSignalSlot], 740);
                        EXPECT_NE(layer.lastY[graphMACD::kSignalSlot], 0);
                        EXPECT_EQ(layer.lastX[graphMACD::kHistogramSlot], 740);
                        // The whole height of the column is scanned, which finds the bar without
                        // working out where its ends lie.
                        int bar = 0, before = 0;
                        for (int y = 0; y < 150; ++y) {
                            bar += IsHistogramBlue(Pixel(layer, 739, y)) ? 1 : 0;
                            before += IsHistogramBlue(Pixel(layer, 737, y)) ? 1 : 0;
                        }
                        EXPECT_GT(bar, 0) << "the first bar fills the pixel left of the point";
                        EXPECT_EQ(before, 0) << "and nothing left of it";
                    }
                    if (k == 35) {
                        EXPECT_EQ(layer.lastX[graphMACD::kSignalSlot], 750) << "the first signal segment";
                        int bar = 0;
                        // Column 745 is halfway between the points at 740 and 750, so it is blue
                        // only if the bar spans the gap.
                        for (int y = 0; y < 150; ++y)
                            bar += IsHistogramBlue(Pixel(layer, 745, y)) ? 1 : 0;
                        EXPECT_GT(bar, 0) << "bars touch: from the last point to this one";
                    }
                });
    // Holds pointers into the recorder's events. No tick is fed after this, so the events they
    // point to stay in place.
    std::vector<const charttest::AIData*> macd;
    for (const auto& e : recorder.events)
        if (e.kind == kAIDataMACD)
            macd.push_back(&e);
    ASSERT_EQ(macd.size(), 10u);
    // Entry i belongs to tick 27 + i, so i = 7 is tick 34, the first one with a signal and
    // therefore a histogram value.
    for (size_t i = 0; i < macd.size(); ++i)
        EXPECT_EQ(macd[i]->Value(kAIDataMACDHistogram).has_value(), i >= 7) << "tick " << 27 + i;
    EXPECT_EQ(macd[0]->time, TickTime(27));
    // The expected string is built with an explicit length of 8 because the symbol includes its
    // padding zeros. Built from the literal alone it would end after "IBM" and compare unequal.
    EXPECT_EQ(macd[0]->symbol, std::string("IBM\0\0\0\0\0", 8));
}

TEST_F(Oscillators, MACDGridLiesOnBandRowsOfItsFourLines)
{
    graphMACD layer({440, 40, 590, 9900}, &image, 5000, 1200, &window);
    Push(layer);
    Feed(layer, 1, 10);
    // A height of 150 over 4 lines is 37 in whole pixels, and the rows are its multiples. Column
    // 800 is well away from the single tick at x = 410.
    for (int row : {0, 37, 74, 111, 148})
        EXPECT_NE(Pixel(layer, 800, row), 0xFFFFFFu) << row;
    for (int row : {18, 45, 93, 130})
        EXPECT_EQ(Pixel(layer, 800, row), 0xFFFFFFu) << row;
}

TEST_F(Oscillators, ResetKeepingTheRangeRefitsEachBand)
{
    graphMACD macd({440, 40, 590, 9900}, &image, 5000, 1200, &window);
    Push(macd);
    // The extremes are set by hand in place of drawn ticks. The refit adds a margin of 0.02 at
    // each end: 0.8 becomes 0.82 and -1.2 becomes -1.22.
    macd.highestDrawn = 0.8f;
    macd.lowestDrawn = -1.2f;
    Push(macd, 1);
    EXPECT_NEAR(macd.initData->yMin, -1.22f, 1e-6);
    EXPECT_NEAR(macd.initData->yMax, 0.82f, 1e-6);
    Push(macd, 0);
    EXPECT_NEAR(macd.initData->yMax, 0.82f, 1e-6) << "'ok  ' keeps the last range";

    // A series that only rises moves the low too: no inverted range.
    graphMACD rising({440, 40, 590, 9900}, &image, 5000, 1200, &window);
    Push(rising);
    for (int k = 1; k <= 40; ++k)
        Feed(rising, k, 10.0f + 0.01f * float(k * k));
    ASSERT_GT(rising.highestDrawn, 0);
    ASSERT_LT(rising.lowestDrawn, rising.highestDrawn);
    // Copied before the reset, so the comparison does not depend on what the reset leaves in the
    // layer.
    const float low = rising.lowestDrawn, high = rising.highestDrawn;
    Push(rising, 1);
    EXPECT_FLOAT_EQ(rising.initData->yMin, low - 0.02f);
    EXPECT_FLOAT_EQ(rising.initData->yMax, high + 0.02f);

    graphMomentum momentum({970, 40, 1070, 9900}, &image, 5000, 1200, &window);
    Push(momentum);
    // The prices 11 to 18 rise by 1 a tick, so from tick 5 on each momentum is 4, for example 15 -
    // 11. Both extremes must come out as 4, with neither held at zero.
    for (int k = 1; k <= 8; ++k)
        Feed(momentum, k, 10.0f + float(k));
    EXPECT_FLOAT_EQ(momentum.highestDrawn, 4);
    EXPECT_FLOAT_EQ(momentum.lowestDrawn, 4) << "each end on its own";
    Push(momentum, 1);
    // Tick 3 is where momentum normally sets its range from the price. Feeding three ticks shows
    // that the refitted range survives that step.
    for (int k = 1; k <= 3; ++k)
        Feed(momentum, k, 50);
    EXPECT_FLOAT_EQ(momentum.initData->yMin, 4);
    EXPECT_FLOAT_EQ(momentum.initData->yMax, 4);

    graphStochastic sto({610, 40, 710, 9900}, &image, 5000, 1200, &window);
    Push(sto);
    for (int k = 1; k <= 12; ++k)
        Feed(sto, k, Zigzag(k));
    // The stochastic is a percentage, so asking for a refit leaves its scale at 0 to 100 whatever
    // was drawn.
    Push(sto, 1);
    EXPECT_FLOAT_EQ(sto.initData->yMin, 0);
    EXPECT_FLOAT_EQ(sto.initData->yMax, 100);
}

TEST_F(Oscillators, SlowStochasticPostsKFromSevenAndDFromEleven)
{
    graphStochastic layer({610, 40, 710, 9900}, &image, 5000, 1200, &window);
    Push(layer);
    ASSERT_EQ(layer.slowMode, 1);
    charttest::AIDataRecorder recorder;
    // The first smoothed %K takes 5 + 3 - 1 = 7 ticks, and %D, an average of 5 of those, 7 + 5 - 1
    // = 11. Unlike the MACD, the first point already posts an event.
    RunTimeline(layer, kAIDataSlowStochastic, 13, Zigzag,
                {{6, false, 0, 0}, {7, false, 1, 1}, {8, true, 1, 2}, {11, true, 1, 5}, {12, true, 1, 6}},
                [&](int k) {
                    if (k == 10) {
                        EXPECT_EQ(layer.lastY[graphStochastic::kDSlot], 0);
                    } else if (k == 11) {
                        EXPECT_EQ(layer.lastX[graphStochastic::kDSlot], 510) << "the first %D point";
                    } else if (k == 12) {
                        EXPECT_EQ(layer.lastX[graphStochastic::kDSlot], 520) << "the first %D segment";
                    }
                });
    for (const auto& e : recorder.events) {
        if (e.kind != kAIDataSlowStochastic)
            continue;
        // From tick 11 on an event must carry %D as well, and before that it must not. The
        // comparison uses the event's own time, so it does not rely on its position in the list.
        const bool withD = *e.time >= TickTime(11);
        EXPECT_EQ(e.Value(kAIDataStochasticD).has_value(), withD) << *e.time;
        EXPECT_GE(*e.Value(kAIDataSlowStochastic), 0);
        EXPECT_LE(*e.Value(kAIDataSlowStochastic), 100);
    }
}

TEST_F(Oscillators, FastStochasticPostsNothing)
{
    graphStochastic layer({730, 40, 830, 9900}, &image, 5000, 1200, &window);
    // Switches the layer to fast mode with a %K period of 10. Push then changes the period to 5
    // but not the mode, which is why the first point comes at tick 5 and not at 10.
    layer.SetDefaultValues(10, 0, 5);
    EXPECT_EQ(layer.slowMode, 0);
    EXPECT_EQ(layer.stoKPeriod, 10u);
    Push(layer);
    EXPECT_EQ(layer.slowMode, 0) << "the settings keep the fast mode";
    RunTimeline(layer, kAIDataSlowStochastic, 8, Zigzag,
                {{4, false, 0, 0}, {5, false, 1, 0}, {6, true, 1, 0}, {8, true, 1, 0}});
}

// The value is 100 x (price - low) / (high - low), with low and high found anywhere in the ring.
// In the last case they are 1 and 9, so (4 - 1) / 8 gives 37.5.
TEST_F(Oscillators, StochasticValueTable)
{
    struct Case {
        std::vector<double> ring;
        float price;
        float expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, 5, 100},
        {{5, 4, 3, 2, 1}, 1, 0},
        {{2, 4, 6, 8, 10}, 6, 50},
        {{7, 7, 7, 7, 7}, 7, 50},  // equal prices: the middle, not 0/0
        {{3, 9, 1, 5, 4}, 4, 37.5f},
    };
    for (const Case& c : cases) {
        // Entries past the case's values stay zero and must not be read. If they counted as
        // prices, the third case would have a low of 0 and give 60 instead of 50.
        QuoteData ring[kIndicatorRingSize] = {};
        for (size_t i = 0; i < c.ring.size(); ++i)
            ring[i].value = c.ring[i];
        EXPECT_FLOAT_EQ(graphStochastic::ComputeStoValue(ring, c.ring.size(), c.price), c.expected);
    }
}

TEST_F(Oscillators, MomentumRangeAtTickThreeAndBarsOfFour)
{
    graphMomentum layer({970, 40, 1070, 9900}, &image, 5000, 1200, &window);
    Push(layer);
    RunTimeline(layer, 0, 6, [](int k) { return 9.0f + float(k); },
                {{2, false, 0, 0}, {3, false, 1, 0}, {4, false, 1, 0}, {5, true, 1, 0}, {6, true, 1, 0}},
                [&](int k) {
                    if (k == 3) {
                        // One percent of the price at tick 3: 9 + 3 = 12, so 0.12 to either side
                        // of zero.
                        EXPECT_FLOAT_EQ(layer.initData->yMin, -0.12f);
                        EXPECT_FLOAT_EQ(layer.initData->yMax, 0.12f);
                    }
                    if (k == 5 || k == 6) {
                        // The extreme keeps the true momentum of 4, although the bar is cut off at
                        // 0.12. A later refit needs the uncut value.
                        EXPECT_FLOAT_EQ(layer.highestDrawn, 4);
                        // 14 - 10, then 15 - 11: clamped to the band's top.
                        const int x = 10 * k + 395;
                        EXPECT_NE(Pixel(layer, x, 98), 0xFFFFFFu) << k;
                        EXPECT_NE(Pixel(layer, x, 52), 0xFFFFFFu) << k;
                        EXPECT_EQ(Pixel(layer, x, 30), 0xFFFFFFu) << "above zero only";
                    }
                });
    // Daily bars: a price of 50 at tick 3 gives -1..1.
    Push(layer, 0, 20000);
    for (int k = 1; k <= 3; ++k)
        Feed(layer, k, 50);
    // One percent of 50 would be 0.5, so the longer sampling gives a wider range than the minute
    // bars above.
    EXPECT_FLOAT_EQ(layer.initData->yMin, -1);
    EXPECT_FLOAT_EQ(layer.initData->yMax, 1);
}

// The layers are read straight after construction, without Push, so these are the values their
// constructors set.
TEST_F(Oscillators, EachLayerHasItsOwnRecordAndKind)
{
    graphRSI rsi({850, 40, 950, 9900}, &image, 5000, 1200, &window);
    graphMACD macd({440, 40, 590, 9900}, &image, 5000, 1200, &window);
    graphStochastic sto({610, 40, 710, 9900}, &image, 5000, 1200, &window);
    graphMomentum mom({970, 40, 1070, 9900}, &image, 5000, 1200, &window);
    struct Row {
        graphicObject* layer;
        SInt16 kind;
        UInt32 lines;
        float yMin, yMax;
    };
    for (const Row& r : {Row{&rsi, 1, 10, 0, 100}, Row{&macd, 1, 4, -0.15f, 0.25f}, Row{&sto, 3, 5, 0, 100},
                         Row{&mom, 5, 4, -1, 1}}) {
        // Stops the test on a null record, since the lines below read through it.
        ASSERT_NE(r.layer->initData, nullptr);
        EXPECT_EQ(r.layer->kind, r.kind);
        EXPECT_EQ(r.layer->initData->horizontalLines, r.lines);
        EXPECT_EQ(r.layer->initData->verticalDivisions, 0u);
        EXPECT_FLOAT_EQ(r.layer->initData->yMin, r.yMin);
        EXPECT_FLOAT_EQ(r.layer->initData->yMax, r.yMax);
        EXPECT_STREQ(r.layer->initData->yLabel, "");
    }
    EXPECT_EQ(mom.momentumPeriod, 5u);
    EXPECT_EQ(sto.stoKMAPeriod, 5u);
}

}  // namespace
