// The Max Pain graph: a white page, a grey plot, the call and put sides of
// the pain as two translucent areas over evenly spaced strikes, the value
// and strike grids with their labels, and the price and average markers.
// Drawn into an image of the window's content that the window shows.
#include "charts/GridStep.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "options/MaxPainWindow.h"
#include "options/QuartzPrimitives.h"
#include "toolbox/Controls.h"
#include "toolbox/Text.h"
#include "toolbox/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace toolbox;

namespace {

// Draws the strike arrays of a record into a bitmap whose origin is at the bottom left, then has
// the window show it. DrawMaxPainGraph finds the highest pain, renews the bitmap when the content
// size changed, fills the two areas and passes the same plot and scale to DrawMaxPainLegend for
// grids and markers. The plot Rect counts down from the top while drawing counts up, so both
// convert with y0 = height - plot.bottom. Areas, grid and markers share one whole-pixel strike
// spacing, which keeps them aligned.
constexpr int kTopBand = 33;
constexpr RGBColor kPlotGrey{0xF000, 0xF000, 0xF000};
constexpr RGBColor kPutRed{0xD00D, 0x0000, 0x0000};
constexpr RGBColor kAveragePurple{0xA000, 0x0000, 0xA000};

// The strike spacing in whole pixels; 0 with fewer than two strikes.
int StrikeSpacing(const MaxPainWindowInfoStruct* record, const Rect& plot)
{
    if (record->strikeCount < 2)
        return 0;
    // The division drops the remainder, so the last strike can stop short of plot.right: 500
    // pixels and 8 strikes give 71, and the graph ends at 497.
    return (plot.right - plot.left) / (record->strikeCount - 1);
}

// The x of a value between two strikes' lines; false when it lies below
// the lowest strike or at or above the highest.
bool MarkerX(const MaxPainWindowInfoStruct* record, const Rect& plot, double value, double* x)
{
    const int dx = StrikeSpacing(record, plot);
    for (int i = 0; i + 1 < record->strikeCount; ++i) {
        const double low = record->calls[i].strike, high = record->calls[i + 1].strike;
        // The interval is half open, so a value equal to a strike belongs to the segment that
        // starts there. With strikes 50 and 55, dx 40 and i = 0, a value of 52 lands 16 pixels
        // right of plot.left.
        if (low <= value && value < high && high > low) {
            const double xi = plot.left + i * dx, xNext = plot.left + (i + 1) * dx;
            *x = xi + (xNext - xi) * (value - low) / (high - low);
            return true;
        }
    }
    return false;
}

}  // namespace

void FormatMaxPainValueLabel(float v, char* text, size_t size)
{
    // Neither the K form nor the plain form has decimals: 12400 becomes 12K and 9999 stays 9999.
    if (v >= 1000000)
        std::snprintf(text, size, "%.1fM", v / 1000000);
    else if (v >= 10000)
        std::snprintf(text, size, "%.0fK", v / 1000);
    else
        std::snprintf(text, size, "%.0f", v);
}

void DrawMaxPainLegend(MaxPainWindowInfoStruct* record, DrawContext* context, const Rect* plot, float low,
                       float high)
{
    const int portBottom = context->Height();
    const int dx = StrikeSpacing(record, *plot);
    const int plotWidth = dx * std::max(0, record->strikeCount - 1);
    const int y0 = portBottom - plot->bottom;
    const int H = plot->bottom - plot->top;

    // minimum and lines go in by address and are read again below, so the loop follows whatever
    // they hold after the call.
    float minimum = low;
    short lines = 5;
    const float step = GetStepValue(&minimum, high, &lines);
    char text[32];
    for (int i = 1; i <= lines; ++i) {
        // Multiplying before dividing keeps rounding from adding up: with H = 302 and 5 lines the
        // last one lies exactly at 302, not at 300.
        const int y = y0 + (H * i) / lines;
        CGDrawLine(context, plot->left, y, plot->left + plotWidth, y, &g.mediumGray, 0.6f, 0.8f);
        FormatMaxPainValueLabel(minimum + float(i) * step, text, sizeof text);
        // Text boxes count y from the top, hence portBottom - y.
        CGDrawThemeTextBox(context, text, kThemeLabelFont, 2, short((portBottom - y) + 7), &g.black, 1);
    }

    // A single strike such as 22.5 gives every label a decimal, so 25 reads 25.0, and moves the
    // wider labels further left.
    bool fractional = false;
    for (int i = 0; i < record->strikeCount; ++i)
        fractional |= record->calls[i].strike - std::floor(record->calls[i].strike) > 0.1f;
    const int shift = fractional ? 11 : 5;
    for (int i = 0; i < record->strikeCount; ++i) {
        const float x = float(plot->left + i * dx);
        CGDrawLine(context, x, y0, x, y0 + H, &g.mediumGray, 0.6f, 0.8f);
        std::snprintf(text, sizeof text, fractional ? "%.1f" : "%.0f", record->calls[i].strike);
        CGDrawThemeTextBox(context, text, kThemeLabelFont, short(std::floor(x - shift)), short(portBottom - 3),
                           &g.black, 1);
    }

    double x = 0;
    // MarkerX is false for a price outside the strikes, and then no line is drawn.
    if (MarkerX(record, *plot, record->underlyingPrice, &x))
        CGDrawLine(context, float(x - 0.5), y0, float(x - 0.5), y0 + H, &g.blue, 1, 0.7f);
    if (record->movingAverage != 0 && MarkerX(record, *plot, record->movingAverage, &x))
        CGDrawLine(context, float(x - 0.5), y0, float(x - 0.5), y0 + H, &kAveragePurple, 1, 0.7f);
}

void DrawMaxPainGraph(MaxPainWindowInfoStruct* record)
{
    WindowRef window = record->window;
    // Calls and puts share one maximum, so their heights can be compared.
    float high = 0;
    for (int i = 0; i < record->strikeCount; ++i)
        high = std::max({high, record->calls[i].pain, record->puts[i].pain});
    // The first drawing already shows the window, before NewMaxPainWindow reaches its own
    // ShowWindow.
    ShowWindow(window);

    const Size content = GetWindowContentSize(window);
    // The floor of 100 keeps the plot positive after its margins: 100 - 32 - 20 leaves 48 pixels.
    const int width = std::max(100, int(content.width));
    const int height = std::max(100, int(content.height));
    // The record owns the bitmap and reuses it while the size stays the same.
    if (!record->image || record->image->Width() != width || record->image->Height() != height) {
        delete record->image;
        record->image = new BitmapContext(width, height, Origin::BottomLeft);
    }
    DrawContext* c = record->image;
    const Rect port{0, 0, int16_t(height), int16_t(width)};
    c->SaveGState();
    // The top band behind the controls keeps the window's own background.
    c->SetFillColor({0.93, 0.93, 0.93, 1});
    // The whole bitmap is repainted because it may still hold the previous graph.
    c->FillRect({0, 0, double(width), double(height)});
    const CGRect page{0, 0, double(width), double(height - kTopBand)};
    CGPaintRect(c, &page, &g.white, 1);

    const Rect plot{int16_t(port.top + 40), int16_t(port.left + 32), int16_t(port.bottom - 20),
                    int16_t(port.right - 20)};
    const int n = record->strikeCount;
    const int dx = StrikeSpacing(record, plot);
    // Fewer than two strikes have no spacing: the page and the plot only.
    const int plotWidth = n >= 2 ? dx * (n - 1) : plot.width();
    const int y0 = port.bottom - plot.bottom;
    const CGRect background{double(plot.left), double(y0), double(plotWidth), double(plot.height())};
    CGPaintRect(c, &background, &kPlotGrey, 1);

    if (n >= 2) {
        auto y = [&](float pain) { return double(y0 + GetVPt(pain, high, &plot)); };
        c->SetFillColor(ColorFromRGB(g.darkGreen, 0.4f));
        c->BeginPath();
        // The path needs no corner at the lower left: with ascending strikes no call lies below
        // the first, so its pain is 0. The put path mirrors this at the right end.
        c->MoveToPoint(plot.left, y(record->calls[0].pain));
        for (int i = 1; i < n; ++i)
            c->AddLineToPoint(plot.left + i * dx, y(record->calls[i].pain));
        c->AddLineToPoint(plot.left + (n - 1) * dx, y0);
        c->FillPath();
        c->SetFillColor(ColorFromRGB(kPutRed, 0.4f));
        c->BeginPath();
        c->MoveToPoint(plot.left, y(record->puts[0].pain));
        for (int i = 1; i < n; ++i)
            c->AddLineToPoint(plot.left + i * dx, y(record->puts[i].pain));
        c->AddLineToPoint(plot.left, y0);
        c->FillPath();
        // The legend comes after the areas so that grid and markers stay visible over them.
        DrawMaxPainLegend(record, c, &plot, 0, high);
    }
    c->RestoreGState();

    char text[64] = {};
    if (record->underlyingPrice != 0)
        std::snprintf(text, sizeof text, "$%.2f", record->underlyingPrice);
    SetControlCString(window, 'STxt', 0, text);
    // Emptied so that the price does not appear as the time when there is no chain time.
    text[0] = 0;
    if (record->chainTime != 0)
        CreateDateYearAndMinuteCString(record->chainTime, text);
    SetControlCString(window, 'STxt', 1, text);
    ControlRef help = nullptr;
    if (GetControlBySigAndID(window, 'Help', 0, &help) == noErr)
        MoveControl(help, port.right - 28, port.top + 4);
    DrawWindowContentNow(window);
}
