// The chart layer base: its band, value and time mappings and their way
// back, the first tick's range, symbols, labels, legends and marks, drawn
// into a real 5000 x 1200 chart image, and the 'AIDt' notifications it
// sends to the application target.
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using charttest::At;
using charttest::Tick;
using toolbox::BitmapContext;
using toolbox::Origin;

namespace {

// Every test gets a fresh white image and window. Layers are locals of the tests, so they are gone
// before the image and window whose addresses they were given.
class LayerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        image.SetFillColor({1, 1, 1, 1});
        // Painting the whole image white makes 0xFFFFFF mean "no ink" in the pixel checks further
        // down.
        image.FillRect({0, 0, 5000, 1200});
        // The axis must exist before a time can be placed. It starts at 9:30 on 15 March with one
        // column per minute, so 10:00 lands at x 30, and the next day's 9:30 at 395, five columns
        // after 16:00 at 390.
        window.axis.BuildHPositionArray(At(2005, 3, 15, 9, 30), window.grid);
    }
    void TearDown() override { ResetMarketClockState(); }

    // Equal ends, as in Range(0, 0), leave the scale for the first tick to set. Nothing in these
    // tests deletes the returned object; they pass it to initFeedbackGrid.
    InitGraphData* Range(float yMin, float yMax)
    {
        auto* init = new InitGraphData("QQQQ", "Time", "Price", 100, 100);
        init->SetMinMax(0, 10, yMin, yMax);
        return init;
    }

    // With a bottom-left origin y grows upwards, while layer rectangles count down from the top,
    // so the tests convert between the two by subtracting from 1200.
    BitmapContext image{5000, 1200, Origin::BottomLeft};
    charttest::FakeChartWindow window;
};

TEST_F(LayerTest, TheBandIsMeasuredFromTheImageTop)
{
    // The rectangle reads top, left, bottom, right. The origin is the band's lower left corner:
    // 1200 - 420 = 780 for y, with height 420 - 20 = 400 and width 9900 - 40 = 9860, wider than
    // the image itself.
    charttest::OverlayLayer layer({20, 40, 420, 9900}, &image, &window);
    EXPECT_EQ(layer.originX, 40);
    EXPECT_EQ(layer.originY, 780);
    EXPECT_EQ(layer.height, 400);
    EXPECT_EQ(layer.width, 9860);
    EXPECT_EQ(layer.top, 20);
    // Far past the axis (even after one lap round it): the last column.
    EXPECT_FLOAT_EQ(layer.GetHorizontalPosition(At(2005, 6, 1, 12, 0)), 9859);
    EXPECT_FLOAT_EQ(layer.GetHorizontalPosition(At(2005, 3, 15, 9, 45)), 15);
    // The position counts down from the image top, and both edges, 20 and 420, belong to the band.
    EXPECT_EQ(layer.IsPointInGraph(20), 1);
    EXPECT_EQ(layer.IsPointInGraph(420), 1);
    EXPECT_EQ(layer.IsPointInGraph(421), 0);
    EXPECT_EQ(layer.IsPointInGraph(19), 0);
}

TEST_F(LayerTest, ValuesMapIntoTheBandAndAreHeldToIt)
{
    charttest::OverlayLayer layer({0, 0, 100, 1000}, &image, &window);
    layer.initFeedbackGrid(Range(0, 100));
    // A range of 100 over 100 pixels gives one pixel per unit. The maximum itself maps to 100, but
    // anything above it is held to 99, the last row; values below the minimum are held to 0.
    struct Case {
        float value, y;
    } cases[] = {{0, 0}, {50, 50}, {100, 100}, {150, 99}, {-5, 0}, {100.5f, 99}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(layer.GetVerticalPosition(c.value), c.y) << c.value;
    // This call brings its own range instead of the layer's: (0 + 450) / 900 of 100 pixels is 50.
    EXPECT_FLOAT_EQ(layer.GetVerticalPositionMinMax(0, -450, 450), 50);

    // An empty range has no scale: the band's middle, never a division by zero.
    layer.initData->SetMinMax(0, 10, 0.2f, 0.2f);
    EXPECT_FLOAT_EQ(layer.GetVerticalPosition(0.2f), 50);
    EXPECT_FLOAT_EQ(layer.GetVerticalPosition(7), 50);
    // A reversed range, minimum 5 and maximum 1, is treated like an empty one.
    EXPECT_FLOAT_EQ(layer.GetVerticalPositionMinMax(3, 5, 1), 50);
}

TEST_F(LayerTest, TheFirstTickSetsTheRangeAroundItsPrice)
{
    struct Case {
        float price;
        short percent;
        float yMin, yMax;
    } cases[] = {
        {150.25f, 2, 147.25f, 153.25f},  // 300.5 -> 300 hundredths: 3.00 either side
        {20000, 2, 19600, 20400},        // 40000 hundredths: beyond 16 bits, still right
        {0.2f, 2, 0.2f, 0.2f},           // below one hundredth: an empty range
    };
    for (const Case& c : cases) {
        charttest::OverlayLayer layer({0, 0, 100, 1000}, &image, &window);
        layer.initFeedbackGrid(Range(0, 0));
        // The percentage has to be set before the first tick, because that tick fixes the range.
        layer.SetYAdjustement(c.percent);
        GenericTickRec tick = Tick("QQQQ", At(2005, 3, 15, 10, 0), c.price);
        layer.ProcessQuote(&tick, 0);
        EXPECT_FLOAT_EQ(layer.initData->yMin, c.yMin) << c.price;
        EXPECT_FLOAT_EQ(layer.initData->yMax, c.yMax) << c.price;
        EXPECT_EQ(layer.backgrounds, 1);
        EXPECT_EQ(layer.tickCount, 1u);
        EXPECT_EQ(layer.firstTickTime[0], tick.time);
        EXPECT_FLOAT_EQ(layer.previousX[0], 30);
        // The third case leaves yMin equal to yMax, where a plain scaling would compute 0 / 0 and
        // yield NaN.
        EXPECT_FALSE(std::isnan(layer.GetVerticalPosition(c.price)));
    }
}

TEST_F(LayerTest, PositionsMapBackToValuesAndTimesAtAnyZoom)
{
    charttest::OverlayLayer layer({20, 40, 420, 4000}, &image, &window);
    layer.initFeedbackGrid(Range(100, 200));
    for (float zoom : {1.0f, 2.0f}) {
        layer.SetScaling(zoom);
        for (float value : {100.0f, 137.5f, 199.0f}) {
            const float y = layer.GetVerticalPosition(value);  // up from the band's bottom
            // Turns a height above the band's bottom into a distance below the image top, then
            // applies the zoom. Value 137.5 lies 150 pixels up, so it is 20 + 400 - 150 = 270
            // down, or 540 at zoom 2.
            const float fromImageTop = (float(layer.rect.top) + float(layer.height) - y) * zoom;
            // The second argument picks time (1) or value (0). The third says the position counts
            // from the image's edge (1) or the band's (0).
            EXPECT_NEAR(layer.GetValueFromPosition(fromImageTop, 0, 1, 0), value, 1e-3) << zoom;
            EXPECT_NEAR(layer.GetValueFromPosition((float(layer.height) - y) * zoom, 0, 0, 0), value, 1e-3);
            // With the last argument set, the position is taken as GetVerticalPosition returns it:
            // up from the band's bottom and without the zoom.
            EXPECT_NEAR(layer.GetValueFromPosition(y, 0, 0, 1), value, 1e-3);
        }
        for (UInt32 t : {At(2005, 3, 15, 9, 30), At(2005, 3, 15, 11, 7), At(2005, 3, 16, 14, 59)}) {
            const float x = layer.GetHorizontalPosition(t);
            const double back = layer.GetValueFromPosition((float(layer.rect.left) + x) * zoom, 1, 1, 0);
            // Columns are compared rather than times, since a column stands for a whole minute;
            // one column of rounding is allowed.
            EXPECT_NEAR(layer.GetHorizontalPosition((unsigned long)back), x, 1.0f) << zoom;
        }
    }
}

TEST_F(LayerTest, SymbolsAreBoundedInCountAndLength)
{
    charttest::OverlayLayer layer({0, 0, 100, 1000}, &image, &window);
    // Oversized input is cut down instead of refused: 2000 divisions become 1000, 50 lines become
    // 20, and the symbol keeps its first 31 characters.
    auto* init = new InitGraphData("AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD", "Time", "Price", 2000, 50);
    EXPECT_EQ(init->verticalDivisions, 1000u);
    EXPECT_EQ(init->horizontalLines, 20u);
    EXPECT_EQ(std::string(init->symbol).size(), 31u);
    layer.initFeedbackGrid(init);
    EXPECT_EQ(layer.symbolCount, 1);
    EXPECT_EQ(std::string(layer.symbols[0]).size(), 31u);
    EXPECT_EQ(layer.GetGraphIDFromQuote("AAAAAAAAAABBBBBBBBBBCCCCCCCCCCD"), 0);
    EXPECT_EQ(layer.GetGraphIDFromQuote("MSFT"), -1);

    // AttachNewQuote returns the new symbol count, not the index. S1 gets 2 back but has index 1,
    // which is why S31 is later found at 31.
    for (int i = 1; i < 32; ++i)
        EXPECT_EQ(layer.AttachNewQuote(("S" + std::to_string(i)).c_str()), i + 1);
    EXPECT_EQ(layer.GetGraphIDFromQuote("S31"), 31);
    EXPECT_EQ(layer.AttachNewQuote("S32"), -1);  // a 33rd is refused
    EXPECT_EQ(layer.symbolCount, 32);
    EXPECT_EQ(layer.GetGraphIDFromQuote("S32"), -1);

    // Comparing addresses shows that the palette wraps after 28 entries: index 28 is entry 0 again
    // and 29 is entry 1.
    EXPECT_EQ(&QuoteColorAt(28), &QuoteColors[0]);
    EXPECT_EQ(&QuoteColorAt(29), &QuoteColors[1]);
    // Colour components are 16 bits wide, so 52428 is 0.8 of 65535, whereas alpha is a float from
    // 0 to 1.
    EXPECT_EQ(QuoteColors[5].rgb.blue, 52428);
    EXPECT_FLOAT_EQ(QuoteColors[27].alpha, 0.8f);
}

TEST_F(LayerTest, TimeOfDayLabels)
{
    // Full hours drop their minutes; otherwise minutes are padded to two digits, but the hour is
    // not.
    EXPECT_EQ(TimeOfDayLabel(At(2005, 3, 15, 10, 0)), "10");
    EXPECT_EQ(TimeOfDayLabel(At(2005, 3, 15, 10, 30)), "10:30");
    EXPECT_EQ(TimeOfDayLabel(At(2005, 3, 15, 10, 5)), "10:05");
    EXPECT_EQ(TimeOfDayLabel(At(2005, 3, 15, 9, 45)), "9:45");
}

// The baseline of the coloured ink: the lowest row (y up) where the
// colour's own component dominates.
int LowestRowOf(const BitmapContext& image, int x0, int x1, int y0, int y1, int channel)
{
    // Rows are scanned upwards, so the first hit is the lowest one. The result is -1 when no pixel
    // matches.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const uint32_t p = image.PixelAt(x, y);
            const int c[3] = {int(p >> 16) & 0xFF, int(p >> 8) & 0xFF, int(p) & 0xFF};
            // Channels 0, 1 and 2 are red, green and blue, and the modulo picks the other two.
            // Requiring those to be dark rejects white and grey pixels.
            if (c[channel] > 150 && c[(channel + 1) % 3] < 100 && c[(channel + 2) % 3] < 100)
                return y;
        }
    return -1;
}

TEST_F(LayerTest, LegendsStackThirteenPixelsApart)
{
    charttest::OverlayLayer layer({100, 0, 500, 2000}, &image, &window);  // band 700..1100, y up
    // On black, the softened edges of a glyph only get darker and keep their hue; on white they
    // would turn pale and miss the colour test.
    image.SetFillColor({0, 0, 0, 1});
    image.FillRect({0, 700, 400, 400});
    layer.DrawLegend("Fast MA (10)", {1, 0, 0, 1});
    // The same text is drawn twice so that both legends reach equally far below their baselines.
    // The difference of their lowest rows is then exactly the line spacing.
    layer.DrawLegend("Fast MA (10)", {0, 1, 0, 1});
    EXPECT_EQ(layer.legendCount, 2);
    const int first = LowestRowOf(image, 0, 200, 700, 1100, 0);
    const int second = LowestRowOf(image, 0, 200, 700, 1100, 1);
    // A missing legend would come back as -1 and make the subtraction below meaningless, so the
    // test stops here.
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(first - second, 13);
    // The first sits 30 pixels under the band's top, starting 8 pixels in.
    EXPECT_NEAR(first, 1100 - 30, 4);

    layer.ResetData(0, 0);
    EXPECT_EQ(layer.legendCount, 0);
}

TEST_F(LayerTest, LabelsMarksAndShading)
{
    // The band covers rows 200 to 600 and starts at column 100. Layer coordinates therefore need
    // 100 added to x and 200 to y before reading a pixel: layer x 30 is image column 130.
    charttest::OverlayLayer layer({600, 100, 1000, 4000}, &image, &window);  // bottom edge at y 200
    // A time label inside an open line: ten pixels under the band's bottom edge.
    layer.beginLine(0, 0, 1);
    layer.DrawTimeOfDayFeedback(At(2005, 3, 15, 10, 0));  // x 30
    layer.endLine();
    int inkTop = -1, inkBottom = 100000;
    for (int y = 150; y < 230; ++y)
        for (int x = 125; x < 150; ++x)
            if (image.PixelAt(x, y) != 0xFFFFFF) {
                inkTop = std::max(inkTop, y);
                inkBottom = std::min(inkBottom, y);
            }
    EXPECT_GE(inkBottom, 188);
    EXPECT_LE(inkTop, 200);

    // The night between two days shaded over the band's height.
    layer.beginLine(0, 0, 1);
    layer.DrawDayFeedback(At(2005, 3, 15, 16, 0), At(2005, 3, 16, 9, 30));  // x 390 to 395
    layer.endLine();
    // Layer column 392 lies inside the night, which runs from 390 to 395, while column 380,
    // checked below, is still 15:50 and must stay white.
    const uint32_t shade = image.PixelAt(100 + 392, 400);
    EXPECT_NE(shade, 0xFFFFFFu);
    EXPECT_GT(int(shade & 0xFF), int((shade >> 16) & 0xFF));  // bluish grey
    EXPECT_EQ(image.PixelAt(100 + 392, 400), image.PixelAt(100 + 392, 550));
    EXPECT_EQ(image.PixelAt(100 + 380, 400), 0xFFFFFFu);

    // Buy arrows stand on the bottom edge, sell arrows point down to it.
    layer.drawBuySellSignal(At(2005, 3, 15, 11, 0), 1, "Buy 100");  // x 90
    layer.drawDownArrow(1000, 0);
    // The buy arrow is green and is checked just above the bottom edge; the sell arrow is red and
    // is checked 13 rows up, where it is still wide.
    const uint32_t buyFoot = image.PixelAt(100 + 90 + 3, 200 + 1);
    const uint32_t sellTop = image.PixelAt(100 + 1000 + 3, 200 + 13);
    EXPECT_GT(int((buyFoot >> 8) & 0xFF), 200);
    EXPECT_LT(int((buyFoot >> 16) & 0xFF), 100);
    EXPECT_GT(int((sellTop >> 16) & 0xFF), 200);
    EXPECT_LT(int((sellTop >> 8) & 0xFF), 100);
    EXPECT_EQ(image.PixelAt(100 + 1000 + 4, 200 + 1), 0xFFFFFFu);  // the sell tip is narrow
}

TEST_F(LayerTest, LinesDrawInBandOrImageSpace)
{
    charttest::OverlayLayer layer({600, 100, 1000, 4000}, &image, &window);
    layer.setColor({0, 0, 0, 1});
    // Row 50 spans y 50 to 51, so a one-pixel line centred on 50.5 fills it completely. On a whole
    // number it would straddle two rows, and the exact black checked below would be lost.
    layer.beginLine(10, 50.5f, 1);
    layer.drawLine(10, 50.5f, 200, 50.5f);
    layer.endLine();
    EXPECT_EQ(image.PixelAt(100 + 100, 200 + 50), 0x000000u);
    // Global coordinates skip the band's offset, so this line lands in image row 50, below the
    // band. The endLine overload taking a point draws the segment to it first.
    layer.beginLineGlobalCoord(10, 50.5f, 1);
    layer.endLine(200, 50.5f);
    EXPECT_EQ(image.PixelAt(100, 50), 0x000000u);
    EXPECT_EQ(image.PixelAt(100, 200 + 40), 0xFFFFFFu);
}

TEST_F(LayerTest, ANewLayerSendsItsResetAndTicksTheirValues)
{
    // The recorder must exist before the layer, because constructing the layer already sends the
    // reset event.
    charttest::AIDataRecorder recorder;
    charttest::OverlayLayer layer({0, 0, 400, 4000}, &image, &window);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, UInt32(kAIDataReset));
    // A reset carries a time of 0, which differs from carrying none, as the optional shows.
    EXPECT_EQ(recorder.events[0].time, std::optional<UInt32>(0));
    EXPECT_FALSE(recorder.events[0].symbol.has_value());
    EXPECT_TRUE(recorder.events[0].values.empty());

    layer.initFeedbackGrid(Range(0, 0));
    // The slow period comes first and the fast one second. With five ticks the slow average over
    // 30 never fills up.
    layer.SetMAValues(30, 3);
    layer.SetBBPeriod(4);
    const float prices[] = {10, 11, 12, 13, 14};
    for (int i = 0; i < 5; ++i) {
        GenericTickRec tick = Tick("QQQQ", At(2005, 3, 15, 10, i), prices[i]);
        layer.ProcessQuote(&tick, 0);
    }
    ASSERT_EQ(recorder.events.size(), 6u);
    for (int i = 1; i <= 5; ++i) {
        // Event 0 is the reset, so event i belongs to tick i - 1.
        const charttest::AIData& e = recorder.events[size_t(i)];
        EXPECT_EQ(e.kind, UInt32(kAIDataPrice));
        EXPECT_EQ(e.time, std::optional<UInt32>(At(2005, 3, 15, 10, i - 1)));
        // The symbol travels as eight bytes padded with zeros. The explicit length is needed
        // because a plain literal would end at the first zero.
        EXPECT_EQ(e.symbol, std::optional<std::string>(std::string("QQQQ\0\0\0\0", 8)));
        EXPECT_EQ(e.Value(kAIDataPrice), std::optional<float>(prices[i - 1]));
        // The fast average (3) from its third tick, the bands (4) from their fourth,
        // the slow one (30) never.
        EXPECT_EQ(e.Value(kAIDataFastMA).has_value(), i >= 3) << i;
        EXPECT_EQ(e.Value(kAIDataUpperBand).has_value(), i >= 4) << i;
        EXPECT_FALSE(e.Value(kAIDataSlowMA).has_value());
    }
    EXPECT_FLOAT_EQ(*recorder.events[3].Value(kAIDataFastMA), 11);  // (10 + 11 + 12) / 3
    EXPECT_FLOAT_EQ(*recorder.events[5].Value(kAIDataFastMA), 13);
    // 11..14: mean 12.5, population deviation sqrt(1.25); bands at two deviations.
    EXPECT_NEAR(*recorder.events[5].Value(kAIDataUpperBand), 12.5 + 2 * std::sqrt(1.25), 1e-4);
    // The squared distances from 12.5 add up to 2.25 + 0.25 + 0.25 + 2.25 = 5, and 5 / 4 = 1.25.
    // The bands are thus about 14.736 and 10.264.
    EXPECT_NEAR(*recorder.events[5].Value(kAIDataLowerBand), 12.5 - 2 * std::sqrt(1.25), 1e-4);

    layer.ResetData(0, 0);
    EXPECT_EQ(recorder.events.back().kind, UInt32(kAIDataReset));

    unsigned long time = 1234;
    // The time goes in by pointer so that it can be left out: a null time or symbol, as in the
    // second call, yields an event without that parameter.
    layer.PostAIDataEvent(kAIDataRSI, 55.5f, &time, "MSFT");
    EXPECT_EQ(recorder.events.back().kind, UInt32(kAIDataRSI));
    EXPECT_EQ(recorder.events.back().time, std::optional<UInt32>(1234));
    EXPECT_EQ(recorder.events.back().Value(kAIDataRSI), std::optional<float>(55.5f));
    layer.PostAIDataEvent(kAIDataRSI, 1, nullptr, nullptr);
    EXPECT_FALSE(recorder.events.back().time.has_value());
    EXPECT_FALSE(recorder.events.back().symbol.has_value());

    // A value under another type is not a 'sing'.
    toolbox::Event event(kEventClassAIData, kAIDataPrice);
    event.Set<float>(kAIDataPrice, toolbox::typeIEEE32BitFloatingPoint, 2.5f);
    EXPECT_EQ(event.Get<float>(kAIDataPrice, toolbox::typeIEEE32BitFloatingPoint), std::optional<float>(2.5f));
    // Reading must name the type the value was stored under; asking for another gives an empty
    // optional, not reinterpreted bytes.
    EXPECT_FALSE(event.Get<float>(kAIDataPrice, toolbox::typeUInt32).has_value());
}

TEST_F(LayerTest, WithNobodyListeningNotificationsChangeNothing)
{
    charttest::OverlayLayer layer({0, 0, 400, 4000}, &image, &window);
    layer.initFeedbackGrid(Range(0, 0));
    GenericTickRec tick = Tick("QQQQ", At(2005, 3, 15, 10, 0), 10);
    layer.ProcessQuote(&tick, 0);
    // No recorder is installed in this test, so no notification is held, yet the tick is still
    // counted.
    EXPECT_EQ(layer.notification, nullptr);
    EXPECT_EQ(layer.tickCount, 1u);
}

}  // namespace
