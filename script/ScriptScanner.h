// The script scanner: cuts the text of a script into tokens for the parser,
// one character at a time through myyyinput.
#pragma once

#include "script/ScriptTypes.h"

// Token codes shared with the parser. A single-character token is its own
// character code; 0 is the end of the text; 292 and 294 are never produced.
enum DMToken : int {
    kTokenEnd = 0,
    kTokenLessEqual = 257,      // "<="
    kTokenGreaterEqual = 258,   // ">="
    NUMBER = 259,
    kTokenFor = 260,
    kTokenWhile = 261,
    kTokenAnd = 262,            // "and", "&&"
    kTokenOr = 263,             // "or", "||"
    kTokenRegister = 264,
    kTokenDeclare = 265,
    kTokenNotEqual = 266,       // "!="
    kTokenIf = 267,
    kTokenElse = 268,
    kTokenStr = 269,
    kTokenRound = 270,
    kTokenFloor = 271,
    kTokenCeiling = 272,
    kTokenAbs = 273,
    kTokenMin = 274,
    kTokenMax = 275,
    kTokenAvg = 276,
    STRING = 277,
    kTokenSin = 278,
    kTokenCos = 279,
    kTokenTan = 280,
    kTokenLn = 281,
    kTokenExp = 282,
    kTokenSqrt = 283,
    kTokenEqual = 284,          // "=="
    BOOLVAR = 285,
    NUMVAR = 286,
    STRVAR = 287,
    BOOLFUNC = 288,
    NUMFUNC = 289,
    STRFUNC = 290,
    NEWID = 291,
    kTokenXor = 293,
    kTokenNot = 295,            // "not", "!"
};

// The value of the last token.
union YYSTYPE {
    double number;              // NUMBER
    const char* text;           // STRING: the text without its quotes, in the string table
    SymbolTableEntry* symbol;   // the seven identifier tokens
};
static_assert(sizeof(YYSTYPE) == 8);

extern YYSTYPE yylval;
// The characters of the last token, NUL-terminated.
extern const char* yytext;

// gReaderPos is the start of the text, gReaderText the next unread
// character; their distance is the error offset of a failed compilation.
extern const char* gReaderPos;
extern const char* gReaderText;

// The next token code, 0 at the end of the text. Lexical errors leave
// through yyerror.
int yylex();

// The scanner's only input: copies one character of the text into buffer
// and returns 1, or returns 0 at the terminating NUL or when size is 0.
int myyyinput(char* buffer, int size);

// Drops every character held from an earlier text and returns to the
// normal state; called before each compilation.
void yyrestart();
