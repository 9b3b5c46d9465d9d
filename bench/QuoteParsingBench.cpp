// Quote parsing, single-threaded. CSV answers parsed per second (bytes and
// symbols) for batches of 1, 10 and 50 symbols; and the whole road from an
// answer in a connection slot's buffer to the module events: the final
// parse, tick intake and one module handler, in ticks per second. Every
// answer carries new prices a minute later, so every tick is stored and
// closes a bar; the rings go to their logs in a temporary folder. The parse
// is also timed beside a plain comma-and-strtod reader of the same answer.
#include "bench/BenchModule.h"
#include "engine/DownloadQueue.h"
#include "engine/Modules.h"
#include "engine/QuoteParsers.h"
#include "engine/QuoteRequests.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "toolbox/Events.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr UInt32 kStartTime = 3219040800u;  // Monday 2 January 2006, 10:00 New York time

std::string Symbol(int i)
{
    char text[24];
    std::snprintf(text, sizeof text, "SY%d", i);
    return text;
}

// One answer line of the service, the quote at `time` (a minute) and a
// price that moves with `round`.
std::string Line(const std::string& symbol, UInt32 time, UInt32 round)
{
    DateTimeRec d{};
    SecondsToDate(time, &d);
    const double last = 20.0 + (round % 500) * 0.01;
    char line[320];
    std::snprintf(line, sizeof line,
                  "\"%s\",\"SAMPLE HOLDINGS CORP\",\"%d/%d/%d\",\"%d:%02d%s\",%.2f,+0.35,%.2f,%.2f,19.80,"
                  "\"19.55 - %.2f\",19.50,%.2f,\"12.10 - 31.45\",%u,\"+0.05 - +0.25%%\",0.44\r\n",
                  symbol.c_str(), d.month, d.day, d.year, d.hour % 12 == 0 ? 12 : d.hour % 12, d.minute,
                  d.hour < 12 ? "am" : "pm", last, last - 0.01, last + 0.01, last + 0.5, last + 0.6,
                  1000000u + round * 100u);
    return line;
}

std::string Answer(int symbols, UInt32 time, UInt32 round)
{
    std::string answer;
    for (int i = 0; i < symbols; ++i)
        answer += Line(Symbol(i), time, round);
    return answer;
}

void FillSlot(IORec* slot, const std::string& answer)
{
    std::memcpy(slot->buffer, answer.data(), answer.size());
    slot->buffer[answer.size()] = 0;
    slot->bytesRead = UInt32(answer.size());
}

// The parser alone on a batch request made by hand.
void BM_ParseCSVAnswer(benchmark::State& state)
{
    const int symbols = int(state.range(0));
    std::vector<GenericTickRec> ticks(kQuoteBatchCapacity);
    std::vector<std::array<char, 12>> names(kQuoteBatchCapacity);
    for (int i = 0; i < symbols; ++i)
        std::strncpy(names[i].data(), Symbol(i).c_str(), 11);
    QuoteRequestRec request{};
    request.capacity = kQuoteBatchCapacity;
    request.symbolCount = UInt32(symbols);
    request.symbols = reinterpret_cast<char(*)[12]>(names.data());
    request.ticks = ticks.data();
    auto slot = std::make_unique<IORec>();
    slot->request.quoteRequest = &request;
    slot->finalParse = 1;
    g.now = kStartTime;
    const std::string answer = Answer(symbols, kStartTime, 1);
    for (auto _ : state) {
        FillSlot(slot.get(), answer);  // the parse upper-cases the buffer in place
        benchmark::DoNotOptimize(YahooRealTimeParseProc(slot.get()));
        if (request.tickCount != UInt32(symbols))
            state.SkipWithError("a line was not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(answer.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * symbols);
    state.counters["symbols/s"] = benchmark::Counter(double(state.iterations()) * symbols, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseCSVAnswer)->Arg(1)->Arg(10)->Arg(50);

// 50 symbols beside 10 in one run: the two parses alternate, so the ratio
// of their bytes per second is read from the same conditions. A parser
// whose cost per byte grew with the batch would show a ratio below 1.
struct ParseCase {
    explicit ParseCase(int count) : symbols(count), ticks(kQuoteBatchCapacity), names(kQuoteBatchCapacity)
    {
        for (int i = 0; i < symbols; ++i)
            std::strncpy(names[i].data(), Symbol(i).c_str(), 11);
        request.capacity = kQuoteBatchCapacity;
        request.symbolCount = UInt32(symbols);
        request.symbols = reinterpret_cast<char(*)[12]>(names.data());
        request.ticks = ticks.data();
        slot = std::make_unique<IORec>();
        slot->request.quoteRequest = &request;
        slot->finalParse = 1;
        answer = Answer(symbols, kStartTime, 1);
    }
    // Seconds for one parse of the answer.
    double Parse()
    {
        FillSlot(slot.get(), answer);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(YahooRealTimeParseProc(slot.get()));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    int symbols;
    std::vector<GenericTickRec> ticks;
    std::vector<std::array<char, 12>> names;
    QuoteRequestRec request{};
    std::unique_ptr<IORec> slot;
    std::string answer;
};

void BM_ParseCSV50Beside10(benchmark::State& state)
{
    g.now = kStartTime;
    ParseCase ten(10), fifty(50);
    double seconds10 = 0, seconds50 = 0;
    for (auto _ : state) {
        seconds10 += ten.Parse();
        seconds50 += fifty.Parse();
    }
    const double n = double(state.iterations());
    const double mbps10 = n * double(ten.answer.size()) / seconds10 / 1e6;
    const double mbps50 = n * double(fifty.answer.size()) / seconds50 / 1e6;
    state.counters["MB/s(10)"] = mbps10;
    state.counters["MB/s(50)"] = mbps50;
    state.counters["50/10"] = mbps50 / mbps10;
}
BENCHMARK(BM_ParseCSV50Beside10);

// The parser beside the plainest reader of the same answer in one run: each
// line split at its commas, every unquoted field read with strtod. The
// ratio carries to other machines better than either figure alone.
size_t PlainSplit(const std::string& answer, double* sum)
{
    size_t lines = 0;
    const char* p = answer.c_str();
    while (*p) {
        const char* end = std::strchr(p, '\n');
        if (!end)
            break;
        for (const char* field = p; field < end;) {
            const char* comma = static_cast<const char*>(std::memchr(field, ',', size_t(end - field)));
            if (*field != '"')
                *sum += std::strtod(field, nullptr);
            field = comma ? comma + 1 : end;
        }
        ++lines;
        p = end + 1;
    }
    return lines;
}

void BM_ParseCSV50BesidePlainSplit(benchmark::State& state)
{
    g.now = kStartTime;
    ParseCase fifty(50);
    double secondsParse = 0, secondsPlain = 0, sum = 0;
    size_t lines = 0;
    for (auto _ : state) {
        secondsParse += fifty.Parse();
        const auto start = std::chrono::steady_clock::now();
        lines += PlainSplit(fifty.answer, &sum);
        secondsPlain += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(sum);
    if (lines != size_t(state.iterations()) * 50)
        state.SkipWithError("the plain reader did not see every line");
    const double n = double(state.iterations()) * 50;
    state.counters["lines/s(parse)"] = n / secondsParse;
    state.counters["lines/s(plain)"] = n / secondsPlain;
    state.counters["parse/plain"] = secondsPlain / secondsParse;
}
BENCHMARK(BM_ParseCSV50BesidePlainSplit);

// Registered symbols in one batch, a module that takes every bar, and the
// answer handed over as at the end of a transfer.
struct Road : BenchModule {
    Road()
    {
        setenv("VANTREL_QUOTE_HOST", "http://127.0.0.1:9", 1);
        InitCommunicationLayer();
        g.maxConnections = 0;  // nothing is fetched: the answers are handed in
        g.now = kStartTime;
        for (int i = 0; i < int(kQuoteBatchCapacity); ++i) {
            char symbol[16];
            std::snprintf(symbol, sizeof symbol, "%s", Symbol(i).c_str());
            TickerRec* ticker = RegisterTicker(module, symbol, 1, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
            if (ticker)
                request = ticker->request;
        }
        slot = &gConnectionsArray[0];
        events = 0;
    }
    ~Road() { TearDownCommunicationLayer(); }
    // The slot as the scheduler leaves it for the batch's download.
    void Arm(const std::string& answer)
    {
        std::memset(&slot->request, 0, sizeof slot->request);
        slot->request.quoteRequest = request;
        slot->request.requestID = request->requestID;
        slot->request.parseProc = request->parseProc;
        slot->request.minBytes = request->minBytes;
        FillSlot(slot, answer);
    }

    QuoteRequestRec* request = nullptr;
    IORec* slot = nullptr;
};

void BM_SlotBufferToModuleEvents(benchmark::State& state)
{
    Road road;
    if (!road.request || road.request->symbolCount != kQuoteBatchCapacity) {
        state.SkipWithError("the symbols did not share one batch");
        return;
    }
    // Answers are written a run of rounds at a time, outside the time
    // measured: only handing them over is timed (manual time).
    constexpr UInt32 kRoundsPerRun = 64;
    std::vector<std::pair<UInt32, std::string>> answers(kRoundsPerRun);
    UInt32 round = 0;
    size_t rounds = 0;
    for (auto _ : state) {
        for (auto& [minute, answer] : answers) {
            ++round;
            // 10:00 to 16:00 each day: the service writes 12-hour times, and
            // a time past midnight would read as noon.
            minute = kStartTime + (round / 360) * 86400 + (round % 360) * 60;
            answer = Answer(int(kQuoteBatchCapacity), minute, round);
        }
        const auto start = std::chrono::steady_clock::now();
        for (const auto& [minute, answer] : answers) {
            g.now = minute;
            road.Arm(answer);
            RestartTicker(road.slot, true);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        rounds += kRoundsPerRun;
    }
    if (road.events != rounds * kQuoteBatchCapacity)
        state.SkipWithError("not every tick became a module event");
    state.SetItemsProcessed(int64_t(rounds) * kQuoteBatchCapacity);
    state.counters["ticks/s"] =
        benchmark::Counter(double(rounds) * double(kQuoteBatchCapacity), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SlotBufferToModuleEvents)->UseManualTime();

}  // namespace
