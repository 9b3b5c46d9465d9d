// Fonts, measuring, one-line text and theme text boxes, checked on a bitmap.
#include "tests/support/TestSupport.h"
#include "toolbox/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace toolbox;

namespace {

// Measures text and draws it on small bitmaps, then judges the result by where the ink lies. The
// drawing tests follow one path: paint the bitmap white, draw black text, collect the bounds of
// the non-white pixels, and compare these with the box or baseline. Limits are loose where glyph
// shapes depend on the font and tight where a box must clip. Rows are counted from the top of the
// device, whichever origin the bitmap was given.
class Text : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
};

// The device-space bounds of every non-white pixel; empty when none.
struct Ink {
    // The minimums start far above any pixel position and the maximums at -1, so the first inked
    // pixel replaces all four. An untouched right edge is what marks the ink as empty.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

// The comparison is with exact white, so even a faint grey pixel at a glyph's edge widens the
// bounds.
Ink FindInk(const BitmapContext& bitmap)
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

// The background must be exactly white for the ink search to work. The fill colour is put back to
// black at the end, since it would otherwise stay white for whatever is drawn next.
void White(BitmapContext& bitmap)
{
    bitmap.SetFillColor({1, 1, 1, 1});
    bitmap.FillRect({0, 0, double(bitmap.Width()), double(bitmap.Height())});
    bitmap.SetFillColor({0, 0, 0, 1});
}

// Width of the ink in one device row.
int RowInk(const BitmapContext& bitmap, int row)
{
    int n = 0;
    for (int x = 0; x < bitmap.Width(); ++x)
        n += bitmap.PixelAtRow(x, row) != 0xFFFFFF;
    return n;
}

}  // namespace

TEST_F(Text, WidthsGrowWithTextSizeAndBoldFace)
{
    const Font plain{"", 12, normal};
    const double one = MeasureTextWidth("12.50", plain);
    EXPECT_GT(one, 0);
    EXPECT_EQ(MeasureTextWidth("", plain), 0);
    // Doubling the text should about double its width; the factor 1.8 leaves room for rounding and
    // spacing. The same margin serves for the doubled size below.
    EXPECT_GT(MeasureTextWidth("12.5012.50", plain), 1.8 * one);
    EXPECT_GT(MeasureTextWidth("12.50", {"", 24, normal}), 1.8 * one);
    // Equality is allowed, because a font whose bold face is no wider than its plain one is still
    // acceptable.
    EXPECT_GE(MeasureTextWidth("Wide Words", {"", 12, bold}), MeasureTextWidth("Wide Words", plain));
    const FontMetrics m = GetFontMetrics(plain);
    EXPECT_GT(m.ascent, 5);
    EXPECT_GT(m.descent, 0);
    EXPECT_LT(m.LineHeight(), 24);
}

TEST_F(Text, ThemeFontsHaveTheirSizesAndUnknownIdsFallBackToTheSystemFont)
{
    EXPECT_EQ(ThemeFont(kThemeSystemFont).size, 13);
    EXPECT_EQ(ThemeFont(kThemeSmallSystemFont).size, 11);
    EXPECT_EQ(ThemeFont(kThemeSmallEmphasizedSystemFont).face, bold);
    EXPECT_EQ(ThemeFont(kThemeLabelFont).size, 10);
    // 999 stands for an id with no theme font of its own; the whole font is compared, not just its
    // size.
    EXPECT_EQ(ThemeFont(999), ThemeFont(kThemeSystemFont));
}

TEST_F(Text, TruncationEndsOrSplitsTheTextWithAnEllipsisAndFits)
{
    const Font font{"", 12, normal};
    const std::string text = "International Business Machines Corporation";
    // Text that already fits comes back unchanged, without an ellipsis. With no truncation asked
    // for, the next line expects the same even at a width of 10.
    EXPECT_EQ(TruncateText(text, font, 1000, TextTruncation::End), text);
    EXPECT_EQ(TruncateText(text, font, 10, TextTruncation::None), text);
    const std::string end = TruncateText(text, font, 80, TextTruncation::End);
    EXPECT_LE(MeasureTextWidth(end, font), 80);
    EXPECT_EQ(end.substr(0, 5), "Inter");
    // The ellipsis is the single character U+2026, so three full stops would not satisfy this.
    EXPECT_NE(end.find("\u2026"), std::string::npos);
    // Middle truncation has to keep both ends, so the start and the last three bytes are checked
    // separately.
    const std::string middle = TruncateText(text, font, 120, TextTruncation::Middle);
    EXPECT_EQ(middle.substr(0, 3), "Int");
    EXPECT_EQ(middle.substr(middle.size() - 3), "ion");
}

TEST_F(Text, LinesAreDrawnUprightAboveTheirBaselineInBothOrigins)
{
    // "T": its bar is its widest row and lies at the top of the glyph.
    for (Origin origin : {Origin::TopLeft, Origin::BottomLeft}) {
        SCOPED_TRACE(origin == Origin::TopLeft ? "top-left" : "bottom-left");
        BitmapContext bitmap(60, 60, origin);
        White(bitmap);
        const double baseline = 40;  // 20 device rows from the bottom either way
        // In a 60-row bitmap with its origin at the bottom, y = 60 - 40 = 20 is the same device
        // row 40 as y = 40 from the top. Both passes can therefore share the checks below.
        DrawTextLine(bitmap, "T", {"", 30, normal}, {10, origin == Origin::TopLeft ? baseline : 60 - baseline});
        const Ink ink = FindInk(bitmap);
        ASSERT_FALSE(ink.Empty());
        EXPECT_LE(ink.bottom, 40);  // above the baseline (device row 40)
        // One row inside each edge avoids a faint outermost row. The upper row crosses the bar and
        // the lower one the stem, so a glyph drawn upside down would reverse the ratio and fail.
        EXPECT_GT(RowInk(bitmap, ink.top + 1), 3 * RowInk(bitmap, ink.bottom - 1));
        EXPECT_GE(ink.left, 8);  // a glyph may overhang its origin a little
    }
}

TEST_F(Text, TextBoxesJustifyWrapAndClipToTheirBox)
{
    // The box spans x 10 to 110 and y 10 to 50, which is where the limits below come from.
    const RectF box{10, 10, 100, 40};
    // Each call draws on a new bitmap, so ink from one case cannot widen the bounds of the next.
    auto inkFor = [&](const std::string& text, int16_t just, bool wrap, TextTruncation trunc = TextTruncation::None) {
        BitmapContext bitmap(140, 80);
        White(bitmap);
        DrawTextBox(bitmap, text, {"", 12, normal}, box, just, wrap, trunc);
        return FindInk(bitmap);
    };
    const Ink left = inkFor("42", teFlushLeft, false);
    const Ink right = inkFor("42", teFlushRight, false);
    const Ink centre = inkFor("42", teCenter, false);
    ASSERT_FALSE(left.Empty());
    EXPECT_LT(left.left, 15);
    EXPECT_GT(right.right, 100);
    EXPECT_LE(right.right, 109);
    // The middle of the box is x = 60, and the two limits allow 20 pixels on either side of it.
    EXPECT_GT(centre.left, 40);
    EXPECT_LT(centre.right, 80);
    EXPECT_LT(left.top, 16) << "text starts at the box's top";

    const std::string longText = "one two three four five six seven eight nine ten eleven";
    const Ink wrapped = inkFor(longText, teFlushDefault, true);
    const Ink single = inkFor(longText, teFlushDefault, false);
    EXPECT_GT(wrapped.bottom - wrapped.top, 20) << "more than one line";
    // A single line stays under 16 rows, so the more than 20 rows asked of the wrapped text cannot
    // come from one line.
    EXPECT_LT(single.bottom - single.top, 16);
    // The unwrapped line is far too long for the box and the wrapped text may be too tall, so
    // between them they test clipping on the sides and at the bottom.
    for (const Ink& ink : {wrapped, single}) {
        EXPECT_GE(ink.left, 10);
        EXPECT_LT(ink.right, 110);
        EXPECT_GE(ink.top, 10);
        EXPECT_LT(ink.bottom, 50);
    }
    const Ink truncated = inkFor(longText, teFlushDefault, false, TextTruncation::End);
    EXPECT_LT(truncated.right, 110);
}

TEST_F(Text, ThemeTextBoxesStayUprightInImageSpace)
{
    BitmapContext bitmap(80, 60, Origin::BottomLeft);
    White(bitmap);
    // In image space the box's visual top is its larger y.
    DrawThemeTextBox(bitmap, "T", kThemeSystemFont, {10, 10, 60, 40}, teFlushLeft, false);
    const Ink ink = FindInk(bitmap);
    ASSERT_FALSE(ink.Empty());
    // The box's top edge is y = 10 + 40 = 50, which in a 60-row bitmap is device row 60 - 50 = 10.
    EXPECT_GE(ink.top, 10);   // device rows 10..50 hold the box
    EXPECT_LT(ink.top, 20);   // from its top
    // An upside-down T would have its wide bar in the lower row and fail here.
    EXPECT_GT(RowInk(bitmap, ink.top + 1), 2 * RowInk(bitmap, ink.bottom - 1));
}
