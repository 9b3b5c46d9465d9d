// Window utilities: the document proxy, local and global rectangles, views
// found under a root, drawers at their edges, drawn overlay content and
// command availability on menus and buttons.
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Drawing.h"
#include "toolbox/Files.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace toolbox;

namespace {

// Exercises the window layer through real windows: a fixture test creates its own by class or from
// the "Test" nib, acts on them with toolbox calls, and reads back bounds, visibility, control
// state or result codes. The resource path is set and the application started once, before the
// first window is made. The availability hook and the window list belong to the whole process, so
// the teardown after each test clears both. Two tests work without the fixture and run tables of
// rectangles, in top, left, bottom, right order, through the drawer placement and the frame
// fitting.
class WindowsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before the application starts, so that code reading it from then on finds the
        // fixtures; the final 1 replaces a value already in the environment.
        setenv("VANTREL_RESOURCES", VANTREL_TEST_FIXTURES, 1);
        testsupport::EnsureApplication();
    }
    void TearDown() override
    {
        // A hook left installed would go on deciding for the controls of later tests.
        SetCommandAvailabilityHook(nullptr);
        // Also picks up the windows of a test that an ASSERT ended early, so tests need no cleanup
        // of their own.
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
    }
};

TEST_F(WindowsTest, TheProxyIsTheWindowsFileAndOnlyAFileThatIsThere)
{
    WindowRef w = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Test", "Form", &w), noErr);
    const std::string path = (std::filesystem::path(std::getenv("HOME")) / "Proxy Portfolio.folio").string();
    // The temporary stream closes at the end of this statement, so the file is on disk before a
    // reference to it is made.
    std::ofstream(path) << "x";
    FSRef file{};
    ASSERT_EQ(FSPathMakeRef(path, &file), noErr);
    EXPECT_EQ(SetWindowProxyFSRef(w, &file), noErr);
    EXPECT_EQ(GetWindowProxyPath(w), path);

    FSRef gone{};
    // The path is written straight into the record, which gives a reference to a missing file
    // without asking FSPathMakeRef for one.
    std::strcpy(gone.path, "/nonexistent/folder/None.folio");
    EXPECT_EQ(SetWindowProxyFSRef(w, &gone), fnfErr);
    EXPECT_EQ(GetWindowProxyPath(w), path) << "left as it was";
    // A null file is a valid request that takes the proxy away, while a null window is an error.
    EXPECT_EQ(SetWindowProxyFSRef(w, nullptr), noErr);
    EXPECT_EQ(GetWindowProxyPath(w), "");
    EXPECT_EQ(SetWindowProxyFSRef(nullptr, &file), errUnknownWindow);
}

TEST_F(WindowsTest, LocalRectanglesGoGlobalByTheWindowsOrigin)
{
    WindowRef w = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, {100, 200, 400, 700}, &w), noErr);
    SetWindowBounds(w, {100, 200, 400, 700});
    const Rect local{10, 20, 30, 60};
    // Top and bottom move by the window's top of 100, left and right by its left of 200, so 10,
    // 20, 30, 60 becomes 110, 220, 130, 260 and the size stays 20 by 40.
    const Rect global = LocalToGlobalRect(w, local);
    EXPECT_EQ(global, (Rect{110, 220, 130, 260}));
    EXPECT_EQ(GlobalToLocalRect(w, global), local);
}

TEST_F(WindowsTest, AViewIsFoundByItsIDUnderItsRoot)
{
    WindowRef w = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Test", "Form", &w), noErr);
    ControlRef tabs = nullptr, text = nullptr, found = nullptr;
    ASSERT_EQ(GetControlByID(w, {'Tabs', 1}, &tabs), noErr);
    // Shows that this control exists in the window, so the failed search for it below can only
    // come from the root it starts at.
    ASSERT_EQ(GetControlByID(w, {'Test', 1}, &text), noErr);
    EXPECT_EQ(HIViewFindBySigAndID(tabs, 'Tabs', 1, &found), noErr);
    EXPECT_EQ(found, tabs) << "the root itself";
    EXPECT_EQ(HIViewFindBySigAndID(tabs, 'Test', 1, &found), errUnknownControl) << "not under the tab view";
    // The variable still held the tab view from the search before, so this proves that a failed
    // search clears its result.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(HIViewFindBySigAndID(nullptr, 'Test', 1, &found), paramErr);
}

TEST_F(WindowsTest, DrawersOnTwoEdgesStayBesideTheirWindow)
{
    WindowRef parent = nullptr, right = nullptr, bottom = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, {100, 100, 400, 500}, &parent), noErr);
    ASSERT_EQ(CreateNewWindow(WindowClass::Drawer, {0, 0, 200, 150}, &right), noErr);
    ASSERT_EQ(CreateNewWindow(WindowClass::Drawer, {0, 0, 60, 300}, &bottom), noErr);
    SetWindowBounds(parent, {100, 100, 400, 500});
    ShowWindow(parent);
    SetDrawerParent(right, parent);
    SetDrawerParent(bottom, parent);
    SetDrawerPreferredEdge(bottom, DrawerEdge::Bottom, 50, 20);
    // No edge was chosen for this drawer; the checks below expect it on the right by default.
    OpenDrawer(right);
    OpenDrawer(bottom);
    // The parent moves and changes size while both drawers are open, and they must follow without
    // being opened again.
    for (const Rect& place : {Rect{100, 100, 400, 500}, Rect{300, 50, 500, 350}, Rect{20, 120, 330, 420}}) {
        SetWindowBounds(parent, place);
        // Lets the run loop turn before the bounds are read, as the drawers may follow the parent
        // through it.
        testsupport::PumpFor(20);
        const Rect p = GetWindowBounds(parent), r = GetWindowBounds(right), b = GetWindowBounds(bottom);
        // Beside the window's frame, which may be a few pixels wider.
        EXPECT_GE(r.left, p.right);
        EXPECT_LE(r.left, p.right + 16);
        EXPECT_EQ(r.top, p.top);
        EXPECT_EQ(r.bottom, p.bottom) << "as high as its window";
        EXPECT_GE(b.top, p.bottom);
        EXPECT_LE(b.top, p.bottom + 40);
        EXPECT_EQ(b.left, p.left);
        // The drawer was created 300 wide and the first place is 400 wide, so its width has to
        // come from the parent and not from its own bounds.
        EXPECT_EQ(b.right, p.right) << "as wide as its window";
        EXPECT_GE(b.height(), 20);
    }
    // A side drawer uses the 30 as its depth and takes the parent's height; a top drawer uses the
    // 10 and takes the parent's width. No screen is passed in, so negative coordinates come back
    // as they are.
    EXPECT_EQ(DrawerBoundsForParent({0, 0, 100, 200}, DrawerEdge::Left, 30, 10), (Rect{0, -30, 100, 0}));
    EXPECT_EQ(DrawerBoundsForParent({0, 0, 100, 200}, DrawerEdge::Top, 30, 10), (Rect{-10, 0, 0, 200}));
}

// A drawer that would leave the screen opens on the other side, or where
// there is more room, and is moved in and cut to the screen's area.
TEST(DrawerBoundsOnScreen, KeepsTheDrawerOnTheScreen)
{
    // The area is 768 high and 1024 wide, so right-hand drawers run out of room at 1024 and bottom
    // ones at 768.
    const Rect screen{0, 0, 768, 1024};
    // When neither side has room, the roomier one wins: a parent from 100 to 900 leaves 100 on the
    // left and 124 on the right, so a drawer 300 deep goes right, and its 900 to 1200 is moved in
    // to 724 to 1024, over the parent.
    struct Case {
        const char* what;
        Rect parent;
        DrawerEdge edge;
        // For a left or right edge, width is the depth and height the least length along the
        // window; for top and bottom they change places. So 200 by 100 beside a window 400 high
        // gives a drawer 200 wide and 400 high.
        int width, height;
        Rect expected;
    } cases[] = {
        {"room on the right", {100, 100, 500, 600}, DrawerEdge::Right, 200, 100, {100, 600, 500, 800}},
        {"at the right edge: on the left", {100, 700, 500, 1000}, DrawerEdge::Right, 250, 100, {100, 450, 500, 700}},
        {"at the left edge: on the right", {100, 0, 500, 300}, DrawerEdge::Left, 250, 100, {100, 300, 500, 550}},
        {"no room either side: the roomier, moved in", {100, 100, 500, 900}, DrawerEdge::Right, 300, 100,
         {100, 724, 500, 1024}},
        {"taller than its window", {100, 100, 300, 600}, DrawerEdge::Right, 200, 500, {100, 600, 600, 800}},
        {"running below the screen: moved up", {400, 100, 600, 600}, DrawerEdge::Right, 200, 732, {36, 600, 768, 800}},
        {"taller than the screen: cut to it", {100, 100, 300, 600}, DrawerEdge::Right, 200, 900, {0, 600, 768, 800}},
        {"at the bottom edge: on top", {500, 100, 700, 600}, DrawerEdge::Bottom, 100, 150, {350, 100, 500, 600}},
        {"wider than the screen", {300, 0, 500, 1024}, DrawerEdge::Bottom, 1200, 100, {500, 0, 600, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Along the window a drawer is moved before it is cut: 732 high from a top of 400 would
        // end at 1132, so it moves up 364 to start at 36, while 900 high cannot fit and becomes 0
        // to 768.
        const Rect r = DrawerBoundsOnScreen(c.parent, c.edge, c.width, c.height, screen);
        EXPECT_EQ(r, c.expected) << r.top << " " << r.left << " " << r.bottom << " " << r.right;
        // Tested apart from the expected value, so a table entry that itself lies off the screen
        // fails too.
        EXPECT_TRUE(r.top >= screen.top && r.left >= screen.left && r.bottom <= screen.bottom &&
                    r.right <= screen.right);
    }
}

// A drawer opened from a window at the screen's edge lies on the screen,
// a drawer taller than the screen too.
TEST_F(WindowsTest, AnOpenDrawerLiesWhollyOnTheScreen)
{
    const Rect screen = GetMainScreenAvailableBounds();
    WindowRef parent = nullptr, drawer = nullptr, tall = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, {0, 0, 300, 400}, &parent), noErr);
    ASSERT_EQ(CreateNewWindow(WindowClass::Drawer, {0, 0, 200, 250}, &drawer), noErr);
    ASSERT_EQ(CreateNewWindow(WindowClass::Drawer, {0, 0, 100, 100}, &tall), noErr);
    // The height asked for is 200 more than the screen has, so this drawer fits only if it is cut.
    SetDrawerPreferredEdge(tall, DrawerEdge::Right, 120, screen.height() + 200);
    // Placed relative to the real screen, whatever its size: the window is 370 wide and ends 30
    // pixels before the right edge, too little for the 120 depth of the tall drawer.
    SetWindowBounds(parent, {int16_t(screen.top + 50), int16_t(screen.right - 400), int16_t(screen.top + 350),
                             int16_t(screen.right - 30)});
    ShowWindow(parent);
    SetDrawerParent(drawer, parent);
    SetDrawerParent(tall, parent);
    for (WindowRef d : {drawer, tall}) {
        OpenDrawer(d);
        testsupport::PumpFor(20);
        const Rect r = GetWindowBounds(d), p = GetWindowBounds(parent);
        EXPECT_GE(r.left, screen.left);
        EXPECT_LE(r.right, screen.right) << "30 pixels on the right: it opens on the left";
        EXPECT_GE(r.top, screen.top);
        EXPECT_LE(r.bottom, screen.bottom);
        EXPECT_LE(r.right, p.left + 1) << "beside its window";
        // Closed before the next one opens, so each drawer is placed with the same side free.
        CloseDrawer(d);
    }
}

// Floating windows stay above the others but go below a modal dialog
// while it shows: the drawing-tools palette once covered Save and Open.
TEST_F(WindowsTest, FloatingWindowsGoBelowAModalDialogWhileItShows)
{
    WindowRef palette = nullptr, hidden = nullptr, modal = nullptr, second = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Floating, {50, 50, 250, 150}, &palette), noErr);
    ASSERT_EQ(CreateNewWindow(WindowClass::Floating, {50, 200, 250, 300}, &hidden), noErr);
    ASSERT_EQ(CreateNewWindow(WindowClass::Modal, {100, 100, 300, 400}, &modal), noErr);
    ASSERT_EQ(CreateNewWindow(WindowClass::Modal, {120, 120, 320, 420}, &second), noErr);
    ShowWindow(palette);
    const Rect shown = GetWindowBounds(palette);
    EXPECT_TRUE(IsWindowKeptAbove(palette));
    // This window is never shown, so being kept above does not depend on being visible.
    EXPECT_TRUE(IsWindowKeptAbove(hidden));
    ShowWindow(modal);
    EXPECT_FALSE(IsWindowKeptAbove(palette)) << "below the dialog";
    EXPECT_FALSE(IsWindowKeptAbove(hidden));
    EXPECT_TRUE(IsWindowVisible(palette)) << "still shown, only lower";
    EXPECT_FALSE(IsWindowVisible(hidden));
    // Hiding one of two dialogs must not raise the floating windows: what counts is whether a
    // modal dialog still shows, not that one was just hidden.
    ShowWindow(second);
    HideWindow(second);
    EXPECT_FALSE(IsWindowKeptAbove(palette)) << "the first dialog still shows";
    HideWindow(modal);
    EXPECT_TRUE(IsWindowKeptAbove(palette)) << "above again once the dialogs are gone";
    EXPECT_TRUE(IsWindowVisible(palette));
    // Raising the floating windows again must not bring up one that was hidden all along.
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_EQ(GetWindowBounds(palette), shown) << "where it was";
}

// The drawer's close box (a close request nobody takes) only closes it:
// its parent holds it, opens it again and disposes of it.
TEST_F(WindowsTest, ADrawersCloseRequestClosesItForItsParentToOpenAgain)
{
    WindowRef parent = nullptr, drawer = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, {100, 100, 400, 500}, &parent), noErr);
    ASSERT_EQ(CreateNewWindow(WindowClass::Drawer, {0, 0, 200, 150}, &drawer), noErr);
    ShowWindow(parent);
    SetDrawerParent(drawer, parent);
    OpenDrawer(drawer);
    ASSERT_TRUE(IsWindowVisible(drawer));
    EXPECT_EQ(SendWindowCloseRequest(drawer), noErr);
    // An ASSERT, because the calls after it use the reference again.
    ASSERT_TRUE(IsValidWindowRef(drawer));
    EXPECT_FALSE(IsWindowVisible(drawer));
    OpenDrawer(drawer);
    EXPECT_TRUE(IsWindowVisible(drawer));
    // Other windows still go with their close request.
    EXPECT_EQ(SendWindowCloseRequest(parent), noErr);
    EXPECT_FALSE(IsValidWindowRef(parent));
}

TEST_F(WindowsTest, AnOverlayShowsWhatItsDrawerPaints)
{
    WindowRef overlay = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Overlay, {50, 50, 90, 90}, &overlay), noErr);
    int painted = 0;
    SetWindowContentDrawer(overlay, [&painted](DrawContext& context) {
        ++painted;
        context.SetFillColor({1, 0, 0, 1});
        context.FillRect({0, 0, 40, 40});
    });
    ShowWindow(overlay);
    // Showing the window may already have painted it, so only a rise from this count proves that
    // the direct call paints.
    const int before = painted;
    DrawWindowContentNow(overlay);
    EXPECT_GT(painted, before) << "painted before the call returns";
    // The drawer holds a reference to the local counter, so it is removed before the counter goes
    // out of scope; the fixture's teardown would come too late.
    SetWindowContentDrawer(overlay, {});
    DisposeWindow(overlay);
}

TEST_F(WindowsTest, AnUnavailableCommandsButtonsStayDisabledUntilItIsAvailable)
{
    // The hook below captures nothing, so the flag it reads has to be static. It is set again on
    // the next line because a static is initialised only once, even if the test is repeated in one
    // process.
    static bool sAvailable = false;
    sAvailable = false;
    WindowRef w = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Test", "Form", &w), noErr);
    ControlRef button = nullptr, check = nullptr;
    ASSERT_EQ(GetControlByID(w, {'Test', 6}, &button), noErr);
    ASSERT_EQ(GetControlByID(w, {'Test', 3}, &check), noErr);
    // Only the one command is held back, and only while the flag is false. The next check follows
    // without a refresh, so installing the hook has to take effect by itself.
    SetCommandAvailabilityHook([](FourCC command) { return command != FOUR_CC("ok  ") || sAvailable; });
    EXPECT_FALSE(IsControlEnabled(button));
    // The request is remembered although the button stays disabled; the refresh further down
    // brings it into effect.
    EnableControl(button);
    EXPECT_FALSE(IsControlEnabled(button)) << "enabling does not override the hook";
    EXPECT_TRUE(IsControlEnabled(check)) << "a control without a command is left alone";
    sAvailable = true;
    RefreshCommandAvailability();
    EXPECT_TRUE(IsControlEnabled(button)) << "the held enabling comes back";
    // The command now goes away and comes back while the button is disabled by the program. The
    // button must stay disabled, so the program's own setting has to be kept apart from the hook's
    // answer.
    DisableControl(button);
    sAvailable = false;
    RefreshCommandAvailability();
    sAvailable = true;
    RefreshCommandAvailability();
    EXPECT_FALSE(IsControlEnabled(button)) << "a button the program disabled stays disabled";
}

}  // namespace

namespace {

// Stored frames from documents and preferences: never larger than the
// area, and a strip of the top always on it.
TEST(WindowFrames, StoredFramesAreKeptOnTheArea)
{
    const toolbox::Rect area{20, 0, 788, 1024};  // top, left, bottom, right
    // Each dimension is cut on its own: a frame 3000 wide and 200 high becomes 1024 wide and keeps
    // its height and top. A negative size collapses onto the top left corner.
    struct Case {
        const char* what;
        toolbox::Rect frame, kept;
    } cases[] = {
        {"inside stays", {100, 100, 500, 700}, {100, 100, 500, 700}},
        {"huge fits the area", {40, 40, 21040, 28040}, {20, 0, 788, 1024}},
        {"wider only: full width, its top kept", {100, 500, 300, 3500}, {100, 0, 300, 1024}},
        {"far right: a strip stays", {100, 5000, 300, 5600}, {100, 984, 300, 1584}},
        {"far left: a strip stays", {100, -9000, 300, -8400}, {100, -560, 300, 40}},
        {"above the area: at its top", {-3000, 100, -2800, 700}, {20, 100, 220, 700}},
        {"below the area: its top 40 pixels on it", {30000, 100, 30200, 700}, {748, 100, 948, 700}},
        {"narrower than the strip", {100, 2000, 300, 2010}, {100, 1014, 300, 1024}},
        {"empty stays empty", {100, 100, 100, 100}, {100, 100, 100, 100}},
        {"negative size is none", {300, 300, 100, 100}, {300, 300, 300, 300}},
    };
    // The strip is 40 pixels: a frame 600 wide far to the left ends at 40 and so starts at -560,
    // and one far to the right starts at 1024 - 40 = 984. A frame only 10 wide stays on the area
    // whole, from 1014.
    for (const Case& c : cases)
        EXPECT_EQ(toolbox::KeepWindowFrameInArea(c.frame, area), c.kept) << c.what;
    // On the screens: never larger than the screen the frame is put on.
    testsupport::EnsureApplication();
    const toolbox::Rect screen = toolbox::GetMainScreenAvailableBounds();
    // Only the size is compared, since the position depends on the screen the test runs on.
    const toolbox::Rect kept = toolbox::KeepWindowFrameOnScreen({0, 0, 30000, 30000});
    EXPECT_LE(kept.width(), screen.width());
    EXPECT_LE(kept.height(), screen.height());
}

}  // namespace
