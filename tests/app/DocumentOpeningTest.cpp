// Opening documents by extension: portfolio documents, graph documents, tick
// logs and plug-in bundles, in list order; the Open dialog's filter; a tick
// log that replaces the live log of a registered ticker; graph documents
// that cannot be shown; and a later start handing its files over.
#include "app/DocumentOpening.h"
#include "charts/GraphDocument.h"

#include "engine/Modules.h"
#include "engine/TickIntake.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "tests/fixtures/folio/PortfolioWindows.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Bundle.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Files.h"
#include "toolbox/SingleInstance.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioDocument.h"
#include "windows/PortfolioServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

// Feeds files to the opening code by direct calls, the Open dialog, launch arguments and a second
// start, then checks which opener ran and what reached the disk. SetUp swaps the portfolio opener
// for one that only notes file names in this shared list, so it shows what was opened and in which
// order; the graph tests put in chart openers of their own. Input files go into an incoming folder
// under HOME that is emptied before each test, while installed logs are looked up in the engine's
// tick log folder. TearDown puts both service tables back, stops the instance listener and removes
// the Open dialog hook.
std::vector<std::string> sOpened;

// A missing file reads as an empty string, so callers that must tell the two apart check
// fs::exists as well.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    // Parent folders are made on the way, which lets a test write straight into a nested bundle
    // path. An existing file is overwritten, and the temporary stream is flushed and closed at the
    // end of its statement.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Counts by walking the linked list. Comparing the count before and after an opening shows whether
// a refused or finished graph document left its module registered.
int CountModules()
{
    int count = 0;
    for (ModuleRec* m = g.moduleList; m; m = m->next)
        ++count;
    return count;
}

class DocumentOpening : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        // Both tables are global and tests overwrite their entries, so copies are kept here for
        // TearDown.
        fSavedPortfolio = gPortfolioServices;
        fSavedApp = gAppWindows;
        sOpened.clear();
        g.prefs.refreshSeconds = 25;
        // HOME has to be set, as the path is built straight from its value. Emptying the folder
        // keeps files of an earlier test from being opened or found by mistake.
        fIncoming = fs::path(std::getenv("HOME")) / "incoming";
        fs::remove_all(fIncoming);
        fs::create_directories(fIncoming);
        std::string logs;
        ASSERT_EQ(GetEngineFolderPath(kTickLogFolderID, &logs), noErr);
        fLogs = logs;
        // A lambda without captures can reach only static or file-level variables, which is why
        // the names go to sOpened and not to a fixture member.
        gPortfolioServices.openTickerWindowDocument = [](const FSRef* file) -> OSStatus {
            sOpened.push_back(fs::path(file->path).filename().string());
            return noErr;
        };
    }
    void TearDown() override
    {
        gPortfolioServices = fSavedPortfolio;
        gAppWindows = fSavedApp;
        // The start-up tests leave this process listening. Without the stop, the next one's first
        // start could find an instance and hand its files over.
        StopListeningForOtherInstances();
        SetOpenDialogHook({});
    }

    PortfolioServices fSavedPortfolio;
    AppWindowServices fSavedApp;
    fs::path fIncoming;
    fs::path fLogs;
};

}  // namespace

TEST_F(DocumentOpening, TheOpenDialogShowsFoldersLogsPortfoliosAndGraphs)
{
    // The extension after the last dot decides, in any of the letter cases tried: day.tar.log
    // counts as a log and Chart.VTL as a graph. A bare "log" has no dot and "trailing." has
    // nothing after it, so both are hidden, while a folder shows without an extension.
    const struct {
        const char* name;
        bool folder;
        bool shown;
    } table[] = {
        {"Stocks", true, true},         {"AAPL.log", false, true},  {"AAPL.Log", false, true},
        {"day.tar.log", false, true},   {"Mine.folio", false, true}, {"Chart.VTL", false, true},
        {"Radio.bundle", false, false}, {"notes.txt", false, false}, {"README", false, false},
        {"trailing.", false, false},    {"log", false, false},
    };
    for (const auto& row : table)
        EXPECT_EQ(bool(MyNavPictureImportFilterProc(std::string("/somewhere/") + row.name, row.folder)), row.shown)
            << row.name;

    // The dialog gets the filter, and what it chooses is opened.
    WriteFile(fIncoming / "Chosen.folio", "x");
    // The hook takes the user's place: it tries the filter on one name of each kind and returns
    // the chosen path.
    SetOpenDialogHook([this](const OpenDialogOptions& options) {
        EXPECT_TRUE(options.allowMultiple);
        EXPECT_TRUE(options.filter && options.filter((fIncoming / "Chosen.folio").string(), false));
        EXPECT_FALSE(options.filter((fIncoming / "x.txt").string(), false));
        return std::vector<std::string>{(fIncoming / "Chosen.folio").string()};
    });
    EXPECT_EQ(SelectAndOpenFile(), noErr);
    EXPECT_EQ(sOpened, std::vector<std::string>{"Chosen.folio"});
    // An empty choice means that the user cancelled, which is no error.
    SetOpenDialogHook([](const OpenDialogOptions&) { return std::vector<std::string>{}; });
    EXPECT_EQ(SelectAndOpenFile(), noErr);
}

TEST_F(DocumentOpening, AMixedListOpensInListOrder)
{
    WriteFile(fIncoming / "First.folio", "portfolio");
    WriteFile(fIncoming / "MIXD.Log", "3000000000\t10.000\t100\n");
    WriteFile(fIncoming / "notes.txt", "not ours");
    WriteFile(fIncoming / "Second.folio", "portfolio");
    // A log of the same name is already in place, so the test also proves that the copy overwrites
    // it.
    WriteFile(fLogs / "MIXD.Log", "an older log of the same name\n");
    // The second portfolio opens only after the log was copied.
    gPortfolioServices.openTickerWindowDocument = [](const FSRef* file) -> OSStatus {
        std::string logs;
        GetEngineFolderPath(kTickLogFolderID, &logs);
        const std::string name = fs::path(file->path).filename().string();
        // With position 0, rfind tries only the start of the text, so this tests for a prefix. The
        // older log begins with other words and gives "before log".
        sOpened.push_back(name + (ReadFile(fs::path(logs) / "MIXD.Log").rfind("3000000000", 0) == 0 ? " after log"
                                                                                                      : " before log"));
        return noErr;
    };
    const std::vector<std::string> list = {(fIncoming / "First.folio").string(), (fIncoming / "MIXD.Log").string(),
                                           (fIncoming / "notes.txt").string(), (fIncoming / "Second.folio").string()};
    // The text file in the middle matches no known type. It is passed over without an error and
    // does not stop the portfolio after it.
    EXPECT_EQ(OpenLarkspireFiles(list), noErr);
    EXPECT_EQ(sOpened, (std::vector<std::string>{"First.folio before log", "Second.folio after log"}));
    EXPECT_EQ(ReadFile(fLogs / "MIXD.Log"), "3000000000\t10.000\t100\n");
    EXPECT_FALSE(fs::exists(fLogs / "notes.txt"));
    EXPECT_TRUE(fs::exists(fIncoming / "MIXD.Log"));  // copied, not moved
}

TEST_F(DocumentOpening, AnItemThatIsNoFileEndsTheList)
{
    WriteFile(fIncoming / "One.folio", "x");
    WriteFile(fIncoming / "Three.folio", "x");
    // Two.folio is never written. The list stops there with fnfErr, One.folio has been opened by
    // then and Three.folio is not reached.
    const std::vector<std::string> list = {(fIncoming / "One.folio").string(), (fIncoming / "Two.folio").string(),
                                           (fIncoming / "Three.folio").string()};
    EXPECT_EQ(OpenLarkspireFiles(list), fnfErr);
    EXPECT_EQ(sOpened, std::vector<std::string>{"One.folio"});

    // The last item's status is the list's.
    gPortfolioServices.openTickerWindowDocument = [](const FSRef*) -> OSStatus { return 396; };
    EXPECT_EQ(OpenLarkspireFiles({(fIncoming / "One.folio").string()}), 396);
    EXPECT_EQ(OpenLarkspireFiles({}), noErr);
}

TEST_F(DocumentOpening, ABundleIsCopiedIntoThePluginsFolderWhole)
{
    WriteFile(fIncoming / "Radio.bundle" / "Contents" / "radio.so", "new code");
    FSSpec spec{};
    long dirID = 0;
    ASSERT_EQ(GetSpecialAppFolderSpec(&spec, &dirID, 0, kAppFolderPlugins), noErr);
    std::string plugins;
    // The folder call yields a directory ID, which has to be turned into a path before files can
    // be put there.
    ASSERT_EQ(PathForNodeID(int32_t(dirID), &plugins), noErr);
    // The installed bundle holds a file that the new one lacks. If the copy were merged into the
    // old folder, old.so would survive and the last check would fail.
    WriteFile(fs::path(plugins) / "Radio.bundle" / "Contents" / "old.so", "old code");

    EXPECT_EQ(OpenLarkspireFiles({(fIncoming / "Radio.bundle").string()}), noErr);
    EXPECT_EQ(ReadFile(fs::path(plugins) / "Radio.bundle" / "Contents" / "radio.so"), "new code");
    EXPECT_FALSE(fs::exists(fs::path(plugins) / "Radio.bundle" / "Contents" / "old.so"));
}

TEST_F(DocumentOpening, ALogReplacesALiveTickLogOnlyAfterItsTicksAreWritten)
{
    char symbol[16] = "LIVE";
    // A log left by an earlier run would make the check for an empty file before the opening fail.
    fs::remove(fLogs / "LIVE.log");
    TickerRec* ticker = RegisterTicker(nullptr, symbol, 25, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_NE(ticker, nullptr);
    ASSERT_NE(ticker->log, nullptr);
    GenericTickRec tick{};
    std::strcpy(tick.symbol, "LIVE");
    tick.time = 3000000100u;
    tick.price = 12.5f;
    tick.volume = 500;
    ASSERT_EQ(AddTick(ticker, &tick), noErr);  // unsaved in the ring

    // The unsaved tick went to the old log before it was replaced.
    testing::internal::CaptureStderr();
    WriteFile(fIncoming / "LIVE.log", "3000000000\t10.000\t100\n");
    // Nothing is on disk yet, which confirms that the tick is held in memory alone when the new
    // log arrives.
    const std::string before = ReadFile(fLogs / "LIVE.log");
    EXPECT_EQ(OpenLarkspireFiles({(fIncoming / "LIVE.log").string()}), noErr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(before, "");
    EXPECT_EQ(ReadFile(fLogs / "LIVE.log"), "3000000000\t10.000\t100\n");
    // The old log's text has been replaced, so the saved tick cannot be found in the file. The two
    // marks being equal is the evidence that it was written out first.
    EXPECT_EQ(ticker->lastSavedTick, ticker->newestTick);

    // The ticker writes on at the end of the new log.
    ASSERT_NE(ticker->log, nullptr);
    tick.time = 3000000200u;
    tick.price = 13.0f;
    tick.volume = 600;
    ASSERT_EQ(AddTick(ticker, &tick), noErr);
    ASSERT_EQ(SaveSome(ticker), noErr);
    const std::string after = ReadFile(fLogs / "LIVE.log");
    // The file must start with the installed line, followed directly by the new tick with its
    // price to three decimals. The tick at 3000000100 went to the old log and must not turn up
    // between them.
    EXPECT_EQ(after.rfind("3000000000\t10.000\t100\n3000000200\t13.000\t600\t", 0), 0u) << after;

    // Its own log dropped on it is left alone.
    EXPECT_EQ(OpenLarkspireFiles({(fLogs / "LIVE.log").string()}), noErr);
    EXPECT_EQ(ReadFile(fLogs / "LIVE.log"), after);
    UnRegisterTicker(symbol, nullptr);
}

// A tick log opened as a document that is a link: its contents are
// installed, never the link, so the ticker never writes where it points.
TEST_F(DocumentOpening, ALinkedLogInstallsItsContentsNotTheLink)
{
    WriteFile(fIncoming / "elsewhere.txt", "3000000000\t10.000\t100\n");
    fs::create_symlink(fIncoming / "elsewhere.txt", fIncoming / "LNK.log");
    char symbol[16] = "LNK";
    fs::remove(fLogs / "LNK.log");
    TickerRec* ticker = RegisterTicker(nullptr, symbol, 25, 0, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(OpenLarkspireFiles({(fIncoming / "LNK.log").string()}), noErr);
    // is_symlink looks at the entry itself without following it, so a copied link would be caught
    // here even though its contents read the same.
    EXPECT_FALSE(fs::is_symlink(fLogs / "LNK.log"));
    EXPECT_EQ(ReadFile(fLogs / "LNK.log"), "3000000000\t10.000\t100\n");

    GenericTickRec tick{};
    std::strcpy(tick.symbol, "LNK");
    tick.time = 3000000200u;
    tick.price = 11.0f;
    ASSERT_EQ(AddTick(ticker, &tick), noErr);
    ASSERT_EQ(SaveSome(ticker), noErr);
    EXPECT_EQ(ReadFile(fIncoming / "elsewhere.txt"), "3000000000\t10.000\t100\n") << "the link's file is untouched";
    const std::string log = ReadFile(fLogs / "LNK.log");
    // Two line ends: the installed line and the tick saved after it, so the write went to the log
    // folder and not through the link.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);

    // A link to something that is no regular file is refused with an alert.
    std::vector<std::string> alerts;
    toolbox::SetAlertHook([&](const std::string& message, const std::string&) { alerts.push_back(message); });
    // The device delivers bytes without end, so it has to be refused by its kind before any
    // copying starts.
    fs::create_symlink("/dev/zero", fIncoming / "ZERO.log");
    EXPECT_NE(OpenLarkspireFiles({(fIncoming / "ZERO.log").string()}), noErr);
    toolbox::SetAlertHook(nullptr);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(fs::exists(fLogs / "ZERO.log"));
    UnRegisterTicker(symbol, nullptr);
}

TEST_F(DocumentOpening, GraphDocumentsOpenByTypeOrReleaseTheirModule)
{
    // Static, because the openers below capture nothing and could not reach an ordinary local. The
    // clear covers a repeated run in one process.
    static std::vector<std::string> charts;
    charts.clear();
    const auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
    };
    WriteFile(fIncoming / "Intraday.vtl", plist("<key>GraphTypeKey</key><string>kSimpleGraphType</string>"));
    WriteFile(fIncoming / "Daily.vtl", plist("<key>GraphTypeKey</key><string>kEODGraphType</string>"));
    WriteFile(fIncoming / "Typeless.vtl", plist("<key>Quote_Name</key><string>IBM</string>"));
    // The text breaks off inside a key, so it does not parse. This is a different failure from
    // Typeless.vtl, which parses but lacks the type key.
    WriteFile(fIncoming / "Broken.vtl", "<plist><dict><key>GraphTypeKey");

    // Before chart windows exist every graph document is refused, and says so.
    const int modules = CountModules();
    testing::internal::CaptureStderr();
    EXPECT_NE(OpenLarkspireFiles({(fIncoming / "Intraday.vtl").string()}), noErr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Intraday.vtl"), std::string::npos);
    // The refused document must leave no module behind in the list.
    EXPECT_EQ(CountModules(), modules);

    gAppWindows.openIntradayChartDocument = [](ModuleRec* module, const FSRef* file) {
        charts.push_back("intraday " + fs::path(file->path).filename().string());
        // Once called, the chart opener is responsible for the module. Without this release the
        // final count would be higher than at the start.
        ReleaseModule(module);  // the chart's own business
    };
    gAppWindows.openEndOfDayChartDocument = [](ModuleRec* module, const FSRef* file) {
        charts.push_back("daily " + fs::path(file->path).filename().string());
        ReleaseModule(module);
    };
    testing::internal::CaptureStderr();
    // Each document gets a call of its own, so one that is refused cannot end the list for the
    // others.
    for (const char* name : {"Intraday.vtl", "Daily.vtl", "Typeless.vtl", "Broken.vtl"})
        OpenLarkspireFiles({(fIncoming / name).string()});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(charts, (std::vector<std::string>{"intraday Intraday.vtl", "daily Daily.vtl"}));
    EXPECT_NE(log.find("Typeless.vtl has no graph type"), std::string::npos) << log;
    EXPECT_NE(log.find("Broken.vtl cannot be read"), std::string::npos) << log;
    EXPECT_EQ(CountModules(), modules);
}

// The opener reads a graph document once: the chart takes the list the
// opener read (here the file is gone before the chart reads it); one over
// 16 MB is refused with the stop alert before any chart is asked.
TEST_F(DocumentOpening, AGraphDocumentIsReadOnceAndAHugeOneIsRefused)
{
    static std::vector<std::string> charts;
    charts.clear();
    WriteFile(fIncoming / "Once.vtl",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>GraphTypeKey</key><string>kSimpleGraphType</string><key>Quote_Name</key><string>IBM</string>"
              "</dict></plist>\n");
    gAppWindows.openIntradayChartDocument = [](ModuleRec* module, const FSRef* file) {
        // With the file deleted first, a second read from disk would fail and record "unread:".
        // Getting the symbol proves that the list read by the opener is handed on.
        fs::remove(file->path);
        GraphDocument document;
        std::string why;
        if (ReadGraphDocument(file->path, &document, &why) == noErr)
            charts.push_back("intraday " + document.symbol);
        else
            charts.push_back("unread: " + why);
        ReleaseModule(module);
    };
    EXPECT_EQ(OpenLarkspireFiles({(fIncoming / "Once.vtl").string()}), noErr);
    EXPECT_EQ(charts, (std::vector<std::string>{"intraday IBM"}));

    WriteFile(fIncoming / "Huge.vtl", "<?xml version=\"1.0\"?><plist><dict>");
    // Growing the file fills it with zero bytes up to 20 x 1,048,576 = 20,971,520, above the limit
    // of 16 MB. The alert names the size as 20 MB.
    fs::resize_file(fIncoming / "Huge.vtl", 20u << 20);
    std::vector<std::string> alerts;
    toolbox::SetAlertHook([&](const std::string& message, const std::string& explanation) {
        alerts.push_back(message + " " + explanation);
    });
    testing::internal::CaptureStderr();
    EXPECT_NE(OpenLarkspireFiles({(fIncoming / "Huge.vtl").string()}), noErr);
    testing::internal::GetCapturedStderr();
    toolbox::SetAlertHook(nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("20 MB"), std::string::npos) << alerts[0];
    // The one entry is from Once.vtl, so the size check came before the chart opener was called.
    EXPECT_EQ(charts.size(), 1u) << "no chart asked to open it";
}

TEST_F(DocumentOpening, ALaterStartHandsItsFilesToTheRunningInstance)
{
    // The arguments are writable arrays because argv is a list of char pointers, to which a string
    // literal does not convert.
    char program[] = "vantrel";
    char* alone[] = {program};
    // The first start finds nobody and listens.
    ASSERT_FALSE(HandLaunchDocumentsToRunningInstance(1, alone));
    ASSERT_TRUE(IsListeningForOtherInstances());

    WriteFile(fIncoming / "Handed.folio", "x");
    std::string file = (fIncoming / "Handed.folio").string();
    std::string flag = "-psn_0_1";
    // The flag stands between the program name and the file. It must not be taken for a document,
    // as only Handed.folio is expected in the list.
    char* later[] = {program, flag.data(), file.data()};
    std::optional<bool> handed;
    std::thread second([&] { handed = HandLaunchDocumentsToRunningInstance(3, later); });
    testsupport::PumpUntil([&] { return handed.has_value(); });
    second.join();
    EXPECT_EQ(handed, std::optional<bool>(true));
    // The hand-over can be answered before the file is opened, so the loop is pumped again until
    // the opener has run.
    EXPECT_TRUE(testsupport::PumpUntil([] { return !sOpened.empty(); }));
    EXPECT_EQ(sOpened, std::vector<std::string>{"Handed.folio"});
}

TEST_F(DocumentOpening, LaunchFilesAreOpenedOnceStartUpIsDone)
{
    WriteFile(fIncoming / "Launch.folio", "x");
    std::string file = (fIncoming / "Launch.folio").string();
    char program[] = "vantrel";
    char* argv[] = {program, file.data()};
    // The program name in argv[0] is left out, and only the file is returned.
    EXPECT_EQ(LaunchDocumentsFromArguments(2, argv), std::vector<std::string>{file});
    // With no other instance to take them, the files are kept and not opened yet, since start-up
    // may not be finished. OpenLaunchDocuments opens them later and empties the store, so a second
    // call adds nothing.
    ASSERT_FALSE(HandLaunchDocumentsToRunningInstance(2, argv));
    EXPECT_TRUE(sOpened.empty());
    OpenLaunchDocuments();
    EXPECT_EQ(sOpened, std::vector<std::string>{"Launch.folio"});
    OpenLaunchDocuments();  // once only
    EXPECT_EQ(sOpened.size(), 1u);
}

TEST_F(DocumentOpening, TheSamplePortfolioOpensAsAnUntitledCopy)
{
    // The application's own resources, copied where a save could reach them.
    const fs::path resources = fs::path(std::getenv("HOME")) / "sample resources";
    fs::remove_all(resources);
    fs::create_directories(resources);
    // The shipped path has to be asked for before VANTREL_RESOURCES is set below, or it would be
    // looked up in the copy.
    const std::string shipped = BundleResourcePath("Sample Portfolio.folio");
    ASSERT_FALSE(shipped.empty());
    // The folder keeps the layout of the real one: interface is a link to the shipped folder, and
    // the portfolio is a true copy that a stray save could change.
    fs::create_directory_symlink(fs::path(shipped).parent_path() / "interface", resources / "interface");
    fs::copy_file(shipped, resources / "Sample Portfolio.folio");
    const std::string before = ReadFile(resources / "Sample Portfolio.folio");
    setenv("VANTREL_RESOURCES", resources.c_str(), 1);

    {
        // This scope ends before the sample is compared, so anything written while its windows are
        // taken down is covered by that check too.
        fakefolio::PortfolioWindowScope scope;
        std::vector<std::string> asked;
        SetSaveDialogHook([&](const SaveDialogOptions& options) {
            // The suggested name is recorded to show that the dialog offers Portfolio.folio and
            // not the sample's own name. The reply then picks another name in the incoming folder.
            asked.push_back(options.defaultName);
            SaveDialogReply reply;
            reply.cancelled = false;
            reply.folder = fIncoming.string();
            reply.name = "Mine.folio";
            return reply;
        });
        OpenSamplePortfolio();
        WindowRef window = nullptr;
        GetWindowOfType(kTickerWindowType, &window, nullptr);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(GetWindowTitle(window), "Sample Portfolio");
        // Without an alias the window is tied to no file, so the save below has to ask for a
        // place.
        EXPECT_EQ(GetAliasToTickerWindow(window), nullptr) << "not the application's file";
        EXPECT_FALSE(IsWindowModified(window)) << "left untouched, quitting asks nothing";

        // The user's changes go where the user says, never into the resources.
        SetWindowModified(window, true);
        EXPECT_EQ(SaveTickerWindow(window, nullptr), noErr);
        EXPECT_EQ(asked, std::vector<std::string>{"Portfolio.folio"});
        EXPECT_TRUE(fs::exists(fIncoming / "Mine.folio"));
        // The hook refers to asked, which ends with this block, and TearDown does not remove this
        // hook.
        SetSaveDialogHook({});
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
    EXPECT_TRUE(ReadFile(resources / "Sample Portfolio.folio") == before) << "the shipped sample was written";
    // TearDown does not touch the environment, so the variable is removed here before later tests
    // look for resources.
    unsetenv("VANTREL_RESOURCES");
    fs::remove_all(resources);
}
