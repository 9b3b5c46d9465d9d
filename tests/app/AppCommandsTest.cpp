// The application's commands through the application target: what each
// does and which it reports as handled, the new portfolio with its three
// symbols, toggled windows, the concurrency choice, the export through the
// menu, and the symbol commands with no selected row.
#include "app/Application.h"
#include "app/DocumentOpening.h"

#include "engine/DownloadQueue.h"
#include "engine/QuoteRequests.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "options/OptionWindows.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Dialogs.h"
#include "toolbox/ListView.h"
#include "toolbox/Menus.h"
#include "toolbox/View.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioSort.h"
#include "windows/PortfolioWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

// Sends commands to the application's event handler and checks both the status that comes back and
// what was done. The two are checked apart because many commands act and still answer
// eventNotHandledErr. Tests replace entries of the global service tables with small lambdas, many
// of which append a line to sCalls, so a test can compare the calls, their arguments and their
// order without real windows. The fixture installs the handler once for the suite, and saves and
// restores the tables around each test.
std::vector<std::string> sCalls;

// Each test starts with empty sCalls and cleared quit state. TearDown clears the save and open
// dialog hooks, but not those for alerts or for the save-changes question: a test that sets one of
// these clears it itself, as it may capture the test's locals.
class AppCommands : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::EnsureApplication();
        // The menu bar has to be there for the tests that read a command's check mark or go
        // through ProcessMenuCommand.
        ASSERT_EQ(SetMenuBarFromNib("Larkspire", "MenuBar"), noErr);
        // Installed once and removed by the same reference in TearDownTestSuite. A second
        // installation would let one command reach the handler twice.
        InstallEventHandler(GetApplicationEventTarget(), AppEventEventHandlerProc,
                            {{kEventClassMouse, kEventMouseMoved},
                             {kEventClassCommand, kEventCommandProcess},
                             {kEventClassApplication, kEventAppActivated}},
                            nullptr, &sHandler);
    }
    static void TearDownTestSuite() { RemoveEventHandler(sHandler); }
    void SetUp() override
    {
        // The tables are copied before the test body can replace an entry, so TearDown can put all
        // four back whatever the test assigned.
        fSavedPortfolio = gPortfolioServices;
        fSavedMarket = gMarketWindows;
        fSavedOptions = gOptionWindows;
        fSavedApp = gAppWindows;
        sCalls.clear();
        g.prefs.refreshSeconds = 25;
        g.flags = 0;
        g.quitFlag = 0;
        InitPortfolioWindows();
    }
    void TearDown() override
    {
        SetSaveDialogHook({});
        SetOpenDialogHook({});
        // The modified mark goes first so that a close request raises no save question. The
        // request gives each window's own close handler its turn to clean up.
        for (WindowRef w : WindowsInOrder()) {
            SetWindowModified(w, false);
            SendWindowCloseRequest(w);
        }
        // The list is asked for again, since some windows are gone by now; whatever survived its
        // close request is disposed of directly.
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
        gPortfolioServices = fSavedPortfolio;
        gMarketWindows = fSavedMarket;
        gOptionWindows = fSavedOptions;
        gAppWindows = fSavedApp;
        g.flags = 0;
        g.quitFlag = 0;
    }

    // Goes straight to the application target, past the menus, and returns the handler's status
    // unchanged. The export test uses ProcessMenuCommand instead, to cover the menu's part too.
    static OSStatus App(MenuCommand command)
    {
        Event event = MakeCommandEvent(command);
        return SendEventToEventTarget(event, GetApplicationEventTarget());
    }

    static EventHandlerRef sHandler;
    PortfolioServices fSavedPortfolio;
    MarketWindowServices fSavedMarket;
    OptionWindowServices fSavedOptions;
    AppWindowServices fSavedApp;
};

EventHandlerRef AppCommands::sHandler = nullptr;

// Reads the symbols in the order the list holds its rows, so a comparison with the result also
// checks the sorting. Each row id must belong to a ticker of tw, as the lookup is used unchecked.
std::vector<std::string> Symbols(TickerWindowStruct* tw)
{
    std::vector<std::string> symbols;
    for (uint32_t id : GetListViewItems(tw->browser))
        symbols.push_back(GetTickerFromUniqueID(tw, id)->symbol);
    return symbols;
}

}  // namespace

TEST_F(AppCommands, NewOpensAPortfolioOfThreeSymbolsInTheDefaultColumns)
{
    // The order of the rows depends on this service. In byte order '^' (0x5E) follows the capital
    // letters (0x41 to 0x5A), which puts ^DJI last.
    InstallPortfolioSortService();
    EXPECT_EQ(App('new '), eventNotHandledErr);  // acted, and passed on
    WindowRef window = FrontNonFloatingWindow();
    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    ASSERT_NE(tw, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    // Sorted by Symbol in byte order.
    EXPECT_EQ(Symbols(tw), (std::vector<std::string>{"AAPL", "QQQQ", "^DJI"}));
    const TabRec* tab = GetCurrentTabRec(tw);
    // Ten bits are set (two each in the digits 6, 3 and 5, four in F), as many as the columns
    // listed below.
    EXPECT_EQ(tab->columnMask, 0x000603F5u);
    EXPECT_EQ(tab->symbolCount, 3u);
    const std::vector<FourCC> columns = {'Smbl', 'D%Ch', 'Pric', 'DayC', 'DayL', 'DayH', 'Vol ', 'TBar', 'TGrf', 'Time'};
    EXPECT_EQ(GetListViewColumns(tw->browser), columns);
    // A tenth of the window's width, rounded down, is the base for each column, and the offsets
    // below adjust it. They add up to -37, so unclamped columns together stay a little narrower
    // than the window.
    const int w = GetWindowBounds(window).width() / 10;
    const int widths[] = {w - 14, w + 9, w - 14, w, w - 10, w - 10, w + 10, w - 15, w - 23, w + 30};
    for (size_t i = 0; i < columns.size(); ++i) {
        UInt16 width = 0;
        GetListViewColumnWidth(tw->browser, columns[i], &width);
        // With a window 800 wide, w is 80 and 'TGrf' gets 57. At 400 wide, w is 40 and 40 - 23 =
        // 17 is raised to the minimum of 30.
        EXPECT_EQ(width, std::clamp(widths[i], 30, 400)) << FourCCToString(columns[i]);
    }
    // The engine counts one row registration for each.
    EXPECT_EQ(GetTickerFromSymbol("QQQQ")->registrationCount, 1);
}

TEST_F(AppCommands, OnlyAboutInfoAndQuitReportThatTheyActed)
{
    // Recorders take the place of the real windows before the first command is sent. Their texts
    // include the arguments where these matter, so a wrong symbol or selector fails the comparison
    // as a missing call would.
    gAppWindows.displayAboutBox = [] { sCalls.push_back("about"); };
    gAppWindows.doPreferencesDialog = [] { sCalls.push_back("prefs"); };
    gAppWindows.displayRulesWindow = [] { sCalls.push_back("rules"); };
    gAppWindows.displayTrawlixWindow = [] { sCalls.push_back("trawlix"); };
    gAppWindows.createNewTickerMetricsWindow = [] { sCalls.push_back("stream"); };
    gAppWindows.newFileManagerWindow = [](short selector) { sCalls.push_back("folders " + std::to_string(selector)); };
    gMarketWindows.newLevel2Window = [](const char* symbol) { sCalls.push_back(std::string("level2 ") + symbol); };
    gMarketWindows.showEconomicCalendarWindow = [] { sCalls.push_back("economic"); };
    // This recorder tells a null symbol from a given one: with no portfolio in front, 'EarC' has
    // to pass null. 'Info' and 'OTbl' pass an empty string instead, which their recorders show as
    // "[]".
    gMarketWindows.showEarningsCalendarWindow = [](const char* symbol) {
        sCalls.push_back(symbol ? "earnings symbol" : "earnings");
    };
    gMarketWindows.newGetInfoWindow = [](const char* symbol, const Rect*) { sCalls.push_back(std::string("info [") + symbol + "]"); };
    gOptionWindows.newMaxPainWindow = [](const char* symbol) -> WindowRef {
        sCalls.push_back(symbol ? "pain symbol" : "pain");
        return nullptr;
    };
    gOptionWindows.optionScan = []() -> WindowRef {
        sCalls.push_back("scan");
        return nullptr;
    };
    gOptionWindows.newOptionStrategy = [] { sCalls.push_back("strategy"); };
    gOptionWindows.newOptionTableListView = [](char* symbol, float price) {
        sCalls.push_back(std::string("table [") + symbol + "] " + std::to_string(int(price)));
    };
    // Returning no paths means nothing was chosen, so 'open' leaves the dialog itself as its one
    // recorded call.
    SetOpenDialogHook([](const OpenDialogOptions&) {
        sCalls.push_back("open dialog");
        return std::vector<std::string>{};
    });

    // Each row holds a command, the status it must return and the single call it must record. A
    // null call means that nothing may be recorded, which is how commands without a target are
    // checked.
    const struct {
        MenuCommand command;
        OSStatus result;
        const char* call;
    } table[] = {
        {'abou', noErr, "about"},
        {'Info', noErr, "info []"},
        {'open', eventNotHandledErr, "open dialog"},
        {'pref', eventNotHandledErr, "prefs"},
        {'CLv2', eventNotHandledErr, "level2 INTC"},
        {'Pain', eventNotHandledErr, "pain"},
        {'Rule', eventNotHandledErr, "rules"},
        {'Scan', eventNotHandledErr, "trawlix"},
        {'Strm', eventNotHandledErr, "stream"},
        {'Vsca', eventNotHandledErr, "scan"},
        {'Ostr', eventNotHandledErr, "strategy"},
        {'OTbl', eventNotHandledErr, "table [] 0"},
        {'EcoC', eventNotHandledErr, "economic"},
        {'EarC', eventNotHandledErr, "earnings"},
        {'Plug', eventNotHandledErr, "folders 9"},
        {'save', eventNotHandledErr, nullptr},
        {'svas', eventNotHandledErr, nullptr},
        {'prnt', eventNotHandledErr, nullptr},
        {'page', eventNotHandledErr, nullptr},
        {'Lvl2', eventNotHandledErr, nullptr},
        {'Dbug', eventNotHandledErr, nullptr},
        {'Glnc', eventNotHandledErr, nullptr},  // At a Glance is not there
        {'ALrt', eventNotHandledErr, nullptr},  // no portfolio window
        {'what', eventNotHandledErr, nullptr},
    };
    for (const auto& row : table) {
        // Cleared for each row, so a stray second call fails at the command that made it. The
        // command's code is printed because the loop has one source line for all rows.
        sCalls.clear();
        EXPECT_EQ(App(row.command), row.result) << FourCCToString(row.command);
        EXPECT_EQ(sCalls, row.call ? std::vector<std::string>{row.call} : std::vector<std::string>{})
            << FourCCToString(row.command);
    }

    // At a Glance answers for itself.
    gAppWindows.atAGlance = [](const char* symbol) -> OSStatus {
        sCalls.push_back(std::string("glance [") + symbol + "]");
        return noErr;
    };
    sCalls.clear();
    // With the service set, its own noErr comes back; the same command gave eventNotHandledErr in
    // the table above.
    EXPECT_EQ(App('Glnc'), noErr);
    EXPECT_EQ(sCalls, std::vector<std::string>{"glance []"});

    // The mouse off every chart hides the chart cursor and passes on.
    WindowRef line = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Overlay, Rect{10, 10, 20, 20}, &line), noErr);
    // The line has to be visible first, or finding it hidden after the mouse event would prove
    // nothing.
    ShowWindow(line);
    g.chartCursorLineWindow = line;
    Event moved(kEventClassMouse, kEventMouseMoved);
    EXPECT_EQ(SendEventToEventTarget(moved, GetApplicationEventTarget()), eventNotHandledErr);
    EXPECT_FALSE(IsWindowVisible(line));
    // The global must not keep pointing at this window, which TearDown disposes of.
    g.chartCursorLineWindow = nullptr;
}

TEST_F(AppCommands, SymbolCommandsTakeTheSelectedRowOfTheFrontPortfolio)
{
    gMarketWindows.newGetInfoWindow = [](const char* symbol, const Rect*) { sCalls.push_back(std::string("info ") + symbol); };
    gMarketWindows.displayCreateEditAlertSheetWindow = [](void*, short index, const char* symbol) {
        sCalls.push_back("alert [" + std::string(symbol) + "] " + std::to_string(index));
    };
    ASSERT_EQ(App('new '), eventNotHandledErr);
    TickerWindowStruct* tw = GetTickerWindowStruct(FrontNonFloatingWindow());
    ASSERT_NE(tw, nullptr);

    // No row selected: the alert sheet still opens, with no symbol.
    EXPECT_EQ(App('ALrt'), eventNotHandledErr);
    // Row ids are given out by the list, so the test finds AAPL's id by its symbol before
    // selecting it.
    uint32_t aapl = 0;
    for (uint32_t id : GetListViewItems(tw->browser))
        if (std::string(GetTickerFromUniqueID(tw, id)->symbol) == "AAPL")
            aapl = id;
    ASSERT_EQ(SetListViewSelection(tw->browser, {aapl}), noErr);
    EXPECT_EQ(App('Info'), noErr);
    EXPECT_EQ(App('ALrt'), eventNotHandledErr);
    // sCalls is not cleared between the three commands, so this checks their order as well. The
    // index is -1 both with and without a selected row.
    EXPECT_EQ(sCalls, (std::vector<std::string>{"alert [] -1", "info AAPL", "alert [AAPL] -1"}));
}

TEST_F(AppCommands, ToggledWindowsCloseWhatTheyOpened)
{
    // Static, so that the lambdas can use it without capturing it; reset here because a static
    // keeps its value if the test runs again.
    static WindowRef sBand;
    sBand = nullptr;
    gMarketWindows.createNewScrollingTickerWindow = [] {
        ASSERT_EQ(CreateNewWindow(WindowClass::Plain, Rect{500, 0, 540, 800}, &sBand), noErr);
        // The storage type is what GetWindowOfType searches by. Without it the second 'TikV' would
        // not find the band and would open another.
        ASSERT_NE(NewWindowStorage(sBand, 'TikV', 16), nullptr);
        InstallEventHandler(
            GetWindowEventTarget(sBand),
            [](EventHandlerCallRef, Event&) -> OSStatus {
                // Dropping the storage takes the band out of the search by type. Passing the event
                // on then lets the default handling dispose of the window, as the checks below
                // expect.
                RemoveWindowStorage(sBand);
                return eventNotHandledErr;
            },
            {{kEventClassWindow, kEventWindowClose}});
        ShowWindow(sBand);
    };
    EXPECT_EQ(App('TikV'), eventNotHandledErr);
    ASSERT_NE(sBand, nullptr);
    WindowRef band = nullptr;
    GetWindowOfType('TikV', &band, nullptr);
    EXPECT_EQ(band, sBand);
    EXPECT_EQ(App('TikV'), eventNotHandledErr);
    EXPECT_FALSE(IsValidWindowRef(sBand));
    GetWindowOfType('TikV', &band, nullptr);
    EXPECT_EQ(band, nullptr);

    // The calculator likewise: a registered one is closed.
    static int calculators;
    calculators = 0;
    gOptionWindows.createOptionsCalculatorWindow = [](void* unused) {
        EXPECT_EQ(unused, nullptr);
        ++calculators;
    };
    EXPECT_EQ(App('OCal'), eventNotHandledErr);
    EXPECT_EQ(calculators, 1);
    WindowRef calculator = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, Rect{60, 60, 260, 360}, &calculator), noErr);
    ASSERT_NE(NewWindowStorage(calculator, 'Optn', 8), nullptr);
    EXPECT_EQ(App('OCal'), eventNotHandledErr);
    EXPECT_EQ(calculators, 1);
    EXPECT_FALSE(IsValidWindowRef(calculator));
    // This window was given no close handler to drop its 'Optn' storage, so the test drops it
    // here; a leftover entry could be taken for an open calculator later.
    RemoveWindowStorage(calculator);

    // Without the ticker band's window nothing opens.
    gMarketWindows.createNewScrollingTickerWindow = nullptr;
    EXPECT_EQ(App('TikV'), eventNotHandledErr);
}

TEST_F(AppCommands, ConcurrencyCommandsChooseTheDownloads)
{
    ASSERT_EQ(InitCommunicationLayer(), noErr);
    EXPECT_EQ(App('C#04'), noErr);
    EXPECT_EQ(g.maxConnections, 4);
    // The check mark follows the choice: it appears on 'C#04' now and is gone from it once 'C#02'
    // is chosen.
    EXPECT_EQ(GetMenuCommandMark('C#04'), kCheckMark);
    EXPECT_EQ(App('C#02'), noErr);
    EXPECT_EQ(g.maxConnections, 2);
    EXPECT_EQ(GetMenuCommandMark('C#04'), kNoMark);
    // An unsupported number is passed on as not handled, and the limit stays at the 2 chosen
    // before.
    EXPECT_EQ(App('C#17'), eventNotHandledErr);
    EXPECT_EQ(g.maxConnections, 2);
    TearDownCommunicationLayer();
    DisposeAllQuoteRequests();
}

TEST_F(AppCommands, TheExportMenuItemExportsTheFrontPortfolio)
{
    const fs::path folder = fs::path(std::getenv("HOME")) / "exports";
    fs::create_directories(folder);
    // Answers the save dialog with the name the application proposes, so the file opened below
    // also checks that default name.
    SetSaveDialogHook([&folder](const SaveDialogOptions& options) {
        SaveDialogReply reply;
        reply.cancelled = false;
        reply.folder = folder.string();
        reply.name = options.defaultName;
        return reply;
    });
    ASSERT_EQ(App('new '), eventNotHandledErr);
    // Sent through the menu, which reports noErr here.
    ASSERT_EQ(ProcessMenuCommand('Expt'), noErr);
    std::ifstream in(folder / "Exported Portfolio.txt");
    std::string tabLine, titles;
    // The file starts with a line naming the tab and a line of column titles; what follows is one
    // line for each symbol, three in a new portfolio.
    std::getline(in, tabLine);
    std::getline(in, titles);
    EXPECT_EQ(tabLine, "Portfolio Tab: Portfolio");
    EXPECT_EQ(titles, "Symbol\tDay % Change\tPrice\tDay Change\tDay Low\tDay High\tVolume\tTickerBar\tGraph\tTime");
    int rows = 0;
    for (std::string line; std::getline(in, line);)
        ++rows;
    EXPECT_EQ(rows, 3);
}

// File > Close and Ctrl+W: the front window gets its close request, as
// from its close box; a modified one asks, and Cancel keeps it.
TEST_F(AppCommands, CloseSendsTheFrontWindowItsCloseRequest)
{
    // Answers are used up from the front, one for each question. The list must hold enough of
    // them, because front() on an empty vector is undefined.
    std::vector<SaveChangesAction> answers;
    int asked = 0;
    SetAskSaveChangesHook([&](const std::string&, bool) {
        ++asked;
        const SaveChangesAction answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    ASSERT_EQ(App('new '), eventNotHandledErr);
    WindowRef window = FrontNonFloatingWindow();
    ASSERT_TRUE(IsWindowModified(window));
    // The first close is cancelled and must leave the window and its modified mark alone; the
    // second discards the changes and closes it. Both commands return noErr, so the status does
    // not tell them apart.
    answers = {SaveChangesAction::Cancel, SaveChangesAction::DontSave};
    EXPECT_EQ(App('clos'), noErr);
    EXPECT_TRUE(IsValidWindowRef(window));
    EXPECT_TRUE(IsWindowModified(window));
    EXPECT_EQ(App('clos'), noErr);
    EXPECT_FALSE(IsValidWindowRef(window));
    EXPECT_EQ(asked, 2);

    ASSERT_EQ(App('new '), eventNotHandledErr);
    window = FrontNonFloatingWindow();
    // With the mark cleared no question may come, so the count stays at 2. The answers are used up
    // by now.
    SetWindowModified(window, false);
    EXPECT_EQ(App('clos'), noErr);
    EXPECT_FALSE(IsValidWindowRef(window)) << "an unchanged window closes without a question";
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(App('clos'), noErr) << "nothing in front: nothing to do";
    // The hook refers to this test's locals, so it has to go before they do.
    SetAskSaveChangesHook({});
}

// A quit during start-up (a signal while a download or a dialog waits)
// is kept until start-up is over, then runs whole.
TEST_F(AppCommands, AQuitDuringStartUpRunsWhenStartUpEnds)
{
    ASSERT_EQ(App('new '), eventNotHandledErr);
    WindowRef window = FrontNonFloatingWindow();
    // An unmodified window keeps the save question out of this test.
    SetWindowModified(window, false);
    BeginStartUp();
    // The command answers noErr although nothing has closed yet. Neither the quit flag nor the
    // quitting bit may be set while the quit is waiting.
    EXPECT_EQ(App('quit'), noErr);
    EXPECT_TRUE(IsValidWindowRef(window));
    EXPECT_EQ(g.quitFlag, 0);
    EXPECT_FALSE(g.flags & kQuittingFlag);
    // True means that a kept quit ran: the window is closed and quitFlag set by the time this
    // returns.
    EXPECT_TRUE(EndStartUp());
    EXPECT_FALSE(IsValidWindowRef(window));
    EXPECT_EQ(g.quitFlag, 1);

    // The flags are reset to begin a second start-up. Its false result also shows that the earlier
    // quit was used up and does not run again.
    g.quitFlag = 0;
    g.flags = 0;
    BeginStartUp();
    EXPECT_FALSE(EndStartUp()) << "no quit came: the loop runs";
}

TEST_F(AppCommands, QuitClosesTheWindowsAndEndsTheLoop)
{
    ASSERT_EQ(App('new '), eventNotHandledErr);
    WindowRef window = FrontNonFloatingWindow();
    SetWindowModified(window, false);
    EXPECT_EQ(App('quit'), noErr);
    EXPECT_FALSE(IsValidWindowRef(window));
    EXPECT_EQ(g.quitFlag, 1);
    // The portfolio held the registration on AAPL, so the engine lets the ticker go when the
    // window closes.
    EXPECT_EQ(GetTickerFromSymbol("AAPL"), nullptr);
}

TEST_F(AppCommands, AQuitWhosePortfolioCannotBeSavedStopsAndKeepsTheWindow)
{
    // Each save fails with ioErr, which is what has to stop the quit.
    gPortfolioServices.saveTickerWindow = [](WindowRef, ConstStr255Param) -> OSStatus { return ioErr; };
    std::vector<std::string> alerts;
    SetAlertHook([&alerts](const std::string& message, const std::string&) { alerts.push_back(message); });
    ASSERT_EQ(App('new '), eventNotHandledErr);
    WindowRef window = FrontNonFloatingWindow();
    ASSERT_TRUE(IsWindowModified(window));
    // A stopped quit still answers noErr, so the outcome has to be read from the window, quitFlag
    // and the quitting bit. That bit must be off again, or the application would go on as if it
    // were quitting.
    EXPECT_EQ(App('quit'), noErr);
    EXPECT_TRUE(IsValidWindowRef(window)) << "its changes are still there";
    EXPECT_EQ(g.quitFlag, 0);
    EXPECT_FALSE(g.flags & kQuittingFlag);
    EXPECT_EQ(alerts.size(), 1u);
    // The window is still open and so still holds its tickers; compare the finished quit above,
    // after which AAPL is gone.
    EXPECT_NE(GetTickerFromSymbol("AAPL"), nullptr);
    SetAlertHook({});
}

// A chart accepts its close by fading out, and goes only when the fade
// ends: the quit takes it for closed, goes on to the portfolio behind it,
// saves that, and ends.
TEST_F(AppCommands, AQuitGoesPastAWindowFadingOutAfterItsClose)
{
    // Static, so that the service's lambda can count without a capture, and set to 0 for each run.
    static int saves;
    saves = 0;
    gPortfolioServices.saveTickerWindow = [](WindowRef, ConstStr255Param) -> OSStatus {
        ++saves;
        return noErr;
    };
    ASSERT_EQ(App('new '), eventNotHandledErr);
    WindowRef portfolio = FrontNonFloatingWindow();
    ASSERT_TRUE(IsWindowModified(portfolio));

    WindowRef chart = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, Rect{100, 100, 300, 400}, &chart), noErr);
    EventHandlerRef fading = nullptr;
    InstallEventHandler(
        GetWindowEventTarget(chart),
        [](EventHandlerCallRef, Event&, void* window) -> OSStatus {
            // The window is still valid when the handler returns; the fade's completion callback
            // disposes of it later.
            FadeOutWindow(static_cast<WindowRef>(window), [](void* w) { DisposeWindow(static_cast<WindowRef>(w)); },
                          window);
            // Answering noErr keeps the default handling from disposing of the window at once, in
            // the middle of its fade.
            return noErr;
        },
        {{kEventClassWindow, kEventWindowClose}}, chart, &fading);
    ShowWindow(chart);
    // The chart has to be in front of the modified portfolio, so that the quit must get past it to
    // reach the portfolio. The check that follows makes sure of this.
    SelectWindow(chart);
    ASSERT_EQ(FrontNonFloatingWindow(), chart);

    EXPECT_EQ(App('quit'), noErr);
    EXPECT_EQ(g.quitFlag, 1) << "the fading chart did not refuse";
    EXPECT_EQ(saves, 1) << "the modified portfolio behind it was saved";
    EXPECT_FALSE(IsValidWindowRef(portfolio));
    // The quit is already complete here, with quitFlag at 1. The fade still needs events to be
    // pumped before its callback runs, and the wait is limited in case it does not end.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !IsValidWindowRef(chart); }, 2000)) << "the fade ends it";
}
