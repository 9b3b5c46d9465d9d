// The data folders in a temporary HOME: the tree after the first call of
// each selector with its exact names, folders beside the application,
// failures that leave the FSSpec naming the missing folder, and
// the paths kept for the run.
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Keeps each test in a folder named after it, with XDG_DATA_HOME pointing inside, so the tests do
// not see each other's trees. The paths that the code under test keeps for the run are not cleared
// between tests.
class DataFolders : public testing::Test {
protected:
    void SetUp() override
    {
        // XDG_DATA_HOME and HOME both have to be set when a test starts, since strings are built
        // straight from what getenv returns.
        savedXdg = std::getenv("XDG_DATA_HOME");
        home = std::string(std::getenv("HOME")) + "/" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        // Only names the folder. Nothing is created, which lets the first test check that the tree
        // appears on demand.
        UseDataHome(home + "/share");
    }
    void TearDown() override
    {
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        // One test points this at the buffer of a local string, which is gone by now, so the
        // pointer must not stay for the next test.
        g.mainBundle = nullptr;
    }
    void UseDataHome(const std::string& path) { setenv("XDG_DATA_HOME", path.c_str(), 1); }

    // Keeps the order that ListFolder gives. The first test compares it with a sorted list, so
    // that order has to be by byte value.
    std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<toolbox::CatalogInfo> items;
        toolbox::ListFolder(folder, &items);
        std::vector<std::string> names;
        for (const auto& item : items)
            names.push_back(item.name);
        return names;
    }

    std::string savedXdg;
    std::string home;
};

}  // namespace

TEST_F(DataFolders, EachSelectorCreatesItsFolderOnFirstUseWithItsExactName)
{
    const std::string data = home + "/share/Vantrel X Data";
    EXPECT_FALSE(toolbox::ItemExists(home + "/share")) << "nothing exists before the first call";

    // Indexed by selector - 1, so the order is part of the check: selector 1 is the logs folder
    // and 10 the inactive plugins.
    const char* const expected[] = {
        "Vantrel X Logs",           "VTL Historical Intraday Logs", "Alert AppleScripts",
        "Vtl Scripts (active)",     "Vtl Scripts (inactive)",       "Trawlix Scripts (active)",
        "Trawlix Scripts (inactive)", "Application Data",           "Plugins",
        "Plugins (inactive)",
    };
    std::vector<std::string> made;
    for (short selector = 1; selector <= 10; ++selector) {
        SCOPED_TRACE(selector);
        FSSpec spec;
        long dirID = 0;
        ASSERT_EQ(GetSpecialAppFolderSpec(&spec, &dirID, 0, selector), noErr);
        const std::string folder = data + "/" + expected[selector - 1];
        EXPECT_TRUE(toolbox::FolderExists(folder));
        EXPECT_STREQ(GetAppFolderName(selector), expected[selector - 1]);
        EXPECT_EQ(toolbox::FSpGetName(spec), expected[selector - 1]);
        // The FSSpec names the folder through its parent, so parID is the data folder, while dirID
        // is the id of the folder itself.
        EXPECT_EQ(spec.parID, toolbox::NodeIDForPath(data));
        EXPECT_EQ(dirID, toolbox::NodeIDForPath(folder));

        // Only this selector's folder was added.
        made.push_back(expected[selector - 1]);
        // Byte order puts capitals before small letters: after selector 2, "VTL Historical
        // Intraday Logs" comes before "Vantrel X Logs".
        std::vector<std::string> sorted = made;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Names(data), sorted);

        // A later call finds the same folder.
        long again = 0;
        // The FSSpec may be null when only the id is wanted.
        ASSERT_EQ(GetSpecialAppFolderSpec(nullptr, &again, 0, selector), noErr);
        EXPECT_EQ(again, dirID);
    }
    EXPECT_EQ(Names(home + "/share"), std::vector<std::string>{"Vantrel X Data"});
    EXPECT_EQ(GetAppFolderName(0), nullptr);
    EXPECT_EQ(GetAppFolderName(11), nullptr);
    EXPECT_EQ(GetSpecialAppFolderSpec(nullptr, nullptr, 0, 11), paramErr);
    EXPECT_EQ(GetSpecialAppFolderSpec(nullptr, nullptr, 0, -1), paramErr);
}

TEST_F(DataFolders, TheOptimiserFolderOfStringZeroLivesInTheDataFolder)
{
    // An installed tree is read-only: the folder named by string 2012 is
    // made in the data folder, not beside the application.
    const std::string app = home + "/Vantrel";
    const std::string resources = app + "/share/vantrel";
    ASSERT_EQ(toolbox::CreateFolders(resources), noErr);
    // Stores a pointer into resources, so that string must live and stay unchanged while the calls
    // below run.
    g.mainBundle = resources.c_str();

    long dirID = 0;
    FSSpec spec;
    ASSERT_EQ(GetSpecialAppFolderSpec(&spec, &dirID, kBesideApplicationPathID, kAppFolderBesideApplication), noErr);
    const std::string beside = home + "/share/Vantrel X Data/Vantrel Optimizer Data";
    EXPECT_TRUE(toolbox::FolderExists(beside));
    EXPECT_EQ(dirID, toolbox::NodeIDForPath(beside));
    EXPECT_FALSE(toolbox::ItemExists(app + "/share/Vantrel Optimizer Data")) << "the installed tree is not touched";
    // The same selector with an id that names no folder string fails with resNotFound.
    EXPECT_EQ(GetSpecialAppFolderSpec(&spec, &dirID, 3000, kAppFolderBesideApplication), resNotFound);

    // A link put there in place of the folder leads elsewhere.
    const std::string elsewhere = home + "/elsewhere";
    ASSERT_EQ(toolbox::CreateFolder(elsewhere), noErr);
    // The real folder has to go first, because symlink fails when the name is already taken. The
    // call then accepts a link to a folder as the folder.
    ASSERT_EQ(toolbox::DeleteItem(beside), noErr);
    ASSERT_EQ(symlink(elsewhere.c_str(), beside.c_str()), 0);
    EXPECT_EQ(GetSpecialAppFolderSpec(&spec, &dirID, kBesideApplicationPathID, kAppFolderBesideApplication), noErr);
}

TEST_F(DataFolders, AFolderThatCannotBeMadeIsReportedAndStillNamed)
{
    ASSERT_EQ(toolbox::CreateFolders(home + "/share"), noErr);
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // call. It takes the name of the data folder, so nothing can be made below it.
    std::ofstream(home + "/share/Vantrel X Data") << "a file in the way";
    FSSpec spec;
    long dirID = 0;
    EXPECT_EQ(GetSpecialAppFolderSpec(&spec, &dirID, 0, kAppFolderAlertAppleScripts), dirNFErr);
    // The spec and the id are filled in despite the error, so a caller can still tell the user
    // which folder is missing. The id even resolves to a path that does not exist.
    EXPECT_EQ(toolbox::FSpGetName(spec), "Alert AppleScripts");
    std::string path;
    ASSERT_EQ(toolbox::PathForNodeID(dirID, &path), noErr);
    EXPECT_EQ(path, home + "/share/Vantrel X Data/Alert AppleScripts");

    // Starts with old text so that the check below shows the buffer is emptied on failure.
    char buffer[kAppFolderPathSize] = "stale";
    EXPECT_EQ(GetSpecialAppFolderPath(buffer, 3002, kAppFolderLogs), dirNFErr);
    EXPECT_STREQ(buffer, "");
}

TEST_F(DataFolders, APathThatDoesNotFitFailsCleanly)
{
    std::string deep = home;
    // Each turn adds 201 characters. Single names stay at 200, below the usual limit of 255 bytes,
    // so it is the whole path that is too long.
    while (deep.size() < kAppFolderPathSize - 40)
        deep += "/" + std::string(200, 'd');
    UseDataHome(deep);
    char buffer[kAppFolderPathSize] = "stale";
    EXPECT_EQ(GetSpecialAppFolderPath(buffer, 3001, kAppFolderLogs), paramErr);
    EXPECT_STREQ(buffer, "");
    // The refusal must not leave a folder behind.
    EXPECT_FALSE(toolbox::ItemExists(deep + "/Vantrel X Data/Vantrel X Logs"));
}

TEST_F(DataFolders, TheLogsAndApplicationDataPathsAreKeptForTheRun)
{
    // Three homes are used in turn, so the prefix of a result tells at which moment its path was
    // computed.
    const std::string first = home + "/first/Vantrel X Data/";
    const std::string second = home + "/second/Vantrel X Data/";
    const std::string third = home + "/third/Vantrel X Data/";
    char path[kAppFolderPathSize];

    UseDataHome(home + "/first");
    // Asks for the plugins but gets the logs, because this id decides the folder by itself. A logs
    // path kept earlier in the same process, with its folder still there, would be returned
    // instead and fail the test.
    ASSERT_EQ(GetSpecialAppFolderPath(path, kLogsPathID, kAppFolderPlugins), noErr);
    // The path ends in a slash, so a file name can be appended directly.
    EXPECT_EQ(std::string(path), first + "Vantrel X Logs/");
    ASSERT_EQ(GetSpecialAppFolderPath(path, kLogsPathID, kAppFolderLogs), noErr);
    EXPECT_EQ(std::string(path), first + "Vantrel X Logs/") << "whatever selector is passed";

    UseDataHome(home + "/second");
    ASSERT_EQ(GetSpecialAppFolderPath(path, kLogsPathID, 3), noErr);
    EXPECT_EQ(std::string(path), first + "Vantrel X Logs/") << "kept, not computed again";
    ASSERT_EQ(GetSpecialAppFolderPath(path, kApplicationDataPathID, kAppFolderLogs), noErr);
    EXPECT_EQ(std::string(path), second + "Application Data/");
    // Unlike the two ids above, this one takes its folder from the selector, but only at its first
    // call. Asking for the logs later still gives the plugins.
    ASSERT_EQ(GetSpecialAppFolderPath(path, kSparePathID, kAppFolderPlugins), noErr);
    EXPECT_EQ(std::string(path), second + "Plugins/");
    // Any other id is computed from (id, selector) at every call.
    ASSERT_EQ(GetSpecialAppFolderPath(path, 3000, kAppFolderScriptsActive), noErr);
    EXPECT_EQ(std::string(path), second + "Vtl Scripts (active)/");

    UseDataHome(home + "/third");
    // The same id and selector now give the third home, so nothing was kept for 3000.
    ASSERT_EQ(GetSpecialAppFolderPath(path, 3000, kAppFolderScriptsActive), noErr);
    EXPECT_EQ(std::string(path), third + "Vtl Scripts (active)/");
    ASSERT_EQ(GetSpecialAppFolderPath(path, kApplicationDataPathID, kAppFolderApplicationData), noErr);
    EXPECT_EQ(std::string(path), second + "Application Data/");
    ASSERT_EQ(GetSpecialAppFolderPath(path, kSparePathID, kAppFolderLogs), noErr);
    EXPECT_EQ(std::string(path), second + "Plugins/") << "from the selector of its first call";
    // A null buffer is refused even though the logs path is already known.
    EXPECT_EQ(GetSpecialAppFolderPath(nullptr, kLogsPathID, 1), paramErr);

    // A kept folder that went away is made again, never handed out dead.
    std::filesystem::remove_all(first + "Vantrel X Logs");
    // The replacement is made under the current home, the third, and not restored at its old place
    // in the first.
    ASSERT_EQ(GetSpecialAppFolderPath(path, kLogsPathID, kAppFolderLogs), noErr);
    EXPECT_EQ(std::string(path), third + "Vantrel X Logs/");
    EXPECT_TRUE(std::filesystem::is_directory(path));
}
