// Drawing shapes: bounds, grabbers and resizing by grabber.
#include "charts/DrawShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Checks the geometry of shapes without drawing: each test creates a shape through the C-style
// calls, changes it, and reads back bounds, points, radii or type. The smart pointer releases
// every shape at the end of its scope, also when a test stops early. Resizing takes the grabber
// number by pointer and may rewrite it, so a drag has to pass the same variable on from one
// movement to the next.
struct ShapeDeleter {
    void operator()(CSkShape* s) const { CSkShapeRelease(s); }
};
using ShapePtr = std::unique_ptr<CSkShape, ShapeDeleter>;

// Negative sizes are passed through unchanged, which the bounds test relies on.
ShapePtr Rect(double x, double y, double w, double h)
{
    ShapePtr s(CSkShapeCreate(kCSkRect));
    CSkShapeSetRect(s.get(), CGRectMake(x, y, w, h));
    return s;
}

TEST(DrawShapes, CreationAndBounds)
{
    ShapePtr rr(CSkShapeCreate(kCSkRRect));
    float rx = 0, ry = 0;
    // Read before any radius is set, so these are the values a new round rectangle starts with.
    CSkShapeGetRRectRadii(rr.get(), &rx, &ry);
    EXPECT_EQ(rx, 16);
    EXPECT_EQ(ry, 16);
    EXPECT_EQ(CSkShapeSize(), 32u);

    // A line's bounds are standardized; a rectangle keeps what was set.
    ShapePtr line(CSkShapeCreate(kCSkLine));
    // The second point is the lower left one: the origin becomes the smaller of each coordinate,
    // (4, 8), and the size the differences, 6 and 12.
    CSkShapeSetLine(line.get(), {10, 20}, {4, 8});
    EXPECT_EQ(CSkShapeGetBounds(line.get()), CGRectMake(4, 8, 6, 12));
    ShapePtr r = Rect(10, 10, -5, -5);
    EXPECT_EQ(CSkShapeGetBounds(r.get()), CGRectMake(10, 10, -5, -5));

    // Moving a round rectangle keeps its radii; a line keeps its type.
    CSkShapeSetRRect(rr.get(), CGRectMake(0, 0, 40, 20), 5, 3);
    CSkShapeOffset(rr.get(), 2, -1);
    EXPECT_EQ(CSkShapeGetBounds(rr.get()), CGRectMake(2, -1, 40, 20));
    CSkShapeGetRRectRadii(rr.get(), &rx, &ry);
    EXPECT_EQ(rx, 5);
    EXPECT_EQ(ry, 3);
    // Turns the existing plain line into a fan. The move that follows must keep that type while
    // shifting both points by 1.
    CSkShapeSetFibLine(line.get(), {0, 0}, {10, 10}, nullptr, kCSkFibFan);
    CSkShapeOffset(line.get(), 1, 1);
    EXPECT_EQ(CSkShapeGetType(line.get()), kCSkFibFan);
    CGPoint a, b;
    CSkShapeGetLine(line.get(), &a, &b);
    EXPECT_EQ(a, (CGPoint{1, 1}));
    EXPECT_EQ(b, (CGPoint{11, 11}));
}

TEST(DrawShapes, WrongTypesChangeNothingAndSaySo)
{
    ShapePtr r = Rect(1, 2, 3, 4);
    // Recognisable start values: a refused call has to leave the caller's variables as they were.
    CGPoint a{7, 7}, b{8, 8};
    // All refused calls must run before the capture is read, since their messages are checked
    // together afterwards.
    testing::internal::CaptureStderr();
    CSkShapeGetLine(r.get(), &a, &b);
    float rx = -1, ry = -1;
    CSkShapeGetRRectRadii(r.get(), &rx, &ry);
    ShapePtr line(CSkShapeCreate(kCSkLine));
    CSkShapeSetBounds(line.get(), CGRectMake(0, 0, 9, 9));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, (CGPoint{7, 7}));
    EXPECT_EQ(rx, -1);
    // A new line has both points at the origin, so bounds of 9 by 9 would mean that the refused
    // call had written them.
    EXPECT_EQ(CSkShapeGetBounds(line.get()), CGRectMake(0, 0, 0, 0));
    EXPECT_NE(log.find("GetLinePoints: sh->shapeType is 2, should be 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CSkShapeGetRRectRadii: shapeType is 2, should be 100\n"), std::string::npos);
    EXPECT_NE(log.find("CSkShapeSetBounds: shapeType 1 not allowed\n"), std::string::npos);
}

TEST(DrawShapes, GrabberSquaresAreHalfOpenAndTheLowerNumberWins)
{
    ShapePtr r = Rect(0, 0, 4, 4);  // grabbers 1 at (0,0), 2 at (2,0), 4 at (0,2) overlap
    unsigned long index = 0;
    CGRect square;
    int count = 0;
    // The index carries the position between calls and must start at 0. The call that returns
    // false sets it back to 0, so the variable can be used for another pass.
    while (NextGrabberRect(r.get(), &index, &square))
        ++count;
    EXPECT_EQ(count, 8);
    EXPECT_EQ(index, 0u) << "the iterator starts over";
    const struct {
        CGPoint p;
        unsigned long grabber;
    } cases[] = {
        {{-3, -3}, 1}, {{2.9, 2.9}, 1},  // 1's square from -3 to 3, shared with 2, 4 and 5...
        {{3, 0}, 2},   {{4.9, -3}, 2},   {{5, 0}, 3},  {{-3, 3}, 4}, {{4, 4}, 5},
        {{6, 6.9}, 8}, {{4, 6.9}, 7}, {{7, 7}, 0},      {{4, -3.1}, 0},
    };
    // Squares reach 3 to each side, with the lower edge included and the upper one not. At (3, 0)
    // square 1 has just ended, so 2 answers, whose square spans x -1 to 5; at x 5 that one ends
    // too and 3 takes over. (4, 6.9) lies in both 7 and 8, and 7 wins.
    for (const auto& c : cases)
        EXPECT_EQ(FindGrabberHit(r.get(), c.p), c.grabber) << c.p.x << ", " << c.p.y;

    ShapePtr line(CSkShapeCreate(kCSkLine));
    CSkShapeSetLine(line.get(), {10, 10}, {50, 50});
    EXPECT_EQ(FindGrabberHit(line.get(), {50, 50}), 2u) << "grabber 2 is the second point";
    // The middle of a line has no grabber; 0 means none.
    EXPECT_EQ(FindGrabberHit(line.get(), {30, 30}), 0u);
}

TEST(DrawShapes, ResizingByEachGrabberWithCrossings)
{
    // The rectangle x 10, y 10, w 20, h 20 dragged by each grabber.
    const struct {
        // Numbers run from the lower left: 1 to 3 along the bottom, 4 and 5 at the sides, 6 to 8
        // along the top. Side grabbers move one edge, so 2 and 7 ignore x, and 4 and 5 ignore y.
        unsigned long grabber;
        CGPoint to;
        CGRect expected;
        // The number after the drag. A crossed edge swaps sides: 1 dragged to x 40 passes the
        // fixed right edge at 30, giving x 30 to 40, and becomes 3. When both edges are crossed
        // the number follows the height alone: 1 becomes 6, and 8 becomes 3.
        unsigned long after;
    } cases[] = {
        {1, {12, 14}, CGRectMake(12, 14, 18, 16), 1},
        {1, {40, 14}, CGRectMake(30, 14, 10, 16), 3},  // past the right edge
        {1, {40, 45}, CGRectMake(30, 30, 10, 15), 6},  // past both: the height's mirror stays
        {2, {99, 5}, CGRectMake(10, 5, 20, 25), 2},
        {2, {15, 35}, CGRectMake(10, 30, 20, 5), 7},
        {3, {4, 12}, CGRectMake(4, 12, 6, 18), 1},
        {3, {35, 33}, CGRectMake(10, 30, 25, 3), 8},
        {4, {35, 0}, CGRectMake(30, 10, 5, 20), 5},
        {5, {4, 0}, CGRectMake(4, 10, 6, 20), 4},
        {5, {33, 99}, CGRectMake(10, 10, 23, 20), 5},
        {6, {0, 0}, CGRectMake(0, 0, 30, 10), 1},
        {6, {35, 25}, CGRectMake(30, 10, 5, 15), 8},
        {7, {0, 2}, CGRectMake(10, 2, 20, 8), 2},
        {8, {0, 50}, CGRectMake(0, 10, 10, 40), 6},
        {8, {0, 0}, CGRectMake(0, 0, 10, 10), 3},
        {9, {0, 0}, CGRectMake(10, 10, 20, 20), 9},  // no such grabber
    };
    for (const auto& c : cases) {
        ShapePtr r = Rect(10, 10, 20, 20);
        // A copy, because the call rewrites the number and the failure messages still need the
        // original.
        unsigned long grabber = c.grabber;
        CSkShapeResize(r.get(), &grabber, c.to);
        EXPECT_EQ(CSkShapeGetBounds(r.get()), c.expected) << "grabber " << c.grabber;
        EXPECT_EQ(grabber, c.after) << "grabber " << c.grabber;
    }
    // The kept grabber number tracks the next movement: 5 dragged past x
    // becomes 4, which then moves the left edge.
    ShapePtr r = Rect(10, 10, 20, 20);
    unsigned long grabber = 5;
    CSkShapeResize(r.get(), &grabber, {4, 0});
    // The first movement left x 4 to 10, so moving the left edge gives 2 to 10, width 8. With the
    // number still 5 the right edge would move instead, giving 2 to 4.
    CSkShapeResize(r.get(), &grabber, {2, 0});
    EXPECT_EQ(CSkShapeGetBounds(r.get()), CGRectMake(2, 10, 8, 20));

    ShapePtr line(CSkShapeCreate(kCSkFibLines));
    CSkShapeSetFibLine(line.get(), {0, 0}, {10, 10}, nullptr, kCSkFibLines);
    // A line has no edges to cross: grabber 1 sets the first point to the target, and the study's
    // type survives both movements.
    grabber = 1;
    CSkShapeResize(line.get(), &grabber, {3, 4});
    grabber = 7;  // any other number moves the second point
    CSkShapeResize(line.get(), &grabber, {20, 30});
    CGPoint a, b;
    CSkShapeGetLine(line.get(), &a, &b);
    EXPECT_EQ(a, (CGPoint{3, 4}));
    EXPECT_EQ(b, (CGPoint{20, 30}));
    EXPECT_EQ(CSkShapeGetType(line.get()), kCSkFibLines);
}

}  // namespace
