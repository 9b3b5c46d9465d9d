// The shared drawing primitives of the option windows.
#include "options/QuartzPrimitives.h"

#include "toolbox/Text.h"

#include <cmath>

namespace {

// Paints fills, lines and one-line labels on a drawing context whose y runs upwards, while the
// labels' boxes are given with y downwards. A label drawn at a point is measured first, turned
// into a window box and passed on to the box routine, which tells the observer, flips the box and
// draws. Fills, lines and point labels set their colours between a save and a restore of the
// context's state, so nothing leaks into the caller's drawing.
OptionsTextObserver& TextObserver()
{
    static OptionsTextObserver sObserver;
    return sObserver;
}

}  // namespace

void SetOptionsTextObserver(OptionsTextObserver observer)
{
    TextObserver() = std::move(observer);
}

toolbox::Color ColorFromRGB(const RGBColor& colour, float alpha)
{
    return {colour.red / 65535.0f, colour.green / 65535.0f, colour.blue / 65535.0f, alpha};
}

void CGPaintRect(CGContextRef context, const CGRect* rect, const RGBColor* colour, float alpha)
{
    if (!context || !rect)
        return;
    context->SaveGState();
    context->SetFillColor(colour ? ColorFromRGB(*colour, alpha) : toolbox::Color{0, 0, 0, 1});
    context->FillRect(*rect);
    context->RestoreGState();
}

void CGDrawLine(CGContextRef context, float x1, float y1, float x2, float y2, const RGBColor* colour, float width,
                float alpha)
{
    if (!context)
        return;
    context->SaveGState();
    context->SetStrokeColor(colour ? ColorFromRGB(*colour, alpha) : toolbox::Color{0, 0, 0, 1});
    context->SetLineWidth(width);
    context->SetLineCap(toolbox::LineCap::Square);
    context->SetLineJoin(toolbox::LineJoin::Bevel);
    context->BeginPath();
    context->MoveToPoint(x1, y1);
    context->AddLineToPoint(x2, y2);
    context->StrokePath();
    context->RestoreGState();
}

void DrawTextInWindowBox(CGContextRef context, const std::string& text, int16_t themeFont, const Rect& box)
{
    if (!context || text.empty())
        return;
    if (TextObserver())
        TextObserver()(text, box);
    // The context's y runs upwards from the port's bottom.
    const double portHeight = context->Height();
    // The flipped box starts at its bottom edge: with a port 200 high, a box from top 30 to bottom
    // 50 gets y 150 and height 20.
    const toolbox::RectF r{double(box.left), portHeight - box.bottom, double(box.width()), double(box.height())};
    toolbox::DrawThemeTextBox(*context, text, themeFont, r, toolbox::teFlushDefault, false);
}

void CGDrawThemeTextBox(CGContextRef context, const char* text, UInt16 themeFont, short x, short y,
                        const RGBColor* colour, float alpha)
{
    if (!context || !text || !text[0])
        return;
    const toolbox::Font font = toolbox::ThemeFont(int16_t(themeFont));
    const int width = int(std::ceil(toolbox::MeasureTextWidth(text, font)));
    const int height = int(std::ceil(toolbox::GetFontMetrics(font).LineHeight()));
    context->SaveGState();
    context->SetFillColor(colour ? ColorFromRGB(*colour, alpha) : toolbox::Color{0, 0, 0, 1});
    // The order is top, left, bottom, right: for y 50 and a line height of 12 the box runs from 37
    // to 50, one unit more than the text needs.
    const Rect box{int16_t(y - height - 1), x, y, int16_t(x + width + 1)};
    DrawTextInWindowBox(context, text, int16_t(themeFont), box);
    context->RestoreGState();
}

short GetVPt(float value, float high, const Rect* r)
{
    if (high == 0 || !r)
        return 0;
    // For example 25 of 100 in a rectangle 80 high gives 20.
    const float v = value / high * float(r->bottom - r->top);
    // A NaN gets past the test for zero, and converting it to short would be undefined.
    if (!std::isfinite(v))
        return 0;
    return short(v);
}
