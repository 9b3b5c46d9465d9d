// The list of windows to reopen: portfolio windows by their documents at
// quit, reopened at the next start.
#include "app/Application.h"
#include "foundation/Globals.h"
#include "foundation/PrefsFile.h"
#include "foundation/WindowStorage.h"
#include "tests/fixtures/folio/PortfolioWindows.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Bundle.h"
#include "toolbox/Files.h"
#include "toolbox/Preferences.h"
#include "toolbox/ResourceFile.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioDocument.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

// The documents of the portfolio windows, newest registered first.
std::vector<std::string> OpenDocuments()
{
    std::vector<std::string> paths;
    // A null iterator starts the walk, each call moves it on by one window, and a null window ends
    // the loop.
    WindowStorageRec* iterator = nullptr;
    WindowRef window = nullptr;
    for (GetWindowOfType(kTickerWindowType, &window, &iterator); window;
         GetWindowOfType(kTickerWindowType, &window, &iterator)) {
        const AliasHandle alias = GetAliasToTickerWindow(window);
        // A window without a document has no alias, so it is listed under a placeholder and still
        // counts in the comparisons.
        paths.push_back(alias ? alias->path : "(untitled)");
    }
    return paths;
}

void ClosePortfolioWindows()
{
    for (WindowRef w : WindowsInOrder())
        if (GetTickerWindowStruct(w)) {
            // Clearing the modified flag first lets each window close as an unchanged document, so
            // a test's changes are dropped.
            SetWindowModified(w, false);
            SendWindowCloseRequest(w);
        }
}

std::string StoredAlias(short id)
{
    // The buffer is zeroed and the read is limited to one byte less than its size, so the text
    // stays terminated even when the resource fills it.
    char stored[kMaxPathLength] = {};
    short refNum = OpenLarkspirePrefsFile();
    GetResourceStuff(refNum, stored, sizeof stored - 1, ::kAliasResourceType, id);
    ClosePrefsFile(&refNum);
    return stored;
}

class WindowAutosave : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        folder = fs::path(std::getenv("HOME")) / "Autosave Documents";
        fs::create_directories(folder);
        const std::string sample = BundleResourcePath("Sample Portfolio.folio");
        ASSERT_FALSE(sample.empty());
        // Fresh copies replace those of the previous test, which may have deleted or changed them.
        for (const char* name : {"Older.folio", "Newer.folio"})
            fs::copy_file(sample, folder / name, fs::copy_options::overwrite_existing);
        std::error_code ec;
        // The preferences file and the record in memory are both reset, so no window list carries
        // over from another test. The error code keeps a failed removal from throwing.
        fs::remove(fs::path(UserPreferencesFolder(false)) / "Vantrel X Prefs", ec);
        g.prefs = PrefsRec{};
    }
    void TearDown() override { ClosePortfolioWindows(); }

    void Open(const char* name)
    {
        FSRef ref;
        ASSERT_EQ(FSPathMakeRef((folder / name).string(), &ref), noErr);
        ASSERT_EQ(OpenTickerWindowDocument(&ref), noErr);
    }
    std::string PathOf(const char* name) const { return (folder / name).string(); }

    // As a member it is built before SetUp and destroyed after TearDown, so it covers each window
    // opened and closed in a test.
    fakefolio::PortfolioWindowScope scope;
    fs::path folder;
};

}  // namespace

TEST_F(WindowAutosave, SavedPortfoliosComeBackAndUntitledOnesDoNot)
{
    Open("Older.folio");
    Open("Newer.folio");
    ASSERT_NE(NewTickerWindow(nullptr, true), nullptr);  // untitled, registered last
    ASSERT_EQ(OpenDocuments(), (std::vector<std::string>{"(untitled)", PathOf("Newer.folio"), PathOf("Older.folio")}));

    AutoSaveWindowPreferences();
    // Three windows are open but only two are stored. The untitled one comes first in the walk and
    // still leaves no gap: Newer gets slot 0 and alias 1, Older slot 1 and alias 2.
    ASSERT_EQ(g.prefs.savedWindowCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(g.prefs.savedWindows[i].windowType, kTickerWindowType);
        EXPECT_EQ(g.prefs.savedWindows[i].aliasResID, i + 1);
        EXPECT_EQ(g.prefs.savedWindows[i].bounds, Rect{});
    }
    // The slot after the last stored entry must be blank.
    EXPECT_EQ(g.prefs.savedWindows[2].windowType, 0u);
    EXPECT_EQ(StoredAlias(1), PathOf("Newer.folio"));
    EXPECT_EQ(StoredAlias(2), PathOf("Older.folio"));

    // The next start reads the record back and opens them in that order.
    ClosePortfolioWindows();
    ASSERT_TRUE(OpenDocuments().empty());
    // Reads the record from the file and replaces the one in memory, so the restore depends on
    // what was really written.
    short refNum = OpenLarkspirePrefsFile();
    unsigned char bytes[kPrefsRecordSize] = {};
    ASSERT_EQ(GetResourceStuff(refNum, bytes, sizeof bytes, kPrefsResourceType, kPrefsResourceID), noErr);
    ClosePrefsFile(&refNum);
    g.prefs = PrefsFromBytes(bytes, sizeof bytes);
    ASSERT_EQ(g.prefs.savedWindowCount, 2);
    AutoRestoreWindowPreferences();
    // The list is opened from its start, Newer before Older. Older is therefore registered last
    // and comes first in this newest-first listing, the reverse of the order before quitting.
    EXPECT_EQ(OpenDocuments(), (std::vector<std::string>{PathOf("Older.folio"), PathOf("Newer.folio")}));
}

TEST_F(WindowAutosave, ADocumentThatWentAwayIsNotReopenedAndTheOthersAre)
{
    Open("Older.folio");
    Open("Newer.folio");
    AutoSaveWindowPreferences();
    ClosePortfolioWindows();
    // The file goes only after the save and the closing, so the stored entry points to a document
    // that no longer exists.
    fs::remove(folder / "Newer.folio");

    AutoRestoreWindowPreferences();
    // The missing document held the first slot, so this also shows that the restore carries on
    // past an entry it cannot open.
    EXPECT_EQ(OpenDocuments(), std::vector<std::string>{PathOf("Older.folio")});
    EXPECT_EQ(g.prefs.savedWindowCount, 2) << "the entry stays until the next quit";
}

TEST_F(WindowAutosave, NoWindowsLeavesAnEmptyList)
{
    // Starts from a stale list, so the save has to reset the count and blank the old entry even
    // with no window to store.
    g.prefs.savedWindowCount = 3;
    g.prefs.savedWindows[0] = SavedWindowRec{kTickerWindowType, 1, Rect{}};
    AutoSaveWindowPreferences();
    EXPECT_EQ(g.prefs.savedWindowCount, 0);
    EXPECT_EQ(g.prefs.savedWindows[0].windowType, 0u);
    // Restoring from the emptied list must open nothing.
    AutoRestoreWindowPreferences();
    EXPECT_TRUE(OpenDocuments().empty());
}
