// One frame of the ticker band (advance and draw into a band-sized bitmap)
// with 500 followed symbols beside 1: a frame only shifts offsets and draws
// what is visible, and a segment's text is built once per symbol pass, so
// the two should cost about the same. Beside them, the same frames with
// every visible text drawn straight in.
#include "engine/TickRecords.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Application.h"
#include "toolbox/Drawing.h"
#include "toolbox/Windows.h"
#include "windows/TickerBand.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Band {
    explicit Band(int symbols)
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        toolbox::InitApplication();
        g.mainNib = "Larkspire";
        tickers.resize(size_t(symbols));
        nodes.resize(size_t(symbols));
        for (int i = 0; i < symbols; ++i) {
            TickerRec& t = tickers[size_t(i)];
            std::memset(&t, 0, sizeof t);
            std::snprintf(t.symbol, sizeof t.symbol, "S%d", i);
            t.ticks[0].price = 10.0f + float(i % 97);
            t.ticks[0].dayChange = float(i % 7) - 3.0f;
            TickerLLRec& n = nodes[size_t(i)];
            std::memset(&n, 0, sizeof n);
            n.ticker = &t;
            n.next = i + 1 < symbols ? &nodes[size_t(i + 1)] : nullptr;
        }
        g.tickerList = symbols ? &nodes[0] : nullptr;
        lastTickerLL = nullptr;
        CreateNewScrollingTickerWindow();
        GetWindowOfType(kTickerBandWindowType, &window, nullptr);
        toolbox::SendWindowBoundsChanged(window, toolbox::Rect{0, 0, 18, 1200});
        view = GetTickerBandView();
    }
    ~Band()
    {
        toolbox::DisposeWindow(window);
        g.tickerList = nullptr;
    }
    std::vector<TickerRec> tickers;
    std::vector<TickerLLRec> nodes;
    toolbox::WindowRef window = nullptr;
    TTickerView* view = nullptr;
};

void BM_TickerBandFrame(benchmark::State& state)
{
    Band band(int(state.range(0)));
    if (!band.view) {
        state.SkipWithError("no band");
        return;
    }
    toolbox::BitmapContext bitmap(1200, 18);
    const UInt32 builtBefore = band.view->textsBuilt;
    const UInt32 drawnBefore = band.view->imagesDrawn;
    for (auto _ : state) {
        band.view->needsAdvance = 1;
        toolbox::DrawViewInto(band.view, bitmap);
    }
    state.counters["texts_per_frame"] =
        benchmark::Counter(double(band.view->textsBuilt - builtBefore) / double(state.iterations()));
    state.counters["images_per_frame"] =
        benchmark::Counter(double(band.view->imagesDrawn - drawnBefore) / double(state.iterations()));
    state.counters["segments"] = double(band.view->segments.size());
}

// The comparison case: the same frames with every visible text laid out
// and drawn straight into the bitmap, as each frame did before the band
// kept its segments' images.
void BM_TickerBandFrameTextsDrawn(benchmark::State& state)
{
    Band band(int(state.range(0)));
    if (!band.view) {
        state.SkipWithError("no band");
        return;
    }
    toolbox::BitmapContext bitmap(1200, 18);
    const toolbox::Rect bounds = band.view->Bounds();
    for (auto _ : state) {
        band.view->Advance();
        for (const TickerSegment& s : band.view->segments)
            band.view->DrawSegmentText(bitmap, s, bounds.right + s.offset);
    }
    state.counters["segments"] = double(band.view->segments.size());
}

}  // namespace

BENCHMARK(BM_TickerBandFrame)->Arg(1)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickerBandFrameTextsDrawn)->Arg(1)->Arg(500)->Unit(benchmark::kMicrosecond);

