// The script scanner. It finds the longest token at the current position,
// with the first listed rule winning a tie, and reads only the characters
// that decision needs: one past a token that could still grow, more where a
// longer rule fails part way (12.x), none past a token nothing can extend.
// That count is the error offset a failed compilation reports.
#include "script/ScriptScanner.h"

#include "script/ScriptCompiler.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

YYSTYPE yylval;
const char* yytext = "";
const char* gReaderPos = "";
const char* gReaderText = "";

namespace {

std::string sHeld;      // every character read through myyyinput since the restart
size_t sNext = 0;       // first held character not yet part of a token
std::string sText;      // backs yytext

constexpr int kEndOfText = -1;

// The character k places after the current one, reading it when needed.
int Char(size_t k)
{
    while (sHeld.size() <= sNext + k) {
        char c;
        if (myyyinput(&c, 1) == 0)
            return kEndOfText;
        sHeld.push_back(c);
    }
    return static_cast<unsigned char>(sHeld[sNext + k]);
}

// Makes the next n characters the current token.
void Match(size_t n)
{
    sText.assign(sHeld, sNext, n);
    sNext += n;
    yytext = sText.c_str();
}

bool IsSpace(int c)
{
    return c == '\t' || c == ' ' || c == 0xCA || c == '\r' || c == '\n';
}
bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}
bool IsLetter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsNameCharacter(int c)
{
    return IsLetter(c) || IsDigit(c) || c == '_';
}

struct Keyword {
    const char* text;
    int token;
};
// In rule order; a keyword only ever matches a whole name.
constexpr Keyword kKeywords[] = {
    {"sin", kTokenSin},       {"cos", kTokenCos},         {"tan", kTokenTan},     {"ln", kTokenLn},
    {"exp", kTokenExp},       {"sqrt", kTokenSqrt},       {"and", kTokenAnd},     {"or", kTokenOr},
    {"xor", kTokenXor},       {"if", kTokenIf},           {"else", kTokenElse},   {"not", kTokenNot},
    {"for", kTokenFor},       {"min", kTokenMin},         {"max", kTokenMax},     {"register", kTokenRegister},
    {"declare", kTokenDeclare}, {"avg", kTokenAvg},       {"while", kTokenWhile}, {"str", kTokenStr},
    {"round", kTokenRound},   {"floor", kTokenFloor},     {"ceiling", kTokenCeiling}, {"abs", kTokenAbs},
};

[[noreturn]] void UnknownCharacter(int c)
{
    Match(1);
    yyerror("unknown character in text '%c' (0x%.2X,  %d)", c, c, c);
}

// A block comment after its "/*": everything up to the first "*/".
void SkipBlockComment()
{
    for (;;) {
        const int c = Char(0);
        if (c == kEndOfText)
            yyerror("unterminated c style comment '/*'");
        if (c == '*' && Char(1) == '/') {
            Match(2);
            return;
        }
        Match(1);
    }
}

// "//", anything but a line end, and one CR or LF. False when the text ends
// first: then the slashes are tokens of their own.
bool SkipLineComment()
{
    for (size_t k = 2;; ++k) {
        const int c = Char(k);
        if (c == kEndOfText)
            return false;
        if (c == '\r' || c == '\n') {
            Match(k + 1);
            return true;
        }
    }
}

// Digits, or digits, a point and digits with an optional exponent ("e", a
// sign, digits) after the fraction only.
int ScanNumber()
{
    size_t k = 0;
    while (IsDigit(Char(k)))
        ++k;
    size_t end = k;
    if (Char(k) == '.' && IsDigit(Char(k + 1))) {
        k += 1;
        while (IsDigit(Char(k)))
            ++k;
        end = k;
        if (Char(k) == 'e') {
            size_t j = k + 1;
            if (Char(j) == '+' || Char(j) == '-')
                ++j;
            if (IsDigit(Char(j))) {
                while (IsDigit(Char(j)))
                    ++j;
                end = j;
            }
        }
    }
    Match(end);
    // from_chars, unlike strtod, ignores the locale's decimal separator.
    double value = 0;
    const auto result = std::from_chars(sText.data(), sText.data() + sText.size(), value);
    if (result.ec == std::errc::result_out_of_range)   // as strtod: underflow to 0, overflow to infinity
        value = sText.find("e-") != std::string::npos ? 0.0 : std::numeric_limits<double>::infinity();
    yylval.number = value;
    return NUMBER;
}

int ScanString(int quote)
{
    for (size_t k = 1;; ++k) {
        const int c = Char(k);
        if (c == kEndOfText)
            UnknownCharacter(quote);
        if (c == quote) {
            Match(k + 1);
            yylval.text = MKSTRING(sText.substr(1, sText.size() - 2).c_str());
            return STRING;
        }
    }
}

int ScanName()
{
    size_t k = 1;
    while (IsNameCharacter(Char(k)))
        ++k;
    Match(k);
    for (const Keyword& keyword : kKeywords)
        if (sText == keyword.text)
            return keyword.token;
    SymbolTableEntry* symbol = LOOKUPSYMBOL(yytext);
    if (!symbol) {
        symbol = NEWSTE();
        symbol->name = MKSTRING(yytext);
        yylval.symbol = symbol;
        return NEWID;
    }
    yylval.symbol = symbol;
    switch (symbol->kind) {
    case kBooleanVariable: return BOOLVAR;
    case kNumericVariable: return NUMVAR;
    case kStringVariable: return STRVAR;
    case kBooleanFunction: return BOOLFUNC;
    case kNumericFunction: return NUMFUNC;
    case kStringFunction: return STRFUNC;
    }
    return NEWID;
}

// A token that may be followed by one more character to make a longer one.
int Pair(int second, int pairToken, int singleToken)
{
    if (Char(1) == second) {
        Match(2);
        return pairToken;
    }
    Match(1);
    return singleToken;
}

}  // namespace

int myyyinput(char* buffer, int size)
{
    if (size <= 0 || *gReaderText == '\0')
        return 0;
    buffer[0] = *gReaderText++;
    return 1;
}

void yyrestart()
{
    sHeld.clear();
    sNext = 0;
    sText.clear();
    yytext = "";
}

int yylex()
{
    for (;;) {
        const int c = Char(0);
        if (c == kEndOfText) {
            Match(0);
            return kTokenEnd;
        }
        if (IsSpace(c)) {
            Match(1);
            continue;
        }
        switch (c) {
        case '*':
            if (Char(1) == '/') {
                Match(2);
                yyerror("unterminated c style comment '*/'");
            }
            Match(1);
            return '*';
        case '/':
            if (Char(1) == '*') {
                Match(2);
                SkipBlockComment();
                continue;
            }
            if (Char(1) == '/' && SkipLineComment())
                continue;
            Match(1);
            return '/';
        case '"':
        case '\'':
            return ScanString(c);
        case '.':
            if (IsDigit(Char(1)))
                return ScanNumber();
            UnknownCharacter(c);
        case '>': return Pair('=', kTokenGreaterEqual, '>');
        case '<': return Pair('=', kTokenLessEqual, '<');
        case '=': return Pair('=', kTokenEqual, '=');
        case '!': return Pair('=', kTokenNotEqual, kTokenNot);
        case '&': return Pair('&', kTokenAnd, '&');
        case '|':
            if (Char(1) == '|') {
                Match(2);
                return kTokenOr;
            }
            UnknownCharacter(c);
        case '%': case '(': case ')': case ',': case ':': case ';': case '?':
        case '^': case '{': case '}': case '+': case '-':
            Match(1);
            return c;
        default:
            if (IsDigit(c))
                return ScanNumber();
            if (IsLetter(c))
                return ScanName();
            UnknownCharacter(c);
        }
    }
}
