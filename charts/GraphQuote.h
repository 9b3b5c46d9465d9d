// The price and volume layer: the chart's top band, where the price of the
// chart's symbol is drawn as a line tick by tick, with optional volume bars
// and their average along the band's bottom fifth, optional candlesticks
// (captioned with the patterns the candle store finds on daily charts), the
// moving averages and Bollinger bands, and the TICK index "^TIC.O".
#pragma once

#include "charts/Candlestick.h"
#include "charts/GraphicObject.h"

#include <string>

extern const CGColor QuoteColor;                // the price line and its legend
extern const CGColor kBlackColor;               // a rising candle
extern const CGColor quoteColor;                // a falling candle's wick
extern const CGColor CandleStickDownFillColor;  // a falling candle's body
extern const CGColor VolumePlusFillColor;       // volume of a tick whose price rose
extern const CGColor VolumeMinFillColor;        // any other volume
extern const CGColor kMAVolumeColor;            // the volume average
extern const CGColor bkgLineGraphColor;         // grid lines
extern const CGColor bkgFillGraphColor;         // the band's background

enum : UInt32 { kInitialVolumeReference = 4273 };
enum : SInt32 { kVolumeAverageSlot = 8 };  // of lastX and lastY

// A value grid line's label: "147" for a whole value, "147.50" otherwise.
std::string ValueGridLabel(float value);

class graphQuote : public graphicObject {
public:
    graphQuote(mRect rect, toolbox::DrawContext* context, unsigned long imageWidth, unsigned long imageHeight,
               TLayerWindow* window);
    ~graphQuote() override;

    void ResetData(UInt8 releaseInitData, UInt8 keepRange) override;
    void DrawBackgroundData() override;
    void DrawSelf(GenericTickRec* tick, short symbolIndex) override;
    void drawAxis() override;
    void DrawFeebackGrid() override;
    // Looks the symbol up anew; the index argument is not used.
    void ProcessQuote(GenericTickRec* tick, short symbolIndex) override;

    void displayPatternFoundMessage(short pattern);
    float GetVerticalPositionForVolume(unsigned long volume);
    void DrawVolume(GenericTickRec* tick, UInt8 up);
    void DrawVolumeAverage(GenericTickRec* tick);
    void DrawHour(unsigned long time);

    bool IsIntraday() const { return GetSampling() < kDailyBarPeriod; }

    QuoteData volumeRing[kIndicatorRingSize] = {};
    UInt32 volumeIndex = 0;
    candlestick* candles = nullptr;  // owned
    UInt32 magicVolumeNumber = kInitialVolumeReference;  // a bar of this volume fills the volume area
    // Ticks of the chart's own symbol since the reset: the volume scale and
    // average count these, never the TICK index's or an added symbol's.
    UInt32 ownTickCount = 0;

private:
    // The volume of the bar the tick closes.
    UInt32 BarVolume(const GenericTickRec* tick) const;
};
