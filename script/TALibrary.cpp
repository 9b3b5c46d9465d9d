/*
 * Reads one numeric field of the bars in a ring, newest bar first, and reduces a window of them to
 * a sum, an extreme, an average or an indicator. The ring functions mostly test their window with
 * Within, then hand it to ForEachValue, which walks the ring's memory directly where its layout
 * allows and otherwise asks TAValueAt for one value at a time. The indicators build on the same
 * averages; where they first gather results of their own in an array, the plain-array averages
 * finish the work. The volume question at the end stands apart: it reads a per-day table kept on
 * the symbol's link, frees a table from an earlier day and has it rebuilt through
 * gCreateVolumeAverages before answering.
 */
#include "script/TALibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

// While this is null no table is built, and a link without one gets kTATooFewDaysErr from
// TAGetHistoricalVolumeAverage.
CreateVolumeAveragesProc gCreateVolumeAverages = nullptr;

namespace {

// The start value of TAMin and, negated, of TAMax. It is also what they return for an empty window
// or one that does not fit, so a caller can meet it as a result.
constexpr double kMinStart = 10000000.0;

// Whether reach positions (0..reach-1) lie within the bars received and the ring.
bool Within(const TickCircularArrayRec* bars, uint64_t reach)
{
    // count is tested besides size because a ring may be only partly filled. reach is 64 bits wide
    // so that sums such as n + start cannot wrap round to a small number and pass. A reach of 0
    // passes on any usable ring.
    return bars && bars->ticks && bars->size > 0 && reach <= bars->count && reach <= uint64_t(bars->size);
}

double NaN() { return std::numeric_limits<double>::quiet_NaN(); }

// The usual smoothing factor of an n-value exponential average: n = 9 gives 2 / 10 = 0.2.
double Alpha(uint32_t n) { return 2.0 / (double(n) + 1.0); }

// A field of the bars at positions start .. start + n - 1 read as at most
// two contiguous runs of slots: from the slot of position start down to
// slot 0, then from the ring's last slot down. Calls each(value) in
// position order (newest first), or oldest first with OldestFirst; the
// caller has checked that the positions lie within the ring.
enum class Order { NewestFirst, OldestFirst };

// With size 5, head 1, start 0 and n 4, first is 1, the first run is slots 1 and 0, and the second
// is slots 4 and 3. Oldest first, the same bars come as 3, 4, 0, 1.
template <Order order, class T, class F>
void WalkField(const TickCircularArrayRec* bars, uint32_t start, uint32_t n, size_t offset, F&& each)
{
    const int64_t size = bars->size;
    const char* base = reinterpret_cast<const char*>(bars->ticks) + offset;
    // The field is known only by its byte offset, so its bytes are copied out instead of being
    // read through a cast pointer. Both field types fit in a double without rounding.
    auto value = [base](int64_t slot) {
        T v;
        std::memcpy(&v, base + size_t(slot) * sizeof(GenericTickRec), sizeof v);
        return double(v);
    };
    // Signed 64-bit arithmetic lets the slot go below 0 before the ring's size is added back.
    int64_t first = int64_t(bars->head) - int64_t(start % uint32_t(size));
    if (first < 0)
        first += size;
    // Positions start .. start + inFirst - 1 are slots first down to first - inFirst + 1.
    const int64_t inFirst = std::min<int64_t>(n, first + 1);
    const int64_t inSecond = int64_t(n) - inFirst;  // slots size - 1 down
    if (order == Order::NewestFirst) {
        for (int64_t slot = first; slot > first - inFirst; --slot)
            each(value(slot));
        for (int64_t slot = size - 1; slot > size - 1 - inSecond; --slot)
            each(value(slot));
    } else {
        // The second run holds the older bars, so this order takes it first and climbs through
        // both runs.
        for (int64_t slot = size - inSecond; slot < size; ++slot)
            each(value(slot));
        for (int64_t slot = first - inFirst + 1; slot <= first; ++slot)
            each(value(slot));
    }
}

// Whether the ring's layout lets WalkField read it: the field inside a
// bar and the newest slot inside the ring. Anything else is read a value
// at a time, as TAValueAt sees it.
bool Walkable(const TickCircularArrayRec* bars, size_t offset)
{
    // Both field kinds are 4 bytes long, hence the single size test. The head is tested here
    // because WalkField computes slots from it without a further check.
    return bars && bars->ticks && bars->size > 0 && offset + 4 <= sizeof(GenericTickRec) && bars->head >= 0 &&
           bars->head < bars->size;
}

template <Order order, class F>
void ForEachValue(const TickCircularArrayRec* bars, uint32_t start, uint32_t n, size_t offset, TAFieldKind kind,
                  F&& each)
{
    if (n == 0)
        return;
    // Walkable has to be asked first: it guarantees the size above 0 that the remainder needs. A
    // window running past the oldest slot, such as start 3 and n 4 in a ring of 5, goes through
    // TAValueAt, which wraps each position by itself.
    if (!Walkable(bars, offset) || uint64_t(start % uint32_t(bars->size)) + n > uint64_t(bars->size)) {
        for (uint32_t i = 0; i < n; ++i)
            each(TAValueAt(bars, start + (order == Order::NewestFirst ? i : n - 1 - i), offset, kind));
        return;
    }
    if (kind == kTAFloatField)
        WalkField<order, float>(bars, start, n, offset, each);
    else
        WalkField<order, UInt32>(bars, start, n, offset, each);
}

double SimpleFrom(const TickCircularArrayRec* bars, uint32_t n, uint32_t start, size_t offset, TAFieldKind kind)
{
    double sum = 0;
    ForEachValue<Order::NewestFirst>(bars, start, n, offset, kind, [&sum](double v) { sum += v; });
    return sum / double(n);
}

// The newest value weighs n and the oldest 1. For 10, 20, 30 from the newest back, the sum is 30 +
// 40 + 30 = 100 and the weights add up to 6, giving 16.67.
double WeightedFrom(const TickCircularArrayRec* bars, uint32_t n, uint32_t start, size_t offset, TAFieldKind kind)
{
    double sum = 0;
    uint32_t weight = n;
    // Products of a float field are formed in single precision and those of an integer field in
    // double; using one form for both would change the last digits of results.
    if (kind == kTAFloatField)
        ForEachValue<Order::NewestFirst>(bars, start, n, offset, kind,
                                         [&](double v) { sum += float(v) * float(weight--); });
    else
        ForEachValue<Order::NewestFirst>(bars, start, n, offset, kind,
                                         [&](double v) { sum += v * double(weight--); });
    return sum / (double(n) * (double(n) + 1.0) / 2.0);
}

// The chosen average at start, reach checked by the caller.
double AverageFrom(OSType averageKind, const TickCircularArrayRec* bars, uint32_t n, uint32_t start, size_t offset,
                   TAFieldKind kind, double alpha)
{
    // alpha matters to the exponential kind only. That kind also reads one bar more than n, its
    // seed, which the caller's reach has to include.
    switch (averageKind) {
    case kTAWeightedAverage: return WeightedFrom(bars, n, start, offset, kind);
    case kTAExponentialAverage: return TAMovingAverageExp(bars, n, offset, kind, start, alpha);
    default: return SimpleFrom(bars, n, start, offset, kind);
    }
}

} // namespace

double TAValueAt(const TickCircularArrayRec* bars, uint32_t position, size_t fieldOffset, TAFieldKind kind)
{
    if (!bars || !bars->ticks || bars->size <= 0 || fieldOffset + 4 > sizeof(GenericTickRec))
        return 0;
    // The remainder brings a position of any size into the ring: with size 5 and head 1, position
    // 3 gives slot -2, which becomes 3.
    int64_t slot = int64_t(bars->head) - int64_t(position % uint32_t(bars->size));
    if (slot < 0)
        slot += bars->size;
    // Still needed after the wrap, since a head outside the ring would give a slot outside it too.
    if (slot < 0 || slot >= bars->size)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(&bars->ticks[slot]) + fieldOffset;
    if (kind == kTAFloatField) {
        float value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    UInt32 value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// An empty window and one that does not fit both give 0, so the result alone does not tell them
// apart.
double TASum(const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset, TAFieldKind kind)
{
    if (!Within(bars, n))
        return 0;
    double sum = 0;
    ForEachValue<Order::NewestFirst>(bars, 0, n, fieldOffset, kind, [&sum](double v) { sum += v; });
    return sum;
}

double TAMin(const TickCircularArrayRec* bars, uint32_t n, uint32_t start, size_t fieldOffset, TAFieldKind kind)
{
    double low = kMinStart;
    if (!Within(bars, uint64_t(n) + start))
        return low;
    // A NaN value fails the comparison and is passed over.
    ForEachValue<Order::NewestFirst>(bars, start, n, fieldOffset, kind, [&low](double value) {
        if (value < low)
            low = value;
    });
    return low;
}

double TAMax(const TickCircularArrayRec* bars, uint32_t n, uint32_t start, size_t fieldOffset, TAFieldKind kind)
{
    double high = -kMinStart;
    if (!Within(bars, uint64_t(n) + start))
        return high;
    ForEachValue<Order::NewestFirst>(bars, start, n, fieldOffset, kind, [&high](double value) {
        if (value > high)
            high = value;
    });
    return high;
}

// A window that does not fit sums to 0 and so averages 0, while n = 0 divides 0 by 0 and gives
// NaN.
double TAMovingAverageSimple(const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset, TAFieldKind kind)
{
    return TASum(bars, n, fieldOffset, kind) / double(n);
}

double TAMovingAverageWeighted(const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset, TAFieldKind kind)
{
    if (!Within(bars, n))
        return 0;
    return WeightedFrom(bars, n, 0, fieldOffset, kind);
}

double TAMovingAverageExp(const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset, TAFieldKind kind,
                          uint32_t start, double alpha)
{
    // E(n, p) = (x(p) - E(n - 1, p + 1)) alpha + E(n - 1, p + 1), a previous
    // value of exactly 0 replaced by x(p): worked from the oldest end, the
    // seed n places back. A seed beyond the ring's last slot would be the
    // newest bar again: such a call reaches outside the ring and gives 0.
    if (!bars || bars->size <= 0 || uint64_t(start) + n >= uint64_t(bars->size))
        return 0;
    // With 12, 11, 10 from the newest back, n = 2 and alpha 0.5, the seed is 10, the next value
    // makes it 10.5 and the newest makes it 11.25.
    double average = TAValueAt(bars, start + n, fieldOffset, kind);
    ForEachValue<Order::OldestFirst>(bars, start, n, fieldOffset, kind, [&](double value) {
        double previous = average == 0 ? value : average;
        average = (value - previous) * alpha + previous;
    });
    return average;
}

// start and alpha reach only the exponential kind; the other two average from the newest bar.
double TAMovingAverage(OSType averageKind, const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset,
                       TAFieldKind kind, uint32_t start, double alpha)
{
    if (!Within(bars, n))
        return 0;
    if (averageKind == kTAExponentialAverage)
        return TAMovingAverageExp(bars, n, fieldOffset, kind, start, alpha);
    return averageKind == kTAWeightedAverage ? TAMovingAverageWeighted(bars, n, fieldOffset, kind)
                                             : TAMovingAverageSimple(bars, n, fieldOffset, kind);
}

double MovingAverageSimple(const double* values, uint32_t n)
{
    double sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += values[i];
    return sum / double(n);
}

double MovingAverageWeighted(const double* values, uint32_t n)
{
    double sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += values[i] * double(n - i);
    return sum / (double(n) * (double(n) + 1.0) / 2.0);
}

// The seed is the oldest of the n values themselves, so n values are enough here where
// TAMovingAverageExp needs n + 1. The same alpha therefore gives different results in the two
// functions.
double MovingAverageExp(const double* values, uint32_t n, uint32_t start, double alpha)
{
    // Without this test n - 1 would wrap round and index far outside the array.
    if (n == 0)
        return NaN();
    const double* v = values + start;
    double average = v[n - 1];
    // Testing before the decrement lets the unsigned counter run from n - 2 down to 0 and stop;
    // with n = 1 the body does not run and the single value is the average.
    for (uint32_t k = n - 1; k-- > 0;) {
        double previous = average == 0 ? v[k] : average;
        average = (v[k] - previous) * alpha + previous;
    }
    return average;
}

double MovingAverage(OSType averageKind, const double* values, uint32_t n, uint32_t start, double alpha)
{
    // The exponential average adds start itself, so it gets the unshifted array; shifting it here
    // as well would count start twice.
    switch (averageKind) {
    case kTAWeightedAverage: return MovingAverageWeighted(values + start, n);
    case kTAExponentialAverage: return MovingAverageExp(values, n, start, alpha);
    default: return MovingAverageSimple(values + start, n);
    }
}

// For 2, 4, 4, 4, 5, 5, 7, 9 and factor 2 the mean is 5, the squares sum to 32, the variance is 4
// and sigma 2: the band is 4, from 1 to 9.
double TAComputeBollingerBands(const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset, TAFieldKind kind,
                               double factor, double* upperBand, double* lowerBand)
{
    double band = 0, mean = 0;
    // Within accepts n = 0, so it is excluded separately; the outputs then stay 0 instead of
    // becoming NaN.
    if (n > 0 && Within(bars, n)) {
        mean = SimpleFrom(bars, n, 0, fieldOffset, kind);
        // The squares are summed, and variance and sigma kept, in single precision while the mean
        // is a double; widening them would change the last digits of the bands.
        float s = 0;
        ForEachValue<Order::NewestFirst>(bars, 0, n, fieldOffset, kind, [&](double value) {
            double deviation = value - mean;
            s = float(double(s) + deviation * deviation);
        });
        float variance = s / float(n);
        float sigma = std::sqrt(variance);
        band = float(double(sigma) * factor);
    }
    if (upperBand)
        *upperBand = band + mean;
    if (lowerBand)
        *lowerBand = mean - band;
    return band;
}

double TAComputeMACD(const TickCircularArrayRec* bars, size_t fieldOffset, TAFieldKind kind, uint32_t firstLength,
                     uint32_t secondLength, uint32_t signalCount, OSType averageKind, double* signalLine,
                     double* macdLine)
{
    // The two lengths may come in either order: the shorter is always the fast one.
    uint32_t fast = std::min(firstLength, secondLength), slow = std::max(firstLength, secondLength);
    double macd = 0, signal = 0;
    // The furthest bar an exponential average touches is its seed at signalCount - 1 + slow, which
    // is just inside this reach.
    if (signalCount != 0 && fast != 0 && Within(bars, uint64_t(slow) + signalCount)) {
        double sum = 0;
        // Each MACD value is taken as if the newest bar were j places back.
        for (uint32_t j = signalCount; j-- > 0;) {
            double difference = AverageFrom(averageKind, bars, fast, j, fieldOffset, kind, Alpha(fast)) -
                                AverageFrom(averageKind, bars, slow, j, fieldOffset, kind, Alpha(slow));
            sum += difference;
            // j counts down to the newest bar, so the last difference is the MACD line.
            // Differences of 3, 1 and 2 from the newest back give a line of 3, a signal of 2 and a
            // result of 1.
            if (j == 0)
                macd = difference;
        }
        signal = sum / double(signalCount);
    }
    if (signalLine)
        *signalLine = signal;
    if (macdLine)
        *macdLine = macd;
    return macd - signal;
}

double TAComputeRSI(const TickCircularArrayRec* bars, size_t fieldOffset, TAFieldKind kind, uint32_t n)
{
    // Its average uses n + 1 values: one more than the ring holds is none.
    if (!Within(bars, n) || n >= uint32_t(bars->size))
        return 0;
    double e = TAMovingAverageExp(bars, n, fieldOffset, kind, 0, Alpha(n));
    double gains = 0, losses = 0;
    ForEachValue<Order::NewestFirst>(bars, 0, n, fieldOffset, kind, [&](double value) {
        // A value equal to the average goes to the losses, where it adds 0.
        if (value > e)
            gains += value - e;
        else
            losses += e - value;
    });
    // Gains of 6 and losses of 2 give a ratio of 3 and so 75. With gains but no losses the ratio
    // is infinite and the result 100; with neither, as for unchanging prices, it is NaN.
    return 100.0 - 100.0 / ((gains / n) / (losses / n) + 1.0);
}

double TAComputeStochastics(const TickCircularArrayRec* bars, OSType averageKind, uint32_t period, uint32_t kCount,
                            uint32_t dCount, double* rawK, double* percentK, double* percentD)
{
    double raw = 0, k = 0, d = 0;
    if (Within(bars, uint64_t(period) + kCount + dCount)) {
        std::vector<double> rawKs(kCount), ds(dCount);
        for (uint32_t j = 0; j < dCount; ++j) {
            for (uint32_t i = 0; i < kCount; ++i) {
                // Both smoothings step back one bar at a time, so a low and high window starts i +
                // j bars before the newest.
                uint32_t p = i + j;
                double low = TAMin(bars, period, p, offsetof(GenericTickRec, intraQuoteLow), kTAFloatField);
                double high = TAMax(bars, period, p, offsetof(GenericTickRec, intraQuoteHigh), kTAFloatField);
                double price = TAValueAt(bars, p, offsetof(GenericTickRec, price), kTAFloatField);
                // A price of 15 between a low of 10 and a high of 20 gives 50. When high equals
                // low the division is by 0, and the result is not finite.
                rawKs[i] = (price - low) / (high - low) * 100.0;
            }
            if (j == 0 && kCount > 0)
                raw = rawKs[0];
            // Each pass refills rawKs for an end point j bars back, so ds holds the smoothed %K
            // newest first, the order MovingAverage expects.
            ds[j] = MovingAverage(averageKind, rawKs.data(), kCount, 0, Alpha(kCount));
        }
        k = dCount > 0 ? ds[0] : NaN();
        d = MovingAverage(averageKind, ds.data(), dCount, 0, Alpha(dCount));
        if (kCount == 0)
            raw = NaN();
    }
    if (rawK)
        *rawK = raw;
    if (percentK)
        *percentK = k;
    if (percentD)
        *percentD = d;
    return raw;
}

double TAPercentChange(const TickCircularArrayRec* bars, uint32_t n, uint32_t start, size_t fieldOffset,
                       TAFieldKind kind)
{
    // The comparison bar sits at position start + n, which takes start + n + 1 bars.
    if (!Within(bars, uint64_t(n) + start + 1))
        return 0;
    // A value of 110 now and 100 then gives 0.1; a then of 0 gives no finite result.
    double then = TAValueAt(bars, start + n, fieldOffset, kind);
    return (TAValueAt(bars, start, fieldOffset, kind) - then) / then;
}

namespace {
// The minute of the trading day of a time: 0 at 9:29:01..9:30:00; 390 or
// more outside trading hours.
constexpr uint32_t kFirstBucketEnd = 34260;  // 09:31:00

// The trading minutes a volume question may be asked in: 9:29:01 to 15:59:00.
uint32_t MinuteIndex(UInt32 time)
{
    // The unsigned subtraction makes times before 9:29:01 wrap to huge numbers, so one comparison
    // with 390 rejects both sides. 9:30:00 gives 59 / 60 = 0, 15:59:00 gives 23399 / 60 = 389, and
    // one second later gives 390.
    return (uint32_t(time % 86400) - 34141u) / 60u;
}
} // namespace

OSStatus TAGetHistoricalVolumeAverage(TickerLLRec* link, UInt32 time, uint32_t minutes, uint32_t days,
                                      OSType averageKind, double* average, double* value)
{
    if (MinuteIndex(time) >= kVolumeTableMinutes)
        return kTATimeOutsideTradingErr;
    auto* table = reinterpret_cast<HistoricalVolumeTableRec*>(link->volumeAverages);
    // The link owns its table, which is released with free, so a builder has to allocate it to
    // match. A table whose day is 0 is not treated as outdated.
    if (table && table->day != 0 && table->day < time / 86400) {
        std::free(table);
        link->volumeAverages = nullptr;
        table = nullptr;
    }
    // The builder's status is not looked at; what counts is whether it left a table on the link.
    if (!table && gCreateVolumeAverages) {
        gCreateVolumeAverages(link, time, days);
        table = reinterpret_cast<HistoricalVolumeTableRec*>(link->volumeAverages);
    }
    // At most 30 days can be asked for because one of the 31 rows is today's. The row tests
    // protect the remainder and the indexing below.
    if (!table || table->dayCount < days || days > 30 || table->rowCapacity <= 0 || table->newestRow < 0 ||
        table->newestRow >= table->rowCapacity)
        return kTATooFewDaysErr;
    // Each row holds the buckets that had ended when it was read: bucket m
    // ends at 9:31 + m minutes, and a bucket without a line reads 0. A time
    // takes the newest bucket ending at or before it (volumes only grow), so
    // today's row answers with its latest volume; a time before the first
    // bucket's end, or an earlier time on another day, counts as volume 0.
    const auto bucketAtOrBefore = [](UInt32 t, uint32_t* m) {
        // At 9:45:30 the seconds past 9:31:00 are 870, which gives bucket 14, the one ending at
        // 9:45.
        const uint32_t tod = t % 86400;
        if (tod < kFirstBucketEnd)
            return false;
        *m = std::min<uint32_t>((tod - kFirstBucketEnd) / 60, kVolumeTableMinutes - 1);
        return true;
    };
    // In 64 bits a large minutes value cannot wrap round and pass the same-day test.
    const uint64_t back = uint64_t(minutes) * 60;
    uint32_t iBucket = 0, jBucket = 0;
    const bool haveI = bucketAtOrBefore(time, &iBucket);
    const bool haveJ = minutes != 0 && back <= time && (time - back) / 86400 == time / 86400 &&
                       bucketAtOrBefore(UInt32(time - back), &jBucket);
    // Empty buckets are stepped over backwards, since a 0 means no line for that minute and not a
    // volume of 0.
    auto newest = [&](uint32_t row, uint32_t m) {
        for (uint32_t k = m + 1; k-- > 0;)
            if (table->volumes[row][k] != 0)
                return double(table->volumes[row][k]);
        return 0.0;
    };
    // With 1000 traded by 10:30 and 600 by 10:00, a question at 10:30 with minutes 30 gives 400.
    auto rowValue = [&](uint32_t row) {
        double v = haveI ? newest(row, iBucket) : 0.0;
        if (haveJ)
            v -= newest(row, jBucket);
        return v;
    };
    std::vector<double> a(days);
    for (uint32_t d = 0; d < days; ++d) {
        const uint32_t capacity = uint32_t(table->rowCapacity);
        // d = 0 is the row before today's, so today is left out of the average. With 31 rows and
        // newestRow 2, d = 4 gives (2 + 31 - 5) % 31 = 28.
        uint32_t row = (uint32_t(table->newestRow) + capacity - (d + 1) % capacity) % capacity;
        a[d] = rowValue(row);
    }
    if (value)
        *value = rowValue(uint32_t(table->newestRow));
    // The most recent day stands first in a, so the weighted and exponential kinds favour it. With
    // days 0 the average is NaN.
    if (average)
        *average = MovingAverage(averageKind, a.data(), days, 0, Alpha(days));
    return noErr;
}
