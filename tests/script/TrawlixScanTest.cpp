// The exchange scan against the fixture pages: the batches asked for (from
// the server's request log), the minimum price, the events a module gets,
// a failed page, and a release during a delayed page.
#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "foundation/HTTPGetter.h"
#include "script/Trawlix.h"
#include "tests/support/FixtureTrawlixPages.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Preferences.h"
#include "toolbox/RunLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using testsupport::FixtureListedSymbol;
using testsupport::FixtureScanQuote;
using testsupport::FixtureTrawlixPages;

namespace {

// Runs the scan in process against a local HTTP server and compares what the server was asked for
// with what the event handler collected. SetUp redirects the preferences to the server, creates
// the module and installs RecordQuote for its plugin ID. The fixture, the handler and the tests
// share one Received record, whose module pointer must become null as soon as a test releases the
// module. TearDown relies on that to avoid a second release.
struct Received {
    ModuleRec* module = nullptr;
    std::vector<std::string> symbols;
    std::vector<float> prices;
};

// Returns eventNotHandledErr on every path, so recording a quote does not consume the event and
// another handler can still get it.
OSStatus RecordQuote(toolbox::EventHandlerCallRef, toolbox::Event& event, void* user)
{
    auto* received = static_cast<Received*>(user);
    // The null check comes first because a test can release the module while the handler is still
    // installed, and pluginID must not be read after that.
    if (!received->module || event.eventClass() != received->module->pluginID)
        return eventNotHandledErr;
    FullTickRec quote{};
    size_t size = 0;
    // The size must match exactly, so a shorter parameter is not recorded as a half-filled quote.
    if (event.GetParameter(toolbox::kEventParamDirectObject, kFullTickParamType, &quote, sizeof quote, &size) == noErr &&
        size == sizeof quote) {
        received->symbols.push_back(quote.symbol);
        received->prices.push_back(quote.price);
    }
    return eventNotHandledErr;
}

class TrawlixScan : public testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("VANTREL_QUOTE_HOST");
        logs = std::string(std::getenv("HOME")) + "/TrawlixScan";
        // The scan leaves its symbol list in this folder, and a fresh list is used without a
        // download. Emptying it keeps one test's list from feeding the next.
        std::filesystem::remove_all(logs);
        std::filesystem::create_directories(logs);
        SetEngineFolderPathOverride(kTickLogFolderID, logs);
        // The server is a member and already listens here, so its port is known. The same base
        // address serves both the list and the quotes.
        toolbox::SetAppValue("QuoteServer_SymbolList", toolbox::PlistValue(server.url("")));
        toolbox::SetAppValue("QuoteServer_YahooMultiQuote", toolbox::PlistValue(server.url("")));
        SetSimpleDownloadTimeScale(0.05);
        // The module has to exist before the handler is installed, since its plugin ID is the
        // event class being registered.
        received.module = CreateUinqueModule(kTrawlixModuleType);
        toolbox::InstallEventHandler(toolbox::GetApplicationEventTarget(), RecordQuote,
                                     {{received.module->pluginID, kFullQuoteEventKind}}, &received, &handler);
    }
    void TearDown() override
    {
        // The handler holds a pointer to received, so it goes first, before the module and the
        // fixture's members.
        toolbox::RemoveEventHandler(handler);
        if (received.module)
            ReleaseModule(received.module);
        SetEngineFolderPathOverride(kTickLogFolderID, "");
        toolbox::SetAppValue("QuoteServer_SymbolList", std::nullopt);
        toolbox::SetAppValue("QuoteServer_YahooMultiQuote", std::nullopt);
        SetSimpleDownloadTimeScale(1.0);
    }
    // count symbols S0001... at prices from the table, each with a quote.
    void List(int count, double price = 20.0)
    {
        std::vector<FixtureListedSymbol> rows;
        for (int i = 1; i <= count; ++i) {
            // Eight bytes hold the S, up to six digits and the terminating null; 241 becomes
            // S0241.
            char symbol[8];
            std::snprintf(symbol, sizeof symbol, "S%04d", i);
            rows.push_back({"Company " + std::to_string(i), symbol, price});
            FixtureScanQuote q;
            q.symbol = symbol;
            pages.SetQuote(q);
        }
        pages.SetSymbolList('Q', rows);
    }

    testsupport::FixtureHttpServer server;
    FixtureTrawlixPages pages{server};
    std::string logs;
    Received received;
    toolbox::EventHandlerRef handler = nullptr;
};

TEST_F(TrawlixScan, BatchesOf120AndEveryQuoteToTheModule)
{
    // 241 is two full batches of 120 plus one, so the last page has to carry a single symbol.
    List(241);
    EXPECT_EQ(Trawlix(received.module, 0.0f, 'Q'), noErr);
    const auto batches = pages.DistinctBatches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size(), 120u);
    EXPECT_EQ(batches[1].size(), 120u);
    EXPECT_EQ(batches[2].size(), 1u);
    EXPECT_EQ(batches[0].front(), "S0001");
    EXPECT_EQ(batches[2].front(), "S0241");
    // Stops the test on a short result, since the next line reads index 120. That entry is the
    // first symbol of the second page, which shows that order holds across pages.
    ASSERT_EQ(received.symbols.size(), 241u);
    EXPECT_EQ(received.symbols[120], "S0121");
}

TEST_F(TrawlixScan, TheMinimumPrice)
{
    // The prices lie below, on and above the limit of 10. TEN must stay in, so the limit is
    // inclusive, and 10.0 is exact as a float and as a double.
    pages.SetSymbolList('Q', {{"Cheap", "LOW", 9.9}, {"Even", "TEN", 10.0}, {"Dear", "HIGH", 55.0}});
    for (const char* symbol : {"LOW", "TEN", "HIGH"}) {
        FixtureScanQuote q;
        q.symbol = symbol;
        pages.SetQuote(q);
    }
    struct Case {
        float minPrice;
        std::vector<std::string> asked;
    } const cases[] = {
        {0.0f, {"LOW", "TEN", "HIGH"}},
        {10.0f, {"TEN", "HIGH"}},
        {100.0f, {}},
    };
    for (const Case& c : cases) {
        // The request log grows through all the cases, so each case is measured from the count
        // before it.
        const size_t before = pages.DistinctBatches().size();
        EXPECT_EQ(Trawlix(received.module, c.minPrice, 'Q'), noErr);
        const auto batches = pages.DistinctBatches();
        if (c.asked.empty()) {
            // When no symbol reaches the price, the scan still succeeds and sends no quote request
            // at all.
            EXPECT_EQ(batches.size(), before) << c.minPrice;
        } else {
            ASSERT_EQ(batches.size(), before + 1) << c.minPrice;
            EXPECT_EQ(batches.back(), c.asked) << c.minPrice;
        }
    }
}

TEST_F(TrawlixScan, ListedSymbolsThatCannotBeSentAndLinesWithoutATab)
{
    // Writes the saved list by hand. Of its lines, only the first two reach the query: the
    // ampersand is escaped as %26 and the long symbol is cut to eleven characters, LONGSYMBOLN.
    // Neither "A B" nor NEVER is sent.
    std::ofstream(logs + "/MarketSummary-Q-Symbols") << "AB&C\t5.0\nLONGSYMBOLNAME\t5.0\n\nA B\t5.0\nDONE\nNEVER\t5.0\n";
    SetSymbolListClockForTesting([] { return int64_t(0); });  // the file is fresh
    EXPECT_EQ(Trawlix(received.module, 0.0f, 'Q'), noErr);
    SetSymbolListClockForTesting({});
    // A single request means the list came from the file and only the quote page was fetched.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].query, "d=s&s=AB%26C,LONGSYMBOLN");
}

TEST_F(TrawlixScan, AFailedPageEndsTheScanAndKeepsTheList)
{
    // 130 symbols would need two pages, 120 and 10. Both requests counted below are tries for the
    // first one, and the second page is not reached.
    List(130);
    pages.SetQuotePageStatus(503);
    EXPECT_NE(Trawlix(received.module, 0.0f, 'Q'), noErr);
    EXPECT_EQ(pages.RequestedBatches().size(), 2u) << "the quick try and the patient one";
    EXPECT_TRUE(received.symbols.empty());
    std::ifstream in(logs + "/MarketSummary-Q-Symbols");
    std::string first;
    std::getline(in, first);
    // A saved line is the symbol, a tab and the price; a failed quote page must not remove it.
    EXPECT_EQ(first, "S0001\t20.0");
}

TEST_F(TrawlixScan, AReleaseDuringADelayedPageSendsNothingMore)
{
    List(300);
    pages.SetQuotePageDelayMs(300);
    // A local copy, because the timer sets received.module to null while Trawlix is still running
    // with this pointer.
    ModuleRec* module = received.module;
    // Fires after 20 ms, inside the event loop that the scan runs while it waits for the page held
    // back for 300 ms.
    toolbox::InstallEventLoopTimer(0.02, 0, [&](toolbox::EventLoopTimerRef timer) {
        toolbox::RemoveEventLoopTimer(timer);
        ReleaseModule(module);
        received.module = nullptr;
    }, nullptr);
    EXPECT_EQ(Trawlix(module, 0.0f, 'Q'), userCanceledErr);
    // Pumps longer than the page's delay, so a late answer has time to arrive and would show up as
    // a recorded quote.
    testsupport::PumpFor(500);
    EXPECT_TRUE(received.symbols.empty());
    EXPECT_EQ(pages.RequestedBatches().size(), 1u);
}

TEST_F(TrawlixScan, AReleaseByTheScriptStopsTheBatch)
{
    // Five symbols fit one page, so the stop has to happen between two quotes of a page already
    // received.
    List(5);
    // The module goes during the second quote's event.
    ModuleRec* module = received.module;
    toolbox::EventHandlerRef releaser = nullptr;
    struct Releaser {
        Received* received;
        int seen = 0;
    } state{&received};
    toolbox::InstallEventHandler(
        toolbox::GetApplicationEventTarget(),
        [](toolbox::EventHandlerCallRef, toolbox::Event& event, void* user) -> OSStatus {
            auto* s = static_cast<Releaser*>(user);
            // The tests run left to right: the null check protects pluginID, and the counter rises
            // only for this module's events.
            if (s->received->module && event.eventClass() == s->received->module->pluginID && ++s->seen == 2) {
                ReleaseModule(s->received->module);
                s->received->module = nullptr;
            }
            return eventNotHandledErr;
        },
        {{module->pluginID, kFullQuoteEventKind}}, &state, &releaser);
    EXPECT_EQ(Trawlix(module, 0.0f, 'Q'), userCanceledErr);
    // The handler points at the local state, so it must be removed before the function returns.
    toolbox::RemoveEventHandler(releaser);
    EXPECT_EQ(state.seen, 2);
}

}  // namespace
