// The hyperlink label: its text, its fitted box with and without centring,
// the cursor over several labels, and the click that opens its address.
#include "foundation/Strings.h"
#include "foundation/URLControl.h"
#include "tests/support/TestSupport.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/CustomViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// The first byte is the length and the characters start at p + 1, so no terminator is needed: the
// bytes 3, W, W, W give "WWW", and a length of 0 gives an empty string.
std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// The bytes live inside the object. A temporary such as PStr("One") lasts until the end of the
// statement that makes it, so its bytes are good during that call and no longer.
struct PStr {
    explicit PStr(const char* s) { CopyCStringToPString(s, bytes); }
    Str255 bytes;
};

// gtest builds a new fixture for each test, so fOpened starts empty. The hook appends the
// addresses it is given there, which is how a test tells whether a click opened something.
class URLControl : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The final 1 replaces a value already in the environment, so the run reads the fixtures
        // whatever the shell had set.
        setenv("VANTREL_RESOURCES", VANTREL_TEST_FIXTURES, 1);
        testsupport::EnsureApplication();
    }
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so the bodies use fWindow, fFirst and
        // fSecond without checking them.
        ASSERT_EQ(CreateWindowFromNib("ViewTest", "ViewWindow", &fWindow), noErr);
        ShowWindow(fWindow);
        ASSERT_EQ(GetControlByID(fWindow, {'URLs', 0}, &fFirst), noErr);
        ASSERT_EQ(GetControlByID(fWindow, {'URLs', 1}, &fSecond), noErr);
        SetOpenURLHook([this](const std::string& url) { fOpened.push_back(url); });
    }
    void TearDown() override
    {
        // The hook captured this fixture, which gtest deletes after the test; left in place, a
        // later call would append to a dead vector.
        SetOpenURLHook({});
        DisposeWindow(fWindow);
    }
    WindowRef fWindow = nullptr;
    ControlRef fFirst = nullptr, fSecond = nullptr;
    std::vector<std::string> fOpened;
};

TEST_F(URLControl, TextFromTitleAddressOrNeither)
{
    const PStr empty(""), url("http://example.net/lookup"), title("Symbol Lookup");
    // A title of length 0 counts as no title, so the address is shown instead. With neither, as
    // for fSecond, the text is "WWW" and the address stays empty.
    CreateNewURLControl(fFirst, empty.bytes, url.bytes, 0);
    EXPECT_EQ(Text(GetURLControlRec(fFirst)->title), "http://example.net/lookup");
    CreateNewURLControl(fSecond, nullptr, nullptr, 0);
    EXPECT_EQ(Text(GetURLControlRec(fSecond)->title), "WWW");
    EXPECT_EQ(Text(GetURLControlRec(fSecond)->url), "");

    // A null address keeps the stored one; the title alone changes.
    UpdateURLControl(fFirst, title.bytes, nullptr);
    EXPECT_EQ(Text(GetURLControlRec(fFirst)->title), "Symbol Lookup");
    EXPECT_EQ(Text(GetURLControlRec(fFirst)->url), "http://example.net/lookup");
    // The box is not refitted.
    const Rect box = GetURLControlRec(fFirst)->bounds;
    // The text grows from 13 to 30 characters, so a refit would show as a wider box.
    UpdateURLControl(fFirst, PStr("a much longer text than before").bytes, nullptr);
    EXPECT_EQ(GetURLControlRec(fFirst)->bounds, box);

    // Any other control is left alone.
    ControlRef button = nullptr;
    ASSERT_EQ(GetControlByID(fWindow, {'Butn', 0}, &button), noErr);
    // The update must not turn a plain button into a label, so the button still has no record
    // afterwards.
    UpdateURLControl(button, title.bytes, url.bytes);
    EXPECT_EQ(GetURLControlRec(button), nullptr);
}

TEST_F(URLControl, FitsItsBoxWithAndWithoutCentring)
{
    const PStr title("Symbol Lookup"), url("http://example.net/l");
    // This has to match the font the label measures with. Width and height are rounded up before
    // the margins are added: a text 70.2 wide gives 71 + 10 = 81.
    const Font font{"", 10, underline};
    const int w = int(std::ceil(MeasureTextWidth("Symbol Lookup", font))) + 10;
    const int h = int(std::ceil(GetFontMetrics(font).LineHeight())) + 4;
    // Placeholder 0 at (200, 10), 180 x 40: the box starts at its corner.
    CreateNewURLControl(fFirst, title.bytes, url.bytes, 0);
    // Rect runs top, left, bottom, right, so y comes first. The casts are there because braces
    // refuse to narrow an int.
    EXPECT_EQ(GetURLControlRec(fFirst)->bounds, (Rect{10, 200, int16_t(10 + h), int16_t(200 + w)}));
    // Centred: 5 right and 2 down, then half the room left over.
    CreateNewURLControl(fSecond, title.bytes, url.bytes, 1);
    // The second placeholder is at (200, 60), also 180 x 40. The division drops a half: with w =
    // 81 and h = 17, left is 205 + 49 = 254 and top is 62 + 11 = 73.
    const int left = 200 + 5 + (180 - w) / 2, top = 60 + 2 + (40 - h) / 2;
    EXPECT_EQ(GetURLControlRec(fSecond)->bounds, (Rect{int16_t(top), int16_t(left), int16_t(top + h), int16_t(left + w)}));
    EXPECT_EQ(GetURLControlRec(fSecond)->window, fWindow);
}

// A placeholder laid out after the label was made (a layout's first pass)
// takes the box with it: a plain label keeps its corner, a centred one is
// centred again, and a click lands where the label is seen.
TEST_F(URLControl, TheBoxFollowsAPlaceholderThatMoves)
{
    const PStr title("Symbol Lookup"), url("http://example.net/l");
    const Font font{"", 10, underline};
    const int w = int(std::ceil(MeasureTextWidth("Symbol Lookup", font))) + 10;
    const int h = int(std::ceil(GetFontMetrics(font).LineHeight())) + 4;
    CreateNewURLControl(fFirst, title.bytes, url.bytes, 0);
    CreateNewURLControl(fSecond, title.bytes, url.bytes, 1);
    SetControlBounds(fFirst, Rect{110, 20, 150, 200});
    // This one changes size as well as place, to 280 x 60, so centring with the old room would
    // give a wrong box.
    SetControlBounds(fSecond, Rect{160, 20, 220, 300});
    EXPECT_EQ(GetURLControlRec(fFirst)->bounds, (Rect{110, 20, int16_t(110 + h), int16_t(20 + w)}));
    const int left = 20 + 5 + (280 - w) / 2, top = 160 + 2 + (60 - h) / 2;
    const Rect centred{int16_t(top), int16_t(left), int16_t(top + h), int16_t(left + w)};
    EXPECT_EQ(GetURLControlRec(fSecond)->bounds, centred);
    // The handler is called directly and takes window coordinates, unlike SimulateViewMouse, whose
    // points count from the view's own corner. Two pixels in from the new corner is inside the
    // moved box.
    URLControlEventHandlerProc(GetURLControlRec(fSecond), ViewMouse::Down, {double(left + 2), double(top + 2)});
    EXPECT_EQ(fOpened, std::vector<std::string>{"http://example.net/l"});
}

// Points are relative to each placeholder: (3, 5) falls on the text, while (170, 35) is inside the
// 180 x 40 view but beyond the box of so short a word.
TEST_F(URLControl, CursorOnlyOverEachOwnBoxAndClicksOpenTheAddress)
{
    CreateNewURLControl(fFirst, PStr("One").bytes, PStr("http://one.example.net/").bytes, 0);
    CreateNewURLControl(fSecond, PStr("Two").bytes, PStr("https://two.example.net/x?y=1").bytes, 0);
    CustomView* one = GetViewFromControl(fFirst);
    CustomView* two = GetViewFromControl(fSecond);
    ASSERT_TRUE(one && two);
    // Over the first label's text, then beside it in its placeholder.
    SimulateViewMouse(one, ViewMouse::Move, {3, 5});
    EXPECT_EQ(one->Cursor(), ThemeCursor::PointingHand);
    EXPECT_EQ(two->Cursor(), ThemeCursor::Arrow);
    SimulateViewMouse(one, ViewMouse::Move, {170, 35});
    EXPECT_EQ(one->Cursor(), ThemeCursor::Arrow);
    // The hand has to be showing again before the leave, or the arrow checked next would prove
    // nothing.
    SimulateViewMouse(one, ViewMouse::Move, {3, 5});
    SimulateViewMouse(one, ViewMouse::Leave);  // to empty space in the window
    EXPECT_EQ(one->Cursor(), ThemeCursor::Arrow);
    SimulateViewMouse(two, ViewMouse::Move, {3, 5});
    EXPECT_EQ(two->Cursor(), ThemeCursor::PointingHand);
    EXPECT_EQ(one->Cursor(), ThemeCursor::Arrow);

    SimulateViewMouse(two, ViewMouse::Down, {170, 35});  // outside the box
    EXPECT_TRUE(fOpened.empty());
    SimulateViewMouse(two, ViewMouse::Down, {3, 5});
    EXPECT_EQ(fOpened, (std::vector<std::string>{"https://two.example.net/x?y=1"}));
}

TEST_F(URLControl, OnlyWebAddressesOpen)
{
    CreateNewURLControl(fFirst, PStr("Files").bytes, PStr("file:///etc/passwd").bytes, 0);
    // The same point opens a web address in the test above, so the empty list comes from the file
    // scheme and not from a missed click.
    SimulateViewMouse(GetViewFromControl(fFirst), ViewMouse::Down, {3, 5});
    EXPECT_TRUE(fOpened.empty());
}

TEST_F(URLControl, DrawsBlueTextInItsBox)
{
    CreateNewURLControl(fFirst, PStr("WWWWWW").bytes, PStr("http://example.net/").bytes, 0);
    BitmapContext bitmap(180, 40);
    // White goes down first, so any pixel the label leaves alone reads 0xFFFFFF.
    bitmap.SetFillColor({1, 1, 1, 1});
    bitmap.FillRect({0, 0, 180, 40});
    ASSERT_EQ(DrawViewInto(GetViewFromControl(fFirst), bitmap), noErr);
    const Rect box = GetURLControlRec(fFirst)->bounds;
    int blue = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 180; ++x) {
            const Color c = bitmap.ColorAt(x, y);
            // An uncentred box starts at the view's corner, which is (0, 0) in the bitmap, so its
            // width and height are enough to test against.
            const bool inBox = x < box.width() && y < box.height();
            // Smoothed edge pixels blend towards white; the half-way limits count just those that
            // are clearly blue.
            blue += inBox && c.blue > 0.5 && c.red < 0.5 && c.green < 0.5;
            outside += !inBox && bitmap.PixelAt(x, y) != 0xFFFFFF;
        }
    EXPECT_GT(blue, 10);
    EXPECT_EQ(outside, 0);
}

}  // namespace
