// The script linker and the code block. A compiled script is one
// position-independent block: a branch over the declaration strings, the
// instructions, then a data area with every constant, variable, literal,
// temporary text buffer and call record the instructions use. Operands are
// byte distances from their instruction, so the block runs wherever it lies.
#pragma once

#include "script/ScriptTypes.h"

#include <cstdint>
#include <cstdio>

struct PTElement;

constexpr int kDMLinkTableSize = 1024;
constexpr int kDMTempStringCount = 512;
// Far below what a 32-bit operand can span; no real script comes near it.
constexpr int32_t kDMMaxCodeSize = 64 * 1024 * 1024;

// Sizes of the data items.
constexpr int32_t kDMNumberSize = 8;
constexpr int32_t kDMTruthSize = 4;

// A call record: the routine, the refcon, the argument count, the type of
// each argument of this call, and the name as called (NUL-terminated).
// Records start on 8 bytes so the routine pointer can be read in place.
constexpr int32_t kCallRoutineOffset = 0;
constexpr int32_t kCallRefconOffset = 8;
constexpr int32_t kCallCountOffset = 16;
constexpr int32_t kCallTypesOffset = 20;

enum DMLinkType : int32_t {
    kLinkNumber = 0,        // a number constant
    kLinkVariable = 1,      // a variable's storage
    kLinkString = 2,        // a literal, or a temporary buffer when text is null
    kLinkCall = 3,          // a call record
    kLinkPosition = 4,      // a branch target
    kLinkReleaseTemps = 5,  // the end of a statement: temporary buffers can be reused
};

// One operand waiting for its place, made while the compiler emits code and
// processed in the order made.
struct LinkStruct {
    DMLinkType type;
    int32_t instruction;        // offset of the instruction whose operand is filled
    union {
        double number;
        SymbolTableEntry* symbol;
        const char* text;
        int32_t target;         // kLinkPosition: offset of the target instruction
    } operand;
    const PTElement* arguments; // kLinkCall: the argument list
};

// Empties the record table and the temporary-buffer pool.
void INITLINKER();
// A record for a forward branch; LINKTOPOSITION_DEST makes the current end
// of the code its target.
LinkStruct* LINKTOPOSITION_SRC(int32_t instruction);
void LINKTOPOSITION_DEST(LinkStruct* record);
// A record whose target is the current end of the code (a loop start); its
// branch is set later.
LinkStruct* LINKTOPOSITION_TARGET();
void LINKTOPOSITION_TARGET_BRANCH(LinkStruct* record, int32_t instruction);
void LINKOPTO(int32_t instruction, SymbolTableEntry* symbol);
void LINKOPTONUMBER(int32_t instruction, double value);
void LINKOPTOSTRING(int32_t instruction, const char* text);
void LINKOPTOPCALL(int32_t instruction, const PTElement* arguments, SymbolTableEntry* symbol);
void LINKFREETEMPS();
// Appends the data area and fills in every operand.
void LINKPROGRAM();

// Reserves size zero-filled bytes at the end of the code buffer and returns
// their offset.
int32_t AllocCodeSeg(int32_t size);
// The code buffer and its used length.
unsigned char* GetCodeSegmentPtr(int32_t* length);
int32_t CodeSegLength();
void ReleaseCodeSeg();

// The declaration strings of a finished block: NUL-terminated strings, one
// after the other, up to the first empty one.
const char* ddeclarations(const void* code);

// True when every instruction of the block, from its first to kEndProgram,
// has a known opcode and every operand stays inside the block with room for
// what it names. The linker checks each block it makes.
bool VerifyCodeBlock(const void* code, int32_t length);

// Debugging listing of a block, instruction by instruction to kEndProgram.
void ddecompiler(const void* code, FILE* out = stdout);
