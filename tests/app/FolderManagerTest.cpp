// The folder manager on the plug-in pair: listing (visible items only, at
// most 64, names cut for display), moving by the check box, a refused
// name clash, one window per pair and the saved frame.
#include "app/FolderManager.h"

#include "app/DocumentOpening.h"
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "tests/support/TestSupport.h"
#include "toolbox/ListView.h"
#include "toolbox/Preferences.h"
#include "toolbox/Windows.h"
#include "windows/GetInfoWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace toolbox;

namespace {

class FolderManager : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        g.mainNib = "Larkspire";
        char path[kAppFolderPathSize];
        GetSpecialAppFolderPath(path, 0, kAppFolderPlugins);
        active = path;
        GetSpecialAppFolderPath(path, 0, kAppFolderPluginsInactive);
        inactive = path;
        for (const fs::path& folder : {active, inactive})
            for (const auto& e : fs::directory_iterator(folder))
                fs::remove_all(e.path());
        SetAppValue(kFileManagerWindowRectKey, std::nullopt);
    }
    void TearDown() override
    {
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
    }
    static void Make(const fs::path& p) { std::ofstream(p) << "x"; }
    WindowRef Window()
    {
        WindowRef w = nullptr;
        GetWindowOfType('File', &w, nullptr);
        return w;
    }
    // The names as listed, in display order, with their check boxes.
    std::vector<std::string> Rows()
    {
        ListViewRef list = GetListViewByID(Window(), {'Brow', 0});
        std::vector<std::string> rows;
        for (uint32_t item : GetListViewItems(list)) {
            ListCellData name, check;
            FileManagerWindowDataCallback(list, item, 'Name', name);
            FileManagerWindowDataCallback(list, item, 'Chek', check);
            rows.push_back((check.value ? "+" : "-") + name.text);
        }
        return rows;
    }
    uint32_t ItemNamed(const std::string& name)
    {
        ListViewRef list = GetListViewByID(Window(), {'Brow', 0});
        for (uint32_t item : GetListViewItems(list)) {
            ListCellData cell;
            FileManagerWindowDataCallback(list, item, 'Name', cell);
            if (cell.text == name)
                return item;
        }
        return 0;
    }
    fs::path active, inactive;
};

}  // namespace

TEST_F(FolderManager, ListsVisibleItemsSortedAndMovesThemByTheCheckBox)
{
    fs::create_directories(active / "Zeta.bundle");
    fs::create_directories(active / "alpha.bundle");
    Make(active / ".hidden");
    fs::create_directories(inactive / "Éclair.bundle");
    ASSERT_EQ(NewFileManagerWindow(kAppFolderPlugins), noErr);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"+alpha.bundle", "-Éclair.bundle", "+Zeta.bundle"}))
        << "sorted by name, ignoring case and accents; '.' names never shown";

    ListViewRef list = GetListViewByID(Window(), {'Brow', 0});
    ASSERT_EQ(ToggleListViewCheckBox(list, ItemNamed("Zeta.bundle"), 'Chek'), noErr);
    EXPECT_TRUE(fs::exists(inactive / "Zeta.bundle"));
    EXPECT_FALSE(fs::exists(active / "Zeta.bundle"));
    auto* fm = static_cast<FileManagerWindowStruct*>(GetWindowStorage(Window()));
    // Enumeration: the active folder's first, then the inactive one's
    // (byte order: "Zeta" before "Éclair").
    EXPECT_EQ(ItemNamed("Zeta.bundle"), 2u);
    EXPECT_EQ(fm->itemIsActive[1], 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"+alpha.bundle", "-Éclair.bundle", "-Zeta.bundle"}));
    ASSERT_EQ(ToggleListViewCheckBox(list, ItemNamed("Éclair.bundle"), 'Chek'), noErr);
    EXPECT_TRUE(fs::exists(active / "Éclair.bundle"));

    SetListViewSortProperty(list, 'Chek');
    EXPECT_EQ(Rows().back(), "-Zeta.bundle") << "active ones first";
    // The compare is a strict weak ordering: nothing goes before itself.
    for (uint32_t item = 1; item <= 3; ++item)
        for (FourCC column : {FourCC('Name'), FourCC('Chek'), FourCC('Othr')})
            EXPECT_FALSE(FileManagerWindowDataBrowserItemCompare(list, item, item, column));
}

// The folders change under the open window (a plug-in installed from the
// command line, one removed): a row still moves its own item, and a row
// whose item has gone moves nothing and the list is rebuilt.
TEST_F(FolderManager, AClickedRowMovesItsOwnItemAfterTheFolderChanged)
{
    fs::create_directories(active / "Beta.bundle");
    fs::create_directories(active / "Delta.bundle");
    ASSERT_EQ(NewFileManagerWindow(kAppFolderPlugins), noErr);
    ListViewRef list = GetListViewByID(Window(), {'Brow', 0});
    const uint32_t delta = ItemNamed("Delta.bundle");
    ASSERT_NE(delta, 0u);

    fs::create_directories(active / "Alpha.bundle");  // now first in the folder, before Beta and Delta
    EXPECT_EQ(FileManagerWindowCheckChanged(list, delta, 'Chek', false), noErr);
    EXPECT_TRUE(fs::exists(inactive / "Delta.bundle"));
    EXPECT_TRUE(fs::exists(active / "Alpha.bundle")) << "the new item stays where it is";
    EXPECT_TRUE(fs::exists(active / "Beta.bundle"));

    // Gone before its row is clicked: nothing moves, the list shows what is there.
    const uint32_t betaNow = ItemNamed("Beta.bundle");
    ASSERT_NE(betaNow, 0u);
    fs::remove_all(active / "Beta.bundle");
    EXPECT_EQ(FileManagerWindowCheckChanged(list, betaNow, 'Chek', false), fnfErr);
    EXPECT_TRUE(fs::exists(active / "Alpha.bundle"));
    EXPECT_TRUE(fs::exists(inactive / "Delta.bundle"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"+Alpha.bundle", "-Delta.bundle"}));
}

TEST_F(FolderManager, ANameClashIsRefusedAndBothAreKept)
{
    std::ofstream(active / "Dup.bundle") << "active one";
    std::ofstream(inactive / "Dup.bundle") << "inactive one";
    ASSERT_EQ(NewFileManagerWindow(kAppFolderPlugins), noErr);
    ListViewRef list = GetListViewByID(Window(), {'Brow', 0});
    ASSERT_EQ(ItemNamed("Dup.bundle"), 1u);
    EXPECT_EQ(FileManagerWindowCheckChanged(list, 1, 'Chek', false), dupFNErr);
    std::ifstream a(active / "Dup.bundle"), b(inactive / "Dup.bundle");
    std::string sa, sb;
    std::getline(a, sa);
    std::getline(b, sb);
    EXPECT_EQ(sa, "active one");
    EXPECT_EQ(sb, "inactive one");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"+Dup.bundle", "-Dup.bundle"}));
}

TEST_F(FolderManager, AtMost64ItemsAndNamesCutTo31Characters)
{
    for (int i = 0; i < 70; ++i)
        Make(active / ("item" + std::to_string(100 + i)));
    const std::string longName = "A plug-in whose name runs well past thirty-one characters";
    Make(inactive / longName);
    ASSERT_EQ(NewFileManagerWindow(kAppFolderPlugins), noErr);
    auto* fm = static_cast<FileManagerWindowStruct*>(GetWindowStorage(Window()));
    EXPECT_EQ(fm->itemCount, 64u);
    EXPECT_EQ(CountListViewItems(GetListViewByID(Window(), {'Brow', 0})), 64);

    for (const auto& e : fs::directory_iterator(active))
        fs::remove(e.path());
    UpdateFileManagerDataBrowserItems(Window());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"-" + longName.substr(0, 31)}));
}

TEST_F(FolderManager, OneWindowPerPairAndTheFrameIsKept)
{
    fs::create_directories(active / "One.bundle");
    ASSERT_EQ(NewFileManagerWindow(kAppFolderPlugins), noErr);
    WindowRef first = Window();
    fs::create_directories(active / "Two.bundle");
    ASSERT_EQ(NewFileManagerWindow(kAppFolderPlugins), noErr);
    EXPECT_EQ(Window(), first);
    EXPECT_EQ(Rows().size(), 1u) << "brought to the front without a rebuild";

    // The command 'Plug' comes alive with the service entry.
    InstallFolderManager();
    ASSERT_NE(gAppWindows.newFileManagerWindow, nullptr);

    SizeWindow(first, 333, 222);
    const Rect closed = GetWindowBounds(first);
    SendWindowCloseRequest(first);
    EXPECT_FALSE(IsValidWindowRef(first));
    const std::optional<PlistValue> saved = CopyAppValue(kFileManagerWindowRectKey);
    ASSERT_TRUE(saved && saved->asInteger());
    EXPECT_EQ(UnpackWindowRect(*saved->asInteger()), closed);

    // A saved top of 20 or less keeps the interface file's place, takes the size.
    SetAppValue(kFileManagerWindowRectKey, PlistValue(int64_t(PackWindowRect(Rect{10, 500, 10 + 250, 500 + 280}))));
    ASSERT_EQ(NewFileManagerWindow(kAppFolderScriptsActive), noErr);
    const Rect bounds = GetWindowBounds(Window());
    EXPECT_EQ(bounds.width(), 280);
    EXPECT_EQ(bounds.height(), 250);
    EXPECT_NE(bounds.top, 10);
    EXPECT_EQ(Rows().size(), 0u) << "the rules-script pair";

    // A saved frame far larger than the screen comes back within it.
    SendWindowCloseRequest(Window());
    testsupport::RunOwnEventLoopFor(0.05);  // the closed window's list goes
    SetAppValue(kFileManagerWindowRectKey, PlistValue(int64_t(PackWindowRect(Rect{100, 100, 30000, 30000}))));
    ASSERT_EQ(NewFileManagerWindow(kAppFolderScriptsActive), noErr);
    const Rect screen = GetMainScreenAvailableBounds();
    const Rect fitted = GetWindowBounds(Window());
    EXPECT_LE(fitted.width(), screen.width());
    EXPECT_LE(fitted.height(), screen.height());
}
