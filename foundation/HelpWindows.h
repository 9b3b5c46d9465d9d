// The help windows of the calendar and option windows: "OptionsScan" /
// "helpWindow" with a text resource of the bundle, faded in on a timer.
#pragma once

#include "toolbox/Windows.h"

// A new help window showing the bundle's text resource (empty when it is
// missing), on a translucent yellow background, fading from alpha 0.1 to
// 0.9 in eight steps of five ticks. The fade belongs to the window and
// runs on the event loop after this returns, so a caller holds nothing
// across it: whatever closes meanwhile, the caller's object or the help
// window, nothing is written into it. Null when the window cannot be made.
toolbox::WindowRef CreateHelpTextWindow(const char* textResource);
