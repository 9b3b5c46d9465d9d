// The alert manager: one per run, made hidden at start-up. It watches the
// price or volume of single symbols (a module of type 'Alrt' of the engine)
// and the clock (one timer per active time-of-day alert), runs an alert
// script of "Alert AppleScripts" when an alert's condition is met, and keeps
// its entries in the preference "AlertEntries", stored whenever its window
// closes. The window and the create/edit sheet are AlertManagerWindow's.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/ListView.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

#include <string>

struct ModuleRec;

enum : SInt32 { kPriceAlert = 1, kVolumeAlert = 2, kTimeOfDayAlert = 3 };
enum : SInt32 { kAlertAbove = 1, kAlertBelow = 2 };
enum : UInt32 { kAlertFirstItem = 1000 };  // the row of entry i is this + i
constexpr char kAlertEntriesKey[] = "AlertEntries";
// Given to a stored time-of-day alert without an address.
constexpr char kPlaceholderEMailAddress[] = "your.address@example.com";

#pragma pack(push, 2)
// One alert. Text fields are NUL-terminated.
struct AlertEntryRec {
    char Symbol[12];        // price and volume alerts, upper case
    UInt8 IsActive;         // 1 active
    SInt32 Nown;            // 1 price, 2 volume, 3 time of day
    SInt32 Verb;            // 1 above, 2 below
    Float32 TriggerPoint;
    char ActionName[32];    // a file of the "Alert AppleScripts" folder
    char Parameters[1024];  // the script's text; a time-of-day alert's symbols
    SInt32 TimeOfDay;       // seconds after local midnight
    char EMailAdresee[256];
    toolbox::EventLoopTimerRef timer;  // armed time-of-day timer; never stored
};
#pragma pack(pop)
static_assert(sizeof(AlertEntryRec) == 1342 + sizeof(toolbox::EventLoopTimerRef));

// The window storage of type 'Alrt': the whole state of the alert manager.
struct AlertManagerWindowInfoStruct {
    toolbox::WindowRef window;
    toolbox::ListViewRef browser;  // 'Brow' 0
    ModuleRec* module;
    toolbox::WindowRef sheet;      // null until first shown
    long editIndex;                // the entry the sheet edits, -1 for a new one
    long count;
    AlertEntryRec* entries;        // count entries, one calloc block
    // Beside each entry, an id that stays with it while the table grows and
    // shrinks: what its timer and a script run under way find it by.
    UInt32* entryIDs;
    UInt32 nextEntryID;
};

// When the entry of that id last fired (seconds since 1904, New York
// time); 0 when it has not in this run. Shown in its row.
UInt32 AlertFiredTime(UInt32 entryID);

// Creates the one alert manager (window, module, entries, registrations and
// timers); a second call shows the window when `show`. Null when the window
// cannot be created.
toolbox::WindowRef InitializeAlertManager(void* unused, Boolean show);
// The alert manager's state; null when it has none.
AlertManagerWindowInfoStruct* GetAlertManagerInfo();

// Appends a copy of the entry, registers its symbol (or arms its timer) when
// it is active, and adds its row. Nothing when there is no alert manager.
OSStatus AddNewAlert(AlertEntryRec* entry);
// Removes the entry's timer and, when it is an active time-of-day entry,
// arms the next one at its time of day on the local clock.
void InstallTimeBasedAlertTimer(AlertEntryRec* entry);
// Seconds from the local clock (seconds since 1904) to the next time of day
// (seconds after midnight): 1..86400.
UInt32 TimeOfDayAlertDelay(UInt32 localClock, SInt32 timeOfDay);
void TimeBasedAlertTimerProc(toolbox::EventLoopTimerRef timer, void* entryID);
void DeleteAlertEntry(AlertManagerWindowInfoStruct* info, long index);
void DeleteSelectedAlerts(AlertManagerWindowInfoStruct* info);
OSStatus AlertManagerModuleEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* info);

// Registration of an active price or volume entry's symbol with the alert
// module, and the end of an entry's registration: the engine ends all the
// module's subscriptions to the symbol, so every other active entry of it
// is registered again.
void RegisterAlertEntry(AlertManagerWindowInfoStruct* info, long index);
void UnregisterAlertSymbol(AlertManagerWindowInfoStruct* info, const char* symbol);
// The entries as "AlertEntries" holds them, stored and synchronised.
void StoreAlertEntries(AlertManagerWindowInfoStruct* info);
// The message of a time-of-day alert: its address, a blank, then a line per
// followed symbol of its list.
std::string TimeOfDayAlertMessage(const AlertEntryRec& entry);
// The index of the entry with that id; -1 when it is gone.
long AlertEntryIndexFromID(AlertManagerWindowInfoStruct* info, UInt32 id);
// Redraws the row of entry index (every row for -1) when the list exists.
void UpdateAlertRow(AlertManagerWindowInfoStruct* info, long index);
// Rebuilds the rows so that row i is entry i again.
void RebuildAlertRows(AlertManagerWindowInfoStruct* info);

// The window's part, AlertManagerWindow.cpp: its handler and list set-up.
void SetUpAlertManagerWindow(AlertManagerWindowInfoStruct* info);
// Opens the sheet on the alert window: index -1 for a new alert on symbol
// (when given and not empty), any other index edits that entry; info null
// finds the alert window and shows it first (a beep when there is none).
OSStatus DisplayCreateEditAlertSheetWindow(AlertManagerWindowInfoStruct* info, long index, const char* symbol);

// Forgets the alert manager (tests: the next InitializeAlertManager starts
// over). Its window, timers, registrations and module go with it.
void DisposeAlertManagerForTesting();
