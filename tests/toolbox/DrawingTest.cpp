// Drawing contexts: coordinate origins, graphics state, clipping, alpha,
// dashes, arcs and images, checked by reading the bitmap's pixels back.
#include "tests/support/TestSupport.h"
#include "toolbox/Drawing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

namespace {

// FNV-1a over every pixel, row 0 first.
uint64_t ImageDigest(const BitmapContext& bitmap)
{
    uint64_t h = 14695981039346656037ull;
    for (int row = 0; row < bitmap.Height(); ++row)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const uint32_t p = bitmap.PixelAtRow(x, row);
            for (int b = 0; b < 4; ++b)
                h = (h ^ ((p >> (8 * b)) & 0xFF)) * 1099511628211ull;
        }
    return h;
}

}  // namespace

// Strokes as the chart layers make them, pinned pixel for pixel: lone
// segments (the fast path) in every width, cap, dash, alpha and transform
// they meet, with polylines, several segments in one path and filled
// shapes between them, each in its own saved state. The digests were taken
// before the state and the lone segments were made cheap.
TEST_F(Drawing, StrokesKeepTheirPixelsThroughTheFastPaths)
{
    struct Stroke {
        double width;
        LineCap cap;
        LineJoin join;
        bool dotted;
        double alpha;
    } const strokes[] = {
        {0.1, LineCap::Square, LineJoin::Bevel, false, 1},  {0.8, LineCap::Square, LineJoin::Bevel, false, 0.8},
        {1, LineCap::Square, LineJoin::Bevel, false, 0.9},  {2, LineCap::Square, LineJoin::Bevel, false, 0.5},
        {1, LineCap::Butt, LineJoin::Miter, false, 1},      {1.5, LineCap::Round, LineJoin::Round, false, 1},
        {0.6, LineCap::Square, LineJoin::Miter, true, 1},   {2, LineCap::Square, LineJoin::Miter, true, 0.6},
    };
    for (Origin origin : {Origin::BottomLeft, Origin::TopLeft}) {
        BitmapContext bitmap(400, 300, origin);
        Clear(bitmap, kWhiteColor);
        int i = 0;
        for (const Stroke& s : strokes) {
            for (double dx : {0.0, 0.5}) {
                bitmap.SaveGState();
                bitmap.TranslateCTM(10 + 45 * (i % 8), 20 + 130 * (i / 8) + dx);
                bitmap.SetLineWidth(s.width);
                bitmap.SetLineCap(s.cap);
                bitmap.SetLineJoin(s.join);
                if (s.dotted)
                    bitmap.SetLineDash(3, {2, 3});
                bitmap.SetStrokeColor({0.1 * i, 0.5, 1 - 0.05 * i, s.alpha});
                // A lone segment, steep, flat and upright.
                for (auto [x0, y0, x1, y1] : {std::array<double, 4>{0, 0, 4, 3.3}, {5, 10, 25, 10.4},
                                               {30, 0, 30.2, 40}, {2, 50, 38, 20}}) {
                    bitmap.BeginPath();
                    bitmap.MoveToPoint(x0 + dx, y0);
                    bitmap.AddLineToPoint(x1, y1 + dx);
                    bitmap.StrokePath();
                }
                // A polyline and two segments in one path.
                bitmap.BeginPath();
                bitmap.MoveToPoint(0, 60);
                bitmap.AddLineToPoint(10, 75);
                bitmap.AddLineToPoint(20, 62);
                bitmap.AddLineToPoint(35, 90);
                bitmap.MoveToPoint(0, 100);
                bitmap.AddLineToPoint(30, 100);
                bitmap.MoveToPoint(15, 95);
                bitmap.AddLineToPoint(15, 110);
                bitmap.StrokePath();
                // A filled and stroked bar, and a line of its own.
                bitmap.SetFillColor({1, 0.2, 0, 0.3});
                bitmap.FillRect({3, 112, 6.5, 9.25});
                bitmap.StrokeRect({12, 112, 6.5, 9.25});
                bitmap.StrokeLine({22, 112}, {36, 121});
                bitmap.RestoreGState();
                ++i;
            }
        }
        // A segment in a rotated space, in a clip.
        bitmap.SaveGState();
        bitmap.TranslateCTM(200, 280);
        bitmap.RotateCTM(std::numbers::pi / 7);
        bitmap.ClipToRect({0, -5, 30, 10});
        bitmap.BeginPath();
        bitmap.MoveToPoint(-10, 0);
        bitmap.AddLineToPoint(60, 1);
        bitmap.StrokePath();
        bitmap.RestoreGState();
        EXPECT_EQ(ImageDigest(bitmap), origin == Origin::BottomLeft ? 0x4f5a370d5a994dabull : 0x09eaca5f2dc034d9ull)
            << std::hex << "0x" << ImageDigest(bitmap) << (origin == Origin::BottomLeft ? " bottom-left" : " top-left");
    }
}

// State saved within state: each restore brings back the clip, transform,
// antialiasing and colours of its own save, whatever was set between.
TEST_F(Drawing, NestedStatesRestoreTheirOwnClipTransformAndAntialiasing)
{
    BitmapContext bitmap(60, 20);
    Clear(bitmap, kWhiteColor);
    bitmap.SetShouldAntialias(false);
    bitmap.SaveGState();
    bitmap.ClipToRect({0, 0, 30, 20});  // the left half
    bitmap.TranslateCTM(5, 0);
    bitmap.SaveGState();
    bitmap.ClipToRect({0, 0, 5, 20});   // user 0..5: device 5..10
    bitmap.TranslateCTM(100, 0);
    bitmap.SetShouldAntialias(true);
    bitmap.SaveGState();                 // a level that changes nothing
    bitmap.RestoreGState();
    bitmap.RestoreGState();
    // Back to the first level: left half clipped, shifted by 5, no antialiasing.
    bitmap.SetFillColor(kRed);
    bitmap.FillRect({1, 0, 40, 5});     // device 6..46, clipped to 30
    bitmap.FillRect({1, 5, 20.5, 5});   // device 6..26.5: aliased, no blended column
    EXPECT_EQ(CountPixels(bitmap, 6, 0, 30, 5, 0xFF0000), 24 * 5);
    EXPECT_EQ(CountPixels(bitmap, 0, 0, 60, 5, 0xFF0000), 24 * 5);
    EXPECT_EQ(CountPixels(bitmap, 0, 5, 60, 10, 0xFF0000) + CountPixels(bitmap, 0, 5, 60, 10, kWhite), 60 * 5);
    bitmap.RestoreGState();
    // No clip, no shift.
    bitmap.SetFillColor(kBlue);
    bitmap.FillRect({40, 10, 20, 10});
    EXPECT_EQ(CountPixels(bitmap, 40, 10, 60, 20, 0x0000FF), 200);
    // A clip made at the outermost level stays; a save and restore keep it.
    bitmap.ClipToRect({0, 0, 10, 20});
    bitmap.SaveGState();
    bitmap.RestoreGState();
    Clear(bitmap, kBlackColor);
    EXPECT_EQ(CountPixels(bitmap, 0, 0, 10, 20, 0), 200);
    EXPECT_EQ(CountPixels(bitmap, 40, 10, 60, 20, 0x0000FF), 200);
}

// A lone segment takes a quicker road than a general path; it must give
// the pixels of the same segment built as a path (forced onto the general
// road by an identity TransformPath). A segment of no length on the device
// has no outline and draws nothing either way.
TEST_F(Drawing, LoneSegmentsDrawWhatTheirPathsDraw)
{
    struct Segment {
        double x0, y0, x1, y1;
    } const segments[] = {
        {2, 3, 6, 4.7},   {5.5, 5.5, 5.5, 5.5}, {8, 8, 8, 8},      {3, 2, 3.004, 2},
        {1, 10, 1, 30.5}, {0.5, 20, 30, 20},    {4, 4, 4.01, 4.3}, {-3, 15, 40, 15.2},
    };
    struct Pen {
        double width;
        LineCap cap;
        bool dotted;
    } const pens[] = {{0.8, LineCap::Square, false}, {1, LineCap::Butt, false}, {2, LineCap::Square, false},
                      {0.6, LineCap::Square, true},  {1.5, LineCap::Round, false}};
    const auto draw = [&](BitmapContext& b, bool asPath) {
        Clear(b, kWhiteColor);
        int i = 0;
        for (const Pen& pen : pens)
            for (const Segment& s : segments) {
                b.SaveGState();
                b.TranslateCTM(3 + 48 * (i % 8), 4 + 40 * (i / 8));
                b.SetLineWidth(pen.width);
                b.SetLineCap(pen.cap);
                if (pen.dotted)
                    b.SetLineDash(3, {2, 3});
                b.SetStrokeColor({0, 0, 0, 0.8});
                b.BeginPath();
                b.MoveToPoint(s.x0, s.y0);
                b.AddLineToPoint(s.x1, s.y1);
                if (asPath)
                    b.TransformPath(1, 1, 0, 0);
                b.StrokePath();
                b.RestoreGState();
                ++i;
            }
    };
    for (Origin origin : {Origin::BottomLeft, Origin::TopLeft}) {
        SCOPED_TRACE(origin == Origin::BottomLeft ? "bottom-left" : "top-left");
        BitmapContext quick(400, 220, origin), general(400, 220, origin);
        draw(quick, false);
        draw(general, true);
        int differing = 0;
        for (int y = 0; y < 220; ++y)
            for (int x = 0; x < 400; ++x)
                differing += quick.PixelAt(x, y) != general.PixelAt(x, y);
        EXPECT_EQ(differing, 0);

        BitmapContext dot(40, 40, origin);
        Clear(dot, kWhiteColor);
        dot.SetStrokeColor(kBlackColor);
        dot.SetLineCap(LineCap::Square);
        dot.BeginPath();
        dot.MoveToPoint(20, 20);
        dot.AddLineToPoint(20, 20);
        dot.StrokePath();
        EXPECT_EQ(CountPixels(dot, 0, 0, 40, 40, kWhite), 40 * 40);
    }
}

// Filled and stroked rectangles, antialiased and not, with alpha,
// fractional, thinner than a pixel, without area, with negative sizes and
// tall (the rasteriser hands many rows to other threads): pinned to the
// pixels they have always had (each takes a quicker road where it can).
TEST_F(Drawing, FilledAndStrokedRectanglesKeepTheirPixels)
{
    const RectF rects[] = {{2, 3, 6.5, 9.25}, {4, 4, 0, 8},         {4, 4, 8, 0},         {10, 10, -4.5, -3.2},
                           {1, 1, 0.01, 20},  {0.5, 0.25, 12, 0.4}, {1.5, 2.25, 4, 150.5}, {2, 160, 3.7, -140.3}};
    for (Origin origin : {Origin::BottomLeft, Origin::TopLeft}) {
        BitmapContext bitmap(400, 400, origin);
        Clear(bitmap, kWhiteColor);
        int i = 0;
        for (bool antialias : {true, false})
            for (double width : {1.0, 0.0, 0.5, 2.0})
                for (const RectF& r : rects) {
                    bitmap.SaveGState();
                    bitmap.SetShouldAntialias(antialias);
                    bitmap.TranslateCTM(3 + 12 * (i % 32), 4 + 195 * (i / 32) + 0.5 * (i % 2));
                    bitmap.SetFillColor({0, 0.7, 0.2, 0.3});
                    bitmap.SetStrokeColor({0.4, 0.4, 0.6, 0.8});
                    bitmap.SetLineWidth(width);
                    bitmap.SetAlpha(0.9);
                    if (width == 1.0)
                        bitmap.FillRect(r);
                    bitmap.StrokeRect(r);
                    bitmap.RestoreGState();
                    ++i;
                }
        // In a clip of the context's own, and after it.
        bitmap.SaveGState();
        bitmap.ClipToRect({300, 0, 50, 300});
        bitmap.SetLineWidth(1);
        bitmap.StrokeRect({290.5, 10, 30, 200.25});
        bitmap.RestoreGState();
        bitmap.SetLineWidth(1);
        bitmap.StrokeRect({330.5, 30, 30, 200.25});
        EXPECT_EQ(ImageDigest(bitmap), origin == Origin::BottomLeft ? 0x1713aa4563e2a052ull : 0x24789d8efe9b3df4ull)
            << std::hex << "0x" << ImageDigest(bitmap) << (origin == Origin::BottomLeft ? " bottom-left" : " top-left");
    }
}

// What a drawing touched, for a view that shows the bitmap again only
// there: every pixel a call changed lies inside it, whatever the origin,
// the transform and the pen, and a call that draws nothing touches nothing.
TEST_F(Drawing, TouchTrackingHoldsEveryPixelTheDrawingChanged)
{
    struct Case {
        const char* what;
        std::function<void(DrawContext&)> draw;
    } const cases[] = {
        {"a lone segment", [](DrawContext& c) { c.BeginPath(); c.MoveToPoint(30, 20); c.AddLineToPoint(60, 25); c.StrokePath(); }},
        {"a mitred path",
         [](DrawContext& c) {
             c.SetLineWidth(2);
             c.BeginPath();
             c.MoveToPoint(30, 30);
             c.AddLineToPoint(40, 50);
             c.AddLineToPoint(50, 30);
             c.StrokePath();
         }},
        {"a filled rectangle", [](DrawContext& c) { c.FillRect({10.5, 12, 7, 9}); }},
        {"a stroked rectangle", [](DrawContext& c) { c.SetLineWidth(3); c.StrokeRect({40, 30, 20, 10}); }},
        {"an oval", [](DrawContext& c) { c.StrokeEllipseInRect({50, 40, 14, 9}); }},
        {"a line", [](DrawContext& c) { c.SetLineWidth(2); c.SetLineCap(LineCap::Square); c.StrokeLine({5, 70}, {70, 72}); }},
        {"a cleared rectangle", [](DrawContext& c) { c.ClearRect({3, 3, 5, 5}); }},
        {"a scaled and moved fill",
         [](DrawContext& c) {
             c.TranslateCTM(20, 10);
             c.ScaleCTM(2, 3);
             c.FillEllipseInRect({1, 1, 6, 4});
         }},
    };
    for (const Origin origin : {Origin::TopLeft, Origin::BottomLeft})
        for (const Case& k : cases) {
            BitmapContext plain(80, 80, origin), drawn(80, 80, origin);
            Clear(plain, kWhiteColor);
            Clear(drawn, kWhiteColor);
            drawn.SetStrokeColor(kBlue);
            drawn.SetFillColor(kRed);
            drawn.BeginTouchTracking();
            k.draw(drawn);
            const Rect touched = drawn.EndTouchTracking();
            int changed = 0, outside = 0;
            for (int row = 0; row < 80; ++row)
                for (int x = 0; x < 80; ++x)
                    if (plain.PixelAtRow(x, row) != drawn.PixelAtRow(x, row)) {
                        ++changed;
                        outside += x < touched.left || x >= touched.right || row < touched.top || row >= touched.bottom;
                    }
            EXPECT_GT(changed, 0) << k.what;
            EXPECT_EQ(outside, 0) << k.what << (origin == Origin::BottomLeft ? " from the bottom" : "");
            EXPECT_LT(touched.width() * touched.height(), 80 * 80 / 2) << k.what << ": not the whole bitmap";
        }

    BitmapContext bitmap(40, 30);
    bitmap.BeginTouchTracking();
    bitmap.BeginPath();
    bitmap.MoveToPoint(5, 5);
    bitmap.AddLineToPoint(5, 5);  // no length: nothing drawn
    bitmap.StrokePath();
    EXPECT_EQ(bitmap.EndTouchTracking(), Rect{});
    bitmap.FillRect({1, 1, 5, 5});
    EXPECT_EQ(bitmap.EndTouchTracking(), Rect{}) << "drawn after the tracking ended";
    bitmap.BeginTouchTracking();
    bitmap.FillRect({100, 100, 5, 5});
    EXPECT_EQ(bitmap.EndTouchTracking(), Rect{}) << "off the bitmap";
    bitmap.BeginTouchTracking();
    (void)bitmap.PlatformPainter();  // text goes this way
    EXPECT_EQ(bitmap.EndTouchTracking(), (Rect{0, 0, 30, 40}));
}
