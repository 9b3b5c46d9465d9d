// A chart from the portfolio window, end to end: 'Graf' on one selected row
// opens the intraday chart of its symbol, which draws the fixture quote
// service's quotes into its image; closing it ends its module, also while a
// replay thread is still sending it ticks.
#include "charts/GraphQuote.h"
#include "charts/QuoteObject.h"
#include "charts/ScrollWindow.h"
#include "engine/DownloadQueue.h"
#include "engine/MarketClock.h"
#include "engine/Modules.h"
#include "engine/QuoteRequests.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/fixtures/folio/PortfolioWindows.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/ListView.h"
#include "toolbox/Menus.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Threads.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

using charttest::ModuleIsListed;
using testsupport::PumpUntil;

namespace {

// Seconds value for a time of day on one fixed date, so that g.now, the quotes and the replayed
// ticks share a scale and can be compared.
UInt32 MarketTime(short hour, short minute)
{
    return charttest::At(2007, 3, 15, hour, minute);
}

// FixtureQuoteAround fills the quote from the price and time; the name and volume are then
// overwritten.
testsupport::FixtureQuote QuoteOf(const char* symbol, double last, UInt32 time, uint32_t volume)
{
    testsupport::FixtureQuote q = testsupport::FixtureQuoteAround(symbol, last, time);
    q.name = "INTL BUSINESS MACHINES";
    q.volume = volume;
    return q;
}

// Returns nullptr when no chart window has this title, so the tests also poll it to learn that a
// closing window has really gone.
TScrollWindow* ChartTitled(const std::string& title)
{
    for (toolbox::WindowRef w : toolbox::WindowsInOrder())
        if (toolbox::GetWindowName(w) == kChartWindowName && toolbox::GetWindowTitle(w) == title)
            return static_cast<TScrollWindow*>(toolbox::GetWindowProperty(w, kChartWindowProperty));
    return nullptr;
}

// SetUp replaces process-wide state (market services, clock, timer scale, quote host, g.now), and
// TearDown must put each of these back or later tests inherit it.
class ChartEndToEnd : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::EnsureApplication();
        toolbox::SetMenuBarFromNib("Larkspire", "MenuBar");
    }
    void SetUp() override
    {
        fScope = std::make_unique<fakefolio::PortfolioWindowScope>();
        // Copied before the assignment below, since TearDown restores the whole structure from
        // this copy.
        fSavedMarket = gMarketWindows;
        gMarketWindows.openIntradayChart = [](ModuleRec* module, const char* symbol, OSType pluginID) {
            NewIntradayChart(module, symbol, pluginID);
        };
        fService = std::make_unique<testsupport::FixtureQuoteService>();
        ASSERT_TRUE(fService->httpServer().isListening());
        setenv("VANTREL_QUOTE_HOST", fService->server().c_str(), 1);
        fSavedNow = g.now;
        // One minute after the quote set below (10:29); NextMinute moves both by 60, which keeps
        // that distance.
        g.now = MarketTime(10, 30);
        g.quitFlag = 0;
        // A constant: this clock never advances, and market time moves only where a test changes
        // g.now. The value needs an unsigned 32-bit type, being above 2147483647.
        SetClockSource([] { return UInt32(3000000000u); });
        toolbox::SetTimerTimeScale(0.02);
        std::string path;
        // Removes ticks logged by an earlier test or run, so that the counts below come from this
        // fixture's quotes. A missing file only makes remove fail, which is ignored.
        if (GetTickLogPath("IBM", &path) == noErr)
            std::remove(path.c_str());
        fService->SetQuote(QuoteOf("IBM", 101.25, MarketTime(10, 29), 1000000));
        ASSERT_EQ(InitCommunicationLayer(), noErr);
        InitPortfolioWindows();
    }
    void TearDown() override
    {
        // Charts go first, while the portfolio and the communication layer still exist. Windows
        // without the chart property are passed over.
        for (toolbox::WindowRef w : toolbox::WindowsInOrder())
            if (auto* chart = static_cast<TScrollWindow*>(toolbox::GetWindowProperty(w, kChartWindowProperty)))
                chart->Close();
        // Closing finishes in the run loop, so the window must be pumped away before the layers
        // under it are taken down.
        PumpUntil([] { return ChartTitled("IBM") == nullptr; }, 3000);
        fScope.reset();
        TearDownCommunicationLayer();
        DisposeAllQuoteRequests();
        toolbox::SetTimerTimeScale(1.0);
        SetClockSource({});
        g.now = fSavedNow;
        gMarketWindows = fSavedMarket;
        unsetenv("VANTREL_QUOTE_HOST");
        charttest::DisposeChartCursorOverlays();
        testsupport::FlushDeferredDeletes();
    }
    // 'Graf' on a portfolio window whose one selected row is IBM.
    TScrollWindow* ChartFromPortfolio()
    {
        // Uses EXPECT throughout, because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns one. The caller has to check the result for nullptr.
        toolbox::WindowRef folio = NewTickerWindow(nullptr, true);
        EXPECT_NE(folio, nullptr);
        char symbol[16] = "IBM";
        EXPECT_NE(RegisterAndAddQuoteToList(folio, symbol, 0, 1, -1, nullptr), nullptr);
        TickerWindowStruct* tw = GetTickerWindowStruct(folio);
        UInt32 row = 0;
        // Ends with the ID of the last row in the list, which is the IBM row just added; an empty
        // list would leave 0.
        for (TickerLLRec* r = *GetCurrentTabRowList(tw); r; r = r->next)
            row = r->uniqueID;
        EXPECT_EQ(toolbox::SetListViewSelection(tw->browser, {row}), noErr);
        toolbox::Event graf = toolbox::MakeCommandEvent('Graf');
        EXPECT_EQ(toolbox::SendEventToEventTarget(graf, toolbox::GetWindowEventTarget(folio)), noErr);
        return ChartTitled("IBM");
    }
    // The volume is a running total, not the minute's own: a step of 50000 takes 1000000 to
    // 1050000. The service hands out the changed quote at a later request.
    void NextMinute(double price, uint32_t volumeStep)
    {
        g.now += 60;
        testsupport::FixtureQuote* q = fService->Quote("IBM");
        q->time += 60;
        q->lastPrice = price;
        q->volume += volumeStep;
    }

    std::unique_ptr<fakefolio::PortfolioWindowScope> fScope;
    // Not reset in TearDown but destroyed with the fixture, so the server outlives
    // TearDownCommunicationLayer.
    std::unique_ptr<testsupport::FixtureQuoteService> fService;
    MarketWindowServices fSavedMarket;
    UInt32 fSavedNow = 0;
};

// Dark: the price line (black at 0.8) rather than the white band or a faint grid line.
bool DarkNear(const toolbox::BitmapContext& image, int x, int row)
{
    // Looks at a 3 x 3 block, as callers round layer coordinates to whole pixels and may land one
    // beside the line.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const uint32_t p = image.PixelAtRow(x + dx, row + dy);
            // Black at 0.8 over white leaves about 51 in each channel, well under 150. All three
            // must be low, so a strong green or red does not pass for the line.
            if (int(p >> 16 & 0xFF) < 150 && int(p >> 8 & 0xFF) < 150 && int(p & 0xFF) < 150)
                return true;
        }
    return false;
}

TEST_F(ChartEndToEnd, GrafChartsTheRowAndDrawsLiveQuotes)
{
    TScrollWindow* chart = ChartFromPortfolio();
    ASSERT_NE(chart, nullptr) << "a chart titled with the symbol";
    ASSERT_GE(chart->layerCount, 1);
    // Volume bars on, four pixels a bar: the chart restarts with them.
    chart->DrawGraphVolume = 1;
    chart->PixelsToAdvance = 4;
    chart->InitGraphsWithNewValues(0);
    // Taken after the restart above, so that it is the layer now in use.
    graphicObject* price = chart->layers[0];
    ASSERT_TRUE(PumpUntil([&] { return price->tickCount >= 1; }, 10000));
    const toolbox::BitmapContext& image = *chart->GetScrollableView()->GetImageRef();

    const float x1 = price->previousX[0], y1 = price->previousY[0];
    // Layer y runs upwards from image row 420 and layer x starts at column 40: a y of 200 is row
    // 220. The band covers rows 20 to 420.
    const int row1 = int(std::lround(420 - y1));
    EXPECT_GE(row1, 20);
    EXPECT_LE(row1, 420);
    EXPECT_TRUE(DarkNear(image, int(40 + x1), row1)) << "the price line ends at the first tick";

    // A minute on, a higher price and more shares: a new segment to the right
    // and its volume bar along the band's bottom fifth.
    NextMinute(101.75, 50000);
    ASSERT_TRUE(PumpUntil([&] { return price->tickCount >= 2; }, 10000));
    const float x2 = price->previousX[0], y2 = price->previousY[0];
    EXPECT_GT(x2, x1);
    EXPECT_GT(y2, y1) << "the price rose";
    // Halfway between the two ticks nothing is dark unless a segment joins them, so this checks
    // the line and not just its ends.
    const int midRow = int(std::lround(420 - (y1 + y2) / 2));
    EXPECT_GE(midRow, 20);
    EXPECT_TRUE(DarkNear(image, int(40 + (x1 + x2) / 2), midRow));
    bool bar = false;
    // The band is 400 rows high, so its bottom fifth starts at row 340. White and grey have equal
    // channels and fail the green test; stopping short of row 419 leaves out the band's bottom
    // edge.
    for (int x = int(40 + x1); x < int(40 + x2); ++x)
        for (int row = 340; row < 419; ++row) {
            const uint32_t p = image.PixelAtRow(x, row);
            bar |= int(p >> 8 & 0xFF) > int(p >> 16 & 0xFF) + 20;  // the green of a rising tick
        }
    EXPECT_TRUE(bar) << "a volume bar in the bottom fifth";

    // Closing ends the chart's module and every registration of it.
    const OSType id = chart->module->pluginID;
    toolbox::WindowRef window = chart->GetWindowRef();
    toolbox::SendWindowCloseRequest(window);
    // The module must be off the list as soon as the request returns, while the window may take
    // some pumping to go.
    EXPECT_FALSE(ModuleIsListed(id));
    EXPECT_TRUE(PumpUntil([] { return ChartTitled("IBM") == nullptr; }, 3000));
    TickerRec* ibm = GetTickerFromSymbol("IBM");
    ASSERT_NE(ibm, nullptr) << "the portfolio row still holds it";
    EXPECT_EQ(ibm->subscriptionCount, 0);
}

// Shared by the test and the replay thread without a lock, since the threads are cooperative. It
// lives on the test's stack, so the test has to wait for `ended` before it returns.
struct Replay {
    ModuleRec* module;
    UInt32 time;
    int sent = 0;
    bool ended = false;
};

// Sends ticks to the chart's module as a history feed does, yielding
// between them, until the module is released.
void ReplayTicks(void* data)
{
    auto* replay = static_cast<Replay*>(data);
    ModuleRec* module = replay->module;
    // The flag is read again after every yield, before the module gets another tick, because the
    // close can happen during the yield. The count of 10000 only bounds a replay that nobody
    // stops.
    for (int i = 0; i < 10000 && !(module->flags & kModuleBeingReleased); ++i) {
        GenericTickRec tick{};
        std::strcpy(tick.symbol, "IBM");
        // Ticks are a minute apart and prices cycle from 100 to 106: for i = 8 the tick is eight
        // minutes after the start, at 101, with a volume of 1008000.
        tick.time = replay->time + UInt32(60 * i);
        tick.price = 100.0f + float(i % 7);
        tick.volume = 1000000 + UInt32(i) * 1000;
        SendPluginSpecificEvent(module, module->pluginID, kQuoteEventKind, &tick);
        ++replay->sent;
        toolbox::YieldToAnyThread();
    }
    // The last use of the shared structure; HistoryFeedEnded gets the thread's own copy of the
    // pointer.
    replay->ended = true;
    HistoryFeedEnded(module);
}

TEST_F(ChartEndToEnd, ClosingDuringAReplayReachesNoFreedLayer)
{
    TScrollWindow* chart = ChartFromPortfolio();
    ASSERT_NE(chart, nullptr);
    // Turns the price cursor on, so that the mouse move during the fade meets a chart with a
    // cursor to follow.
    chart->HandleCommand({0, kChartPriceCursorCommand, nullptr, 0});
    Replay replay{chart->module, MarketTime(9, 31)};
    // Announced before the thread exists; ReplayTicks makes the matching HistoryFeedEnded call as
    // its last step.
    HistoryFeedStarted(replay.module);
    ASSERT_EQ(toolbox::NewCooperativeThread(ReplayTicks, &replay), noErr);
    // Twenty ticks show the replay is under way, and far from its end, when the window closes.
    ASSERT_TRUE(PumpUntil([&] { return replay.sent >= 20; }, 10000));
    toolbox::WindowRef window = chart->GetWindowRef();
    toolbox::SendWindowCloseRequest(window);
    // During the fade: mouse moves and the replay's next ticks.
    toolbox::SendMouseMoved(window, {120, 200});
    // Both conditions are needed: the thread may end before the window has gone, or after it.
    EXPECT_TRUE(PumpUntil([&] { return replay.ended && ChartTitled("IBM") == nullptr; }, 5000));
    EXPECT_EQ(toolbox::LiveThreadCount(), 0);
}

}  // namespace
