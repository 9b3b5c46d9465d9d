// Atomic file writes: the new bytes arrive whole or not at all, and the
// file keeps its permissions.
#include "toolbox/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Yields "" for a missing file as well as for an empty one, so an empty result doesn't prove that
// the file exists; ItemCount() covers that.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

OSStatus Replace(const std::string& path, const std::string& bytes)
{
    // The length comes from size(), not from a terminating NUL, so NUL bytes inside the text reach
    // the file.
    return toolbox::WriteFileAtomically(path, bytes.data(), bytes.size());
}

class FileReplace : public testing::Test {
protected:
    void SetUp() override
    {
        // HOME must be set, since a std::string can't be built from a null pointer. The folder is
        // emptied so that ItemCount() counts just what this test wrote.
        folder = std::string(std::getenv("HOME")) + "/FileReplace";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // The fault switch outlives the fixture object; left on, it would fail the writes of tests
    // that run later.
    void TearDown() override { toolbox::SetAtomicWriteFaultForTesting(false); }
    size_t ItemCount() const { return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator())); }
    std::string folder;
};

TEST_F(FileReplace, CreatesAndReplacesKeepingThePermissions)
{
    const std::string path = folder + "/script";
    ASSERT_EQ(Replace(path, "first"), noErr);
    EXPECT_EQ(Read(path), "first");
    chmod(path.c_str(), 0600);
    ASSERT_EQ(Replace(path, std::string("a\0b", 3)), noErr);
    EXPECT_EQ(Read(path), std::string("a\0b", 3));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(Replace(path, ""), noErr);
    EXPECT_EQ(Read(path), "");
    // One entry after three writes: no temporary file stays beside the target.
    EXPECT_EQ(ItemCount(), 1u);
}

TEST_F(FileReplace, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    const std::string path = folder + "/script";
    ASSERT_EQ(Replace(path, "the old text"), noErr);
    // Switched on after the first write, because there must be an old text to survive the failed
    // one.
    toolbox::SetAtomicWriteFaultForTesting(true);
    EXPECT_EQ(Replace(path, "a much longer new text"), dskFulErr);
    EXPECT_EQ(Read(path), "the old text");
    EXPECT_EQ(ItemCount(), 1u);
}

TEST_F(FileReplace, RefusesWhatIsNoFileInAFolder)
{
    EXPECT_EQ(Replace(folder + "/missing/script", "x"), dirNFErr);
    EXPECT_EQ(Replace("", "x"), paramErr);
    EXPECT_EQ(Replace(folder + "/", "x"), paramErr);
    EXPECT_FALSE(fs::exists(folder + "/missing"));
}

}  // namespace
