// Portfolio windows at exchange size, headless: opening a document of
// 20,000 rows beside one of 2,000 (seconds, and the ratio per row; the
// rows' tick logs exist), and
// ticks into a window of 5,000 rows sorted by price beside a window of one
// row (each batch of 50 ticks drawn before the next), with the share of a
// core that 5,000 symbols refreshed every 25 s would take.
#include "engine/DownloadQueue.h"
#include "engine/TickIntake.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "toolbox/Application.h"
#include "toolbox/Dialogs.h"
#include "toolbox/ListView.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Threads.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioDocument.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioTabs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Counts seconds from the start of 1904 in New York wall-clock time. Bench sets the clock to it,
// and TickBatch adds its round number to it for tick times.
constexpr UInt32 kStartTime = 3219040800u;  // Monday 2 January 2006, 10:00 New York time

// Writes i in base 26 with the letters A to Z as digits, so 0 gives AAAA, 27 gives AABB and 19999
// gives BDPF. Symbols are distinct below 456,976 (26 to the fourth) and repeat from there on; i
// must not be negative.
std::string SymbolNumber(int i)
{
    std::string s(4, 'A');
    for (int k = 3; k >= 0; --k, i /= 26)
        s[size_t(k)] = char('A' + i % 26);
    return s;
}

// A home, data and logs folder of the run's own, the portfolio services,
// and downloads queued but never started.
class Bench {
public:
    // The environment is set before InitApplication, because Qt picks its platform plugin when the
    // application is created. The first setenv keeps a platform chosen by the caller; the others
    // replace what was set.
    Bench()
    {
        // A random folder name keeps two runs at the same time out of each other's files.
        std::random_device random;
        fRoot = fs::temp_directory_path() / ("vantrel-portfolio-bench-" + std::to_string(random()));
        fs::create_directories(fRoot);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("HOME", fRoot.c_str(), 1);
        setenv("XDG_DATA_HOME", (fRoot / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (fRoot / "config").c_str(), 1);
        setenv("VANTREL_QUOTE_HOST", "http://127.0.0.1:9", 1);
        toolbox::InitApplication();
        fs::create_directories(fRoot / "logs");
        SetEngineFolderPathOverride(kTickLogFolderID, (fRoot / "logs").string());
        g.mainNib = "Larkspire";
        g.now = kStartTime;
        g.prefs.refreshSeconds = 25;
        g.prefs.priceDecimals = 2;
        InitCommunicationLayer();
        g.maxConnections = 0;
        InstallPortfolioServices();
        // Answers the save question without a dialog, which nobody could dismiss in a headless
        // run.
        toolbox::SetAskSaveChangesHook([](const std::string&, bool) { return toolbox::SaveChangesAction::DontSave; });
    }
    ~Bench()
    {
        TearDownCommunicationLayer();
        SetEngineFolderPathOverride(kTickLogFolderID, "");
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the destructor.
        std::error_code ec;
        fs::remove_all(fRoot, ec);
    }

    // Builds a one-tab document in memory, encodes it and writes it under the run's folder. The
    // file name comes from the row count alone, so a second call with the same count overwrites
    // the first file.
    std::string Document(int rows)
    {
        PortfolioDocumentContents contents;
        contents.header.version = kTickerDocumentVersion;
        contents.header.bounds = toolbox::Rect{60, 60, 760, 1260};
        contents.header.fontSize = kNormalRowFontSize;
        PortfolioDocumentTab tab;
        MakeDefaultTab(&tab.tab, "Exchange", 1200);
        tab.tab.sortProperty = 'Pric';
        tab.tab.sortOrder = 2;
        for (int i = 0; i < rows; ++i) {
            SymbolInfo row{};
            std::strncpy(row.symbol, SymbolNumber(i).c_str(), kMaxSymbolLength);
            row.tickerType = 3;
            tab.rows.push_back(row);
        }
        contents.tabs.push_back(tab);
        const std::vector<unsigned char> bytes = EncodePortfolioDocument(contents);
        const fs::path path = fRoot / ("rows" + std::to_string(rows) + ".folio");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the caller can open the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path.string();
    }

    // The window is found by comparing each ticker window's document path with the one just
    // opened. With several matches the last in the order wins; with none the result is null, which
    // callers must check.
    static toolbox::WindowRef Open(const std::string& path)
    {
        toolbox::FSRef ref{};
        // The zeroed ref keeps its last byte as terminator. A path too long is cut, which is why
        // the search below compares with ref.path and not with path.
        std::strncpy(ref.path, path.c_str(), sizeof ref.path - 1);
        OpenTickerWindowDocument(&ref);
        toolbox::WindowRef front = nullptr;
        for (toolbox::WindowRef w : toolbox::WindowsInOrder())
            if (GetTickerWindowStruct(w) && GetTickerWindowStruct(w)->documentAlias &&
                std::strcmp(GetTickerWindowStruct(w)->documentAlias->path, ref.path) == 0)
                front = w;
        return front;
    }

    static void Close(toolbox::WindowRef window)
    {
        // Clearing the modified flag first lets the close go ahead without asking about changes.
        toolbox::SetWindowModified(window, false);
        toolbox::SendWindowCloseRequest(window);
        // The condition is never true, so only the 0.01 limit ends this run of the event loop.
        toolbox::RunEventsUntil([] { return false; }, 0.01);
    }

private:
    fs::path fRoot;
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenPortfolio20000Beside2000(benchmark::State& state)
{
    Bench bench;
    const std::string small = bench.Document(2000);
    const std::string large = bench.Document(20000);
    // Opened once untimed: the rows' tick logs exist, as they do when a
    // saved document is opened again (making 20,000 new files is the file
    // system's time, not the window's).
    for (const std::string& document : {small, large})
        if (toolbox::WindowRef window = Bench::Open(document))
            Bench::Close(window);
    // Only the Open calls are summed here. The benchmark's own time also covers counting the rows
    // and closing the windows.
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        toolbox::WindowRef window = Bench::Open(small);
        smallSeconds += SecondsSince(start);
        // A document that opened with rows missing would look fast, so a wrong count ends the
        // benchmark with an error.
        if (!window || CountListViewItems(GetTickerWindowStruct(window)->browser) != 2000) {
            state.SkipWithError("the 2,000 rows did not open");
            return;
        }
        Bench::Close(window);
        start = std::chrono::steady_clock::now();
        window = Bench::Open(large);
        largeSeconds += SecondsSince(start);
        if (!window || CountListViewItems(GetTickerWindowStruct(window)->browser) != 20000) {
            state.SkipWithError("the 20,000 rows did not open");
            return;
        }
        Bench::Close(window);
    }
    const double n = double(state.iterations());
    state.counters["s(2000)"] = smallSeconds / n;
    state.counters["s(20000)"] = largeSeconds / n;
    // 1 means the cost per row is the same at both sizes: 0.2 s and 2 s give 1, while 0.2 s and 4
    // s give 2, a cost growing faster than the rows.
    state.counters["per-row 20000/2000"] = (largeSeconds / 20000) / (smallSeconds / 2000);
}
BENCHMARK(BM_OpenPortfolio20000Beside2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// One batch of 50 ticks into the window's tickers, then the window drawn.
double TickBatch(const std::vector<TickerRec*>& tickers, std::mt19937& random, UInt32 round)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) {
        TickerRec* ticker = tickers[random() % tickers.size()];
        // Starts from a copy of the ticker's newest tick, so the fields not set below carry over
        // and the volume rises by 100 from that tick.
        GenericTickRec tick = ticker->ticks[ticker->newestTick];
        std::memcpy(tick.symbol, ticker->symbol, sizeof tick.symbol);
        tick.time = kStartTime + round;
        // Prices run from 10.00 to 109.99, so a tick can send its row to a distant place in the
        // price order.
        tick.price = 10.0f + float(random() % 10000) / 100.0f;
        tick.volume += 100;
        AddTick(ticker, &tick);
    }
    // Inside the measured time, so the cost of redrawing counts towards the batch.
    toolbox::RunEventsUntil([] { return false; }, 0);
    return SecondsSince(start);
}

void BM_TicksInto5000RowsBeside1(benchmark::State& state)
{
    Bench bench;
    toolbox::WindowRef one = Bench::Open(bench.Document(1));
    toolbox::WindowRef many = Bench::Open(bench.Document(5000));
    if (!one || !many) {
        state.SkipWithError("the windows did not open");
        return;
    }
    // Flat arrays let TickBatch pick a ticker by index without walking the row list inside the
    // measured time. Neither may be empty, since the pick is a remainder by the size.
    std::vector<TickerRec*> oneTicker, manyTickers;
    for (TickerLLRec* row = *GetCurrentTabRowList(GetTickerWindowStruct(one)); row; row = row->next)
        oneTicker.push_back(row->ticker);
    for (TickerLLRec* row = *GetCurrentTabRowList(GetTickerWindowStruct(many)); row; row = row->next)
        manyTickers.push_back(row->ticker);
    // A fixed seed gives the same sequence of picks and prices in each run.
    std::mt19937 random(25);
    double seconds1 = 0, seconds5000 = 0;
    size_t ticks = 0;
    UInt32 round = 1;
    for (auto _ : state) {
        // Both windows get a batch in every iteration, so their ratio comes from the same
        // conditions.
        seconds1 += TickBatch(oneTicker, random, round);
        seconds5000 += TickBatch(manyTickers, random, round);
        // Counts the ticks of one window. Both receive 50 per iteration, so the same total divides
        // both sums.
        ticks += 50;
        ++round;
    }
    const double perTick5000 = seconds5000 / double(ticks);
    state.counters["us/tick(1)"] = seconds1 / double(ticks) * 1e6;
    state.counters["us/tick(5000)"] = perTick5000 * 1e6;
    state.counters["5000/1"] = seconds5000 / seconds1;
    // 5,000 symbols every 25 s are 200 ticks a second.
    state.counters["core% at 200 ticks/s"] = perTick5000 * 200 * 100;
    Bench::Close(one);
    Bench::Close(many);
}
BENCHMARK(BM_TicksInto5000RowsBeside1)->UseRealTime();

}  // namespace
