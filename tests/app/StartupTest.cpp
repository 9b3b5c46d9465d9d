// Start-up in its order, the preferences it leaves behind, the quit
// sequence with a window that refuses, and the process's answer to SIGTERM.
#include "app/Application.h"
#include "app/DocumentOpening.h"
#include "engine/DownloadQueue.h"
#include "foundation/Globals.h"
#include "foundation/PrefsFile.h"
#include "foundation/WindowStorage.h"
#include "engine/MarketClock.h"
#include "engine/Modules.h"
#include "engine/TickIntake.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "engine/TradingVacations.h"
#include "toolbox/PropertyList.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Bundle.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Events.h"
#include "toolbox/Files.h"
#include "windows/PortfolioDocument.h"
#include "toolbox/Menus.h"
#include "toolbox/Preferences.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

// The stored record, read back from the file as the next start would.
PrefsRec StoredPrefs()
{
    // Opens and closes the file on each call, so a test sees what was really written and not the
    // copy in g.prefs. The buffer starts zeroed: bytes the read does not fill are decoded as
    // zeros.
    short refNum = OpenLarkspirePrefsFile();
    unsigned char bytes[kPrefsRecordSize] = {};
    GetResourceStuff(refNum, bytes, sizeof bytes, kPrefsResourceType, kPrefsResourceID);
    ClosePrefsFile(&refNum);
    return PrefsFromBytes(bytes, sizeof bytes);
}

// Clears the screen between two starts in one process. It disposes of the windows directly instead
// of sending close requests, which a window's handler may refuse.
void CloseAllWindows()
{
    for (WindowRef w : WindowsInOrder())
        DisposeWindow(w);
}

// InitializeApplication runs inside the test process, so each test must first be brought back to a
// first start: no windows, no settings, no data folder and no cached values. The quote service is
// shared by the whole suite and made once, before the first test. Tests that need a second start
// call InitializeApplication again and rely on the files the earlier start left.
class Startup : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::EnsureApplication();
        // The first start opens a portfolio: its quotes come from here.
        sQuotes = new testsupport::FixtureQuoteService;
        setenv("VANTREL_QUOTE_HOST", sQuotes->server().c_str(), 1);
        // A reset start forgets the day's holiday download: it asks here.
        sQuotes->httpServer().on("/TradingVacations", testsupport::FixtureResponse::Text("not here", 404));
        SetTradingVacationsURL(sQuotes->httpServer().url("/TradingVacations"));
    }
    static void TearDownTestSuite()
    {
        delete sQuotes;
        sQuotes = nullptr;
    }
    // Valid from SetUpTestSuite to TearDownTestSuite. Tests that start a child process pass its
    // address on in the child's environment.
    static testsupport::FixtureQuoteService* sQuotes;
    void SetUp() override
    {
        CloseAllWindows();
        std::error_code ec;
        fs::remove_all(UserPreferencesFolder(false), ec);
        fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "Vantrel X Data", ec);
        // Must follow the deletions: values still cached from the test before would otherwise show
        // up in a start that is meant to find none.
        DiscardAppValuesCache();
        // Today's holiday list counts as downloaded: tests talk to no server.
        SetAppValue("LastVacationUpdateSecs", PlistValue(int64_t(int32_t(GetLocalClockSeconds()))));
        // The value is set and written after the wipe, which would have deleted it along with the
        // old settings.
        SynchronizeAppValues();
    }
    void TearDown() override
    {
        // The reset test ends with Alt still simulated; without this the next test's start would
        // see the key held and ask about a reset.
        SetSimulatedModifierKeys({});
        CloseAllWindows();
    }
};

testsupport::FixtureQuoteService* Startup::sQuotes = nullptr;

}  // namespace

TEST_F(Startup, FirstStartGivesTheDefaultsAndASecondStartCountsOn)
{
    ASSERT_EQ(InitializeApplication(), noErr);
    // The marker stands while the application runs. The quit test below sees it removed again.
    EXPECT_TRUE(fs::exists(CrashMarkerPath()));
    EXPECT_STREQ(g.mainNib, "Larkspire");
    EXPECT_EQ(g.gray.red, 0xDEAD);
    EXPECT_TRUE(HasMenuBar());
    MenuRef help = GetHelpMenu();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(GetMenuItemCommandID(help, 1), FourCC('Help'));
    EXPECT_EQ(GetMenuItemText(help, 1), "Vantrel X Help");
    // Commands whose windows are not built are disabled; a window that
    // sets its service entry enables its command.
    EXPECT_TRUE(IsMenuCommandEnabled('pref')) << "the preferences dialog is built";
    EXPECT_TRUE(IsMenuCommandEnabled('abou'));
    EXPECT_TRUE(IsMenuCommandEnabled('new '));
    for (FourCC built : {FourCC('Info'), FourCC('TikV'), FourCC('CLv2'), FourCC('Glnc'), FourCC('EarC'),
                         FourCC('EcoC')})
        EXPECT_TRUE(IsMenuCommandEnabled(built)) << FourCCToString(built);
    // Clearing the entry alone changes nothing on the menu; the refresh is what reads it. The old
    // pointer is kept and put back because gAppWindows is global and later tests share it.
    const auto about = gAppWindows.displayAboutBox;
    gAppWindows.displayAboutBox = nullptr;
    RefreshCommandAvailability();
    EXPECT_FALSE(IsMenuCommandEnabled('abou'));
    gAppWindows.displayAboutBox = about;
    RefreshCommandAvailability();
    EXPECT_TRUE(IsMenuCommandEnabled('abou'));
    EXPECT_NE(GetMenuByName("menuWindow"), nullptr);
    // Taken after the first start, as the base for the comparison with the second.
    const int helpTagDelay = GetHelpTagDelay();
    WindowRef portfolio = nullptr;
    GetWindowOfType('TWin', &portfolio, nullptr);
    EXPECT_NE(portfolio, nullptr) << "the sample or a new portfolio opens";
    WindowRef alerts = nullptr;
    GetWindowOfType('Alrt', &alerts, nullptr);
    ASSERT_NE(alerts, nullptr);
    // The alerts window is made at start-up but stays hidden, so the test asks for it by type and
    // not by what is on screen.
    EXPECT_FALSE(IsWindowVisible(alerts));

    // Read from the file with no quit in between, so start-up itself must have stored the record,
    // with its launch already counted.
    const PrefsRec first = StoredPrefs();
    EXPECT_EQ(first.version, 7u);
    EXPECT_EQ(first.showQuoteOfTheDay, 1);
    EXPECT_EQ(first.showTipOfTheDay, 1);
    EXPECT_EQ(first.syncHistoricalIntraday, 1);
    EXPECT_EQ(first.refreshSeconds, 25);
    EXPECT_EQ(first.priceDecimals, 2);
    EXPECT_EQ(first.launchCount, 1u);
    auto lastVersion = CopyAppValue("LastVersionRun");
    // Both the key and its type are checked before the value is dereferenced below.
    ASSERT_TRUE(lastVersion && lastVersion->asInteger());
    EXPECT_EQ(*lastVersion->asInteger(), 0x0100);

    // Only the windows go; the settings stay on disk, which is what lets the second start count on
    // to 2.
    CloseAllWindows();
    ASSERT_EQ(InitializeApplication(), noErr);
    EXPECT_EQ(g.prefs.launchCount, 2u);
    // Multiplies before dividing, in whole numbers: a delay of 5 would become 7, while 5 * (3 / 2)
    // would stay 5.
    EXPECT_EQ(GetHelpTagDelay(), helpTagDelay * 3 / 2);
    EXPECT_EQ(StoredPrefs().launchCount, 2u);
    EXPECT_EQ(StoredPrefs().refreshSeconds, 25);
}

// Alt held at launch asks first, naming what goes (Cancel is the
// default); only Alt alone asks, and only a confirmed reset removes the
// settings and empties the data folder.
TEST_F(Startup, TheOptionKeyAloneAsksBeforeResettingThePreferencesAndTheDataFolder)
{
    // Two starts bring the count to 2, so a count of 1 at the end can come only from a reset.
    ASSERT_EQ(InitializeApplication(), noErr);
    ASSERT_EQ(InitializeApplication(), noErr);
    ASSERT_EQ(StoredPrefs().launchCount, 2u);
    // A setting the application knows nothing of: it survives an ordinary start and disappears
    // with a reset, which tells the two apart.
    SetAppValue("SomeSetting", PlistValue("kept?"));
    SynchronizeAppValues();

    const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "Vantrel X Data";
    fs::create_directories(data / "Vantrel X Logs");
    // One file in a subfolder and one at the top, so that emptying the data folder is checked at
    // both levels.
    for (const fs::path& old : {data / "Vantrel X Logs" / "ZZOLD.log", data / "notes.txt"}) {
        std::FILE* f = std::fopen(old.c_str(), "w");
        std::fclose(f);
    }
    // A neighbour in the same parent folder, to show that the reset stays inside the application's
    // own.
    const fs::path outside = fs::path(std::getenv("XDG_DATA_HOME")) / "Other App";
    fs::create_directories(outside);

    // Static because the hook's lambda captures nothing and can still reach them. Statics also
    // keep their contents when the test is repeated in one process, hence the clear.
    static std::vector<std::string> asked;
    static bool answer;
    asked.clear();
    SetCautionAlertHook([](const std::string& message, const std::string& explanation, const std::string& action) {
        asked.push_back(message + " | " + explanation + " | " + action);
        return answer;
    });
    // One start with a given set of held keys. held is a plain function pointer, so its lambdas
    // can't capture; alerts is the running total of questions, not the number for this case.
    struct Case {
        const char* what;
        bool (*held)(ModifierKey);
        bool answer;
        size_t alerts;  // after this case
    };
    // Only the first case may ask, and it is cancelled. The other three would answer yes, so a
    // question asked by mistake would show twice: as a second alert and as lost settings. The
    // total therefore stays at 1 through all four.
    const Case kept[] = {
        {"Alt, cancelled", [](ModifierKey k) { return k == ModifierKey::Option; }, false, 1},
        {"Alt with Control (a launcher's chord)",
         [](ModifierKey k) { return k == ModifierKey::Option || k == ModifierKey::Control; }, true, 1},
        {"Alt with Shift", [](ModifierKey k) { return k == ModifierKey::Option || k == ModifierKey::Shift; }, true, 1},
        {"nothing held", [](ModifierKey) { return false; }, true, 1},
    };
    for (const Case& c : kept) {
        SCOPED_TRACE(c.what);
        answer = c.answer;
        SetSimulatedModifierKeys(c.held);
        CloseAllWindows();
        ASSERT_EQ(InitializeApplication(), noErr);
        EXPECT_EQ(asked.size(), c.alerts);
        // The setting and the file are checked after each start, so the trace names the case that
        // lost them.
        EXPECT_TRUE(CopyAppValue("SomeSetting").has_value());
        EXPECT_TRUE(fs::exists(data / "notes.txt"));
    }
    ASSERT_FALSE(asked.empty());
    // The question has to show the full path of the folder that would be emptied, and say that
    // alert entries go too.
    EXPECT_NE(asked[0].find(data.string()), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("alert entries"), std::string::npos) << asked[0];

    // The same key as in the first case; only the answer differs, so the answer alone decides on
    // the reset.
    answer = true;
    SetSimulatedModifierKeys([](ModifierKey k) { return k == ModifierKey::Option; });
    CloseAllWindows();
    ASSERT_EQ(InitializeApplication(), noErr);
    // The hook is global, so it is taken out before the checks, of which a fatal one would leave
    // the test early.
    SetCautionAlertHook({});
    EXPECT_EQ(asked.size(), 2u);
    // The old count of launches went with the settings, and the start that did the reset then
    // counted itself as the first.
    EXPECT_EQ(StoredPrefs().launchCount, 1u);
    EXPECT_FALSE(CopyAppValue("SomeSetting").has_value());
    EXPECT_TRUE(fs::exists(CrashMarkerPath()));
    // Emptied before anything read it; start-up then makes what it needs.
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_FALSE(fs::exists(data / "Vantrel X Logs" / "ZZOLD.log"));
    EXPECT_FALSE(fs::exists(data / "notes.txt"));
    EXPECT_TRUE(fs::is_directory(outside));
}

TEST_F(Startup, AnOldLastVersionRunDeletesTheOldPlugInsOnce)
{
    const fs::path plugins = fs::path(std::getenv("XDG_DATA_HOME")) / "Vantrel X Data" / "Plugins";
    // Two bundles that the clean-up removes and one that it must leave alone. Each gets a lib.so
    // as a mark of the old copy.
    for (const char* bundle : {"Pricelet.bundle", "WavecrestRadio.bundle", "Other.bundle"}) {
        fs::create_directories(plugins / bundle / "Contents");
        std::FILE* f = std::fopen((plugins / bundle / "Contents" / "lib.so").c_str(), "w");
        std::fclose(f);
    }
    // 0x44 is 68, below the current 0x0100 (256), so this start looks like the first one after an
    // update.
    SetAppValue("LastVersionRun", PlistValue(int64_t(0x44)));
    SynchronizeAppValues();
    ASSERT_EQ(InitializeApplication(), noErr);
    // The old bundles went before the welcome step installed the new ones.
    EXPECT_FALSE(fs::exists(plugins / "Pricelet.bundle" / "Contents" / "lib.so"));
    // The file inside is checked and not the bundle folder, since a newly installed bundle may
    // bear the same name.
    EXPECT_FALSE(fs::exists(plugins / "WavecrestRadio.bundle" / "Contents" / "lib.so"));
    EXPECT_TRUE(fs::exists(plugins / "Other.bundle" / "Contents" / "lib.so"));
    // The current version is stored in the same start, so the next one finds nothing old and the
    // deletion happens once.
    EXPECT_EQ(*CopyAppValue("LastVersionRun")->asInteger(), 0x0100);

    // Absent: nothing is deleted and the current version is stored.
    fs::create_directories(plugins / "Pricelet.bundle");
    // Storing nullopt removes the key. An absent version must not be taken for a very old one, or
    // the bundle made above would be deleted.
    SetAppValue("LastVersionRun", std::nullopt);
    SynchronizeAppValues();
    ASSERT_EQ(InitializeApplication(), noErr);
    EXPECT_TRUE(fs::exists(plugins / "Pricelet.bundle"));
    EXPECT_EQ(*CopyAppValue("LastVersionRun")->asInteger(), 0x0100);
}

TEST_F(Startup, QuitWithARefusingWindowIsCancelledAndASecondQuitEndsIt)
{
    ASSERT_EQ(InitializeApplication(), noErr);
    CloseAllWindows();
    // Quit closes windows from front to back. With the refusing one in the middle, the front
    // window shows how far it got and the back window shows that it stopped there.
    WindowRef back = nullptr, refusing = nullptr, front = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Larkspire", "ApplicationWindow", &back), noErr);
    ASSERT_EQ(CreateWindowFromNib("Larkspire", "ApplicationWindow", &refusing), noErr);
    ASSERT_EQ(CreateWindowFromNib("Larkspire", "ApplicationWindow", &front), noErr);
    for (WindowRef w : {back, refusing, front})
        ShowWindow(w);
    // The handler reads this through a reference, so the test can switch the refusal off later
    // without installing another handler.
    bool refuse = true;
    InstallEventHandler(GetWindowEventTarget(refusing), [&](EventHandlerCallRef, Event&) {
        // noErr tells the event system that the close was dealt with, so the standard close never
        // runs and the window stays. eventNotHandledErr passes the event on, and the window closes
        // as usual.
        return refuse ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
    }, {{kEventClassWindow, kEventWindowClose}});
    // The order of the windows is a precondition for everything checked after the quit, so the
    // test stops here if it is wrong.
    ASSERT_EQ(FrontNonFloatingWindow(), front);

    // A module hears 'Term'; a ticker's unsaved tick reaches its log even
    // though the quit is cancelled.
    ModuleRec* module = CreateUinqueModule(0);
    int terms = 0;
    InstallEventHandler(GetApplicationEventTarget(), [&](EventHandlerCallRef, Event& e) {
        // The event carries the module's own ID as its class; other events are passed on
        // uncounted.
        if (e.eventClass() != module->pluginID)
            return OSStatus(eventNotHandledErr);
        ++terms;
        return OSStatus(noErr);
    }, {{module->pluginID, kTerminateEventKind}});
    char symbol[] = "ZQUIT";
    TickerRec* ticker = RegisterTicker(module, symbol, 60, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_NE(ticker, nullptr);
    GenericTickRec tick{};
    std::strcpy(tick.symbol, "ZQUIT");
    // Fits an unsigned 32-bit time but not a signed one, whose limit is 2147483647.
    tick.time = 3'000'000'000u;
    tick.price = 12.5f;
    ASSERT_EQ(AddTick(ticker, &tick), noErr);
    std::string logPath;
    // The path is looked up before the quit; afterwards a file that exists and is not empty proves
    // that the tick was written.
    ASSERT_EQ(GetTickLogPath("ZQUIT", &logPath), noErr);

    Event quit = MakeCommandEvent('quit');
    EXPECT_EQ(SendEventToEventTarget(quit, GetApplicationEventTarget()), noErr);
    EXPECT_EQ(terms, 1);
    ASSERT_TRUE(fs::exists(logPath));
    EXPECT_GT(fs::file_size(logPath), 0u);
    EXPECT_FALSE(IsValidWindowRef(front));   // closed before the refusal
    EXPECT_TRUE(IsValidWindowRef(refusing));
    EXPECT_TRUE(IsValidWindowRef(back));     // never asked
    // A cancelled quit must leave the application as if still running: the quitting flag is
    // cleared and quitFlag stays 0. The crash marker is the exception, as it has gone already and
    // the refusal does not bring it back.
    EXPECT_EQ(g.flags & kQuittingFlag, 0u);
    EXPECT_EQ(g.quitFlag, 0);
    EXPECT_FALSE(fs::exists(CrashMarkerPath()));

    // Now the same command goes through to the end, closing the two windows that were left.
    refuse = false;
    Event again = MakeCommandEvent('quit');
    EXPECT_EQ(SendEventToEventTarget(again, GetApplicationEventTarget()), noErr);
    EXPECT_FALSE(IsValidWindowRef(refusing));
    EXPECT_FALSE(IsValidWindowRef(back));
    EXPECT_EQ(g.quitFlag, 1);
    // Plain application windows are not recorded for the next start. The last test in the file
    // covers portfolio documents, which are.
    EXPECT_EQ(StoredPrefs().savedWindowCount, 0);

    // After the loop has ended a quit ends the event loop and tears the
    // download engine down: its queue is gone and its concurrency commands
    // find no handler.
    ASSERT_GT(gIOQueue.maxMembers, 0) << "the engine stands before the late quit";
    // Shows first that the command reaches its handler and changes the setting to 2. Without this,
    // a setting that stays at 2 after the teardown would prove nothing.
    Event two = MakeCommandEvent('C#02');
    EXPECT_EQ(SendEventToEventTarget(two, GetApplicationEventTarget()), noErr);
    ASSERT_EQ(g.connectionSetting, 2);
    Event late = MakeCommandEvent('quit');
    EXPECT_EQ(SendEventToEventTarget(late, GetApplicationEventTarget()), noErr);
    EXPECT_EQ(g.quitFlag, 1);
    EXPECT_EQ(gIOQueue.maxMembers, 0);
    EXPECT_EQ(gIOQueue.data, nullptr);
    EXPECT_EQ(CountBusyConnections(), 0u);
    Event seven = MakeCommandEvent('C#07');
    // The result is not checked, because with the handler gone the command is expected to find
    // nobody; the unchanged setting is the test.
    SendEventToEventTarget(seven, GetApplicationEventTarget());
    EXPECT_EQ(g.connectionSetting, 2) << "no concurrency handler is left";
}

// With no document window the application window holds the menu bar; it
// goes when a document window shows. Nothing prints, so Page Setup and
// Print are off.
TEST_F(Startup, TheApplicationWindowStandsInForTheLastDocumentWindow)
{
    ASSERT_EQ(InitializeApplication(), noErr);
    EXPECT_FALSE(IsMenuCommandEnabled('page'));
    EXPECT_FALSE(IsMenuCommandEnabled('prnt'));
    EXPECT_FALSE(IsMenuCommandEnabled('Dbug'));
    // No address on the maker's site is built in: its items are offered
    // all the same, and say which setting they wait for.
    std::vector<std::string> alerts;
    // The hook holds a reference to the local vector, so it has to be removed before the vector
    // goes out of scope; that happens right after the loop.
    SetAlertHook([&alerts](const std::string& message, const std::string&) { alerts.push_back(message); });
    for (FourCC command : {FourCC('Help'), FourCC('THpl'), FourCC('Gwww')}) {
        EXPECT_TRUE(IsMenuCommandEnabled(command)) << FourCCToString(command);
        Event e = MakeCommandEvent(command);
        SendEventToEventTarget(e, GetApplicationEventTarget());
    }
    SetAlertHook({});
    // Compares the whole list, so the number and order of the alerts count as well: one for each
    // command, with the first two sharing a text.
    EXPECT_EQ(alerts, (std::vector<std::string>{"No help pages: set HelpPagesURL in the settings file.",
                                                "No help pages: set HelpPagesURL in the settings file.",
                                                "No web site: set WebSiteURL in the settings file."}));
    WindowRef portfolio = nullptr;
    GetWindowOfType('TWin', &portfolio, nullptr);
    ASSERT_NE(portfolio, nullptr);
    EXPECT_EQ(GetApplicationWindow(), nullptr);
    // Marked as unchanged so that closing raises no question about saving, which nobody would
    // answer here.
    SetWindowModified(portfolio, false);
    SendWindowCloseRequest(portfolio);
    ASSERT_FALSE(IsValidWindowRef(portfolio));
    ASSERT_TRUE(testsupport::PumpUntil([] { return GetApplicationWindow() != nullptr; }, 5000));
    EXPECT_EQ(FrontNonFloatingWindow(), GetApplicationWindow());
    EXPECT_EQ(GetWindowTitle(GetApplicationWindow()), "Vantrel");

    Event open = MakeCommandEvent('new ');
    SendEventToEventTarget(open, GetApplicationEventTarget());
    EXPECT_EQ(GetApplicationWindow(), nullptr) << "a document window shows: it goes";
    // The earlier reference belongs to a closed window, so the new document is looked up again by
    // type.
    GetWindowOfType('TWin', &portfolio, nullptr);
    ASSERT_NE(portfolio, nullptr);
    SetWindowModified(portfolio, false);
    SendWindowCloseRequest(portfolio);
    ASSERT_TRUE(testsupport::PumpUntil([] { return GetApplicationWindow() != nullptr; }, 5000));

    // A bare later start brings it forward; closing it quits.
    HideWindow(GetApplicationWindow());
    BringFrontWindowForward();
    EXPECT_NE(GetApplicationWindow(), nullptr);
    // Kept in a local variable so that the same window can be checked before and after the quit.
    WindowRef app = GetApplicationWindow();
    SendWindowCloseRequest(app);
    // Unlike a document, this window is still there when the request returns: the request sets off
    // a quit, which runs from the event loop and closes the window then.
    EXPECT_TRUE(IsValidWindowRef(app)) << "the quit closes it";
    ASSERT_TRUE(testsupport::PumpUntil([] { return g.quitFlag != 0; }, 5000));
    EXPECT_FALSE(IsValidWindowRef(app));
}

TEST_F(Startup, SigtermRunsTheQuitSequenceAndExitsZero)
{
    // mkdtemp writes the real name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char home[] = "/tmp/vantrel-run-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const std::string root = home;
    const std::string marker = root + "/.config/Vantrel/.LKCrashTest";
    const std::string prefs = root + "/.config/Vantrel/Vantrel X Prefs";
    // Made before the child starts, since the settings file has to be there for its first read.
    fs::create_directories(root + "/.config/Vantrel");
    PlistValue::Dictionary settings;
    // The cast to int32_t comes before the widening, so a clock value above 2147483647 is stored
    // as a negative number: 3256070400 would become -1038896896. SetUp stores the same form.
    settings["LastVacationUpdateSecs"] = PlistValue(int64_t(int32_t(GetLocalClockSeconds())));
    ASSERT_EQ(WritePropertyListFile(root + "/.config/Vantrel/" + AppPreferencesFileName(), PlistValue(settings)), noErr);
    // The child gets a home, settings and data folder of its own under root, so it touches neither
    // the user's files nor this process's. The offscreen platform lets Qt run without a display.
    auto child = testsupport::StartProcess(VANTREL_EXECUTABLE, {},
                                           {"HOME=" + root, "XDG_CONFIG_HOME=" + root + "/.config",
                                            "XDG_DATA_HOME=" + root + "/.local/share", "QT_QPA_PLATFORM=offscreen",
                                            "VANTREL_QUOTE_HOST=" + sQuotes->server()});
    ASSERT_GT(child.pid, 0);
    // The marker is the first sign from outside that the child is starting up; the signal must not
    // come before it.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return fs::exists(marker); }, 20000));
    // The marker is written during start-up, before the main loop runs, so its appearance alone
    // does not mean that the child is ready to handle a quit.
    testsupport::PumpFor(300);  // into the main loop
    ASSERT_TRUE(testsupport::SignalProcess(child, SIGTERM));
    // A process killed by the signal itself would not report 0, so this shows that the child
    // caught it and ended on its own.
    EXPECT_EQ(testsupport::WaitForProcess(child, 20000), 0);
    // The same two traces as an ordinary quit: no marker left, and the preferences on disk. Root
    // was new, so the child must have written them.
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fs::exists(prefs));
    std::error_code ec;
    fs::remove_all(root, ec);
}

TEST_F(Startup, AFailedStartShowsItsErrorAndExitsNonZero)
{
    char empty[] = "/tmp/vantrel-noresources-XXXXXX";
    ASSERT_NE(mkdtemp(empty), nullptr);
    // The resource folder exists but is empty, so start-up can't load what it needs. The process
    // must then end by itself with 1, and not wait for someone to dismiss the error.
    auto child = testsupport::StartProcess(VANTREL_EXECUTABLE, {},
                                           {std::string("VANTREL_RESOURCES=") + empty, "QT_QPA_PLATFORM=offscreen"});
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(testsupport::WaitForProcess(child, 20000), 1);
    std::error_code ec;
    fs::remove_all(empty, ec);
}

TEST_F(Startup, ASecondStartHandsItsFilesToTheRunningOneAndExits)
{
    char home[] = "/tmp/vantrel-run-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const std::string root = home;
    fs::create_directories(root + "/.config/Vantrel");
    PlistValue::Dictionary settings;
    // Set for the same reason and in the same form as in the SIGTERM test: the child must not go
    // out for a holiday list.
    settings["LastVacationUpdateSecs"] = PlistValue(int64_t(int32_t(GetLocalClockSeconds())));
    ASSERT_EQ(WritePropertyListFile(root + "/.config/Vantrel/" + AppPreferencesFileName(), PlistValue(settings)), noErr);
    const std::string log = root + "/ZZTOP.log";
    { std::FILE* f = std::fopen(log.c_str(), "w"); std::fputs("3000000000\t1.0\n", f); std::fclose(f); }
    // Both processes get this same environment, runtime folder included, so the second can find
    // the first. As the folders are private to the test, neither meets a copy that the user has
    // running.
    const std::vector<std::string> env{"HOME=" + root, "XDG_CONFIG_HOME=" + root + "/.config",
                                       "XDG_DATA_HOME=" + root + "/.local/share",
                                       "XDG_RUNTIME_DIR=" + root, "QT_QPA_PLATFORM=offscreen",
                                       "VANTREL_QUOTE_HOST=" + sQuotes->server()};
    auto first = testsupport::StartProcess(VANTREL_EXECUTABLE, {}, env);
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return fs::exists(root + "/.config/Vantrel/.LKCrashTest"); }, 20000));
    // The first process needs to be in its main loop before it can take over files from another
    // one.
    testsupport::PumpFor(500);

    auto second = testsupport::StartProcess(VANTREL_EXECUTABLE, {log}, env);
    // The second process ends without a signal, and with 0: handing over its files counts as
    // success.
    EXPECT_EQ(testsupport::WaitForProcess(second, 20000), 0);
    const std::string copied = root + "/.local/share/Vantrel X Data/Vantrel X Logs/ZZTOP.log";
    // The second process may be gone before the first has finished the copy, so the file is waited
    // for and not checked at once.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return fs::exists(copied); }, 10000));

    // The first process keeps running after the handover and has to be ended here, before its
    // folder is removed.
    ASSERT_TRUE(testsupport::SignalProcess(first, SIGTERM));
    EXPECT_EQ(testsupport::WaitForProcess(first, 20000), 0);
    std::error_code ec;
    fs::remove_all(root, ec);
}

TEST_F(Startup, PortfolioDocumentsOpenAtQuitReopenAtTheNextStart)
{
    ASSERT_EQ(InitializeApplication(), noErr);
    // Closes the portfolio that start-up opened, so that the document below is the one window left
    // to be recorded.
    CloseAllWindows();
    const fs::path folder = fs::path(std::getenv("HOME")) / "Documents";
    fs::create_directories(folder);
    const fs::path document = folder / "Mine.folio";
    // The home folder is not wiped between tests, so a copy from an earlier run may be there and
    // must be overwritten.
    fs::copy_file(BundleResourcePath("Sample Portfolio.folio"), document, fs::copy_options::overwrite_existing);
    FSRef file{};
    // The reference is made from a file that exists, so this has to follow the copy.
    ASSERT_EQ(FSPathMakeRef(document.string(), &file), noErr);
    ASSERT_EQ(OpenTickerWindowDocument(&file), noErr);

    Event quit = MakeCommandEvent('quit');
    SendEventToEventTarget(quit, GetApplicationEventTarget());
    const PrefsRec saved = StoredPrefs();
    // Stops here on any other count, as the checks below read the first entry.
    ASSERT_EQ(saved.savedWindowCount, 1);
    EXPECT_EQ(saved.savedWindows[0].windowType, FourCC('TWin'));
    // The entry holds no path itself: it names the alias, stored under resource ID 1, that leads
    // the next start to the document.
    EXPECT_EQ(saved.savedWindows[0].aliasResID, 1);

    // Any portfolio found after this start must have been opened by it, not left over from before.
    CloseAllWindows();
    ASSERT_EQ(InitializeApplication(), noErr);
    WindowRef reopened = nullptr;
    GetWindowOfType('TWin', &reopened, nullptr);
    ASSERT_NE(reopened, nullptr);
    AliasHandle alias = GetAliasToTickerWindow(reopened);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(fs::path(alias->path), document);

    // A document that went away is not reopened; the sample or a new
    // portfolio opens instead.
    SendEventToEventTarget(quit, GetApplicationEventTarget());
    // Deleted after the quit has recorded it, so the stored preferences still name a document that
    // the next start can't find.
    fs::remove(document);
    CloseAllWindows();
    ASSERT_EQ(InitializeApplication(), noErr);
    // Cleared first, so that a lookup that finds nothing is not hidden by the old window's
    // reference.
    reopened = nullptr;
    GetWindowOfType('TWin', &reopened, nullptr);
    ASSERT_NE(reopened, nullptr);
    alias = GetAliasToTickerWindow(reopened);
    // Either outcome is right: a new portfolio has no file and so no alias, while the sample has
    // an alias with another path.
    EXPECT_TRUE(!alias || fs::path(alias->path) != document);
}
