// Small helpers of the drawing tools: the tools' colour and its
// conversions to and from 16-bit colours, the colour picker, and senders
// of a command to a window and of a hit to a control.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Controls.h"
#include "toolbox/Drawing.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

// A colour of the drawing tools: each component from 0 to 1.
struct CGrgba {
    float red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const CGrgba&) const = default;
};

inline toolbox::Color ToColor(const CGrgba& c)
{
    return {c.red, c.green, c.blue, c.alpha};
}

void ConvertRGBColorToCGrgba(const RGBColor* rgb, float alpha, CGrgba* out);
// Each component's whole part of value x 65535; values outside 0..1 are
// held to it first. The alpha is dropped.
void ConvertCGrgbaToRGB(const CGrgba* color, RGBColor* out);
// The colour picker from the colour; on a choice red, green and blue are
// replaced and the alpha kept. userCanceledErr when cancelled (unchanged).
OSErr PickSomeColor(CGrgba* color);
// A process-command event with the command, sent to the window now; its
// handlers have run when this returns.
void SendWindowCommandEvent(toolbox::WindowRef window, const toolbox::HICommand* command);
// A control-hit event with the control, sent to the control now.
void SendControlEventHit(toolbox::ControlRef control);
