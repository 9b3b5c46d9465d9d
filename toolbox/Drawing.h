// Drawing: a context with a graphics state (colours with alpha, line width
// and dash, caps and joins, clipping, transform), paths, rectangles, ovals,
// arcs and images, over a bitmap of 32-bit pixels or over a painter the
// toolbox's own views own.
//
// A context starts with its origin at the top-left and y downwards, like a
// window; a caller that asks for Origin::BottomLeft gets image space, with
// the origin at the bottom-left and y upwards. Text and images are always
// drawn upright on the device, whichever way y points.
#pragma once

#include "toolbox/Status.h"
#include "toolbox/Windows.h"  // Rect: whole-pixel boxes, top/left/bottom/right

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace toolbox {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// A rectangle in user space: origin and size, fractional.
struct RectF {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const RectF&) const = default;
};

// Components 0..1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
};

// The whole-pixel box as a fractional rectangle.
inline RectF ToRectF(const Rect& r)
{
    return {double(r.left), double(r.top), double(r.width()), double(r.height())};
}

enum class Origin { TopLeft, BottomLeft };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class PathDrawingMode { Fill, EvenOddFill, Stroke, FillStroke };

// A decoded picture (PNG, GIF, ...). Cheap to copy; the pixels are shared.
class Image {
public:
    Image();
    ~Image();
    Image(const Image&);
    Image& operator=(const Image&);

    static Image FromFile(const std::string& path);
    static Image FromData(const void* bytes, size_t size);

    bool IsNull() const;
    int Width() const;
    int Height() const;

    struct Data;
    std::shared_ptr<Data> fData;
};

class BitmapContext;

class DrawContext {
public:
    virtual ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    // The size of the drawing area in device pixels.
    int Width() const;
    int Height() const;

    // Graphics state: everything below except the current path.
    void SaveGState();
    void RestoreGState();  // an unbalanced restore is ignored

    void SetFillColor(const Color& color);
    void SetStrokeColor(const Color& color);
    Color FillColor() const;
    Color StrokeColor() const;
    // Multiplies every colour's alpha (0..1).
    void SetAlpha(double alpha);
    double Alpha() const;
    // Width 0 is the thinnest line the device can show.
    void SetLineWidth(double width);
    double LineWidth() const;
    // Dash lengths in user units, alternately on and off; empty for solid.
    void SetLineDash(double phase, const std::vector<double>& lengths);
    void SetLineCap(LineCap cap);
    void SetLineJoin(LineJoin join);
    // Miter joins longer than this many line widths (measured across the
    // corner) are drawn bevelled; 10 to start with.
    void SetMiterLimit(double limit);
    double MiterLimit() const;
    void SetShouldAntialias(bool antialias);

    // Transform of user space, applied before the existing one.
    void TranslateCTM(double dx, double dy);
    void ScaleCTM(double sx, double sy);
    void RotateCTM(double radians);
    // A user-space point in device pixels (top-left origin, y down).
    Point UserToDevice(Point p) const;

    // The current path, in user space; it is consumed by drawing with it
    // or clipping to it.
    void BeginPath();
    void MoveToPoint(double x, double y);
    void AddLineToPoint(double x, double y);
    void AddCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void AddRect(const RectF& rect);
    void AddEllipseInRect(const RectF& rect);
    // Angles in radians from the positive x axis towards the positive y
    // axis of user space; `clockwise` runs the other way.
    void AddArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise);
    // A tangent arc: a line from the current point towards (x1, y1), then
    // the arc of the radius that touches both the line from the current
    // point to (x1, y1) and the line from (x1, y1) to (x2, y2). Without a
    // current point it starts at (x1, y1).
    void AddArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void ClosePath();
    // The path is kept in the user space it is drawn in, whatever the
    // transform when it was built: a shape built in a unit space is mapped
    // into place with this (x' = x * sx + tx, y' = y * sy + ty).
    void TransformPath(double sx, double sy, double tx, double ty);
    bool IsPathEmpty() const;
    void DrawPath(PathDrawingMode mode);
    void FillPath() { DrawPath(PathDrawingMode::Fill); }
    void StrokePath() { DrawPath(PathDrawingMode::Stroke); }

    // Shapes that leave the current path alone.
    void FillRect(const RectF& rect);
    void StrokeRect(const RectF& rect);
    void FillEllipseInRect(const RectF& rect);
    void StrokeEllipseInRect(const RectF& rect);
    void StrokeLine(Point from, Point to);
    // Makes the rectangle transparent, whatever the state's colours and
    // alpha (black in a bitmap without alpha).
    void ClearRect(const RectF& rect);

    // Narrows the clip; SaveGState/RestoreGState bring a wider one back.
    void ClipToRect(const RectF& rect);
    void ClipToPath();

    // Images drawn upright into `rect`, scaled to fill it.
    void DrawImage(const RectF& rect, const Image& image);
    void DrawBitmap(const RectF& rect, const BitmapContext& bitmap);
    // The bitmap's pixels in `source` (its rows from the top) into `rect`,
    // pixel for pixel when the sizes agree.
    void DrawBitmapPart(const RectF& rect, const BitmapContext& bitmap, const Rect& source);

    // Collects the bounds of what is drawn from here on, so that a view
    // showing the context can show again only what changed.
    void BeginTouchTracking();
    // The device pixels (row 0 at the top) that what was drawn since
    // BeginTouchTracking may have changed, a little wider than the strokes;
    // empty when nothing was drawn, the whole area after drawing the
    // context could not follow (text, a platform painter). Ends the tracking.
    Rect EndTouchTracking();

    struct Impl;
    // For the toolbox's text and views only: the QPainter behind the context.
    void* PlatformPainter() const;

    // For the toolbox's own views: a context over a painter (a QPainter*)
    // they own and keep active while the context lives.
    static std::unique_ptr<DrawContext> OnPainter(void* qpainter, int width, int height,
                                                  Origin origin = Origin::TopLeft);

protected:
    explicit DrawContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> fImpl;
};

// How a bitmap keeps its pixels: red, green and blue with the first byte
// unused (no alpha), or with alpha in the first byte and the colours
// premultiplied by it (a transparent pixel is 0, whatever its colour); or
// in 16 bits (5, 6 and 5 of red, green and blue: half the memory of a large
// offscreen image).
enum class PixelFormat { RGB, PremultipliedARGB, RGB16 };

// A bitmap of 32-bit pixels, 8 bits a component, red, green and blue with
// the first byte of each pixel unused (no alpha) unless it is asked to
// keep alpha or 16 bits, whose components PixelAt widens to 8 bits. Starts
// all black (all transparent with alpha).
class BitmapContext : public DrawContext {
public:
    BitmapContext(int width, int height, Origin origin = Origin::TopLeft, PixelFormat format = PixelFormat::RGB);
    ~BitmapContext() override;

    bool IsValid() const;  // false when the pixels could not be allocated

    // The pixel under the user-space point (x, y) of the starting
    // transform: 0xRRGGBB. 0 outside the bitmap.
    uint32_t PixelAt(int x, int y) const;
    // The pixel in memory order: row 0 is the top row.
    uint32_t PixelAtRow(int x, int row) const;
    Color ColorAt(int x, int y) const;
    // The whole 32-bit pixel, 0xAARRGGBB (alpha 0xFF without alpha).
    uint32_t Pixel32At(int x, int y) const;

    PixelFormat Format() const;
    // Row 0 first, 4 bytes a pixel, no padding; null for a 16-bit bitmap.
    const uint32_t* Pixels() const;
    size_t RowBytes() const;

    // Writes the bitmap as a PNG file (for screenshots of failing tests).
    OSStatus WritePNG(const std::string& path) const;
};

}  // namespace toolbox
