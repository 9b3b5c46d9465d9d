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

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr UInt32 kStartTime = 3219040800u;  // Monday 2 January 2006, 10:00 New York time
constexpr size_t kBatchSize = 50;

struct Setup : BenchModule {
    explicit Setup(int tickers, const char* prefix = "S")
    {
        g.now = kStartTime;
        for (int i = 0; i < tickers; ++i) {
            char symbol[16];
            std::snprintf(symbol, sizeof symbol, "%s%d", prefix, i);
            RegisterTicker(module, symbol, 1, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
        }
        // The batches of one round over every ticker.
        for (int first = 0; first < tickers; first += int(kBatchSize)) {
            std::vector<GenericTickRec> batch;
            for (int i = first; i < tickers && batch.size() < kBatchSize; ++i) {
                GenericTickRec tick{};
                std::snprintf(tick.symbol, sizeof tick.symbol, "%s%d", prefix, i);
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

// 5,000 followed symbols beside 1 in one run: a module following one
// symbol and one following 5,000 (5,001 tickers in the engine),
// one batch of each in turn, so the ratio of their ticks per second comes
// from the same conditions. Intake that walked its lists per tick would
// fall with the list's length.
void BM_TickIntake5000Beside1(benchmark::State& state)
{
    Setup one(1, "ONE");
    Setup many(5000);
    size_t ticks1 = 0, ticks5000 = 0, batch = 0;
    double seconds1 = 0, seconds5000 = 0;
    UInt32 round1 = 1, round5000 = 1;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        ticks1 += one.RunBatch(0, round1++);
        auto middle = std::chrono::steady_clock::now();
        ticks5000 += many.RunBatch(batch, round5000);
        auto end = std::chrono::steady_clock::now();
        seconds1 += std::chrono::duration<double>(middle - start).count();
        seconds5000 += std::chrono::duration<double>(end - middle).count();
        if (++batch == many.batches.size()) {
            batch = 0;
            ++round5000;
        }
    }
    const double rate1 = double(ticks1) / seconds1;
    const double rate5000 = double(ticks5000) / seconds5000;
    state.counters["ticks/s(1)"] = rate1;
    state.counters["ticks/s(5000)"] = rate5000;
    state.counters["5000/1"] = rate5000 / rate1;
}
BENCHMARK(BM_TickIntake5000Beside1);

}  // namespace
