// The portfolio window: creation and placement, its commands and keys, the
// save question on closing, the contextual menu, charts of the selected
// rows, the text export, the focus symbol, and rows that follow the
// fixture quote service.
#include "engine/DownloadQueue.h"
#include "engine/EngineServices.h"
#include "engine/MarketClock.h"
#include "engine/QuoteRequests.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "options/OptionWindows.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Dialogs.h"
#include "toolbox/ListView.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioCells.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioWindow.h"

#include "app/CommandStatus.h"
#include "charts/ChartSettings.h"
#include "toolbox/System.h"
#include "toolbox/Preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

// What the fake services were asked, in order.
std::vector<std::string> sCalls;

// The fakes capture nothing, so they report through this shared list. Tests compare the whole list
// at once, which checks the order of the calls and that no extra ones were made.
void Record(const std::string& call)
{
    sCalls.push_back(call);
}

// Base of the tests here. A test replaces single entries in the global service tables with
// recording fakes, drives a real window through events or direct calls, then reads the window, the
// list, the menus or the recorded calls.
class PortfolioWindow : public testing::Test {
protected:
    // Runs once, before the first test. The menu bar has to exist by then, because tests read
    // check marks and enabled states of menu commands.
    static void SetUpTestSuite()
    {
        testsupport::EnsureApplication();
        ASSERT_EQ(SetMenuBarFromNib("Larkspire", "MenuBar"), noErr);
    }
    // The copies are taken before anything else, so TearDown brings the tables back as they stood
    // before InitPortfolioWindows ran and before the test put in its fakes.
    void SetUp() override
    {
        fSavedPortfolio = gPortfolioServices;
        fSavedMarket = gMarketWindows;
        fSavedOptions = gOptionWindows;
        sCalls.clear();
        g.prefs.refreshSeconds = 25;
        // Clears kQuittingFlag among the others. A close takes a different path while it is set,
        // without the save question.
        g.flags = 0;
        InitPortfolioWindows();
    }
    // The hooks go first because their lambdas may refer to locals of the test body, which no
    // longer exist here. The alert hook is not cleared in this method, so a test that sets one has
    // to clear it before it ends.
    void TearDown() override
    {
        SetAskSaveChangesHook({});
        SetSaveDialogHook({});
        // Portfolio windows close through their handler, which unregisters their rows.
        for (WindowRef w : WindowsInOrder())
            if (GetTickerWindowStruct(w)) {
                // Adding rows marks a window modified, and a modified window asks about saving
                // when it closes. With the mark cleared the close goes through without a question.
                SetWindowModified(w, false);
                SendWindowCloseRequest(w);
            }
        // The list is read afresh, since the closes above changed it. What remains are windows
        // without a ticker structure, like the plain document window of the export test.
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
        // Restored only after the closes, so the close handlers still run with the test's entries.
        // A fake must therefore not depend on anything that ends with the test body.
        gPortfolioServices = fSavedPortfolio;
        gMarketWindows = fSavedMarket;
        gOptionWindows = fSavedOptions;
        g.flags = 0;
    }

    // A shown portfolio window with rows of these symbols.
    WindowRef NewWindowWith(const std::vector<const char*>& symbols)
    {
        // With no saved bounds and the second argument true, the window is shown in front of the
        // ones made before it. Tests with two windows rely on that order. The added rows leave the
        // window modified.
        WindowRef window = NewTickerWindow(nullptr, true);
        // EXPECT rather than ASSERT, because the fatal form can stand only in a function that
        // returns void.
        EXPECT_NE(window, nullptr);
        for (const char* symbol : symbols) {
            // A writable copy, as the symbols are string literals. A symbol has to fit in 31
            // characters and the closing zero.
            char buffer[32];
            std::strcpy(buffer, symbol);
            EXPECT_NE(RegisterAndAddQuoteToList(window, buffer, 0, 1, -1, nullptr), nullptr) << symbol;
        }
        return window;
    }
    static TickerWindowStruct* TW(WindowRef window) { return GetTickerWindowStruct(window); }
    // The row identifier of a symbol in the current tab.
    static UInt32 RowOf(WindowRef window, const char* symbol)
    {
        // Follows the linked rows of the current tab and takes the first whose symbol matches
        // exactly, case included. Were a symbol listed twice, only its first row would be found.
        for (TickerLLRec* row = *GetCurrentTabRowList(TW(window)); row; row = row->next)
            if (std::strcmp(row->ticker->symbol, symbol) == 0)
                return row->uniqueID;
        // Zero stands for a symbol without a row in this tab.
        return 0;
    }
    // Sends the command straight to the window's handlers and returns their status: noErr when one
    // took it, eventNotHandledErr when it was passed on. No menu item is involved, so none toggles
    // its own mark first; ProcessMenuCommand covers that way.
    static OSStatus Command(WindowRef window, MenuCommand command)
    {
        Event event = MakeCommandEvent(command);
        return SendEventToEventTarget(event, GetWindowEventTarget(window));
    }
    // Builds a key press from a character code and a modifier mask. The modifiers travel inside
    // the event and do not touch the simulated modifier keys that the Alt test sets.
    static OSStatus Key(WindowRef window, char key, uint32_t modifiers)
    {
        Event event(kEventClassKeyboard, kEventRawKeyDown);
        event.Set(kEventParamKeyMacCharCodes, typeChar, key);
        event.Set(kEventParamKeyModifiers, typeUInt32, modifiers);
        return SendEventToEventTarget(event, GetWindowEventTarget(window));
    }
    // The buffer starts with junk, so an expected empty answer cannot come from a buffer that
    // merely happened to be empty.
    static std::string Focus(ControlRef list = nullptr)
    {
        char symbol[16] = "junk";
        return GetPortfolioFocusSymbol(list, symbol);
    }

    // Whole copies by value, so putting them back undoes however many entries a test replaced.
    PortfolioServices fSavedPortfolio;
    MarketWindowServices fSavedMarket;
    OptionWindowServices fSavedOptions;
};

// Reads in binary mode, so tabs and line ends are compared byte for byte. A file that cannot be
// opened gives an empty string and no failure of its own; the comparison that follows has to
// notice it.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(PortfolioWindow, NewWindowIsRegisteredPlacedAndShown)
{
    WindowRef shown = NewTickerWindow(nullptr, true);
    ASSERT_NE(shown, nullptr);
    TickerWindowStruct* tw = TW(shown);
    ASSERT_NE(tw, nullptr);
    EXPECT_EQ(tw->window, shown);
    EXPECT_EQ(GetWindowType(shown), FourCC('TWin'));
    EXPECT_NE(tw->timeRemainingTimer, nullptr);
    EXPECT_EQ(tw->document, nullptr);  // until the first row
    EXPECT_TRUE(IsWindowVisible(shown));
    EXPECT_EQ(FrontNonFloatingWindow(), shown);

    // Saved bounds place a hidden window; a top of 20 or less only sizes it.
    const Rect placed{120, 90, 420, 590};
    // A Rect lists top, left, bottom, right. {120, 90, 420, 590} is therefore 590 - 90 = 500 wide
    // and 420 - 120 = 300 high, with its corner at top 120 and left 90.
    WindowRef hidden = NewTickerWindow(&placed, false);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(IsWindowVisible(hidden));
    const Rect bounds = GetWindowBounds(hidden);
    EXPECT_EQ(bounds.width(), 500);
    EXPECT_EQ(bounds.height(), 300);
    EXPECT_EQ(bounds.top, 120);
    EXPECT_EQ(bounds.left, 90);

    // The width still comes from the rectangle, 390 - 90 = 300, but its top of 10 is within the
    // limit of 20 and is not used. Where the window goes instead is left open; the test only rules
    // out 10.
    const Rect high{10, 90, 210, 390};
    WindowRef sized = NewTickerWindow(&high, false);
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(GetWindowBounds(sized).width(), 300);
    EXPECT_NE(GetWindowBounds(sized).top, 10);
}

// One column's state lives in four places: the list's columns, a bit in the tab's mask, the tab's
// order array and the menu's check mark. The test switches column 5, 'DayC', off and on and checks
// that they stay in step.
TEST_F(PortfolioWindow, ColumnCommandsToggleTheColumnAndItsPlace)
{
    WindowRef window = NewWindowWith({"AAPL"});
    TickerWindowStruct* tw = TW(window);
    const TabRec* tab = GetCurrentTabRec(tw);

    EXPECT_EQ(Command(window, 'TW05'), noErr);
    EXPECT_FALSE(ListViewHasColumn(tw->browser, 'DayC'));
    EXPECT_FALSE(tab->columnMask & (1u << 5));
    EXPECT_EQ(GetMenuCommandMark('TW05'), kNoMark);
    // Ten entries are copied: the nine columns still shown and the -1 that ends the list. Taking
    // out 5 closes the gap, so 6 follows 2 directly and the end mark sits at index 9.
    std::vector<short> order(tab->columnOrder, tab->columnOrder + 10);
    EXPECT_EQ(order, (std::vector<short>{0, 4, 2, 6, 7, 8, 17, 18, 9, -1}));

    EXPECT_EQ(Command(window, 'TW05'), noErr);
    EXPECT_TRUE(ListViewHasColumn(tw->browser, 'DayC'));
    // Shown again, the column is appended and does not return to its former place. Entry 9, which
    // held the end mark, becomes 5, and the -1 moves on to entry 10.
    EXPECT_EQ(tab->columnOrder[9], 5);
    EXPECT_EQ(tab->columnOrder[10], -1);
    EXPECT_EQ(GetListViewColumns(tw->browser).back(), FourCC('DayC'));
    EXPECT_EQ(GetMenuCommandMark('TW05'), kCheckMark);

    // The Symbol column stays; codes that name no column pass on.
    EXPECT_EQ(Command(window, 'TW00'), eventNotHandledErr);
    EXPECT_EQ(Command(window, 'TW30'), eventNotHandledErr);
    EXPECT_EQ(Command(window, 'TWxy'), eventNotHandledErr);
    EXPECT_TRUE(ListViewHasColumn(tw->browser, 'Smbl'));

    // Through the menu, whose items toggle their own check state first.
    ASSERT_EQ(ProcessMenuCommand('TW01'), noErr);
    // The item has already flipped its own mark when the handler runs. The handler has to set the
    // mark from the column's state; flipping it once more would leave a shown column without its
    // check.
    EXPECT_TRUE(ListViewHasColumn(tw->browser, 'Bid '));
    EXPECT_EQ(GetMenuCommandMark('TW01'), kCheckMark);
    ASSERT_EQ(ProcessMenuCommand('TW01'), noErr);
    EXPECT_FALSE(ListViewHasColumn(tw->browser, 'Bid '));
    EXPECT_EQ(GetMenuCommandMark('TW01'), kNoMark);
}

TEST_F(PortfolioWindow, SmallRowsAreTwelvePixelsAndElevenPoints)
{
    WindowRef window = NewWindowWith({"AAPL"});
    TickerWindowStruct* tw = TW(window);
    // The added row has already marked the window. The mark is cleared so that the later check
    // proves the size command sets it itself.
    SetWindowModified(window, false);
    // The command carries no size; its handler reads the radio group, so the value must be set
    // before the command is sent. Value 2 gives 12-pixel rows and 11-point text, value 1 gives 15
    // and 13.
    SetControlValueByID(window, 'Rdio', 0, 2);
    EXPECT_EQ(Command(window, 'RSiz'), noErr);
    EXPECT_EQ(GetListViewRowHeight(tw->browser), 12);
    EXPECT_EQ(tw->document->fontSize, 11u);
    EXPECT_TRUE(IsWindowModified(window));
    // A column shown later keeps the small rows.
    EXPECT_EQ(Command(window, 'TW03'), noErr);
    EXPECT_EQ(GetListViewRowHeight(tw->browser), 12);
    SetControlValueByID(window, 'Rdio', 0, 1);
    EXPECT_EQ(Command(window, 'RSiz'), noErr);
    EXPECT_EQ(GetListViewRowHeight(tw->browser), 15);
    EXPECT_EQ(tw->document->fontSize, 13u);
}

TEST_F(PortfolioWindow, CommandsAndKeysReachTheSheetsAndDrawers)
{
    gPortfolioServices.displayAddTickSheetWindow = [](TickerWindowStruct*) { Record("add"); };
    gPortfolioServices.displayDeleteTickSheetWindow = [](TickerWindowStruct*) { Record("delete"); };
    gPortfolioServices.markSymbols = [](TickerWindowStruct*) { Record("mark"); };
    gPortfolioServices.toggleValueDrawer = [](TickerWindowStruct*) { Record("value"); };
    gPortfolioServices.displayNewPortfolioTabSheetWindow = [](TickerWindowStruct*) { Record("newTab"); };
    gPortfolioServices.displayRenamePortfolioTabSheetWindow = [](TickerWindowStruct*) { Record("renameTab"); };
    gPortfolioServices.displayDeleteTabSheetWindow = [](TickerWindowStruct*) { Record("deleteTab"); };
    gPortfolioServices.switchTabPane = [](TickerWindowStruct*) { Record("switch"); };
    gPortfolioServices.displayChangePasswordSheetWindow = [](TickerWindowStruct*) { Record("change"); };
    // The recorded text tells the two forms of the sheet apart, so a test pins the flag as well as
    // the call.
    gPortfolioServices.displayPortfolioPasswordSheetWindow = [](TickerWindowStruct*, Boolean showOK) {
        Record(showOK ? "password+ok" : "password");
    };
    gPortfolioServices.displayEditPortfolioEntryDrawer = [](TickerWindowStruct*, UInt32 id) {
        Record("editor " + std::to_string(id));
    };
    WindowRef window = NewWindowWith({"AAPL"});

    // Two codes, 'ok  ' and 'AddT', lead to the same add sheet. 'Flio' hands the editor 0 and not
    // a row identifier; the identifier is passed by a double click, which has its own test.
    const struct {
        MenuCommand command;
        const char* call;
    } table[] = {
        {'ok  ', "add"},      {'AddT', "add"},         {'DelT', "delete"},    {'Mark', "mark"},
        {'VDwr', "value"},    {'NTab', "newTab"},      {'RTab', "renameTab"}, {'DTab', "deleteTab"},
        {'Tab_', "switch"},   {'Lock', "change"},      {'Flio', "editor 0"},
    };
    for (const auto& row : table) {
        // Cleared for each command and compared as a whole, so a command that reached a second
        // service as well would fail.
        sCalls.clear();
        EXPECT_EQ(Command(window, row.command), noErr) << FourCCToString(row.command);
        EXPECT_EQ(sCalls, std::vector<std::string>{row.call}) << FourCCToString(row.command);
    }
    // With a password the current one must be typed first.
    TW(window)->document->password[0] = 3;
    // A nonzero first byte in the password is enough for the command to ask for the current
    // password instead of offering the change sheet. The expected text has no \"+ok\", so the flag
    // passed is false.
    sCalls.clear();
    EXPECT_EQ(Command(window, 'Lock'), noErr);
    EXPECT_EQ(sCalls, std::vector<std::string>{"password"});

    // Keys go on to the next handler whatever they did.
    sCalls.clear();
    // Codes 8 and 127 are the backspace and delete characters, and both delete with Command held.
    // As the status is the same for each key, only the recorded calls tell which ones acted.
    EXPECT_EQ(Key(window, '=', cmdKey), eventNotHandledErr);
    EXPECT_EQ(Key(window, 8, cmdKey), eventNotHandledErr);
    EXPECT_EQ(Key(window, 127, cmdKey), eventNotHandledErr);
    EXPECT_EQ(Key(window, 8, cmdKey | shiftKey), eventNotHandledErr);
    EXPECT_EQ(Key(window, 8, 0), eventNotHandledErr);
    EXPECT_EQ(Key(window, 'x', cmdKey), eventNotHandledErr);
    // Six keys leave three records. Backspace with Shift added, backspace without Command and
    // Command-X do nothing.
    EXPECT_EQ(sCalls, (std::vector<std::string>{"add", "delete", "delete"}));

    EXPECT_EQ(Command(window, 'zzzz'), eventNotHandledErr);
}

TEST_F(PortfolioWindow, ADoubleClickWithNoKeyHeldEditsTheRowsHolding)
{
    gPortfolioServices.displayEditPortfolioEntryDrawer = [](TickerWindowStruct*, UInt32 id) {
        Record("editor " + std::to_string(id));
    };
    WindowRef window = NewWindowWith({"AAPL", "MSFT"});
    // The second of two rows is clicked, so a handler that took the first row or passed 0 would be
    // noticed. The editor has to receive the identifier of the row under the click.
    const UInt32 msft = RowOf(window, "MSFT");
    ASSERT_EQ(SimulateListViewClick(TW(window)->browser, msft, 'Smbl', 2), noErr);
    EXPECT_EQ(sCalls, std::vector<std::string>{"editor " + std::to_string(msft)});
}

TEST_F(PortfolioWindow, TheAlertCommandTakesOnlyARegisteredIntradaySymbol)
{
    gMarketWindows.displayCreateEditAlertSheetWindow = [](void*, short, const char* symbol) {
        Record(std::string("alert ") + symbol);
    };
    WindowRef window = NewWindowWith({"AAPL"});
    EXPECT_EQ(Command(window, 'AlrT'), eventNotHandledErr);  // nothing selected
    ASSERT_EQ(SetListViewSelection(TW(window)->browser, {RowOf(window, "AAPL")}), noErr);
    EXPECT_EQ(Command(window, 'AlrT'), noErr);
    EXPECT_EQ(sCalls, std::vector<std::string>{"alert AAPL"});
    // An empty entry in the service table means the feature is not there. The command is then
    // passed on even though a suitable row is still selected.
    gMarketWindows.displayCreateEditAlertSheetWindow = nullptr;
    EXPECT_EQ(Command(window, 'AlrT'), eventNotHandledErr);
}

TEST_F(PortfolioWindow, SelectionEnablesTheItemsThatNeedARow)
{
    WindowRef window = NewWindowWith({"AAPL", "MSFT"});
    TickerWindowStruct* tw = TW(window);
    ControlRef chart = nullptr;
    ASSERT_EQ(GetControlBySigAndID(window, 'Graf', 0, &chart), noErr);

    // The checks follow at once, with no pumping of events in between. The change of selection has
    // to update the button and the menu items before this call returns.
    ASSERT_EQ(SetListViewSelection(tw->browser, {RowOf(window, "MSFT")}), noErr);
    EXPECT_TRUE(IsControlEnabled(chart));
    EXPECT_TRUE(IsMenuCommandEnabled('DelT'));
    EXPECT_TRUE(IsMenuCommandEnabled('OTbl'));
    ASSERT_EQ(SetListViewSelection(tw->browser, {}), noErr);
    EXPECT_FALSE(IsControlEnabled(chart));
    EXPECT_FALSE(IsMenuCommandEnabled('DelT'));
    EXPECT_FALSE(IsMenuCommandEnabled('Info'));
}

TEST_F(PortfolioWindow, CommandsOfWindowsNotBuiltStayDisabledUntilTheirWindowIs)
{
    // Fresh tables stand for a program whose market and option windows do not exist yet.
    // gPortfolioServices is left as it is, which is why the holding editor stays available below.
    gMarketWindows = MarketWindowServices{};
    gOptionWindows = OptionWindowServices{};
    InstallCommandStatus();
    WindowRef window = NewWindowWith({"AAPL", "MSFT"});
    TickerWindowStruct* tw = TW(window);
    // Also false when the window has no control with that signature.
    auto enabled = [window](OSType signature) {
        ControlRef control = nullptr;
        return GetControlBySigAndID(window, signature, 0, &control) == noErr && IsControlEnabled(control);
    };
    MenuRef contextual = nullptr;
    ASSERT_EQ(CreateMenuFromNib("Larkspire", "TWContextualMenu", &contextual), noErr);
    // Menu items count from 1. A code that is not in the menu is reported as a failure, so a
    // mistyped one cannot pass as a disabled item.
    auto itemEnabled = [contextual](FourCC command) {
        for (int i = 1; i <= CountMenuItems(contextual); ++i)
            if (GetMenuItemCommandID(contextual, i) == command)
                return IsMenuItemEnabled(contextual, i);
        ADD_FAILURE() << FourCCToString(command) << " is not in the menu";
        return false;
    };

    ASSERT_EQ(SetListViewSelection(tw->browser, {RowOf(window, "MSFT")}), noErr);
    EXPECT_FALSE(enabled('Graf')) << "no chart window yet";
    EXPECT_FALSE(enabled('EoDG'));
    EXPECT_FALSE(enabled('Alrt'));
    EXPECT_TRUE(enabled('Flio')) << "the holding editor is built";
    EXPECT_TRUE(IsMenuCommandEnabled('DelT'));
    EXPECT_FALSE(IsMenuCommandEnabled('Info'));
    EXPECT_FALSE(IsMenuCommandEnabled('OTbl'));
    // A row is selected at this point, so the selection is no reason for these to be off; they are
    // off because the emptied tables offer nothing to open. The items in the next loop do not
    // depend on those tables.
    for (FourCC c : {'cm01', 'cm02', 'cm09', 'cm11', 'cm12', 'cm13', 'cm14', 'cm16'})
        EXPECT_FALSE(itemEnabled(c)) << FourCCToString(c);
    for (FourCC c : {'cm04', 'cm05', 'cm06', 'cm08', 'cm18'})
        EXPECT_TRUE(itemEnabled(c)) << FourCCToString(c);

    // The chart windows are built: their commands come back, the selection
    // rules still apply.
    gMarketWindows.openIntradayChart = [](ModuleRec*, const char*, OSType) {};
    gMarketWindows.openMultipleChart = [](ModuleRec*, const char*, OSType, Boolean) -> void* { return nullptr; };
    gMarketWindows.newGetInfoWindow = [](const char*, const Rect*) {};
    // Filling a table entry raises no event, so nothing would notice the new functions by itself.
    // The states are worked out again on request.
    RefreshCommandAvailability();
    EXPECT_TRUE(enabled('Graf'));
    // Still off, because openEndOfDayChart was not among the entries filled above. Each command
    // follows its own entry.
    EXPECT_FALSE(enabled('EoDG'));
    EXPECT_TRUE(itemEnabled('cm01'));
    EXPECT_TRUE(itemEnabled('cm16'));
    EXPECT_TRUE(IsMenuCommandEnabled('Info'));
    // The functions are there now, so the selection alone decides: without a row the chart button
    // and the info command go off, and with one the button comes back.
    ASSERT_EQ(SetListViewSelection(tw->browser, {}), noErr);
    EXPECT_FALSE(enabled('Graf'));
    EXPECT_FALSE(IsMenuCommandEnabled('Info'));
    ASSERT_EQ(SetListViewSelection(tw->browser, {RowOf(window, "AAPL")}), noErr);
    EXPECT_TRUE(enabled('Graf'));

    // Two rows make a multi-symbol chart: without it, no chart button.
    gMarketWindows.openMultipleChart = nullptr;
    // No explicit refresh is needed here, as a change of selection works out the states again. Two
    // selected rows need openMultipleChart, which is gone, while a single row below needs only
    // openIntradayChart.
    ASSERT_EQ(SetListViewSelection(tw->browser, {RowOf(window, "AAPL"), RowOf(window, "MSFT")}), noErr);
    EXPECT_FALSE(enabled('Graf'));
    ASSERT_EQ(SetListViewSelection(tw->browser, {RowOf(window, "MSFT")}), noErr);
    EXPECT_TRUE(enabled('Graf'));

    DisposeMenu(contextual);
    // TearDown does not reset this hook, so the test has to, or the availability rules would carry
    // over into the tests that follow.
    SetCommandAvailabilityHook(nullptr);
}

TEST_F(PortfolioWindow, FocusSymbolIsTheFirstSelectedRowOfTheFrontPortfolio)
{
    EXPECT_EQ(Focus(), "");
    // A null buffer comes back as null, unlike a real buffer with no focus symbol, which comes
    // back as an empty string.
    char* none = nullptr;
    EXPECT_EQ(GetPortfolioFocusSymbol(nullptr, none), nullptr);
    // Through the engine's exported entry, as plug-ins call it.
    char exported[16] = "junk";
    EXPECT_STREQ(GetFocusSymbol(nullptr, exported), "");

    // The order of creation matters: the window made last is the one in front.
    WindowRef back = NewWindowWith({"ORCL"});
    WindowRef front = NewWindowWith({"AAPL", "MSFT", "IBM"});
    ASSERT_EQ(FrontNonFloatingWindow(), front);
    EXPECT_EQ(Focus(), "");  // nothing selected

    ListViewRef list = TW(front)->browser;
    ASSERT_EQ(SetListViewSelection(list, {RowOf(front, "MSFT"), RowOf(front, "IBM")}), noErr);
    // The selection is read back from the list instead of assuming the order in which it was set.
    // The expected symbol is that of the first identifier the list itself reports.
    const std::vector<uint32_t> selected = GetListViewSelection(list);
    ASSERT_EQ(selected.size(), 2u);
    const std::string first = GetTickerFromUniqueID(TW(front), selected[0])->symbol;
    EXPECT_EQ(Focus(), first);
    EXPECT_STREQ(GetFocusSymbol(nullptr, exported), first.c_str());

    // With a portfolio in front, the front one wins; the list of another
    // window names which list to read.
    ASSERT_EQ(SetListViewSelection(TW(back)->browser, {RowOf(back, "ORCL")}), noErr);
    EXPECT_EQ(Focus(), first);
    // ORCL is selected in that list, yet the answer is empty while another portfolio is visible in
    // front. The same call after HideWindow gives ORCL, so the visibility of the front window
    // makes the difference.
    EXPECT_EQ(Focus(GetListViewControl(TW(back)->browser)), "");
    // A hidden front portfolio does not count: the list's own window does.
    HideWindow(front);
    EXPECT_EQ(Focus(GetListViewControl(TW(back)->browser)), "ORCL");
}

TEST_F(PortfolioWindow, ClosingAModifiedWindowAsksAndKeepsItOnCancelOrAFailedSave)
{
    // Static, because the fake save function captures nothing and can reach no ordinary locals.
    // Statics outlive a run of the test, so the count is set to zero at the start.
    static int saves;
    static OSStatus saveResult;
    static std::string cancelLabel;
    saves = 0;
    gPortfolioServices.saveTickerWindow = [](WindowRef, ConstStr255Param label) -> OSStatus {
        ++saves;
        // The label is a Pascal string: byte 0 holds the length and the text starts at byte 1. A
        // null label is recorded as \"(none)\", which an ordinary close is expected to pass.
        cancelLabel = label ? std::string(reinterpret_cast<const char*>(label) + 1, label[0]) : "(none)";
        return saveResult;
    };
    std::vector<SaveChangesAction> answers;
    // Each question uses up the first answer, so a step has to supply one before every close that
    // asks.
    SetAskSaveChangesHook([&answers](const std::string&, bool quitting) {
        EXPECT_FALSE(quitting);
        SaveChangesAction answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });

    WindowRef window = NewWindowWith({"AAPL"});
    ASSERT_TRUE(IsWindowModified(window));
    answers = {SaveChangesAction::Cancel};
    // The request counts as handled even when the user cancels. Whether the window closed can be
    // learned only from the window reference, not from this status.
    EXPECT_EQ(SendWindowCloseRequest(window), noErr);
    EXPECT_TRUE(IsValidWindowRef(window));

    // Save, then the save dialog cancelled: still open.
    saveResult = userCanceledErr;
    answers = {SaveChangesAction::Save};
    SendWindowCloseRequest(window);
    EXPECT_TRUE(IsValidWindowRef(window));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(cancelLabel, "(none)");
    // The row's symbol is still registered after the cancelled closes, which gives the same check
    // after the real close its meaning.
    ASSERT_NE(GetTickerFromSymbol("AAPL"), nullptr);

    // Don't Save closes without writing, and the row's symbol goes.
    answers = {SaveChangesAction::DontSave};
    SendWindowCloseRequest(window);
    EXPECT_FALSE(IsValidWindowRef(window));
    EXPECT_EQ(saves, 1);
    // No other window lists AAPL, so closing this one removes the last use of the symbol and the
    // lookup finds nothing.
    EXPECT_EQ(GetTickerFromSymbol("AAPL"), nullptr);

    // While quitting: no question, a save whose cancel button is "Don't
    // Save", and the window closes whatever it returned.
    WindowRef quitting = NewWindowWith({"IBM"});
    // saveResult is still userCanceledErr from the earlier step, so this shows that a cancelled
    // save does not hold a window open while quitting. A write error does hold it, as the next
    // test shows. No answer is left either, so a question would go wrong.
    g.flags |= kQuittingFlag;
    SendWindowCloseRequest(quitting);
    EXPECT_FALSE(IsValidWindowRef(quitting));
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(cancelLabel, "Don't Save");
}

TEST_F(PortfolioWindow, AFailedSaveSaysSoAndKeepsTheWindowAndItsChangesAlsoWhileQuitting)
{
    static OSStatus saveResult;
    gPortfolioServices.saveTickerWindow = [](WindowRef, ConstStr255Param) -> OSStatus { return saveResult; };
    std::vector<std::string> alerts;
    SetAlertHook([&alerts](const std::string& message, const std::string&) { alerts.push_back(message); });
    SetAskSaveChangesHook([](const std::string&, bool) { return SaveChangesAction::Save; });

    WindowRef window = NewWindowWith({"AAPL"});
    SetWindowTitle(window, "Mine");
    saveResult = ioErr;  // a full disk, a folder that went away
    // The command returns noErr although the save failed, because it was handled. The failure
    // shows in the alert, which names the window by its title, and in the modified mark that
    // stays.
    EXPECT_EQ(Command(window, 'save'), noErr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("\"Mine\""), std::string::npos) << alerts[0];
    EXPECT_TRUE(IsWindowModified(window));

    // Closing and quitting keep a window whose changes could not be written.
    SendWindowCloseRequest(window);
    EXPECT_TRUE(IsValidWindowRef(window));
    g.flags |= kQuittingFlag;
    SendWindowCloseRequest(window);
    EXPECT_TRUE(IsValidWindowRef(window));
    // One alert for the save command, one for the ordinary close and one for the close while
    // quitting: three failed saves in all.
    EXPECT_EQ(alerts.size(), 3u);
    ASSERT_NE(GetTickerFromSymbol("AAPL"), nullptr);

    // The save dialog's "Don't Save" while quitting still closes, silently.
    saveResult = userCanceledErr;
    // The same window with the same flag now closes, since only the status differs:
    // userCanceledErr is a choice of the user and ioErr a failure. The count of alerts stays at
    // three.
    SendWindowCloseRequest(window);
    EXPECT_FALSE(IsValidWindowRef(window));
    EXPECT_EQ(alerts.size(), 3u);
    SetAlertHook({});
}

TEST_F(PortfolioWindow, ContextualMenuItemsOpenTheirWindowsForTheFocusSymbol)
{
    gOptionWindows.newMaxPainWindow = [](const char* symbol) -> WindowRef {
        Record(std::string("pain ") + symbol);
        return nullptr;
    };
    // The price is recorded as a whole number. No quote has arrived in this test, so the expected
    // record ends in 0.
    gOptionWindows.newOptionTableListView = [](char* symbol, float price) {
        Record(std::string("table ") + symbol + " " + std::to_string(int(price)));
    };
    // Index and record are both noted, so the expected \"alert MSFT -1\" also says that no
    // existing record was handed over.
    gMarketWindows.displayCreateEditAlertSheetWindow = [](void* record, short index, const char* symbol) {
        Record(std::string("alert ") + symbol + " " + std::to_string(index) + (record ? " record" : ""));
    };
    gMarketWindows.newGetInfoWindow = [](const char* symbol, const Rect* bounds) {
        Record(std::string("info ") + symbol + (bounds ? " bounds" : ""));
    };
    gMarketWindows.newLevel2Window = [](const char* symbol) { Record(std::string("level2 ") + symbol); };
    gMarketWindows.showEarningsCalendarWindow = [](const char* symbol) { Record(std::string("earnings ") + symbol); };
    gPortfolioServices.markSymbols = [](TickerWindowStruct*) { Record("mark"); };
    gPortfolioServices.displayEditPortfolioEntryDrawer = [](TickerWindowStruct*, UInt32 id) {
        Record("editor " + std::to_string(id));
    };

    WindowRef window = NewWindowWith({"AAPL", "MSFT"});
    TickerWindowStruct* tw = TW(window);
    ASSERT_EQ(SetListViewSelection(tw->browser, {RowOf(window, "MSFT")}), noErr);
    // The handler takes positions in the menu, not command codes. Thirteen positions leave eight
    // records here. The editor again gets 0, although MSFT is selected.
    for (short item : {3, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18})
        HandleTickerWindowContextualMenuItem(tw, item);
    EXPECT_EQ(sCalls, (std::vector<std::string>{"editor 0", "alert MSFT -1", "level2 MSFT", "pain MSFT",
                                                "table MSFT 0", "earnings MSFT", "info MSFT", "mark"}));

    // The menu itself comes from the interface file, items numbered with
    // their separators.
    MenuRef menu = nullptr;
    ASSERT_EQ(CreateMenuFromNib("Larkspire", "TWContextualMenu", &menu), noErr);
    // Separators count, so position 12 carries 'cm12' and position 18 'cm18'. Adding or removing a
    // separator in the menu would shift the positions that HandleTickerWindowContextualMenuItem
    // receives.
    EXPECT_EQ(CountMenuItems(menu), 18);
    EXPECT_EQ(GetMenuItemCommandID(menu, 12), FourCC('cm12'));
    EXPECT_EQ(GetMenuItemCommandID(menu, 18), FourCC('cm18'));
    DisposeMenu(menu);
}

TEST_F(PortfolioWindow, ChartCommandsChartTheSelectedRows)
{
    gMarketWindows.openIntradayChart = [](ModuleRec* module, const char* symbol, OSType pluginID) {
        // The plug-in identifier is passed twice, inside the module record and by itself; the two
        // have to agree.
        EXPECT_EQ(module->pluginID, pluginID);
        Record(std::string("intraday ") + symbol);
    };
    gMarketWindows.openEndOfDayChart = [](ModuleRec*, const char* symbol, OSType) {
        Record(std::string("daily ") + symbol);
    };
    // Only its address matters. The fake returns it as the new chart, and each added symbol must
    // come with that same pointer, which shows that the handler keeps the result and passes it on.
    static int chartToken;
    gMarketWindows.openMultipleChart = [](ModuleRec*, const char* symbol, OSType, Boolean endOfDay) -> void* {
        Record(std::string(endOfDay ? "multi-daily " : "multi ") + symbol);
        return &chartToken;
    };
    gMarketWindows.addQuoteToMultipleChart = [](void* chart, const char* symbol) {
        EXPECT_EQ(chart, &chartToken);
        Record(std::string("+") + symbol);
    };
    WindowRef window = NewWindowWith({"AAPL", "MSFT", "IBM"});
    TickerWindowStruct* tw = TW(window);

    // The command is taken even with nothing to chart, so the status is noErr and the empty list
    // of calls is the real check.
    EXPECT_EQ(Command(window, 'Graf'), noErr);  // no selection: nothing
    EXPECT_TRUE(sCalls.empty());

    ASSERT_EQ(SetListViewSelection(tw->browser, {RowOf(window, "IBM")}), noErr);
    EXPECT_EQ(Command(window, 'Graf'), noErr);
    EXPECT_EQ(Command(window, 'EoDG'), noErr);
    EXPECT_EQ(sCalls, (std::vector<std::string>{"intraday IBM", "daily IBM"}));

    sCalls.clear();
    ASSERT_EQ(SetListViewSelection(tw->browser, {RowOf(window, "AAPL"), RowOf(window, "MSFT"), RowOf(window, "IBM")}),
              noErr);
    const std::vector<uint32_t> order = GetListViewSelection(tw->browser);
    std::vector<std::string> expected;
    // The first selected row opens the chart and the others are added to it. With the order AAPL,
    // MSFT, IBM the records are \"multi AAPL\", \"+MSFT\", \"+IBM\". The word \"multi\" without
    // \"-daily\" also shows that the end-of-day flag is false.
    for (size_t i = 0; i < order.size(); ++i)
        expected.push_back((i ? "+" : "multi ") + std::string(GetTickerFromUniqueID(tw, order[i])->symbol));
    EXPECT_EQ(Command(window, 'Graf'), noErr);
    EXPECT_EQ(sCalls, expected);
}

TEST_F(PortfolioWindow, SymbolPagesEncodeTheSymbol)
{
    const struct {
        SymbolPage page;
        const char* symbol;
        const char* tail;
    } table[] = {
        {SymbolPage::OptionChain, "^DJI", "/q/os?s=%5EDJI"},
        {SymbolPage::DetailedQuote, "IBM", "/q?d=t&s=IBM"},
        {SymbolPage::MessageBoard, "IBM", "/?action=q&board=IBM"},
        {SymbolPage::StockDetails, "BRK.B", "/cgi-bin/details?Symbol=BRK.B"},
        {SymbolPage::Earnings, "IBM", "/stocks.asp?symbol=IBM"},
        {SymbolPage::Chart1Day, "IBM", "html-intchart-rt.asp?symb=IBM&time=1dy&freq=5mi&type=4&ma=2&maval=&uf=8&lf=4&lf2=268435456&lf3=32&x=26&y=4"},
        {SymbolPage::Chart3Months, "IBM", "html-intchart-rt.asp?symb=IBM&time=3mo&freq=1dy&"},
    };
    for (const auto& row : table) {
        const std::string url = SymbolPageURL(row.page, row.symbol);
        // Only the part after the host is compared, so the table does not depend on which server
        // is set. The caret of \"^DJI\" has to be encoded as %5E, while the dot in \"BRK.B\" stays
        // as it is.
        EXPECT_NE(url.find(row.tail), std::string::npos) << url;
        // A backward search that starts at position 0 can match only there, so a result of 0 means
        // the address begins with that text.
        EXPECT_EQ(url.rfind("http", 0), 0u) << url;
    }
    // Texts that would change the address are never put into one.
    EXPECT_EQ(SymbolPageURL(SymbolPage::MessageBoard, "A&B=C D"), "");
    EXPECT_EQ(SymbolPageURL(SymbolPage::MessageBoard, ""), "");
    EXPECT_EQ(SymbolPageURL(SymbolPage::MessageBoard, nullptr), "");

    // Each page's host is a setting of the quote servers' form.
    const struct {
        SymbolPage page;
        const char* key;
    } hosts[] = {
        {SymbolPage::OptionChain, "QuotePageServer_OptionChain"},
        {SymbolPage::DetailedQuote, "QuotePageServer_DetailedQuote"},
        {SymbolPage::MessageBoard, "QuotePageServer_MessageBoard"},
        {SymbolPage::StockDetails, "QuotePageServer_StockDetails"},
        {SymbolPage::Earnings, "QuotePageServer_Earnings"},
    };
    for (const auto& h : hosts) {
        SCOPED_TRACE(h.key);
        // The address without the setting is kept, because a bad value must lead back to exactly
        // this one.
        const std::string before = SymbolPageURL(h.page, "IBM");
        toolbox::SetAppValue(h.key, toolbox::PlistValue("https://pages.example.net:8443"));
        // The slash at the end of the expected start shows that the page's path follows directly
        // after the port, so scheme, host and port are all taken from the setting.
        EXPECT_EQ(SymbolPageURL(h.page, "IBM").rfind("https://pages.example.net:8443/", 0), 0u);
        toolbox::SetAppValue(h.key, toolbox::PlistValue("javascript:alert(1)"));
        EXPECT_EQ(SymbolPageURL(h.page, "IBM"), before) << "a value that is no server is ignored";
        // Removes the key again. Application values are shared by the whole process and TearDown
        // does not reset them, so a leftover server would change the addresses seen by other
        // tests.
        toolbox::SetAppValue(h.key, std::nullopt);
    }
}

TEST_F(PortfolioWindow, ExportWritesTheTabTitlesAndRowsInListOrder)
{
    gPortfolioServices.getFormattedTickerCString = [](TickerWindowStruct*, TickerRec* ticker, UInt32, OSType property,
                                                      char* text) {
        // Each cell's text names its symbol and column, as in \"IBM:Pric\", so a cell written in
        // the wrong place would show. The two drawn columns have no text, which lets the test
        // check how empty cells are written.
        if (property == 'TBar' || property == 'TGrf')
            text[0] = 0;
        else
            std::snprintf(text, 256, "%s:%s", ticker->symbol, FourCCToString(property).c_str());
    };
    const fs::path folder = fs::path(std::getenv("HOME")) / "exports";
    fs::create_directories(folder);
    SetSaveDialogHook([&folder](const SaveDialogOptions& options) {
        EXPECT_EQ(options.defaultName, "Exported Portfolio.txt");
        SaveDialogReply reply;
        // Has to be set, because a default reply counts as cancelled; the cancel step further down
        // relies on that.
        reply.cancelled = false;
        reply.folder = folder.string();
        // Given without an extension, while the file looked for afterwards is \"Mine.txt\". The
        // export adds the extension to the chosen name.
        reply.name = "Mine";
        return reply;
    });
    WindowRef window = NewWindowWith({"AAPL", "IBM"});
    ASSERT_EQ(FrontNonFloatingWindow(), window);
    // The stream is a temporary, so the file is written and closed when this statement ends,
    // before the export starts.
    std::ofstream(folder / "Mine.txt") << "an older export that is longer than the new one will be, by far, "
                                          "so that a file that was not replaced whole would show it\n";

    EXPECT_EQ(Command(window, 'Expt'), noErr);
    const std::string text = ReadFile(folder / "Mine.txt");
    std::vector<std::string> rows;
    std::string rowLines;
    // The expected rows follow the list's own order, which need not be the order in which the
    // symbols were added.
    for (uint32_t id : GetListViewItems(TW(window)->browser)) {
        const std::string s = GetTickerFromUniqueID(TW(window), id)->symbol;
        // The three tabs after the volume enclose the empty TickerBar and Graph cells. Leaving the
        // empty cells out would move Time under the wrong title.
        rowLines += s + ":Smbl\t" + s + ":D%Ch\t" + s + ":Pric\t" + s + ":DayC\t" + s + ":DayL\t" + s + ":DayH\t" +
                    s + ":Vol \t\t\t" + s + ":Time\n";
    }
    EXPECT_EQ(text, "Portfolio Tab: Portfolio\n"
                    "Symbol\tDay % Change\tPrice\tDay Change\tDay Low\tDay High\tVolume\tTickerBar\tGraph\tTime\n" +
                        rowLines);
    EXPECT_FALSE(fs::exists(folder / "Mine.txt.partial"));

    // Cancelled: its status, nothing written. In a folder that cannot be
    // written: its error, and the old file stays whole.
    std::vector<std::string> alerts;
    SetAlertHook([&alerts](const std::string& message, const std::string&) { alerts.push_back(message); });
    SetSaveDialogHook([](const SaveDialogOptions&) { return SaveDialogReply{}; });
    EXPECT_EQ(Command(window, 'Expt'), userCanceledErr);
    EXPECT_TRUE(alerts.empty());
    // Called directly, the export reports a missing folder through its status. It raises no alert,
    // as the count after the next step shows.
    EXPECT_EQ(ExportTickerWindowToPath(window, (folder / "missing" / "x.txt").string()), fnfErr);
    EXPECT_EQ(ReadFile(folder / "Mine.txt"), text);
    // Chosen in the dialog, a file that cannot be written says so.
    SetSaveDialogHook([&folder](const SaveDialogOptions&) {
        SaveDialogReply reply;
        reply.cancelled = false;
        reply.folder = (folder / "missing").string();
        reply.name = "x.txt";
        return reply;
    });
    EXPECT_NE(Command(window, 'Expt'), noErr);
    // Exactly one alert in all: none for the cancelled dialog, none for the direct call and one
    // for the command whose file could not be written.
    EXPECT_EQ(alerts.size(), 1u);
    SetAlertHook({});

    // Only a portfolio window in front is exported.
    WindowRef other = nullptr;
    // A plain window without a ticker structure comes to the front. The commands are still sent to
    // the portfolio's own handlers, which pass them on because their window is no longer the front
    // one.
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, Rect{50, 50, 250, 350}, &other), noErr);
    ShowWindow(other);
    SelectWindow(other);
    EXPECT_EQ(Command(window, 'Expt'), eventNotHandledErr);
    EXPECT_EQ(Command(window, 'save'), eventNotHandledErr);
}

// ---- Rows that follow the fixture quote service --------------------------------

namespace {

// A time on one fixed day, so the results do not depend on when the tests run.
UInt32 MarketTime(short hour, short minute)
{
    DateTimeRec d{2007, 3, 15, hour, minute, 0, 0};
    return DateToSeconds(&d);
}

// Starts from the fixture's quote for this price and time, then gives name, change and volume
// fixed values. The live test counts on the volume of 1234567.
testsupport::FixtureQuote FixtureQuoteOf(const std::string& symbol, double last, UInt32 time)
{
    testsupport::FixtureQuote q = testsupport::FixtureQuoteAround(symbol, last, time);
    q.name = symbol + " INC";
    q.change = 1.5;
    q.volume = 1234567;
    return q;
}

}  // namespace

// The cell shows the size of the change and its colour the direction; the
// text file has no colour, so a fall keeps its minus there.
TEST_F(PortfolioWindow, TheExportKeepsTheMinusOfADayFall)
{
    // Puts the real cell functions into the service table, so texts come from the program's own
    // formatting and not from a fake. TearDown restores the table.
    InstallPortfolioCellServices();
    WindowRef window = NewWindowWith({"IBM", "GE", "MSFT"});
    TickerWindowStruct* tw = TW(window);
    // The percentage is taken against the previous price, which is price minus change. For IBM
    // that is 48.50 + 1.50 = 50.00, and -1.50 / 50.00 is -3 %; for GE it is 30.00, and 0.60 /
    // 30.00 is 2 %.
    const struct {
        const char* symbol;
        float price, change;
    } quotes[] = {{"IBM", 48.50f, -1.50f}, {"GE", 30.60f, 0.60f}};
    for (const auto& q : quotes) {
        TickerRec* ticker = GetTickerFromUniqueID(tw, RowOf(window, q.symbol));
        ASSERT_NE(ticker, nullptr);
        // Written straight into the newest tick of the symbol's ring, so no service or timer takes
        // part. MSFT gets no values and stands for a row without a quote, exported as \"N/A\".
        ticker->ticks[ticker->newestTick].price = q.price;
        ticker->ticks[ticker->newestTick].dayChange = q.change;
    }
    char text[256] = {};
    GetFormattedTickerCString(tw, GetTickerFromUniqueID(tw, RowOf(window, "IBM")), RowOf(window, "IBM"), 'D%Ch', text);
    EXPECT_STREQ(text, "3.00 %") << "on screen: the size";
    const fs::path exported = fs::path(std::getenv("HOME")) / "signs.txt";
    ASSERT_EQ(ExportTickerWindowToPath(window, exported.string()), noErr);
    const std::string written = ReadFile(exported);
    // The tabs belong to the searched text: the percentage is the second column, so it has to
    // follow the symbol directly and fill its cell alone.
    EXPECT_NE(written.find("IBM\t-3.00 %\t"), std::string::npos) << written;
    EXPECT_NE(written.find("GE\t2.00 %\t"), std::string::npos) << written;
    EXPECT_NE(written.find("MSFT\tN/A\t"), std::string::npos) << written;
    SetWindowModified(window, false);
    SendWindowCloseRequest(window);
}

TEST_F(PortfolioWindow, FixtureQuotesUpdateTheRowsCells)
{
    auto service = std::make_unique<testsupport::FixtureQuoteService>();
    ASSERT_TRUE(service->httpServer().isListening());
    // The host has to be in the environment before InitCommunicationLayer runs and before the rows
    // ask for their first quotes.
    setenv("VANTREL_QUOTE_HOST", service->server().c_str(), 1);
    const UInt32 savedNow = g.now;
    g.now = MarketTime(10, 30);
    g.quitFlag = 0;
    // The source returns a constant, so real time cannot enter through it. The test moves the
    // market time on by changing g.now itself.
    SetClockSource([] { return UInt32(3000000000u); });
    // Shortens the timers to a fiftieth. The refresh of 60 seconds then takes about 1.2, which
    // keeps the waits below short.
    SetTimerTimeScale(0.02);
    g.prefs.refreshSeconds = 60;
    // Tick logs left by an earlier run are removed, so the prices awaited below can come only from
    // the fixture service.
    for (const char* s : {"IBM", "GE"}) {
        std::string path;
        if (GetTickLogPath(s, &path) == noErr)
            std::remove(path.c_str());
    }
    service->SetQuote(FixtureQuoteOf("IBM", 101.25, MarketTime(10, 29)));
    service->SetQuote(FixtureQuoteOf("GE", 30.50, MarketTime(10, 29)));
    ASSERT_EQ(InitCommunicationLayer(), noErr);

    // The cells as the list draws them, and the engine's row notification.
    auto savedRowUpdate = gEngineServices.updateTickerListRow;
    // TearDown restores the portfolio table but not gEngineServices, which is why the engine's row
    // function was copied first and is put back at the end.
    InstallPortfolioCellServices();
    g.prefs.priceDecimals = 2;

    WindowRef window = NewWindowWith({"IBM", "GE"});
    TickerWindowStruct* tw = TW(window);
    TickerRec* ibm = GetTickerFromUniqueID(tw, RowOf(window, "IBM"));
    ASSERT_NE(ibm, nullptr);
    // The ticks form a ring and newestTick is the index of the latest one. It is read anew on each
    // call, as the index can move when a new minute begins.
    auto newestPrice = [](const TickerRec* t) { return t->ticks[t->newestTick].price; };
    // Keeps events running until the price arrives, and fails if it does not within the limit.
    // Prices are floats, so they are compared with a small tolerance.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return std::fabs(newestPrice(ibm) - 101.25f) < 0.001f; }, 10000));

    // The next minute's quote moves the row on.
    service->Quote("IBM")->time = MarketTime(10, 30);
    service->Quote("IBM")->lastPrice = 102.0;
    service->Quote("IBM")->volume += 1000;
    // The market time goes on to 10:31, so the changed quote, stamped 10:30, lies one minute back
    // just as the first one did.
    g.now += 60;
    EXPECT_TRUE(testsupport::PumpUntil([&] { return std::fabs(newestPrice(ibm) - 102.0f) < 0.001f; }, 10000));
    const UInt32 row = RowOf(window, "IBM");
    char text[256] = {};
    GetFormattedTickerCString(tw, ibm, row, 'Pric', text);
    EXPECT_STREQ(text, "102.00");
    GetFormattedTickerCString(tw, ibm, row, 'Vol ', text);
    // 1234567 + 1000 = 1235567, shown with a space between groups of three digits.
    EXPECT_STREQ(text, "1 235 567");
    // The export writes what the cells show.
    const fs::path exported = fs::path(std::getenv("HOME")) / "live.txt";
    ASSERT_EQ(ExportTickerWindowToPath(window, exported.string()), noErr);
    EXPECT_NE(ReadFile(exported).find("IBM\t"), std::string::npos);
    EXPECT_NE(ReadFile(exported).find("\t102.00\t"), std::string::npos) << ReadFile(exported);

    gEngineServices.updateTickerListRow = savedRowUpdate;
    SetWindowModified(window, false);
    // The window closes before the communication layer is taken down, so its rows are unregistered
    // while the layer still exists. Host, clock, timer scale and g.now then go back, since the
    // fixture restores none of them.
    SendWindowCloseRequest(window);
    TearDownCommunicationLayer();
    DisposeAllQuoteRequests();
    SetTimerTimeScale(1.0);
    SetClockSource({});
    g.now = savedNow;
    unsetenv("VANTREL_QUOTE_HOST");
}

// Chart with Alt held starts the charts from their default settings and
// nothing else: a hand-set quote host, the alert entries and the other
// settings stay, in memory and in the file.
TEST_F(PortfolioWindow, ChartWithAltResetsOnlyTheChartSettings)
{
    gMarketWindows.openIntradayChart = [](ModuleRec*, const char* symbol, OSType) {
        Record(std::string("intraday ") + symbol);
    };
    // The real reset function is used here and only the chart window is a fake, so the test sees
    // what the reset does to the stored settings.
    gMarketWindows.resetChartSettings = ResetChartSettings;
    const toolbox::PlistValue host("http://127.0.0.1:9/quotes");
    toolbox::PlistValue::Dictionary alert;
    alert.emplace("Symbol", toolbox::PlistValue("IBM"));
    const toolbox::PlistValue alerts(toolbox::PlistValue::Array{toolbox::PlistValue(alert)});
    toolbox::SetAppValue("QuoteServer_Quotes", host);
    toolbox::SetAppValue("AlertEntries", alerts);
    toolbox::SetAppValue("UserAgent", toolbox::PlistValue("Vantrel test"));
    // Each chart setting gets a value of its own, so finding none afterwards proves that it was
    // removed and not merely never there.
    for (const char* key : {"SQ_RSIPeriod", "SQ_Sampling", "MQ_FrequencyRadio", "EOD_AutoScroll", "AutoScroll",
                            "VolumeMAPeriod", "DrawCandleSticks"})
        toolbox::SetAppValue(key, toolbox::PlistValue(int64_t(7)));
    // Writes the values to the file before the reset. The final checks read the file, so they can
    // then tell a removed key from one that was never stored.
    ASSERT_EQ(toolbox::SynchronizeAppValues(), noErr);

    WindowRef window = NewWindowWith({"IBM"});
    ASSERT_EQ(SetListViewSelection(TW(window)->browser, {RowOf(window, "IBM")}), noErr);
    // Only the Option key reads as held. The simulation is ended right after the command, so
    // nothing later sees the key.
    toolbox::SetSimulatedModifierKeys([](toolbox::ModifierKey key) { return key == toolbox::ModifierKey::Option; });
    EXPECT_EQ(Command(window, 'Graf'), noErr);
    toolbox::SetSimulatedModifierKeys({});
    gMarketWindows.resetChartSettings = nullptr;
    // The reset happens besides the chart, not instead of it: the chart still opens, and only
    // once.
    EXPECT_EQ(sCalls, (std::vector<std::string>{"intraday IBM"}));

    // Without this the next reads could be answered from memory and would say nothing about what
    // the reset left in the file.
    toolbox::DiscardAppValuesCache();  // what the file holds
    EXPECT_EQ(toolbox::CopyAppValue("QuoteServer_Quotes"), std::optional<toolbox::PlistValue>(host));
    EXPECT_EQ(toolbox::CopyAppValue("AlertEntries"), std::optional<toolbox::PlistValue>(alerts));
    EXPECT_TRUE(toolbox::CopyAppValue("UserAgent").has_value());
    for (const char* key : {"SQ_RSIPeriod", "SQ_Sampling", "MQ_FrequencyRadio", "EOD_AutoScroll", "AutoScroll",
                            "VolumeMAPeriod", "DrawCandleSticks"})
        EXPECT_FALSE(toolbox::CopyAppValue(key).has_value()) << key;
}

namespace {

// The cells the list draws, by row id and column.
std::map<std::pair<UInt32, OSType>, int> sDrawnCells;
// Holds the real drawing function while the counting one stands in its place. It has to be set
// before CountingDrawCell is installed, which calls through it without a check.
void (*sDrawCell)(ListViewRef, DrawContext&, const ListDrawInfo&) = nullptr;
void CountingDrawCell(ListViewRef list, DrawContext& context, const ListDrawInfo& cell)
{
    // A cell not seen before starts at zero, so each key present afterwards stands for a cell that
    // was drawn at least once.
    ++sDrawnCells[{cell.item, cell.property}];
    // Passes the call on, so the list is still drawn as usual while the cells are counted.
    sDrawCell(list, context, cell);
}

}  // namespace

// A tick draws again only the cells whose look it changed, the sort
// column's (the row may move) and those drawn from the tick ring; other
// rows of the symbol's not at all.
TEST_F(PortfolioWindow, ATickDrawsAgainOnlyTheCellsItChanged)
{
    InstallPortfolioCellServices();
    g.prefs.priceDecimals = 2;
    WindowRef window = NewWindowWith({"IBM", "GE"});
    TickerWindowStruct* tw = TW(window);
    const UInt32 ibmRow = RowOf(window, "IBM"), geRow = RowOf(window, "GE");
    TickerRec* ibm = GetTickerFromUniqueID(tw, ibmRow);
    ASSERT_NE(ibm, nullptr);
    // The three columns have to be visible, since a hidden one draws nothing and could prove
    // nothing. A column already shown is left alone.
    for (const OSType column : {OSType('Pric'), OSType('Vol '), OSType('TBar')})
        if (!ListViewHasColumn(tw->browser, column))
            AddTickerWindowDataBrowserColumn(tw, GetColumnIndexForProperty(column), true);
    // Lets the drawing caused by the new rows and columns finish, so it is not counted as the work
    // of the first tick.
    testsupport::PumpFor(100);
    sDrawCell = gPortfolioServices.drawCell;
    gPortfolioServices.drawCell = CountingDrawCell;
    const FourCC sortedBy = GetListViewSortProperty(tw->browser);
    // Runs one step: empties the counts, changes the newest tick in place, announces the change as
    // the engine would, and lets the list draw. Returns the columns drawn in IBM's row, without
    // the sort column and the two ring columns, which may be drawn each time.
    auto drawnAfter = [&](auto change) {
        sDrawnCells.clear();
        change(ibm->ticks[ibm->newestTick]);
        UpdateTickerListRow(ibm, 0);
        testsupport::PumpFor(50);
        std::vector<OSType> drawn;
        for (const auto& [cell, count] : sDrawnCells) {
            EXPECT_NE(cell.first, geRow) << "another symbol's row";
            if (cell.first == ibmRow && cell.second != sortedBy && cell.second != 'TBar' && cell.second != 'TGrf')
                drawn.push_back(cell.second);
        }
        // The bar column is left out of the result above but must still be drawn after each
        // announcement, even when no value changed.
        EXPECT_GT(sDrawnCells[std::make_pair(ibmRow, OSType('TBar'))], 0) << "drawn from the ring";
        return drawn;
    };
    // Only the volume cell is expected, as no other column left in the result shows the volume.
    // The step after it changes nothing and must draw none of them.
    EXPECT_EQ(drawnAfter([](GenericTickRec& t) { t.volume += 1000; }), std::vector<OSType>{'Vol '});
    EXPECT_EQ(drawnAfter([](GenericTickRec&) {}), std::vector<OSType>{});
    // A new price may alter further cells computed from it, such as the changes for the day. So
    // the test asks only that the price is drawn and the volume is not.
    const auto priced = drawnAfter([](GenericTickRec& t) { t.price += 1; });
    EXPECT_NE(std::find(priced.begin(), priced.end(), OSType('Pric')), priced.end());
    EXPECT_EQ(std::find(priced.begin(), priced.end(), OSType('Vol ')), priced.end());
    // The real function is back before TearDown closes the window, so the last drawing no longer
    // goes through the counter.
    gPortfolioServices.drawCell = sDrawCell;
}
