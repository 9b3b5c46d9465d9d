// Small drawing primitives of the option windows (Max Pain, the option
// strategy window, the pay-off graph), over a context whose origin is at
// the bottom-left with y upwards, and the window-coordinate text boxes the
// graphs label themselves with.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Drawing.h"

#include <functional>
#include <string>

using CGContextRef = toolbox::DrawContext*;
using CGRect = toolbox::RectF;
using Rect = toolbox::Rect;

// A 16-bit colour as drawing components (each / 65535), with alpha.
toolbox::Color ColorFromRGB(const RGBColor& colour, float alpha);

// Fills rect with the colour at alpha; a NULL colour paints opaque black.
void CGPaintRect(CGContextRef context, const CGRect* rect, const RGBColor* colour, float alpha);
// One segment, square caps and bevel joins; a NULL colour strokes opaque black.
void CGDrawLine(CGContextRef context, float x1, float y1, float x2, float y2, const RGBColor* colour, float width,
                float alpha);
// The text as one line whose box has its bottom-left corner at (x, y) in
// window coordinates (origin top-left, y downwards); a NULL colour draws
// opaque black. A NULL or empty text draws nothing.
void CGDrawThemeTextBox(CGContextRef context, const char* text, UInt16 themeFont, short x, short y,
                        const RGBColor* colour, float alpha);
// value / high of the rectangle's height, truncated; 0 when high is 0.
short GetVPt(float value, float high, const Rect* r);

// Draws text in the context's fill colour into the box given in window
// coordinates (left, top, right, bottom) of a port as high as the context.
void DrawTextInWindowBox(CGContextRef context, const std::string& text, int16_t themeFont, const Rect& box);

// Every label the option graphs draw, with its box in window coordinates,
// reaches the observer when one is set (tests read the labels from it).
using OptionsTextObserver = std::function<void(const std::string& text, const Rect& box)>;
void SetOptionsTextObserver(OptionsTextObserver observer);
