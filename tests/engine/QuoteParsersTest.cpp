#include "engine/QuoteParsers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// ---- The readers -----------------------------------------------------------

struct PriceCase {
    const char* text;
    float expected;
};

TEST(ParsePrice, ReadsPricesWrittenForPeople)
{
    const PriceCase cases[] = {
        {"$1,234.56</td>", 1234.56f},          // dollar sign and thousands comma skipped
        {"-0.25&nbsp;", -0.25f},               // the entity ends it, the minus stays
        {"+1.50 (+2.3%)", 1.50f},              // blank after the decimals ends it
        {"37 (1.2%)", 37.0f},                  // a whole number ends at the parenthesis
        {"N/A", 0.0f},
        {"N/A<", 0.0f},
        {"1.2.3", 1.2f},                       // a second point ends the number
        {"12.5x7", 12.5f},
        {"<b>3", 0.0f},                        // nothing before the tag
        {"", 0.0f},
        {"-", 0.0f},
        {".", 0.0f},
        {"N", 0.0f},                           // too short for N/A; no digits either
        {"NA", 0.0f},
        {" 42.125", 42.125f},
        {"0.0004", 0.0004f},
    };
    for (const PriceCase& c : cases)
        EXPECT_FLOAT_EQ(ParsePrice(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_FLOAT_EQ(ParsePrice(nullptr), 0.0f);
}

TEST(ParsePrice, CutsAnOverlongRunAtItsBuffer)
{
    // 40 digits: only the first 19 are collected.
    const std::string digits(40, '9');
    EXPECT_FLOAT_EQ(ParsePrice(digits.c_str()), 9999999999999999999.0f);
    const std::string fraction = "1." + std::string(40, '5');
    EXPECT_NEAR(ParsePrice(fraction.c_str()), 1.5555555f, 1e-6);
}

TEST(ParseVolume, ReadsDigitsUpToTheEndOfTheValue)
{
    struct {
        const char* text;
        UInt32 expected;
    } const cases[] = {
        {"1,234,567", 1234567},
        {"1,234,567<td>89", 1234567},
        {"5000\r\n7", 5000},
        {"12\n3", 12},
        {"77=8", 77},
        {"9&nbsp;1", 9},
        {"31\",\"9", 31},
        {"N/A", 0},
        {"", 0},
        {"abc", 0},
        {"4294967295", 4294967295u},
        {"4294967296", UINT32_MAX},          // past 32 bits: held at the top
        {"99999999999999999999999999999", UINT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseVolume(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ParseVolume(nullptr), 0u);
}

TEST(ParseInteger, CountsTheDigitsItConsumed)
{
    struct {
        const char* text;
        long value;
        short count;
    } const cases[] = {
        {"03/15/2007", 3, 2},  // a month with a leading zero
        {"2007", 2007, 4},
        {"x12", 0, 0},
        {"", 0, 0},
        {"99999999999999999999999", LONG_MAX, 23},  // too long to hold: stepped over whole
    };
    for (const auto& c : cases) {
        long value = -1;
        EXPECT_EQ(ParseInteger(c.text, &value), c.count) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ParseMonthString, ComparesTheFirstThreeCharactersAsWritten)
{
    const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (short i = 0; i < 12; ++i)
        EXPECT_EQ(ParseMonthString(months[i]), i + 1);
    EXPECT_EQ(ParseMonthString("December 21"), 12);
    EXPECT_EQ(ParseMonthString("JAN"), 0);
    EXPECT_EQ(ParseMonthString("jan"), 0);
    EXPECT_EQ(ParseMonthString("Ja"), 0);
    EXPECT_EQ(ParseMonthString(""), 0);
    EXPECT_EQ(ParseMonthString(nullptr), 0);
}

TEST(PrettyName, LowerCasesLettersInsideWords)
{
    struct {
        const char* in;
        const char* out;
    } const cases[] = {
        {"INTEL CORP", "Intel Corp"},
        {"AT&T INC", "At&T Inc"},
        {"COCA-COLA CO", "Coca-Cola Co"},
        {"IBM", "Ibm"},
        {"a", "a"},
        {"", ""},
        {"3M CO", "3m Co"},
    };
    for (const auto& c : cases) {
        char name[64];
        std::strcpy(name, c.in);
        PrettyName(name);
        EXPECT_STREQ(name, c.out);
    }
    PrettyName(nullptr);
}

TEST(FreeRealTimeGetFractionalValue, ReadsSuperscriptOverSubscript)
{
    const PriceCase cases[] = {
        {"12-<SUP>3</SUP>/<SUB>8</SUB></NOBR>", -0.375f},
        {"12 <SUP>1</SUP>/<SUB>2</SUB></NOBR>", 0.5f},
        {"<SUP>5</SUP>/<SUB>16</SUB></NOBR>", 0.3125f},
        {"12</NOBR><SUP>3</SUP>/<SUB>8</SUB>", 0.0f},  // the end comes first
        {"<SUP>3</SUP>/</NOBR><SUB>8</SUB>", 0.0f},    // the denominator lies past the end
        {"<SUP>3</SUP></NOBR>", 0.0f},                 // no denominator
        {"<SUP>3</SUP>/<SUB>8</SUB>", 0.0f},           // no end at all
        {"<SUP>1</SUP>/<SUB>0</SUB></NOBR>", 0.0f},    // no division by zero
        {"plain 12.5", 0.0f},
    };
    for (const PriceCase& c : cases)
        EXPECT_FLOAT_EQ(FreeRealTimeGetFractionalValue(c.text), c.expected) << c.text;
    EXPECT_FLOAT_EQ(FreeRealTimeGetFractionalValue(nullptr), 0.0f);
}

}  // namespace
