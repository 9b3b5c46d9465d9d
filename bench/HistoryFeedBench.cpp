// History feeds: bars per second from a tick log of a million lines to a
// counting module, through the single intraday feed (one symbol, a bar per
// tick) and the multiple feed (two symbols of half a million lines each,
// merged by time). The single feed with a 60 s bar over the same log is
// beside them, so the cost per line read is seen apart from the cost per
// bar sent. The replay is also timed beside a plain fgets + strtof reader
// of the same file in one run, and a 32-symbol chart's history (a day of
// 23,400 ticks each, one-minute bars) beside a one-symbol chart's.
#include "bench/BenchModule.h"
#include "engine/HistoryFeeds.h"
#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "toolbox/Application.h"
#include "toolbox/Threads.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What a reader of the format needs at the least: a line at a time through
// the C library, each of the 11 fields through strtof.
size_t ReadPlainly(const std::string& path, float* sum)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    char line[kTickLogLineSize];
    size_t lines = 0;
    float total = 0;
    while (std::fgets(line, sizeof line, file)) {
        char* c = line;
        for (int field = 0; field < 11; ++field) {
            total += std::strtof(c, &c);
            if (*c)
                ++c;
        }
        ++lines;
    }
    std::fclose(file);
    *sum = total;
    return lines;
}

// The single feed replaying every line as a bar, and the plain reader of
// the same log, one after the other in each iteration.
void BM_ReplayBesidePlainReader(benchmark::State& state)
{
    toolbox::InitApplication();
    InstallHistoryServices();
    BenchModule bench;
    WriteLog("IBM", kLines, kStart, 2);
    std::string folder;
    GetEngineFolderPath(kTickLogFolderID, &folder);
    const std::string path = folder + "IBM.log";
    g.now = kStart + 2 * kLines;
    float warm = 0;
    ReadPlainly(path, &warm);  // both read the file from the page cache
    benchmark::DoNotOptimize(warm);
    double replaySeconds = 0, plainSeconds = 0;
    size_t replayed = 0, plain = 0;
    for (auto _ : state) {
        char symbol[16] = "IBM";
        const size_t before = bench.events;
        auto start = std::chrono::steady_clock::now();
        RegisterTicker(bench.module, symbol, 2, 3, kStart, kUntilNow, nullptr, nullptr, nullptr);
        RunFeed(bench);
        replaySeconds += Seconds(start);
        replayed += bench.events - before;
        UnRegisterTicker(symbol, bench.module);

        float sum = 0;
        start = std::chrono::steady_clock::now();
        plain += ReadPlainly(path, &sum);
        plainSeconds += Seconds(start);
        benchmark::DoNotOptimize(sum);
    }
    if (replayed != plain)
        state.SkipWithError("the replay did not send a bar per line");
    state.counters["lines/s(replay)"] = double(replayed) / replaySeconds;
    state.counters["lines/s(plain)"] = double(plain) / plainSeconds;
    state.counters["replay/plain"] = (double(replayed) / replaySeconds) / (double(plain) / plainSeconds);
}

// A chart of `symbols` symbols opening on a day of ticks each: the
// multiple feed merging their logs into one-minute bars, to the end.
double OpenChartHistory(BenchModule& bench, int symbols)
{
    std::vector<TickerEntryRec> entries(static_cast<size_t>(symbols));
    for (int i = 0; i < symbols; ++i) {
        std::snprintf(entries[size_t(i)].symbol, sizeof entries[size_t(i)].symbol, "D%d", i);
        entries[size_t(i)].tickType = 3;
        entries[size_t(i)].updateFrequency = 60;
    }
    const auto start = std::chrono::steady_clock::now();
    RegisterMultipleTickers(bench.module, entries.data(), short(symbols), kStart - 1800, kUntilNow);
    RunFeed(bench);
    const double seconds = Seconds(start);
    for (TickerEntryRec& entry : entries)
        UnRegisterTicker(entry.symbol, bench.module);
    return seconds;
}

void BM_ChartHistory32Beside1(benchmark::State& state)
{
    toolbox::InitApplication();
    InstallHistoryServices();
    BenchModule bench;
    constexpr UInt32 kDayTicks = 23400;  // one a second from 9:30 to 16:00
    for (int i = 0; i < 32; ++i)
        WriteLog("D" + std::to_string(i), kDayTicks, kStart - 1800 + UInt32(i % 2), 1);
    g.now = kStart + 6 * 3600;
    double seconds1 = 0, seconds32 = 0;
    for (auto _ : state) {
        seconds1 += OpenChartHistory(bench, 1);
        seconds32 += OpenChartHistory(bench, 32);
    }
    const double n = double(state.iterations());
    state.counters["ms(1)"] = seconds1 / n * 1000;
    state.counters["ms(32)"] = seconds32 / n * 1000;
    state.counters["32/1"] = seconds32 / seconds1;
}

}  // namespace

BENCHMARK(BM_ReplayBesidePlainReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ChartHistory32Beside1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SingleFeed)->Arg(2)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultipleFeed)->Unit(benchmark::kMillisecond);
