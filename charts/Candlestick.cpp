// Candlestick pattern recognition. Every price difference is the absolute
// value of the single-precision difference; every comparison is strict.
#include "charts/Candlestick.h"

#include "foundation/Strings.h"

#include <cmath>
#include <new>

// Keeps the newest price candles in a fixed ring and, on request, checks whether the latest ones
// form a known pattern. AddCandle classifies and stores a candle, then may run SearchForPattern,
// whose tests read the ring backwards from the newest slot and answer with a pattern code.
// ResetData must come before candles of another bar period, because the period sets how near two
// prices must be to count as equal.
const PatternTypeRec patternTypeArray[kCandlePatternCount] = {
    {kNoCandlePattern, "ERROR", "ERROR", 0},
    {kBearishFalling3Method, "BearishFalling3Method", " Continuation", 0},
    {kBearishBeltHold, "BearishBeltHold", "Reversal", 0},
    {kBearishHangingMan, "BearishHangingMan", "Reversal", 0},
    {kBullishBeltHold, "BullishBeltHold", "Reversal", 1},
    {kBullishEngulfing, "BullishEngulfing", "Reversal", 1},
    {kBearishTriStar, "BearishTriStar", "Reversal", 0},
};

namespace {

float Difference(float a, float b)
{
    return std::fabs(a - b);
}

}  // namespace

// The lower candle goes first: with a.high 10.0, a b.low of 10.2 is a gap but 10.05 is not.
// Swapping the arguments tests for a gap in the other direction.
bool CandleGap(candle a, candle b)
{
    const float top = a.high + 0.1f;
    return top < b.low;
}

// Five slots match the deepest look back among the tests, Back(4) in IsBearishFalling3Method.
candlestick::candlestick() : candlestick(5) {}

candlestick::candlestick(short capacityIn)
{
    const short wanted = capacityIn < 1 ? 1 : capacityIn;
    candles = new (std::nothrow) candle[size_t(wanted)]();
    capacity = candles ? wanted : 0;  // no ring: every candle is dropped
}

candlestick::~candlestick()
{
    delete[] candles;
}

// Old candles stay in their slots; the zero count keeps the search off until new ones have
// overwritten them.
void candlestick::ResetData(unsigned long barPeriodIn)
{
    barPeriod = UInt32(barPeriodIn);
    count = 0;
    current = -1;
}

short candlestick::AddCandle(float open, float close, float low, float high, unsigned char search)
{
    if (capacity <= 0)
        return kNoCandlePattern;
    const short slot = AddWithMod(current, 1, capacity);
    candle& c = candles[slot];
    c.open = open;
    c.close = close;
    c.low = low;
    c.high = high;
    // A body under 0.1 is flat whichever way it points, so rising and falling candles have a body
    // of about 0.1 or more.
    if (double(Difference(open, close)) < 0.1)
        c.kind = kCandleFlat;
    else
        c.kind = close < open ? UInt16(kCandleFalling) : UInt16(kCandleRising);
    // Reads the prices back from the slot, so they must be stored first.
    c.isLong = IsCandleLong(slot) ? 1 : 0;
    // Must move before the search, since Back counts from current.
    current = slot;
    ++count;
    return search ? SearchForPattern() : short(kNoCandlePattern);
}

short candlestick::returnIndexForCandle(short back)
{
    return MinusWithMod(current, back, capacity);
}

bool candlestick::IsCandleLong(short slot)
{
    if (slot < 0 || slot >= capacity)
        return false;
    const candle& c = candles[slot];
    return Difference(c.low, c.high) / 2 < Difference(c.open, c.close);
}

const candle& candlestick::Back(short n)
{
    return candles[returnIndexForCandle(n)];
}

// With five slots the first search that runs is on the sixth candle. The first test to return a
// nonzero code wins, so the array order decides when several patterns fit.
short candlestick::SearchForPattern()
{
    // Only once every slot holds a candle of this run.
    if (capacity <= 0 || count <= UInt32(capacity))
        return kNoCandlePattern;
    short (candlestick::*const tests[])() = {
        &candlestick::isBearishBeltHold,  &candlestick::isBearishHangingMan, &candlestick::IsBearishFalling3Method,
        &candlestick::isBullishBeltHold,  &candlestick::isBullishEngulfing,  &candlestick::isBearishTriStar,
    };
    for (auto test : tests)
        if (const short code = (this->*test)())
            return code;
    return kNoCandlePattern;
}

bool candlestick::AreCloseEnough(float a, float b) const
{
    const double tolerance = barPeriod > kDailyBarPeriod - 1 ? 0.1 : 0.01;
    return double(Difference(a, b)) < tolerance;
}

bool candlestick::IsCandleDoji(candle c) const
{
    return double(Difference(c.open, c.close)) < 0.02;
}

short candlestick::isBearishBeltHold()
{
    const candle& c0 = Back(0);
    const candle& c1 = Back(1);
    if (CandleGap(c1, c0) && IsCandleLong(returnIndexForCandle(0)) && AreCloseEnough(c0.open, c0.high) &&
        c0.kind == kCandleFalling)
        return kBearishBeltHold;
    return kNoCandlePattern;
}

short candlestick::isBearishHangingMan()
{
    const candle& c0 = Back(0);
    const candle& c1 = Back(1);
    const candle& c2 = Back(2);
    const candle& c3 = Back(3);
    if (IsCandleLong(returnIndexForCandle(0)))
        return kNoCandlePattern;
    // Differs from the long test only at equality: a body of exactly half the range is not long,
    // yet is refused here.
    if (!(2 * Difference(c0.open, c0.close) < Difference(c0.low, c0.high)))
        return kNoCandlePattern;
    if (!(AreCloseEnough(c0.open, c0.high) || AreCloseEnough(c0.close, c0.high)))
        return kNoCandlePattern;
    if (!(c1.close > c2.close && c2.close > c3.close))
        return kNoCandlePattern;
    if (!(c3.kind == c1.kind && c1.kind == c2.kind))
        return kNoCandlePattern;
    return kBearishHangingMan;
}

short candlestick::IsBearishFalling3Method()
{
    const candle& c0 = Back(0);
    const candle& c1 = Back(1);
    const candle& c2 = Back(2);
    const candle& c3 = Back(3);
    const candle& c4 = Back(4);
    if (!IsCandleLong(returnIndexForCandle(4)) || !IsCandleLong(returnIndexForCandle(0)))
        return kNoCandlePattern;
    for (short back = 1; back <= 3; ++back)
        if (IsCandleLong(returnIndexForCandle(back)))
            return kNoCandlePattern;
    // Back counts into the past, so this asks for rising closes, such as 20.2, 20.4, 20.6 after a
    // long candle closing at 20; a long close at 19.8 then completes the pattern.
    if (!(c1.close > c2.close && c2.close > c3.close))
        return kNoCandlePattern;
    return c0.close < c4.close ? kBearishFalling3Method : kNoCandlePattern;
}

short candlestick::isBullishBeltHold()
{
    const candle& c0 = Back(0);
    const candle& c1 = Back(1);
    if (CandleGap(c0, c1) && IsCandleLong(returnIndexForCandle(0)) && AreCloseEnough(c0.close, c0.high) &&
        c0.kind == kCandleRising)
        return kBullishBeltHold;
    return kNoCandlePattern;
}

short candlestick::isBullishEngulfing()
{
    const candle& c0 = Back(0);
    const candle& c1 = Back(1);
    if (c1.kind == kCandleFalling && c0.kind == kCandleRising && c0.close > c1.open && c0.open < c1.close)
        return kBullishEngulfing;
    return kNoCandlePattern;
}

// The middle candle must lie wholly above both neighbours, by any margin, unlike the 0.1 that
// CandleGap needs.
short candlestick::isBearishTriStar()
{
    const candle& c0 = Back(0);
    const candle& c1 = Back(1);
    const candle& c2 = Back(2);
    if (IsCandleDoji(c0) && IsCandleDoji(c1) && IsCandleDoji(c2) && c1.low > c0.high && c1.low > c2.high)
        return kBearishTriStar;
    return kNoCandlePattern;
}

short candlestick::isBearishDeliberation()
{
    return kNoCandlePattern;
}
