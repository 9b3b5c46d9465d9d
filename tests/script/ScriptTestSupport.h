// Helpers of the script language suites: compiling a text, rendering a
// block's instructions as one short line, a few built-ins, and a tick log.
#pragma once

#include "engine/TickLog.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptLinker.h"
#include "script/ScriptOpcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scripttest {

struct Compiled {
    OSStatus status = 0;
    std::string error;
    int32_t offset = -1;
    std::unique_ptr<unsigned char, decltype(&std::free)> code{nullptr, &std::free};
    int32_t length = 0;

    unsigned char* block() const { return code.get(); }
};

inline Compiled Compile(const std::string& source)
{
    Compiled result;
    unsigned char* code = nullptr;
    char error[kDMErrorTextSize] = "";
    result.status = dcompiler(source.c_str(), &code, &result.length, error, &result.offset);
    result.code.reset(code);
    if (result.status != 0)
        result.error = error;
    return result;
}

inline int32_t Operand(const unsigned char* block, int32_t at)
{
    int32_t v;
    std::memcpy(&v, block + at + 4, 4);
    return v;
}

inline uint32_t Opcode(const unsigned char* block, int32_t at)
{
    uint32_t v;
    std::memcpy(&v, block + at, 4);
    return v;
}

// Offset of the first instruction after the declaration block.
inline int32_t FirstInstruction(const unsigned char* block)
{
    return Operand(block, 0);
}

inline std::string FormatNumber(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The instructions after the declaration block as one line: constants as
// their value, literals in quotes, variables as @0, @1, ... in the order of
// their storage, operators by a short word.
inline std::string Listing(const unsigned char* block)
{
    static const std::map<uint32_t, std::string> kWords = {
        {kAddNumbers, "+"}, {kSubtractNumbers, "-"}, {kMultiplyNumbers, "*"}, {kDivideNumbers, "/"},
        {kPowerFunction, "^"}, {kModuloFunction, "%"}, {kNegate, "neg"}, {kSine, "sin"}, {kCosine, "cos"},
        {kTangent, "tan"}, {kSquareRoot, "sqrt"}, {kLogarithm, "ln"}, {kExponent, "exp"}, {kRoundNum, "round"},
        {kFloorNum, "floor"}, {kCeilingNum, "ceiling"}, {kAbsNum, "abs"}, {kBooleanAND, "and"},
        {kBooleanOR, "or"}, {kBooleanXOR, "xor"}, {kBooleanNOT, "not"}, {kCompareGT_num, ">"},
        {kCompareLT_num, "<"}, {kCompareGTE_num, ">="}, {kCompareLTE_num, "<="}, {kCompareEQ_num, "=="},
        {kCompareNEQ_num, "!="}, {kCompareGT_str, "s>"}, {kCompareLT_str, "s<"}, {kCompareGTE_str, "s>="},
        {kCompareLTE_str, "s<="}, {kCompareEQ_str, "s=="}, {kCompareNEQ_str, "s!="}, {kStringCat, "&"},
        {kStringFromNumber, "str"}, {kPushStringLocalTemp, "tmp"}, {kPushResultSpace, "res"},
        {kEndProgram, "end"}, {kMinNum, "min"}, {kMaxNum, "max"}, {kAvgNum, "avg"}, {kPopStack, "pop"},
        {kPopStackBelowResult, "popr"}, {kBranchOnFalse, "jf"}, {kBranchAlways, "j"},
    };
    std::map<int32_t, int> variables;
    auto variable = [&](int32_t at) {
        auto [it, added] = variables.emplace(at, int(variables.size()));
        (void)added;
        return "@" + std::to_string(it->second);
    };
    // Variables are numbered by where their storage lies, i.e. by first use.
    std::vector<int32_t> storage;
    for (int32_t pc = FirstInstruction(block); Opcode(block, pc) != kEndProgram; pc += 8) {
        const DMOperandKind kind = gOpcodeInfo[Opcode(block, pc)].operand;
        const uint32_t op = Opcode(block, pc);
        const bool isVariable = (kind == kOperandNumber && op != kPushConstantNumber) || kind == kOperandTruth ||
                                (kind == kOperandBuffer && (op == kAssignString || op == kPushString || op == kPushStrAddr));
        if (isVariable)
            storage.push_back(pc + Operand(block, pc));
    }
    std::sort(storage.begin(), storage.end());
    for (int32_t at : storage)
        variable(at);

    std::string line;
    for (int32_t pc = FirstInstruction(block);; pc += 8) {
        const uint32_t op = Opcode(block, pc);
        const int32_t operand = Operand(block, pc);
        const unsigned char* data = block + pc + operand;
        std::string word;
        switch (op) {
        case kPushConstantNumber: {
            double v;
            std::memcpy(&v, data, 8);
            word = FormatNumber(v);
            break;
        }
        case kPushStringValue: word = "'" + std::string(reinterpret_cast<const char*>(data)) + "'"; break;
        case kPushNumber: case kPushBoolean: case kPushString: word = variable(pc + operand); break;
        case kAssignNumber: case kAssignBoolean: case kAssignString: word = "=" + variable(pc + operand); break;
        case kPushNumAddr: case kPushBoolAddr: case kPushStrAddr: word = "&" + variable(pc + operand); break;
        case kCallProcedure: {
            int32_t count;
            std::memcpy(&count, data + kCallCountOffset, 4);
            word = "call:" + std::string(reinterpret_cast<const char*>(data + kCallTypesOffset + 4 * count));
            break;
        }
        default: {
            auto it = kWords.find(op);
            word = it != kWords.end() ? it->second : GetOpName(op);
            if (gOpcodeInfo[op].operand == kOperandCount)
                word += ":" + std::to_string(operand);
            if (gOpcodeInfo[op].operand == kOperandBranch)
                word += ":" + std::to_string(operand / 8);
        }
        }
        line += (line.empty() ? "" : " ") + word;
        if (op == kEndProgram)
            return line;
    }
}

// The listing of a text, or its error as "error: message @offset".
inline std::string ListingOf(const std::string& source)
{
    Compiled c = Compile(source);
    if (c.status != 0)
        return "error: " + c.error + " @" + std::to_string(c.offset);
    return Listing(c.block());
}

// A text that fails to compile, its message and its error offset.
struct ErrorCase {
    std::string text;
    std::string message;
    int32_t offset;
};

// Checks that each text fails with its message at its offset.
template <typename Cases>
void ExpectErrors(const Cases& cases)
{
    for (const ErrorCase& c : cases) {
        const Compiled result = Compile(c.text);
        EXPECT_EQ(result.status, 1) << c.text;
        EXPECT_EQ(result.error, c.message) << c.text;
        EXPECT_EQ(result.offset, c.offset) << c.text;
    }
}

// What the built-in Keep was given, one text per argument.
inline std::vector<std::string> gKept;

inline std::string Describe(const VarValue& v, DMValueType type)
{
    switch (type) {
    case kBooleanValue: return v.truth ? "true" : "false";
    case kNumericValue: return FormatNumber(v.number);
    case kStringValue: return v.text;
    case kBooleanValuePointer: return std::string("&") + (*static_cast<int32_t*>(v.address) ? "true" : "false");
    case kNumericValuePointer: return "&" + FormatNumber(*static_cast<double*>(v.address));
    case kStringValuePointer: return "&" + std::string(static_cast<char*>(v.address));
    }
    return "?";
}

namespace builtins {

inline OSStatus Add(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    r->number = a[0].number + a[1].number;
    return noErr;
}
inline OSStatus Three(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    r->number = a[0].number * 100 + a[1].number * 10 + a[2].number;
    return noErr;
}
// Join(s, n, t): s, n with no decimals, t.
inline OSStatus Join(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    std::snprintf(r->text, kDMStringSize, "%s%.0f%s", a[0].text, a[1].number, a[2].text);
    return noErr;
}
inline OSStatus IsBig(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    r->truth = a[0].number > 100;
    return noErr;
}
// Any(...): the number of arguments.
inline OSStatus Any(VarValue*, VarValue* r, const DMValueType*, int32_t n, const char*, RTLModuleStruct*)
{
    r->number = n;
    return noErr;
}
// Keep(...): records its arguments; result 0.
inline OSStatus Keep(VarValue* a, VarValue* r, const DMValueType* types, int32_t n, const char*, RTLModuleStruct*)
{
    for (int i = 0; i < n; ++i)
        gKept.push_back(Describe(a[i], types[i]));
    r->number = 0;
    return noErr;
}
// Fail(status): ends the run with that status.
inline OSStatus Fail(VarValue* a, VarValue*, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    return OSStatus(a[0].number);
}
// SetTo(&x, v): x = v; result v.
inline OSStatus SetTo(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    *static_cast<double*>(a[0].address) = a[1].number;
    r->number = a[1].number;
    return noErr;
}
// Flood(&s): fills the whole 1024-byte buffer of s, leaving no NUL.
inline OSStatus Flood(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    std::memset(a[0].address, 'x', kDMStringSize);
    r->number = 0;
    return noErr;
}
// Long(): a result that fills its whole buffer without a NUL.
inline OSStatus Long(VarValue*, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    std::memset(r->text, 'y', kDMStringSize);
    return noErr;
}
// Name(...) and Alias(...): the name the routine was called under.
inline OSStatus Name(VarValue*, VarValue* r, const DMValueType*, int32_t, const char* name, RTLModuleStruct*)
{
    std::snprintf(r->text, kDMStringSize, "%s", name);
    return noErr;
}
}  // namespace builtins

// Registers the built-ins above once per test process.
inline void RegisterTestBuiltins()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const DMValueType nn[] = {kNumericValue, kNumericValue, kNumericValue};
    const DMValueType sns[] = {kStringValue, kNumericValue, kStringValue};
    const DMValueType setTo[] = {kNumericValuePointer, kNumericValue};
    const DMValueType flood[] = {kStringValuePointer};
    dcallback("Add", builtins::Add, kNumericFunction, nn, 2, kDeclaredArgumentsOnly);
    dcallback("Three", builtins::Three, kNumericFunction, nn, 3, kDeclaredArgumentsOnly);
    dcallback("Join", builtins::Join, kStringFunction, sns, 3, kDeclaredArgumentsOnly);
    dcallback("IsBig", builtins::IsBig, kBooleanFunction, nn, 1, kDeclaredArgumentsOnly);
    dcallback("Any", builtins::Any, kNumericFunction, nullptr, 0, kExtraArgumentsAllowed);
    dcallback("Keep", builtins::Keep, kNumericFunction, nullptr, 0, kExtraArgumentsAllowed);
    dcallback("Fail", builtins::Fail, kNumericFunction, nn, 1, kDeclaredArgumentsOnly);
    dcallback("SetTo", builtins::SetTo, kNumericFunction, setTo, 2, kDeclaredArgumentsOnly);
    dcallback("Flood", builtins::Flood, kNumericFunction, flood, 1, kDeclaredArgumentsOnly);
    dcallback("Long", builtins::Long, kStringFunction, nullptr, 0, kDeclaredArgumentsOnly);
    dcallback("Name", builtins::Name, kStringFunction, nullptr, 0, kExtraArgumentsAllowed);
    dcallback("Alias", builtins::Name, kStringFunction, nullptr, 0, kExtraArgumentsAllowed);
}

// A tick log's text for the last ten minutes of `day`'s session (57000 s
// to 57600 s after midnight), one tick a minute, prices 10, 11, 12, ...,
// 100 shares each.
// count ticks a minute apart from `from`, prices firstPrice, firstPrice + 1, ...
inline std::string MinuteTickLog(UInt32 from, int count, float firstPrice)
{
    std::string log;
    for (int i = 0; i < count; ++i) {
        GenericTickRec tick{};
        tick.time = from + UInt32(i) * 60;
        tick.price = firstPrice + float(i);
        tick.volume = 100;
        char line[kTickLogLineSize];
        log += std::string(line, FormatTickLogLine(&tick, line));
    }
    return log;
}

inline std::string LastTenMinutesTickLog(UInt32 day)
{
    return MinuteTickLog(day + 57000, 11, 10.0f);
}

}  // namespace scripttest
