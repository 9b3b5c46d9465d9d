// The pay-off graph view: ranges, position mapping, the background and
// axes, and the polyline and text vocabulary its owner draws with.
#include "options/PayoffGraphView.h"

#include "charts/GridStep.h"
#include "foundation/Globals.h"
#include "options/MaxPainWindow.h"  // FormatMaxPainValueLabel: the same value labels
#include "options/OptionStrategy.h"
#include "toolbox/Text.h"

#include <cmath>
#include <cstdio>

using namespace toolbox;

namespace {

// Maps values to pixels in a plot area, paints the background and axes, then lets the owning
// OptionStrategy draw its curves in the same pass. Draw lends its context through fContext for its
// own duration, and the drawing methods test it before use. A polyline is opened by one of the
// begin methods, extended by addPoint or drawLine and closed by endLine; one line is open at a
// time, and the begin and end calls must pair because they save and restore the graphics state.
// Its points are also collected in fLine and handed to a recorder shared by all views. Ranges have
// to be set before positions are asked for.
GraphLineRecorder& Recorder()
{
    static GraphLineRecorder sRecorder;
    return sRecorder;
}

// A position on an axis of `extent` pixels: held to the axis, 0 for a
// range of no width.
float AxisPosition(float value, float low, float high, float extent)
{
    const float span = high - low;
    // A zero, infinite or NaN span cannot scale anything, so the value lands at the start of the
    // axis.
    if (!(span != 0) || !std::isfinite(span))
        return 0;
    // With a range of 30 to 40 on 400 pixels, 35 gives 5 * 400 / 10 = 200. A value of 45 gives 600
    // and is held to 399, 25 gives -200 and is held to 0, while exactly 40 keeps the full 400.
    const float p = (value - low) * extent / span;
    // Catches a NaN value and an overflow of the product.
    if (!std::isfinite(p))
        return 0;
    if (p > extent)
        return extent - 1;
    if (p < 0)
        return 0;
    return p;
}

// At most 127 characters of the text, cut on a character boundary.
std::string FirstCharacters(const std::string& text, size_t count)
{
    size_t at = 0, seen = 0;
    while (at < text.size() && seen < count) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // The lead byte of a UTF-8 sequence tells its length, so the step goes from character to
        // character: 0xC3 is below 0xE0 and skips two bytes.
        at += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++seen;
    }
    // A sequence cut short at the end of the text can carry the index past it; the minimum brings
    // it back.
    return text.substr(0, std::min(at, text.size()));
}

}  // namespace

TGraphView::TGraphView()
{
    // GetStepValue takes the minimum and the tick count by pointer and can adjust both, so they
    // are read again only after the call.
    fYStep = GetStepValue(&fYMin, fYMax, &fYTickCount);
    fXStep = GetStepValue(&fXMin, fXMax, &fXTickCount);
}

TGraphView::~TGraphView() = default;

// Create calls this each time; the static flag lets the registration itself happen once.
void TGraphView::RegisterClass()
{
    static bool sRegistered = false;
    if (sRegistered)
        return;
    sRegistered = true;
    RegisterViewClass(kPayoffGraphViewClassID, [] {
        std::unique_ptr<CustomView> view;
        Construct(&view);
        return view;
    });
}

OSStatus TGraphView::Construct(std::unique_ptr<CustomView>* out)
{
    if (!out)
        return paramErr;
    *out = std::make_unique<TGraphView>();
    return noErr;
}

OSStatus TGraphView::Create(ControlRef* outView, const CGRect& frame, WindowRef window)
{
    RegisterClass();
    // The rectangle is top, left, bottom, right: a frame at x 20, y 10 of 300 by 200 becomes 10,
    // 20, 210, 320. Fractions are cut off.
    const Rect r{int16_t(frame.y), int16_t(frame.x), int16_t(frame.y + frame.height),
                 int16_t(frame.x + frame.width)};
    ControlRef control = nullptr;
    const OSStatus err =
        CreateView(kPayoffGraphViewClassID, window, r, {kPayoffGraphViewKind, 0}, Event('hiob', 2), &control);
    if (outView)
        *outView = err == noErr ? control : nullptr;
    return err;
}

TGraphView* TGraphView::FromControl(ControlRef control)
{
    return dynamic_cast<TGraphView*>(GetViewFromControl(control));
}

void TGraphView::SetLineRecorder(GraphLineRecorder recorder)
{
    Recorder() = std::move(recorder);
}

// An empty bounds rectangle means drawing off screen; the context's width, noted by Draw, then
// stands in.
float TGraphView::ViewWidth() const
{
    const Rect b = Bounds();
    return b.width() > 0 ? float(b.width()) : fDrawWidth;
}

float TGraphView::ViewHeight() const
{
    const Rect b = Bounds();
    return b.height() > 0 ? float(b.height()) : fDrawHeight;
}

// ---- Ranges and positions ----------------------------------------------------

void TGraphView::setMinMax_XAxis(float low, float high)
{
    fXMin = low;
    fXMax = high;
    // GetStepValue overwrites the count, so each new range starts again from the default rather
    // than from the last result.
    fXTickCount = fXTickCountDefault;
    float minimum = low;  // the left end stays where it was given
    fXStep = GetStepValue(&minimum, high, &fXTickCount);
}

void TGraphView::setMinMax_YAxis(float low, float high)
{
    fYMin = low;
    // A range wholly in the losses is stretched up to zero, so the zero line stays inside it: -500
    // to -100 is treated as -500 to 0.
    fYMax = high < 0 ? 0 : high;
    fYTickCount = fYTickCountDefault;
    fYStep = GetStepValue(&fYMin, fYMax, &fYTickCount);
    // The top is moved to a whole number of steps, so that evenly spaced grid lines match their
    // labels: a minimum of -200 with 5 steps of 200 ends at 800.
    fYMax = fYMin + fYStep * float(fYTickCount);
}

float TGraphView::GetHorizontalPosition(float value) const
{
    return AxisPosition(value, fXMin, fXMax, PlotWidth());
}

float TGraphView::GetVerticalPosition(float value) const
{
    return AxisPosition(value, fYMin, fYMax, PlotHeight());
}

// ---- Drawing vocabulary ----------------------------------------------------------

void TGraphView::saveState()
{
    if (fContext)
        fContext->SaveGState();
}

void TGraphView::restoreState()
{
    if (fContext)
        fContext->RestoreGState();
}

// The colour is kept for the line record and carries over to later lines. Set it before a begin
// method: a stroke colour set while a line is open is undone in the context by endLine, but not in
// fLine.
void TGraphView::setColor(CGColor color)
{
    fLine.color = color;
    if (fContext)
        fContext->SetStrokeColor(ToColor(color));
}

void TGraphView::setFillColor(CGColor color)
{
    if (fContext)
        fContext->SetFillColor(ToColor(color));
}

// Starts a fresh record, dropping the previous points, and does so without a context as well, so
// lines can be recorded outside a draw.
void TGraphView::BeginPath(float x, float y, float width, bool plot, bool dotted)
{
    fLine.points.assign(1, Point{x, y});
    fLine.width = width;
    fLine.dotted = dotted;
    fLine.plotCoordinates = plot;
    fLineOpen = true;
    if (!fContext)
        return;
    // Saved before the width, dash and shift are set, so that the restore in endLine removes them
    // all together.
    fContext->SaveGState();
    fContext->SetLineWidth(width);
    fContext->SetLineCap(LineCap::Square);
    fContext->SetLineJoin(dotted ? LineJoin::Miter : LineJoin::Bevel);
    if (dotted)
        fContext->SetLineDash(3, {2, 3});
    // With margins of 60 and 30, plot point (0, 0) lands at (60, 30) of the upward frame, which
    // drawAxis must have set up before.
    if (plot)
        fContext->TranslateCTM(fLeftMargin, fBottomMargin);
    fContext->BeginPath();
    fContext->MoveToPoint(x, y);
}

void TGraphView::beginLine(float x, float y, float width)
{
    BeginPath(x, y, width, true, false);
}

void TGraphView::beginDottedLine(float x, float y, float width)
{
    BeginPath(x, y, width, true, true);
}

void TGraphView::beginLineGlobalCoord(float x, float y, float width)
{
    BeginPath(x, y, width, false, false);
}

// A dropped point leaves no gap: heights 10, -5, 20 are joined straight from 10 to 20. A height of
// 0 is kept.
void TGraphView::addPoint(float x, float y)
{
    if (!fLineOpen || y < 0)
        return;  // a point below the plot is left out
    fLine.points.push_back({x, y});
    if (fContext)
        fContext->AddLineToPoint(x, y);
}

// Adds a separate segment to the open path without joining it to the last point. The record
// receives both ends in sequence with no mark of the break, and heights below 0 are not filtered
// here.
void TGraphView::drawLine(float x1, float y1, float x2, float y2)
{
    if (!fLineOpen)
        return;
    fLine.points.push_back({x1, y1});
    fLine.points.push_back({x2, y2});
    if (fContext) {
        fContext->MoveToPoint(x1, y1);
        fContext->AddLineToPoint(x2, y2);
    }
}

// Strokes before restoring, because the restore brings back the old width and dash. Without an
// open line it does nothing, so a repeated call neither restores twice nor records twice.
void TGraphView::endLine()
{
    if (!fLineOpen)
        return;
    fLineOpen = false;
    if (fContext) {
        fContext->StrokePath();
        fContext->RestoreGState();
    }
    if (Recorder())
        Recorder()(fLine);
}

void TGraphView::endLine(float x, float y)
{
    if (fLineOpen) {
        fLine.points.push_back({x, y});
        if (fContext)
            fContext->AddLineToPoint(x, y);
    }
    endLine();
}

void TGraphView::drawTextWithATSUI(CGContextRef context, long x, long y, const std::string& text, RGBColor colour,
                                   float size)
{
    // The caller's context wins; the current draw's is the fallback, and outside a draw with
    // neither there is nothing to do.
    CGContextRef c = context ? context : fContext;
    if (!c || text.empty())
        return;
    Font font = ThemeFont(kThemeSystemFont);
    font.size = std::trunc(size);
    font.face = condense;
    c->SaveGState();
    c->SetFillColor(ColorFromRGB(colour, 1));
    DrawTextLine(*c, FirstCharacters(text, 127), font, {double(x), double(y)});
    c->RestoreGState();
}

// ---- View operations -------------------------------------------------------------

void TGraphView::Draw(DrawContext& context)
{
    fContext = &context;
    // The size must be noted before anything is painted, since ViewWidth and ViewHeight fall back
    // on it.
    fDrawWidth = float(context.Width());
    fDrawHeight = float(context.Height());
    // Brackets the whole pass: drawAxis leaves its flipped frame in force for DrawGraph, and the
    // restore removes it.
    context.SaveGState();
    drawBackground(&context);
    drawAxis(&context);
    if (fOptionObject)
        fOptionObject->DrawGraph();
    context.RestoreGState();
    fLineOpen = false;
    // The context belongs to the caller and is valid for this draw; cleared, it turns later
    // drawing calls into no-ops on screen.
    fContext = nullptr;
}

void TGraphView::drawBackground(CGContextRef context)
{
    const CGRect bounds{0, 0, ViewWidth(), ViewHeight()};
    CGPaintRect(context, &bounds, &g.lightGray, 1);
}

void TGraphView::drawAxis(CGContextRef c)
{
    if (!c)
        return;
    const float W = ViewWidth(), H = ViewHeight();
    const float plotW = PlotWidth(), plotH = PlotHeight();
    // The upward frame, from the bottom-left corner; it stays for the owner.
    c->TranslateCTM(0, H);
    // Together with the shift, an upward y of 30 in a view 400 high lands 370 below the top edge.
    // Scaling first would reverse the shift and put the origin outside the view.
    c->ScaleCTM(1, -1);

    c->SaveGState();
    c->TranslateCTM(12, 80);
    // 1.57 radians is a quarter turn, making the title run upwards. It turns about the origin,
    // hence the shift first and the text at (0, 0).
    c->RotateCTM(1.57);
    drawTextWithATSUI(c, 0, 0, "Profit / Loss", g.black, 13);
    c->RestoreGState();

    c->SaveGState();
    c->TranslateCTM(W / 2, 0);
    drawTextWithATSUI(c, 0, 0, "Stock Price", g.black, 13);
    c->RestoreGState();

    drawTextWithATSUI(c, long(std::trunc(W / 2)), long(std::trunc(fBottomMargin + plotH + 10)), "Pay Off Diagram",
                      g.black, 16);

    c->SaveGState();
    c->TranslateCTM(fLeftMargin, fBottomMargin);
    // The labels are text boxes placed top-down from the view's top-left
    // corner: drawn in the view's upward frame, not the plot's.
    auto label = [&](const char* text, float y) {
        c->SaveGState();
        c->TranslateCTM(-fLeftMargin, -fBottomMargin);
        // The top edge counts downwards: for y 60 in a plot 300 high with a bottom margin of 30 it
        // is (300 - 60) + 7 + 30 = 277.
        CGDrawThemeTextBox(c, text, kThemeLabelFont, 20, short(std::trunc((plotH - y) + 7 + fBottomMargin)),
                           &g.black, 1);
        c->RestoreGState();
    };
    char text[32];
    if (fYTickCount > 0)
        for (int i = 0; i <= fYTickCount; ++i) {
            // With 5 ticks on 300 pixels, a minimum of -200 and a step of 200, i = 1 gives y 60
            // and value 0, which gets the heavier line.
            const float y = float(i) * plotH / float(fYTickCount);
            const float v = fYMin + float(i) * fYStep;
            FormatMaxPainValueLabel(v, text, sizeof text);
            if (v == 0)
                CGDrawLine(c, 0, y, plotW, y, &g.mediumGray, 0.9f, 0.9f);
            else
                CGDrawLine(c, 0, y, plotW, y, &g.mediumGray, 0.6f, 0.8f);
            label(text, y);
        }
    // Zero gets its own line and label because the ticks may miss it: from -250 to 750 in steps of
    // 200 they pass from -50 to 150, and zero lies at 250 * 300 / 1000 = 75 of 300 pixels.
    const float zero = GetVerticalPosition(0);
    CGDrawLine(c, 0, zero, plotW, zero, &g.mediumGray, 1.0f, 0.9f);
    label("0", zero);

    if (fXTickCount > 0)
        for (int i = 1; i < fXTickCount; ++i) {
            // The loop leaves out both ends, so the plot's left and right edges get no price
            // label.
            const float x = (plotW / float(fXTickCount)) * float(i);
            CGDrawLine(c, x, 0, x, plotH, &g.mediumGray, 0.6f, 0.8f);
            std::snprintf(text, sizeof text, "%.2f", fXMin + float(i) * fXStep);
            c->SaveGState();
            c->TranslateCTM(x - 10, -20);
            // About 45 degrees, which keeps neighbouring prices from running into each other.
            c->RotateCTM(0.785);
            drawTextWithATSUI(c, 0, 0, text, g.black, 10);
            c->RestoreGState();
        }
    // Takes back the shift to the plot area but not the flip; BeginPath adds the margins again for
    // plot lines.
    c->RestoreGState();
}

// Left and top edges count as inside, right and bottom as outside, so views side by side never
// both claim a point. The view is a single part, number 1.
int16_t TGraphView::HitTest(Point where)
{
    const Rect b = Bounds();
    return where.x >= b.left && where.x < b.right && where.y >= b.top && where.y < b.bottom ? 1 : kControlNoPart;
}

OSStatus TGraphView::GetRegion(int16_t part, Rect* region)
{
    // Content and structure are both the full bounds; for another part the region is left
    // untouched.
    if ((part == kControlContentMetaPart || part == kControlStructureMetaPart) && region)
        *region = Bounds();
    return noErr;
}
