// The preference domain: its folder, its file, and synchronising the values
// in memory with the file.
#include "toolbox/Preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

std::string FileText(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points XDG_CONFIG_HOME somewhere else for one test.
class ScopedConfigHome {
public:
    // A null value unsets the variable, which is how a test reaches the fallback under HOME. The
    // old text is copied into a string before setenv runs, because the pointer from getenv may not
    // survive a change to the environment.
    explicit ScopedConfigHome(const char* value)
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            fOld = old;
        if (value)
            setenv("XDG_CONFIG_HOME", value, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // Runs at the end of the enclosing block, even when a failed ASSERT returns early, so what
    // follows sees the former environment.
    ~ScopedConfigHome()
    {
        if (fOld)
            setenv("XDG_CONFIG_HOME", fOld->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

private:
    // Stays empty when the variable was unset before, so the destructor unsets it again instead of
    // leaving an empty string behind.
    std::optional<std::string> fOld;
};

class Preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The values sit behind free functions and outlive a test, so both halves are cleared: the
        // folder on disk and the copy in memory. The whole folder is deleted, so the environment
        // of a test run must point at a scratch directory.
        fs::remove_all(UserPreferencesFolder(false));
        DiscardAppValuesCache();
    }
    void TearDown() override
    {
        // Clears the switch whatever the test did, so a fault left on cannot make the next test's
        // writes fail.
        SetAtomicWriteFaultForTesting(false);
        DiscardAppValuesCache();
    }
};

}  // namespace

TEST_F(Preferences, FolderFollowsTheXdgConfigHome)
{
    const std::string home = std::getenv("HOME");
    // HOME and XDG_CONFIG_HOME must both be set here, as a std::string cannot be built from a null
    // pointer.
    EXPECT_EQ(UserPreferencesFolder(false), std::string(std::getenv("XDG_CONFIG_HOME")) + "/Vantrel");
    EXPECT_EQ(AppPreferencesFilePath(), UserPreferencesFolder(false) + "/org.vantrel.Vantrel.plist");
    EXPECT_EQ(AppPreferencesFileName(), "org.vantrel.Vantrel.plist");
    {
        ScopedConfigHome unset(nullptr);
        EXPECT_EQ(UserPreferencesFolder(false), home + "/.config/Vantrel");
    }
    {
        ScopedConfigHome relative("relative/config");  // not absolute: ignored
        EXPECT_EQ(UserPreferencesFolder(false), home + "/.config/Vantrel");
    }
    {
        const std::string other = home + "/other-config";
        ScopedConfigHome custom(other.c_str());
        // Neither level exists yet, so the directory found below must come from the call with
        // true, parent included.
        EXPECT_FALSE(fs::exists(other));
        EXPECT_EQ(UserPreferencesFolder(true), other + "/Vantrel");
        EXPECT_TRUE(fs::is_directory(other + "/Vantrel"));
    }
}

TEST_F(Preferences, ValuesSurviveAWriteAndAFreshRead)
{
    EXPECT_EQ(CopyAppValue("LastVersionRun"), std::nullopt);
    SetAppValue("LastVersionRun", int64_t(0x01008000));
    SetAppValue("GetInfoWindows", PlistValue::Array{"IBM", "AAPL"});
    SetAppValue("Gone", true);
    // Setting std::nullopt removes the key, so the file must not carry it and the fresh read at
    // the end finds nothing.
    SetAppValue("Gone", std::nullopt);
    // Visible at once, before any write.
    EXPECT_EQ(CopyAppValue("LastVersionRun"), PlistValue(0x01008000));
    EXPECT_FALSE(fs::exists(AppPreferencesFilePath()));

    ASSERT_EQ(SynchronizeAppValues(), noErr);
    ASSERT_TRUE(fs::exists(AppPreferencesFilePath()));
    EXPECT_NE(FileText(AppPreferencesFilePath()).find("<key>GetInfoWindows</key>"), std::string::npos);

    // Without this the reads below would be answered from memory and prove nothing about the file.
    DiscardAppValuesCache();
    EXPECT_EQ(CopyAppValue("LastVersionRun"), PlistValue(0x01008000));
    EXPECT_EQ(CopyAppValue("GetInfoWindows"), PlistValue(PlistValue::Array{"IBM", "AAPL"}));
    EXPECT_EQ(CopyAppValue("Gone"), std::nullopt);
}

TEST_F(Preferences, DiscardDropsUnsavedChanges)
{
    SetAppValue("A", 1);
    ASSERT_EQ(SynchronizeAppValues(), noErr);
    SetAppValue("A", 2);
    // The file holds 1 and memory holds 2. Dropping memory loses the 2, and the next read loads
    // the 1.
    DiscardAppValuesCache();
    EXPECT_EQ(CopyAppValue("A"), PlistValue(1));

    // The reset at launch: the file goes before anything reads it.
    fs::remove(AppPreferencesFilePath());
    // Removing the file is not enough: the 1 loaded by the read above would still be returned.
    DiscardAppValuesCache();
    EXPECT_EQ(CopyAppValue("A"), std::nullopt);
}

TEST_F(Preferences, SynchronizeWithoutChangesReadsTheFileAgain)
{
    SetAppValue("A", 1);
    ASSERT_EQ(SynchronizeAppValues(), noErr);
    ASSERT_EQ(WritePropertyListFile(AppPreferencesFilePath(), PlistValue::Dictionary{{"A", 5}, {"B", "b"}}), noErr);
    EXPECT_EQ(CopyAppValue("A"), PlistValue(1));  // still the value in memory
    // With nothing pending the call reads instead of writing, so A goes from 1 to 5 and B appears.
    EXPECT_EQ(SynchronizeAppValues(), noErr);
    EXPECT_EQ(CopyAppValue("A"), PlistValue(5));
    EXPECT_EQ(CopyAppValue("B"), PlistValue("b"));

    fs::remove(AppPreferencesFilePath());
    EXPECT_EQ(SynchronizeAppValues(), noErr);  // a missing file is an empty domain
    EXPECT_EQ(CopyAppValue("A"), std::nullopt);
}

TEST_F(Preferences, AnUnreadableFileIsReportedAndNotDestroyed)
{
    struct Case {
        const char* what;
        std::string contents;
    } cases[] = {
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><integ"},
        {"not a dictionary", "<plist version=\"1.0\"><array/></plist>"},
    };
    for (const Case& c : cases) {
        // The previous round left A as 3 in memory, which would hide the bad file from the read
        // below.
        DiscardAppValuesCache();
        fs::create_directories(UserPreferencesFolder(false));
        std::ofstream(AppPreferencesFilePath(), std::ios::binary) << c.contents;

        EXPECT_EQ(CopyAppValue("A"), std::nullopt) << c.what;
        // Reading a value can only show that it is absent; the reason comes out here. Nothing is
        // pending, so the damaged bytes are not overwritten.
        EXPECT_EQ(SynchronizeAppValues(), plistCorruptErr) << c.what;
        EXPECT_EQ(FileText(AppPreferencesFilePath()), c.contents) << c.what;

        // A value set afterwards is written as a good file.
        SetAppValue("A", 3);
        EXPECT_EQ(SynchronizeAppValues(), noErr) << c.what;
        DiscardAppValuesCache();
        EXPECT_EQ(CopyAppValue("A"), PlistValue(3)) << c.what;
    }
}

TEST_F(Preferences, AFailedWriteKeepsTheChangesPending)
{
    SetAppValue("A", 1);
    ASSERT_EQ(SynchronizeAppValues(), noErr);
    const std::string before = FileText(AppPreferencesFilePath());

    SetAppValue("A", 2);
    SetAtomicWriteFaultForTesting(true);
    EXPECT_NE(SynchronizeAppValues(), noErr);
    SetAtomicWriteFaultForTesting(false);
    EXPECT_EQ(FileText(AppPreferencesFilePath()), before);
    // If the failed call had gone on to read the file, A would be back at 1 and the change lost.
    EXPECT_EQ(CopyAppValue("A"), PlistValue(2));  // not replaced by the file's value

    EXPECT_EQ(SynchronizeAppValues(), noErr);
    DiscardAppValuesCache();
    EXPECT_EQ(CopyAppValue("A"), PlistValue(2));
}

TEST_F(Preferences, AFolderThatCannotBeMadeIsAnError)
{
    // A plain file stands where the configuration folder should be, so no folder can be created
    // beneath it.
    const std::string blocker = std::string(std::getenv("HOME")) + "/config-is-a-file";
    std::ofstream(blocker) << "x";
    ScopedConfigHome blocked(blocker.c_str());
    DiscardAppValuesCache();
    EXPECT_EQ(UserPreferencesFolder(true), "");
    SetAppValue("A", 1);
    EXPECT_EQ(SynchronizeAppValues(), dirNFErr);
    EXPECT_EQ(CopyAppValue("A"), PlistValue(1));
}
