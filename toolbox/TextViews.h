// Multi-line text views (the 'text' controls of interface files): text put
// in place of the selection in the view's typing size, and the view's
// background colour.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Drawing.h"
#include "toolbox/Status.h"

#include <string>
#include <vector>

namespace toolbox {

// The size, in points (one point a pixel), of what is typed or inserted
// from now on at the insertion point. paramErr for a control that is no
// multi-line text view or a size that is not positive.
OSStatus SetTextViewTypingSize(ControlRef view, double points);
// 0 for a control that is no multi-line text view.
double GetTextViewTypingSize(ControlRef view);

// Puts plain text in place of the selection (at the insertion point when
// nothing is selected) in the typing size; the insertion point then stands
// at the end of the inserted text, so successive insertions follow one
// another. paramErr for a control that is no multi-line text view.
OSStatus InsertTextAtSelection(ControlRef view, const std::string& text);

// The sizes, in points, of the view's characters, one entry per run of
// equal size in text order (tests).
std::vector<double> GetTextViewRunSizes(ControlRef view);

// The colour behind the view's text.
OSStatus SetTextViewBackgroundColor(ControlRef view, const Color& color);
Color GetTextViewBackgroundColor(ControlRef view);

}  // namespace toolbox
