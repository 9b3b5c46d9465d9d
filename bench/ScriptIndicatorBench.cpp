// A per-quote script over the real built-in library: runs per second of a
// script that reads a moving average, the RSI and Bollinger bands of full
// 240-bar rings; ticks per second resampled into 60-second buckets; and one
// indicator over the whole window of a full 240-bar ring (the newest bar
// in the middle of the ring, so the window wraps) beside the same
// arithmetic as a straight loop over the same values in a plain array, and
// beside that loop after gathering the window out of the ring into the
// array (what handing the window to a compiled library needs).
#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "script/ResampledHistory.h"
#include "script/RTLBuiltins.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptMachine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

void ScriptRunsOnFullRings(benchmark::State& state)
{
    InitializeRealTimeLanguage();
    TickerRec* ticker = static_cast<TickerRec*>(std::calloc(1, sizeof(TickerRec)));
    std::strcpy(ticker->symbol, "AAPL");
    std::vector<GenericTickRec> ring(kSubscriptionTickArraySize);
    TickerLLRec link{};
    link.ticker = ticker;
    link.ticks.size = kSubscriptionTickArraySize;
    link.ticks.ticks = ring.data();
    for (int i = 0; i < 1000; ++i) {
        link.ticks.head = SInt16((link.ticks.head + 1) % kSubscriptionTickArraySize);
        ring[size_t(link.ticks.head)].price = float(100 + 5 * std::sin(i / 7.0));
        ++link.ticks.count;
    }
    ModuleRec module{};
    module.subscriptions = &link;
    RTLModuleStruct context{};
    context.module = &module;

    unsigned char* code = nullptr;
    int32_t length = 0, offset = 0;
    char error[kDMErrorTextSize] = "";
    const char* text = "lo = 0; hi = 0;"
                       "m = MovingAverage('AAPL', 'PRICE', 240, 'exp');"
                       "r = RSI('AAPL', 'PRICE', 239);"
                       "b = BollingerBands('AAPL', 'PRICE', 240, &lo, &hi);"
                       "if (m > hi and r > 70) x = 1; else x = 0;";
    if (dcompiler(text, &code, &length, error, &offset) != noErr) {
        state.SkipWithError(error);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(dmachine(code, &context));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("runs");
    std::free(code);
    std::free(ticker);
}
BENCHMARK(ScriptRunsOnFullRings);

void TicksResampled(benchmark::State& state)
{
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("vantrel-bench-" + std::to_string(std::random_device{}()))).string();
    std::filesystem::create_directories(folder);
    SetEngineFolderPathOverride(kTickLogFolderID, folder);
    const int ticks = 100000;
    FILE* log = std::fopen((folder + "/BENCH.log").c_str(), "wb");
    GenericTickRec tick{};
    for (int i = 0; i < ticks; ++i) {
        tick.time = 3'800'000'000u + UInt32(i) * 3;
        tick.price = float(100 + std::sin(i / 50.0));
        tick.volume = UInt32(i) * 100;
        WriteTickerToFile(log, &tick);
    }
    std::fclose(log);
    TickerRec* ticker = static_cast<TickerRec*>(std::calloc(1, sizeof(TickerRec)));
    std::strcpy(ticker->symbol, "BENCH");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(folder + "/" + HistorySecsFileName("BENCH", 60));
        state.ResumeTiming();
        HistorySecsTaskRec task{ticker, 60, false};
        CreateHistorySecsFile(&task);
    }
    state.SetItemsProcessed(state.iterations() * ticks);
    state.SetLabel("ticks");
    std::free(ticker);
    std::filesystem::remove_all(folder);
}
BENCHMARK(TicksResampled)->Unit(benchmark::kMillisecond);

// ---- One indicator over a 240-bar window ---------------------------------------

enum Indicator { kSimple, kWeighted, kExponential, kBollinger, kRSI };
const char* const kIndicatorNames[] = {"simple average", "weighted average", "exponential average",
                                       "Bollinger bands", "RSI"};

// A full ring of 240 bars whose newest sits in slot 120.
struct FullRing {
    std::vector<GenericTickRec> slots = std::vector<GenericTickRec>(kSubscriptionTickArraySize);
    TickCircularArrayRec bars{};
    FullRing()
    {
        bars.size = kSubscriptionTickArraySize;
        bars.ticks = slots.data();
        for (int i = 0; i < kSubscriptionTickArraySize + 120; ++i) {
            bars.head = SInt16((bars.head + 1) % kSubscriptionTickArraySize);
            slots[size_t(bars.head)].price = float(100 + 5 * std::sin(i / 7.0));
            ++bars.count;
        }
    }
    // The window newest first, widened as the library widens it.
    void Gather(double* out) const
    {
        for (int p = 0; p < kSubscriptionTickArraySize; ++p)
            out[p] = TAValueAt(&bars, uint32_t(p), offsetof(GenericTickRec, price), kTAFloatField);
    }
};

// The library's arithmetic over an array, newest first: the comparison.
double StraightLoop(Indicator which, const double* v)
{
    const uint32_t n = kSubscriptionTickArraySize;
    switch (which) {
    case kSimple: {
        double sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            sum += v[i];
        return sum / n;
    }
    case kWeighted: {
        double sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            sum += float(v[i]) * float(n - i);
        return sum / (double(n) * (n + 1) / 2);
    }
    case kExponential: {
        const uint32_t m = n - 1;  // the whole ring with its seed
        const double alpha = 2.0 / (m + 1);
        double e = v[m];
        for (uint32_t i = m; i-- > 0;)
            e = (v[i] - (e == 0 ? v[i] : e)) * alpha + (e == 0 ? v[i] : e);
        return e;
    }
    case kBollinger: {
        double sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            sum += v[i];
        const double mean = sum / n;
        float s = 0;
        for (uint32_t i = 0; i < n; ++i)
            s = float(double(s) + (v[i] - mean) * (v[i] - mean));
        return float(double(std::sqrt(s / float(n))) * 2);
    }
    case kRSI: {
        const uint32_t m = n - 1;
        const double alpha = 2.0 / (m + 1);
        double e = v[m];
        for (uint32_t i = m; i-- > 0;)
            e = (v[i] - e) * alpha + e;
        double gains = 0, losses = 0;
        for (uint32_t i = 0; i < m; ++i)
            (v[i] > e ? gains : losses) += std::fabs(v[i] - e);
        return 100.0 - 100.0 / ((gains / m) / (losses / m) + 1.0);
    }
    }
    return 0;
}

double OnTheRing(Indicator which, const TickCircularArrayRec* bars)
{
    constexpr size_t kPrice = offsetof(GenericTickRec, price);
    const uint32_t n = kSubscriptionTickArraySize;
    switch (which) {
    case kSimple: return TAMovingAverage(kTASimpleAverage, bars, n, kPrice, kTAFloatField, 0, 0);
    case kWeighted: return TAMovingAverage(kTAWeightedAverage, bars, n, kPrice, kTAFloatField, 0, 0);
    case kExponential:
        return TAMovingAverage(kTAExponentialAverage, bars, n - 1, kPrice, kTAFloatField, 0, 2.0 / n);
    case kBollinger: return TAComputeBollingerBands(bars, n, kPrice, kTAFloatField, 2, nullptr, nullptr);
    case kRSI: return TAComputeRSI(bars, kPrice, kTAFloatField, n - 1);
    }
    return 0;
}

// range(0): the indicator; range(1): 0 on the ring, 1 the straight loop over
// the array, 2 gathered from the ring into the array, then the loop.
void BM_IndicatorWindow(benchmark::State& state)
{
    const auto which = Indicator(state.range(0));
    const int how = int(state.range(1));
    FullRing ring;
    std::vector<double> values(kSubscriptionTickArraySize);
    ring.Gather(values.data());
    if (OnTheRing(which, &ring.bars) != StraightLoop(which, values.data())) {
        state.SkipWithError("the ring and the straight loop disagree");
        return;
    }
    for (auto _ : state) {
        if (how == 0) {
            benchmark::DoNotOptimize(OnTheRing(which, &ring.bars));
        } else {
            if (how == 2)
                ring.Gather(values.data());
            benchmark::DoNotOptimize(values.data());
            benchmark::DoNotOptimize(StraightLoop(which, values.data()));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(kIndicatorNames[which]) +
                   (how == 0   ? ", on the ring (compare: the straight loop)"
                    : how == 1 ? ", straight loop over an array"
                               : ", gathered into an array, then the loop"));
}
BENCHMARK(BM_IndicatorWindow)->ArgsProduct({{kSimple, kWeighted, kExponential, kBollinger, kRSI}, {0, 1, 2}});

} // namespace
