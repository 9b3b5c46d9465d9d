// A paper trader attached to one chart: it collects the indicator values
// the chart's layers announce in 'AIDt' events, enters a long or short
// position of a fixed size on a decisive stochastic reading, exits on a
// profit target, a stop or a reversal, keeps cash and counters in its
// window "Trader", and posts each entry and exit to the chart as 'Xbuy' or
// 'Xsel', which the chart draws as an arrow. Chart owners keep `trader`
// null; an owner given one installs its 'AIDt' receiver (SetTrader).
#pragma once

#include "charts/AIData.h"
#include "foundation/MacTypes.h"
#include "toolbox/Windows.h"

struct ModuleRec;

// The kinds of AddData: which sample field a value goes to.
enum : short {
    kTraderPrice = 0,
    kTraderUpperBand = 1,
    kTraderLowerBand = 2,
    kTraderRSI = 3,
    kTraderStochasticK = 4,
    kTraderStochasticD = 5,
    kTraderMACD = 6,
    kTraderMACDSignal = 7,
    kTraderKindCount = 8,
};

enum { kTraderSampleCapacity = 1000, kTraderRingSize = 100 };

class DecisionMaker {
public:
    explicit DecisionMaker(ModuleRec* module);
    virtual ~DecisionMaker();
    DecisionMaker(const DecisionMaker&) = delete;
    DecisionMaker& operator=(const DecisionMaker&) = delete;

    void InitTrading();
    void LoadDataFromUI();
    void AddData(unsigned long time, short kind, float value);
    short GetIndexFromTime(unsigned long time);
    void RunDecisionMakingProcess(short index);
    float CheckOverLays(short index);
    bool GetSTOConfidence(float* confidence, short index);
    void ProcessTrade(short index, float confidence);
    void EndTrade(short index, unsigned char force);
    void PostBuySellEvent(unsigned long kind, float price, const char* text, unsigned long time);
    // Judges that nothing calls.
    bool GetRSIConfidence(float* confidence, short index);
    bool GetMACDConfidence(float* confidence, short index);
    float GetCurvePente(short index, short kind);

    SInt16 RSIState = 0;          // 1 after an oversold decision, 2 after an overbought one
    SInt16 stochasticState = 0;   // 1 after a low decision, 2 after a high one
    UInt8 signalPending = 0;
    UInt32 moduleID = 0;          // class of the posted trade events
    AIData samples[kTraderSampleCapacity] = {};
    UInt32 valueCounts[kTraderKindCount] = {};
    SInt16 currentIndex = 0;
    SInt16 ringSize = kTraderRingSize;
    SInt16 MACDSeen = 0;          // the first MACD look remembers the signal
    float MACDRemembered = 0;
    UInt8 inTrade = 0;
    UInt8 isLong = 0;
    float shares = 250;
    float cash = 25000;
    float profitTarget = 1.0f;
    float stop = 0.5f;
    float entryPrice = 0;
    UInt32 entryTime = 0;
    UInt32 wins = 0;
    UInt32 trades = 0;
    UInt32 longs = 0;
    UInt32 shorts = 0;
    toolbox::WindowRef window = nullptr;  // "Trader" of "graph"

private:
    AIData& Sample(short index);
    void ShowCounter(SInt32 id, UInt32 value);
};
