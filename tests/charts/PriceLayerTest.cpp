// The price and volume layer drawn into a real chart image: the volume
// scale, the new-session tick, the first segment, candles, captions, the
// value grid and the refit range, and the chart's own symbol setting the
// range even when a TICK-index tick comes first.
#include "charts/GraphQuote.h"
#include "charts/GridStep.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using charttest::At;
using charttest::Tick;
using toolbox::BitmapContext;
using toolbox::Origin;

namespace {

// A time axis of one straight line: 10 pixels a minute (a day on daily charts).
class LinearChartWindow : public charttest::FakeChartWindow {
public:
    float GetHPosition(unsigned long time) override
    {
        const double step = daily ? 86400.0 : 60.0;
        return time < start ? 0.0f : float(double(time - start) / step * 10.0);
    }
    UInt32 start = At(2006, 3, 15, 9, 30);
    bool daily = false;
};

// Always answers a bullish engulfing.
class EngulfingStore : public candlestick {
public:
    short AddCandle(float, float, float, float, unsigned char) override { return kBullishEngulfing; }
};

class PriceLayer : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        layer = std::make_unique<graphQuote>(mRect{20, 40, 420, 9900}, &image, 5000, 1200, &window);
        auto* init = new InitGraphData("IBM", "Time", "Price", 100, 100);
        init->SetMinMax(0, 10, 0, 0);
        layer->initFeedbackGrid(init);
        Settle(60);
    }
    // What the chart window does before the first tick.
    void Settle(unsigned long sampling, UInt8 keepRange = 0)
    {
        layer->ResetData(0, keepRange);
        layer->SetSamplingIndex(sampling);
        layer->SetYAdjustement(6);
        layer->SetXAdvance(1);
        layer->SetDrawBB_RSI_MA(0, 1, 0, 0);
        window.daily = sampling >= kDailyBarPeriod;
        window.start = window.daily ? At(2006, 3, 14, 16, 0) : At(2006, 3, 15, 9, 30);
    }
    void Feed(UInt32 time, float price, UInt32 volume = 0, const char* symbol = "IBM")
    {
        GenericTickRec tick = Tick(symbol, time, price);
        tick.volume = volume;
        layer->ProcessQuote(&tick, 0);
    }
    void FeedDay(int day, float price, float change, float low, float high)
    {
        GenericTickRec tick = Tick("IBM", At(2006, 3, day, 16, 0), price);
        tick.dayChange = change;
        tick.dayLow = low;
        tick.dayHigh = high;
        layer->ProcessQuote(&tick, 0);
    }
    // Band coordinates to the image's pixel.
    uint32_t Pixel(double x, double y) const { return image.PixelAt(int(40 + x), int(780 + y)); }
    static int Red(uint32_t p) { return int(p >> 16) & 0xFF; }
    static int Green(uint32_t p) { return int(p >> 8) & 0xFF; }
    static int Blue(uint32_t p) { return int(p) & 0xFF; }

    BitmapContext image{5000, 1200, Origin::BottomLeft};
    LinearChartWindow window;
    std::unique_ptr<graphQuote> layer;
};

TEST_F(PriceLayer, VolumeBarsAreScaledByTheSecondTicksBar)
{
    // A band of 400 has a volume area of 80 pixels.
    layer->ownTickCount = 2;
    EXPECT_NEAR(layer->GetVerticalPositionForVolume(10000), 57.142857f, 1e-4);  // 10000 x 80 / 14000
    EXPECT_EQ(layer->magicVolumeNumber, 14000u);
    layer->ownTickCount = 3;
    EXPECT_FLOAT_EQ(layer->GetVerticalPositionForVolume(28000), 160);  // not cut: 160 <= 180
    EXPECT_FLOAT_EQ(layer->GetVerticalPositionForVolume(40000), 80);   // 228.57 is cut to the area

    Settle(kDailyBarPeriod);
    layer->ownTickCount = 2;
    EXPECT_NEAR(layer->GetVerticalPositionForVolume(10000), 69.565f, 1e-3);  // 80 / 1.15

    // The reference is worked in 64 bits: 200 million x 40 overflows 32.
    Settle(60);
    layer->ownTickCount = 2;
    EXPECT_NEAR(layer->GetVerticalPositionForVolume(200000000), 57.142857f, 1e-4);
    // No reference volume: any volume fills the area, none draws nothing.
    layer->magicVolumeNumber = 0;
    layer->ownTickCount = 3;
    EXPECT_FLOAT_EQ(layer->GetVerticalPositionForVolume(5), 80);
    EXPECT_FLOAT_EQ(layer->GetVerticalPositionForVolume(0), 0);
}

TEST_F(PriceLayer, TheSecondTickDrawsTheFirstBarInTheBottomFifth)
{
    layer->SetDrawVolumeOnMainGraph(1, 15);
    Feed(At(2006, 3, 15, 10, 0), 100, 100000);
    EXPECT_EQ(layer->magicVolumeNumber, kInitialVolumeReference) << "no bar for the first tick";
    Feed(At(2006, 3, 15, 10, 2), 101, 110000);  // rose: the green bar from x 300 to 320
    EXPECT_EQ(layer->magicVolumeNumber, 14000u);
    const uint32_t inside = Pixel(310, 30);
    EXPECT_GT(Green(inside), Red(inside) + 20) << std::hex << inside;
    EXPECT_EQ(Pixel(310, 70), 0xFFFFFFu) << "57 pixels high: white above";
}

TEST_F(PriceLayer, ANewSessionTickDrawsNoBarAndKeepsTheReference)
{
    layer->SetDrawVolumeOnMainGraph(1, 15);
    Feed(At(2006, 3, 15, 15, 58), 100, 900000);
    Feed(At(2006, 3, 16, 9, 31), 100, 5000);  // earlier in the day: a new session
    EXPECT_EQ(layer->magicVolumeNumber, kInitialVolumeReference);
    EXPECT_EQ(layer->lastVolume, 5000u);
    EXPECT_EQ(layer->volumeRing[0].value, 0) << "nothing fed to the average";
    Feed(At(2006, 3, 16, 9, 32), 100, 6000);
    EXPECT_EQ(layer->volumeRing[0].value, 1000);
}

TEST_F(PriceLayer, TheFirstSegmentStartsAtTheBandOrigin)
{
    Feed(At(2006, 3, 15, 9, 50), 100);  // x 200, y 200 (the middle of 94..106)
    EXPECT_FLOAT_EQ(layer->initData->yMin, 94);
    EXPECT_FLOAT_EQ(layer->initData->yMax, 106);
    int dark = 0;
    for (double t : {0.2, 0.35, 0.5, 0.65, 0.8})
        dark += Red(Pixel(200 * t, 200 * t)) < 180;
    EXPECT_GE(dark, 4);
}

TEST_F(PriceLayer, CandleColoursAndBodies)
{
    // End of day: a falling candle (open 100, close 98), then a rising one.
    Settle(kDailyBarPeriod);
    layer->SetDrawCandleSticksOnMainGraph(1);
    FeedDay(14, 100, 0, 99, 101);   // x 0
    FeedDay(16, 98, -2, 97, 101);   // x 20: body 6..20 wide 14, wick at x 13
    // Range 94..106 from 100: 33.3 pixels a dollar.
    const uint32_t wick = Pixel(13, (97.5 - 94) * 400 / 12);
    EXPECT_GT(Red(wick), 200);
    EXPECT_LT(Green(wick), 160) << std::hex << wick;
    const uint32_t body = Pixel(17, (99.5 - 94) * 400 / 12);
    EXPECT_GT(Red(body), Green(body) + 40) << "a translucent red fill " << std::hex << body;
    EXPECT_GT(Green(body), 100);

    FeedDay(19, 102, 2, 99.5, 103);  // x 50: width 24, wick at x 38, hollow body 26..50 over 100..102
    const uint32_t rising = Pixel(38, (102.7 - 94) * 400 / 12);
    EXPECT_LT(Red(rising), 160) << "a black wick " << std::hex << rising;
    EXPECT_EQ(Red(rising), Green(rising));
    EXPECT_EQ(Pixel(31, (101.5 - 94) * 400 / 12), 0xFFFFFFu) << "not filled";
    EXPECT_LT(Red(Pixel(26, (101.5 - 94) * 400 / 12)), 200) << "outlined";

    // Intraday, under 4 pixels a bar: wicks only.
    Settle(60);
    layer->SetDrawCandleSticksOnMainGraph(1);
    GenericTickRec a = Tick("IBM", At(2006, 3, 15, 11, 0), 100);
    layer->ProcessQuote(&a, 0);
    GenericTickRec b = Tick("IBM", At(2006, 3, 15, 11, 2), 98);
    b.intraQuoteOpen = 100;
    b.intraQuoteLow = 97;
    b.intraQuoteHigh = 101;
    layer->ProcessQuote(&b, 0);  // x 900 -> 920: wick at 913
    EXPECT_GT(Red(Pixel(913, (97.5 - 94) * 400 / 12)), 200);
    EXPECT_EQ(Pixel(907, (98.3 - 94) * 400 / 12), 0xFFFFFFu) << "no body below 4 pixels a bar";
    layer->SetXAdvance(4);
    GenericTickRec c = Tick("IBM", At(2006, 3, 15, 11, 4), 96);
    c.intraQuoteOpen = 98;
    c.intraQuoteLow = 95;
    c.intraQuoteHigh = 99;
    layer->ProcessQuote(&c, 0);  // 920 -> 940: body 926..940 between 96 and 98
    const uint32_t filled = Pixel(937, (97.8 - 94) * 400 / 12);
    EXPECT_GT(Red(filled), Green(filled) + 40) << std::hex << filled;
}

TEST_F(PriceLayer, PatternCaptionsOnlyOnDailyCharts)
{
    auto arrowPixel = [this] { return Pixel(layer->currentX[0], 5); };
    for (bool daily : {false, true}) {
        Settle(daily ? UInt32(kDailyBarPeriod) : 60u);
        delete layer->candles;
        layer->candles = new EngulfingStore;
        layer->SetDrawCandleSticksOnMainGraph(1);
        if (daily) {
            FeedDay(20, 100, 0, 99, 101);
            FeedDay(21, 101, 1, 99, 102);
        } else {
            Feed(At(2006, 3, 15, 12, 0), 100);
            Feed(At(2006, 3, 15, 12, 3), 101);
        }
        const uint32_t p = arrowPixel();
        if (daily)
            EXPECT_GT(Green(p), Red(p) + 80) << "the green upward arrow of code 5 " << std::hex << p;
        else
            EXPECT_FALSE(Green(p) > Red(p) + 80) << "no caption intraday " << std::hex << p;
    }
    EXPECT_STREQ(patternTypeArray[kBullishEngulfing].category, "Reversal");
}

TEST_F(PriceLayer, TheValueGridSnapsAndLabelsHalves)
{
    float minimum = 147.2f;
    short lines = 9;
    EXPECT_FLOAT_EQ(GetStepValue(&minimum, 151.7f, &lines), 0.5f);
    EXPECT_FLOAT_EQ(minimum, 147);
    struct Row {
        float value;
        const char* label;
    } rows[] = {{147, "147"}, {147.5f, "147.50"}, {148, "148"}, {148.5f, "148.50"}, {0.25f, "0.25"}, {-3, "-3"}};
    for (const Row& r : rows)
        EXPECT_EQ(ValueGridLabel(r.value), r.label) << r.value;

    // The grid the layer draws: whole values get the heavier line.
    layer->initData->yMin = 147.2f;
    layer->initData->yMax = 151.7f;
    layer->backgroundDirty = 0;
    layer->DrawBackgroundData();
    EXPECT_FLOAT_EQ(layer->initData->yMin, 147);
    EXPECT_EQ(layer->initData->horizontalLines, 10u);
    const double y148 = layer->GetVerticalPosition(148), y1485 = layer->GetVerticalPosition(148.5f);
    EXPECT_LT(Red(Pixel(2000, std::round(y148))) + 0, Red(Pixel(2000, std::round(y1485))) + 1);
}

TEST_F(PriceLayer, RefitKeepsTheDrawnRange)
{
    for (float p : {150.10f, 150.50f, 151.00f, 150.70f})
        Feed(At(2006, 3, 15, 10, 0) + UInt32(p * 10), p);
    Settle(60, 1);  // 'Rst%'
    Feed(At(2006, 3, 15, 11, 0), 150.80f);
    // 150.05 to 151.05; the value grid then snaps the bottom to its step.
    EXPECT_NEAR(layer->initData->yMax, 151.05f, 1e-4);
    float snapped = 150.05f;
    short lines = 9;
    GetStepValue(&snapped, 151.05f, &lines);
    EXPECT_FLOAT_EQ(layer->initData->yMin, snapped);
    Settle(60, 0);  // any other reset starts from the price
    Feed(At(2006, 3, 15, 11, 30), 100);
    EXPECT_FLOAT_EQ(layer->initData->yMin, 94);
}

TEST_F(PriceLayer, TheChartsOwnSymbolSetsTheRangeNotATickIndexTickBeforeIt)
{
    layer->AttachNewQuote(kTICKIndexSymbol);
    layer->SetDrawVolumeOnMainGraph(1, 15);
    Feed(At(2006, 3, 15, 10, 0), 300, 999999, kTICKIndexSymbol);
    EXPECT_FLOAT_EQ(layer->initData->yMax, 0) << "no range from the TICK index";
    EXPECT_EQ(layer->backgroundDirty, 1);
    EXPECT_EQ(layer->firstTickTime[0], 0u);
    Feed(At(2006, 3, 15, 10, 1), 100, 5000);
    EXPECT_FLOAT_EQ(layer->initData->yMin, 94);
    EXPECT_EQ(layer->backgroundDirty, 0);
    EXPECT_EQ(layer->lastVolume, 5000u) << "the volume base is the chart's own";
    EXPECT_EQ(layer->firstTickTime[0], At(2006, 3, 15, 10, 1));
    Feed(At(2006, 3, 15, 10, 2), 100, 6000, "MSFT");
    EXPECT_EQ(layer->tickCount, 2u) << "a symbol the layer does not hold is ignored";
}

}  // namespace
