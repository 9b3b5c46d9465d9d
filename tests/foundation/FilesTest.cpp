// File extensions, catalog information, emptying folders that hold links,
// visible-item counts, the save dialog's name rule and the dialogs'
// answers, all through the dialog hooks.
#include "foundation/Files.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Dialogs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// A length-prefixed copy of a text.
struct Pascal {
    // Byte 0 holds the length and the text follows from byte 1. The text may have at most 255
    // bytes, counted in bytes and not characters, since the length is a single byte. Passing the
    // bytes of a temporary is fine for the length of one call, because the temporary lives until
    // the full expression ends.
    explicit Pascal(const std::string& text)
    {
        bytes[0] = uint8_t(text.size());
        std::memcpy(bytes + 1, text.data(), text.size());
    }
    Str255 bytes{};
};

void Write(const std::string& path, const std::string& text)
{
    // The stream is a temporary that closes at the end of this statement, so the text can be read
    // back as soon as the function returns.
    std::ofstream(path) << text;
}

std::string Read(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so a check against a non-empty text
    // also proves that the file is still there.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FoundationFiles : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        // Each test gets a folder named after itself, so files left by one test cannot be counted
        // or listed by another. HOME has to be set.
        root = std::string(std::getenv("HOME")) + "/ffiles-" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(toolbox::CreateFolders(root), noErr);
    }
    void TearDown() override
    {
        // The hooks outlive a test, and several of them capture its local variables by reference.
        // Those variables are gone by now, so a hook left in place would be a dangling one for the
        // next dialog.
        toolbox::SetSaveDialogHook({});
        toolbox::SetOpenDialogHook({});
        toolbox::SetAskSaveChangesHook({});
        toolbox::DeleteFolderContents(root);
        toolbox::DeleteItem(root);
    }
    FSSpec Spec(const std::string& path)
    {
        FSSpec spec;
        // The result is ignored on purpose of the callers: some tests need a spec for an item that
        // does not exist, and the call under test must then report it.
        toolbox::FSPathMakeSpec(path, &spec);
        return spec;
    }
    std::string root;
};

}  // namespace

TEST_F(FoundationFiles, ExtensionIsTheUpperCasedTextAfterTheLastPeriod)
{
    // With several periods only the last one counts, so chart.2007.vtl gives VTL. No period, a
    // period at the very end and an empty name all give an empty extension.
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {
        {"Sample Portfolio.folio", "FOLIO"}, {"AAPL", ""}, {"ends in.", ""}, {"chart.2007.vtl", "VTL"},
        {"Pricelet.bundle", "BUNDLE"},       {"MiXeD.LoG", "LOG"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so that a name without an extension passes only if an empty string is
        // really written.
        char extension[256] = "garbage";
        GetFileExtension(Pascal(c.name).bytes, extension);
        EXPECT_STREQ(extension, c.extension);
    }
}

// A name with the wanted extension, in either case, is kept as chosen. Otherwise the text after
// the last period gives way to the extension, and the base is shortened so that the whole has at
// most 31 characters: .folio takes 6, which leaves 25.
TEST_F(FoundationFiles, SavedNamesGetTheExtensionAndKeepToThirtyOneCharacters)
{
    Write(root + "/Q3.folio", "exists");
    // The replacing answer follows the name that is finally used. Q3.2007 becomes Q3.folio, which
    // exists, so the dialog's false turns into true; Q4.2007 becomes Q4.folio, which does not
    // exist, so its true turns into false. The 30 accented letters are cut to 25, giving 31
    // characters but 56 bytes.
    const struct {
        const char* chosen;
        bool dialogSaysReplacing;
        const char* saved;
        bool replacing;
    } cases[] = {
        {"Mine.folio", false, "Mine.folio", false},
        {"Mine.FOLIO", true, "Mine.FOLIO", true},  // as chosen: the dialog's answer stands
        {"Q3.2007", false, "Q3.folio", true},      // remade: an existing file is being replaced
        {"Q4.2007", true, "Q4.folio", false},
        {"Portfolio", false, "Portfolio.folio", false},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", false, "ABCDEFGHIJKLMNOPQRSTUVWXY.folio", false},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", false, "ABCDEFGHIJKLMNOPQRSTUVWXY.folio", false},
        {"Very long portfolio name.with.periods", false, "Very long portfolio name.folio", false},
        // 30 two-byte characters: counted as characters, never cut inside one.
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         false,
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9.folio",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // The hook plays the user. It is installed anew for each row and captures the row by
        // reference, which holds because SaveFileDialog calls it before the row goes out of scope.
        toolbox::SetSaveDialogHook([&](const toolbox::SaveDialogOptions& options) {
            EXPECT_EQ(options.defaultName, "Portfolio.folio");
            return toolbox::SaveDialogReply{false, root, c.chosen, c.dialogSaysReplacing};
        });
        FSSpec file;
        // Neither true nor false, so the comparison below fails if the call leaves the flag
        // unwritten.
        Boolean replacing = 2;
        ASSERT_EQ(SaveFileDialog("Portfolio.folio", "folio", 'TEXT', 'Lksp', &file, &replacing, nullptr), noErr);
        EXPECT_EQ(toolbox::FSpGetName(file), c.saved);
        EXPECT_EQ(replacing, c.replacing);
        std::string path;
        ASSERT_EQ(toolbox::FSpGetPath(file, &path), noErr);
        // The spec has to lead to the folder that the reply named, with the corrected name and not
        // the chosen one.
        EXPECT_EQ(path, root + "/" + c.saved);
    }
}

TEST_F(FoundationFiles, ACancelledSaveReportsUserCancelledAndTheLabelReachesTheDialog)
{
    std::string label = "unset";
    toolbox::SetSaveDialogHook([&](const toolbox::SaveDialogOptions& options) {
        label = options.cancelLabel;
        // A default-constructed reply counts as a cancelled dialog.
        return toolbox::SaveDialogReply{};
    });
    FSSpec file;
    // Starts as true to show that a cancelled save clears the flag, so a caller cannot take an old
    // answer for a new one.
    Boolean replacing = true;
    EXPECT_EQ(SaveFileDialog("Exported Portfolio.txt", "txt", 'TEXT', 'Lksp', &file, &replacing,
                             Pascal("Don't Save").bytes),
              userCanceledErr);
    EXPECT_FALSE(replacing);
    EXPECT_EQ(label, "Don't Save");
    // An empty label arrives as an empty text. The variable still holds the label of the first
    // call, so this also shows that the dialog was asked again.
    SaveFileDialog("x.txt", "txt", 'TEXT', 'Lksp', &file, &replacing, Pascal("").bytes);
    EXPECT_EQ(label, "");

    // Headless and unanswered: cancelled at once, never a hang.
    toolbox::SetSaveDialogHook({});
    EXPECT_EQ(SaveFileDialog("x.txt", "txt", 'TEXT', 'Lksp', &file, &replacing, nullptr), userCanceledErr);
}

TEST_F(FoundationFiles, CatalogInformationTellsFoldersFilesAndIds)
{
    toolbox::CreateFolder(root + "/Logs");
    Write(root + "/Logs/AAPL.log", "0123456789");
    CInfoPBRec pb;
    FSSpec logs = Spec(root + "/Logs");
    ASSERT_EQ(FSpGetCatInfo(&logs, &pb), noErr);
    EXPECT_TRUE(pb.ioFlAttrib & kioFlAttribDirMask);
    EXPECT_EQ(pb.ioDirID, toolbox::NodeIDForPath(root + "/Logs"));
    // The folder's item count: AAPL.log is the one item inside.
    EXPECT_EQ(pb.ioDrNmFls, 1u);
    // Today's count from 1970 is far below three thousand million and would fail here, while a
    // count from 1904 passed that mark in 1999.
    EXPECT_GT(pb.ioFlMdDat, 3'000'000'000u) << "seconds since 1904";

    FSSpec log = Spec(root + "/Logs/AAPL.log");
    ASSERT_EQ(FSpGetCatInfo(&log, &pb), noErr);
    EXPECT_FALSE(pb.ioFlAttrib & kioFlAttribDirMask);
    EXPECT_EQ(pb.ioFlLgLen, 10);
    // A file names its parent by the same ID that the folder reports as its own, so the two can be
    // matched.
    EXPECT_EQ(pb.ioFlParID, toolbox::NodeIDForPath(root + "/Logs"));

    long id = 0;
    Boolean isFolder = true;
    // Both results are set to the wrong value beforehand for the folder's ID and left over from
    // this call for the file below, so the later false has to be written.
    ASSERT_EQ(FSpGetFileID(&logs, &id, &isFolder), noErr);
    EXPECT_EQ(id, toolbox::NodeIDForPath(root + "/Logs"));
    EXPECT_TRUE(isFolder);
    // Either output pointer may be null when the caller does not want that value; here it is the
    // ID, and below, for the missing item, the folder flag.
    ASSERT_EQ(FSpGetFileID(&log, nullptr, &isFolder), noErr);
    EXPECT_FALSE(isFolder);
    FSSpec missing = Spec(root + "/Logs/none");
    EXPECT_EQ(FSpGetCatInfo(&missing, &pb), fnfErr);
    EXPECT_EQ(FSpGetFileID(&missing, &id, nullptr), fnfErr);
}

// The tree to be emptied holds one link to a file and one to a folder, both pointing outside it.
// The links themselves have to go, while what they point to has to stay with its contents.
TEST_F(FoundationFiles, DeleteFolderEmptiesNestedFoldersButNeverFollowsALinkOut)
{
    const std::string data = root + "/Vantrel X Data";
    const std::string outside = root + "/Documents";
    toolbox::CreateFolders(data + "/Vantrel X Logs/old/older");
    toolbox::CreateFolders(data + "/Plugins/Pricelet.bundle/Contents");
    toolbox::CreateFolders(outside + "/taxes");
    Write(outside + "/portfolio.folio", "mine");
    Write(outside + "/taxes/2007.txt", "mine too");
    Write(data + "/Vantrel X Logs/AAPL.log", "1");
    Write(data + "/Vantrel X Logs/old/older/MSFT.log", "2");
    // Asserted, because without the links the test would pass and prove nothing about following
    // them.
    ASSERT_EQ(symlink((outside + "/portfolio.folio").c_str(), (data + "/Vantrel X Logs/linked.folio").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (data + "/Plugins/Documents").c_str()), 0);

    FSSpec spec = Spec(data);
    long dirID = 0;
    ASSERT_EQ(FSpGetFileID(&spec, &dirID, nullptr), noErr);
    // The folder is addressed by its ID, fetched just before, with 0 as the volume.
    EXPECT_EQ(DeleteFolder(0, dirID), noErr);

    // DeleteFolder removes what is inside and keeps the folder itself.
    EXPECT_TRUE(toolbox::FolderExists(data));
    EXPECT_EQ(FSpGetNumberFilesInDirectory(&spec), 0);
    std::vector<toolbox::CatalogInfo> items;
    // A second look through the toolbox, because the count above leaves out hidden items.
    toolbox::ListFolder(data, &items);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(Read(outside + "/portfolio.folio"), "mine");
    EXPECT_EQ(Read(outside + "/taxes/2007.txt"), "mine too");
    // An ID that belongs to no folder is reported as an error and not taken for an empty folder.
    EXPECT_EQ(DeleteFolder(0, 7654321), dirNFErr);
}

TEST_F(FoundationFiles, OnlyVisibleItemsAreCounted)
{
    const std::string folder = root + "/Plugins";
    toolbox::CreateFolders(folder + "/Pricelet.bundle");
    Write(folder + "/a", "");
    Write(folder + "/b", "");
    Write(folder + "/.DS_Store", "");
    toolbox::CreateFolder(folder + "/.hidden");
    FSSpec spec = Spec(folder);
    // The bundle folder, a and b make three; the two names that start with a period are left out,
    // whether file or folder.
    EXPECT_EQ(FSpGetNumberFilesInDirectory(&spec), 3);
    FSSpec missing = Spec(root + "/none");
    // A missing folder and a null spec both count as 0, so a caller cannot tell them from an empty
    // folder by this result.
    EXPECT_EQ(FSpGetNumberFilesInDirectory(&missing), 0);
    EXPECT_EQ(FSpGetNumberFilesInDirectory(nullptr), 0);
}

TEST_F(FoundationFiles, TheSaveChangesQuestionPassesTheDocumentAndAnswers)
{
    std::string asked;
    bool quitting = false;
    NavAskSaveChangesAction answer = kNavAskSaveChangesSave;
    // The hook reads the answer through a reference, so one installation serves all three rounds
    // of the loop.
    toolbox::SetAskSaveChangesHook([&](const std::string& name, bool q) {
        asked = name;
        quitting = q;
        return toolbox::SaveChangesAction(answer);
    });
    for (NavAskSaveChangesAction a : {kNavAskSaveChangesSave, kNavAskSaveChangesCancel, kNavAskSaveChangesDontSave}) {
        answer = a;
        // The quitting flag is true only in the last round, which shows that it is passed on and
        // not fixed at one value.
        EXPECT_EQ(OpenAskSaveChanges(Pascal("Tech Stocks.folio").bytes, a == kNavAskSaveChangesDontSave), a);
        EXPECT_EQ(asked, "Tech Stocks.folio");
        EXPECT_EQ(quitting, a == kNavAskSaveChangesDontSave);
    }
    toolbox::SetAskSaveChangesHook({});
    // Cancel is the answer that neither saves nor discards the document.
    EXPECT_EQ(OpenAskSaveChanges(Pascal("x").bytes, false), kNavAskSaveChangesCancel) << "headless: nobody to ask";
}

TEST_F(FoundationFiles, TheOpenDialogHandsBackReferencesOfWhatTheFilterShows)
{
    Write(root + "/a.folio", "");
    Write(root + "/b.txt", "");
    // Stands in for the dialog: it offers two files, asks the filter about each one if there is a
    // filter, and chooses whatever passes.
    toolbox::SetOpenDialogHook([&](const toolbox::OpenDialogOptions& options) {
        EXPECT_TRUE(options.allowMultiple);
        std::vector<std::string> chosen;
        for (const char* name : {"a.folio", "b.txt"})
            if (!options.filter || options.filter(root + "/" + name, false))
                chosen.push_back(root + "/" + name);
        return chosen;
    });
    std::vector<FSRef> files;
    // The filter receives a file reference and has to rebuild a length-prefixed name from the last
    // part of its path before it can ask for the extension. Folders pass whatever their name. The
    // extension comes back in upper case, hence the comparison with FOLIO.
    auto onlyFolios = [](const FSRef& ref, Boolean isFolder) {
        Str255 name{};
        const std::string path = ref.path;
        const std::string last = path.substr(path.rfind('/') + 1);
        name[0] = uint8_t(last.size());
        std::memcpy(name + 1, last.data(), last.size());
        char ext[256];
        GetFileExtension(name, ext);
        return isFolder || std::string(ext) == "FOLIO";
    };
    ASSERT_EQ(ChooseFilesToOpen(onlyFolios, &files), noErr);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::string(files[0].path), root + "/a.folio");
    // An empty filter lets both files through. The vector still holds the file from the first
    // call, so a size of 2 and not 3 shows that old results are dropped.
    ASSERT_EQ(ChooseFilesToOpen({}, &files), noErr);
    EXPECT_EQ(files.size(), 2u);

    toolbox::SetOpenDialogHook([](const toolbox::OpenDialogOptions&) { return std::vector<std::string>{}; });
    // Choosing nothing counts as cancelling, and the two files of the previous call must not
    // remain in the vector.
    EXPECT_EQ(ChooseFilesToOpen({}, &files), userCanceledErr);
    EXPECT_TRUE(files.empty());
}
