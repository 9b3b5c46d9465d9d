// The oscillator layers held against reference values: 252 daily DAX
// closes are fed as ticks, the layers' 'AIDt' values (and the fast %K of
// ComputeStoValue) are compared with the usual definitions computed apart
// (tests/fixtures/indicators). Where the layers start differently the
// comparison waits until that no longer matters:
// - the stochastic takes its high and low from the last K closes, not the
//   bars' highs and lows: the reference uses closes too, so every value
//   compares;
// - each MACD average is seeded at the slow period's tick from a ring that
//   already holds that tick's price and is then stepped with it again (the
//   signal alike at its m-th value), where the usual one seeds from its
//   first n values; and the RSI seeds from n - 1 changes, the usual from n.
//   Both differences fade geometrically: MACD and RSI compare over the last
//   100 bars.
#include "charts/Oscillators.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using charttest::At;

namespace {

struct Bar {
    float close = 0;
    std::optional<double> rsi, macd, signal, histogram, fastK, slowK, slowD;
};

std::vector<Bar> ReadReference()
{
    std::ifstream in(std::string(VANTREL_TEST_FIXTURES) + "/indicators/dax-1991-252.csv");
    std::vector<Bar> bars;
    std::string line;
    bool header = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (!header) {
            header = true;
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream row(line);
        std::string cell;
        while (std::getline(row, cell, ','))
            cells.push_back(cell);
        cells.resize(9);
        auto number = [](const std::string& s) -> std::optional<double> {
            return s.empty() ? std::nullopt : std::optional<double>(std::stod(s));
        };
        Bar b;
        b.close = std::stof(cells[1]);
        b.rsi = number(cells[2]);
        b.macd = number(cells[3]);
        b.signal = number(cells[4]);
        b.histogram = number(cells[5]);
        b.fastK = number(cells[6]);
        b.slowK = number(cells[7]);
        b.slowD = number(cells[8]);
        bars.push_back(b);
    }
    return bars;
}

// One tick a day: the axis is of no interest here.
class DailyWindow : public charttest::FakeChartWindow {
public:
    float GetHPosition(unsigned long time) override { return float((time - At(1991, 1, 1)) / 86400); }
};

UInt32 BarTime(size_t i)
{
    return At(1991, 1, 2, 16, 0) + UInt32(i) * 86400;
}

class IndicatorReference : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        bars = ReadReference();
        ASSERT_EQ(bars.size(), 252u);
    }
    static void Push(graphicObject& layer)
    {
        layer.ResetData(0, 0);
        layer.SetSamplingIndex(20000);
        layer.SetRSIPeriod(12);
        layer.SetMACDData(26, 12, 9);
        layer.SetStochasticValues(5, 5, 3);
    }
    // The layer's events by bar (0-based), one value each.
    std::map<size_t, charttest::AIData> Run(graphicObject& layer, FourCC kind)
    {
        charttest::AIDataRecorder recorder;
        for (size_t i = 0; i < bars.size(); ++i) {
            GenericTickRec tick = charttest::Tick("DAX", BarTime(i), bars[i].close);
            layer.ProcessQuote(&tick, 0);
        }
        std::map<size_t, charttest::AIData> byBar;
        for (const auto& e : recorder.events)
            if (e.kind == kind && e.time)
                byBar[(*e.time - BarTime(0)) / 86400] = e;
        return byBar;
    }

    std::vector<Bar> bars;
    toolbox::BitmapContext image{5000, 1200, toolbox::Origin::BottomLeft};
    DailyWindow window;
};

constexpr size_t kLastHundred = 252 - 100;

TEST_F(IndicatorReference, RSIOverTheLastHundredBars)
{
    graphRSI layer({850, 40, 950, 9900}, &image, 5000, 1200, &window);
    Push(layer);
    const auto events = Run(layer, kAIDataRSI);
    EXPECT_EQ(events.begin()->first, 11u) << "from the 12th close";
    for (size_t i = kLastHundred; i < bars.size(); ++i) {
        ASSERT_TRUE(events.count(i)) << i;
        EXPECT_NEAR(*events.at(i).Value(kAIDataRSI), *bars[i].rsi, 1e-3) << "bar " << i + 1;
    }
}

TEST_F(IndicatorReference, MACDSignalAndHistogramOverTheLastHundredBars)
{
    graphMACD layer({440, 40, 590, 9900}, &image, 5000, 1200, &window);
    Push(layer);
    const auto events = Run(layer, kAIDataMACD);
    EXPECT_EQ(events.begin()->first, 26u) << "the 26th close posts nothing";
    for (size_t i = kLastHundred; i < bars.size(); ++i) {
        ASSERT_TRUE(events.count(i)) << i;
        const charttest::AIData& e = events.at(i);
        // Single precision on closes near 1,600: a few thousandths.
        EXPECT_NEAR(*e.Value(kAIDataMACD), *bars[i].macd, 5e-3) << "bar " << i + 1;
        ASSERT_TRUE(e.Value(kAIDataMACDHistogram)) << i;
        EXPECT_NEAR(*e.Value(kAIDataMACDHistogram), *bars[i].histogram, 5e-3) << "bar " << i + 1;
    }
}

TEST_F(IndicatorReference, SlowStochasticOnEveryBar)
{
    graphStochastic layer({610, 40, 710, 9900}, &image, 5000, 1200, &window);
    Push(layer);
    const auto events = Run(layer, kAIDataSlowStochastic);
    size_t compared = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        ASSERT_EQ(events.count(i) == 1, bars[i].slowK.has_value()) << "bar " << i + 1;
        if (!bars[i].slowK)
            continue;
        const charttest::AIData& e = events.at(i);
        EXPECT_NEAR(*e.Value(kAIDataSlowStochastic), *bars[i].slowK, 1e-3) << "bar " << i + 1;
        ASSERT_EQ(e.Value(kAIDataStochasticD).has_value(), bars[i].slowD.has_value()) << "bar " << i + 1;
        if (bars[i].slowD) {
            EXPECT_NEAR(*e.Value(kAIDataStochasticD), *bars[i].slowD, 1e-3) << "bar " << i + 1;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 252u - 6);

    // The fast %K, straight from the last five closes.
    for (size_t i = 4; i < bars.size(); ++i) {
        QuoteData ring[kIndicatorRingSize] = {};
        for (size_t k = 0; k < 5; ++k)
            ring[k].value = bars[i - 4 + k].close;
        EXPECT_NEAR(graphStochastic::ComputeStoValue(ring, 5, bars[i].close), *bars[i].fastK, 1e-3)
            << "bar " << i + 1;
    }
}

}  // namespace
