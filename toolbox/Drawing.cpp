// Drawing contexts on QPainter; bitmaps on QImage::Format_RGB32.
#include "toolbox/Drawing.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace toolbox {

// ---- Image ------------------------------------------------------------------

struct Image::Data {
    QImage image;
};

Image::Image() = default;
Image::~Image() = default;
Image::Image(const Image&) = default;
Image& Image::operator=(const Image&) = default;

Image Image::FromFile(const std::string& path)
{
    Image result;
    QImage image;
    if (image.load(QString::fromStdString(path)))
        result.fData = std::make_shared<Data>(Data{std::move(image)});
    return result;
}

Image Image::FromData(const void* bytes, size_t size)
{
    Image result;
    QImage image;
    if (bytes && size > 0 && image.loadFromData(static_cast<const uchar*>(bytes), int(size)))
        result.fData = std::make_shared<Data>(Data{std::move(image)});
    return result;
}

bool Image::IsNull() const
{
    return !fData || fData->image.isNull();
}

int Image::Width() const
{
    return IsNull() ? 0 : fData->image.width();
}

int Image::Height() const
{
    return IsNull() ? 0 : fData->image.height();
}

// ---- DrawContext ------------------------------------------------------------

namespace {

// A chart saves and restores around every segment it strokes, and the
// painter's own save and restore (a copy of its whole state, then all of it
// set again) were a good part of a tick: the state is ours, the painter's
// transform and antialiasing follow it, and the painter is saved only where
// a clip needs it (its clip cannot be narrowed and widened back otherwise).
// The painter takes the transform only when something is drawn: a chart
// moves into a band and back around every segment, and the raster engine
// recomputes its whole state at each transform it is given.
struct GState {
    Color fill{0, 0, 0, 1};
    Color stroke{0, 0, 0, 1};
    double alpha = 1;
    double lineWidth = 1;
    double dashPhase = 0;
    std::vector<double> dash;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    double miterLimit = 10;
    QTransform ctm;               // the transform of this state; the painter takes it when it draws
    bool antialias = true;
    bool painterSaved = false;    // this level saved the painter before clipping
};

// The last few values made for keys, newest replacing the oldest.
template <class Key, class Value>
class KeptObjects {
public:
    template <class Same, class Make>
    const Value& Get(const Key& key, Same&& same, Make&& make)
    {
        for (const auto& [k, v] : fKept)
            if (same(k, key))
                return v;
        if (fKept.size() < kKept) {
            fKept.emplace_back(key, make());
            return fKept.back().second;
        }
        auto& slot = fKept[fNext];
        fNext = (fNext + 1) % kKept;
        slot = {key, make()};
        return slot.second;
    }

private:
    static constexpr size_t kKept = 8;
    std::vector<std::pair<Key, Value>> fKept;
    size_t fNext = 0;
};

bool SamePen(const GState& a, const GState& b)
{
    return a.stroke == b.stroke && a.lineWidth == b.lineWidth && a.cap == b.cap && a.join == b.join &&
           a.miterLimit == b.miterLimit && a.dashPhase == b.dashPhase && a.dash == b.dash;
}

QColor ToQColor(const Color& c)
{
    auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(clamp(c.red)), float(clamp(c.green)), float(clamp(c.blue)), float(clamp(c.alpha)));
}

QRectF ToQRect(const RectF& r)
{
    return QRectF(r.x, r.y, r.width, r.height);
}

}  // namespace

struct DrawContext::Impl {
    QPainter* painter = nullptr;  // null: every drawing call is ignored
    std::unique_ptr<QImage> image;
    std::unique_ptr<QPainter> ownedPainter;
    int width = 0;
    int height = 0;
    Origin origin = Origin::TopLeft;
    GState state;
    std::vector<GState> stack;

    // The current path. A lone segment (a move and one line, what a chart
    // layer strokes a tick) is kept as its two points and drawn as a line;
    // anything more is built as a QPainterPath.
    QPainterPath path;
    QPointF segment[2];
    int segmentPoints = 0;    // 0, 1 (a move) or 2 (a move and a line)
    bool complexPath = false; // the path is in `path`

    // The pens and brushes of the last few strokes and fills: a chart tick
    // strokes each of its bands' lines in its own colour, every tick the same.
    KeptObjects<GState, QPen> pens;
    KeptObjects<Color, QBrush> brushes;

    bool deviceClip = false;  // the painter is clipped to the bitmap (ClipToDevice)

    // Touch tracking: the device bounds of what was drawn since it began.
    bool tracking = false;
    QRectF touched;

    // A user-space rectangle is drawn into, with `pad` user units around it
    // (a pen's reach); antialiasing reaches a pixel further.
    void Touch(const QRectF& rect, double pad)
    {
        if (!tracking)
            return;
        const QRectF r = state.ctm.mapRect(rect.normalized().adjusted(-pad, -pad, pad, pad));
        touched = touched.isNull() ? r : touched.united(r);
    }
    // The pen's reach around a stroked shape: half its width, as far as a
    // miter join may point out.
    double StrokePad() const
    {
        const double width = state.lineWidth > 0 ? state.lineWidth : 1;
        return width / 2 * std::max(state.miterLimit, 1.5);
    }
    void TouchAll()
    {
        if (tracking)
            touched = QRectF(0, 0, width, height);
    }

    void SetUp()
    {
        if (!painter)
            return;
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setRenderHint(QPainter::TextAntialiasing, true);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (origin == Origin::BottomLeft) {
            painter->translate(0, height);
            painter->scale(1, -1);
        }
        state.ctm = painter->transform();
    }

    // The path as a QPainterPath from here on.
    QPainterPath& FullPath()
    {
        if (!complexPath) {
            path = QPainterPath();
            if (segmentPoints >= 1)
                path.moveTo(segment[0]);
            if (segmentPoints == 2)
                path.lineTo(segment[1]);
            complexPath = true;
        }
        return path;
    }

    void ClearPath()
    {
        if (complexPath)
            path = QPainterPath();
        complexPath = false;
        segmentPoints = 0;
    }

    // The painter in this state's transform, before it draws or clips.
    void Sync()
    {
        if (!(painter->transform() == state.ctm))
            painter->setTransform(state.ctm);
    }

    // A bitmap's painter without a clip strokes a hairline or a one-pixel
    // line (every band's indicator lines, candle wicks, bar outlines)
    // through its device clip, pixel by pixel, and hands a steep line's or
    // a tall outline's pixels to other threads; clipped to the bitmap it
    // clips the line as it strokes it and writes the pixels straight. The
    // pixels are the same for those lines, and for straight fills, not for
    // thinner ones: the clip is set for those strokes only, and taken away
    // before anything else is drawn or clipped.
    void ClipToDevice(bool wanted)
    {
        if (wanted && !deviceClip) {
            if (!image || painter->hasClipping())
                return;  // a clip of the context's own
            painter->resetTransform();
            painter->setClipRect(QRect(0, 0, width, height));
            painter->setTransform(state.ctm);
            deviceClip = true;
        } else if (!wanted && deviceClip) {
            painter->setClipping(false);
            deviceClip = false;
        }
    }

    bool OnePixelPen() const { return state.lineWidth == 0 || state.lineWidth == 1; }

    // Saves the painter once in this state, before its clip narrows.
    void SaveForClip()
    {
        ClipToDevice(false);
        Sync();
        if (!stack.empty() && !state.painterSaved) {
            painter->save();
            state.painterSaved = true;
        }
    }

    const QPen& CurrentPen()
    {
        return pens.Get(state, SamePen, [this] { return MakePen(); });
    }

    const QBrush& CurrentBrush()
    {
        return brushes.Get(
            state.fill, [](const Color& a, const Color& b) { return a == b; },
            [this] { return QBrush(ToQColor(state.fill)); });
    }

    QPen MakePen() const
    {
        QPen pen(ToQColor(state.stroke));
        pen.setWidthF(state.lineWidth);
        pen.setCapStyle(state.cap == LineCap::Round    ? Qt::RoundCap
                        : state.cap == LineCap::Square ? Qt::SquareCap
                                                       : Qt::FlatCap);
        // Qt's SVG miter bevels a corner past the limit, as a miter limit
        // should; its plain miter clips the point instead.
        pen.setJoinStyle(state.join == LineJoin::Round   ? Qt::RoundJoin
                         : state.join == LineJoin::Bevel ? Qt::BevelJoin
                                                         : Qt::SvgMiterJoin);
        pen.setMiterLimit(state.miterLimit);
        if (!state.dash.empty()) {
            // Qt measures dashes in line widths, counting a line thinner
            // than a pixel as one pixel wide; ours are in user units.
            const double unit = std::max(state.lineWidth, 1.0);
            QList<qreal> pattern;
            for (double d : state.dash)
                pattern.append(std::max(d, 0.0) / unit);
            if (pattern.size() % 2)
                pattern += pattern;  // an odd list repeats to make on/off pairs
            pen.setDashPattern(pattern);
            pen.setDashOffset(state.dashPhase / unit);
        }
        return pen;
    }

    void Prepare(bool fill, bool stroke)
    {
        static const QPen sNoPen(Qt::NoPen);
        static const QBrush sNoBrush(Qt::NoBrush);
        Sync();
        // The painter passes over a pen, brush or opacity equal to its own.
        painter->setOpacity(std::clamp(state.alpha, 0.0, 1.0));
        painter->setPen(stroke ? CurrentPen() : sNoPen);
        painter->setBrush(fill ? CurrentBrush() : sNoBrush);
    }

    // Runs `draw` in a space where `rect` shows upright on the device,
    // for images and text in a context whose y axis points up.
    template <class F>
    void Upright(const QRectF& rect, F&& draw)
    {
        painter->save();
        if (painter->transform().determinant() < 0) {  // a mirrored space: y up, however rotated
            painter->translate(0, 2 * rect.y() + rect.height());
            painter->scale(1, -1);
        }
        draw();
        painter->restore();
    }

    void DrawQImage(const QRectF& target, const QImage& picture)
    {
        if (!painter)
            return;
        Touch(target, 0);
        ClipToDevice(false);
        Sync();
        painter->setOpacity(std::clamp(state.alpha, 0.0, 1.0));
        Upright(target, [&] { painter->drawImage(target, picture); });
    }
};

DrawContext::DrawContext(std::unique_ptr<Impl> impl) : fImpl(std::move(impl))
{
    fImpl->SetUp();
}

DrawContext::~DrawContext()
{
    if (fImpl->ownedPainter)
        fImpl->ownedPainter->end();
}

std::unique_ptr<DrawContext> DrawContext::OnPainter(void* qpainter, int width, int height, Origin origin)
{
    auto impl = std::make_unique<Impl>();
    impl->painter = static_cast<QPainter*>(qpainter);
    impl->width = width;
    impl->height = height;
    impl->origin = origin;
    return std::unique_ptr<DrawContext>(new DrawContext(std::move(impl)));
}

void DrawContext::BeginTouchTracking()
{
    fImpl->tracking = true;
    fImpl->touched = QRectF();
}

Rect DrawContext::EndTouchTracking()
{
    Impl& d = *fImpl;
    const bool was = d.tracking;
    d.tracking = false;
    if (!was || d.touched.isNull())
        return {};
    // A pixel more on every side for antialiasing and rounding.
    const QRect r = d.touched.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(QRect(0, 0, d.width, d.height));
    if (r.isEmpty())
        return {};
    return Rect{int16_t(r.top()), int16_t(r.left()), int16_t(r.top() + r.height()), int16_t(r.left() + r.width())};
}

void* DrawContext::PlatformPainter() const
{
    fImpl->TouchAll();  // what is drawn through it cannot be followed
    if (fImpl->painter) {
        fImpl->ClipToDevice(false);
        fImpl->Sync();  // text and views draw in the context's user space
    }
    return fImpl->painter;
}

int DrawContext::Width() const
{
    return fImpl->width;
}

int DrawContext::Height() const
{
    return fImpl->height;
}

void DrawContext::SaveGState()
{
    fImpl->stack.push_back(fImpl->state);
    fImpl->state.painterSaved = false;
}

void DrawContext::RestoreGState()
{
    Impl& d = *fImpl;
    if (d.stack.empty())
        return;
    const bool painterSaved = d.state.painterSaved;
    const bool antialias = d.state.antialias;
    d.state = std::move(d.stack.back());
    d.stack.pop_back();
    if (!d.painter)
        return;
    if (painterSaved)
        d.painter->restore();  // the clip of the save; the transform follows at the next drawing
    if (painterSaved || antialias != d.state.antialias)
        d.painter->setRenderHint(QPainter::Antialiasing, d.state.antialias);
}

void DrawContext::SetFillColor(const Color& color)
{
    fImpl->state.fill = color;
}

void DrawContext::SetStrokeColor(const Color& color)
{
    fImpl->state.stroke = color;
}

Color DrawContext::FillColor() const
{
    return fImpl->state.fill;
}

Color DrawContext::StrokeColor() const
{
    return fImpl->state.stroke;
}

void DrawContext::SetAlpha(double alpha)
{
    fImpl->state.alpha = alpha;
}

double DrawContext::Alpha() const
{
    return fImpl->state.alpha;
}

void DrawContext::SetLineWidth(double width)
{
    fImpl->state.lineWidth = std::max(width, 0.0);
}

double DrawContext::LineWidth() const
{
    return fImpl->state.lineWidth;
}

void DrawContext::SetLineDash(double phase, const std::vector<double>& lengths)
{
    fImpl->state.dashPhase = phase;
    fImpl->state.dash = lengths;
    // A pattern of nothing but zeros would draw nothing forever: solid.
    if (std::all_of(lengths.begin(), lengths.end(), [](double d) { return d <= 0; }))
        fImpl->state.dash.clear();
}

void DrawContext::SetLineCap(LineCap cap)
{
    fImpl->state.cap = cap;
}

void DrawContext::SetLineJoin(LineJoin join)
{
    fImpl->state.join = join;
}

void DrawContext::SetMiterLimit(double limit)
{
    fImpl->state.miterLimit = std::max(limit, 1.0);
}

double DrawContext::MiterLimit() const
{
    return fImpl->state.miterLimit;
}

void DrawContext::SetShouldAntialias(bool antialias)
{
    fImpl->state.antialias = antialias;
    if (fImpl->painter)
        fImpl->painter->setRenderHint(QPainter::Antialiasing, antialias);
}

void DrawContext::TranslateCTM(double dx, double dy)
{
    if (fImpl->painter)
        fImpl->state.ctm.translate(dx, dy);  // as the painter would: in user space, before the existing one
}

void DrawContext::ScaleCTM(double sx, double sy)
{
    if (fImpl->painter)
        fImpl->state.ctm.scale(sx, sy);  // as the painter would: in user space, before the existing one
}

void DrawContext::RotateCTM(double radians)
{
    if (fImpl->painter)
        fImpl->state.ctm.rotate(radians * 180.0 / std::numbers::pi);
}

Point DrawContext::UserToDevice(Point p) const
{
    if (!fImpl->painter)
        return p;
    const QPointF d = fImpl->state.ctm.map(QPointF(p.x, p.y));
    return {d.x(), d.y()};
}

void DrawContext::BeginPath()
{
    fImpl->ClearPath();
}

void DrawContext::MoveToPoint(double x, double y)
{
    Impl& d = *fImpl;
    if (!d.complexPath && d.segmentPoints == 0) {
        d.segment[0] = QPointF(x, y);
        d.segmentPoints = 1;
        return;
    }
    d.FullPath().moveTo(x, y);
}

void DrawContext::AddLineToPoint(double x, double y)
{
    Impl& d = *fImpl;
    if (!d.complexPath && d.segmentPoints == 1) {
        d.segment[1] = QPointF(x, y);
        d.segmentPoints = 2;
        return;
    }
    d.FullPath().lineTo(x, y);
}

void DrawContext::AddCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    fImpl->FullPath().cubicTo(c1x, c1y, c2x, c2y, x, y);
}

void DrawContext::AddRect(const RectF& rect)
{
    fImpl->FullPath().addRect(ToQRect(rect));
}

void DrawContext::AddEllipseInRect(const RectF& rect)
{
    fImpl->FullPath().addEllipse(ToQRect(rect));
}

void DrawContext::AddArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise)
{
    constexpr double kTwoPi = 2 * std::numbers::pi;
    double sweep = endAngle - startAngle;
    if (!clockwise) {
        if (sweep < 0)
            sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
    } else if (sweep > 0) {
        sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
    }
    const QPointF start(cx + radius * std::cos(startAngle), cy + radius * std::sin(startAngle));
    QPainterPath& path = fImpl->FullPath();
    if (path.elementCount() == 0)
        path.moveTo(start);
    else
        path.lineTo(start);
    // Qt measures angles the other way round: its point at angle a is
    // (cx + r cos a, cy - r sin a).
    const QRectF box(cx - radius, cy - radius, 2 * radius, 2 * radius);
    path.arcTo(box, -startAngle * 180.0 / std::numbers::pi, -sweep * 180.0 / std::numbers::pi);
}

void DrawContext::AddArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    QPainterPath& path = fImpl->FullPath();
    if (path.elementCount() == 0) {
        path.moveTo(x1, y1);
        return;
    }
    const QPointF p0 = path.currentPosition(), p1(x1, y1), p2(x2, y2);
    const auto length = [](QPointF v) { return std::hypot(v.x(), v.y()); };
    const QPointF u = p0 - p1, v = p2 - p1;
    const double lu = length(u), lv = length(v);
    if (radius <= 0 || lu == 0 || lv == 0) {
        path.lineTo(p1);
        return;
    }
    const QPointF du = u / lu, dv = v / lv;
    const double cross = du.x() * dv.y() - du.y() * dv.x();
    const double dot = du.x() * dv.x() + du.y() * dv.y();
    const double theta = std::atan2(std::fabs(cross), dot);  // the angle at (x1, y1)
    if (std::fabs(cross) < 1e-12 || theta <= 0) {             // straight on or back: no arc
        path.lineTo(p1);
        return;
    }
    const double tangent = radius / std::tan(theta / 2);
    const QPointF t1 = p1 + du * tangent, t2 = p1 + dv * tangent;
    QPointF bisector = du + dv;
    bisector /= length(bisector);
    const QPointF centre = p1 + bisector * (radius / std::sin(theta / 2));
    path.lineTo(t1);
    // Qt's angles run counter-clockwise on the device (y down).
    const auto angle = [&](QPointF q) {
        return std::atan2(-(q.y() - centre.y()), q.x() - centre.x()) * 180.0 / std::numbers::pi;
    };
    double sweep = angle(t2) - angle(t1);
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), angle(t1), sweep);
}

void DrawContext::ClosePath()
{
    fImpl->FullPath().closeSubpath();
}

void DrawContext::TransformPath(double sx, double sy, double tx, double ty)
{
    QPainterPath& path = fImpl->FullPath();
    path = QTransform(sx, 0, 0, sy, tx, ty).map(path);
}

bool DrawContext::IsPathEmpty() const
{
    return fImpl->complexPath ? fImpl->path.elementCount() == 0 : fImpl->segmentPoints == 0;
}

void DrawContext::DrawPath(PathDrawingMode mode)
{
    Impl& d = *fImpl;
    if (!d.complexPath && d.segmentPoints == 2 && mode == PathDrawingMode::Stroke) {
        d.segmentPoints = 0;
        if (!d.painter)
            return;
        // Drawn as a line, which gives the path's pixels for every pen and
        // transform but for a segment of no length on the device: as a path
        // it has no outline and draws nothing, as a line it would be a dot.
        if (d.state.ctm.map(d.segment[0]) == d.state.ctm.map(d.segment[1]))
            return;
        d.Touch(QRectF(d.segment[0], d.segment[1]), d.StrokePad());
        d.ClipToDevice(d.OnePixelPen());
        d.Prepare(false, true);
        d.painter->drawLine(d.segment[0], d.segment[1]);
        return;
    }
    QPainterPath path = std::move(d.FullPath());
    d.ClearPath();
    if (!fImpl->painter)
        return;
    const bool fill = mode != PathDrawingMode::Stroke;
    const bool stroke = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke;
    d.Touch(path.controlPointRect(), stroke ? d.StrokePad() : 0);
    path.setFillRule(mode == PathDrawingMode::EvenOddFill ? Qt::OddEvenFill : Qt::WindingFill);
    fImpl->ClipToDevice(false);
    fImpl->Prepare(fill, stroke);
    fImpl->painter->drawPath(path);
}

void DrawContext::FillRect(const RectF& rect)
{
    Impl& d = *fImpl;
    if (!d.painter || rect.width == 0 || rect.height == 0)
        return;  // no area, no pixels
    if (d.state.antialias) {
        // Antialiased, a straight fill gives the pixels of the rectangle as
        // a shape, without a pen to set or a path to build. (Without
        // antialiasing the two round a rectangle thinner than a pixel
        // differently.)
        d.Touch(ToQRect(rect), 0);
        d.Sync();
        d.painter->setOpacity(std::clamp(d.state.alpha, 0.0, 1.0));
        d.painter->fillRect(ToQRect(rect), d.CurrentBrush());
        return;
    }
    d.Touch(ToQRect(rect), 0);
    d.ClipToDevice(false);
    d.Prepare(true, false);
    d.painter->drawRect(ToQRect(rect));
}

void DrawContext::StrokeRect(const RectF& rect)
{
    Impl& d = *fImpl;
    if (!d.painter)
        return;
    d.Touch(ToQRect(rect), d.StrokePad());
    d.ClipToDevice(d.OnePixelPen());
    d.Prepare(false, true);
    d.painter->drawRect(ToQRect(rect));
}

void DrawContext::FillEllipseInRect(const RectF& rect)
{
    if (!fImpl->painter)
        return;
    fImpl->Touch(ToQRect(rect), 0);
    fImpl->ClipToDevice(false);
    fImpl->Prepare(true, false);
    fImpl->painter->drawEllipse(ToQRect(rect));
}

void DrawContext::StrokeEllipseInRect(const RectF& rect)
{
    if (!fImpl->painter)
        return;
    fImpl->Touch(ToQRect(rect), fImpl->StrokePad());
    fImpl->ClipToDevice(false);
    fImpl->Prepare(false, true);
    fImpl->painter->drawEllipse(ToQRect(rect));
}

void DrawContext::StrokeLine(Point from, Point to)
{
    if (!fImpl->painter)
        return;
    fImpl->Touch(QRectF(QPointF(from.x, from.y), QPointF(to.x, to.y)), fImpl->StrokePad());
    fImpl->ClipToDevice(fImpl->OnePixelPen());
    fImpl->Prepare(false, true);
    fImpl->painter->drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void DrawContext::ClearRect(const RectF& rect)
{
    if (!fImpl->painter)
        return;
    fImpl->Touch(ToQRect(rect), 0);
    fImpl->ClipToDevice(false);
    fImpl->Sync();
    fImpl->painter->save();
    fImpl->painter->setOpacity(1);
    fImpl->painter->setCompositionMode(QPainter::CompositionMode_Clear);
    fImpl->painter->fillRect(ToQRect(rect), Qt::transparent);
    fImpl->painter->restore();
}

void DrawContext::ClipToRect(const RectF& rect)
{
    if (!fImpl->painter)
        return;
    fImpl->SaveForClip();
    if (fImpl->painter->hasClipping())
        fImpl->painter->setClipRect(ToQRect(rect), Qt::IntersectClip);
    else
        fImpl->painter->setClipRect(ToQRect(rect), Qt::ReplaceClip);
}

void DrawContext::ClipToPath()
{
    QPainterPath path = std::move(fImpl->FullPath());
    fImpl->ClearPath();
    if (!fImpl->painter)
        return;
    fImpl->SaveForClip();
    fImpl->painter->setClipPath(path, fImpl->painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void DrawContext::DrawImage(const RectF& rect, const Image& image)
{
    if (!image.IsNull())
        fImpl->DrawQImage(ToQRect(rect), image.fData->image);
}

void DrawContext::DrawBitmap(const RectF& rect, const BitmapContext& bitmap)
{
    if (bitmap.IsValid())
        fImpl->DrawQImage(ToQRect(rect), *bitmap.fImpl->image);
}

void DrawContext::DrawBitmapPart(const RectF& rect, const BitmapContext& bitmap, const Rect& source)
{
    if (!bitmap.IsValid() || !fImpl->painter)
        return;
    const QRect part(source.left, source.top, source.width(), source.height());
    fImpl->Touch(ToQRect(rect), 0);
    fImpl->ClipToDevice(false);
    fImpl->Sync();
    fImpl->painter->save();
    fImpl->painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    fImpl->painter->drawImage(ToQRect(rect), *bitmap.fImpl->image, part);
    fImpl->painter->restore();
}

// ---- BitmapContext ----------------------------------------------------------

namespace {

std::unique_ptr<DrawContext::Impl> MakeBitmapImpl(int width, int height, Origin origin, PixelFormat format)
{
    auto impl = std::make_unique<DrawContext::Impl>();
    impl->width = std::max(width, 0);
    impl->height = std::max(height, 0);
    impl->origin = origin;
    if (width <= 0 || height <= 0)
        return impl;
    const QImage::Format qtFormat = format == PixelFormat::PremultipliedARGB ? QImage::Format_ARGB32_Premultiplied
                                    : format == PixelFormat::RGB16           ? QImage::Format_RGB16
                                                                             : QImage::Format_RGB32;
    auto image = std::make_unique<QImage>(width, height, qtFormat);
    if (image->isNull())
        return impl;  // no memory: an invalid context that draws nothing
    image->fill(0);
    impl->image = std::move(image);
    impl->ownedPainter = std::make_unique<QPainter>(impl->image.get());
    impl->painter = impl->ownedPainter.get();
    return impl;
}

}  // namespace

BitmapContext::BitmapContext(int width, int height, Origin origin, PixelFormat format)
    : DrawContext(MakeBitmapImpl(width, height, origin, format))
{
}

BitmapContext::~BitmapContext() = default;

bool BitmapContext::IsValid() const
{
    return fImpl->image != nullptr;
}

uint32_t BitmapContext::PixelAtRow(int x, int row) const
{
    if (!IsValid() || x < 0 || row < 0 || x >= fImpl->width || row >= fImpl->height)
        return 0;
    return fImpl->image->pixel(x, row) & 0xFFFFFFu;
}

uint32_t BitmapContext::PixelAt(int x, int y) const
{
    return PixelAtRow(x, fImpl->origin == Origin::BottomLeft ? fImpl->height - 1 - y : y);
}

uint32_t BitmapContext::Pixel32At(int x, int y) const
{
    const int row = fImpl->origin == Origin::BottomLeft ? fImpl->height - 1 - y : y;
    if (!IsValid() || x < 0 || row < 0 || x >= fImpl->width || row >= fImpl->height)
        return 0;
    if (fImpl->image->format() == QImage::Format_RGB16)
        return fImpl->image->pixel(x, row);
    return reinterpret_cast<const uint32_t*>(fImpl->image->constScanLine(row))[x];
}

Color BitmapContext::ColorAt(int x, int y) const
{
    const uint32_t p = PixelAt(x, y);
    return {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0, 1.0};
}

PixelFormat BitmapContext::Format() const
{
    if (!IsValid())
        return PixelFormat::RGB;
    switch (fImpl->image->format()) {
    case QImage::Format_RGB16: return PixelFormat::RGB16;
    case QImage::Format_ARGB32_Premultiplied: return PixelFormat::PremultipliedARGB;
    default: return PixelFormat::RGB;
    }
}

const uint32_t* BitmapContext::Pixels() const
{
    return IsValid() && Format() != PixelFormat::RGB16 ? reinterpret_cast<const uint32_t*>(fImpl->image->constBits())
                                                       : nullptr;
}

size_t BitmapContext::RowBytes() const
{
    return IsValid() ? size_t(fImpl->image->bytesPerLine()) : 0;
}

OSStatus BitmapContext::WritePNG(const std::string& path) const
{
    if (!IsValid())
        return paramErr;
    return fImpl->image->save(QString::fromStdString(path), "PNG") ? noErr : ioErr;
}

}  // namespace toolbox

namespace toolbox {

const QImage* ImagePixels(const Image& image)
{
    return image.fData ? &image.fData->image : nullptr;
}

}  // namespace toolbox
