// The script machine: small scripts compiled, linked and run, their values
// read back through the built-in Keep; variables across runs; and every way
// a run ends early.
#include "script/RTLModule.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptMachine.h"
#include "script/ScriptOpcodes.h"
#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using scripttest::Compile;
using scripttest::Compiled;

OSStatus ScriptNumber(VarValue*, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct* context)
{
    r->number = context ? context->scriptNumber : -1;
    return noErr;
}

class ScriptMachine : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scripttest::RegisterTestBuiltins();
        dcallback("ScriptNumber", ScriptNumber, kNumericFunction, nullptr, 0, kDeclaredArgumentsOnly);
    }
    void SetUp() override { scripttest::gKept.clear(); }
};

// What Keep was given, joined by "|".
std::string Kept()
{
    std::string out;
    for (const std::string& s : scripttest::gKept)
        out += (out.empty() ? "" : "|") + s;
    scripttest::gKept.clear();
    return out;
}

// Compiles the text and runs it once; what Keep was given, or the error.
std::string RunOnce(const std::string& text, OSStatus* status = nullptr)
{
    Compiled c = Compile(text);
    if (c.status != 0)
        return "error: " + c.error;
    const OSStatus result = dmachine(c.block(), nullptr);
    if (status)
        *status = result;
    return Kept();
}

struct RunCase {
    const char* text;
    const char* kept;
};

TEST_F(ScriptMachine, RunsScripts)
{
    const RunCase cases[] = {
        // arithmetic, IEEE doubles throughout
        {"Keep(1 + 2 * 3, 7 - 2 - 1, 7 / 2, 2 ^ 3 ^ 2, -2 ^ 2, 2 ^ 0.5);", "7|4|3.5|64|4|1.41421"},
        {"Keep(-7 % 3, 7 % -3, 7.5 % 2);", "-1|1|1.5"},
        {"Keep(round(2.5), round(3.5), round(-2.5), round(2.4), floor(-1.5), ceiling(-1.5), abs(-3));",
         "2|4|-2|2|-2|-1|3"},
        {"Keep(sqrt(16), ln(1), exp(0), sin(0), cos(0), tan(0));", "4|0|1|0|1|0"},
        {"Keep(min(3, 1, 2), max(3, 1, 2), avg(1, 2), avg(5), min(-1));", "1|3|1.5|5|-1"},
        {"Keep(1 / 0, -1 / 0, ln(0), 0 / 0 == 0 / 0, sqrt(-1) != sqrt(-1));", "inf|-inf|-inf|false|true"},
        // comparisons; texts byte by byte, unsigned
        {"Keep(1 < 2, 2 < 1, 2 >= 2, 2 <= 1, 1 == 1, 1 != 1, 3 > 2);", "true|false|true|false|true|false|true"},
        {"Keep('abc' < 'abd', 'B' < 'a', 'ab' < 'abc', 'abc' == 'abc', 'a' != 'a', 'b' >= 'a', 'a' <= 'a');",
         "true|true|true|true|false|true|true"},
        {"Keep('\x80' > 'a', 'b' > 'ab', '' < 'a');", "true|true|true"},
        // boolean logic, no short cut
        {"t = 1 < 2; f = 1 > 2; Keep(t and f, t or f, t xor t, t xor f, not f, t ? 1 : 2, f ? 1 : 2);",
         "false|true|false|true|true|1|2"},
        {"t = 1 < 2; f = 1 > 2; Keep(t ? t : f ? f : t);", "false"},   // (t ? t : f) ? f : t
        {"t = 1 < 2; Keep(t ? 'a' : t ? 'b' : 'c', t ? 1 : t ? 2 : 3);", "a|1"},
        {"n = 0; b = n > 1 and SetTo(&n, 5) > 0; Keep(b, n);", "false|5"},
        // texts
        {"s = 'ab'; t = s & 'cd'; s = s & t; Keep(s, t);", "ababcd|abcd"},
        {"Keep(str(1.5), str(-0.0004), str(2), str(1 / 0), str(1234567.891));",
         "1.500|-0.000|2.000|inf|1234567.891"},
        {"t = 1 < 2; Keep(t ? 'yes' : 'no', Join('a', 7, 'b'), Join('', 1, '') & Join('', 2, ''));", "yes|a7b|12"},
        {"s = 'x'; s = s; Keep(s & s & s);", "xxx"},
        // statements
        {"s = 0; for (i = 1; i <= 100; i = i + 1) s = s + i; Keep(s, i);", "5050|101"},
        {"n = 10; c = 0; while (n > 0) { n = n - 1; c = c + 2; } Keep(n, c);", "0|20"},
        {"s = ''; for (i = 0; i < 3; i = i + 1) s = s & str(i) & ','; Keep(s);", "0.000,1.000,2.000,"},
        {"if (1 > 2) x = 1; else if (2 > 1) x = 2; else x = 3; Keep(x);", "2"},
        {"for (i = 0, j = 10; i < j; i = i + 1, j = j - 1) ; Keep(i, j);", "5|5"},
        {"x = 1, y = 2, z = x + y; Keep(x, y, z);", "1|2|0"},  // the list runs last to first
        // built-ins: nesting, arguments in source order, names, addresses
        {"Keep(Add(Add(1, 2), Add(3, 4)), Three(1, 2, 3));", "10|123"},
        {"x = 0; SetTo(&x, 5); Keep(x, SetTo(&x, 6) + x);", "6|12"},
        {"Keep(Name(), Alias(1, 2), Any(), Any(1, 'a', 1 > 0));", "Name|Alias|0|3"},
        {"b = 1 > 0; s = 'q'; x = 2; Keep(&b, &s, &x);", "&true|&q|&2"},
        {"Keep(IsBig(101), IsBig(100));", "true|false"},
        {"Keep(ScriptNumber());", "-1"},
    };
    for (const RunCase& c : cases) {
        OSStatus status = -1;
        EXPECT_EQ(RunOnce(c.text, &status), c.kept) << c.text;
        EXPECT_EQ(status, noErr) << c.text;
    }
}

TEST_F(ScriptMachine, KeepsVariablesBetweenRuns)
{
    Compiled c = Compile("if (1 < 0) { n = 0; s = ''; b = 1 > 0; } Keep(n, s, b); n = n + 1; s = s & 'x'; b = not b;");
    ASSERT_EQ(c.status, 0) << c.error;
    for (int run = 0; run < 3; ++run)
        ASSERT_EQ(dmachine(c.block(), nullptr), noErr);
    // never assigned yet: 0, the empty text, false
    EXPECT_EQ(Kept(), "0||false|1|x|true|2|xx|false");
    // the list is evaluated from its end: b from the a of the run before
    Compiled order = Compile("a = 1, b = a + 1; Keep(a, b);");
    dmachine(order.block(), nullptr);
    dmachine(order.block(), nullptr);
    EXPECT_EQ(Kept(), "1|1|1|2");
}

TEST_F(ScriptMachine, HandsTheContextToBuiltins)
{
    Compiled c = Compile("Keep(ScriptNumber());");
    RTLModuleStruct context{};
    context.scriptNumber = 7;
    EXPECT_EQ(dmachine(c.block(), &context), noErr);
    EXPECT_EQ(Kept(), "7");
}

TEST_F(ScriptMachine, StopsWhereABuiltinFails)
{
    OSStatus status = 0;
    EXPECT_EQ(RunOnce("x = 1; Keep(x); Fail(5); Keep(2);", &status), "1");
    EXPECT_EQ(status, 5);
    // what was assigned before the failing call stays assigned
    Compiled c = Compile("if (1 < 0) n = 0; n = n + 1; Keep(n); Fail(-3);");
    EXPECT_EQ(dmachine(c.block(), nullptr), -3);
    EXPECT_EQ(dmachine(c.block(), nullptr), -3);
    EXPECT_EQ(Kept(), "1|2");
}

// Offset of the first instruction with this opcode.
int32_t Find(const Compiled& c, uint32_t opcode)
{
    int32_t pc = scripttest::FirstInstruction(c.block());
    while (scripttest::Opcode(c.block(), pc) != opcode)
        pc += 8;
    return pc;
}

void Patch(Compiled& c, int32_t at, uint32_t opcode)
{
    std::memcpy(c.block() + at, &opcode, 4);
}

TEST_F(ScriptMachine, EndsOnAnUnknownOpcode)
{
    for (uint32_t opcode : {0u, 59u, 1000u, 0xFFFFFFFFu}) {
        Compiled c = Compile("Keep(1); Keep(2);");
        Patch(c, Find(c, kPopStack), opcode);
        EXPECT_EQ(dmachine(c.block(), nullptr), kDMBadOpcodeErr) << opcode;
        EXPECT_EQ(Kept(), "1") << opcode;
    }
    Compiled nothing = Compile("Keep(1); ;");
    Patch(nothing, Find(nothing, kPopStack) + 8, kNoOperation);   // the empty statement's pop
    EXPECT_EQ(dmachine(nothing.block(), nullptr), noErr);
    EXPECT_EQ(dmachine(nullptr, nullptr), paramErr);
}

TEST_F(ScriptMachine, BoundsItsStack)
{
    // a statement needing more pending values than the stack holds
    auto nested = [](int depth) {
        std::string text = "Keep(";
        for (int i = 0; i < depth; ++i)
            text += "1 + (";
        text += "0" + std::string(size_t(depth), ')') + ");";
        return text;
    };
    OSStatus status = 0;
    EXPECT_EQ(RunOnce(nested(500), &status), "500");
    EXPECT_EQ(status, noErr);
    EXPECT_EQ(RunOnce(nested(600), &status), "");
    EXPECT_EQ(status, kDMStackOverflowErr);
    // an instruction that finds fewer values than it takes
    Compiled c = Compile("x = 1 + 2; Keep(x);");
    Patch(c, Find(c, kPushConstantNumber), kNoOperation);
    EXPECT_EQ(dmachine(c.block(), nullptr), kDMStackUnderflowErr);
    Compiled pop = Compile("x = 1;");
    const int32_t at = Find(pop, kPopStack);
    const int32_t count = 2;
    std::memcpy(pop.block() + at + 4, &count, 4);
    EXPECT_EQ(dmachine(pop.block(), nullptr), kDMStackUnderflowErr);
    // a loop whose every turn leaves the stack as it found it
    EXPECT_EQ(RunOnce("for (i = 0; i < 2000; i = i + 1, j = i) s = str(i); Keep(i, j, s);", &status),
              "2000|1999|1999.000");
    EXPECT_EQ(status, noErr);
}

TEST_F(ScriptMachine, EndsARunThatNeverFinishes)
{
    Compiled endless = Compile("n = 0; while (1 < 2) n = n + 1;");
    EXPECT_EQ(dmachine(endless.block(), nullptr, 10000), kDMBudgetExhaustedErr);
    EXPECT_EQ(dmachine(endless.block(), nullptr), kDMBudgetExhaustedErr);
    // a bounded loop fits a budget larger than its instructions
    Compiled loop = Compile("for (i = 0; i < 1000; i = i + 1) ; Keep(i);");
    int64_t executed = 0;
    EXPECT_EQ(dmachinecount(loop.block(), nullptr, &executed), noErr);
    EXPECT_EQ(dmachine(loop.block(), nullptr, executed), noErr);
    EXPECT_EQ(dmachine(loop.block(), nullptr, executed / 4), kDMBudgetExhaustedErr);
    EXPECT_EQ(Kept(), "1000|1000");
}

// Texts never grow past 1023 characters, however they are made.
TEST_F(ScriptMachine, CutsTextsToTheirBuffers)
{
    std::string longLiteral(2000, 'q');
    const std::string built = RunOnce("s = ''; for (i = 0; i < 200; i = i + 1) s = s & '0123456789'; Keep(s);");
    EXPECT_EQ(built.size(), 1023u);
    EXPECT_EQ(built.substr(0, 10), "0123456789");
    EXPECT_EQ(RunOnce("Keep('" + longLiteral + "');"), std::string(1023, 'q'));
    EXPECT_EQ(RunOnce("s = '" + longLiteral + "' & 'tail'; Keep(s);"), std::string(1023, 'q'));
    EXPECT_EQ(RunOnce("s = 'a'; Flood(&s); Keep(s, s & 'more');"),
              std::string(1023, 'x') + "|" + std::string(1023, 'x'));
    EXPECT_EQ(RunOnce("Keep(Long());"), std::string(1023, 'y'));
    EXPECT_EQ(RunOnce("Keep(str(1.0e300));").size(), 305u);
}

TEST_F(ScriptMachine, CountsInstructions)
{
    Compiled c = Compile("x = 1 + 2;");
    int64_t executed = 0;
    EXPECT_EQ(dmachinecount(c.block(), nullptr, &executed), noErr);
    // branch, 1, 2, +, assign, pop, end
    EXPECT_EQ(executed, 7);
}

}  // namespace
