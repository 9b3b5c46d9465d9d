// History feeds: bars per second from a tick log of a million lines to a
// counting module, through the single intraday feed (one symbol, a bar per
// tick) and the multiple feed (two symbols of half a million lines each,
// merged by time). The single feed with a 60 s bar over the same log is
// beside them, so the cost per line read is seen apart from the cost per
// bar sent.
#include "bench/BenchModule.h"
#include "engine/HistoryFeeds.h"
#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "toolbox/Application.h"
#include "toolbox/Threads.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr UInt32 kStart = 3219040800u;  // Monday 2 January 2006, 10:00
constexpr UInt32 kLines = 1000000;

// "<symbol>.log" with `lines` ticks, one every `step` seconds from `first`.
void WriteLog(const std::string& symbol, UInt32 lines, UInt32 first, UInt32 step)
{
    std::string folder;
    GetEngineFolderPath(kTickLogFolderID, &folder);
    FILE* file = std::fopen((folder + symbol + ".log").c_str(), "w");
    char line[kTickLogLineSize];
    GenericTickRec tick{};
    for (UInt32 i = 0; i < lines; ++i) {
        tick.time = first + i * step;
        tick.price = 10.0f + float(i % 1000) / 100.0f;
        tick.volume = i;
        std::fwrite(line, 1, FormatTickLogLine(&tick, line), file);
    }
    std::fclose(file);
}

bool FeedDone(const ModuleRec* module)
{
    return (module->flags & kModuleHistoryFeedRunning) == 0;
}

void RunFeed(BenchModule& bench)
{
    toolbox::RunEventsUntil([&bench] { return FeedDone(bench.module); }, -1);
}

void BM_SingleFeed(benchmark::State& state)
{
    toolbox::InitApplication();
    InstallHistoryServices();
    const auto frequency = short(state.range(0));
    size_t bars = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchModule bench;
        // Two seconds apart, so a bar of 2 s takes every line.
        WriteLog("IBM", kLines, kStart, 2);
        g.now = kStart + 2 * kLines;
        char symbol[16] = "IBM";
        state.ResumeTiming();
        RegisterTicker(bench.module, symbol, frequency, 3, kStart, kUntilNow, nullptr, nullptr, nullptr);
        RunFeed(bench);
        state.PauseTiming();
        bars += bench.events;
        UnRegisterTicker(symbol, bench.module);
        state.ResumeTiming();
    }
    state.counters["bars/s"] = benchmark::Counter(double(bars), benchmark::Counter::kIsRate);
    state.counters["lines/s"] = benchmark::Counter(double(kLines) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_MultipleFeed(benchmark::State& state)
{
    toolbox::InitApplication();
    InstallHistoryServices();
    size_t bars = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchModule bench;
        WriteLog("IBM", kLines / 2, kStart, 4);
        WriteLog("GE", kLines / 2, kStart + 2, 4);
        g.now = kStart + 2 * kLines;
        TickerEntryRec entries[2] = {};
        std::strcpy(entries[0].symbol, "IBM");
        std::strcpy(entries[1].symbol, "GE");
        entries[0].tickType = entries[1].tickType = 3;
        entries[0].updateFrequency = entries[1].updateFrequency = 2;
        state.ResumeTiming();
        RegisterMultipleTickers(bench.module, entries, 2, kStart, kUntilNow);
        RunFeed(bench);
        state.PauseTiming();
        bars += bench.events;
        UnRegisterTicker(entries[0].symbol, bench.module);
        UnRegisterTicker(entries[1].symbol, bench.module);
        state.ResumeTiming();
    }
    state.counters["bars/s"] = benchmark::Counter(double(bars), benchmark::Counter::kIsRate);
    state.counters["lines/s"] = benchmark::Counter(double(kLines) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_SingleFeed)->Arg(2)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultipleFeed)->Unit(benchmark::kMillisecond);
