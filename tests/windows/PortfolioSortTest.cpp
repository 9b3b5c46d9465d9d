// Portfolio sorting: the order of every column on a fixture with ties, and
// the strict weak ordering that the list's sort relies on.
#include "windows/PortfolioSort.h"

#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "tests/fixtures/folio/FakePortfolio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace fakefolio;

namespace {

constexpr OSType kAHChange = 0x41485FB6;

const OSType kEveryColumn[] = {'Smbl', 'Bid ', 'Pric', 'Ask ', 'D%Ch', 'DayC', 'DayL', 'DayH', 'Vol ', 'Time',
                               'LTSz', 'ATSz', 'NTds', 'DayO', 'YLow', 'YHgh', 'Name', 'TBar', 'TGrf', 'PChg',
                               'NChg', 'PVal', 'Cmnt', 'NShs', 'PPrc', 'Prf%', kAHChange, 'AH_$', 'Divd', 'DivY'};

GenericTickRec Quote(float price, float dayChange, UInt32 volume, float dividend, const char* name)
{
    GenericTickRec t = Tick(price, dayChange);
    t.volume = volume;
    t.dividend = dividend;
    t.bid = price - 0.1f;
    t.dayHigh = price + dayChange;
    std::strncpy(t.fullName, name, sizeof t.fullName - 1);
    return t;
}

PortfolioEntry Commented(float shares, float price, bool isLong, const char* comment)
{
    PortfolioEntry h = Holding(shares, price, isLong);
    CopyCStringToPString(comment, h.comment);
    return h;
}

// Five rows with ties in price, comment, zero values and a ticker without
// ticks, added in this order.
class Sorting : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        const PortfolioEntry apple = Commented(100, 80, true, "apple");
        const PortfolioEntry shortApple = Commented(200, 100, false, "Apple");
        const PortfolioEntry gift = Commented(50, 0, true, "Banana");
        Add("AAPL", Quote(90, -2, 5000, 0.9f, "Apple"), &apple);
        Add("^DJI", Quote(12000, 50, 0, 0, "Dow"), nullptr);
        Add("aapl", Quote(90, 0, 5000, 0, "apple"), &shortApple);
        Add("MSFT", Quote(30, 1, 70000, 0.6f, "Microsoft"), &gift);
        fIDs.push_back(fFolio.AddRow(fFolio.Ticker("ZERO")));
        fNames.push_back("ZERO");
    }

    void Add(const char* symbol, const GenericTickRec& tick, const PortfolioEntry* holding)
    {
        fIDs.push_back(fFolio.AddRow(fFolio.Ticker(symbol, {tick}), holding));
        fNames.push_back(symbol);
    }

    bool Less(UInt32 a, UInt32 b, OSType property) { return ComparePortfolioRows(&fFolio.tw, a, b, property); }

    // The symbols in increasing order; rows that tie keep the order they came in.
    std::string Sorted(OSType property)
    {
        std::vector<size_t> order{0, 1, 2, 3, 4};
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return Less(fIDs[a], fIDs[b], property); });
        std::string text;
        for (size_t i : order)
            text += (text.empty() ? "" : " ") + fNames[i];
        return text;
    }

    FakePortfolio fFolio;
    std::vector<UInt32> fIDs;
    std::vector<std::string> fNames;
};

struct OrderCase {
    OSType property;
    const char* order;
};

class ColumnOrder : public Sorting, public testing::WithParamInterface<OrderCase> {};

TEST_P(ColumnOrder, SortsByTheColumnsValue)
{
    EXPECT_EQ(Sorted(GetParam().property), GetParam().order) << FourCCToString(GetParam().property);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnOrder,
    testing::Values(
        // Byte order: capitals, then ^, then lower case.
        OrderCase{'Smbl', "AAPL MSFT ZERO ^DJI aapl"},
        OrderCase{'Name', "ZERO AAPL ^DJI MSFT aapl"},
        OrderCase{'Pric', "ZERO MSFT AAPL aapl ^DJI"},
        // Falls before rises, although the cell shows the size without its sign;
        // the ticker without ticks (0 / 0) counts as no change.
        OrderCase{'D%Ch', "AAPL aapl ZERO ^DJI MSFT"},
        OrderCase{'Vol ', "^DJI ZERO AAPL aapl MSFT"},
        // A short holding of 200 sorts after a long one of 100.
        OrderCase{'NShs', "^DJI ZERO MSFT AAPL aapl"},
        // apple and Apple are equal; Banana after both; no holding is an empty comment.
        OrderCase{'Cmnt', "^DJI ZERO AAPL aapl MSFT"},
        OrderCase{'PVal', "^DJI ZERO MSFT AAPL aapl"},
        OrderCase{'NChg', "^DJI ZERO AAPL MSFT aapl"},
        OrderCase{'PChg', "AAPL ^DJI aapl ZERO MSFT"},
        // A holding bought at 0 has an infinite percentage: last.
        OrderCase{'Prf%', "^DJI ZERO aapl AAPL MSFT"},
        OrderCase{'PPrc', "^DJI MSFT ZERO AAPL aapl"},
        OrderCase{'DivY', "^DJI aapl ZERO AAPL MSFT"},
        // The drawn columns have no order: the list keeps its own.
        OrderCase{'TBar', "AAPL ^DJI aapl MSFT ZERO"},
        OrderCase{'TGrf', "AAPL ^DJI aapl MSFT ZERO"}));

TEST_F(Sorting, EveryColumnIsAStrictWeakOrdering)
{
    for (OSType property : kEveryColumn) {
        const std::string column = FourCCToString(property);
        for (UInt32 a : fIDs) {
            EXPECT_FALSE(Less(a, a, property)) << column;
            for (UInt32 b : fIDs) {
                EXPECT_FALSE(Less(a, b, property) && Less(b, a, property)) << column;
                for (UInt32 c : fIDs) {
                    if (Less(a, b, property) && Less(b, c, property)) {
                        EXPECT_TRUE(Less(a, c, property)) << column;
                    }
                    const bool abEqual = !Less(a, b, property) && !Less(b, a, property);
                    const bool bcEqual = !Less(b, c, property) && !Less(c, b, property);
                    if (abEqual && bcEqual) {
                        EXPECT_TRUE(!Less(a, c, property) && !Less(c, a, property)) << column;
                    }
                }
            }
        }
    }
}

TEST_F(Sorting, RowsTheWindowDoesNotKnowSortAfterTheOthers)
{
    const UInt32 known = fIDs[0];
    for (UInt32 unknown : {UInt32(5), UInt32(999), UInt32(999999)}) {
        for (OSType property : {'Smbl', 'Pric', 'TBar'}) {
            EXPECT_TRUE(Less(known, unknown, property)) << unknown;
            EXPECT_FALSE(Less(unknown, known, property)) << unknown;
            EXPECT_FALSE(Less(unknown, unknown, property)) << unknown;
        }
    }
    EXPECT_FALSE(ComparePortfolioRows(nullptr, known, fIDs[1], 'Smbl'));
}

TEST(SortTexts, CommentsCompareWithoutCaseAndAccents)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"apple", "Apple", 0},  {"Apple", "Banana", -1}, {"banana", "Apple", 1}, {"", "a", -1},
        {"café", "CAFE", 0},    {"Ézé", "eze", 0},       {"élan", "email", -1}, {"apple pie", "apple", 1},
    };
    for (const Case& c : cases) {
        const int result = CompareTextsIgnoringCaseAndMarks(c.a, std::strlen(c.a), c.b, std::strlen(c.b));
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
    }
}

}  // namespace
