// What a plug-in has of the application: its module head, the three
// functions it binds by name in the main program, and a few helpers on the
// toolbox alone. Every plug-in builds this interface into itself with
// hidden visibility, so its trampolines bind inside the plug-in while the
// lookup finds the application's functions of the same names.
#pragma once

#include "engine/PluginModule.h"
#include "foundation/MacTypes.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <cstdint>


// Exported by the plug-in; the host calls it once at start-up.
#define VTL_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The application's functions, as it exports them.
struct ModuleRec;
using RegisterTickerPtr = void* (*)(ModuleRec* module, char* symbol, short updateFrequency, OSType tickType,
                                    uint32_t startTime, uint32_t endTime, char* login, char* password,
                                    Boolean* isNew);
using UnRegisterTickerPtr = OSErr (*)(char* symbol, ModuleRec* module);
using GetFocusSymbolPtr = char* (*)(toolbox::ControlRef browserOrNull, char* symbol);

// Symbols hold 11 characters and a NUL; the application may rewrite one in
// place two characters longer ("DJI" becomes "^DJI"), so buffers passed to
// RegisterTicker hold this many bytes.
enum { kPluginSymbolSize = 12, kPluginSymbolRoom = 14 };

// Trampolines. Each finds the application's function at its first call and
// keeps it; one that is not found is never called: RegisterTicker answers
// NULL, UnRegisterTicker -1 and GetFocusSymbol an empty symbol.
extern "C" {
void* RegisterTicker(PluginModulePtr moduleP, char* symbol, short updateFrequency, OSType tickType,
                     uint32_t startTime, uint32_t endTime, Boolean* isNew);
OSErr UnRegisterTicker(char* symbol, PluginModulePtr moduleP);
// symbol: at least kPluginSymbolSize bytes.
char* GetFocusSymbol(char* symbol);
}

// The application's exported function of that name, or null.
void* LoadFunctionFromMainBundle(const char* functionName);
// Lookups done so far this run (each trampoline looks up until found).
int MainBundleLookupCount();

// ASCII letters to capitals in place; s returned (null stays null).
char* UpperCaseString(char* s);
OSStatus GetControlBySigAndID(toolbox::WindowRef window, OSType signature, int32_t id, toolbox::ControlRef* control);
// Empties cString, then copies at most 4095 bytes of the control's text
// and a NUL into it (a 4096-byte buffer); a missing control leaves it empty.
char* GetControlCString(toolbox::WindowRef window, OSType signature, int32_t id, char* cString);
void SetControlCString(toolbox::WindowRef window, OSType signature, int32_t id, const char* cString);
void SendCommandProcessEventToTarget(toolbox::EventTarget* target, uint32_t commandID);
void SendWindowCloseEvent(toolbox::WindowRef window);
// Length-prefixed and NUL-terminated texts, converted in place.
char* P2C(StringPtr s);
StringPtr C2P(char* s);
void MakeMeTheFrontProcess();
Boolean AmITheFrontProcess();
