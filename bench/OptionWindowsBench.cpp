// The option windows' hot paths, single-threaded. A pay-off redraw of the
// strategy window (background, axes and the 40 position values of the two
// curves, each solving every leg's implied volatility again) with a
// three-leg butterfly beside one leg: the cost should grow with the legs.
// An option table load of a 256-strike chain (two volatility solves and
// one row per strike, after the download) beside 16 strikes: about 16
// times the work.
#include "foundation/Globals.h"
#include "foundation/PtrBlocks.h"
#include "options/BlackScholes.h"
#include "options/OptionStrategy.h"
#include "options/OptionTable.h"
#include "toolbox/Application.h"
#include "toolbox/CustomViews.h"
#include "toolbox/Drawing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr UInt32 kNow = 3255955200u;  // 5 March 2007, 16:00
constexpr UInt32 kExpiration = kNow + 11 * 86400;

void Init()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    toolbox::InitApplication();
    g.mainNib = "Larkspire";
    g.now = kNow;
}

// strikes strikes from 100 - strikes / 2 * 2.5 up, 2.5 apart, around an
// underlying at 100, priced at 30 % volatility.
Ptr Chain(int strikes)
{
    std::vector<GenericOptionTickRec> records;
    const float years = 11 / 365.0f;
    for (int i = 0; i < strikes; ++i) {
        const float strike = 100 - float(strikes / 2) * 2.5f + float(i) * 2.5f;
        if (strike <= 0)
            continue;
        const float call = ComputeBlackScholesOptionPrice(strike, years, 100, 0.045, 0.30);
        const float put = float(call - 100 + strike * std::exp(-0.045 * years));
        for (char kind : {'C', 'P'}) {
            GenericOptionTickRec r{};
            std::strcpy(r.symbol, "BNCH");
            r.underlyingPrice = 100;
            r.expiration = kExpiration;
            r.strike = strike;
            r.callPut = kind;
            std::snprintf(r.optionSymbol, sizeof r.optionSymbol, "BN%c%d", kind, i % 1000);
            const float mid = kind == 'C' ? call : put;
            r.bid = mid * 0.98f;
            r.ask = mid * 1.02f;
            r.price = mid;
            r.openInterest = 100;
            records.push_back(r);
        }
    }
    Ptr table = NewPtrClear(records.size() * kOptionTickRecSize);
    std::memcpy(table, records.data(), records.size() * kOptionTickRecSize);
    return table;
}

void PayoffRedraw(benchmark::State& state, long strategy)
{
    Init();
    auto* s = new OptionStrategy();
    if (!s->fWindow || !s->fGraph) {
        state.SkipWithError("no strategy window");
        return;
    }
    s->SetChain(Chain(24));
    SetControlValueByID(s->fWindow, 'PopM', 1, strategy);
    s->SetupDataForStrategy();
    toolbox::BitmapContext image(620, 290);
    for (auto _ : state)
        toolbox::DrawViewInto(s->fGraph, image);
    state.SetItemsProcessed(state.iterations());
    state.counters["legs"] = double(s->fLegCount);
    toolbox::SendWindowCloseRequest(s->fWindow);
}

void BM_PayoffRedrawThreeLegs(benchmark::State& state)
{
    PayoffRedraw(state, 3);  // long butterfly
}
BENCHMARK(BM_PayoffRedrawThreeLegs)->Unit(benchmark::kMillisecond);

void BM_PayoffRedrawOneLeg(benchmark::State& state)
{
    PayoffRedraw(state, 1);  // buy calls
}
BENCHMARK(BM_PayoffRedrawOneLeg)->Unit(benchmark::kMillisecond);

void BM_OptionTableLoad(benchmark::State& state)
{
    Init();
    const int strikes = int(state.range(0));
    Ptr table = Chain(strikes);
    char symbol[] = "BNCH";
    // The window's own load fails fast: no quote server answers here.
    setenv("VANTREL_QUOTE_HOST", "http://127.0.0.1:9", 1);
    auto* view = new OptionTableListView(symbol, 0);
    if (!view->window) {
        state.SkipWithError("no option table window");
        return;
    }
    for (auto _ : state) {
        view->list->DeleteAllEntries();
        view->ShowChain(table);
    }
    state.SetItemsProcessed(state.iterations() * strikes);
    toolbox::SendWindowCloseRequest(view->window);
    DisposePtr(table);
}
BENCHMARK(BM_OptionTableLoad)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
