// The multi-symbol quote page parser: each field's forms as a table of
// one-block pages, the blocks without a quote, and truncated pages.
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "script/Trawlix.h"
#include "tests/support/FixtureTrawlixPages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using testsupport::FixtureScanQuote;
using testsupport::FixtureTrawlixPages;

namespace {

// Builds a time on the same scale as g.now, with the seconds left at zero, so expected trade times
// can be written as dates and clock times.
UInt32 At(short year, short month, short day, short hour, short minute)
{
    DateTimeRec d{};
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    return DateToSeconds(&d);
}

// The page gives trade times without a year and often without a date, and the parser completes
// them from g.now. The fixture therefore fixes that clock and puts the old value back afterwards.
class TrawlixPage : public testing::Test {
protected:
    void SetUp() override
    {
        saved = g.now;
        // An hour after the 16:00 that the tests expect for a plain closing trade, so such a time
        // belongs to today, while 11:30PM is still to come and must belong to the day before.
        g.now = At(2026, 11, 26, 17, 0);  // Thursday 26 November, 17:00 in New York
    }
    void TearDown() override { g.now = saved; }

    // Every parse in these tests passes through here, so a zero result and a count that agrees
    // with the number of records are checked for cut and empty pages too.
    static std::vector<FullTickRec> Parse(const std::string& page, long* count)
    {
        std::vector<FullTickRec> records;
        EXPECT_EQ(YahooTrawlixParseProc(page.c_str(), &records, count), 0);
        EXPECT_EQ(long(records.size()), *count);
        return records;
    }
    static FullTickRec One(const FixtureScanQuote& quote)
    {
        long count = 0;
        std::vector<FullTickRec> records = Parse(FixtureTrawlixPages::QuoteBlock(quote), &count);
        EXPECT_EQ(count, 1) << quote.symbol;
        // An empty record stands in when nothing was parsed, so the caller's field checks fail in
        // the ordinary way instead of reading past the vector.
        return records.empty() ? FullTickRec{} : records[0];
    }
    UInt32 saved = 0;
};

TEST_F(TrawlixPage, EveryFieldOfABlock)
{
    // Only some fields are set. The expected open, bid, ask, ranges, market cap and dividend
    // further down are the defaults of FixtureScanQuote, so a change to those defaults changes
    // this test as well.
    FixtureScanQuote q;
    q.symbol = "MSFT";
    q.last = "27.15";
    q.change = "0.25";
    q.volume = "12,000";
    q.averageVolume = "15,000";
    q.pe = "22.50";
    q.eps = "1.20";
    const FullTickRec r = One(q);
    EXPECT_STREQ(r.symbol, "MSFT");
    EXPECT_FLOAT_EQ(r.price, 27.15f);
    EXPECT_EQ(r.time, At(2026, 11, 26, 16, 0));
    EXPECT_FLOAT_EQ(r.dayChange, 0.25f);
    EXPECT_FLOAT_EQ(r.dayOpen, 9.90f);
    EXPECT_FLOAT_EQ(r.bid, 9.99f);
    EXPECT_FLOAT_EQ(r.ask, 10.01f);
    EXPECT_FLOAT_EQ(r.dayLow, 9.80f);
    EXPECT_FLOAT_EQ(r.dayHigh, 10.20f);
    EXPECT_FLOAT_EQ(r.yearLow, 7.50f);
    EXPECT_FLOAT_EQ(r.yearHigh, 12.00f);
    EXPECT_EQ(r.volume, 12000u);
    EXPECT_EQ(r.averageVolume, 15000u);
    EXPECT_FLOAT_EQ(r.marketCap, 1.5e9f);
    EXPECT_FLOAT_EQ(r.PE, 22.5f);
    EXPECT_FLOAT_EQ(r.EPS, 1.20f);
    EXPECT_FLOAT_EQ(r.dividend, 0.20f);
    // The page supplies neither of these, and the parser must leave them zero and empty.
    EXPECT_EQ(r.listValue, 0.0f);
    EXPECT_EQ(r.fullName[0], 0);
}

TEST_F(TrawlixPage, FieldForms)
{
    // Each case edits one otherwise ordinary block and reads back one field as a double, so a
    // single table can cover times, prices and counts. A date such as Nov 24 carries no time and
    // is taken as 16:00 of that day. A yield given only in percent is turned into a dividend
    // through the price: 2.10% of 50.00 is 1.05. N/A comes out as 0.
    struct Case {
        const char* name;
        std::function<void(FixtureScanQuote&)> edit;
        std::function<double(const FullTickRec&)> field;
        double expected;
    } const cases[] = {
        {"12:05PM is noon past five", [](auto& q) { q.tradeTime = "12:05PM"; }, [](auto& r) { return double(r.time); },
         double(At(2026, 11, 26, 12, 5))},
        {"4:00PM", [](auto& q) { q.tradeTime = "4:00PM"; }, [](auto& r) { return double(r.time); },
         double(At(2026, 11, 26, 16, 0))},
        {"12:30AM is after midnight", [](auto& q) { q.tradeTime = "12:30AM"; }, [](auto& r) { return double(r.time); },
         double(At(2026, 11, 26, 0, 30))},
        {"a time after now is yesterday's", [](auto& q) { q.tradeTime = "11:30PM"; },
         [](auto& r) { return double(r.time); }, double(At(2026, 11, 25, 23, 30))},
        {"Nov 24", [](auto& q) { q.tradeTime = "Nov 24"; }, [](auto& r) { return double(r.time); },
         double(At(2026, 11, 24, 16, 0))},
        {"falling change", [](auto& q) { q.change = "1.50"; q.changeUp = false; },
         [](auto& r) { return double(r.dayChange); }, -1.5},
        {"Day's Range N/A low", [](auto& q) { q.dayRange = "N/A"; }, [](auto& r) { return double(r.dayLow); }, 0},
        {"Day's Range N/A high", [](auto& q) { q.dayRange = "N/A"; }, [](auto& r) { return double(r.dayHigh); }, 0},
        {"bid N/A", [](auto& q) { q.bid = "N/A"; }, [](auto& r) { return double(r.bid); }, 0},
        {"cap 1.5B", [](auto& q) { q.marketCap = "1.5B"; }, [](auto& r) { return double(r.marketCap); }, 1.5e9},
        {"cap 250M", [](auto& q) { q.marketCap = "250M"; }, [](auto& r) { return double(r.marketCap); }, 2.5e8},
        {"cap N/A", [](auto& q) { q.marketCap = "N/A"; }, [](auto& r) { return double(r.marketCap); }, 0},
        {"yield with the dividend", [](auto& q) { q.yield = "0.88 (2.10%)"; },
         [](auto& r) { return double(r.dividend); }, 0.88},
        {"yield in percent of 50", [](auto& q) { q.yield = "2.10%"; q.last = "50.00"; },
         [](auto& r) { return double(r.dividend); }, 1.05},
        {"yield N/A", [](auto& q) { q.yield = "N/A (N/A)"; }, [](auto& r) { return double(r.dividend); }, 0},
        {"Avg Vol 0 takes the volume", [](auto& q) { q.averageVolume = "0"; q.volume = "12,000"; },
         [](auto& r) { return double(r.averageVolume); }, 12000},
        {"volume N/A", [](auto& q) { q.volume = "N/A"; }, [](auto& r) { return double(r.volume); }, 0},
        {"P/E N/A", [](auto& q) { q.pe = "N/A"; }, [](auto& r) { return double(r.PE); }, 0},
        {"negative EPS", [](auto& q) { q.eps = "-1.20"; }, [](auto& r) { return double(r.EPS); }, -1.2},
        {"price with a thousands comma", [](auto& q) { q.last = "1,234.50"; },
         [](auto& r) { return double(r.price); }, 1234.5},
    };
    for (const Case& c : cases) {
        FixtureScanQuote q;
        q.symbol = "ABC";
        // The edit comes after the symbol and before the block is built, so it works on the
        // fixture's defaults.
        c.edit(q);
        const FullTickRec r = One(q);
        EXPECT_NEAR(c.field(r), c.expected, std::fabs(c.expected) * 1e-6 + 1e-6) << c.name;
    }
}

TEST_F(TrawlixPage, DecemberDatesInJanuaryBelongToTheYearBefore)
{
    // In early January, 31 December of the current year would lie almost a year ahead. The parser
    // has to choose 2026, not the 2027 of the clock.
    g.now = At(2027, 1, 4, 10, 0);
    FixtureScanQuote q;
    q.symbol = "ABC";
    q.tradeTime = "Dec 31";
    EXPECT_EQ(One(q).time, At(2026, 12, 31, 16, 0));
}

TEST_F(TrawlixPage, BlocksWithoutAQuoteAndLongSymbols)
{
    FixtureScanQuote a, missing, b;
    a.symbol = "AAA";
    missing.symbol = "NOPE";
    // This block sits between two good ones, so the test also shows that skipping it does not cost
    // the quote that follows.
    missing.hasQuote = false;
    b.symbol = "ABCDEFGHIJKLMNOP";
    b.last = "3.00";
    const std::string page = "<html>" + FixtureTrawlixPages::QuoteBlock(a) + FixtureTrawlixPages::QuoteBlock(missing) +
                             FixtureTrawlixPages::QuoteBlock(b) + "</html>";
    long count = 0;
    const std::vector<FullTickRec> records = Parse(page, &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(records[0].symbol, "AAA");
    // The sixteen letters are cut to the first eleven, and the fields after the symbol are still
    // read, as the price shows.
    EXPECT_STREQ(records[1].symbol, "ABCDEFGHIJK");
    EXPECT_FLOAT_EQ(records[1].price, 3.0f);
}

TEST_F(TrawlixPage, ATruncatedPageDeliversTheRecordsCompletedBeforeTheBreak)
{
    FixtureScanQuote a, b;
    a.symbol = "AAA";
    b.symbol = "BBB";
    const std::string first = FixtureTrawlixPages::QuoteBlock(a);
    const std::string page = first + FixtureTrawlixPages::QuoteBlock(b);
    // A record is complete once its last value (the yield's) has begun; a
    // cut before that drops the record. No cut reads past the page's end.
    auto complete = [](const std::string& block) { return block.find("\">", block.find("Yield")) + 2; };
    // Both are offsets into the whole page, so the second block's own offset is moved on by the
    // length of the first. The two marks are where the expected count goes from 0 to 1 and from 1
    // to 2.
    const size_t firstDone = complete(first), secondDone = first.size() + complete(FixtureTrawlixPages::QuoteBlock(b));
    // cut is the number of characters kept, so the loop runs from the empty page up to and
    // including the full one.
    for (size_t cut = 0; cut <= page.size(); ++cut) {
        // Starting at -1 shows that the parser sets the count itself, even when it finds no
        // record.
        long count = -1;
        Parse(page.substr(0, cut), &count);
        // Each comparison adds 0 or 1. One character short of firstDone gives 0, firstDone itself
        // gives 1, and from secondDone on the sum is 2.
        EXPECT_EQ(count, long(cut >= firstDone) + long(cut >= secondDone)) << "cut at " << cut;
    }
    long count = 0;
    Parse(page, &count);
    EXPECT_EQ(count, 2);
    // count still holds 2 from the full page, so a 0 afterwards has to come from this call.
    Parse("", &count);
    EXPECT_EQ(count, 0);
}

}  // namespace
