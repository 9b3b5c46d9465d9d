// Tick intake to module events: ticks per second through
// ProcessGenericTicker -> AddTick -> RunModules -> one module handler, with
// 1, 100 and 5000 tickers registered. Batches hold up to 50 ticks, as the
// CSV quote service answers; every tick is new and closes a bar, and the
// rings go to their logs as they fill, in a temporary logs folder.
#include "bench/BenchModule.h"
#include "engine/Modules.h"
#include "engine/QuoteRequest.h"
#include "engine/TickIntake.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "toolbox/Events.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr UInt32 kStartTime = 3219040800u;  // Monday 2 January 2006, 10:00 New York time
constexpr size_t kBatchSize = 50;

struct Setup : BenchModule {
    explicit Setup(int tickers)
    {
        g.now = kStartTime;
        for (int i = 0; i < tickers; ++i) {
            char symbol[16];
            std::snprintf(symbol, sizeof symbol, "S%d", i);
            RegisterTicker(module, symbol, 1, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
        }
        // The batches of one round over every ticker.
        for (int first = 0; first < tickers; first += int(kBatchSize)) {
            std::vector<GenericTickRec> batch;
            for (int i = first; i < tickers && batch.size() < kBatchSize; ++i) {
                GenericTickRec tick{};
                std::snprintf(tick.symbol, sizeof tick.symbol, "S%d", i);
                tick.price = 10.0f + float(i % 97);
                batch.push_back(tick);
            }
            batches.push_back(std::move(batch));
        }
        events = 0;
    }

    // One batch, each tick a second later, a little dearer and traded more
    // than the last one of its symbol.
    size_t RunBatch(size_t index, UInt32 round)
    {
        std::vector<GenericTickRec>& batch = batches[index];
        for (GenericTickRec& tick : batch) {
            tick.time = kStartTime + round;
            tick.volume = 1000 + round;
            tick.price += 0.01f;
            tick.dayHigh = tick.price;
            tick.dayLow = 9.0f;
        }
        QuoteRequestRec request{};
        request.capacity = UInt32(batch.size());
        request.tickCount = UInt32(batch.size());
        request.ticks = batch.data();
        ProcessGenericTicker(&request);
        return batch.size();
    }

    std::vector<std::vector<GenericTickRec>> batches;
};

void BM_TickIntake(benchmark::State& state)
{
    Setup setup(int(state.range(0)));
    size_t ticks = 0;
    size_t batch = 0;
    UInt32 round = 1;
    for (auto _ : state) {
        ticks += setup.RunBatch(batch, round);
        if (++batch == setup.batches.size()) {
            batch = 0;
            ++round;
        }
    }
    if (setup.events != ticks)
        state.SkipWithError("a tick did not reach the module as a bar");
    state.SetItemsProcessed(int64_t(ticks));
    state.counters["ticks/s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    state.counters["s/tick"] =
        benchmark::Counter(double(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TickIntake)->Arg(1)->Arg(100)->Arg(5000);

}  // namespace
