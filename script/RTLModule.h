// The run context of one script: the record handed to dmachine and, through
// it, to every built-in. The script modules own it; it stays a plain record
// (allocated zero-filled) that can be grown. Its look-up index is made by
// the built-ins when the script follows many symbols or keeps many named
// numbers, and goes with ReleaseRTLLookups.
#pragma once

#include "engine/TickRecords.h"

#include <cstdint>

struct ModuleRec;
struct RTLLookupIndex;

// One named number of a script, kept from one quote to the next.
struct ScriptGlobalRec {
    char name[32];
    double value;
};

struct RTLModuleStruct {
    RTLModuleStruct* next;          // next module of the same window
    unsigned char* code;            // the compiled block, released with free
    int32_t codeLength;
    char name[32];                  // the script's file name
    int32_t scriptNumber;           // from 1
    int32_t globalCount;
    ScriptGlobalRec* globals;       // std::malloc'ed, globalCount entries
    // The quote of the current run: a bar in the first 156 bytes and zeros
    // after it, or a whole exchange-scan quote.
    FullTickRec quote;
    ModuleRec* module;              // the engine module of this script
    // Runs of the program under way, and whether the module was released
    // meanwhile: the record is freed when the outermost run returns.
    int32_t runDepth;
    Boolean released;
    RTLLookupIndex* lookups;        // symbols and named numbers by name; null until needed
    // A rules script whose symbols went to the engine's replay.
    Boolean replaying;
};
