// The chart layer base. A layer draws one horizontal band of the chart's
// shared 5000 x 1200 image (y upwards) for one or more symbols, straight
// into the image's one drawing context as ticks arrive: nothing is redrawn
// from history. The base holds what every layer shares: the band, the value
// range (its InitGraphData), the attached symbols, the indicator settings
// the chart window pushes in, the indicator rings, the mappings between
// values, times and pixels, line and text drawing, and the handling of one
// tick, which ends in the subclass's DrawSelf.
#pragma once

#include "charts/GraphData.h"
#include "charts/LayerWindow.h"
#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"
#include "toolbox/Drawing.h"

#include <string>

// The band: image pixels counted from the image's top-left.
struct mRect {
    SInt32 top;
    SInt32 left;
    SInt32 bottom;
    SInt32 right;
};

struct CGColor {
    float red;
    float green;
    float blue;
    float alpha;
};

inline toolbox::Color ToColor(CGColor c)
{
    return {c.red, c.green, c.blue, c.alpha};
}

// One sample of an indicator ring.
struct QuoteData {
    double value;       // the sample (a price)
    float partA;        // further components, read by average kinds 130 and 140 only
    float partB;
    float partC;
    float expAverage;   // the running exponential average, kept in element 0; 0: none yet
};

enum {
    kMaxGraphSymbols = 32,
    kGraphSymbolLength = 31,
    kIndicatorRingSize = 100,  // every period that indexes a ring is held to 1..100
    kLayerLineSlots = 32,
    kQuoteColorCount = 28,
};

// Average kinds of ComputeMAValue.
enum : UInt32 {
    kSimpleMovingAverage = 100,
    kWeightedMovingAverage = 110,  // weights by position: element 0 weight 1, element n - 1 weight n
    kTypicalPriceAverage130 = 130,
    kTypicalPriceAverage140 = 140,
};
// The kind of the Bollinger mean.
extern UInt32 gMovingAveragePeriodType;

// The symbol colours of names and of the percentage layer's lines; the
// alpha is not used by text.
struct QuoteColorRec {
    RGBColor rgb;
    float alpha;
};
extern const QuoteColorRec QuoteColors[kQuoteColorCount];
// Further symbols take the colours again from the first.
const QuoteColorRec& QuoteColorAt(long index);

extern const RGBColor mBlack;  // red 0x00FF: near black
extern const CGColor kFastMAColor;
extern const CGColor kSlowMAColor;
extern const CGColor kBBColor;
extern const CGColor TICMAColor;

enum { kTICKBandMin = -450, kTICKBandMax = 450 };
inline constexpr char kTICKIndexSymbol[] = "^TIC.O";

class graphicObject {
public:
    // Virtual operations, in this order.
    virtual void ResetData(UInt8 releaseInitData, UInt8 keepRange);
    virtual void DrawBackgroundData() = 0;
    virtual void DrawSelf(GenericTickRec* tick, short symbolIndex) = 0;
    virtual void drawAxis() = 0;
    virtual void DrawFeebackGrid() = 0;
    virtual void ProcessQuote(GenericTickRec* tick, short symbolIndex);
    virtual void InitDataForRealTime();
    virtual void initFeedbackGrid(InitGraphData* init);
    virtual ~graphicObject();

    graphicObject(const graphicObject&) = delete;
    graphicObject& operator=(const graphicObject&) = delete;

    // Symbols: appended at most 32, each cut to 31 characters; -1 when full.
    short AttachNewQuote(const char* symbol);
    short GetGraphIDFromQuote(const char* symbol) const;
    // An attached symbol takes the name the data engine registered it under.
    void RenameQuote(const char* from, const char* to);
    UInt8 IsPointInGraph(long y) const;

    // Value to y and time to x within the band (y upwards from its bottom).
    float GetVerticalPosition(float value) const;
    float GetVerticalPositionMinMax(float value, float min, float max) const;
    float GetHorizontalPosition(unsigned long time) const;
    // A value, or with `horizontal` the seconds of a time: double, since a
    // float holds today's times only to 256 seconds.
    double GetValueFromPosition(float position, UInt8 horizontal, UInt8 relative, UInt8 direct) const;

    // The band's two axes from its origin, each ended by an arrowhead.
    void drawArrowAxes();
    // Drawing on the image's context. Every begin… pairs with one endLine.
    void saveState();
    void restoreState();
    void setColor(CGColor color);
    void setFillColor(CGColor color);
    void beginLine(float x, float y, float width);
    void beginDottedLine(float x, float y, float width);
    void beginLineGlobalCoord(float x, float y, float width);
    void drawLine(float x1, float y1, float x2, float y2);
    void endLine();
    void endLine(float x, float y);
    void addPoint(float x, float y);

    // Text (UTF-8; at most 127 characters are drawn) in the context's
    // current user space.
    void drawTextWithATSUI(long x, long y, const char* text, RGBColor color, float size);
    void drawTextWithCG(float x, float y, const char* text, unsigned long length);
    void DrawLegend(const char* text, CGColor color);
    void DrawQuoteName(const char* name, short index);
    void DrawTimeOfDayFeedback(unsigned long time);
    void DrawDayFeedback(unsigned long previousTime, unsigned long dayTime);
    // The time grid into the open line: a vertical line at each entry of
    // the window's time axis, the closed stretches shaded and dated (before
    // the first entry too with `markFirstEntry`) and, unless the window
    // charts daily history, the hours and the 9:30 open labelled.
    void DrawTimeGridLines(bool markFirstEntry);
    // The band filled with the colour, in image space.
    void FillBand(CGColor color);
    void drawDownArrow(float x, UInt8 buy);
    void drawBuySellSignal(unsigned long time, UInt8 buy, const char* text);
    void DrawFibonacci(toolbox::Point a, toolbox::Point b);

    // Indicator maths, pure functions of the ring.
    static float ComputeMAValue(const QuoteData* data, unsigned long n, unsigned long kind);
    static float ComputeExpMA(QuoteData* data, unsigned long n, float price);
    static float ComputeBBValue(const QuoteData* data, unsigned long n, float* mean);
    // The price layer's overlays, one tick each.
    void DrawMAOffscreen(float value, unsigned long time, short slot, long ignored);
    void DrawBBOffscreen(float mean, unsigned long time, float deviation, long ignored);
    void DrawFastMovingAverageRealTime(GenericTickRec* tick);
    void DrawSlowMovingAverageRealTime(GenericTickRec* tick);
    void DrawBollingerBandsRealTime(GenericTickRec* tick);
    // The tick's price notification, filled by the overlays whose switches
    // are on and then sent (none when notify is off).
    void DrawPriceOverlaysRealTime(GenericTickRec* tick);
    void DrawTICQuote(GenericTickRec* tick, short symbolIndex);

    // A one-value notification, sent at once; time and symbol optional.
    void PostAIDataEvent(unsigned long kind, float value, unsigned long* time, const char* symbol);

    // Settings pushed by the chart window. Periods that index a ring are
    // held to 1..100.
    void SetScaling(float s);
    void SetSamplingIndex(unsigned long seconds);
    unsigned long GetSampling() const;
    void SetMAValues(unsigned long slow, unsigned long fast);
    void SetXAdvance(float pixels);
    void SetYAdjustement(short percent);
    void SetRSIPeriod(unsigned long n);
    void SetBBPeriod(unsigned long n);
    void SetTICMAPeriod(unsigned long n);
    void SetMACDData(unsigned long slow, unsigned long fast, unsigned long signal);
    void SetStochasticValues(unsigned long k, unsigned long d, unsigned long kma);
    void SetDrawBB_RSI_MA(UInt8 bb, UInt8 rsi, UInt8 slowMA, UInt8 fastMA);
    void SetDrawVolumeOnMainGraph(UInt8 draw, long period);
    void SetDrawCandleSticksOnMainGraph(UInt8 draw);

    InitGraphData* initData = nullptr;  // owned
    TLayerWindow* window = nullptr;
    SInt16 kind = 0;  // 0 price and percentage, 1 RSI and MACD, 3 stochastic, 5 momentum
    SInt16 legendCount = 0;
    UInt8 drawRSISwitch = 1;
    UInt8 drawSlowMA = 1;
    UInt8 drawFastMA = 1;
    UInt8 drawBB = 1;
    UInt8 keepRange = 0;
    UInt8 drawVolume = 0;
    SInt32 volumeMAPeriod = 15;
    UInt8 drawCandleSticks = 0;
    float highestDrawn = 0;
    float lowestDrawn = 32000;
    float scaling = 1;
    SInt16 symbolCount = 0;
    char symbols[kMaxGraphSymbols][kGraphSymbolFieldSize] = {};
    UInt8 backgroundDirty = 1;
    UInt8 notify = 1;
    NotificationEvent* notification = nullptr;  // the one being filled during a DrawSelf
    toolbox::DrawContext* context = nullptr;
    mRect rect;
    SInt32 originX;  // the band's left edge in image space
    SInt32 originY;  // its bottom edge in image space (y upwards)
    SInt32 width;
    SInt32 height;
    SInt32 top;
    UInt32 imageHeight;
    UInt32 imageWidth;
    UInt32 sampling = 60;
    UInt32 slowMAPeriod = 30;
    UInt32 fastMAPeriod = 10;
    UInt32 ticMAPeriod = 15;
    SInt16 yAdjustment = 2;
    UInt32 lastVolume = 0;
    QuoteData fastMARing[kIndicatorRingSize] = {};
    QuoteData slowMARing[kIndicatorRingSize] = {};
    QuoteData ticRing[kIndicatorRingSize] = {};
    QuoteData bbRing[kIndicatorRingSize] = {};
    SInt32 lastX[kLayerLineSlots] = {};  // 0 fast average, 1 slow average, 4 TICK average; the rest the subclasses'
    SInt32 lastY[kLayerLineSlots] = {};
    float xAdvance = 4;
    float lastPrice = 0;
    UInt32 bbPeriod = 20;
    UInt32 macdSlowPeriod = 26;
    UInt32 macdFastPeriod = 12;
    UInt32 macdSignalPeriod = 9;
    UInt32 stoKPeriod = 5;
    UInt32 stoDPeriod = 5;
    UInt32 stoKMAPeriod = 3;
    UInt32 momentumPeriod = 5;
    SInt16 fastMAIndex = 0;
    SInt16 slowMAIndex = 0;
    SInt16 ticIndex = 0;
    UInt32 firstTickTime[kMaxGraphSymbols] = {};
    float currentX[kMaxGraphSymbols] = {};
    float previousX[kMaxGraphSymbols] = {};
    float previousY[kMaxGraphSymbols] = {};
    UInt32 tickCount = 0;  // ticks of any symbol since the last reset
    UInt32 bbUpperLastX = 0;
    UInt32 bbLowerLastX = 0;
    SInt32 bbUpperLastY = 0;
    SInt32 bbLowerLastY = 0;
    UInt32 bbIndex = 0;
    UInt32 rsiPeriod = 14;
    UInt32 lastTickTime = 0;
    // Samples each overlay has stored since the last reset: its own warm-up,
    // so ticks of other symbols never make it read empty slots.
    UInt32 fastMASamples = 0;
    UInt32 slowMASamples = 0;
    UInt32 bbSamples = 0;
    UInt32 ticSamples = 0;

protected:
    graphicObject(mRect rect, toolbox::DrawContext* context, unsigned long imageWidth, unsigned long imageHeight,
                  TLayerWindow* window);

private:
    struct MovingAverageOverlay;
    void DrawMovingAverageRealTime(const MovingAverageOverlay& overlay, GenericTickRec* tick);
};

// The label of a time-axis grid line: "10" on the hour, else "10:05".
std::string TimeOfDayLabel(unsigned long time);

// 1..100: the room of an indicator ring.
UInt32 HoldPeriodToRing(unsigned long period);
