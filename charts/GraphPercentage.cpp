// The percentage layer.
#include "charts/GraphPercentage.h"

#include "charts/GraphQuote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Interpolates from the bottom: on a scale of -3 to 3 with 6 lines, index 1 gives -3 + 1 * 6 / 6,
// shown as "-2.00". `lines` must not be zero; the grid's label loop sees to that.
std::string PercentageGridLabel(float yMin, float yMax, long index, long lines)
{
    char label[32];
    std::snprintf(label, sizeof label, "%4.2f", double(yMin + float(index) * (yMax - yMin) / float(lines)));
    return label;
}

// Integer division drops the odd unit, so 6 and 7 both give 3 and a scale of -3 to 3.
SInt32 PercentageHalfRange(SInt32 percentForY)
{
    // Below 2 the setting would give an empty scale.
    return std::max<SInt32>(percentForY / 2, 1);
}

graphPercentage::graphPercentage(mRect rect, toolbox::DrawContext* contextIn, unsigned long imageWidthIn,
                                 unsigned long imageHeightIn, TLayerWindow* windowIn)
    : graphicObject(rect, contextIn, imageWidthIn, imageHeightIn, windowIn)
{
    kind = 0;
    ClearSymbols();
}

// A zero reference price is what makes DrawSelf treat a symbol's next tick as its first, so
// clearing it also restarts that symbol's line and draws its name again.
void graphPercentage::ClearSymbols()
{
    for (short i = 0; i < kMaxGraphSymbols; ++i) {
        referencePrice[i] = 0;
        currentX[i] = 0;
        previousX[i] = 0;
        previousY[i] = 0;
    }
}

void graphPercentage::InitDataForRealTime()
{
    graphicObject::InitDataForRealTime();
    ClearSymbols();
}

void graphPercentage::initFeedbackGrid(InitGraphData* init)
{
    graphicObject::initFeedbackGrid(init);
}

// The index argument is ignored and looked up from the tick's symbol instead. The first tick of
// any symbol fixes the shared range and paints the background before a line is drawn, because
// positions depend on that range.
void graphPercentage::ProcessQuote(GenericTickRec* tick, short)
{
    if (!tick)
        return;
    const short q = GetGraphIDFromQuote(tick->symbol);
    if (q < 0 || q >= kMaxGraphSymbols)
        return;
    if (firstTickTime[0] == 0) {
        firstTickTime[0] = tick->time;
        if (initData) {
            // A refit after 'Rst%' whenever anything was drawn, also when
            // every change was at or below zero.
            if (keepRange && lowestDrawn <= highestDrawn && lowestDrawn != 32000) {
                // The margin keeps the extremes off the band's edges: changes from 0.5 to 2.0 give
                // a scale of 0.4 to 2.1.
                initData->yMin = lowestDrawn - 0.1f;
                initData->yMax = highestDrawn + 0.1f;
            } else {
                const SInt32 h = PercentageHalfRange(yAdjustment);
                initData->yMin = float(-h);
                initData->yMax = float(h);
            }
        }
        // The extremes restart only after the range has used them. 32000 marks that nothing is
        // drawn yet, while the highest starts at 0 and so never falls below it, even when every
        // change is negative.
        highestDrawn = 0;
        lowestDrawn = 32000;
        DrawBackgroundData();
    }
    // Must be set before DrawSelf, which ends the line here. previousX follows only afterwards, as
    // DrawSelf still needs the last tick's place as the line's start.
    currentX[q] = GetHorizontalPosition(tick->time);
    if (q == 0)
        ++tickCount;
    DrawSelf(tick, q);
    previousX[q] = currentX[q];
}

void graphPercentage::DrawSelf(GenericTickRec* tick, short q)
{
    if (!tick || q < 0 || q >= kMaxGraphSymbols)
        return;
    const float price = tick->price;
    if (referencePrice[q] == 0) {
        // The previous close is derived from the tick: a price of 102 with a day change of 2 gives
        // 100, and the percentage below is then 2.
        referencePrice[q] = price - tick->dayChange;
        DrawQuoteName(tick->symbol, q);
        // The line starts at the previous close, at its first tick's place:
        // the day's move so far shows at once, not a sampling period later
        // at the next tick (all a chart opened on one tick of history has).
        previousX[q] = currentX[q];
        previousY[q] = GetVerticalPosition(0);
        if (referencePrice[q] == 0)
            return;  // a price of its own change: no scale yet
    }
    const float p = (price - referencePrice[q]) * 100 / referencePrice[q];
    const float y = GetVerticalPosition(p);
    if (p > highestDrawn)
        highestDrawn = p;
    if (p < lowestDrawn)
        lowestDrawn = p;
    // The colour channels are 16-bit, so dividing by 65535 brings them to 0..1; alpha is used as
    // it is.
    const QuoteColorRec& colour = QuoteColorAt(q);
    beginLine(previousX[q], previousY[q], 0.8f);
    setColor({colour.rgb.red / 65535.0f, colour.rgb.green / 65535.0f, colour.rgb.blue / 65535.0f, colour.alpha});
    endLine(currentX[q], y);
    previousY[q] = y;
}

// The opaque fill has to come first, or it would cover the axes and the grid.
void graphPercentage::DrawBackgroundData()
{
    FillBand({1, 1, 1, 1});
    drawAxis();
    DrawFeebackGrid();
}

void graphPercentage::drawAxis()
{
    drawArrowAxes();
}

void graphPercentage::DrawFeebackGrid()
{
    if (!initData)
        return;
    saveState();
    drawTextWithATSUI(originX + 10, long(imageHeight) - rect.top - 15, initData->yLabel, mBlack, 14);
    drawTextWithATSUI(originX + width - 60, originY - 15, initData->xLabel, mBlack, 12);
    const long lines = long(initData->horizontalLines);
    // Whole pixels per line: a height of 200 with 6 lines gives 33, so the last line lies at 198.
    // With no lines the division is skipped.
    const long step = lines > 0 ? long(height) / lines : 0;

    saveState();
    beginLine(0, 0, 0.1f);
    setColor(bkgLineGraphColor);
    // Rounds down to the hour and adds one: 34200 (9:30) gives 36000 (10:00). A first tick exactly
    // on the hour also gets the following one.
    const float hourX = GetHorizontalPosition((firstTickTime[0] / 3600) * 3600 + 3600);
    drawLine(hourX, 0, hourX, float(height));
    for (long i = 1; i <= lines; ++i)
        drawLine(0, float(i * step), float(width), float(i * step));
    DrawTimeGridLines(false);
    endLine();
    restoreState();

    // Starts at 0 to label the bottom edge, which has no grid line of its own, so 6 lines get 7
    // labels. The `lines > 0` test keeps a zero divisor from PercentageGridLabel.
    for (long i = 0; i <= lines && lines > 0; ++i)
        drawTextWithATSUI(originX - 33, originY + i * step,
                          PercentageGridLabel(initData->yMin, initData->yMax, i, lines).c_str(), mBlack, 10);
    restoreState();
}
