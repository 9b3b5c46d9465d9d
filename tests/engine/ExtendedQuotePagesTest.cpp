// The extended quote page parsers on fixture pages: the whole page, pages
// with parts missing or cut, and the values' forms (times, market caps,
// sizes).
#include "engine/ExtendedQuotePages.h"
#include "engine/MarketClock.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestDates.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using enginetest::Replace;
using testsupport::At;

// Runs the quote page parsers over a saved page and over small edits of it, and compares the
// fields and result codes. The fixture class loads the page and fixes the time before each test.
// Its tests then change one text at a time with Replace and pass the copy to Parse, which hands
// back a freshly filled record. The last two tests do without the fixture: one builds its page in
// the code, the other works on the settings and the environment.
std::string ReadFixture(const std::string& name)
{
    std::ifstream in(testsupport::FixturePath(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExtendedQuotePage : public testing::Test {
protected:
    void SetUp() override
    {
        fPage = ReadFixture("quotepages/AAPL-detailed.html");
        // A file that cannot be opened reads as an empty string, so the test body is stopped here
        // instead of parsing nothing.
        ASSERT_FALSE(fPage.empty());
        fSavedNow = g.now;
        // Both times fall on 15 March, the day the tests expect for a trade time that carries no
        // date.
        g.now = At(2007, 3, 15, 14, 0);
        // The computer's clock: 15 March 2007, 10:20 local time.
        SetClockSource([] { return At(2007, 3, 15, 10, 20); });
    }
    void TearDown() override
    {
        SetClockSource({});
        g.now = fSavedNow;
    }
    short Parse(const std::string& page, ExtendedTickRec& e, const char* symbol = "AAPL")
    {
        // Tests reuse one record for several pages. Without this reset, a field expected to stay 0
        // or empty could hold the value of the page before.
        e = ExtendedTickRec{};
        return ParseExtendedYahooStockProc(symbol, page.c_str(), &e);
    }
    std::string fPage;
    UInt32 fSavedNow = 0;
};

TEST_F(ExtendedQuotePage, ReadsTheWholePage)
{
    ExtendedTickRec e;
    ASSERT_EQ(Parse(fPage, e), 0);
    EXPECT_STREQ(e.fullName, "APPLE INC");
    EXPECT_FLOAT_EQ(e.afterHoursPrice, 85.10f);
    EXPECT_FLOAT_EQ(e.lastAfterHoursPrice, 85.10f);
    // The sign follows the colour: the same page with 008800 in place of cc0000 gives +0.25.
    EXPECT_FLOAT_EQ(e.afterHoursChange, -0.25f);  // colour code "cc0000"
    EXPECT_EQ(e.tradeTime, At(2007, 3, 15, 16, 0));
    EXPECT_EQ(e.averageVolume, 25310000u);
    EXPECT_FLOAT_EQ(e.marketCap, 72.5e9f);
    EXPECT_EQ(e.bidSize, 500u);
    EXPECT_EQ(e.askSize, 1300u);
    EXPECT_FLOAT_EQ(e.PE, 37.40f);
    EXPECT_FLOAT_EQ(e.EPS, 2.27f);
    EXPECT_FLOAT_EQ(e.dividend, 0.0f);  // "N/A"
}

TEST_F(ExtendedQuotePage, MissingAndOptionalParts)
{
    ExtendedTickRec e;
    // No after-hours trading: its fields stay 0 and the page is read.
    const size_t from = fPage.find("<table class=\"after\">"), to = fPage.find("<table id=\"table1\">");
    std::string page = fPage;
    // The range ends just before the table1 tag, which stays in the page. If the first marker were
    // missing, erase would throw.
    page.erase(from, to - from);
    EXPECT_EQ(Parse(page, e), 0);
    EXPECT_EQ(e.afterHoursPrice, 0);
    EXPECT_EQ(e.lastAfterHoursPrice, 0);
    EXPECT_EQ(e.afterHoursChange, 0);
    EXPECT_EQ(e.averageVolume, 25310000u);

    // A rising after-hours change is positive.
    EXPECT_EQ(Parse(Replace(fPage, "color:#cc0000", "color:#008800"), e), 0);
    EXPECT_FLOAT_EQ(e.afterHoursChange, 0.25f);
    // The block without its change colour: 1, the price read so far stays.
    EXPECT_EQ(Parse(Replace(fPage, "color:#cc0000", "colour"), e), 1);
    EXPECT_FLOAT_EQ(e.afterHoursPrice, 85.10f);

    // No heading: 601 and nothing read.
    EXPECT_EQ(Parse(fPage, e, "MSFT"), 601);
    EXPECT_STREQ(e.fullName, "");
    // Labels missing: 602; what came before stays.
    EXPECT_EQ(Parse(Replace(fPage, "Trade Time", "Time"), e), 602);
    EXPECT_STREQ(e.fullName, "APPLE INC");
    // The three label cases follow the reading order, each checking the field read before the
    // missing label: the name before Trade Time, the trade time before Avg Vol, the average volume
    // before Market Cap.
    EXPECT_EQ(Parse(Replace(fPage, "Avg Vol", "Average"), e), 602);
    EXPECT_EQ(e.tradeTime, At(2007, 3, 15, 16, 0));
    EXPECT_EQ(Parse(Replace(fPage, "Market Cap", "Cap"), e), 602);
    EXPECT_EQ(e.averageVolume, 25310000u);
    // A trade time without ':': 603.
    EXPECT_EQ(Parse(Replace(fPage, "4:00PM ET", "4.00PM ET"), e), 603);
    // A bid cell without an 'x' leaves the size 0.
    EXPECT_EQ(Parse(Replace(fPage, "85.30 x 500", "85.30"), e), 0);
    EXPECT_EQ(e.bidSize, 0u);
    EXPECT_EQ(e.askSize, 1300u);
}

TEST_F(ExtendedQuotePage, ValueForms)
{
    struct Case {
        const char* from;
        const char* to;
        UInt32 tradeTime;
        float marketCap;
    };
    const UInt32 midnight = At(2007, 3, 15, 0, 0);
    // Each row changes one text, so the other expected value stays the page's own. Hour 12 is the
    // special case: 12:15AM is 900 seconds after midnight and 12:30PM is 45,000, while 1:05pm adds
    // twelve hours and gives 47,100.
    const Case cases[] = {
        {"4:00PM ET", "9:35AM ET", midnight + 9 * 3600 + 35 * 60, 72.5e9f},
        {"4:00PM ET", "12:15AM ET", midnight + 15 * 60, 72.5e9f},
        {"4:00PM ET", "12:30PM ET", midnight + 12 * 3600 + 30 * 60, 72.5e9f},
        {"4:00PM ET", "1:05pm", midnight + 13 * 3600 + 5 * 60, 72.5e9f},
        {"4:00PM ET", "Mar 3", At(2007, 3, 3, 16, 0), 72.5e9f},  // a date: 16:00 of it
        {"72.5B", "12.5B", At(2007, 3, 15, 16, 0), 12.5e9f},
        {"72.5B", "12.5M", At(2007, 3, 15, 16, 0), 12.5e6f},
    };
    for (const Case& c : cases) {
        ExtendedTickRec e;
        // Replace itself fails the test when the text is not in the page, so a changed fixture
        // cannot pass a row unnoticed.
        EXPECT_EQ(Parse(Replace(fPage, c.from, c.to), e), 0) << c.to;
        EXPECT_EQ(e.tradeTime, c.tradeTime) << c.to;
        EXPECT_FLOAT_EQ(e.marketCap, c.marketCap) << c.to;
    }
}

TEST_F(ExtendedQuotePage, NamesAndCutPages)
{
    ExtendedTickRec e;
    // The heading at the very start: the name search does not start
    // before the page; with no name the symbol stands for it.
    EXPECT_EQ(Parse("AAPL)<b> Trade Time\">4:00PM", e), 602);
    EXPECT_STREQ(e.fullName, "AAPL");
    // A name running on longer than the field is cut to 63 characters.
    EXPECT_EQ(Parse("<td><b>AAPL)<" + std::string(80, 'N') + " (x", e), 602);
    // The heading counts as part of the name here: its 6 characters and 57 of the 80 N make 63.
    EXPECT_EQ(std::string(e.fullName), "AAPL)<" + std::string(57, 'N'));
    // Every cut of the page ends without reading past it.
    for (size_t n = 0; n < fPage.size(); n += 7) {
        // The copy ends at the cut, and n = 0 gives the empty page. Steps of 7 sample the cuts.
        const std::string cut = fPage.substr(0, n);
        const short result = Parse(cut, e);
        // Which code comes back depends on where the cut falls, so each of the parser's known
        // results is accepted.
        EXPECT_TRUE(result == 0 || result == 1 || (result >= 601 && result <= 603)) << n;
    }
}

TEST(FreeRealTimeQuotePage, ReadsItsCells)
{
    // Cells are found by their place in a row, so a, b, c and x only fill positions whose content
    // is not checked.
    const std::string page =
        "<td><b>INTEL CORP</b></td><td>>INTC<</td>"
        "Real-time ECN<tr bgcolor=white><td><font size=-1>21.95</font></td></tr>"
        "Exchange Quote<tr bgcolor=white><td><font size=-1>a</td><td><font size=-1>b</td><td><font size=-1>c</td>"
        "<td><font size=-1>21.90 (1,200)</td><td><font size=-1>21.92 (800)</td>"
        "<tr bgcolor=white><td><font size=-1>x</td><td><font size=-1>60,000,000</td>"
        "<tr bgcolor=white><td><font size=-1>1,000</td><td><font size=-1>2,000</td><td><font size=-1>3,000</td>"
        "<td><font size=-1>21</td><td><font size=-1>125,000</td>";
    ExtendedTickRec e{};
    ASSERT_EQ(ParseFreeRealTimeStockQuote("INTC", page.c_str(), &e), 0);
    EXPECT_STREQ(e.fullName, "INTEL CORP");
    EXPECT_FLOAT_EQ(e.afterHoursPrice, 21.95f);
    // The size is the number in brackets after the price, without its comma: 21.90 (1,200) gives
    // 1200.
    EXPECT_EQ(e.bidSize, 1200u);
    EXPECT_EQ(e.askSize, 800u);
    EXPECT_EQ(e.averageVolume, 60000000u);
    // The row's cells 1,000, 2,000 and 3,000 go to volume3, volume1 and volume2, in that order.
    EXPECT_EQ(e.volume3, 1000u);
    EXPECT_EQ(e.volume1, 2000u);
    EXPECT_EQ(e.volume2, 3000u);
    EXPECT_FLOAT_EQ(e.PE, 21.0f);
    // The cell counts millions: 125,000 becomes 1.25e11.
    EXPECT_FLOAT_EQ(e.marketCap, 125000e6f);
    e = ExtendedTickRec{};
    EXPECT_EQ(ParseFreeRealTimeStockQuote("MSFT", page.c_str(), &e), 11);
    // This page still has the symbol but ends before the Exchange Quote part, which gives 12; an
    // unknown symbol gives 11.
    EXPECT_EQ(ParseFreeRealTimeStockQuote("INTC", page.substr(0, page.find("Exchange")).c_str(), &e), 12);
    EXPECT_FLOAT_EQ(ParseYahooDelayedUnderlyingPrice("<td><big><b>41.20</b></big>"), 41.20f);
    // Without the big and b tags around it the price is not found, and the result is 0.
    EXPECT_FLOAT_EQ(ParseYahooDelayedUnderlyingPrice("<td>41.20"), 0.0f);
}

TEST(InformationServers, SettingsAndEncoding)
{
    // The variable can supply a host by itself, as the Level2Book case shows, so it must be absent
    // while the setting is tested.
    unsetenv("VANTREL_QUOTE_HOST");
    toolbox::SetAppValue("QuoteServer_Logos", std::nullopt);
    EXPECT_EQ(InformationServer("Logos"), "");  // no built-in host
    toolbox::SetAppValue("QuoteServer_Logos", toolbox::PlistValue("http://logos.example.net"));
    EXPECT_EQ(InformationServer("Logos"), "http://logos.example.net");
    // A file address in the setting is refused and reads like no host at all.
    toolbox::SetAppValue("QuoteServer_Logos", toolbox::PlistValue("file:///etc"));
    EXPECT_EQ(InformationServer("Logos"), "");
    setenv("VANTREL_QUOTE_HOST", "http://127.0.0.1:9", 1);
    EXPECT_EQ(InformationServer("Level2Book"), "http://127.0.0.1:9");
    unsetenv("VANTREL_QUOTE_HOST");
    EXPECT_EQ(PercentEncodeSymbol("^DJI"), "%5EDJI");
    EXPECT_EQ(PercentEncodeSymbol("BRK.A&x=1"), "BRK.A%26x%3D1");
    // A space is not turned into %20: the whole symbol is refused with an empty result.
    EXPECT_EQ(PercentEncodeSymbol("BRK A"), "");
}

}  // namespace
