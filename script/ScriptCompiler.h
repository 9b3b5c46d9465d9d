// The script compiler: turns the text of one script into one self-contained
// code block. It owns the symbol table (shared with the built-ins) and the
// string table that the scanner and the parser fill.
//
// All compiler state is process-wide: one compilation at a time, on the
// main thread.
#pragma once

#include "script/ScriptTypes.h"

#include <cstdint>

struct PTElement;

// Limits of one compilation.
constexpr int kDMSymbolTableSize = 1024;    // built-ins included
constexpr int kDMStringTableSize = 4096;
// Room the caller's error text buffer must have; messages are shorter.
constexpr int kDMErrorTextSize = 80;

// Compiles the NUL-terminated source. On success stores a newly malloc'd
// block through code (the caller frees it with free) and its length through
// codeLength, and returns 0. On any error returns 1 with the message in
// errorText (kDMErrorTextSize bytes) and the number of characters the
// scanner had read in errorOffset; nothing is allocated then.
OSStatus dcompiler(const char* source, unsigned char** code, int32_t* codeLength, char* errorText,
                   int32_t* errorOffset);

// Enters a built-in into the symbol table for every later compilation; a
// name registered later hides an earlier symbol of that name. name is not
// copied and must live as long as the process. kind is kBooleanFunction,
// kNumericFunction or kStringFunction, with at most kDMMaxDeclaredParams
// declared parameters. Returns 0, paramErr for a bad argument, or
// memFullErr when the symbol table is full.
OSStatus dcallback(const char* name, RTLBuiltinProc routine, DMSymbolKind kind, const DMValueType* paramTypes,
                   int32_t paramCount, DMArgumentRule varargs);

// Thrown by yyerror to abandon the compilation; dcompiler catches it.
struct DMCompileAbort {};

// Formats the message (printf conventions) as the compilation's error text
// and abandons the compilation. Used by the scanner, the parser, the tables
// and the linker.
[[noreturn]] void yyerror(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The message of the last error.
const char* CompilerErrorText();

// Resets the tables for a new compilation.
void INIT_COMPILER_VARS();
// Drops the script's symbols and strings and frees the code buffer.
void RELEASE_COMPILER_VARS();

// A new zero-filled symbol entry; "out of symbol table space\n" when full.
SymbolTableEntry* NEWSTE();
// The newest entry of that name, or null.
SymbolTableEntry* LOOKUPSYMBOL(const char* name);
// A copy of text in the string table; "out of string table space\n" when full.
const char* MKSTRING(const char* text);

// Generates the code of a parse-tree node and its children.
void COMPILE(PTElement* node);
// Appends one instruction and returns its offset in the code buffer.
int32_t OUTPUTOP(uint32_t opcode);
// Sets the operand (a count) of the instruction at that offset.
void SETOPERAND(int32_t instruction, int32_t operand);

// The declaration block: the strings of every register and declare
// statement of the program, wherever they stand, in source order.
void DECLARATIONS(PTElement* program);
void RDECLARATIONS(PTElement* node);
void RDECLSTRINGS(PTElement* list);
