// Unpacking tar archives: paths kept and same-named files replaced; an
// archive holding an unsafe entry, or more than the bound, is refused
// whole with nothing written anywhere.
#include "toolbox/Archive.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that can't be opened reads as an empty string, so a comparison with expected text fails
// instead of throwing.
std::string Read(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates missing parent folders first. The stream is a temporary, closed at the end of the
// statement, so the text is on disk before tar or the unpacker reads it.
void Write(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// Gives each test a folder of its own, named after the test, under the HOME that the suite's main
// points to a temporary place. "src" holds what goes into an archive and "dest" receives it;
// archives lie beside them, so neither listing nor packing picks them up.
class Archive : public testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(std::getenv("HOME")) / testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an earlier run of the same test in this process left, as when tests are
        // repeated.
        fs::remove_all(root);
        fs::create_directories(root / "src");
        fs::create_directories(root / "dest");
    }
    // tar -czPf <archive> -C src [extra...] names...: -P keeps absolute and ".." names.
    fs::path Tar(const std::string& name, std::vector<std::string> args)
    {
        const fs::path archive = root / name;
        // The -C comes before the names, so they are looked up in src and stored without the path
        // of the test folder.
        std::vector<std::string> all = {"-czPf", archive.string(), "-C", (root / "src").string()};
        all.insert(all.end(), args.begin(), args.end());
        const auto child = testsupport::StartProcess("/usr/bin/tar", all, {});
        // EXPECT, since gtest's ASSERT macros can't be used in a function that returns a value. On
        // failure the path is still returned and the test goes on.
        EXPECT_EQ(testsupport::WaitForProcess(child, 10000), 0);
        return archive;
    }
    // Lists folders as well as files, relative to dest, so an empty result also rules out a folder
    // created before the refusal.
    std::vector<std::string> DestNames()
    {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(root / "dest"))
            names.push_back(fs::relative(e.path(), root / "dest").string());
        return names;
    }
    fs::path root;
};

}  // namespace

TEST_F(Archive, KeepsInnerPathsAndReplacesSameNamedFiles)
{
    Write(root / "src/Pack/a.txt", "new a");
    Write(root / "src/Pack/deep/b.txt", "b");
    const fs::path archive = Tar("good.tar", {"Pack"});
    // dest already holds one file that the archive names and one that it doesn't, in the same
    // folder: the first has to be replaced and the second left, which shows that the folder is
    // merged and not swapped.
    Write(root / "dest/Pack/a.txt", "old a");
    Write(root / "dest/Pack/mine.txt", "mine");
    ASSERT_EQ(toolbox::UnpackTarArchive(archive.string(), (root / "dest").string(), {}), noErr);
    EXPECT_EQ(Read(root / "dest/Pack/a.txt"), "new a");
    EXPECT_EQ(Read(root / "dest/Pack/deep/b.txt"), "b");
    EXPECT_EQ(Read(root / "dest/Pack/mine.txt"), "mine") << "what the archive does not name stays";
}

// Each archive starts with the harmless first.txt and has the refused entry after it. An unpacker
// that wrote while it checked would leave first.txt behind, so the empty dest proves that the
// check covers the whole archive before anything is written.
TEST_F(Archive, AnUnsafeEntryRefusesTheWholeArchive)
{
    Write(root / "src/first.txt", "first");
    Write(root / "src/x", "x");
    fs::create_symlink("/etc/passwd", root / "src/link");
    fs::create_hard_link(root / "src/x", root / "src/hard");
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // The transform renames only the entry called exactly "x" while packing, giving names that
    // can't be made from plain files in src. In the hard link case "x" comes before "hard", so tar
    // stores the second as a link to the first.
    const Case cases[] = {
        {"dotdot.tar", {"first.txt", "--transform=s,^x$,../x,", "x"}},
        {"absolute.tar", {"first.txt", "--transform=s,^x$,/tmp/vantrel-archive-x,", "x"}},
        {"inner-dotdot.tar", {"first.txt", "--transform=s,^x$,sub/../../x,", "x"}},
        {"symlink.tar", {"first.txt", "link"}},
        {"hardlink.tar", {"first.txt", "x", "hard"}},
    };
    for (const Case& c : cases) {
        const fs::path archive = Tar(c.name, c.args);
        EXPECT_EQ(toolbox::UnpackTarArchive(archive.string(), (root / "dest").string(), {}), permErr) << c.name;
        EXPECT_TRUE(DestNames().empty()) << c.name << ": not even the safe first entry";
    }
    // From dest, "../x" and "sub/../../x" both lead to this one path, so a single check covers the
    // two cases.
    EXPECT_FALSE(fs::exists(root / "x"));
    EXPECT_FALSE(fs::exists("/tmp/vantrel-archive-x"));
}

TEST_F(Archive, OversizedOrBrokenArchivesAreRefused)
{
    Write(root / "src/big.txt", std::string(5000, 'b'));
    const fs::path archive = Tar("big.tar", {"big.txt"});
    toolbox::ArchiveLimits limits;
    // One byte less than the 5000-byte file, the closest total that must still be refused.
    limits.maxTotalBytes = 4999;
    EXPECT_EQ(toolbox::UnpackTarArchive(archive.string(), (root / "dest").string(), limits), dskFulErr);
    // The total now equals the file's size, which leaves the entry bound of 0 as the reason for
    // the refusal. Both bounds report the same error.
    limits.maxTotalBytes = 5000;
    limits.maxEntries = 0;
    EXPECT_EQ(toolbox::UnpackTarArchive(archive.string(), (root / "dest").string(), limits), dskFulErr);
    EXPECT_TRUE(DestNames().empty());

    // Cut in the middle: the check reads it through and finds it short.
    const std::string bytes = Read(archive);
    // Half of the compressed bytes keep a valid beginning, so the fault shows only on reading
    // further, unlike junk.tar below, which is wrong from its first byte.
    std::ofstream(root / "cut.tar", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    EXPECT_EQ(toolbox::UnpackTarArchive((root / "cut.tar").string(), (root / "dest").string(), {}), ioErr);
    Write(root / "junk.tar", "not an archive at all");
    EXPECT_EQ(toolbox::UnpackTarArchive((root / "junk.tar").string(), (root / "dest").string(), {}), ioErr);
    // A path with no file is told apart from an unreadable archive by its own error code.
    EXPECT_EQ(toolbox::UnpackTarArchive((root / "none.tar").string(), (root / "dest").string(), {}), fnfErr);
    EXPECT_TRUE(DestNames().empty());
}

// An archive of a folder's contents ("tar -C dir -czf x.tgz .") starts with
// the "./" root entry and names everything "./...": accepted, unpacked in
// place. A script shipped in it keeps being runnable; the archive's setuid,
// setgid and sticky bits never land.
TEST_F(Archive, FolderContentsArchivesFromTarAndBsdtar)
{
    Write(root / "src/Alert Scripts/notify.sh", "#!/bin/sh\necho sent\n");
    Write(root / "src/Alert Scripts/readme.txt", "plain");
    Write(root / "src/odd", "setuid");
    fs::permissions(root / "src/Alert Scripts/notify.sh", fs::perms(0755));
    fs::permissions(root / "src/Alert Scripts/readme.txt", fs::perms(0644));
    // 04775 is setuid plus 0775. The test expects 0755 after unpacking, so the setuid bit and the
    // group's write permission are both gone, while the execute bits stay.
    fs::permissions(root / "src/odd", fs::perms(04775));
    struct Maker {
        const char* program;
        std::vector<std::string> args;  // then the archive's path, "-C", src, "."
    };
    const Maker makers[] = {{"/usr/bin/tar", {"-czf"}}, {"/usr/bin/bsdtar", {"-czf"}}};
    // The same folder is packed by two tar programs, and the expectations are the same for both.
    for (const Maker& maker : makers) {
        SCOPED_TRACE(maker.program);
        if (!fs::exists(maker.program)) {
            ADD_FAILURE() << maker.program << " is missing (scripts/deps installs it)";
            // A missing program fails the test but doesn't end it, so the other one is still
            // tried.
            continue;
        }
        // A fresh dest each round; otherwise the second archive could pass on files left by the
        // first.
        fs::remove_all(root / "dest");
        fs::create_directories(root / "dest");
        const fs::path archive = root / (fs::path(maker.program).filename().string() + ".tgz");
        std::vector<std::string> args = maker.args;
        // The archive's path has to follow "-czf" directly, as its argument. The final "." packs
        // the contents of src without naming the folder itself.
        args.insert(args.end(), {archive.string(), "-C", (root / "src").string(), "."});
        const auto child = testsupport::StartProcess(maker.program, args, {});
        // ASSERT here, as without an archive the checks that follow would say nothing about the
        // unpacker.
        ASSERT_EQ(testsupport::WaitForProcess(child, 10000), 0);

        ASSERT_EQ(toolbox::UnpackTarArchive(archive.string(), (root / "dest").string(), {}), noErr);
        EXPECT_EQ(Read(root / "dest/Alert Scripts/notify.sh"), "#!/bin/sh\necho sent\n");
        EXPECT_EQ(Read(root / "dest/Alert Scripts/readme.txt"), "plain");
        EXPECT_EQ(fs::status(root / "dest/Alert Scripts/notify.sh").permissions(), fs::perms(0755));
        EXPECT_EQ(fs::status(root / "dest/Alert Scripts/readme.txt").permissions(), fs::perms(0644));
        EXPECT_EQ(fs::status(root / "dest/odd").permissions(), fs::perms(0755)) << "no setuid, setgid or sticky";

        // The script runs as unpacked.
        const auto run = testsupport::StartProcess((root / "dest/Alert Scripts/notify.sh").string(), {}, {});
        // The script is started directly, with no shell to interpret it. Without its execute bit
        // the spawn would fail, the pid stay -1 and the wait return -1 instead of 0.
        EXPECT_EQ(testsupport::WaitForProcess(run, 10000), 0);
    }
}
