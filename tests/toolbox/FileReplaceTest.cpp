// Replacing a file's contents: the new bytes arrive whole or not at all.
#include "toolbox/FileReplace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Replaces files in a scratch folder and reads them back, checking contents, permissions, error
// codes and the number of items left behind. Reading is binary, so the bytes compare exactly. A
// write fault set by a test makes the replacement fail after a given number of bytes, and the
// fixture switches it off again after each test.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FileReplace : public testing::Test {
protected:
    void SetUp() override
    {
        folder = std::string(std::getenv("HOME")) + "/FileReplace";
        // Clears what an earlier run left, so that ItemCount sees only what the current test made.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // The fault lives outside the fixture and would otherwise carry over into the next test.
    void TearDown() override { toolbox::SetFileReplaceWriteFault(-1); }
    size_t ItemCount() const { return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator())); }
    std::string folder;
};

TEST_F(FileReplace, CreatesAndReplacesKeepingThePermissions)
{
    const std::string path = folder + "/script";
    ASSERT_EQ(toolbox::ReplaceFileContents(path, "first"), noErr);
    EXPECT_EQ(Read(path), "first");
    chmod(path.c_str(), 0600);
    // The explicit length 3 keeps the NUL inside the string; from the bare literal only "a" would
    // arrive.
    ASSERT_EQ(toolbox::ReplaceFileContents(path, std::string("a\0b", 3)), noErr);
    EXPECT_EQ(Read(path), std::string("a\0b", 3));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(toolbox::ReplaceFileContents(path, ""), noErr);
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(ItemCount(), 1u);
}

TEST_F(FileReplace, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    const std::string path = folder + "/script";
    ASSERT_EQ(toolbox::ReplaceFileContents(path, "the old text"), noErr);
    // The new text has 22 bytes, so these limits fail before the first byte and twice part way
    // through. Each round finds the old text again, as no failure may touch it.
    for (long long after : {0LL, 4LL, 11LL}) {
        toolbox::SetFileReplaceWriteFault(after);
        EXPECT_EQ(toolbox::ReplaceFileContents(path, "a much longer new text"), dskFulErr) << after;
        EXPECT_EQ(Read(path), "the old text") << after;
        EXPECT_EQ(ItemCount(), 1u) << after;
    }
}

TEST_F(FileReplace, RefusesWhatIsNoFileInAFolder)
{
    EXPECT_EQ(toolbox::ReplaceFileContents(folder + "/missing/script", "x"), dirNFErr);
    EXPECT_EQ(toolbox::ReplaceFileContents("", "x"), paramErr);
    EXPECT_EQ(toolbox::ReplaceFileContents(folder + "/", "x"), paramErr);
    EXPECT_FALSE(fs::exists(folder + "/missing"));
}

}  // namespace
