// The scripts a fresh install starts with, against the real built-in table
// only (this suite registers nothing else): every one of them compiles, the
// rules scripts run from the rules window over a tick log and leave their
// results, the Trawlix scripts scan the fixture exchange from the Trawlix
// window and list what they are named for; and a script that does not
// compile, run from either window or from the editor, says why in its
// editor with the offending text selected.
#include "ScriptTestSupport.h"

#include "engine/HistoryFeeds.h"
#include "engine/MarketClock.h"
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
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FixtureTrawlixPages.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/ListView.h"
#include "toolbox/Preferences.h"
#include "toolbox/TextEditor.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace toolbox;

namespace {

// 3255897600 is exactly 37684 times 86400, so adding seconds to it gives a time of day directly:
// plus 11 * 3600 is eleven in the morning.
constexpr UInt32 kToday = 3255897600u;  // Monday 5 March 2007, midnight
// Three days back steps over the weekend to Friday 2 March, so the replayed ticks lie wholly in
// the past of the clock that SetUp sets.
constexpr UInt32 kFriday = kToday - 3 * 86400;

// The scripts are read from the source tree's own resources folder, found relative to the fixture
// folder, so an edit to a script there is tested without copying it anywhere by hand.
const fs::path kResources = fs::path(VANTREL_TEST_FIXTURES) / ".." / ".." / "resources";
const char* const kRulesFolders[] = {"Vtl Scripts (active)", "Vtl Scripts (inactive)"};
const char* const kTrawlixFolders[] = {"Trawlix Scripts (active)", "Trawlix Scripts (inactive)"};

// Takes a reference to an array of exactly two names, so a table with a third folder would not
// compile here. A folder that is missing makes the directory iterator throw, which fails the test
// instead of shortening the list. The order of the result is whatever the file system gives, so
// callers must not depend on it.
std::vector<fs::path> ScriptsIn(const char* const (&folders)[2])
{
    std::vector<fs::path> scripts;
    for (const char* folder : folders)
        for (const auto& entry : fs::directory_iterator(kResources / folder))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                scripts.push_back(entry.path());
    return scripts;
}

// Binary mode hands the compiler the line ends exactly as they are stored. A file that cannot be
// opened reads as an empty string.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Friday from the open, one tick a minute for an hour: the price climbs a
// dollar over half an hour and falls back, and minute 45 trades ten times
// the usual volume.
std::string RiseAndFallTickLog(UInt32 day)
{
    std::string log;
    // The logged volume is the day's running total, not the minute's own. After minute 44 it
    // stands at 45000, minute 45 takes it to 55000, and only the difference shows the spike.
    UInt32 volume = 0;
    for (int i = 0; i < 60; ++i) {
        GenericTickRec tick{};
        // 34200 seconds after midnight is 9:30, so the ticks run from 9:30 to 10:29.
        tick.time = day + 34200 + UInt32(i) * 60;
        // Minute 0 gives 40.00, minute 15 gives 40.50, minute 30 the top of 41.00 and minute 59
        // about 40.03. The rising values from minute 0 to 30 are 31 in number, which the new-high
        // count in the rules test relies on.
        tick.price = 40.0f + (i < 30 ? float(i) : float(60 - i)) / 30.0f;
        volume += i == 45 ? 10000 : 1000;
        tick.volume = volume;
        tick.bid = tick.price - 0.01f;
        tick.ask = tick.price + 0.01f;
        char line[kTickLogLineSize];
        // The formatter fills the buffer and returns the length, and both happen before the string
        // is built from them, so the copy takes just the characters written.
        log += std::string(line, FormatTickLogLine(&tick, line));
    }
    return log;
}

// Joins the engine's test state with the script windows and a local HTTP server. SetUp changes
// process-wide state (globals, environment, preferences, download timing), and a preference or
// time scale that later tests could trip over has to be put back in TearDown.
class StarterScripts : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the steps below build on its state; TearDown runs it
        // last for the same reason.
        EngineTest::SetUp();
        testsupport::EnsureApplication();
        unsetenv("VANTREL_QUOTE_HOST");
        InstallHistoryServices();
        InstallScriptModules();
        InstallScriptWindows();
        InitializeRealTimeLanguage();
        g.mainNib = "Larkspire";
        g.vacationCount = 0;
        ForgetRememberedOpenDay();
        // Monday at 11:00, with no vacation days counted.
        g.now = kToday + 11 * 3600;
        g.prefs.syncHistoricalIntraday = 0;
        const std::string home = std::string(std::getenv("HOME")) + "/StarterScripts";
        // The folder is removed before the data path is pointed into it, so nothing saved there by
        // an earlier test is found by this one.
        fs::remove_all(home);
        setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
        SetAppValue(kRulesWindowRectKey, std::nullopt);
        SetAppValue(kTrawlixWindowRectKey, std::nullopt);
        // Both addresses, the symbol list's and the multi-symbol quote page's, lead to the fixture
        // server. A scan needs the two of them, so setting one alone would send the other request
        // elsewhere.
        SetAppValue("QuoteServer_SymbolList", PlistValue(server.url("")));
        SetAppValue("QuoteServer_YahooMultiQuote", PlistValue(server.url("")));
        SetSimpleDownloadTimeScale(0.05);
    }
    void TearDown() override
    {
        // The rules and Trawlix windows are asked to close before anything is disposed, so their
        // own close handling gets its turn while the windows still exist. The second loop then
        // disposes of whatever remains, editors and result lists included.
        for (WindowRef w : WindowsInOrder())
            if (GetWindowType(w) == kRulesWindowType || GetWindowType(w) == kTrawlixWindowType)
                SendWindowCloseRequest(w);
        for (WindowRef w : WindowsInOrder()) {
            SetWindowModified(w, false);
            DisposeWindow(w);
        }
        // Worker threads must be gone before the addresses and the time scale change beneath them
        // and before the server member is destroyed. The wait's result is not checked, so after
        // ten seconds teardown goes on regardless.
        testsupport::PumpUntil([] { return g.threadCount == 0; }, 10000);
        testsupport::FlushDeferredDeletes();
        SetAppValue("QuoteServer_SymbolList", std::nullopt);
        SetAppValue("QuoteServer_YahooMultiQuote", std::nullopt);
        SetSimpleDownloadTimeScale(1.0);
        EngineTest::TearDown();
    }
    static fs::path Folder(short selector)
    {
        char path[kAppFolderPathSize];
        EXPECT_EQ(GetSpecialAppFolderPath(path, 0, selector), noErr);
        return path;
    }
    // Every shipped script of the pair into its active folder.
    static void InstallAllActive(const char* const (&folders)[2], short activeSelector)
    {
        // copy_file throws when the target exists, so this can run once per test for a folder, and
        // no script name may occur in both folders of a pair.
        for (const fs::path& script : ScriptsIn(folders))
            fs::copy_file(script, Folder(activeSelector) / script.filename());
    }
    static OSStatus Command(WindowRef window, FourCC command)
    {
        // The command goes straight to the window's event target rather than through a queue, so
        // the handler has run by the time this returns and its result is the return value.
        Event e = MakeCommandEvent(command);
        return SendEventToEventTarget(e, GetWindowEventTarget(window));
    }
    static WindowRef WindowOfType(OSType type)
    {
        // Stays null when no window of the type is open, which the editor case of the last test
        // checks for.
        WindowRef w = nullptr;
        GetWindowOfType(type, &w, nullptr);
        return w;
    }
    // The result lists by title: the symbol and list value of each row.
    static std::map<std::string, std::vector<std::pair<std::string, float>>> ResultLists()
    {
        std::map<std::string, std::vector<std::pair<std::string, float>>> lists;
        for (WindowRef w : WindowsInOrder()) {
            if (GetWindowType(w) != kListWindowType)
                continue;
            auto* list = static_cast<ListWindowInfoStruct*>(GetWindowStorage(w));
            // The entry is made before the storage is looked at, so a list window without rows
            // still counts as a list. Two windows with the same title would share one entry, their
            // rows joined.
            auto& rows = lists[GetWindowTitle(w)];
            for (UInt32 i = 0; list && i < list->count; ++i)
                rows.emplace_back(list->records[i].symbol, list->records[i].listValue);
        }
        return lists;
    }

    // The pages hold on to the server, so the server must be declared first: members are built in
    // this order and destroyed in the reverse.
    testsupport::FixtureHttpServer server;
    testsupport::FixtureTrawlixPages pages{server};
};

TEST_F(StarterScripts, EveryShippedScriptCompilesWithTheBuiltInTable)
{
    std::vector<fs::path> scripts = ScriptsIn(kRulesFolders);
    for (const fs::path& script : ScriptsIn(kTrawlixFolders))
        scripts.push_back(script);
    // Keeps the loop from passing on nearly empty folders. The six are the three rules scripts and
    // three Trawlix scripts that the next two tests look up by title.
    ASSERT_GE(scripts.size(), 6u);
    for (const fs::path& script : scripts) {
        const scripttest::Compiled c = scripttest::Compile(Read(script));
        EXPECT_EQ(c.status, 0) << script.filename() << ": " << c.error << " at " << c.offset;
    }
}

TEST_F(StarterScripts, TheRulesScriptsRunOverATickLogFromTheRulesWindow)
{
    // The log has to be in place before the run starts, since it is the only source of QQQ ticks
    // here.
    enginetest::WriteFile(logs + "QQQ.log", RiseAndFallTickLog(kFriday));
    InstallAllActive(kRulesFolders, kAppFolderScriptsActive);
    DisplayRulesWindow();
    WindowRef window = WindowOfType(kRulesWindowType);
    ControlRef start = nullptr, end = nullptr;
    GetControlByID(window, {'Date', 0}, &start);
    GetControlByID(window, {'Date', 1}, &end);
    // The same day in both controls makes a range of that one day.
    SetControlDateSeconds(start, kFriday);
    SetControlDateSeconds(end, kFriday);
    auto* info = static_cast<RTLMainWindowInfoStruct*>(GetWindowStorage(window));
    ASSERT_EQ(Command(window, 'ok  '), noErr);
    ASSERT_NE(info->modules, nullptr) << "every script compiled and registered QQQ";
    // The run is over only when the window has let go of its modules and no thread is left.
    // Reading the result lists earlier could catch them half filled, hence an ASSERT that stops
    // the test.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return info->modules == nullptr && g.threadCount == 0; }, 15000));
    EXPECT_FALSE(IsWindowVisible(info->runningSheet));

    const auto lists = ResultLists();
    ASSERT_EQ(lists.count("Price Watch.vtl"), 1u);
    EXPECT_EQ(lists.at("Price Watch.vtl").size(), 31u) << "each bar of the climb to the top is a new high";
    ASSERT_EQ(lists.count("Moving Average Cross.vtl"), 1u);
    EXPECT_EQ(lists.at("Moving Average Cross.vtl").size(), 1u) << "one cross, after the turn";
    ASSERT_EQ(lists.count("Volume Spike.vtl"), 1u);
    ASSERT_EQ(lists.at("Volume Spike.vtl").size(), 1u);
    // The list value is the volume of minute 45 alone, 55000 less 45000, not the running total in
    // the log.
    EXPECT_FLOAT_EQ(lists.at("Volume Spike.vtl")[0].second, 10000.0f);
    // The averages' script ends the falling half with little confidence.
    ListViewRef browser = GetListViewByID(window, {'Brow', 0});
    // Stays empty when the script has no row in the browser, so a missing row fails the comparison
    // below as well.
    std::string confidence;
    for (uint32_t item : GetListViewItems(browser))
        if (GetListViewCellText(browser, item, 'Name') == "Moving Average Cross.vtl")
            confidence = GetListViewCellText(browser, item, 'Conf');
    EXPECT_EQ(confidence, "0.25");
}

TEST_F(StarterScripts, TheTrawlixScriptsListWhatTheyAreNamedFor)
{
    std::vector<testsupport::FixtureListedSymbol> rows;
    auto quote = [&](const char* symbol, const char* last, const char* change, bool up, const char* volume) {
        // Each call puts the symbol into both places a scan reads: the exchange's symbol list and
        // the quote page. The list price is the same 10.0 for all of them, so only the quotes tell
        // them apart.
        rows.push_back({std::string(symbol) + " Inc", symbol, 10.0});
        testsupport::FixtureScanQuote q;
        q.symbol = symbol;
        q.last = last;
        q.change = change;
        q.changeUp = up;
        q.volume = volume;
        q.averageVolume = "15,000";
        pages.SetQuote(q);
    };
    // UPP gains 1.00 on a previous 10.00, which is 10 percent, and DWN loses as much. BIG trades
    // 90,000 against an average of 15,000, six times, but rises only about 1 percent and so stays
    // out of the gainers. FLAT moves half a percent on average volume and must appear in no list.
    quote("UPP", "11.00", "1.00", true, "12,000");
    quote("DWN", "9.00", "1.00", false, "14,000");
    quote("BIG", "10.10", "0.10", true, "90,000");
    quote("FLAT", "10.00", "0.05", false, "15,000");
    pages.SetSymbolList('Q', rows);
    InstallAllActive(kTrawlixFolders, kAppFolderTrawlixScriptsActive);
    DisplayTrawlixWindow();
    WindowRef window = WindowOfType(kTrawlixWindowType);
    SetControlCFString(window, 'ETxt', 0, "0");
    Command(window, 'ok  ');
    // One list window per script is expected. If the wait runs out, the assertions below show
    // which list is missing.
    testsupport::PumpUntil([&] { return ResultLists().size() == 3; }, 5000);

    const auto lists = ResultLists();
    using Rows = std::vector<std::pair<std::string, float>>;
    ASSERT_EQ(lists.count("Gainers.vtl"), 1u);
    ASSERT_EQ(lists.at("Gainers.vtl").size(), 1u);
    EXPECT_EQ(lists.at("Gainers.vtl")[0].first, "UPP");
    EXPECT_NEAR(lists.at("Gainers.vtl")[0].second, 10.0f, 0.01f) << "1.00 up from 10.00";
    ASSERT_EQ(lists.count("Losers.vtl"), 1u);
    ASSERT_EQ(lists.at("Losers.vtl").size(), 1u);
    EXPECT_EQ(lists.at("Losers.vtl")[0].first, "DWN");
    EXPECT_NEAR(lists.at("Losers.vtl")[0].second, -10.0f, 0.01f);
    ASSERT_EQ(lists.count("High Volume.vtl"), 1u);
    // Compared exactly, since 90000 / 15000 is 6 without rounding; the percentages above need a
    // tolerance.
    EXPECT_EQ(lists.at("High Volume.vtl"), (Rows{{"BIG", 6.0f}}));
}

// From the rules window, the Trawlix window, and the editor's Run: the run
// does not start, and the script's editor shows the compiler's message and
// the character it stopped at, selected.
TEST_F(StarterScripts, AScriptThatDoesNotCompileSaysWhyInItsEditor)
{
    // The first two lines are 23 and 38 characters long, so avg begins at offset 61 of 70. The
    // first two statements are valid, which puts the error past the start of the text, where a
    // wrong offset would show.
    const std::string broken = "register('QQQ', '60');\nprice = GetQuoteData('QQQ', 'PRICE');\navg = 1;\n";
    struct Case {
        const char* from;
        OSType windowType;
        short activeSelector;
    };
    for (const Case& c : {Case{"the rules window", kRulesWindowType, kAppFolderScriptsActive},
                          Case{"the Trawlix window", kTrawlixWindowType, kAppFolderTrawlixScriptsActive},
                          Case{"the editor", kRulesWindowType, kAppFolderScriptsActive}}) {
        SCOPED_TRACE(c.from);
        // The temporary stream closes at the end of this statement, so the whole text is on disk
        // before a window reads the folder.
        std::ofstream(Folder(c.activeSelector) / "Broken") << broken;
        const bool fromEditor = std::string(c.from) == "the editor";
        if (fromEditor) {
            DisplayScriptEditorWindow(1);
            ASSERT_TRUE(FindScriptEditorWindow("Broken"));
            Command(FindScriptEditorWindow("Broken"), 'RunS');
        } else {
            if (c.windowType == kTrawlixWindowType)
                DisplayTrawlixWindow();
            else
                DisplayRulesWindow();
            Command(WindowOfType(c.windowType), 'ok  ');
        }
        WindowRef owner = WindowOfType(c.windowType);
        // In the editor case there is no owner: the windows of the case before were disposed of,
        // and Run must not open a new one.
        if (owner) {
            auto* info = static_cast<RTLMainWindowInfoStruct*>(GetWindowStorage(owner));
            EXPECT_EQ(info->modules, nullptr);
            EXPECT_TRUE(!info->runningSheet || !IsWindowVisible(info->runningSheet));
        }
        EXPECT_EQ(owner == nullptr, fromEditor) << "the editor's Run does not reach the window";
        WindowRef editor = FindScriptEditorWindow("Broken");
        ASSERT_TRUE(editor) << "the script's editor is open";
        const std::string message = GetControlCFString(editor, 'STxt', 0);
        char compiler[1024];
        long offset = -1;
        // The expected message and offset come from compiling the same text directly, so the test
        // holds when the compiler's wording changes. The bounds below still pin the offset between
        // 62 and 68, inside the third line.
        ASSERT_EQ(CheckRealTimeLanguageSyntax(broken.c_str(), compiler, &offset), 1);
        const size_t at = size_t(offset);
        EXPECT_GT(at, broken.find("avg")) << "it stopped at the assignment to a keyword";
        EXPECT_LT(at, broken.size() - 1);
        EXPECT_EQ(message, std::string(compiler) + " (at character " + std::to_string(at) + ")");
        ControlRef text = nullptr;
        GetControlByID(editor, {'MLTE', 0}, &text);
        size_t from = 0, to = 0;
        GetTextEditorSelection(text, &from, &to);
        EXPECT_EQ(from, at);
        // The selection's end is exclusive, so at to at + 1 is a single character.
        EXPECT_EQ(to, at + 1);
        // Each case has to start with no windows and no Broken file. The first and third cases
        // share a folder and a window type, so leftovers of one would satisfy the checks of the
        // other.
        for (WindowRef w : WindowsInOrder()) {
            SetWindowModified(w, false);
            DisposeWindow(w);
        }
        testsupport::FlushDeferredDeletes();
        fs::remove(Folder(c.activeSelector) / "Broken");
    }
}

}  // namespace
