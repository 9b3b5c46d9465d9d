// List-cell text: the shrink-to-fit layout with an injected measure, and
// real renderings into a bitmap that must leave ink inside the box only.
#include "foundation/TextDrawing.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Ten pixels a point of size, whatever the text: easy widths to follow.
double TenPerPoint(const std::string&, short size)
{
    return 10.0 * size;
}

struct LayoutCase {
    const char* what;
    toolbox::Rect box;  // top, left, bottom, right
    short just;
    short size;
    double fixedWidth;  // < 0: TenPerPoint
    short wantSize;
    double wantX;
    double wantBaseline;
};

class TextDrawing : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
};

// Bounds of the non-white pixels in device rows and columns.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

Ink FindInk(const toolbox::BitmapContext& bitmap)
{
    Ink ink;
    for (int row = 0; row < bitmap.Height(); ++row)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (bitmap.PixelAtRow(x, row) != 0xFFFFFF) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, row);
                ink.bottom = std::max(ink.bottom, row);
            }
    return ink;
}

void White(toolbox::BitmapContext& bitmap)
{
    bitmap.SetFillColor({1, 1, 1, 1});
    bitmap.FillRect({0, 0, double(bitmap.Width()), double(bitmap.Height())});
}

void ExpectInkInside(const Ink& ink, const toolbox::Rect& box)
{
    ASSERT_GE(ink.right, 0) << "nothing was drawn";
    EXPECT_GE(ink.left, box.left);
    EXPECT_LT(ink.right, box.right);
    EXPECT_GE(ink.top, box.top);
    EXPECT_LT(ink.bottom, box.bottom);
}

}  // namespace

TEST_F(TextDrawing, RightAlignedTextShrinksOnePointAtATimeUntilItFits)
{
    const LayoutCase cases[] = {
        // A text that fits keeps its size; the pen starts its width left of the right edge.
        {"fits", {0, 0, 20, 200}, -1, 12, -1, 12, 80, 20 - (20 - 12 + 2) / 2},
        // 120 > 100 at 12, 110 at 11, 100 fits at 10; the baseline uses 9.
        {"shrinks", {0, 0, 20, 100}, -1, 12, -1, 10, 0, 20 - (20 - 9 + 2) / 2},
        // Exactly the box's width fits.
        {"exact", {0, 0, 20, 120}, -1, 12, -1, 12, 0, 15},
        // Left-aligned text is never shrunk and starts at the box's left.
        {"left", {0, 5, 20, 50}, -2, 12, -1, 12, 5, 15},
        {"default", {0, 5, 20, 50}, 0, 12, -1, 12, 5, 15},
        // A box lower than the text: (9 - 12 + 2) / 2 truncates to 0, not -1.
        {"low box", {10, 0, 19, 500}, -1, 12, -1, 12, 380, 19},
        // Already below the minimum: drawn as given.
        {"tiny", {0, 0, 20, 10}, -1, 3, -1, 3, -20, 20 - (20 - 3 + 2) / 2},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CheesyTextLayout layout = LayoutCheesyTextBox("99.99", c.box, c.just, c.size, TenPerPoint);
        EXPECT_EQ(layout.size, c.wantSize);
        EXPECT_DOUBLE_EQ(layout.x, c.wantX);
        EXPECT_DOUBLE_EQ(layout.baseline, c.wantBaseline);
        EXPECT_DOUBLE_EQ(layout.width, 10.0 * layout.size);
    }
}

TEST_F(TextDrawing, ATextThatNeverFitsStopsShrinkingAtTheMinimumSize)
{
    int calls = 0;
    const CheesyTextLayout layout =
        LayoutCheesyTextBox("far too long", {0, 0, 20, 50}, -1, 12, [&](const std::string&, short size) {
            ++calls;
            EXPECT_GE(size, kMinimumCellTextSize);
            return 1e6;
        });
    EXPECT_EQ(layout.size, kMinimumCellTextSize);
    EXPECT_DOUBLE_EQ(layout.x, 50 - 1e6);
    EXPECT_EQ(calls, 1 + (12 - kMinimumCellTextSize + 1));
    // Size 0 (or negative) must not loop either.
    calls = 0;
    LayoutCheesyTextBox("x", {0, 0, 20, 1}, -1, 0, [&](const std::string&, short) {
        ++calls;
        return 5.0;
    });
    EXPECT_EQ(calls, 1);
}

TEST_F(TextDrawing, AShrunkPriceIsDrawnInsideItsCellOnlyAndTheStateIsRestored)
{
    toolbox::BitmapContext bitmap(120, 50);
    White(bitmap);
    bitmap.SetFillColor({0, 0, 0, 1});
    bitmap.SetLineWidth(2.5);
    const toolbox::Rect box{10, 20, 30, 80};  // 60 x 20
    unsigned char price[32];
    const char* text = "1234567.89";
    price[0] = uint8_t(std::strlen(text));
    std::memcpy(price + 1, text, price[0]);
    ASSERT_GT(toolbox::MeasureTextWidth(text, {"", 14, toolbox::normal}), 60) << "the case must need shrinking";

    CheesyDrawThemeTextBox(price, toolbox::normal, &box, -1, 14, true, &bitmap);

    const Ink ink = FindInk(bitmap);
    ExpectInkInside(ink, box);
    EXPECT_GE(ink.right, 75) << "flush right";
    EXPECT_EQ(bitmap.FillColor(), (toolbox::Color{0, 0, 0, 1}));
    EXPECT_EQ(bitmap.LineWidth(), 2.5);
    bitmap.FillRect({0, 40, 120, 10});  // no clip or transform was left behind
    EXPECT_EQ(bitmap.PixelAtRow(0, 45), 0u);
    EXPECT_EQ(bitmap.PixelAtRow(119, 45), 0u);
}

TEST_F(TextDrawing, TheThemePathWrapsInsideItsBox)
{
    toolbox::BitmapContext bitmap(200, 120);
    White(bitmap);
    bitmap.SetFillColor({0, 0, 0, 1});
    const toolbox::Rect box{20, 30, 100, 150};  // 120 x 80
    CheesyDrawThemeTextBox("Federal Open Market Committee meeting minutes released", toolbox::kThemeSmallSystemFont,
                           &box, 0, 0, false, &bitmap);
    const Ink ink = FindInk(bitmap);
    ExpectInkInside(ink, box);
    EXPECT_GT(ink.bottom - ink.top, 20) << "wrapped onto several lines";
}

TEST_F(TextDrawing, MissingArgumentsDrawNothing)
{
    toolbox::BitmapContext bitmap(40, 40);
    White(bitmap);
    const toolbox::Rect box{0, 0, 40, 40};
    const unsigned char text[] = "\x02" "42";
    CheesyDrawThemeTextBox(nullptr, 0, &box, -1, 12, true, &bitmap);
    CheesyDrawThemeTextBox(text, 0, nullptr, -1, 12, true, &bitmap);
    CheesyDrawThemeTextBox(text, 0, &box, -1, 12, true, nullptr);
    EXPECT_LT(FindInk(bitmap).right, 0);
}
