// Files and folders: safe names, bounded paths, node ids, specifications,
// deleting and copying trees that hold links, listing, the data folder.
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace toolbox;

namespace {

// Exercises the file calls on real files, folders and links and checks both the returned code and
// what is then on disk. Each test works in its own folder under HOME, named after the test, which
// SetUp creates and TearDown removes. Write and Read go round the toolbox through standard
// streams, so contents are checked independently of the calls under test. Names and paths are
// tested first, then node ids and specifications built on them, then the calls that create,
// delete, copy, move and list.
class Files : public testing::Test {
protected:
    void SetUp() override
    {
        root = std::string(std::getenv("HOME")) + "/files-" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(CreateFolders(root), noErr);
    }
    void TearDown() override
    {
        // The contents have to go first, because DeleteItem refuses a folder that still holds
        // items with fBsyErr.
        DeleteFolderContents(root);
        DeleteItem(root);
    }
    std::string root;
};

// Creates the file or replaces its contents. The temporary stream is closed at the end of the
// statement, so the text can be read back as soon as this returns.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty string, so a match with some text also shows that
// the file is there.
std::string Read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(Files, OnlyOneSafeComponentBecomesAFileName)
{
    // The limit is 255 characters, with 256 refused. A leading dot is refused whatever follows it,
    // while a dot further on, as in "BRK.B", is allowed. The name with a NUL is built with its
    // length, since the literal alone would end at "A".
    struct {
        std::string name;
        bool safe;
    } const cases[] = {
        {"AAPL", true},       {"^DJI", true},        {"BRK.B", true},   {"Sample Portfolio.folio", true},
        {"", false},          {".", false},          {"..", false},     {".hidden", false},
        {"..AAPL", false},    {"a/b", false},        {"/etc", false},   {"../../x", false},
        {std::string("A\0B", 3), false},             {std::string(255, 'x'), true},
        {std::string(256, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSafeFileName(c.name), c.safe);
        // Starts with a known text, so the empty path expected after a refusal shows that the call
        // cleared it.
        std::string path = "unchanged";
        EXPECT_EQ(MakePathInFolder("/data/logs", c.name, &path), c.safe ? noErr : bdNamErr);
        EXPECT_EQ(path, c.safe ? "/data/logs/" + c.name : "");
    }
}

TEST_F(Files, PathsThatDoNotFitFailCleanly)
{
    std::string path;
    EXPECT_EQ(MakePathInFolder("/data/", "AAPL.log", &path), noErr);
    EXPECT_EQ(path, "/data/AAPL.log");
    // The folder is kMaxPathLength - 9 characters long with its slash, and "/AAPL.log" adds 9. The
    // joined path has exactly kMaxPathLength characters, which is already too long.
    const std::string deep = "/" + std::string(kMaxPathLength - 10, 'd');
    EXPECT_EQ(MakePathInFolder(deep, "AAPL.log", &path), paramErr);
    EXPECT_EQ(path, "");

    char buffer[8];
    EXPECT_EQ(CopyPathToBuffer("/a/b/c", buffer, sizeof buffer), noErr);
    EXPECT_STREQ(buffer, "/a/b/c");
    EXPECT_EQ(CopyPathToBuffer("/a/b/cd", buffer, sizeof buffer), noErr);  // 7 + NUL
    // Eight characters and the NUL need 9 bytes, one more than the buffer has. The buffer then
    // holds an empty string, not a shortened path that might name another item.
    EXPECT_EQ(CopyPathToBuffer("/a/b/cde", buffer, sizeof buffer), paramErr);
    EXPECT_STREQ(buffer, "");

    FSRef ref;
    // Length is judged before existence: nothing is at this path either, yet the answer is
    // paramErr and not fnfErr.
    EXPECT_EQ(FSPathMakeRef(deep + "/" + std::string(20, 'e'), &ref), paramErr);
    EXPECT_STREQ(ref.path, "");
}

TEST_F(Files, NodeIdsStandForNormalisedPathsForTheRun)
{
    const int32_t id = NodeIDForPath(root);
    EXPECT_GT(id, kRootNodeID);
    // A trailing slash, "." and a step into a folder and back out leave the id unchanged. The
    // folder x does not exist, so the path is normalised as text, without looking at the disk.
    EXPECT_EQ(NodeIDForPath(root + "/"), id);
    EXPECT_EQ(NodeIDForPath(root + "/./x/.."), id);
    EXPECT_NE(NodeIDForPath(root + "/other"), id);
    EXPECT_EQ(NodeIDForPath("/"), kRootNodeID);
    std::string path;
    ASSERT_EQ(PathForNodeID(id, &path), noErr);
    EXPECT_EQ(path, root);
    // Neither a number that was not handed out nor 0 leads to a path.
    EXPECT_EQ(PathForNodeID(987654, &path), dirNFErr);
    EXPECT_EQ(PathForNodeID(0, &path), dirNFErr);
}

TEST_F(Files, SpecificationsNameAnItemByFolderIdAndName)
{
    const int32_t folder = NodeIDForPath(root);
    Write(root + "/AAPL.log", "x");
    FSSpec spec;
    ASSERT_EQ(FSMakeFSSpec(0, folder, "AAPL.log", &spec), noErr);
    EXPECT_EQ(spec.parID, folder);
    EXPECT_EQ(FSpGetName(spec), "AAPL.log");
    std::string path;
    ASSERT_EQ(FSpGetPath(spec, &path), noErr);
    // The specification holds the folder's id and the item's name, and the path is put together
    // again from the two.
    EXPECT_EQ(path, root + "/AAPL.log");

    // A missing item still gets its specification.
    EXPECT_EQ(FSMakeFSSpec(0, folder, "MSFT.log", &spec), fnfErr);
    EXPECT_EQ(FSpGetName(spec), "MSFT.log");
    // A name that would climb out of the folder is refused as a bad name, so a specification
    // cannot reach past its parID.
    EXPECT_EQ(FSMakeFSSpec(0, folder, "../escape", &spec), bdNamErr);
    EXPECT_EQ(FSMakeFSSpec(0, 999999, "AAPL.log", &spec), dirNFErr);

    // An empty name is the folder itself.
    ASSERT_EQ(FSMakeFSSpec(0, folder, "", &spec), noErr);
    ASSERT_EQ(FSpGetPath(spec, &path), noErr);
    EXPECT_EQ(path, root);

    FSRef ref;
    // Goes the whole way round, from path to specification to reference, and must end at the path
    // it began with.
    ASSERT_EQ(FSPathMakeSpec(root + "/AAPL.log", &spec), noErr);
    ASSERT_EQ(FSpMakeFSRef(spec, &ref), noErr);
    EXPECT_EQ(std::string(ref.path), root + "/AAPL.log");
    EXPECT_EQ(FSPathMakeRef(root + "/none", &ref), fnfErr);
}

TEST_F(Files, CreatingAndDeletingReportWhatIsInTheWay)
{
    EXPECT_EQ(CreateFolder(root + "/f"), noErr);
    EXPECT_EQ(CreateFolder(root + "/f"), dupFNErr);
    EXPECT_EQ(CreateFile(root + "/f/a"), noErr);
    EXPECT_EQ(CreateFile(root + "/f/a"), dupFNErr);
    // Only the last component is created: a missing parent folder is an error and is not made on
    // the way, unlike with CreateFolders.
    EXPECT_EQ(CreateFile(root + "/missing/a"), fnfErr);
    EXPECT_EQ(DeleteItem(root + "/f"), fBsyErr) << "a folder that still holds items";
    EXPECT_EQ(DeleteItem(root + "/f/a"), noErr);
    EXPECT_EQ(DeleteItem(root + "/f"), noErr);
    EXPECT_EQ(DeleteItem(root + "/f"), fnfErr);

    CatalogInfo info;
    Write(root + "/data", "12345");
    ASSERT_EQ(GetCatalogInfo(root + "/data", Links::Follow, &info), noErr);
    EXPECT_FALSE(info.isFolder);
    EXPECT_EQ(info.dataLength, 5u);
    EXPECT_EQ(info.name, "data");
    EXPECT_EQ(info.parentID, NodeIDForPath(root));
    ASSERT_EQ(GetCatalogInfo(root, Links::Follow, &info), noErr);
    EXPECT_TRUE(info.isFolder);
    // The folder f is gone by now, so data is the one item left.
    EXPECT_EQ(info.itemCount, 1u);
    EXPECT_EQ(GetCatalogInfo(root + "/none", Links::Follow, &info), fnfErr);
}

TEST_F(Files, DeletingAFoldersContentsNeverFollowsALinkOutOfIt)
{
    const std::string outside = root + "/outside";
    const std::string folder = root + "/data";
    ASSERT_EQ(CreateFolders(outside + "/keep"), noErr);
    Write(outside + "/precious.txt", "keep me");
    Write(outside + "/keep/also.txt", "keep me too");
    ASSERT_EQ(CreateFolders(folder + "/a/b/c"), noErr);
    Write(folder + "/top.log", "1");
    Write(folder + "/a/b/c/deep.log", "2");
    Write(folder + "/.hidden", "3");
    // Three kinds of link lie in the folder: to a file outside, to a folder outside and one level
    // down, and to nothing. Deleting has to remove the links themselves; following the second
    // would empty the outside folder.
    ASSERT_EQ(symlink((outside + "/precious.txt").c_str(), (folder + "/link-to-file").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/a/link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink("/nowhere", (folder + "/dangling").c_str()), 0);

    EXPECT_EQ(DeleteFolderContents(folder), noErr);

    std::vector<CatalogInfo> items;
    ASSERT_EQ(ListFolder(folder, &items), noErr);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(FolderExists(folder)) << "the folder itself stays";
    EXPECT_EQ(Read(outside + "/precious.txt"), "keep me");
    EXPECT_EQ(Read(outside + "/keep/also.txt"), "keep me too");

    // A folder that is itself a link is refused, and nothing behind it goes.
    ASSERT_EQ(symlink(outside.c_str(), (root + "/alias").c_str()), 0);
    // The link does not count as a folder here, although its target is one, so the answer is
    // dirNFErr. A path with nothing at it gives fnfErr instead.
    EXPECT_EQ(DeleteFolderContents(root + "/alias"), dirNFErr);
    EXPECT_EQ(Read(outside + "/precious.txt"), "keep me");
    EXPECT_EQ(DeleteFolderContents(root + "/none"), fnfErr);
}

TEST_F(Files, CopyingATreeKeepsLinksAsLinksAndReplacesOnlyWhenAsked)
{
    const std::string source = root + "/Pricelet.bundle";
    const std::string target = root + "/Plugins";
    ASSERT_EQ(CreateFolders(source + "/Contents"), noErr);
    ASSERT_EQ(CreateFolder(target), noErr);
    Write(source + "/Contents/Info.plist", "new");
    // The link's target is relative to the bundle, so in the copy it leads to the copied file and
    // not back to the source.
    ASSERT_EQ(symlink("Contents/Info.plist", (source + "/link").c_str()), 0);

    // The second argument is the folder that receives the copy; the copy keeps the name of its
    // source.
    ASSERT_EQ(CopyTree(source, target, Replace::No), noErr);
    EXPECT_EQ(Read(target + "/Pricelet.bundle/Contents/Info.plist"), "new");
    CatalogInfo info;
    // With Links::Follow the call would describe Info.plist and could not tell a copied link from
    // a copied file.
    ASSERT_EQ(GetCatalogInfo(target + "/Pricelet.bundle/link", Links::DontFollow, &info), noErr);
    EXPECT_TRUE(info.isSymbolicLink);

    EXPECT_EQ(CopyTree(source, target, Replace::No), dupFNErr);
    Write(source + "/Contents/Info.plist", "newer");
    ASSERT_EQ(CopyTree(source, target, Replace::Yes), noErr);
    EXPECT_EQ(Read(target + "/Pricelet.bundle/Contents/Info.plist"), "newer");

    // The target lies inside the source, so the copy would become part of what is being copied.
    EXPECT_EQ(CopyTree(source, source + "/Contents", Replace::No), paramErr) << "into itself";
    EXPECT_EQ(CopyTree(root + "/none", target, Replace::No), fnfErr);
    EXPECT_EQ(CopyTree(source, root + "/none", Replace::No), dirNFErr);

    // Only the copy and the target are left: no temporary items.
    std::vector<CatalogInfo> items;
    ASSERT_EQ(ListFolder(target, &items), noErr);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Pricelet.bundle");
}

TEST_F(Files, AFailedCopyLeavesTheOldItemAndNothingHalfCopied)
{
    const std::string source = root + "/Logs";
    const std::string target = root + "/Backup";
    ASSERT_EQ(CreateFolders(source), noErr);
    // An item of the same name is already in place, so the failure happens during a replacement,
    // where the old item could be lost.
    ASSERT_EQ(CreateFolders(target + "/Logs"), noErr);
    Write(target + "/Logs/old.log", "old");
    Write(source + "/a.log", "a");
    ASSERT_EQ(mkfifo((source + "/pipe").c_str(), 0600), 0);  // cannot be copied

    // Only failure is required, not a certain code. One ordinary file lies beside the pipe, so
    // part of the tree may have been copied by then, and none of it may show in the target.
    EXPECT_NE(CopyTree(source, target, Replace::Yes), noErr);
    std::vector<CatalogInfo> items;
    ASSERT_EQ(ListFolder(target, &items), noErr);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Logs");
    EXPECT_EQ(Read(target + "/Logs/old.log"), "old");
}

TEST_F(Files, MovingKeepsTheNameAndNeverReplaces)
{
    ASSERT_EQ(CreateFolders(root + "/active"), noErr);
    ASSERT_EQ(CreateFolders(root + "/inactive"), noErr);
    Write(root + "/active/rsi.vtl", "1");
    // The second argument is the receiving folder, not a new path, so the item arrives as
    // inactive/rsi.vtl.
    ASSERT_EQ(MoveItem(root + "/active/rsi.vtl", root + "/inactive"), noErr);
    EXPECT_EQ(Read(root + "/inactive/rsi.vtl"), "1");
    EXPECT_FALSE(ItemExists(root + "/active/rsi.vtl"));

    Write(root + "/active/rsi.vtl", "2");
    EXPECT_EQ(MoveItem(root + "/active/rsi.vtl", root + "/inactive"), dupFNErr);
    // The two files hold different text, so "1" shows that the refused move left the item already
    // there alone.
    EXPECT_EQ(Read(root + "/inactive/rsi.vtl"), "1");
    EXPECT_EQ(MoveItem(root + "/active/none", root + "/inactive"), fnfErr);
    EXPECT_EQ(MoveItem(root + "/active/rsi.vtl", root + "/none"), dirNFErr);

    EXPECT_EQ(RenameItem(root + "/active/rsi.vtl", "macd.vtl"), noErr);
    // The new name has to be a single safe component, so a rename cannot move an item to another
    // folder.
    EXPECT_EQ(RenameItem(root + "/active/macd.vtl", "../up.vtl"), bdNamErr);
    EXPECT_TRUE(ItemExists(root + "/active/macd.vtl"));
}

TEST_F(Files, ListingIsSortedAndSeesLinksAsLinks)
{
    Write(root + "/b", "");
    Write(root + "/a", "");
    Write(root + "/.c", "");
    ASSERT_EQ(CreateFolder(root + "/d"), noErr);
    ASSERT_EQ(symlink((root + "/d").c_str(), (root + "/e").c_str()), 0);
    std::vector<CatalogInfo> items;
    ASSERT_EQ(ListFolder(root, &items), noErr);
    // Items with a leading dot are listed too, only marked invisible. The files were made as b, a,
    // .c but come back as .c, a, b, followed by d and e.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].name, ".c");
    EXPECT_TRUE(items[0].isInvisible);
    EXPECT_EQ(items[1].name, "a");
    EXPECT_TRUE(items[3].isFolder);
    EXPECT_TRUE(items[4].isSymbolicLink);
    // The link points to the folder d, yet it is not reported as a folder, so a walk over the tree
    // that goes by isFolder does not pass through it.
    EXPECT_FALSE(items[4].isFolder);
    EXPECT_EQ(ListFolder(root + "/none", &items), fnfErr);
}

TEST_F(Files, TheUserDataFolderFollowsXdgDataHome)
{
    const std::string saved = std::getenv("XDG_DATA_HOME");
    std::string path;
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    ASSERT_EQ(GetUserDataFolder(&path), noErr);
    EXPECT_EQ(path, root + "/xdg");
    EXPECT_TRUE(FolderExists(path)) << "created when missing";

    // The XDG rules ask for an absolute path, so a relative one is treated as if the variable were
    // unset, and the default below HOME is used.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    ASSERT_EQ(GetUserDataFolder(&path), noErr);
    EXPECT_EQ(path, std::string(std::getenv("HOME")) + "/.local/share");
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(GetUserDataFolder(&path), noErr);
    EXPECT_EQ(path, std::string(std::getenv("HOME")) + "/.local/share");
    // The environment belongs to the whole process, so the earlier value is put back for the tests
    // that follow.
    setenv("XDG_DATA_HOME", saved.c_str(), 1);

    ASSERT_EQ(GetExecutableFolder(&path), noErr);
    EXPECT_TRUE(FolderExists(path));
}
