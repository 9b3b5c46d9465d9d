// The technical-analysis library on small bar rings: the worked values,
// the reach limits, and a reference check on a daily series.
#include "script/TALibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kPrice = offsetof(GenericTickRec, price);
constexpr size_t kVolume = offsetof(GenericTickRec, volume);

struct Bar {
    double price;
    double low = 0, high = 0;
    UInt32 volume = 0;
};

// A ring as a subscription link holds it, the bars given newest first.
struct Ring {
    std::vector<GenericTickRec> storage;
    TickCircularArrayRec bars{};

    explicit Ring(std::vector<Bar> newestFirst, int capacity = kSubscriptionTickArraySize)
        : storage(size_t(capacity))
    {
        std::memset(storage.data(), 0, storage.size() * sizeof(GenericTickRec));
        bars.size = SInt16(capacity);
        bars.ticks = storage.data();
        for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
            bars.head = SInt16((bars.head + 1) % capacity);
            GenericTickRec& t = storage[size_t(bars.head)];
            t.price = float(it->price);
            t.intraQuoteLow = float(it->low);
            t.intraQuoteHigh = float(it->high);
            t.volume = it->volume;
            ++bars.count;
        }
    }
    static Ring Prices(std::vector<double> newestFirst, int capacity = kSubscriptionTickArraySize)
    {
        std::vector<Bar> b;
        for (double p : newestFirst)
            b.push_back({p});
        return Ring(b, capacity);
    }
    const TickCircularArrayRec* operator->() const { return &bars; }
    const TickCircularArrayRec* get() const { return &bars; }
};

TEST(TALibrary, WorkedValues)
{
    Ring r = Ring::Prices({10, 11, 12, 13});
    struct Case {
        const char* what;
        double got, want;
    } cases[] = {
        {"Sum 3", TASum(r.get(), 3, kPrice, kTAFloatField), 33},
        {"simple 3", TAMovingAverage(kTASimpleAverage, r.get(), 3, kPrice, kTAFloatField, 0, 0.5), 11},
        {"weighted 3", TAMovingAverage(kTAWeightedAverage, r.get(), 3, kPrice, kTAFloatField, 0, 0.5), 64.0 / 6},
        {"exponential 3", TAMovingAverage(kTAExponentialAverage, r.get(), 3, kPrice, kTAFloatField, 0, 0.5), 10.875},
        {"unknown kind is simple", TAMovingAverage('Junk', r.get(), 3, kPrice, kTAFloatField, 0, 0.5), 11},
        {"percent change 2", TAPercentChange(r.get(), 2, 0, kPrice, kTAFloatField), -2.0 / 12},
        {"RSI 3", TAComputeRSI(r.get(), kPrice, kTAFloatField, 3), 100 - 100 / (1.25 / 0.875 + 1)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-5) << c.what;

    double upper = 0, lower = 0;
    EXPECT_NEAR(TAComputeBollingerBands(r.get(), 3, kPrice, kTAFloatField, 2, &upper, &lower), 1.632993, 1e-5);
    EXPECT_NEAR(upper, 12.632993, 1e-5);
    EXPECT_NEAR(lower, 9.367007, 1e-5);
    EXPECT_NEAR(TAComputeBollingerBands(r.get(), 3, kPrice, kTAFloatField, 1.5, nullptr, nullptr), 1.2247449, 1e-5);

    Ring m = Ring::Prices({10, 12, 11, 13, 12, 14, 13});
    double signal = 1, macd = 1;
    EXPECT_NEAR(TAComputeMACD(m.get(), kPrice, kTAFloatField, 2, 3, 2, kTASimpleAverage, &signal, &macd), 0.25, 1e-9);
    EXPECT_NEAR(macd, 0, 1e-9);
    EXPECT_NEAR(signal, -0.25, 1e-9);
    double swapped = TAComputeMACD(m.get(), kPrice, kTAFloatField, 3, 2, 2, kTASimpleAverage, nullptr, nullptr);
    EXPECT_EQ(swapped, 0.25);
    EXPECT_EQ(m->head, 7) << "the ring is left as it was";

    Ring s({{10, 9, 11}, {11.5, 10, 12}, {12, 11, 13}, {13, 12, 14}, {12, 11, 13}, {11, 10, 12}, {10, 9, 11}});
    double raw = 0, k = 0, d = 0;
    EXPECT_NEAR(TAComputeStochastics(s.get(), kTASimpleAverage, 3, 2, 2, &raw, &k, &d), 25, 1e-9);
    EXPECT_NEAR(raw, 25, 1e-9);
    EXPECT_NEAR(k, 31.25, 1e-9);
    EXPECT_NEAR(d, 33.333333, 1e-5);

    const double array[] = {4, 2, 6};
    EXPECT_EQ(MovingAverage(kTAExponentialAverage, array, 3, 0, 0.5), 4);
    EXPECT_EQ(MovingAverage(kTASimpleAverage, array, 3, 0, 0.5), 4);
    EXPECT_NEAR(MovingAverage(kTAWeightedAverage, array, 3, 0, 0.5), (12 + 4 + 6) / 6.0, 1e-12);
}

TEST(TALibrary, ReachAndEdgeCases)
{
    Ring r = Ring::Prices({10, 11, 12, 13});
    // Too far back gives 0, exactly as many bars as received their mean.
    EXPECT_EQ(TAMovingAverage(kTASimpleAverage, r.get(), 5, kPrice, kTAFloatField, 0, 0), 0);
    EXPECT_EQ(TAMovingAverage(kTASimpleAverage, r.get(), 4, kPrice, kTAFloatField, 0, 0), 11.5);
    EXPECT_EQ(TASum(r.get(), 5, kPrice, kTAFloatField), 0);
    EXPECT_EQ(TAPercentChange(r.get(), 3, 1, kPrice, kTAFloatField), 0);
    EXPECT_EQ(TAComputeRSI(r.get(), kPrice, kTAFloatField, 5), 0);
    double upper = 1, lower = 1;
    EXPECT_EQ(TAComputeBollingerBands(r.get(), 5, kPrice, kTAFloatField, 2, &upper, &lower), 0);
    EXPECT_EQ(upper, 0);
    EXPECT_EQ(lower, 0);
    double signal = 1, macd = 1;
    EXPECT_EQ(TAComputeMACD(r.get(), kPrice, kTAFloatField, 2, 3, 2, kTASimpleAverage, &signal, &macd), 0);
    EXPECT_EQ(signal, 0);
    EXPECT_EQ(macd, 0);
    EXPECT_EQ(TAComputeMACD(r.get(), kPrice, kTAFloatField, 2, 3, 0, kTASimpleAverage, nullptr, nullptr), 0);
    double raw = 1, k = 1, d = 1;
    EXPECT_EQ(TAComputeStochastics(r.get(), kTASimpleAverage, 3, 1, 1, &raw, &k, &d), 0);
    EXPECT_EQ(k, 0);

    // Exactly n received: seeded with the oldest; with more, the bar n places back.
    Ring exact = Ring::Prices({10, 11, 12});
    double alpha = 0.5;
    double seededOldest = ((11 - 12) * alpha + 12);
    seededOldest = (10 - seededOldest) * alpha + seededOldest;
    EXPECT_EQ(TAMovingAverage(kTAExponentialAverage, exact.get(), 3, kPrice, kTAFloatField, 0, alpha), seededOldest);
    EXPECT_EQ(TAMovingAverage(kTAExponentialAverage, r.get(), 3, kPrice, kTAFloatField, 0, alpha), 10.875);

    // Weighted VOLUME of 100 bars of 50000000 each.
    std::vector<Bar> volumes(100, Bar{1, 0, 0, 50000000});
    Ring v(volumes);
    EXPECT_EQ(TAMovingAverage(kTAWeightedAverage, v.get(), 100, kVolume, kTAUnsignedField, 0, 0), 50000000);
    EXPECT_EQ(TAMin(v.get(), 10, 0, kVolume, kTAUnsignedField), 10000000);
    EXPECT_EQ(TAMax(v.get(), 10, 95, kVolume, kTAUnsignedField), -10000000) << "reach past the bars";

    // RSI: all above the average gives 100, all equal NaN.
    Ring rising = Ring::Prices({30, 29, 28, 10});
    EXPECT_EQ(TAComputeRSI(rising.get(), kPrice, kTAFloatField, 3), 100);
    Ring flat = Ring::Prices({5, 5, 5, 5});
    EXPECT_TRUE(std::isnan(TAComputeRSI(flat.get(), kPrice, kTAFloatField, 3)));

    Ring pc = Ring::Prices({10.5, 10});
    EXPECT_NEAR(TAPercentChange(pc.get(), 1, 0, kPrice, kTAFloatField), 0.05, 1e-9);

    // MACD lengths in either order agree, exponential too.
    std::vector<double> prices;
    for (int i = 0; i < 60; ++i)
        prices.push_back(50 + std::sin(i / 4.0) * 5);
    Ring longer = Ring::Prices(prices);
    EXPECT_EQ(TAComputeMACD(longer.get(), kPrice, kTAFloatField, 26, 12, 9, kTAExponentialAverage, nullptr, nullptr),
              TAComputeMACD(longer.get(), kPrice, kTAFloatField, 12, 26, 9, kTAExponentialAverage, nullptr, nullptr));

    // Arrays of no values, and a zero %K count.
    EXPECT_TRUE(std::isnan(MovingAverage(kTASimpleAverage, nullptr, 0, 0, 1)));
    EXPECT_TRUE(std::isnan(MovingAverage(kTAWeightedAverage, nullptr, 0, 0, 1)));
    EXPECT_TRUE(std::isnan(MovingAverage(kTAExponentialAverage, nullptr, 0, 0, 1)));
    Ring many = Ring::Prices(prices);
    EXPECT_TRUE(std::isnan(TAComputeStochastics(many.get(), kTASimpleAverage, 3, 0, 2, &raw, &k, &d)));
}

TEST(TALibrary, FullRingWrapsWithoutReadingOutside)
{
    // Capacity 5, 12 bars received: positions wrap, an average over the whole
    // ring uses exactly the five newest. The exponential one needs a seed one
    // place further back: over the capacity it has none in the ring (it
    // would be the newest bar again) and gives 0, and so does the RSI built
    // on it; one shorter is seeded with the oldest bar the ring holds.
    Ring r = Ring::Prices({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 5);
    EXPECT_EQ(TASum(r.get(), 5, kPrice, kTAFloatField), 15);
    EXPECT_EQ(TASum(r.get(), 6, kPrice, kTAFloatField), 0) << "beyond the capacity";
    EXPECT_EQ(TAMovingAverage(kTAExponentialAverage, r.get(), 5, kPrice, kTAFloatField, 0, 0.5), 0);
    EXPECT_EQ(TAMovingAverageExp(r.get(), 4, kPrice, kTAFloatField, 1, 0.5), 0) << "start + n is the capacity";
    double e = 5;  // the oldest bar held
    for (double x : {4.0, 3.0, 2.0, 1.0})
        e = (x - e) * 0.5 + e;
    EXPECT_EQ(TAMovingAverage(kTAExponentialAverage, r.get(), 4, kPrice, kTAFloatField, 0, 0.5), e);
    EXPECT_EQ(TAComputeRSI(r.get(), kPrice, kTAFloatField, 5), 0);
    EXPECT_GT(TAComputeRSI(r.get(), kPrice, kTAFloatField, 4), 0);
    EXPECT_EQ(TAComputeRSI(r.get(), kPrice, kTAFloatField, 6), 0);
    EXPECT_EQ(TAComputeMACD(r.get(), kPrice, kTAFloatField, 2, 4, 2, kTASimpleAverage, nullptr, nullptr), 0);
    EXPECT_EQ(TAComputeBollingerBands(r.get(), 6, kPrice, kTAFloatField, 2, nullptr, nullptr), 0);
}

// The ring is read as runs of slots; the wrap from slot 0 to the last slot
// may fall anywhere in a window. At every head of a full 240-bar ring, each
// computation equals the same arithmetic over the bars read one position at
// a time, to the last bit.
TEST(TALibrary, EveryWrapPointGivesTheSameValuesAsPositionByPosition)
{
    std::vector<double> prices;
    for (int i = 0; i < 300; ++i)
        prices.push_back(100 + 7 * std::sin(i / 5.0) + (i % 13) * 0.37);
    auto at = [](const Ring& r, uint32_t p) { return TAValueAt(r.get(), p, kPrice, kTAFloatField); };
    for (int shift = 0; shift < kSubscriptionTickArraySize; shift += 7) {
        // 240 + shift bars received: the newest sits in slot shift.
        Ring r = Ring::Prices(std::vector<double>(prices.begin(), prices.begin() + kSubscriptionTickArraySize + shift));
        for (uint32_t n : {1u, 10u, 100u, 239u, 240u}) {
            SCOPED_TRACE(testing::Message() << "head " << r->head << ", n " << n);
            double sum = 0, weighted = 0;
            for (uint32_t i = 0; i < n; ++i) {
                sum += at(r, i);
                weighted += float(at(r, i)) * float(n - i);
            }
            EXPECT_EQ(TASum(r.get(), n, kPrice, kTAFloatField), sum);
            EXPECT_EQ(TAMovingAverage(kTAWeightedAverage, r.get(), n, kPrice, kTAFloatField, 0, 0),
                      weighted / (double(n) * (n + 1) / 2));
            const uint32_t start = 240 - n;
            double low = 10000000, high = -10000000;
            for (uint32_t i = 0; i < n; ++i) {
                low = std::min(low, at(r, start + i));
                high = std::max(high, at(r, start + i));
            }
            EXPECT_EQ(TAMin(r.get(), n, start, kPrice, kTAFloatField), low);
            EXPECT_EQ(TAMax(r.get(), n, start, kPrice, kTAFloatField), high);

            const double mean = sum / n;
            float squares = 0;
            for (uint32_t i = 0; i < n; ++i)
                squares = float(double(squares) + (at(r, i) - mean) * (at(r, i) - mean));
            const float band = float(double(std::sqrt(squares / float(n))) * 2.0);
            EXPECT_EQ(TAComputeBollingerBands(r.get(), n, kPrice, kTAFloatField, 2, nullptr, nullptr), band);

            if (n >= 240)
                continue;  // no seed in the ring: 0, as the reach test shows
            const double alpha = 2.0 / (n + 1);
            double e = at(r, n);
            for (uint32_t i = n; i-- > 0;)
                e = (at(r, i) - e) * alpha + e;
            EXPECT_EQ(TAMovingAverage(kTAExponentialAverage, r.get(), n, kPrice, kTAFloatField, 0, alpha), e);
        }
    }
}

// The exponential average over the whole 240-bar ring used to take its
// seed from the newest bar (position 240 wraps to position 0).
TEST(TALibrary, AnExponentialAverageOverTheWholeRingIsZero)
{
    std::vector<double> prices;
    for (int i = 0; i < 1000; ++i)
        prices.push_back(100 + 5 * std::sin((999 - i) / 7.0));
    Ring r = Ring::Prices(prices);
    EXPECT_EQ(TAMovingAverage(kTAExponentialAverage, r.get(), 240, kPrice, kTAFloatField, 0, 2.0 / 241), 0);
    EXPECT_EQ(TAComputeRSI(r.get(), kPrice, kTAFloatField, 240), 0);
    EXPECT_NEAR(TAMovingAverage(kTAExponentialAverage, r.get(), 239, kPrice, kTAFloatField, 0, 2.0 / 240),
                100.681349, 1e-5);
}

TEST(TALibrary, VolumeAverages)
{
    TickerLLRec link{};
    auto* table = static_cast<HistoricalVolumeTableRec*>(std::calloc(1, sizeof(HistoricalVolumeTableRec)));
    table->rowCapacity = kVolumeTableRows;
    table->newestRow = 1;
    table->dayCount = 3;
    // Rows 1 (today), 0, 30 (the days before): volume at minute i = (row + 1) * 100 * i.
    for (UInt32 row : {1u, 0u, 30u})
        for (UInt32 i = 0; i < kVolumeTableMinutes; ++i)
            table->volumes[row][i] = (row + 1) * 100 * i;
    link.volumeAverages = reinterpret_cast<Ptr>(table);
    const UInt32 day = 86400u * 40000u;
    auto at = [&](int h, int m, int s) { return UInt32(day + h * 3600 + m * 60 + s); };
    double average = -1, value = -1;
    struct Case {
        const char* what;
        UInt32 time;
        uint32_t minutes, days;
        OSStatus status;
    } cases[] = {
        {"before 9:29:01", at(9, 29, 0), 0, 2, kTATimeOutsideTradingErr},
        {"after 15:59:00", at(15, 59, 1), 0, 2, kTATimeOutsideTradingErr},
        {"more days than met", at(10, 0, 0), 0, 4, kTATooFewDaysErr},
        {"31 days", at(10, 0, 0), 0, 31, kTATooFewDaysErr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TAGetHistoricalVolumeAverage(&link, c.time, c.minutes, c.days, kTASimpleAverage, &average, &value),
                  c.status)
            << c.what;
        EXPECT_EQ(average, -1) << c.what;
    }
    // At 10:00:00 the newest bucket that has ended is 29 (9:59 to 10:00);
    // the two days before are rows 0 and 30.
    ASSERT_EQ(TAGetHistoricalVolumeAverage(&link, at(10, 0, 0), 0, 2, kTASimpleAverage, &average, &value), noErr);
    EXPECT_EQ(value, 200 * 29);
    EXPECT_EQ(average, (100 * 29 + 3100 * 29) / 2.0);
    // Halfway through a minute the bucket is still the one ended before it.
    ASSERT_EQ(TAGetHistoricalVolumeAverage(&link, at(10, 0, 59), 0, 1, kTASimpleAverage, &average, &value), noErr);
    EXPECT_EQ(value, 200 * 29);
    // Ten minutes back: bucket 19 (ended 9:50:00) subtracted.
    ASSERT_EQ(TAGetHistoricalVolumeAverage(&link, at(10, 0, 0), 10, 1, kTASimpleAverage, &average, &value), noErr);
    EXPECT_EQ(value, 200 * 10);
    EXPECT_EQ(average, 100 * 10);
    // An earlier time before the first bucket ended counts as 0; so does
    // a time before any bucket ended.
    ASSERT_EQ(TAGetHistoricalVolumeAverage(&link, at(9, 40, 0), 60, 1, kTASimpleAverage, &average, &value), noErr);
    EXPECT_EQ(value, 200 * 9);
    ASSERT_EQ(TAGetHistoricalVolumeAverage(&link, at(9, 30, 30), 0, 1, kTASimpleAverage, &average, &value), noErr);
    EXPECT_EQ(value, 0);
    EXPECT_GE(value, 0) << "never negative";
    std::free(table);
}

TEST(TALibrary, ReferenceDailySeries)
{
    std::ifstream in(std::string(VANTREL_TEST_FIXTURES) + "/script/daily-series.csv");
    ASSERT_TRUE(in);
    std::vector<Bar> oldestFirst;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        Bar b{};
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf", &b.price, &b.high, &b.low), 3) << line;
        oldestFirst.push_back(b);
    }
    ASSERT_EQ(oldestFirst.size(), 40u);
    Ring r(std::vector<Bar>(oldestFirst.rbegin(), oldestFirst.rend()));
    // Expected values from an independent double-precision computation.
    EXPECT_NEAR(TASum(r.get(), 10, kPrice, kTAFloatField), 1088.919991, 1e-5);
    EXPECT_NEAR(TAMovingAverage(kTASimpleAverage, r.get(), 10, kPrice, kTAFloatField, 0, 0), 108.8919991, 1e-6);
    EXPECT_NEAR(TAMovingAverage(kTAWeightedAverage, r.get(), 10, kPrice, kTAFloatField, 0, 0), 110.9003629, 1e-4);
    double upper = 0, lower = 0;
    EXPECT_NEAR(TAComputeBollingerBands(r.get(), 20, kPrice, kTAFloatField, 2, &upper, &lower), 2 * 4.65334507, 1e-4);
    EXPECT_NEAR(upper, 120.7136893, 1e-4);
    EXPECT_NEAR(lower, 102.1003091, 1e-4);
    double raw = 0, k = 0, d = 0;
    EXPECT_NEAR(TAComputeStochastics(r.get(), kTASimpleAverage, 5, 3, 3, &raw, &k, &d), 90.65769614, 1e-4);
    EXPECT_NEAR(k, 86.47890061, 1e-4);
    EXPECT_NEAR(d, 82.49800207, 1e-4);
}

} // namespace
