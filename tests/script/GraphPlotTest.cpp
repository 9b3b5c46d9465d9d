// Script graph plotting into real band images on a fake calendar: the grid
// and its labels, each plot kind's pixels and colours, ranges set by the
// first plot, trade markers, reference lines before and after the band
// starts, the legend, hour labels and day strips.
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"

#include "script/GraphPlot.h"
#include "script/GraphWindow.h"
#include "toolbox/Drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using charttest::At;
using namespace toolbox;

namespace {

// A colour as a 16-bit band image stores it.
uint32_t In16(const RGBColor& c)
{
    // Painting one pixel in the bands' own format puts the expected colour through the same loss
    // of bits as a plotted one. Comparing the wide RGBColor values directly would fail for shades
    // the 16-bit image can't hold.
    BitmapContext pixel(1, 1, Origin::TopLeft, PixelFormat::RGB16);
    pixel.SetFillColor({c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1});
    pixel.FillRect({0, 0, 1, 1});
    return pixel.PixelAt(0, 0);
}

// PixelAt's value for an untouched spot of a band. White survives the 16-bit format, so it needs
// no In16.
constexpr uint32_t kWhite = 0xFFFFFF;

// Gives each test a fresh module whose graph window comes into being with the first
// NewGraphContext. The helpers take a graph number and read back what the plot calls left in that
// band's image, in image coordinates with y running down from the top.
class GraphPlot : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        g.mainNib = "Larkspire";
        // The braces zero the record, so the module starts without a graph window.
        fModule = new ModuleRec{};
        g.moduleList = fModule;
    }
    void TearDown() override
    {
        // The window has to go before its module, because closing it writes to the module's
        // graphWindow field. The lookup comes first since a test may have made no window or closed
        // it already.
        if (GetGraphWindowInfo(fModule->graphWindow))
            SendWindowCloseRequest(fModule->graphWindow);
        delete fModule;
        g.moduleList = nullptr;
        // A closed window is destroyed later, from a queue. Emptying that queue here keeps a
        // window from outliving its test.
        testsupport::FlushDeferredDeletes();
        ResetMarketClockState();
    }
    // The status is dropped, so an unknown number shows up as a null pointer. Pixel, X and Y
    // dereference the result at once and need a number that exists.
    GraphContext* Band(UInt32 number)
    {
        GraphContext* c = nullptr;
        GetGraphContextsFromGraphNumber(fModule, number, &c, nullptr);
        return c;
    }
    // Passing the second pointer makes the lookup resolve the series part of the number as well as
    // the band.
    SubGraphContext* Series(UInt32 number)
    {
        GraphContext* c = nullptr;
        SubGraphContext* s = nullptr;
        GetGraphContextsFromGraphNumber(fModule, number, &c, &s);
        return s;
    }
    uint32_t Pixel(UInt32 number, int x, int y) { return Band(number)->offscreen->PixelAt(x, y); }
    // Positions are fractional; cutting them, not rounding, gives the column to look at.
    int X(UInt32 number, UInt32 time) { return int(std::trunc(GetHPosition(Band(number), time))); }
    // Uses the range of the numbered series, so the answer can change once the first plot has
    // snapped or set that range.
    int Y(UInt32 number, float value) { return int(std::trunc(GetVPosition(Band(number), Series(number), value))); }

    ModuleRec* fModule = nullptr;
};

// Covers the order of events around a band's start: a line asked for early is queued, the first
// Plot snaps the range and draws the grid, and later lines are drawn immediately.
TEST_F(GraphPlot, TheGridOfABandSnapsItsFirstSeriesAndDrawsLinesAndLabels)
{
    const UInt32 n = NewGraphContext(fModule, "price", "T", 101.37f, 104.88f, 0, 60, 0);
    GraphContext* c = Band(n);
    PlotReferenceLine(fModule, n, 103.0f);  // before the start: waits for the grid
    Plot(fModule, n, At(2005, 3, 15, 10, 0), 102.0f, 0, 0, 0);
    // The checks below read the axis entries and the drawn grid, which exist once the band has
    // started.
    ASSERT_EQ(c->started, 1);
    // Only the lower end moves: 101.37 goes down to 101.0, a multiple of the 0.5 step, while
    // 104.88 stays.
    EXPECT_FLOAT_EQ(Series(n)->min, 101.0f);
    EXPECT_FLOAT_EQ(Series(n)->max, 104.88f);

    // A column inside a plain interval, away from labels and day strips.
    long i = 60;
    // With 60-second bars a quarter hour is 15 pixels wide, and a shorter interval is a night gap
    // or an extra entry. The loop has no bound and relies on the axis holding a plain interval
    // after entry 60.
    while (c->positions[i].newDay || c->positions[i + 1].newDay || c->positions[i + 1].x - c->positions[i].x != 15)
        ++i;
    // Seven pixels past a vertical grid line and eight before the next, so a coloured pixel in
    // this column comes from a horizontal line.
    const int column = c->positions[i].x + 7;
    const uint32_t gray = In16(g.gray), mediumGray = In16(g.mediumGray);
    // Eight steps over 300 rows are 37.5 pixels, cut to 37, so the lines lie on rows 263, 226 and
    // so on up to 4.
    for (int line = 1; line <= 8; ++line)
        EXPECT_EQ(Pixel(n, column, 300 - 37 * line), gray) << line;  // 8 steps of 0.5 from 101.0
    // The top edge has the darker reference gray, not the gray of the inner lines.
    EXPECT_EQ(Pixel(n, column, 0), mediumGray);
    // Row 250 lies between the bottom edge and the first line at 263 and 226, so it is bare here,
    // but gray on the entry's own vertical line.
    EXPECT_EQ(Pixel(n, column, 250), kWhite);
    EXPECT_EQ(Pixel(n, c->positions[i].x, 250), gray);
    // The queued reference line at 103.0 of the snapped range 101.0..104.88.
    // Its row comes from the range as it was when it was asked for.
    const int row = int(300 * (1 - (103.0f - 101.37f) / (104.88f - 101.37f)));
    // The row is 160, from 1.63 of 3.51 above the bottom. The snapped range would put 103.0 on row
    // 145, so the two ranges can't be confused.
    EXPECT_EQ(Pixel(n, column, row), mediumGray);
    // Labels on their text boxes: the bottom one on the baseline, the top one 10 lower.
    EXPECT_NE(Pixel(n, 2, 296), kWhite);
    EXPECT_NE(Pixel(n, 2, 10), kWhite);

    // A reference line after the start goes into the image at once.
    PlotReferenceLine(fModule, n, 102.0f);
    // This one uses the snapped range: 1.0 of 3.88 gives row 222, clear of the grid line on 226.
    EXPECT_EQ(Pixel(n, column, Y(n, 102.0f)), mediumGray);
    PlotReferenceLine(fModule, n + 5, 102.5f);  // no such series: ignored
    // Row 184 would hold the ignored line; the nearest grid line is on 189, so white means that
    // nothing was drawn.
    EXPECT_EQ(Pixel(n, column, Y(n, 102.5f)), kWhite);
}

// The table sits on the borders of the label forms: 9999 stays whole and 10000 becomes 10K,
// millions take an M, and a whole value loses its decimal in a range of 50 but keeps it in a range
// of 3.88.
TEST_F(GraphPlot, GridLabelsByTheirSizeAndRange)
{
    const struct {
        double value, range;
        const char* text;
    } labels[] = {
        {101.0, 3.88, "101.0"}, {105.0, 3.88, "105.0"}, {0.0, 250000, "0.0"},   {50000, 250000, "50K"},
        {250000, 250000, "250K"}, {1500000, 2e6, "1.5M"}, {20, 50, "20"},      {12.5, 50, "12.5"},
        {13, 50, "13"},           {9999, 20000, "9999"},  {10000, 20000, "10K"},
    };
    for (const auto& l : labels)
        EXPECT_EQ(GridValueLabel(l.value, l.range), l.text) << l.value;

    const UInt32 n = NewGraphContext(fModule, "volume", "T", 0, 250000, 4, 60, 0);
    Plot(fModule, n, At(2005, 3, 15, 10, 0), 1000, 0, 0, 0);
    EXPECT_FLOAT_EQ(Series(n)->min, 0.0f);  // steps of 50K: lines every 60 pixels
    // Five steps of 50K over 300 rows put the first line on 300 - 60 = 240. Column 307 is 7 past a
    // multiple of 15, so it misses the vertical lines.
    EXPECT_EQ(Pixel(n, 307, 240), In16(g.gray));
}

// One band holds a series of each kind, and each is plotted at a time of its own so that no kind
// paints over another's pixels.
TEST_F(GraphPlot, EachKindDrawsItsPixelsInItsColours)
{
    const UInt32 first = NewGraphContext(fModule, "line", "T", 0, 100, 0, 60, 0);
    // With a range of 0..100 over 300 rows a value v lands on row 300 - 3v: 30 on 210, 50 on 150,
    // 65 on 105. The literal rows below come from this.
    auto add = [&](short kind, UInt32 flags = 0) { return NewGraphSubContext(fModule, "s", first, 0, 100, kind, flags); };
    const UInt32 dot = add(2), trade = add(3), bar = add(4), candle = add(5), ohlc = add(6), bands = add(7);
    // Kind 42 is not a known kind but still gets a number. The last argument of thick is flag 1,
    // which asks for the wider pen.
    const UInt32 macd = add(8), three = add(10), marker = add(9), unknown = add(42), thick = add(0, 1);
    // The axis starts a day earlier, so the plots below lie right of the legend.
    Plot(fModule, add(2), At(2005, 3, 15, 10, 0), 50, 0, 0, 0);
    // Each kind at its own half hour of the second day, away from the legend.
    int slot = 0;
    // Half an hour is 30 pixels. The twelve calls run from 10:00 to 15:30 and so stay inside one
    // trading day, without a night gap between them.
    auto at = [&]() { return At(2005, 3, 16, 10, 0) + UInt32(slot++) * 1800; };

    UInt32 t = at();
    Plot(fModule, first, t, 50, 0, 0, 0);
    Plot(fModule, first, t + 300, 65, 0, 0, 0);
    const uint32_t lineColor = In16(Series(first)->color);
    EXPECT_EQ(Pixel(first, X(first, t), 150), lineColor);
    EXPECT_EQ(Pixel(first, X(first, t + 300), 105), lineColor);
    // The neighbouring column is used because t + 300 is not a quarter hour, so no vertical grid
    // line can colour either one.
    EXPECT_EQ(Pixel(first, X(first, t + 300) + 1, 105), kWhite);  // a 1-pixel pen

    t = at();
    Plot(fModule, thick, t, 50, 0, 0, 0);
    // A single value already leaves a mark the size of the pen, reaching one pixel right of and
    // below the point.
    EXPECT_EQ(Pixel(first, X(first, t) + 1, 151), In16(Series(thick)->color));  // a 2 x 2 pen

    t = at();
    Plot(fModule, dot, t, 30, 0, 0, 0);
    EXPECT_EQ(Pixel(first, X(first, t), Y(first, 30)), In16(Series(dot)->color));

    t = at();
    // For this kind the second value is a direction: its sign picks green or red, and the first
    // value gives the height.
    Plot(fModule, trade, t, 30, 1, 0, 0);
    Plot(fModule, trade, t + 900, 30, -1, 0, 0);
    EXPECT_EQ(Pixel(first, X(first, t), 210), In16(g.darkGreen));
    EXPECT_EQ(Pixel(first, X(first, t) + 2, 210), In16(g.darkGreen));  // 6 pixels across
    EXPECT_EQ(Pixel(first, X(first, t + 900), 210), In16(g.darkRed));

    t = at();
    const int xb = X(first, t);
    // The bars rise from the bottom to row 150. The second value picks the fill: 0 gives the
    // series colour, a positive one pale green, a negative one pink.
    Plot(fModule, bar, t, 50, 0, 0, 0);
    Plot(fModule, bar, t + 600, 50, 0.5f, 0, 0);
    Plot(fModule, bar, t + 1200, 50, -1, 0, 0);
    // Columns xb - 1 and xb are filled and xb + 1 is not, so the bar is two pixels wide with its
    // right column on the time itself.
    EXPECT_EQ(Pixel(first, xb - 1, 250), In16(Series(bar)->color));
    EXPECT_EQ(Pixel(first, xb, 160), In16(Series(bar)->color));
    EXPECT_EQ(Pixel(first, xb + 1, 250), kWhite);
    // Row 140 is above the bar's top at 150, which shows that the bar stops at its value.
    EXPECT_EQ(Pixel(first, xb - 1, 140), kWhite);
    EXPECT_EQ(Pixel(first, X(first, t + 600), 250), In16(g.paleGreen));
    EXPECT_EQ(Pixel(first, X(first, t + 1200), 250), In16(g.pink));

    t = at();
    const int xc = X(first, t);
    // The body spans the first two values, rows 120 to 180, and the wick the last two, rows 60 to
    // 240. A first value above the second gives a gray body, the swapped pair a light red one.
    Plot(fModule, candle, t, 60, 40, 80, 20);
    Plot(fModule, candle, t + 900, 40, 60, 80, 20);
    EXPECT_EQ(Pixel(first, xc - 2, 150), In16(g.mediumGray));
    EXPECT_EQ(Pixel(first, xc + 2, 150), In16(g.mediumGray));
    // The body reaches two pixels to either side of the time, five in all.
    EXPECT_EQ(Pixel(first, xc + 3, 150), kWhite);
    EXPECT_EQ(Pixel(first, xc, 100), In16(g.black));  // the wick over the body
    EXPECT_EQ(Pixel(first, xc, 70), In16(g.black));
    EXPECT_EQ(Pixel(first, X(first, t + 900) + 2, 150), In16(g.lightRed));

    t = at();
    const int xo = X(first, t);
    // 65 and 35 put the right tick on row 105 and the left one on 195; 75 and 25 end the bar on
    // rows 75 and 225. Swapping the first two values in the next plot swaps the ticks and turns
    // the colour to dark red.
    Plot(fModule, ohlc, t, 65, 35, 75, 25);  // right tick, left tick, bar ends
    Plot(fModule, ohlc, t + 900, 35, 65, 75, 25);
    EXPECT_EQ(Pixel(first, xo - 2, 195), In16(g.black));
    EXPECT_EQ(Pixel(first, xo + 2, 105), In16(g.black));
    EXPECT_EQ(Pixel(first, xo, 150), In16(g.black));
    EXPECT_EQ(Pixel(first, xo + 2, 195), kWhite);
    EXPECT_EQ(Pixel(first, X(first, t + 900) - 2, 105), In16(g.darkRed));

    t = at();
    Plot(fModule, bands, t, 70, 30, 0, 0);
    // The second plot is needed for a joining line: 300 seconds are 5 pixels, and column + 3 lies
    // between the two points, on row 90 for 70 and on row 210 for 30.
    Plot(fModule, bands, t + 300, 70, 30, 0, 0);
    EXPECT_EQ(Pixel(first, X(first, t) + 3, 90), In16(Series(bands)->color));
    EXPECT_EQ(Pixel(first, X(first, t) + 3, 210), In16(Series(bands)->color));

    RGBColor darker = Series(macd)->color, brighter = Series(macd)->color;
    // AdjustBrightness changes its argument in place, so these work on copies and leave the series
    // colour alone.
    AdjustBrightness(&darker, kBrightnessStep, false);
    AdjustBrightness(&brighter, kBrightnessStep, true);
    t = at();
    Plot(fModule, macd, t, 0, 0, 80, 0);  // value 1 of 0: nothing yet
    EXPECT_EQ(Series(macd)->hasLast, 0);
    EXPECT_EQ(Pixel(first, X(first, t) + 1, 100), kWhite);
    // 50 and 20 are lines on rows 150 and 240, in the darker and the brighter shade. 80 is the
    // histogram, running from the middle row 150 up to row 60.
    Plot(fModule, macd, t + 300, 50, 20, 80, 0);
    EXPECT_EQ(Series(macd)->hasLast, 1);
    Plot(fModule, macd, t + 600, 50, 20, 80, 0);
    const int xm = X(first, t + 300);
    EXPECT_EQ(Pixel(first, xm, 100), In16(Series(macd)->color));      // the histogram from the middle,
    EXPECT_EQ(Pixel(first, xm + 1, 100), In16(Series(macd)->color));  // 2 pixels wide
    // Column xm + 3 is past the two histogram columns and before the next point at xm + 5, so the
    // joining lines show alone.
    EXPECT_EQ(Pixel(first, xm + 3, 150), In16(darker));
    EXPECT_EQ(Pixel(first, xm + 3, 240), In16(brighter));

    RGBColor threeDarker = Series(three)->color;
    AdjustBrightness(&threeDarker, kBrightnessStep, false);
    t = at();
    // A first value of 0 holds back the whole plot, even though the other two values are usable.
    Plot(fModule, three, t, 0, 45, 65, 0);
    EXPECT_EQ(Series(three)->hasLast, 0);
    EXPECT_EQ(Pixel(first, X(first, t) + 1, 165), kWhite);
    // The first value draws in the darker shade on row 150, the other two in the series colour on
    // rows 165 and 105.
    Plot(fModule, three, t + 300, 50, 45, 65, 0);
    Plot(fModule, three, t + 600, 50, 45, 65, 0);
    const int x3 = X(first, t + 300);
    EXPECT_EQ(Pixel(first, x3 + 2, 150), In16(threeDarker));
    EXPECT_EQ(Pixel(first, x3 + 2, 105), In16(Series(three)->color));

    t = at();
    Plot(fModule, marker, t, 30, 100, 0, 0);
    // The count is 1 because the two kind 3 plots above drew their marks without recording a
    // marker.
    EXPECT_EQ(Band(first)->markerCount, 1u);
    // The text after the tab is the trade's note, which a plot of this kind doesn't have.
    EXPECT_STREQ(Band(first)->markers[0].text, "Trade: 100.0 shares @ 30.00 = $3000.00\t");

    t = at();
    Plot(fModule, unknown, t, 50, 50, 50, 50);
    // One column to the right of the time avoids the vertical grid line that a half hour falls on.
    EXPECT_EQ(Pixel(first, X(first, t) + 1, 150), kWhite);
}

// Shows that a range is settled when a series is first plotted, not when it is made, so the order
// of the Plot calls matters here.
TEST_F(GraphPlot, FirstPlotsSetRangesAndLinesStartAboveTheBottom)
{
    const UInt32 n = NewGraphContext(fModule, "base", "T", 0, 100, 0, 60, 0);
    // For kind 1 the two numbers are percentages around the first value, not a minimum and a
    // maximum.
    const UInt32 percent = NewGraphSubContext(fModule, "pct", n, 5, 5, 1, 0);
    const UInt32 swapped = NewGraphSubContext(fModule, "swapped", n, 10, 2, 0, 0);
    // A range of 0..0 asks for the range of the band's first series, so that series has to be
    // plotted before this one.
    const UInt32 borrowed = NewGraphSubContext(fModule, "borrowed", n, 0, 0, 0, 0);
    const UInt32 t = At(2005, 3, 16, 10, 5);
    Plot(fModule, n, t, 50, 0, 0, 0);
    Plot(fModule, percent, t, 100, 0, 0, 0);
    EXPECT_FLOAT_EQ(Series(percent)->min, 95.0f);  // 5 % below and above the first value
    EXPECT_FLOAT_EQ(Series(percent)->max, 105.0f);
    Plot(fModule, swapped, t, 5, 0, 0, 0);
    // The limits were given as 10 and 2; the first plot puts them in order.
    EXPECT_FLOAT_EQ(Series(swapped)->min, 2.0f);
    EXPECT_FLOAT_EQ(Series(swapped)->max, 10.0f);
    Plot(fModule, borrowed, t, 99, 0, 0, 0);
    EXPECT_EQ(Series(borrowed)->scaleSet, 1);
    EXPECT_FLOAT_EQ(Series(borrowed)->min, Series(n)->min);
    EXPECT_FLOAT_EQ(Series(borrowed)->max, 100.0f);

    // A second series of 0..0 before the first has plotted tries again later.
    const UInt32 other = NewGraphContext(fModule, "late", "T", 0, 100, 0, 60, 0);
    const UInt32 waiting = NewGraphSubContext(fModule, "waiting", other, 0, 0, 0, 0);
    Plot(fModule, waiting, t, 5, 0, 0, 0);
    EXPECT_EQ(Series(waiting)->scaleSet, 0);
    Plot(fModule, other, t, 50, 0, 0, 0);
    Plot(fModule, waiting, t + 60, 5, 0, 0, 0);
    EXPECT_EQ(Series(waiting)->scaleSet, 1);
    EXPECT_FLOAT_EQ(Series(waiting)->max, 100.0f);
    // A first series of 0..0 keeps it.
    const UInt32 zero = NewGraphContext(fModule, "zero", "T", 0, 0, 0, 60, 0);
    // The band's first series has nobody to borrow from, so it counts as set at once instead of
    // waiting for a later plot.
    Plot(fModule, zero, t, 5, 0, 0, 0);
    EXPECT_EQ(Series(zero)->scaleSet, 1);
    EXPECT_FLOAT_EQ(Series(zero)->max, 0.0f);

    // Values at the bottom do not start a line; the first above it does.
    const UInt32 line = NewGraphContext(fModule, "line", "T", 10, 20, 0, 60, 0);
    // 5 is below the range of 10..20, so no line point is remembered and the next value starts the
    // line afresh.
    Plot(fModule, line, t, 5, 0, 0, 0);
    EXPECT_EQ(Series(line)->hasLast, 0);
    Plot(fModule, line, t + 300, 15, 0, 0, 0);
    EXPECT_EQ(Series(line)->hasLast, 1);
    Plot(fModule, line, t + 600, 20, 0, 0, 0);
    // 15 is halfway up, on row 150, and 20 is the very top, on row 0, which still belongs to the
    // image.
    EXPECT_EQ(Pixel(line, X(line, t + 300), 150), In16(Series(line)->color));
    EXPECT_EQ(Pixel(line, X(line, t + 600), 0), In16(Series(line)->color));
    EXPECT_EQ(Pixel(line, X(line, t) + 1, 250), kWhite);
}

TEST_F(GraphPlot, TradeMarkersLegendHoursAndDayStrips)
{
    const UInt32 n = NewGraphContext(fModule, "price", "T", 20, 30, 0, 60, 0);
    const UInt32 second = NewGraphSubContext(fModule, "second", n, 20, 30, 0, 0);
    const UInt32 t = At(2005, 3, 15, 14, 0);
    // Number 0 names no band, so this leaves no marker; the next trade is therefore marker 0.
    PlotTrade(fModule, 0, t, 25.5f, -100, "ignored");
    PlotTrade(fModule, n, t, 25.5f, -100, "why");  // starts the band
    GraphContext* c = Band(n);
    ASSERT_EQ(c->started, 1);
    ASSERT_EQ(c->markerCount, 1u);
    // A sale keeps its sign in both the share count and the amount: -100 * 25.50 = -2550.00.
    EXPECT_STREQ(c->markers[0].text, "Trade: -100.0 shares @ 25.50 = $-2550.00\twhy");
    const GraphPoint p = c->markers[0].where;
    EXPECT_EQ(p.h, X(n, t));
    EXPECT_EQ(p.v, Y(n, 25.5f));
    // The marker reaches five pixels to either side of its point. Negative shares make it red,
    // positive ones green.
    EXPECT_EQ(Pixel(n, p.h + 5, p.v), In16(g.red));
    EXPECT_EQ(Pixel(n, p.h - 5, p.v - 1), In16(g.red));
    const std::string longText(400, 'x');
    // A trade on the second series joins the same marker list of the band, as entry 1.
    PlotTrade(fModule, second, t + 1800, 22, 10, longText.c_str());
    // The whole text, prefix included, is cut to 255 characters and stays terminated.
    EXPECT_EQ(std::strlen(c->markers[1].text), 255u);
    EXPECT_EQ(Pixel(n, c->markers[1].where.h + 5, c->markers[1].where.v), In16(g.green));

    // The legend: a swatch per series.
    EXPECT_EQ(Pixel(n, 15, 18), In16(sColors[0]));
    // The legend rows are 13 pixels apart, and each swatch has its series' colour; column 23 is
    // already past the swatch.
    EXPECT_EQ(Pixel(n, 15, 31), In16(sColors[1]));
    EXPECT_EQ(Pixel(n, 23, 31), kWhite);

    // Hour labels on whole hours only, day strips over each night's gap.
    const int eleven = X(n, At(2005, 3, 16, 11, 0)), quarter = X(n, At(2005, 3, 16, 11, 15));
    EXPECT_NE(Pixel(n, eleven - 2, 296), kWhite);
    // A quarter past has a vertical line but no label, so the same spot beside it stays blank.
    EXPECT_EQ(Pixel(n, quarter - 2, 296), kWhite);
    const int close = X(n, At(2005, 3, 15, 16, 0)), open = X(n, At(2005, 3, 16, 9, 30));
    // The strip checks below depend on this width: close + 2 is inside the gap and open + 1 just
    // past it.
    ASSERT_EQ(open - close, 5);
    EXPECT_EQ(Pixel(n, close + 2, 150), In16(g.paleGreen));
    EXPECT_EQ(Pixel(n, open + 1, 150), kWhite);
    EXPECT_NE(Pixel(n, open, 8), kWhite);  // "3/16" over the strip

    // Before a band starts at most 16 lines wait; later ones are dropped.
    const UInt32 waiting = NewGraphContext(fModule, "waiting", "T", 0, 100, 0, 60, 0);
    // Nothing is plotted into this band, so it never starts and the 20 requests stay in the queue
    // up to its limit.
    for (int i = 0; i < 20; ++i)
        PlotReferenceLine(fModule, waiting, float(i * 5));
    EXPECT_EQ(Band(waiting)->refLineCount, kMaxQueuedReferenceLines);
}

// Feeds NaN, infinities and the largest possible time through each kind. Apart from the started
// flag, the test is that the calls return at all.
TEST_F(GraphPlot, ValuesThatAreNoNumbersDrawNothingWrong)
{
    const float nan = std::nanf(""), inf = INFINITY;
    const UInt32 t = At(2005, 3, 15, 10, 0);
    for (short kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
        SCOPED_TRACE(kind);
        // Kind 1 reads its limits as percentages, so it gets 5 and 5 instead of 0..100.
        const UInt32 n = NewGraphContext(fModule, "odd", "T", kind == 1 ? 5 : 0, kind == 1 ? 5 : 100, kind, 60, 0);
        if (n == 0) {  // the window is full: start another
            SendWindowCloseRequest(fModule->graphWindow);
            continue;
        }
        Plot(fModule, n, t, nan, inf, -inf, nan);
        Plot(fModule, n, t + 60, inf, nan, nan, -inf);
        // The largest 32-bit time lies far past the end of the axis and goes through the wrapping
        // of late times.
        Plot(fModule, n, 0xFFFFFFFFu, 50, 50, 50, 50);
        PlotReferenceLine(fModule, n, nan);
        PlotTrade(fModule, n, t + 120, nan, inf, nullptr);
        // Even a first value that is no number starts the band.
        EXPECT_EQ(Band(n)->started, 1);
    }
    const UInt32 wild = NewGraphContext(fModule, "wild", "T", nan, inf, 0, 60, 0);
    Plot(fModule, wild, t, 1, 0, 0, 0);  // a grid of no range still ends
    EXPECT_EQ(Band(wild)->started, 1);
}

// The table implies a step of 0x3EEE, since 0x1000 becomes 0x4EEE. Sums past 0xFFFF stop there and
// differences below 0 stop at 0. The last case lands on the limit exactly (0xC111) and one short
// of it (0xC110).
TEST_F(GraphPlot, BrightnessStepsStopAtTheirEnds)
{
    const struct {
        RGBColor in;
        bool brighter;
        RGBColor out;
    } cases[] = {
        {{0xD312, 0x1000, 0x0000}, true, {0xFFFF, 0x4EEE, 0x3EEE}},
        {{0xD312, 0x1000, 0x3EEE}, false, {0x9424, 0x0000, 0x0000}},
        {{0xC111, 0xC110, 0x3EEF}, true, {0xFFFF, 0xFFFE, 0x7DDD}},
    };
    for (const auto& c : cases) {
        RGBColor color = c.in;
        AdjustBrightness(&color, kBrightnessStep, c.brighter);
        EXPECT_EQ(color.red, c.out.red);
        EXPECT_EQ(color.green, c.out.green);
        EXPECT_EQ(color.blue, c.out.blue);
    }
}

}  // namespace
