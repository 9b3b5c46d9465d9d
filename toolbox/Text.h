// Text: fonts (family, size, face bits), measuring and drawing one line,
// and theme text in a box, wrapped or truncated. Texts are UTF-8. Text is
// drawn in the context's fill colour.
#pragma once

#include "toolbox/Drawing.h"

#include <cstdint>
#include <string>

namespace toolbox {

// Face bits: QuickDraw-style style flags.
enum : uint8_t {
    normal = 0,
    bold = 1 << 0,
    italic = 1 << 1,
    underline = 1 << 2,
    outline = 1 << 3,
    shadow = 1 << 4,
    condense = 1 << 5,
    extend = 1 << 6,
};

struct Font {
    std::string family;  // empty: the desktop's general font
    double size = 12;    // points, one point a pixel
    uint8_t face = normal;
    bool operator==(const Font&) const = default;
};

// The font of multi-line text views that their interface file gives none
// (Qt's font matching stands in for a family the machine lacks); set once
// at start-up, for the windows created after.
void SetDefaultMultilineTextFont(const Font& font);
Font DefaultMultilineTextFont();

// Compares UTF-8 texts ignoring case and diacritical marks ("été" and
// "Ete" are equal): negative, 0 or positive.
int CompareTextIgnoringCaseAndMarks(const std::string& one, const std::string& two);

// Theme fonts by id.
enum : int16_t {
    kThemeSystemFont = 0,
    kThemeSmallSystemFont = 1,
    kThemeSmallEmphasizedSystemFont = 2,
    kThemeViewsFont = 3,
    kThemeEmphasizedSystemFont = 4,
    kThemeApplicationFont = 5,
    kThemeLabelFont = 6,
};
// An unknown id gives the system font.
Font ThemeFont(int16_t themeFontID);

struct FontMetrics {
    double ascent = 0;   // above the baseline
    double descent = 0;  // below it, positive
    double leading = 0;
    double LineHeight() const { return ascent + descent; }
};
FontMetrics GetFontMetrics(const Font& font);

// The family the desktop draws `font` in. "Lucida Grande", absent on most
// desktops, is drawn in a condensed sans-serif face, else the general font.
std::string ResolvedFontFamily(const Font& font);

// The advance width of one line of text, in pixels.
double MeasureTextWidth(const std::string& text, const Font& font);

// Draws one line with its baseline starting at `baseline` (user space).
void DrawTextLine(DrawContext& context, const std::string& text, const Font& font, Point baseline);

// Justification of theme text boxes.
enum : int16_t {
    teFlushDefault = 0,
    teCenter = 1,
    teFlushRight = -1,
    teFlushLeft = -2,
};

enum class TextTruncation { None, End, Middle };

// The text cut to fit `width` with an ellipsis ("…") at the end or in the
// middle; unchanged when it fits.
std::string TruncateText(const std::string& text, const Font& font, double width, TextTruncation where);

// Theme text in a box: from the box's top (as shown on the device),
// justified `just`, wrapped at word breaks to the box's width when `wrap`,
// otherwise one line cut with `truncation`; nothing is drawn outside the box.
void DrawThemeTextBox(DrawContext& context, const std::string& text, int16_t themeFontID, const RectF& box,
                      int16_t just, bool wrap, TextTruncation truncation = TextTruncation::None);
void DrawTextBox(DrawContext& context, const std::string& text, const Font& font, const RectF& box, int16_t just,
                 bool wrap, TextTruncation truncation = TextTruncation::None);

}  // namespace toolbox
