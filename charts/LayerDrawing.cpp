// The chart layer base's drawing: lines in band or image space, text,
// legends, symbol names, time and day marks, buy and sell marks and the
// Fibonacci levels. Everything goes to the chart image's one context, whose
// state lives on between calls and layers; each begin… saves it and its
// endLine restores it.
#include "charts/GraphicObject.h"

#include "engine/Modules.h"
#include "foundation/DateTexts.h"
#include "toolbox/Text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

// Puts a layer's lines, texts, labels and marks on one drawing context. A line starts with one of
// the begin calls, grows through addPoint or drawLine and shows when endLine strokes it; colours
// set in between last for that line. GetHorizontalPosition and GetVerticalPosition give band
// coordinates, so a caller outside an open band line has to shift the context by originX and
// originY first. DrawTimeGridLines walks the window's time axis and passes day changes and clock
// times to the two feedback methods, which count on a band line being open.
const RGBColor mBlack = {0x00FF, 0, 0};

namespace {

// At most 127 characters are drawn, cut at a character boundary.
std::string CutText(const char* text, size_t bytes)
{
    std::string s(text, bytes);
    size_t characters = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // In UTF-8 a byte of the form 10xxxxxx continues a character, so the count rises on lead
        // bytes alone. The cut falls where the 128th character starts, which keeps a multi-byte
        // 127th character whole.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++characters > 127) {
            s.resize(i);
            break;
        }
    }
    return s;
}

// In radians this is 45 degrees, the slant of the day labels and signal texts.
constexpr double kQuarterTurn = std::numbers::pi / 4;

}  // namespace

void graphicObject::saveState()
{
    if (context)
        context->SaveGState();
}

void graphicObject::restoreState()
{
    if (context)
        context->RestoreGState();
}

void graphicObject::setColor(CGColor color)
{
    if (context)
        context->SetStrokeColor(ToColor(color));
}

void graphicObject::setFillColor(CGColor color)
{
    if (context)
        context->SetFillColor(ToColor(color));
}

namespace {

enum class Space { Image, Band };
enum class Dash { Solid, Dotted };

// Saves the state, sets up a stroke and opens a path at (x, y).
void OpenLine(toolbox::DrawContext& context, float x, float y, float lineWidth, toolbox::LineJoin join,
              Dash dash, Space space, SInt32 originX, SInt32 originY)
{
    context.SaveGState();
    context.SetLineWidth(lineWidth);
    context.SetLineCap(toolbox::LineCap::Square);
    context.SetLineJoin(join);
    if (dash == Dash::Dotted)
        context.SetLineDash(3, {2, 3});
    // The shift comes before MoveToPoint, so that x, y and the points added later count from the
    // band's corner.
    if (space == Space::Band)
        context.TranslateCTM(originX, originY);
    context.BeginPath();
    context.MoveToPoint(x, y);
}

}  // namespace

void graphicObject::beginLineGlobalCoord(float x, float y, float lineWidth)
{
    if (context)
        OpenLine(*context, x, y, lineWidth, toolbox::LineJoin::Bevel, Dash::Solid, Space::Image, 0, 0);
}

void graphicObject::beginLine(float x, float y, float lineWidth)
{
    if (context)
        OpenLine(*context, x, y, lineWidth, toolbox::LineJoin::Bevel, Dash::Solid, Space::Band, originX, originY);
}

void graphicObject::beginDottedLine(float x, float y, float lineWidth)
{
    if (context)
        OpenLine(*context, x, y, lineWidth, toolbox::LineJoin::Miter, Dash::Dotted, Space::Band, originX, originY);
}

void graphicObject::drawLine(float x1, float y1, float x2, float y2)
{
    if (!context)
        return;
    context->MoveToPoint(x1, y1);
    context->AddLineToPoint(x2, y2);
}

void graphicObject::endLine()
{
    if (!context)
        return;
    // Stroke first: width, dash and colour belong to the state that the next call drops. One saved
    // state goes per call, so begin and end calls must pair up.
    context->StrokePath();
    context->RestoreGState();
}

void graphicObject::endLine(float x, float y)
{
    if (context)
        context->AddLineToPoint(x, y);
    endLine();
}

void graphicObject::addPoint(float x, float y)
{
    // A point with negative y is left out, and the next accepted one joins straight to the last:
    // heights 10, -3, 12 give a single segment from 10 to 12.
    if (context && y >= 0)
        context->AddLineToPoint(x, y);
}

void graphicObject::drawTextWithATSUI(long x, long y, const char* text, RGBColor color, float size)
{
    if (!context || !text)
        return;
    const std::string shown = CutText(text, std::strlen(text));
    context->SaveGState();
    // RGBColor channels run from 0 to 65535 and the context takes 0 to 1. The position is used as
    // given, in whatever space the caller has set.
    context->SetFillColor({color.red / 65535.0, color.green / 65535.0, color.blue / 65535.0, 1.0});
    toolbox::DrawTextLine(*context, shown, {"Lucida Grande", std::trunc(size), toolbox::condense},
                          {double(x), double(y)});
    context->RestoreGState();
}

void graphicObject::drawTextWithCG(float x, float y, const char* text, unsigned long length)
{
    if (!context || !text)
        return;
    context->SaveGState();
    context->SetFillColor({0, 0, 0, 1});
    context->SetStrokeColor({0, 0, 0, 1});
    toolbox::DrawTextLine(*context, CutText(text, strnlen(text, length)), {"Lucida Grande", 20, toolbox::normal},
                          {x, y});
    context->RestoreGState();
}

void graphicObject::DrawLegend(const char* text, CGColor color)
{
    // 65530, not 65535: the legends have always been a shade darker.
    auto component = [](float c) { return UInt16(SInt32(c * 65530.0f)); };
    const RGBColor rgb = {component(color.red), component(color.green), component(color.blue)};
    saveState();
    if (context)
        context->TranslateCTM(originX, originY);
    // Legends stack downwards by 13: in a band 200 high the first sits at 170 and the second at
    // 157. The count goes up even without a context.
    drawTextWithATSUI(8, height - 13 * legendCount - 30, text, rgb, 12);
    restoreState();
    ++legendCount;
}

void graphicObject::DrawQuoteName(const char* name, short index)
{
    saveState();
    if (context)
        context->TranslateCTM(originX, originY);
    drawTextWithATSUI(20, height - 10 * index - 40, name, QuoteColorAt(index).rgb, 10);
    restoreState();
}

std::string TimeOfDayLabel(unsigned long time)
{
    // The label comes from the seconds within the day: 34200 gives "9:30" and 36000 just "10". No
    // time zone is applied.
    const unsigned hour = unsigned(time % 86400 / 3600);
    const unsigned minute = unsigned(time % 3600 / 60);
    char text[16];
    if (time % 3600 == 0)
        std::snprintf(text, sizeof text, "%u", hour);
    else
        std::snprintf(text, sizeof text, "%u:%02u", hour, minute);
    return text;
}

void graphicObject::DrawTimeOfDayFeedback(unsigned long time)
{
    const float x = GetHorizontalPosition(time);
    saveState();
    drawTextWithATSUI(long(x), -10, TimeOfDayLabel(time).c_str(), mBlack, 9);
    restoreState();
}

void graphicObject::DrawDayFeedback(unsigned long previousTime, unsigned long dayTime)
{
    if (!context)
        return;
    const float x0 = GetHorizontalPosition(previousTime);
    const float x1 = GetHorizontalPosition(dayTime);
    // The closed stretch between two trading days, shaded over the band.
    endLine();
    beginLine(0, 0, 0.1f);
    setFillColor({0.5f, 0.75f, 0.75f, 0.4f});
    context->FillRect({x0, 0, double(x1) - x0, double(height)});
    endLine();
    beginLine(0, 0, 0.1f);
    setColor({0, 0, 0, 0.8f});

    DateTimeRec date{};
    SecondsToDate(UInt32(dayTime), &date);
    char text[16];
    std::snprintf(text, sizeof text, "%d/%d", int(date.month), int(date.day));
    context->SaveGState();
    // Move, then turn: the text pivots on its own start at x1. Turned first, the shift would run
    // along the slanted axis.
    context->TranslateCTM(x1, 0);
    context->RotateCTM(kQuarterTurn);
    drawTextWithATSUI(0, 0, text, mBlack, 10);
    context->RestoreGState();
}

void graphicObject::DrawTimeGridLines(bool markFirstEntry)
{
    if (!window)
        return;
    bool daily = false;
    if (ModuleRec* module = window->GetModule(); module && module->subscriptions && module->subscriptions->ticker)
        daily = module->subscriptions->ticker->tickType == kDailyHistoryTickType;
    unsigned long previousTime = 0;
    unsigned long time = 0;
    long x = 0;
    unsigned char newDay = 0;
    for (long i = 0; window->GetHPositionInfoByIndex(i, &time, &x, &newDay) == 0; ++i) {
        drawLine(float(x), 0, float(x), float(height));
        if (newDay || (markFirstEntry && i == 0))
            DrawDayFeedback(previousTime, time);
        // Labels go on full hours except 57600 (16:00), and on 34200 (9:30), which is no full
        // hour. Daily charts get none.
        const bool hour = time % 3600 == 0 && time % 86400 != 57600;
        if (!daily && (hour || time % 86400 == 34200))
            DrawTimeOfDayFeedback(time);
        previousTime = time;
    }
}

// Works in image coordinates and adds the origin itself, so it belongs outside an open band line.
void graphicObject::FillBand(CGColor color)
{
    if (!context)
        return;
    context->SaveGState();
    context->SetFillColor(ToColor(color));
    context->FillRect({double(originX), double(originY), double(width), double(height)});
    context->RestoreGState();
}

void graphicObject::drawDownArrow(float x, UInt8 buy)
{
    if (!context)
        return;
    context->SaveGState();
    context->TranslateCTM(originX + x, originY);
    context->SetStrokeColor({0, 0, 0, 1});
    context->SetLineWidth(1);
    context->SetLineCap(toolbox::LineCap::Square);
    context->SetLineJoin(toolbox::LineJoin::Bevel);
    context->SetFillColor(buy ? toolbox::Color{0, 1, 0.2, 0.85} : toolbox::Color{1, 0, 0.2, 0.85});
    context->BeginPath();
    // Both directions are drawn here, in spite of the method's name: a buy has its tip at 15 over
    // a base at 0, a sell stands on its tip.
    if (buy) {
        context->MoveToPoint(0, 15);
        context->AddLineToPoint(5, 0);
        context->AddLineToPoint(-5, 0);
    } else {
        context->MoveToPoint(0, 0);
        context->AddLineToPoint(5, 15);
        context->AddLineToPoint(-5, 15);
    }
    context->ClosePath();
    context->FillPath();
    context->RestoreGState();
}

void graphicObject::drawBuySellSignal(unsigned long time, UInt8 buy, const char* text)
{
    const float x = GetHorizontalPosition(time);
    drawDownArrow(x, buy);
    if (!context)
        return;
    context->SaveGState();
    context->TranslateCTM(originX + x, originY + 10);
    context->RotateCTM(kQuarterTurn);
    drawTextWithATSUI(0, 0, text, mBlack, 12);
    context->RestoreGState();
}

void graphicObject::DrawFibonacci(toolbox::Point a, toolbox::Point b)
{
    if (!context)
        return;
    const float zoom = scaling > 0 ? scaling : 1.0f;
    // The points arrive enlarged by the zoom and counted from the top, so y is divided and
    // flipped: with imageHeight 600, zoom 2 and originY 100, an a.y of 200 becomes 600 - 100 - 100
    // = 400 in the band.
    const float ya = float(imageHeight) - float(a.y) / zoom - float(originY);
    const float yb = float(imageHeight) - float(b.y) / zoom - float(originY);
    const float xa = float(a.x) / zoom;
    const float xb = float(b.x) / zoom;
    const float high = float(GetValueFromPosition(std::max(ya, yb), 0, 0, 1));
    const float low = float(GetValueFromPosition(std::min(ya, yb), 0, 0, 1));
    static const struct {
        float percent;
        const char* label;
    } kLevels[] = {{0, "0%"}, {23.6f, "23.6%"}, {38.2f, "38.2%"}, {50, "50%"}, {61.8f, "61.8%"}, {100, "100%"}};
    for (const auto& level : kLevels) {
        // Levels count down from the high: between 110 and 100, 23.6% lies at 107.64 and 100% at
        // the low itself. Because the larger y was taken as the high, the order of the two points
        // does not change the levels.
        const float value = high - (high - low) * level.percent / 100.0f;
        const float y = GetVerticalPosition(value);
        beginDottedLine(xa - 75, y, 0.6f);
        context->AddLineToPoint(xb + 75, y);
        drawTextWithATSUI(long(xa - 75 - 15), long(y), level.label, mBlack, 9);
        endLine();
    }
}
