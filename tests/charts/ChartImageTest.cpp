// The chart image's one drawing context, as the layers use it: a real
// 5000 x 1200 image with y upwards, read by pixel regions. Its state lives
// on between layers, dashes are in user units at any width, miters are
// bevelled past 10, and text stands upright and unmirrored in band space
// and in band space turned by 45 degrees.
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using toolbox::BitmapContext;
using toolbox::Origin;

namespace {

// A layer that only lends its drawing primitives.
class PlainLayer : public graphicObject {
public:
    PlainLayer(mRect rect, toolbox::DrawContext* context) : graphicObject(rect, context, 5000, 1200, nullptr) {}
    void DrawBackgroundData() override {}
    void DrawSelf(GenericTickRec*, short) override {}
    void drawAxis() override {}
    void DrawFeebackGrid() override {}
};

struct InkPoint {
    int x, y;
};

class ChartImage : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        image.SetFillColor({1, 1, 1, 1});
        image.FillRect({0, 0, 5000, 1200});
    }

    bool Dark(int x, int y, int threshold = 128) const
    {
        const uint32_t p = image.PixelAt(x, y);
        return int((p >> 16) & 0xFF) < threshold && int((p >> 8) & 0xFF) < threshold && int(p & 0xFF) < threshold;
    }
    bool Inked(int x, int y) const { return image.PixelAt(x, y) != 0xFFFFFF; }
    // Dark rows in column x between y0 and y1 (y upwards).
    int DarkRows(int x, int y0, int y1) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            n += Dark(x, y);
        return n;
    }
    // Runs of inked pixels along row y from x0 to x1.
    int Runs(int y, int x0, int x1, int threshold) const
    {
        int runs = 0;
        bool in = false;
        for (int x = x0; x <= x1; ++x) {
            const bool ink = int((image.PixelAt(x, y) >> 8) & 0xFF) < threshold;
            if (ink && !in)
                ++runs;
            in = ink;
        }
        return runs;
    }
    std::vector<InkPoint> InkIn(int x0, int y0, int x1, int y1) const
    {
        std::vector<InkPoint> ink;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (Dark(x, y, 160))
                    ink.push_back({x, y});
        return ink;
    }

    BitmapContext image{5000, 1200, Origin::BottomLeft};
};

TEST_F(ChartImage, StateSetOutsideASavedStateCarriesIntoTheNextLayer)
{
    PlainLayer upper({100, 40, 300, 4000}, &image);  // image rows 100..300 from the top
    PlainLayer lower({700, 40, 900, 4000}, &image);

    // The upper layer leaves a width and a colour outside any saved state;
    // what it saves and restores in between changes nothing of that.
    image.SetLineWidth(9);
    upper.setColor({1, 0, 0, 1});
    upper.saveState();
    image.SetLineWidth(1);
    upper.setColor({0, 0, 1, 1});
    upper.restoreState();

    // The lower layer strokes without setting either.
    image.BeginPath();
    image.MoveToPoint(1000, 500);
    image.AddLineToPoint(2000, 500);
    image.StrokePath();
    int rows = 0;
    for (int y = 480; y < 520; ++y)
        rows += image.PixelAt(1500, y) == 0xFF0000;
    EXPECT_GE(rows, 8);
    EXPECT_LE(rows, 10);

    // beginLine sets its own width but keeps the colour it finds.
    lower.beginLine(100, 100.5f, 1);
    lower.endLine(900, 100.5f);
    EXPECT_EQ(image.PixelAt(40 + 500, 300 + 100), 0xFF0000u) << std::hex << image.PixelAt(540, 400);
    EXPECT_EQ(image.PixelAt(40 + 500, 300 + 103), 0xFFFFFFu);
}

TEST_F(ChartImage, TheImageIsReadableWhileLayersDrawOn)
{
    PlainLayer layer({0, 0, 1200, 5000}, &image);
    layer.setFillColor({0, 0.5f, 0, 1});
    image.FillRect({10, 10, 20, 20});
    EXPECT_EQ(image.PixelAt(15, 15), 0x008000u);

    // Exported meanwhile into another bitmap, then drawn on again.
    BitmapContext copy(5000, 1200, Origin::BottomLeft);
    copy.DrawBitmap({0, 0, 5000, 1200}, image);
    EXPECT_EQ(copy.PixelAt(15, 15), 0x008000u);
    image.FillRect({100, 10, 20, 20});
    EXPECT_EQ(image.PixelAt(105, 15), 0x008000u);
    EXPECT_EQ(copy.PixelAt(105, 15), 0xFFFFFFu);
    EXPECT_EQ(image.Pixels()[size_t(1200 - 1 - 15) * 5000 + 15] & 0xFFFFFFu, 0x008000u);
}

TEST_F(ChartImage, DottedLinesDashTwoOnThreeOffAtAnyWidth)
{
    // {2, 3} in user units: 20 dashes in 100 pixels, at a hairline's width
    // as at a pixel's. (Counted in line widths, the thin line would show
    // two dashes 20 pixels long.)
    PlainLayer layer({0, 0, 1200, 5000}, &image);
    struct Case {
        float width;
        int threshold;
        int y;
    } cases[] = {{0.1f, 250, 100}, {1.0f, 160, 200}};
    for (const Case& c : cases) {
        layer.beginDottedLine(1000, c.y + 0.5f, c.width);
        layer.endLine(1200, c.y + 0.5f);
        EXPECT_EQ(Runs(c.y, 1050, 1149, c.threshold), 20) << c.width;
    }
}

TEST_F(ChartImage, MitersAreBevelledBeyondTenLineWidths)
{
    EXPECT_EQ(image.MiterLimit(), 10);
    // Two strokes 10 wide meeting at a sharp corner; the miter reaches
    // 5 x ratio past the corner, the bevel barely past it.
    auto tip = [&](double ratio, int cornerX, int cornerY) {
        const double half = std::asin(1 / ratio);
        image.SaveGState();
        image.SetStrokeColor({0, 0, 0, 1});
        image.SetLineWidth(10);
        image.SetLineJoin(toolbox::LineJoin::Miter);
        image.BeginPath();
        image.MoveToPoint(cornerX - 300, cornerY + 300 * std::tan(half));
        image.AddLineToPoint(cornerX, cornerY);
        image.AddLineToPoint(cornerX - 300, cornerY - 300 * std::tan(half));
        image.StrokePath();
        image.RestoreGState();
        int last = 0;
        for (int x = cornerX - 10; x < cornerX + 100; ++x)
            if (Dark(x, cornerY))
                last = x - cornerX;
        return last;
    };
    EXPECT_GE(tip(9, 1000, 300), 38);  // 45 pixels of miter
    EXPECT_LE(tip(12, 1000, 800), 3);  // beyond the limit: bevelled
}

// Checks the ink of an "L" drawn upright in a frame whose baseline starts
// at `origin` and runs along `angle` (anticlockwise, y up): all of it on
// the glyph's top side of the baseline, the stem at the left and the foot
// at the bottom, so neither mirrored up-down nor left-right.
void ExpectUprightL(const std::vector<InkPoint>& ink, double ox, double oy, double angle)
{
    ASSERT_GT(ink.size(), 50u);
    const double c = std::cos(angle), s = std::sin(angle);
    double vMax = 0, uMin = 1e9, uMax = -1e9;
    std::vector<std::pair<double, double>> uv;
    for (const auto& p : ink) {
        const double dx = p.x - ox, dy = p.y - oy;
        const double u = dx * c + dy * s;   // along the baseline
        const double v = -dx * s + dy * c;  // towards the glyph's top
        EXPECT_GE(v, -2.5) << "ink below the baseline at " << p.x << "," << p.y;
        uv.push_back({u, v});
        vMax = std::max(vMax, v);
        uMin = std::min(uMin, u);
        uMax = std::max(uMax, u);
    }
    EXPECT_GT(vMax, 20);
    // The upper half of an L is its stem alone: at the left of the glyph.
    double upperU = 0;
    int upper = 0;
    for (const auto& [u, v] : uv)
        if (v > vMax / 2) {
            upperU += u;
            ++upper;
        }
    ASSERT_GT(upper, 0);
    EXPECT_LT(upperU / upper, uMin + (uMax - uMin) / 3);
}

TEST_F(ChartImage, TextStandsUprightInBandSpace)
{
    PlainLayer layer({200, 100, 700, 3000}, &image);  // band origin (100, 500)
    layer.saveState();
    image.TranslateCTM(layer.originX, layer.originY);
    layer.drawTextWithATSUI(200, 100, "L", {0, 0, 0}, 40);
    layer.restoreState();
    ExpectUprightL(InkIn(250, 560, 400, 700), 300, 600, 0);
}

TEST_F(ChartImage, TextTurnedByAQuarterOfPiKeepsItsInkAboveTheBaseline)
{
    PlainLayer layer({200, 100, 700, 3000}, &image);
    layer.saveState();
    image.TranslateCTM(layer.originX + 1000, layer.originY + 100);
    image.RotateCTM(std::numbers::pi / 4);
    layer.drawTextWithATSUI(0, 0, "L", {0, 0, 0}, 40);
    layer.restoreState();
    ExpectUprightL(InkIn(1000, 560, 1200, 700), 1100, 600, std::numbers::pi / 4);
}

TEST_F(ChartImage, TextTurnedPastAQuarterTurnIsStillUnmirrored)
{
    // Turned by 135 degrees the space keeps y upwards (mirrored against
    // the device) although its y axis now points down the image.
    PlainLayer layer({200, 100, 700, 3000}, &image);
    layer.saveState();
    image.TranslateCTM(layer.originX + 2000, layer.originY + 100);
    image.RotateCTM(3 * std::numbers::pi / 4);
    layer.drawTextWithATSUI(0, 0, "L", {0, 0, 0}, 40);
    layer.restoreState();
    ExpectUprightL(InkIn(1980, 500, 2110, 620), 2100, 600, 3 * std::numbers::pi / 4);
}

TEST_F(ChartImage, LucidaGrandeIsDrawnInACondensedSansSerifFace)
{
    const toolbox::Font lucida{"Lucida Grande", 12, toolbox::condense};
    const std::string family = toolbox::ResolvedFontFamily(lucida);
    ASSERT_FALSE(family.empty());
    if (family != "Lucida Grande") {
        EXPECT_TRUE(family.find("Condensed") != std::string::npos || family.find("Narrow") != std::string::npos)
            << family;
        EXPECT_LT(toolbox::MeasureTextWidth("Bollinger Bands (20,2)", lucida),
                  toolbox::MeasureTextWidth("Bollinger Bands (20,2)", {"", 12, toolbox::normal}));
    }
}

}  // namespace
