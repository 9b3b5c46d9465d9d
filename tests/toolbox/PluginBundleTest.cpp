// Plug-in bundles, other preference domains, controls' properties and
// bounds, window levels and pictures of windows drawn by code.
#include "toolbox/Bundle.h"

#include "tests/support/TestSupport.h"
#include "toolbox/Application.h"
#include "toolbox/Drawing.h"
#include "toolbox/Controls.h"
#include "toolbox/Preferences.h"
#include "toolbox/PropertyList.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder of bundles, named after the test, so bundles made by one test
// can't be found in the folder of another.
class PluginBundle : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(std::getenv("HOME")) / "bundles" / info->name();
        // Removing the folder first clears what an earlier run left, so a test that expects a
        // missing file isn't misled by an old one.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    // A bundle folder with the plist entries given (none: no plist).
    std::string MakeBundle(const std::string& name, const PlistValue::Dictionary* info)
    {
        const fs::path folder = root / name;
        fs::create_directories(folder);
        if (info) {
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't
            // be used in a function that returns a string.
            EXPECT_EQ(WritePropertyListFile((folder / "Bundle.plist").string(), PlistValue(*info)), noErr);
        }
        return folder.string();
    }
    // Creates the parent folders first, since opening a stream doesn't. The stream is a temporary,
    // so the file is closed at the end of that statement and can be read as soon as this returns.
    static void Write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    fs::path root;
};

TEST_F(PluginBundle, BundlesAreFoldersWithABundlePlist)
{
    PlistValue::Dictionary info;
    info["Identifier"] = PlistValue(std::string("org.example.Plain"));
    BundleRef bundle = nullptr;
    // The plist is valid here, so the folder's suffix alone is refused. The next check is the
    // reverse: a good suffix without a plist, which gives a different error.
    EXPECT_EQ(CreateBundleFromPath(MakeBundle("Plain.folder", &info), &bundle), paramErr);
    EXPECT_EQ(CreateBundleFromPath(MakeBundle("NoPlist.bundle", nullptr), &bundle), fnfErr);
    Write(root / "File.bundle", "a file, not a folder");
    EXPECT_EQ(CreateBundleFromPath((root / "File.bundle").string(), &bundle), paramErr);
    // An executable outside the bundle is refused when the bundle is created, before any attempt
    // to load it.
    info["Executable"] = PlistValue(std::string("../../elsewhere.so"));
    EXPECT_EQ(CreateBundleFromPath(MakeBundle("Escaping.bundle", &info), &bundle), paramErr);

    // The same dictionary is reused, so the bad entry has to go before the valid bundle is
    // written.
    info.erase("Executable");
    const std::string path = MakeBundle("Plain.bundle", &info);
    ASSERT_EQ(CreateBundleFromPath(path, &bundle), noErr);
    EXPECT_EQ(GetBundleIdentifier(bundle), "org.example.Plain");
    BundleRef again = nullptr;
    // A trailing slash names the same folder, and opening it again returns the existing reference,
    // not a second bundle.
    ASSERT_EQ(CreateBundleFromPath(path + "/", &again), noErr);
    EXPECT_EQ(again, bundle);
    // Without its library (Plain.so by default) nothing loads, and it says why.
    EXPECT_EQ(LoadBundleExecutable(bundle), fnfErr);
    EXPECT_EQ(GetBundleLoadError(bundle), "no executable Plain.so");
    EXPECT_FALSE(IsBundleExecutableLoaded(bundle));
    EXPECT_EQ(GetBundleFunctionPointerForName(bundle, "InitializeVTLPlugin"), nullptr);
    EXPECT_EQ(GetBundleWithIdentifier("org.example.Plain"), nullptr);  // not loaded
    // This test program exports nothing of the application's.
    EXPECT_EQ(GetMainProgramFunctionPointerForName("RegisterTicker"), nullptr);
    EXPECT_EQ(GetMainProgramFunctionPointerForName(""), nullptr);
}

TEST_F(PluginBundle, ABundlesInterfaceFileGivesItsWindowsByName)
{
    PlistValue::Dictionary info;
    info["Identifier"] = PlistValue(std::string("org.example.Windows"));
    const std::string path = MakeBundle("Windows.bundle", &info);
    // The path is interface, then the interface file's name, then the window's name with .ui.
    // Inside, the widget name PopM:0 carries the control's signature and ID, and the property name
    // Strm0001 is a creator followed by a tag; the lookups below use those parts separately.
    Write(fs::path(path) / "interface/BundleOnly/Panel.ui",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ui version=\"4.0\"><class>Panel</class>"
          "<widget class=\"QWidget\" name=\"Panel\">"
          "<property name=\"geometry\"><rect><x>0</x><y>0</y><width>200</width><height>100</height></rect></property>"
          "<widget class=\"QComboBox\" name=\"PopM:0\">"
          "<property name=\"geometry\"><rect><x>10</x><y>20</y><width>150</width><height>24</height></rect></property>"
          "<property name=\"Strm0001\" stdset=\"0\"><string>http://127.0.0.1/one</string></property>"
          "</widget></widget></ui>");
    BundleRef bundle = nullptr;
    ASSERT_EQ(CreateBundleFromPath(path, &bundle), noErr);
    WindowRef window = nullptr;
    // Creating the bundle alone doesn't make its windows available; its interface file must be
    // opened first.
    EXPECT_NE(CreateWindowFromNib("BundleOnly", "Panel", &window), noErr);
    // A non-empty start value shows that a failed call clears the output.
    std::string nib = "stale";
    EXPECT_EQ(OpenBundleInterfaceFile(bundle, "Missing", &nib), resNotFound);
    EXPECT_EQ(nib, "");
    // Parent steps are refused as a bad parameter, not looked up and reported missing. So is a
    // colon, the character that joins identifier and name in the result.
    EXPECT_EQ(OpenBundleInterfaceFile(bundle, "../Windows.bundle", &nib), paramErr);
    EXPECT_EQ(OpenBundleInterfaceFile(bundle, "Bundle:Only", &nib), paramErr);
    ASSERT_EQ(OpenBundleInterfaceFile(bundle, "BundleOnly", &nib), noErr);
    EXPECT_EQ(nib, "org.example.Windows:BundleOnly");
    // Under the bundle's name only: the plain name still names nothing.
    EXPECT_NE(CreateWindowFromNib("BundleOnly", "Panel", &window), noErr);
    // The name returned by opening the file is the one to pass on.
    ASSERT_EQ(CreateWindowFromNib(nib, "Panel", &window), noErr);

    ControlRef popup = nullptr;
    ASSERT_EQ(GetControlByID(window, {'PopM', 0}, &popup), noErr);
    // The same pattern as above: the failed lookup of tag 0002 must empty the string, which by
    // then holds the address from 0001.
    std::string url = "stale";
    EXPECT_EQ(GetControlProperty(popup, 'Strm', '0001', &url), noErr);
    EXPECT_EQ(url, "http://127.0.0.1/one");
    EXPECT_EQ(GetControlProperty(popup, 'Strm', '0002', &url), errControlPropertyNotFound);
    EXPECT_EQ(url, "");
    // Rect runs top, left, bottom, right, while the file gives x, y, width, height: 10, 20, 150,
    // 24 becomes top 20, left 10, bottom 20 + 24 = 44, right 10 + 150 = 160. The extra parentheses
    // keep the macro from splitting at the commas.
    EXPECT_EQ(GetControlBounds(popup), (Rect{20, 10, 44, 160}));
    EXPECT_EQ(GetControlBounds(nullptr), Rect{});

    // Levels change without moving or hiding the window.
    ShowWindow(window);
    // Taken after the window is shown, so any later difference would come from the level changes.
    const Rect before = GetWindowBounds(window);
    for (WindowLevel level : {WindowLevel::Utility, WindowLevel::Floating, WindowLevel::Document}) {
        SetWindowLevel(window, level);
        EXPECT_EQ(GetWindowLevel(window), level);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(GetWindowBounds(window), before);
    }
    DisposeWindow(window);
}

// A plug-in whose interface file has the name of one of the application's
// ("GetInfo") finds its own windows, and the application keeps finding
// its own for the rest of the run.
TEST_F(PluginBundle, ABundlesInterfaceFileNeverShadowsTheApplications)
{
    // Same window name as the application's, but with a title of its own and no controls, so
    // either mark tells the two apart.
    const std::string impostor =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ui version=\"4.0\"><class>GetInfoWindow</class>"
        "<widget class=\"QWidget\" name=\"GetInfoWindow\">"
        "<property name=\"windowTitle\"><string>Impostor</string></property></widget></ui>";
    std::vector<std::string> nibs;
    for (const char* folder : {"First.bundle", "Second.bundle"}) {
        PlistValue::Dictionary info;
        info["Identifier"] = PlistValue(std::string("org.example.Shadow"));  // both: one identifier
        const std::string path = MakeBundle(folder, &info);
        Write(fs::path(path) / "interface/GetInfo/GetInfoWindow.ui", impostor);
        BundleRef bundle = nullptr;
        ASSERT_EQ(CreateBundleFromPath(path, &bundle), noErr);
        std::string nib;
        ASSERT_EQ(OpenBundleInterfaceFile(bundle, "GetInfo", &nib), noErr);
        // Only this second result is kept. For the first bundle it must still be the plain
        // identifier and name, which shows that reopening doesn't hand out a new name.
        ASSERT_EQ(OpenBundleInterfaceFile(bundle, "GetInfo", &nib), noErr);  // again: the same name
        nibs.push_back(nib);
    }
    EXPECT_EQ(nibs[0], "org.example.Shadow:GetInfo");
    // Two folders share one identifier, so the second gets a different name; otherwise one
    // bundle's windows would hide the other's.
    EXPECT_NE(nibs[1], nibs[0]);
    // Run after both bundles are open, so the second can't have displaced the first.
    for (const std::string& nib : nibs) {
        WindowRef own = nullptr;
        ASSERT_EQ(CreateWindowFromNib(nib, "GetInfoWindow", &own), noErr) << nib;
        EXPECT_EQ(GetWindowTitle(own), "Impostor");
        DisposeWindow(own);
    }
    WindowRef application = nullptr;
    ASSERT_EQ(CreateWindowFromNib("GetInfo", "GetInfoWindow", &application), noErr);
    EXPECT_NE(GetWindowTitle(application), "Impostor");
    ControlRef tabs = nullptr;
    // The impostor has no such control, so finding it confirms that the application's own file was
    // used.
    EXPECT_EQ(GetControlByID(application, {'Tab#', 0}, &tabs), noErr);
    DisposeWindow(application);
    // Nor can a bundle's name be taken over from outside.
    SetInterfaceFolder(nibs[0], root.string());
    WindowRef again = nullptr;
    ASSERT_EQ(CreateWindowFromNib(nibs[0], "GetInfoWindow", &again), noErr);
    EXPECT_EQ(GetWindowTitle(again), "Impostor");
    DisposeWindow(again);
}

TEST_F(PluginBundle, AWindowsDrawerPaintsIntoAnotherContext)
{
    WindowRef window = nullptr;
    // Top 50, left 50, bottom 90, right 130 make a content area 80 wide and 40 high, the same size
    // as the bitmap.
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, Rect{50, 50, 90, 130}, &window), noErr);
    BitmapContext bitmap(80, 40);
    // A window without a drawer gives the same error as one that no longer exists, as the last
    // check shows.
    EXPECT_EQ(DrawWindowContentInContext(window, bitmap), errUnknownWindow);
    SetWindowContentDrawer(window, [](DrawContext& context) {
        // Opaque blue over the whole context, measured from the context and not the window. The
        // centre pixel then reads 0x0000FF, with blue in the lowest byte.
        context.SetFillColor({0, 0, 1, 1});
        context.FillRect({0, 0, double(context.Width()), double(context.Height())});
    });
    ASSERT_EQ(DrawWindowContentInContext(window, bitmap), noErr);
    EXPECT_EQ(bitmap.PixelAt(40, 20), 0x0000FFu);
    // An empty function takes the drawer away again.
    SetWindowContentDrawer(window, {});
    EXPECT_EQ(DrawWindowContentInContext(window, bitmap), errUnknownWindow);
    DisposeWindow(window);
    EXPECT_EQ(DrawWindowContentInContext(window, bitmap), errUnknownWindow);
}

TEST_F(PluginBundle, OtherDomainsKeepTheirOwnFileBesideTheApplications)
{
    const std::string domain = "org.example.Plugin";
    SetDomainValue(domain, "WindowType", PlistValue(int64_t(2)));
    // Setting a value isn't relied on to write it; the file is read only after this call.
    ASSERT_EQ(SynchronizeDomainValues(domain), noErr);
    const std::string path = UserPreferencesFolder(false) + "/org.example.Plugin.plist";
    EXPECT_EQ(DomainPreferencesFilePath(domain), path);
    PlistValue stored;
    // Reads the file directly, so the check doesn't depend on values the domain functions may hold
    // in memory.
    ASSERT_EQ(ReadPropertyListFile(path, stored), noErr);
    ASSERT_NE(stored.find("WindowType"), nullptr);
    EXPECT_EQ(*stored.find("WindowType")->asInteger(), 2);
    // The key must not leak into the application's own preferences.
    EXPECT_FALSE(CopyAppValue("WindowType").has_value());

    // With the caches dropped, the value has to come back from the file; without this step a copy
    // in memory could satisfy the checks.
    DiscardDomainValuesCaches();
    ASSERT_TRUE(CopyDomainValue(domain, "WindowType").has_value());
    EXPECT_EQ(*CopyDomainValue(domain, "WindowType")->asInteger(), 2);

    // Names that would leave the folder or hide the file keep nothing.
    for (const char* bad : {"", "../escape", "a/b", ".hidden"}) {
        // Setting under a bad name reports nothing, so the loss shows only in the later calls: no
        // value, paramErr on synchronizing and an empty path.
        SetDomainValue(bad, "Key", PlistValue(int64_t(1)));
        EXPECT_FALSE(CopyDomainValue(bad, "Key").has_value()) << bad;
        EXPECT_EQ(SynchronizeDomainValues(bad), paramErr) << bad;
        EXPECT_EQ(DomainPreferencesFilePath(bad), "") << bad;
    }
    // A damaged file reads as an empty domain.
    Write(UserPreferencesFolder(true) + "/org.example.Damaged.plist", "<plist><dict><key>");
    EXPECT_FALSE(CopyDomainValue("org.example.Damaged", "Key").has_value());
}

}  // namespace
