// The alert manager: one per run, created hidden at start-up.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Windows.h"

struct ModuleRec;

// The window storage of type 'Alrt': the whole state of the alert manager.
struct AlertManagerWindowInfoStruct {
    toolbox::WindowRef window;
    ModuleRec* module;
    long count;
};

// Creates the one alert manager: its window of type 'Alrt' from the
// interface file "AlertManager" (shown only when `show`), its module and
// its entries. A second call brings the existing window forward when
// `show`. Null when the window cannot be created.
toolbox::WindowRef InitializeAlertManager(void* unused, Boolean show);
