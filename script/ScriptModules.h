// Script modules: each active script of the rules or Trawlix window pair
// compiled into a module of the engine that runs its program once for every
// bar or scanned quote it receives, and released when its replay ends or
// its window stops the run.
#pragma once

#include "foundation/MacTypes.h"
#include "script/RTLModule.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

enum { kRTLMaxScriptRows = 64 };

// Window types of the two script windows.
enum : OSType {
    kRulesWindowType = 'Rule',
    kTrawlixWindowType = 'Scan',
};

// The state of the rules window and of the Trawlix window.
struct RTLMainWindowInfoStruct {
    toolbox::WindowRef window;
    toolbox::WindowRef runningSheet;
    SInt32 scriptCount;
    UInt32 startSecs;                 // midnight of the start date
    UInt32 endSecs;                   // 16:00 of the end date
    float minPrice;                   // Trawlix minimum price
    RTLModuleStruct* modules;
    Boolean active[kRTLMaxScriptRows];
    unsigned char name[kRTLMaxScriptRows][32];  // length-prefixed
    float confidence[kRTLMaxScriptRows];
    // The window type when there is no window to ask (kRulesWindowType or
    // kTrawlixWindowType).
    OSType windowType;
};

// What the modules reach in the engine and the script windows; the engine
// entries start as the engine's own registrations, the rest are set by the
// windows and stay null until then.
struct ScriptModuleServices {
    OSStatus (*registerMultipleTickers)(ModuleRec* module, TickerEntryRec* entries, short count, UInt32 start,
                                        UInt32 end);
    OSStatus (*registerMultipleEndOfDayTickers)(ModuleRec* module, TickerEntryRec* entries, short count,
                                                UInt32 start, UInt32 end);
    // Rules window: reads the run's dates into startSecs and endSecs;
    // Trawlix window: its minimum price into minPrice.
    void (*readRunSettings)(RTLMainWindowInfoStruct* info) = nullptr;
    // The exchange scan: quotes every symbol of the exchange ('Q', 'N', '1')
    // as 'FulQ' events to the module before it returns.
    OSErr (*trawlix)(ModuleRec* module, float minPrice, char exchange) = nullptr;
    // Running sheet of the rules window: its progress bar and its hiding.
    void (*setRunProgress)(SInt32 percent) = nullptr;
    void (*hideRunningSheet)(RTLMainWindowInfoStruct* info) = nullptr;
    // Redraws the Conf column of the rules window's row.
    void (*redrawConfidenceRow)(long scriptNumber) = nullptr;
    // A script of the run does not compile: shows the compiler's message
    // and where it stopped (windowType 'Rule' or 'Scan' names the pair).
    void (*showCompileFailure)(short scriptNumber, OSType windowType, const char* message, long offset) = nullptr;
};
extern ScriptModuleServices gScriptModuleServices;

// The rules window's state while it is open; set by the window.
extern RTLMainWindowInfoStruct* gRulesWindowInfo;

// A window whose state a run may still use; a closing window forgets its
// state first, and a run under way then ends after the current script.
void RTLWindowInfoOpened(RTLMainWindowInfoStruct* info);
void RTLWindowInfoClosed(RTLMainWindowInfoStruct* info);

// 0 when some symbol went to the engine, -1 when none did (always for a
// Trawlix window), or the status of the first script that did not compile.
OSErr CreateRTLModules(RTLMainWindowInfoStruct* info);
// Takes the module out of info's list and frees it (at the end of its
// program's run when one is under way); a module not in the list is left.
void ReleaseRTLModule(RTLMainWindowInfoStruct* info, RTLModuleStruct* rtlModule);
OSStatus RTLEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* rtlModule);

// Compiles only to check; "No Errors Found!" and 0, or 1 with the
// compiler's message (message holds 1024 bytes) and where it stopped.
short CheckRealTimeLanguageSyntax(const char* source, char* message, long* errorOffset);
// The rules window's confidence of the script's row (1..64).
void SetConfidence(long scriptNumber, float confidence);

// The progress of a quote dated time in a run from start to end: 0..100,
// or -1 when the end is not after the start.
SInt32 RunProgressPercent(UInt32 time, UInt32 start, UInt32 end);
// Back to the start-up progress value (tests).
void ResetRunProgressForTesting();

// Start-up: the built-ins' confidence call, alert scripts and stop alert,
// and the volume-table builder.
void InstallScriptModules();
