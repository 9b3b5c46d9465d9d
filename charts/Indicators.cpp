// The layer base's indicator maths (simple, weighted and exponential
// averages, Bollinger deviation) and the price layer's live overlays: the
// fast and slow moving averages, the Bollinger bands and the TICK-index
// average. Each overlay keeps the last P samples in a ring of 100, computes
// one value per tick once its ring is full and draws one segment from its
// previous point.
#include "charts/GraphicObject.h"

#include <cmath>
#include <cstdio>

// Turns price ticks into overlay points. DrawPriceOverlaysRealTime opens the tick's notification,
// lets the enabled overlays add their values and sends it by deleting it. An overlay stores the
// price in its ring, draws no line until a full period is held, then computes its value, joins it
// to its last point and remembers the new one. The rings are read in slot order, not by age, which
// a simple average does not notice. The TICK average works alike on a fixed scale and adds nothing
// to the notification.
UInt32 gMovingAveragePeriodType = kSimpleMovingAverage;

const CGColor kFastMAColor = {0, 0.5f, 1, 0.9f};
const CGColor kSlowMAColor = {0.75f, 0.75f, 0.2f, 0.9f};
const CGColor kBBColor = {0, 0, 1, 0.6f};
const CGColor TICMAColor = {0.6f, 0.6f, 0.6f, 0.5f};

// Averages the first n elements; empty input or an unknown kind gives 0. For 10, 11 and 12 the
// simple kind gives 33 / 3 = 11 and the weighted one (10 + 22 + 36) / 6 = 11.33, so the weighted
// kind favours recent samples only when the oldest comes first.
float graphicObject::ComputeMAValue(const QuoteData* data, unsigned long n, unsigned long kind)
{
    if (!data || n == 0)
        return 0;
    n = std::min<unsigned long>(n, kIndicatorRingSize);
    // Accumulated in single precision, each addition made in double.
    float sum = 0;
    for (unsigned long i = 0; i < n; ++i) {
        const QuoteData& d = data[i];
        double term = 0;
        switch (kind) {
        case kSimpleMovingAverage:
            term = d.value;
            break;
        case kWeightedMovingAverage:
            term = d.value * double(i + 1);
            break;
        case kTypicalPriceAverage130:
            term = ((double(d.partB) + d.partC) + d.value + (d.value - d.partA)) / 4;
            break;
        case kTypicalPriceAverage140:
            term = ((double(d.partB) + d.partC) + 2 * d.value) / 4;
            break;
        default:
            break;
        }
        sum = float(double(sum) + term);
    }
    const float divisor = kind == kWeightedMovingAverage ? float(n * (n + 1) / 2) : float(n);
    return sum / divisor;
}

// Moves the stored average towards the price by 2 / (n + 1): with n = 9, an average of 100 and a
// price of 105 give 101. The average lives in element 0 between calls, so storing a sample there
// must leave expAverage alone. While it is 0, the simple average serves as the start.
float graphicObject::ComputeExpMA(QuoteData* data, unsigned long n, float price)
{
    if (!data)
        return price;
    float previous = data[0].expAverage;
    if (previous == 0)
        previous = ComputeMAValue(data, n, kSimpleMovingAverage);
    const float k = 2.0f / float(n + 1);
    const float next = (price - previous) * k + previous;
    data[0].expAverage = next;
    return next;
}

// Takes the root of the mean squared distance, divided by n and not n - 1: 2, 4, 4, 4, 5, 5, 7, 9
// have mean 5 and deviation 2. `mean` is written even when there are no data.
float graphicObject::ComputeBBValue(const QuoteData* data, unsigned long n, float* mean)
{
    const float m = ComputeMAValue(data, n, gMovingAveragePeriodType);
    if (mean)
        *mean = m;
    if (!data || n == 0)
        return 0;
    n = std::min<unsigned long>(n, kIndicatorRingSize);
    float sum = 0;
    for (unsigned long i = 0; i < n; ++i) {
        const float d = float(data[i].value - m);
        sum += d * d;
    }
    return std::sqrt(sum / float(n));
}

// Ends a line the caller has begun at the slot's previous point. The new point is cut to whole
// pixels and kept in the slot, so the next segment starts exactly where this one stops.
void graphicObject::DrawMAOffscreen(float value, unsigned long time, short slot, long)
{
    if (slot < 0 || slot >= kLayerLineSlots)
        return;
    if (firstTickTime[0] == 0)
        firstTickTime[0] = UInt32(time);
    const float y = GetVerticalPosition(value);
    const UInt32 x = UInt32(GetHorizontalPosition(time));
    lastX[slot] = SInt32(x);
    lastY[slot] = SInt16(SInt32(y));
    endLine(float(x), float(lastY[slot]));
}

// `deviation` is the bands' full distance from the mean, already doubled by the caller. drawBB
// governs just the strokes: the last points, the extremes and the notification are brought up to
// date regardless.
void graphicObject::DrawBBOffscreen(float mean, unsigned long time, float deviation, long)
{
    saveState();
    setColor(kBBColor);
    const UInt32 x = UInt32(GetHorizontalPosition(time));
    const SInt32 yUp = SInt16(SInt32(GetVerticalPosition(mean + deviation)));
    // An x of 0 is no previous point: the band starts a new line there.
    if (bbUpperLastX != 0 && drawBB) {
        beginLine(float(bbUpperLastX), float(bbUpperLastY), 1.0f);
        endLine(float(x), float(yUp));
    }
    bbUpperLastX = x;
    bbUpperLastY = yUp;

    const SInt32 yDown = SInt16(SInt32(GetVerticalPosition(mean - deviation)));
    if (mean - deviation < lowestDrawn)
        lowestDrawn = mean - deviation;
    if (mean + deviation > highestDrawn)
        highestDrawn = mean + deviation;
    if (bbLowerLastX != 0 && drawBB) {
        beginLine(float(bbLowerLastX), float(bbLowerLastY), 1.0f);
        endLine(float(x), float(yDown));
    }
    bbLowerLastX = x;
    bbLowerLastY = yDown;
    restoreState();

    if (notify && notification) {
        notification->AddFloatParam(kAIDataUpperBand, mean + deviation);
        notification->AddFloatParam(kAIDataLowerBand, mean - deviation);
    }
}

// One of the two moving-average overlays: its period, ring, write index,
// sample count, line slot, colour, legend, switch and notification name.
struct graphicObject::MovingAverageOverlay {
    // Pointers to members name a field without an object, so one constant record can serve
    // different layers.
    UInt32 graphicObject::*period;
    QuoteData (graphicObject::*ring)[kIndicatorRingSize];
    SInt16 graphicObject::*index;
    UInt32 graphicObject::*samples;
    short slot;
    CGColor color;
    const char* legend;
    UInt8 graphicObject::*drawSwitch;
    FourCC name;
};

namespace {

// Stores a sample at the ring's write index, which stays inside the ring
// whatever the period was when it advanced.
void StoreSample(QuoteData* ring, SInt16& index, float value)
{
    if (index < 0 || index >= kIndicatorRingSize)
        index = 0;
    ring[index].value = value;
}

// Wraps at the period, so a period of 10 uses slots 0 to 9. If the period has shrunk below the
// index, the next advance returns it to 0.
void AdvanceIndex(SInt16& index, UInt32 period)
{
    if (++index >= SInt32(period) || index >= kIndicatorRingSize)
        index = 0;
}

}  // namespace

// With a period of 10, ticks 1 to 9 are only stored and the legend is drawn at tick 8; tick 10
// gives the first average and fixes the starting point, and tick 11 draws the first segment.
void graphicObject::DrawMovingAverageRealTime(const MovingAverageOverlay& o, GenericTickRec* tick)
{
    if (!tick)
        return;
    const UInt32 period = HoldPeriodToRing(this->*o.period);
    QuoteData* ring = this->*o.ring;
    SInt16& index = this->*o.index;
    const UInt32 count = ++(this->*o.samples);
    StoreSample(ring, index, tick->price);
    if (count < period) {
        ++index;  // no wrap while filling
        if (count == period - 2) {
            char legend[48];
            std::snprintf(legend, sizeof legend, o.legend, (unsigned long)period);
            DrawLegend(legend, o.color);
        }
        return;
    }
    const float ma = ComputeMAValue(ring, period, kSimpleMovingAverage);
    if (count == period) {
        lastX[o.slot] = SInt32(UInt32(GetHorizontalPosition(tick->time)));
        lastY[o.slot] = SInt16(SInt32(GetVerticalPosition(ma)));
    } else if (this->*o.drawSwitch) {
        beginLine(float(lastX[o.slot]), float(lastY[o.slot]), 1.0f);
        setColor(o.color);
        DrawMAOffscreen(ma, tick->time, o.slot, 0);
    }
    // The average is reported from the first full period on, whether or not its line is drawn.
    if (notify && notification)
        notification->AddFloatParam(o.name, ma);
    AdvanceIndex(index, period);
}

void graphicObject::DrawFastMovingAverageRealTime(GenericTickRec* tick)
{
    static const MovingAverageOverlay fast = {&graphicObject::fastMAPeriod, &graphicObject::fastMARing,
                                              &graphicObject::fastMAIndex,  &graphicObject::fastMASamples,
                                              0,                            kFastMAColor,
                                              "Fast MA (%lu)",              &graphicObject::drawFastMA,
                                              kAIDataFastMA};
    DrawMovingAverageRealTime(fast, tick);
}

void graphicObject::DrawSlowMovingAverageRealTime(GenericTickRec* tick)
{
    static const MovingAverageOverlay slow = {&graphicObject::slowMAPeriod, &graphicObject::slowMARing,
                                              &graphicObject::slowMAIndex,  &graphicObject::slowMASamples,
                                              1,                            kSlowMAColor,
                                              "Slow MA (%lu)",              &graphicObject::drawSlowMA,
                                              kAIDataSlowMA};
    DrawMovingAverageRealTime(slow, tick);
}

void graphicObject::DrawBollingerBandsRealTime(GenericTickRec* tick)
{
    if (!tick)
        return;
    const UInt32 period = HoldPeriodToRing(bbPeriod);
    const UInt32 count = ++bbSamples;
    if (bbIndex >= kIndicatorRingSize)
        bbIndex = 0;
    bbRing[bbIndex].value = tick->price;
    if (count < period) {
        ++bbIndex;
        if (count == period - 2) {
            char legend[48];
            std::snprintf(legend, sizeof legend, "Bollinger Bands (%lu,2)", (unsigned long)period);
            DrawLegend(legend, kBBColor);
        }
        return;
    }
    float mean = 0;
    const float deviation = ComputeBBValue(bbRing, period, &mean);
    // A mean of 100 and a deviation of 1.5 give bands at 103 and 97. The first full period needs
    // no case of its own here, since DrawBBOffscreen takes a last x of 0 as no point.
    DrawBBOffscreen(mean, tick->time, 2 * deviation, 0);
    if (++bbIndex >= period)
        bbIndex = 0;
}

// The tick must not be null. The notification exists just for this call, and the overlays add to
// it while it is set. A switched-off overlay gets no sample either, so it continues from its older
// ones when switched on again.
void graphicObject::DrawPriceOverlaysRealTime(GenericTickRec* tick)
{
    if (notify) {
        notification = new NotificationEvent(tick->time, tick->symbol, kAIDataPrice);
        notification->AddFloatParam(kAIDataPrice, tick->price);
    }
    if (drawFastMA)
        DrawFastMovingAverageRealTime(tick);
    if (drawSlowMA)
        DrawSlowMovingAverageRealTime(tick);
    if (drawBB)
        DrawBollingerBandsRealTime(tick);
    if (notify) {
        delete notification;  // sends it
        notification = nullptr;
    }
}

void graphicObject::DrawTICQuote(GenericTickRec* tick, short)
{
    if (!tick)
        return;
    const UInt32 period = HoldPeriodToRing(ticMAPeriod);
    const UInt32 count = ++ticSamples;
    StoreSample(ticRing, ticIndex, tick->price);
    if (count < period) {
        ++ticIndex;
        return;
    }
    const float ma = ComputeMAValue(ticRing, period, kSimpleMovingAverage);
    // The fixed range of -450 to 450 replaces the layer's own: in a band 300 high, an average of 0
    // lies at 150 and one of 90 at 180.
    const SInt32 y = SInt16(SInt32(GetVerticalPositionMinMax(ma, kTICKBandMin, kTICKBandMax)));
    const SInt32 x = SInt32(UInt32(GetHorizontalPosition(tick->time)));
    if (count == period) {
        lastY[4] = y;
        lastX[4] = x;
    } else {
        beginLine(float(lastX[4]), float(lastY[4]), 1.0f);
        setColor(TICMAColor);
        // Overwritten only after beginLine has taken the old point as the segment's start.
        lastY[4] = y;
        lastX[4] = x;
        endLine(float(x), float(y));
    }
    AdvanceIndex(ticIndex, period);
}
