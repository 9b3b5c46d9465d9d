// Drawing and hit testing of the drawing objects: lines, rectangles,
// round rectangles, ovals and the Fibonacci studies with their levels and
// labels, the selection grabbers, the half-transparent move preview, and
// the pixel-exact hit test in a one-pixel bitmap. Contexts are in the
// chart image's space (y upwards).
#pragma once

#include "charts/DrawObjects.h"
#include "toolbox/Drawing.h"

#include <string>

void RenderDrawObjList(toolbox::DrawContext* context, const DrawObjList* list, unsigned char grabbers);
void RenderDrawObj(toolbox::DrawContext* context, const CSkObject* obj, unsigned char grabbers);
void SetContextStateForDrawObject(toolbox::DrawContext* context, const CSkObject* obj);
void RenderSelectedDrawObjs(toolbox::DrawContext* context, const DrawObjList* list, float dx, float dy,
                            float alphaFactor);
// The front-most object at the image point, or null. The hit context is a
// 1 x 1 bitmap with alpha; `origin` is the image point that falls on its
// pixel (the point itself), `scale` the chart's zoom, so that a stroke is
// as wide as it shows. *grabber is set for a selected object whose
// enlarged bounds hold the point.
CSkObject* DrawObjListHitTesting(DrawObjList* list, toolbox::BitmapContext* hitContext, CGPoint origin,
                                 CGPoint point, unsigned long* grabber, float scale);

void DrawCGLine(toolbox::DrawContext* context, CGPoint a, CGPoint b);
void DrawOval(toolbox::DrawContext* context, CGRect rect, unsigned char fill);
void DrawRRect(toolbox::DrawContext* context, CGRect rect, float rx, float ry, unsigned char fill);
// Moves b 150 units further along x on the line through a and b; a
// vertical line (same x) leaves b where it is.
void ExtendPointOnLine(CGPoint a, CGPoint* b);
void DrawFibonacciCGArcs(toolbox::DrawContext* context, CGPoint p1, CGPoint p2, const CSkObject* obj);
void DrawFibonacciCGLine(toolbox::DrawContext* context, CGPoint p1, CGPoint p2, const CSkObject* obj);
void DrawFibonacciCGFan(toolbox::DrawContext* context, CGPoint p1, CGPoint p2, const CSkObject* obj);
void drawTextWithATSUI(long x, long y, const std::string& text, RGBColor colour, float size,
                       toolbox::DrawContext* context);
