// The single-symbol quote page parsers on fixture pages: the fields read,
// the trade-time rules, every required marker missing, and cut pages.
#include "engine/DownloadQueue.h"
#include "engine/MarketClock.h"
#include "engine/QuotePageParsers.h"
#include "engine/QuoteRequests.h"
#include "foundation/DateTexts.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestDates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

using PageParser = short (*)(const char*, const char*, GenericTickRec*, ExtendedTickRec*);

using testsupport::At;

// The tick and extended quote with guard bytes after each, so a write past
// either shows.
struct Guarded {
    // Value-initialised, so a field the parser leaves alone reads zero. The index page test
    // depends on this when it expects a bid, an ask and a volume of 0.
    GenericTickRec tick{};
    // A byte array needs no alignment, so the guard starts directly behind the record. The first
    // byte written past the tick lands in it.
    unsigned char tickGuard[32];
    ExtendedTickRec extended{};
    unsigned char extendedGuard[32];
    // Fills both guards with a non-zero pattern. A string terminator written one byte too far is a
    // zero, so it changes the pattern and shows.
    Guarded()
    {
        std::memset(tickGuard, 0x5A, sizeof tickGuard);
        std::memset(extendedGuard, 0x5A, sizeof extendedGuard);
    }
    // True while both guards still hold their pattern. The tests ask this after refused pages as
    // well as after accepted ones, because a parser may have written fields before it gave up.
    bool Intact() const
    {
        // One index walks both guards, which works because they have the same length. If one is
        // resized, the other must follow or the loop needs splitting.
        for (size_t i = 0; i < sizeof tickGuard; ++i)
            if (tickGuard[i] != 0x5A || extendedGuard[i] != 0x5A)
                return false;
        return true;
    }
};

// Fixture for the page parsers. It holds both clocks at a moment the test chooses, because several
// parsers combine the time on the page with the clock to get a full trade time.
class QuotePageParsersTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // 16:00 is later than the trade times in the futures and stock fixtures (14:35:10 and 3:45
        // PM), so by default those trades belong to 5 March and are not moved back a day.
        SetClock(At(2007, 3, 5, 16, 0));
    }
    void TearDown() override
    {
        // Takes the test's clock out before the base class tears down, the reverse of the order in
        // SetUp.
        SetClockSource(nullptr);
        EngineTest::TearDown();
    }
    // The computer's clock and the exchange clock, in one zone.
    void SetClock(UInt32 t)
    {
        // Both clocks must move together. If g.now and the clock source disagreed, a trade time
        // could be judged against one moment and filled in from another.
        g.now = t;
        // The time is captured by value, so the source stays valid after this call returns and
        // gives the same second until the next SetClock.
        SetClockSource([t] { return t; });
    }
    // googletest builds a new fixture object for each test, so this starts zeroed with whole
    // guards. Tests that parse several pages make further Guarded objects, because values left by
    // one page could hide a field the next one failed to set.
    Guarded result;
};

// Reads the whole futures page with the default clock. The name check also fixes that the HTML
// entity for the ampersand is kept as written and not decoded.
TEST_F(QuotePageParsersTest, FuturesPageFields)
{
    const std::string page = Page("futures_quote.html");
    // A status of 0 means the page was taken. ASSERT ends the test here on any other status, as
    // the field checks below would then compare values that were never read.
    ASSERT_EQ(ParseFutureSourcePage(page.c_str(), "ESH07", &result.tick, &result.extended), 0);
    // The page gives 14:35:10 and the day comes from the clock: 14:35:10 is before 16:00, so it is
    // the same day.
    EXPECT_EQ(result.tick.time, At(2007, 3, 5, 14, 35, 10));
    // The cell reads 1,450.25, so this also checks that the thousands comma is skipped and does
    // not end the number at 1.
    EXPECT_FLOAT_EQ(result.tick.price, 1450.25f);
    EXPECT_FLOAT_EQ(result.tick.dayChange, -5.5f);
    EXPECT_FLOAT_EQ(result.tick.dayOpen, 1444.75f);
    EXPECT_FLOAT_EQ(result.tick.dayHigh, 1452.0f);
    EXPECT_FLOAT_EQ(result.tick.dayLow, 1440.5f);
    EXPECT_STREQ(result.tick.symbol, "ESH07");
    // The non-breaking space of the page is a blank in the name.
    EXPECT_STREQ(result.extended.fullName, "E-mini S&amp;P 500");
    EXPECT_TRUE(result.Intact());
}

// The page's time has no usable day of its own here, so the parser picks the latest day on which
// that time has already passed.
TEST_F(QuotePageParsersTest, FuturesTradeTimeLaterThanTheExchangeClockIsYesterday)
{
    // At 14:00 a trade at 14:35:10 would lie 35 minutes in the future, so the expected day becomes
    // 4 March with the time of day unchanged.
    SetClock(At(2007, 3, 5, 14, 0));
    const std::string page = Page("futures_quote.html");
    ASSERT_EQ(ParseFutureSourcePage(page.c_str(), "ESH07", &result.tick, &result.extended), 0);
    EXPECT_EQ(result.tick.time, At(2007, 3, 4, 14, 35, 10));
}

// Three rules for the name in the extended quote: a name already present is kept, a long one is
// cut to fit, and a page without a name gives the symbol instead.
TEST_F(QuotePageParsersTest, NameIsKeptOnceKnownAndCutTo63Characters)
{
    // A non-empty name counts as known. The parse must still succeed and fill the tick, but leave
    // this text alone.
    std::strcpy(result.extended.fullName, "Known");
    std::string page = Page("futures_quote.html");
    ASSERT_EQ(ParseFutureSourcePage(page.c_str(), "ESH07", &result.tick, &result.extended), 0);
    EXPECT_STREQ(result.extended.fullName, "Known");

    // Needs an empty name, since result now holds one and the parser would not replace it.
    Guarded fresh;
    // With 200 letters in place of six, the name is far longer than the field, so an unbounded
    // copy would run into the guard bytes.
    page = Replace(page, "E-mini", std::string(200, 'N'));
    ASSERT_EQ(ParseFutureSourcePage(page.c_str(), "ESH07", &fresh.tick, &fresh.extended), 0);
    // 63 characters and the terminator take 64 bytes.
    EXPECT_EQ(std::strlen(fresh.extended.fullName), 63u);
    EXPECT_TRUE(fresh.Intact());

    Guarded none;
    // Changes the words that lead to the name. The status stays 0, so this marker is optional,
    // unlike those in the missing-marker table further down.
    page = Replace(Page("futures_quote.html"), "View chart of ", "View graph of ");
    ASSERT_EQ(ParseFutureSourcePage(page.c_str(), "ESH07", &none.tick, &none.extended), 0);
    EXPECT_STREQ(none.extended.fullName, "ESH07");
}

TEST_F(QuotePageParsersTest, YahooDetailedPageFields)
{
    // The page shows 3:45PM without seconds. This clock lies inside that same minute, so the trade
    // time takes the clock's 40 seconds.
    SetClock(At(2007, 3, 5, 15, 45, 40));
    const std::string page = Page("yahoo_detailed.html");
    ASSERT_EQ(ParseYahooDetailedPage(page.c_str(), "IBM", &result.tick, &result.extended), 0);
    EXPECT_EQ(result.tick.time, At(2007, 3, 5, 15, 45, 40));
    EXPECT_FLOAT_EQ(result.tick.price, 92.5f);
    // The change agrees with the previous close of 93.25 that another test reads from this page:
    // 92.50 - 93.25 = -0.75.
    EXPECT_FLOAT_EQ(result.tick.dayChange, -0.75f);
    EXPECT_FLOAT_EQ(result.tick.dayOpen, 93.0f);
    EXPECT_FLOAT_EQ(result.tick.bid, 92.45f);
    EXPECT_FLOAT_EQ(result.tick.ask, 92.5f);  // N/A: the price
    EXPECT_FLOAT_EQ(result.tick.dayLow, 92.1f);
    EXPECT_FLOAT_EQ(result.tick.dayHigh, 93.4f);
    EXPECT_FLOAT_EQ(result.tick.yearLow, 72.73f);
    EXPECT_FLOAT_EQ(result.tick.yearHigh, 100.9f);
    EXPECT_EQ(result.tick.volume, 7345200u);
    EXPECT_STREQ(result.extended.fullName, "INTL BUSINESS MACH");
}

// A time without seconds is placed inside its minute as near to the clock as it can be, and a bare
// date becomes 16:00 on that day. The first rows also settle noon and midnight: 12:05 PM is hour
// 12 and 12:05 AM is hour 0.
TEST_F(QuotePageParsersTest, YahooTradeTimes)
{
    struct Row {
        const char* written;
        // Both clocks are set to this before the page is parsed. It decides which second of the
        // page's minute is expected.
        UInt32 clock;
        UInt32 expected;
    } rows[] = {
        {"12:05 PM ET", At(2007, 3, 5, 12, 5, 20), At(2007, 3, 5, 12, 5, 20)},
        {"12:05 AM ET", At(2007, 3, 5, 0, 5, 20), At(2007, 3, 5, 0, 5, 20)},
        {"1:30pm ET", At(2007, 3, 5, 13, 30, 40), At(2007, 3, 5, 13, 30, 40)},
        // Fetched two minutes after the page's minute: the minute's last second.
        {"3:45PM ET", At(2007, 3, 5, 15, 47, 40), At(2007, 3, 5, 15, 45, 59)},
        // Fetched before it: the minute's first second.
        {"3:45PM ET", At(2007, 3, 5, 15, 40, 0), At(2007, 3, 5, 15, 45, 0)},
        {"Mar 2", At(2007, 3, 5, 10, 0), At(2007, 3, 2, 16, 0)},
    };
    // The rows share one fixture and differ in the time text put into it, so a failure points at
    // the time rules and not at the rest of the page.
    for (const Row& row : rows) {
        SetClock(row.clock);
        const std::string page = Replace(Page("yahoo_detailed.html"), "3:45PM ET", row.written);
        Guarded r;
        // The written time is added to the message because the rows share this line. A refused
        // page ends the test at that row.
        ASSERT_EQ(ParseYahooDetailedPage(page.c_str(), "IBM", &r.tick, &r.extended), 0) << row.written;
        EXPECT_EQ(r.tick.time, row.expected) << row.written;
    }
}

// With the heading "Index Value:" the rows for bid, ask and volume may be absent. On an ordinary
// page, headed "Last Trade:", a missing "Bid:" or "Volume:" gives kPageYahooLabelErr, as the table
// of markers shows.
TEST_F(QuotePageParsersTest, YahooIndexPageHasNoBidAskOrVolume)
{
    std::string page = Replace(Page("yahoo_detailed.html"), "Last Trade:", "Index Value:");
    // These strings repeat the fixture's markup exactly. If the fixture changes its cells, they
    // must change too, or the rows are no longer the ones taken out.
    for (const char* row : {"<tr><td>Bid:</td><td class=\"yfnc\">92.45</td></tr>",
                            "<tr><td>Ask:</td><td class=\"yfnc\">N/A</td></tr>",
                            "<tr><td>Volume:</td><td class=\"yfnc\">7,345,200</td></tr>"})
        page = Replace(page, row, "");
    ASSERT_EQ(ParseYahooDetailedPage(page.c_str(), "IBM", &result.tick, &result.extended), 0);
    EXPECT_FLOAT_EQ(result.tick.price, 92.5f);
    // The record began at zero, so this shows that no neighbouring cell was read as a bid in place
    // of the missing row.
    EXPECT_EQ(result.tick.bid, 0.0f);
    EXPECT_EQ(result.tick.ask, 0.0f);
    EXPECT_EQ(result.tick.volume, 0u);
}

// When the open is N/A the parser falls back to the previous close, 93.25, and does not store 0 as
// the day's open.
TEST_F(QuotePageParsersTest, YahooOpenNotAvailableTakesThePreviousClose)
{
    const std::string page =
        Replace(Page("yahoo_detailed.html"), "<td>Open:</td><td class=\"yfnc\">93.00", "<td>Open:</td><td class=\"yfnc\">N/A");
    ASSERT_EQ(ParseYahooDetailedPage(page.c_str(), "IBM", &result.tick, &result.extended), 0);
    EXPECT_FLOAT_EQ(result.tick.dayOpen, 93.25f);
    // Written as price less previous close, which gives -0.75, to show that the change still fits
    // the open that was substituted.
    EXPECT_FLOAT_EQ(result.tick.dayChange, 92.5f - 93.25f);
}

// The page's 3:45 PM is taken as twenty minutes old, so the trade time comes out as 15:25. This
// page fills the name in the extended quote, while the stock page below fills the one in the tick.
TEST_F(QuotePageParsersTest, FreeRealTimeOptionPageFields)
{
    const std::string page = Page("frt_option_quote.html");
    ASSERT_EQ(ParseFreeRealTimeOptionPage(page.c_str(), "IBM_CR", &result.tick, &result.extended), 0);
    EXPECT_FLOAT_EQ(result.tick.price, 3.1f);
    EXPECT_FLOAT_EQ(result.tick.dayChange, -0.2f);
    EXPECT_FLOAT_EQ(result.tick.bid, 3.0f);
    EXPECT_FLOAT_EQ(result.tick.ask, 3.2f);
    EXPECT_EQ(result.tick.volume, 1200u);
    EXPECT_FLOAT_EQ(result.tick.dayOpen, 3.3f);
    EXPECT_FLOAT_EQ(result.tick.dayLow, 2.9f);
    EXPECT_FLOAT_EQ(result.tick.dayHigh, 3.4f);
    // The page is twenty minutes late.
    EXPECT_EQ(result.tick.time, At(2007, 3, 5, 15, 25));
    EXPECT_STREQ(result.extended.fullName, "IBM Mar 2007 90 Call");
}

// The stock page of the same service carries sizes, average volume and ratios, which go to the
// extended quote, while prices stay in the tick.
TEST_F(QuotePageParsersTest, FreeRealTimeStockPageFillsTheExtendedQuote)
{
    const std::string page = Page("frt_stock_quote.html");
    ASSERT_EQ(ParseFreeRealTimeStockPage(page.c_str(), "IBM", &result.tick, &result.extended), 0);
    // The name is expected in the tick here, not in the extended quote as with the other parsers.
    EXPECT_STREQ(result.tick.fullName, "Intl Business Machines");
    EXPECT_FLOAT_EQ(result.tick.price, 92.5f);
    EXPECT_FLOAT_EQ(result.tick.dayChange, -0.75f);
    EXPECT_FLOAT_EQ(result.tick.bid, 92.45f);
    EXPECT_FLOAT_EQ(result.tick.ask, 92.55f);
    EXPECT_EQ(result.extended.bidSize, 300u);
    EXPECT_EQ(result.extended.askSize, 500u);
    EXPECT_FLOAT_EQ(result.tick.dayOpen, 93.0f);
    EXPECT_FLOAT_EQ(result.tick.dayLow, 92.1f);
    EXPECT_FLOAT_EQ(result.tick.dayHigh, 93.4f);
    EXPECT_EQ(result.tick.volume, 7345200u);
    EXPECT_EQ(result.extended.averageVolume, 6100000u);
    EXPECT_FLOAT_EQ(result.tick.yearLow, 72.73f);
    EXPECT_FLOAT_EQ(result.tick.yearHigh, 100.9f);
    // The three volumes have different values, so a parser that stored them in the wrong fields
    // would fail. The order 3, 1, 2 follows the rising values 1000, 2000, 3000.
    EXPECT_EQ(result.extended.volume3, 1000u);
    EXPECT_EQ(result.extended.volume1, 2000u);
    EXPECT_EQ(result.extended.volume2, 3000u);
    EXPECT_FLOAT_EQ(result.extended.PE, 17.0f);
    // The cell that begins with 139.5 is stored as 139.5e6, so the field holds the scaled amount
    // and not the printed figure.
    EXPECT_FLOAT_EQ(result.extended.marketCap, 139.5e6f);
    EXPECT_EQ(result.tick.time, At(2007, 3, 5, 15, 25));
}

// Covers both page kinds of this service. The fast page prints seconds (3:45:12 pm), so its time
// is taken exactly and not filled from the clock; the fund page gives a date, which becomes 16:00.
TEST_F(QuotePageParsersTest, BigChartsPages)
{
    const std::string fast = Page("bigcharts_fast.html");
    ASSERT_EQ(ParseBigChartsFastPage(fast.c_str(), "IBM", &result.tick, &result.extended), 0);
    EXPECT_EQ(result.tick.time, At(2007, 3, 5, 15, 45, 12));
    EXPECT_FLOAT_EQ(result.tick.price, 92.5f);
    EXPECT_FLOAT_EQ(result.tick.dayChange, -1.25f);
    EXPECT_FLOAT_EQ(result.tick.dayOpen, 93.0f);
    EXPECT_FLOAT_EQ(result.tick.dayHigh, 93.4f);
    EXPECT_FLOAT_EQ(result.tick.dayLow, 92.1f);
    EXPECT_EQ(result.tick.volume, 7345200u);
    EXPECT_FLOAT_EQ(result.tick.yearLow, 72.73f);
    EXPECT_FLOAT_EQ(result.tick.yearHigh, 100.9f);
    EXPECT_STREQ(result.extended.fullName, "International Business Machines");

    // A second record keeps the stock's fields, above all its name, from being mistaken for values
    // read from the fund page.
    Guarded fund;
    const std::string nav = Page("bigcharts_fund.html");
    ASSERT_EQ(ParseBigChartsFundPage(nav.c_str(), "FMAGX", &fund.tick, &fund.extended), 0);
    EXPECT_EQ(fund.tick.time, At(2007, 3, 2, 16, 0));  // the second date is the fund's
    EXPECT_FLOAT_EQ(fund.tick.price, 88.21f);
    // The page writes the change as 0 and a superscript 1 over a subscript 8, so this checks the
    // fraction as well: 0 + 1/8 = 0.125.
    EXPECT_FLOAT_EQ(fund.tick.dayChange, 0.125f);
    // The day's open is derived from the other two values: 88.21 - 0.125 = 88.085.
    EXPECT_FLOAT_EQ(fund.tick.dayOpen, 88.21f - 0.125f);
    EXPECT_FLOAT_EQ(fund.tick.yearLow, 70.1f);
    EXPECT_FLOAT_EQ(fund.tick.yearHigh, 92.0f);
}

// A price as large as 2000000 is not believed, and the reader goes on to look for another "Last:".
// Which code comes back tells whether there was a second one.
TEST_F(QuotePageParsersTest, BigChartsRunawayPriceTwiceIsRefused)
{
    std::string page = Replace(Page("bigcharts_fast.html"), "<B>92.50</B>", "<B>2000000</B>");
    // The page has no further "Last:", so the second search fails and gives the code for a missing
    // first marker.
    ASSERT_EQ(ParseBigChartsFastPage(page.c_str(), "IBM", &result.tick, &result.extended), kPageFirstMarkerErr);
    // The page still holds the 2000000. The new row stands before "Change:", so the repeated
    // search finds it, and its 3000000 is too large as well, which gives the price code.
    page = Replace(page, "<tr><td>Change:", "<tr><td>Last:</td><td><B>3000000</B></td></tr><tr><td>Change:");
    EXPECT_EQ(ParseBigChartsFastPage(page.c_str(), "IBM", &result.tick, &result.extended), kPageBigChartsPriceErr);
}

// One way to break a page and the code it must give. An empty marker leaves the page whole, and
// then the symbol is what the page lacks.
struct MissingMarker {
    const char* file;
    PageParser parse;
    const char* symbol;
    const char* marker;
    // Usually close to the original, so that little else on the page changes. For example "3:45PM"
    // becomes "345PM", which loses just the colon.
    const char* replacement;
    short expected;
};

TEST_F(QuotePageParsersTest, EveryRequiredMarkerMissingGivesItsCode)
{
    // Some rows fix how exact a match must be: a lower-case "</table>" does not stand in for
    // "</TABLE>", and a "<th>" does not stand in for a "<td>". Different markers may share a code,
    // so the code names a stage of the parse and not always one marker.
    const MissingMarker rows[] = {
        {"futures_quote.html", ParseFutureSourcePage, "ZZZ99", "", "", kPageSymbolErr},
        {"futures_quote.html", ParseFutureSourcePage, "ESH07", "14:35:10", "1435", kPageTradeTimeErr},
        {"futures_quote.html", ParseFutureSourcePage, "ESH07", "<td>1,450.25", "<th>1,450.25", kPageFutureCellErr},
        {"futures_quote.html", ParseFutureSourcePage, "ESH07", "<td width=\"6\"><img src=\"arrow.gif\" width=\"6\">", "<td>", kPageFutureCellErr},
        {"futures_quote.html", ParseFutureSourcePage, "ESH07", "color=\"green\"", "class=\"green\"", kPageFutureCellErr},
        {"futures_quote.html", ParseFutureSourcePage, "ESH07", "<td nowrap=\"1\">1,440.50", "<td>1,440.50", kPageFutureCellErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "IBM)", "IBM]", kPageYahooHeadingErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "BRK.B", "", "", kPageYahooSymbolPartErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "Last Trade:", "Last Price:", kPageYahooPriceErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "<big><b>92.50", "<big>92.50", kPageYahooPriceErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "Trade Time", "Trade Hour", kPageYahooLabelErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "3:45PM", "345PM", kPageTradeTimeErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "Change:", "Move:", kPageYahooChangeErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "color:#cc0000", "colour:cc0000", kPageYahooLabelErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "Open:", "First:", kPageYahooLabelErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "Bid:", "Buy:", kPageYahooLabelErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "92.10 - 93.40", "92.10 to 93.40", kPageYahooLabelErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "52wk Range:", "Year Range:", kPageYahooLabelErr},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "Volume:", "Shares:", kPageYahooLabelErr},
        {"frt_option_quote.html", ParseFreeRealTimeOptionPage, "IBM_CR", "OPRA:", "OPRB:", kPageFirstMarkerErr},
        {"frt_option_quote.html", ParseFreeRealTimeOptionPage, "IBM_CR", "Exchange Quote", "Quote", kPageCellMarkerErr},
        {"frt_option_quote.html", ParseFreeRealTimeOptionPage, "IBM_CR", "</TABLE>", "</table>", kPageCellMarkerErr},
        {"frt_option_quote.html", ParseFreeRealTimeOptionPage, "IBM_CR", "3:45 PM", "345 PM", kPageTradeTimeErr},
        {"frt_stock_quote.html", ParseFreeRealTimeStockPage, "IBM", "Exchange Quote", "Quote", kPageFirstMarkerErr},
        {"frt_stock_quote.html", ParseFreeRealTimeStockPage, "IBM", "<font size=-1>139.5", "<font>139.5", kPageCellMarkerErr},
        {"bigcharts_fast.html", ParseBigChartsFastPage, "XYZ", "", "", kPageSymbolErr},
        {"bigcharts_fast.html", ParseBigChartsFastPage, "IBM", "Data as of", "Data from", kPageBigChartsTimeErr},
        {"bigcharts_fast.html", ParseBigChartsFastPage, "IBM", "Last:", "Final:", kPageFirstMarkerErr},
        {"bigcharts_fast.html", ParseBigChartsFastPage, "IBM", "Change:", "Move:", kPageCellMarkerErr},
        {"bigcharts_fast.html", ParseBigChartsFastPage, "IBM", "52 Wk Range:", "Year:", kPageCellMarkerErr},
        {"bigcharts_fund.html", ParseBigChartsFundPage, "XYZ", "", "", kPageSymbolErr},
        {"bigcharts_fund.html", ParseBigChartsFundPage, "FMAGX", "NAV", "Net", kPageFirstMarkerErr},
        {"bigcharts_fund.html", ParseBigChartsFundPage, "FMAGX", "<td><B><NOBR>0 <SUP>1</SUP>/<SUB>8</SUB></NOBR></B></td></tr>\n<tr><td>52 Wk Range:</td><td><B>70.10</B> - <B>92.00</B>", "", kPageFundChangeErr},
        {"bigcharts_fund.html", ParseBigChartsFundPage, "FMAGX", "52 Wk Range:", "Year:", kPageFundRangeErr},
    };
    for (const MissingMarker& row : rows) {
        std::string page = Page(row.file);
        // Skips the replacement for the rows that test a foreign symbol, whose marker is empty and
        // has no place in the page.
        if (row.marker[0])
            page = Replace(page, row.marker, row.replacement);
        Guarded r;
        // EXPECT lets the remaining rows run, so one changed code does not hide the results of the
        // others.
        EXPECT_EQ(row.parse(page.c_str(), row.symbol, &r.tick, &r.extended), row.expected)
            << row.file << " without " << row.marker;
        EXPECT_TRUE(r.Intact()) << row.file;
    }
}

// Trade times out of a clock's range (hours 0-23 once the afternoon mark is
// applied, minutes and seconds 0-59), in whatever digits they come: the page
// is unreadable, never a wrapped time.
TEST_F(QuotePageParsersTest, TradeTimesOutOfRangeAreUnreadable)
{
    // The bad values come from two sides. Small ones sit just past a limit, such as 13:45 PM,
    // which would be hour 25, and 3:60. Large ones, such as 2147483647, would overflow 32-bit
    // arithmetic if multiplied or added to before being checked.
    struct Row {
        const char* file;
        PageParser parse;
        const char* symbol;
        const char* clock;  // as the fixture writes it
        // A vector, because the rows have different numbers of bad times.
        std::vector<const char*> bad;
    } rows[] = {
        {"futures_quote.html", ParseFutureSourcePage, "ESH07", "14:35:10",
         {"2147483647:35:10", "14:2147483647:10", "14:35:2147483647", "24:35:10", "14:60:10", "14:35:60",
          "99999999999999999999:35:10"}},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "3:45PM",
         {"2147483647:45PM", "3:2147483647PM", "13:45PM", "24:45AM", "3:60PM"}},
        {"frt_option_quote.html", ParseFreeRealTimeOptionPage, "IBM_CR", "3:45 PM",
         {"2147483647:45 PM", "3:2147483647 PM", "13:45 PM", "24:45 AM", "3:60 PM"}},
        {"frt_stock_quote.html", ParseFreeRealTimeStockPage, "IBM", "3:45 PM",
         {"2147483647:45 PM", "3:2147483647 PM", "13:45 PM", "3:60 PM"}},
        {"bigcharts_fast.html", ParseBigChartsFastPage, "IBM", "3:45:12 pm",
         {"2147483647:45:12 pm", "3:2147483647:12 pm", "3:45:2147483647 pm", "13:45:12 pm", "3:45:60 pm"}},
    };
    for (const Row& row : rows) {
        const std::string page = Page(row.file);
        {
            // The unchanged page must parse first. After that, a refusal below can come from
            // nothing but the altered time.
            Guarded r;
            ASSERT_EQ(row.parse(page.c_str(), row.symbol, &r.tick, &r.extended), 0) << row.file;
        }
        for (const char* bad : row.bad) {
            Guarded r;
            // The changed page is a temporary string. It lives until the end of the whole
            // expression, so the pointer from c_str stays good during the parse.
            EXPECT_EQ(row.parse(Replace(page, row.clock, bad).c_str(), row.symbol, &r.tick, &r.extended),
                      kPageTradeTimeErr)
                << row.file << " at " << bad;
            EXPECT_TRUE(r.Intact());
        }
    }
}

// The smallest pages each reader reads to an hour past 32 bits of seconds.
TEST_F(QuotePageParsersTest, SmallestPagesWithHugeHoursAreUnreadable)
{
    // Unlike the test above, these are separate small fixtures with the huge hour already in them,
    // so nothing is replaced before the parse.
    struct Row {
        const char* fixture;
        PageParser parse;
        const char* symbol;
    } rows[] = {
        {"found/QuotePages/futures-huge-hour.html", ParseFutureSourcePage, "ESH07"},
        {"found/QuotePages/detailed-huge-hour.html", ParseYahooDetailedPage, "IBM"},
        {"found/QuotePages/frt-option-huge-hour.html", ParseFreeRealTimeOptionPage, "IBM_CR"},
        {"found/QuotePages/frt-stock-huge-hour.html", ParseFreeRealTimeStockPage, "IBM"},
        {"found/QuotePages/bigcharts-fast-huge-hour.html", ParseBigChartsFastPage, "IBM"},
    };
    for (const Row& row : rows) {
        const std::string page = testsupport::ReadFixture(row.fixture);
        Guarded r;
        EXPECT_EQ(row.parse(page.c_str(), row.symbol, &r.tick, &r.extended), kPageTradeTimeErr) << row.fixture;
        EXPECT_TRUE(r.Intact());
    }
}

// A page for the cutting test, with the last piece of text its parser cannot do without.
struct CutPage {
    const char* file;
    PageParser parse;
    const char* symbol;
    const char* lastMarker;  // a page cut before it cannot parse
};

// Every prefix of every page: the parsers stay inside the page and the
// record, and a page cut before its last marker is never taken.
TEST_F(QuotePageParsersTest, CutPagesAreNeverTaken)
{
    const CutPage rows[] = {
        {"futures_quote.html", ParseFutureSourcePage, "ESH07", "<td nowrap=\"1\">1,440.50"},
        {"yahoo_detailed.html", ParseYahooDetailedPage, "IBM", "Volume:</td><td class=\"yfnc\">"},
        {"frt_option_quote.html", ParseFreeRealTimeOptionPage, "IBM_CR", "size=-2>"},
        {"frt_stock_quote.html", ParseFreeRealTimeStockPage, "IBM", "size=-2>"},
        {"bigcharts_fast.html", ParseBigChartsFastPage, "IBM", "<B>100.90"},
        {"bigcharts_fund.html", ParseBigChartsFundPage, "FMAGX", "<B>92.00"},
    };
    for (const CutPage& row : rows) {
        const std::string page = Page(row.file);
        // Searches from the end, because a marker such as "size=-2>" can occur earlier in the page
        // as well, and the last occurrence is the one that counts.
        const size_t last = page.rfind(row.lastMarker);
        // If the fixture lost its marker, last would be the largest size_t and the limit below
        // would no longer mean anything, so the test stops here.
        ASSERT_NE(last, std::string::npos) << row.file;
        // Tries each length from 0, the empty page, up to one byte short of the whole page.
        for (size_t n = 0; n < page.size(); ++n) {
            // A block of exactly the prefix, so reading past it shows.
            std::unique_ptr<char[]> cut(new char[n + 1]);
            std::memcpy(cut.get(), page.data(), n);
            // The parsers take a plain C string and learn the length from this terminator.
            cut[n] = 0;
            Guarded r;
            const short status = row.parse(cut.get(), row.symbol, &r.tick, &r.extended);
            // From the marker on, either result is accepted: a page cut inside its last number,
            // such as after "<B>10" of "<B>100.90", can still be read, with a shorter value.
            if (n < last) {
                EXPECT_NE(status, 0) << row.file << " cut at " << n;
            }
            // Checked for each length, including those where the parse may succeed. ASSERT stops
            // at the first damaged guard and names the cut.
            ASSERT_TRUE(r.Intact()) << row.file << " cut at " << n;
        }
    }
}

// Goes through the installed procedures, which take a connection slot, and not through the page
// parsers directly. It checks that the page, the symbol and the ticker are found from the slot
// alone.
TEST_F(QuotePageParsersTest, InstalledParsersReadTheSlotAndNameTheTicker)
{
    InstallQuotePageParsers();
    // The numbers are the keys under which callers look up a parser, so a renumbering has to
    // change both sides.
    EXPECT_EQ(GetQuoteParseProc(4), &FutureSourceDelayedParseProc);
    EXPECT_EQ(GetQuoteParseProc(1), &YahooDelayedDetailedParseProc);
    EXPECT_EQ(GetQuoteParseProc(7), &FreeRealTimeDelayedOptionParseProc);
    EXPECT_EQ(GetQuoteParseProc(9), &BigChartsFastRealTimeParseProc);
    EXPECT_EQ(GetQuoteParseProc(10), &BigChartsFundFastRealTimeParseProc);
    EXPECT_EQ(GetQuoteParseProc(12), &FreeRealTimeDelayedParseProc);

    char symbol[16] = "ESH07";
    // The 4 is the number under which the futures procedure was just found.
    TickerRec* ticker = RegisterTicker(nullptr, symbol, 60, 4, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_NE(ticker, nullptr);
    auto slot = std::make_unique<IORec>();
    QuoteRequestRec request{};
    GenericTickRec tick{};
    // The request only points at this local tick, which therefore has to outlive the parse call.
    request.ticks = &tick;
    request.capacity = 1;
    request.tickCount = 1;
    slot->request.quoteRequest = &request;
    // This ID is the link to the ticker. Through it the procedure can put the name into the
    // ticker's extended quote, checked at the end.
    slot->request.tickerID = ticker->tickerID;
    // Six bytes: five letters and the terminator.
    std::memcpy(slot->request.symbol, "ESH07", 6);
    const std::string page = Page("futures_quote.html");
    std::memcpy(slot->buffer, page.data(), page.size());
    slot->bytesRead = UInt32(page.size());
    ASSERT_EQ(FutureSourceDelayedParseProc(slot.get()), 0);
    EXPECT_FLOAT_EQ(tick.price, 1450.25f);
    // The price went to the request's tick, while the name went to the registered ticker, so one
    // parse fills two places.
    EXPECT_STREQ(ticker->extendedTick.fullName, "E-mini S&amp;P 500");
    // Takes the procedure out of the lookup again, since the installed entry would otherwise
    // outlast this test.
    SetQuoteParseProc(4, nullptr);
}

}  // namespace
