/*
 * Checks how holiday text becomes records in three layers, each built on the one before: parsing
 * in memory, loading the list from disk, and fetching it over HTTP. The parser tests go through
 * Parse, which brings its own table and touches no globals. The other two fixtures call
 * UpdateVacationArray and look at g.vacations, the file in the data folder and the stored time of
 * the last download. Since that state outlives a test, the fixtures clear it before and after; the
 * download fixture sets up after its base and cleans up before it.
 */
#include "engine/TradingVacations.h"

#include "engine/MarketClock.h"
#include "foundation/DataFolders.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Preferences.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

UInt32 Midnight(int year, int month, int day)
{
    // Zeroing the record leaves the time of day at 00:00:00, so the result compares equal to a
    // parsed date.
    DateTimeRec d{};
    d.year = short(year);
    d.month = short(month);
    d.day = short(day);
    return DateToSeconds(&d);
}

struct Parsed {
    TradingVacationsParse result;
    // Holds just the records the parser counted, so an index at or past result.count is out of
    // range.
    std::vector<TradingVacationRec> records;
};

// Runs the parser on a table with exactly the permitted room plus one guard record, so a write
// past the end shows up as a changed guard. A keepFrom of 0 drops no day for its age, and cutShort
// says that the text was cut off at the read limit.
Parsed Parse(const std::string& text, UInt32 keepFrom = 0, bool cutShort = false)
{
    std::vector<TradingVacationRec> table(kMaxTradingVacations + 1);
    table.back().date = 0xDEADBEEF;  // a guard record just past the room
    Parsed p;
    p.result = ParseTradingVacations(text.data(), text.size(), keepFrom, table.data(), cutShort);
    EXPECT_EQ(table.back().date, 0xDEADBEEFu) << "written past the table";
    // The guard stays out of the copy because the count can reach at most the slot before it.
    p.records.assign(table.begin(), table.begin() + p.result.count);
    return p;
}

// The list as the maker's web space serves it, with `eol` after each line.
std::string List(const std::string& eol)
{
    // The order is deliberately not by date: the 2005 day stands before the three of 2004, which
    // shows whether file order survives and what a keep-from date removes. The third name has 22
    // characters, more than a record keeps.
    return "1/17/2005\tHoliday\tMartin Luther King" + eol + "11/25/2004\tHoliday\tThanksgiving" + eol +
           "11/26/2004\tHalf Day\tDay after Thanksgiving" + eol + "12/24/2004\tHoliday\tChristmas" + eol;
}

TEST(HolidayText, LinesGiveMidnightCloseTimeAndName)
{
    const Parsed p = Parse(List("\r"));
    ASSERT_EQ(p.result.count, 4);
    EXPECT_EQ(p.result.badLines, 0);
    EXPECT_EQ(p.records[0].date, Midnight(2005, 1, 17));
    EXPECT_EQ(p.records[0].closeTime, kHolidayCloseTime);
    EXPECT_STREQ(p.records[0].name, "Martin Luther King");
    EXPECT_EQ(p.records[2].date, Midnight(2004, 11, 26));  // file order is kept
    EXPECT_EQ(p.records[2].closeTime, kHalfDayCloseTime);
    EXPECT_STREQ(p.records[2].name, "Day after Thanksgiv");  // cut to 19 characters
    EXPECT_EQ(p.records[3].date, Midnight(2004, 12, 24));
}

TEST(HolidayText, LineEndsCrCrLfAndLfReadTheSame)
{
    const Parsed cr = Parse(List("\r"));
    // The last form has an extra return in front of a normal line end. It reads as a blank line,
    // which must add neither a record nor a bad line.
    for (const char* eol : {"\r\n", "\n", "\r\r\n"}) {
        const Parsed other = Parse(List(eol));
        // The second character tells the cases apart in a failure message: 10 for the first, 0
        // (the string's own end) for the second and 13 for the third. Stopping here also protects
        // the indexing below.
        ASSERT_EQ(other.result.count, cr.result.count) << int(eol[1]);
        for (int i = 0; i < cr.result.count; ++i) {
            EXPECT_EQ(other.records[i].date, cr.records[i].date);
            EXPECT_EQ(other.records[i].closeTime, cr.records[i].closeTime);
            EXPECT_STREQ(other.records[i].name, cr.records[i].name);
        }
    }
}

TEST(HolidayText, KeepFromDropsEarlierDays)
{
    const Parsed p = Parse(List("\r"), Midnight(2005, 1, 1));
    // Three of the four days lie in 2004, before the limit, and just 17 January 2005 remains.
    ASSERT_EQ(p.result.count, 1);
    EXPECT_EQ(p.records[0].date, Midnight(2005, 1, 17));
    // A day dropped for its age was still readable, so it must not count as a bad line; a download
    // with old days in it would otherwise look damaged.
    EXPECT_EQ(p.result.badLines, 0);
}

TEST(HolidayText, BadLinesAreSkippedAndTheRestStays)
{
    // The year 2041 fails because a 32-bit count of seconds from 1904 runs out early in 2040. The
    // line with blanks in place of tabs has a proper date but no field separator.
    const char* bad[] = {
        "2/30/2005\tHoliday\tNo such day", "13/1/2005\tHoliday\tNo such month", "1/1/05\tHoliday\tShort year",
        "1/1/2041\tHoliday\tPast the clock",  "1/1/2005 Holiday New Year",       "<html><body>Not found</body>",
        "1//2005\tHoliday\tx",                "0/1/2005\tHoliday\tx",            "123/1/2005\tHoliday\tx",
    };
    for (const char* line : bad) {
        // The bad line stands between two good ones, so the test also shows that the parser finds
        // the start of the next line after giving up on one.
        const Parsed p = Parse("1/17/2005\tHoliday\tMLK\r" + std::string(line) + "\r2/21/2005\tHoliday\tPresidents\r");
        EXPECT_EQ(p.result.badLines, 1) << line;
        ASSERT_EQ(p.result.count, 2) << line;
        EXPECT_EQ(p.records[1].date, Midnight(2005, 2, 21)) << line;
    }
}

TEST(HolidayText, OddButReadableLines)
{
    // A kind alone keeps the day without a name; blank lines and leading
    // blanks are white space; a leap day is a day.
    const Parsed p = Parse("\r\r  7/4/2005\tHoliday\r\r\n2/29/2008\tHalfDay\tLeap\r");
    ASSERT_EQ(p.result.count, 2);
    EXPECT_EQ(p.result.badLines, 0);
    EXPECT_EQ(p.records[0].date, Midnight(2005, 7, 4));
    EXPECT_STREQ(p.records[0].name, "");
    EXPECT_EQ(p.records[1].date, Midnight(2008, 2, 29));
    // The kind is written here without its blank, as HalfDay, and must give the same close time as
    // the Half Day used in List.
    EXPECT_EQ(p.records[1].closeTime, kHalfDayCloseTime);
}

// A date and a tab, nothing more: the day with an empty name (there is no
// name text to copy from).
TEST(HolidayText, NamelessLineKeepsItsDay)
{
    const Parsed p = Parse(testsupport::ReadFixture("found/TradingVacations/nameless-line.txt"));
    ASSERT_EQ(p.result.count, 1);
    EXPECT_EQ(p.records[0].date, Midnight(2007, 1, 1));
    // With no kind to read, the day counts as a full holiday.
    EXPECT_EQ(p.records[0].closeTime, kHolidayCloseTime);
    EXPECT_STREQ(p.records[0].name, "");
}

// The last case passes an explicit length because its text has a NUL in the middle, where a string
// built from the bare literal would end. The escape takes three octal digits, so the 2 after it
// already belongs to the date.
TEST(HolidayText, LastLineWithoutLineEnd)
{
    const std::string text = "1/17/2005\tHoliday\tMLK\r2/21/2005\tHoliday\tPresidents";
    EXPECT_EQ(Parse(text).result.count, 2);
    // Cut at the read limit, the last line may be partial and is not counted.
    EXPECT_EQ(Parse(text, 0, true).result.count, 1);
    // The text ends at a NUL.
    EXPECT_EQ(Parse(std::string("1/17/2005\tHoliday\tMLK\r\0002/21/2005\tHoliday\tP\r", 44)).result.count, 1);
}

TEST(HolidayText, AtMost128Records)
{
    std::string text;
    // Days run from 1 to 28 and then the year moves on, so the 130 dates are valid and differ from
    // each other. Two more than the table holds are offered.
    for (int i = 0; i < 130; ++i)
        text += "1/" + std::to_string(1 + i % 28) + "/" + std::to_string(1905 + i / 28) + "\tHoliday\tDay\r";
    const Parsed p = Parse(text);
    EXPECT_EQ(p.result.count, kMaxTradingVacations);
    EXPECT_EQ(p.result.dropped, 2);
    // The first 128 lines are the ones kept. The last of them has index 127: 127 % 28 is 15,
    // giving day 16, and 127 / 28 is 4, giving 1909.
    EXPECT_EQ(p.records.back().date, Midnight(1909, 1, 16));
}

// The file in the Application Data folder, read by UpdateVacationArray.
class HolidayFile : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        ResetMarketClockState();
        char folder[kAppFolderPathSize];
        ASSERT_EQ(GetSpecialAppFolderPath(folder, kApplicationDataPathID, kAppFolderApplicationData), noErr);
        path = std::string(folder) + kTradingVacationsFileName;
        // A list left in the folder would be loaded in place of the test's own; removing a file
        // that isn't there is no error.
        std::filesystem::remove(path);
    }
    void TearDown() override
    {
        std::filesystem::remove(path);
        // The derived fixture installs a clock that refers to the test object, so it must be taken
        // out before that object is destroyed.
        SetClockSource(nullptr);
    }
    void Write(const std::string& text)
    {
        // The unnamed stream closes at the end of the statement, so the text is on disk when
        // UpdateVacationArray runs.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Read() const
    {
        // Binary mode, because the tests compare line ends byte for byte.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string path;
};

TEST_F(HolidayFile, FileOnlyReadsTheFileIntoTheTable)
{
    Write(List("\r\n"));
    UpdateVacationArray(0, true);
    ASSERT_EQ(g.vacationCount, 4);
    EXPECT_EQ(g.vacations[2].date, Midnight(2004, 11, 26));
    EXPECT_EQ(g.vacations[2].closeTime, kHalfDayCloseTime);
    // The slot after the last record must be zero, so leftovers can't be taken for a further day.
    EXPECT_EQ(g.vacations[4].date, 0u);

    UpdateVacationArray(Midnight(2005, 1, 1), true);
    ASSERT_EQ(g.vacationCount, 1);
    EXPECT_EQ(g.vacations[0].date, Midnight(2005, 1, 17));
    EXPECT_EQ(g.vacations[1].date, 0u);  // nothing left over from the longer table
}

// The first list doesn't contain the Monday, so the clock answers open and remembers it. The
// second list makes the same day a holiday, and loading it must discard the remembered answer as
// well as replace the table.
TEST_F(HolidayFile, ReloadedTableReachesTheClock)
{
    Write("1/1/2030\tHoliday\tFar ahead\r");
    UpdateVacationArray(0, true);
    const UInt32 monday = Midnight(2005, 1, 17) + 12 * 3600;
    EXPECT_TRUE(IsMarketOpenForTrading(monday));  // and remembered as open
    Write(List("\r"));
    UpdateVacationArray(0, true);
    EXPECT_FALSE(IsMarketOpenForTrading(monday));
}

TEST_F(HolidayFile, OnlyTheFirst32767BytesAreRead)
{
    std::string text = "1/17/2005\tHoliday\tMLK\r";
    // Blanks fill the text up to ten bytes before the limit, so exactly the date and the tab of
    // the next line fall inside. That piece alone would be a readable nameless holiday, and the
    // count stays at 1 just because a line cut at the limit is discarded.
    text += std::string(kTradingVacationsReadLimit - text.size() - 10, ' ');
    text += "2/21/2005\tHoliday\tPresidents\r";  // straddles the limit
    Write(text);
    UpdateVacationArray(0, true);
    EXPECT_EQ(g.vacationCount, 1);
}

// The download through a fixture server, on a fake computer clock.
class HolidayDownload : public HolidayFile {
protected:
    void SetUp() override
    {
        // The base comes first: it resets the globals and clears the folder before the server,
        // location and clock are put in place.
        HolidayFile::SetUp();
        ASSERT_TRUE(server.isListening());
        server.on("/TradingVacations", FixtureResponse::Text(List("\r")));
        SetTradingVacationsURL(server.url("/TradingVacations"));
        // The clock reads the member at the time of the call, so a test moves time on by changing
        // the member.
        SetClockSource([this] { return clock; });
        toolbox::SetAppValue(kLastVacationUpdateKey, std::nullopt);
        SetSimpleDownloadTimeScale(0.05);  // a server that never answers gives up in a quarter second
    }
    void TearDown() override
    {
        // The time scale, location and stored time don't belong to the test object and would
        // otherwise stay in force for later tests.
        SetSimpleDownloadTimeScale(1.0);
        SetTradingVacationsURL("");
        toolbox::SetAppValue(kLastVacationUpdateKey, std::nullopt);
        HolidayFile::TearDown();
    }
    std::optional<int64_t> LastUpdate() const
    {
        const auto value = toolbox::CopyAppValue(kLastVacationUpdateKey);
        // A missing value and one that isn't an integer both mean that no download time is known.
        if (!value || !value->asInteger())
            return std::nullopt;
        return *value->asInteger();
    }
    void SetLastUpdate(UInt32 secs)
    {
        // The time is stored as a signed 32-bit number, so dates after early 1972 become negative.
        // The fixture's clock, 3187584000, is stored as -1107383296, and the checks convert their
        // expected values in the same way.
        toolbox::SetAppValue(kLastVacationUpdateKey, toolbox::PlistValue(int64_t(SInt32(secs))));
    }

    using FixtureResponse = testsupport::FixtureResponse;
    testsupport::FixtureHttpServer server;
    UInt32 clock = Midnight(2005, 1, 3) + 8 * 3600;
};

TEST_F(HolidayDownload, FirstStartDownloadsStoresTheClockAndReads)
{
    UpdateVacationArray(0, false);
    EXPECT_EQ(server.requestCount("/TradingVacations"), 1);
    // The downloaded text is kept on disk byte for byte, not rewritten from the parsed records.
    EXPECT_EQ(Read(), List("\r"));
    EXPECT_EQ(LastUpdate(), std::optional<int64_t>(SInt32(clock)));
    EXPECT_EQ(g.vacationCount, 4);

    // Ten minutes later the next start reads the file without downloading.
    ResetGlobals();
    clock += 600;
    UpdateVacationArray(0, false);
    // The request count is a running total, so 1 means that no second request was made. The table
    // was emptied in between, so its four records must have come from the file.
    EXPECT_EQ(server.requestCount("/TradingVacations"), 1);
    EXPECT_EQ(g.vacationCount, 4);
}

TEST_F(HolidayDownload, OnceADayGate)
{
    struct Case {
        const char* what;
        std::optional<UInt32> lastAgo;  // seconds before the clock; none: never downloaded
        bool fileOnly;
        bool fileThere;
        bool downloads;
    };
    // A download is due when more than 86400 seconds have passed, so exactly a day is still too
    // soon. Asking for the file only holds the download back as long as there is a file; a missing
    // one is fetched, but still not within a day of the last download.
    const Case cases[] = {
        {"never downloaded", std::nullopt, false, true, true},
        {"ten minutes ago", 600, false, true, false},
        {"exactly a day ago", 86400, false, true, false},
        {"a day and a second ago", 86401, false, true, true},
        {"file only, file there", 86401, true, true, false},
        {"file only, file missing", 86401, true, false, true},
        {"file only, missing, recent", 600, true, false, false},
    };
    // The server isn't restarted between cases and its count keeps growing, so the expected value
    // is a running total too.
    int expected = 0;
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        if (c.fileThere)
            Write("7/4/2005\tHoliday\tIndependence Day\r");
        if (c.lastAgo)
            SetLastUpdate(clock - *c.lastAgo);
        else
            toolbox::SetAppValue(kLastVacationUpdateKey, std::nullopt);
        UpdateVacationArray(0, c.fileOnly);
        expected += c.downloads ? 1 : 0;
        EXPECT_EQ(server.requestCount("/TradingVacations"), expected) << c.what;
        // A case that had no file and was not due must end without one; an empty file must not
        // appear in its place.
        EXPECT_EQ(std::filesystem::exists(path), c.fileThere || c.downloads) << c.what;
        if (c.downloads) {
            EXPECT_EQ(LastUpdate(), std::optional<int64_t>(SInt32(clock))) << c.what;
        }
    }
}

TEST_F(HolidayDownload, BadAnswersNeverReplaceAGoodList)
{
    const std::string good = "7/4/2005\tHoliday\tIndependence Day\r9/5/2005\tHoliday\tLabor Day\r";
    FixtureResponse truncated = FixtureResponse::Text(List("\r"));
    // The header promises 100 bytes more than are sent before the connection closes. The lines
    // that do arrive are complete, so the missing length is the sign that something was lost.
    truncated.contentLength = List("\r").size() + 100;
    truncated.fault = testsupport::FixtureFault::CloseAfterBody;
    // Two of these arrive complete with status 200 and still hold no list. The bad-line case is
    // stricter than reading from disk: there the unreadable line would be skipped, while in a
    // download it causes the whole answer to be refused.
    const std::pair<const char*, FixtureResponse> answers[] = {
        {"not found", FixtureResponse::Text("<html><body>Not Found</body></html>", 404, "text/html")},
        {"error page", FixtureResponse::Text("<html>\r<body>Sorry, down for maintenance</body>\r</html>\r", 200,
                                             "text/html")},
        {"empty", FixtureResponse::Text("")},
        {"cut short", truncated},
        {"a bad line", FixtureResponse::Text("1/17/2005\tHoliday\tMLK\r2/21/20")},
        {"server gone", FixtureResponse::NoAnswer()},
    };
    // Two days back makes a download due in each round, so the old list survives because the
    // answer was refused, not because nobody asked.
    const UInt32 lastGood = clock - 2 * 86400;
    for (const auto& [what, answer] : answers) {
        server.on("/bad", answer);
        SetTradingVacationsURL(server.url("/bad"));
        Write(good);
        SetLastUpdate(lastGood);
        // Emptying the table means the two records found afterwards must have been read from the
        // old file in this round.
        ResetGlobals();
        UpdateVacationArray(0, false);
        EXPECT_EQ(Read(), good) << what;
        // The stored time stays where it was, so the next start tries again instead of waiting a
        // day.
        EXPECT_EQ(LastUpdate(), std::optional<int64_t>(SInt32(lastGood))) << what;
        EXPECT_EQ(g.vacationCount, 2) << what;
        EXPECT_FALSE(std::filesystem::exists(path + ".download")) << what;
    }
}

}  // namespace
