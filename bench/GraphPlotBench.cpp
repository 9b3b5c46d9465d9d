// Plots per second into a band of a script graph window: a line series
// beside a candlestick series, each plot a minute bar of one trading day
// after another, drawn into the 24000 x 300 16-bit band image and the band
// invalidated, as a script's Plot call does it.
#include "engine/MarketClock.h"
#include "engine/Modules.h"
#include "foundation/Globals.h"
#include "script/GraphPlot.h"
#include "script/GraphWindow.h"
#include "toolbox/Application.h"
#include "toolbox/Windows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

constexpr UInt32 kStart = 3219040800u - 1800;  // Monday 2 January 2006, 09:30 New York time

void BM_PlotIntoBand(benchmark::State& state)
{
    toolbox::InitApplication();
    ResetGlobals();
    g.mainNib = "Larkspire";
    const bool candles = state.range(0) == 1;
    ModuleRec module{};
    g.moduleList = &module;
    const UInt32 graph = NewGraphContext(&module, "bench", "Bench", 70, 90, candles ? 5 : 0, 60, 0);
    if (graph == 0) {
        state.SkipWithError("no graph window (interface file \"Larkspire\")");
        return;
    }
    std::mt19937 prices(7);
    std::uniform_real_distribution<float> step(-0.05f, 0.05f);
    float price = 80;
    UInt32 n = 0;
    for (auto _ : state) {
        // 390 minute bars a day, days one after the other.
        const UInt32 day = n / 390, minute = n % 390;
        const UInt32 time = kStart + day * 86400 + minute * 60;
        const float open = price;
        price += step(prices);
        Plot(&module, graph, time, open, price, std::max(open, price) + 0.03f, std::min(open, price) - 0.03f);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(candles ? "candlesticks (compare: line)" : "line (compare: candlesticks)");
    toolbox::SendWindowCloseRequest(module.graphWindow);
    g.moduleList = nullptr;
}

}  // namespace

BENCHMARK(BM_PlotIntoBand)->Arg(0)->Arg(1);
