/*
 * Tests BestTickTypeForSymbol, which rewrites a symbol in the caller's buffer and returns the tick
 * type to fetch it with. A parameterised table checks both results for symbols of many shapes,
 * with and without an asked type. A second test fills the buffer with a marker to see how far the
 * rewriting reaches, and a third links tickers into the global list by hand to see registered
 * types win when none is asked.
 */
#include "engine/SymbolNormalisation.h"

#include "foundation/Globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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
    // Zero filling and copying at most 15 characters keep the buffer terminated. The longest
    // symbol here has 12 characters, so a two-character suffix would still fit.
    char symbol[16] = {};
    std::strncpy(symbol, c.symbol, sizeof symbol - 1);
    EXPECT_EQ(BestTickTypeForSymbol(symbol, c.askedType), c.type);
    EXPECT_STREQ(symbol, c.rewritten);
}

// The limit applies to the rewritten symbol: nine letters plus ".X" make 11 and pass, ten make 12
// and are refused. "ABCD_EFGHIJ" loses its underscore and has ten letters left, so the suffix
// again makes 12.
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
    // Ten bytes are nine letters and the terminator. The suffix and the new terminator then end at
    // index 11, so the markers from 12 on must survive.
    std::memcpy(buffer, "ABCDEFGHI", 10);
    EXPECT_EQ(BestTickTypeForSymbol(buffer, 2), 2);
    // The appended null makes the expected string 12 long, so the terminator is compared as well.
    EXPECT_EQ(std::string(buffer, 12), std::string("ABCDEFGHI.X") + '\0');
    EXPECT_EQ(std::string(buffer + 12, 4), "####");
    EXPECT_EQ(BestTickTypeForSymbol(nullptr, 0), kRefusedSymbolTickType);
}

// Registered tickers: IBM by the futures page, ^DJI by the CSV service.
TEST(NormalisationRegistry, RegisteredTickerGivesItsTypeWhenNoneIsAsked)
{
    ResetGlobals();
    auto ibm = std::make_unique<TickerRec>();
    auto dji = std::make_unique<TickerRec>();
    std::strcpy(ibm->symbol, "IBM");
    ibm->tickType = 4;
    std::strcpy(dji->symbol, "^DJI");
    dji->tickType = 2;
    TickerLLRec second{};
    second.ticker = dji.get();
    TickerLLRec first{};
    first.ticker = ibm.get();
    first.next = &second;
    g.tickerList = &first;

    struct Case {
        const char* symbol;
        short asked;
        const char* rewritten;
        short type;
    };
    // "DJI" gives 2 here and 3 in the table above, because the list holds "^DJI" with type 2.
    const Case cases[] = {
        {"IBM", 0, "IBM", 4},    {"IBM", 9, "IBM", 4}, {"IBM", 3, "IBM", 3},  // asked: kept
        {"DJI", 0, "^DJI", 2},   // found by its rewritten name
        {"IBMX", 0, "IBMX", 3},  // whole-symbol comparison
        {"IB", 0, "IB", 3},
    };
    for (const Case& c : cases) {
        char symbol[16] = {};
        std::strcpy(symbol, c.symbol);
        EXPECT_EQ(BestTickTypeForSymbol(symbol, c.asked), c.type) << c.symbol << " " << c.asked;
        EXPECT_STREQ(symbol, c.rewritten);
    }
    // The list nodes and tickers are locals of this test, so the global must let go of them before
    // they are destroyed.
    g.tickerList = nullptr;
}

}  // namespace
