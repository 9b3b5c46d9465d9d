// Scripts run per second over many symbols, the two ways a script meets
// whole markets:
//   - an exchange-sized scan: multi-symbol quote pages of 120 symbols
//     (8,040 symbols, as a large exchange lists) parsed and each quote run
//     through a Trawlix script that puts it on its result list, with the
//     real result list window or with a list that only counts (so the
//     window's share is seen); 120 symbols beside it;
//   - a back-test of a moving-average crossover over 500 symbols' recorded
//     tick logs of 1,000 bars each, replayed by the engine's history feed,
//     with paper trades beside the same run without them; 50 symbols
//     beside it.
// Run headless: QT_QPA_PLATFORM=offscreen.
#include "engine/HistoryFeeds.h"
#include "engine/MarketClock.h"
#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "script/PaperTrading.h"
#include "script/RTLBuiltins.h"
#include "script/ResultList.h"
#include "script/ScriptModules.h"
#include "script/Trawlix.h"
#include "toolbox/Application.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Threads.h"
#include "toolbox/Windows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr UInt32 kMonday = 3255897600u;  // Monday 5 March 2007, midnight
constexpr UInt32 kFriday = kMonday - 3 * 86400;

// A data folder of our own for the script folders and the logs.
std::string FreshDataFolder()
{
    std::random_device random;
    const std::string home =
        (std::filesystem::temp_directory_path() / ("vantrel-scan-bench-" + std::to_string(random()))).string();
    std::filesystem::create_directories(home + "/logs");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    SetEngineFolderPathOverride(kTickLogFolderID, home + "/logs");
    return home;
}

std::string Folder(short selector)
{
    char path[kAppFolderPathSize];
    GetSpecialAppFolderPath(path, 0, selector);
    return path;
}

void Setup()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    toolbox::InitApplication();
    g.mainNib = "Larkspire";
    InstallHistoryServices();
    InstallScriptModules();
    InitializeRealTimeLanguage();
}

// ---- The scan ------------------------------------------------------------------

std::string QuoteBlock(int i)
{
    char block[2048];
    const double price = 5.0 + (i % 400) / 4.0;
    std::snprintf(block, sizeof block,
                  "<tr><td><b>Company %d</b> <small>(NasdaqNM:S%04d)</small></td></tr>\n"
                  "<tr><td>Last Trade:</td><td class=\"yfnc_tabledata1\"><big><b>%.2f</b></big></td></tr>\n"
                  "<tr><td>Trade Time:</td><td class=\"yfnc_tabledata1\">4:00PM</td></tr>\n"
                  "<tr><td>Change:</td><td class=\"yfnc_tabledata1\"><b style=\"color:#%s;\">0.%02d</b></td></tr>\n"
                  "<tr><td>Open:</td><td class=\"yfnc_tabledata1\">%.2f</td></tr>\n"
                  "<tr><td>Bid:</td><td class=\"yfnc_tabledata1\">%.2f</td></tr>\n"
                  "<tr><td>Ask:</td><td class=\"yfnc_tabledata1\">%.2f</td></tr>\n"
                  "<tr><td>Day's Range:</td><td class=\"yfnc_tabledata1\">%.2f - %.2f</td></tr>\n"
                  "<tr><td>52wk Range:</td><td class=\"yfnc_tabledata1\">%.2f - %.2f</td></tr>\n"
                  "<tr><td>Volume:</td><td class=\"yfnc_tabledata1\">%d,000</td></tr>\n"
                  "<tr><td>Avg Vol (3m):</td><td class=\"yfnc_tabledata1\">%d,500</td></tr>\n"
                  "<tr><td>Market Cap:</td><td class=\"yfnc_tabledata1\">%d.5B</td></tr>\n"
                  "<tr><td>P/E (ttm):</td><td class=\"yfnc_tabledata1\">%d.10</td></tr>\n"
                  "<tr><td>EPS (ttm):</td><td class=\"yfnc_tabledata1\">1.%02d</td></tr>\n"
                  "<tr><td>Div &amp; Yield:</td><td class=\"yfnc_tabledata1\">0.%02d (1.%02d%%)</td></tr>\n",
                  i, i, price, i % 2 ? "008800" : "cc0000", i % 100, price - 0.1, price - 0.01, price + 0.01,
                  price - 0.5, price + 0.5, price * 0.7, price * 1.3, 10 + i % 90, 20 + i % 70, 1 + i % 9,
                  10 + i % 30, i % 100, i % 100, i % 100);
    return block;
}

std::vector<std::string> gPages;
size_t gListed = 0;
size_t gRuns = 0;

// The scan of an exchange with its pages already fetched: each page parsed
// and each quote sent to the script, as the scan does after a download.
OSErr ScanFetchedPages(ModuleRec* module, float, char)
{
    std::vector<FullTickRec> records;
    for (const std::string& page : gPages) {
        long count = 0;
        YahooTrawlixParseProc(page.c_str(), &records, &count);
        for (FullTickRec& record : records) {
            SendPluginSpecificEvent(module, module->pluginID, kFullQuoteEventKind, &record);
            ++gRuns;
        }
    }
    return noErr;
}

OSErr CountListed(ModuleRec*, FullTickRec*, const char*, float)
{
    ++gListed;
    return noErr;
}

void BM_ExchangeScan(benchmark::State& state)
{
    Setup();
    const int symbols = int(state.range(0));
    const bool window = state.range(1) != 0;
    const std::string home = FreshDataFolder();
    std::ofstream(Folder(kAppFolderTrawlixScriptsActive) + "Scanner")
        << "declare(\"NASDAQ\");"
           "p = GetQuoteData('', 'PRICE'); c = GetQuoteData('', 'DAYCHANGE');"
           "if (p > 10 and c > 0) { AddToList(c / p * 100); }";
    gPages.clear();
    for (int first = 0; first < symbols; first += kTrawlixBatchCapacity) {
        std::string page = "<html><body><table>\n";
        for (int i = first; i < std::min(symbols, first + int(kTrawlixBatchCapacity)); ++i)
            page += QuoteBlock(i);
        gPages.push_back(page + "</table></body></html>\n");
    }
    gScriptModuleServices.trawlix = ScanFetchedPages;
    const auto realList = gScriptServices.addQuoteToList;
    if (!window)
        gScriptServices.addQuoteToList = CountListed;
    gRuns = 0;
    gListed = 0;
    size_t listed = 0;  // rows of the result list windows, with the window
    for (auto _ : state) {
        RTLMainWindowInfoStruct info{};
        info.windowType = kTrawlixWindowType;
        if (CreateRTLModules(&info) != -1 || !info.modules) {
            state.SkipWithError("the scan did not run");
            break;
        }
        state.PauseTiming();
        if (window) {
            toolbox::WindowRef list = info.modules->module->listWindow;
            auto* rows = list && toolbox::IsValidWindowRef(list)
                             ? static_cast<ListWindowInfoStruct*>(GetWindowStorage(list))
                             : nullptr;
            if (!rows) {
                state.SkipWithError("the scan made no result list window");
                break;
            }
            listed += rows->count;
            toolbox::DisposeWindow(list);
        }
        while (info.modules)
            ReleaseRTLModule(&info, info.modules);
        RTLWindowInfoClosed(&info);
        state.ResumeTiming();
    }
    gScriptServices.addQuoteToList = realList;
    state.counters["scripts/s"] = benchmark::Counter(double(gRuns), benchmark::Counter::kIsRate);
    state.counters["pages"] = double(gPages.size());
    // What the script put on its list, the same with the window or without:
    // a scan that lists nothing measures no list at all.
    const double perScan = double(window ? listed : gListed) / double(std::max<size_t>(state.iterations(), 1));
    state.counters["listed/scan"] = perScan;
    if (perScan == 0)
        state.SkipWithError("the scan listed nothing");
    SetEngineFolderPathOverride(kTickLogFolderID, "");
    std::filesystem::remove_all(home);
}

// ---- The back-test ---------------------------------------------------------------

// The paper trades the scripts make, counted on their way to the real book.
size_t gTrades = 0;
double (*sRealTrade)(ModuleRec*, TickerLLRec*, UInt32, float, float, UInt32) = nullptr;
double CountedTrade(ModuleRec* module, TickerLLRec* link, UInt32 time, float price, float shares, UInt32 graph)
{
    ++gTrades;
    return sRealTrade ? sRealTrade(module, link, time, price, shares, graph) : 0;
}

void BM_BackTest(benchmark::State& state)
{
    Setup();
    const int symbols = int(state.range(0));
    constexpr int kBars = 1000;
    const std::string home = FreshDataFolder();
    g.vacationCount = 0;
    ForgetRememberedOpenDay();
    g.now = kMonday + 11 * 3600;
    g.prefs.syncHistoricalIntraday = 0;
    // 1,000 ticks 20 s apart from 09:30 on Friday, one bar each.
    std::string declaration = "register(";
    for (int s = 0; s < symbols; ++s) {
        char symbol[16];
        std::snprintf(symbol, sizeof symbol, "B%03d", s);
        declaration += std::string(s ? ", " : "") + "\"" + symbol + "\", \"20\"";
        std::string log;
        char line[kTickLogLineSize];
        for (int i = 0; i < kBars; ++i) {
            GenericTickRec tick{};
            tick.time = kFriday + 34200 + UInt32(i) * 20;
            tick.price = 10.0f + float((i * 7 + s) % 100) / 10.0f;
            tick.volume = UInt32(100 * i);
            log.append(line, FormatTickLogLine(&tick, line));
        }
        std::ofstream(home + "/logs/" + symbol + ".log") << log;
    }
    // A moving-average crossover: long 100 shares above the average, out
    // below it. Without trades the same script runs with its Trade calls
    // left out.
    const bool trades = state.range(1) != 0;
    const std::string buy = trades ? "Trade(s, t, p, 100);" : "";
    const std::string sell = trades ? "Trade(s, t, p, -100);" : "";
    std::ofstream(Folder(kAppFolderScriptsActive) + "Crossing")
        << declaration + ");"
           "s = GetSymbol(); p = GetQuoteData(s, 'PRICE'); t = GetQuoteData(s, 'TIME');"
           "m = MovingAverage(s, 'price', 10); held = GetGlobal(s);"
           "if (p > m and held == 0) { " + buy + " SetGlobal(s, 1); }"
           "if (p < m and held == 1) { " + sell + " SetGlobal(s, 0); }";
    size_t bars = 0;
    gTrades = 0;
    // The paper trading the rules window installs in the application.
    const auto installed = gScriptServices.trade;
    sRealTrade = Trade;
    gScriptServices.trade = CountedTrade;
    for (auto _ : state) {
        RTLMainWindowInfoStruct info{};
        info.windowType = kRulesWindowType;
        info.startSecs = kFriday;
        info.endSecs = kFriday + 57600;
        gRulesWindowInfo = &info;
        if (CreateRTLModules(&info) != noErr || !info.modules) {
            state.SkipWithError("the back-test did not start");
            break;
        }
        // Every bar the script's module gets is one run of its program.
        const OSType id = info.modules->module->pluginID;
        toolbox::EventHandlerRef counter = nullptr;
        toolbox::InstallEventHandler(
            toolbox::GetApplicationEventTarget(),
            [&bars, id](toolbox::EventHandlerCallRef, toolbox::Event& event) -> OSStatus {
                bars += event.eventClass() == id;
                return eventNotHandledErr;
            },
            {{id, kQuoteEventKind}}, &counter);
        toolbox::RunEventsUntil([&] { return info.modules == nullptr && g.threadCount == 0; }, -1);
        toolbox::RemoveEventHandler(counter);
        gRulesWindowInfo = nullptr;
        RTLWindowInfoClosed(&info);
    }
    state.counters["bars/s"] = benchmark::Counter(double(bars), benchmark::Counter::kIsRate);
    state.counters["bars/test"] = double(bars) / double(state.iterations());
    gScriptServices.trade = installed;
    state.counters["trades/test"] = double(gTrades) / double(state.iterations());
    state.SetLabel(trades ? "with paper trades (compare: without)" : "without trades (compare: with)");
    if (trades && gTrades == 0)
        state.SkipWithError("the crossover never traded");
    SetEngineFolderPathOverride(kTickLogFolderID, "");
    std::filesystem::remove_all(home);
}

}  // namespace

BENCHMARK(BM_ExchangeScan)->Args({120, 0})->Args({8040, 0})->Args({120, 1})->Args({8040, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackTest)->Args({50, 0})->Args({50, 1})->Args({500, 0})->Args({500, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
