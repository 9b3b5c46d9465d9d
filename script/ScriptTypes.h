// The types the script language shares between its compiler, its virtual
// machine and the built-in functions: value types, symbol kinds, the 8-byte
// value, the built-in routine signature and the symbol table entry.
#pragma once

#include "toolbox/Status.h"

#include <cstdint>

struct RTLModuleStruct;

// Type of an expression, of a call argument and of a declared parameter.
enum DMValueType : int32_t {
    kBooleanValue = 0,
    kNumericValue = 1,
    kStringValue = 2,
    kBooleanValuePointer = 3,   // & and a boolean variable
    kNumericValuePointer = 4,   // & and a numeric variable
    kStringValuePointer = 5,    // & and a string variable
};

// What a symbol table entry names. 3 to 5 are not used.
enum DMSymbolKind : int32_t {
    kBooleanVariable = 0,
    kNumericVariable = 1,
    kStringVariable = 2,
    kBooleanFunction = 6,
    kNumericFunction = 7,
    kStringFunction = 8,
};

// Whether a built-in takes more arguments than it declares.
enum DMArgumentRule : int32_t {
    kDeclaredArgumentsOnly = 0,
    kExtraArgumentsAllowed = 1,
};

// Texts hold at most 1023 characters in 1024-byte buffers.
constexpr int kDMStringSize = 1024;
constexpr int kDMMaxStringLength = kDMStringSize - 1;

// Declared parameter types a built-in can carry, and arguments a call can pass.
constexpr int kDMMaxDeclaredParams = 32;
constexpr int kDMMaxCallArguments = 50;

// One stack slot, argument or result. Texts and addresses are full
// pointers into the code block; the slot stays 8 bytes.
union VarValue {
    double number;      // NUM
    int32_t truth;      // BOOL: 0 or 1
    char* text;         // STR: a NUL-terminated text of at most 1023 characters
    void* address;      // & and a variable: its double, truth word or 1024-byte buffer
};
static_assert(sizeof(VarValue) == 8, "a script value is one 8-byte slot");

// A built-in function. arguments are in source order; for a string built-in
// result->text already points at an empty 1024-byte buffer to write into.
// Any status other than noErr ends the run with that status.
using RTLBuiltinProc = OSStatus (*)(VarValue* arguments, VarValue* result, const DMValueType* argumentTypes,
                                    int32_t argumentCount, const char* name, RTLModuleStruct* context);

// One symbol: a variable of the script being compiled or a built-in.
struct SymbolTableEntry {
    DMSymbolKind kind;
    int32_t storage;            // variables: offset of the storage in the code block, 0 until placed
    const char* name;
    RTLBuiltinProc routine;     // built-ins only
    int32_t paramCount;
    DMArgumentRule varargs;
    DMValueType paramTypes[kDMMaxDeclaredParams];
    void* refcon;               // reserved; copied into call records
};
