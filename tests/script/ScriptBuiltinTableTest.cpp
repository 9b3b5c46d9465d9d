// Registering built-ins with dcallback: what it refuses, a later name
// hiding an earlier one, and a full symbol table. A suite of its own,
// because built-ins stay registered for the life of the process.
#include "script/ScriptCompiler.h"
#include "script/ScriptMachine.h"
#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One and Two differ in address and in the number they store through r, so a test can tell which
// routine a name is bound to.
OSStatus One(VarValue*, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    r->number = 1;
    return noErr;
}

OSStatus Two(VarValue*, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    r->number = 2;
    return noErr;
}

TEST(ScriptBuiltinTable, RefusesBadRegistrations)
{
    // number is a list that passes. many is zero-filled and one entry longer than the limit, so
    // the same array serves for the refused length and the longest accepted one.
    const DMValueType number[] = {kNumericValue};
    const DMValueType bad[] = {DMValueType(6)};
    const DMValueType many[kDMMaxDeclaredParams + 1] = {};
    // The refused calls spoil one argument at a time and keep the rest valid, so paramErr can be
    // traced to that argument.
    EXPECT_EQ(dcallback(nullptr, One, kNumericFunction, number, 1, kDeclaredArgumentsOnly), paramErr);
    EXPECT_EQ(dcallback("One", nullptr, kNumericFunction, number, 1, kDeclaredArgumentsOnly), paramErr);
    EXPECT_EQ(dcallback("One", One, kNumericVariable, number, 1, kDeclaredArgumentsOnly), paramErr);
    EXPECT_EQ(dcallback("One", One, DMSymbolKind(4), number, 1, kDeclaredArgumentsOnly), paramErr);
    EXPECT_EQ(dcallback("One", One, kNumericFunction, nullptr, 1, kDeclaredArgumentsOnly), paramErr);
    EXPECT_EQ(dcallback("One", One, kNumericFunction, number, -1, kDeclaredArgumentsOnly), paramErr);
    EXPECT_EQ(dcallback("One", One, kNumericFunction, bad, 1, kDeclaredArgumentsOnly), paramErr);
    EXPECT_EQ(dcallback("One", One, kNumericFunction, many, kDMMaxDeclaredParams + 1, kDeclaredArgumentsOnly),
              paramErr);
    EXPECT_EQ(dcallback("Many", One, kNumericFunction, many, kDMMaxDeclaredParams, kDeclaredArgumentsOnly), noErr);
    // nothing refused was entered
    EXPECT_EQ(scripttest::Compile("x = One();").error, "syntax error");
}

TEST(ScriptBuiltinTable, ALaterNameHidesAnEarlierOne)
{
    // A null type list is accepted with a count of 0; the test above has it refused with a count
    // of 1.
    ASSERT_EQ(dcallback("Pick", One, kNumericFunction, nullptr, 0, kDeclaredArgumentsOnly), noErr);
    ASSERT_EQ(dcallback("Pick", Two, kNumericFunction, nullptr, 0, kDeclaredArgumentsOnly), noErr);
    const scripttest::Compiled d = scripttest::Compile("x = Pick();");
    ASSERT_EQ(d.status, 0);
    RTLBuiltinProc routine;
    int32_t at = scripttest::FirstInstruction(d.block());
    // Instructions take 8 bytes. The walk has no end test and relies on the compiled text
    // containing a call.
    while (scripttest::Opcode(d.block(), at) != kCallProcedure)
        at += 8;
    // The operand counts from the instruction itself, and the routine's address is the first thing
    // in the call record.
    std::memcpy(&routine, d.block() + at + scripttest::Operand(d.block(), at), sizeof routine);
    EXPECT_EQ(routine, &Two);
}

TEST(ScriptBuiltinTable, FillsUp)
{
    // Static storage and the reserve keep the c_str() pointers valid after the test: a growing
    // vector would move the strings, and short ones may hold their characters inside.
    static std::vector<std::string> names;
    names.reserve(kDMSymbolTableSize);
    OSStatus status = noErr;
    while (status == noErr) {
        names.push_back("B" + std::to_string(names.size()));
        status = dcallback(names.back().c_str(), One, kNumericFunction, nullptr, 0, kDeclaredArgumentsOnly);
    }
    // The last name pushed is the refused one, so one fewer than names.size() was registered.
    EXPECT_EQ(status, memFullErr);
    EXPECT_LT(names.size(), size_t(kDMSymbolTableSize));
    // the built-ins still compile; a new name finds no room
    EXPECT_EQ(scripttest::Compile("B1(); B2();").status, 0);
    // B3 is already known, so x is the name that needs a new entry.
    EXPECT_EQ(scripttest::Compile("x = B3();").error, "out of symbol table space\n");
}

}  // namespace
