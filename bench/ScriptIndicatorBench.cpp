// A per-quote script over the real built-in library: runs per second of a
// script that reads a moving average, the RSI and Bollinger bands of full
// 240-bar rings.
#include "engine/Modules.h"
#include "script/RTLBuiltins.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptMachine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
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

} // namespace
