// The oscillator layers: RSI, MACD, stochastic and momentum, one tick at a
// time into the chart image.
#include "charts/Oscillators.h"

#include "charts/GraphQuote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Computes four indicators tick by tick and adds only the newest piece of each to the image,
// without replaying earlier ticks. DrawSelf is the entry: a layer keeps recent values in rings and
// draws no curve while tickCount is below its warm-up. RSI, MACD and stochastic then write a
// legend, keep a starting point and join the last point to the new one on later ticks; momentum
// draws bars instead. tickCount is read but not advanced here, so the warm-ups depend on its being
// counted elsewhere. The background methods fill the band before drawing axis and grid, which the
// fill would otherwise cover.
const CGColor MACDHistoFillColor = {0, 0, 0.8f, 0.5f};
const CGColor MomentumColor = {0.4f, 0.4f, 0.6f, 0.8f};

namespace {

constexpr RGBColor kGridTextColor = {0x00FA, 0, 0};

// Every oscillator starts with its own init record: no symbol, empty labels.
InitGraphData* NewOscillatorInit(unsigned long horizontalLines, float yMin, float yMax)
{
    auto* init = new InitGraphData(nullptr, "", "", 0, horizontalLines);
    init->SetMinMax(0, 0, yMin, yMax);
    return init;
}

// Horizontal lines across the band at first x step .. lines x step, stroked together.
void StrokeGridLines(graphicObject& layer, int first, float lineWidth)
{
    const UInt32 lines = layer.initData ? layer.initData->horizontalLines : 0;
    if (lines == 0)
        return;
    // The step is a whole number: height 103 with 10 lines gives 10, so the top line lies at 100,
    // a little under the edge. A first of 0 includes the band's foot, 1 leaves it out.
    const SInt32 step = layer.height / SInt32(lines);
    layer.beginLine(0, 0, lineWidth);
    layer.setColor(bkgLineGraphColor);
    for (SInt32 i = first; i <= SInt32(lines); ++i)
        layer.drawLine(0, float(i * step), float(layer.width), float(i * step));
    layer.endLine();
}

// The init record's y label above the band's top-left corner.
void DrawYLabel(graphicObject& layer)
{
    // These are image coordinates, so no band line may be open. rect.top counts down from the
    // image's top, hence the subtraction. initData is used unchecked; the callers test it.
    layer.drawTextWithATSUI(layer.originX + 10, long(layer.imageHeight) - layer.rect.top - 15, layer.initData->yLabel,
                            kGridTextColor, 14);
}

// "%4.2f" of each grid line's value, 33 pixels left of the band.
void DrawGridLabels(graphicObject& layer)
{
    const UInt32 lines = layer.initData->horizontalLines;
    if (lines == 0)
        return;
    const SInt32 step = layer.height / SInt32(lines);
    const float span = layer.initData->yMax - layer.initData->yMin;
    // There is one label more than there are steps, since both ends get one: a range of 0 to 100
    // over 10 lines gives 0.00, 10.00 and so on to 100.00.
    for (UInt32 i = 0; i <= lines; ++i) {
        char label[32];
        std::snprintf(label, sizeof label, "%4.2f", double(layer.initData->yMin + float(i) * span / float(lines)));
        layer.drawTextWithATSUI(layer.originX - 33, layer.originY + SInt32(i) * step, label, kGridTextColor, 10);
    }
}

// A horizontal line across the band at y, in the given colour and width.
void StrokeLevel(graphicObject& layer, float y, float lineWidth, CGColor color)
{
    layer.beginLine(0, y, lineWidth);
    layer.setColor(color);
    layer.endLine(float(layer.width), y);
}

// Both ends of the running range, each on its own: a series that only
// rises still moves its low away from the "nothing yet" 32000.
void WidenRunningRange(graphicObject& layer, float value)
{
    if (value > layer.highestDrawn)
        layer.highestDrawn = value;
    if (value < layer.lowestDrawn)
        layer.lowestDrawn = value;
}

// A signal line (the MACD's signal, the stochastic's %D) kept in its slot
// of lastX and lastY: its first point, then a segment a tick.
void DrawSignalLine(graphicObject& layer, short slot, float value, unsigned long time)
{
    // A lastY of 0 marks a line not yet started. The first value only sets the point; a segment
    // needs a later tick.
    if (layer.lastY[slot] == 0) {
        layer.lastX[slot] = SInt32(layer.GetHorizontalPosition(time));
        layer.lastY[slot] = SInt32(layer.GetVerticalPosition(value));
    } else {
        layer.beginLine(float(layer.lastX[slot]), float(layer.lastY[slot]), 1.0f);
        layer.setColor(kFastMAColor);
        layer.DrawMAOffscreen(value, time, slot, 0);
    }
}

UInt32 Wrap(UInt32 index, UInt32 period)
{
    // An index beyond a shortened period also comes back to 0: with period 5, 3 gives 4, while 4
    // and 9 give 0.
    return index + 1 >= period ? 0 : index + 1;
}

// The ring's index held to the ring, whatever a period did.
UInt32 Slot(UInt32 index)
{
    return std::min<UInt32>(index, kIndicatorRingSize - 1);
}

}  // namespace

// ---- RSI --------------------------------------------------------------------

graphRSI::graphRSI(mRect rectIn, toolbox::DrawContext* contextIn, unsigned long w, unsigned long h,
                   TLayerWindow* windowIn)
    : graphicObject(rectIn, contextIn, w, h, windowIn)
{
    initData = NewOscillatorInit(10, 0, 100);
    kind = 1;
}

graphRSI::~graphRSI() = default;

void graphRSI::ResetData(UInt8 releaseInitData, UInt8 keepRangeIn)
{
    rsiIndex = 0;
    // Clearing the flag makes the next value seed both averages from the whole ring instead of
    // smoothing the old series on.
    rsiSeeded = 0;
    upAverage = downAverage = 0;
    graphicObject::ResetData(releaseInitData, keepRangeIn);
}

void graphRSI::DrawSelf(GenericTickRec* tick, short)
{
    DrawRSIRealTime(tick);
}

// Changes upAverage and downAverage as it goes, so it must run once per tick, after the price is
// in the ring. A null or empty ring gives the neutral 50.
float graphRSI::ComputeRSIValue(QuoteData* ring, unsigned long n)
{
    if (!ring || n == 0)
        return 50;
    n = std::min<unsigned long>(n, kIndicatorRingSize);
    const UInt32 newest = Slot(rsiIndex) % UInt32(n);
    if (!rsiSeeded) {
        // The ring's n - 1 changes, oldest to newest: the step from the
        // newest back to the oldest is no change of the series.
        const UInt32 oldest = Wrap(newest, UInt32(n));
        // With 10, 12, 11, 14 from oldest to newest, gains are 5 and losses 1 over 3 changes, so
        // the averages are 1.667 and 0.333 and the RSI is 100 - 100 / 6 = 83.33.
        double gains = 0, losses = 0;
        for (UInt32 k = 1; k < n; ++k) {
            const double change = ring[(oldest + k) % n].value - ring[(oldest + k - 1) % n].value;
            (change > 0 ? gains : losses) += std::fabs(change);
        }
        upAverage = n > 1 ? gains / double(n - 1) : 0;
        downAverage = n > 1 ? losses / double(n - 1) : 0;
        rsiSeeded = 1;
    } else {
        // Adding n before the modulo keeps the unsigned index from going below zero: slot 0 looks
        // back to slot n - 1.
        const double change = ring[newest].value - ring[(newest + n - 1) % n].value;
        // The old average weighs n - 1 parts and the new change one: with n = 4, an average of 2
        // and a rise of 6 give (2 * 3 + 6) / 4 = 3. The side that did not move takes in 0.
        upAverage = (upAverage * double(n - 1) + (change > 0 ? change : 0)) / double(n);
        downAverage = (downAverage * double(n - 1) + (change < 0 ? -change : 0)) / double(n);
    }
    // No losses means no divisor: a flat series gives 50, one with gains 100.
    if (downAverage == 0)
        return upAverage == 0 ? 50.0f : 100.0f;
    return float(100.0 - 100.0 / (1.0 + upAverage / downAverage));
}

void graphRSI::DrawRSIRealTime(GenericTickRec* tick)
{
    const UInt32 n = HoldPeriodToRing(rsiPeriod);
    const float price = tick->price;
    rsiIndex = Slot(rsiIndex);
    // Until tickCount reaches n, prices only fill the ring and nothing is drawn, since the seed
    // needs the whole ring.
    if (tickCount < n) {
        rsiRing[rsiIndex].value = price;
        rsiIndex = Slot(rsiIndex + 1);
        return;
    }
    rsiRing[rsiIndex].value = price;
    const float rsi = ComputeRSIValue(rsiRing, n);
    if (tickCount == n) {
        char legend[32];
        std::snprintf(legend, sizeof legend, "RSI (%lu)", (unsigned long)n);
        DrawLegend(legend, kBlackColor);
        lastRSIX = GetHorizontalPosition(tick->time);
        lastRSIY = GetVerticalPosition(rsi);
    } else {
        // Opens at the old point; DrawRSIOffscreen then overwrites that point and closes the line.
        // Reversed, the segment would have no length.
        beginLine(lastRSIX, lastRSIY, 1.0f);
        DrawRSIOffscreen(rsi, tick->time);
    }
    unsigned long time = tick->time;
    PostAIDataEvent(kAIDataRSI, rsi, &time, tick->symbol);
    rsiIndex = Wrap(rsiIndex, n);
}

void graphRSI::DrawRSIOffscreen(float value, unsigned long time)
{
    lastRSIX = GetHorizontalPosition(time);
    lastRSIY = GetVerticalPosition(value);
    endLine(lastRSIX, lastRSIY);
}

void graphRSI::DrawBackgroundData()
{
    // Outside any saved state on purpose: later strokes on the shared
    // context that set no width of their own draw 2 wide.
    if (context) {
        context->SetLineWidth(2);
        context->SetLineCap(toolbox::LineCap::Square);
        context->SetLineJoin(toolbox::LineJoin::Bevel);
    }
    FillBand(bkgFillGraphColor);
    drawAxis();
    DrawFeebackGrid();
}

void graphRSI::drawAxis()
{
    // The band starts out as 0 to 100, so half its height is the level 50.
    StrokeLevel(*this, float(height / 2), 0.5f, kBlackColor);
}

void graphRSI::DrawFeebackGrid()
{
    if (!initData)
        return;
    saveState();
    DrawYLabel(*this);
    beginLine(0, 0, 0.1f);
    setColor(bkgLineGraphColor);
    const UInt32 lines = initData->horizontalLines;
    const SInt32 step = lines ? height / SInt32(lines) : 0;
    for (UInt32 i = 1; i <= lines; ++i)
        drawLine(0, float(SInt32(i) * step), float(width), float(SInt32(i) * step));
    // The band line must end before the labels, which add originX and originY themselves and would
    // otherwise be shifted twice.
    endLine();
    DrawGridLabels(*this);
    restoreState();
}

// ---- MACD -------------------------------------------------------------------

graphMACD::graphMACD(mRect rectIn, toolbox::DrawContext* contextIn, unsigned long w, unsigned long h,
                     TLayerWindow* windowIn)
    : graphicObject(rectIn, contextIn, w, h, windowIn)
{
    initData = NewOscillatorInit(4, -0.15f, 0.25f);
    kind = 1;
    macdSlowPeriod = 26;
    macdFastPeriod = 12;
    macdSignalPeriod = 9;
}

graphMACD::~graphMACD() = default;

void graphMACD::SetDefaultValues(unsigned long fast, unsigned long slow, unsigned long signal)
{
    macdFastPeriod = HoldPeriodToRing(fast);
    macdSlowPeriod = HoldPeriodToRing(slow);
    macdSignalPeriod = HoldPeriodToRing(signal);
}

// With keepRangeIn at 1 the scale follows the drawn range, with a margin both ways. If nothing was
// drawn, the low still stands at 32000, the comparison fails and the old scale stays.
void graphMACD::ResetData(UInt8 releaseInitData, UInt8 keepRangeIn)
{
    graphicObject::ResetData(releaseInitData, keepRangeIn);
    signalIndex = 0;
    signalCount = 0;
    // A zero here tells DrawSignalLine to begin anew, so the first signal after a reset is not
    // joined to the old curve.
    lastY[kSignalSlot] = 0;
    signalRing[0].expAverage = 0;
    // 'Rst%': the band takes the range of what it has drawn so far.
    if (keepRangeIn == 1 && highestDrawn > 0 && initData && lowestDrawn < highestDrawn)
        initData->SetMinMax(initData->xMin, initData->xMax, lowestDrawn - kRescaleMargin,
                            highestDrawn + kRescaleMargin);
}

void graphMACD::DrawSelf(GenericTickRec* tick, short)
{
    DrawMACDRealTime(tick);
}

void graphMACD::DrawMACDRealTime(GenericTickRec* tick)
{
    const UInt32 slow = HoldPeriodToRing(macdSlowPeriod);
    const UInt32 fast = HoldPeriodToRing(macdFastPeriod);
    const UInt32 n = tickCount;
    const float price = tick->price;
    fastMAIndex = SInt16(Slot(UInt32(fastMAIndex)));
    slowMAIndex = SInt16(Slot(UInt32(slowMAIndex)));
    fastMARing[fastMAIndex].value = price;
    slowMARing[slowMAIndex].value = price;
    // Both rings take prices from the start, but the averages wait for the slow one to fill.
    // Meanwhile the fast index already wraps, so with periods 12 and 26 the fast ring holds the
    // latest 12 prices when drawing begins.
    if (n < slow) {
        slowMAIndex = SInt16(Slot(UInt32(slowMAIndex) + 1));
        fastMAIndex = SInt16(Wrap(UInt32(fastMAIndex), fast));
        return;
    }
    const float emaFast = ComputeExpMA(fastMARing, fast, price);
    const float emaSlow = ComputeExpMA(slowMARing, slow, price);
    const float macd = emaFast - emaSlow;
    // Comes before the histogram test further down, because it sets lastY in the signal slot.
    // During its own warm-up it returns kNoSignalValue, which must not be subtracted from macd.
    const float signal = DrawMACDMovingAverageRealTime(macd, tick->time);
    WidenRunningRange(*this, macd);
    if (n == slow) {
        char legend[64];
        std::snprintf(legend, sizeof legend, "MACD (%lu, %lu, %lu)", (unsigned long)fast, (unsigned long)slow,
                      (unsigned long)HoldPeriodToRing(macdSignalPeriod));
        DrawLegend(legend, kBlackColor);
        prevX = GetHorizontalPosition(tick->time);
        prevY = GetVerticalPosition(macd);
    } else {
        beginLine(prevX, prevY, 1.0f);
        // DrawMACDOffscreen moves prevX to this tick, and the histogram takes it as its right
        // edge, so the order matters.
        DrawMACDOffscreen(macd, tick->time);
        if (lastY[kSignalSlot] != 0)
            DrawMACDHistogram(signal, macd);
        if (notify) {
            notification = new NotificationEvent(tick->time, tick->symbol, kAIDataMACD);
            notification->AddFloatParam(kAIDataMACD, macd);
            if (signal != kNoSignalValue)
                notification->AddFloatParam(kAIDataMACDHistogram, macd - signal);
            delete notification;  // sends it
            notification = nullptr;
        }
    }
    fastMAIndex = SInt16(Wrap(UInt32(fastMAIndex), fast));
    slowMAIndex = SInt16(Wrap(UInt32(slowMAIndex), slow));
}

float graphMACD::DrawMACDMovingAverageRealTime(float macd, unsigned long time)
{
    const UInt32 m = HoldPeriodToRing(macdSignalPeriod);
    signalIndex = Slot(signalIndex);
    signalRing[signalIndex].value = macd;
    // With a signal period of 9, eight values only fill the ring and the ninth gives the first
    // signal. With the default slow period of 26 that is at a tickCount of 34.
    if (signalCount + 1 < m) {
        signalIndex = Slot(signalIndex + 1);
        ++signalCount;
        return kNoSignalValue;
    }
    const float signal = ComputeExpMA(signalRing, m, macd);
    DrawSignalLine(*this, kSignalSlot, signal, time);
    signalIndex = Wrap(signalIndex, m);
    return signal;
}

void graphMACD::DrawMACDOffscreen(float macd, unsigned long time)
{
    prevX = GetHorizontalPosition(time);
    prevY = GetVerticalPosition(macd);
    endLine(prevX, prevY);
}

void graphMACD::DrawMACDHistogram(float signal, float macd)
{
    const float hist = macd - signal;
    // The running range takes the unscaled difference, while the bar is drawn at kHistogramScale
    // times it.
    WidenRunningRange(*this, hist);
    const float yBar = GetVerticalPosition(hist * kHistogramScale);
    const float y0 = GetVerticalPosition(0);
    float left = float(lastX[kHistogramSlot]);
    float barWidth = prevX - left;
    // Bars abut: one runs from the previous bar's right edge to prevX, so points at 100 and 104
    // give a width of 4. A stored 0 means no bar yet, and the first is 1 wide.
    if (lastX[kHistogramSlot] == 0) {
        left = prevX - 1;
        barWidth = 1;
    }
    if (context) {
        context->SaveGState();
        context->TranslateCTM(originX, originY);
        context->SetFillColor(ToColor(MACDHistoFillColor));
        context->FillRect({left, std::min(y0, yBar), barWidth, std::fabs(y0 - yBar)});
        context->RestoreGState();
    }
    lastX[kHistogramSlot] = SInt32(prevX);
}

void graphMACD::DrawBackgroundData()
{
    FillBand(bkgFillGraphColor);
    drawAxis();
    DrawFeebackGrid();
}

void graphMACD::drawAxis()
{
    // Zero moves with the scale, so its height is worked out afresh rather than taken as mid-band.
    StrokeLevel(*this, GetVerticalPosition(0), 0.5f, kBlackColor);
}

void graphMACD::DrawFeebackGrid()
{
    if (!initData)
        return;
    DrawYLabel(*this);
    StrokeGridLines(*this, 0, 0.1f);
}

float graphMACD::ComputeMACDValue(const QuoteData* ring, unsigned long n)
{
    if (!ring || n == 0)
        return 50;
    n = std::min<unsigned long>(n, kIndicatorRingSize);
    double gains = 0, losses = 0;
    for (unsigned long i = 0; i < n; ++i) {
        const double change = ring[i].value - ring[i == 0 ? n - 1 : i - 1].value;
        (change > 0 ? gains : losses) += std::fabs(change);
    }
    if (losses == 0)
        return gains == 0 ? 50.0f : 100.0f;
    return float(100.0 - 100.0 / ((gains / double(n)) / (losses / double(n)) + 1.0));
}

// ---- stochastic -------------------------------------------------------------

graphStochastic::graphStochastic(mRect rectIn, toolbox::DrawContext* contextIn, unsigned long w, unsigned long h,
                                 TLayerWindow* windowIn)
    : graphicObject(rectIn, contextIn, w, h, windowIn)
{
    initData = NewOscillatorInit(5, 0, 100);
    kind = 3;
    stoKPeriod = 5;
    stoDPeriod = 5;
    stoKMAPeriod = 5;
    slowMode = 1;
}

graphStochastic::~graphStochastic() = default;

void graphStochastic::ResetData(UInt8 releaseInitData, UInt8 keepRangeIn)
{
    graphicObject::ResetData(releaseInitData, keepRangeIn);
    priceIndex = 0;
}

void graphStochastic::SetDefaultValues(unsigned long k, unsigned long kma, unsigned long d)
{
    stoDPeriod = HoldPeriodToRing(d);
    stoKPeriod = HoldPeriodToRing(k);
    // A kma of 0 selects the unsmoothed form and leaves stoKMAPeriod as it was.
    if (kma == 0)
        slowMode = 0;
    else
        stoKMAPeriod = HoldPeriodToRing(kma);
}

void graphStochastic::DrawSelf(GenericTickRec* tick, short)
{
    if (slowMode)
        DrawSlowSTORealTime(tick);
    else
        DrawSTORealTime(tick);
}

float graphStochastic::ComputeStoValue(const QuoteData* ring, unsigned long n, float price)
{
    if (!ring || n == 0)
        return 50;
    n = std::min<unsigned long>(n, kIndicatorRingSize);
    // Both start at the first price, so one value can move only one of them. With a low of 10, a
    // high of 20 and a price of 17 the result is 70.
    double high = ring[0].value, low = ring[0].value;
    for (unsigned long i = 0; i < n; ++i) {
        if (ring[i].value > high)
            high = ring[i].value;
        else if (ring[i].value < low)
            low = ring[i].value;
    }
    if (!(high > low))
        return 50;  // all equal: the middle, not 0/0
    return float((double(price) - low) / (high - low) * 100.0);
}

void graphStochastic::AdvancePriceIndex()
{
    priceIndex = Wrap(priceIndex, HoldPeriodToRing(stoKPeriod));
}

void graphStochastic::DrawSTORealTime(GenericTickRec* tick)
{
    const UInt32 K = HoldPeriodToRing(stoKPeriod);
    const UInt32 D = HoldPeriodToRing(stoDPeriod);
    const UInt32 t = tickCount;
    priceIndex = Slot(priceIndex);
    // Stored before the calculation, so that the current price counts in the high and low it is
    // measured against.
    priceRing[priceIndex].value = tick->price;
    if (t < K) {
        priceIndex = Slot(priceIndex + 1);
        return;
    }
    const float k = ComputeStoValue(priceRing, K, tick->price);
    DrawSTOMovingAverageRealTime(k, tick->time, D, D);
    if (t == K) {
        char legend[64];
        std::snprintf(legend, sizeof legend, "Stochastic K=%lu, D=%lu", (unsigned long)K, (unsigned long)D);
        DrawLegend(legend, kBlackColor);
        prevX = GetHorizontalPosition(tick->time);
        prevY = GetVerticalPosition(k);
    } else {
        beginLine(prevX, prevY, 1.0f);
        DrawSTOOffscreen(k, tick->time);
    }
    AdvancePriceIndex();
}

void graphStochastic::DrawSlowSTORealTime(GenericTickRec* tick)
{
    const UInt32 K = HoldPeriodToRing(stoKPeriod);
    const UInt32 D = HoldPeriodToRing(stoDPeriod);
    const UInt32 KMA = HoldPeriodToRing(stoKMAPeriod);
    const UInt32 t = tickCount;
    priceIndex = Slot(priceIndex);
    priceRing[priceIndex].value = tick->price;
    if (t < K) {
        priceIndex = Slot(priceIndex + 1);
        return;
    }
    const float raw = ComputeStoValue(priceRing, K, tick->price);
    fastMAIndex = SInt16(Slot(UInt32(fastMAIndex)));
    fastMARing[fastMAIndex].value = raw;
    // Raw values collect until there are KMA of them. The index alone would not do, since it
    // returns to 0 after a round; the tick test lets later rounds through. With K and KMA at 5,
    // raw values start at tickCount 5 and the first average comes at 9.
    if (UInt32(fastMAIndex) + 1 < KMA && t < KMA + K) {
        fastMAIndex = SInt16(Slot(UInt32(fastMAIndex) + 1));
        AdvancePriceIndex();
        return;
    }
    const float slowK = ComputeMAValue(fastMARing, KMA, kSimpleMovingAverage);
    // The notification is made before the D line is drawn, so that DrawSTOMovingAverageRealTime
    // can add its value once it has one. It goes out at the end of this method.
    if (notify) {
        notification = new NotificationEvent(tick->time, tick->symbol, kAIDataSlowStochastic);
        notification->AddFloatParam(kAIDataSlowStochastic, slowK);
    }
    // The warm-up counts price ticks, not smoothed values: with all three periods at 5 it is 14,
    // so slowK only fills slots at tickCounts 9 to 12 and is first averaged at 13.
    DrawSTOMovingAverageRealTime(slowK, tick->time, K + KMA + D - 1, D);
    if (t == K + KMA - 1) {
        char legend[96];
        std::snprintf(legend, sizeof legend, "Slow Stochastic K=%lu, D=%lu MA of K is %lu)", (unsigned long)K,
                      (unsigned long)D, (unsigned long)KMA);
        DrawLegend(legend, kBlackColor);
        prevX = GetHorizontalPosition(tick->time);
        prevY = GetVerticalPosition(slowK);
    } else {
        beginLine(prevX, prevY, 1.0f);
        DrawSTOOffscreen(slowK, tick->time);
    }
    delete notification;  // sends it
    notification = nullptr;
    fastMAIndex = SInt16(Wrap(UInt32(fastMAIndex), KMA));
    AdvancePriceIndex();
}

void graphStochastic::DrawSTOMovingAverageRealTime(float value, unsigned long time, unsigned long warmUpTicks,
                                                   unsigned long nIn)
{
    const UInt32 n = HoldPeriodToRing(nIn);
    slowMAIndex = SInt16(Slot(UInt32(slowMAIndex)));
    slowMARing[slowMAIndex].value = value;
    if (tickCount + 1 < warmUpTicks) {
        slowMAIndex = SInt16(Slot(UInt32(slowMAIndex) + 1));
        return;
    }
    const float d = ComputeMAValue(slowMARing, n, kSimpleMovingAverage);
    // DrawSTORealTime makes no notification, so the pointer is tested besides notify.
    if (notify && notification)
        notification->AddFloatParam(kAIDataStochasticD, d);
    DrawSignalLine(*this, kDSlot, d, time);
    slowMAIndex = SInt16(Wrap(UInt32(slowMAIndex), n));
}

void graphStochastic::DrawSTOOffscreen(float value, unsigned long time)
{
    // Expects a line opened at the previous point, and ends it after moving prevX and prevY to the
    // new one.
    prevX = GetHorizontalPosition(time);
    prevY = GetVerticalPosition(value);
    endLine(prevX, prevY);
}

void graphStochastic::DrawBackgroundData()
{
    FillBand(bkgFillGraphColor);
    drawAxis();
    DrawFeebackGrid();
}

void graphStochastic::drawAxis()
{
    StrokeLevel(*this, float(height / 2), 0.5f, bkgLineGraphColor);
}

void graphStochastic::DrawFeebackGrid()
{
    if (!initData)
        return;
    DrawYLabel(*this);
    StrokeGridLines(*this, 0, 0.1f);
    DrawGridLabels(*this);
}

// ---- momentum ---------------------------------------------------------------

namespace {
// Shared by every momentum layer, as its relative strength always was.
double sPrevHighAvg = 0;
double sPrevLowAvg = 0;
}  // namespace

graphMomentum::graphMomentum(mRect rectIn, toolbox::DrawContext* contextIn, unsigned long w, unsigned long h,
                             TLayerWindow* windowIn)
    : graphicObject(rectIn, contextIn, w, h, windowIn)
{
    initData = NewOscillatorInit(4, -1, 1);
    kind = 5;
    momentumPeriod = 5;
    priceIndex = 0;
}

graphMomentum::~graphMomentum() = default;

void graphMomentum::ResetData(UInt8 releaseInitData, UInt8 keepRangeIn)
{
    priceIndex = 0;
    graphicObject::ResetData(releaseInitData, keepRangeIn);
}

void graphMomentum::DrawSelf(GenericTickRec* tick, short)
{
    const UInt32 n = HoldPeriodToRing(momentumPeriod);
    const UInt32 t = tickCount;
    const float price = tick->price;
    priceIndex = Slot(priceIndex);
    if (t < n) {
        priceRing[priceIndex].value = price;
        priceIndex = Slot(priceIndex + 1);
        // Late in the warm-up, at tickCount 3 for a period of 5, the scale is set from the price:
        // 50 gives -0.5 to 0.5, or -1 to 1 from daily bars upwards. A range drawn earlier takes
        // precedence. The background is repainted now because later it would cover the bars, and
        // the legend has to follow it for the same reason.
        if (t + 2 == n && initData) {
            const float half = GetSampling() >= kDailyBarPeriod ? 2 * price / 100 : price / 100;
            if (highestDrawn == 0)
                initData->SetMinMax(initData->xMin, initData->xMax, -half, half);
            else
                initData->SetMinMax(initData->xMin, initData->xMax, lowestDrawn, highestDrawn);
            DrawBackgroundData();
            char legend[32];
            std::snprintf(legend, sizeof legend, "Momentum n=%lu", (unsigned long)n);
            DrawLegend(legend, kBlackColor);
        }
        return;
    }
    currentX[0] = GetHorizontalPosition(tick->time);
    // The slot after the current one holds the price n - 1 ticks back: with n = 5, a price of 52
    // against 50 four ticks ago gives 2.
    const UInt32 oldest = Wrap(priceIndex, n);
    const float m = float(double(price) - priceRing[oldest].value);
    WidenRunningRange(*this, m);
    if (context) {
        const float y0 = GetVerticalPosition(0);
        const float ym = GetVerticalPosition(m);
        // Starts where the previous bar ended, so the bars leave no gap, and hangs from the zero
        // line when m is negative.
        const toolbox::RectF bar{previousX[0], std::min(y0, ym), currentX[0] - previousX[0], std::fabs(ym - y0)};
        context->SaveGState();
        context->TranslateCTM(originX, originY);
        context->SetLineWidth(1);
        context->SetFillColor(ToColor(MomentumColor));
        context->SetStrokeColor(ToColor(MomentumColor));
        context->FillRect(bar);
        context->StrokeRect(bar);
        context->RestoreGState();
    }
    previousX[0] = currentX[0];
    priceRing[priceIndex].value = price;
    priceIndex = Wrap(priceIndex, n);
}

void graphMomentum::DrawBackgroundData()
{
    FillBand(bkgFillGraphColor);
    drawAxis();
    DrawFeebackGrid();
}

void graphMomentum::drawAxis()
{
    StrokeLevel(*this, GetVerticalPosition(0), 0.5f, kBlackColor);
}

void graphMomentum::DrawFeebackGrid()
{
    if (!initData)
        return;
    StrokeGridLines(*this, 1, 0.4f);
    DrawYLabel(*this);
    // Starting at 0 adds the line at the band's foot, which the first pass leaves out.
    StrokeGridLines(*this, 0, 0.1f);
}

void graphMomentum::DrawRSIRealTime(GenericTickRec*) {}

void graphMomentum::DrawRSIOffscreen(float value, unsigned long time)
{
    if (firstTickTime[0] == 0)
        firstTickTime[0] = UInt32(time);
    rsiPrevX = GetHorizontalPosition(time);
    rsiPrevY = GetVerticalPosition(value);
    // Closes the line that the caller must have opened at the previous point.
    endLine(rsiPrevX, rsiPrevY);
}

float graphMomentum::ComputeRSIValue(const QuoteData* ring, unsigned long n)
{
    if (!ring || n == 0)
        return 50;
    // Bounds the loop and the look-back index by the ring's size, whatever the caller passes.
    n = std::min<unsigned long>(n, kIndicatorRingSize);
    double gains = 0, losses = 0;
    for (unsigned long i = 0; i < n; ++i) {
        const double change = ring[i].value - ring[i == 0 ? n - 1 : i - 1].value;
        (change > 0 ? gains : losses) += std::fabs(change);
    }
    const double a = (double(n - 1) * sPrevHighAvg + gains) / double(n);
    const double b = (double(n - 1) * sPrevLowAvg + losses) / double(n);
    sPrevHighAvg = gains / double(n);
    sPrevLowAvg = losses / double(n);
    if (b == 0)
        return a == 0 ? 50.0f : 100.0f;
    return float(100.0 - 100.0 / (a / b + 1.0));
}
