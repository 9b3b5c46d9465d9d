// Option-chain pages of both formats, the chain fetch and the near-the-money
// pick, against fixture pages and the fixture HTTP server.
#include "engine/OptionChainPages.h"
#include "foundation/DateTexts.h"
#include "foundation/HTTPGetter.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestDates.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace enginetest;
using testsupport::FixtureHttpServer;
using testsupport::FixtureResponse;

namespace {

using testsupport::At;

// A table of capacity records with guard records after it.
struct GuardedTable {
    // Allocates two records more than the capacity told to the parser and fills them with 0x5A.
    // With a capacity of 3, records 3 and 4 are guards, and a write past the table changes their
    // bytes.
    explicit GuardedTable(short capacity) : capacity(capacity), records(size_t(capacity) + 2)
    {
        std::memset(records.data() + capacity, 0x5A, 2 * sizeof(GenericOptionTickRec));
    }
    // Compares the guards byte by byte, so that even a one-byte overrun is noticed. It says
    // nothing about writes inside the table.
    bool Intact() const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(records.data() + capacity);
        for (size_t i = 0; i < 2 * sizeof(GenericOptionTickRec); ++i)
            if (bytes[i] != 0x5A)
                return false;
        return true;
    }
    short capacity;
    std::vector<GenericOptionTickRec> records;
    // Starts at a value no parse yields, so that a count of 0 after a refused page proves that the
    // parser set it.
    short count = -1;
};

// Fixture for the parsers and the fetch. It pins the engine's clock, which supplies what the pages
// leave out, and clears the quote host that some tests set.
class OptionChainPagesTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The pages give a bare time such as 3:45pm, and the day comes from this clock: 5 March
        // 2007, 15:45. It also makes 2007-03 the month fetched when none is asked for.
        g.now = At(2007, 3, 5, 16, 0);
    }
    void TearDown() override
    {
        // The environment belongs to the process, so a host left behind would send later tests to
        // a server that has already stopped.
        unsetenv("VANTREL_QUOTE_HOST");
        EngineTest::TearDown();
    }
};

TEST_F(OptionChainPagesTest, WholeTableOfTheFixturePage)
{
    GuardedTable table(kOptionsTableCapacity);
    ASSERT_EQ(ParseYahooDelayedOptionQuoteTable(Page("yahoo_options.html").c_str(), "IBM", table.records.data(),
                                                table.capacity, &table.count),
              noErr);
    ASSERT_EQ(table.count, 8);
    const auto& r = table.records;
    // Calls and puts alternate, and each pair shares a strike: records 2 and 3 are the call and
    // the put at 90.
    const float strikes[] = {85, 85, 90, 90, 95, 95, 100, 100};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r[i].callPut, i % 2 ? 'P' : 'C') << i;
        EXPECT_FLOAT_EQ(r[i].strike, strikes[i]) << i;  // a put takes its call's strike
        EXPECT_STREQ(r[i].symbol, "IBM");
        EXPECT_FLOAT_EQ(r[i].underlyingPrice, 92.5f);
        // An expiration is stored as 16:00 on its day, not as midnight.
        EXPECT_EQ(r[i].expiration, At(2007, 3, 16, 16));
        EXPECT_EQ(r[i].time, At(2007, 3, 5, 15, 45));
    }
    EXPECT_STREQ(r[2].optionSymbol, "IBMCR");
    EXPECT_FLOAT_EQ(r[2].price, 3.1f);
    EXPECT_FLOAT_EQ(r[2].change, 0.2f);
    EXPECT_FLOAT_EQ(r[2].bid, 3.0f);
    EXPECT_FLOAT_EQ(r[2].ask, 3.2f);
    EXPECT_EQ(r[2].volume, 1200u);
    EXPECT_EQ(r[2].openInterest, 5000u);
    EXPECT_FLOAT_EQ(r[3].change, -0.15f);  // each row takes the sign of its own colour
    EXPECT_FLOAT_EQ(r[3].bid, 1.05f);      // N/A: the price
    EXPECT_FLOAT_EQ(r[4].change, -0.1f);
    EXPECT_TRUE(table.Intact());
}

TEST_F(OptionChainPagesTest, OneRowAtATimeReadsTheSameRecords)
{
    const std::string page = Page("yahoo_options.html");
    GuardedTable table(kOptionsTableCapacity);
    ParseYahooDelayedOptionQuoteTable(page.c_str(), "IBM", table.records.data(), table.capacity, &table.count);
    for (short i = 0; i < table.count; ++i) {
        // Zeroed like the table's records, because the comparison below covers whole records,
        // including bytes the parser leaves alone. Symbol and side are filled in by hand before
        // the call, as the function is not given the symbol separately.
        GenericOptionTickRec record{};
        std::strcpy(record.symbol, "IBM");
        record.callPut = i % 2 ? 'P' : 'C';
        ASSERT_EQ(ParseYahooDelayedOptionQuotePart(page.c_str(), &record, i), noErr) << i;
        EXPECT_EQ(std::memcmp(&record, &table.records[size_t(i)], sizeof record), 0) << i;
    }
    GenericOptionTickRec past{};
    // Rows count from 0, so an index equal to the count is the first one past the end and must be
    // refused.
    EXPECT_EQ(ParseYahooDelayedOptionQuotePart(page.c_str(), &past, table.count), kYahooOptionPageErr);
}

// Records of a packed table sit at any even address: the readers' prices
// land the same at one that is 2 modulo 4 (a float written through a
// pointer there is misaligned), for the fixture page and for the smallest
// page that reaches the prices.
TEST_F(OptionChainPagesTest, RecordsAtAnyEvenAddressReadTheSame)
{
    std::vector<unsigned char> room(2 + 4 * kOptionTickRecSize);
    // Storage from the vector is aligned for ordinary types, so starting 2 bytes in puts the first
    // record at an address that is 2 modulo 4.
    auto* shifted = reinterpret_cast<GenericOptionTickRec*>(room.data() + 2);
    const std::string page = Page("yahoo_options.html");
    for (short i = 0; i < 4; ++i) {
        GenericOptionTickRec aligned{};
        // Both copies start out zeroed and with the same side, so any difference found afterwards
        // comes from the address alone.
        aligned.callPut = shifted[i].callPut = i % 2 ? 'P' : 'C';
        ASSERT_EQ(ParseYahooDelayedOptionQuotePart(page.c_str(), &aligned, i), noErr);
        ASSERT_EQ(ParseYahooDelayedOptionQuotePart(page.c_str(), &shifted[i], i), noErr);
        EXPECT_EQ(std::memcmp(&aligned, &shifted[i], kOptionTickRecSize), 0) << i;
    }
    const std::string frt = Page("frt_options.html");
    GenericOptionTickRec aligned{};
    aligned.callPut = shifted[1].callPut = 'C';
    ASSERT_EQ(ParseFRTDelayedOptionTableQuotePart(frt.c_str(), &aligned, 0), noErr);
    ASSERT_EQ(ParseFRTDelayedOptionTableQuotePart(frt.c_str(), &shifted[1], 0), noErr);
    EXPECT_FLOAT_EQ(shifted[1].bid, aligned.bid);
    EXPECT_FLOAT_EQ(shifted[1].price, aligned.price);
    const std::string smallest = testsupport::ReadFixture("found/OptionChainPages/yahoo-packed-record-prices.html");
    // The status is not checked: the call is here to make the price writes happen at this address.
    ParseYahooDelayedOptionQuotePart(smallest.c_str(), &shifted[3], 0);
}

// The smallest pages whose quote time has an hour past 32 bits of seconds:
// refused, never a wrapped time.
TEST_F(OptionChainPagesTest, HugeQuoteHoursAreRefused)
{
    GuardedTable table(16);
    const std::string yahoo = testsupport::ReadFixture("found/OptionChainPages/yahoo-huge-hour.html");
    EXPECT_EQ(ParseYahooDelayedOptionQuoteTable(yahoo.c_str(), "IBM", table.records.data(), table.capacity,
                                                &table.count),
              kYahooOptionPageErr);
    GenericOptionTickRec record{};
    EXPECT_EQ(ParseYahooDelayedOptionQuotePart(yahoo.c_str(), &record, 0), kYahooOptionPageErr);
    const std::string frt = testsupport::ReadFixture("found/OptionChainPages/frt-huge-hour.html");
    record.callPut = 'C';
    EXPECT_EQ(ParseFRTDelayedOptionTableQuotePart(frt.c_str(), &record, 0), kFRTOptionPageErr);
    // The time is still 0, so a refused hour leaves no partial result in the record.
    EXPECT_EQ(record.time, 0u);
}

TEST_F(OptionChainPagesTest, QuoteTimes)
{
    // The afternoon adds 12 hours except at 12 itself: 12:30pm stays 12:30, and 1:30p becomes
    // 13:30. A date without a time stands for 16:00 on that day. The hour 2147483647 is the
    // largest signed 32-bit number, so adding 12 to it before a range check would overflow.
    struct Case {
        const char* written;
        UInt32 expected;  // 0: refused
    } cases[] = {
        {"<small>At 12:30pm ET", At(2007, 3, 5, 12, 30)},
        {"<small>At 12:30PM ET", At(2007, 3, 5, 12, 30)},
        {"<small>At 1:30p ET", At(2007, 3, 5, 13, 30)},
        {"<small>At 9:05am ET", At(2007, 3, 5, 9, 5)},
        {"<small>On Mar 2", At(2007, 3, 2, 16)},
        {"<small>Around 3:45pm", 0},
        // Out of a clock's range, however the number is written: refused.
        {"<small>At 2147483647:30pm ET", 0},
        {"<small>At 99999999999999999999:30pm ET", 0},
        {"<small>At 9:2147483647am ET", 0},
        {"<small>At 13:30pm ET", 0},
        {"<small>At 24:00 ET", 0},
        {"<small>At 9:60am ET", 0},
    };
    for (const Case& c : cases) {
        // Only the time is exchanged in an otherwise good page, so a refusal can have no other
        // cause.
        const std::string page = Replace(Page("yahoo_options.html"), "<small>At 3:45pm ET", c.written);
        GuardedTable table(16);
        const OSErr status = ParseYahooDelayedOptionQuoteTable(page.c_str(), "IBM", table.records.data(),
                                                               table.capacity, &table.count);
        if (c.expected == 0) {
            EXPECT_EQ(status, kYahooOptionPageErr) << c.written;
            // A refused page reports 0 records, so a caller that looks only at the count reads
            // nothing stale.
            EXPECT_EQ(table.count, 0);
            continue;
        }
        ASSERT_EQ(status, noErr) << c.written;
        EXPECT_EQ(table.records[0].time, c.expected) << c.written;
    }
}

TEST_F(OptionChainPagesTest, PagesWithoutHeadersOrRows)
{
    const std::string page = Page("yahoo_options.html");
    // Each marker is taken out alone: the first introduces the underlying's price, the second the
    // expiration. Without either one the whole page is refused.
    for (const char* marker : {"<big><b>", "Expiring"}) {
        GuardedTable table(16);
        EXPECT_EQ(ParseYahooDelayedOptionQuoteTable(Replace(page, marker, "<x>").c_str(), "IBM", table.records.data(),
                                                    table.capacity, &table.count),
                  kYahooOptionPageErr)
            << marker;
        EXPECT_EQ(table.count, 0);
    }
    // Only the underlying's price: a table of 0 records.
    const std::string empty = page.substr(0, page.find("<table>\n<tr>")) + "</table>";
    GuardedTable table(16);
    // A page with its headers but no option rows is a valid, empty answer. Callers must tell it
    // from a failure by the status, since the count is 0 in both cases.
    EXPECT_EQ(ParseYahooDelayedOptionQuoteTable(empty.c_str(), "IBM", table.records.data(), table.capacity,
                                                &table.count),
              noErr);
    EXPECT_EQ(table.count, 0);
}

TEST_F(OptionChainPagesTest, CapacityAndOverlongSymbolsStayInsideTheRecords)
{
    std::string page = Replace(Page("yahoo_options.html"), ">IBMCQ.X<", ">IBMCQVERYLONGNAME.X<");
    // The page has 8 rows and the table room for 3. Running out of room is not an error: the
    // parser stops at 3 and returns noErr.
    GuardedTable table(3);
    ASSERT_EQ(ParseYahooDelayedOptionQuoteTable(page.c_str(), "AVERYLONGSYMBOLNAME", table.records.data(),
                                                table.capacity, &table.count),
              noErr);
    EXPECT_EQ(table.count, 3);
    EXPECT_STREQ(table.records[0].optionSymbol, "IBMCQVERYLON");  // cut to 12
    // The given symbol has 19 characters and is cut to 11, leaving room for the terminator.
    EXPECT_EQ(std::strlen(table.records[0].symbol), 11u);
    EXPECT_TRUE(table.Intact());
}

TEST_F(OptionChainPagesTest, CutPagesStayInsideThePageAndTheTable)
{
    for (const char* name : {"yahoo_options.html", "frt_options.html"}) {
        const std::string page = Page(name);
        // Cuts the page at every length, starting with the empty page, so that each tag and number
        // is broken off at each of its characters once.
        for (size_t n = 0; n < page.size(); ++n) {
            // The copy has exactly n + 1 bytes on the heap, so a memory checker can catch a read
            // beyond the terminator. A cut made inside a longer buffer would hide it.
            std::unique_ptr<char[]> cut(new char[n + 1]);
            std::memcpy(cut.get(), page.data(), n);
            cut[n] = 0;
            GuardedTable table(8);
            // The status is ignored, because a cut page may be refused or may still give some
            // rows. What counts is that nothing is written past the 8 records.
            ParseYahooDelayedOptionQuoteTable(cut.get(), "IBM", table.records.data(), table.capacity, &table.count);
            ASSERT_TRUE(table.Intact()) << name << " cut at " << n;
            ASSERT_LE(table.count, 8);
            for (short i = 0; i < 5; ++i) {
                GuardedTable one(1);
                one.records[0].callPut = i % 2 ? 'P' : 'C';
                // Both readers get the pages of both formats, so each one also meets markup it was
                // not written for.
                ParseYahooDelayedOptionQuotePart(cut.get(), one.records.data(), i);
                ParseFRTDelayedOptionTableQuotePart(cut.get(), one.records.data(), i);
                ASSERT_TRUE(one.Intact()) << name << " cut at " << n;
            }
        }
    }
}

TEST_F(OptionChainPagesTest, SecondPageFormat)
{
    const std::string page = Page("frt_options.html");
    struct Case {
        short index;
        char callPut;
        const char* optionSymbol;
        float change, strike;
        UInt32 expiration;
    } cases[] = {
        {0, 'C', "IBMCR", 0.2f, 90, At(2007, 3, 16, 16)},
        {1, 'P', "IBMOR", -0.15f, 90, At(2007, 3, 16, 16)},
        {2, 'C', "IBMCS", 0.0f, 95, At(2007, 4, 20, 16)},
        {3, 'P', "IBMOS", 0.25f, 95, At(2007, 4, 20, 16)},
    };
    for (const Case& c : cases) {
        GenericOptionTickRec record{};
        // The side is set before the call and matches the index: even indexes are calls and odd
        // ones puts.
        record.callPut = c.callPut;
        ASSERT_EQ(ParseFRTDelayedOptionTableQuotePart(page.c_str(), &record, c.index), noErr) << c.index;
        EXPECT_STREQ(record.optionSymbol, c.optionSymbol);
        EXPECT_FLOAT_EQ(record.change, c.change) << c.index;
        EXPECT_FLOAT_EQ(record.strike, c.strike) << c.index;
        // The index runs on across expirations: 0 and 1 fall under March, 2 and 3 under April,
        // each with the date of its own group.
        EXPECT_EQ(record.expiration, c.expiration) << c.index;
        EXPECT_EQ(record.time, At(2007, 3, 5, 15, 45));
        EXPECT_FLOAT_EQ(record.underlyingPrice, 92.5f);
    }
    GenericOptionTickRec first{};
    first.callPut = 'C';
    ASSERT_EQ(ParseFRTDelayedOptionTableQuotePart(page.c_str(), &first, 0), noErr);
    EXPECT_FLOAT_EQ(first.bid, 3.0f);
    EXPECT_FLOAT_EQ(first.ask, 3.2f);
    EXPECT_FLOAT_EQ(first.price, 3.1f);
    EXPECT_EQ(first.volume, 1200u);
    EXPECT_EQ(first.openInterest, 5000u);

    // Index 2 is used because its record is the first under the April heading. Index 0 expires in
    // March and would not depend on that marker.
    for (const char* marker : {"quote is delayed", "Stock Price", "Apr 2007"}) {
        GenericOptionTickRec record{};
        record.callPut = 'C';
        EXPECT_EQ(ParseFRTDelayedOptionTableQuotePart(Replace(page, marker, "--").c_str(), &record, 2),
                  kFRTOptionPageErr)
            << marker;
    }
    GenericOptionTickRec past{};
    // The page holds four records, so index 4 is the first one past the end.
    EXPECT_EQ(ParseFRTDelayedOptionTableQuotePart(page.c_str(), &past, 4), kFRTOptionPageErr);
    // A quote time out of a clock's range makes the page unreadable.
    for (const char* time : {"2147483647:45 pm", "3:2147483647 pm", "13:45 pm", "24:00", "3:60 pm"}) {
        // Index 0 is readable with the time unchanged, so the exchanged time alone causes the
        // error.
        GenericOptionTickRec record{};
        record.callPut = 'C';
        EXPECT_EQ(ParseFRTDelayedOptionTableQuotePart(Replace(page, "3:45 pm", time).c_str(), &record, 0),
                  kFRTOptionPageErr)
            << time;
    }
}

TEST_F(OptionChainPagesTest, ExpirationMonthsAndURLs)
{
    // Month 3 asked in December: March of the next year.
    EXPECT_EQ(OptionExpirationYear(At(2006, 12, 4, 10), 3), 2007);
    // Month 11 while the next expiration is in September: this year.
    EXPECT_EQ(OptionExpirationYear(At(2006, 9, 4, 10), 11), 2006);
    // Nothing connects to this address: the function only builds the text, with the host taken
    // from the environment.
    setenv("VANTREL_QUOTE_HOST", "http://127.0.0.1:9", 1);
    // The month is padded to two digits, so 3 becomes 03.
    EXPECT_EQ(OptionPageURL("IBM", 2007, 3), "http://127.0.0.1:9/q/os?s=IBM&m=2007-03");
    EXPECT_EQ(OptionPageURL("^SPX", 2006, 11), "http://127.0.0.1:9/q/os?s=%5ESPX&m=2006-11");
    // A caret is escaped as %5E, but a symbol with a space gives no URL at all, so callers have to
    // expect an empty string.
    EXPECT_EQ(OptionPageURL("A B", 2006, 11), "");
}

TEST_F(OptionChainPagesTest, FetchedTableAndNearTheMoney)
{
    FixtureHttpServer server;
    std::string page = Page("yahoo_options.html");
    // The handler holds the page by reference, so assigning a new text to it below changes the
    // next answer without another registration. The string must live as long as the server may be
    // asked.
    server.on("/q/os", [&page](const testsupport::FixtureRequest&) { return FixtureResponse::Text(page, 200, "text/html"); });
    setenv("VANTREL_QUOTE_HOST", server.url("").c_str(), 1);

    // Month 0 stands for the current one by the engine's clock, as the recorded query m=2007-03
    // shows.
    Ptr table = GetOptionsTable("IBM", 0);
    ASSERT_NE(table, nullptr);
    // The block is sized to the 8 records found, not to the table's capacity, so its size divided
    // by the record size gives the number of records. The caller disposes of it.
    EXPECT_EQ(GetPtrSize(table), 8 * kOptionTickRecSize);
    DisposePtr(table);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].query, "s=IBM&m=2007-03");

    // The call is the first strike at or above the price, and the put comes from at or below it.
    // At 92.50 that is the call at 95 and the put at 90; at 101.00 every strike is lower, so only
    // the put at 100 is found.
    struct Case {
        const char* big;
        const char* call;  // empty: left untouched
        const char* put;
    } cases[] = {
        {"92.50", "IBMCS", "IBMOR"},
        {"90.00", "IBMCR", "IBMOQ"},  // on a strike: its call, and the put below that came first
        {"80.00", "IBMCQ", ""},        // no put at or below the price
        {"101.00", "", "IBMOT"},       // no call at or above it
    };
    for (const Case& c : cases) {
        page = Replace(Page("yahoo_options.html"), "<big><b>92.50", std::string("<big><b>") + c.big);
        GenericOptionTickRec call{}, put{};
        // A marker in both records shows whether a side was written. When there is no match, the
        // record keeps what the caller had in it and the status is still noErr, so callers must
        // prepare it beforehand.
        std::strcpy(call.optionSymbol, "untouched");
        std::strcpy(put.optionSymbol, "untouched");
        float price = 0;
        ASSERT_EQ(GetNearTheMoneyOptionsQuotes("IBM", &price, &call, &put), noErr);
        EXPECT_FLOAT_EQ(price, std::stof(c.big));
        EXPECT_STREQ(call.optionSymbol, c.call[0] ? c.call : "untouched") << c.big;
        EXPECT_STREQ(put.optionSymbol, c.put[0] ? c.put : "untouched") << c.big;
    }
    // Null result pointers are accepted here, and the call still reports success.
    EXPECT_EQ(GetPutsAndCallsNearTheMoneyOptionsQuotes("IBM", 92.5f, nullptr, nullptr, 4), noErr);

    // From here on the route answers 404, so the calls below exercise the failure paths.
    server.on("/q/os", FixtureResponse::Text("gone", 404));
    // Earlier fetches used the same route, so only the difference shows how often this one call
    // asked.
    const int before = server.requestCount("/q/os");
    EXPECT_EQ(GetOptionsTable("IBM", 4), nullptr);
    EXPECT_EQ(server.requestCount("/q/os") - before, 2);  // a second try
    GenericOptionTickRec call{}, put{};
    float price = 0;
    // A failed fetch has its own error code in each of the two functions, so a caller can tell
    // which of them gave up.
    EXPECT_EQ(GetNearTheMoneyOptionsQuotes("IBM", &price, &call, &put), kNearTheMoneyFetchErr);
    EXPECT_EQ(GetPutsAndCallsNearTheMoneyOptionsQuotes("IBM", 92.5f, nullptr, nullptr, 4), kPutsAndCallsFetchErr);
}

}  // namespace
