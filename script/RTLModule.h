// The run context of one script: the record handed to dmachine and, through
// it, to every built-in. The script modules own it and add the fields the
// built-ins need (the quote being processed, the engine module); it stays a
// plain record so that it can grow.
#pragma once

#include <cstdint>

struct ModuleRec;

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
    ScriptGlobalRec* globals;
    ModuleRec* module;              // the engine module of this script
};
