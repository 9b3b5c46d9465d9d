// The first run on a fake resources tree: when installation is needed,
// what is copied, unpacked or left alone, the progress reported, and the
// close box refused while the task runs.
#include "app/WelcomeWindow.h"

#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Application.h"
#include "toolbox/Controls.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace toolbox;

namespace {

// One report from the welcome step, kept in arrival order so that tests can check the first, the
// last or the whole sequence.
struct Progress {
    long percent;
    std::string text;
    bool button;
};
// Has static storage so that the observer can append to it without a capture. SetUp empties it,
// and a test that runs the step twice clears it in between.
std::vector<Progress> sProgress;

// A file that cannot be opened yields an empty string, so comparing with the expected text also
// checks that the file exists.
std::string Read(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the missing parent folders and replaces earlier contents. The default "x" serves files
// whose presence alone matters.
void Write(const fs::path& p, const std::string& text = "x")
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

class Welcome : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        // Each test gets a folder named after itself, wiped first, so files left by an earlier run
        // cannot pass for installed ones.
        const fs::path home = fs::path(std::getenv("HOME")) / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        resources = home / "resources";
        data = home / "share" / "Vantrel X Data";
        // Kept for TearDown, because the next line points the data folder into this test's own
        // home.
        savedXdg = std::getenv("XDG_DATA_HOME");
        setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
        setenv("VANTREL_RESOURCES", resources.c_str(), 1);
        // The fake resources tree holds no interface files, so the window's interface is taken
        // from the source tree instead.
        SetInterfaceFolder("Larkspire", std::string(VANTREL_TEST_FIXTURES) + "/../../resources/interface/Larkspire");
        g.mainNib = "Larkspire";
        sProgress.clear();
        SetWelcomeProgressObserver([](long percent, const char* text, bool button) {
            sProgress.push_back({percent, text, button});
        });

        Write(resources / "Vantrel X Logs" / "QQQ.log", "starter log");
        // Five visible scripts are just enough: with all five installed no installation is needed,
        // while with four it is. The hidden file must not be copied.
        for (const char* name : {"A", "B", "C", "D", "E", ".hidden"})
            Write(resources / "Alert AppleScripts" / name, std::string("starter ") + name);
        Write(resources / "Plugins" / "One.bundle" / "One.so");
        Write(resources / "Plugins" / "Two.bundle" / "Two.so");
        // A folder without the .bundle extension, which the installation has to pass over.
        Write(resources / "Plugins" / "CMakeFiles" / "build.make");
        Write(resources / "Vtl Scripts (active)" / "a.vtl");
        Write(resources / "Vtl Scripts (active)" / "b.vtl");
        Write(resources / "Vtl Scripts (inactive)" / "c.vtl");
        Write(resources / "Trawlix Scripts (active)" / "t1.vtl");
        Write(resources / "Trawlix Scripts (active)" / "t2.vtl");
        Write(resources / "Trawlix Scripts (inactive)" / "t3.vtl");
    }
    void TearDown() override
    {
        // Hook and observer are global, so they are taken out here for the next test, even when a
        // failed assertion ended this one early.
        SetModalWindowHook({});
        SetWelcomeProgressObserver(nullptr);
        unsetenv("VANTREL_RESOURCES");
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
    }
    // Runs the welcome step; how many times a window showed.
    int RunWelcome(const std::function<void(WindowRef)>& drive = {})
    {
        int shown = 0;
        // The hook refers to this call's locals, so it is removed again before they go out of
        // scope. A return value of 0 means that no window came up.
        SetModalWindowHook([&](WindowRef w) {
            ++shown;
            EXPECT_EQ(GetWindowName(w), "WelcomeWindow");
            if (drive)
                drive(w);
        });
        DisplayWelcomeWindow();
        SetModalWindowHook({});
        return shown;
    }
    fs::path resources, data;
    std::string savedXdg;
};

}  // namespace

TEST_F(Welcome, AFirstStartInstallsEverythingVisibleAndAWellStockedOneShowsNothing)
{
    EXPECT_TRUE(InstallationNeeded());
    bool refused = false;
    EXPECT_EQ(RunWelcome([&](WindowRef w) {
        // The close box before the task has finished does nothing.
        SendWindowCloseRequest(w);
        // The window reference staying valid after the close request is what counts as a refusal.
        refused = IsValidWindowRef(w);
        ControlRef button = nullptr;
        GetControlByID(w, {'Butn', 0}, &button);
        EXPECT_FALSE(IsControlVisible(button)) << "the button waits for the end";
    }), 1);
    // The flag starts out false, so this also fails if the hook never ran.
    EXPECT_TRUE(refused);
    EXPECT_EQ(Read(data / "Vantrel X Logs" / "QQQ.log"), "starter log");
    for (const char* name : {"A", "B", "C", "D", "E"})
        EXPECT_TRUE(fs::exists(data / "Alert AppleScripts" / name)) << name;
    EXPECT_FALSE(fs::exists(data / "Alert AppleScripts" / ".hidden"));
    EXPECT_TRUE(fs::exists(data / "Plugins" / "Two.bundle" / "Two.so"));
    EXPECT_FALSE(fs::exists(data / "Plugins" / "CMakeFiles")) << "only bundles are plug-ins";
    EXPECT_TRUE(fs::exists(data / "Vtl Scripts (inactive)" / "c.vtl"));
    EXPECT_TRUE(fs::exists(data / "Trawlix Scripts (inactive)" / "t3.vtl"));
    ASSERT_FALSE(sProgress.empty());
    // The last report must carry the full percentage, the success text and the button together, as
    // the button is what ends the wait.
    EXPECT_EQ(sProgress.back().percent, 100);
    EXPECT_EQ(sProgress.back().text, "Customization successful");
    EXPECT_TRUE(sProgress.back().button);

    EXPECT_FALSE(InstallationNeeded());
    EXPECT_EQ(RunWelcome(), 0) << "with all folders well stocked, no window";
}

TEST_F(Welcome, ProgressCountsEveryItemOfTheFolderInTwoSteps)
{
    // Logs: ".hidden" (skipped, but counted), "A.log", "B.log": 3 items, 6 half-steps.
    fs::remove_all(resources / "Vantrel X Logs");
    Write(resources / "Vantrel X Logs" / ".hidden");
    Write(resources / "Vantrel X Logs" / "A.log");
    Write(resources / "Vantrel X Logs" / "B.log");
    RunWelcome();
    // Stops here on a shorter list, since the next lines index the first four reports. Later
    // folders may add more after them.
    ASSERT_GE(sProgress.size(), 4u);
    const std::vector<long> percents = {sProgress[0].percent, sProgress[1].percent, sProgress[2].percent,
                                        sProgress[3].percent};
    // The hidden file uses up half-steps 1 and 2 without a report. A.log then gives 3 * 100 / 6 =
    // 50 and 4 * 100 / 6 = 66, B.log 83 and 100, all in whole-number division.
    EXPECT_EQ(percents, (std::vector<long>{3 * 100 / 6, 4 * 100 / 6, 5 * 100 / 6, 100}));
    EXPECT_EQ(sProgress[0].text, "Installing VTLScript: A.log");
    EXPECT_EQ(sProgress[2].text, "Installing VTLScript: B.log");
}

TEST_F(Welcome, FourAlertScriptsTriggerItAndOnlyTheMissingOnesAreAdded)
{
    RunWelcome();
    // Without this, front() below would still be the first report of the first run.
    sProgress.clear();
    Write(data / "Alert AppleScripts" / "A", "edited by the user");
    // Leaves four of the five scripts, which is what makes the installation needed again. The
    // edited A must survive that second run.
    fs::remove(data / "Alert AppleScripts" / "E");
    EXPECT_TRUE(InstallationNeeded());
    EXPECT_EQ(RunWelcome(), 1);
    EXPECT_EQ(Read(data / "Alert AppleScripts" / "A"), "edited by the user");
    EXPECT_EQ(Read(data / "Alert AppleScripts" / "E"), "starter E");
    ASSERT_FALSE(sProgress.empty());
    EXPECT_EQ(sProgress.front().text, "Installing VTLScript: E") << "nothing else was installed";
}

TEST_F(Welcome, ADeactivatedPlugInOrScriptIsNotBroughtBack)
{
    RunWelcome();
    // The rename below needs its target's parent folder; the call does no harm if the folder is
    // already there.
    fs::create_directories(data / "Plugins (inactive)");
    fs::rename(data / "Plugins" / "One.bundle", data / "Plugins (inactive)" / "One.bundle");
    fs::rename(data / "Vtl Scripts (active)" / "a.vtl", data / "Vtl Scripts (inactive)" / "a.vtl");
    fs::remove_all(data / "Vantrel X Logs" / "QQQ.log");  // forces another installation
    // Without a second run the checks below would pass for nothing, so the test stops if none is
    // due.
    ASSERT_TRUE(InstallationNeeded());
    RunWelcome();
    // The bundle is still among the starter files and gone from the active folder, so only its
    // copy in the inactive folder can tell the installation to leave it out. The same goes for
    // a.vtl.
    EXPECT_FALSE(fs::exists(data / "Plugins" / "One.bundle"));
    EXPECT_TRUE(fs::exists(data / "Plugins (inactive)" / "One.bundle"));
    EXPECT_FALSE(fs::exists(data / "Vtl Scripts (active)" / "a.vtl"));
    EXPECT_TRUE(fs::exists(data / "Vantrel X Logs" / "QQQ.log"));
}

TEST_F(Welcome, ArchivesUnpackByTheirTarExtensionInAnyCase)
{
    fs::create_directories(resources / "pack" / "Inside");
    Write(resources / "pack" / "Inside" / "one.log", "one");
    // All three are compressed alike, so the name alone decides: the last extension counts, in
    // either case, and for "Kept.tar.gz" that is .gz.
    for (const char* name : {"Logs.tar", "More.TAR", "Kept.tar.gz"}) {
        const auto child = testsupport::StartProcess(
            "/usr/bin/tar", {"-czf", (resources / "Vantrel X Logs" / name).string(), "-C",
                             (resources / "pack").string(), "Inside"}, {});
        // A failed tar would leave nothing to unpack and make the checks for absent files
        // meaningless.
        ASSERT_EQ(testsupport::WaitForProcess(child, 10000), 0);
    }
    // An unsafe archive installs nothing, not even beside the folder.
    const auto evil = testsupport::StartProcess(
        "/usr/bin/tar", {"-czPf", (resources / "Vantrel X Logs" / "Evil.tar").string(), "-C",
                         (resources / "pack").string(), "--transform=s,^Inside,../Escaped,", "Inside"}, {});
    // The transform renames the entry Inside/one.log to ../Escaped/one.log, and -P makes tar keep
    // the leading "..".
    ASSERT_EQ(testsupport::WaitForProcess(evil, 10000), 0);
    RunWelcome();
    // Both unpacked archives hold this same file, so it shows that at least one was opened; the
    // absence of each archive is checked separately.
    EXPECT_EQ(Read(data / "Vantrel X Logs" / "Inside" / "one.log"), "one");
    EXPECT_FALSE(fs::exists(data / "Vantrel X Logs" / "Logs.tar")) << "unpacked, not copied";
    EXPECT_FALSE(fs::exists(data / "Vantrel X Logs" / "More.TAR"));
    EXPECT_TRUE(fs::exists(data / "Vantrel X Logs" / "Kept.tar.gz")) << ".tar.gz is copied unchanged";
    EXPECT_FALSE(fs::exists(data / "Vantrel X Logs" / "Evil.tar"));
    // This is where "../Escaped" leads from the logs folder. The next check covers an unpacking
    // that merely drops the "..".
    EXPECT_FALSE(fs::exists(data / "Escaped"));
    EXPECT_FALSE(fs::exists(data / "Vantrel X Logs" / "Escaped"));
}

TEST_F(Welcome, PlugInsComeFromTheBuildTreeWhenTheResourcesHaveNone)
{
    // With the folder gone from the resources, the lookup has to fall back to another place, where
    // the built Pricelet.bundle must be found. A folder that is present still resolves inside the
    // resources.
    fs::remove_all(resources / "Plugins");
    const std::string source = StarterSourceFolder(resources.string(), "Plugins");
    EXPECT_NE(source.find("/Plugins"), std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(source) / "Pricelet.bundle")) << source;
    EXPECT_EQ(StarterSourceFolder(resources.string(), "Alert AppleScripts"),
              (resources / "Alert AppleScripts").string());
}
