// The exchanges' symbol lists: the line walker, the list document's rows,
// the day-long cache on a settable clock, and failed or empty downloads
// that must keep the older list.
#include "engine/TickLog.h"
#include "foundation/HTTPGetter.h"
#include "script/Trawlix.h"
#include "tests/support/FixtureTrawlixPages.h"
#include "tests/support/TestSupport.h"
#include "toolbox/PropertyList.h"
#include "toolbox/Files.h"
#include "toolbox/Preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using testsupport::FixtureListedSymbol;

namespace {

// The function returns the character that ended the line, or 0 when the text ran out first. A
// carriage return and a line feed together, in either order, count as one line end; the same
// character twice counts as two, leaving an empty line to come.
TEST(AdvanceToNextLine, LineEndsAndTheTextsEnd)
{
    struct Case {
        const char* text;
        char result;
        const char* rest;
    } const cases[] = {
        {"ab\ncd", '\n', "cd"},   {"ab\r\ncd", '\r', "cd"}, {"ab\n\rcd", '\n', "cd"},
        {"ab\r\rcd", '\r', "\rcd"}, {"ab\n\ncd", '\n', "\ncd"}, {"ab", 0, ""},
        {"", 0, ""},              {"\n", '\n', ""},         {"ab\r", '\r', ""},
    };
    for (const Case& c : cases) {
        // A writable copy, because the function takes a pointer to a char pointer and moves it.
        std::string text = c.text;
        char* cursor = text.data();
        EXPECT_EQ(AdvanceToNextLine(&cursor), c.result) << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
        // The cursor may come to rest on the terminating zero but not beyond it.
        EXPECT_LE(cursor, text.data() + text.size());
    }
}

TEST(SymbolListDocument, RowsThatAreListedAndRowsThatAreNot)
{
    const std::string header = "\"Description\",\"Symbol\",\"Value\",\"Last Sale\"\r\n";
    // The expected lines hold symbol, tab and price to one decimal, so $91.81 becomes 91.8 and
    // $19.95 rounds up to 20.0. Rows that break a rule on the symbol or repeat the company are
    // skipped and reading goes on, whereas a price without its dollar sign ends the list with the
    // rows gathered so far. A document that does not open with the expected header gives no lines
    // at all.
    struct Case {
        const char* name;
        std::string document;
        std::string lines;
    } const cases[] = {
        {"two rows", header + "\"Apple Inc\",\"AAPL\",\"1\",\"$91.81\"\r\n\"Intel Corp\",\"INTC\",\"2\",\"$20.04\"\r\n",
         "AAPL\t91.8\nINTC\t20.0\n"},
        {"repeated company left out",
         header + "\"Fox Inc\",\"FOXA\",\"1\",\"$30.00\"\r\n\"Fox Inc\",\"FOX\",\"1\",\"$29.00\"\r\n"
                  "\"Gap Inc\",\"GPS\",\"1\",\"$19.95\"\r\n",
         "FOXA\t30.0\nGPS\t20.0\n"},
        {"symbol longer than five", header + "\"Fund\",\"ABCDEF\",\"1\",\"$5.00\"\r\n\"Ok Co\",\"OK\",\"1\",\"$1.00\"\n",
         "OK\t1.0\n"},
        {"symbol that cannot go into an address",
         header + "\"Bad Co\",\"A B\",\"1\",\"$5.00\"\r\n\"Tab Co\",\"A\tB\",\"1\",\"$5.00\"\r\n\"Ok Co\",\"OK\",\"1\",\"$2.00\"\n",
         "OK\t2.0\n"},
        {"company with commas and quotes of any length",
         header + "\"" + std::string(300, 'x') + ", Inc, \"\"the\"\" company\",\"XX\",\"1\",\"$3.00\"\n", "XX\t3.0\n"},
        {"no header row", "\"Name\",\"Symbol\"\n\"Apple Inc\",\"AAPL\",\"$91.81\"\n", ""},
        {"an error page", "<html><body>Service unavailable</body></html>", ""},
        {"a missing price ends the list",
         header + "\"Apple Inc\",\"AAPL\",\"1\",\"$91.81\"\r\n\"Intel Corp\",\"INTC\",\"2\",\"20.04\"\r\n",
         "AAPL\t91.8\n"},
        {"a list cut in the middle of a row", header + "\"Apple Inc\",\"AAPL\",\"1\",\"$91.81\"\r\n\"Intel Corp\",\"IN",
         "AAPL\t91.8\n"},
        {"a header without its closing quote", "\"Description", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSymbolListDocument(c.document.c_str()), c.lines) << c.name;
}

// Gives each test an empty folder for the lists and a server that knows two symbols on exchange Q.
// The clock, folder, address, time scale and write fault are process-wide, so TearDown resets each
// of them.
class SymbolLists : public testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("VANTREL_QUOTE_HOST");
        logs = std::string(std::getenv("HOME")) + "/SymbolLists";
        // A list left from an earlier run could still be under a day old and would then be used
        // without a download, upsetting the request counts.
        std::filesystem::remove_all(logs);
        std::filesystem::create_directories(logs);
        SetEngineFolderPathOverride(kTickLogFolderID, logs);
        toolbox::SetAppValue("QuoteServer_SymbolList", toolbox::PlistValue(server.url("")));
        SetSimpleDownloadTimeScale(0.05);
        pages.SetSymbolList('Q', {{"Apple Inc", "AAPL", 91.81}, {"Intel Corp", "INTC", 20.04}});
    }
    void TearDown() override
    {
        // The clocks the tests install refer to local variables of the test body, which has ended
        // by now, so the clock must not be called again before this reset.
        SetSymbolListClockForTesting({});
        SetEngineFolderPathOverride(kTickLogFolderID, "");
        toolbox::SetAppValue("QuoteServer_SymbolList", std::nullopt);
        SetSimpleDownloadTimeScale(1.0);
        // Left on, the fault would make the atomic writes of later tests fail.
        toolbox::SetAtomicWriteFaultForTesting(false);
    }
    // A file that does not exist reads as empty text, the same as an empty file; a test that needs
    // to tell them apart has to ask the file system.
    std::string ListText(char exchange)
    {
        std::ifstream in(logs + "/MarketSummary-" + std::string(1, exchange) + "-Symbols");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The list's age is counted from this stamp, so the tests set their clock relative to it and
    // not to the machine's time.
    int64_t ModificationTime(char exchange)
    {
        toolbox::CatalogInfo info;
        EXPECT_EQ(toolbox::GetCatalogInfo(logs + "/MarketSummary-" + std::string(1, exchange) + "-Symbols",
                                          toolbox::Links::Follow, &info),
                  noErr);
        return info.modificationTime;
    }

    testsupport::FixtureHttpServer server;
    testsupport::FixtureTrawlixPages pages{server};
    std::string logs;
};

TEST_F(SymbolLists, DownloadedOnceAndKeptForADay)
{
    ASSERT_EQ(CreateListOfSymbols('Q'), noErr);
    EXPECT_EQ(ListText('Q'), "AAPL\t91.8\nINTC\t20.0\n");
    EXPECT_EQ(pages.SymbolListRequestCount(), 1);
    ASSERT_EQ(server.requests().front().target, "/asp/symbols.asp?exchange=Q&start=0");

    const int64_t written = ModificationTime('Q');
    // The server's list changes while the file stays, so the text on disk tells whether a call
    // used the cached list or fetched anew.
    pages.SetSymbolList('Q', {{"Newer Co", "NEW", 1.0}});
    struct Case {
        int64_t age;
        int requests;
        // The request counts are running totals that include the first download. At 86399 seconds
        // the file is still used; at exactly 86400 it is fetched again.
        const char* list;
    } const cases[] = {
        {0, 1, "AAPL\t91.8\nINTC\t20.0\n"},
        {86399, 1, "AAPL\t91.8\nINTC\t20.0\n"},
        {86400, 2, "NEW\t1.0\n"},
    };
    for (const Case& c : cases) {
        SetSymbolListClockForTesting([&] { return written + c.age; });
        EXPECT_EQ(CreateListOfSymbols('Q'), noErr) << c.age;
        EXPECT_EQ(pages.SymbolListRequestCount(), c.requests) << c.age;
        EXPECT_EQ(ListText('Q'), c.list) << c.age;
    }
}

TEST_F(SymbolLists, AFailedOrEmptyDownloadKeepsTheOlderList)
{
    ASSERT_EQ(CreateListOfSymbols('Q'), noErr);
    const std::string before = ListText('Q');
    const int64_t written = ModificationTime('Q');
    // Two days past the file's stamp, so every call below attempts a download and cannot succeed
    // just by finding a fresh file.
    SetSymbolListClockForTesting([&] { return written + 2 * 86400; });

    // The download itself succeeds here, but the page yields no rows. That is reported as eofErr
    // and must not replace the list with an empty one.
    pages.SetSymbolListDocument('Q', "<html><body>Our list is down for maintenance</body></html>");
    EXPECT_EQ(CreateListOfSymbols('Q'), eofErr);
    EXPECT_EQ(ListText('Q'), before);

    // A fetch that fails twice (the quick try and the patient one).
    server.on(testsupport::FixtureTrawlixPages::kSymbolListPath, testsupport::FixtureResponse::Text("gone", 500));
    // Counted just before the call, because the server's record also holds the earlier requests.
    const int requests = int(server.requests().size());
    EXPECT_NE(CreateListOfSymbols('Q'), noErr);
    EXPECT_EQ(int(server.requests().size()), requests + 2);
    EXPECT_EQ(ListText('Q'), before);

    // A list that cannot be written leaves the old one whole.
    testsupport::FixtureTrawlixPages answering(server);
    // The new pages object takes the list path back from the failing response, so the download
    // works again and the disk error can only come from the write.
    answering.SetSymbolList('Q', {{"Newer Co", "NEW", 1.0}});
    toolbox::SetAtomicWriteFaultForTesting(true);
    EXPECT_EQ(CreateListOfSymbols('Q'), dskFulErr);
    EXPECT_EQ(ListText('Q'), before);
    std::vector<toolbox::CatalogInfo> items;
    ASSERT_EQ(toolbox::ListFolder(logs, &items), noErr);
    // The single entry is the old Q list; a temporary file from the failed write would make it
    // two.
    EXPECT_EQ(items.size(), 1u) << "no temporary file is left behind";
}

TEST_F(SymbolLists, ExchangesHaveTheirOwnFilesAndUnknownLettersAreRefused)
{
    // Different contents on each exchange show that a list lands in its own file: 11.5 stays as it
    // is and 2.24 is written as 2.2.
    pages.SetSymbolList('N', {{"Ford Motor", "F", 11.5}});
    pages.SetSymbolList('1', {{"Small Cap", "SMC", 2.24}});
    EXPECT_EQ(CreateListOfSymbols('N'), noErr);
    EXPECT_EQ(CreateListOfSymbols('1'), noErr);
    EXPECT_EQ(ListText('N'), "F\t11.5\n");
    EXPECT_EQ(ListText('1'), "SMC\t2.2\n");
    // The letter becomes part of the file name and of the request, so one outside the known
    // exchanges is refused with paramErr, a slash included.
    EXPECT_EQ(CreateListOfSymbols('X'), paramErr);
    EXPECT_EQ(CreateListOfSymbols('/'), paramErr);
    // An exchange the service does not answer for gets no file.
    server.on(testsupport::FixtureTrawlixPages::kSymbolListPath, testsupport::FixtureResponse::Text("no", 404));
    EXPECT_NE(CreateListOfSymbols('Q'), noErr);
    // SetUp emptied the folder and Q was not fetched before in this test, so a file here could
    // only come from the failed download. ListText would not do, as it gives empty text either
    // way.
    EXPECT_FALSE(std::filesystem::exists(logs + "/MarketSummary-Q-Symbols"));
}

}  // namespace
