// Rendering and hit testing of drawing objects, in real bitmaps: each
// kind, grabbers, narrow round rectangles, fills without outline, dashes,
// the Fibonacci studies, and the one-pixel hit test at zoom 1 and 2.
#include "charts/DrawObjects.h"
#include "charts/DrawRendering.h"
#include "charts/ScrollableView.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds drawing objects in a list, paints them into a white 200 by 200 bitmap with its origin at
// the bottom left, and judges the result by the colour of single pixels. A test adds objects
// first, changes their colours, fill or selection through the returned pointers, then renders and
// probes. Nothing wipes a canvas between renders, so each new picture needs a new one. The hit
// tests paint into no canvas: they hand the same kind of list and a one-pixel context to the hit
// test, once per zoom, and compare the object returned.
struct Canvas {
    toolbox::BitmapContext bitmap{200, 200, toolbox::Origin::BottomLeft};
    Canvas()
    {
        bitmap.SetFillColor({1, 1, 1, 1});
        bitmap.FillRect({0, 0, 200, 200});
    }
    uint32_t At(int x, int y) const { return bitmap.PixelAt(x, y); }
    // An exact match, so even a faint antialiased trace counts as ink. That makes it the strict
    // test for "nothing was drawn here".
    bool White(int x, int y) const { return At(x, y) == 0xFFFFFF; }
    bool Dark(int x, int y) const
    {
        const uint32_t p = At(x, y);
        // The limit of 90 leaves room for antialiasing: black covering two thirds of a white pixel
        // leaves about 85 per channel and still passes.
        return (p >> 16 & 0xFF) < 90 && (p >> 8 & 0xFF) < 90 && (p & 0xFF) < 90;
    }
    bool Reddish(int x, int y) const
    {
        const uint32_t p = At(x, y);
        return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60;
    }
    bool Bluish(int x, int y) const
    {
        const uint32_t p = At(x, y);
        // The low red channel is what tells blue from the white background, where blue is 255 as
        // well.
        return (p & 0xFF) > 200 && (p >> 16 & 0xFF) < 60;
    }
    // The last argument asks for grabbers, so a selected object gets them in every picture made
    // through this method.
    void Render(const DrawObjList& list) { RenderDrawObjList(&bitmap, &list, 1); }
};

struct Objects {
    DrawObjList list;
    // Tests keep the raw pointers from Add without releasing them; the list is released here, so
    // those pointers must not be used after this object's scope ends.
    ~Objects() { ReleaseDrawObjList(&list); }
    // For line-based types a and b are the two end points, in that order. For the others a is the
    // origin and b - a the size, so a b left of or below a gives a negative size. The object
    // starts unfilled with an opaque black stroke; callers change that afterwards.
    CSkObject* Add(int type, CGPoint a, CGPoint b, float width = 2)
    {
        CSkObject* o = CreateDrawObj(nullptr, type, nullptr);
        // The branch is needed because setting bounds on a line is refused with a log message and
        // leaves its points alone.
        if (IsLineBasedShapeType(type))
            CSkShapeSetFibLine(o->shape, a, b, nullptr, type);
        else
            CSkShapeSetBounds(o->shape, CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
        o->lineWidth = width;
        o->filled = 0;
        o->stroke = {0, 0, 0, 1};
        AddDrawObjToList(&list, o);
        return o;
    }
};

class DrawRendering : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
};

TEST_F(DrawRendering, LinesRectanglesAndTheirFills)
{
    Canvas c;
    Objects o;
    o.Add(kCSkLine, {20, 20}, {180, 20}, 4);
    // The 4 wide outline is centred on the edge and covers x 38 to 42. Columns 40 and 41 lie in
    // its inner half, where a fill painted over the outline would show blue.
    CSkObject* rect = o.Add(kCSkRect, {40, 40}, {140, 100}, 4);
    rect->stroke = {1, 0, 0, 1};
    rect->fill = {0, 0, 1, 1};
    rect->filled = 1;
    CSkObject* bare = o.Add(kCSkRect, {150, 150}, {190, 190}, 0);  // no outline, a fill
    bare->fill = {0, 0, 1, 1};
    bare->filled = 1;
    // Both vertical edges fall on x 10, so the 2 wide stroke covers 9 to 11 and x 14 stays white.
    // The blue fill has no area to show in.
    CSkObject* flat = o.Add(kCSkRect, {10, 120}, {10, 180}, 2);  // width 0: a vertical line
    flat->filled = 1;
    flat->fill = {0, 0, 1, 1};
    c.Render(o.list);
    EXPECT_TRUE(c.Dark(100, 20));
    EXPECT_TRUE(c.White(100, 26));
    EXPECT_TRUE(c.Reddish(40, 70)) << "the outline";
    EXPECT_TRUE(c.Reddish(41, 70)) << "the fill leaves the outline whole";
    EXPECT_TRUE(c.Bluish(90, 70));
    EXPECT_TRUE(c.Bluish(150, 170)) << "width 0: no outline, the fill still shows";
    // Near the corner opposite to the one probed above, so the fill must reach the far edges of
    // the box from 150 to 190.
    EXPECT_TRUE(c.Bluish(189, 151));
    EXPECT_TRUE(c.Dark(10, 150));
    EXPECT_TRUE(c.White(14, 150));
}

TEST_F(DrawRendering, OvalsAndRoundRectangles)
{
    Canvas c;
    Objects o;
    o.Add(kCSkOval, {20, 20}, {100, 60}, 2);
    CSkObject* narrow = o.Add(kCSkRRect, {130, 20}, {150, 180}, 2);  // narrower than twice its radius
    c.Render(o.list);
    EXPECT_TRUE(c.Dark(20, 40)) << "the oval's left end";
    EXPECT_TRUE(c.Dark(60, 60)) << "its top";
    EXPECT_TRUE(c.White(60, 40)) << "unfilled inside";
    EXPECT_TRUE(c.White(21, 21)) << "nothing at the box's corner";
    // The x radius drops to half the width: the ends are half circles.
    EXPECT_TRUE(c.Dark(130, 100));
    EXPECT_TRUE(c.Dark(140, 180)) << "the middle of the top";
    // With a radius of 10 the corner's circle is centred at (140, 170). At x 131 it has risen only
    // to about y 174, so y 178 is well outside the stroke.
    EXPECT_TRUE(c.White(131, 178)) << "the corner rounded off";
    EXPECT_TRUE(c.White(140, 100));
    narrow->filled = 1;
    narrow->fill = {0, 0, 1, 1};
    // The object is changed in place and painted on a fresh canvas, so the blue at the centre can
    // come only from this second render.
    Canvas filled;
    filled.Render(o.list);
    EXPECT_TRUE(filled.Bluish(140, 100));
}

TEST_F(DrawRendering, GrabbersOnlyForSelectedObjectsWhenAsked)
{
    Objects o;
    CSkObject* rect = o.Add(kCSkRect, {40, 40}, {140, 100}, 1);
    Canvas unselected;
    unselected.Render(o.list);
    // Grabber 1 is a square reaching 3 to each side of (40, 40), while the 1 wide outline starts
    // at 39.5. Ink at (38, 38) therefore comes from the grabber and not from the rectangle.
    EXPECT_TRUE(unselected.White(38, 38));
    rect->selected = 1;
    Canvas selected;
    selected.Render(o.list);
    const uint32_t p = selected.At(38, 38);  // light grey at 0.7 over white, black edges
    EXPECT_NE(p, 0xFFFFFFu);
    EXPECT_GT(int(p & 0xFF), 200);
    EXPECT_NE(selected.At(90, 100), 0xFFFFFFu) << "grabber 7";
    Canvas without;
    // The object is still selected here; the 0 alone must keep the grabbers away.
    RenderDrawObjList(&without.bitmap, &o.list, 0);
    EXPECT_TRUE(without.White(38, 38));
}

TEST_F(DrawRendering, ASolidObjectAfterADashedOneStaysSolid)
{
    Objects o;
    CSkObject* dashed = o.Add(kCSkLine, {10, 50}, {190, 50}, 2);
    dashed->lineStyle = kLineStyleDashed;
    // Added after the dashed line, so a dash pattern left set in the context would break this one
    // into pieces.
    CSkObject* solid = o.Add(kCSkLine, {10, 150}, {190, 150}, 2);
    // Both are selected because the preview pass draws the selection. The list pass then adds
    // grabbers too, at the line ends.
    dashed->selected = solid->selected = 1;
    for (bool preview : {false, true}) {
        Canvas c;
        if (preview)
            RenderSelectedDrawObjs(&c.bitmap, &o.list, 0, 0, 1);
        else
            c.Render(o.list);
        int gaps = 0, dashGaps = 0;
        // Staying between 20 and 179 keeps clear of the end grabbers, which reach inward to x 13
        // and x 187 and would hide gaps.
        for (int x = 20; x < 180; ++x) {
            gaps += c.White(x, 150) ? 1 : 0;
            dashGaps += c.White(x, 50) ? 1 : 0;
        }
        EXPECT_EQ(gaps, 0) << (preview ? "preview" : "list");
        // More than a quarter of the 160 columns must be fully white; columns only partly covered
        // by a dash are not counted.
        EXPECT_GT(dashGaps, 40) << "the dashed line has its gaps";
    }
    // The preview fades and moves.
    Canvas moved;
    // The offset of 20 lifts the solid line from y 150 to 170, and nothing may remain at its old
    // place. Black at opacity 0.5 over white gives about 127, between the two limits below.
    RenderSelectedDrawObjs(&moved.bitmap, &o.list, 0, 20, 0.5f);
    const uint32_t p = moved.At(100, 170);
    EXPECT_TRUE(moved.White(100, 150));
    EXPECT_GT(int(p & 0xFF), 90) << "half transparent";
    EXPECT_LT(int(p & 0xFF), 200);
}

// Objects far off the image or with a radius near 0 (as made by tracking,
// or before loading kept documents in range): each paints in bounded time,
// and what lies on the image is drawn.
TEST_F(DrawRendering, FarOffAndTinyGeometryPaintsInBoundedTime)
{
    Canvas canvas;
    Objects o;
    CSkObject* dashed = o.Add(kCSkRect, {20, 20}, {60, 60}, 1);
    dashed->lineStyle = kLineStyleDashed;
    // Stepping dash by dash along an edge of 1e17 would practically never end, so the dashing has
    // to be limited to what can be seen.
    dashed->shape->geometry[2] = 1e17f;  // the right edge far off
    // The two x values differ even as floats, so this is not the shared-x case: the slope is
    // finite but about 3e34, and extending the legs yields huge coordinates.
    o.Add(kCSkFibFan, {100, 100}, {100.0001, 3e30}, 1);
    CSkObject* round = o.Add(kCSkRRect, {120, 20}, {180, 80}, 2);
    // A subnormal float: it is not equal to 0, so a plain zero check lets it through, yet 1
    // divided by it overflows a float.
    round->shape->xRadius = 1e-40f;
    round->shape->yRadius = 1e-40f;
    CSkObject* oval = o.Add(kCSkOval, {-5e29, 10}, {5e29, 11}, 1);
    (void)oval;
    canvas.Render(o.list);
    // Both ranges include their end. A small area is searched because dashes and antialiasing make
    // a single pixel too uncertain.
    auto anyInk = [&canvas](int x0, int y0, int x1, int y1) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                if (!canvas.White(x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE(anyInk(19, 22, 21, 58)) << "the dashed rectangle's left edge";
    EXPECT_TRUE(anyInk(119, 19, 121, 21)) << "a square corner";
    // This point lies inside both the round rectangle and the stretched dashed one; neither is
    // filled.
    EXPECT_TRUE(canvas.White(150, 50));
}

TEST_F(DrawRendering, FibonacciStudies)
{
    // Lines: from the higher point or the lower one, the same picture; the
    // 0 % level lies at the lower point.
    Canvas up, down;
    {
        Objects o;
        o.Add(kCSkFibLines, {40, 30}, {180, 170}, 1);
        up.Render(o.list);
    }
    {
        Objects o;
        o.Add(kCSkFibLines, {180, 170}, {40, 30}, 1);
        down.Render(o.list);
    }
    // Compares all 200 rows byte for byte, so the order of the two points may not shift even one
    // label or dash.
    EXPECT_EQ(std::memcmp(up.bitmap.Pixels(), down.bitmap.Pixels(), up.bitmap.RowBytes() * 200), 0);
    // A level is dashed, so one pixel could fall into a gap; the row is searched from the first x
    // up to but not including the last.
    auto anyDarkOnRow = [](const Canvas& c, int y, int from, int to) {
        for (int x = from; x < to; ++x)
            if (!c.White(x, y))
                return true;
        return false;
    };
    EXPECT_TRUE(anyDarkOnRow(up, 30, 60, 170)) << "0 %";
    EXPECT_TRUE(anyDarkOnRow(up, 100, 60, 170)) << "50 %";
    EXPECT_TRUE(anyDarkOnRow(up, 170, 60, 170)) << "100 %";
    // The levels span y 30 to 170, and (120 - 30) / 140 is about 64 %.
    EXPECT_FALSE(anyDarkOnRow(up, 120, 60, 170)) << "no level at 64 %";
    EXPECT_TRUE(anyDarkOnRow(up, 26, 20, 40)) << "a label left of the levels";

    // A fan whose points share one x draws its legs unextended.
    Canvas fan;
    Objects vertical;
    vertical.Add(kCSkFibFan, {100, 20}, {100, 120}, 1);
    fan.Render(vertical.list);
    bool leg = false;
    for (int y = 25; y < 70; ++y)
        leg |= !fan.White(100, y);
    EXPECT_TRUE(leg);
    CGPoint b{100, 50};
    // With equal x there is no slope to extend along, so the point must come back unchanged.
    ExtendPointOnLine({100, 20}, &b);
    EXPECT_EQ(b, (CGPoint{100, 50}));
    b = {20, 20};
    // The direction is kept: from (10, 10) the slope is 1, so as x moves out to 170, y follows to
    // 170.
    ExtendPointOnLine({10, 10}, &b);
    EXPECT_EQ(b, (CGPoint{170, 170}));

    // Arcs around the upper point, the 50 % one at half the height.
    Canvas arcs;
    Objects a;
    // The height is 160, which gives the 50 % arc a radius of 80 around (100, 180).
    a.Add(kCSkFibArcs, {100, 20}, {100, 180}, 1);
    arcs.Render(a.list);
    bool onHalf = false;
    for (int x = 18; x <= 22; ++x)
        onHalf |= !arcs.White(x, 180);  // 180 - 80 is the arc's left end
    EXPECT_TRUE(onHalf);
    EXPECT_TRUE(arcs.White(100, 150)) << "nothing near the centre";
}

// Each test of this fixture runs once per zoom with the same coordinates and expectations, so a
// tolerance that changed with the zoom would fail one of the runs.
class DrawHitTesting : public testing::TestWithParam<float> {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    CSkObject* Hit(CGPoint p, unsigned long* grabber = nullptr)
    {
        return DrawObjListHitTesting(&fObjects.list, fHit.get(), p, p, grabber, GetParam());
    }
    Objects fObjects;
    // One context serves all hits of a test, so ink left by an earlier hit must not turn a later
    // miss into a hit.
    std::unique_ptr<toolbox::BitmapContext> fHit = CreateSinglePixelBitmapContext();
};

TEST_P(DrawHitTesting, OnAndOffEachKind)
{
    // The objects stand at least 100 apart in x, so each probe can concern just one of them.
    CSkObject* rect = fObjects.Add(kCSkRect, {0, 0}, {100, 50}, 2);
    CSkObject* oval = fObjects.Add(kCSkOval, {200, 0}, {300, 50}, 2);
    CSkObject* line = fObjects.Add(kCSkLine, {400, 0}, {500, 100}, 2);
    CSkObject* flat = fObjects.Add(kCSkLine, {600, 20}, {700, 20}, 4);
    CSkObject* rrect = fObjects.Add(kCSkRRect, {800, 0}, {900, 100}, 2);
    CSkObject* fib = fObjects.Add(kCSkFibLines, {1000, 0}, {1100, 100}, 1);
    const struct {
        CGPoint p;
        CSkObject* expected;
    } cases[] = {
        {{50, 25}, rect},   // an unfilled rectangle is hit anywhere inside
        {{-0.9, 25}, rect}, // within half the line width outside
        {{-1.1, 25}, nullptr},
        {{250, 25}, nullptr},  // an unfilled oval only on its outline
        {{200, 25}, oval},
        {{250, 50}, oval},
        {{450, 50}, line},
        {{450, 60}, nullptr},
        {{650, 21.9}, flat},  // a level line anywhere in its widened bounds
        {{650, 22.1}, nullptr},
        {{850, 50}, nullptr},
        {{850, 100}, rrect},
        {{801, 99}, nullptr},  // the rounded-off corner
        {{1050, 50}, fib},     // the 50 % level
        {{1050, 60}, nullptr},
    };
    // Half the line width sets the limits: 1 for the first rectangle, hence -0.9 against -1.1, and
    // 2 for the level line at y 20, hence 21.9 against 22.1. The corner point (801, 99) is about
    // 21 from the corner's centre (816, 84), beyond the radius of 16 plus half the stroke.
    for (const auto& c : cases)
        EXPECT_EQ(Hit(c.p), c.expected) << c.p.x << ", " << c.p.y << " at zoom " << GetParam();
}

TEST_P(DrawHitTesting, TheFrontObjectFirstAndAGrabberBeforeItsBody)
{
    CSkObject* back = fObjects.Add(kCSkRect, {0, 0}, {100, 100}, 2);
    // Overlaps the first from 50 to 100 on both axes. Being added later puts it in front.
    CSkObject* front = fObjects.Add(kCSkRect, {50, 50}, {150, 150}, 2);
    EXPECT_EQ(Hit({75, 75}), front);
    EXPECT_EQ(Hit({25, 25}), back);
    // 99 is no grabber number, so finding it again proves that nothing was written.
    unsigned long grabber = 99;
    EXPECT_EQ(Hit({75, 75}, &grabber), front);
    EXPECT_EQ(grabber, 99u) << "written only for a selected object";
    back->selected = 1;
    // (100, 100) is also grabber 8 of the selected back object. Each object is tried completely,
    // grabbers and then body, before the one behind it, so the front body wins.
    EXPECT_EQ(Hit({100, 100}, &grabber), front) << "the front object is met first";
    front->selected = 1;
    EXPECT_EQ(Hit({150, 100}, &grabber), front);
    EXPECT_EQ(grabber, 5u) << "the front one's grabber 5 (its middle right)";
    EXPECT_EQ(Hit({150, 150}, &grabber), front);
    EXPECT_EQ(grabber, 8u);
    EXPECT_EQ(Hit({100, 100}, &grabber), front);
    EXPECT_EQ(grabber, 0u) << "its body, no grabber";
    // A selected line's end is its grabber even off the stroke's middle.
    CSkObject* line = fObjects.Add(kCSkLine, {300, 300}, {400, 350}, 1);
    line->selected = 1;
    // The stroke passes (301, 300.5), about 1.3 from this point and beyond its half width of 0.5.
    // Only the grabber square around (300, 300) can catch it.
    EXPECT_EQ(Hit({301, 302}, &grabber), line);
    EXPECT_EQ(grabber, 1u);
}

TEST_P(DrawHitTesting, TheDashedStudiesAreHitOnTheirLevels)
{
    // The studies' levels are dashed: somewhere along a level the pointer
    // finds ink, off every level nothing.
    CSkObject* arcs = fObjects.Add(kCSkFibArcs, {1200, 0}, {1300, 100}, 1);
    CSkObject* fan = fObjects.Add(kCSkFibFan, {1400, 0}, {1500, 100}, 1);
    int onArc = 0, onLeg = 0;
    for (int degrees = 60; degrees <= 120; degrees += 2) {
        const double a = degrees * M_PI / 180;
        // The centre is the upper point (1300, 100) and the height 100, so the radius is 50; at 90
        // degrees the probe is (1300, 50).
        onArc += Hit({1300 + 50 * std::cos(a), 100 - 50 * std::sin(a)}) == arcs ? 1 : 0;  // the 50 % arc
    }
    for (double x = 1420; x <= 1480; x += 2)
        onLeg += Hit({x, 0.618 * (x - 1400)}) == fan ? 1 : 0;  // the 38.2 % leg
    // Each loop makes 31 probes. Those in dash gaps miss, so a few hits are enough.
    EXPECT_GT(onArc, 3);
    EXPECT_GT(onLeg, 3);
    // 25 from the centre, halfway to the 50 % arc.
    EXPECT_EQ(Hit({1300, 75}), nullptr);
    // Above the diagonal between the fan's points, which is only at y 50 here.
    EXPECT_EQ(Hit({1450, 80}), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Zoom, DrawHitTesting, testing::Values(1.0f, 2.0f));

}  // namespace
