// Chart drawing from the module's 'Quot' event to pixels: the event goes to
// the chart window's handler, the window's ProcessQuote and the owner's
// whole layer stack on the 5000 x 1200 image. The price line alone is
// measured beside every overlay on (volume bars and their average,
// candlesticks, both moving averages, the Bollinger bands and the
// notification each tick sends). The stack is the owner's, so every layer
// kind it builds is in the measure.
#include "charts/QuoteObject.h"
#include "charts/ScrollWindow.h"
#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "foundation/Globals.h"
#include "toolbox/Application.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr UInt32 kStart = 3219040800u - 1800;  // Monday 2 January 2006, 09:30 New York time

void BM_QuoteEventToPixels(benchmark::State& state)
{
    toolbox::InitApplication();
    const bool everything = state.range(0) == 1;
    std::random_device random;
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("vantrel-bench-" + std::to_string(random()))).string();
    std::filesystem::create_directories(folder);
    SetEngineFolderPathOverride(kTickLogFolderID, folder);
    g.now = kStart;

    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    const OSType id = module->pluginID;
    quoteMaster* chart = NewIntradayChart(module, "IBM", id);
    if (!chart) {
        state.SkipWithError("no chart window (interface file \"graph\")");
        return;
    }
    TScrollWindow* window = chart->window;
    window->DrawGraphVolume = everything;
    window->DrawCandleSticks = everything;
    window->DrawBB = everything;
    window->DrawSlowMA = everything;
    window->DrawFastMA = everything;
    window->PixelsToAdvance = 4;
    window->InitGraphsWithNewValues(0);
    if (!everything)
        for (short i = 0; i < window->layerCount; ++i)
            window->layers[i]->notify = 0;

    GenericTickRec tick{};
    std::strcpy(tick.symbol, "IBM");
    std::mt19937 prices(7);
    std::uniform_real_distribution<float> step(-0.05f, 0.05f);
    float price = 80;
    UInt32 n = 0;
    for (auto _ : state) {
        // A trading day and a half of minute bars, then the chart starts over.
        tick.time = kStart + 60 * (n % 600);
        price += step(prices);
        tick.price = price;
        tick.volume = 1000000 + 1000 * (n % 600);
        tick.intraQuoteOpen = price - 0.02f;
        tick.intraQuoteLow = price - 0.05f;
        tick.intraQuoteHigh = price + 0.05f;
        SendPluginSpecificEvent(module, id, kQuoteEventKind, &tick);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(everything ? "every overlay on (compare: price line only)"
                              : "price line only (compare: every overlay on)");
    state.counters["layers"] = window->layerCount;

    window->Close();  // its fade ends with the process
    SetEngineFolderPathOverride(kTickLogFolderID, "");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

BENCHMARK(BM_QuoteEventToPixels)->Arg(0)->Arg(1);
