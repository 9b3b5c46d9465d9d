// Candlestick patterns: the last few bars of a chart in a small ring,
// tested after each new bar for six named patterns. The price layer owns
// one store, feeds it its bars and captions what it finds on daily charts.
#pragma once

#include "foundation/MacTypes.h"

enum : UInt16 { kCandleFalling = 0, kCandleRising = 1, kCandleFlat = 2 };

struct candle {
    float open;
    float close;
    float low;
    float high;
    UInt16 kind;   // falling, rising, or flat (body below 0.1)
    UInt8 isLong;  // the body is longer than half the range
};

enum : short {
    kNoCandlePattern = 0,
    kBearishFalling3Method = 1,
    kBearishBeltHold = 2,
    kBearishHangingMan = 3,
    kBullishBeltHold = 4,
    kBullishEngulfing = 5,
    kBearishTriStar = 6,
    kCandlePatternCount = 7,
};

struct PatternTypeRec {
    short code;
    const char* name;
    const char* category;
    UInt8 bullish;
};
extern const PatternTypeRec patternTypeArray[kCandlePatternCount];

enum : UInt32 { kDailyBarPeriod = 20000 };  // bar periods from here on are daily bars

class candlestick {
public:
    candlestick();
    explicit candlestick(short capacity);
    virtual ~candlestick();
    candlestick(const candlestick&) = delete;
    candlestick& operator=(const candlestick&) = delete;

    virtual void ResetData(unsigned long barPeriod);
    // With search set, the first pattern found for this candle, else 0.
    virtual short AddCandle(float open, float close, float low, float high, unsigned char search);
    // The slot `back` candles before the newest.
    virtual short returnIndexForCandle(short back);
    virtual bool IsCandleLong(short slot);
    virtual short SearchForPattern();
    virtual short IsBearishFalling3Method();
    virtual short isBearishBeltHold();
    virtual short isBearishDeliberation();  // never found
    virtual short isBearishHangingMan();
    virtual short isBearishTriStar();
    virtual short isBullishBeltHold();
    virtual short isBullishEngulfing();

    // Within 0.1 on daily bars, 0.01 on shorter ones (and before any reset).
    bool AreCloseEnough(float a, float b) const;
    bool IsCandleDoji(candle c) const;

    candle* candles = nullptr;
    UInt32 barPeriod = 0;  // 0 until the first ResetData
    SInt16 capacity = 0;
    SInt16 current = -1;   // slot of the newest candle; -1 when empty
    UInt32 count = 0;      // candles added since the last ResetData

private:
    const candle& Back(short n);
};

// b lies wholly above a, with a gap of more than 0.1.
bool CandleGap(candle a, candle b);
