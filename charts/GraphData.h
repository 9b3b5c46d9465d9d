// The small records every chart layer stands on: its init record (symbol,
// value range, grid divisions, axis labels) and the 'AIDt' indicator
// notification a layer sends to the application target while it draws.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Events.h"

enum {
    kMaxGraphVerticalDivisions = 1000,
    kMaxGraphHorizontalLines = 20,
    kGraphSymbolFieldSize = 32,  // at most 31 characters and the NUL
};

struct InitGraphData {
    // The labels are constant strings; the record keeps the pointers.
    InitGraphData(const char* symbol, const char* xLabel, const char* yLabel, unsigned long verticalDivisions,
                  unsigned long horizontalLines);
    void SetMinMax(float xMin, float xMax, float yMin, float yMax);

    float xMin = 0;
    float xMax = 0;
    float yMin = 0;  // maps to the band's bottom edge
    float yMax = 0;  // maps to its top edge; 0: no range yet, the first tick sets it
    UInt32 verticalDivisions = 0;
    UInt32 horizontalLines = 0;
    const char* xLabel = "";
    const char* yLabel = "";
    char symbol[kGraphSymbolFieldSize] = {};
};

// The indicator notification: class 'AIDt', the kind naming the indicator,
// 'xTim' the tick's time, 'xTio' the first 8 bytes of its symbol, then one
// 'sing' value per indicator. Nothing in the application receives them; the
// events still go out, for a receiver to come.
enum : FourCC {
    kEventClassAIData = 'AIDt',
    kAIDataPrice = 'xTin',            // price layer: the price
    kAIDataFastMA = 'xTis',           // its fast moving average
    kAIDataSlowMA = 'xTir',           // its slow moving average
    kAIDataUpperBand = 'xTiu',        // upper Bollinger value
    kAIDataLowerBand = 'xTiv',        // lower Bollinger value
    kAIDataRSI = 'xTit',              // RSI layer
    kAIDataMACD = 'xTip',             // MACD layer: the MACD
    kAIDataMACDHistogram = 'xTiq',    // MACD minus its signal
    kAIDataSlowStochastic = 'xTiw',   // slow %K
    kAIDataStochasticD = 'xTix',      // its %D
    kAIDataReset = 'xTiy',            // a layer was reset: no value
    kAIDataTimeParam = 'xTim',        // typeUInt32
    kAIDataSymbolParam = 'xTio',      // typeChar, 8 bytes
};
enum { kAIDataSymbolBytes = 8 };

class NotificationEvent {
public:
    // With a symbol, 'xTio' carries its first 8 bytes (up to its NUL, then zeros).
    NotificationEvent(unsigned long time, const char* symbol, unsigned long kind);
    // Sends the event synchronously to the application target (when a
    // handler there takes its kind).
    ~NotificationEvent();
    NotificationEvent(const NotificationEvent&) = delete;
    NotificationEvent& operator=(const NotificationEvent&) = delete;

    void AddFloatParam(unsigned long name, float value);

    toolbox::Event event;
    UInt32 time;
    bool heard;  // some handler takes the kind: otherwise nothing is built or sent
};

// Sets 'xTio' on an 'AIDt' event.
void SetAIDataSymbol(toolbox::Event& event, const char* symbol);
