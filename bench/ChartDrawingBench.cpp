// Chart drawing from the module's 'Quot' event to pixels: the event goes to
// the chart window's handler, the window's ProcessQuote and its layers on
// the 5000 x 1200 image. Three cases, read together:
//   - the floor: one antialiased segment of a tick's length drawn straight
//     into a 5000 x 1200 image, what the drawing library needs per line;
//   - the price line only: the price band alone (the five oscillator bands
//     taken out of the window's stack), every overlay off;
//   - the whole six-band stack the owner builds, every overlay off, then
//     every overlay on (volume bars and their average, candlesticks, both
//     moving averages, the Bollinger bands and the notifications each tick
//     sends).
#include "charts/QuoteObject.h"
#include "charts/ScrollWindow.h"
#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "foundation/Globals.h"
#include "toolbox/Application.h"
#include "toolbox/Drawing.h"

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
    const bool wholeStack = state.range(0) == 1;
    const bool everything = state.range(1) == 1;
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
    const short stack = window->layerCount;
    if (!wholeStack) {
        for (short i = 0; i < window->layerCount; ++i)
            window->layers[i]->notify = 0;
        window->layerCount = 1;  // the price band; the owner keeps the others
    }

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
    state.SetLabel(!wholeStack  ? "price band alone, overlays off (compare: the floor)"
                   : everything ? "six-band stack, every overlay on (compare: the floor)"
                                : "six-band stack, overlays off (compare: the floor)");
    state.counters["layers"] = window->layerCount;
    // Each case drew the bands its name says, and only those.
    for (short i = 0; i < stack; ++i)
        if ((window->layers[i]->tickCount > 0) != (i < window->layerCount))
            state.SkipWithError("a band outside the case took ticks, or one inside it took none");

    window->layerCount = stack;
    window->Close();  // its fade ends with the process
    SetEngineFolderPathOverride(kTickLogFolderID, "");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// The floor: a segment 4 pixels along and a little up or down, antialiased,
// in the price line's colour and width, into an image of the chart's size.
void BM_SegmentFloor(benchmark::State& state)
{
    toolbox::InitApplication();
    toolbox::BitmapContext image(5000, 1200, toolbox::Origin::BottomLeft);
    image.SetFillColor({1, 1, 1, 1});
    image.FillRect({0, 0, 5000, 1200});
    image.SetStrokeColor({0, 0, 0, 0.8});
    image.SetLineWidth(0.8);
    image.SetLineCap(toolbox::LineCap::Square);
    std::mt19937 prices(7);
    std::uniform_real_distribution<float> step(-2, 2);
    double y = 600;
    UInt32 n = 0;
    for (auto _ : state) {
        const double x = 40 + 4.0 * (n % 600);
        const double next = y + step(prices);
        if (state.range(0) == 0) {
            image.StrokeLine({x, y}, {x + 4, next});
        } else {
            image.BeginPath();
            image.MoveToPoint(x, y);
            image.AddLineToPoint(x + 4, next);
            image.StrokePath();
        }
        y = next < 100 || next > 1100 ? 600 : next;
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) == 0 ? "one antialiased segment drawn as a line (the floor)"
                                       : "the same segment stroked as a path, as the chart layers stroke it");
}

}  // namespace

BENCHMARK(BM_SegmentFloor)->Arg(0)->Arg(1);
BENCHMARK(BM_QuoteEventToPixels)->Args({0, 0})->Args({1, 0})->Args({1, 1});
