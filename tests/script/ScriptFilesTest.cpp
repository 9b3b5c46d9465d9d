// Script numbering over a folder pair in a temporary HOME: the active
// folder first, then its inactive twin, names in byte order, invisible
// files and sub-folders skipped, the end of the pair an error.
#include "script/ScriptFiles.h"

#include "foundation/DataFolders.h"
#include "toolbox/Status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A folder of its own for each test, named after it, keeps files of one test out of another's
// numbering. The former data folder setting is put back afterwards.
class ScriptFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string because setenv below may invalidate the pointer getenv returns.
        savedXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        std::string home = std::string(std::getenv("HOME")) + "/ScriptFiles_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(home);
        setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    }
    void TearDown() override { setenv("XDG_DATA_HOME", savedXdg.c_str(), 1); }

    // The path ends in a separator, so callers append a file name directly.
    std::string Folder(short selector)
    {
        char path[kAppFolderPathSize];
        EXPECT_EQ(GetSpecialAppFolderPath(path, 0, selector), noErr);
        return path;
    }
    void Touch(short selector, const std::string& name) { std::ofstream(Folder(selector) + name) << "x"; }
    // Looks a script up by number and gives its name, or an empty string on an error; status tells
    // which error it was.
    std::string Name(short number, long selector, Boolean* active = nullptr, OSErr* status = nullptr)
    {
        toolbox::FSSpec spec{};
        OSErr err = GetVtlScriptSpec(number, &spec, active, selector);
        if (status)
            *status = err;
        return err == noErr ? toolbox::FSpGetName(spec) : std::string();
    }
    std::string savedXdg;
};

TEST_F(ScriptFiles, NumbersTheActiveFolderThenTheInactiveOne)
{
    // Created out of order, and with two entries that must not take a number.
    Touch(kAppFolderScriptsActive, "b rule");
    Touch(kAppFolderScriptsActive, "A rule");
    Touch(kAppFolderScriptsActive, ".hidden");
    std::filesystem::create_directory(Folder(kAppFolderScriptsActive) + "sub");
    Touch(kAppFolderScriptsInactive, "old");

    struct { short number; const char* name; bool active; } rows[] = {
        {1, "A rule", true},  // byte order: capitals first
        {2, "b rule", true},
        {3, "old", false},
    };
    for (const auto& row : rows) {
        // Starts as the opposite of the expected value, so a call that leaves it alone fails.
        Boolean active = !row.active;
        EXPECT_EQ(Name(row.number, kAppFolderScriptsActive, &active), row.name) << row.number;
        EXPECT_EQ(bool(active), row.active) << row.number;
    }
    OSErr err = noErr;
    // Three scripts exist, so 4 is past the end; numbers start at 1, so 0 is refused in the same
    // way.
    EXPECT_EQ(Name(4, kAppFolderScriptsActive, nullptr, &err), "");
    EXPECT_EQ(err, fnfErr);
    EXPECT_EQ(Name(0, kAppFolderScriptsActive, nullptr, &err), "");
    EXPECT_EQ(err, fnfErr);

    // The reverse lookup counts on through the pair: two active scripts come first, so "old" is 3.
    // A name without a number gives 0.
    EXPECT_EQ(GetVtlScriptNumber("old", kAppFolderScriptsActive), 3);
    EXPECT_EQ(GetVtlScriptNumber(".hidden", kAppFolderScriptsActive), 0);
    EXPECT_EQ(GetVtlScriptNumber("missing", kAppFolderScriptsActive), 0);
}

TEST_F(ScriptFiles, AnEmptyActiveFolderStartsWithTheInactiveOne)
{
    Touch(kAppFolderTrawlixScriptsInactive, "scan");
    // Starts true, so the lookup has to clear it.
    Boolean active = true;
    EXPECT_EQ(Name(1, kAppFolderTrawlixScriptsActive, &active), "scan");
    EXPECT_FALSE(active);
    // The rules pair is another pair.
    OSErr err = noErr;
    // The rules folders are empty, so even number 1 is past their end.
    EXPECT_EQ(Name(1, kAppFolderScriptsActive, nullptr, &err), "");
    EXPECT_EQ(err, fnfErr);
}

// A pair is named by its active folder. Another selector is a wrong argument, not a missing file;
// the number lookup has no status to return and answers 0.
TEST_F(ScriptFiles, OnlyTheTwoActiveSelectorsNameAPair)
{
    toolbox::FSSpec spec{};
    EXPECT_EQ(GetVtlScriptSpec(1, &spec, nullptr, kAppFolderScriptsInactive), paramErr);
    EXPECT_EQ(GetVtlScriptNumber("x", kAppFolderLogs), 0);
}

}  // namespace
