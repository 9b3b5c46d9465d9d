// Daily history lines, intraday history pages and the one-day page.
#include "engine/HistoryPages.h"
#include "foundation/DateTexts.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestDates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace enginetest;

namespace {

using testsupport::At;

// Takes over the block: the records are copied before it is disposed of, and the caller must not
// use the pointer afterwards.
std::vector<GenericTickRec> Records(Ptr block)
{
    std::vector<GenericTickRec> out(TickBlockRecords(block), TickBlockRecords(block) + TickBlockCount(block));
    DisposePtr(block);
    return out;
}

// A page of rows newest first: (h:m:s, price, volume).
struct Row {
    const char* time;
    const char* price;
    const char* volume;
};
// The entry count is passed as text, apart from the rows, so a page can announce more or fewer
// rows than it has, or something that is no usable count. The rows are written in the order given,
// and the three price cells get the same price. The date is fixed at 2 March 2007, which the
// expected times build on.
std::string IntradayPage(const char* entries, const std::vector<Row>& rows)
{
    std::string page = std::string("<p>#entries:") + entries + "</p><table><tr><td align=\"center\">3/2/07</td></tr>\n";
    for (const Row& r : rows)
        page += std::string("<tr><td >") + r.time + "</td><td >" + r.price + "</td><td >" + r.price + "</td><td >" +
                r.price + "</td><td >" + r.volume + "</td><td >-</td></tr>\n";
    return page + "</table>";
}

// A good line is stamped 16:00 of its day. Two-digit years turn at 50: 49 is read as 2049 and 50
// as 1950.
TEST(DailyHistoryLine, Table)
{
    struct Case {
        const char* line;
        OSErr status;
        UInt32 time;
        float close;
    } cases[] = {
        {"5-Jan-04,10.00,11.00,9.50,10.50,120000", noErr, At(2004, 1, 5, 16), 10.5f},
        {"5-Jan-04,10.00,11.00,9.50,10.50,120000,10.50", noErr, At(2004, 1, 5, 16), 10.5f},  // adjusted close ignored
        {"31-Dec-49,1,2,0.5,1.5,10", noErr, At(2049, 12, 31, 16), 1.5f},
        {"1-Jan-50,1,2,0.5,1.5,10", noErr, At(1950, 1, 1, 16), 1.5f},
        {"Date,Open,High,Low,Close,Volume,Adj Close", kHistoryLineErr, 0, 0},
        {"", kHistoryLineErr, 0, 0},
        {"5-Jan-04,10.00,11.00,9.50,10.50", kHistoryLineErr, 0, 0},  // no volume
        {"5-Foo-04,10.00,11.00,9.50,10.50,120000", kHistoryLineErr, 0, 0},
        {"<html><body>Not found</body></html>", kHistoryLineErr, 0, 0},
    };
    for (const Case& c : cases) {
        GenericTickRec tick{};
        // These two values are not in the line. They are set beforehand to show that parsing fills
        // in a record and does not clear it.
        std::strcpy(tick.fullName, "kept");
        tick.bid = 7;
        ASSERT_EQ(ParseYahooHistoricalQuote(c.line, &tick), c.status) << c.line;
        // For a refused line just the status is checked; nothing is expected of the record's
        // contents.
        if (c.status != noErr)
            continue;
        EXPECT_EQ(tick.time, c.time) << c.line;
        EXPECT_FLOAT_EQ(tick.price, c.close) << c.line;
        EXPECT_STREQ(tick.fullName, "kept");  // the caller's other fields stay
        EXPECT_EQ(tick.bid, 7.0f);
    }
    GenericTickRec tick{};
    ASSERT_EQ(ParseYahooHistoricalQuote("5-Jan-04,10.00,11.00,9.50,10.50,120000", &tick), noErr);
    EXPECT_FLOAT_EQ(tick.dayOpen, 10.0f);
    EXPECT_FLOAT_EQ(tick.dayHigh, 11.0f);
    EXPECT_FLOAT_EQ(tick.dayLow, 9.5f);
    // The line has no change column; 0.5 is the close of 10.50 less the open of 10.00.
    EXPECT_FLOAT_EQ(tick.dayChange, 0.5f);
    EXPECT_EQ(tick.volume, 120000u);
}

TEST(IntradayHistoryPage, FixtureDay)
{
    const std::string page = ReadFile(testsupport::FixturePath("pages/intraday_history.html"));
    // The null second argument means there is no daily quote to take the day values from.
    const auto ticks = Records(ParseHistoricalIntradayData(page.c_str(), nullptr));
    // 16:05 is after the close; 09:28 and 09:29 come before the first trade
    // at or after the open; volumes are running totals of all five.
    ASSERT_EQ(ticks.size(), 3u);
    // The page lists the newest row first, while the records come out oldest first.
    EXPECT_EQ(ticks[0].time, At(2007, 3, 2, 9, 31));
    EXPECT_EQ(ticks[1].time, At(2007, 3, 2, 12, 0));
    EXPECT_EQ(ticks[2].time, At(2007, 3, 2, 15, 59));
    EXPECT_EQ(ticks[0].volume, 175u);
    EXPECT_EQ(ticks[2].volume, 675u);
    EXPECT_FLOAT_EQ(ticks[0].price, 92.3f);
    // High and low of the record come from the row's own cells and so differ from its price of
    // 92.3.
    EXPECT_FLOAT_EQ(ticks[0].intraQuoteHigh, 92.4f);
    EXPECT_FLOAT_EQ(ticks[0].intraQuoteLow, 92.2f);
    // Without a day: the day values are the row's price.
    EXPECT_FLOAT_EQ(ticks[0].dayOpen, 92.3f);
    EXPECT_EQ(ticks[0].dayChange, 0.0f);
}

TEST(IntradayHistoryPage, DayValuesComeFromTheDaysQuote)
{
    GenericTickRec day{};
    day.price = 93.1f;
    day.dayChange = 1.1f;  // the previous close was 92.0
    day.dayOpen = 92.2f;
    day.dayHigh = 93.5f;
    day.dayLow = 91.8f;
    // The previous close is the day's price less its change, 93.1 - 1.1 = 92.0, so a trade at
    // 92.50 has a change of 0.5. The temporary page string lives until the end of this statement,
    // long enough for the parse.
    const auto ticks = Records(ParseHistoricalIntradayData(IntradayPage("1", {{"10:00:00", "92.50", "10"}}).c_str(), &day));
    ASSERT_EQ(ticks.size(), 1u);
    // The expected change results from float subtractions, so a small tolerance is allowed.
    EXPECT_NEAR(ticks[0].dayChange, 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(ticks[0].dayOpen, 92.2f);
    EXPECT_FLOAT_EQ(ticks[0].dayHigh, 93.5f);
    EXPECT_FLOAT_EQ(ticks[0].dayLow, 91.8f);
}

TEST(IntradayHistoryPage, Table)
{
    struct Case {
        const char* what;
        std::string page;
        // Minutes count from midnight: 570 is 9:30 and 960 is 16:00.
        std::vector<UInt32> minutes;  // the records' times of day in minutes; empty: NULL
        std::vector<UInt32> volumes;
    };
    // Volumes show which rows were counted. A dropped 9:29 row still adds its 1, so 9:30 has 1 + 2
    // = 3. A 16:30 row adds nothing, so 15:00 and 16:00 have 1 and 3. With "#entries" 2 and three
    // rows, the two newest are taken: 11:00 has 2 and 12:00 has 2 + 3 = 5. An unreadable time ends
    // the page but keeps the newer rows above it.
    const std::vector<Case> cases = {
        {"volumes become running totals",
         IntradayPage("3", {{"10:02:00", "1", "300"}, {"10:01:00", "1", "200"}, {"10:00:00", "1", "100"}}),
         {600, 601, 602}, {100, 300, 600}},
        {"09:29 then 09:30: the first is dropped",
         IntradayPage("2", {{"9:30:00", "1", "2"}, {"9:29:00", "1", "1"}}), {570}, {3}},
        {"a first record at 09:30 is kept",
         IntradayPage("2", {{"9:31:00", "1", "2"}, {"9:30:00", "1", "1"}}), {570, 571}, {1, 3}},
        {"all before 09:30 are kept",
         IntradayPage("2", {{"9:20:00", "1", "2"}, {"9:10:00", "1", "1"}}), {550, 560}, {1, 3}},
        {"newest rows after 16:00 are left out and size the array",
         IntradayPage("3", {{"16:30:00", "1", "9"}, {"16:00:00", "1", "2"}, {"15:00:00", "1", "1"}}), {900, 960},
         {1, 3}},
        {"rows beyond #entries are ignored",
         IntradayPage("2", {{"12:00:00", "1", "3"}, {"11:00:00", "1", "2"}, {"10:00:00", "1", "1"}}), {660, 720},
         {2, 5}},
        {"#entries larger than the rows: unfilled records are dropped",
         IntradayPage("40", {{"11:00:00", "1", "2"}, {"10:00:00", "1", "1"}}), {600, 660}, {1, 3}},
        {"a row cut short ends the page",
         IntradayPage("3", {{"11:00:00", "1", "2"}, {"10:00:00", "1", "1"}}) + "<tr><td >9:45:00</td><td >1",
         {600, 660}, {1, 3}},
        {"#entries 0", IntradayPage("0", {{"10:00:00", "1", "1"}}), {}, {}},
        {"#entries negative", IntradayPage("-3", {{"10:00:00", "1", "1"}}), {}, {}},
        {"#entries past any number", IntradayPage("99999999999", {{"10:00:00", "1", "1"}}), {}, {}},
        {"a huge #entries takes only the rows there", IntradayPage("2000000000", {{"10:00:00", "1", "1"}}), {600},
         {1}},
        {"no #entries", "<table><tr><td align=\"center\">3/2/07</td></tr></table>", {}, {}},
        {"only rows after the close", IntradayPage("1", {{"16:00:01", "1", "1"}}), {}, {}},
        {"minutes out of range end the page as a cell that is no time",
         IntradayPage("2", {{"11:00:00", "1", "2"}, {"10:99:00", "1", "1"}}), {660}, {2}},
        {"an hour past 32 bits of seconds ends the page",
         IntradayPage("2", {{"12:00:00", "1", "3"}, {"2147483647:00:00", "1", "1"}}), {720}, {3}},
        {"seconds out of range", IntradayPage("2", {{"12:00:00", "1", "3"}, {"10:00:60", "1", "1"}}), {720}, {3}},
    };
    for (const Case& c : cases) {
        Ptr block = ParseHistoricalIntradayData(c.page.c_str(), nullptr);
        if (c.minutes.empty()) {
            EXPECT_EQ(block, nullptr) << c.what;
            // There is a block to release here just when the expectation above has failed.
            DisposePtr(block);
            continue;
        }
        // Stops the test before Records would read through a null pointer.
        ASSERT_NE(block, nullptr) << c.what;
        // A block holds whole records. The size has to be checked before Records disposes of the
        // block.
        EXPECT_EQ(GetPtrSize(block) % sizeof(GenericTickRec), 0u);
        const auto ticks = Records(block);
        // The loop indexes the expected lists by record number, so a different count must end the
        // test here.
        ASSERT_EQ(ticks.size(), c.minutes.size()) << c.what;
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_EQ(ticks[i].time, At(2007, 3, 2, 0) + c.minutes[i] * 60) << c.what << " #" << i;
            EXPECT_EQ(ticks[i].volume, c.volumes[i]) << c.what << " #" << i;
        }
    }
}

// The smallest page whose first row's hour is past 32 bits of seconds.
TEST(IntradayHistoryPage, HugeHourEndsThePage)
{
    const std::string page = testsupport::ReadFixture("found/HistoryPages/intraday-huge-hour.html");
    // The bad hour is in the first row, so no record exists yet and the result is null. The table
    // case with a huge hour has a good row before it and keeps that one.
    Ptr block = ParseHistoricalIntradayData(page.c_str(), nullptr);
    EXPECT_EQ(block, nullptr);
    DisposePtr(block);
}

TEST(OneDayPage, ValuesAndMissingMarkers)
{
    const std::string page = ReadFile(testsupport::FixturePath("pages/fool_history.html"));
    GenericTickRec tick{};
    // The symbol must be set before the parse, which looks for it on the page; the case that
    // changes the heading to XYZ fails for that reason.
    std::strcpy(tick.symbol, "IBM");
    ASSERT_EQ(ParseFoolHistoricalQuote(page.c_str(), &tick), 0);
    // An adjustment factor of 1:2 doubles the prices.
    EXPECT_FLOAT_EQ(tick.price, 185.0f);
    EXPECT_FLOAT_EQ(tick.dayOpen, 186.0f);
    EXPECT_FLOAT_EQ(tick.dayHigh, 186.8f);
    EXPECT_FLOAT_EQ(tick.dayLow, 184.2f);
    // The adjustment applies to the prices alone: the page's 7,345,200 is taken as it stands,
    // without its commas.
    EXPECT_EQ(tick.volume, 7345200u);

    // Each case spoils one piece of the good page. A missing label and a label whose value is
    // missing give different statuses.
    struct Case {
        const char* from;
        const char* to;
        short status;
    } cases[] = {
        {"<h2>IBM</h2>", "<h2>XYZ</h2>", kFoolSymbolMissing},
        {"Closing Price", "Last Price", kFoolLabelMissing},
        {";Volume:", ";Shares:", kFoolLabelMissing},
        {"historicalvalues>7,345,200", "values>7,345,200", kFoolValueMissing},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy of the page, so the changes do not add up.
        std::string changed = page;
        // If the fixture no longer contained the text, find would return npos and replace would
        // throw, so a case cannot pass on an unchanged page.
        changed.replace(changed.find(c.from), std::strlen(c.from), c.to);
        GenericTickRec t{};
        std::strcpy(t.symbol, "IBM");
        EXPECT_EQ(ParseFoolHistoricalQuote(changed.c_str(), &t), c.status) << c.from;
    }
}

}  // namespace
