// The alert manager: one per run; so far only its hidden window, made at
// start-up.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

struct ModuleRec;

#pragma pack(push, 2)
// One alert. Text fields are NUL-terminated.
struct AlertEntryRec {
    char Symbol[12];        // price and volume alerts, upper case
    UInt8 IsActive;         // 1 active
    SInt32 Nown;            // 1 price, 2 volume, 3 time of day
    SInt32 Verb;            // 1 above, 2 below
    Float32 TriggerPoint;
    char ActionName[32];    // a file of the "Alert AppleScripts" folder
    char Parameters[1024];
    SInt32 TimeOfDay;       // seconds after local midnight
    char EMailAdresee[256];
    toolbox::EventLoopTimerRef timer;  // armed time-of-day timer; never stored
};
#pragma pack(pop)
static_assert(sizeof(AlertEntryRec) == 1342 + sizeof(toolbox::EventLoopTimerRef));

// The window storage of type 'Alrt': the whole state of the alert manager.
struct AlertManagerWindowInfoStruct {
    toolbox::WindowRef window;
    ModuleRec* module;
    long count;
    AlertEntryRec* entries;  // count entries, one calloc block
};

// Creates the one alert manager's window: type 'Alrt', from the interface
// file "AlertManager", shown only when `show`, with its storage record
// zero-filled. Nothing more yet: the record has no module and no entries
// until those are built. A second call brings the existing window forward
// when `show`. Null when the window cannot be created.
toolbox::WindowRef InitializeAlertManager(void* unused, Boolean show);

// Appends a copy of the entry and, when it is active and the manager has its
// module, registers its symbol (5 s, any tick type, no history). Nothing
// when the alert manager has no window.
OSStatus AddNewAlert(AlertEntryRec* entry);
