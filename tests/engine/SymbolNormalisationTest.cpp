#include "engine/SymbolNormalisation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Case {
    const char* symbol;
    short askedType;
    const char* rewritten;
    short type;
};

class Normalisation : public testing::TestWithParam<Case> {};

TEST_P(Normalisation, RewritesAndChooses)
{
    const Case& c = GetParam();
    char symbol[16] = {};
    std::strncpy(symbol, c.symbol, sizeof symbol - 1);
    EXPECT_EQ(BestTickTypeForSymbol(symbol, c.askedType), c.type);
    EXPECT_STREQ(symbol, c.rewritten);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Normalisation,
    testing::Values(
        // No type asked: chosen from the shape.
        Case{"DJI", 0, "^DJI", 3}, Case{"IXIC", 0, "^IXIC", 3}, Case{"SPX", 0, "^SPX", 3},
        Case{"IBM", 0, "IBM", 3}, Case{"FMAGX", 0, "FMAGX.X", 2}, Case{"EURUSD=X", 0, "EURUSD=X", 3},
        Case{"BRK.B", 0, "BRK.B", 3}, Case{"ABC+", 0, "ABC+", 6}, Case{"^GSPC", 0, "^GSPC", 3},
        Case{"QQQ_AB", 0, "QQQAB.X", 2}, Case{"DJIA", 0, "DJIA", 3}, Case{"", 0, "", 3},
        // 9 and 10 are chosen again.
        Case{"FMAGX", 9, "FMAGX.X", 2}, Case{"IBM", 10, "IBM", 3},
        // A type asked for is kept and the symbol adapted.
        Case{"QQQAB", 7, "QQQ_AB", 7}, Case{"QQQ_AB", 7, "QQQ_AB", 7}, Case{"ESH6", 4, "ESH06", 4},
        Case{"ESH06", 4, "ESH06", 4}, Case{"FMAGX", 2, "FMAGX.X", 2}, Case{"FMAGX.X", 2, "FMAGX.X", 2},
        Case{"DJI", 1, "^DJI", 1}, Case{"IBM", 12, "IBM", 12},
        // Never past 11 characters: refused and left as it was.
        Case{"ABCDEFGHIJ", 2, "ABCDEFGHIJ", kRefusedSymbolTickType},
        Case{"ABCDEFGHI", 2, "ABCDEFGHI.X", 2}, Case{"ABCDEFGHIJK", 7, "ABCDEFGHIJK", kRefusedSymbolTickType},
        Case{"ABCDEFGHIJ", 7, "ABCDEFGH_IJ", 7}, Case{"ABCDEFGHIJK", 4, "ABCDEFGHIJK", kRefusedSymbolTickType},
        Case{"ABCDEFGHIJ", 0, "ABCDEFGHIJ", kRefusedSymbolTickType},
        Case{"ABCD_EFGHIJ", 0, "ABCD_EFGHIJ", kRefusedSymbolTickType},
        Case{"ABCDEFGHIJKL", 3, "ABCDEFGHIJKL", kRefusedSymbolTickType}));

TEST(NormalisationBuffer, WritesNoMoreThanTheSymbolAndTwoCharacters)
{
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    std::memcpy(buffer, "ABCDEFGHI", 10);
    EXPECT_EQ(BestTickTypeForSymbol(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 12), std::string("ABCDEFGHI.X") + '\0');
    EXPECT_EQ(std::string(buffer + 12, 4), "####");
    EXPECT_EQ(BestTickTypeForSymbol(nullptr, 0), kRefusedSymbolTickType);
}

}  // namespace
