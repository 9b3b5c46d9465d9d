// Paper trading: cash, positions, the valuation and its summary line, the
// graph marker, and the built-in's price and symbol rules, run through
// compiled scripts of a module that follows two symbols.
#include "ScriptTestSupport.h"

#include "engine/Modules.h"
#include "script/PaperTrading.h"
#include "script/RTLBuiltins.h"
#include "script/RulesWindow.h"
#include "script/ScriptMachine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gMarks;
// Turns a mark into one line, graph@time pricexshares text, so that a test can compare all of it
// at once: "3@100 10x100 ..." is 100 shares at 10 on graph 3.
void RecordMark(ModuleRec*, UInt32 graph, UInt32 time, float price, float shares, const char* text)
{
    gMarks.push_back(std::to_string(graph) + "@" + std::to_string(time) + " " + scripttest::FormatNumber(price) + "x" +
                     scripttest::FormatNumber(shares) + " " + text);
}

// A subscription whose newest bar has the price.
struct Followed {
    // The link keeps pointers to this ticker and to the bars' storage, and other links point to
    // the link itself. A Followed must therefore stay where it was built while a module uses it.
    std::unique_ptr<TickerRec> ticker = std::make_unique<TickerRec>();
    TickerLLRec link{};
    std::vector<GenericTickRec> bars = std::vector<GenericTickRec>(4);

    Followed(const char* symbol, float price)
    {
        std::snprintf(ticker->symbol, sizeof ticker->symbol, "%s", symbol);
        link.ticker = ticker.get();
        link.ticks.size = 4;
        // The ring has four places and its newest bar is at index 1. Tests move the market by
        // changing bars[1].price.
        link.ticks.head = 1;
        link.ticks.count = 1;
        link.ticks.ticks = bars.data();
        bars[1].price = price;
        std::snprintf(bars[1].symbol, sizeof bars[1].symbol, "%s", symbol);
    }
};

// Every trade goes through a compiled script, so argument handling is tested along with the
// bookkeeping. The module follows IBM at 10 and MSFT at 20 and starts with 25000 in cash.
class PaperTrading : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scripttest::RegisterTestBuiltins();
        InitializeRealTimeLanguage();
    }
    void SetUp() override
    {
        InstallScriptWindows();
        SetPlotTradeProc(RecordMark);
        gMarks.clear();
        module.cash = 25000.0f;
        // The list starts with one zeroed position that belongs to no symbol; traded symbols get
        // entries of their own. It comes from calloc because TearDown releases the whole list with
        // free.
        module.positions = static_cast<PositionRec*>(std::calloc(1, sizeof(PositionRec)));
        ibm.link.next = &msft.link;
        module.subscriptions = &ibm.link;
        context.module = &module;
    }
    void TearDown() override
    {
        for (PositionRec* p = module.positions; p;) {
            // The next pointer is read before the entry holding it is freed; the trades below are
            // released the same way.
            PositionRec* next = p->next;
            std::free(p);
            p = next;
        }
        for (TradeRec* t = module.trades; t;) {
            TradeRec* next = t->next;
            std::free(t);
            t = next;
        }
        SetPlotTradeProc(nullptr);
        ReleaseRTLLookups(&context);  // made for the longer symbol lists
    }
    // Runs a script once; its kept values are the built-ins' results.
    double Run(const std::string& source)
    {
        // The compiled script owns the block that dmachine runs, so it has to stay alive until the
        // call is over.
        scripttest::Compiled c = scripttest::Compile("Keep(" + source + ");");
        EXPECT_EQ(c.status, noErr) << c.error;
        scripttest::gKept.clear();
        EXPECT_EQ(dmachine(c.block(), &context), noErr);
        // -999 stands for a script that kept nothing; no test expects it as a result.
        return scripttest::gKept.empty() ? -999 : std::stod(scripttest::gKept[0]);
    }
    float SharesOf(TickerRec* ticker)
    {
        for (PositionRec* p = module.positions; p; p = p->next)
            if (p->ticker == ticker)
                return p->shares;
        // Tells a symbol without a position from one sold down to 0 shares, whose position stays
        // in the list.
        return -12345;
    }

    Followed ibm{"IBM", 10.0f};
    Followed msft{"MSFT", 20.0f};
    ModuleRec module{};
    RTLModuleStruct context{};
};

TEST_F(PaperTrading, ABuyThenASaleBack)
{
    EXPECT_EQ(Run("Trade('IBM', 100, 10, 100, 3)"), 100);
    // 100 shares at 10 take 1000 from the cash. The valuation adds them back at the newest bar, so
    // the portfolio stays at 25000.
    EXPECT_FLOAT_EQ(module.cash, 24000.0f);
    EXPECT_EQ(module.tradeCount, 1u);
    ASSERT_EQ(gMarks.size(), 1u);
    EXPECT_EQ(gMarks[0], "3@100 10x100 # Trades = 1 Total Shares 100 Cash = $24000.00 Potrfolio Value = $25000.00");
    // The newest bar has to move along with the sale price, as valuations use the bar and not the
    // price of the trade.
    ibm.bars[1].price = 11.0f;
    EXPECT_EQ(Run("Trade('IBM', 200, 11, -100, 3)"), -100);
    // Selling everything leaves the position in place with 0 shares.
    EXPECT_FLOAT_EQ(SharesOf(ibm.ticker.get()), 0.0f);
    EXPECT_FLOAT_EQ(module.cash, 25100.0f);
    EXPECT_EQ(module.tradeCount, 2u);
    EXPECT_EQ(gMarks.back(), "3@200 11x-100 # Trades = 2 Total Shares 0 Cash = $25100.00 Potrfolio Value = $25100.00");
    // The trades, newest first.
    ASSERT_TRUE(module.trades && module.trades->next);
    EXPECT_EQ(module.trades->time, 200u);
    EXPECT_FLOAT_EQ(module.trades->shares, -100.0f);
    EXPECT_EQ(module.trades->next->time, 100u);
    EXPECT_EQ(module.trades->next->next, nullptr);
}

TEST_F(PaperTrading, TheBuiltInsRules)
{
    // The cases share one module and must run in this order, since trades, cash and marks are
    // running totals. A refused trade returns 0 and leaves all three as they were.
    struct Case {
        const char* what;
        const char* call;
        double result;
        UInt32 trades;
        float cash;
        size_t marks;
    } const cases[] = {
        {"a price below 0 trades at the newest bar", "Trade('IBM', 1, -1, 10, 1)", 10, 1, 25000.0f - 100.0f, 1},
        {"a sale of a symbol never bought opens a short position", "Trade('MSFT', 2, 20, -5, 1)", -5, 2,
         24900.0f + 100.0f, 2},
        {"graph number 0 records but draws nothing", "Trade('IBM', 3, 10, 1)", 1, 3, 24990.0f, 2},
        {"a symbol the script does not follow", "Trade('AAPL', 4, 10, 50, 1)", 0, 3, 24990.0f, 2},
        {"symbols are compared exactly", "Trade('ibm', 5, 10, 50, 1)", 0, 3, 24990.0f, 2},
        {"a fifth argument that is no number is graph 0", "Trade('IBM', 6, 10, 1, 'seven')", 1, 4, 24980.0f, 2},
        {"buying beyond the cash is allowed", "Trade('MSFT', 7, 20, 2000, 1)", 2000, 5, 24980.0f - 40000.0f, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.call), c.result) << c.what;
        EXPECT_EQ(module.tradeCount, c.trades) << c.what;
        EXPECT_FLOAT_EQ(module.cash, c.cash) << c.what;
        EXPECT_EQ(gMarks.size(), c.marks) << c.what;
    }
    // The short position of -5 and the purchase of 2000 net to 1995; IBM adds up 10 + 1 + 1.
    EXPECT_FLOAT_EQ(SharesOf(msft.ticker.get()), 1995.0f);
    EXPECT_FLOAT_EQ(SharesOf(ibm.ticker.get()), 12.0f);
    // The valuation: cash plus every followed position at its newest bar.
    EXPECT_EQ(TradeSummary(&module), "# Trades = 5 Total Shares 2007 Cash = $-15020.00 Potrfolio Value = $25000.00");
}

TEST_F(PaperTrading, PositionsOfSymbolsNoLongerFollowedAddNothing)
{
    Run("Trade('MSFT', 1, 20, 10, 1)");
    Run("Trade('IBM', 1, 10, 10, 1)");
    // Only the link goes; the MSFT position stays in the module. Its 10 shares leave both the
    // share total and the value, while the trade count and the 200 paid for them remain.
    ibm.link.next = nullptr;  // MSFT is no longer followed
    EXPECT_EQ(TradeSummary(&module), "# Trades = 2 Total Shares 10 Cash = $24700.00 Potrfolio Value = $24800.00");
    // A link taken out of the module's list is not followed either.
    ibm.link.unlinked = true;
    EXPECT_EQ(TradeSummary(&module), "# Trades = 2 Total Shares 0 Cash = $24700.00 Potrfolio Value = $24700.00");
}

// A book of many symbols: each trade finds its own symbol's position
// (through the index), new positions join it, and the marks of graph 0
// are skipped while the valuation stays that of every followed position.
TEST_F(PaperTrading, ManySymbolsKeepOnePositionEach)
{
    // Held by pointer, because the links point at one another and a growing vector would otherwise
    // move them.
    std::vector<std::unique_ptr<Followed>> more;
    for (int i = 0; i < 40; ++i) {
        more.push_back(std::make_unique<Followed>(("T" + std::to_string(i)).c_str(), float(1 + i)));
        // Each new link goes in front of the one before, and T0 leads on to IBM, so the list runs
        // T39 down to T0, then IBM and MSFT.
        more.back()->link.next = i ? &more[size_t(i - 1)]->link : &ibm.link;
    }
    module.subscriptions = &more.back()->link;
    float cash = 25000, shares = 0, value = 0;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 40; ++i) {
            // The first and last rounds buy 10 + i shares, the middle one sells i % 3. T7 ends at
            // 17 - 1 + 17 = 33; for T39 the middle trade is 0 shares.
            const float traded = round == 1 ? -float(i % 3) : float(10 + i);
            const std::string symbol = "T" + std::to_string(i);
            // The graph argument is left out, which counts as graph 0 and draws no mark. The price
            // of -1 trades at the newest bar, 1 + i.
            EXPECT_EQ(Run("Trade('" + symbol + "', 1, -1, " + std::to_string(int(traded)) + ")"), traded) << symbol;
            cash -= traded * float(1 + i);
            shares += traded;
        }
    for (int i = 0; i < 40; ++i)
        value += SharesOf(more[size_t(i)]->ticker.get()) * float(1 + i);
    EXPECT_FLOAT_EQ(SharesOf(more[7]->ticker.get()), 2 * 17.0f - 1);
    EXPECT_FLOAT_EQ(SharesOf(more[39]->ticker.get()), 2 * 49.0f);
    EXPECT_FLOAT_EQ(SharesOf(ibm.ticker.get()), -12345) << "never traded";
    int positions = 0;
    for (PositionRec* p = module.positions; p; p = p->next)
        ++positions;
    EXPECT_EQ(positions, 41) << "the first, symbol-less one and one a symbol";
    EXPECT_TRUE(gMarks.empty()) << "graph 0 draws nothing";
    // Trades of 0 shares count as well: three rounds of forty symbols make 120.
    EXPECT_EQ(module.tradeCount, 120u);
    EXPECT_FLOAT_EQ(module.cash, cash);
    char summary[160];
    std::snprintf(summary, sizeof summary, "# Trades = 120 Total Shares %.0f Cash = $%.2f Potrfolio Value = $%.2f",
                  double(shares), double(cash), double(cash + value));
    // The totals kept by the loop must match the summary; IBM and MSFT are followed too but add
    // nothing, as they were never traded.
    EXPECT_EQ(TradeSummary(&module), summary);
    // One more through a graph: the mark carries the same summary.
    Run("Trade('T0', 2, -1, 1, 4)");
    ASSERT_EQ(gMarks.size(), 1u);
    EXPECT_NE(gMarks[0].find("# Trades = 121 "), std::string::npos) << gMarks[0];
}

}  // namespace
