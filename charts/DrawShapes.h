// The geometry of one drawing object: a line, a rectangle, the three
// Fibonacci studies, a round rectangle or an oval, with its selection
// grabbers (the small squares a selected object is reshaped by) and
// resizing by grabber. Coordinates are the chart image's (y upwards).
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Drawing.h"

class TScrollableView;

// Points and rectangles of the image, as the option graphs name them too.
using CGPoint = toolbox::Point;
using CGRect = toolbox::RectF;

inline CGRect CGRectMake(double x, double y, double w, double h)
{
    return {x, y, w, h};
}
// Non-negative width and height, the origin moved to match.
CGRect CGRectStandardize(CGRect r);
bool CGRectContainsPoint(const CGRect& r, CGPoint p);  // half-open on the far edges

enum : SInt32 {
    kCSkLine = 1,
    kCSkRect = 2,
    kCSkFibArcs = 3,
    kCSkFibLines = 4,
    kCSkFibFan = 5,
    kCSkRRect = 100,
    kCSkOval = 101,
};

bool IsValidShapeType(SInt32 type);
bool IsLineBasedShapeType(SInt32 type);  // 1, 3, 4 and 5

// The shape record, 32 bytes as graph documents store it.
struct CSkShape {
    SInt32 shapeType;
    UInt32 reserved;  // no operation reads it
    float geometry[4];  // line-based: x1, y1, x2, y2; else origin x, y, width, height
    float xRadius;
    float yRadius;
};
static_assert(sizeof(CSkShape) == 32);

CSkShape* CSkShapeCreate(int type);
void CSkShapeRelease(CSkShape* shape);
unsigned long CSkShapeSize();
int CSkShapeGetType(const CSkShape* shape);
void CSkShapeSetLine(CSkShape* shape, CGPoint a, CGPoint b);
void CSkShapeSetFibLine(CSkShape* shape, CGPoint a, CGPoint b, TScrollableView* view, int type);
void CSkShapeSetRect(CSkShape* shape, CGRect rect);
void CSkShapeSetOval(CSkShape* shape, CGRect rect);
void CSkShapeSetRRect(CSkShape* shape, CGRect rect, float xRadius, float yRadius);
void CSkShapeGetLine(const CSkShape* shape, CGPoint* a, CGPoint* b);
void CSkShapeGetRRectRadii(const CSkShape* shape, float* xRadius, float* yRadius);
CGRect CSkShapeGetBounds(const CSkShape* shape);
void CSkShapeSetBounds(CSkShape* shape, CGRect rect);
void CSkShapeOffset(CSkShape* shape, float dx, float dy);

// The grabbers, numbered from 1: start with index 0 and call until false.
bool NextGrabberRect(const CSkShape* shape, unsigned long* index, CGRect* rect);
// The first grabber whose square holds the point; 0 for none.
unsigned long FindGrabberHit(const CSkShape* shape, CGPoint point);
void DrawSelectionGrabbers(toolbox::DrawContext* context, const CSkShape* shape);
// Moves the dragged grabber to the point; dragging an edge across the
// opposite one changes the grabber to the mirrored one.
void CSkShapeResize(CSkShape* shape, unsigned long* grabber, CGPoint point);
void CSkShapeResizeWithAdjustment(CSkShape* shape, unsigned long* grabber, CGPoint point, CGPoint, float, float);
