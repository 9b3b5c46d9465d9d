// The help windows of the option windows: "OptionsScan" / "helpWindow"
// with a text resource of the bundle, faded in on a timer.
#pragma once

#include "toolbox/Windows.h"

// A new help window showing the bundle's text resource (empty when it is
// missing), on a translucent yellow background, fading from alpha 0.1 to
// 0.9 in eight steps of five ticks while the event loop runs on. Null when
// the window cannot be made.
toolbox::WindowRef CreateOptionsHelpWindow(const char* textResource);
