// The compiler and the linker: the layout of a code block, its declaration
// block and data items, the table limits, and the check every block passes.
#include "script/ScriptCompiler.h"
#include "script/ScriptLinker.h"
#include "script/ScriptOpcodes.h"
#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using scripttest::Compile;
using scripttest::Compiled;
using scripttest::Opcode;
using scripttest::Operand;

class ScriptCompiler : public testing::Test {
protected:
    static void SetUpTestSuite() { scripttest::RegisterTestBuiltins(); }
};

// Offsets of the data items the instructions with this opcode refer to.
std::vector<int32_t> DataOf(const Compiled& c, uint32_t opcode)
{
    std::vector<int32_t> items;
    for (int32_t pc = scripttest::FirstInstruction(c.block()); Opcode(c.block(), pc) != kEndProgram; pc += 8)
        if (Opcode(c.block(), pc) == opcode)
            items.push_back(pc + Operand(c.block(), pc));
    return items;
}

std::vector<std::string> Declarations(const unsigned char* block)
{
    std::vector<std::string> strings;
    for (const char* s = ddeclarations(block); *s; s += std::strlen(s) + 1)
        strings.push_back(s);
    return strings;
}

TEST_F(ScriptCompiler, LaysOutTheSmallestBlock)
{
    const Compiled c = Compile(";");
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.length, 32);
    EXPECT_EQ(Opcode(c.block(), 0), kBranchAlways);
    EXPECT_EQ(Operand(c.block(), 0), 16);
    const unsigned char zeros[8] = {};
    EXPECT_EQ(std::memcmp(c.block() + 8, zeros, 8), 0);
    EXPECT_EQ(Opcode(c.block(), 16), kPopStack);
    EXPECT_EQ(Operand(c.block(), 16), 0);
    EXPECT_EQ(Opcode(c.block(), 24), kEndProgram);
    EXPECT_TRUE(Declarations(c.block()).empty());
}

struct DeclarationCase {
    const char* text;
    std::vector<std::string> strings;
    int32_t firstInstruction;
};

TEST_F(ScriptCompiler, CollectsDeclarationsInSourceOrder)
{
    const DeclarationCase cases[] = {
        // 7 bytes with their NULs, then one zero byte: 8 + 8
        {"register(\"abc\", \"de\");", {"abc", "de"}, 16},
        // 8 bytes, then the terminating zero and seven more
        {"register(\"abc\", \"efg\");", {"abc", "efg"}, 24},
        {"declare(\"NASDAQ\"); x = 1; register(\"AMEX\");", {"NASDAQ", "AMEX"}, 24},
        // wherever they stand, even where they never run
        {"if (1 < 0) register(\"IBM\", \"60\"); else { declare(\"X\"); } for (;1<0;) register(\"Y\");",
         {"IBM", "60", "X", "Y"}, 24},
        {"while (1 < 0) { { register(\"deep\"); } }", {"deep"}, 16},
        // an empty string reads as the end of the list
        {"register(\"A\", \"\", \"B\");", {"A"}, 16},
    };
    for (const DeclarationCase& c : cases) {
        const Compiled result = Compile(c.text);
        ASSERT_EQ(result.status, 0) << c.text << ": " << result.error;
        EXPECT_EQ(Declarations(result.block()), c.strings) << c.text;
        EXPECT_EQ(scripttest::FirstInstruction(result.block()), c.firstInstruction) << c.text;
    }
    // declarations make no instructions
    EXPECT_EQ(scripttest::ListingOf("register(\"A\"); declare(\"B\");"), "end");
    const Compiled both = Compile("register(\"A\", \"\", \"B\");");
    EXPECT_EQ(std::memcmp(both.block() + 8, "A\0\0B\0\0\0\0", 8), 0);
}

TEST_F(ScriptCompiler, PlacesOneDataItemPerUse)
{
    // the same number twice: two 8-byte constants
    const Compiled numbers = Compile("x = 1 + 1;");
    const auto constants = DataOf(numbers, kPushConstantNumber);
    ASSERT_EQ(constants.size(), 2u);
    EXPECT_NE(constants[0], constants[1]);
    for (int32_t at : constants) {
        EXPECT_EQ(at % 8, 0);
        double v;
        std::memcpy(&v, numbers.block() + at, 8);
        EXPECT_EQ(v, 1.0);
    }
    // the same literal twice: two copies, each rounded up to 4 bytes
    const Compiled literals = Compile("s = 'abcd' & 'abcd';");
    const auto copies = DataOf(literals, kPushStringValue);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1] - copies[0], 8);
    EXPECT_STREQ(reinterpret_cast<const char*>(literals.block() + copies[1]), "abcd");
    // one variable, one storage item, whatever refers to it
    const Compiled variable = Compile("x = 1; x = x + 1; Keep(&x);");
    std::set<int32_t> storage;
    for (uint32_t op : {kAssignNumber, kPushNumber, kPushNumAddr})
        for (int32_t at : DataOf(variable, op))
            storage.insert(at);
    EXPECT_EQ(storage.size(), 1u);
    // a string variable's storage is a zero-filled 1024-byte buffer
    const Compiled text = Compile("s = 'a';");
    const int32_t buffer = DataOf(text, kAssignString).at(0);
    EXPECT_EQ(text.length - buffer, 1024);
    const std::vector<unsigned char> zeros(1024, 0);
    EXPECT_EQ(std::memcmp(text.block() + buffer, zeros.data(), 1024), 0);
}

TEST_F(ScriptCompiler, ReusesTemporaryTextsStatementByStatement)
{
    const Compiled c = Compile("s = str(1) & str(2); t = str(3) & str(4) & Join('', 5, ''); u = Long() & Long();");
    ASSERT_EQ(c.status, 0) << c.error;
    std::vector<int32_t> temps;
    for (int32_t pc = scripttest::FirstInstruction(c.block()); Opcode(c.block(), pc) != kEndProgram; pc += 8) {
        const uint32_t op = Opcode(c.block(), pc);
        if (op == kStringCat || op == kStringFromNumber || op == kPushStringLocalTemp)
            temps.push_back(pc + Operand(c.block(), pc));
    }
    // in code order: statement 1 str, str, &; statement 2 str, str, &, the
    // result of Join, &; statement 3 two results of Long and their &
    ASSERT_EQ(temps.size(), 3u + 5u + 3u);
    EXPECT_EQ(std::set<int32_t>(temps.begin(), temps.begin() + 3).size(), 3u);
    EXPECT_EQ(std::set<int32_t>(temps.begin() + 3, temps.begin() + 8).size(), 5u);
    // the next statement starts again with the first buffer
    EXPECT_EQ(temps[3], temps[0]);
    EXPECT_EQ(temps[8], temps[0]);
    // a string built-in called twice in one statement gets two result buffers
    EXPECT_NE(temps[8], temps[9]);
}

TEST_F(ScriptCompiler, WritesCallRecords)
{
    const Compiled c = Compile("x = 1; s = 'a'; y = Keep(&x, 2, s, 1 > 0);");
    ASSERT_EQ(c.status, 0) << c.error;
    const int32_t at = DataOf(c, kCallProcedure).at(0);
    EXPECT_EQ(at % 8, 0);
    const unsigned char* record = c.block() + at;
    RTLBuiltinProc routine;
    void* refcon;
    int32_t count;
    std::memcpy(&routine, record + kCallRoutineOffset, sizeof routine);
    std::memcpy(&refcon, record + kCallRefconOffset, sizeof refcon);
    std::memcpy(&count, record + kCallCountOffset, 4);
    EXPECT_EQ(routine, &scripttest::builtins::Keep);
    EXPECT_EQ(refcon, nullptr);
    ASSERT_EQ(count, 4);
    DMValueType types[4];
    std::memcpy(types, record + kCallTypesOffset, sizeof types);
    EXPECT_EQ(types[0], kNumericValuePointer);
    EXPECT_EQ(types[1], kNumericValue);
    EXPECT_EQ(types[2], kStringValue);
    EXPECT_EQ(types[3], kBooleanValue);
    EXPECT_STREQ(reinterpret_cast<const char*>(record + kCallTypesOffset + 16), "Keep");
}

TEST_F(ScriptCompiler, CompilesTheSameTextToTheSameBlock)
{
    const char* text = "register('AAPL', '60'); p = 1; if (p > 0) s = str(p) & 'x'; Keep(&p, s);";
    const Compiled first = Compile(text);
    const Compiled second = Compile(text);
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(first.length, second.length);
    EXPECT_EQ(std::memcmp(first.block(), second.block(), size_t(first.length)), 0);
    EXPECT_TRUE(VerifyCodeBlock(first.block(), first.length));
    // a later compilation does not know the names of an earlier one
    EXPECT_EQ(Compile("x = 1;").status, 0);
    EXPECT_EQ(Compile("y = x;").error, "syntax error");
}

TEST_F(ScriptCompiler, StopsAtItsTableLimits)
{
    // names, with one node each
    std::string names;
    for (int i = 0; i < 1100; ++i)
        names += "v" + std::to_string(i) + " = ";
    EXPECT_EQ(Compile(names + "1;").error, "out of symbol table space\n");
    // every statement takes a release record
    EXPECT_EQ(Compile(std::string(1100, ';')).error, "out of linker table space\n");
    // 300 numbers turned to text and joined: 599 temporary texts at once
    std::string joined = "s = str(0)";
    for (int i = 1; i < 300; ++i)
        joined += " & str(" + std::to_string(i) + ")";
    EXPECT_EQ(Compile(joined + ";").error, "out of temporary string space\n");
    EXPECT_EQ(Compile(joined.substr(0, joined.find("& str(250)")) + ";").status, 0);
    // the limits hold each compilation afresh
    EXPECT_EQ(Compile(names.substr(0, names.find("v900")) + "1;").status, 0);
}

// Names and literals come one node or more each, so the node pool runs out
// before the string table can; the table's own limit still holds.
TEST_F(ScriptCompiler, StopsAtTheStringTableLimit)
{
    INIT_COMPILER_VARS();
    std::string message;
    int made = 0;
    try {
        for (; made <= kDMStringTableSize; ++made)
            MKSTRING("text");
    } catch (const DMCompileAbort&) {
        message = CompilerErrorText();
    }
    RELEASE_COMPILER_VARS();
    EXPECT_EQ(made, kDMStringTableSize);
    EXPECT_EQ(message, "out of string table space\n");
}

TEST_F(ScriptCompiler, RecoversAfterEveryError)
{
    EXPECT_EQ(Compile("x = (1;").status, 1);
    EXPECT_EQ(Compile("x = 'open").status, 1);
    const Compiled good = Compile("x = 1;");
    EXPECT_EQ(good.status, 0);
    EXPECT_NE(good.block(), nullptr);
    unsigned char* code = reinterpret_cast<unsigned char*>(1);
    int32_t length = 7, offset = -1;
    char error[kDMErrorTextSize];
    EXPECT_EQ(dcompiler("x = ;", &code, &length, error, &offset), 1);
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(offset, 5);
    EXPECT_EQ(dcompiler(nullptr, &code, &length, error, &offset), paramErr);
}

TEST_F(ScriptCompiler, ListsABlock)
{
    const Compiled c = Compile("register('IBM'); x = 2.5; s = 'hi' & str(x); Keep(&x);");
    ASSERT_EQ(c.status, 0);
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ddecompiler(c.block(), out);
    std::fclose(out);
    const std::string listing = text;
    std::free(text);
    EXPECT_EQ(listing.rfind("0000: kBranchAlways\n  branch 16 to 0016\n0016: kPushConstantNumber\n", 0), 0u);
    EXPECT_NE(listing.find(" = 2.50\n"), std::string::npos);
    EXPECT_NE(listing.find(" = hi\n"), std::string::npos);
    EXPECT_NE(listing.find("  name = 'Keep'\n"), std::string::npos);
    EXPECT_NE(listing.find("  paramcount 1\n  paramlist[0] = kNumericValuePointer\n"), std::string::npos);
    EXPECT_NE(listing.find("  elements to pop = 1\n"), std::string::npos);
    EXPECT_EQ(listing.substr(listing.size() - 14), ": kEndProgram\n");
    EXPECT_STREQ(GetOpName(kCallProcedure), "kCallProcedure");
    EXPECT_STREQ(GetOpName(59), "????");
}

// Every block leaves the linker checked; a block damaged afterwards fails
// the same check.
TEST_F(ScriptCompiler, ChecksBlocks)
{
    const Compiled c = Compile("x = 1; s = 'a' & str(x); if (x > 0) Keep(&x, s);");
    ASSERT_EQ(c.status, 0);
    ASSERT_TRUE(VerifyCodeBlock(c.block(), c.length));
    EXPECT_FALSE(VerifyCodeBlock(c.block(), 8));
    EXPECT_FALSE(VerifyCodeBlock(nullptr, c.length));

    struct Damage {
        const char* what;
        uint32_t opcode;     // of the instruction to change
        int32_t field;       // 0 opcode, 4 operand
        int32_t value;
    };
    const Damage damages[] = {
        {"unknown opcode", kPushConstantNumber, 0, 99},
        {"non-opcode", kPushConstantNumber, 0, 0},
        {"constant past the end", kPushConstantNumber, 4, 1 << 20},
        {"constant inside the code", kPushConstantNumber, 4, -8},
        {"misaligned constant", kPushConstantNumber, 4, 4},
        {"branch out of the code", kBranchOnFalse, 4, 1 << 20},
        {"branch between instructions", kBranchOnFalse, 4, 12},
        {"branch before the code", kBranchOnFalse, 4, -(1 << 20)},
        {"buffer running past the end", kAssignString, 4, 1 << 16},
        {"call record past the end", kCallProcedure, 4, 1 << 20},
        {"negative pop", kPopStack, 4, -1},
    };
    for (const Damage& d : damages) {
        std::vector<unsigned char> copy(c.block(), c.block() + c.length);
        int32_t pc = scripttest::FirstInstruction(copy.data());
        while (Opcode(copy.data(), pc) != d.opcode)
            pc += 8;
        std::memcpy(copy.data() + pc + d.field, &d.value, 4);
        alignas(8) static unsigned char aligned[1 << 16];
        ASSERT_LE(copy.size(), sizeof aligned);
        std::memcpy(aligned, copy.data(), copy.size());
        EXPECT_FALSE(VerifyCodeBlock(aligned, int32_t(copy.size()))) << d.what;
    }
}

}  // namespace
