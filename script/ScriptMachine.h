// The script virtual machine: runs a compiled block once, from its first
// instruction to kEndProgram, on a stack of 8-byte values. Built-ins are
// registered with dcallback (ScriptCompiler.h).
#pragma once

#include "script/ScriptTypes.h"

#include <cstdint>

constexpr int kDMStackSlots = 512;

// How a run ends besides 0 (kEndProgram) and a built-in's own status.
enum : OSStatus {
    kDMBadOpcodeErr = 1,                // an opcode outside 1..58
    kDMStackOverflowErr = 'SOvf',       // more than kDMStackSlots values pending
    kDMStackUnderflowErr = 'SUnf',      // an instruction found too few values
    kDMBudgetExhaustedErr = 'Loop',     // the run went past its instruction budget
};

// A run that has not reached kEndProgram after this many instructions is
// taken to loop for ever and ends, so a script cannot hang the application.
constexpr int64_t kDMDefaultInstructionBudget = 100'000'000;

// Runs the block once with context as the built-ins' context. Returns 0 at
// kEndProgram, the status of a built-in that returned nonzero (the run
// stops at that call), kDMBadOpcodeErr, or one of the errors above. The
// block's variables keep their values for the next run.
OSStatus dmachine(void* code, RTLModuleStruct* context);
OSStatus dmachine(void* code, RTLModuleStruct* context, int64_t instructionBudget);

// The same run, counting every instruction carried out (for benchmarks).
OSStatus dmachinecount(void* code, RTLModuleStruct* context, int64_t* executed);
