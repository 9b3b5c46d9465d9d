// Drawing contexts: coordinate origins, graphics state, clipping, alpha,
// dashes, arcs and images, checked by reading the bitmap's pixels back.
#include "tests/support/TestSupport.h"
#include "toolbox/Drawing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

using namespace toolbox;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kBlackColor{0, 0, 0, 1};
constexpr Color kWhiteColor{1, 1, 1, 1};

class Drawing : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
};

// Pixels in [x0, x1) x [y0, y1) (context coordinates) equal to `value`.
int CountPixels(const BitmapContext& bitmap, int x0, int y0, int x1, int y1, uint32_t value)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += bitmap.PixelAt(x, y) == value;
    return n;
}

void Clear(BitmapContext& bitmap, const Color& color)
{
    bitmap.SetFillColor(color);
    bitmap.FillRect({0, 0, double(bitmap.Width()), double(bitmap.Height())});
}

}  // namespace

TEST_F(Drawing, BitmapIsThirtyTwoBitsAPixelWithoutPaddingAndStartsBlack)
{
    BitmapContext bitmap(37, 5);
    ASSERT_TRUE(bitmap.IsValid());
    EXPECT_EQ(bitmap.RowBytes(), 37u * 4);
    EXPECT_EQ(CountPixels(bitmap, 0, 0, 37, 5, 0), 37 * 5);
    EXPECT_EQ(bitmap.PixelAt(-1, 0), 0u);
    EXPECT_EQ(bitmap.PixelAt(37, 0), 0u);

    BitmapContext empty(0, 10);
    EXPECT_FALSE(empty.IsValid());
    empty.FillRect({0, 0, 10, 10});  // ignored, no crash
    EXPECT_EQ(empty.Pixels(), nullptr);
}

TEST_F(Drawing, OriginIsTopLeftUnlessTheCallerAsksForBottomLeft)
{
    for (Origin origin : {Origin::TopLeft, Origin::BottomLeft}) {
        SCOPED_TRACE(origin == Origin::TopLeft ? "top-left" : "bottom-left");
        BitmapContext bitmap(20, 20, origin);
        bitmap.SetShouldAntialias(false);
        bitmap.SetFillColor(kWhiteColor);
        bitmap.FillRect({0, 0, 5, 5});
        // In memory order, row 0 is the top row.
        const int firstRow = origin == Origin::TopLeft ? 0 : 15;
        EXPECT_EQ(bitmap.PixelAtRow(0, firstRow), kWhite);
        EXPECT_EQ(bitmap.PixelAtRow(4, firstRow + 4), kWhite);
        EXPECT_EQ(bitmap.PixelAtRow(0, origin == Origin::TopLeft ? 19 : 0), 0u);
        // PixelAt reads in the context's own coordinates.
        EXPECT_EQ(CountPixels(bitmap, 0, 0, 5, 5, kWhite), 25);
        EXPECT_EQ(CountPixels(bitmap, 0, 0, 20, 20, kWhite), 25);
    }
}

TEST_F(Drawing, RestoreBringsBackColoursLineWidthTransformAndClip)
{
    BitmapContext bitmap(40, 20);
    bitmap.SetShouldAntialias(false);
    bitmap.SetFillColor(kRed);
    bitmap.SetLineWidth(3);
    bitmap.SaveGState();
    bitmap.SetFillColor(kBlue);
    bitmap.SetLineWidth(7);
    bitmap.TranslateCTM(20, 0);
    bitmap.ClipToRect({0, 0, 2, 2});
    bitmap.FillRect({0, 0, 10, 10});
    bitmap.RestoreGState();
    bitmap.RestoreGState();  // unbalanced: ignored

    EXPECT_EQ(CountPixels(bitmap, 20, 0, 22, 2, 0x0000FF), 4) << "the clipped fill";
    EXPECT_EQ(CountPixels(bitmap, 0, 0, 40, 20, 0x0000FF), 4);
    EXPECT_EQ(bitmap.FillColor(), kRed);
    EXPECT_EQ(bitmap.LineWidth(), 3);
    bitmap.FillRect({0, 10, 40, 10});  // untransformed and unclipped again
    EXPECT_EQ(CountPixels(bitmap, 0, 10, 40, 20, 0xFF0000), 400);
}

TEST_F(Drawing, ClipsNarrowAndNeverWidenInsideOneState)
{
    BitmapContext bitmap(30, 30);
    bitmap.SetShouldAntialias(false);
    bitmap.ClipToRect({0, 0, 20, 20});
    bitmap.ClipToRect({10, 10, 20, 20});
    Clear(bitmap, kWhiteColor);
    EXPECT_EQ(CountPixels(bitmap, 0, 0, 30, 30, kWhite), 100);
    EXPECT_EQ(CountPixels(bitmap, 10, 10, 20, 20, kWhite), 100);
}

TEST_F(Drawing, AlphaBlendsOverWhatIsThere)
{
    BitmapContext bitmap(10, 10);
    Clear(bitmap, kWhiteColor);
    bitmap.SetFillColor({0, 0, 0, 0.5});
    bitmap.FillRect({0, 0, 5, 10});
    bitmap.SetFillColor(kBlackColor);
    bitmap.SetAlpha(0.25);
    bitmap.FillRect({5, 0, 5, 10});
    const Color half = bitmap.ColorAt(2, 5);
    const Color quarter = bitmap.ColorAt(7, 5);
    EXPECT_NEAR(half.red, 0.5, 0.02);
    EXPECT_NEAR(quarter.red, 0.75, 0.02);
    EXPECT_NEAR(quarter.blue, 0.75, 0.02);
}

TEST_F(Drawing, DashLengthsAreInUserUnitsWhateverTheLineWidth)
{
    for (double width : {1.0, 2.0, 4.0}) {
        SCOPED_TRACE(width);
        BitmapContext bitmap(40, 10);
        bitmap.SetShouldAntialias(false);
        bitmap.SetStrokeColor(kWhiteColor);
        bitmap.SetLineWidth(width);
        bitmap.SetLineDash(0, {5, 5});
        bitmap.StrokeLine({0, 5}, {40, 5});
        // On for 5, off for 5: four dashes of 5 pixels along the row.
        int on = 0, runs = 0;
        bool inRun = false;
        for (int x = 0; x < 40; ++x) {
            const bool lit = bitmap.PixelAt(x, 5) == kWhite;
            on += lit;
            runs += lit && !inRun;
            inRun = lit;
        }
        EXPECT_EQ(runs, 4);
        EXPECT_NEAR(on, 20, 2);
    }
}

TEST_F(Drawing, ArcsRunFromTheXAxisTowardsTheYAxisOfUserSpace)
{
    // A quarter pie from pi/2 to pi counter-clockwise in image space lies
    // above and to the left of its centre; clockwise it is the other three
    // quarters.
    for (bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        BitmapContext bitmap(40, 40, Origin::BottomLeft);
        bitmap.SetShouldAntialias(false);
        bitmap.SetFillColor(kWhiteColor);
        bitmap.BeginPath();
        bitmap.MoveToPoint(20, 20);
        bitmap.AddArc(20, 20, 15, std::numbers::pi / 2, std::numbers::pi, clockwise);
        bitmap.ClosePath();
        bitmap.FillPath();
        EXPECT_TRUE(bitmap.IsPathEmpty());
        const int upperLeft = CountPixels(bitmap, 0, 21, 19, 40, kWhite);
        const int lowerRight = CountPixels(bitmap, 21, 0, 40, 19, kWhite);
        if (clockwise) {
            EXPECT_EQ(upperLeft, 0);
            EXPECT_GT(lowerRight, 100);
        } else {
            EXPECT_GT(upperLeft, 100);
            EXPECT_EQ(lowerRight, 0);
        }
    }
}

TEST_F(Drawing, OvalsAndStrokedRectanglesStayInsideTheirBoxes)
{
    BitmapContext bitmap(50, 50);
    bitmap.SetShouldAntialias(false);
    bitmap.SetFillColor(kWhiteColor);
    bitmap.FillEllipseInRect({10, 10, 30, 20});
    EXPECT_EQ(bitmap.PixelAt(25, 20), kWhite);   // centre
    EXPECT_EQ(bitmap.PixelAt(11, 11), 0u);       // corner of the box
    EXPECT_EQ(CountPixels(bitmap, 0, 0, 50, 10, kWhite), 0);
    EXPECT_EQ(CountPixels(bitmap, 0, 31, 50, 50, kWhite), 0);

    BitmapContext frame(20, 20);
    frame.SetShouldAntialias(false);
    frame.SetStrokeColor(kWhiteColor);
    frame.SetLineWidth(2);
    frame.StrokeRect({5, 5, 10, 10});
    EXPECT_EQ(frame.PixelAt(5, 10), kWhite);
    EXPECT_EQ(frame.PixelAt(10, 10), 0u);  // the inside stays empty
}

TEST_F(Drawing, ImagesAndBitmapsAreDrawnUprightInBothOrigins)
{
    // A picture with a red top half and a blue bottom half.
    BitmapContext source(8, 8);
    source.SetShouldAntialias(false);
    source.SetFillColor(kRed);
    source.FillRect({0, 0, 8, 4});
    source.SetFillColor(kBlue);
    source.FillRect({0, 4, 8, 4});
    const std::string png = std::string(std::getenv("HOME")) + "/halves.png";
    ASSERT_EQ(source.WritePNG(png), noErr);
    const Image image = Image::FromFile(png);
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.Width(), 8);
    EXPECT_TRUE(Image::FromFile(png + ".missing").IsNull());
    EXPECT_TRUE(Image::FromData("not a picture", 13).IsNull());

    for (Origin origin : {Origin::TopLeft, Origin::BottomLeft}) {
        SCOPED_TRACE(origin == Origin::TopLeft ? "top-left" : "bottom-left");
        for (int useBitmap = 0; useBitmap < 2; ++useBitmap) {
            BitmapContext target(16, 16, origin);
            if (useBitmap)
                target.DrawBitmap({0, 0, 16, 16}, source);
            else
                target.DrawImage({0, 0, 16, 16}, image);
            // Memory row 1 is near the top of the device, row 14 near the bottom.
            EXPECT_EQ(target.PixelAtRow(8, 1), 0xFF0000u);
            EXPECT_EQ(target.PixelAtRow(8, 14), 0x0000FFu);
        }
    }
}

TEST_F(Drawing, ContextOverAForeignPainterDrawsIntoIt)
{
    // The route the toolbox's views take: a context over a painter they own.
    BitmapContext owner(10, 10);
    auto view = DrawContext::OnPainter(owner.PlatformPainter(), 10, 10, Origin::BottomLeft);
    view->SetShouldAntialias(false);
    view->SetFillColor(kWhiteColor);
    view->FillRect({0, 0, 10, 1});
    EXPECT_EQ(owner.PixelAtRow(3, 9), kWhite);
    EXPECT_EQ(owner.PixelAtRow(3, 0), 0u);
    EXPECT_EQ(view->UserToDevice({0, 0}).y, 10);
}
