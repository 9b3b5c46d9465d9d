// The script grammar: what compiles, every syntax, type and call-check
// error with its message and offset, and precedence and grouping as they
// show in the instruction stream.
#include "script/ScriptCompiler.h"
#include "script/ScriptParser.h"
#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using scripttest::Compile;
using scripttest::ListingOf;

class ScriptParser : public testing::Test {
protected:
    static void SetUpTestSuite() { scripttest::RegisterTestBuiltins(); }
};

TEST_F(ScriptParser, AcceptsTheLanguage)
{
    const char* const programs[] = {
        ";",
        "{ ; }",
        "x = 1;",
        "x = 1; x = x + 1;",
        "x = 1, y = x;",                    // the comma ends the first assignment before y is scanned
        "y = (x = 1) + x;",
        ", x = 1;",                         // an empty list may be followed by a comma
        "register(\"AAPL\", \"60\");",
        "declare(\"NASDAQ\");",
        "a = 1; m = min(a); n = max(a, 2, 3) + avg(1);",
        "b = 1 > 2; c = b and not b or b xor b;",
        "s = \"a\" & 'b'; t = s > \"a\"; u = str(1) == s;",
        "if (1 > 0) x = 1;",
        "if (1 > 0) x = 1; else x = 2;",
        "if (1 > 0) if (2 > 0) x = 1; else x = 2;",
        "for (i = 0; i < 10; i = i + 1) ;",
        "for (; 1 < 2; ) { x = 1; }",
        "while (1 < 0) { x = 1; y = 2; }",
        "x = 1; Keep(&x, x, x > 0, \"t\");",
        "Keep();",
        "s = Join(\"a\", 1, \"b\") & Join('', 2, '');",
        "b = IsBig(3) ? IsBig(4) : not IsBig(5);",
        "x = sin(1) + cos(2) + tan(3) + sqrt(4) + ln(5) + exp(6);",
        "x = round(1) + floor(2) + ceiling(3) + abs(-4);",
        "x = 1; x = -x ^ 2 % 3 / 4 * 5 - 6;",
        "b = 1 > 0 ? 1 < 2 : 2 < 3;",
        "x = 1 > 0 ? 1 : 2; s = 1 > 0 ? \"a\" : \"b\";",
        "x = 2 + (1 > 0 ? 3 : 4);",
        "t = 1 > 0; x = 2 + t ? 3 : 4;",      // 2 + (t ? 3 : 4)
        "b = 1 > 0 ? 1 > 2 : 1 > 3 ? 1 > 4 : 1 > 5;",
        "s = 1 > 0 ? \"a\" : 1 > 2 ? \"b\" : \"c\";",
        "x = 1 > 0 ? 1 : (1 > 2 ? 2 : 3);",
        "a = 1; b = 2; c = 3; a + b = c;",  // after a variable, = begins an assignment
        "x = \"a\" > \"b\" ? 1 : 2;",
        "b = 1 < 2 < 3 ? 4 : 5;",            // 1 < ((2 < 3) ? 4 : 5)
        "/* lead */ x = 1; // tail\n",
    };
    for (const char* program : programs) {
        const scripttest::Compiled result = Compile(program);
        EXPECT_EQ(result.status, 0) << program << ": " << result.error << " @" << result.offset;
    }
}

TEST_F(ScriptParser, ReportsTheFirstTokenThatCannotContinue)
{
    const scripttest::ErrorCase cases[] = {
        {"", "syntax error", 0},
        {"// only a comment\n", "syntax error", 18},
        {"/* only a comment */", "syntax error", 20},
        {"x = x + 1;", "syntax error", 7},                  // x is still boolean on the right
        {"x = 1; x = \"a\";", "syntax error", 15},           // a numeric variable takes no text
        {"s = \"a\"; s = 1;", "syntax error", 15},
        {"n = 1; if (n) ;", "syntax error", 13},            // a condition must be boolean
        {"a = 1 > 0; b = a; a == b;", "syntax error", 22},  // booleans are not compared
        {"x = 1 < 2 < 3;", "syntax error", 14},             // 1 < (2 < 3 ...) needs a conditional
        {"{ }", "syntax error", 3},
        {"register();", "syntax error", 10},
        {"register(1);", "syntax error", 11},
        {"register(\"a\")", "syntax error", 13},
        {"min();", "syntax error", 5},
        {"x = 1; min(&x);", "syntax error", 13},
        {"min(\"a\");", "syntax error", 8},
        {"for (;;) ;", "syntax error", 7},                  // the condition is needed
        {"for (i = 0; i < 1) ;", "syntax error", 18},
        {"while (1 < 2) ", "syntax error", 14},
        {"if (1 < 2) else ;", "syntax error", 16},
        {"x = 1", "syntax error", 5},
        {"x = 1 y = 2;", "syntax error", 8},
        {"x = (1;", "syntax error", 7},
        {"x = 1);", "syntax error", 6},
        {"y = z;", "syntax error", 6},                      // a new name must be assigned
        {"y = &z;", "syntax error", 6},
        {"x = 1; y = &x;", "syntax error", 13},             // an address is no operand
        {"x = 1; Keep(&x + 1);", "syntax error", 16},
        {"x = 1; Keep(& 1);", "syntax error", 16},
        {",, x = 1;", "syntax error", 2},
        {"x = 1;;}", "syntax error", 8},
        {"x = sin(\"a\");", "syntax error", 12},
        {"x = 1; x = str(1);", "syntax error", 18},         // str gives a text
        {"s = str(\"a\");", "syntax error", 12},
        {"b = not 1;", "syntax error", 10},
        {"x = -(1 > 0);", "syntax error", 13},
        {"x = 1 + \"a\";", "syntax error", 12},
        {"s = \"a\" + \"b\";", "syntax error", 9},
        {"b = 1 > 0; c = b + b;", "syntax error", 18},
        {"Add = 1;", "syntax error", 6},                    // a built-in is no variable
        {"x = Add;", "syntax error", 8},
        {"x = 1 ? 2 : 3;", "syntax error", 7},
        {"x = 1 > 0 ? 1 : \"a\";", "syntax error", 20},     // both branches of one type
        {"b = 1 > 0; b = 1;", "syntax error", 17},
        {"x = (1) = 2;", "syntax error", 10},
        {"else ;", "syntax error", 5},
        {"x = 1; }", "syntax error", 8},
    };
    scripttest::ExpectErrors(cases);
}

// Call checks run when the call is reduced, right after its ")".
TEST_F(ScriptParser, ChecksCallsOfBuiltins)
{
    std::string fiftyOne, fifty;
    for (int i = 0; i < 51; ++i)
        fiftyOne += i ? ",1" : "1";
    fifty = fiftyOne.substr(2);
    const std::string tooManyNumeric = "x = Any(" + fiftyOne + ");";
    const std::string tooManyString = "s = Name(" + fiftyOne + ");";
    const std::string fiftyArguments = "x = Any(" + fifty + ");";
    const scripttest::ErrorCase cases[] = {
        {"x = Three(1, 2);", "missing parameters (2 found, 3 expected)", 15},
        {"x = Three(1, 2, 3, 4);", "additional parameters not allowed (4 found, 3 expected)", 21},
        {"x = Three(1, \"a\", 3);", "wrong data type for parameter 2", 20},
        {"x = 1; x = Three(1, 2, &x);", "wrong data type for parameter 3", 26},
        {"x = Three();", "missing parameters (0 found, 3 expected)", 11},
        {"s = Join(\"a\", 1);", "missing parameters", 16},
        {"s = Join(\"a\", 1, \"b\", 2);", "additional parameters not allowed", 24},
        {"s = Join(1, 1, \"b\");", "wrong data type for parameter", 19},
        {"b = IsBig();", "missing parameters", 11},
        {"b = IsBig(1 > 0);", "wrong data type for parameter", 16},
        {tooManyNumeric, "too many parameters: 51", int32_t(tooManyNumeric.size() - 1)},
        {tooManyString, "too many parameters", int32_t(tooManyString.size() - 1)},
    };
    scripttest::ExpectErrors(cases);
    EXPECT_EQ(Compile(fiftyArguments).status, 0);
    EXPECT_EQ(Compile("x = Three(1, 2, 3) + Any(\"extra\", 1 > 0);").status, 0);
}

struct GroupingCase {
    const char* text;
    const char* listing;
};

// Precedence and grouping, read off the instructions (operands in order,
// then the operator): a table of small expressions.
TEST_F(ScriptParser, GroupsByPrecedence)
{
    const GroupingCase cases[] = {
        {"x = 2 + 3 * 4;", "2 3 4 * + =@0 pop:1 end"},
        {"x = (2 + 3) * 4;", "2 3 + 4 * =@0 pop:1 end"},
        {"x = 8 - 4 - 2;", "8 4 - 2 - =@0 pop:1 end"},
        {"x = 2 ^ 3 ^ 2;", "2 3 ^ 2 ^ =@0 pop:1 end"},
        {"x = -2 ^ 2;", "2 neg 2 ^ =@0 pop:1 end"},
        {"x = 2 ^ -2;", "2 2 neg ^ =@0 pop:1 end"},
        {"x = 6 / 3 * 2 % 5;", "6 3 / 2 * 5 % =@0 pop:1 end"},
        {"x = 1 + 2 * 3 ^ 4;", "1 2 3 4 ^ * + =@0 pop:1 end"},
        {"b = 1 + 2 > 3 * 4;", "1 2 + 3 4 * > =@0 pop:1 end"},
        {"b = 1 > 2 and 3 > 4 or 5 > 6;", "1 2 > 3 4 > and 5 6 > or =@0 pop:1 end"},
        {"b = 1 > 2 or 3 > 4 and 5 > 6;", "1 2 > 3 4 > 5 6 > and or =@0 pop:1 end"},
        {"b = 1 > 2 or 3 > 4 xor 5 > 6;", "1 2 > 3 4 > or 5 6 > xor =@0 pop:1 end"},
        {"b = not 1 > 2 and 3 > 4;", "1 2 > not 3 4 > and =@0 pop:1 end"},
        {"s = 'a' & 'b' & 'c';", "'a' 'b' & 'c' & =@0 pop:1 end"},
        {"b = 'a' & 'b' > 'c';", "'a' 'b' & 'c' s> =@0 pop:1 end"},
        {"x = min(1, 2, 3);", "3 2 1 min:3 =@0 pop:1 end"},
        {"x = 1 > 0 ? 2 : 3;", "1 0 > jf:3 2 j:2 3 =@0 pop:1 end"},
        {"x = 1 > 0 ? 2 : 3 + 4;", "1 0 > jf:3 2 j:4 3 4 + =@0 pop:1 end"},
        // an assignment to the right of an operator takes the rest: a + (b = c)
        {"a = 1; b = 2; c = a + b = 3;", "1 =@0 pop:1 2 =@1 pop:1 @0 3 =@1 + =@2 pop:1 end"},
        {"a = b = 1;", "1 =@0 =@1 pop:1 end"},
        // a boolean operand of an arithmetic operator extends to a conditional
        {"t = 1 > 0; x = 2 + t ? 3 : 4;", "1 0 > =@0 pop:1 2 @0 jf:3 3 j:2 4 + =@1 pop:1 end"},
        {"x = 2 + 1 > 0 ? 3 : 4;", "2 1 + 0 > jf:3 3 j:2 4 =@0 pop:1 end"},
        // a comparison is not reduced where nothing may follow its truth
        // value: the operator extends its right operand instead
        {"s = 'a'; b = s > 'a' == s ? 'x' : 'y';", "'a' =@0 pop:1 @0 'a' @0 s== jf:3 'x' j:2 'y' s> =@1 pop:1 end"},
        {"b = 1 > 2 == 3 ? 4 : 5;", "1 2 3 == jf:3 4 j:2 5 > =@0 pop:1 end"},
        {"b = 1 > 2 and 3 > 4;", "1 2 > 3 4 > and =@0 pop:1 end"},
        // lists are evaluated last to first
        {"a = 1, b = 2;", "2 =@0 1 =@1 pop:2 end"},
        {"x = Add(1, 2);", "2 1 res call:Add popr:2 =@0 pop:1 end"},
        {"s = Join('a', 1, 'b');", "'b' 1 'a' tmp call:Join popr:3 =@0 pop:1 end"},
    };
    for (const GroupingCase& c : cases)
        EXPECT_EQ(ListingOf(c.text), c.listing) << c.text;
}

// The boolean conditional groups to the left; text and number conditionals
// in an else branch nest to the right.
TEST_F(ScriptParser, GroupsConditionals)
{
    // (b1 ? b2 : b3) ? b4 : b5: the first test decides between b2 and b3
    EXPECT_EQ(ListingOf("t = 1 > 0; b = t ? t : t ? t : t;"),
              "1 0 > =@0 pop:1 @0 jf:3 @0 j:2 @0 jf:3 @0 j:2 @0 =@1 pop:1 end");
    EXPECT_EQ(ListingOf("t = 1 > 0; s = t ? 'a' : t ? 'b' : 'c';"),
              "1 0 > =@0 pop:1 @0 jf:3 'a' j:6 @0 jf:3 'b' j:2 'c' =@1 pop:1 end");
    EXPECT_EQ(ListingOf("t = 1 > 0; x = t ? 1 : t ? 2 : 3;"),
              "1 0 > =@0 pop:1 @0 jf:3 1 j:6 @0 jf:3 2 j:2 3 =@1 pop:1 end");
}

TEST_F(ScriptParser, CompoundAndDanglingElse)
{
    // the else belongs to the inner if
    EXPECT_EQ(ListingOf("if (1 > 0) if (2 > 0) x = 1; else x = 2;"),
              "1 0 > jf:12 2 0 > jf:5 1 =@0 pop:1 j:4 2 =@0 pop:1 end");
    EXPECT_EQ(ListingOf("{ x = 1; { y = 2; } }"), "1 =@0 pop:1 2 =@1 pop:1 end");
    EXPECT_EQ(ListingOf(";"), "pop:0 end");
}

TEST_F(ScriptParser, RefusesDeeperNestingThanItsStack)
{
    const std::string parentheses = "x = " + std::string(10001, '(') + "1" + std::string(10001, ')') + ";";
    const scripttest::Compiled deep = Compile(parentheses);
    EXPECT_EQ(deep.error, "yacc stack overflow");
    const std::string braces = std::string(10001, '{') + ";" + std::string(10001, '}');
    EXPECT_EQ(Compile(braces).error, "yacc stack overflow");
    // nesting the stack can hold compiles
    const std::string fine = "x = " + std::string(2000, '(') + "1" + std::string(2000, ')') + ";";
    EXPECT_EQ(Compile(fine).status, 0);
}

TEST_F(ScriptParser, RunsOutOfParseTreeSpace)
{
    std::string negations = "x = " + std::string(5000, '-') + "1;";
    const scripttest::Compiled result = Compile(negations);
    EXPECT_EQ(result.error, "out of parse tree space\n");
    std::string statements;
    for (int i = 0; i < 1000; ++i)
        statements += "x = 1;";     // a handful of nodes each
    EXPECT_EQ(Compile(statements).error, "out of parse tree space\n");
}

TEST_F(ScriptParser, DumpsTheTree)
{
    INIT_COMPILER_VARS();
    PTElement* one = MPTRE(kDMnumeric_constant, kTagNumber);
    one->value.number = 1;
    PTElement* text = MPTRE(kDMstring_value, kTagString);
    text->value.text = "hi";
    PTElement* list = MPTRE(kDMcons, kTagInner, MPTRE(kDMNumericExpression, kTagInner, one));
    PTElement* statement = MPTRE(kDMexpressionlist, kTagInner, list);
    char* dump = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&dump, &size);
    PRINTTREE(statement, out);
    PRINTTREE(text, out);
    std::fclose(out);
    EXPECT_STREQ(dump,
                 " kDMexpressionlist\n"
                 " [expressions = 1]\n"
                 " kDMexpressionlist->P1:\n"
                 "  kDMcons\n"
                 "  kDMcons->P1:\n"
                 "   kDMNumericExpression\n"
                 "   kDMNumericExpression->P1:\n"
                 "    kDMnumeric_constant\n"
                 "    NUM: 1.0000\n"
                 " kDMstring_value\n"
                 " STR: hi\n");
    std::free(dump);
    RELEASE_COMPILER_VARS();
    EXPECT_STREQ(treename(kDMStringExpression), "kDMStringExpression");
    EXPECT_STREQ(treename(67), "????");
    EXPECT_STREQ(treename(-1), "????");
}

}  // namespace
