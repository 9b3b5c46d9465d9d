// The colour text view: its initialisation from the interface file, the
// data tags, the fit (on a measure of known sizes), and what it draws.
#include "foundation/ColorTextView.h"
#include "foundation/MacRoman.h"
#include "tests/support/TestSupport.h"
#include "toolbox/CustomViews.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace toolbox;

namespace {

// Ink of a text at a size: half the size a character wide, the size high
// (80 % above the baseline).
Rect KnownInk(const std::string& text, const Font& font)
{
    const int s = int(font.size);
    return Rect{int16_t(-s * 4 / 5), 0, int16_t(s - s * 4 / 5), int16_t(int(text.size()) * s / 2)};
}

class ColorTextView : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("VANTREL_RESOURCES", VANTREL_TEST_FIXTURES, 1);
        testsupport::EnsureApplication();
        RegisterHIColorTextView();
    }
    void SetUp() override
    {
        ASSERT_EQ(CreateWindowFromNib("ViewTest", "ViewWindow", &fWindow), noErr);
        ShowWindow(fWindow);
    }
    void TearDown() override
    {
        HIColorTextView::SetInkBoundsHook({});
        DisposeWindow(fWindow);
    }
    HIColorTextView* View(int id)
    {
        return dynamic_cast<HIColorTextView*>(GetViewByID(fWindow, {'DTxt', id}));
    }
    void SetText(HIColorTextView* v, const std::string& text)
    {
        ASSERT_EQ(v->SetData(kControlStaticTextCFStringTag, text.data(), text.size()), noErr);
    }
    void Render(HIColorTextView* v)
    {
        BitmapContext bitmap(v->Bounds().width(), v->Bounds().height());
        DrawViewInto(v, bitmap);
    }
    WindowRef fWindow = nullptr;
};

TEST_F(ColorTextView, TakesItsInitialisationFromTheInterfaceFile)
{
    HIColorTextView* v = View(0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetKind(), FourCC('CTxt'));
    EXPECT_EQ(v->text, "12.50");
    EXPECT_EQ(v->color.red, 0xFFFF);
    EXPECT_EQ(v->color.green, 0);
    EXPECT_FLOAT_EQ(v->alpha, 0.5f);
    EXPECT_EQ(v->face, 1);
    EXPECT_EQ(v->size, 14);
    EXPECT_EQ(GetFontFamilyName(v->fontFamily), "Lucida Grande");
    // A view without parameters: no text, black, opaque, fitted.
    HIColorTextView* plain = View(1);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->hasText);
    EXPECT_EQ(plain->size, 0);
    EXPECT_FLOAT_EQ(plain->alpha, 1.0f);
}

TEST_F(ColorTextView, DataTags)
{
    HIColorTextView* v = View(0);
    // The colour alone: font, face and size stay.
    ControlFontStyleRec style{};
    style.flags = kControlUseForeColorMask;
    style.font = 99;
    style.size = 40;
    style.style = 2;
    style.foreColor = {0, 0x8000, 0};
    const SInt16 family = v->fontFamily;
    v->needsStyle = 0;
    EXPECT_EQ(v->SetData(kControlFontStyleTag, &style, sizeof style), noErr);
    EXPECT_EQ(v->color.green, 0x8000);
    EXPECT_EQ(v->color.red, 0);
    EXPECT_EQ(v->fontFamily, family);
    EXPECT_EQ(v->size, 14);
    EXPECT_EQ(v->face, 1);
    EXPECT_EQ(v->needsStyle, 1);
    // All four bits.
    style.flags = kControlUseFontMask | kControlUseFaceMask | kControlUseSizeMask | kControlUseForeColorMask;
    EXPECT_EQ(v->SetData(kControlFontStyleTag, &style, sizeof style), noErr);
    EXPECT_EQ(v->fontFamily, 99);
    EXPECT_EQ(v->size, 40);
    EXPECT_EQ(v->face, 2);
    // The standard tag and unknown tags are refused.
    EXPECT_EQ(v->SetData(kControlStandardFontStyleTag, &style, sizeof style), eventNotHandledErr);
    EXPECT_EQ(v->SetData('what', &style, sizeof style), eventNotHandledErr);
    // Through the control, as the windows set it.
    ControlRef c = nullptr;
    ASSERT_EQ(GetControlByID(fWindow, {'DTxt', 0}, &c), noErr);
    const float alpha = 0.25f;
    EXPECT_EQ(SetControlData(c, kColorTextViewAlphaTag, &alpha, sizeof alpha), noErr);
    EXPECT_FLOAT_EQ(v->alpha, 0.25f);
    // 'text' is Mac Roman; a new text drops the layout.
    v->hasLayout = true;
    const char roman[] = "Caf\x8E \xA5";
    EXPECT_EQ(v->SetData(kControlStaticTextTextTag, roman, std::strlen(roman)), noErr);
    EXPECT_EQ(v->text, "Café •");
    EXPECT_FALSE(v->hasLayout);
    // A control without a view.
    ControlRef button = nullptr;
    ASSERT_EQ(GetControlByID(fWindow, {'Butn', 0}, &button), noErr);
    EXPECT_EQ(SetControlData(button, kColorTextViewAlphaTag, &alpha, sizeof alpha), errUnknownControl);
}

TEST_F(ColorTextView, FitsItsTextToTheBounds)
{
    HIColorTextView::SetInkBoundsHook(KnownInk);
    HIColorTextView* v = View(1);  // 100 x 40, size 0
    SetText(v, "ABCD");
    Render(v);
    // From 20 up by twos while it fits (40 is 80 wide and 40 high; 42 is
    // too high), then one point smaller: odd.
    EXPECT_EQ(v->fittedSize, 39);
    EXPECT_EQ(v->style.font.size, 39);
    EXPECT_EQ(v->textBox.width(), 78);
    EXPECT_EQ(v->needsStyle, 0);
    // A redraw with nothing changed measures nothing: the size stays.
    Render(v);
    EXPECT_EQ(v->fittedSize, 39);

    // Too wide at 20: down by twos to the first size that fits.
    SetText(v, "ABCDEFGHIJ");  // 10 characters: 5 px a point
    Render(v);
    EXPECT_EQ(v->fittedSize, 19);  // 39, 37, ..., 19 is 95 wide
    EXPECT_LE(v->textBox.width(), 100);

    // Too long even at 4 points: the earlier placement stays in use.
    const Rect before = v->textBox;
    SetText(v, std::string(100, 'W'));  // 150 wide even at 3 points
    Render(v);
    EXPECT_EQ(v->textBox, before);
    EXPECT_EQ(v->style.font.size, 19);
}

TEST_F(ColorTextView, MeasuresBoldTextWider)
{
    HIColorTextView::SetInkBoundsHook(KnownInk);
    HIColorTextView* v = View(1);
    ASSERT_EQ(v->MakeSimpleATSUIStyle("", 20, 1, &v->color, 1, v->style), noErr);
    Rect box;
    ASSERT_EQ(v->MeasureATSUIText(std::string(50, 'x'), &box), noErr);  // 500 x 20 before widening
    // dx = 2.4 % of 500 = 12, dy = 2.8 % of 20 = 0.
    EXPECT_EQ(box.left, 12);
    EXPECT_EQ(box.right, 500 + 36);
    ASSERT_EQ(v->MeasureATSUIText("", &box), noErr);
    EXPECT_EQ(box, Rect{});
    HIColorTextView fresh;
    EXPECT_EQ(fresh.MeasureATSUIText("x", &box), paramErr);  // no style yet
    EXPECT_EQ(fresh.RenderCFString("x", 0, 0, nullptr), paramErr);
}

TEST_F(ColorTextView, DrawsItsTextInItsColourAndAMagentaFrameWhenHighlighted)
{
    HIColorTextView* v = View(1);
    SetText(v, "888");
    const ControlFontStyleRec red{kControlUseForeColorMask, 0, 0, 0, 0, 0, {0xFFFF, 0, 0}, {0, 0, 0}};
    v->SetData(kControlFontStyleTag, &red, sizeof red);
    // The view drawn at (20, 20) of a white bitmap.
    BitmapContext bitmap(160, 100);
    bitmap.SetFillColor({1, 1, 1, 1});
    bitmap.FillRect({0, 0, 160, 100});
    ASSERT_EQ(DrawViewInto(v, bitmap, 20, 20), noErr);
    int reddish = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) {
            const Color c = bitmap.ColorAt(x, y);
            const bool ink = c.red > 0.6 && c.green < 0.4 && c.blue < 0.4;
            const bool inView = x >= 20 && x < 120 && y >= 20 && y < 60;
            reddish += ink && inView;
            outside += bitmap.PixelAt(x, y) != 0xFFFFFF && !inView;
        }
    EXPECT_GT(reddish, 20);
    EXPECT_EQ(outside, 0);
    EXPECT_NE(bitmap.PixelAt(20, 20), 0xFF00FFu);

    v->SetHighlight(1);
    EXPECT_TRUE(v->IsHighlighted());
    ASSERT_EQ(DrawViewInto(v, bitmap, 20, 20), noErr);
    EXPECT_EQ(bitmap.PixelAt(20, 40), 0xFF00FFu);   // left edge
    EXPECT_EQ(bitmap.PixelAt(70, 59), 0xFF00FFu);   // bottom edge
    // The inactive and disabled parts do not count as highlighted.
    v->SetHighlight(kControlInactivePart);
    EXPECT_FALSE(v->IsHighlighted());
}

TEST_F(ColorTextView, RegionAndHitTest)
{
    HIColorTextView* v = View(1);
    Rect region;
    EXPECT_EQ(v->GetRegion(kControlContentMetaPart, &region), noErr);
    EXPECT_EQ(region, (Rect{0, 0, 40, 100}));
    EXPECT_EQ(v->GetRegion(5, &region), noErr);
    EXPECT_EQ(v->HitTest({50, 20}), 1);
    EXPECT_EQ(v->HitTest({150, 20}), 0);
}

TEST_F(ColorTextView, CreatedInCode)
{
    const RGBColor green{0, 0xFFFF, 0};
    ControlRef c = nullptr;
    ASSERT_EQ(CreateHIColorTextView(Rect{200, 10, 230, 90}, fWindow, {'DTxt', 7}, "new", &green, &c), noErr);
    auto* v = dynamic_cast<HIColorTextView*>(GetViewByID(fWindow, {'DTxt', 7}));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->text, "new");
    EXPECT_EQ(v->color.green, 0xFFFF);
    EXPECT_EQ(v->Bounds(), (Rect{0, 0, 30, 80}));
}

TEST(MacRoman, DecodesEveryByteAndEncodesBack)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    const std::string utf8 = MacRomanToUTF8(all.data(), all.size());
    EXPECT_EQ(UTF8ToMacRoman(utf8), all);
    EXPECT_EQ(MacRomanToUTF8("\x80\xDB\xF0", 3), "Ä€\xEF\xA3\xBF");
    EXPECT_EQ(UTF8ToMacRoman("a\xE2\x82\xACz\xE4\xB8\xAD"), "a\xDBz^");  // a Chinese character has none
    EXPECT_EQ(UTF8ToMacRoman("\xC3"), "^");  // a cut sequence
}

}  // namespace
