// Rendering and hit testing of the drawing objects.
#include "charts/DrawRendering.h"

#include "charts/DrawObjects.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cmath>

namespace {

// How far from the image anything is drawn: loaded objects stay within
// kMaxDrawCoordinate, but a study's extended legs may run much further.
// Lines are cut at this box, so that the dash stroker's steps stay larger
// than the coordinates' precision.
constexpr double kRenderLimit = 4.0 * kMaxDrawCoordinate;

// The part of the segment a-b inside the render box (Liang-Barsky); false
// when none is, or a point is no finite number.
bool ClipToRenderBox(CGPoint* a, CGPoint* b)
{
    if (!std::isfinite(a->x) || !std::isfinite(a->y) || !std::isfinite(b->x) || !std::isfinite(b->y))
        return false;
    const double dx = b->x - a->x, dy = b->y - a->y;
    double t0 = 0, t1 = 1;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a->x + kRenderLimit, kRenderLimit - a->x, a->y + kRenderLimit, kRenderLimit - a->y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const CGPoint from = *a;
    *a = {from.x + t0 * dx, from.y + t0 * dy};
    *b = {from.x + t1 * dx, from.y + t1 * dy};
    return true;
}

// A shape's bounds within the render box. A rectangle is cut at the box
// (its edges beyond it are far off the image); a round shape beyond it,
// or anything that is no finite number, is not drawn.
bool WithinRenderBox(CGRect* r, bool cut)
{
    const double x1 = r->x, y1 = r->y, x2 = r->x + r->width, y2 = r->y + r->height;
    for (double v : {x1, y1, x2, y2})
        if (!std::isfinite(v))
            return false;
    const auto inside = [](double v) { return std::fabs(v) <= kRenderLimit; };
    if (inside(x1) && inside(y1) && inside(x2) && inside(y2))
        return true;
    if (!cut)
        return false;
    const auto clamp = [](double v) { return std::clamp(v, -kRenderLimit, kRenderLimit); };
    *r = CGRectMake(clamp(x1), clamp(y1), clamp(x2) - clamp(x1), clamp(y2) - clamp(y1));
    return true;
}

// A coordinate as the text drawer's whole number; false when it is far
// off the image (or no number), where no label can be seen.
bool LabelCoordinate(float v, long* out)
{
    if (!std::isfinite(v) || std::fabs(v) > kRenderLimit)
        return false;
    *out = long(std::trunc(v));
    return true;
}

constexpr RGBColor mBlack = {255, 0, 0};  // practically black

toolbox::LineCap Cap(UInt8 cap)
{
    return cap == 1 ? toolbox::LineCap::Round : cap == 2 ? toolbox::LineCap::Square : toolbox::LineCap::Butt;
}

toolbox::LineJoin Join(UInt8 join)
{
    return join == 1 ? toolbox::LineJoin::Round : join == 2 ? toolbox::LineJoin::Bevel : toolbox::LineJoin::Miter;
}

// A is the point with the smaller y (the first when level), B the other.
void OrderStudyPoints(CGPoint p1, CGPoint p2, CGPoint* a, CGPoint* b)
{
    if (p2.y < p1.y) {
        *a = p2;
        *b = p1;
    } else {
        *a = p1;
        *b = p2;
    }
}

// The steps every study shares before its levels.
void BeginStudy(toolbox::DrawContext* c, CGPoint p1, CGPoint p2, const CSkObject* obj)
{
    c->SaveGState();
    c->SetLineWidth(2);
    if (obj && obj->tracking)
        DrawCGLine(c, p1, p2);
    c->SetLineDash(1, {5, 5});
    c->SetLineWidth(obj && obj->tracking ? 1.5 : 1.1);
}

void StudyLabel(toolbox::DrawContext* c, float x, float y, const char* text)
{
    long lx = 0, ly = 0;
    if (LabelCoordinate(x, &lx) && LabelCoordinate(y, &ly))
        drawTextWithATSUI(lx, ly, text, mBlack, 9, c);
}

}  // namespace

void SetContextStateForDrawObject(toolbox::DrawContext* c, const CSkObject* obj)
{
    if (!c || !obj)
        return;
    c->SetLineWidth(obj->lineWidth);
    c->SetLineCap(Cap(obj->lineCap));
    c->SetLineJoin(Join(obj->lineJoin));
    if (obj->lineStyle == kLineStyleDashed)
        c->SetLineDash(1, {obj->lineWidth + 4.0, obj->lineWidth + 4.0});
    else
        c->SetLineDash(0, {});
    c->SetStrokeColor(ToColor(obj->stroke));
    c->SetFillColor(ToColor(obj->fill));
}

void RenderDrawObjList(toolbox::DrawContext* c, const DrawObjList* list, unsigned char grabbers)
{
    if (!c || !list)
        return;
    for (const CSkObject* o = list->last; o; o = o->previous) {
        c->SaveGState();
        SetContextStateForDrawObject(c, o);
        RenderDrawObj(c, o, grabbers);
        c->RestoreGState();
    }
}

void RenderDrawObj(toolbox::DrawContext* c, const CSkObject* obj, unsigned char grabbers)
{
    if (!c || !obj || !obj->shape)
        return;
    const CSkShape* shape = obj->shape;
    const int type = shape->shapeType;
    if (IsLineBasedShapeType(type)) {
        CGPoint a, b;
        CSkShapeGetLine(shape, &a, &b);
        if (type == kCSkLine)
            DrawCGLine(c, a, b);
        else if (type == kCSkFibLines)
            DrawFibonacciCGLine(c, a, b, obj);
        else if (type == kCSkFibFan)
            DrawFibonacciCGFan(c, a, b, obj);
        else
            DrawFibonacciCGArcs(c, a, b, obj);
    } else if (IsValidShapeType(type)) {
        CGRect r = CSkShapeGetBounds(shape);
        if (!WithinRenderBox(&r, type == kCSkRect))
            return;
        const float x = r.x, y = r.y, w = r.width, h = r.height;
        const float half = obj->lineWidth / 2;
        const CGRect inner = CGRectMake(x + half, y + half, w - 2 * half, h - 2 * half);
        if (w == 0) {
            DrawCGLine(c, {x, y}, {x, y + h});
        } else if (h == 0) {
            DrawCGLine(c, {x, y}, {x + w, y});
        } else if (type == kCSkRRect) {
            if (obj->lineWidth > 0)
                DrawRRect(c, r, shape->xRadius, shape->yRadius, 0);
            if (obj->filled)
                DrawRRect(c, inner, shape->xRadius, shape->yRadius, 1);
        } else if (type == kCSkOval) {
            if (obj->lineWidth > 0)
                DrawOval(c, r, 0);
            if (obj->filled)
                DrawOval(c, inner, 1);
        } else {
            if (obj->lineWidth > 0)
                c->StrokeRect(r);
            if (obj->filled)
                c->FillRect(CGRectStandardize(inner));
        }
    }
    if (grabbers && obj->selected)
        DrawSelectionGrabbers(c, shape);
}

void RenderSelectedDrawObjs(toolbox::DrawContext* c, const DrawObjList* list, float dx, float dy, float alphaFactor)
{
    if (!c || !list)
        return;
    c->SaveGState();
    c->TranslateCTM(dx, dy);
    for (const CSkObject* o = list->last; o; o = o->previous) {
        if (!o->selected)
            continue;
        CSkObject faded = *o;  // the alphas change for the drawing only
        faded.stroke.alpha *= alphaFactor;
        faded.fill.alpha *= alphaFactor;
        c->SaveGState();
        SetContextStateForDrawObject(c, &faded);
        RenderDrawObj(c, &faded, 1);
        c->RestoreGState();
    }
    c->RestoreGState();
}

CSkObject* DrawObjListHitTesting(DrawObjList* list, toolbox::BitmapContext* hit, CGPoint origin, CGPoint point,
                                 unsigned long* grabber, float scale)
{
    if (!list)
        return nullptr;
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    if (hit) {
        hit->SaveGState();
        // The origin on the middle of the pixel, y upwards, at the chart's zoom.
        hit->TranslateCTM(0.5, 0.5);
        hit->ScaleCTM(scale, -scale);
        hit->TranslateCTM(-origin.x, -origin.y);
    }
    CSkObject* found = nullptr;
    for (CSkObject* o = list->first; o && !found; o = o->next) {
        const float h = o->lineWidth / 2;
        CGRect outer = GetDrawObjBounds(o);
        outer = CGRectMake(outer.x - h, outer.y - h, outer.width + 2 * h, outer.height + 2 * h);
        if (!CGRectContainsPoint(outer, point))
            continue;
        if (o->selected && grabber) {
            *grabber = FindGrabberHit(o->shape, point);
            if (*grabber) {
                found = o;
                break;
            }
        }
        const int type = GetDrawObjShapeType(o);
        const CGRect bounds = GetDrawObjBounds(o);
        if (type == kCSkRect ||
            (IsLineBasedShapeType(type) && (bounds.width == 0 || bounds.height == 0))) {
            found = o;
            break;
        }
        if (!hit)
            continue;
        hit->ClearRect(outer);
        hit->SaveGState();
        SetContextStateForDrawObject(hit, o);
        RenderDrawObj(hit, o, 1);
        hit->RestoreGState();
        if (hit->Pixel32At(0, 0) != 0)
            found = o;
    }
    if (hit)
        hit->RestoreGState();
    return found;
}

void DrawCGLine(toolbox::DrawContext* c, CGPoint a, CGPoint b)
{
    if (!c || !ClipToRenderBox(&a, &b))
        return;
    c->BeginPath();
    c->MoveToPoint(a.x, a.y);
    c->AddLineToPoint(b.x, b.y);
    c->StrokePath();
}

void DrawOval(toolbox::DrawContext* c, CGRect r, unsigned char fill)
{
    if (!c)
        return;
    r = CGRectStandardize(r);
    const double a = r.width / 2.0, b = r.height / 2.0;
    if (a < kMinDrawExtent || b < kMinDrawExtent || !std::isfinite(a) || !std::isfinite(b))
        return;  // nothing to see, and the stretch would be no finite number
    // The ellipse as a circle stretched along its longer axis; only the
    // path is stretched, never the line width.
    c->BeginPath();
    if (a < b) {
        c->AddArc(r.x + a, (r.y + b) / (b / a), a, 0, 2 * M_PI, false);
        c->TransformPath(1, b / a, 0, 0);
    } else {
        c->AddArc((r.x + a) / (a / b), r.y + b, b, 0, 2 * M_PI, false);
        c->TransformPath(a / b, 1, 0, 0);
    }
    c->ClosePath();
    c->DrawPath(fill ? toolbox::PathDrawingMode::Fill : toolbox::PathDrawingMode::Stroke);
}

void DrawRRect(toolbox::DrawContext* c, CGRect r, float rx, float ry, unsigned char fill)
{
    if (!c)
        return;
    r = CGRectStandardize(r);
    const float w = r.width, h = r.height;
    // A radius below a pixel's thousandth is a square corner: dividing by
    // it would make no finite geometry.
    if (!(rx >= kMinDrawExtent) || !(ry >= kMinDrawExtent)) {
        if (fill)
            c->FillRect(r);
        else
            c->StrokeRect(r);
        return;
    }
    float fw = w / rx, fh = h / ry;
    if (fw < 2) {
        rx = w / 2;
        fw = 2;
    }
    if (fh < 2) {
        ry = h / 2;
        fh = 2;
    }
    if (rx <= 0 || ry <= 0)
        return;  // an empty rectangle
    // Corners of radius 1 in a space of one radius a unit, then put in place.
    c->BeginPath();
    c->MoveToPoint(fw, fh / 2);
    c->AddArcToPoint(fw, fh, fw / 2, fh, 1);
    c->AddArcToPoint(0, fh, 0, fh / 2, 1);
    c->AddArcToPoint(0, 0, fw / 2, 0, 1);
    c->AddArcToPoint(fw, 0, fw, fh / 2, 1);
    c->ClosePath();
    c->TransformPath(rx, ry, r.x, r.y);
    c->DrawPath(fill ? toolbox::PathDrawingMode::Fill : toolbox::PathDrawingMode::Stroke);
}

void ExtendPointOnLine(CGPoint a, CGPoint* b)
{
    if (!b || a.x == b->x)
        return;  // a vertical leg: no slope to follow
    const float m = (a.y - b->y) / (a.x - b->x);
    b->x = b->x + 150;
    b->y = b->x * m + (a.y - m * a.x);
}

void DrawFibonacciCGLine(toolbox::DrawContext* c, CGPoint p1, CGPoint p2, const CSkObject* obj)
{
    if (!c)
        return;
    CGPoint a, b;
    OrderStudyPoints(p1, p2, &a, &b);
    const float height = b.y - a.y;
    BeginStudy(c, p1, p2, obj);
    static const struct {
        float percent;
        const char* label;
    } kLevels[] = {{0, "0%"}, {23.6f, "23.6%"}, {38.2f, "38.2%"}, {50, "50%"}, {61.8f, "61.8%"}, {100, "100%"}};
    for (const auto& level : kLevels) {
        const float y = a.y + height * level.percent / 100;
        DrawCGLine(c, {a.x, y}, {b.x, y});
        StudyLabel(c, a.x - 20, y - 4, level.label);
    }
    c->RestoreGState();
}

void DrawFibonacciCGFan(toolbox::DrawContext* c, CGPoint p1, CGPoint p2, const CSkObject* obj)
{
    if (!c)
        return;
    CGPoint a, b;
    OrderStudyPoints(p1, p2, &a, &b);
    const float height = b.y - a.y;
    BeginStudy(c, p1, p2, obj);
    static const struct {
        float percent;
        const char* label;
    } kLevels[] = {{38.2f, "38.2%"}, {50, "50%"}, {61.8f, "61.8%"}};
    for (const auto& level : kLevels) {
        CGPoint t{b.x, b.y - height * level.percent / 100};
        ExtendPointOnLine(a, &t);
        DrawCGLine(c, a, t);
        StudyLabel(c, t.x - 20, t.y - 4, level.label);
    }
    c->RestoreGState();
}

void DrawFibonacciCGArcs(toolbox::DrawContext* c, CGPoint p1, CGPoint p2, const CSkObject* obj)
{
    if (!c)
        return;
    CGPoint a, b;
    OrderStudyPoints(p1, p2, &a, &b);
    const float height = b.y - a.y;
    BeginStudy(c, p1, p2, obj);
    c->BeginPath();
    for (float percent : {38.2f, 50.0f, 61.8f})
        c->AddArc(b.x, b.y, height * percent / 100, 0, 3.14159, true);
    c->ClosePath();
    c->StrokePath();
    c->RestoreGState();
}

void drawTextWithATSUI(long x, long y, const std::string& text, RGBColor colour, float size,
                       toolbox::DrawContext* c)
{
    if (!c || text.empty())
        return;
    c->SaveGState();
    c->SetFillColor({colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1});
    const toolbox::Font font{"Lucida Grande", std::trunc(size), toolbox::condense};
    toolbox::DrawTextLine(*c, text, font, {double(x), double(y)});
    c->RestoreGState();
}
