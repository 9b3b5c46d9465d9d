// Custom views in a scroll view, overlays lent to windows, mouse moves and
// the window fade.
#include "tests/support/TestSupport.h"
#include "toolbox/Drawing.h"
#include "toolbox/View.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

using namespace toolbox;

namespace {

// A 3000 x 2000 image of vertical stripes, scrolled as asked.
class StripesView : public View {
public:
    // Paints one-unit-wide strips across the exposed area only. Adding the origin turns a view x
    // into an image column, whose red level repeats every 50 columns: with the origin at 10, x 0
    // shows column 10, red 10/50 = 0.2.
    void Draw(DrawContext& context, const RectF& exposed) override
    {
        ++draws;
        for (double x = exposed.x; x < exposed.x + exposed.width; ++x) {
            const int column = int(x + origin.x);
            context.SetFillColor({(column % 50) / 50.0, 0.2, 0.4, 1});
            context.FillRect({x, exposed.y, 1, exposed.height});
        }
    }
    Size ImageSize() override { return {3000, 2000}; }
    Point ImageOrigin() override { return origin; }
    // Stores the new origin before asking for the shift, so anything drawn from then on uses it.
    // The shift is old minus new: going from 0 to 10 passes -10, moving the content left.
    void ScrollTo(const Point& p) override
    {
        scrolls.push_back(p);
        const Point old = origin;
        origin = p;
        ScrollContent(old.x - p.x, old.y - p.y);
    }
    Point origin;
    std::vector<Point> scrolls;
    int draws = 0;
};

// Tests store the windows they make in the two members, and TearDown disposes of whichever are
// still valid. Anything else a test creates, such as an overlay, it must release itself.
class Views : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void TearDown() override
    {
        // Some tests dispose of a window themselves and leave the stale reference in the member,
        // and others never fill fOther. The validity check keeps both from being disposed of here.
        for (WindowRef w : {fWindow, fOther})
            if (IsValidWindowRef(w))
                DisposeWindow(w);
        testsupport::PumpFor(20);
        testsupport::FlushDeferredDeletes();
    }
    WindowRef fWindow = nullptr;
    WindowRef fOther = nullptr;
};

TEST_F(Views, AViewTakesThePlaceholdersFrameAndRendersItsOrigin)
{
    ASSERT_EQ(CreateWindowFromNib("graph", "MainWindow", &fWindow), noErr);
    StripesView view;
    ScrollViewRef scroll = nullptr;
    // An id that matches no control in the window must fail, and the same view must still be
    // usable for the real placeholder on the next call.
    EXPECT_EQ(CreateScrollView(fWindow, {'none', 9}, &view, &scroll), errUnknownControl);
    ASSERT_EQ(CreateScrollView(fWindow, {'uPan', 0}, &view, &scroll), noErr);
    ASSERT_EQ(view.scrollView(), scroll);
    // Rect runs top, left, bottom, right, so this is 524 high and 760 wide.
    EXPECT_EQ(GetScrollViewFrame(scroll), (Rect{36, 0, 560, 760}));
    ShowWindow(fWindow);
    const Size size = view.ViewSize();
    EXPECT_GT(size.width, 600);
    BitmapContext before(int(size.width), int(size.height));
    view.Render(before);
    view.ScrollTo({10, 0});
    BitmapContext after(int(size.width), int(size.height));
    view.Render(after);
    // After scrolling by 10, pixel x must show what pixel x + 10 showed before. The shift is no
    // multiple of the 50-column period, so an ignored origin would show up at x 0, as red 0
    // against 0.2.
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ(after.PixelAt(x, 5), before.PixelAt(x + 10, 5)) << x;

    SetScrollViewSmall(scroll, true);
    EXPECT_TRUE(IsScrollViewSmall(scroll));
    SetScrollViewShowsView(scroll, false);
    EXPECT_FALSE(ScrollViewShowsView(scroll));
    // The view is a local while the window lives until TearDown, so the link is cut before the
    // view is destroyed. A detached view reports no scroll view and an empty size.
    DetachView(scroll);
    EXPECT_EQ(view.scrollView(), nullptr);
    EXPECT_EQ(view.ViewSize(), (Size{}));
}

TEST_F(Views, AnOverlayOutlivesTheWindowItWasLentTo)
{
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, {50, 50, 350, 450}, &fWindow), noErr);
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, {60, 60, 360, 460}, &fOther), noErr);
    WindowRef overlay = nullptr;
    ASSERT_EQ(CreateOverlayWindow(fWindow, {10, 20, 26, 160}, &overlay), noErr);
    EXPECT_EQ(GetWindowClass(overlay), WindowClass::Overlay);
    EXPECT_EQ(GetOverlayParent(overlay), fWindow);
    EXPECT_EQ(GetOverlayFrame(overlay), (Rect{10, 20, 26, 160}));
    SetOverlayText(overlay, "3/15/06 10:05");
    EXPECT_EQ(GetOverlayText(overlay), "3/15/06 10:05");
    ShowWindow(overlay);
    EXPECT_NE(FrontNonFloatingWindow(), overlay) << "never the front window";

    // The two parents sit 10 apart, yet the frame reads back unchanged: moving an overlay between
    // windows does not adjust its stored frame.
    SetOverlayParent(overlay, fOther);
    EXPECT_EQ(GetOverlayParent(overlay), fOther);
    EXPECT_EQ(GetOverlayFrame(overlay), (Rect{10, 20, 26, 160}));
    // Losing its parent hides the overlay and clears the parent, but the reference stays valid and
    // can be lent again.
    DisposeWindow(fOther);
    EXPECT_TRUE(IsValidWindowRef(overlay));
    EXPECT_FALSE(IsWindowVisible(overlay));
    EXPECT_EQ(GetOverlayParent(overlay), nullptr);
    SetOverlayParent(overlay, fWindow);
    EXPECT_EQ(GetOverlayParent(overlay), fWindow);
    DisposeWindow(overlay);
}

TEST_F(Views, MouseMovesGoToTheWindowThenTheApplication)
{
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, {50, 50, 350, 450}, &fWindow), noErr);
    std::vector<std::string> seen;
    // Builds a handler that logs its name and the x of the move, with -1 standing for an event
    // without a location. The result is a parameter because it decides whether the event travels
    // on.
    auto record = [&seen](const char* who, OSStatus result) {
        return [&seen, who, result](EventHandlerCallRef, Event& e) {
            const auto where = GetMouseMovedLocation(e);
            seen.push_back(std::string(who) + " " + std::to_string(int(where ? where->x : -1)));
            return result;
        };
    };
    EventHandlerRef app = nullptr, window = nullptr;
    // The application handler goes in first but is expected to log second, so the order comes from
    // the targets and not from installation. Both return eventNotHandledErr, which lets the event
    // pass from the window to the application.
    InstallEventHandler(GetApplicationEventTarget(), record("app", eventNotHandledErr),
                        {{kEventClassMouse, kEventMouseMoved}}, &app);
    InstallEventHandler(GetWindowEventTarget(fWindow), record("window", eventNotHandledErr),
                        {{kEventClassMouse, kEventMouseMoved}}, &window);
    EXPECT_EQ(SendMouseMoved(fWindow, {12, 30}), eventNotHandledErr);
    // With no window the move goes straight to the application, hence the lone "app 7".
    EXPECT_EQ(SendMouseMoved(nullptr, {7, 3}), eventNotHandledErr);
    // The handlers hold a reference to the local list, and the application target outlives this
    // test, so they must be removed before it returns.
    RemoveEventHandler(window);
    RemoveEventHandler(app);
    EXPECT_EQ(seen, (std::vector<std::string>{"window 12", "app 12", "app 7"}));
}

TEST_F(Views, TheFadeEndsInItsCallbackOnce)
{
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, {50, 50, 350, 450}, &fWindow), noErr);
    ShowWindow(fWindow);
    // The callback is a lambda without captures and can reach only a static. The reset matters
    // when the test runs more than once in a process.
    static int sDone = 0;
    sDone = 0;
    FadeOutWindow(fWindow, [](void* w) {
        ++sDone;
        DisposeWindow(static_cast<WindowRef>(w));
    }, fWindow);
    // Nothing has pumped the event loop yet, so the callback must not have run inside
    // FadeOutWindow itself.
    EXPECT_EQ(sDone, 0);
    EXPECT_TRUE(testsupport::PumpUntil([] { return sDone > 0; }, 3000));
    // Keeps the loop running after the first call so that a second one would be counted.
    testsupport::PumpFor(100);
    EXPECT_EQ(sDone, 1);
    EXPECT_FALSE(IsValidWindowRef(fWindow));

    // A window that goes during the fade still ends it.
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, {50, 50, 350, 450}, &fOther), noErr);
    // This callback leaves the window alone, since it is already disposed of when the count goes
    // from 1 to 2.
    FadeOutWindow(fOther, [](void*) { ++sDone; }, nullptr);
    DisposeWindow(fOther);
    EXPECT_TRUE(testsupport::PumpUntil([] { return sDone == 2; }, 3000));
}

}  // namespace
