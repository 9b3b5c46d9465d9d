// Candlestick patterns: each pattern found at the sixth candle and not
// before, the search order, and the tolerance, gap, tie and flat rules.
#include "charts/Candlestick.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct C {
    float open, close, low, high;
};

const C kFiller = {50, 50, 49, 51};  // a flat doji, far from every pattern

// Feeds the candles with search on; the results in order.
std::vector<short> Feed(candlestick& store, const std::vector<C>& candles, unsigned char search = 1)
{
    std::vector<short> found;
    for (const C& c : candles)
        found.push_back(store.AddCandle(c.open, c.close, c.low, c.high, search));
    return found;
}

// The pattern's candles, oldest first, after fillers: six in all.
std::vector<C> Sequence(std::vector<C> pattern)
{
    std::vector<C> all(6 - pattern.size(), kFiller);
    all.insert(all.end(), pattern.begin(), pattern.end());
    return all;
}

struct Pattern {
    const char* name;
    short code;
    std::vector<C> candles;  // oldest first
};

const std::vector<Pattern>& Patterns()
{
    static const std::vector<Pattern> patterns = {
        // A long fall, three short bars closing higher each, a long fall below the first close.
        {"falling three", kBearishFalling3Method,
         {{20, 15, 14.9f, 20.1f}, {15.5f, 15.6f, 15, 16.2f}, {15.6f, 15.8f, 15.2f, 16.4f}, {15.8f, 16, 15.4f, 16.6f},
          {16, 14, 13.9f, 16.1f}}},
        // A long falling bar opening at its high, wholly above the bar before.
        {"bearish belt hold", kBearishBeltHold, {{10, 10.5f, 9.9f, 10.6f}, {12, 11, 10.9f, 12.005f}}},
        // Three rising bars with rising closes, then a short bar hanging below its high.
        {"hanging man", kBearishHangingMan,
         {{10, 10.5f, 9.9f, 10.6f}, {10.5f, 11, 10.4f, 11.1f}, {11, 11.5f, 10.9f, 11.6f}, {12, 11.8f, 11, 12.005f}}},
        // A long rising bar closing at its high, wholly below the bar before.
        {"bullish belt hold", kBullishBeltHold, {{20, 19.5f, 19.4f, 20.1f}, {17, 19.2f, 16.95f, 19.205f}}},
        // A rising bar whose body covers the falling one before.
        {"bullish engulfing", kBullishEngulfing, {{10.5f, 10, 9.9f, 10.6f}, {9.9f, 10.6f, 9.8f, 10.7f}}},
        // Three dojis, the middle one wholly above the others.
        {"tri-star", kBearishTriStar,
         {{10, 10.01f, 9.9f, 10.1f}, {10.5f, 10.51f, 10.3f, 10.7f}, {10, 10.005f, 9.9f, 10.1f}}},
    };
    return patterns;
}

TEST(Candlestick, EachPatternIsFoundAtTheSixthCandleAndNotBefore)
{
    for (const Pattern& p : Patterns()) {
        candlestick store;
        store.ResetData(60);
        const std::vector<short> found = Feed(store, Sequence(p.candles));
        EXPECT_EQ(found, (std::vector<short>{0, 0, 0, 0, 0, p.code})) << p.name;

        // The same pattern inside the first five candles is not looked for.
        candlestick early;
        early.ResetData(60);
        std::vector<C> five(p.candles);
        five.resize(5, kFiller);
        EXPECT_EQ(Feed(early, five), std::vector<short>(5, 0)) << p.name;

        // Without search the candle is stored and nothing is looked for.
        candlestick quiet;
        quiet.ResetData(60);
        EXPECT_EQ(Feed(quiet, Sequence(p.candles), 0), std::vector<short>(6, 0)) << p.name;
        EXPECT_EQ(quiet.count, 6u);
    }
}

TEST(Candlestick, TheSearchStartsAgainAfterAReset)
{
    candlestick store;
    store.ResetData(60);
    Feed(store, std::vector<C>(7, kFiller));
    store.ResetData(60);
    EXPECT_EQ(store.current, -1);
    EXPECT_EQ(Feed(store, Sequence(Patterns()[4].candles)), (std::vector<short>{0, 0, 0, 0, 0, kBullishEngulfing}));

    candlestick three(3);  // a smaller ring is searched from its fourth candle
    three.ResetData(60);
    EXPECT_EQ(Feed(three, {kFiller, kFiller, {10.5f, 10, 9.9f, 10.6f}, {9.9f, 10.6f, 9.8f, 10.7f}}),
              (std::vector<short>{0, 0, 0, kBullishEngulfing}));
}

TEST(Candlestick, TheFirstTestInSearchOrderWins)
{
    // Dojis that make a tri-star, after three flat bars with rising closes
    // and a last bar closing at its high: a hanging man as well.
    candlestick store;
    store.ResetData(60);
    const std::vector<C> both = {kFiller, kFiller, {9.9f, 9.9f, 9.8f, 10}, {10, 10.005f, 9.9f, 10.1f},
                                 {10.5f, 10.51f, 10.3f, 10.7f}, {10.095f, 10.1f, 9.9f, 10.1f}};
    EXPECT_EQ(Feed(store, both).back(), kBearishHangingMan);
    EXPECT_EQ(store.isBearishTriStar(), kBearishTriStar);
}

TEST(Candlestick, ToleranceFollowsTheBarPeriod)
{
    candlestick store;
    EXPECT_EQ(store.barPeriod, 0u);  // before any reset: the intraday tolerance
    EXPECT_FALSE(store.AreCloseEnough(12, 12.05f));
    store.ResetData(20000);
    EXPECT_TRUE(store.AreCloseEnough(12, 12.05f));
    EXPECT_FALSE(store.AreCloseEnough(12, 12.15f));
    store.ResetData(19999);
    EXPECT_FALSE(store.AreCloseEnough(12, 12.05f));
    EXPECT_TRUE(store.AreCloseEnough(12, 12.005f));

    // A belt hold whose open is 0.05 under its high: a pattern on daily bars only.
    const std::vector<C> belt = {{10, 10.5f, 9.9f, 10.6f}, {12, 11, 10.9f, 12.05f}};
    candlestick daily, intraday;
    daily.ResetData(20000);
    intraday.ResetData(60);
    EXPECT_EQ(Feed(daily, Sequence(belt)).back(), kBearishBeltHold);
    EXPECT_EQ(Feed(intraday, Sequence(belt)).back(), kNoCandlePattern);
}

TEST(Candlestick, GapsTiesAndFlatBars)
{
    auto bar = [](float low, float high) { return candle{0, 0, low, high, kCandleFlat, 0}; };
    EXPECT_FALSE(CandleGap(bar(9, 10), bar(10.1f, 11)));  // exactly 0.1 is no gap
    EXPECT_TRUE(CandleGap(bar(9, 10), bar(10.11f, 11)));
    EXPECT_FALSE(CandleGap(bar(9, 10), bar(9.5f, 11)));

    struct Case {
        const char* name;
        std::vector<C> candles;
        short code;
    } cases[] = {
        // Equal closes fail the rising closes of the hanging man.
        {"tied closes",
         {{10, 10.5f, 9.9f, 10.6f}, {10.5f, 11, 10.4f, 11.1f}, {10.6f, 11, 10.5f, 11.6f}, {12, 11.8f, 11, 12.005f}},
         0},
        // The rising bar opens at the falling bar's close: no engulfing.
        {"tied open", {{10.5f, 10, 9.9f, 10.6f}, {10, 10.6f, 9.8f, 10.7f}}, 0},
        // Bodies under 0.1 are flat: never falling or rising...
        {"flat engulfing", {{10.5f, 10.45f, 9.9f, 10.6f}, {9.9f, 10.6f, 9.8f, 10.7f}}, 0},
        // ...but three flat bars share one kind for the hanging man.
        {"flat hanging man",
         {{10, 10.05f, 9.9f, 10.2f}, {10.1f, 10.15f, 10, 10.3f}, {10.2f, 10.25f, 10.1f, 10.4f},
          {12, 11.8f, 11, 12.005f}},
         kBearishHangingMan},
    };
    for (const Case& c : cases) {
        candlestick store;
        store.ResetData(60);
        EXPECT_EQ(Feed(store, Sequence(c.candles)).back(), c.code) << c.name;
    }

    candlestick store;
    store.ResetData(60);
    store.AddCandle(10, 10.05f, 9, 11, 0);
    EXPECT_EQ(store.candles[0].kind, kCandleFlat);
    store.AddCandle(10, 9, 8.9f, 10.1f, 0);
    EXPECT_EQ(store.candles[1].kind, kCandleFalling);
    EXPECT_EQ(store.candles[1].isLong, 1);
    store.AddCandle(9, 10, 8, 12, 0);
    EXPECT_EQ(store.candles[2].kind, kCandleRising);
    EXPECT_EQ(store.candles[2].isLong, 0);
    EXPECT_EQ(store.returnIndexForCandle(0), 2);
    EXPECT_EQ(store.returnIndexForCandle(3), 4);  // wraps round the ring
    EXPECT_EQ(store.isBearishDeliberation(), 0);
}

TEST(Candlestick, CaptionsByCode)
{
    EXPECT_STREQ(patternTypeArray[kBearishFalling3Method].category, " Continuation");
    for (short code = 0; code < kCandlePatternCount; ++code)
        EXPECT_EQ(patternTypeArray[code].code, code);
    EXPECT_STREQ(patternTypeArray[kBullishEngulfing].name, "BullishEngulfing");
    EXPECT_EQ(patternTypeArray[kBullishEngulfing].bullish, 1);
    EXPECT_EQ(patternTypeArray[kBearishTriStar].bullish, 0);
}

}  // namespace
