// Controls that follow their window's size: each bound side keeps its
// distance to the same side of the control's parent as the parent grows
// and shrinks; an unbound side keeps the control's size on that axis.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Status.h"

namespace toolbox {

enum ControlSide : unsigned {
    kBindTop = 1u << 0,
    kBindLeft = 1u << 1,
    kBindBottom = 1u << 2,
    kBindRight = 1u << 3,
    kBindAllSides = kBindTop | kBindLeft | kBindBottom | kBindRight,
};

// Binds the sides (a mask of ControlSide) at the distances the control has
// now; 0 unbinds. paramErr without a control or a parent.
OSStatus SetControlBindings(ControlRef control, unsigned sides);
unsigned GetControlBindings(ControlRef control);

}  // namespace toolbox
