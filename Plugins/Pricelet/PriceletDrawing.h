// The quote window's picture: the price, the day's change and the change
// in percent, each text sized to fill its part of the window, coloured by
// the direction of the change; and the steps of a fade.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Drawing.h"

#include <cstdint>
#include <functional>
#include <string>


// Green when newVal rose above oVal, red when it fell below, else black.
void Colorize(float oVal, float newVal, RGBColor* rgbColor);

// The theme text dimensions of a text at a size: height, width and the
// baseline offset (0 or negative: minus the descent).
struct TextDimensions {
    int height = 0, width = 0, baseline = 0;
};
using TextMeasureProc = std::function<TextDimensions(const std::string& text, double size)>;
// In the quote windows' bold face.
TextDimensions MeasureQuoteText(const std::string& text, double size);

// Texts never shrink below this size, nor grow beyond the largest.
constexpr double kSmallestTextSize = 6;
constexpr double kLargestTextSize = 400;

// The size at which text fills r, starting from *size (the size the text
// before it left): shrinks by 2 while it does not fit, or, when it fitted at
// once, grows by 2 while the next size still fits. *size becomes the size
// kept; outRect, when given, is r with its top moved by 0.55 x the baseline
// offset, about half a descent above r.
void SetTextSizeForRect(double* size, const std::string& text, const toolbox::Rect& r, toolbox::Rect* outRect,
                        const TextMeasureProc& measure = MeasureQuoteText);

// The texts of a quote. The percentage of a quote whose price equals its
// change (a zero quote) is "N/A".
std::string PriceText(float price);
std::string ChangeText(float change);
std::string PercentText(float price, float change);

// Paints the quote into bounds: the price in the left 65 %, the change over
// the percentage in the rest. *textSize carries the size from one text to
// the next and from one drawing to the next.
// Where PaintQuote puts its three texts in bounds: the price on the left,
// the change above the percentage on the right, a gap between them so that
// a long price never runs into its change.
struct QuoteLayout {
    toolbox::Rect price, change, percent;
};
QuoteLayout LayOutQuote(const toolbox::Rect& bounds);

void PaintQuote(toolbox::DrawContext& context, const toolbox::Rect& bounds, float price, float change,
                const RGBColor& priceColor, double* textSize);

// Fade-outs: the alpha after the count-th step (1 to 6); 6 is the last.
enum { kFadeSteps = 6 };
constexpr float kFadedAlpha = 0.62f;
float FadeAlphaForCount(int count);
