// The price and volume layer: one tick at a time into the chart image.
#include "charts/GraphQuote.h"

#include "charts/GridStep.h"
#include "engine/Modules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

// QuoteColor and quoteColor differ only in the case of one letter: the first is the translucent
// black of the price line and legend, the second the opaque red of a falling candle's wick.
const CGColor QuoteColor = {0, 0, 0, 0.8f};
const CGColor kBlackColor = {0, 0, 0, 1};
const CGColor quoteColor = {1, 0, 0, 1};
const CGColor CandleStickDownFillColor = {1, 0, 0, 0.3f};
const CGColor VolumePlusFillColor = {0, 0.7f, 0.2f, 0.3f};
const CGColor VolumeMinFillColor = {0.8f, 0, 0, 0.3f};
const CGColor kMAVolumeColor = {0.5f, 0.7f, 0.25f, 0.5f};
const CGColor bkgLineGraphColor = {0, 0, 0, 0.8f};
const CGColor bkgFillGraphColor = {1, 1, 1, 1};

namespace {

// In radians this is 45 degrees, so the pattern text runs on a slant.
constexpr double kQuarterTurn = std::numbers::pi / 4;
constexpr int kMaxValueGridLines = 1000;  // a degenerate step draws no more than this

}  // namespace

// Whole values lose their decimals: 25 gives "25" and 25.5 gives "25.50". The value grid uses the
// same test to draw whole values with a thicker line.
std::string ValueGridLabel(float v)
{
    char label[32];
    std::snprintf(label, sizeof label, v - std::round(v) == 0 ? "%.0f" : "%4.2f", double(v));
    return label;
}

graphQuote::graphQuote(mRect rectIn, toolbox::DrawContext* contextIn, unsigned long imageWidthIn,
                       unsigned long imageHeightIn, TLayerWindow* windowIn)
    : graphicObject(rectIn, contextIn, imageWidthIn, imageHeightIn, windowIn), candles(new candlestick)
{
}

// The layer owns the candle store that its constructor allocates.
graphQuote::~graphQuote()
{
    delete candles;
}

void graphQuote::ResetData(UInt8 releaseInitData, UInt8 keepRangeIn)
{
    // The candle store gets the sampling as it stands: the window pushes the
    // new one only after the reset.
    candles->ResetData(sampling);
    // The ring is refilled from its first slot. A zero own tick count makes the next tick reset
    // the candle store again and the one after it choose a new volume reference.
    volumeIndex = 0;
    ownTickCount = 0;
    graphicObject::ResetData(releaseInitData, keepRangeIn);
}

// Finds the symbol's index, lets the chart's own symbol (index 0) set up range and background,
// then hands the tick to the TICK-index or the price drawing. The range must be set before the
// background, whose grid and labels are built from it.
void graphQuote::ProcessQuote(GenericTickRec* tick, short)
{
    if (!tick)
        return;
    const short q = GetGraphIDFromQuote(tick->symbol);
    if (q < 0 || q >= kMaxGraphSymbols)
        return;
    // Range, volume base, background and legend belong to the chart's own
    // symbol: a TICK-index tick that arrives first must not set them.
    if (q == 0) {
        if (firstTickTime[0] == 0) {
            firstTickTime[0] = tick->time;
            lastVolume = tick->volume;
        }
        // The window pushes its sampling after the reset that gave the
        // candle store the old one: the first tick gives it the chart's own
        // (a new end-of-day chart compares its bars with the daily tolerance).
        if (ownTickCount == 0)
            candles->ResetData(GetSampling());
        // A yMax of 0 means that no range was chosen yet. A dirty background also recomputes it,
        // as the grid is about to be drawn anew.
        if (initData && (initData->yMax == 0.0f || backgroundDirty)) {
            const float price = tick->price;
            // yAdjustment acts as a percentage of the price: 50 with an adjustment of 10 gives
            // 500, a half-range of 5.00 and a scale of 45 to 55. Truncating keeps the half-range
            // in whole hundredths, and the clamp keeps the conversion to UInt32 within its range.
            const double product = std::trunc(double(price) * double(yAdjustment));
            const double whole = std::isfinite(product) ? std::clamp(product, 0.0, 4294967295.0) : 0.0;
            const float half = float(UInt32(whole) / 100.0);
            // Refits to the prices already drawn, with a small margin. A highest value of 0 or
            // less is taken as nothing to fit, and the range is then centred on the current price.
            if (keepRange && highestDrawn > 0) {
                initData->yMin = lowestDrawn - 0.05f;
                initData->yMax = highestDrawn + 0.05f;
            } else {
                initData->yMin = price - half;
                initData->yMax = price + half;
            }
        }
        if (backgroundDirty) {
            DrawBackgroundData();
            backgroundDirty = 0;
            DrawLegend(tick->symbol, QuoteColor);
        }
    }
    currentX[q] = GetHorizontalPosition(tick->time);
    // tickCount counts the ticks of every symbol, ownTickCount only those of index 0. Volume,
    // candles and the average go by the latter, so that index ticks in between don't shift them.
    ++tickCount;
    if (q == 0)
        ++ownTickCount;
    if (std::strcmp(tick->symbol, kTICKIndexSymbol) == 0)
        DrawTICQuote(tick, q);
    else
        DrawSelf(tick, q);
    // Moved on only after drawing, since the line, the volume bar and the candle width all use the
    // previous tick's place.
    previousX[q] = currentX[q];
}

// An end-of-day tick carries its bar's own volume. Intraday the bar is the growth since
// lastVolume: 12000 after 10000 gives 2000. Subtracting the smaller from the larger keeps the
// unsigned result from wrapping.
UInt32 graphQuote::BarVolume(const GenericTickRec* tick) const
{
    if (!IsIntraday())
        return tick->volume;
    // The tick volume is the day's cumulative volume.
    return tick->volume >= lastVolume ? tick->volume - lastVolume : lastVolume - tick->volume;
}

// Draws the volume first, then the price line, the candle and the overlays. The previous tick's
// values are replaced only after the steps that compare with them, so moving those assignments up
// would change the volume colour and the candle body.
void graphQuote::DrawSelf(GenericTickRec* tick, short q)
{
    if (!tick || q < 0 || q >= kMaxGraphSymbols)
        return;
    const float price = tick->price;
    const float y = GetVerticalPosition(price);
    if (price > highestDrawn)
        highestDrawn = price;
    if (price < lowestDrawn)
        lowestDrawn = price;

    // Volume and candles are the chart's own symbol's.
    if (drawVolume && q == 0) {
        // A time of day earlier than the last tick's means that another day has begun: 34200
        // (9:30) after 57600 (16:00). Comparing full times would not show it, as they keep
        // growing.
        const bool newSession = IsIntraday() && tick->time % 86400 < lastTickTime % 86400;
        if (ownTickCount <= 1 || newSession) {
            // No bar here: the first tick has nothing to subtract from, and across sessions the
            // difference of two cumulative counts says nothing. The tick only sets the base for
            // the next one.
            lastVolume = tick->volume;
        } else {
            // previousY still holds the last tick's height, so the bar is green only if the price
            // rose; an unchanged price counts as down. lastVolume moves on after both calls,
            // because BarVolume subtracts it in each.
            DrawVolume(tick, previousY[0] < y ? 1 : 0);
            DrawVolumeAverage(tick);
            lastVolume = tick->volume;
        }
    }

    beginLine(previousX[q], previousY[q], 0.8f);
    setColor(QuoteColor);
    endLine(currentX[q], y);

    // Waits for the second own tick, because the candle's width is the distance from the previous
    // one.
    if (drawCandleSticks && ownTickCount > 1 && q == 0) {
        const bool intraday = IsIntraday();
        const float low = intraday ? tick->intraQuoteLow : tick->dayLow;
        const float high = intraday ? tick->intraQuoteHigh : tick->dayHigh;
        // An end-of-day candle opens at the previous close: a price of 102 with a day change of 2
        // opens at 100.
        const float open = intraday ? tick->intraQuoteOpen : price - tick->dayChange;
        // Every candle goes into the store, intraday ones too, but a pattern found is shown only
        // on end-of-day charts.
        const short pattern = candles->AddCandle(open, price, low, high, 1);
        if (pattern != 0 && !intraday)
            displayPatternFoundMessage(pattern);
        // The bar spacing less 6 pixels; bars closer than that get no body width.
        const float w = std::max(0.0f, currentX[0] - previousX[0] - 6.0f);
        // The body ends at the tick's place and the wick runs through its middle: with ticks at 88
        // and 100 the width is 6, the body spans 94 to 100 and the wick stands at 97.
        const float wickX = currentX[q] - w / 2;
        // The body's other end. Intraday it is the last tick's price, not the bar's open, although
        // the open still decides whether the candle is drawn as rising.
        const float far = intraday ? lastPrice : price - tick->dayChange;
        // Intraday bars that advance by less than 4 pixels get the wick alone.
        const bool body = xAdvance >= 4 || !intraday;
        const bool rising = price >= open;
        beginLine(wickX, GetVerticalPosition(low), 1);
        setColor(rising ? kBlackColor : quoteColor);
        endLine(wickX, GetVerticalPosition(high));
        if (body && context) {
            const float y0 = rising ? GetVerticalPosition(far) : y;
            const float y1 = rising ? y : GetVerticalPosition(far);
            const toolbox::RectF box{currentX[q] - w, std::min(y0, y1), w, std::fabs(y1 - y0)};
            saveState();
            // The rectangle is given relative to the band, so the context is moved to the band's
            // origin; the saved state undoes this afterwards.
            context->TranslateCTM(originX, originY);
            context->SetLineWidth(1);
            if (rising) {
                context->SetStrokeColor(ToColor(kBlackColor));
                context->StrokeRect(box);
            } else {
                context->SetFillColor(ToColor(CandleStickDownFillColor));
                context->SetStrokeColor(ToColor(CandleStickDownFillColor));
                context->FillRect(box);
                context->StrokeRect(box);
            }
            restoreState();
        }
    }

    // Done for every symbol before the return below, since each one's next line starts from it.
    previousY[q] = y;
    if (q != 0)
        return;  // the averages, bands and last tick are the chart's own symbol's
    DrawPriceOverlaysRealTime(tick);
    lastTickTime = tick->time;
    lastPrice = price;
}

// Volume bars use the bottom fifth of the band, scaled against a reference taken from the second
// own tick. With a height of 200 the area is 40; a first intraday bar of 1000 sets the reference
// to 1400 and is about 28.6 high. The end-of-day reference is 15 percent above the volume instead
// of 40.
float graphQuote::GetVerticalPositionForVolume(unsigned long volume)
{
    const float area = float(height / 5);
    if (ownTickCount == 2) {
        // In 64 bits: a day's volume times 40 overflows 32.
        const UInt64 v = volume;
        const UInt64 reference = IsIntraday() ? v + v * 40 / 100 : v + v * 15 / 100;
        magicVolumeNumber = UInt32(std::min<UInt64>(reference, std::numeric_limits<UInt32>::max()));
    }
    if (magicVolumeNumber == 0)
        return volume > 0 ? area : 0.0f;  // no reference: any volume fills the area
    float h = float(volume) * area / float(magicVolumeNumber);
    // Bars may rise up to 100 above the area before they are cut back to it: with an area of 40, a
    // height of 140 stands and anything more becomes 40.
    if (h > area + 100)
        h = area;
    return h;
}

void graphQuote::DrawVolume(GenericTickRec* tick, UInt8 up)
{
    // If the cumulative volume falls back, the base is lowered with it: 9000 after 10000 makes the
    // intraday difference 0, and no bar is drawn.
    if (lastVolume > tick->volume)
        lastVolume = tick->volume;
    const float h = GetVerticalPositionForVolume(BarVolume(tick));
    if (!context || h <= 0)
        return;
    saveState();
    context->TranslateCTM(originX, originY);
    setFillColor(up ? VolumePlusFillColor : VolumeMinFillColor);
    context->FillRect({previousX[0], 0, double(currentX[0]) - previousX[0], h});
    restoreState();
}

// Keeps the latest bar volumes in a ring of n slots and draws their weighted average on the volume
// scale. It runs after DrawVolume and before lastVolume changes, so both see the same bar volume.
void graphQuote::DrawVolumeAverage(GenericTickRec* tick)
{
    const UInt32 n = HoldPeriodToRing(UInt32(std::max<SInt32>(volumeMAPeriod, 1)));
    // The period may have shrunk since the last tick, which would leave the index beyond the
    // ring's part in use.
    if (volumeIndex >= n)
        volumeIndex = 0;
    const UInt32 v = BarVolume(tick);
    if (ownTickCount < n) {
        volumeRing[volumeIndex].value = v;
        ++volumeIndex;
        return;
    }
    volumeRing[volumeIndex].value = v;
    const float a = ComputeMAValue(volumeRing, n, kWeightedMovingAverage);
    // An average that is not positive is passed as 0, since converting a negative float to an
    // unsigned type is undefined.
    const SInt32 h = SInt32(GetVerticalPositionForVolume(a > 0 ? (unsigned long)(a) : 0));
    const float x = GetHorizontalPosition(tick->time);
    // The first average has no earlier point to join to, so at tick n only its position is stored
    // and the line starts with the next tick.
    if (ownTickCount > n) {
        beginLine(float(lastX[kVolumeAverageSlot]), float(lastY[kVolumeAverageSlot]), 2);
        setColor(kMAVolumeColor);
        endLine(x, float(h));
    }
    lastX[kVolumeAverageSlot] = SInt32(x);
    lastY[kVolumeAverageSlot] = h;
    volumeIndex = (volumeIndex + 1) % n;
}

// The pattern is an index into patternTypeArray, hence the bounds check. The arrow is drawn before
// the context is tested, and the text after it needs the context for its slant.
void graphQuote::displayPatternFoundMessage(short pattern)
{
    if (pattern < 0 || pattern >= kCandlePatternCount)
        return;
    const PatternTypeRec& row = patternTypeArray[pattern];
    const float x = currentX[0];
    drawDownArrow(x, row.bullish);
    if (!context)
        return;
    saveState();
    // Moving comes before turning, so the text turns about a point by the arrow and not about the
    // image's origin. The two lines of text are then placed in the turned coordinates.
    context->TranslateCTM(originX + x, originY + 10);
    context->RotateCTM(kQuarterTurn);
    drawTextWithATSUI(0, 0, row.category, mBlack, 12);
    drawTextWithATSUI(10, 10, row.name, mBlack, 12);
    restoreState();
}

void graphQuote::DrawBackgroundData()
{
    FillBand(bkgFillGraphColor);
    drawAxis();
    DrawFeebackGrid();
}

void graphQuote::drawAxis()
{
    drawArrowAxes();
}

void graphQuote::DrawFeebackGrid()
{
    if (!initData)
        return;
    saveState();
    drawTextWithATSUI(originX + 10, long(imageHeight) - rect.top - 15, initData->yLabel, mBlack, 14);
    drawTextWithATSUI(originX + width - 60, originY - 15, initData->xLabel, mBlack, 12);

    // Time grid: the first whole hour, then every axis entry.
    beginLine(0, 0, 0.1f);
    setColor(bkgLineGraphColor);
    const float hourX = GetHorizontalPosition((firstTickTime[0] / 3600) * 3600 + 3600);
    drawLine(hourX, 0, hourX, height);
    DrawTimeGridLines(true);
    endLine();

    // Value grid.
    short lines = 9;
    // yMin and the line count are passed by address and may come back changed, so the code below
    // reads them only after this call.
    const float step = GetStepValue(&initData->yMin, initData->yMax, &lines);
    // A negative count would become a huge number when converted to UInt32, so it is held at 0.
    initData->horizontalLines = UInt32(std::max<short>(lines, 0));
    if (step > 0 && std::isfinite(step)) {
        for (int k = 0; k < kMaxValueGridLines; ++k) {
            // Multiplying from yMin avoids the rounding error that repeated adding would build up.
            // From 45 in steps of 2.5, k = 1 gives a thin line labelled "47.50" and k = 2 a
            // thicker one labelled "50".
            const float v = initData->yMin + float(k) * step;
            // Written as a negation so that a NaN also ends the loop. A value equal to yMax gets
            // no line.
            if (!(v < initData->yMax))
                break;
            const bool whole = v - std::round(v) == 0;
            const float y = GetVerticalPosition(v);
            beginLine(0, y, whole ? 0.3f : 0.1f);
            setColor(bkgLineGraphColor);
            endLine(width, y);
            saveState();
            if (context)
                context->TranslateCTM(originX, originY);
            drawTextWithATSUI(-30, long(y), ValueGridLabel(v).c_str(), mBlack, 10);
            restoreState();
        }
    }
    restoreState();
}

void graphQuote::DrawHour(unsigned long time)
{
    const float x = GetHorizontalPosition(time);
    drawLine(x, 0, x, height);
    char label[32];
    std::snprintf(label, sizeof label, "%d:%d0", int(time % 86400 / 3600), int(time % 3600 / 60));
    drawTextWithATSUI(long(x + std::trunc(previousX[0])), -20, label, mBlack, 9);
}
