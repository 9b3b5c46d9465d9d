// The built-in functions of the script language: quote fields and
// indicators of the script's symbols, named numbers, confidence, graphs,
// the result list, paper trades, stop alerts, alert scripts and the
// options-volatility page check. InitializeRealTimeLanguage registers them
// once per run of the application.
#pragma once

#include "script/RTLModule.h"
#include "script/ScriptTypes.h"
#include "script/TALibrary.h"

#include <cstddef>

struct ModuleRec;

// What the built-ins reach in the windows and the application shell. Each
// owner sets its entry at start-up; while an entry is null the built-in
// that needs it does nothing and gives 0 (or the empty text).
struct ScriptServices {
    // Script graph window: a new band (graph number, 0 when none).
    UInt32 (*newGraphContext)(ModuleRec* module, const char* seriesName, const char* windowTitle, float minimum,
                              float maximum, short graphType, UInt32 secondsPerBar, UInt32 flags) = nullptr;
    UInt32 (*newGraphSubContext)(ModuleRec* module, const char* seriesName, UInt32 graphNumber, float minimum,
                                 float maximum, short graphType, UInt32 flags) = nullptr;
    void (*plot)(ModuleRec* module, UInt32 graphNumber, UInt32 time, float value1, float value2, float value3,
                 float value4) = nullptr;
    void (*plotReferenceLine)(ModuleRec* module, UInt32 graphNumber, float value) = nullptr;
    // Result list: a copy of the quote under the title.
    OSErr (*addQuoteToList)(ModuleRec* module, FullTickRec* quote, const char* title, float listValue) = nullptr;
    // Paper trading: the shares traded.
    double (*trade)(ModuleRec* module, TickerLLRec* link, UInt32 time, float price, float shares,
                    UInt32 graphNumber) = nullptr;
    // Rules window: the confidence shown in the script's row.
    void (*setConfidence)(long scriptNumber, float confidence) = nullptr;
    // Application shell: the modal stop alert, and an alert script of the
    // "Alert AppleScripts" folder run with one message argument.
    void (*displayStopAlert)(const char* message) = nullptr;
    OSErr (*runAppleScript)(const char* scriptName, const char* message) = nullptr;
};
extern ScriptServices gScriptServices;

// The server setting of the options-volatility page ("http://host[:port]");
// empty by default, and Tamsel then gives 0 without a download.
extern const char kTamselServerKey[];

// Registers every built-in, then one per alert script; does nothing the
// second time. The status of the last registration.
OSStatus InitializeRealTimeLanguage();
// Forgets the registration (tests start over with a fresh symbol table).
void ResetRealTimeLanguageForTesting();

// The first live subscription of the script's module whose symbol is
// exactly symbol; null when none. A long subscription list is looked up
// through the context's index, remade when the list gains a newest link
// (registrations go to its head; a script module's links leave it only
// when the module is released, after its last run).
TickerLLRec* GetTickerLLFromSymbol(RTLModuleStruct* context, const char* symbol);
// Frees the context's look-up index (the record itself stays).
void ReleaseRTLLookups(RTLModuleStruct* context);
// Upper-cases word in place and gives its field's place in FullTickRec and
// kind; -746 for a word that is no field.
enum : OSStatus { kUnknownFieldWordErr = -746 };
OSStatus GetOffsetAndType(char* word, size_t* offset, TAFieldKind* kind);
// Upper-cases the word in place (null counts as SIMPLE).
OSType GetMovingAverageType(char* word);
short GetGraphType(char* word);

// A script number as a count, time or graph number: truncated toward zero,
// NaN and negatives 0, huge values the largest count.
UInt32 ScriptCount(double value);
