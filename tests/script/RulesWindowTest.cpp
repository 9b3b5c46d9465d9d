// The rules window on temporary folder pairs: the stored frame, the check
// box of a row, the delete keys, the 64-row limit, the dates of a run, the
// running sheet's Cancel and close, and a back-test end to end over a real
// temporary tick log through the engine's history feed.
#include "ScriptTestSupport.h"

#include "engine/HistoryFeeds.h"
#include "engine/MarketClock.h"
#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "script/GraphWindow.h"
#include "script/PaperTrading.h"
#include "script/RTLBuiltins.h"
#include "script/ResultList.h"
#include "script/RulesWindow.h"
#include "script/ScriptEditor.h"
#include "script/ScriptModules.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/ListView.h"
#include "toolbox/Preferences.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace toolbox;

namespace {

constexpr UInt32 kToday = 3255897600u;  // Monday 5 March 2007, midnight
// Three days back over the weekend, so a run from here to kToday takes in two trading days. Both
// constants are midnights and divide evenly by 86400, which the date checks rely on.
constexpr UInt32 kFriday = kToday - 3 * 86400;

// Kept outside the fixture because RecordRegistration is a plain function and has no fixture to
// write to. SetUp empties it for each test.
std::vector<std::string> gRegistered;
// Takes the place of the real registration and writes down one line for each symbol, as in
// "Dated:IBM start-end". It reports success but starts no feed, so a run begun with it stays in
// progress until the test ends it.
OSStatus RecordRegistration(ModuleRec* module, TickerEntryRec* entries, short count, UInt32 start, UInt32 end)
{
    for (short i = 0; i < count; ++i)
        gRegistered.push_back(std::string(module->name) + ":" + entries[i].symbol + " " + std::to_string(start) + "-" +
                              std::to_string(end));
    return noErr;
}

// Adds the script windows to the engine fixture. The base is set up first and torn down last, so
// the engine is there for as long as any window or replay can use it.
class RulesWindow : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        testsupport::EnsureApplication();
        InstallHistoryServices();
        InstallScriptModules();
        InstallScriptWindows();
        InitializeRealTimeLanguage();
        g.mainNib = "Larkspire";
        g.vacationCount = 0;
        ForgetRememberedOpenDay();
        // Eleven in the morning, later than the ticks from 9:30 to 9:49 that one test logs for
        // today, so those ticks lie in the past.
        g.now = kToday + 11 * 3600;
        g.prefs.syncHistoricalIntraday = 0;
        // The script folders are moved under a directory that is wiped for each test. Otherwise
        // scripts left by an earlier test, or the user's own, would turn up as rows.
        const std::string home = std::string(std::getenv("HOME")) + "/RulesWindow";
        fs::remove_all(home);
        setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
        // Closing a rules window stores its frame, so the frame of the previous test is forgotten
        // here and a new window opens at its default place.
        SetAppValue(kRulesWindowRectKey, std::nullopt);
        gRegistered.clear();
    }
    void TearDown() override
    {
        // Rules windows are closed by request so that their own close handling runs. The second
        // loop asks for the windows afresh, because these closes have changed the set, and
        // disposes of whatever is left.
        for (WindowRef w : WindowsInOrder())
            if (GetWindowType(w) == kRulesWindowType)
                SendWindowCloseRequest(w);
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
        // Replay threads may still be finishing after their windows have gone. They are given up
        // to ten seconds to end before the engine underneath is taken down.
        testsupport::PumpUntil([] { return g.threadCount == 0; }, 10000);
        testsupport::FlushDeferredDeletes();
        // Several tests put RecordRegistration in this table, which outlives the fixture. Without
        // the real functions back in place, the next test's scripts would never receive a tick.
        gScriptModuleServices.registerMultipleTickers = RegisterMultipleTickers;
        gScriptModuleServices.registerMultipleEndOfDayTickers = RegisterMultipleEndOfDayTickers;
        EngineTest::TearDown();
    }
    // Uses EXPECT because an ASSERT can only stand in a function that returns nothing. The folder
    // has to exist after the call, since Write opens a file in it and a stream creates no
    // directories.
    static fs::path Folder(short selector)
    {
        char path[kAppFolderPathSize];
        EXPECT_EQ(GetSpecialAppFolderPath(path, 0, selector), noErr);
        return path;
    }
    // The stream is a temporary, so the file is closed and complete when the statement ends and a
    // window opened next sees all of it. The default text is a small script that compiles.
    static void Write(short selector, const std::string& name, const std::string& text = "x = 1;")
    {
        std::ofstream(Folder(selector) / name) << text;
    }
    static WindowRef Window()
    {
        WindowRef w = nullptr;
        GetWindowOfType(kRulesWindowType, &w, nullptr);
        return w;
    }
    // The record belongs to the open window, so a test may keep this pointer only as long as it
    // does not close that window.
    static RTLMainWindowInfoStruct* Info() { return static_cast<RTLMainWindowInfoStruct*>(GetWindowStorage(Window())); }
    static ListViewRef List() { return GetListViewByID(Window(), {'Brow', 0}); }
    // The rows in display order: "+name 0.50" for an active script.
    static std::vector<std::string> Rows()
    {
        // The check box has no text to read, so its state comes from the data callback, while the
        // name and the confidence are read as shown in their cells.
        std::vector<std::string> rows;
        for (uint32_t item : GetListViewItems(List())) {
            ListCellData check;
            RulesWindowDataCallback(List(), item, 'Chek', check);
            rows.push_back((check.value ? "+" : "-") +
                           GetListViewCellText(List(), item, 'Name') + " " + GetListViewCellText(List(), item, 'Conf'));
        }
        return rows;
    }
    // Items count from 1, which leaves 0 free to mean that no row has the name. Numbers change
    // whenever the list is rebuilt, so look an item up again after a toggle, a delete or a save.
    static uint32_t ItemNamed(const std::string& name)
    {
        for (uint32_t item : GetListViewItems(List()))
            if (GetListViewCellText(List(), item, 'Name') == name)
                return item;
        return 0;
    }
    // Sends the key straight to the window's event target, so the test needs neither keyboard
    // focus nor a real key press.
    static OSStatus Key(char key, uint32_t modifiers)
    {
        Event e(kEventClassKeyboard, kEventRawKeyDown);
        e.Set(kEventParamKeyMacCharCodes, typeChar, key);
        e.Set(kEventParamKeyModifiers, typeUInt32, modifiers);
        return SendEventToEventTarget(e, GetWindowEventTarget(Window()));
    }
    // The window is a parameter because commands go to two places: the run command to the rules
    // window and Cancel to its sheet.
    static OSStatus Command(WindowRef window, FourCC command)
    {
        Event e = MakeCommandEvent(command);
        return SendEventToEventTarget(e, GetWindowEventTarget(window));
    }
};

TEST_F(RulesWindow, TheStoredFrameGivesTheSizeAlwaysAndThePlaceOnlyWellInside)
{
    // The tops stand on both sides of the limit: 20 is too close to the edge and 21 is just far
    // enough. 3000 is off the screen at the other end, so there too only the size is kept.
    struct Case {
        int16_t top;
        bool moved;
    } const cases[] = {{20, false}, {3000, false}, {21, true}, {150, true}};
    for (const Case& c : cases) {
        const Rect stored{c.top, 140, int16_t(c.top + 433), 140 + 644};
        // Packs four 16-bit fields with the top in the highest bits. The frame 21, 140, 454, 784
        // becomes 0x0015008C01C60310. The casts to uint16_t matter for negative coordinates, whose
        // sign bits would otherwise spread over the fields above.
        const int64_t packed = (int64_t(uint16_t(stored.top)) << 48) | (int64_t(uint16_t(stored.left)) << 32) |
                               (int64_t(uint16_t(stored.bottom)) << 16) | int64_t(uint16_t(stored.right));
        // Stored before the window is displayed, because the frame is applied as the window opens.
        SetAppValue(kRulesWindowRectKey, PlistValue(packed));
        DisplayRulesWindow();
        const Rect shown = GetWindowBounds(Window());
        EXPECT_EQ(shown.width(), 644) << c.top;
        EXPECT_EQ(shown.height(), 433) << c.top;
        EXPECT_EQ(shown.top == c.top, c.moved) << c.top;
        // Closing stores the frame again.
        const WeakWindowRef weak(Window());
        SendWindowCloseRequest(Window());
        EXPECT_FALSE(weak);
        const Rect again = [] {
            // Undoes the packing: each shift brings one field down, and the cast to int16_t drops
            // the bits above it and restores the sign.
            const int64_t v = *CopyAppValue(kRulesWindowRectKey)->asInteger();
            return Rect{int16_t(v >> 48), int16_t(v >> 32), int16_t(v >> 16), int16_t(v)};
        }();
        EXPECT_EQ(again.width(), 644);
        // Compared with the frame as shown and not as stored, since for tops 20 and 3000 the two
        // differ and the close must save where the window really was.
        EXPECT_EQ(again, shown);
    }
}

TEST_F(RulesWindow, TheCheckBoxOfTheOnlyInactiveScriptMovesItAmongTheActiveOnes)
{
    for (const char* name : {"Alpha", "Charlie", "Delta", "Echo"})
        Write(kAppFolderScriptsActive, name);
    Write(kAppFolderScriptsInactive, "Bravo");
    DisplayRulesWindow();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"+Alpha 0.50", "-Bravo 0.50", "+Charlie 0.50", "+Delta 0.50",
                                                 "+Echo 0.50"}));
    // Rows stand by name while items are numbered folder by folder. The active scripts take 1 to
    // 4, so Bravo is item 5 although it is shown second.
    ASSERT_EQ(ItemNamed("Bravo"), 5u) << "the inactive folder is numbered after the active one";
    SetConfidence(1, 0.75f);
    EXPECT_EQ(GetListViewCellText(List(), 1, 'Conf'), "0.75");
    // The toggle moves the script's file from one folder to the other and rebuilds the list, so
    // Bravo changes its item number at once.
    ASSERT_EQ(ToggleListViewCheckBox(List(), 5, 'Chek'), noErr);
    EXPECT_TRUE(fs::exists(Folder(kAppFolderScriptsActive) / "Bravo"));
    EXPECT_EQ(ItemNamed("Bravo"), 2u) << "its place among the active scripts in listing order";
    // Alpha is back at 0.50: the confidence of 0.75 set above does not survive the rebuild.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"+Alpha 0.50", "+Bravo 0.50", "+Charlie 0.50", "+Delta 0.50",
                                                 "+Echo 0.50"}));
    // Sorted by activity and by confidence.
    ToggleListViewCheckBox(List(), 4, 'Chek');
    // Item 4 was Delta after the renumbering, and it has just been switched off. Sorting by the
    // check box puts active scripts first, so Delta ends up last.
    SetListViewSortProperty(List(), 'Chek');
    EXPECT_EQ(Rows().back(), "-Delta 0.50");
    // Delta has moved behind the active scripts, but Charlie is still item 3. It is now the only
    // row above 0.50, and this column shows the highest confidence first.
    SetConfidence(3, 0.9f);
    SetListViewSortProperty(List(), 'Conf');
    SortListView(List());
    EXPECT_EQ(Rows().front(), "+Charlie 0.90");
}

TEST_F(RulesWindow, TheDeleteKeys)
{
    for (const char* name : {"Keep", "Lose", "Stay"})
        Write(kAppFolderScriptsActive, name);
    // A companion file of Lose with a hidden name. It gets no row, so the list still counts three,
    // but it must disappear together with its script.
    std::ofstream(Folder(kAppFolderScriptsActive) / "._Lose") << "frame";
    DisplayRulesWindow();
    Key(127, cmdKey);  // no selection: nothing happens
    EXPECT_EQ(Rows().size(), 3u);
    SetListViewSelection(List(), {ItemNamed("Lose")});
    // The three presses that must do nothing: delete without a modifier, backspace with Shift, and
    // backspace with Shift added to the right key. The row is selected all the while, so only the
    // modifiers stop them.
    Key(127, 0);
    Key(8, shiftKey);
    Key(8, cmdKey | shiftKey);
    EXPECT_EQ(Rows().size(), 3u) << "only the Ctrl key alone deletes";
    Key(8, cmdKey);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"+Keep 0.50", "+Stay 0.50"}));
    EXPECT_FALSE(fs::exists(Folder(kAppFolderScriptsActive) / "._Lose"));
    // Two at once: both files are found before either goes.
    SetListViewSelection(List(), {1, 2});
    // The list was rebuilt after the first delete, so Keep and Stay are now items 1 and 2. The
    // other delete character is used here, so both codes are seen to work.
    Key(127, cmdKey);
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(fs::is_empty(Folder(kAppFolderScriptsActive)));
}

TEST_F(RulesWindow, AtMost64RowsAndNoRowForHiddenFiles)
{
    // 40 active and 25 inactive scripts make one more than fits. The two-digit names sort in
    // number order, and the active folder is listed first, so S65 is the one left out.
    for (int i = 1; i <= 65; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%02d", i);
        Write(i <= 40 ? kAppFolderScriptsActive : kAppFolderScriptsInactive, name);
    }
    Write(kAppFolderScriptsActive, ".hidden");
    fs::create_directory(Folder(kAppFolderScriptsActive) / "folder");
    DisplayRulesWindow();
    EXPECT_EQ(CountListViewItems(List()), 64);
    EXPECT_EQ(Info()->scriptCount, 64);
    EXPECT_EQ(ItemNamed("S65"), 0u);
    // S64 as item 64 also shows that the hidden file and the subfolder used up no place: either of
    // them would have pushed it past the limit.
    EXPECT_EQ(ItemNamed("S64"), 64u);
}

TEST_F(RulesWindow, AFreshWindowCoversTheLastSevenDaysToFourPM)
{
    // With the recorder in place no ticks arrive, so the run is still going when its dates and its
    // sheet are checked.
    gScriptModuleServices.registerMultipleTickers = RecordRegistration;
    Write(kAppFolderScriptsActive, "Dated", "register(\"IBM\", \"60\");");
    DisplayRulesWindow();
    ControlRef start = nullptr, end = nullptr;
    GetControlByID(Window(), {'Date', 0}, &start);
    GetControlByID(Window(), {'Date', 1}, &end);
    // Divided by 86400 to compare whole days, because the time of day in the controls does not
    // matter here.
    EXPECT_EQ(GetControlDateSeconds(end) / 86400, kToday / 86400);
    EXPECT_EQ(GetControlDateSeconds(start) / 86400, kToday / 86400 - 7);
    // The start is deliberately an hour past midnight and the end exactly at midnight. The run
    // moves the start back to midnight and the end forward to 16:00, which is 57600 seconds into
    // the day.
    SetControlDateSeconds(start, kFriday + 3600);
    SetControlDateSeconds(end, kToday);
    EXPECT_EQ(Command(Window(), 'ok  '), noErr);
    EXPECT_EQ(Info()->startSecs, kFriday);
    EXPECT_EQ(Info()->endSecs, kToday + 57600);
    EXPECT_EQ(gRegistered,
              std::vector<std::string>{"Dated:IBM " + std::to_string(kFriday) + "-" + std::to_string(kToday + 57600)});
    EXPECT_TRUE(IsWindowVisible(Info()->runningSheet)) << "the back-test goes on";
}

TEST_F(RulesWindow, ARunWithNothingToRunHidesTheSheetAtOnce)
{
    // The script is valid but lies in the inactive folder, so the run finds no module to start.
    // The command still reports success.
    Write(kAppFolderScriptsInactive, "Off", "register(\"IBM\", \"60\");");
    DisplayRulesWindow();
    EXPECT_EQ(Command(Window(), 'ok  '), noErr);
    ASSERT_TRUE(Info()->runningSheet);
    EXPECT_FALSE(IsWindowVisible(Info()->runningSheet));
    // A script that does not compile hides it too.
    Write(kAppFolderScriptsActive, "Broken", "x = ;");
    EXPECT_EQ(Command(Window(), 'ok  '), noErr);
    EXPECT_FALSE(IsWindowVisible(Info()->runningSheet));
}

TEST_F(RulesWindow, CancelReleasesEveryModuleStillRunningOnce)
{
    gScriptModuleServices.registerMultipleTickers = RecordRegistration;
    for (const char* name : {"One", "Two", "Three"})
        Write(kAppFolderScriptsActive, name, "register(\"IBM\", \"60\");");
    DisplayRulesWindow();
    EXPECT_EQ(Command(Window(), 'ok  '), noErr);
    RTLMainWindowInfoStruct* info = Info();
    // The ids are copied now because the modules are released during the test, and both the search
    // of the global list and the late event need them afterwards.
    std::vector<OSType> ids;
    for (RTLModuleStruct* m = info->modules; m; m = m->next)
        ids.push_back(m->module->pluginID);
    ASSERT_EQ(ids.size(), 3u);
    // One replay ends: its module goes and the sheet hides; the others run on.
    SendPluginSpecificEvent(nullptr, ids[1], kTerminateEventKind, nullptr);
    EXPECT_FALSE(IsWindowVisible(info->runningSheet));
    int left = 0;
    for (RTLModuleStruct* m = info->modules; m; m = m->next)
        ++left;
    EXPECT_EQ(left, 2);
    // The end of the first module hid the sheet, so it is shown again by hand. Otherwise the check
    // after Cancel would pass without Cancel hiding anything.
    ShowSheetWindow(info->runningSheet, info->window);
    Command(info->runningSheet, 'not!');
    EXPECT_EQ(info->modules, nullptr);
    EXPECT_FALSE(IsWindowVisible(info->runningSheet));
    size_t live = 0;
    // An empty info->modules only shows that the window let go of them. The global list is
    // searched as well, so that a module left running there is noticed.
    for (ModuleRec* m = g.moduleList; m; m = m->next)
        live += std::find(ids.begin(), ids.end(), m->pluginID) != ids.end();
    EXPECT_EQ(live, 0u);
    // A late 'Term' of a released module reaches nothing: the sheet of a
    // run shown again stays.
    ShowSheetWindow(info->runningSheet, info->window);
    SendPluginSpecificEvent(nullptr, ids[0], kTerminateEventKind, nullptr);
    EXPECT_TRUE(IsWindowVisible(info->runningSheet));
    EXPECT_EQ(info->modules, nullptr);
}

// The replay of a run that ends today has no 'Term' to send: once it has
// sent every tick logged so far the run ends all the same, with its results.
TEST_F(RulesWindow, ARunEndingTodayEndsOnceEveryLoggedTickIsReplayed)
{
    // This morning, a tick a minute from the open.
    enginetest::WriteFile(logs + "IBM.log", scripttest::MinuteTickLog(kToday + 34200, 20, 20.0f));
    // Adds one row for each bar it receives, so the row count at the end tells how many bars were
    // replayed.
    Write(kAppFolderScriptsActive, "Today", "register(\"IBM\", \"60\"); AddToList(GetQuoteData('IBM', 'PRICE'));");
    DisplayRulesWindow();
    ControlRef start = nullptr, end = nullptr;
    GetControlByID(Window(), {'Date', 0}, &start);
    GetControlByID(Window(), {'Date', 1}, &end);
    SetControlDateSeconds(start, kFriday);
    SetControlDateSeconds(end, kToday);
    RTLMainWindowInfoStruct* info = Info();
    EXPECT_EQ(Command(Window(), 'ok  '), noErr);
    // The modules are still there when the command returns: the replay needs the event loop, which
    // first turns in the PumpUntil below.
    ASSERT_NE(info->modules, nullptr);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return info->modules == nullptr; }, 5000)) << "the run ended";
    EXPECT_FALSE(IsWindowVisible(info->runningSheet));
    WindowRef listWindow = nullptr;
    GetWindowOfType(kListWindowType, &listWindow, nullptr);
    ASSERT_TRUE(IsValidWindowRef(listWindow));
    auto* list = static_cast<ListWindowInfoStruct*>(GetWindowStorage(listWindow));
    ASSERT_TRUE(list);
    // Twenty ticks a minute apart at 60 seconds a bar. One fewer is accepted, so the test does not
    // depend on whether the newest minute counts as a bar.
    EXPECT_GE(list->count, 19u) << "the bars of this morning";
}

TEST_F(RulesWindow, TheSheetsCloseClosesTheWindowWithoutTouchingTheQuitState)
{
    gScriptModuleServices.registerMultipleTickers = RecordRegistration;
    Write(kAppFolderScriptsActive, "One", "register(\"IBM\", \"60\");");
    DisplayRulesWindow();
    Command(Window(), 'ok  ');
    // Read before the close, since Info() has no window to ask afterwards. The weak reference on
    // the next line serves the same purpose for the rules window.
    WindowRef sheet = Info()->runningSheet;
    const WeakWindowRef weak(Window());
    // Cleared first, so a quitting bit found later can only have been set by the close.
    g.flags = 0;
    SendWindowCloseRequest(sheet);
    EXPECT_FALSE(weak);
    EXPECT_EQ(g.flags & kQuittingFlag, 0u);
    EXPECT_EQ(gRulesWindowInfo, nullptr);
    // The sheet is deleted only when the event loop turns, a little after its window, so the loop
    // runs for a moment before the reference is tested.
    testsupport::PumpFor(20);
    EXPECT_FALSE(IsValidWindowRef(sheet)) << "the sheet goes with its window";
}

TEST_F(RulesWindow, NewAndDoubleClickOpenTheEditor)
{
    Write(kAppFolderScriptsActive, "Opened");
    DisplayRulesWindow();
    EXPECT_EQ(Command(Window(), 'NewS'), noErr);
    EXPECT_TRUE(FindScriptEditorWindow("New VtlScript"));
    // Item 1 is the only script, and the click count of 2 makes this a double-click.
    SimulateListViewClick(List(), 1, 'Name', 2);
    EXPECT_TRUE(FindScriptEditorWindow("Opened"));
    // A save from the editor rebuilds the list.
    WindowRef editor = FindScriptEditorWindow("New VtlScript");
    SetWindowModified(editor, true);
    ASSERT_EQ(SaveScriptEditorScript(editor, "Added"), noErr);
    // Added comes before Opened in the list and so takes item 1. The rules window was not reopened
    // in between, so the row comes from the rebuild.
    EXPECT_EQ(ItemNamed("Added"), 1u);
}

TEST_F(RulesWindow, ABackTestOverARealTickLog)
{
    // Friday's last ten minutes, one tick a minute, prices 10, 11, 12, ...
    enginetest::WriteFile(logs + "IBM.log", scripttest::LastTenMinutesTickLog(kFriday));
    // Runs once for each bar. The global named band reads 0 at first, so the graph context is
    // created on the first bar and reused on the others. Of the prices, only those from 16 up
    // reach the list, and p == 12 holds for one bar, so there is one trade. The symbol is
    // registered in lower case but read in upper case.
    Write(kAppFolderScriptsActive, "Backtest",
          "register(\"ibm\", \"60\");"
          "if (GetGlobal('band') == 0) { SetGlobal('band', NewGraphContext('Price', 0, 40, 60)); }"
          "g = GetGlobal('band');"
          "p = GetQuoteData('IBM', 'PRICE'); t = GetQuoteData('IBM', 'TIME');"
          "Plot(g, t, p);"
          "if (p > 15) { AddToList(p); }"
          "if (p == 12) { Trade('IBM', t, -1, 100, g); }");
    DisplayRulesWindow();
    ControlRef start = nullptr, end = nullptr;
    GetControlByID(Window(), {'Date', 0}, &start);
    GetControlByID(Window(), {'Date', 1}, &end);
    // Start and end are the same day, which still leaves a span from midnight to 16:00 and so
    // covers the last ten minutes of trading.
    SetControlDateSeconds(start, kFriday);
    SetControlDateSeconds(end, kFriday);
    RTLMainWindowInfoStruct* info = Info();
    EXPECT_EQ(Command(Window(), 'ok  '), noErr);
    ASSERT_NE(info->modules, nullptr);
    EXPECT_TRUE(IsWindowVisible(info->runningSheet));
    // The progress bar is read on each turn of the wait and the highest value kept, since the run
    // can end between two readings.
    SInt32 highest = 0;
    // Waits for the threads as well as the modules, because a module can be gone while its replay
    // thread is still winding up.
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        highest = std::max<SInt32>(highest, GetControlValueByID(info->runningSheet, 'PBar', 0));
        return info->modules == nullptr && g.threadCount == 0;
    }, 10000));
    WindowRef listWindow = nullptr;
    GetWindowOfType(kListWindowType, &listWindow, nullptr);
    EXPECT_FALSE(IsWindowVisible(info->runningSheet)) << "'Term' hides the sheet";
    EXPECT_EQ(GetControlValueByID(info->runningSheet, 'PBar', 0), 100);
    EXPECT_GT(highest, 90);
    // The list window outlives the module: the prices above 15 in bar order.
    ASSERT_TRUE(IsValidWindowRef(listWindow));
    EXPECT_EQ(GetWindowTitle(listWindow), "Backtest");
    auto* list = static_cast<ListWindowInfoStruct*>(GetWindowStorage(listWindow));
    ASSERT_TRUE(list);
    ASSERT_GE(list->count, 1u);
    EXPECT_STREQ(list->records[0].symbol, "IBM");
    // Prices rise by 1 from 10, so 16 is the first above 15. Finding it in the first record shows
    // that the rows arrived in bar order.
    EXPECT_FLOAT_EQ(list->records[0].price, 16.0f);
    // The graph window outlives it too: one band of the script's prices,
    // and one trade of 100 at the newest bar's price marked in it with its
    // summary.
    WindowRef graphWindow = nullptr;
    GetWindowOfType(kGraphWindowType, &graphWindow, nullptr);
    ASSERT_TRUE(IsValidWindowRef(graphWindow));
    EXPECT_EQ(GetWindowTitle(graphWindow), "Backtest");
    auto* graph = static_cast<GraphWindowInfoStruct*>(GetWindowStorage(graphWindow));
    ASSERT_TRUE(graph);
    // One context for the whole run shows that the script's global kept its value from bar to bar.
    // Had it been lost, each bar would have added a band.
    ASSERT_EQ(graph->contextCount, 1);
    const GraphContext& band = graph->contexts[0];
    EXPECT_STREQ(band.series[0].name, "Price");
    EXPECT_TRUE(band.started) << "the prices were plotted";
    EXPECT_GE(band.positionCount, 1);
    ASSERT_EQ(band.markerCount, 1u);
    EXPECT_FLOAT_EQ(band.markers[0].price, 12.0f);
    EXPECT_FLOAT_EQ(band.markers[0].shares, 100.0f);
    // Buying 100 at 12 costs 1200, which leaves 23800 of the starting 25000 in cash. The shares
    // are still worth 1200, so the portfolio is unchanged at 25000. The text is matched letter for
    // letter, spelling included.
    const std::string summary = "# Trades = 1 Total Shares 100 Cash = $23800.00 Potrfolio Value = $25000.00";
    const std::string marker = band.markers[0].text;
    // Checked first because the subtraction below is unsigned: a shorter marker would wrap to a
    // huge position and make substr throw. Only the end is compared, so whatever stands before the
    // summary is left open.
    ASSERT_GE(marker.size(), summary.size());
    EXPECT_EQ(marker.substr(marker.size() - summary.size()), summary) << marker;
}

}  // namespace
