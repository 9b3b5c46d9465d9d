// Drawing shapes: geometry, bounds, grabbers and resizing.
#include "charts/DrawShapes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns a negative extent into a positive one by moving the origin to the other edge, so the
// covered area stays the same: x 10 with width -4 becomes x 6 with width 4.
CGRect CGRectStandardize(CGRect r)
{
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

// Half-open test: the left and bottom edges count as inside, the right and top ones don't. A
// rectangle without width or height therefore holds no point, which is why DrawObjListHitTesting
// widens the bounds by half the line width first.
bool CGRectContainsPoint(const CGRect& in, CGPoint p)
{
    const CGRect r = CGRectStandardize(in);
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y &&
           p.y < r.y + r.height;
}

// The range test relies on the types from kCSkLine to kCSkFibFan having consecutive values; the
// round rectangle and the oval lie outside that run and are named singly.
bool IsValidShapeType(SInt32 type)
{
    return (type >= kCSkLine && type <= kCSkFibFan) || type == kCSkRRect || type == kCSkOval;
}

bool IsLineBasedShapeType(SInt32 type)
{
    return type == kCSkLine || type == kCSkFibArcs || type == kCSkFibLines || type == kCSkFibFan;
}

namespace {

// Together with IsLineBasedShapeType this decides how the four geometry numbers are read: as
// origin and size here, as two end points there. A type in neither group has no readable geometry.
bool IsRectBased(SInt32 type)
{
    return type == kCSkRect || type == kCSkRRect || type == kCSkOval;
}

void StoreRect(CSkShape* s, CGRect r)
{
    s->geometry[0] = r.x;
    s->geometry[1] = r.y;
    s->geometry[2] = r.width;
    s->geometry[3] = r.height;
}

// The points keep their order, since grabber 1 belongs to the first and grabber 2 to the second.
void StorePoints(CSkShape* s, CGPoint a, CGPoint b)
{
    s->geometry[0] = a.x;
    s->geometry[1] = a.y;
    s->geometry[2] = b.x;
    s->geometry[3] = b.y;
}

// A 6 by 6 square centred on the given point.
CGRect GrabberSquare(float gx, float gy)
{
    return CGRectMake(gx - 3, gy - 3, 6, 6);
}

}  // namespace

CSkShape* CSkShapeCreate(int type)
{
    auto* s = static_cast<CSkShape*>(std::calloc(1, sizeof(CSkShape)));
    if (!s)
        return nullptr;
    // An unknown type is kept as asked; every operation leaves it alone.
    s->shapeType = type;
    // Starting radii for a round rectangle; they hold until CSkShapeSetRRect replaces them.
    // Everything else starts at zero from calloc.
    if (type == kCSkRRect)
        s->xRadius = s->yRadius = 16;
    return s;
}

// Must stay paired with the calloc in CSkShapeCreate. Null is accepted, as free ignores it.
void CSkShapeRelease(CSkShape* shape)
{
    std::free(shape);
}

// A fixed number equal to kToolsShapeStructSize, not a sizeof.
unsigned long CSkShapeSize()
{
    return 32;
}

int CSkShapeGetType(const CSkShape* shape)
{
    return shape ? shape->shapeType : 0;
}

void CSkShapeSetLine(CSkShape* shape, CGPoint a, CGPoint b)
{
    if (!shape)
        return;
    shape->shapeType = kCSkLine;
    StorePoints(shape, a, b);
}

// The type is stored unchecked. It has to be a line-based one, or the two points would later be
// read as an origin and a size.
void CSkShapeSetFibLine(CSkShape* shape, CGPoint a, CGPoint b, TScrollableView*, int type)
{
    if (!shape)
        return;
    shape->shapeType = type;
    StorePoints(shape, a, b);
}

void CSkShapeSetRect(CSkShape* shape, CGRect rect)
{
    if (!shape)
        return;
    shape->shapeType = kCSkRect;
    StoreRect(shape, rect);
}

void CSkShapeSetOval(CSkShape* shape, CGRect rect)
{
    if (!shape)
        return;
    shape->shapeType = kCSkOval;
    StoreRect(shape, rect);
}

void CSkShapeSetRRect(CSkShape* shape, CGRect rect, float xRadius, float yRadius)
{
    if (!shape)
        return;
    shape->shapeType = kCSkRRect;
    StoreRect(shape, rect);
    shape->xRadius = xRadius;
    shape->yRadius = yRadius;
}

// On a null shape or one that isn't line-based, the outputs are left untouched, so a caller can't
// rely on them being set.
void CSkShapeGetLine(const CSkShape* shape, CGPoint* a, CGPoint* b)
{
    if (!shape)
        return;
    if (!IsLineBasedShapeType(shape->shapeType)) {
        std::fprintf(stderr, "GetLinePoints: sh->shapeType is %d, should be %d\n", int(shape->shapeType), 1);
        return;
    }
    if (a)
        *a = {shape->geometry[0], shape->geometry[1]};
    if (b)
        *b = {shape->geometry[2], shape->geometry[3]};
}

void CSkShapeGetRRectRadii(const CSkShape* shape, float* xRadius, float* yRadius)
{
    if (!shape)
        return;
    if (shape->shapeType != kCSkRRect) {
        std::fprintf(stderr, "CSkShapeGetRRectRadii: shapeType is %d, should be %d\n", int(shape->shapeType), 100);
        return;
    }
    if (xRadius)
        *xRadius = shape->xRadius;
    if (yRadius)
        *yRadius = shape->yRadius;
}

// For a line the end points may come in any order, so the result is standardized and loses the
// line's direction. A rectangle comes back as stored, even with a negative size.
CGRect CSkShapeGetBounds(const CSkShape* shape)
{
    if (!shape)
        return {};
    const float* g = shape->geometry;
    if (IsLineBasedShapeType(shape->shapeType))
        return CGRectStandardize(CGRectMake(g[0], g[1], g[2] - g[0], g[3] - g[1]));
    if (IsRectBased(shape->shapeType))
        return CGRectMake(g[0], g[1], g[2], g[3]);
    return {};
}

// Replaces only the geometry; the type and the radii stay. Line-based shapes are refused because a
// rectangle can't tell which end is which.
void CSkShapeSetBounds(CSkShape* shape, CGRect rect)
{
    if (!shape)
        return;
    if (!IsRectBased(shape->shapeType)) {
        std::fprintf(stderr, "CSkShapeSetBounds: shapeType %d not allowed\n", int(shape->shapeType));
        return;
    }
    StoreRect(shape, rect);
}

void CSkShapeOffset(CSkShape* shape, float dx, float dy)
{
    if (!shape)
        return;
    if (IsLineBasedShapeType(shape->shapeType)) {
        shape->geometry[0] += dx;
        shape->geometry[1] += dy;
        shape->geometry[2] += dx;
        shape->geometry[3] += dy;
    } else if (IsRectBased(shape->shapeType)) {
        CGRect r = CSkShapeGetBounds(shape);
        r.x += dx;
        r.y += dy;
        CSkShapeSetBounds(shape, r);
    }
}

// Steps through the grabbers: start with *index at 0 and call until it returns false, which also
// resets the index for another round. Indexes count from 1, leaving 0 free to mean no grabber.
bool NextGrabberRect(const CSkShape* shape, unsigned long* index, CGRect* rect)
{
    if (!shape || !index || !rect)
        return false;
    const unsigned long count = IsLineBasedShapeType(shape->shapeType) ? 2 : 8;
    const unsigned long n = *index + 1;
    if (n > count) {
        *index = 0;
        return false;
    }
    *index = n;
    if (count == 2) {
        const float* g = shape->geometry;
        *rect = n == 1 ? GrabberSquare(g[0], g[1]) : GrabberSquare(g[2], g[3]);
        return true;
    }
    // Column and row of each grabber in half widths and half heights, the centre left out. With
    // bounds 10, 20, 40, 30, grabber 5 is {2, 1}, so its centre is at 50, 35. The rules in
    // CSkShapeResize depend on this order.
    static const int kPlaces[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    const CGRect b = CSkShapeGetBounds(shape);
    *rect = GrabberSquare(b.x + float(kPlaces[n - 1][0]) * b.width / 2,
                          b.y + float(kPlaces[n - 1][1]) * b.height / 2);
    return true;
}

// Where the squares of a small shape overlap, the lowest index wins.
unsigned long FindGrabberHit(const CSkShape* shape, CGPoint point)
{
    unsigned long index = 0;
    CGRect r;
    while (NextGrabberRect(shape, &index, &r))
        if (point.x >= r.x && point.x < r.x + r.width && point.y >= r.y &&
            point.y < r.y + r.height)
            return index;
    return 0;
}

void DrawSelectionGrabbers(toolbox::DrawContext* context, const CSkShape* shape)
{
    if (!context || !shape)
        return;
    context->SaveGState();
    context->SetFillColor({0.9, 0.9, 0.9, 0.7});
    context->SetStrokeColor({0, 0, 0, 1});
    context->SetLineWidth(1);
    // The object's own dash pattern may still be set in the context, so it is cleared to give the
    // squares solid outlines.
    context->SetLineDash(0, {});
    unsigned long index = 0;
    CGRect r;
    while (NextGrabberRect(shape, &index, &r)) {
        context->StrokeRect(r);
        context->FillRect(r);
    }
    context->RestoreGState();
}

// The dragged edges follow the point while the opposite ones stay put. *grabber may change, so the
// caller has to pass the updated value on to the next step of the same drag.
void CSkShapeResize(CSkShape* shape, unsigned long* grabber, CGPoint p)
{
    if (!shape || !grabber)
        return;
    if (IsLineBasedShapeType(shape->shapeType)) {
        // Any value other than 1 moves the second end point.
        if (*grabber == 1) {
            shape->geometry[0] = p.x;
            shape->geometry[1] = p.y;
        } else {
            shape->geometry[2] = p.x;
            shape->geometry[3] = p.y;
        }
        return;
    }
    if (!IsRectBased(shape->shapeType) || *grabber < 1 || *grabber > 8)
        return;
    const CGRect b = CSkShapeGetBounds(shape);
    const float x = b.x, y = b.y, w = b.width, h = b.height;
    float nx = x, ny = y, nw = w, nh = h;
    // Per grabber: which edges follow the point, and the grabber that
    // mirrors it across a crossed vertical or horizontal edge.
    struct Rule {
        bool left, right, bottom, top;  // bottom: the edge at the smallest y
        unsigned long widthFlip, heightFlip;
    };
    static const Rule kRules[9] = {{},
                                   {true, false, true, false, 3, 6},
                                   {false, false, true, false, 0, 7},
                                   {false, true, true, false, 1, 8},
                                   {true, false, false, false, 5, 0},
                                   {false, true, false, false, 4, 0},
                                   {true, false, false, true, 8, 1},
                                   {false, false, false, true, 0, 2},
                                   {false, true, false, true, 6, 3}};
    const Rule& rule = kRules[*grabber];
    if (rule.left) {
        // Moving the left edge has to change the width by the same distance, to keep the right
        // edge in place. With x 10 and width 20, a point at 35 gives x 35 and width -5.
        nx = p.x;
        nw = w - (p.x - x);
    } else if (rule.right) {
        nw = p.x - x;
    }
    if (rule.bottom) {
        ny = p.y;
        nh = h - (p.y - y);
    } else if (rule.top) {
        nh = p.y - y;
    }
    unsigned long next = *grabber;
    // A negative width means the point has crossed the opposite edge, so the drag goes on with the
    // mirrored grabber, for example 4 becoming 5. A flip of 0 marks a grabber that doesn't move
    // that edge.
    if (nw < 0 && rule.widthFlip)
        next = rule.widthFlip;
    if (nh < 0 && rule.heightFlip)
        next = rule.heightFlip;  // both crossed: the height's mirror stays
    *grabber = next;
    // Standardizing comes last because the flips above need the signs. The x 35, width -5 case is
    // stored as x 30, width 5.
    CSkShapeSetBounds(shape, CGRectStandardize(CGRectMake(nx, ny, nw, nh)));
}

void CSkShapeResizeWithAdjustment(CSkShape* shape, unsigned long* grabber, CGPoint point, CGPoint, float, float)
{
    CSkShapeResize(shape, grabber, point);
}
