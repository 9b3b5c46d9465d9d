// The text of list cells: right-aligned prices that shrink until they fit
// their column, and theme text boxes.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Drawing.h"

#include <functional>
#include <string>

// Below this size the shrinking stops: a text that does not fit even then
// is drawn at it and overflows to the left.
enum { kMinimumCellTextSize = 6 };

// quickDraw true: `text` is a length-prefixed string drawn with the face
// bits fontOrFace at `size` points; just -1 (flush right) shrinks the text
// one point at a time until it fits the box; any other just draws it from
// the box's left edge. quickDraw false: `text` is a NUL-terminated UTF-8
// string drawn as a theme text box in the theme font fontOrFace, wrapped
// to the box's width, justified `just` (0 default, 1 centre, -1 right,
// -2 left); size is not used. Both draw into `context` in its fill colour
// and leave its state as they found it.
void CheesyDrawThemeTextBox(const void* text, short fontOrFace, const toolbox::Rect* box, short just, short size,
                            Boolean quickDraw, toolbox::DrawContext* context);

// Where the first path puts its text; computed apart from the drawing so
// that the shrinking can be seen with any measure.
struct CheesyTextLayout {
    short size;        // the size the text is drawn at
    double width;      // its width at that size
    double x;          // the pen's start
    double baseline;
};
using CheesyTextMeasure = std::function<double(const std::string& text, short size)>;
CheesyTextLayout LayoutCheesyTextBox(const std::string& text, const toolbox::Rect& box, short just, short size,
                                     const CheesyTextMeasure& measure);
