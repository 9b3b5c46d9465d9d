// Windows whose content the application draws itself: a procedure paints
// the whole content area through a DrawContext whenever it needs painting.
#pragma once

#include "toolbox/Drawing.h"
#include "toolbox/Windows.h"

#include <functional>

namespace toolbox {

// bounds: the content area in the window's own coordinates (top-left 0, 0).
using ContentDrawProc = std::function<void(DrawContext& context, const Rect& bounds)>;

// Installs (or, with {}, removes) the window's drawing procedure.
void SetWindowContentDrawProc(WindowRef window, ContentDrawProc proc);
// Asks for the content to be painted again soon.
void InvalidateWindowContent(WindowRef window);
// Runs the procedure now on `context`, with the window's content size
// (tests draw a window into a BitmapContext). errUnknownWindow without a
// window or a procedure.
OSStatus DrawWindowContent(WindowRef window, DrawContext& context);

}  // namespace toolbox
