// The quote window's picture and the fitting of its texts.
#include "Plugins/Pricelet/PriceletDrawing.h"

#include "toolbox/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace toolbox;

// Picks the colours and paints one quote as three fitted texts. PaintQuote clears the bounds, has
// LayOutQuote split them into boxes and passes each text to DrawFitted, which draws it at the size
// SetTextSizeForRect finds. The caller's single size variable runs through the three texts and on
// to the next painting, so each search starts from the last result. Colorize compares two values:
// PaintQuote calls it with 0 and the change, while the price's colour comes from the caller.
void Colorize(float oVal, float newVal, RGBColor* rgbColor)
{
    if (!rgbColor)
        return;
    if (oVal < newVal)
        *rgbColor = {0x2000, 0x9000, 0x2000};
    else if (newVal < oVal)
        *rgbColor = {0xA000, 0, 0};
    else
        *rgbColor = {0, 0, 0};
}

TextDimensions MeasureQuoteText(const std::string& text, double size)
{
    const Font font{"", size, bold};
    const FontMetrics metrics = GetFontMetrics(font);
    // Rounded up so that no part of a glyph is left out: ascent 11.2 and descent 2.6 give height
    // 14 and baseline -3.
    return {int(std::ceil(metrics.ascent + metrics.descent)), int(std::ceil(MeasureTextWidth(text, font))),
            -int(std::ceil(metrics.descent))};
}

void SetTextSizeForRect(double* size, const std::string& text, const Rect& r, Rect* outRect,
                        const TextMeasureProc& measure)
{
    const int width = r.width(), height = r.height();
    double current = std::clamp(*size, kSmallestTextSize, kLargestTextSize);
    TextDimensions d = measure(text, current);
    bool shrunk = false;
    // Stops at the smallest size: what does not fit there is cut by the box.
    while ((d.width > width || d.height + d.baseline > height) && current > kSmallestTextSize) {
        // Stops at the limit: 7 goes to 6, not 5.
        current = std::max(kSmallestTextSize, current - 2);
        d = measure(text, current);
        shrunk = true;
    }
    int baseline = d.baseline;
    // After shrinking, the size 2 above has just proved too large, so growing is tried only when
    // the first measure fitted.
    if (!shrunk) {
        while (current + 2 <= kLargestTextSize) {
            const TextDimensions next = measure(text, current + 2);
            if (next.width > width || next.height + 1.5 * baseline > height)
                break;
            current += 2;
            baseline = next.baseline;
        }
    }
    *size = current;
    if (outRect) {
        *outRect = r;
        // The baseline is negative, so the top moves up: -4 gives int(-2.2) = -2.
        outRect->top = int16_t(r.top + int(0.55 * baseline));
    }
}

std::string PriceText(float price)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(price));
    return text;
}

std::string ChangeText(float change)
{
    return PriceText(change);
}

std::string PercentText(float price, float change)
{
    // Equal values would divide by zero below. Otherwise price minus change is the base: price 110
    // with change 10 gives 10 / 100, or 10.00%.
    if (price == change)
        return "N/A";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%%", double(change) / (double(price) - double(change)) * 100.0);
    return text;
}

namespace {

Color ToColor(const RGBColor& c)
{
    return {c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0};
}

void DrawFitted(DrawContext& context, const std::string& text, const Rect& r, const RGBColor& color,
                double* textSize)
{
    Rect box;
    SetTextSizeForRect(textSize, text, r, &box);
    context.SetFillColor(ToColor(color));
    DrawTextBox(context, text, Font{"", *textSize, bold}, ToRectF(box), teFlushLeft, false);
}

}  // namespace

QuoteLayout LayOutQuote(const Rect& bounds)
{
    constexpr int kGap = 6;
    Rect r = bounds;
    r.left = int16_t(r.left + 2);
    r.right = int16_t(r.right - 2);
    // Bounds 104 wide and 40 high from 0, 0 give left 2, right 102 and split 67: the price ends at
    // 64, the change starts at 70, and the right side divides at 20.
    const int16_t split = int16_t(r.left + int((r.right - r.left) * 0.65));
    QuoteLayout layout{r, r, r};
    // The clamps keep a very narrow window from giving boxes of negative width.
    layout.price.right = int16_t(std::max<int>(r.left, split - kGap / 2));
    layout.change.left = int16_t(std::min<int>(r.right, split + kGap / 2));
    layout.change.bottom = int16_t(r.top + r.height() / 2);
    layout.percent.left = layout.change.left;
    layout.percent.top = layout.change.bottom;
    return layout;
}

void PaintQuote(DrawContext& context, const Rect& bounds, float price, float change, const RGBColor& priceColor,
                double* textSize)
{
    context.SetFillColor({1, 1, 1, 1});
    context.FillRect(ToRectF(bounds));
    const QuoteLayout layout = LayOutQuote(bounds);
    // With no room for the price the window stays plain white.
    if (layout.price.width() <= 0 || layout.price.height() <= 0)
        return;
    RGBColor changeColor{};
    Colorize(0, change, &changeColor);
    DrawFitted(context, PriceText(price), layout.price, priceColor, textSize);
    DrawFitted(context, ChangeText(change), layout.change, changeColor, textSize);
    DrawFitted(context, PercentText(price, change), layout.percent, changeColor, textSize);
}

float FadeAlphaForCount(int count)
{
    // The last step returns the constant itself, free of rounding; before it, step 1 gives about
    // 0.937 and step 5 about 0.683.
    if (count >= kFadeSteps)
        return kFadedAlpha;
    return 1.0f - float(count) * 0.0633333f;
}
