// The script virtual machine. The dispatch loop runs once for every quote
// of every script's symbols, so it is one switch of short cases; texts and
// calls go through helpers.
//
// The stack grows downwards, so that the arguments of a call, pushed last
// first, lie in source order above the result slot and reach the built-in
// as a plain array.
#include "script/ScriptMachine.h"

#include "script/ScriptCompiler.h"
#include "script/ScriptLinker.h"
#include "script/ScriptOpcodes.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Executes a linked block by fetching an instruction, finding its data relative to that
// instruction and working on a local stack of values. Both entry functions end up in Run, which
// hands calls to CallBuiltin and texts to the small helpers. Stack depth is tested at run time,
// but operand distances are followed as they stand, so the block must have passed VerifyCodeBlock.
// Variables and temporary texts lie inside the block and are written there, so two runs of one
// block must not overlap in time.
constexpr int32_t kStep = sizeof(DMInstruction);

VarValue Truth(int32_t word)
{
    VarValue v;
    v.address = nullptr;    // all eight bytes defined, the truth word in the first four
    v.truth = word;
    return v;
}

// Tests only where the text starts. The addresses are compared as integers because ordering
// pointers into unrelated objects is not defined by the language.
bool Overlaps(const char* text, const char* buffer)
{
    const auto t = reinterpret_cast<uintptr_t>(text), b = reinterpret_cast<uintptr_t>(buffer);
    return t >= b && t < b + kDMStringSize;
}

// Texts are cut to 1023 characters so that they always fit their buffers.
void CopyText(char* buffer, const char* text)
{
    // Source and buffer can be the same, as when a variable is assigned to itself, so the bytes
    // are moved with memmove.
    const size_t n = strnlen(text, kDMMaxStringLength);
    std::memmove(buffer, text, n);
    buffer[n] = '\0';
}

void CatenateTexts(char* buffer, const char* first, const char* second)
{
    char scratch[kDMStringSize];
    // Writing first into the buffer would destroy second if it lies there, so second is saved
    // beforehand. First needs no such copy because memmove handles the overlap.
    if (Overlaps(second, buffer)) {
        CopyText(scratch, second);
        second = scratch;
    }
    const size_t a = strnlen(first, kDMMaxStringLength);
    std::memmove(buffer, first, a);
    // Second gets only the room that first leaves: after 1000 characters, at most 23 more are
    // taken.
    const size_t b = strnlen(second, kDMMaxStringLength - a);
    std::memcpy(buffer + a, second, b);
    buffer[a + b] = '\0';
}

// "%.3f" without the locale: a decimal comma would change what scripts see.
void FormatNumber(char* buffer, double value)
{
    // The value 2.5 becomes "2.500". The end passed in leaves one byte for the terminator, and a
    // failed conversion yields an empty text.
    const auto result = std::to_chars(buffer, buffer + kDMMaxStringLength, value, std::chars_format::fixed, 3);
    *(result.ec == std::errc() ? result.ptr : buffer) = '\0';
}

// Calls the built-in of a call record. The arguments are the count slots
// above the result slot at top.
OSStatus CallBuiltin(const unsigned char* record, VarValue* top, const DMInstruction* call, RTLModuleStruct* context)
{
    RTLBuiltinProc routine;
    std::memcpy(&routine, record + kCallRoutineOffset, sizeof routine);
    int32_t count;
    std::memcpy(&count, record + kCallCountOffset, sizeof count);
    const auto* types = reinterpret_cast<const DMValueType*>(record + kCallTypesOffset);
    const char* name = reinterpret_cast<const char*>(record + kCallTypesOffset + 4 * count);

    // Where the built-in may write texts: string variables passed by
    // address, and the result buffer of a string built-in.
    char* texts[kDMMaxCallArguments + 1];
    int textCount = 0;
    // The addresses are collected before the call, so the terminators below do not depend on what
    // the slots hold afterwards.
    for (int i = 0; i < count; ++i)
        if (types[i] == kStringValuePointer)
            texts[textCount++] = static_cast<char*>(top[1 + i].address);
    // The result slot is pushed last, directly before the call, so the preceding instruction tells
    // whether the result is a text. Its operand counts from itself, not from the call. The leading
    // branch guarantees that a preceding instruction exists.
    const DMInstruction* before = call - 1;
    if (before->opcode == kPushStringLocalTemp)
        texts[textCount++] = reinterpret_cast<char*>(const_cast<DMInstruction*>(before)) + before->operand;

    // The arguments start one slot above the result. The terminators are written even when the
    // status is an error, because the texts may be partly filled.
    const OSStatus status = routine(top + 1, top, types, count, name, context);
    // However much a built-in wrote, every text still ends inside its buffer.
    for (int i = 0; i < textCount; ++i)
        texts[i][kDMMaxStringLength] = '\0';
    return status;
}

// The flag is a template parameter, so the ordinary run carries no counting code in its loop.
template <bool kCounting>
OSStatus Run(unsigned char* block, RTLModuleStruct* context, int64_t budget, int64_t* executed)
{
    VarValue stack[kDMStackSlots];
    VarValue* const bottom = stack + kDMStackSlots;
    VarValue* sp = bottom;      // the top slot; the stack is empty when sp == bottom
    // Execution starts at the leading branch, which skips the declaration strings like any other
    // jump.
    unsigned char* pc = block;
    int64_t count = 0;
    OSStatus status = noErr;

#define FAIL(s) do { status = (s); goto done; } while (0)
// The unsigned conversion turns a negative count into a huge one, so a pop of -1 fails here
// instead of moving sp the wrong way.
#define NEED(n) if (uint64_t(n) > uint64_t(bottom - sp)) FAIL(kDMStackUnderflowErr)
#define ROOM() if (sp == stack) FAIL(kDMStackOverflowErr)
// Branches share the code at the jump label. A jump of -80 bytes costs 1 + 80 / 8 = 11 of the
// budget, and a jump to itself costs 1. Forward jumps are free because they cannot repeat anything
// by themselves.
#define JUMP() goto jump

    for (;;) {
        DMInstruction* const ins = reinterpret_cast<DMInstruction*>(pc);
        // Computed before the opcode is known. It is meaningful only where the operand is a
        // distance, not where it is a count.
        unsigned char* const data = pc + ins->operand;
        if constexpr (kCounting)
            ++count;
        switch (ins->opcode) {
        case kNoOperation: break;
        case kBranchOnFalse:
            NEED(1);
            // The condition is popped whether or not the branch is taken, so both paths continue
            // with the same stack depth.
            if ((sp++)->truth == 0)
                JUMP();
            break;
        case kBranchAlways: JUMP();
        case kAddNumbers: NEED(2); sp[1].number += sp[0].number; ++sp; break;
        // The left operand was pushed first and lies at sp[1]. For 7 - 2 the slots hold 7 and 2,
        // and the 5 replaces the 7 before the top is dropped.
        case kSubtractNumbers: NEED(2); sp[1].number -= sp[0].number; ++sp; break;
        case kMultiplyNumbers: NEED(2); sp[1].number *= sp[0].number; ++sp; break;
        case kDivideNumbers: NEED(2); sp[1].number /= sp[0].number; ++sp; break;
        case kPowerFunction: NEED(2); sp[1].number = std::pow(sp[1].number, sp[0].number); ++sp; break;
        // The result takes the sign of the dividend: -7 and 3 give -1.
        case kModuloFunction: NEED(2); sp[1].number = std::fmod(sp[1].number, sp[0].number); ++sp; break;
        case kNegate: NEED(1); sp->number = -sp->number; break;
        case kSine: NEED(1); sp->number = std::sin(sp->number); break;
        case kCosine: NEED(1); sp->number = std::cos(sp->number); break;
        case kTangent: NEED(1); sp->number = std::tan(sp->number); break;
        case kSquareRoot: NEED(1); sp->number = std::sqrt(sp->number); break;
        case kLogarithm: NEED(1); sp->number = std::log(sp->number); break;
        case kExponent: NEED(1); sp->number = std::exp(sp->number); break;
        // In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5
        // gives 4.
        case kRoundNum: NEED(1); sp->number = std::nearbyint(sp->number); break;
        case kFloorNum: NEED(1); sp->number = std::floor(sp->number); break;
        case kCeilingNum: NEED(1); sp->number = std::ceil(sp->number); break;
        case kAbsNum: NEED(1); sp->number = std::fabs(sp->number); break;
        case kMinNum:
        case kMaxNum:
        case kAvgNum: {
            const int32_t n = ins->operand;
            // NEED alone would let 0 pass, and the next lines would then read a value that is not
            // there.
            if (n < 1)
                FAIL(kDMStackUnderflowErr);
            NEED(n);
            // For minimum and maximum a NaN here stays, while a later NaN loses both comparisons
            // and is skipped.
            double value = sp[0].number;
            for (int32_t i = 1; i < n; ++i) {
                const double v = sp[i].number;
                if (ins->opcode == kAvgNum)
                    value += v;
                else if (ins->opcode == kMinNum ? v < value : v > value)
                    value = v;
            }
            // The n values shrink to one in the deepest of their slots: with three, sp moves up by
            // two.
            sp += n - 1;
            sp->number = ins->opcode == kAvgNum ? value / n : value;
            break;
        }
        // Both operands have been evaluated by now, so these three do not skip the right side.
        case kBooleanAND: NEED(2); sp[1].truth &= sp[0].truth; ++sp; break;
        case kBooleanOR: NEED(2); sp[1].truth |= sp[0].truth; ++sp; break;
        case kBooleanXOR: NEED(2); sp[1].truth ^= sp[0].truth; ++sp; break;
        // Any nonzero word counts as true and becomes 0.
        case kBooleanNOT: NEED(1); *sp = Truth(sp->truth == 0 ? 1 : 0); break;
        case kCompareGT_num: NEED(2); sp[1] = Truth(sp[1].number > sp[0].number); ++sp; break;
        case kCompareLT_num: NEED(2); sp[1] = Truth(sp[1].number < sp[0].number); ++sp; break;
        case kCompareGTE_num: NEED(2); sp[1] = Truth(sp[1].number >= sp[0].number); ++sp; break;
        case kCompareLTE_num: NEED(2); sp[1] = Truth(sp[1].number <= sp[0].number); ++sp; break;
        case kCompareEQ_num: NEED(2); sp[1] = Truth(sp[1].number == sp[0].number); ++sp; break;
        case kCompareNEQ_num: NEED(2); sp[1] = Truth(sp[1].number != sp[0].number); ++sp; break;
        // Texts compare byte by byte, so upper and lower case differ.
        case kCompareGT_str: NEED(2); sp[1] = Truth(std::strcmp(sp[1].text, sp[0].text) > 0); ++sp; break;
        case kCompareLT_str: NEED(2); sp[1] = Truth(std::strcmp(sp[1].text, sp[0].text) < 0); ++sp; break;
        case kCompareGTE_str: NEED(2); sp[1] = Truth(std::strcmp(sp[1].text, sp[0].text) >= 0); ++sp; break;
        case kCompareLTE_str: NEED(2); sp[1] = Truth(std::strcmp(sp[1].text, sp[0].text) <= 0); ++sp; break;
        case kCompareEQ_str: NEED(2); sp[1] = Truth(std::strcmp(sp[1].text, sp[0].text) == 0); ++sp; break;
        case kCompareNEQ_str: NEED(2); sp[1] = Truth(std::strcmp(sp[1].text, sp[0].text) != 0); ++sp; break;
        // Assignments leave their value on the stack, and a later pop must remove it. The text
        // slot still points to the source, not to the variable.
        case kAssignString: NEED(1); CopyText(reinterpret_cast<char*>(data), sp->text); break;
        case kPushString:
        case kPushStringValue:
        case kPushStrAddr:
            // Only the address is pushed, so a change to the text before it is used will be seen.
            ROOM();
            (--sp)->text = reinterpret_cast<char*>(data);
            break;
        case kStringCat:
            NEED(2);
            CatenateTexts(reinterpret_cast<char*>(data), sp[1].text, sp[0].text);
            (++sp)->text = reinterpret_cast<char*>(data);
            break;
        case kStringFromNumber:
            NEED(1);
            // The number is passed by value before the slot is reused for the text pointer, which
            // shares its bytes.
            FormatNumber(reinterpret_cast<char*>(data), sp->number);
            sp->text = reinterpret_cast<char*>(data);
            break;
        case kPushStringLocalTemp:
            ROOM();
            // The buffer may hold text from an earlier statement, so it is emptied before the
            // built-in sees it.
            data[0] = '\0';
            (--sp)->text = reinterpret_cast<char*>(data);
            break;
        case kPushResultSpace: ROOM(); (--sp)->number = 0; break;
        case kPushBoolAddr:
        case kPushNumAddr:
            ROOM();
            (--sp)->address = data;
            break;
        case kAssignNumber: NEED(1); *reinterpret_cast<double*>(data) = sp->number; break;
        case kAssignBoolean: NEED(1); *reinterpret_cast<int32_t*>(data) = sp->truth; break;
        case kPushNumber:
        case kPushConstantNumber:
            ROOM();
            (--sp)->number = *reinterpret_cast<const double*>(data);
            break;
        case kPushBoolean: ROOM(); *--sp = Truth(*reinterpret_cast<const int32_t*>(data)); break;
        case kCallProcedure: {
            int32_t n;
            std::memcpy(&n, data + kCallCountOffset, sizeof n);
            // Besides the n arguments there must be a result slot. The sum is made in 64 bits so
            // that it cannot wrap.
            NEED(int64_t(n) + 1);
            // The call leaves arguments and result on the stack; separate pop instructions clear
            // them.
            const OSStatus result = CallBuiltin(data, sp, ins, context);
            if (result != noErr)
                FAIL(result);
            break;
        }
        case kPopStack: NEED(ins->operand); sp += ins->operand; break;
        case kPopStackBelowResult:
            NEED(int64_t(ins->operand) + 1);
            // With an operand of 3 the top value is copied three slots up and sp follows it,
            // dropping what lay between.
            sp[ins->operand] = sp[0];
            sp += ins->operand;
            break;
        // A normal end uses the same exit with noErr. Values still on the stack are simply
        // abandoned.
        case kEndProgram: FAIL(noErr);
        default: FAIL(kDMBadOpcodeErr);
        }
        pc += kStep;
        continue;
    jump:
        // A backward jump is charged the instructions it repeats, so a
        // loop's cost is counted without a counter in every case.
        if (ins->operand <= 0 && (budget -= 1 - ins->operand / kStep) < 0)
            FAIL(kDMBudgetExhaustedErr);
        pc = data;
    }
#undef JUMP
#undef ROOM
#undef NEED
#undef FAIL
done:
    // Written for failed runs too, and includes the instruction at which the run ended.
    if constexpr (kCounting)
        *executed = count;
    return status;
}

}  // namespace

OSStatus dmachine(void* code, RTLModuleStruct* context)
{
    return dmachine(code, context, kDMDefaultInstructionBudget);
}

OSStatus dmachine(void* code, RTLModuleStruct* context, int64_t instructionBudget)
{
    if (!code)
        return paramErr;
    // The null pointer is fine here because this form of Run does not touch executed.
    return Run<false>(static_cast<unsigned char*>(code), context, instructionBudget, nullptr);
}

OSStatus dmachinecount(void* code, RTLModuleStruct* context, int64_t* executed)
{
    // On paramErr the counter is left as the caller had it.
    if (!code || !executed)
        return paramErr;
    return Run<true>(static_cast<unsigned char*>(code), context, kDMDefaultInstructionBudget, executed);
}
