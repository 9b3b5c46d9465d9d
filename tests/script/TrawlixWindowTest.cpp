// The Trawlix window against the fixture pages: a scan from the window
// fills its scripts' result lists, the minimum price comes from the
// window, and Cancel or the window's close during a delayed page ends the
// scan with nothing more sent or asked for.
#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/WindowStorage.h"
#include "script/RTLBuiltins.h"
#include "script/ResultList.h"
#include "script/RulesWindow.h"
#include "script/ScriptEditor.h"
#include "script/ScriptModules.h"
#include "script/TrawlixWindow.h"
#include "tests/support/FixtureTrawlixPages.h"
#include "tests/support/TestSupport.h"
#include "toolbox/ListView.h"
#include "toolbox/Preferences.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace toolbox;
using testsupport::FixtureListedSymbol;
using testsupport::FixtureScanQuote;

namespace {

// Drives the real window by commands and checks the request log, the result lists and the window's
// own storage. SetUp lists 130 symbols, odd ones at 5 and even ones at 50, so a limit or a script
// test at 10 keeps 65 of them. The tests write their script files first, then show the window, set
// the price field and send 'ok  ', which returns only when the run is over. Anything that must
// happen during a run therefore comes from a timer installed beforehand. Window and Info look the
// window up anew on each call, and Info may be used only while it is open.
class TrawlixWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before any window is made.
        testsupport::EnsureApplication();
        unsetenv("VANTREL_QUOTE_HOST");
        g.mainNib = "Larkspire";
        InstallScriptModules();
        InstallScriptWindows();
        InitializeRealTimeLanguage();
        const std::string home = std::string(std::getenv("HOME")) + "/TrawlixWindow";
        fs::remove_all(home);
        // User data goes below the test's own folder, which was just emptied, so scripts from an
        // earlier test or from the user's account do not appear in the window.
        setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
        fs::create_directories(home + "/logs");
        SetEngineFolderPathOverride(kTickLogFolderID, home + "/logs");
        SetAppValue("QuoteServer_SymbolList", PlistValue(server.url("")));
        SetAppValue("QuoteServer_YahooMultiQuote", PlistValue(server.url("")));
        // Drops a window position remembered from an earlier test.
        SetAppValue(kTrawlixWindowRectKey, std::nullopt);
        SetSimpleDownloadTimeScale(0.05);
        std::vector<FixtureListedSymbol> rows;
        for (int i = 1; i <= 130; ++i) {
            char symbol[8];
            std::snprintf(symbol, sizeof symbol, "T%03d", i);
            // T001 is at 5, T002 at 50, and so on. The listed price serves the minimum price and
            // the quote's last price serves the scripts, so the two are kept equal.
            rows.push_back({"Company " + std::to_string(i), symbol, i % 2 ? 5.0 : 50.0});
            FixtureScanQuote q;
            q.symbol = symbol;
            q.last = i % 2 ? "5.00" : "50.00";
            pages.SetQuote(q);
        }
        pages.SetSymbolList('Q', rows);
    }
    void TearDown() override
    {
        // Trawlix windows are asked to close first, so their own close handling runs and releases
        // the run's modules. Whatever is left, such as result lists, is then disposed of directly.
        for (WindowRef w : WindowsInOrder())
            if (GetWindowType(w) == kTrawlixWindowType)
                SendWindowCloseRequest(w);
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
        // Window deletion is partly deferred, so it is carried out here while the fixture's server
        // still exists.
        testsupport::FlushDeferredDeletes();
        SetEngineFolderPathOverride(kTickLogFolderID, "");
        SetAppValue("QuoteServer_SymbolList", std::nullopt);
        SetAppValue("QuoteServer_YahooMultiQuote", std::nullopt);
        SetSimpleDownloadTimeScale(1.0);
    }
    static fs::path Folder(short selector)
    {
        char path[kAppFolderPathSize];
        EXPECT_EQ(GetSpecialAppFolderPath(path, 0, selector), noErr);
        return path;
    }
    static void Write(short selector, const std::string& name, const std::string& text)
    {
        // The file name becomes the script's name in the window. The temporary stream closes at
        // the end of the statement, so the text is on disk before the next one.
        std::ofstream(Folder(selector) / name) << text;
    }
    static WindowRef Window()
    {
        WindowRef w = nullptr;
        GetWindowOfType(kTrawlixWindowType, &w, nullptr);
        return w;
    }
    // The pointer belongs to the window: read what is needed from it before a close, not after.
    static RTLMainWindowInfoStruct* Info() { return static_cast<RTLMainWindowInfoStruct*>(GetWindowStorage(Window())); }
    static OSStatus Command(WindowRef window, FourCC command)
    {
        // The event is sent directly and not queued, so the result is that of the window's
        // handler.
        Event e = MakeCommandEvent(command);
        return SendEventToEventTarget(e, GetWindowEventTarget(window));
    }
    static std::vector<ListWindowInfoStruct*> ResultLists()
    {
        std::vector<ListWindowInfoStruct*> lists;
        for (WindowRef w : WindowsInOrder())
            if (GetWindowType(w) == kListWindowType)
                lists.push_back(static_cast<ListWindowInfoStruct*>(GetWindowStorage(w)));
        return lists;
    }

    // Cancel on the running sheet, once the run has begun.
    static void CancelSoon()
    {
        // Must be called before the 'ok  ' command, which does not return until the scan ends. The
        // sheet is looked up when the timer fires, since the run may not have shown it yet when
        // the timer is installed.
        InstallEventLoopTimer(0.02, 0, [](EventLoopTimerRef timer) {
            RemoveEventLoopTimer(timer);
            // The cancel command goes to the sheet's own target, as a click on its button would
            // send it.
            Event e = MakeCommandEvent('not!');
            SendEventToEventTarget(e, GetWindowEventTarget(Info()->runningSheet));
        }, nullptr);
    }

    testsupport::FixtureHttpServer server;
    testsupport::FixtureTrawlixPages pages{server};
};

TEST_F(TrawlixWindow, AScanFromTheWindowFillsAResultList)
{
    // The script adds a symbol only above 10, which half of the listed ones meet.
    Write(kAppFolderTrawlixScriptsActive, "Dear",
          "declare(\"NASDAQ\"); p = GetQuoteData('', 'PRICE'); if (p > 10) { AddToList(p); }");
    Write(kAppFolderTrawlixScriptsInactive, "Off", "declare(\"NASDAQ\"); AddToList(1);");
    DisplayTrawlixWindow();
    ASSERT_TRUE(Window());
    // Both scripts are listed, though only the one in the active folder runs.
    EXPECT_EQ(CountListViewItems(GetListViewByID(Window(), {'Brow', 0})), 2);
    SetControlCFString(Window(), 'ETxt', 0, "0");
    EXPECT_EQ(Command(Window(), 'ok  '), noErr);
    EXPECT_FALSE(IsWindowVisible(Info()->runningSheet)) << "the scan is over when the command returns";
    // With a limit of 0 all 130 symbols are asked for, as 120 and 10.
    EXPECT_EQ(pages.DistinctBatches().size(), 2u);
    const std::vector<ListWindowInfoStruct*> lists = ResultLists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(GetWindowTitle(lists[0]->window), "Dear");
    // The even symbols T002 to T130 make 65 records. T001 is at 5, so T002 comes first. The
    // assertion guards the two reads of records[0].
    ASSERT_EQ(lists[0]->count, 65u);
    EXPECT_STREQ(lists[0]->records[0].symbol, "T002");
    EXPECT_FLOAT_EQ(lists[0]->records[0].listValue, 50.0f);
    // The modules stay until the window closes, and a second run adds more.
    ASSERT_NE(Info()->modules, nullptr);
    // The ID is copied out now, because the window's storage is gone after the close and the
    // engine's module list is searched for it below.
    const OSType id = Info()->modules->module->pluginID;
    // A weak reference turns null when the window is destroyed, which a plain pointer could not
    // show.
    const WeakWindowRef weak(Window());
    SendWindowCloseRequest(Window());
    EXPECT_FALSE(weak);
    for (ModuleRec* m = g.moduleList; m; m = m->next)
        EXPECT_NE(m->pluginID, id);
    EXPECT_EQ(ResultLists().size(), 1u) << "the result list stays open";
}

// A scan that finds nothing because a download failed says which and why
// in the window; the next scan that goes through clears it.
TEST_F(TrawlixWindow, AFailedDownloadIsSaidInTheWindow)
{
    Write(kAppFolderTrawlixScriptsActive, "A", "declare(\"NASDAQ\"); AddToList(1);");
    DisplayTrawlixWindow();
    SetControlCFString(Window(), 'ETxt', 0, "0");
    pages.SetQuotePageStatus(503);
    Command(Window(), 'ok  ');
    EXPECT_EQ(GetControlCFString(Window(), 'STxt', 1),
              "The NASDAQ quotes did not download: HTTP 503 from " + server.url(""));
    // The server recovers, and the same window must drop the message on its next run.
    pages.SetQuotePageStatus(200);
    Command(Window(), 'ok  ');
    EXPECT_EQ(GetControlCFString(Window(), 'STxt', 1), "");

    // The earlier runs saved a good list here. Without removing it the next run could use that
    // file and would not download the page set below.
    fs::remove_all(std::string(std::getenv("HOME")) + "/TrawlixWindow/logs");
    fs::create_directories(std::string(std::getenv("HOME")) + "/TrawlixWindow/logs");
    // A download that succeeds but has no symbol line gets its own message, different from that of
    // an HTTP error.
    pages.SetSymbolListDocument('Q', "<html>Moved</html>");
    Command(Window(), 'ok  ');
    EXPECT_EQ(GetControlCFString(Window(), 'STxt', 1),
              "The NASDAQ symbol list from " + server.url("") + " holds no symbol");
}

TEST_F(TrawlixWindow, TheMinimumPriceComesFromTheWindow)
{
    Write(kAppFolderTrawlixScriptsActive, "All", "declare(\"NASDAQ\"); AddToList(1);");
    DisplayTrawlixWindow();
    SetControlCFString(Window(), 'ETxt', 0, "10.0");
    Command(Window(), 'ok  ');
    ASSERT_EQ(pages.DistinctBatches().size(), 1u);
    // The 65 symbols at 50 pass the limit and fit one page.
    EXPECT_EQ(pages.DistinctBatches()[0].size(), 65u);
    EXPECT_FLOAT_EQ(Info()->minPrice, 10.0f);
    // No number leaves the last value.
    SetControlCFString(Window(), 'ETxt', 0, "cheap");
    Command(Window(), 'ok  ');
    EXPECT_FLOAT_EQ(Info()->minPrice, 10.0f);
    // The second run again asks for 65 symbols, so the kept limit of 10 was applied and not just
    // stored.
    EXPECT_EQ(pages.RequestedBatches().back().size(), 65u);
}

TEST_F(TrawlixWindow, CancelDuringADelayedPageSendsNothingMore)
{
    // Gives the run three things it could wrongly go on to after the cancel: the second NASDAQ
    // page, A's second exchange and script B.
    Write(kAppFolderTrawlixScriptsActive, "A", "declare(\"NASDAQ\"); declare(\"NYSE\"); AddToList(1);");
    Write(kAppFolderTrawlixScriptsActive, "B", "declare(\"NASDAQ\"); AddToList(1);");
    DisplayTrawlixWindow();
    SetControlCFString(Window(), 'ETxt', 0, "0");
    pages.SetQuotePageDelayMs(400);
    CancelSoon();
    Command(Window(), 'ok  ');
    // Outlasts the 400 ms delay, so the held-back page has time to arrive before the checks.
    testsupport::PumpFor(600);
    EXPECT_TRUE(ResultLists().empty()) << "no quote reached a script";
    EXPECT_EQ(pages.RequestedBatches().size(), 1u) << "no further page, no further exchange, no further script";
    // A cancelled run gives up its modules at once, while a completed one keeps them until the
    // window closes.
    EXPECT_EQ(Info()->modules, nullptr);
    EXPECT_FALSE(IsWindowVisible(Info()->runningSheet));
}

// The symbol list's download runs the event loop; Cancel meanwhile
// releases the script's engine module. The scan still holds that module: it
// must find the scan cancelled without reading freed memory, and ask for no
// quote page, whether the list then arrives or turns out unusable.
TEST_F(TrawlixWindow, CancelDuringTheSymbolListDownloadFetchesNoQuotePage)
{
    for (const bool usableList : {true, false}) {
        SCOPED_TRACE(usableList ? "the list arrives" : "the list is unusable");
        std::error_code ec;
        // The second round needs a real download as well, so a list saved by the first must not be
        // found.
        fs::remove_all(std::string(std::getenv("HOME")) + "/TrawlixWindow/logs", ec);
        fs::create_directories(std::string(std::getenv("HOME")) + "/TrawlixWindow/logs");
        if (!usableList)
            pages.SetSymbolListDocument('Q', "<html>Please try again later</html>");
        Write(kAppFolderTrawlixScriptsActive, "A", "declare(\"NASDAQ\"); AddToList(1);");
        DisplayTrawlixWindow();
        SetControlCFString(Window(), 'ETxt', 0, "0");
        pages.SetSymbolListDelayMs(300);
        // The counter runs on through both rounds, so each round compares with its own start.
        const int listsBefore = pages.SymbolListRequestCount();
        CancelSoon();
        Command(Window(), 'ok  ');
        testsupport::PumpFor(400);
        // Shows that the list request really went out; otherwise the empty quote log below would
        // prove nothing about the cancel.
        EXPECT_GT(pages.SymbolListRequestCount(), listsBefore) << "the cancel came during the list's download";
        EXPECT_TRUE(pages.RequestedBatches().empty()) << "no quote page after Cancel";
        EXPECT_TRUE(ResultLists().empty());
        EXPECT_EQ(Info()->modules, nullptr);
        EXPECT_FALSE(IsWindowVisible(Info()->runningSheet));
        // Closes this round's window so that the next round opens a new one with no state from the
        // cancelled run.
        SendWindowCloseRequest(Window());
        testsupport::FlushDeferredDeletes();
    }
}

TEST_F(TrawlixWindow, ClosingTheWindowDuringAScanEndsTheRun)
{
    Write(kAppFolderTrawlixScriptsActive, "A", "declare(\"NASDAQ\"); AddToList(1);");
    Write(kAppFolderTrawlixScriptsActive, "B", "declare(\"NASDAQ\"); AddToList(1);");
    DisplayTrawlixWindow();
    SetControlCFString(Window(), 'ETxt', 0, "0");
    pages.SetQuotePageDelayMs(400);
    // The callback captures nothing and finds the window by its type when it fires.
    InstallEventLoopTimer(0.02, 0, [](EventLoopTimerRef timer) {
        RemoveEventLoopTimer(timer);
        WindowRef w = nullptr;
        GetWindowOfType(kTrawlixWindowType, &w, nullptr);
        SendWindowCloseRequest(w);
    }, nullptr);
    // Taken before the command, because the window is destroyed while the command is still
    // running. Info must not be used after that.
    const WeakWindowRef weak(Window());
    Command(Window(), 'ok  ');
    EXPECT_FALSE(weak);
    testsupport::PumpFor(600);
    EXPECT_TRUE(ResultLists().empty());
    // The close lands during the symbol list's download or the first quote
    // page's, as the machine's speed has it: either way no further page of
    // the first script, and none of the second.
    EXPECT_LE(pages.RequestedBatches().size(), 1u) << "the second script never starts";
}

TEST_F(TrawlixWindow, NewAndDoubleClickOpenTheTrawlixEditor)
{
    Write(kAppFolderTrawlixScriptsActive, "Scanner", "declare(\"NASDAQ\");");
    DisplayTrawlixWindow();
    EXPECT_EQ(Command(Window(), 'NewS'), noErr);
    EXPECT_TRUE(FindScriptEditorWindow("New Trawlix Script"));
    // Two clicks on item 1, the only script in the list, open it for editing.
    SimulateListViewClick(GetListViewByID(Window(), {'Brow', 0}), 1, 'Name', 2);
    WindowRef editor = FindScriptEditorWindow("Scanner");
    ASSERT_TRUE(editor);
    auto* info = static_cast<ScriptEditorInfoStruct*>(GetWindowStorage(editor));
    // The editor records which kind of window it serves, so it must carry the Trawlix type here.
    EXPECT_EQ(info->ownerType, OSType(kTrawlixWindowType));
}

}  // namespace
