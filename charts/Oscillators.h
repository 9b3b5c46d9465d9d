// The oscillator layers of the chart: each draws one indicator of the
// chart's own symbol in its own band, one segment (or bar) per tick, on a
// range of its own: the RSI (0..100), the MACD with its signal and
// histogram, the stochastic (%K and %D, slow or fast, 0..100) and the
// momentum bars. They compute in one plain function and paint in another.
#pragma once

#include "charts/GraphicObject.h"

extern const CGColor MACDHistoFillColor;
extern const CGColor MomentumColor;

class graphRSI : public graphicObject {
public:
    graphRSI(mRect rect, toolbox::DrawContext* context, unsigned long imageWidth, unsigned long imageHeight,
             TLayerWindow* window);
    ~graphRSI() override;

    void ResetData(UInt8 releaseInitData, UInt8 keepRange) override;
    void DrawBackgroundData() override;
    void DrawSelf(GenericTickRec* tick, short symbolIndex) override;
    void drawAxis() override;
    void DrawFeebackGrid() override;

    void DrawRSIRealTime(GenericTickRec* tick);
    // Wilder's RSI of the ring of the last n prices, newest at rsiIndex:
    // seeded on the first call after a reset from the ring's n - 1 changes,
    // then carried with each newest change.
    float ComputeRSIValue(QuoteData* ring, unsigned long n);
    void DrawRSIOffscreen(float value, unsigned long time);

    QuoteData rsiRing[kIndicatorRingSize] = {};
    UInt32 rsiIndex = 0;
    float lastRSIX = 0;
    float lastRSIY = 0;
    // Wilder's averages of the gains and losses; unseeded after a reset.
    double upAverage = 0;
    double downAverage = 0;
    UInt8 rsiSeeded = 0;
};

class graphMACD : public graphicObject {
public:
    graphMACD(mRect rect, toolbox::DrawContext* context, unsigned long imageWidth, unsigned long imageHeight,
              TLayerWindow* window);
    ~graphMACD() override;

    void ResetData(UInt8 releaseInitData, UInt8 keepRange) override;
    void DrawBackgroundData() override;
    void DrawSelf(GenericTickRec* tick, short symbolIndex) override;
    void drawAxis() override;
    void DrawFeebackGrid() override;

    void DrawMACDRealTime(GenericTickRec* tick);
    // The signal of this tick, or kNoSignalValue while it warms up.
    float DrawMACDMovingAverageRealTime(float macd, unsigned long time);
    void DrawMACDOffscreen(float macd, unsigned long time);
    void DrawMACDHistogram(float signal, float macd);
    void SetDefaultValues(unsigned long fast, unsigned long slow, unsigned long signal);
    // A relative strength of the ring's n values (kept for its callers to come).
    static float ComputeMACDValue(const QuoteData* ring, unsigned long n);

    static constexpr float kNoSignalValue = -65000.0f;
    static constexpr float kHistogramScale = 1.7f;
    static constexpr float kRescaleMargin = 0.02f;
    enum : short { kSignalSlot = 5, kHistogramSlot = 6 };

    QuoteData signalRing[kIndicatorRingSize] = {};
    float prevX = 0;
    float prevY = 0;
    UInt32 signalIndex = 0;
    UInt32 signalCount = 0;
};

class graphStochastic : public graphicObject {
public:
    graphStochastic(mRect rect, toolbox::DrawContext* context, unsigned long imageWidth, unsigned long imageHeight,
                    TLayerWindow* window);
    ~graphStochastic() override;

    void ResetData(UInt8 releaseInitData, UInt8 keepRange) override;
    void DrawBackgroundData() override;
    void DrawSelf(GenericTickRec* tick, short symbolIndex) override;
    void drawAxis() override;
    void DrawFeebackGrid() override;

    // kma 0 switches the layer to the fast stochastic.
    void SetDefaultValues(unsigned long k, unsigned long kma, unsigned long d);
    // Where price stands between the low and high of the n ring values, in
    // percent; 50 when they are all equal.
    static float ComputeStoValue(const QuoteData* ring, unsigned long n, float price);
    void DrawSTORealTime(GenericTickRec* tick);
    void DrawSlowSTORealTime(GenericTickRec* tick);
    void DrawSTOMovingAverageRealTime(float value, unsigned long time, unsigned long warmUpTicks, unsigned long n);
    void DrawSTOOffscreen(float value, unsigned long time);

    enum : short { kDSlot = 5 };

    QuoteData priceRing[kIndicatorRingSize] = {};
    float prevX = 0;
    float prevY = 0;
    UInt8 slowMode = 1;
    UInt32 priceIndex = 0;

private:
    void AdvancePriceIndex();
};

class graphMomentum : public graphicObject {
public:
    graphMomentum(mRect rect, toolbox::DrawContext* context, unsigned long imageWidth, unsigned long imageHeight,
                  TLayerWindow* window);
    ~graphMomentum() override;

    void ResetData(UInt8 releaseInitData, UInt8 keepRange) override;
    void DrawBackgroundData() override;
    void DrawSelf(GenericTickRec* tick, short symbolIndex) override;
    void drawAxis() override;
    void DrawFeebackGrid() override;

    // Kept beside the momentum for its callers to come; the first draws nothing.
    void DrawRSIRealTime(GenericTickRec* tick);
    void DrawRSIOffscreen(float value, unsigned long time);
    static float ComputeRSIValue(const QuoteData* ring, unsigned long n);

    QuoteData priceRing[kIndicatorRingSize] = {};
    UInt32 priceIndex = 0;
    float rsiPrevX = 0;
    float rsiPrevY = 0;
};
