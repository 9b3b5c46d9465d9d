// Drawing of the options calculator's graph panes.
#include "options/CalculatorGraphs.h"

#include "foundation/ControlUtils.h"
#include "options/BlackScholes.h"
#include "options/OptionsCalculator.h"
#include "toolbox/Controls.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace toolbox;

namespace {

// The pane size when the placeholder has none (a window never laid out).
constexpr int kDefaultPaneWidth = 440;
constexpr int kDefaultPaneHeight = 260;

}  // namespace

// Shows a pane's image; grey until the first drawing.
class GraphPaneView : public View {
public:
    // The view keeps a pointer to the graph, not to its image, so an image made after the view is
    // picked up at the next Draw.
    explicit GraphPaneView(OCGraphStruct* graph) : fGraph(graph) {}
    void Draw(DrawContext& context, const RectF&) override
    {
        if (fGraph->context) {
            const GraphPaneImage& image = *fGraph->context;
            context.DrawBitmap({0, 0, double(image.Width()), double(image.Height())}, image);
        } else {
            context.SetFillColor({0.95, 0.95, 0.95, 1});
            context.FillRect({0, 0, double(context.Width()), double(context.Height())});
        }
    }
    Size ImageSize() override
    {
        // The size is 1 by 1 until the first drawing makes the image, so it can change during the
        // view's life; Flush calls InfoChanged for that reason.
        return fGraph->context ? Size{double(fGraph->context->Width()), double(fGraph->context->Height())}
                               : Size{1, 1};
    }
    Point ImageOrigin() override { return {0, 0}; }
    void ScrollTo(const Point&) override {}

    // Not owned: it points into the window record, which must outlive the view.
    OCGraphStruct* fGraph;
    // Filled in by CreateScrollView; ReleaseGraphPanes needs it to detach the view.
    ScrollViewRef fScrollView = nullptr;
};

namespace {

// The graph is told apart by its address, so it must be one of the record's own two, not a copy.
// The day graph is placeholder 2, the price graph 3.
Rect PaneBounds(OptionsCalculatorWindowStruct* record, OCGraphStruct* graph)
{
    ControlRef pane = nullptr;
    const SInt32 id = graph == &record->dayGraph ? 2 : 3;
    Rect r{};
    if (GetControlBySigAndID(record->window, kGraphPaneSignature, id, &pane) == noErr)
        r = GetControlBounds(pane);
    // A failed lookup leaves r all zero and so ends here too. Rect lists top, left, bottom, right,
    // hence the height before the width.
    if (r.width() <= 0 || r.height() <= 0)
        r = {0, 0, kDefaultPaneHeight, kDefaultPaneWidth};
    return r;
}

// The plot rectangle in pane coordinates: 35 in from the left, 20 from the
// top and bottom, 10 from the right.
Rect PlotRect(OptionsCalculatorWindowStruct* record, OCGraphStruct* graph)
{
    // With the default 440 by 260 pane this gives top 20, left 35, bottom 240, right 430: a plot
    // 395 wide and 220 high.
    const Rect pane = PaneBounds(record, graph);
    return {20, 35, int16_t(pane.height() - 20), int16_t(pane.width() - 10)};
}

// The box a label's text takes with its top-left corner at (left, top).
Rect LabelBox(const char* text, int16_t font, int left, int top)
{
    const Font f = ThemeFont(font);
    const int width = int(std::ceil(MeasureTextWidth(text, f))) + 1;
    const int height = int(std::ceil(GetFontMetrics(f).LineHeight()));
    return {int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
}

// Takes pane coordinates with y downwards, unlike the lines, which are drawn y upwards from the
// plot's origin. It must therefore run while the plot's translation is not in force.
void DrawLabel(GraphPaneImage* image, const char* text, int16_t font, int left, int top)
{
    image->SaveGState();
    image->SetFillColor({0, 0, 0, 1});
    DrawTextInWindowBox(image, text, font, LabelBox(text, font, left, top));
    image->RestoreGState();
}

// The comparisons are strict, so boxes that only share an edge do not overlap: one ending at x 50
// and one starting at 50 are both drawn.
bool Overlap(const Rect& a, const Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The labels of one drawing of a grid: each is drawn unless it would lie
// over one drawn before it.
class GridLabels {
public:
    explicit GridLabels(GraphPaneImage* image) : fImage(image) {}
    void Draw(const char* text, int16_t font, int left, int top)
    {
        if (!text[0])
            return;
        // The first label drawn wins its place, so the order of the calls is the order of
        // priority. A label that is skipped leaves no box and blocks nothing after it.
        const Rect box = LabelBox(text, font, left, top);
        for (const Rect& other : fDrawn)
            if (Overlap(box, other))
                return;
        fDrawn.push_back(box);
        DrawLabel(fImage, text, font, left, top);
    }

private:
    GraphPaneImage* fImage;
    std::vector<Rect> fDrawn;
};

// Labels stand on every n-th grid line, n the fewest intervals that span
// kLabelSpacing pixels: a month of days keeps a line a day but not a label.
constexpr float kLabelSpacing = 40;

// A step of 13 pixels gives ceil(40 / 13) = 4, so labels stand 52 pixels apart. The result is at
// least 1, even for a step of 0, which the label loops need because they advance by it.
int LabelEvery(float step)
{
    return step >= kLabelSpacing ? 1 : int(std::ceil(kLabelSpacing / std::max(step, 1.0f)));
}

}  // namespace

// A field's text as a double rounded to single precision; 0 when empty or
// not a number.
float CalculatorFieldValue(WindowRef window, SInt32 id)
{
    const std::string text = GetControlCFString(window, 'ETxt', id);
    const char* start = text.c_str();
    char* end = nullptr;
    // Parsing stops at the first character that is not part of the number, so "30%" reads as 30.
    // The words for infinity and NaN parse too, and the finite test turns them into 0.
    const double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value))
        return 0.0f;
    return float(value);
}

// The bottom-left origin makes y run upwards, which originY and all the line drawing count on.
GraphPaneImage::GraphPaneImage(int width, int height) : BitmapContext(width, height, Origin::BottomLeft) {}

GraphPaneImage::~GraphPaneImage() = default;

// Without a view the image is still drawn, but nothing is asked to show it.
void GraphPaneImage::Flush()
{
    if (fView) {
        fView->InfoChanged();
        fView->SetNeedsDisplay();
    }
}

void CreateGraphPanes(OptionsCalculatorWindowStruct* record)
{
    for (OCGraphStruct* graph : {&record->dayGraph, &record->priceGraph}) {
        auto* view = new GraphPaneView(graph);
        const SInt32 id = graph == &record->dayGraph ? 2 : 3;
        // On failure the view is deleted and graph->view stays NULL, as the zero-filled record had
        // it. The graph can still be drawn into its image, and the other pane is still tried.
        if (CreateScrollView(record->window, {kGraphPaneSignature, id}, view, &view->fScrollView) != noErr) {
            delete view;
            continue;
        }
        graph->view = view;
    }
}

void ReleaseGraphPanes(OptionsCalculatorWindowStruct* record)
{
    // The view goes before the image because its Draw reads graph->context, and it is detached
    // before it is deleted. Clearing both pointers makes a second call harmless and lets a later
    // drawing make a new image.
    for (OCGraphStruct* graph : {&record->dayGraph, &record->priceGraph}) {
        if (graph->view) {
            DetachView(graph->view->fScrollView);
            delete graph->view;
            graph->view = nullptr;
        }
        delete graph->context;
        graph->context = nullptr;
    }
}

float OptionPriceOfKind(float strike, float years, float underlying, float rate, float volatility, bool isPut)
{
    const float call = ComputeBlackScholesOptionPrice(strike, years, underlying, rate, volatility);
    if (!isPut)
        return call;
    // Parity in the same float and double steps as ComputePutCallVolatilityBlackScholes, so both
    // round a put alike; change them together. With a call at 10, S = K = 100, one year and a rate
    // of 0.05: -90 + 95.12 = 5.12.
    const float difference = call - underlying;
    const float exponent = -years * rate;
    return float(double(difference) + double(strike) * std::exp(double(exponent)));
}

// Reads the inputs afresh from the window's controls at each call and turns days and percentages
// into the years and fractions the pricing takes. An empty field counts as 0, which is a valid
// input with a limit price of its own.
void DrawGraph(OptionsCalculatorWindowStruct* record, short tab)
{
    if (!record || (tab != 2 && tab != 3))
        return;
    WindowRef window = record->window;
    const float strike = CalculatorFieldValue(window, 0);
    const float underlying = CalculatorFieldValue(window, 1);
    const float ratePercent = CalculatorFieldValue(window, 2);
    const float days = CalculatorFieldValue(window, 3);
    const float volatilityPercent = CalculatorFieldValue(window, 4);
    // Only the value 2 selects a put; any other value gives a call.
    const unsigned char isPut = GetControlValueByID(window, 'Radg', 0) == 2;
    const float years = days / 365.0f;
    const float rate = ratePercent / 100.0f;
    const float volatility = volatilityPercent / 100.0f;
    if (tab == 2)
        DrawOptionPrice_Day(record, strike, years, underlying, rate, volatility, isPut);
    else
        DrawOptionPrice_Price(record, strike, years, underlying, rate, volatility, isPut);
}

// Titles, ticks and value ranges are replaced at each drawing, but the image and the plot geometry
// are set only when there is no image. A pane that changes size keeps its old geometry until
// ReleaseGraphPanes drops the image. Titles are cut to 31 characters.
void InitializeGraphData(OptionsCalculatorWindowStruct* record, OCGraphStruct* graph, const char* xTitle,
                         const char* yTitle, short xTicks, short yTicks, float xLow, float xHigh, float yLow,
                         float yHigh, const Rect* plot)
{
    std::snprintf(graph->xTitle, sizeof graph->xTitle, "%s", xTitle ? xTitle : "");
    std::snprintf(graph->yTitle, sizeof graph->yTitle, "%s", yTitle ? yTitle : "");
    graph->xTicks = xTicks;
    graph->yTicks = yTicks;
    graph->xLow = xLow;
    graph->xHigh = xHigh;
    graph->yLow = yLow;
    graph->yHigh = yHigh;
    if (!graph->context) {
        const Rect pane = PaneBounds(record, graph);
        graph->context = new GraphPaneImage(pane.width(), pane.height());
        graph->context->SetView(graph->view);
        graph->originX = plot->left;
        // Turns the y-down plot bottom into a y-up origin: a pane 260 high with the plot's bottom
        // at 240 gives 20.
        graph->originY = SInt16(pane.height() - plot->bottom);
        graph->plotTop = plot->top;
        graph->plotWidth = SInt16(plot->right - plot->left);
        graph->plotHeight = SInt16(plot->bottom - plot->top);
    }
    graph->initialized = 1;
}

// Paints the background over the whole image first, wiping the previous drawing, so it has to come
// before the grid, the labels and the curve.
void OCDrawAxis(OCGraphStruct* graph, const Rect*)
{
    GraphPaneImage* c = graph->context;
    if (!c)
        return;
    c->SaveGState();
    c->SetFillColor({0.95, 0.95, 0.95, 1});
    // Filled before the translation, from the image's corner. The top and bottom margins are
    // equal, so twice originY plus the plot height is the pane height: 40 + 220 = 260. The 200
    // more than covers the side margins.
    c->FillRect({0, 0, double(graph->plotWidth + 200), double(2 * graph->originY + graph->plotHeight)});
    c->SetStrokeColor({0, 0, 0, 1});
    c->SetLineWidth(2);
    c->SetLineCap(LineCap::Square);
    c->SetLineJoin(LineJoin::Bevel);
    c->TranslateCTM(graph->originX, graph->originY);
    c->StrokeLine({0, 0}, {double(graph->plotWidth), 0});
    c->StrokeLine({0, 0}, {0, double(graph->plotHeight)});
    // Arrow heads: the segment (0, 0)-(0, 10) turned about each axis end.
    auto arrow = [c](double x, double y, double angle) {
        // Each arrow stroke restores the state, so its shift and turn do not carry over to the
        // next one.
        c->SaveGState();
        c->TranslateCTM(x, y);
        c->RotateCTM(angle);
        c->StrokeLine({0, 0}, {0, 10});
        c->RestoreGState();
    };
    // Positive angles turn anticlockwise with y upwards: a quarter of pi takes (0, 10) to about
    // (-7, 7), and three quarters to (-7, -7), so both strokes point back from the tip.
    arrow(graph->plotWidth, 0, M_PI / 4);
    arrow(graph->plotWidth, 0, 3 * M_PI / 4);
    arrow(0, graph->plotHeight, 3 * M_PI / 4);
    arrow(0, graph->plotHeight, 5 * M_PI / 4);
    c->RestoreGState();
}

void OCDrawFeebackGrid(OptionsCalculatorWindowStruct*, OCGraphStruct* graph)
{
    GraphPaneImage* c = graph->context;
    if (!graph->initialized || !c)
        return;
    GridLabels labels(c);
    // The titles are drawn first so that an axis number in their way is the one left out.
    labels.Draw(graph->yTitle, kThemeViewsFont, graph->originX - 10, graph->plotTop - 15);
    labels.Draw(graph->xTitle, kThemeViewsFont, graph->originX + graph->plotWidth - 30,
                graph->plotTop + graph->plotHeight + 22);
    // No intervals (less than a day to go): no grid and no labels.
    if (graph->xTicks < 1 || graph->yTicks < 1)
        return;
    // Integer division gives whole-pixel steps: 395 / 30 is 13, so the last line stands at 390, a
    // little short of the axis end. The callers keep the ticks within the plot's size in pixels,
    // so the step does not fall to 0.
    const float xStep = float(graph->plotWidth / graph->xTicks);
    const float yStep = float(graph->plotHeight / graph->yTicks);
    c->SaveGState();
    c->SetStrokeColor({0, 0, 0, 0.5});
    c->SetLineWidth(1);
    c->TranslateCTM(graph->originX, graph->originY);
    for (int i = 1; i <= graph->xTicks; ++i)
        c->StrokeLine({i * xStep, 0}, {i * xStep, double(graph->plotHeight)});
    for (int i = 1; i <= graph->yTicks; ++i)
        c->StrokeLine({0, i * yStep}, {double(graph->plotWidth), i * yStep});
    // Restored before the numbers are drawn, since labels take pane coordinates and not plot ones.
    c->RestoreGState();
    char text[32];
    for (int i = 0; i <= graph->xTicks; i += LabelEvery(xStep)) {
        std::snprintf(text, sizeof text, "%4.2f", graph->xLow + i * (graph->xHigh - graph->xLow) / graph->xTicks);
        labels.Draw(text, kThemeSmallSystemFont, int(std::floor((graph->originX - 10) + i * xStep)),
                    graph->plotTop + graph->plotHeight + 6);
    }
    for (int i = 0; i <= graph->yTicks; i += LabelEvery(yStep)) {
        std::snprintf(text, sizeof text, "%4.2f", graph->yLow + i * (graph->yHigh - graph->yLow) / graph->yTicks);
        labels.Draw(text, kThemeSmallSystemFont, graph->originX - 33,
                    int(std::floor((graph->plotTop + graph->plotHeight) - i * yStep - 10)));
    }
}

namespace ocgraph {

// Saves the graphics state and leaves a path open, so each call needs its EndLine. Coordinates are
// relative to the plot's origin, y upwards. Callers set the stroke colour before this call.
void BeginLine(OCGraphStruct* graph, float x, float y, float lineWidth)
{
    GraphPaneImage* c = graph->context;
    if (!c)
        return;
    c->SaveGState();
    c->SetLineWidth(lineWidth);
    c->SetLineCap(LineCap::Square);
    c->SetLineJoin(LineJoin::Bevel);
    c->TranslateCTM(graph->originX, graph->originY);
    c->BeginPath();
    c->MoveToPoint(x, y);
}

// The test also fails for NaN, so a point without a price is left out and the line runs straight
// between its neighbours.
void AddPoint(CGContextRef context, float x, float y)
{
    // Points below the plot's bottom are left out; above its top they stay.
    if (context && y >= 0)
        context->AddLineToPoint(x, y);
}

// Adds a separate segment to the open path; nothing is painted until EndLine strokes it.
void DrawLine(CGContextRef context, float x1, float y1, float x2, float y2)
{
    if (!context)
        return;
    context->MoveToPoint(x1, y1);
    context->AddLineToPoint(x2, y2);
}

void EndLine(CGContextRef context)
{
    if (!context)
        return;
    // Stroked before the state is restored, or the width, cap and join set by BeginLine would be
    // lost.
    context->StrokePath();
    context->RestoreGState();
    // The context type is general, and only a pane image has a view to refresh.
    if (auto* image = dynamic_cast<GraphPaneImage*>(context))
        image->Flush();
}

}  // namespace ocgraph

void DrawOptionPrice_Day(OptionsCalculatorWindowStruct* record, float strike, float years, float underlying,
                         float rate, float volatility, unsigned char isPut)
{
    OCGraphStruct* graph = &record->dayGraph;
    const Rect plot = PlotRect(record, graph);
    // T * 365 falls just short of some whole days (7 gives 6.9999995): the
    // pane keeps the day count the user typed.
    float days = years * 365.0f;
    if (std::fabs(days - std::round(days)) < 1e-3f)
        days = std::round(days);
    // Today's price is the top of the y scale, and the curve is drawn relative to it.
    const float today = OptionPriceOfKind(strike, years, underlying, rate, volatility, isPut);
    // At most one interval per pixel column (and row).
    const int wholeDays = days >= 1 ? int(std::min(days, 1e6f)) : 0;
    // 30 days give 30 intervals on both axes; 1000 days on a plot 395 by 220 give 395 and 220. The
    // cap also keeps the counts within a short.
    const int xTicks = std::min(wholeDays, int(plot.width()));
    const int yTicks = std::min(wholeDays, int(plot.height()));
    InitializeGraphData(record, graph, "Days", "Option Price", short(xTicks), short(yTicks), 0, days, 0, today,
                        &plot);
    OCDrawAxis(graph, &plot);
    OCDrawFeebackGrid(record, graph);
    GraphPaneImage* c = graph->context;
    if (!c)
        return;
    // No price today: there is no scale to draw a curve on.
    if (wholeDays < 1 || !(today > 0) || !std::isfinite(today)) {
        // EndLine is not reached on this path, so the axes need a flush of their own to be shown.
        c->Flush();
        return;
    }
    const float w = float(graph->plotWidth - 10);
    const float h = float(graph->plotHeight - 10);
    const int points = std::max(1, std::min(wholeDays, int(graph->plotWidth)));
    c->SetStrokeColor({0, 0, 0, 0.8});
    // Day 0 is today's price, which is exactly h, so the loop can start at point 1.
    ocgraph::BeginLine(graph, 0, h, 1);
    for (int k = 1; k <= points; ++k) {
        // With more days than pixel columns the points fall on whole days spread evenly: for 1000
        // days and 395 points the first is day 2 and the last day 1000.
        const float i = points == wholeDays ? float(k) : std::floor(float(k) * wholeDays / points);
        const float yearsLeft = years - i / 365.0f;
        // Rounding can leave the last day a hair below zero. A negative time prices as NaN and
        // AddPoint would drop the expiry point; clamped to 0, it gets the intrinsic value.
        const float price = OptionPriceOfKind(strike, std::max(yearsLeft, 0.0f), underlying, rate, volatility, isPut);
        ocgraph::AddPoint(c, i * w / days, h * price / today);
    }
    ocgraph::EndLine(c);
}

void DrawOptionPrice_Price(OptionsCalculatorWindowStruct* record, float strike, float years, float underlying,
                           float rate, float volatility, unsigned char isPut)
{
    OCGraphStruct* graph = &record->priceGraph;
    const Rect plot = PlotRect(record, graph);
    const float lo = float(underlying - 0.1 * underlying);
    const float hi = float(underlying + 0.1 * underlying);
    // Three times the price at the current underlying, so that price sits a third of the way up
    // the plot.
    const float yHigh = 3 * OptionPriceOfKind(strike, years, underlying, rate, volatility, isPut);
    InitializeGraphData(record, graph, "Price", "Option Price", 6, 6, lo, hi, 0, yHigh, &plot);
    OCDrawAxis(graph, &plot);
    OCDrawFeebackGrid(record, graph);
    GraphPaneImage* c = graph->context;
    if (!c)
        return;
    const float w = float(graph->plotWidth);
    const float h = float(graph->plotHeight);
    // False for an underlying of 0, where both ends are 0 and the divisions by the range below
    // would fail.
    const bool hasRange = hi > lo && std::isfinite(hi - lo);
    if (hasRange && lo <= strike && strike <= hi) {
        c->SetStrokeColor({1, 0, 0, 0.5});
        ocgraph::BeginLine(graph, 0, 0, 3.5f);
        // For an underlying of 100 the range is 90 to 110, so a strike of 105 lies at three
        // quarters of the width.
        const float xStrike = w * (strike - lo) / (hi - lo);
        ocgraph::DrawLine(c, xStrike, 0, xStrike, h);
        ocgraph::EndLine(c);
        // Drawn after EndLine has removed the translation, hence plot.left is added here.
        DrawLabel(c, "Strike Price", kThemeSmallSystemFont, int(std::floor(plot.left + xStrike - 15)),
                  plot.top - 15);
    }
    if (!hasRange || !(yHigh > 0) || !std::isfinite(yHigh)) {
        c->Flush();
        return;
    }
    // Points every 0.1 of the underlying, counted up front; at most one per
    // pixel column, spread evenly, when the range holds more.
    const double range = double(hi) - double(lo);
    // The small addition keeps a product just under a whole number from losing a point. A range of
    // 20 gives 201 points, which fit a plot 395 wide; a range of 50 would give 501, so 396 evenly
    // spread points are used.
    const double tenths = std::floor(range * 10 + 1e-6) + 1;
    const bool everyTenth = tenths <= double(w) + 1;
    const int points = everyTenth ? int(tenths) : int(w) + 1;
    float prevX = 0, prevY = 0;
    for (int i = 0; i < points; ++i) {
        const float p = everyTenth ? float(lo + i * 0.1) : float(lo + range * i / (points - 1));
        const float price = OptionPriceOfKind(strike, years, p, rate, volatility, isPut);
        const float y = h * price / yHigh;
        const float x = float(w * (double(p) - lo) / range);
        // The colour and state are set here, once the first point is known. There is at least one
        // point, so the EndLine after the loop has its BeginLine.
        if (i == 0) {
            c->SetStrokeColor({0, 0, 0, 0.8});
            ocgraph::BeginLine(graph, std::floor(x), std::floor(y), 1);
            prevX = std::floor(x);
            prevY = std::floor(y);
        }
        if (y <= h) {
            ocgraph::DrawLine(c, prevX, prevY, x, y);
            prevX = std::floor(x);
            prevY = std::floor(y);
        } else {
            // Above the plot's top nothing is drawn, but the start of the next segment is kept at
            // the top edge, so the curve comes back into view from there.
            prevX = std::floor(x);
            prevY = h;
        }
    }
    ocgraph::EndLine(c);
}
