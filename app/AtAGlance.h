// At a Glance: four windows about one symbol arranged as one block near the
// top-left corner of the screen (Get-Info, Max Pain, the level-2 book and
// the option table), in a window group of their own so that they move,
// layer and hide together. Its Get-Info window is not reopened at start-up.
#pragma once

#include "foundation/MacTypes.h"

// An empty or NULL symbol is "QQQQ". The status of placing the option table
// window; 0 when there is none to place.
OSStatus AtAGlance(const char* symbol);
