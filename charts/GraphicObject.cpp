// The chart layer base: construction and reset, one tick, the mappings
// between values, times and band pixels, symbols and the settings setters.
#include "charts/GraphicObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// Takes a layer from construction through its ticks: a reset sets the start values,
// initFeedbackGrid hands over the value range and a symbol, and ProcessQuote then handles one tick
// at a time. It settles the range where needed, paints the background once after a reset, maps the
// time to x and passes the tick to the subclass's DrawSelf. The position functions hold values and
// times inside the band, and GetValueFromPosition goes the other way. The setters store values and
// redraw nothing.
const QuoteColorRec QuoteColors[kQuoteColorCount] = {
    {{0, 0, 0}, 0.8f},           {{54034, 0, 0}, 0.8f},       {{0, 57835, 0}, 0.8f},
    {{0, 0, 60035}, 0.8f},       {{65535, 39321, 0}, 0.8f},   {{65535, 13, 52428}, 0.8f},
    {{26214, 26214, 52428}, 0.8f}, {{27482, 14798, 10570}, 0.8f}, {{0, 39321, 65535}, 0.8f},
    {{13107, 65535, 39321}, 0.8f}, {{65535, 65535, 0}, 0.8f},   {{26214, 26214, 52428}, 0.8f},
    {{39321, 0, 36214}, 0.8f},   {{13107, 0, 39321}, 0.8f},   {{65535, 52428, 39321}, 0.8f},
    {{13107, 39321, 26214}, 0.8f}, {{52428, 52428, 65535}, 0.8f}, {{52428, 39321, 26214}, 0.8f},
    {{13107, 26214, 26214}, 0.8f}, {{13, 65535, 65535}, 0.8f},  {{39321, 39321, 65535}, 0.8f},
    {{13107, 13107, 26214}, 0.8f}, {{42000, 42000, 40496}, 0.8f}, {{17476, 17476, 17476}, 0.8f},
    {{65535, 65535, 52428}, 0.8f}, {{39321, 26214, 39321}, 0.8f}, {{27482, 27482, 65535}, 0.8f},
    {{16912, 19026, 12684}, 0.8f},
};

const QuoteColorRec& QuoteColorAt(long index)
{
    // The remainder takes the sign of the index, so -1 stays -1 and is lifted to 27, while 28
    // wraps to 0 and 30 to 2.
    const long wrapped = index % kQuoteColorCount;
    return QuoteColors[wrapped < 0 ? wrapped + kQuoteColorCount : wrapped];
}

UInt32 HoldPeriodToRing(unsigned long period)
{
    return UInt32(std::clamp<unsigned long>(period, 1, kIndicatorRingSize));
}

// The rectangle counts rows downwards and the drawing space upwards, so the bottom edge is
// flipped: in an image 1200 high, a band whose bottom is 900 gets an originY of 300.
graphicObject::graphicObject(mRect rectIn, toolbox::DrawContext* contextIn, unsigned long imageWidthIn,
                             unsigned long imageHeightIn, TLayerWindow* windowIn)
    : window(windowIn),
      context(contextIn),
      rect(rectIn),
      originX(rectIn.left),
      originY(SInt32(imageHeightIn) - rectIn.bottom),
      width(rectIn.right - rectIn.left),
      height(rectIn.bottom - rectIn.top),
      top(rectIn.top),
      imageHeight(UInt32(imageHeightIn)),
      imageWidth(UInt32(imageWidthIn))
{
    kind = 0;
    rsiPeriod = 14;
    bbPeriod = 20;
    highestDrawn = 0;
    lowestDrawn = 32000;
    drawVolume = 0;
    drawCandleSticks = 0;
    scaling = 1.0f;
    graphicObject::ResetData(0, 0);  // runs the base InitDataForRealTime: the subclass is not built yet
    drawSlowMA = drawFastMA = drawBB = drawRSISwitch = 1;
    symbolCount = 0;
    notify = 1;
    notification = nullptr;
}

graphicObject::~graphicObject()
{
    delete initData;
}

// Returns the layer to its state before the first tick. Sampling, x advance, y adjustment and the
// two moving-average periods also go back to defaults, so values pushed through their setters must
// be pushed again; the other periods, the draw switches and the attached symbols stay.
void graphicObject::ResetData(UInt8 releaseInitData, UInt8 keepRangeIn)
{
    backgroundDirty = 1;
    keepRange = keepRangeIn;
    if (!keepRange) {
        highestDrawn = 0;
        lowestDrawn = 32000;
    }
    if (releaseInitData && initData) {
        delete initData;
        initData = nullptr;
    }
    { NotificationEvent reset(0, nullptr, kAIDataReset); }

    yAdjustment = 2;
    xAdvance = 4.0f;
    sampling = 60;
    slowMAPeriod = 30;
    fastMAPeriod = 10;
    legendCount = 0;
    lastVolume = 0;
    lastTickTime = 0;
    tickCount = 0;
    bbIndex = 0;
    fastMAIndex = slowMAIndex = ticIndex = 0;
    // At zero, each overlay must fill its ring again before it averages. That is why bbRing can
    // keep its old samples: the slots of a period are overwritten from 0 on before they are read.
    fastMASamples = slowMASamples = bbSamples = ticSamples = 0;

    std::memset(firstTickTime, 0, sizeof firstTickTime);
    std::memset(currentX, 0, sizeof currentX);
    std::memset(previousX, 0, sizeof previousX);
    std::memset(previousY, 0, sizeof previousY);
    std::memset(fastMARing, 0, sizeof fastMARing);
    std::memset(slowMARing, 0, sizeof slowMARing);
    std::memset(ticRing, 0, sizeof ticRing);
    std::memset(lastX, 0, sizeof lastX);
    std::memset(lastY, 0, sizeof lastY);
    bbUpperLastX = bbLowerLastX = 0;
    bbUpperLastY = bbLowerLastY = 0;

    // Virtual, so a subclass's own start values come last. The base version also moves the
    // Bollinger y values from 0 to mid-band.
    InitDataForRealTime();
}

void graphicObject::InitDataForRealTime()
{
    bbUpperLastX = bbLowerLastX = 0;
    bbUpperLastY = bbLowerLastY = height / 2;
    lastVolume = 0;
    lastPrice = 0;
    tickCount = 0;
    bbIndex = 0;
    std::memset(previousX, 0, sizeof previousX);
    std::memset(previousY, 0, sizeof previousY);
}

// Takes ownership of the range object. Handing in the one already held does not delete it, and
// null leaves the layer without a range.
void graphicObject::initFeedbackGrid(InitGraphData* init)
{
    if (initData != init)
        delete initData;
    initData = init;
    if (init)
        AttachNewQuote(init->symbol);
}

void graphicObject::ProcessQuote(GenericTickRec* tick, short symbolIndex)
{
    if (!tick || symbolIndex < 0 || symbolIndex >= kMaxGraphSymbols)
        return;
    if (firstTickTime[0] == 0)
        firstTickTime[0] = tick->time;
    const float price = tick->price;
    // A yMax of 0 means the range is still unset. Layers of kind 0 also centre it again on the
    // first tick after a reset; other kinds keep the range they have.
    if (initData && (initData->yMax == 0.0f || (backgroundDirty && kind == 0))) {
        // The half-range is a whole number of hundredths of the price, in
        // 32 bits (16 would wrap above a price of 163 at 2 percent).
        const double p = std::trunc(double(price) * double(yAdjustment));
        // A price of 150.37 at 2 percent gives 300.74, cut to 300, so the half-range is 3.00 and
        // the band shows 147.37 to 153.37. The clamp is there because converting a double outside
        // the integer's range is undefined.
        const SInt32 whole = SInt32(std::clamp(std::isfinite(p) ? p : 0.0, -2147483647.0, 2147483647.0));
        const float half = float(whole) / 100.0f;
        initData->yMin = price - half;
        initData->yMax = price + half;
    }
    if (backgroundDirty) {
        DrawBackgroundData();
        backgroundDirty = 0;
    }
    currentX[symbolIndex] = GetHorizontalPosition(tick->time);
    ++tickCount;
    DrawSelf(tick, 0);
    // Stored after DrawSelf, which can therefore still find the preceding tick's x here and join
    // it to currentX.
    previousX[symbolIndex] = currentX[symbolIndex];
}

// Returns the new number of symbols, so the first one, stored in slot 0, gives 1. Duplicates are
// not looked for; GetGraphIDFromQuote answers with the first match.
short graphicObject::AttachNewQuote(const char* symbol)
{
    if (!symbol || symbolCount >= kMaxGraphSymbols)
        return -1;
    char* slot = symbols[symbolCount];
    std::memset(slot, 0, kGraphSymbolFieldSize);
    std::memcpy(slot, symbol, strnlen(symbol, kGraphSymbolLength));
    return ++symbolCount;
}

short graphicObject::GetGraphIDFromQuote(const char* symbol) const
{
    if (!symbol)
        return -1;
    for (short i = 0; i < symbolCount; ++i)
        if (std::strcmp(symbols[i], symbol) == 0)
            return i;
    return -1;
}

// The slot number stays the same, so the symbol's entries in the per-symbol arrays still belong to
// it.
void graphicObject::RenameQuote(const char* from, const char* to)
{
    const short q = GetGraphIDFromQuote(from);
    if (q < 0 || !to)
        return;
    std::memset(symbols[q], 0, kGraphSymbolFieldSize);
    std::memcpy(symbols[q], to, strnlen(to, kGraphSymbolLength));
}

UInt8 graphicObject::IsPointInGraph(long y) const
{
    return rect.top <= y && y <= rect.bottom ? 1 : 0;
}

float graphicObject::GetVerticalPositionMinMax(float value, float min, float max) const
{
    // An empty range (a first price too small for a half-range) has no
    // scale: every value sits in the band's middle.
    if (!(max > min))
        return float(height) / 2.0f;
    // With a range of 147 to 153 and a height of 300, 150 lands at 150, while 154 would land at
    // 350 and is held to 299. The maximum itself keeps 300; values below the minimum and NaN go to
    // 0.
    float y = (value - min) * float(height) / (max - min);
    if (y > float(height))
        y = float(height - 1);
    if (y < 0 || std::isnan(y))
        y = 0;
    return y;
}

float graphicObject::GetVerticalPosition(float value) const
{
    if (!initData)
        return float(height) / 2.0f;
    return GetVerticalPositionMinMax(value, initData->yMin, initData->yMax);
}

float graphicObject::GetHorizontalPosition(unsigned long time) const
{
    float x = window ? window->GetHPosition(time) : 0.0f;
    if (x > float(width))
        x = float(width - 1);
    if (x < 0 || std::isnan(x))
        x = 0;
    return x;
}

// With `direct` the position is unzoomed and runs upwards from the band's bottom; otherwise it
// runs downwards from the top in zoomed pixels. `relative` first removes the band's offset in the
// image. Without a window, a range or a height the answer is 0.
double graphicObject::GetValueFromPosition(float position, UInt8 horizontal, UInt8 relative, UInt8 direct) const
{
    const float zoom = scaling > 0 ? scaling : 1.0f;
    if (horizontal) {
        if (relative)
            position -= float(rect.left) * zoom;
        position /= zoom;
        unsigned long seconds = 0;
        if (window)
            window->SecondsFromPosition(position, &seconds);
        return double(seconds);
    }
    if (!initData || height == 0)
        return 0;
    if (relative)
        position -= float(rect.top) * zoom;
    const float span = initData->yMax - initData->yMin;
    if (direct)
        return initData->yMin + span * position / float(height);
    const float zoomedHeight = float(height) * zoom;
    // With a height of 300, a zoom of 2 and a range of 147 to 153, position 150 gives 147 + 450 *
    // 6 / 600 = 151.5.
    return initData->yMin + (zoomedHeight - position) * span / zoomedHeight;
}

// ---- settings ---------------------------------------------------------------

void graphicObject::SetScaling(float s)
{
    scaling = s;
}

void graphicObject::SetSamplingIndex(unsigned long seconds)
{
    sampling = UInt32(seconds);
}

unsigned long graphicObject::GetSampling() const
{
    return sampling;
}

void graphicObject::SetMAValues(unsigned long slow, unsigned long fast)
{
    slowMAPeriod = HoldPeriodToRing(slow);
    fastMAPeriod = HoldPeriodToRing(fast);
}

void graphicObject::SetXAdvance(float pixels)
{
    xAdvance = pixels;
}

void graphicObject::SetYAdjustement(short percent)
{
    yAdjustment = percent;
}

void graphicObject::SetRSIPeriod(unsigned long n)
{
    rsiPeriod = HoldPeriodToRing(n);
}

void graphicObject::SetBBPeriod(unsigned long n)
{
    bbPeriod = HoldPeriodToRing(n);
}

void graphicObject::SetTICMAPeriod(unsigned long n)
{
    ticMAPeriod = HoldPeriodToRing(n);
}

void graphicObject::SetMACDData(unsigned long slow, unsigned long fast, unsigned long signal)
{
    macdSlowPeriod = HoldPeriodToRing(slow);
    macdFastPeriod = HoldPeriodToRing(fast);
    macdSignalPeriod = HoldPeriodToRing(signal);
}

void graphicObject::SetStochasticValues(unsigned long k, unsigned long d, unsigned long kma)
{
    stoKPeriod = HoldPeriodToRing(k);
    stoDPeriod = HoldPeriodToRing(d);
    stoKMAPeriod = HoldPeriodToRing(kma);
}

void graphicObject::SetDrawBB_RSI_MA(UInt8 bb, UInt8 rsi, UInt8 slowMA, UInt8 fastMA)
{
    drawBB = bb;
    drawRSISwitch = rsi;
    drawSlowMA = slowMA;
    drawFastMA = fastMA;
}

void graphicObject::SetDrawVolumeOnMainGraph(UInt8 draw, long period)
{
    drawVolume = draw;
    // Cast directly, a negative period would become a huge unsigned number and be held to 100;
    // replaced by 0 first, it is held to 1.
    volumeMAPeriod = SInt32(HoldPeriodToRing(period < 0 ? 0 : (unsigned long)period));
}

void graphicObject::SetDrawCandleSticksOnMainGraph(UInt8 draw)
{
    drawCandleSticks = draw;
}

// Sends one value by itself, apart from the notification the overlays fill. The value is filed
// under the event kind's own code, and a null time or symbol leaves its parameter out.
void graphicObject::PostAIDataEvent(unsigned long kindIn, float value, unsigned long* time, const char* symbol)
{
    if (!toolbox::HasEventHandlerFor(toolbox::GetApplicationEventTarget(), kEventClassAIData, UInt32(kindIn)))
        return;  // nobody takes it
    toolbox::Event event(kEventClassAIData, UInt32(kindIn));
    event.setTime(toolbox::GetCurrentEventTime());
    if (time)
        event.Set<UInt32>(kAIDataTimeParam, toolbox::typeUInt32, UInt32(*time));
    if (symbol)
        SetAIDataSymbol(event, symbol);
    event.Set<float>(FourCC(kindIn), toolbox::typeIEEE32BitFloatingPoint, value);
    toolbox::SendEventToEventTarget(event, toolbox::GetApplicationEventTarget());
}

void graphicObject::drawArrowAxes()
{
    if (!context)
        return;
    constexpr double kEighthTurn = std::numbers::pi / 4;
    saveState();
    context->TranslateCTM(originX, originY);
    context->SetStrokeColor({0, 0, 0, 1});
    context->BeginPath();
    context->MoveToPoint(0, 0);
    context->AddLineToPoint(width, 0);
    context->MoveToPoint(0, 0);
    context->AddLineToPoint(0, height);
    // Arrowheads: strokes 10 pixels long, turned from straight up.
    auto stroke = [this](double x, double y, double turn) {
        context->MoveToPoint(x, y);
        context->AddLineToPoint(x - 10 * std::sin(turn), y + 10 * std::cos(turn));
    };
    // Turns of 45 and 135 degrees run up-left and down-left, which makes the head of the
    // horizontal axis; 135 and 225 run down-left and down-right and make the vertical one.
    stroke(width, 0, kEighthTurn);
    stroke(width, 0, 3 * kEighthTurn);
    stroke(0, height, 3 * kEighthTurn);
    stroke(0, height, 5 * kEighthTurn);
    context->StrokePath();
    restoreState();
}
