// The script scanner: token kinds, literals, comments, identifier look-up,
// and the three lexical errors with the number of characters read.
#include "script/ScriptCompiler.h"
#include "script/ScriptScanner.h"
#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the script scanner by running short texts through it and comparing what comes out. Scan
// points the reader at a text, pulls tokens until the end token or an abort, and renders them with
// their values as one line, which the table test compares row by row. The compiler variables, the
// reader pointers and yylval are globals, so a direct scan has to initialise, set the pointers and
// restart before the first yylex, and release afterwards. Error offsets are checked through the
// whole compiler instead, and the last test calls the input routine directly.
std::string TokenName(int token)
{
    switch (token) {
    case kTokenLessEqual: return "<=";
    case kTokenGreaterEqual: return ">=";
    case kTokenFor: return "for";
    case kTokenWhile: return "while";
    // The symbol and the word share one token: && and "and" both print as AND, so a listing does
    // not show which spelling the text used.
    case kTokenAnd: return "AND";
    case kTokenOr: return "OR";
    case kTokenRegister: return "register";
    case kTokenDeclare: return "declare";
    case kTokenNotEqual: return "!=";
    case kTokenIf: return "if";
    case kTokenElse: return "else";
    case kTokenStr: return "str";
    case kTokenRound: return "round";
    case kTokenFloor: return "floor";
    case kTokenCeiling: return "ceiling";
    case kTokenAbs: return "abs";
    case kTokenMin: return "min";
    case kTokenMax: return "max";
    case kTokenAvg: return "avg";
    case kTokenSin: return "sin";
    case kTokenCos: return "cos";
    case kTokenTan: return "tan";
    case kTokenLn: return "ln";
    case kTokenExp: return "exp";
    case kTokenSqrt: return "sqrt";
    case kTokenEqual: return "==";
    case kTokenXor: return "XOR";
    case kTokenNot: return "NOT";
    // A code below 256 is the character itself, so '(' prints as "(". A larger code without a case
    // prints as # and its number, which keeps it visible in a failed comparison.
    default: return token < 256 ? std::string(1, char(token)) : "#" + std::to_string(token);
    }
}

// The tokens of a text, with values, then "error: message" when the
// scanner stopped on an error.
std::string Scan(const std::string& text)
{
    // Names do not carry over between scans: "x x" gives NEWID then BOOLVAR, yet x in a later text
    // is NEWID again.
    INIT_COMPILER_VARS();
    gReaderPos = gReaderText = text.c_str();
    yyrestart();
    std::string out;
    try {
        // yylval belongs to the token just returned, so its value is copied into word before the
        // next yylex call. The end token adds nothing, which is why an empty text gives an empty
        // line.
        for (int token; (token = yylex()) != kTokenEnd;) {
            std::string word;
            switch (token) {
            // FormatNumber uses %g, so the listing shows the value and not the spelling: 007
            // prints as 7 and 1.5e3 as 1500. It keeps six significant digits.
            case NUMBER: word = "NUMBER:" + scripttest::FormatNumber(yylval.number); break;
            case STRING: word = "STRING:[" + std::string(yylval.text) + "]"; break;
            case NEWID: word = "NEWID:" + std::string(yylval.symbol->name); break;
            case BOOLVAR: word = "BOOLVAR:" + std::string(yylval.symbol->name); break;
            case NUMFUNC: word = "NUMFUNC:" + std::string(yylval.symbol->name); break;
            case STRFUNC: word = "STRFUNC:" + std::string(yylval.symbol->name); break;
            case BOOLFUNC: word = "BOOLFUNC:" + std::string(yylval.symbol->name); break;
            default: word = TokenName(token);
            }
            out += (out.empty() ? "" : " ") + word;
        }
    } catch (const DMCompileAbort&) {
        // Tokens read before the error stay in the line, so "x = _y;" gives "NEWID:x = error: ..."
        // with the message last.
        out += (out.empty() ? "" : " ") + std::string("error: ") + CompilerErrorText();
    }
    // Reached after a normal end and after a caught abort alike, so both paths release what was
    // initialised above.
    RELEASE_COMPILER_VARS();
    return out;
}

struct TokenCase {
    const char* text;
    const char* tokens;
};

class ScriptScanner : public testing::Test {
protected:
    // The row with Add, Join and IsBig expects function tokens, so the built-ins must be
    // registered before any scan.
    static void SetUpTestSuite() { scripttest::RegisterTestBuiltins(); }
};

TEST_F(ScriptScanner, CutsTextIntoTokens)
{
    // Rows such as "2.5e+" show the fallback: no digit follows the exponent, so the number ends at
    // 2.5 and e and + become tokens of their own. A // without a line end after it is two slashes.
    // The last literal is split because the hex escape would otherwise take in the b.
    const TokenCase cases[] = {
        {"", ""},
        {"  \t\r\n", ""},
        // identifiers, and keywords only as whole lower-case words
        {"x1 a_b sine iffy format", "NEWID:x1 NEWID:a_b NEWID:sine NEWID:iffy NEWID:format"},
        {"And IF Sin", "NEWID:And NEWID:IF NEWID:Sin"},
        {"sin cos tan ln exp sqrt and or xor if else not", "sin cos tan ln exp sqrt AND OR XOR if else NOT"},
        {"for min max register declare avg while str round floor ceiling abs",
         "for min max register declare avg while str round floor ceiling abs"},
        // a name seen twice is a boolean variable until its first assignment is reduced
        {"x x", "NEWID:x BOOLVAR:x"},
        {"Add Join IsBig", "NUMFUNC:Add STRFUNC:Join BOOLFUNC:IsBig"},
        // operators and their twins
        {"<= >= == != && || ! & and or not", "<= >= == != AND OR NOT & AND OR NOT"},
        {"% ( ) , : ; ? ^ { } + - & * / < = >", "% ( ) , : ; ? ^ { } + - & * / < = >"},
        {"a<=b", "NEWID:a <= NEWID:b"},
        {"!x", "NOT NEWID:x"},
        // numbers: the exponent only after a fraction, with a lower-case e
        {"12 0 007", "NUMBER:12 NUMBER:0 NUMBER:7"},
        {".5", "NUMBER:0.5"},
        {"1.5e3 1.5e+2 2.5e-1", "NUMBER:1500 NUMBER:150 NUMBER:0.25"},
        {"1.5E3", "NUMBER:1.5 NEWID:E3"},
        {"1e5", "NUMBER:1 NEWID:e5"},
        {"2.5e", "NUMBER:2.5 NEWID:e"},
        {"2.5e+", "NUMBER:2.5 NEWID:e +"},
        {"1-2", "NUMBER:1 - NUMBER:2"},
        // strings: either quote, no escapes, line ends and any byte inside
        {"\"a'b\" 'a\"b'", "STRING:[a'b] STRING:[a\"b]"},
        {"\"a\\b\"", "STRING:[a\\b]"},
        {"\"two\nlines\r\"", "STRING:[two\nlines\r]"},
        {"\"\" ''", "STRING:[] STRING:[]"},
        {"\"\x80#$@\x7F\"", "STRING:[\x80#$@\x7F]"},
        // comments
        {"/* x */ y", "NEWID:y"},
        {"a/* one /* two */b", "NEWID:a NEWID:b"},
        {"/* \x80 # ` \x01 */ x", "NEWID:x"},
        {"/**/x/***/", "NEWID:x"},
        {"// note\ny", "NEWID:y"},
        {"// classic\ry", "NEWID:y"},
        {"a // last line", "NEWID:a / / NEWID:last NEWID:line"},
        {"a/b", "NEWID:a / NEWID:b"},
        // the non-breaking space of Mac Roman is white space
        {"a\xCA" "b", "NEWID:a NEWID:b"},
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(Scan(c.text), c.tokens) << "text: " << c.text;
}

TEST_F(ScriptScanner, KeepsLiteralValues)
{
    EXPECT_EQ(Scan("0.1"), "NUMBER:0.1");
    INIT_COMPILER_VARS();
    // A doubled quote is no escape: 'it''s' is two strings, it and s. yytext keeps the quotes,
    // yylval.text drops them.
    gReaderPos = gReaderText = "3.25 'it''s'";
    yyrestart();
    ASSERT_EQ(yylex(), NUMBER);
    EXPECT_DOUBLE_EQ(yylval.number, 3.25);
    EXPECT_STREQ(yytext, "3.25");
    ASSERT_EQ(yylex(), STRING);
    EXPECT_STREQ(yylval.text, "it");
    EXPECT_STREQ(yytext, "'it'");
    ASSERT_EQ(yylex(), STRING);
    EXPECT_STREQ(yylval.text, "s");
    EXPECT_EQ(yylex(), kTokenEnd);
    RELEASE_COMPILER_VARS();
}

// Lexical errors end the compilation; the offset counts every character
// read, including those read past a token to find where it ends.
TEST_F(ScriptScanner, ReportsLexicalErrorsWithCharactersRead)
{
    // "x = 12.;" gives 8 because the semicolon is read to see whether a digit follows the point;
    // "x = _y;" gives 5, as '_' needs no look-ahead. An open quote is reported after the rest of
    // the text has been read, hence 9 for "x = 'abc;".
    const scripttest::ErrorCase cases[] = {
        {"a*/b", "unterminated c style comment '*/'", 3},
        {"x = 1; /* open", "unterminated c style comment '/*'", 14},
        {"/* a * ", "unterminated c style comment '/*'", 7},
        {"_x = 1;", "unknown character in text '_' (0x5F,  95)", 1},
        {"x = _y;", "unknown character in text '_' (0x5F,  95)", 5},
        {"x = 12.;", "unknown character in text '.' (0x2E,  46)", 8},
        {"x = .;", "unknown character in text '.' (0x2E,  46)", 6},
        {"x = \"abc;", "unknown character in text '\"' (0x22,  34)", 9},
        {"x = 'abc;", "unknown character in text ''' (0x27,  39)", 9},
        {"x = 1 | 2;", "unknown character in text '|' (0x7C,  124)", 8},
        {"x = 3 # 4;", "unknown character in text '#' (0x23,  35)", 7},
        {"x = \x80;", "unknown character in text '\x80' (0x80,  128)", 5},
        {"x = \xFF;", "unknown character in text '\xFF' (0xFF,  255)", 5},
        {"x = 1;\x01", "unknown character in text '\x01' (0x01,  1)", 7},
        {"x = [1];", "unknown character in text '[' (0x5B,  91)", 5},
        {"x = 1; ~", "unknown character in text '~' (0x7E,  126)", 8},
    };
    scripttest::ExpectErrors(cases);
}

TEST_F(ScriptScanner, ReadsOnlyThroughTheInputRoutine)
{
    const char text[] = "ab";
    gReaderPos = gReaderText = text;
    char c = 0;
    EXPECT_EQ(myyyinput(&c, 0), 0);
    EXPECT_EQ(myyyinput(&c, 1), 1);
    EXPECT_EQ(c, 'a');
    // Eight characters are requested but one is delivered, which is also all that c can hold.
    EXPECT_EQ(myyyinput(&c, 8), 1);
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(myyyinput(&c, 1), 0);     // never past the NUL
    // gReaderText is the pointer that moves and gReaderPos stays at the start, so the difference
    // is the number of characters read. The failed read at the NUL does not add to it.
    EXPECT_EQ(gReaderText - gReaderPos, 2);
}

}  // namespace
