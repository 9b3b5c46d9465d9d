// The instruction set of the script virtual machine: one 8-byte instruction,
// the opcodes with what each does, and what each operand means.
#pragma once

#include <cstdint>

enum DMOpcode : uint32_t {
    kNoOperationNonOpcode = 0,  // never generated; the machine stops on it
    kNoOperation,               // never generated; does nothing
    kBranchOnFalse,             // pop; jump when the truth word is 0
    kBranchAlways,              // jump
    kAddNumbers,                // next = next + top; pop
    kSubtractNumbers,           // next = next - top; pop
    kMultiplyNumbers,           // next = next * top; pop
    kDivideNumbers,             // next = next / top; pop
    kPowerFunction,             // next = next ^ top; pop
    kModuloFunction,            // next = fmod(next, top); pop
    kNegate,                    // top = -top
    kSine,                      // top = sin(top)
    kCosine,                    // top = cos(top)
    kTangent,                   // top = tan(top)
    kSquareRoot,                // top = sqrt(top)
    kLogarithm,                 // top = ln(top)
    kExponent,                  // top = e ^ top
    kRoundNum,                  // top = top rounded, halves to even
    kFloorNum,                  // top = floor(top)
    kCeilingNum,                // top = ceiling(top)
    kAbsNum,                    // top = |top|
    kMinNum,                    // n topmost slots -> their smallest
    kMaxNum,                    // n topmost slots -> their largest
    kAvgNum,                    // n topmost slots -> their mean
    kBooleanAND,                // next = next & top (truth words); pop
    kBooleanOR,                 // next = next | top; pop
    kBooleanXOR,                // next = next ^ top; pop
    kBooleanNOT,                // top = !top
    kCompareGT_num,             // next = next > top; pop
    kCompareLT_num,             // next = next < top; pop
    kCompareGTE_num,            // next = next >= top; pop
    kCompareLTE_num,            // next = next <= top; pop
    kCompareEQ_num,             // next = next == top; pop
    kCompareNEQ_num,            // next = next != top; pop
    kCompareGT_str,             // next = strcmp(next, top) > 0; pop
    kCompareLT_str,             // next = strcmp(next, top) < 0; pop
    kCompareGTE_str,            // next = strcmp(next, top) >= 0; pop
    kCompareLTE_str,            // next = strcmp(next, top) <= 0; pop
    kCompareEQ_str,             // next = strcmp(next, top) == 0; pop
    kCompareNEQ_str,            // next = strcmp(next, top) != 0; pop
    kAssignString,              // string variable = top's text; top stays
    kPushString,                // push the string variable's text
    kStringCat,                 // temporary = next & top; pop; top = temporary
    kStringFromNumber,          // temporary = top as "%.3f"; top = temporary
    kPushStringValue,           // push the string literal
    kPushStringLocalTemp,       // empty the temporary and push it (a string built-in's result)
    kPushResultSpace,           // push 0 (a numeric or boolean built-in's result)
    kPushBoolAddr,              // push the boolean variable's address
    kPushNumAddr,               // push the numeric variable's address
    kPushStrAddr,               // push the string variable's address
    kAssignNumber,              // numeric variable = top; top stays
    kAssignBoolean,             // boolean variable = top; top stays
    kPushNumber,                // push the numeric variable
    kPushBoolean,               // push the boolean variable
    kPushConstantNumber,        // push the number constant
    kCallProcedure,             // call the built-in of the call record
    kPopStack,                  // pop n slots
    kPopStackBelowResult,       // drop the n slots below the top, keeping the top
    kEndProgram,                // end the run with 0
    kDMOpcodeCount
};

// What an instruction's operand is.
enum DMOperandKind : uint8_t {
    kOperandNone,
    kOperandBranch,         // distance to the target instruction
    kOperandCount,          // a number of slots or values
    kOperandNumber,         // distance to an 8-byte double (constant or variable)
    kOperandTruth,          // distance to a 4-byte truth word
    kOperandBuffer,         // distance to a 1024-byte text buffer (variable or temporary)
    kOperandLiteral,        // distance to a NUL-terminated literal
    kOperandCall,           // distance to a call record
};

struct DMOpcodeInfo {
    const char* name;
    DMOperandKind operand;
};

// Indexed by opcode: the name GetOpName gives and the operand's meaning.
extern const DMOpcodeInfo gOpcodeInfo[kDMOpcodeCount];

// One instruction; operands are byte distances from the instruction itself,
// so a block can be copied anywhere.
struct DMInstruction {
    uint32_t opcode;
    int32_t operand;
};
static_assert(sizeof(DMInstruction) == 8);

// The opcode's name, "????" for any other value.
const char* GetOpName(uint32_t opcode);
