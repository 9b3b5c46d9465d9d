// A per-quote script over the real built-in library: runs per second of a
// script that reads a moving average, the RSI and Bollinger bands of full
// 240-bar rings; ticks per second resampled into 60-second buckets.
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

} // namespace
