// Portfolio windows with many rows: a tick moves its row to where a sort of
// every row would put it (and nowhere else), and a document of 5000 rows has
// every symbol asked of the quote service within its first minute.
#include "engine/DownloadQueue.h"
#include "engine/EngineServices.h"
#include "engine/MarketClock.h"
#include "engine/QuoteRequests.h"
#include "engine/TickIntake.h"
#include "engine/Tickers.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "tests/fixtures/folio/PortfolioWindows.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"
#include "toolbox/ListView.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioCells.h"
#include "windows/PortfolioDocument.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioSort.h"
#include "windows/PortfolioWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

// "AAAA", "AAAB", ...: four letters, so each is a CSV-batched stock symbol.
std::string SymbolNumber(int i)
{
    std::string s(4, 'A');
    for (int k = 3; k >= 0; --k, i /= 26)
        s[size_t(k)] = char('A' + i % 26);
    return s;
}

UInt32 At(short hour, short minute)
{
    DateTimeRec d{2007, 3, 15, hour, minute, 0, 0};
    return DateToSeconds(&d);
}

class PortfolioScale : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        fSavedNow = g.now;
        g.now = At(10, 30);
        g.quitFlag = 0;
        fSavedRowUpdate = gEngineServices.updateTickerListRow;
    }
    void TearDown() override
    {
        fScope.reset();
        gEngineServices.updateTickerListRow = fSavedRowUpdate;
        g.now = fSavedNow;
    }

    // A document file of one tab with these rows, sorted by `property`.
    std::string WriteDocument(const std::string& name, const std::vector<std::string>& symbols, OSType property,
                              ListSortOrder order)
    {
        PortfolioDocumentContents contents;
        contents.header.version = kTickerDocumentVersion;
        contents.header.bounds = Rect{60, 60, 560, 960};
        contents.header.fontSize = kNormalRowFontSize;
        PortfolioDocumentTab tab;
        MakeDefaultTab(&tab.tab, "Watch", 900);
        tab.tab.sortProperty = property;
        tab.tab.sortOrder = UInt16(order);
        for (size_t i = 0; i < symbols.size(); ++i) {
            SymbolInfo row{};
            std::strncpy(row.symbol, symbols[i].c_str(), kMaxSymbolLength);
            row.tickerType = 3;
            if (i % 3 == 0) {  // a holding on every third row
                row.entry.shares = float(10 + i % 7);
                row.entry.purchasePrice = float(20 + i % 11);
                row.entry.isLong = i % 2;
            }
            tab.rows.push_back(row);
        }
        contents.tabs.push_back(tab);
        const std::vector<unsigned char> bytes = EncodePortfolioDocument(contents);
        const fs::path path = fs::path(std::getenv("HOME")) / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path.string();
    }

    WindowRef Open(const std::string& path)
    {
        FSRef ref{};
        std::strncpy(ref.path, path.c_str(), sizeof ref.path - 1);
        EXPECT_EQ(OpenTickerWindowDocument(&ref), noErr);
        for (WindowRef w : WindowsInOrder())
            if (GetTickerWindowStruct(w))
                return w;
        return nullptr;
    }

    std::unique_ptr<fakefolio::PortfolioWindowScope> fScope = std::make_unique<fakefolio::PortfolioWindowScope>();
    UInt32 fSavedNow = 0;
    decltype(gEngineServices.updateTickerListRow) fSavedRowUpdate = nullptr;
};

}  // namespace

// Ticks of few distinct prices (many ties) into a sorted 300-row window:
// after each, the rows stand as a stable sort of the rows before it would
// put them, for a tick column, a holding column and both directions.
TEST_F(PortfolioScale, TicksMoveTheirRowsWhereASortOfEveryRowWould)
{
    InstallPortfolioCellServices();
    std::vector<std::string> symbols;
    for (int i = 0; i < 300; ++i)
        symbols.push_back(SymbolNumber(i * 7));
    std::mt19937 random(5000);
    struct Case {
        OSType property;
        ListSortOrder order;
    };
    for (const Case& c : {Case{'Pric', kListSortIncreasing}, Case{'Pric', kListSortDecreasing},
                          Case{'PVal', kListSortIncreasing}, Case{'Time', kListSortDecreasing}}) {
        SCOPED_TRACE(std::string(FourCCToString(c.property)) + " " + std::to_string(c.order));
        WindowRef window = Open(WriteDocument("Ties.folio", symbols, c.property, c.order));
        ASSERT_NE(window, nullptr);
        TickerWindowStruct* tw = GetTickerWindowStruct(window);
        ASSERT_EQ(CountListViewItems(tw->browser), 300);
        ASSERT_EQ(GetListViewSortProperty(tw->browser), c.property);
        auto sortedFrom = [&](std::vector<uint32_t> rows) {
            std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
                return c.order == kListSortDecreasing ? ComparePortfolioRows(tw, b, a, c.property)
                                                      : ComparePortfolioRows(tw, a, b, c.property);
            });
            return rows;
        };
        // Opened as if each row had been placed by symbol as it came and the
        // list then sorted by the tab's column: ties in symbol order.
        std::vector<uint32_t> inFileOrder = GetListViewItems(tw->browser);
        std::sort(inFileOrder.begin(), inFileOrder.end());  // identifiers are given in file order
        std::stable_sort(inFileOrder.begin(), inFileOrder.end(),
                         [&](uint32_t a, uint32_t b) { return ComparePortfolioRows(tw, a, b, 'Smbl'); });
        EXPECT_EQ(GetListViewItems(tw->browser), sortedFrom(inFileOrder));
        for (int step = 0; step < 600; ++step) {
            const std::vector<uint32_t> before = GetListViewItems(tw->browser);
            TickerRec* ticker = GetTickerFromSymbol(symbols[random() % symbols.size()].c_str());
            ASSERT_NE(ticker, nullptr);
            GenericTickRec tick = ticker->ticks[ticker->newestTick];
            tick.time = g.now + UInt32(random() % 5) * 60;  // ties in time too
            tick.price = float(10 + random() % 8);
            tick.volume += 100;
            AddTick(ticker, &tick);
            ASSERT_EQ(GetListViewItems(tw->browser), sortedFrom(before)) << "step " << step;
        }
        SetWindowModified(window, false);
        SendWindowCloseRequest(window);
    }
}

// The 5000 rows of a document, opened with the quote service on
// 127.0.0.1: every symbol is in a request within the first minute (the
// scheduler once let one request through per second, and a tick sorted the
// whole list with two walks of the rows per comparison).
TEST_F(PortfolioScale, AFiveThousandRowDocumentHasEverySymbolAskedWithinAMinute)
{
    testsupport::FixtureQuoteService service;
    ASSERT_TRUE(service.httpServer().isListening());
    setenv("VANTREL_QUOTE_HOST", service.server().c_str(), 1);
    SetClockSource([] { return UInt32(3000000000u); });
    ASSERT_EQ(InitCommunicationLayer(), noErr);
    InstallPortfolioCellServices();
    std::vector<std::string> symbols;
    for (int i = 0; i < 5000; ++i) {
        symbols.push_back(SymbolNumber(i * 3 + 1));
        if (i % 10 == 0)
            service.SetQuote(testsupport::FixtureQuoteAround(symbols.back(), 10.0 + i % 90, At(10, 29)));
    }
    const std::string path = WriteDocument("Exchange.folio", symbols, 'Pric', kListSortDecreasing);

    const auto start = std::chrono::steady_clock::now();
    WindowRef window = Open(path);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(CountListViewItems(GetTickerWindowStruct(window)->browser), 5000);
    std::set<std::string> asked;
    const auto everyOneAsked = [&] {
        for (const std::vector<std::string>& batch : service.RequestedBatches())
            asked.insert(batch.begin(), batch.end());
        return std::all_of(symbols.begin(), symbols.end(), [&](const std::string& s) { return asked.count(s); });
    };
    const bool all = testsupport::PumpUntil(everyOneAsked, 60000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(all) << asked.size() << " of 5000 symbols asked in " << seconds << " s";
    // The answers reached the rows.
    TickerRec* quoted = GetTickerFromSymbol(symbols[10].c_str());
    ASSERT_NE(quoted, nullptr);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return quoted->ticks[quoted->newestTick].price != 0; }, 10000));

    fScope.reset();
    TearDownCommunicationLayer();
    DisposeAllQuoteRequests();
    SetClockSource({});
    unsetenv("VANTREL_QUOTE_HOST");
}
