// The preferences file: opening and creating it, reading and saving its
// resources, damaged files, failed writes and deleting preference files.
#include "foundation/PrefsFile.h"

#include "toolbox/Preferences.h"
#include "toolbox/PropertyList.h"
#include "toolbox/ResourceFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// Built anew on each call. Passing false asks for the path alone: the first test still finds no
// folder after such a call.
std::string PrefsPath()
{
    return toolbox::UserPreferencesFolder(false) + "/Vantrel X Prefs";
}

// A file that cannot be opened gives an empty vector, not an error, so a before-and-after
// comparison means something only when the file existed beforehand.
Bytes FileBytes(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An ofstream does not make missing folders, so they are created first. The unnamed stream is
// flushed and closed at the end of its statement, so a following open sees all the bytes.
void PutFile(const std::string& p, const Bytes& b)
{
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Each test starts with no preferences folder. A reference kept in fRef is closed even when an
// ASSERT leaves the test early; one opened into a local variable is closed by the test itself.
class PrefsFile : public ::testing::Test {
protected:
    void SetUp() override { fs::remove_all(toolbox::UserPreferencesFolder(false)); }
    void TearDown() override
    {
        // The switch lives outside the fixture, so one left on would make saves in later tests
        // fail.
        toolbox::SetAtomicWriteFaultForTesting(false);
        ClosePrefsFile(&fRef);
    }
    // Saves resources through a fresh open and closes again.
    void saveAndClose(ResType type, short id, const Bytes& data)
    {
        // A failed ASSERT returns from this helper only; the calling test carries on.
        short ref = OpenLarkspirePrefsFile();
        ASSERT_GT(ref, 0);
        ASSERT_EQ(SaveResource(ref, data.data(), long(data.size()), type, id), noErr);
        ClosePrefsFile(&ref);
    }
    short fRef = 0;
};

}  // namespace

TEST_F(PrefsFile, FirstOpenCreatesAnEmptyFileInTheFolder)
{
    // The folder itself is absent here, so the open below has to make both the folder and the
    // file.
    EXPECT_FALSE(fs::exists(toolbox::UserPreferencesFolder(false)));
    fRef = OpenLarkspirePrefsFile();
    ASSERT_GT(fRef, 0);
    ASSERT_TRUE(fs::is_regular_file(PrefsPath()));
    toolbox::ResourceFile file;
    // Read from disk independently of the open reference, which shows that the new file is already
    // a valid, empty resource file with its type and creator set.
    ASSERT_EQ(toolbox::ResourceFile::Read(PrefsPath(), file), noErr);
    EXPECT_EQ(file.count(), 0u);
    EXPECT_EQ(file.fileType(), kPrefsFileType);
    EXPECT_EQ(file.creator(), kPrefsFileCreator);

    ClosePrefsFile(&fRef);
    EXPECT_EQ(fRef, 0);
    ClosePrefsFile(nullptr);  // harmless
}

TEST_F(PrefsFile, ResourcesSurviveCloseAndReopen)
{
    Bytes record(512);
    // The cast wraps at 256, so byte 37 holds 259 - 256 = 3. Neighbouring bytes differ, which
    // makes shifted or misplaced data show up.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i * 7);
    saveAndClose('pref', 6969, record);
    saveAndClose('alis', 1, Bytes{'/', 'a'});
    saveAndClose('alis', 1, Bytes{'/', 'b', 'c'});  // replaces

    fRef = OpenLarkspirePrefsFile();
    std::array<unsigned char, 512> back{};
    EXPECT_EQ(GetResourceStuff(fRef, back.data(), 512, 'pref', 6969), noErr);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), record.begin()));

    // A buffer larger than the resource keeps its own bytes beyond it; a
    // smaller one gets the first bytes.
    std::array<unsigned char, 6> alias;
    alias.fill('#');
    EXPECT_EQ(GetResourceStuff(fRef, alias.data(), 6, 'alis', 1), noErr);
    EXPECT_EQ(std::string(alias.begin(), alias.end()), "/bc###");
    unsigned char two[2] = {0, 0};
    EXPECT_EQ(GetResourceStuff(fRef, two, 2, 'pref', 6969), noErr);
    // Byte 1 of the record is 1 * 7.
    EXPECT_EQ(two[1], 7);
}

TEST_F(PrefsFile, MissingResourceGivesZerosAnd192)
{
    fRef = OpenLarkspirePrefsFile();
    std::array<unsigned char, 8> buffer;
    buffer.fill(0xEE);
    // Six of the eight bytes are asked for, so six become zero and the last two keep their 0xEE:
    // the clearing stops at the requested length.
    EXPECT_EQ(GetResourceStuff(fRef, buffer.data(), 6, 'pref', 6969), -192);
    EXPECT_EQ(buffer, (std::array<unsigned char, 8>{0, 0, 0, 0, 0, 0, 0xEE, 0xEE}));
    // A length of zero is a valid request and still reports the missing resource; a null buffer or
    // a negative length is a parameter error instead.
    EXPECT_EQ(GetResourceStuff(fRef, buffer.data(), 0, 'alis', 3), -192);
    EXPECT_EQ(GetResourceStuff(fRef, nullptr, 4, 'pref', 6969), paramErr);
    EXPECT_EQ(GetResourceStuff(fRef, buffer.data(), -1, 'pref', 6969), paramErr);
}

TEST_F(PrefsFile, BadReferencesGive38AndTouchNothing)
{
    unsigned char byte = 0x55;
    short closed = OpenLarkspirePrefsFile();
    // Copied before the close, because ClosePrefsFile sets the variable it is given to 0.
    const short stale = closed;  // the reference the file had, closed below
    ClosePrefsFile(&closed);
    const Bytes before = FileBytes(PrefsPath());
    for (short ref : {short(0), short(-1), stale, short(999)}) {
        EXPECT_EQ(GetResourceStuff(ref, &byte, 1, 'pref', 6969), -38) << ref;
        EXPECT_EQ(byte, 0x55) << ref;
        EXPECT_EQ(SaveResource(ref, &byte, 1, 'pref', 6969), -38) << ref;
    }
    EXPECT_EQ(FileBytes(PrefsPath()), before);
}

TEST_F(PrefsFile, OpenFailures)
{
    // No file and no create: 0, and nothing is made.
    EXPECT_EQ(OpenPrefsFile(fsRdWrPerm, false, kPrefsFileNameStrID, false, kPrefsFileCreator, kPrefsFileType), 0);
    EXPECT_FALSE(fs::exists(PrefsPath()));
    // No such name resource: 0.
    EXPECT_EQ(OpenPrefsFile(fsRdWrPerm, true, 999, false, kPrefsFileCreator, kPrefsFileType), 0);

    // The preferences folder cannot be made: 0, and reads and writes give -38.
    const std::string blocker = std::string(std::getenv("HOME")) + "/blocked-config";
    // An ordinary file stands where the configuration folder should be, so no folder can be
    // created beneath it.
    std::ofstream(blocker) << "x";
    // Copied into a string because setenv may invalidate the pointer from getenv. The variable
    // must be set, since a string cannot be built from null.
    const std::string old = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    short ref = OpenLarkspirePrefsFile();
    // Restored before the checks, so that TearDown and later tests work in the usual folder again.
    setenv("XDG_CONFIG_HOME", old.c_str(), 1);
    EXPECT_EQ(ref, 0);
    unsigned char byte = 0;
    EXPECT_EQ(GetResourceStuff(ref, &byte, 1, 'pref', 6969), -38);
}

TEST_F(PrefsFile, ADamagedFileIsEmptyWhenCreatingAndUnopenableOtherwise)
{
    saveAndClose('pref', 6969, Bytes(512, 1));
    Bytes good = FileBytes(PrefsPath());
    // The first 100 bytes cannot hold the 512-byte resource, so the file is certain to be
    // incomplete.
    const Bytes truncated(good.begin(), good.begin() + 100);
    PutFile(PrefsPath(), truncated);

    // Without the create flag a damaged file gives -1, which callers can tell from the 0 for a
    // missing one.
    EXPECT_EQ(OpenPrefsFile(fsRdWrPerm, false, kPrefsFileNameStrID, false, kPrefsFileCreator, kPrefsFileType), -1);

    fRef = OpenLarkspirePrefsFile();
    ASSERT_GT(fRef, 0);
    std::array<unsigned char, 4> buffer{9, 9, 9, 9};
    EXPECT_EQ(GetResourceStuff(fRef, buffer.data(), 4, 'pref', 6969), -192);
    EXPECT_EQ(FileBytes(PrefsPath()), truncated);  // untouched until a save

    const Bytes record(512, 2);
    EXPECT_EQ(SaveResource(fRef, record.data(), 512, 'pref', 6969), noErr);
    toolbox::ResourceFile file;
    ASSERT_EQ(toolbox::ResourceFile::Read(PrefsPath(), file), noErr);
    // The value 2 tells the new record from the 1s saved before the damage, so the save has
    // replaced the truncated file with a readable one.
    EXPECT_EQ(*file.get('pref', 6969), record);
}

TEST_F(PrefsFile, AFailedSaveChangesNeitherFileNorResource)
{
    saveAndClose('pref', 6969, Bytes(512, 1));
    const Bytes before = FileBytes(PrefsPath());

    fRef = OpenLarkspirePrefsFile();
    const Bytes record(512, 2);
    toolbox::SetAtomicWriteFaultForTesting(true);
    // Any error will do here; the exact code is not part of the check.
    EXPECT_NE(SaveResource(fRef, record.data(), 512, 'pref', 6969), noErr);
    toolbox::SetAtomicWriteFaultForTesting(false);
    EXPECT_EQ(FileBytes(PrefsPath()), before);
    unsigned char first = 0;
    // Reads through the same open reference, so the copy it serves must also still hold the old 1s
    // and not the 2s of the failed save.
    EXPECT_EQ(GetResourceStuff(fRef, &first, 1, 'pref', 6969), noErr);
    EXPECT_EQ(first, 1);
}

TEST_F(PrefsFile, ReadOnlyOpenRefusesSaves)
{
    saveAndClose('pref', 6969, Bytes{1});
    const Bytes before = FileBytes(PrefsPath());
    // Opened without the create flag, which is why a file has to be saved first.
    fRef = OpenPrefsFile(fsRdPerm, false, kPrefsFileNameStrID, false, kPrefsFileCreator, kPrefsFileType);
    ASSERT_GT(fRef, 0);
    const unsigned char byte = 2;
    EXPECT_EQ(SaveResource(fRef, &byte, 1, 'pref', 6969), wrPermErr);
    EXPECT_EQ(FileBytes(PrefsPath()), before);
}

TEST_F(PrefsFile, NestedOpensShareOneFile)
{
    short outer = OpenLarkspirePrefsFile();
    short inner = OpenLarkspirePrefsFile();
    EXPECT_EQ(inner, outer);
    const unsigned char byte = 42;
    EXPECT_EQ(SaveResource(inner, &byte, 1, 'alis', 1), noErr);
    // Both opens gave the same number, yet this close zeroes only inner and must leave the file
    // usable through outer. The reference goes stale only after the second close.
    ClosePrefsFile(&inner);
    unsigned char back = 0;
    EXPECT_EQ(GetResourceStuff(outer, &back, 1, 'alis', 1), noErr);  // still open
    EXPECT_EQ(back, 42);
    const short stale = outer;
    ClosePrefsFile(&outer);
    EXPECT_EQ(GetResourceStuff(stale, &back, 1, 'alis', 1), -38);
}

TEST_F(PrefsFile, DeletePrefsFile)
{
    saveAndClose('pref', 6969, Bytes{1});
    EXPECT_EQ(DeletePrefsFile("Vantrel X Prefs"), noErr);
    EXPECT_FALSE(fs::exists(PrefsPath()));
    EXPECT_EQ(DeletePrefsFile("Vantrel X Prefs"), fnfErr);

    // Only a plain file name is accepted: empty and dot names, and names with a slash, are
    // refused, so a delete cannot reach outside the preferences folder.
    for (const char* bad : {"", ".", "..", "../Vantrel X Prefs", "sub/file"})
        EXPECT_EQ(DeletePrefsFile(bad), bdNamErr) << bad;

    fRef = OpenLarkspirePrefsFile();
    // An open file is reported busy and stays on disk; TearDown closes it afterwards.
    EXPECT_EQ(DeletePrefsFile("Vantrel X Prefs"), fBsyErr);
    EXPECT_TRUE(fs::exists(PrefsPath()));
}

TEST_F(PrefsFile, DeletingTheDomainFileDropsItsValues)
{
    toolbox::SetAppValue("LastVersionRun", 1);
    // Writes the first value to disk, so there is a file to delete. The value set next exists only
    // in memory, and the delete has to drop both.
    ASSERT_EQ(toolbox::SynchronizeAppValues(), noErr);
    toolbox::SetAppValue("Unsaved", 2);
    EXPECT_EQ(DeletePrefsFile(toolbox::AppPreferencesFileName()), noErr);
    EXPECT_EQ(toolbox::CopyAppValue("LastVersionRun"), std::nullopt);
    EXPECT_EQ(toolbox::CopyAppValue("Unsaved"), std::nullopt);
    // Synchronizing again must succeed without bringing the file back, so no dropped value may
    // still be waiting to be written.
    EXPECT_EQ(toolbox::SynchronizeAppValues(), noErr);
    EXPECT_FALSE(fs::exists(toolbox::AppPreferencesFilePath()));
}
