// Chart drawing per tick: the time axis look-up with ticks in time order
// (the entry found last hits) beside random times (a bisection each), and
// one price tick through the overlays on the 5000 x 1200 chart image, the
// fast average alone beside all three overlays with their notification.
#include "charts/GraphicObject.h"
#include "charts/TimeAxis.h"
#include "engine/MarketClock.h"
#include "toolbox/Application.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

// The large number is 10:00 that day, and taking off 1800 seconds gives 09:30.
constexpr UInt32 kStart = 3219040800u - 1800;  // Monday 2 January 2006, 09:30 New York time

// A chart window reduced to its time axis. The constructor fills the axis from kStart before any
// look-up can run, and look-ups by time need the same grid it was built with.
struct Window : TLayerWindow {
    Window() { axis.BuildHPositionArray(kStart, grid); }
    float GetHPosition(unsigned long t) override { return axis.GetHPosition(t, grid); }
    void SecondsFromPosition(float x, unsigned long* t) override { axis.SecondsFromPosition(x, t); }
    long GetHPositionInfoByIndex(long i, unsigned long* t, long* x, unsigned char* d) override
    {
        return axis.GetHPositionInfoByIndex(i, t, x, d);
    }
    ModuleRec* GetModule() override { return nullptr; }
    TimeAxis axis;
    TimeAxisGrid grid;
};

// Passes each tick straight to the overlays. The empty overrides keep background, axis and grid
// drawing out of the measured time.
class PriceOverlays : public graphicObject {
public:
    PriceOverlays(toolbox::DrawContext* context, TLayerWindow* window)
        : graphicObject({20, 40, 420, 4990}, context, 5000, 1200, window)
    {
    }
    void DrawBackgroundData() override {}
    void DrawSelf(GenericTickRec* tick, short) override { DrawPriceOverlaysRealTime(tick); }
    void drawAxis() override {}
    void DrawFeebackGrid() override {}
};

void BM_GetHPosition(benchmark::State& state)
{
    Window window;
    const bool random = state.range(0) == 1;
    std::mt19937 generator(4107);
    // The modulo below keeps random times from kStart up to, but not including, the last axis
    // entry.
    const UInt32 span = window.axis.axis[size_t(window.axis.axisCount - 1)].time - kStart;
    std::vector<UInt32> times(4096);
    // In order, the times are 5 seconds apart, so the last lies 4095 * 5 = 20475 seconds after
    // kStart. They are made before the loop so that the generator is not timed.
    for (size_t i = 0; i < times.size(); ++i)
        times[i] = random ? kStart + generator() % span : kStart + UInt32(i) * 5;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(window.GetHPosition(times[i]));
        // Back to the first time after 4096 look-ups, so the ordered case jumps backwards once per
        // round.
        i = (i + 1) % times.size();
    }
    state.SetLabel(random ? "random times (compare: in order)" : "ticks in time order (compare: random)");
}
BENCHMARK(BM_GetHPosition)->Arg(0)->Arg(1);

void BM_OverlayTick(benchmark::State& state)
{
    toolbox::InitApplication();
    Window window;
    toolbox::BitmapContext image(5000, 1200, toolbox::Origin::BottomLeft);
    PriceOverlays layer(&image, &window);
    const bool all = state.range(0) == 1;
    // With argument 0 the first and third switches go off while the others stay at 1, leaving the
    // fast average.
    layer.SetDrawBB_RSI_MA(all, 1, all, 1);
    layer.SetMAValues(24, 9);
    InitGraphData* init = new InitGraphData("QQQQ", "Time", "Price", 100, 100);
    init->SetMinMax(0, 10, 90, 110);
    layer.initFeedbackGrid(init);
    GenericTickRec tick{};
    std::snprintf(tick.symbol, sizeof tick.symbol, "QQQQ");
    UInt32 n = 0;
    for (auto _ : state) {
        // Time moves on 10 seconds a tick and returns to kStart after 20000 ticks.
        tick.time = kStart + (n % 20000) * 10;
        // Prices climb from 100 to 104 in steps of 0.25, then drop back: n = 16 gives 104, n = 17
        // gives 100.
        tick.price = 100 + float(n % 17) * 0.25f;
        layer.ProcessQuote(&tick, 0);
        ++n;
    }
    state.SetLabel(all ? "fast, slow and bands (compare: fast alone)" : "fast average alone (compare: all three)");
}
BENCHMARK(BM_OverlayTick)->Arg(0)->Arg(1);

}  // namespace
