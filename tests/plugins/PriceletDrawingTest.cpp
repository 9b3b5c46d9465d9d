// The quote window's fitting of its texts, colours, texts and fade steps.
#include "Plugins/Pricelet/PriceletDrawing.h"

#include <gtest/gtest.h>

#include <string>

using toolbox::Rect;

namespace {

// A font whose letters are 0.6 x the size wide, the size high, with a
// descent of a quarter of the size.
TextDimensions FakeMeasure(const std::string& text, double size)
{
    return {int(size), int(double(text.size()) * size * 0.6), -int(size / 4)};
}

TEST(PriceletDrawing, TextsFitTheirRectanglesByTwoPointSteps)
{
    struct Case {
        const char* what;
        const char* text;
        Rect r;
        double start;
        double size;   // kept
        int16_t top;   // of the box to draw in
    } cases[] = {
        // Fits at 12, grows while the next size fits with 1.5 x the last
        // descent: 32 would need 32 - 10.5 > 20.
        {"grows", "12.34", {100, 0, 120, 100}, 12, 30, 100 - 3},
        // Too wide at 12 and 10, fits at 8; having shrunk it does not grow.
        {"shrinks", "123.45", {0, 0, 20, 30}, 12, 8, -1},
        // Never fits: stops at the smallest size instead of looping.
        {"smallest", "123.45", {0, 0, 3, 5}, 12, kSmallestTextSize, 0},
        // Starts from the size the text before it left: 16 would need
        // 16 - 4.5 > 10.
        {"carried", "1.5", {0, 0, 10, 100}, 8, 14, -1},
    };
    for (const Case& c : cases) {
        double size = c.start;
        Rect box;
        SetTextSizeForRect(&size, c.text, c.r, &box, FakeMeasure);
        EXPECT_EQ(size, c.size) << c.what;
        EXPECT_EQ(box.top, c.top) << c.what;
        EXPECT_EQ(box.left, c.r.left) << c.what;
        EXPECT_EQ(box.bottom, c.r.bottom) << c.what;
    }
}

// The price's box ends a gap before the change's begins, whatever the
// window's width, so that a price fitted to its box never touches its change.
TEST(PriceletDrawing, ThePriceKeepsAGapBeforeItsChange)
{
    for (const Rect bounds : {Rect{0, 0, 40, 160}, Rect{10, 20, 60, 90}, Rect{0, 0, 30, 400}}) {
        const QuoteLayout layout = LayOutQuote(bounds);
        EXPECT_GE(layout.change.left - layout.price.right, 6) << bounds.width();
        EXPECT_EQ(layout.percent.left, layout.change.left);
        EXPECT_EQ(layout.change.bottom, layout.percent.top);
        EXPECT_EQ(layout.price.top, layout.change.top);
        EXPECT_EQ(layout.price.bottom, layout.percent.bottom);
        EXPECT_LE(layout.change.right, bounds.right);
        EXPECT_GE(layout.price.left, bounds.left);
        // The price keeps about two thirds of the width.
        EXPECT_NEAR(double(layout.price.width()) / bounds.width(), 0.62, 0.1) << bounds.width();
    }
}

TEST(PriceletDrawing, ColoursFollowTheDirectionOfTheChange)
{
    struct Case {
        float before, after;
        uint16_t red, green, blue;
    } cases[] = {
        {0.0f, 81.5f, 0x2000, 0x9000, 0x2000},  // the first quote of a window rises from 0
        {81.5f, 81.0f, 0xA000, 0, 0},
        {81.0f, 81.0f, 0, 0, 0},
        {0.0f, -0.5f, 0xA000, 0, 0},
    };
    for (const Case& c : cases) {
        RGBColor color{1, 1, 1};
        Colorize(c.before, c.after, &color);
        EXPECT_EQ(color.red, c.red) << c.before << " -> " << c.after;
        EXPECT_EQ(color.green, c.green) << c.before << " -> " << c.after;
        EXPECT_EQ(color.blue, c.blue) << c.before << " -> " << c.after;
    }
}

TEST(PriceletDrawing, QuoteTexts)
{
    EXPECT_EQ(PriceText(81.25f), "81.25");
    EXPECT_EQ(ChangeText(-0.756f), "-0.76");
    EXPECT_EQ(PercentText(102.0f, 2.0f), "2.00%");
    EXPECT_EQ(PercentText(98.0f, -2.0f), "-2.00%");
    // A zero quote's percentage would divide by zero.
    EXPECT_EQ(PercentText(0.0f, 0.0f), "N/A");
    EXPECT_EQ(PercentText(3.0f, 3.0f), "N/A");
}

TEST(PriceletDrawing, FadeStepsEndTranslucent)
{
    const float expected[] = {0.937f, 0.873f, 0.810f, 0.747f, 0.683f, 0.62f};
    for (int count = 1; count <= kFadeSteps; ++count)
        EXPECT_NEAR(FadeAlphaForCount(count), expected[count - 1], 0.0006) << count;
}

}  // namespace
