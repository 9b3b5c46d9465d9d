// The script parser: checks a program against the grammar and the type
// rules and builds its parse tree of PTElement nodes, which it hands to the
// code generator when the whole program has been read.
#pragma once

#include "script/ScriptTypes.h"

#include <cstdint>
#include <cstdio>

enum DMNodeKind : int32_t {
    kDMprogram, kDMcons, kDMstatement, kDMexpressionlist, kDMifstatement, kDMcompoundstatement,
    kDMforstatement, kDMwhilestatement, kDMnumeric_assignment, kDMnumeric_addition, kDMnumeric_subtraction,
    kDMnumeric_multiplication, kDMnumeric_division, kDMnumeric_power, kDMnumeric_modulo, kDMnumeric_negation,
    kDMnumeric_sine, kDMnumeric_cosine, kDMnumeric_tangent, kDMnumeric_square_root, kDMnumeric_logarithm,
    kDMnumeric_exponent, kDMnumeric_round, kDMnumeric_floor, kDMnumeric_ceiling, kDMnumeric_abs,
    kDMpushb_address, kDMpushn_address, kDMpushs_address, kDMnumeric_numeric_conditional, kDMnumeric_constant,
    kDMnumeric_variable, kDMnumeric_procedurecall, kDMboolean_assignment, kDMboolean_and, kDMboolean_or,
    kDMboolean_xor, kDMboolean_complement, kDMnumeric_min, kDMnumeric_max, kDMnumeric_avg, kDMdeclaration,
    kDMnum_greaterthan, kDMnum_lessthan, kDMnum_greaterequals, kDMnum_lessequals, kDMnum_equals,
    kDMnum_not_equals, kDMstr_greaterthan, kDMstr_lessthan, kDMstr_greaterequals, kDMstr_lessequals,
    kDMstr_equals, kDMstr_not_equals, kDMboolean_conditional, kDMboolean_variable, kDMboolean_procedurecall,
    kDMstring_assignment, kDMstring_conditional, kDMstring_variable, kDMstring_value, kDMstring_procedurecall,
    kDMstring_catenation, kDMstring_from_number, kDMBooleanExpression, kDMNumericExpression,
    kDMStringExpression,
    kDMNodeKindCount
};

// What a node's value holds.
enum DMNodeTag : int32_t {
    kTagBoolean = 0,    // a boolean constant (known to the tree dump only, never built)
    kTagNumber = 1,     // value.number
    kTagString = 2,     // value.text
    kTagSymbol = 99,    // value.symbol
    kTagInner = 101,
};

struct PTElement {
    int32_t kind;
    int32_t tag;
    union {
        double number;
        const char* text;
        SymbolTableEntry* symbol;
    } value;
    PTElement* P1;
    PTElement* P2;
    PTElement* P3;
    PTElement* P4;
};

constexpr int kDMNodePoolSize = 4096;
constexpr int kDMMaxParserStates = 10000;

// Parses the whole text and compiles it; errors leave through yyerror.
int yyparse();

// Empties the node pool for a new compilation.
void ResetParseTree();

// The next node of the pool with kind, tag and children set;
// "out of parse tree space\n" when the pool is used up.
PTElement* MPTRE(int32_t kind, int32_t tag, PTElement* p1 = nullptr, PTElement* p2 = nullptr,
                 PTElement* p3 = nullptr, PTElement* p4 = nullptr);

// Number of elements of a kDMcons chain (0 for null).
int EXPLISTLEN(const PTElement* list);
// Writes the value type of each element of a newest-first chain into
// types[last], types[last - 1], ... so that types reads in source order.
void EXPLISTTYPES(const PTElement* list, DMValueType* types, int last);

// The node kind's name, "????" outside 0..66.
const char* treename(int32_t kind);
// Debugging dump of a tree, indented one space per level.
void PRINTTREE(const PTElement* node, FILE* out = stdout);
void printspace(int count, FILE* out = stdout);
