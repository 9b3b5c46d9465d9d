// The script parser, written by hand to accept exactly the language of the
// LALR(1) grammar with its precedence table, and to report "syntax error"
// at the first token that cannot continue a valid program.
//
// Types are part of the grammar: numeric, boolean and string expressions are
// different symbols. So the choice between shifting an operator and reducing
// the rule that waits for the operand (ParseExpression) depends on the types
// as well as on precedence. An operator that cannot follow an operand of
// this type is never shifted; a rule is reduced only when it takes an
// operand of this type and the operator can follow what it reduces to,
// there or further out (CanFollow); precedence decides only when both can
// be done. x + b ? 1 : 2 therefore adds the conditional to x, and
// s > 'a' == t ? u : v compares s with a text conditional.
//
// The parser reads a token only where the grammar needs it to decide, and
// builds a node where the reduction happens, so that a new name gets its
// type (at the reduction of its first assignment) before the tokens after
// that assignment are scanned: x = 1, y = x; compiles.
#include "script/ScriptParser.h"

#include "script/ScriptCompiler.h"
#include "script/ScriptScanner.h"

namespace {

PTElement sNodes[kDMNodePoolSize];
int sNodesFree = kDMNodePoolSize;   // the pool is used from its top down

int sLookahead = -1;                // the token read but not yet used, -1 for none
YYSTYPE sLookValue;
int sStates = 0;                    // what the LR state stack would hold
uintptr_t sStackStart = 0;          // the machine stack where yyparse began

// The parser recurses once per nesting level. The state count bounds that
// in every ordinary build; this bounds it where frames are larger
// (sanitizers, no optimisation), well inside the main thread's stack.
constexpr uintptr_t kMaxParserStackBytes = 4u << 20;

uintptr_t StackHere()
{
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// Binding strength of the operators, loosest first.
enum : int {
    kPrecClosing = 0,       // a rule waiting for ")", ";", ":" or ",": never reduced early
    kPrecAssign = 1,
    kPrecConditional = 2,
    kPrecOr = 3,            // or, xor
    kPrecAnd = 4,
    kPrecNot = 5,
    kPrecCompare = 6,
    kPrecAdd = 7,           // + - &
    kPrecMultiply = 8,      // * / %
    kPrecPower = 9,
    kPrecNegate = 10,
};

constexpr int kAnyType = -1;     // a rule that takes an operand of any type
constexpr int kSameType = -2;    // a rule whose result has its operand's type
constexpr int kNoToken = -1;

struct Operand {
    PTElement* node;
    DMValueType type;
};

// The rule waiting for the operand being parsed. An operator rule reduces
// to a result that its outer rule waits for; a closing rule continues only
// with one of its closing tokens.
struct Pending {
    int prec;                   // kPrecClosing for a closing rule
    int need;                   // the operand type it takes, or kAnyType
    int result;                 // operator rules: the type it reduces to, or kSameType
    int closer;                 // closing rules: the tokens that may follow the operand
    int otherCloser;
    const Pending* outer;
};

Pending Closing(int closer, int need = kAnyType, int otherCloser = kNoToken)
{
    return {kPrecClosing, need, kSameType, closer, otherCloser, nullptr};
}

Pending Operator(int prec, int need, int result, const Pending& outer)
{
    return {prec, need, result, kNoToken, kNoToken, &outer};
}

int Peek()
{
    if (sLookahead < 0) {
        sLookahead = yylex();
        sLookValue = yylval;
    }
    return sLookahead;
}

YYSTYPE Take()
{
    Peek();
    sLookahead = -1;
    return sLookValue;
}

[[noreturn]] void SyntaxError()
{
    yyerror("syntax error");
}

void Expect(int token)
{
    if (Peek() != token)
        SyntaxError();
    Take();
}

void Hold(int states)
{
    const uintptr_t here = StackHere();
    const uintptr_t used = here < sStackStart ? sStackStart - here : here - sStackStart;
    if (sStates + states > kDMMaxParserStates || used > kMaxParserStackBytes)
        yyerror("yacc stack overflow");
    sStates += states;
}

void Drop(int states)
{
    sStates -= states;
}

PTElement* Inner(int32_t kind, PTElement* p1 = nullptr, PTElement* p2 = nullptr, PTElement* p3 = nullptr,
                 PTElement* p4 = nullptr)
{
    return MPTRE(kind, kTagInner, p1, p2, p3, p4);
}

PTElement* SymbolNode(int32_t kind, SymbolTableEntry* symbol, PTElement* p1 = nullptr)
{
    PTElement* node = MPTRE(kind, kTagSymbol, p1);
    node->value.symbol = symbol;
    return node;
}

// Picks the node kind for a numeric, boolean or string operand.
int32_t ByType(DMValueType type, int32_t numeric, int32_t boolean, int32_t string)
{
    return type == kNumericValue ? numeric : type == kBooleanValue ? boolean : string;
}

// How tightly token a binds as an operator after an operand of this type;
// 0 when it cannot follow such an operand.
int InfixPrec(int a, DMValueType type)
{
    const bool numeric = type == kNumericValue, boolean = type == kBooleanValue;
    switch (a) {
    case '+': case '-': return numeric ? kPrecAdd : 0;
    case '&': return type == kStringValue ? kPrecAdd : 0;
    case '*': case '/': case '%': return numeric ? kPrecMultiply : 0;
    case '^': return numeric ? kPrecPower : 0;
    case '>': case '<': case kTokenGreaterEqual: case kTokenLessEqual: case kTokenEqual: case kTokenNotEqual:
        return boolean ? 0 : kPrecCompare;
    case kTokenAnd: return boolean ? kPrecAnd : 0;
    case kTokenOr: case kTokenXor: return boolean ? kPrecOr : 0;
    case '?': return boolean ? kPrecConditional : 0;
    default: return 0;
    }
}

// Whether token a can come next once an operand of this type is complete
// under rule p: as an operator on it, or after reducing p and the rules
// around it. This is the lookahead of the reductions of an LR parser.
bool CanFollow(int a, int type, const Pending* p)
{
    for (;;) {
        if (InfixPrec(a, DMValueType(type)) > 0)
            return true;
        if (!p || (p->need != kAnyType && p->need != type))
            return false;
        if (p->prec == kPrecClosing)
            return a == p->closer || a == p->otherCloser;
        if (p->result != kSameType)
            type = p->result;
        p = p->outer;
    }
}

// The node kind of a binary operator on operands of this type.
int32_t BinaryKind(int a, DMValueType type)
{
    const bool numeric = type == kNumericValue;
    switch (a) {
    case '+': return kDMnumeric_addition;
    case '-': return kDMnumeric_subtraction;
    case '*': return kDMnumeric_multiplication;
    case '/': return kDMnumeric_division;
    case '^': return kDMnumeric_power;
    case '%': return kDMnumeric_modulo;
    case '&': return kDMstring_catenation;
    case kTokenAnd: return kDMboolean_and;
    case kTokenOr: return kDMboolean_or;
    case kTokenXor: return kDMboolean_xor;
    case '>': return numeric ? kDMnum_greaterthan : kDMstr_greaterthan;
    case '<': return numeric ? kDMnum_lessthan : kDMstr_lessthan;
    case kTokenGreaterEqual: return numeric ? kDMnum_greaterequals : kDMstr_greaterequals;
    case kTokenLessEqual: return numeric ? kDMnum_lessequals : kDMstr_lessequals;
    case kTokenEqual: return numeric ? kDMnum_equals : kDMstr_equals;
    default: return numeric ? kDMnum_not_equals : kDMstr_not_equals;
    }
}

bool IsComparison(int a)
{
    return a == '>' || a == '<' || a == kTokenGreaterEqual || a == kTokenLessEqual || a == kTokenEqual ||
           a == kTokenNotEqual;
}

Operand ParseExpression(const Pending& pending);
PTElement* ParseStatement();

// The call checks of a built-in's call, made at its reduction.
void CheckCall(const SymbolTableEntry* symbol, const PTElement* arguments, bool numeric)
{
    const int n = EXPLISTLEN(arguments);
    if (n > kDMMaxCallArguments) {
        if (numeric)
            yyerror("too many parameters: %d", n);
        yyerror("too many parameters");
    }
    if (symbol->paramCount > n) {
        if (numeric)
            yyerror("missing parameters (%d found, %d expected)", n, int(symbol->paramCount));
        yyerror("missing parameters");
    }
    if (symbol->paramCount < n && symbol->varargs == kDeclaredArgumentsOnly) {
        if (numeric)
            yyerror("additional parameters not allowed (%d found, %d expected)", n, int(symbol->paramCount));
        yyerror("additional parameters not allowed");
    }
    DMValueType types[kDMMaxCallArguments];
    EXPLISTTYPES(arguments, types, n - 1);
    for (int i = 0; i < symbol->paramCount; ++i) {
        if (symbol->paramTypes[i] != types[i]) {
            if (numeric)
                yyerror("wrong data type for parameter %d", i + 1);
            yyerror("wrong data type for parameter");
        }
    }
}

// expression: booleanExpression | numericExpression | stringExpression
//           | & NUMVAR | & BOOLVAR | & STRVAR
// One element of a list that ends with closer.
PTElement* ParseListElement(int closer)
{
    if (Peek() == '&') {
        Take();
        const int token = Peek();
        if (token != NUMVAR && token != BOOLVAR && token != STRVAR)
            SyntaxError();
        SymbolTableEntry* symbol = Take().symbol;
        return SymbolNode(token == NUMVAR ? kDMpushn_address : token == BOOLVAR ? kDMpushb_address : kDMpushs_address,
                          symbol);
    }
    const Operand e = ParseExpression(Closing(',', kAnyType, closer));
    if (Peek() != ',' && Peek() != closer)
        SyntaxError();
    return Inner(ByType(e.type, kDMNumericExpression, kDMBooleanExpression, kDMStringExpression), e.node);
}

// expressionList: (nothing) | expression | expressionList , expression
// Newest element first. An empty list may be followed by a comma.
PTElement* ParseExpressionList(int closer)
{
    if (Peek() == closer)
        return nullptr;
    PTElement* list = nullptr;
    if (Peek() != ',')
        list = Inner(kDMcons, ParseListElement(closer));
    int held = 0;
    while (Peek() == ',') {
        Take();
        if (held == 0)
            Hold(held = 2);
        list = Inner(kDMcons, ParseListElement(closer), list);
    }
    Drop(held);
    return list;
}

// numericExpression: NUMVAR = numericExpression | NUMVAR
// booleanExpression: BOOLVAR = booleanExpression | BOOLVAR
// stringExpression: STRVAR = stringExpression | STRVAR
[[gnu::noinline]] Operand ParseVariable(const Pending& pending)
{
    const int token = Peek();
    SymbolTableEntry* symbol = Take().symbol;
    const DMValueType type = token == NUMVAR ? kNumericValue : token == BOOLVAR ? kBooleanValue : kStringValue;
    if (Peek() != '=')
        return {SymbolNode(ByType(type, kDMnumeric_variable, kDMboolean_variable, kDMstring_variable), symbol), type};
    Take();
    Hold(2);
    const Operand value = ParseExpression(Operator(kPrecAssign, type, kSameType, pending));
    if (value.type != type)
        SyntaxError();
    Drop(2);
    return {SymbolNode(ByType(type, kDMnumeric_assignment, kDMboolean_assignment, kDMstring_assignment), symbol,
                       value.node),
            type};
}

// numericExpression: NEWID = numericExpression
// booleanExpression: NEWID = booleanExpression
// stringExpression: NEWID = stringExpression
// The first assignment of a name gives the variable its type.
[[gnu::noinline]] Operand ParseFirstAssignment(const Pending& pending)
{
    SymbolTableEntry* symbol = Take().symbol;
    Expect('=');
    Hold(2);
    const Operand value = ParseExpression(Operator(kPrecAssign, kAnyType, kSameType, pending));
    Drop(2);
    symbol->kind = DMSymbolKind(ByType(value.type, kNumericVariable, kBooleanVariable, kStringVariable));
    return {SymbolNode(ByType(value.type, kDMnumeric_assignment, kDMboolean_assignment, kDMstring_assignment),
                       symbol, value.node),
            value.type};
}

// numericExpression: f ( numericExpression ), f one of sin cos tan sqrt ln
//                    exp round floor ceiling abs
// stringExpression: str ( numericExpression )
[[gnu::noinline]] Operand ParseFunction(int32_t kind, DMValueType result)
{
    Take();
    Hold(2);
    Expect('(');
    const Operand argument = ParseExpression(Closing(')', kNumericValue));
    if (argument.type != kNumericValue || Peek() != ')')
        SyntaxError();
    Take();
    Drop(2);
    return {Inner(kind, argument.node), result};
}

// numericExpression: min ( numericList ) | max ( numericList ) | avg ( numericList )
// numericList: numericItem | numericList , numericItem
// numericItem: numericExpression
[[gnu::noinline]] Operand ParseMinMaxAvg(int32_t kind)
{
    Take();
    Hold(2);
    Expect('(');
    PTElement* list = nullptr;
    int held = 0;
    for (;;) {
        const Operand item = ParseExpression(Closing(',', kNumericValue, ')'));
        const int next = Peek();
        if (item.type != kNumericValue || (next != ',' && next != ')'))
            SyntaxError();
        list = Inner(kDMcons, Inner(kDMNumericExpression, item.node), list);
        Take();
        if (next == ')')
            break;
        if (held == 0)
            Hold(held = 2);
    }
    Drop(held + 2);
    return {Inner(kind, list), kNumericValue};
}

// numericExpression: NUMFUNC ( expressionList )
// booleanExpression: BOOLFUNC ( expressionList )
// stringExpression: STRFUNC ( expressionList )
[[gnu::noinline]] Operand ParseCall()
{
    const int token = Peek();
    SymbolTableEntry* symbol = Take().symbol;
    Hold(2);
    Expect('(');
    PTElement* arguments = ParseExpressionList(')');
    Expect(')');
    Drop(2);
    CheckCall(symbol, arguments, token == NUMFUNC);
    if (token == NUMFUNC)
        return {SymbolNode(kDMnumeric_procedurecall, symbol, arguments), kNumericValue};
    if (token == BOOLFUNC)
        return {SymbolNode(kDMboolean_procedurecall, symbol, arguments), kBooleanValue};
    return {SymbolNode(kDMstring_procedurecall, symbol, arguments), kStringValue};
}

// numericExpression: - numericExpression
// booleanExpression: not booleanExpression
[[gnu::noinline]] Operand ParsePrefix(int32_t kind, int prec, DMValueType type, const Pending& pending)
{
    Take();
    Hold(1);
    const Operand e = ParseExpression(Operator(prec, type, type, pending));
    if (e.type != type)
        SyntaxError();
    Drop(1);
    return {Inner(kind, e.node), type};
}

// An operand: a literal, a variable, an assignment, a parenthesised
// expression, a prefix operator and its operand, or a call.
[[gnu::noinline]] Operand ParseOperand(const Pending& pending)
{
    switch (Peek()) {
    case '(': {
        // numericExpression: ( numericExpression ), and the same for booleans and strings
        Take();
        Hold(1);
        const Operand e = ParseExpression(Closing(')'));
        Expect(')');
        Drop(1);
        return e;
    }
    case NUMBER: {
        // numericExpression: NUMBER
        const double value = Take().number;
        PTElement* node = MPTRE(kDMnumeric_constant, kTagNumber);
        node->value.number = value;
        return {node, kNumericValue};
    }
    case STRING: {
        // stringExpression: STRING
        const char* text = Take().text;
        PTElement* node = MPTRE(kDMstring_value, kTagString);
        node->value.text = text;
        return {node, kStringValue};
    }
    case NUMVAR:
    case BOOLVAR:
    case STRVAR:
        return ParseVariable(pending);
    case NEWID:
        return ParseFirstAssignment(pending);
    case '-': return ParsePrefix(kDMnumeric_negation, kPrecNegate, kNumericValue, pending);
    case kTokenNot: return ParsePrefix(kDMboolean_complement, kPrecNot, kBooleanValue, pending);
    case kTokenSin: return ParseFunction(kDMnumeric_sine, kNumericValue);
    case kTokenCos: return ParseFunction(kDMnumeric_cosine, kNumericValue);
    case kTokenTan: return ParseFunction(kDMnumeric_tangent, kNumericValue);
    case kTokenSqrt: return ParseFunction(kDMnumeric_square_root, kNumericValue);
    case kTokenLn: return ParseFunction(kDMnumeric_logarithm, kNumericValue);
    case kTokenExp: return ParseFunction(kDMnumeric_exponent, kNumericValue);
    case kTokenRound: return ParseFunction(kDMnumeric_round, kNumericValue);
    case kTokenFloor: return ParseFunction(kDMnumeric_floor, kNumericValue);
    case kTokenCeiling: return ParseFunction(kDMnumeric_ceiling, kNumericValue);
    case kTokenAbs: return ParseFunction(kDMnumeric_abs, kNumericValue);
    case kTokenStr: return ParseFunction(kDMstring_from_number, kStringValue);
    case kTokenMin: return ParseMinMaxAvg(kDMnumeric_min);
    case kTokenMax: return ParseMinMaxAvg(kDMnumeric_max);
    case kTokenAvg: return ParseMinMaxAvg(kDMnumeric_avg);
    case NUMFUNC:
    case BOOLFUNC:
    case STRFUNC:
        return ParseCall();
    default:
        SyntaxError();
    }
}

// numericExpression: booleanExpression ? numericExpression : numericExpression
// booleanExpression: booleanExpression ? booleanExpression : booleanExpression
// stringExpression: booleanExpression ? stringExpression : stringExpression
// The then-branch decides the type; the else-branch must end with it.
[[gnu::noinline]] Operand ParseConditional(const Operand& condition, const Pending& pending)
{
    Take();
    Hold(2);
    const Operand yes = ParseExpression(Closing(':'));
    Expect(':');
    Hold(2);
    const Operand no = ParseExpression(Operator(kPrecConditional, yes.type, kSameType, pending));
    if (no.type != yes.type)
        SyntaxError();
    Drop(4);
    return {Inner(ByType(yes.type, kDMnumeric_numeric_conditional, kDMboolean_conditional, kDMstring_conditional),
                  condition.node, yes.node, no.node),
            yes.type};
}

// numericExpression: numericExpression op numericExpression, op one of + - * / ^ %
// booleanExpression: booleanExpression and/or/xor booleanExpression
//                  | numericExpression op numericExpression, op one of > < >= <= == !=
//                  | stringExpression op stringExpression, the same six
// stringExpression: stringExpression & stringExpression
[[gnu::noinline]] Operand ParseInfix(const Operand& left, int a, int prec, const Pending& pending)
{
    if (a == '?')
        return ParseConditional(left, pending);
    const int result = IsComparison(a) ? kBooleanValue : left.type;
    Take();
    Hold(2);
    const Operand right = ParseExpression(Operator(prec, left.type, result, pending));
    if (right.type != left.type)
        SyntaxError();
    Drop(2);
    return {Inner(BinaryKind(a, left.type), left.node, right.node), DMValueType(result)};
}

// One operand and every operator that binds to it more tightly than the
// pending rule does. All binary operators group to the left, so an
// operator of the pending rule's own strength ends the operand, provided
// the rule can be reduced here at all.
Operand ParseExpression(const Pending& pending)
{
    Operand e = ParseOperand(pending);
    for (;;) {
        const int a = Peek();
        const int prec = InfixPrec(a, e.type);
        if (prec == 0)
            return e;
        if (prec <= pending.prec && (pending.need == kAnyType || pending.need == e.type) &&
            CanFollow(a, pending.result == kSameType ? e.type : pending.result, pending.outer))
            return e;
        e = ParseInfix(e, a, prec, pending);
    }
}

// statements: statement | statements statement
// In source order: the first statement, then cons nodes of the statements
// so far and each next one.
PTElement* ParseStatements(int closer)
{
    PTElement* list = Inner(kDMstatement, ParseStatement());
    Hold(1);
    while (Peek() != closer) {
        PTElement* statement = ParseStatement();
        PTElement* wrapped = Inner(kDMstatement, statement);
        list = Inner(kDMcons, list, wrapped);
    }
    Drop(1);
    return list;
}

// booleanExpression followed by the token that ends a condition.
PTElement* ParseCondition(int closer)
{
    const Operand condition = ParseExpression(Closing(closer, kBooleanValue));
    if (condition.type != kBooleanValue || Peek() != closer)
        SyntaxError();
    Take();
    return condition.node;
}

// ifStatement: if ( booleanExpression ) statement
//            | if ( booleanExpression ) statement else statement
// A dangling else belongs to the nearest if.
PTElement* ParseIf()
{
    Take();
    Hold(2);
    Expect('(');
    PTElement* condition = ParseCondition(')');
    Hold(2);
    PTElement* statement = ParseStatement();
    PTElement* otherwise = nullptr;
    if (Peek() == kTokenElse) {
        Take();
        Hold(2);
        otherwise = ParseStatement();
        Drop(2);
    }
    Drop(4);
    return Inner(kDMifstatement, condition, statement, otherwise);
}

// whileStatement: while ( booleanExpression ) statement
PTElement* ParseWhile()
{
    Take();
    Hold(2);
    Expect('(');
    PTElement* condition = ParseCondition(')');
    Hold(2);
    PTElement* body = ParseStatement();
    Drop(4);
    return Inner(kDMwhilestatement, condition, body);
}

// forStatement: for ( expressionList ; booleanExpression ; expressionList ) statement
PTElement* ParseFor()
{
    Take();
    Hold(2);
    Expect('(');
    PTElement* initial = ParseExpressionList(';');
    Expect(';');
    Hold(2);
    PTElement* condition = ParseCondition(';');
    Hold(2);
    PTElement* step = ParseExpressionList(')');
    Expect(')');
    Hold(2);
    PTElement* body = ParseStatement();
    Drop(8);
    return Inner(kDMforstatement, initial, condition, step, body);
}

// compoundStatement: { statements }
PTElement* ParseCompound()
{
    Take();
    Hold(1);
    PTElement* statements = ParseStatements('}');
    Take();
    Drop(1);
    return Inner(kDMcompoundstatement, statements);
}

// declaration: register ( stringList ) ; | declare ( stringList ) ;
// stringList: stringItem | stringList , stringItem
// stringItem: STRING
PTElement* ParseDeclaration()
{
    Take();
    Hold(2);
    Expect('(');
    PTElement* list = nullptr;
    int held = 0;
    for (;;) {
        if (Peek() != STRING)
            SyntaxError();
        const char* text = Take().text;
        PTElement* item = MPTRE(kDMstring_value, kTagString);
        item->value.text = text;
        list = Inner(kDMcons, item, list);
        if (Peek() != ',')
            break;
        Take();
        if (held == 0)
            Hold(held = 2);
    }
    Expect(')');
    Expect(';');
    Drop(held + 2);
    return Inner(kDMdeclaration, list);
}

// statement: expressionList ; | ifStatement | compoundStatement
//          | forStatement | whileStatement | declaration
PTElement* ParseStatement()
{
    switch (Peek()) {
    case kTokenIf: return ParseIf();
    case kTokenWhile: return ParseWhile();
    case kTokenFor: return ParseFor();
    case '{': return ParseCompound();
    case kTokenRegister:
    case kTokenDeclare: return ParseDeclaration();
    default: {
        PTElement* list = ParseExpressionList(';');
        Expect(';');
        return Inner(kDMexpressionlist, list);
    }
    }
}

const char* const kNodeNames[kDMNodeKindCount] = {
    "kDMprogram", "kDMcons", "kDMstatement", "kDMexpressionlist", "kDMifstatement", "kDMcompoundstatement",
    "kDMforstatement", "kDMwhilestatement", "kDMnumeric_assignment", "kDMnumeric_addition",
    "kDMnumeric_subtraction", "kDMnumeric_multiplication", "kDMnumeric_division", "kDMnumeric_power",
    "kDMnumeric_modulo", "kDMnumeric_negation", "kDMnumeric_sine", "kDMnumeric_cosine", "kDMnumeric_tangent",
    "kDMnumeric_square_root", "kDMnumeric_logarithm", "kDMnumeric_exponent", "kDMnumeric_round",
    "kDMnumeric_floor", "kDMnumeric_ceiling", "kDMnumeric_abs", "kDMpushb_address", "kDMpushn_address",
    "kDMpushs_address", "kDMnumeric_numeric_conditional", "kDMnumeric_constant", "kDMnumeric_variable",
    "kDMnumeric_procedurecall", "kDMboolean_assignment", "kDMboolean_and", "kDMboolean_or", "kDMboolean_xor",
    "kDMboolean_complement", "kDMnumeric_min", "kDMnumeric_max", "kDMnumeric_avg", "kDMdeclaration",
    "kDMnum_greaterthan", "kDMnum_lessthan", "kDMnum_greaterequals", "kDMnum_lessequals", "kDMnum_equals",
    "kDMnum_not_equals", "kDMstr_greaterthan", "kDMstr_lessthan", "kDMstr_greaterequals", "kDMstr_lessequals",
    "kDMstr_equals", "kDMstr_not_equals", "kDMboolean_conditional", "kDMboolean_variable",
    "kDMboolean_procedurecall", "kDMstring_assignment", "kDMstring_conditional", "kDMstring_variable",
    "kDMstring_value", "kDMstring_procedurecall", "kDMstring_catenation", "kDMstring_from_number",
    "kDMBooleanExpression", "kDMNumericExpression", "kDMStringExpression",
};

const char* KindWord(DMValueType type)
{
    switch (type) {
    case kBooleanValue: return "BOOL ";
    case kNumericValue: return "NUM ";
    case kStringValue: return "STR ";
    default: return "";
    }
}

void PrintNode(const PTElement* node, int level, FILE* out)
{
    printspace(level, out);
    std::fprintf(out, "%s\n", treename(node->kind));
    if (node->kind == kDMexpressionlist) {
        printspace(level, out);
        std::fprintf(out, "[expressions = %d]\n", EXPLISTLEN(node->P1));
    }
    switch (node->tag) {
    case kTagNumber:
        printspace(level, out);
        std::fprintf(out, "NUM: %.4f\n", node->value.number);
        break;
    case kTagBoolean:
        printspace(level, out);
        std::fprintf(out, "BOOL: %s\n", node->value.number != 0 ? "TRUE" : "FALSE");
        break;
    case kTagString:
        printspace(level, out);
        std::fprintf(out, "STR: %s\n", node->value.text);
        break;
    case kTagSymbol: {
        const SymbolTableEntry* symbol = node->value.symbol;
        printspace(level, out);
        std::fprintf(out, "SYMBOL: %s  kind = ", symbol->name);
        switch (symbol->kind) {
        case kBooleanVariable: std::fputs("BOOL\n", out); break;
        case kNumericVariable: std::fputs("NUM\n", out); break;
        case kStringVariable: std::fputs("STR\n", out); break;
        default:
            std::fputs(symbol->kind == kBooleanFunction   ? "BOOL-FUNC("
                       : symbol->kind == kNumericFunction ? "NUM-FUNC("
                                                          : "STR-FUNC(",
                       out);
            for (int i = 0; i < symbol->paramCount && i < kDMMaxDeclaredParams; ++i)
                std::fputs(KindWord(symbol->paramTypes[i]), out);
            if (symbol->varargs != kDeclaredArgumentsOnly)
                std::fputs("...", out);
            std::fputs(")\n", out);
        }
        break;
    }
    default:
        break;
    }
    const PTElement* children[] = {node->P1, node->P2, node->P3, node->P4};
    for (int i = 0; i < 4; ++i) {
        if (!children[i])
            continue;
        printspace(level, out);
        std::fprintf(out, "%s->P%d:\n", treename(node->kind), i + 1);
        PrintNode(children[i], level + 1, out);
    }
}

}  // namespace

// program: statements
int yyparse()
{
    sLookahead = -1;
    sStates = 1;    // the start state
    sStackStart = StackHere();
    PTElement* statements = ParseStatements(kTokenEnd);
    COMPILE(Inner(kDMprogram, statements));
    return 0;
}

void ResetParseTree()
{
    sNodesFree = kDMNodePoolSize;
    sLookahead = -1;
    sStates = 0;
}

PTElement* MPTRE(int32_t kind, int32_t tag, PTElement* p1, PTElement* p2, PTElement* p3, PTElement* p4)
{
    if (sNodesFree == 0)
        yyerror("out of parse tree space\n");
    PTElement* node = &sNodes[--sNodesFree];
    *node = PTElement{};
    node->kind = kind;
    node->tag = tag;
    node->P1 = p1;
    node->P2 = p2;
    node->P3 = p3;
    node->P4 = p4;
    return node;
}

int EXPLISTLEN(const PTElement* list)
{
    int n = 0;
    for (; list; list = list->P2)
        ++n;
    return n;
}

void EXPLISTTYPES(const PTElement* list, DMValueType* types, int last)
{
    for (; list && last >= 0; list = list->P2, --last) {
        switch (list->P1->kind) {
        case kDMBooleanExpression: types[last] = kBooleanValue; break;
        case kDMNumericExpression: types[last] = kNumericValue; break;
        case kDMStringExpression: types[last] = kStringValue; break;
        case kDMpushb_address: types[last] = kBooleanValuePointer; break;
        case kDMpushn_address: types[last] = kNumericValuePointer; break;
        default: types[last] = kStringValuePointer; break;
        }
    }
}

const char* treename(int32_t kind)
{
    return kind >= 0 && kind < kDMNodeKindCount ? kNodeNames[kind] : "????";
}

void PRINTTREE(const PTElement* node, FILE* out)
{
    if (node)
        PrintNode(node, 1, out);
}

void printspace(int count, FILE* out)
{
    for (int i = 0; i < count; ++i)
        std::fputc(' ', out);
}
