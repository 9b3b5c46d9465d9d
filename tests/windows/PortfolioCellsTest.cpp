// Portfolio cells on a fake ring: the text, colour and emphasis of every
// column, the "N/A" cases, decimals, holdings and totals, the drawn columns,
// the time remaining and the row notification across windows.
#include "windows/PortfolioCells.h"

#include "tests/fixtures/folio/FakePortfolio.h"
#include "tests/fixtures/folio/PortfolioWindows.h"
#include "tests/support/TestDates.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "windows/PortfolioWindow.h"
#include "toolbox/Text.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/ListView.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace fakefolio;
using namespace toolbox;

namespace {

// The property of the after-hours change column, given as a number where the other columns use
// four-character literals. The table below expects its cell to show afterHoursChange, 0.25.
constexpr OSType kAHChange = 0x41485FB6;

// None stands for a look that carries no colour pointer at all, which the table expects of the
// drawn columns and of the empty holding cells.
enum Colour { None, Black, DarkGreen, DarkRed, Gray };

// Returns the address of the entry in g and not a copy, because the tests compare pointers: a cell
// passes only if its look points at that global colour, not at another one with equal components.
const RGBColor* ColourOf(Colour c)
{
    switch (c) {
    case Black: return &g.black;
    case DarkGreen: return &g.darkGreen;
    case DarkRed: return &g.darkRed;
    case Gray: return &g.gray;
    default: return nullptr;
    }
}

using testsupport::At;

// Gives each test its own fake folio and a known number of decimals. The folio is a member, so it
// is constructed before SetUp runs and before the globals are reset.
class Cells : public testing::Test {
protected:
    void SetUp() override
    {
        // The reset has to come first, since it would otherwise undo the preference set on the
        // next line.
        ResetGlobals();
        g.prefs.priceDecimals = 2;
    }

    // Asks for the look of one cell. The ticker supplies the ticks and the id picks the row, and
    // with it the holding, so two rows of one ticker can give different holding cells.
    TickerCellLook Look(TickerRec* ticker, UInt32 id, OSType property)
    {
        TickerCellLook look;
        GetTickerCellLook(&fFolio.tw, ticker, id, property, &look);
        return look;
    }

    FakePortfolio fFolio;
};

// ---- The cell table on one ring ------------------------------------------------

struct CellCase {
    OSType property;
    const char* text;
    // Compared by address through ColourOf; None expects a null pointer.
    Colour colour;
    bool emphasis;
    bool left;
};

// Cells derives from testing::Test already, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CellTable : public Cells, public testing::WithParamInterface<CellCase> {};

// Runs once per column, each time on a new fixture with the same three ticks, listed from oldest
// to newest. The expected colours compare the newest tick n with p, the one before it.
TEST_P(CellTable, TextColourAndEmphasisFollowTheNewestTickAgainstThePrevious)
{
    GenericTickRec p = Tick(48.0f, -2.0f);
    // These are the values n is measured against: the day low falls from 47 to 46.5 and is
    // emphasised, the day high stays at 49 and is plain black, and the average trade size falls
    // from 100 to 90 and turns red without emphasis.
    p.dayLow = 47.0f, p.dayHigh = 49.0f, p.aveTradeSize = 100;
    GenericTickRec n = Tick(48.5f, -1.5f);
    n.bid = 48.45f, n.ask = 48.55f, n.dayLow = 46.5f, n.dayHigh = 49.0f, n.volume = 1234567;
    n.time = At(2007, 3, 3, 9, 5, 0);
    n.lastTradeSize = 300, n.aveTradeSize = 90, n.numberOfTrades = 12;
    // The opening price needs its third decimal, so the expected 49.125 shows that this column
    // does not follow the preference of two.
    n.dayOpen = 49.125f, n.yearLow = 30.0f, n.yearHigh = 60.0f;
    std::strcpy(n.fullName, "Apple Inc");
    n.afterHoursChange = 0.25f, n.afterHoursPrice = 48.75f, n.dividend = 0.5f;
    TickerRec* ticker = fFolio.Ticker("AAPL", {Tick(47.0f), p, n});
    // The row is added without a holding, which is why the table expects 0.00 in the value columns
    // but empty text for the number of shares, the purchase price and the comment.
    const UInt32 id = fFolio.AddRow(ticker);

    const CellCase& c = GetParam();
    const TickerCellLook look = Look(ticker, id, c.property);
    EXPECT_STREQ(look.text, c.text);
    EXPECT_EQ(look.color, ColourOf(c.colour));
    EXPECT_EQ(bool(look.emphasis), c.emphasis);
    EXPECT_EQ(bool(look.alignLeft), c.left);
}

// The day change went from -2.00 up to -1.50 and is still expected in red, so that colour follows
// the sign of the change and not its move between ticks. Thousands in the volume are parted by
// spaces, and the profit percentage has no space before its sign while the day change and the
// yield have one.
INSTANTIATE_TEST_SUITE_P(
    EveryColumn, CellTable,
    testing::Values(CellCase{'Smbl', "AAPL", Black, false, true}, CellCase{'Bid ', "48.45", Black, false, false},
                    CellCase{'Pric', "48.50", DarkGreen, false, false}, CellCase{'Ask ', "48.55", Black, false, false},
                    // -1.50 on 48.50: 3 % of the 50.00 before, a fall shown without its sign.
                    CellCase{'D%Ch', "3.00 %", DarkRed, false, false},
                    CellCase{'DayC', "-1.50", DarkRed, false, false},
                    CellCase{'DayL', "46.50", DarkRed, true, false}, CellCase{'DayH', "49.00", Black, false, false},
                    CellCase{'Vol ', "1 234 567", Black, false, false},
                    CellCase{'Time', "3/3 9:05:00", Black, false, false},
                    CellCase{'LTSz', "300", Black, false, false}, CellCase{'ATSz', "90", DarkRed, false, false},
                    CellCase{'NTds', "12", Black, false, false}, CellCase{'DayO', "49.125", Black, false, false},
                    CellCase{'YLow', "30.000", Black, false, false}, CellCase{'YHgh', "60.000", Black, false, false},
                    CellCase{'Name', "Apple Inc", Black, false, true}, CellCase{'TBar', "", None, false, false},
                    CellCase{'TGrf', "", None, false, false}, CellCase{'PChg', "0.00", Black, false, false},
                    CellCase{'NChg', "0.00", Black, false, false}, CellCase{'PVal', "0.00", Black, false, false},
                    CellCase{'Cmnt', "", None, false, true}, CellCase{'NShs', "", None, false, false},
                    CellCase{'PPrc', "", None, false, false}, CellCase{'Prf%', "0.00%", Black, false, false},
                    CellCase{kAHChange, "0.25", DarkGreen, false, false},
                    CellCase{'AH_$', "48.75", Black, false, false}, CellCase{'Divd', "0.50", Black, false, false},
                    // 0.50 / 48.50
                    CellCase{'DivY', "1.03 %", Black, false, false}));

// ---- Edge cases of single cells ---------------------------------------------------

TEST_F(Cells, TheFirstTickRisesFromNothing)
{
    // The ring holds a single tick, so its neighbour is empty and counts as zero: 20 against 0 is
    // a rise, and so is the day high of 21 against 0.
    GenericTickRec n = Tick(20.0f, 0.5f);
    n.dayHigh = 21.0f, n.dayLow = 19.0f;
    TickerRec* ticker = fFolio.Ticker("IBM", {n});
    const UInt32 id = fFolio.AddRow(ticker);
    EXPECT_EQ(Look(ticker, id, 'Pric').color, &g.darkGreen);
    const TickerCellLook high = Look(ticker, id, 'DayH');
    EXPECT_EQ(high.color, &g.darkGreen);
    EXPECT_TRUE(high.emphasis);
    // A low is emphasised when it falls. Here it goes from 0 to 19, which is no new low.
    EXPECT_FALSE(Look(ticker, id, 'DayL').emphasis);
}

// With an empty ring both the price and the change are zero. The day percentage is then 0 / (0 -
// 0), not a number, which fails every comparison and so ends as N/A, while the plain amounts are
// equal to their predecessors and stay black.
TEST_F(Cells, ATickerWithoutTicksShowsZerosInBlackAndNoDayPercent)
{
    TickerRec* ticker = fFolio.Ticker("NEW");
    const UInt32 id = fFolio.AddRow(ticker);
    EXPECT_STREQ(Look(ticker, id, 'D%Ch').text, "N/A");  // 0 / 0 is not <= 500
    for (OSType property : {'Pric', 'DayC', 'Bid ', 'DayH'}) {
        const TickerCellLook look = Look(ticker, id, property);
        EXPECT_STREQ(look.text, "0.00") << FourCCToString(property);
        EXPECT_EQ(look.color, &g.black) << FourCCToString(property);
        EXPECT_FALSE(look.emphasis);
    }
    EXPECT_STREQ(Look(ticker, id, 'Vol ').text, "0");
    // No dividend on no price reads as zero, although it is 0 / 0 as well. Only a real dividend
    // without a price is N/A, as the next test checks.
    EXPECT_STREQ(Look(ticker, id, 'DivY').text, "0.00 %");
}

// The day percentage is the change over the price before it, that is price minus change. It is
// shown up to and including 500 %; beyond that, or when the earlier price is zero, the cell says
// N/A.
TEST_F(Cells, NotAvailableCases)
{
    struct Case {
        const char* what;
        GenericTickRec tick;
        OSType property;
        const char* text;
    };
    GenericTickRec bigRise = Tick(60.0f, 50.0f);  // 500 % of 10: just shown
    // 51 on an earlier price of 60 - 51 = 9 is about 567 %, past the limit.
    GenericTickRec hugeRise = Tick(60.0f, 51.0f);
    GenericTickRec allChange = Tick(5.0f, 5.0f);  // nothing before the change
    // The earlier price is -5 + 5 = 0, so the quotient is minus infinity. That is below 500 as a
    // plain number, and the case checks that it does not pass the limit for this reason.
    GenericTickRec allFall = Tick(-5.0f, -5.0f);
    GenericTickRec placeholderHigh = Tick(10.0f);
    // A day high this large is not shown as a price; the cell gives N/A instead.
    placeholderHigh.dayHigh = 3000000.0f;
    GenericTickRec noPrice = Tick(0.0f);
    noPrice.dividend = 0.4f;
    GenericTickRec small = Tick(10.0f);
    // The largest volume that needs no separator between thousands.
    small.volume = 999;
    const Case cases[] = {
        {"a change of 500 %", bigRise, 'D%Ch', "500.00 %"},
        {"more than 500 %", hugeRise, 'D%Ch', "N/A"},
        {"a change from zero", allChange, 'D%Ch', "N/A"},
        {"a fall from zero", allFall, 'D%Ch', "N/A"},
        {"a placeholder day high", placeholderHigh, 'DayH', "N/A"},
        {"a dividend without a price", noPrice, 'DivY', "N/A"},
        {"a volume under a thousand", small, 'Vol ', "999"},
    };
    for (const Case& c : cases) {
        TickerRec* ticker = fFolio.Ticker("X", {c.tick});
        // Every case adds a further row to the same folio, and the id returned by AddRow picks out
        // the row just made.
        EXPECT_STREQ(Look(ticker, fFolio.AddRow(ticker), c.property).text, c.text) << c.what;
    }
}

// The text and the comparison are decided separately. The high goes from 11 to 3,000,000, which is
// a rise to a new high, so the cell is green and emphasised even though it reads N/A.
TEST_F(Cells, APlaceholderDayHighIsStillComparedForColourAndEmphasis)
{
    GenericTickRec p = Tick(10.0f);
    p.dayHigh = 11.0f;
    GenericTickRec n = Tick(10.0f);
    n.dayHigh = 3000000.0f;
    TickerRec* ticker = fFolio.Ticker("X", {p, n});
    const TickerCellLook look = Look(ticker, fFolio.AddRow(ticker), 'DayH');
    EXPECT_STREQ(look.text, "N/A");
    EXPECT_EQ(look.color, &g.darkGreen);
    EXPECT_TRUE(look.emphasis);
}

TEST_F(Cells, PriceDecimalsComeFromThePreferencesButDayOpenAlwaysHasThree)
{
    GenericTickRec n = Tick(48.5f);
    n.dayOpen = 48.0f;
    TickerRec* ticker = fFolio.Ticker("X", {n});
    const UInt32 id = fFolio.AddRow(ticker);
    // A setting of 0 gives four decimals, the same as 4, and not a price without decimals.
    const std::pair<SInt16, const char*> cases[] = {{2, "48.50"}, {3, "48.500"}, {4, "48.5000"}, {0, "48.5000"}};
    for (const auto& [decimals, text] : cases) {
        // The row is made once and the preference changed afterwards, so the decimals have to be
        // read whenever a look is asked for.
        g.prefs.priceDecimals = decimals;
        EXPECT_STREQ(Look(ticker, id, 'Pric').text, text) << decimals;
        EXPECT_STREQ(Look(ticker, id, 'DayO').text, "48.000") << decimals;
    }
}

// ---- Holdings ----------------------------------------------------------------------

TEST_F(Cells, AShortHoldingGainsWhenThePriceFalls)
{
    // 100 shares sold at 20 with the price now at 18: the gain is 100 x (20 - 18) = 200, which is
    // 10 % of the 2000 at the start. The price fell by 0.50 today, which earns a short holding 100
    // x 0.50 = 50.
    TickerRec* ticker = fFolio.Ticker("GE", {Tick(18.0f, -0.5f)});
    PortfolioEntry h = Holding(100, 20, false);
    // The comment field is a Pascal string, with its length in the first byte, so the text cannot
    // be copied in as a C string.
    CopyCStringToPString("hedge", h.comment);
    const UInt32 id = fFolio.AddRow(ticker, &h);
    // The holding stores a positive 100 together with a flag for long or short; the minus sign
    // appears only in the text.
    EXPECT_STREQ(Look(ticker, id, 'NShs').text, "-100.0");
    const TickerCellLook net = Look(ticker, id, 'NChg');
    EXPECT_STREQ(net.text, "200.00");
    EXPECT_EQ(net.color, &g.darkGreen);
    // A short holding shows 100 x 20 = 2000 here, not the 1800 that the shares cost at the newest
    // price.
    EXPECT_STREQ(Look(ticker, id, 'PVal').text, "2000.00");
    EXPECT_STREQ(Look(ticker, id, 'PChg').text, "50.00");
    EXPECT_STREQ(Look(ticker, id, 'Prf%').text, "10.00%");
    EXPECT_STREQ(Look(ticker, id, 'PPrc').text, "20.00");
    EXPECT_STREQ(Look(ticker, id, 'Cmnt').text, "hedge");
}

// 10 shares bought at 40 and now at 48.50 are worth 485, a gain of 85. The commission of 9.99 is
// left out of the cells and is deducted only in the totals of the tab, so the two do not add up
// exactly.
TEST_F(Cells, ALongHoldingIsValuedAtTheNewestPriceWithoutItsCommission)
{
    TickerRec* ticker = fFolio.Ticker("AAPL", {Tick(48.5f, -1.5f)});
    const PortfolioEntry h = Holding(10, 40, true, 9.99f);
    const UInt32 id = fFolio.AddRow(ticker, &h);
    EXPECT_STREQ(Look(ticker, id, 'NChg').text, "85.00");
    EXPECT_STREQ(Look(ticker, id, 'PVal').text, "485.00");
    const TickerCellLook day = Look(ticker, id, 'PChg');
    EXPECT_STREQ(day.text, "-15.00");
    EXPECT_EQ(day.color, &g.darkRed);
    EXPECT_STREQ(Look(ticker, id, 'NShs').text, "10.0");
}

// Five shares for nothing have gained 50 on a cost of 0, a percentage that does not exist. The N/A
// is black, as no rise or fall is claimed.
TEST_F(Cells, AHoldingBoughtAtNothingHasNoProfitPercentage)
{
    TickerRec* ticker = fFolio.Ticker("GIFT", {Tick(10.0f)});
    const PortfolioEntry gift = Holding(5, 0);
    const UInt32 id = fFolio.AddRow(ticker, &gift);
    const TickerCellLook look = Look(ticker, id, 'Prf%');
    EXPECT_STREQ(look.text, "N/A");
    EXPECT_EQ(look.color, &g.black);
    // Without shares the cost is zero too, but nothing was gained either, and that case reads
    // 0.00% instead of N/A.
    const PortfolioEntry none = Holding(0, 12);
    const UInt32 empty = fFolio.AddRow(ticker, &none);
    EXPECT_STREQ(Look(ticker, empty, 'Prf%').text, "0.00%");
}

// The commission lowers the net gain alone: 485 - 400 - 9.99 = 75.01 for the long holding and 2000
// - 1800 - 5 = 195 for the short one. The value, 2485, and the day change, 35, leave it out.
TEST_F(Cells, TabTotalsDeductTheCommission)
{
    TickerRec* apple = fFolio.Ticker("AAPL", {Tick(48.5f, -1.5f)});
    TickerRec* ge = fFolio.Ticker("GE", {Tick(18.0f, -0.5f)});
    const PortfolioEntry longHolding = Holding(10, 40, true, 9.99f);
    const PortfolioEntry shortHolding = Holding(100, 20, false, 5);
    fFolio.AddRow(apple, &longHolding);
    fFolio.AddRow(ge, &shortHolding);
    fFolio.AddRow(fFolio.Ticker("IBM", {Tick(90.0f, 1.0f)}));  // no holding: counts nothing

    // Starting at -1, which is none of the expected totals, shows up an output that was never
    // written.
    float value = -1, net = -1, day = -1;
    CalculatePortfolioValue(fFolio.List(), &value, &net, &day);
    EXPECT_NEAR(value, 485.0 + 2000.0, 1e-3);
    EXPECT_NEAR(net, (485.0 - 400.0 - 9.99) + (2000.0 - 1800.0 - 5.0), 1e-3);
    EXPECT_NEAR(day, -15.0 + 50.0, 1e-3);
}

// The caller keeps one colour per total and repaints it when the function returns true. Zero
// counts as a sign of its own, so 3 to 0 turns black and 0 to 5 turns green, while 3 to 5 reports
// no change.
TEST_F(Cells, TotalsChangeColourOnlyWhenTheirSignChanges)
{
    struct Case {
        float previous, current;
        const RGBColor* colour;  // null: stays
    };
    const Case cases[] = {
        {0, 5, &g.darkGreen}, {-3, 5, &g.darkGreen}, {0, -5, &g.darkRed}, {3, -5, &g.darkRed},
        {3, 0, &g.black},     {-3, 0, &g.black},     {3, 5, nullptr},      {-3, -5, nullptr},
        {0, 0, nullptr},
    };
    for (const Case& c : cases) {
        RGBColor colour{1, 2, 3};
        const Boolean changed = ColorizePortfolioValue(c.previous, c.current, &colour);
        EXPECT_EQ(bool(changed), c.colour != nullptr) << c.previous << " -> " << c.current;
        if (c.colour) {
            // The colour is copied into the caller's variable here, so its contents are compared
            // and not an address as for the cells.
            EXPECT_EQ(std::memcmp(&colour, c.colour, sizeof colour), 0) << c.previous << " -> " << c.current;
        }
    }
}

// Both functions take the earlier value first. They differ for equal values, which are black in
// the one and gray in the other; gray is also what the ticker bar expects for an unchanged price.
TEST_F(Cells, ColorizeTellsRiseFallAndEquality)
{
    EXPECT_EQ(Colorize(1, 2), &g.darkGreen);
    EXPECT_EQ(Colorize(2, 1), &g.darkRed);
    EXPECT_EQ(Colorize(2, 2), &g.black);
    EXPECT_EQ(Colorize2(2, 2), &g.gray);
}

// ---- Drawn columns ---------------------------------------------------------------------

TEST_F(Cells, TheTickerBarShowsOneBlockPerEarlierTick)
{
    // The sides are given as top, left, bottom, right, so the cell is 70 pixels wide and 15 high.
    const Rect cell{0, 0, 15, 70};
    TickerRec* three = fFolio.Ticker("X", {Tick(10), Tick(11), Tick(11)});
    const std::vector<CellBlock> blocks = TickerBarBlocks(three, cell);
    // Three ticks hold two moves, so there are two blocks. Each is six pixels wide with one pixel
    // between them, laid out from the right edge: 63 to 69, then 56 to 62.
    ASSERT_EQ(blocks.size(), 2u);
    // Newest move rightmost: 11 -> 11 unchanged, then 10 -> 11 up.
    EXPECT_EQ(blocks[0].rect, (Rect{1, 63, 15, 69}));
    EXPECT_EQ(blocks[0].color, &g.gray);
    EXPECT_EQ(blocks[1].rect, (Rect{1, 56, 15, 62}));
    EXPECT_EQ(blocks[1].color, &g.darkGreen);
    EXPECT_TRUE(TickerBarBlocks(fFolio.Ticker("NONE"), cell).empty());
}

// A price is placed by its share of the range between the low and the high. Equal prices make that
// range zero, so they need a way round the division, and the expected result is a line at half
// height.
TEST_F(Cells, ThePriceGraphScalesBetweenTheExtremesAndStaysFlatWithoutThem)
{
    const Rect cell{0, 0, 21, 30};  // ten points, three pixels apart
    TickerRec* rising = fFolio.Ticker("X", {Tick(10), Tick(20)});
    const PriceGraphShape shape = PriceGraphShapeFor(rising, cell);
    ASSERT_EQ(shape.line.size(), 2u);
    EXPECT_EQ(shape.line[0], (Point{30, 1}));   // newest, the high, at the top
    EXPECT_EQ(shape.line[1], (Point{27, 21}));  // the low at the bottom
    ASSERT_EQ(shape.bands.size(), 2u);
    // The first band belongs to the newest move, from 10 to 20, and a rise is pale green.
    EXPECT_EQ(shape.bands[0].color, &g.paleGreen);

    TickerRec* flat = fFolio.Ticker("Y", {Tick(10), Tick(10), Tick(10)});
    for (const Point& point : PriceGraphShapeFor(flat, cell).line)
        EXPECT_EQ(point.y, 11) << "all prices equal: a line across the middle";

    // The scale does not begin at the lowest price when all prices are above 20,000. With 20,000
    // at the bottom and 30,000 at the top, 25,000 lies about halfway up and not on the bottom edge
    // at 21.
    TickerRec* high = fFolio.Ticker("Z", {Tick(25000), Tick(30000)});
    const PriceGraphShape above = PriceGraphShapeFor(high, cell);
    ASSERT_EQ(above.line.size(), 2u);
    EXPECT_LT(above.line[1].y, 21) << "the low end stays at 20,000";
    for (const Point& point : above.line)
        EXPECT_TRUE(std::isfinite(point.y));
}

// ---- Time remaining ----------------------------------------------------------------------

TEST_F(Cells, TimeRemainingCountsToTheLastQuoteOrTheNextOpenAndIsNeverNegative)
{
    // Tuesday 6 March 2007.
    EXPECT_EQ(TimeRemainingText(At(2007, 3, 6, 15, 0, 0), true), "0:59");
    // While the market is open the count runs to 15:59, so 10:50 leaves 5 hours and 9 minutes.
    EXPECT_EQ(TimeRemainingText(At(2007, 3, 6, 10, 50, 0), true), "5:09");
    // This is 45 seconds past 15:59, where a plain subtraction would go below zero.
    EXPECT_EQ(TimeRemainingText(At(2007, 3, 6, 15, 59, 45), true), "0:00");
    // With the market closed the target is the opening at 9:30 of the same morning.
    EXPECT_EQ(TimeRemainingText(At(2007, 3, 6, 8, 0, 0), false), "1:30");
    EXPECT_EQ(TimeRemainingText(At(2007, 3, 6, 9, 25, 0), false), "0:05");
}

// ---- The row notification over real windows ---------------------------------------------

class Notification : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        ResetGlobals();
        g.mainNib = "Larkspire";
        g.prefs.priceDecimals = 2;
        // Cleared along with g, so that no test starts from the totals that the one before it has
        // shown.
        ResetPortfolioValueMemory();
    }
    void TearDown() override
    {
        for (WindowRef w : fWindows) {
            // The storage is found through its window, so it has to go before the window is
            // disposed of.
            RemoveWindowStorage(w);
            DisposeWindow(w);
        }
        ResetGlobals();
    }

    // A registered portfolio window whose value drawer is open.
    TickerWindowStruct* Window(FakePortfolio* folio)
    {
        WindowRef window = nullptr, drawer = nullptr;
        EXPECT_EQ(CreateNewWindow(WindowClass::Document, Rect{40, 40, 300, 400}, &window), noErr);
        EXPECT_EQ(CreateWindowFromNib("Larkspire", "TWPortfolioValueDrawer", &drawer), noErr);
        fWindows.push_back(window);
        fWindows.push_back(drawer);
        auto* tw = static_cast<TickerWindowStruct*>(NewWindowStorage(window, kTickerWindowType, sizeof(TickerWindowStruct)));
        if (folio)
            *tw = folio->tw;
        // These fields are set after the copy from the fake, which would overwrite them. The copy
        // also leaves the record with the document pointer of the fake, so two owners see one
        // document until a test clears it.
        tw->window = window;
        tw->valueDrawer = drawer;
        tw->valueDrawerOpen = 1;
        return tw;
    }

    // The text lives in the local buffer, and returning a std::string copies it before the buffer
    // goes away.
    static std::string Field(TickerWindowStruct* tw, int id)
    {
        char text[kControlCStringSize];
        return GetControlCString(tw->valueDrawer, 'STxt', id, text);
    }

    // Holds each window followed by its drawer, for TearDown to dispose of.
    std::vector<WindowRef> fWindows;
};

TEST_F(Notification, SkipsWindowsWithoutADocumentOrStillLoadingAndGoesOn)
{
    FakePortfolio first(2), loading;
    TickerRec* apple = first.Ticker("AAPL", {Tick(50.0f, 2.0f)});
    const PortfolioEntry h = Holding(10, 40);
    first.AddRow(apple, &h, 0);
    // The same holding in a second tab separates the total of the shown tab, 500, from that of the
    // whole document, 1000.
    first.AddRow(apple, &h, 1);
    loading.AddRow(apple, &h);

    // The registry is walked newest first: the oldest window comes last.
    TickerWindowStruct* shown = Window(&first);
    TickerWindowStruct* filling = Window(&loading);
    filling->flags |= kTickerWindowLoadingFlag;
    Window(nullptr);  // no document yet

    g.now = 1000;
    UpdateTickerListRow(apple, 0);
    EXPECT_EQ(Field(shown, 4), "500.00");   // this tab's value
    EXPECT_EQ(Field(shown, 9), "1000.00");  // both tabs
    // The day change of the tab: 10 shares x 2.00.
    EXPECT_EQ(Field(shown, 0), "20.00");
    EXPECT_EQ(Field(shown, 1), "4.17%");    // 20 / (500 - 20)
    // The net gain of the tab: 10 x (50 - 40).
    EXPECT_EQ(Field(shown, 2), "100.00");
    EXPECT_EQ(Field(filling, 4), "") << "a loading window is left alone";

    // Within 3 seconds of exchange time nothing is recomputed.
    apple->ticks[apple->newestTick].price = 60.0f;
    g.now = 1003;
    UpdateTickerListRow(apple, 0);
    EXPECT_EQ(Field(shown, 4), "500.00");
    // Four seconds after the last calculation the new price counts at last: 10 x 60 = 600.
    g.now = 1004;
    UpdateTickerListRow(apple, 0);
    EXPECT_EQ(Field(shown, 4), "600.00");

    // The fakes are locals of this test and are gone by the time TearDown removes the window
    // records, which must not still point at their documents.
    for (TickerWindowStruct* tw : {shown, filling})
        tw->document = nullptr;  // the fakes free their own
}

// Ten shares bought at 0 and worth 0 leave both percentages, that of the day and that of the
// profit, without a base to divide by.
TEST_F(Notification, DrawerPercentagesOfAZeroBaseAreNotAvailable)
{
    FakePortfolio folio;
    // A value of 0 with a day change of 0: 0 / 0.
    TickerRec* empty = folio.Ticker("NEW");
    const PortfolioEntry h = Holding(10, 0);
    folio.AddRow(empty, &h);
    TickerWindowStruct* tw = Window(&folio);
    UpdatePortfolioValueDrawer(tw);
    EXPECT_EQ(Field(tw, 1), "N/A");
    EXPECT_EQ(Field(tw, 3), "N/A");
    tw->document = nullptr;
}

TEST_F(Notification, TimeRemainingGoesIntoTheWindowAndNeedsARecord)
{
    WindowRef window = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Larkspire", "TWPortfolioValueDrawer", &window), noErr);
    fWindows.push_back(window);
    // A local record is enough here, since the task gets its window through the pointer it is
    // handed and not by looking the window up.
    TickerWindowStruct tw{};
    tw.window = window;
    g.marketOpen = 1;
    g.now = At(2007, 3, 6, 15, 0, 0);
    TimeRemainingTask(nullptr, &tw);
    char text[kControlCStringSize];
    EXPECT_STREQ(GetControlCString(window, 'STxt', 0, text), "0:59");
    TimeRemainingTask(nullptr, nullptr);  // nothing to do, nothing breaks
}

// ---- Cells drawn in a portfolio window ---------------------------------------------------

class DrawnCells : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    // The colour table first, as start-up fills it.
    struct Colours {
        // Members are constructed in the order they are declared, so this reset runs before the
        // window scope below is set up. SetUp would run only after both.
        Colours() { ResetGlobals(); }
    } fColours;
    fakefolio::PortfolioWindowScope fScope;
};

// Within one step of each 8-bit component.
bool Near(uint32_t pixel, uint32_t expected)
{
    // Only the low 24 bits are compared, one byte at a time; whatever the top byte holds is
    // ignored.
    for (int shift : {0, 8, 16})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 1)
            return false;
    return true;
}

TEST_F(DrawnCells, EmphasisTintsTheCellAndOddRowsAreLightBlue)
{
    WindowRef window = NewTickerWindow(nullptr, true);
    ASSERT_NE(window, nullptr);
    char first[16] = "AAA", second[16] = "BBB";
    TickerLLRec* a = RegisterAndAddQuoteToList(window, first, 3, 0, -1, nullptr);
    TickerLLRec* b = RegisterAndAddQuoteToList(window, second, 3, 0, -1, nullptr);
    ASSERT_TRUE(a && b);
    // A first tick: its day high rose from nothing.
    a->ticker->newestTick = 1;
    // Slot 0 of the ring stays empty, so the newest tick in slot 1 is compared with zeros and its
    // day high gets the emphasis tint.
    a->ticker->ticks[1].price = 20;
    a->ticker->ticks[1].dayHigh = 21;
    testsupport::PumpFor(20);

    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    BitmapContext bitmap(1400, 200);
    ASSERT_EQ(DrawListViewInto(tw->browser, bitmap), noErr);
    Rect high{}, volume{};
    ASSERT_EQ(GetListViewCellRect(tw->browser, a->uniqueID, 'DayH', &high), noErr);
    ASSERT_EQ(GetListViewCellRect(tw->browser, b->uniqueID, 'Vol ', &volume), noErr);
    // A point close to the left edge shows the bare background, because the text in this column is
    // aligned to the right.
    const uint32_t tint = bitmap.PixelAt(high.left + 4, high.top + 3);
    EXPECT_TRUE(Near(tint, 0xDEFFDE)) << std::hex << tint;
    const uint32_t blue = bitmap.PixelAt(volume.left + 4, volume.top + 3);
    EXPECT_TRUE(Near(blue, 0xDEF0FF)) << std::hex << blue;
}

}  // namespace

namespace {

// Checks first the box computed for the text and then the pixels drawn: the text may use the full
// width of the cell and must not lose a part of its first or last character.
TEST_F(DrawnCells, ATextIsFittedInTheWholeCellAndNothingOfItIsClipped)
{
    const Rect cell{10, 100, 25, 160};
    const Rect box = CellTextBox(cell);
    EXPECT_EQ(box.left, 100);
    EXPECT_EQ(box.right, 160);
    EXPECT_EQ(box.top, 10);
    // The box keeps the left, right and top of the cell and gives up one pixel at the bottom.
    EXPECT_EQ(box.bottom, 24);

    WindowRef window = NewTickerWindow(nullptr, true);
    ASSERT_NE(window, nullptr);
    char symbol[16] = "WIDE";
    TickerLLRec* row = RegisterAndAddQuoteToList(window, symbol, 3, 0, -1, nullptr);
    ASSERT_NE(row, nullptr);
    row->ticker->newestTick = 1;
    row->ticker->ticks[1].price = 1234.56f;
    // The tick before has the same price, so the cell is drawn as unchanged.
    row->ticker->ticks[0].price = 1234.56f;
    testsupport::PumpFor(20);
    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    BitmapContext bitmap(1400, 200);
    ASSERT_EQ(DrawListViewInto(tw->browser, bitmap), noErr);
    // The ink of a cell's text, column by column within its row.
    auto ink = [&](FourCC property, int* left, int* right) {
        Rect r{};
        ASSERT_EQ(GetListViewCellRect(tw->browser, row->uniqueID, property, &r), noErr);
        *left = 10000;
        *right = -1;
        // The background is sampled inside the cell itself, so the search for ink works whatever
        // colour its row has.
        const uint32_t background = bitmap.PixelAt(r.left + 1, r.top + 1);
        for (int x = r.left; x < r.right; ++x)
            for (int y = r.top + 1; y < r.bottom - 1; ++y)
                if (!Near(bitmap.PixelAt(x, y), background)) {
                    *left = std::min(*left, x);
                    *right = std::max(*right, x);
                }
    };
    int left = 0, right = 0;
    Rect price{};
    ASSERT_EQ(GetListViewCellRect(tw->browser, row->uniqueID, 'Pric', &price), noErr);
    ink('Pric', &left, &right);
    // The right end stays at -1 when no pixel differs from the background, so a blank cell stops
    // the test here, before its width is measured.
    ASSERT_GE(right, 0) << "the price is drawn";
    EXPECT_GE(right, price.right - 3) << "right-aligned to the cell's edge, not 3 pixels inside it";
    // Whole: as wide as the text itself (a clipped last digit would not be).
    const double width = toolbox::MeasureTextWidth("1234.56", {"", double(tw->document->fontSize), 0});
    // Ink can be slightly narrower than the measured advance of the text, hence the three pixels
    // of tolerance.
    EXPECT_NEAR(right - left + 1, width, 3.0);

    Rect symbolCell{};
    ASSERT_EQ(GetListViewCellRect(tw->browser, row->uniqueID, 'Smbl', &symbolCell), noErr);
    ink('Smbl', &left, &right);
    ASSERT_GE(right, 0);
    EXPECT_NEAR(right - left + 1, toolbox::MeasureTextWidth("WIDE", {"", double(tw->document->fontSize), 0}), 3.0)
        << "the first letter is not cut";
}

}  // namespace
