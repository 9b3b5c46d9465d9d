// The linker: the growing code buffer, the records of operands that wait for
// a place, the data area appended after kEndProgram, and a check of every
// finished block before it leaves the compiler.
#include "script/ScriptLinker.h"

#include "script/ScriptCompiler.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptParser.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace {

// Code grows in one heap buffer while operands that have no place yet queue up as records.
// LINKPROGRAM then walks the queue once, in the order made, appending data items behind the code
// and writing each operand as a distance from its instruction. VerifyCodeBlock checks the result.
// Growing the buffer moves it, so places are kept as offsets and turned into pointers only at the
// moment of use. The state is shared by the whole file and serves one compilation at a time.
// INITLINKER resets the records and temporaries, while the buffer goes only with ReleaseCodeSeg.
unsigned char* sCode = nullptr;
int32_t sUsed = 0;
int32_t sCapacity = 0;

// A fixed array, so a LinkStruct pointer handed to the compiler stays valid while later records
// are added.
LinkStruct sLinks[kDMLinkTableSize];
int sLinkCount = 0;

// The pool keeps sTempsInUse <= sTempsMade <= kDMTempStringCount. Ending a statement lowers only
// sTempsInUse, so the buffers made stay available.
int32_t sTemps[kDMTempStringCount];    // offsets of the temporary buffers made so far
int sTempsMade = 0;
int sTempsInUse = 0;                    // handed out in the current statement

// Relies on yyerror not returning, since the next line would otherwise take a slot past the table.
LinkStruct* NewRecord(DMLinkType type, int32_t instruction)
{
    if (sLinkCount == kDMLinkTableSize)
        yyerror("out of linker table space\n");
    // Slots are reused after INITLINKER, so the record is cleared first. Otherwise an old operand
    // or argument list could show through.
    LinkStruct* record = &sLinks[sLinkCount++];
    *record = LinkStruct{};
    record->type = type;
    record->instruction = instruction;
    return record;
}

// The pointer holds only until the next AllocCodeSeg, which may move the buffer.
DMInstruction* InstructionAt(int32_t offset)
{
    return reinterpret_cast<DMInstruction*>(sCode + offset);
}

// An instruction at 40 with its target at 96 gets 56. A branch at 96 back to 40 gets -56.
void SetOperandTo(int32_t instruction, int32_t target)
{
    InstructionAt(instruction)->operand = target - instruction;
}

// Appends size zero bytes starting on a multiple of align; returns the start.
int32_t AppendAligned(int32_t size, int32_t align)
{
    // With 44 bytes used and align 8, 44 % 8 is 4 and the pad is 4, so the item starts at 48. The
    // outer remainder turns a pad of 8 into 0 when the end is already aligned.
    const int32_t pad = (align - sUsed % align) % align;
    if (pad)
        AllocCodeSeg(pad);
    return AllocCodeSeg(size);
}

int32_t RoundUp4(int32_t n)
{
    // Adding 3 and clearing the low two bits gives 8 for 5 and leaves 8 as it is.
    return (n + 3) & ~3;
}

int32_t PlaceVariable(SymbolTableEntry* symbol)
{
    // Zero means not placed yet, which is unambiguous because offset 0 holds the leading branch.
    // The first use reserves the storage and later uses share it. The field must be 0 when a new
    // block begins, or an offset from an older block would be taken for this one.
    if (symbol->storage == 0) {
        switch (symbol->kind) {
        case kNumericVariable: symbol->storage = AppendAligned(kDMNumberSize, 8); break;
        case kStringVariable: symbol->storage = AppendAligned(kDMStringSize, 4); break;
        case kBooleanVariable: symbol->storage = AppendAligned(kDMTruthSize, 4); break;
        default: yyerror("internal linker error 12\n");
        }
    }
    return symbol->storage;
}

// Equal literals are not merged: each record with a text gets its own copy. A null text asks for a
// temporary buffer from the pool.
int32_t PlaceString(const char* text)
{
    if (text) {
        // Every text a script handles fits a 1024-byte buffer, literals too.
        const int32_t length = int32_t(strnlen(text, kDMMaxStringLength));
        // The extra byte is the terminator, which AllocCodeSeg has already zeroed. A text of 5
        // characters takes 6 bytes, rounded up to 8.
        const int32_t at = AppendAligned(RoundUp4(length + 1), 4);
        std::memcpy(sCode + at, text, size_t(length));
        return at;
    }
    // A new buffer is made only when those made so far are in use. If one statement takes three
    // and the next takes two, the second reuses the first two, so the block holds only as many as
    // its most demanding statement needs.
    if (sTempsInUse == sTempsMade) {
        if (sTempsMade == kDMTempStringCount)
            yyerror("out of temporary string space\n");
        sTemps[sTempsMade++] = AppendAligned(kDMStringSize, 4);
    }
    return sTemps[sTempsInUse++];
}

int32_t PlaceCall(const LinkStruct& record)
{
    const SymbolTableEntry* symbol = record.operand.symbol;
    const int count = EXPLISTLEN(record.arguments);
    const size_t nameLength = std::strlen(symbol->name);
    // Two arguments and a name of three letters take 20 + 8 + 3 + 1 = 32 bytes. The sum is made in
    // 64 bits, so it is compared with the limit before it is narrowed.
    const int64_t size = kCallTypesOffset + 4 * int64_t(count) + int64_t(nameLength) + 1;
    if (size > kDMMaxCodeSize)
        yyerror("unable to grow code segment\n");
    const int32_t at = AppendAligned(RoundUp4(int32_t(size)), 8);
    unsigned char* p = sCode + at;
    std::memcpy(p + kCallRoutineOffset, &symbol->routine, sizeof symbol->routine);
    std::memcpy(p + kCallRefconOffset, &symbol->refcon, sizeof symbol->refcon);
    const int32_t count32 = count;
    std::memcpy(p + kCallCountOffset, &count32, sizeof count32);
    DMValueType types[kDMMaxCallArguments];
    EXPLISTTYPES(record.arguments, types, count - 1);
    std::memcpy(p + kCallTypesOffset, types, sizeof(DMValueType) * size_t(count));
    // The name follows the last type directly, so its place depends on the count: with two
    // arguments it starts at 28. Readers must use the same sum.
    std::memcpy(p + kCallTypesOffset + 4 * count, symbol->name, nameLength + 1);
    return at;
}

// Copying the bytes keeps the read defined at any alignment, which matters while a block is still
// being checked.
int32_t ReadInt32(const unsigned char* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t ReadUInt32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Does a data operand of this kind at offset `at` fit inside [dataStart, length)?
bool DataFits(const unsigned char* block, int32_t length, int32_t dataStart, DMOperandKind kind, int64_t at)
{
    // Passing this test leaves at least one byte of room, so the cases below start from a positive
    // size.
    if (at < dataStart || at >= length)
        return false;
    const int64_t room = length - at;
    switch (kind) {
    case kOperandNumber: return at % 8 == 0 && room >= kDMNumberSize;
    case kOperandTruth: return at % 4 == 0 && room >= kDMTruthSize;
    case kOperandBuffer: return room >= kDMStringSize;
    case kOperandLiteral: {
        // A result equal to limit means no terminator was found in reach. With one byte of room
        // only an empty text passes.
        const size_t limit = size_t(std::min<int64_t>(room, kDMStringSize));
        return strnlen(reinterpret_cast<const char*>(block + at), limit) < limit;
    }
    case kOperandCall: {
        // The extra byte is for the terminator of the name, the least a record without arguments
        // can hold.
        if (at % 8 != 0 || room < kCallTypesOffset + 1)
            return false;
        void* routine;
        std::memcpy(&routine, block + at + kCallRoutineOffset, sizeof routine);
        const int32_t count = ReadInt32(block + at + kCallCountOffset);
        // The count is tested against its range before it is multiplied, so a wild value cannot
        // overflow the size.
        if (!routine || count < 0 || count > kDMMaxCallArguments || room < kCallTypesOffset + 4 * count + 1)
            return false;
        for (int i = 0; i < count; ++i) {
            const int32_t type = ReadInt32(block + at + kCallTypesOffset + 4 * i);
            if (type < kBooleanValue || type > kStringValuePointer)
                return false;
        }
        // What is left of the block after the types must contain the end of the name.
        const size_t nameRoom = size_t(room - kCallTypesOffset - 4 * count);
        return strnlen(reinterpret_cast<const char*>(block + at + kCallTypesOffset + 4 * count), nameRoom) < nameRoom;
    }
    default: return false;
    }
}

}  // namespace

// Pointers to earlier records must not be used after this, as their slots are handed out again.
// The temporaries are forgotten because their offsets belong to the previous block.
void INITLINKER()
{
    sLinkCount = 0;
    sTempsMade = 0;
    sTempsInUse = 0;
}

// Until LINKTOPOSITION_DEST is called the target is 0. Linked that way, the branch would lead
// before the first instruction, which VerifyCodeBlock refuses.
LinkStruct* LINKTOPOSITION_SRC(int32_t instruction)
{
    return NewRecord(kLinkPosition, instruction);
}

// The current end is where the next instruction will go, so this must be called before that
// instruction is emitted.
void LINKTOPOSITION_DEST(LinkStruct* record)
{
    record->operand.target = sUsed;
}

LinkStruct* LINKTOPOSITION_TARGET()
{
    // The 0 is a placeholder. The real branch must be set before LINKPROGRAM, which would
    // otherwise overwrite the operand of the leading branch at offset 0.
    LinkStruct* record = NewRecord(kLinkPosition, 0);
    record->operand.target = sUsed;
    return record;
}

void LINKTOPOSITION_TARGET_BRANCH(LinkStruct* record, int32_t instruction)
{
    record->instruction = instruction;
}

// Only the symbol is noted here. Its storage is chosen in LINKPROGRAM, so the entry must live
// until then.
void LINKOPTO(int32_t instruction, SymbolTableEntry* symbol)
{
    NewRecord(kLinkVariable, instruction)->operand.symbol = symbol;
}

void LINKOPTONUMBER(int32_t instruction, double value)
{
    NewRecord(kLinkNumber, instruction)->operand.number = value;
}

// The pointer is kept without copying the text, which must stay unchanged until LINKPROGRAM has
// run.
void LINKOPTOSTRING(int32_t instruction, const char* text)
{
    NewRecord(kLinkString, instruction)->operand.text = text;
}

// The argument list is read only when the record is placed, so the parse tree must outlive
// linking.
void LINKOPTOPCALL(int32_t instruction, const PTElement* arguments, SymbolTableEntry* symbol)
{
    LinkStruct* record = NewRecord(kLinkCall, instruction);
    record->operand.symbol = symbol;
    record->arguments = arguments;
}

// The release is queued because temporaries are handed out only in LINKPROGRAM. Its position among
// the records marks which ones belong to the statement.
void LINKFREETEMPS()
{
    NewRecord(kLinkReleaseTemps, 0);
}

// Must run after kEndProgram has been emitted, since whatever is appended from here on counts as
// data.
void LINKPROGRAM()
{
    for (int i = 0; i < sLinkCount; ++i) {
        const LinkStruct& record = sLinks[i];
        switch (record.type) {
        case kLinkNumber: {
            const int32_t at = AppendAligned(kDMNumberSize, 8);
            std::memcpy(sCode + at, &record.operand.number, sizeof(double));
            SetOperandTo(record.instruction, at);
            break;
        }
        case kLinkVariable: SetOperandTo(record.instruction, PlaceVariable(record.operand.symbol)); break;
        case kLinkString: SetOperandTo(record.instruction, PlaceString(record.operand.text)); break;
        case kLinkCall: SetOperandTo(record.instruction, PlaceCall(record)); break;
        case kLinkPosition: SetOperandTo(record.instruction, record.operand.target); break;
        case kLinkReleaseTemps: sTempsInUse = 0; break;
        }
    }
    // Every operand was placed above; a block that fails this check is a
    // fault of the compiler, and never reaches the machine.
    if (!VerifyCodeBlock(sCode, sUsed))
        yyerror("internal linker error 13\n");
}

int32_t AllocCodeSeg(int32_t size)
{
    // Subtracting from the limit, instead of adding size to sUsed, keeps the test itself from
    // overflowing.
    if (size < 0 || size > kDMMaxCodeSize - sUsed)
        yyerror(sCode ? "unable to grow code segment\n" : "unable to alloc code segment\n");
    if (!sCode) {
        sCode = static_cast<unsigned char*>(std::malloc(size_t(size) + 1024));
        if (!sCode)
            yyerror("unable to alloc code segment\n");
        sCapacity = size + 1024;
    } else if (size > sCapacity - sUsed) {
        // Grows by at least half again, so that a large data area is not
        // copied once for every item.
        const int64_t capacity = std::max<int64_t>(int64_t(sCapacity) + size + 1024, int64_t(sCapacity) * 3 / 2);
        // With a capacity of 4096 and 16 more bytes needed, the choice is between 5136 and 6144,
        // so 6144 are taken. The old buffer is freed only after its contents are copied.
        unsigned char* grown = static_cast<unsigned char*>(std::malloc(size_t(capacity)));
        if (!grown)
            yyerror("unable to grow code segment\n");
        std::memcpy(grown, sCode, size_t(sUsed));
        std::free(sCode);
        sCode = grown;
        sCapacity = int32_t(std::min<int64_t>(capacity, INT32_MAX));
    }
    const int32_t at = sUsed;
    // Fresh heap memory holds arbitrary bytes. Zeroing gives variables a start of 0, false or
    // empty text, and also clears the padding.
    std::memset(sCode + at, 0, size_t(size));
    sUsed += size;
    return at;
}

// The buffer stays owned by the linker, and the pointer ends with the next growth or
// ReleaseCodeSeg. It is null before the first allocation.
unsigned char* GetCodeSegmentPtr(int32_t* length)
{
    if (length)
        *length = sUsed;
    return sCode;
}

int32_t CodeSegLength()
{
    return sUsed;
}

void ReleaseCodeSeg()
{
    std::free(sCode);
    sCode = nullptr;
    sUsed = 0;
    sCapacity = 0;
}

const char* ddeclarations(const void* code)
{
    return static_cast<const char*>(code) + sizeof(DMInstruction);
}

bool VerifyCodeBlock(const void* code, int32_t length)
{
    const auto* block = static_cast<const unsigned char*>(code);
    constexpr int32_t kStep = sizeof(DMInstruction);
    // The least block is the leading branch and kEndProgram. Alignment of the block matters
    // because the later tests look only at offsets.
    if (!block || length < 2 * kStep || reinterpret_cast<uintptr_t>(block) % 8 != 0)
        return false;
    if (ReadUInt32(block) != kBranchAlways)
        return false;
    const int32_t first = ReadInt32(block + 4);
    // At least one instruction's width must lie between the branch and its target, because the
    // empty string needs a byte there.
    if (first < 2 * kStep || first % kStep != 0 || first > length - kStep)
        return false;
    // The declaration strings end with an empty one before the first instruction.
    int32_t at = kStep;
    // A string of one letter at 8 moves the scan to 10, where a zero byte ends it. An unterminated
    // string pushes the scan past first and fails below.
    while (at < first && block[at] != 0)
        at += int32_t(strnlen(reinterpret_cast<const char*>(block + at), size_t(first - at))) + 1;
    if (at >= first)
        return false;
    // The code runs to the first kEndProgram; the data area follows it.
    int32_t end = first;
    while (ReadUInt32(block + end) != kEndProgram) {
        end += kStep;
        // Tested before the next read, so the search for kEndProgram stays inside the block.
        if (end > length - kStep)
            return false;
    }
    const int32_t dataStart = end + kStep;
    for (int32_t pc = first; pc < end; pc += kStep) {
        const uint32_t opcode = ReadUInt32(block + pc);
        const int32_t operand = ReadInt32(block + pc + 4);
        // The range is checked before the opcode is used as an index into gOpcodeInfo.
        if (opcode == kNoOperationNonOpcode || opcode >= kDMOpcodeCount)
            return false;
        const DMOperandKind kind = gOpcodeInfo[opcode].operand;
        if (kind == kOperandNone)
            continue;
        if (kind == kOperandCount) {
            // Picking from no numbers has no result, while popping none is harmless.
            const bool picks = opcode == kMinNum || opcode == kMaxNum || opcode == kAvgNum;
            if (operand < (picks ? 1 : 0))
                return false;
            continue;
        }
        const int64_t target = int64_t(pc) + operand;
        if (kind == kOperandBranch) {
            // A branch may lead to kEndProgram itself, but not into the strings, the data or the
            // middle of an instruction.
            if (target < first || target > end || (target - first) % kStep != 0)
                return false;
            continue;
        }
        if (!DataFits(block, length, dataStart, kind, target))
            return false;
    }
    // Stack depth is not examined here; the machine tests it while running.
    return true;
}

// Takes no length and follows operands unchecked, so the block should first have passed
// VerifyCodeBlock.
void ddecompiler(const void* code, FILE* out)
{
    const auto* block = static_cast<const unsigned char*>(code);
    int32_t pc = 0;
    for (;;) {
        const uint32_t opcode = ReadUInt32(block + pc);
        const int32_t operand = ReadInt32(block + pc + 4);
        const int32_t data = pc + operand;
        std::fprintf(out, "%.4d: %s\n", pc, GetOpName(opcode));
        const DMOperandKind kind = opcode < kDMOpcodeCount ? gOpcodeInfo[opcode].operand : kOperandNone;
        switch (kind) {
        case kOperandBranch: std::fprintf(out, "  branch %d to %.4d\n", operand, data); break;
        case kOperandCount:
            if (opcode == kPopStack || opcode == kPopStackBelowResult)
                std::fprintf(out, "  elements to pop = %d\n", operand);
            else
                std::fprintf(out, "  numbers to pick from = %d\n", operand);
            break;
        case kOperandLiteral:
            std::fprintf(out, "  data at offset %d = %s\n", data, reinterpret_cast<const char*>(block + data));
            break;
        case kOperandNumber:
            // Only a constant shows its value. A variable's value changes between runs, so it
            // falls through to the bare offset.
            if (opcode == kPushConstantNumber) {
                double value;
                std::memcpy(&value, block + data, sizeof value);
                std::fprintf(out, "  data at offset %d = %.2f\n", data, value);
                break;
            }
            [[fallthrough]];
        case kOperandTruth:
        case kOperandBuffer:
            if (opcode != kPushStringLocalTemp)
                std::fprintf(out, "  data at offset %d\n", data);
            break;
        case kOperandCall: {
            const unsigned char* record = block + data;
            uintptr_t routine, refcon;
            std::memcpy(&routine, record + kCallRoutineOffset, sizeof routine);
            std::memcpy(&refcon, record + kCallRefconOffset, sizeof refcon);
            const int32_t count = ReadInt32(record + kCallCountOffset);
            std::fprintf(out, "  data at offset %d\n", data);
            std::fprintf(out, "  name = '%s'\n", reinterpret_cast<const char*>(record + kCallTypesOffset + 4 * count));
            std::fprintf(out, "  routine %.8" PRIXPTR "\n", routine);
            std::fprintf(out, "  refcon %.8" PRIXPTR "\n", refcon);
            std::fprintf(out, "  paramcount %d\n", count);
            static const char* const kTypeNames[] = {"kBooleanValue\n",        "kNumericValue\n",
                                                     "kStringValue\n",         "kBooleanValuePointer\n",
                                                     "kNumericValuePointer\n", "kStringValuePointer\n"};
            for (int i = 0; i < count; ++i) {
                const int32_t type = ReadInt32(record + kCallTypesOffset + 4 * i);
                std::fprintf(out, "  paramlist[%d] = %s", i,
                             type >= 0 && type <= kStringValuePointer ? kTypeNames[type] : "????\n");
            }
            break;
        }
        case kOperandNone: break;
        }
        // Stopping here keeps the data area from being listed as instructions.
        if (opcode == kEndProgram)
            return;
        // The first instruction jumps over the declaration strings, which
        // are no instructions to list.
        pc = (pc == 0 && opcode == kBranchAlways && operand > 0) ? operand : pc + 8;
    }
}
