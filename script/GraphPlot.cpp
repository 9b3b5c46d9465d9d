// Script graph plotting: the plot kinds, trade markers, reference lines and
// the band grid, in whole pixels into the band image.
#include "script/GraphPlot.h"

#include "charts/GridStep.h"
#include "engine/MarketClock.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "script/RTLBuiltins.h"
#include "toolbox/CustomViews.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace toolbox;

// Components run from 0 to 0xFFFF, and valid indexes are 0 to 27. Entries 6 and 11 hold the same
// colour, so a colour does not identify its index.
const RGBColor sColors[28] = {
    {0x0000, 0x0000, 0x0000}, {0xD312, 0x0000, 0x0000}, {0x0000, 0xE1EB, 0x0000}, {0x0000, 0x0000, 0xEA83},
    {0xFFFF, 0x9999, 0x0000}, {0xFFFF, 0x000D, 0xCCCC}, {0x6666, 0x6666, 0xCCCC}, {0x6B5A, 0x39CE, 0x294A},
    {0x0000, 0x9999, 0xFFFF}, {0x3333, 0xFFFF, 0x9999}, {0xFFFF, 0xFFFF, 0x0000}, {0x6666, 0x6666, 0xCCCC},
    {0x9999, 0x0000, 0x8D76}, {0x3333, 0x0000, 0x9999}, {0xFFFF, 0xCCCC, 0x9999}, {0x3333, 0x9999, 0x6666},
    {0xCCCC, 0xCCCC, 0xFFFF}, {0xCCCC, 0x9999, 0x6666}, {0x3333, 0x6666, 0x6666}, {0x000D, 0xFFFF, 0xFFFF},
    {0x9999, 0x9999, 0xFFFF}, {0x3333, 0x3333, 0x6666}, {0xA410, 0xA410, 0x9E30}, {0x4444, 0x4444, 0x4444},
    {0xFFFF, 0xFFFF, 0xCCCC}, {0x9999, 0x6666, 0x9999}, {0x6B5A, 0x6B5A, 0xFFFF}, {0x4210, 0x4A52, 0x318C},
};

namespace {

// The drawing state of the band image being drawn into.
BitmapContext* sPort = nullptr;
// The colours and pen size are shared by every band, not kept per context. DrawLineWithOptions and
// PlotTradeGraph put back what they change, and DrawFeebackGrid sets all three afresh.
RGBColor sForeColor = {0, 0, 0};
RGBColor sBackColor = {0xF300, 0xF300, 0xF300};
short sPenSize = 1;
// Daily bands put their date labels at the top and the bottom in turn.
unsigned sDailyLabelTurn = 0;

constexpr RGBColor kGridTextBackground = {0xF300, 0xF300, 0xF300};
constexpr int kBandMiddle = kGraphImageHeight / 2;
// The system serif face.
constexpr char kSerifFamily[] = "serif";

// Maps 16-bit components to the range 0 to 1, fully opaque: 0xFFFF becomes 1.0 and 0xF300 about
// 0.949.
Color ToColor(const RGBColor& c)
{
    return {c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0};
}

void FillPixels(int left, int top, int width, int height, const RGBColor& color)
{
    // Without a port, or with an empty or inverted area, nothing is drawn, so callers can pass
    // computed sizes unchecked.
    if (!sPort || width <= 0 || height <= 0)
        return;
    sPort->SetFillColor(ToColor(color));
    sPort->FillRect({double(left), double(top), double(width), double(height)});
}

// A whole pixel of a position (NaN and huge values land outside the image).
short Pixel(float v)
{
    // The negated test is also true for NaN, which v <= -30000 would let through to the cast. The
    // limit of 30000 leaves room in a short for the few pixels that callers add or subtract.
    if (!(v > -30000.0f))
        return -30000;
    if (v > 30000.0f)
        return 30000;
    // Cuts toward zero: 12.9 gives 12 and -0.5 gives 0.
    return short(std::trunc(v));
}

GraphPoint PointAt(GraphContext* c, SubGraphContext* s, UInt32 time, float value)
{
    // A GraphPoint is filled row first, then column; the braced points further down rely on the
    // same order.
    return {Pixel(GetVPosition(c, s, value)), Pixel(GetHPosition(c, time))};
}

// Takes the colour by value, so the series' own colour stays as it is.
RGBColor Adjusted(RGBColor color, bool brighter)
{
    AdjustBrightness(&color, kBrightnessStep, brighter);
    return color;
}

void Line(GraphPoint from, GraphPoint to, const RGBColor* color, UInt32 flags)
{
    DrawLineWithOptions(from.h, from.v, to.h, to.v, color, flags);
}

// The first plot of a band: its axis from this time, the band started and
// its grid drawn.
void StartBand(GraphContext* c, UInt32 time)
{
    // The axis has to exist before the grid, which walks c->positions to place its vertical lines
    // and date labels.
    BuildHPositionArray(c, time);
    c->started = 1;
    DrawFeebackGrid(c);
}

void InvalidateBand(GraphContext* c)
{
    // A window without this view is skipped; the band image is still drawn into.
    if (CustomView* view = GetViewByID(c->window, {'Graf', 1}))
        view->SetNeedsDisplay();
}

}  // namespace

// ---- Drawing routines ------------------------------------------------------

void SetGraphPort(GraphContext* c)
{
    // A null context clears the port, after which the drawing routines return without effect.
    sPort = c ? c->offscreen : nullptr;
}

// Draws with both end points included, in sForeColor and with a square pen of sPenSize pixels that
// extends right and down from each position.
void DrawLine(short fromH, short fromV, short toH, short toV)
{
    if (!sPort)
        return;
    const int pen = sPenSize;
    // Straight lines become one rectangle. The pen size is added to both sides, so a line from 10
    // to 20 with pen 1 covers 11 pixels, and a line between equal points still leaves a dot.
    if (fromH == toH || fromV == toV) {
        const int left = std::min(fromH, toH), top = std::min(fromV, toV);
        FillPixels(left, top, std::abs(toH - fromH) + pen, std::abs(toV - fromV) + pen, sForeColor);
        return;
    }
    // The pen's top-left corner walks the line pixel by pixel.
    int x = fromH, y = fromV;
    const int dx = std::abs(toH - fromH), dy = -std::abs(toV - fromV);
    const int sx = fromH < toH ? 1 : -1, sy = fromV < toV ? 1 : -1;
    // Bresenham's method in integers; dy is kept negative. From (0,0) to (3,1) the error starts at
    // 2 and the pen visits (0,0), (1,0), (2,1) and (3,1).
    int error = dx + dy;
    sPort->SetFillColor(ToColor(sForeColor));
    for (;;) {
        sPort->FillRect({double(x), double(y), double(pen), double(pen)});
        if (x == toH && y == toV)
            break;
        // Both tests must use the error as it was before this step, because the first branch
        // changes it. When both pass, the pen moves diagonally.
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y += sy;
        }
    }
}

// A null colour keeps the current one. Flag bit 1 selects a pen of 2 pixels, and the earlier
// colour and pen return afterwards so that one series cannot affect the next.
void DrawLineWithOptions(short fromH, short fromV, short toH, short toV, const RGBColor* color, UInt32 flags)
{
    const RGBColor savedColor = sForeColor;
    const short savedPen = sPenSize;
    if (color)
        sForeColor = *color;
    sPenSize = (flags & 1) ? 2 : 1;
    DrawLine(fromH, fromV, toH, toV);
    sForeColor = savedColor;
    sPenSize = savedPen;
}

void DrawPointWithOptions(GraphPoint point, const RGBColor* color, UInt32 flags)
{
    if (!sPort)
        return;
    // The radius is 6, 3 or 2 pixels. Bit 2 wins over bit 1, so flags of 3 also give 6.
    const int half = (flags & 2) ? 6 : (flags & 1) ? 3 : 2;
    sPort->SetFillColor(ToColor(color ? *color : sForeColor));
    sPort->FillEllipseInRect({double(point.h - half), double(point.v - half), double(2 * half), double(2 * half)});
}

void DrawRectangle(const Rect* rect, const RGBColor* colorA, const RGBColor* colorB)
{
    if (!rect)
        return;
    if (colorB)
        FillPixels(rect->left, rect->top, rect->width(), rect->height(), *colorB);
    if (colorA)
        FillPixels(rect->left, rect->top, rect->width(), rect->height(), *colorA);
}

void PlotText(short h, short v, const char* text, short size, const RGBColor* color, short face)
{
    // An empty text returns here, so it leaves no background box either.
    if (!sPort || !text || !text[0])
        return;
    const Font font{kSerifFamily, double(size), uint8_t(face)};
    const FontMetrics metrics = GetFontMetrics(font);
    const double width = MeasureTextWidth(text, font);
    // Text is drawn in copy mode: on a box of the background colour.
    sPort->SetFillColor(ToColor(sBackColor));
    // v is the baseline: the box reaches up by the ascent and down by the descent. Sizes are
    // rounded up so that the box covers the whole measured text.
    sPort->FillRect({double(h), double(v) - std::ceil(metrics.ascent), std::ceil(width),
                     std::ceil(metrics.ascent) + std::ceil(metrics.descent)});
    sPort->SetFillColor(ToColor(color ? *color : sForeColor));
    DrawTextLine(*sPort, text, font, {double(h), double(v)});
}

void AdjustBrightness(RGBColor* color, UInt16 amount, Boolean brighter)
{
    if (!color)
        return;
    // Each component stops at its limit instead of wrapping round. With an amount of 0x2000,
    // 0xF000 brightens to 0xFFFF and 0x1000 darkens to 0. A stopped component does not return to
    // its old value when the change is reversed.
    for (UInt16* component : {&color->red, &color->green, &color->blue}) {
        if (brighter)
            *component = *component < 0xFFFF - amount ? UInt16(*component + amount) : 0xFFFF;
        else
            *component = *component > amount ? UInt16(*component - amount) : 0;
    }
}

// ---- Plotting --------------------------------------------------------------

void Plot(ModuleRec* module, UInt32 graphNumber, UInt32 time, float value1, float value2, float value3, float value4)
{
    GraphContext* c = nullptr;
    SubGraphContext* s = nullptr;
    // The lookup has to succeed before c is read, and the order of the tests ensures that.
    if (GetGraphContextsFromGraphNumber(module, graphNumber, &c, &s) != noErr || !c->offscreen)
        return;
    // Runs until the series has a scale, normally just for its first value. The range must be
    // settled before any point is converted to a row.
    if (!s->scaleSet) {
        // Remembered here because the axis is needed now, while the grid must wait until the range
        // is known.
        const bool starting = !c->started;
        if (starting)
            BuildHPositionArray(c, time);
        s->scaleSet = 1;
        // With a first value of 100, min 5 and max 10, the range becomes 95 to 110.
        if (s->graphType == 1) {
            // The range given is a percentage below and above the first value.
            const float low = value1 * (1 - s->min / 100), high = value1 * (1 + s->max / 100);
            s->min = low;
            s->max = high;
        } else {
            // Limits given in reverse are exchanged. A range of 0 to 0 means none was given, and
            // the series then borrows the scale of the band's first series if that has one.
            if (s->max < s->min)
                std::swap(s->min, s->max);
            if (s->min == 0 && s->max == 0) {
                const SubGraphContext& first = c->series[0];
                if (first.scaleSet) {
                    s->min = first.min;
                    s->max = first.max;
                } else {
                    s->scaleSet = 0;  // the next plot tries again
                }
            }
        }
        // The grid takes its value labels from the first series' range, and it goes in before the
        // plot so that the curve lies on top.
        if (starting) {
            c->started = 1;
            DrawFeebackGrid(c);
        }
        DrawLegend(c);
    }
    InvalidateBand(c);
    // The port is file-wide and may still point at another band, so it is set again for each plot.
    SetGraphPort(c);
    // Kinds 0 and 1 draw alike and differ just in how the range was found above. Kind 9 takes
    // value1 as the price and value2 as the shares, without a text. An unknown kind draws nothing.
    switch (s->graphType) {
    case 0:
    case 1: PlotLineGraph(c, s, time, value1); break;
    case 2: PlotPointGraph(c, s, time, value1); break;
    case 3: PlotBuySellGraph(c, s, time, value1, value2); break;
    case 4: PlotBarGraph(c, s, time, value1, value2); break;
    case 5: PlotCandleStickGraph(c, s, time, value1, value2, value3, value4); break;
    case 6: PlotOHLCGraph(c, s, time, value1, value2, value3, value4); break;
    case 7: PlotBollingerBandsGraph(c, s, time, value1, value2); break;
    case 8: PlotMACDGraph(c, s, time, value1, value2, value3); break;
    case 9: PlotTradeGraph(c, s, time, value1, value2, nullptr); break;
    case 10: Plot3LinesGraph(c, s, time, value1, value2, value3); break;
    default: break;
    }
}

void PlotLineGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value)
{
    const GraphPoint p = PointAt(c, s, time, value);
    // The first point is joined to itself, which leaves a dot. While points fall exactly on the
    // bottom row, hasLast stays clear, so the next point starts afresh instead of being joined by
    // a stroke rising from the bottom.
    if (!s->hasLast) {
        if (p.v != kGraphImageHeight)
            s->hasLast = 1;
        s->lastPoints[0] = p;
    }
    Line(s->lastPoints[0], p, &s->color, s->flags);
    s->lastPoints[0] = p;
}

void PlotPointGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value)
{
    DrawPointWithOptions(PointAt(c, s, time, value), &s->color, s->flags);
}

void PlotBuySellGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value, float direction)
{
    // A direction of zero counts as green.
    DrawPointWithOptions(PointAt(c, s, time, value), direction >= 0 ? &g.darkGreen : &g.darkRed, s->flags);
}

void PlotBarGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value, float sign)
{
    const GraphPoint p = PointAt(c, s, time, value);
    // Rect is filled as top, left, bottom, right, with right and bottom excluded. The bar is thus
    // 2 pixels wide and runs from the value's row down to the image's bottom.
    const Rect bar = {p.v, SInt16(p.h - 1), SInt16(kGraphImageHeight), SInt16(p.h + 1)};
    // A sign of zero keeps the series' own colour.
    const RGBColor* color = sign > 0 ? &g.paleGreen : sign < 0 ? &g.pink : &s->color;
    DrawRectangle(&bar, color, nullptr);
}

void PlotCandleStickGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float bodyA, float bodyB, float wickA,
                          float wickB)
{
    const GraphPoint a = PointAt(c, s, time, bodyA), b = PointAt(c, s, time, bodyB);
    // The body is 5 pixels wide, centred on the bar's column. If both values share a row it has no
    // height and is not drawn, leaving just the wick.
    const Rect body = {std::min(a.v, b.v), SInt16(a.h - 2), std::max(a.v, b.v), SInt16(a.h + 3)};
    // Rows grow downward, so a.v < b.v means that bodyA is the higher value.
    DrawRectangle(&body, a.v < b.v ? &g.mediumGray : &g.lightRed, nullptr);
    const GraphPoint top = PointAt(c, s, time, wickA), bottom = PointAt(c, s, time, wickB);
    // The wick comes after the body so that it stays visible across it. Its two ends may come in
    // either order.
    Line(top, bottom, &g.black, 0);
}

void PlotOHLCGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float right, float left, float barA, float barB)
{
    // Equal values count as a rise and are black.
    const RGBColor* color = left <= right ? &g.black : &g.darkRed;
    const GraphPoint r = PointAt(c, s, time, right), l = PointAt(c, s, time, left);
    const GraphPoint a = PointAt(c, s, time, barA), b = PointAt(c, s, time, barB);
    // The tick for left reaches 2 pixels to the left of the bar, and the one for right 2 pixels to
    // the right.
    Line({l.v, SInt16(l.h - 2)}, l, color, 0);
    Line(a, b, color, 0);
    Line({r.v, SInt16(r.h + 2)}, r, color, 0);
}

void PlotBollingerBandsGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value1, float value2)
{
    const GraphPoint p1 = PointAt(c, s, time, value1), p2 = PointAt(c, s, time, value2);
    if (!s->hasLast) {
        // Just the second value's row decides whether the series has begun; until then both lines
        // restart at each point.
        if (p2.v != kGraphImageHeight)
            s->hasLast = 1;
        s->lastPoints[0] = p1;
        s->lastPoints[1] = p2;
    }
    Line(s->lastPoints[0], p1, &s->color, s->flags);
    Line(s->lastPoints[1], p2, &s->color, s->flags);
    s->lastPoints[0] = p1;
    s->lastPoints[1] = p2;
}

void Plot3LinesGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value1, float value2, float value3)
{
    const GraphPoint p1 = PointAt(c, s, time, value1), p2 = PointAt(c, s, time, value2);
    const GraphPoint p3 = PointAt(c, s, time, value3);
    if (!s->hasLast) {
        // Leading zeros in value1 are skipped and draw nothing. Once the series has begun, a zero
        // is plotted like any other value.
        if (value1 == 0.0f)
            return;
        s->hasLast = 1;
        s->lastPoints[0] = p1;
        s->lastPoints[1] = p2;
        s->lastPoints[2] = p3;
    }
    // The three lines are told apart by shade: darker, brighter and the plain series colour.
    const RGBColor darker = Adjusted(s->color, false), brighter = Adjusted(s->color, true);
    Line(s->lastPoints[0], p1, &darker, s->flags);
    Line(s->lastPoints[1], p2, &brighter, s->flags);
    Line(s->lastPoints[2], p3, &s->color, s->flags);
    s->lastPoints[0] = p1;
    s->lastPoints[1] = p2;
    s->lastPoints[2] = p3;
}

void PlotMACDGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value1, float value2, float histogram)
{
    const GraphPoint p1 = PointAt(c, s, time, value1), p2 = PointAt(c, s, time, value2);
    if (!s->hasLast) {
        s->lastPoints[0] = p1;
        s->lastPoints[1] = p2;
        // While value1 is still zero, neither the lines nor the histogram bar are drawn. The first
        // other value finds its own points stored above, so its strokes have no length.
        if (value1 == 0.0f)
            return;
        s->hasLast = 1;
    }
    const RGBColor darker = Adjusted(s->color, false), brighter = Adjusted(s->color, true);
    Line(s->lastPoints[0], p1, &darker, s->flags);
    Line(s->lastPoints[1], p2, &brighter, s->flags);
    const GraphPoint bar = PointAt(c, s, time, histogram);
    // Bars start at the middle row of the image, not at a row computed from the scale, and go up
    // or down to the value. The flag makes them 2 pixels wide.
    Line({SInt16(kBandMiddle), bar.h}, bar, &s->color, 1);
    s->lastPoints[0] = p1;
    s->lastPoints[1] = p2;
}

void PlotTradeGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float price, float shares, const char* text)
{
    const GraphPoint p = PointAt(c, s, time, price);
    // The array grows by one marker per trade and may move, so pointers to markers do not survive
    // this call. The result goes to a separate variable because a failed realloc leaves the old
    // block in place; the markers so far are then kept and this trade is neither recorded nor
    // drawn.
    auto* grown =
        static_cast<TradeMarkerRec*>(std::realloc(c->markers, sizeof(TradeMarkerRec) * size_t(c->markerCount + 1)));
    if (!grown)
        return;
    c->markers = grown;
    TradeMarkerRec& m = c->markers[c->markerCount++];
    std::memset(&m, 0, sizeof m);
    m.where = p;
    m.shares = shares;
    m.price = price;
    // Cut to the marker's room.
    std::snprintf(m.text, sizeof m.text, "Trade: %.1f shares @ %.2f = $%.2f\t%s", double(shares), double(price),
                  double(shares) * double(price), text ? text : "");

    SetGraphPort(c);
    // Negative shares are red; zero or more are green.
    const RGBColor& color = shares < 0 ? g.red : g.green;
    DrawPointWithOptions(p, &color, 2);
    // PlotText fills a box behind its text, so the background takes the marker's colour for the
    // moment. Otherwise a grey box would show around the dollar sign on the disc.
    const RGBColor savedBack = sBackColor;
    sBackColor = color;
    PlotText(short(p.h - 2), short(p.v + 3), "$", 9, &g.black, toolbox::condense);
    sBackColor = savedBack;
}

void PlotTrade(ModuleRec* module, UInt32 graphNumber, UInt32 time, float price, float shares, const char* text)
{
    GraphContext* c = nullptr;
    SubGraphContext* s = nullptr;
    // Unlike Plot, this refuses graph number 0.
    if (graphNumber == 0 || GetGraphContextsFromGraphNumber(module, graphNumber, &c, &s) != noErr || !c->offscreen)
        return;
    // A trade may be the first thing plotted in a band. Plot then finds the band started and does
    // not build the axis or the grid again.
    if (!c->started) {
        StartBand(c, time);
        DrawLegend(c);
    }
    InvalidateBand(c);
    PlotTradeGraph(c, s, time, price, shares, text);
}

void PlotReferenceLine(ModuleRec* module, UInt32 graphNumber, float value)
{
    GraphContext* c = nullptr;
    SubGraphContext* s = nullptr;
    if (GetGraphContextsFromGraphNumber(module, graphNumber, &c, &s) != noErr || !c->offscreen)
        return;
    const short row = Pixel(GetVPosition(c, s, value));
    if (!c->started) {
        // Before the band has started, the line would be covered or lost, so its row is queued for
        // DrawFeebackGrid to draw. Lines beyond the queue's capacity are dropped.
        if (c->refLineCount < kMaxQueuedReferenceLines)
            c->refLines[c->refLineCount++] = {module, graphNumber, row};
        return;
    }
    SetGraphPort(c);
    DrawLineWithOptions(0, row, kGraphImageWidth, row, &g.mediumGray, 0);
}

// ---- Grid ------------------------------------------------------------------

std::string GridValueLabel(double value, double range)
{
    // Large values are shortened: 2500000 gives 2.5M and 45000 gives 45K. Below 10000, a range
    // under 10 keeps one decimal; in a wider range, 13 and above are whole numbers and smaller
    // values keep one decimal.
    char text[64];
    if (value >= 1000000)
        std::snprintf(text, sizeof text, "%.1fM", value / 1000000);
    else if (value >= 10000)
        std::snprintf(text, sizeof text, "%.0fK", value / 1000);
    else if (range < 10)
        std::snprintf(text, sizeof text, "%.1f", value);
    else
        std::snprintf(text, sizeof text, value >= 13 ? "%.0f" : "%.1f", value);
    return text;
}


void DrawDayFeedback(GraphContext* c, UInt32 previousTime, UInt32 time)
{
    const short x1 = Pixel(GetHPosition(c, previousTime)), x2 = Pixel(GetHPosition(c, time));
    SetGraphPort(c);
    // Shades the gap between the previous bar and the day's first one, leaving out both bars'
    // columns and the image's top and bottom rows. Neighbouring columns have no gap to shade.
    if (x2 > x1 + 1) {
        const Rect strip = {1, SInt16(x1 + 1), SInt16(kGraphImageHeight - 1), x2};
        DrawRectangle(&strip, &g.paleGreen, nullptr);
    }
    DateTimeRec date{};
    SecondsToDate(time, &date);
    char text[16];
    std::snprintf(text, sizeof text, "%d/%d", date.month, date.day);
    if (c->secondsPerBar < 20000) {
        PlotText(short(x2 - 3), 12, text, 12, &g.black, toolbox::normal);
    } else {
        // The turn counter is shared by all bands and is not reset for a new one, so a band's
        // first label may be at either edge.
        const bool top = sDailyLabelTurn++ % 2 == 0;
        PlotText(short(x2 - 8), top ? 9 : kGraphImageHeight - 1, text, 9, &g.black, toolbox::normal);
    }
}

void DrawFeebackGrid(GraphContext* c)
{
    // The series count matters because the range and labels below come from series[0].
    if (!c || !c->offscreen || c->seriesCount == 0)
        return;
    SetGraphPort(c);
    sForeColor = g.black;
    sBackColor = kGridTextBackground;
    sPenSize = 1;

    SubGraphContext& first = c->series[0];
    short n = 5;
    // The range's lower end and the interval count are passed by address, so both are read again
    // after this call.
    const float step = GetStepValue(&first.min, first.max, &n);
    // At least 1 avoids a division by zero, and at most the image height keeps the spacing r at
    // one pixel or more.
    const int intervals = std::clamp<int>(n, 1, kGraphImageHeight);
    const int r = kGraphImageHeight / intervals;
    for (int i = 1; i <= intervals; ++i)
        DrawLineWithOptions(0, short(kGraphImageHeight - r * i), kGraphImageWidth, short(kGraphImageHeight - r * i),
                            &g.gray, 0);
    // Whole-pixel spacing can leave a remainder at the top: a height of 100 with 6 intervals gives
    // r = 16 and a last line at row 4. This line closes the band at row 0.
    DrawLineWithOptions(0, 0, kGraphImageWidth, 0, &g.mediumGray, 0);

    const bool intraday = c->secondsPerBar < 20000;
    for (SInt32 i = 0; i < c->positionCount; ++i) {
        const HorizPositionsRec e = c->positions[i];
        SetGraphPort(c);
        DrawLineWithOptions(short(e.x), 0, short(e.x), kGraphImageHeight, &g.gray, 0);
        // Labels whole hours on intraday bands, apart from the market's closing time.
        if (intraday && e.time % 3600 == 0 && e.time % kSecondsPerDay != kMarketCloseTimeOfDay)
            DrawTimeOfDayFeedback(c, e.time);
        // The first bar gets a date even if it does not begin a day; having no predecessor, it
        // passes 0 as the previous time.
        if (e.newDay || i == 0)
            DrawDayFeedback(c, i == 0 ? 0 : c->positions[i - 1].time, e.time);
    }

    SetGraphPort(c);
    const double range = double(first.max) - double(first.min);
    // There is one more label than intervals, since both ends are labelled. The top one is moved
    // down 10 pixels so that its text does not run off the image, and labels come after the grid
    // lines so that they stay readable.
    for (int i = 0; i <= intervals; ++i) {
        const double value = double(first.min) + i * double(step);
        const short baseline = short(kGraphImageHeight - r * i + (i == intervals ? 10 : 0));
        PlotText(0, baseline, GridValueLabel(value, range).c_str(), 12, &g.black, toolbox::bold | toolbox::condense);
    }
    // Draws the lines queued by PlotReferenceLine. The queue is kept, so drawing the grid again
    // brings them back.
    for (short i = 0; i < c->refLineCount; ++i)
        DrawLineWithOptions(0, c->refLines[i].row, kGraphImageWidth, c->refLines[i].row, &g.mediumGray, 0);
}
