// List-cell text: the shrinking right-aligned line and theme text boxes.
#include "foundation/TextDrawing.h"

#include "foundation/Strings.h"
#include "toolbox/Text.h"

namespace {

enum { kTextBoxTimingSection = 6 };

// The baseline sits a little below the middle of the box for size s.
double Baseline(const toolbox::Rect& box, short s)
{
    return box.bottom - (box.height() - s + 2) / 2;  // int division truncates toward zero
}

}  // namespace

CheesyTextLayout LayoutCheesyTextBox(const std::string& text, const toolbox::Rect& box, short just, short size,
                                     const CheesyTextMeasure& measure)
{
    CheesyTextLayout layout{size, measure(text, size), double(box.left), Baseline(box, size)};
    if (just != -1)
        return layout;
    // The size variable ends one point below the last size applied when the
    // text had to shrink, and the baseline is taken from it.
    short s = size;
    while (layout.width > box.width() && s >= kMinimumCellTextSize) {
        layout.size = s;
        layout.width = measure(text, s);
        --s;
    }
    layout.x = box.right - layout.width;
    layout.baseline = Baseline(box, s);
    return layout;
}

void CheesyDrawThemeTextBox(const void* text, short fontOrFace, const toolbox::Rect* box, short just, short size,
                            Boolean quickDraw, toolbox::DrawContext* context)
{
    if (!text || !box || !context)
        return;
    PerformanceStart(kTextBoxTimingSection);
    context->SaveGState();
    if (quickDraw) {
        const auto* pascal = static_cast<const unsigned char*>(text);
        const std::string line(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
        const uint8_t face = uint8_t(fontOrFace);
        const CheesyTextLayout layout =
            LayoutCheesyTextBox(line, *box, just, size, [face](const std::string& t, short s) {
                return toolbox::MeasureTextWidth(t, {"", double(s), face});
            });
        toolbox::DrawTextLine(*context, line, {"", double(layout.size), face}, {layout.x, layout.baseline});
    } else {
        toolbox::DrawThemeTextBox(*context, static_cast<const char*>(text), fontOrFace, toolbox::ToRectF(*box), just,
                                  true);
    }
    context->RestoreGState();
    PerformanceEnd(kTextBoxTimingSection);
}
