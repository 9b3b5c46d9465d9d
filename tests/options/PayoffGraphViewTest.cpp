// The pay-off graph view: its ranges and grid, the position mapping, the
// polyline vocabulary, and the view drawn into a bitmap.
#include "options/MaxPainWindow.h"
#include "options/PayoffGraphView.h"
#include "tests/options/OptionsTestSupport.h"
#include "toolbox/ControlBindings.h"
#include "toolbox/CustomViews.h"

#include <algorithm>
#include <cmath>

using namespace optionstest;

namespace {

class PayoffGraphViewTest : public OptionsWindowTest {
protected:
    void SetUp() override
    {
        OptionsWindowTest::SetUp();
        ASSERT_EQ(toolbox::CreateNewWindow(toolbox::WindowClass::Document, Rect{40, 40, 390, 720}, &window), noErr);
        ASSERT_EQ(TGraphView::Create(&control, CGRect{0, 0, 680, 350}, window), noErr);
        view = TGraphView::FromControl(control);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        TGraphView::SetLineRecorder(nullptr);
        toolbox::DisposeWindow(window);
        OptionsWindowTest::TearDown();
    }
    // The darkest grey of a row between two columns (0 = black).
    static int Darkest(const toolbox::BitmapContext& image, int row, int from, int to)
    {
        int darkest = 255;
        for (int x = from; x < to; ++x)
            darkest = std::min(darkest, int(image.PixelAtRow(x, row) & 0xFF));
        return darkest;
    }
    // The rows (top first) holding ink darker than the background in a box.
    static std::pair<int, int> InkRows(const toolbox::BitmapContext& image, int left, int right, int top, int bottom)
    {
        int first = -1, last = -1;
        for (int row = top; row < bottom; ++row)
            if (Darkest(image, row, left, right) < 100) {
                if (first < 0)
                    first = row;
                last = row;
            }
        return {first, last};
    }

    WindowRef window = nullptr;
    ControlRef control = nullptr;
    TGraphView* view = nullptr;
};

TEST_F(PayoffGraphViewTest, KindRegionAndHits)
{
    EXPECT_EQ(view->GetKind(), FourCC('TtsV'));
    EXPECT_EQ(view->GetKindSignature(), FourCC('TtsV'));
    Rect region{1, 2, 3, 4};
    EXPECT_EQ(view->GetRegion(toolbox::kControlContentMetaPart, &region), noErr);
    EXPECT_EQ(region, (Rect{0, 0, 350, 680}));
    Rect untouched{1, 2, 3, 4};
    EXPECT_EQ(view->GetRegion(5, &untouched), noErr);
    EXPECT_EQ(untouched, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(view->HitTest({10, 10}), 1);
    EXPECT_EQ(view->HitTest({680, 10}), 0);
    EXPECT_EQ(view->GetOptionObject(), nullptr);
}

TEST_F(PayoffGraphViewTest, RangesAndGrid)
{
    // The empty view: prices 30 to 40 in 10 steps of 1, profits -400 to 800
    // in 6 steps of 200.
    EXPECT_FLOAT_EQ(view->fXMin, 30);
    EXPECT_FLOAT_EQ(view->fXStep, 1);
    EXPECT_EQ(view->fXTickCount, 10);
    EXPECT_FLOAT_EQ(view->fYMin, -400);
    EXPECT_FLOAT_EQ(view->fYStep, 200);
    EXPECT_EQ(view->fYTickCount, 6);

    struct YCase {
        float low, high;
        float min, max, step;
        short ticks;
    } ycases[] = {
        {-1234, 5678, -2000, 6000, 1000, 8},  // the maximum follows the snapped minimum
        {-500, -100, -600, 0, 100, 6},        // a negative maximum is raised to 0 first
    };
    for (const YCase& c : ycases) {
        view->setMinMax_YAxis(c.low, c.high);
        EXPECT_FLOAT_EQ(view->fYMin, c.min) << c.low;
        EXPECT_FLOAT_EQ(view->fYMax, c.max) << c.low;
        EXPECT_FLOAT_EQ(view->fYStep, c.step) << c.low;
        EXPECT_EQ(view->fYTickCount, c.ticks) << c.low;
    }
    // The left end stays as given; 15 intervals of 1.
    view->setMinMax_XAxis(40.5f, 54.5f);
    EXPECT_FLOAT_EQ(view->fXMin, 40.5f);
    EXPECT_FLOAT_EQ(view->fXMax, 54.5f);
    EXPECT_FLOAT_EQ(view->fXStep, 1);
    EXPECT_EQ(view->fXTickCount, 15);

    struct LabelCase {
        float value;
        const char* text;
    } labels[] = {{1500000, "1.5M"}, {25000, "25K"}, {9999, "9999"}, {-20000, "-20000"}, {0, "0"}};
    for (const LabelCase& c : labels) {
        char text[32];
        FormatMaxPainValueLabel(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(PayoffGraphViewTest, PositionsHoldToThePlot)
{
    // Plot 620 x 290 (margins 60 left, 30 top and bottom).
    view->setMinMax_XAxis(40, 60);
    view->setMinMax_YAxis(-1234, 5678);  // -2000 to 6000
    struct Case {
        float value;
        float x, y;
    } cases[] = {
        {50, 310, 0}, {40, 0, 0}, {60, 620, 0}, {70, 619, 0}, {10, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(view->GetHorizontalPosition(c.value), c.x) << c.value;
    EXPECT_FLOAT_EQ(view->GetVerticalPosition(2000), 145);
    EXPECT_FLOAT_EQ(view->GetVerticalPosition(9000), 289);  // above: plot height - 1
    EXPECT_FLOAT_EQ(view->GetVerticalPosition(-9000), 0);   // below: 0
    // A range of no width maps everything to 0.
    view->setMinMax_XAxis(45, 45);
    EXPECT_FLOAT_EQ(view->GetHorizontalPosition(45), 0);
    EXPECT_FLOAT_EQ(view->GetHorizontalPosition(50), 0);
}

TEST_F(PayoffGraphViewTest, PolylinesSkipPointsBelowThePlot)
{
    std::vector<GraphLineRecord> lines;
    TGraphView::SetLineRecorder([&](const GraphLineRecord& line) { lines.push_back(line); });
    toolbox::BitmapContext image(680, 350);
    view->fContext = &image;
    view->setColor({0, 0, 1, 1});
    view->beginLine(0, 10, 1.5f);
    view->addPoint(5, -1);
    view->addPoint(10, 20);
    view->endLine();
    view->beginLineGlobalCoord(1, 2, 1);
    view->endLine(3, 4);
    view->endLine();  // nothing open: nothing recorded
    view->fContext = nullptr;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points, (std::vector<toolbox::Point>{{0, 10}, {10, 20}}));
    EXPECT_FLOAT_EQ(lines[0].width, 1.5f);
    EXPECT_FLOAT_EQ(lines[0].color.blue, 1);
    EXPECT_TRUE(lines[0].plotCoordinates);
    EXPECT_FALSE(lines[1].plotCoordinates);
    EXPECT_EQ(lines[1].points.size(), 2u);
}

TEST_F(PayoffGraphViewTest, DrawnIntoAnImage)
{
    view->setMinMax_XAxis(40, 60);
    view->setMinMax_YAxis(-1234, 5678);  // -2000 to 6000 in 8 steps
    toolbox::BitmapContext image(680, 350);
    ASSERT_EQ(toolbox::DrawViewInto(view, image), noErr);
    if (const char* shot = std::getenv("VANTREL_SCREENSHOT"))
        image.WritePNG(shot);

    // The background is g.lightGray where nothing is drawn.
    const uint32_t background = image.PixelAtRow(600, 5);
    EXPECT_EQ(background, (uint32_t(g.lightGray.red >> 8) << 16) | (uint32_t(g.lightGray.green >> 8) << 8) |
                              uint32_t(g.lightGray.blue >> 8));

    // Grid rows: plot height 290, 8 steps; the line of v at plot y counts
    // from the plot's bottom (view row 320).
    auto rowOf = [](float plotY) { return int(std::lround(320 - plotY)); };
    const int zeroRow = rowOf(2 * 290.0f / 8), otherRow = rowOf(5 * 290.0f / 8);
    auto lineDarkness = [&](int row) {
        int darkest = 255;
        for (int r = row - 1; r <= row + 1; ++r)
            darkest = std::min(darkest, Darkest(image, r, 300, 400));
        return darkest;
    };
    EXPECT_LT(lineDarkness(zeroRow), lineDarkness(otherRow));  // the zero line is heavier

    // Every grid value is labelled, and 0 once more by the zero line.
    std::vector<std::string> texts;
    for (const Label& l : labels)
        texts.push_back(l.text);
    const std::vector<std::string> expected{"-2000", "-1000", "0", "1000", "2000", "3000",
                                            "4000",  "5000",  "6000", "0"};
    EXPECT_EQ(texts, expected);
    // A label's box ends 7 rows below its line, in the left margin.
    for (const Label& l : labels)
        if (l.text == "1000") {
            EXPECT_EQ(l.box.left, 20);
            EXPECT_EQ(l.box.bottom, rowOf(3 * 290.0f / 8) + 7);
        }

    // "Stock Price" stands upright on the view's bottom edge at mid-width:
    // its ink lies in the rows just above the edge (mirrored, it would hang
    // below the view and not show).
    const auto stock = InkRows(image, 340, 395, 338, 350);
    EXPECT_GE(stock.first, 338);
    EXPECT_EQ(stock.second, 349);
    // "Profit / Loss" runs upward from (12, 80): its letters stand left of
    // x = 12, above row 350 - 80.
    const auto profit = InkRows(image, 0, 12, 150, 271);
    EXPECT_GE(profit.first, 150);
    EXPECT_LE(profit.second, 270);
    EXPECT_GT(profit.second - profit.first, 40);
    // The first price label, turned by 45 degrees from (60 + 62 - 10, row
    // 340): slanted, it climbs over more rows than an upright line of it.
    const auto price = InkRows(image, 112, 150, 300, 349);
    ASSERT_GE(price.first, 0);
    EXPECT_GT(price.second - price.first, 11);
    EXPECT_LE(price.second, 341);
}

TEST_F(PayoffGraphViewTest, BoundToItsWindowsSides)
{
    EXPECT_EQ(toolbox::SetControlBindings(control, toolbox::kBindAllSides), noErr);
    EXPECT_EQ(toolbox::GetControlBindings(control), unsigned(toolbox::kBindAllSides));
    toolbox::ShowWindow(window);
    toolbox::SizeWindow(window, 780, 400);
    testsupport::PumpFor(20);
    EXPECT_EQ(view->Bounds(), (Rect{0, 0, 400, 780}));
    EXPECT_FLOAT_EQ(view->ViewWidth(), 780);
}

}  // namespace
