// Custom views, image views, link text views and window groups.
#include "tests/support/TestSupport.h"
#include "toolbox/Images.h"
#include "toolbox/System.h"
#include "toolbox/CustomViews.h"
#include "toolbox/WindowGroups.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// The smallest GIF: one transparent pixel.
const unsigned char kOnePixelGIF[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x21, 0xF9, 0x04,
                                      0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                                      0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};

// A view that records what reaches it.
class RecordingView : public CustomView {
public:
    // Turns the creation event into something a test can check: 'TEXT' is kept in fInitText, and a
    // nonzero 'fail' makes the initialisation fail.
    OSStatus Initialize(const Event& e) override
    {
        // The size is asked first so that the buffer fits the parameter exactly; an event without
        // text leaves fInitText empty.
        std::string text(e.ParameterSize('TEXT'), '\0');
        if (!text.empty())
            e.GetParameter('TEXT', typeChar, text.data(), text.size());
        fInitText = text;
        // Starts at 0 so that an event without 'fail' counts as success.
        int32_t fail = 0;
        e.GetParameter('fail', typeSInt32, &fail, sizeof fail);
        return fail ? OSStatus(paramErr) : OSStatus(noErr);
    }
    void Draw(DrawContext& context) override
    {
        // One solid colour over the whole bounds, so a test can tell the view's pixels from those
        // around it.
        context.SetFillColor({0, 0, 1, 1});
        context.FillRect(ToRectF(Bounds()));
    }
    void MouseEntered(Point) override { fLog.push_back("enter"); }
    // Only x is logged, cut to a whole number, which keeps the expected log short; moves that
    // differ in y alone look the same.
    void MouseMoved(Point p) override { fLog.push_back("move " + std::to_string(int(p.x))); }
    void MouseExited() override { fLog.push_back("exit"); }
    void MouseDown(Point, int) override { fLog.push_back("down"); }
    std::string fInitText;
    std::vector<std::string> fLog;
};

// Vertical stripes every 7 pixels, moved by `shift`; notes what each Draw
// was asked to paint.
class StripedView : public CustomView {
public:
    void Draw(DrawContext& context) override
    {
        // Noted before painting, as ExposedRect() tells the part to paint only during a Draw;
        // outside one it is the whole view.
        fExposed.push_back(ExposedRect());
        context.SetFillColor({1, 0, 0, 1});
        // shift % 7 lies between -6 and 6, so starting 14 pixels early and ending 14 late covers
        // the view for either sign. With shift -3 the stripes fill columns 4 to 6, 11 to 13 and so
        // on. The gaps are not painted and show whatever background lies below.
        for (int x = -14; x < Bounds().width() + 14; x += 7)
            context.FillRect({double(x + shift % 7), 0, 3, double(Bounds().height())});
    }
    int shift = 0;
    std::vector<Rect> fExposed;
};

// Pixels of a 100 x 20 view's columns outside [skipFrom, skipTo) that its
// window shows (copied into `shown`) otherwise than a full drawing of it
// over its background.
int DifferingFromDrawing(CustomView* view, Color background, BitmapContext& shown, int skipFrom = 0, int skipTo = 0)
{
    // Compares two pictures of the same state: what the window shows, which may be built from
    // scrolled pixels, and a fresh drawing of the whole view. They agree only if scrolling moved
    // the old pixels correctly and the new columns were painted.
    BitmapContext drawn(100, 20);
    EXPECT_EQ(CopyViewShownPixels(view, shown), noErr);
    // Filled first because StripedView leaves the gaps between its stripes unpainted.
    drawn.SetFillColor(background);
    drawn.FillRect({0, 0, 100, 20});
    EXPECT_EQ(DrawViewInto(view, drawn), noErr);
    // Each differing pixel adds 1. With the default range 0 to 0 no column is skipped, since x >=
    // 0 holds for all of them.
    int n = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            n += (x < skipFrom || x >= skipTo) && shown.PixelAt(x, y) != drawn.PixelAt(x, y);
    return n;
}

class Views : public testing::Test {
protected:
    // Runs once for the suite, because a class name can be registered only once. The fixtures path
    // is set before any test loads its window from the nib.
    static void SetUpTestSuite()
    {
        setenv("VANTREL_RESOURCES", VANTREL_TEST_FIXTURES, 1);
        testsupport::EnsureApplication();
        RegisterViewClass("TestRecordingView", [] { return std::make_unique<RecordingView>(); });
        RegisterViewClass("TestStripedView", [] { return std::make_unique<StripedView>(); });
    }
    // A fatal failure here keeps the test body from running, so the tests may use fWindow
    // unchecked.
    void SetUp() override { ASSERT_EQ(CreateWindowFromNib("ViewTest", "ViewWindow", &fWindow), noErr); }
    void TearDown() override { DisposeWindow(fWindow); }
    ControlRef Control(FourCC sig, int id)
    {
        // Starts null and the lookup's status is dropped, so a wrong ID shows up in the test that
        // uses the control.
        ControlRef c = nullptr;
        GetControlByID(fWindow, {sig, id}, &c);
        return c;
    }
    WindowRef fWindow = nullptr;
};

TEST_F(Views, RegisteredClassesMadeInitialisedAndDrawn)
{
    // The name was taken in SetUpTestSuite(), so a second registration is refused.
    EXPECT_EQ(RegisterViewClass("TestRecordingView", [] { return std::make_unique<RecordingView>(); }), paramErr);
    EXPECT_TRUE(IsViewClassRegistered("TestRecordingView"));
    Event init('hiob', 2);
    init.SetParameter('TEXT', typeChar, "hello", 5);
    ControlRef c = nullptr;
    // Rect is top, left, bottom, right: {20, 30, 40, 80} is 50 wide and 20 high. The view's own
    // Bounds() have the same size but start at 0, 0, while the control keeps its place in the
    // window.
    ASSERT_EQ(CreateView("TestRecordingView", fWindow, Rect{20, 30, 40, 80}, {'Test', 3}, init, &c), noErr);
    auto* view = dynamic_cast<RecordingView*>(GetViewByID(fWindow, {'Test', 3}));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->fInitText, "hello");
    EXPECT_EQ(view->Bounds(), (Rect{0, 0, 20, 50}));
    EXPECT_EQ(view->Window(), fWindow);
    EXPECT_EQ(GetControlBounds(c), (Rect{20, 30, 40, 80}));

    BitmapContext bitmap(60, 30);
    // Drawn at offset 5, 5, the 50 x 20 view covers x 5 to 54 and y 5 to 24, so (54, 24) is its
    // last pixel and (55, 25) the first beyond its corner.
    ASSERT_EQ(DrawViewInto(view, bitmap, 5, 5), noErr);
    EXPECT_EQ(bitmap.PixelAt(5, 5), 0x0000FFu);
    EXPECT_EQ(bitmap.PixelAt(54, 24), 0x0000FFu);
    EXPECT_EQ(bitmap.PixelAt(55, 25), 0u);  // clipped to the view

    // A failing initialisation makes nothing; an unknown class neither.
    init.Set('fail', typeSInt32, int32_t(1));
    // The error from Initialize() comes back through CreateView(), and the ID finds no view
    // afterwards.
    EXPECT_EQ(CreateView("TestRecordingView", fWindow, Rect{}, {'Test', 4}, init, &c), paramErr);
    EXPECT_EQ(GetViewByID(fWindow, {'Test', 4}), nullptr);
    EXPECT_EQ(CreateView("NoSuchView", fWindow, Rect{}, {'Test', 5}, init, &c), paramErr);
}

// An opaque view scrolled on screen draws only the uncovered columns, and
// shows what drawing it whole over its colour shows; a transparent one is
// drawn whole.
TEST_F(Views, ScrolledOpaqueViewsDrawOnlyWhatCameIn)
{
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "opaque" : "transparent");
        ControlRef c = nullptr;
        // The two rounds need different IDs because the first view stays in the window while the
        // second is made.
        const ControlID id{'Strp', opaque ? 1 : 2};
        ASSERT_EQ(CreateView("TestStripedView", fWindow, Rect{10, 10, 30, 110}, id, Event('hiob', 2), &c), noErr);
        auto* view = dynamic_cast<StripedView*>(GetViewByID(fWindow, id));
        ASSERT_NE(view, nullptr);
        const Color background{0, 0.5, 0, 1};
        if (opaque)
            view->SetOpaqueBackground(background);
        ShowWindow(fWindow);
        // The first full drawing must be over before the list is cleared, or it would be taken for
        // the scroll's. The short pump after it lets late draws arrive.
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !view->fExposed.empty(); }));
        testsupport::PumpFor(20);
        view->fExposed.clear();
        // The content and the scroll must move by the same amount: the view's pixels go 3 to the
        // left, and the next Draw paints as if they had.
        view->shift -= 3;
        view->ScrollContentBy(-3, 0);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !view->fExposed.empty(); }));
        testsupport::PumpFor(20);
        const Rect whole = view->Bounds();
        // A 100 wide view moved 3 to the left uncovers columns 97 to 99. A transparent view can't
        // reuse its pixels, as the background is mixed into them, so all of it is exposed.
        EXPECT_EQ(view->fExposed.front(), opaque ? (Rect{0, 97, 20, 100}) : whole);
        EXPECT_EQ(view->ExposedRect(), whole);  // outside a Draw
        if (!opaque)
            continue;
        BitmapContext shown(100, 20);
        EXPECT_EQ(DifferingFromDrawing(view, background, shown), 0);
        // With shift -3 a stripe starts at column 4, so column 3 is background and column 4 red.
        EXPECT_EQ(shown.PixelAt(3, 5), 0x008000u);
        EXPECT_EQ(shown.PixelAt(4, 5), 0xFF0000u);
    }
}

// On X11 an opaque view's scrolls move its pixels in the X server, where the
// toolkit's backing store does not follow them; its older pixels must never
// reach the screen: not when the window is shown again (the expose paints
// the view first), not when a control over the view sends scrolls through
// the toolkit (the view is painted whole).
TEST_F(Views, ScrollsInTheXServerNeverShowOlderPixels)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "xcb")
        GTEST_SKIP() << "needs an X server (the desktop suite runs it there)";
    ControlRef c = nullptr;
    ASSERT_EQ(CreateView("TestStripedView", fWindow, Rect{10, 10, 30, 110}, {'Strp', 3}, Event('hiob', 2), &c),
              noErr);
    auto* view = dynamic_cast<StripedView*>(GetViewByID(fWindow, {'Strp', 3}));
    ASSERT_NE(view, nullptr);
    const Color background{0, 0.5, 0, 1};
    view->SetOpaqueBackground(background);
    ShowWindow(fWindow);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !view->fExposed.empty(); }));
    testsupport::PumpFor(50);
    // Scrolls 3 pixels a frame and pumps between frames so that the steps are handled one by one;
    // the longer pump at the end lets the last one reach the screen before pixels are compared.
    auto scroll = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            view->shift -= 3;
            view->ScrollContentBy(-3, 0);
            testsupport::PumpFor(2);
        }
        testsupport::PumpFor(50);
    };
    // Takes a new bitmap for each comparison, so pixels copied earlier can't hide a difference.
    auto differing = [&](int skipFrom = 0, int skipTo = 0) {
        BitmapContext shown(100, 20);
        return DifferingFromDrawing(view, background, shown, skipFrom, skipTo);
    };

    scroll(40);
    EXPECT_GE(ServerScrollCount(view), 39u);  // all but the first, which starts the copy
    EXPECT_EQ(differing(), 0);

    // Another window over this one goes: the X server asks for the pixels
    // it covered.
    WindowRef other = nullptr;
    ASSERT_EQ(CreateWindowFromNib("ViewTest", "ViewWindow", &other), noErr);
    // The same bounds put the other window right over the view. It scrolls while covered, so the
    // pixels asked for later are not those that were covered at first.
    SetWindowBounds(other, GetWindowBounds(fWindow));
    ShowWindow(other);
    testsupport::PumpFor(300);
    scroll(5);
    DisposeWindow(other);
    testsupport::PumpFor(300);
    EXPECT_EQ(differing(), 0);

    HideWindow(fWindow);
    testsupport::PumpFor(100);
    ShowWindow(fWindow);
    testsupport::PumpFor(300);
    EXPECT_EQ(differing(), 0);
    scroll(5);
    EXPECT_EQ(differing(), 0);

    // The window narrowed to cut the view at its column 70: scrolls go
    // through the toolkit, whose pixels are older than the screen's.
    const Rect bounds = GetWindowBounds(fWindow);
    // The view starts at x 10, so a window 80 wide leaves 80 - 10 = 70 of its columns in sight.
    SizeWindow(fWindow, 80, bounds.height());
    testsupport::PumpFor(300);
    // Read after the resize has settled; an unchanged count then proves that these five scrolls
    // did not go through the X server.
    uint32_t inServer = ServerScrollCount(view);
    scroll(5);
    EXPECT_EQ(ServerScrollCount(view), inServer);
    // Columns 70 to 99 lie outside the window and have no shown pixels to compare.
    EXPECT_EQ(differing(70, 100), 0);
    SizeWindow(fWindow, bounds.width(), bounds.height());
    testsupport::PumpFor(300);
    // At full width again, the view must not bring back pixels from before the toolkit's scrolls.
    scroll(5);
    EXPECT_EQ(differing(), 0);

    // A control over columns [40, 60) of the view.
    inServer = ServerScrollCount(view);
    // Left 50 and right 70, less the view's left of 10, give the columns 40 to 60. They are
    // skipped in the comparison below because the control paints them blue.
    ASSERT_EQ(CreateView("TestRecordingView", fWindow, Rect{10, 50, 30, 70}, {'Test', 6}, Event('hiob', 2), &c),
              noErr);
    testsupport::PumpFor(50);
    scroll(5);
    EXPECT_EQ(ServerScrollCount(view), inServer);
    EXPECT_EQ(differing(40, 60), 0);
}

TEST_F(Views, MouseEntersMovesAndLeaves)
{
    ControlRef placeholder = Control('URLs', 0);  // 180 x 40
    // The view is moved into the control, so the test holds no owner and fetches a plain pointer
    // back from the control.
    ASSERT_EQ(AttachViewToControl(placeholder, std::make_unique<RecordingView>()), noErr);
    auto* view = dynamic_cast<RecordingView*>(GetViewFromControl(placeholder));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Control(), placeholder);
    EXPECT_EQ(view->Bounds(), (Rect{0, 0, 40, 180}));
    // The first move inside also counts as entering, so it logs "enter" and then "move 10".
    SimulateViewMouse(view, ViewMouse::Move, {10, 10});
    SimulateViewMouse(view, ViewMouse::Move, {20, 10});
    SimulateViewMouse(view, ViewMouse::Down, {20, 10});
    SimulateViewMouse(view, ViewMouse::Move, {500, 10});  // outside: it left
    // The move to x 500 already left the 180 wide view and logged "exit"; leaving again must not
    // add a second one.
    SimulateViewMouse(view, ViewMouse::Leave);
    EXPECT_EQ(view->fLog, (std::vector<std::string>{"enter", "move 10", "move 20", "down", "exit"}));
    view->SetCursor(ThemeCursor::PointingHand);
    EXPECT_EQ(view->Cursor(), ThemeCursor::PointingHand);
}

TEST_F(Views, ImageViewsShowDecodedImagesOnly)
{
    ControlRef view = Control('HIiv', 0);  // 100 x 50
    const Image gif = Image::FromData(kOnePixelGIF, sizeof kOnePixelGIF);
    ASSERT_FALSE(gif.IsNull());
    EXPECT_EQ(SetImageViewImage(view, gif, ImageScaling::None), noErr);
    EXPECT_EQ(ImageViewImageWidth(view), 1);
    // The serial identifies the picture on show: it changes when an image is replaced and stays
    // when a new one is refused, which a width alone might not reveal.
    const unsigned first = ImageViewImageSerial(view);

    const std::string png = std::filesystem::temp_directory_path() / "vantrel-view-test.png";
    BitmapContext picture(300, 30);
    ASSERT_EQ(picture.WritePNG(png), noErr);
    EXPECT_EQ(SetImageViewImage(view, Image::FromFile(png), ImageScaling::ScaleToFit), noErr);
    EXPECT_EQ(ImageViewImageWidth(view), 300);
    EXPECT_NE(ImageViewImageSerial(view), first);
    std::filesystem::remove(png);

    // Garbage does not decode; the view keeps its picture.
    const unsigned shown = ImageViewImageSerial(view);
    EXPECT_EQ(SetImageViewImage(view, Image::FromData("<html>", 6), ImageScaling::ScaleToFit), paramErr);
    EXPECT_EQ(ImageViewImageSerial(view), shown);
    EXPECT_EQ(ImageViewImageWidth(view), 300);
    // The image is good but the control is not an image view, and that is refused as well.
    EXPECT_EQ(SetImageViewImage(Control('Butn', 0), gif, ImageScaling::None), paramErr);
}

TEST_F(Views, LinkTextViewsOpenTheirAddressWhenClicked)
{
    std::vector<std::string> opened;
    // The hook records addresses in place of a browser. It refers to the local list, so it is
    // removed before the test ends.
    SetOpenURLHook([&](const std::string& url) { opened.push_back(url); });
    ControlRef link = Control('URLV', 0);
    EXPECT_EQ(ClickLinkTextView(link), paramErr);  // no link yet
    // The ampersands and angle brackets must come through as plain text: the title reads back
    // unchanged and the address reaches the hook unescaped.
    ASSERT_EQ(SetLinkTextView(link, "http://news.example.net/a?b=1&c=2", "Shares <rise> & fall"), noErr);
    EXPECT_EQ(GetLinkTextViewText(link), "Shares <rise> & fall");
    EXPECT_EQ(ClickLinkTextView(link), noErr);
    ASSERT_EQ(SetLinkTextView(link, "javascript:alert(1)", "bad"), noErr);
    EXPECT_EQ(ClickLinkTextView(link), noErr);  // refused by the browser call
    // Both clicks return noErr, so the list is what shows that the javascript address was never
    // opened.
    EXPECT_EQ(opened, (std::vector<std::string>{"http://news.example.net/a?b=1&c=2"}));
    SetOpenURLHook({});
}

TEST_F(Views, GroupMembersMoveTogether)
{
    WindowRef other = nullptr;
    ASSERT_EQ(CreateWindowFromNib("ViewTest", "ViewWindow", &other), noErr);
    ShowWindow(fWindow);
    ShowWindow(other);
    EXPECT_EQ(GetWindowGroup(fWindow), GetDocumentWindowGroup());
    WindowGroupRef group = nullptr;
    ASSERT_EQ(CreateWindowGroup(kWindowGroupAttrMoveTogether, &group), noErr);
    ASSERT_EQ(TransitionWindowStructureBounds(fWindow, GetWindowStructureBounds(fWindow), WindowTransition::Move),
              noErr);
    // Only top and left count here; bottom and right are worked out from the window's present size
    // so that it moves without being resized.
    const Rect target{50, 60, 0, 0};
    const Rect outer = GetWindowStructureBounds(other);
    ASSERT_EQ(TransitionWindowStructureBounds(
                  other, Rect{target.top, target.left, int16_t(target.top + outer.height()), int16_t(target.left + outer.width())},
                  WindowTransition::Move),
              noErr);
    EXPECT_EQ(GetWindowStructureBounds(other).top, 50);
    EXPECT_EQ(GetWindowStructureBounds(other).left, 60);
    SetWindowGroup(fWindow, group);
    SetWindowGroup(other, group);
    EXPECT_EQ(GetWindowGroupMembers(group).size(), 2u);

    // Taken after both windows have joined the group, so the change measured comes from moving
    // fWindow alone.
    const Rect before = GetWindowBounds(other);
    MoveWindow(fWindow, GetWindowBounds(fWindow).left + 25, GetWindowBounds(fWindow).top + 10);
    // The other window may follow a little later, so wait for it. The result is dropped because
    // the checks below report a window that didn't move.
    testsupport::PumpUntil([&] { return GetWindowBounds(other).left == before.left + 25; }, 2000);
    EXPECT_EQ(GetWindowBounds(other).left, before.left + 25);
    EXPECT_EQ(GetWindowBounds(other).top, before.top + 10);

    // A member that goes leaves the group.
    DisposeWindow(other);
    EXPECT_EQ(GetWindowGroupMembers(group).size(), 1u);
}

}  // namespace
