// Scroll bars made in code, with live tracking: the bar calls its action at
// every step of the user's click or drag with the part that moved it; the
// action decides the new value (arrows and pages change nothing by
// themselves), a dragged thumb has already moved the value.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Windows.h"

#include <cstdint>
#include <functional>

namespace toolbox {

enum : int16_t {
    kControlUpButtonPart = 20,
    kControlDownButtonPart = 21,
    kControlPageUpPart = 22,
    kControlPageDownPart = 23,
    kControlIndicatorPart = 129,
};

using ScrollBarActionProc = std::function<void(ControlRef bar, int16_t part)>;

// A new shown bar in the window's content at bounds (content coordinates),
// vertical when taller than wide, found again by `id`; its value, minimum
// and maximum work as for any control, `viewSize` sets the thumb's
// proportion. paramErr for a window without content.
OSStatus CreateScrollBarControl(WindowRef window, const Rect& bounds, ControlID id, int32_t value, int32_t minimum,
                                int32_t maximum, int32_t viewSize, ScrollBarActionProc action,
                                ControlRef* outBar);
// Disposes of a bar made by CreateScrollBarControl.
void DisposeScrollBarControl(ControlRef bar);
int32_t GetScrollBarViewSize(ControlRef bar);

// As the user's mouse: a click on an arrow or page part, or the thumb
// dragged to `value` (tests).
void SimulateScrollBarPart(ControlRef bar, int16_t part);
void DragScrollBarThumb(ControlRef bar, int32_t value);

}  // namespace toolbox
