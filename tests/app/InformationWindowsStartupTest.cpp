// End to end through start-up and quit: a portfolio row's 'Info' opens its
// Get-Info window, whose header follows the fixture service's quotes; the
// ticker band comes and goes with 'TikV'; after a quit the next start
// reopens the band with its width and the Get-Info window in its place.
#include "app/Application.h"
#include "engine/MarketClock.h"
#include "engine/TradingVacations.h"
#include "foundation/ColorTextView.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "tests/support/FixtureInformationPages.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"
#include "toolbox/ListView.h"
#include "toolbox/Menus.h"
#include "toolbox/Preferences.h"
#include "toolbox/CustomViews.h"
#include "toolbox/Windows.h"
#include "windows/GetInfoWindow.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioWindow.h"
#include "windows/TickerBand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

// Disposes of the windows directly, without sending close requests. It also separates the two
// starts in the test, so that windows found afterwards come from the second one.
void CloseAllWindows()
{
    for (WindowRef w : WindowsInOrder())
        DisposeWindow(w);
}

// Starts from null, so that a type with no open window can be told by a null result; the ticker
// band checks rely on this.
WindowRef OfType(OSType type)
{
    WindowRef w = nullptr;
    GetWindowOfType(type, &w, nullptr);
    return w;
}

std::string HeaderPrice(WindowRef info)
{
    // The cast gives null both for a missing view and for one of another class. Either way the
    // result is an empty string, so a caller that polls just keeps waiting.
    auto* view = dynamic_cast<HIColorTextView*>(GetViewByID(info, {'DTxt', 0}));
    return view ? view->text : std::string();
}

// Gives a test its own quote service and an emptied preferences folder. What the first start saves
// is left alone until the test ends, since the second start has to read it.
class InformationWindowsStartup : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        fQuotes = std::make_unique<testsupport::FixtureQuoteService>();
        fPages = std::make_unique<testsupport::FixtureInformationPages>(*fQuotes);
        // Must be set before the test body calls InitializeApplication, so that start-up already
        // finds the fixture service.
        setenv("VANTREL_QUOTE_HOST", fQuotes->server().c_str(), 1);
        // The vacations address answers 404 from the local server, so a request for it stays on
        // this machine and brings no data.
        fQuotes->httpServer().on("/TradingVacations", testsupport::FixtureResponse::Text("not here", 404));
        SetTradingVacationsURL(fQuotes->httpServer().url("/TradingVacations"));
        CloseAllWindows();
        // With an error code the removal does not throw, and a folder that does not exist yet is
        // no error.
        std::error_code ec;
        fs::remove_all(UserPreferencesFolder(false), ec);
        // The cache goes after the folder; otherwise values held in memory would outlive the files
        // just removed.
        DiscardAppValuesCache();
        // The seconds are narrowed to a signed 32-bit number before being widened, so a count of
        // 2^31 or more is stored as negative: 3,000,000,000 becomes -1,294,967,296.
        SetAppValue("LastVacationUpdateSecs", PlistValue(int64_t(int32_t(GetLocalClockSeconds()))));
        SynchronizeAppValues();
    }
    void TearDown() override
    {
        CloseAllWindows();
        unsetenv("VANTREL_QUOTE_HOST");
    }
    // fPages is built on *fQuotes. Members are destroyed in reverse order, so declaring fQuotes
    // first keeps the service alive until the pages are gone.
    std::unique_ptr<testsupport::FixtureQuoteService> fQuotes;
    std::unique_ptr<testsupport::FixtureInformationPages> fPages;
};

}  // namespace

TEST_F(InformationWindowsStartup, InfoFromARowThenQuitAndStartAgain)
{
    ASSERT_EQ(InitializeApplication(), noErr);
    WindowRef portfolio = OfType(kTickerWindowType);
    ASSERT_NE(portfolio, nullptr);
    TickerWindowStruct* tw = GetTickerWindowStruct(portfolio);
    ASSERT_TRUE(tw && tw->browser);
    const std::vector<uint32_t> rows = GetListViewItems(tw->browser);
    ASSERT_FALSE(rows.empty());
    // The selection decides which symbol GetPortfolioFocusSymbol returns, so it has to come before
    // that call.
    SetListViewSelection(tw->browser, {rows[0]});
    char symbol[32] = {};
    GetPortfolioFocusSymbol(nullptr, symbol);
    ASSERT_TRUE(symbol[0]);

    // The fixture service quotes the row's symbol.
    testsupport::FixtureQuote q;
    q.symbol = symbol;
    q.name = "FIXTURE NAME";
    // Rounds down to a whole minute: a g.now of 125 gives 125 - 5 = 120.
    q.time = g.now - g.now % 60;
    q.lastPrice = q.open = q.dayLow = q.dayHigh = 42.25;
    // Bid and ask differ from 42.25, so the header text awaited below cannot be either of them.
    q.bid = 42.20;
    q.ask = 42.30;
    q.volume = 1000;
    fQuotes->SetQuote(q);

    SendCommandProcessEventToTarget(GetWindowEventTarget(portfolio), 'Info');
    WindowRef info = OfType(kGetInfoWindowType);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(GetWindowTitle(info), std::string(symbol) + " Information");
    // The quote arrives through the event loop, so the header is read anew on each check until it
    // matches or the time runs out.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return HeaderPrice(info) == "42.25"; }, 15000)) << HeaderPrice(info);

    // The band opens with 'TikV'; the next 'TikV' closes it; open it again.
    Event band = MakeCommandEvent('TikV');
    SendEventToEventTarget(band, GetApplicationEventTarget());
    ASSERT_NE(OfType(kTickerBandWindowType), nullptr);
    EXPECT_EQ(GetMenuCommandMark('TikV'), char(0x12));
    SendEventToEventTarget(band, GetApplicationEventTarget());
    EXPECT_EQ(OfType(kTickerBandWindowType), nullptr);
    EXPECT_EQ(GetMenuCommandMark('TikV'), 0);
    SendEventToEventTarget(band, GetApplicationEventTarget());
    WindowRef bandWindow = OfType(kTickerBandWindowType);
    ASSERT_NE(bandWindow, nullptr);
    // The Rect lists top, left, bottom and right, so this makes the band 640 wide, the value
    // expected again after the restart.
    SendWindowBoundsChanged(bandWindow, Rect{0, 0, 18, 640});
    ASSERT_EQ(GetWindowBounds(bandWindow).width(), 640);

    MoveWindow(info, 120, 140);
    // Read back from the window rather than taken from the numbers above, so the later comparison
    // uses the place it really has.
    const Rect place = GetWindowBounds(info);

    Event quit = MakeCommandEvent('quit');
    SendEventToEventTarget(quit, GetApplicationEventTarget());
    // Quitting must have stored the open Get-Info window, and as a single entry, since only one
    // was opened.
    const auto saved = CopyAppValue("GetInfoWindows");
    ASSERT_TRUE(saved && saved->asArray());
    ASSERT_EQ(saved->asArray()->size(), 1u);

    CloseAllWindows();
    // Both starts run in one process, so the flag is cleared to keep the first quit from carrying
    // over into the second start.
    g.quitFlag = 0;
    ASSERT_EQ(InitializeApplication(), noErr);
    WindowRef reopenedBand = OfType(kTickerBandWindowType);
    ASSERT_NE(reopenedBand, nullptr);
    EXPECT_EQ(GetWindowBounds(reopenedBand).width(), 640);
    EXPECT_EQ(GetWindowBounds(reopenedBand).height(), kTickerBandHeight);
    WindowRef reopened = OfType(kGetInfoWindowType);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(GetWindowTitle(reopened), std::string(symbol) + " Information");
    // Position and width are compared with the place noted before the quit; the height is not
    // checked.
    EXPECT_EQ(GetWindowBounds(reopened).left, place.left);
    EXPECT_EQ(GetWindowBounds(reopened).top, place.top);
    EXPECT_EQ(GetWindowBounds(reopened).width(), place.width());
}
