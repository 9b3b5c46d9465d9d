// The script compiler: the symbol and string tables, dcompiler, and the
// generation of instructions from the parse tree.
#include "script/ScriptCompiler.h"

#include "script/ScriptLinker.h"
#include "script/ScriptOpcodes.h"
#include "script/ScriptParser.h"
#include "script/ScriptScanner.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Used from the top down; entries at and above sSymbolMark are built-ins.
SymbolTableEntry sSymbols[kDMSymbolTableSize];
int sSymbolNext = kDMSymbolTableSize;   // the next free entry is the one below it
// Each built-in lowers the mark by one, and the start and end of a compilation set sSymbolNext
// back to it. With three built-ins the mark is the table size less 3; a script with two names
// takes sSymbolNext down to the size less 5, and the reset frees just those two.
int sSymbolMark = kDMSymbolTableSize;

// Copies made by MKSTRING and owned here. FreeStrings ends them all at once, so no pointer to one
// may be kept past the compilation.
char* sStrings[kDMStringTableSize];
int sStringCount = 0;

char sErrorText[kDMErrorTextSize];

struct SimpleOp {
    int32_t kind;
    uint32_t opcode;    // kNoOperationNonOpcode: compile the children only
};

// Compile P1, then append the opcode.
constexpr SimpleOp gSimpleUnaryOps[] = {
    {kDMstatement, kNoOperationNonOpcode},     {kDMcompoundstatement, kNoOperationNonOpcode},
    {kDMnumeric_negation, kNegate},            {kDMnumeric_sine, kSine},
    {kDMnumeric_cosine, kCosine},              {kDMnumeric_tangent, kTangent},
    {kDMnumeric_square_root, kSquareRoot},     {kDMnumeric_logarithm, kLogarithm},
    {kDMnumeric_exponent, kExponent},          {kDMboolean_complement, kBooleanNOT},
    {kDMnumeric_round, kRoundNum},             {kDMnumeric_floor, kFloorNum},
    {kDMnumeric_ceiling, kCeilingNum},         {kDMnumeric_abs, kAbsNum},
};

// Compile P1, then P2, then append the opcode.
constexpr SimpleOp gSimpleBinaryOps[] = {
    {kDMnumeric_addition, kAddNumbers},        {kDMcons, kNoOperationNonOpcode},
    {kDMnumeric_subtraction, kSubtractNumbers}, {kDMnumeric_multiplication, kMultiplyNumbers},
    {kDMnumeric_division, kDivideNumbers},     {kDMnumeric_power, kPowerFunction},
    {kDMnumeric_modulo, kModuloFunction},      {kDMboolean_and, kBooleanAND},
    {kDMboolean_or, kBooleanOR},               {kDMboolean_xor, kBooleanXOR},
    {kDMnum_greaterthan, kCompareGT_num},      {kDMnum_lessthan, kCompareLT_num},
    {kDMnum_greaterequals, kCompareGTE_num},   {kDMnum_lessequals, kCompareLTE_num},
    {kDMnum_equals, kCompareEQ_num},           {kDMnum_not_equals, kCompareNEQ_num},
    {kDMstr_greaterthan, kCompareGT_str},      {kDMstr_lessthan, kCompareLT_str},
    {kDMstr_greaterequals, kCompareGTE_str},   {kDMstr_lessequals, kCompareLTE_str},
    {kDMstr_equals, kCompareEQ_str},           {kDMstr_not_equals, kCompareNEQ_str},
};

// Null means the kind is not in this table; COMPILE then tries the next table and in the end its
// switch.
template <size_t N>
const SimpleOp* FindOp(const SimpleOp (&table)[N], int32_t kind)
{
    for (const SimpleOp& op : table)
        if (op.kind == kind)
            return &op;
    return nullptr;
}

void FreeStrings()
{
    for (int i = 0; i < sStringCount; ++i)
        std::free(sStrings[i]);
    sStringCount = 0;
}

// The operand is the number of expressions in the list. The pop instructions, the call clean-up
// and min, max and average all learn from it how many stack entries they deal with.
void OutputCount(uint32_t opcode, const PTElement* list)
{
    SETOPERAND(OUTPUTOP(opcode), EXPLISTLEN(list));
}

// condition; kBranchOnFalse to L1; then; kBranchAlways to L2; L1: else; L2
void CompileChoice(const PTElement* node)
{
    COMPILE(node->P1);
    // The place to jump to is not known yet. LINKTOPOSITION_SRC notes the branch, and
    // LINKTOPOSITION_DEST later ties it to the position the code has reached by then.
    LinkStruct* toElse = LINKTOPOSITION_SRC(OUTPUTOP(kBranchOnFalse));
    COMPILE(node->P2);
    // Without an else part a false condition lands right after the body, and no second branch is
    // needed.
    if (!node->P3) {
        LINKTOPOSITION_DEST(toElse);
        return;
    }
    LinkStruct* toEnd = LINKTOPOSITION_SRC(OUTPUTOP(kBranchAlways));
    // Placed after the kBranchAlways was put out, so a false condition lands behind that branch
    // and on the else part, not on the jump over it.
    LINKTOPOSITION_DEST(toElse);
    COMPILE(node->P3);
    LINKTOPOSITION_DEST(toEnd);
}

// L1: condition; kBranchOnFalse to L2; body; step; kBranchAlways to L1; L2
void CompileLoop(PTElement* condition, PTElement* body, PTElement* step)
{
    // The jump back goes to a position already reached, so it is marked first and the branch tied
    // to it at the end, the reverse of the forward branches.
    LinkStruct* top = LINKTOPOSITION_TARGET();
    COMPILE(condition);
    LinkStruct* exit = LINKTOPOSITION_SRC(OUTPUTOP(kBranchOnFalse));
    COMPILE(body);
    if (step) {
        COMPILE(step);
        // The step's values are used by nobody. Left on the stack, they would pile up by one set
        // per pass.
        OutputCount(kPopStack, step);
    }
    LINKTOPOSITION_TARGET_BRANCH(top, OUTPUTOP(kBranchAlways));
    LINKTOPOSITION_DEST(exit);
}

// The arguments are pushed first and the place for the result above them. After the call the
// arguments are removed from beneath the result: for f(a, b) the stack holds a, b, result, and
// popping 2 below the result leaves only the result for the enclosing expression.
void CompileCall(PTElement* node, bool stringResult)
{
    COMPILE(node->P1);
    if (stringResult)
        LINKOPTOSTRING(OUTPUTOP(kPushStringLocalTemp), nullptr);
    else
        OUTPUTOP(kPushResultSpace);
    LINKOPTOPCALL(OUTPUTOP(kCallProcedure), node->P1, node->value.symbol);
    OutputCount(kPopStackBelowResult, node->P1);
}

// The old code and links go first. The declaration block must come before the statements because
// it opens with the branch that skips it, and LINKPROGRAM must come last, when every position is
// known.
void CompileProgram(PTElement* program)
{
    ReleaseCodeSeg();
    INITLINKER();
    DECLARATIONS(program);
    COMPILE(program->P1);
    OUTPUTOP(kEndProgram);
    LINKPROGRAM();
}

SymbolTableEntry* NewPermanentSymbol()
{
    // Never during a compilation: the script's names lie below the mark.
    if (sSymbolNext != sSymbolMark || sSymbolNext == 0)
        return nullptr;
    SymbolTableEntry* entry = &sSymbols[--sSymbolNext];
    *entry = SymbolTableEntry{};
    // The mark moves with sSymbolNext, so the next reset keeps this entry as a built-in.
    sSymbolMark = sSymbolNext;
    return entry;
}

}  // namespace

// Does not return: it throws DMCompileAbort, which dcompiler catches. Callers count on this and go
// on after the call as if the failed test had passed. A message too long for the buffer is cut.
void yyerror(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(sErrorText, sizeof sErrorText, format, arguments);
    va_end(arguments);
    throw DMCompileAbort{};
}

// The text stays readable after dcompiler has returned, since RELEASE_COMPILER_VARS leaves it
// alone; the next INIT_COMPILER_VARS empties it.
const char* CompilerErrorText()
{
    return sErrorText;
}

void INIT_COMPILER_VARS()
{
    sSymbolNext = sSymbolMark;
    ResetParseTree();
    FreeStrings();
    sErrorText[0] = '\0';
}

void RELEASE_COMPILER_VARS()
{
    sSymbolNext = sSymbolMark;
    ResetParseTree();
    FreeStrings();
    ReleaseCodeSeg();
}

// The entry lies below the mark and lasts until the next reset. The caller has to give it a name
// before the next LOOKUPSYMBOL, which compares the name of every entry in use.
SymbolTableEntry* NEWSTE()
{
    if (sSymbolNext == 0)
        yyerror("out of symbol table space\n");
    SymbolTableEntry* entry = &sSymbols[--sSymbolNext];
    *entry = SymbolTableEntry{};
    return entry;
}

SymbolTableEntry* LOOKUPSYMBOL(const char* name)
{
    // The table fills downwards, so this meets the newest entry first: a script's name is found
    // before a built-in of the same name.
    for (int i = sSymbolNext; i < kDMSymbolTableSize; ++i)
        if (std::strcmp(sSymbols[i].name, name) == 0)
            return &sSymbols[i];
    return nullptr;
}

const char* MKSTRING(const char* text)
{
    if (sStringCount == kDMStringTableSize)
        yyerror("out of string table space\n");
    char* copy = strdup(text);
    if (!copy)
        yyerror("out of memory");
    // Counted only once the copy exists, so FreeStrings never meets an unfilled slot.
    sStrings[sStringCount++] = copy;
    return copy;
}

// Returns the instruction's byte offset in the code segment, not its address. SETOPERAND and the
// linker calls take that offset, and the base is asked for after the allocation and again at each
// later use.
int32_t OUTPUTOP(uint32_t opcode)
{
    const int32_t at = AllocCodeSeg(sizeof(DMInstruction));
    int32_t length;
    DMInstruction* instruction = reinterpret_cast<DMInstruction*>(GetCodeSegmentPtr(&length) + at);
    instruction->opcode = opcode;
    instruction->operand = 0;
    return at;
}

void SETOPERAND(int32_t instruction, int32_t operand)
{
    int32_t length;
    reinterpret_cast<DMInstruction*>(GetCodeSegmentPtr(&length) + instruction)->operand = operand;
}

// Children are compiled before their node's own instruction, so operands are on the stack when the
// instruction runs. A null node gives no code, which lets optional parts be passed without a test.
void COMPILE(PTElement* node)
{
    if (!node)
        return;
    if (const SimpleOp* op = FindOp(gSimpleUnaryOps, node->kind)) {
        COMPILE(node->P1);
        if (op->opcode != kNoOperationNonOpcode)
            OUTPUTOP(op->opcode);
        return;
    }
    if (const SimpleOp* op = FindOp(gSimpleBinaryOps, node->kind)) {
        COMPILE(node->P1);
        COMPILE(node->P2);
        if (op->opcode != kNoOperationNonOpcode)
            OUTPUTOP(op->opcode);
        return;
    }
    switch (node->kind) {
    case kDMprogram:
        CompileProgram(node);
        break;
    case kDMexpressionlist:
        COMPILE(node->P1);
        // The values of an expression used as a statement are dropped here; only then are the
        // temporary strings made on the way let go.
        OutputCount(kPopStack, node->P1);
        LINKFREETEMPS();
        break;
    case kDMifstatement:
        CompileChoice(node);
        LINKFREETEMPS();
        break;
    case kDMwhilestatement:
        CompileLoop(node->P1, node->P2, nullptr);
        LINKFREETEMPS();
        break;
    case kDMforstatement:
        COMPILE(node->P1);
        if (node->P1)
            OutputCount(kPopStack, node->P1);
        // The node holds condition, step and body as P2, P3 and P4, while CompileLoop takes the
        // body before the step.
        CompileLoop(node->P2, node->P4, node->P3);
        LINKFREETEMPS();
        break;
    case kDMnumeric_numeric_conditional:
    case kDMboolean_conditional:
    case kDMstring_conditional:
        // Same branches as an if statement, but without LINKFREETEMPS: this is part of a larger
        // expression that may still need a string made in it, and the enclosing statement frees
        // the temporaries.
        CompileChoice(node);
        break;
    case kDMnumeric_assignment:
    case kDMboolean_assignment:
    case kDMstring_assignment:
        COMPILE(node->P1);
        LINKOPTO(OUTPUTOP(node->kind == kDMnumeric_assignment   ? kAssignNumber
                              : node->kind == kDMboolean_assignment ? kAssignBoolean
                                                                    : kAssignString),
                 node->value.symbol);
        break;
    case kDMnumeric_variable: LINKOPTO(OUTPUTOP(kPushNumber), node->value.symbol); break;
    case kDMboolean_variable: LINKOPTO(OUTPUTOP(kPushBoolean), node->value.symbol); break;
    case kDMstring_variable: LINKOPTO(OUTPUTOP(kPushString), node->value.symbol); break;
    case kDMpushn_address: LINKOPTO(OUTPUTOP(kPushNumAddr), node->value.symbol); break;
    case kDMpushb_address: LINKOPTO(OUTPUTOP(kPushBoolAddr), node->value.symbol); break;
    case kDMpushs_address: LINKOPTO(OUTPUTOP(kPushStrAddr), node->value.symbol); break;
    case kDMnumeric_constant: LINKOPTONUMBER(OUTPUTOP(kPushConstantNumber), node->value.number); break;
    case kDMstring_value: LINKOPTOSTRING(OUTPUTOP(kPushStringValue), node->value.text); break;
    case kDMstring_catenation:
        COMPILE(node->P1);
        COMPILE(node->P2);
        // No text is given because the result exists only when the script runs; a string constant
        // passes its text instead.
        LINKOPTOSTRING(OUTPUTOP(kStringCat), nullptr);
        break;
    case kDMstring_from_number:
        COMPILE(node->P1);
        LINKOPTOSTRING(OUTPUTOP(kStringFromNumber), nullptr);
        break;
    case kDMnumeric_min:
    case kDMnumeric_max:
    case kDMnumeric_avg:
        COMPILE(node->P1);
        OutputCount(node->kind == kDMnumeric_min ? kMinNum : node->kind == kDMnumeric_max ? kMaxNum : kAvgNum,
                    node->P1);
        break;
    case kDMnumeric_procedurecall:
    case kDMboolean_procedurecall:
        CompileCall(node, false);
        break;
    case kDMstring_procedurecall:
        CompileCall(node, true);
        break;
    case kDMBooleanExpression:
    case kDMNumericExpression:
    case kDMStringExpression:
        COMPILE(node->P1);
        break;
    default:    // kDMdeclaration: its strings are in the declaration block
        break;
    }
}

// The strings lie in the middle of the code, so a branch leads over them. The padding brings the
// length to a multiple of 8 before the next instruction: 45 bytes get 3 more, while 48 get (8 - 0)
// % 8 = 0.
void DECLARATIONS(PTElement* program)
{
    LinkStruct* overBlock = LINKTOPOSITION_SRC(OUTPUTOP(kBranchAlways));
    RDECLARATIONS(program);
    AllocCodeSeg(1);    // the empty string that ends the list
    const int32_t pad = (8 - CodeSegLength() % 8) % 8;
    if (pad)
        AllocCodeSeg(pad);
    LINKTOPOSITION_DEST(overBlock);
}

// Walks the whole tree and puts out strings only at declaration nodes, wherever they are nested. A
// declaration's own children are left to RDECLSTRINGS.
void RDECLARATIONS(PTElement* node)
{
    if (!node)
        return;
    if (node->kind == kDMdeclaration) {
        RDECLSTRINGS(node->P1);
        return;
    }
    RDECLARATIONS(node->P1);
    RDECLARATIONS(node->P2);
    RDECLARATIONS(node->P3);
    RDECLARATIONS(node->P4);
}

// The list is newest first: the older strings go out before the head's.
void RDECLSTRINGS(PTElement* list)
{
    if (!list)
        return;
    RDECLSTRINGS(list->P2);
    const char* text = list->P1->value.text;
    const size_t length = std::strlen(text);
    // Tested before the cast to int32_t, so that the length and its end byte cannot overflow in
    // the call below.
    if (length >= size_t(kDMMaxCodeSize))
        yyerror("unable to grow code segment\n");
    // One byte more than is copied: the end of the string is the byte left as AllocCodeSeg
    // delivers it, so that byte has to be zero.
    const int32_t at = AllocCodeSeg(int32_t(length) + 1);
    int32_t used;
    std::memcpy(GetCodeSegmentPtr(&used) + at, text, length);
}

// Returns 0 with a malloc block the caller must free, 1 when the script does not compile or memory
// runs out, and paramErr for missing arguments. Except for paramErr, a failure leaves *code null
// and *codeLength 0. The symbol, string and code tables are static, so one compilation has to end
// before the next starts.
OSStatus dcompiler(const char* source, unsigned char** code, int32_t* codeLength, char* errorText,
                   int32_t* errorOffset)
{
    if (!source || !code || !codeLength)
        return paramErr;
    *code = nullptr;
    *codeLength = 0;
    INIT_COMPILER_VARS();
    gReaderPos = gReaderText = source;
    OSStatus status = 0;
    try {
        yyrestart();
        yyparse();
        int32_t length;
        // The parser has the tree compiled as it goes, so the finished program is in the code
        // segment when yyparse returns. It is copied because RELEASE_COMPILER_VARS gives the
        // segment up.
        const unsigned char* compiled = GetCodeSegmentPtr(&length);
        unsigned char* block = static_cast<unsigned char*>(std::malloc(size_t(length)));
        if (!block)
            yyerror("out of memory");
        std::memcpy(block, compiled, size_t(length));
        *code = block;
        *codeLength = length;
    } catch (const DMCompileAbort&) {
        status = 1;
    } catch (const std::bad_alloc&) {
        std::snprintf(sErrorText, sizeof sErrorText, "out of memory");
        status = 1;
    }
    if (status != 0) {
        // The whole buffer is copied whatever the length of the message, so errorText needs room
        // for kDMErrorTextSize bytes.
        if (errorText)
            std::memcpy(errorText, sErrorText, sizeof sErrorText);
        if (errorOffset)
            *errorOffset = int32_t(gReaderText - gReaderPos);
    }
    // Reached on success and failure alike, and only after the code or the error text has been
    // copied out.
    yyrestart();
    RELEASE_COMPILER_VARS();
    return status;
}

// Adds a built-in function that every later script can call. The parameter types are copied, but
// of the name only the pointer is kept, so the text must live as long as the table.
OSStatus dcallback(const char* name, RTLBuiltinProc routine, DMSymbolKind kind, const DMValueType* paramTypes,
                   int32_t paramCount, DMArgumentRule varargs)
{
    if (!name || !routine || paramCount < 0 || paramCount > kDMMaxDeclaredParams || (paramCount > 0 && !paramTypes))
        return paramErr;
    if (kind != kBooleanFunction && kind != kNumericFunction && kind != kStringFunction)
        return paramErr;
    for (int i = 0; i < paramCount; ++i)
        if (paramTypes[i] < kBooleanValue || paramTypes[i] > kStringValuePointer)
            return paramErr;
    SymbolTableEntry* entry = NewPermanentSymbol();
    // The table is full or a compilation is under way; both are reported as memFullErr.
    if (!entry)
        return memFullErr;
    entry->kind = kind;
    entry->name = name;
    entry->routine = routine;
    entry->paramCount = paramCount;
    entry->varargs = varargs;
    for (int i = 0; i < paramCount; ++i)
        entry->paramTypes[i] = paramTypes[i];
    entry->refcon = nullptr;
    return noErr;
}
