// Historical intraday day archives: merging a day into a tick log, the
// receipts, and the download of day archives from a fixture server,
// hostile archives included.
#include "engine/DayArchives.h"
#include "foundation/HTTPGetter.h"
#include "foundation/Strings.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FixtureArchives.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Dialogs.h"

using namespace enginetest;
using testsupport::Entry;
using testsupport::FixtureResponse;
using testsupport::Gzip;
using testsupport::Tar;
using testsupport::TarEntry;
namespace fs = std::filesystem;

namespace {

constexpr UInt32 kDay = 3219004800u;  // Monday 2 January 2006, midnight
static_assert(kDay % 86400 == 0);

std::string Line(UInt32 time, float price)
{
    GenericTickRec t = MakeTick("IBM", time, price);
    char line[kTickLogLineSize];
    return std::string(line, FormatTickLogLine(&t, line));
}

std::string DayLines(UInt32 day, std::initializer_list<std::pair<UInt32, float>> ticks)
{
    std::string text;
    for (const auto& [offset, price] : ticks)
        text += Line(day + offset, price);
    return text;
}

std::string DayArchive(UInt32 day, const std::string& lines)
{
    return Gzip(Tar({Entry(std::to_string(day) + ".log", lines)}));
}

std::vector<std::string> sDebugLines;
void RecordDebugLine(const char* line)
{
    sDebugLines.emplace_back(line);
}

class DayArchivesTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        testsupport::EnsureApplication();
        setenv("VANTREL_QUOTE_HOST", server.url("").c_str(), 1);
        SetSimpleDownloadTimeScale(0.05);
        g.now = kDay + 6 * 86400 + 36000;  // Sunday 8 January, 10:00
        sDebugLines.clear();
        SetDebugLogSink(RecordDebugLine);
        ASSERT_EQ(GetTemporaryItemsFolder(&temporary), noErr);
    }
    void TearDown() override
    {
        SetDebugLogSink(nullptr);
        SetSimpleDownloadTimeScale(1.0);
        unsetenv("VANTREL_QUOTE_HOST");
        EngineTest::TearDown();
    }
    static std::string ArchivePath(const char* symbol, UInt32 day)
    {
        return std::string("/intraday/") + symbol + "/2006/" + std::to_string(day) + ".tar.gz";
    }
    void Serve(const char* symbol, UInt32 day, const std::string& body)
    {
        server.on(ArchivePath(symbol, day), FixtureResponse::Text(body, 200, "application/gzip"));
    }
    testsupport::FixtureHttpServer server;
    std::string temporary;
};

TEST_F(DayArchivesTest, MergingReplacesThePartOfTheDayAndKeepsLaterDays)
{
    const UInt32 d2 = kDay + 86400;
    const std::string before = DayLines(kDay - 86400, {{36000, 1}});
    const std::string log = before + DayLines(kDay, {{34200, 10}, {40000, 11}, {50000, 12}})
                            + DayLines(d2, {{36000, 20}});
    WriteFile(logs + "IBM.log", log);
    // The archived day runs from 34200 to 57600; the log's 40000 and
    // 50000 ticks lie inside it and go; the later day stays after it.
    const std::string data = DayLines(kDay, {{34200, 10}, {35000, 10.5f}, {45000, 11.5f}, {57600, 13}});
    EXPECT_EQ(MergeIntoLogFile("IBM", data.data(), long(data.size()), kDay), noErr);
    EXPECT_EQ(ReadFile(logs + "IBM.log"), before + data + DayLines(d2, {{36000, 20}}));

    // Merged again: the same log, the last line not written twice.
    const std::string once = ReadFile(logs + "IBM.log");
    EXPECT_EQ(MergeIntoLogFile("IBM", data.data(), long(data.size()), kDay), noErr);
    EXPECT_EQ(ReadFile(logs + "IBM.log"), once);

    // Into a log that has nothing yet, and with no log at all.
    EXPECT_EQ(MergeIntoLogFile("NEW", data.data(), long(data.size()), kDay), noErr);
    EXPECT_EQ(ReadFile(logs + "NEW.log"), data);
    const auto leftovers = std::count_if(fs::directory_iterator(logs), fs::directory_iterator(), [](const auto& e) {
        return e.path().filename().string()[0] == '.';
    });
    EXPECT_EQ(leftovers, 0) << "no temporary file stays in the logs folder";
}

TEST_F(DayArchivesTest, BadDataIsRefusedWith969AndLeavesTheLogByteForByte)
{
    const std::string log = DayLines(kDay, {{36000, 10}, {40000, 11}});
    WriteFile(logs + "IBM.log", log);
    const std::string farAway = DayLines(kDay + 2 * 86400 + 100, {{0, 10}, {60, 11}});
    const std::string noLineEnd = DayLines(kDay, {{36000, 10}}) + std::to_string(kDay + 40000) + "\t11";
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {{"ticks two days away", farAway}, {"empty", ""}, {"no final line end", noLineEnd}};
    for (const Case& c : cases) {
        const int beeps = toolbox::GetSysBeepCount();
        sDebugLines.clear();
        EXPECT_EQ(MergeIntoLogFile("IBM", c.data.data(), long(c.data.size()), kDay), kMergeBadIntradayLogErr)
            << c.name;
        EXPECT_EQ(ReadFile(logs + "IBM.log"), log) << c.name;
        EXPECT_EQ(toolbox::GetSysBeepCount(), beeps + 1) << c.name;
        ASSERT_FALSE(sDebugLines.empty()) << c.name;
        EXPECT_NE(sDebugLines.back().find("MergeIntoLogFile - Bad Intraday log file being merged"), std::string::npos);
    }
    // Day 0 takes the data wherever it lies.
    EXPECT_EQ(MergeIntoLogFile("IBM", farAway.data(), long(farAway.size()), 0), noErr);
}

TEST_F(DayArchivesTest, ReceiptsAreFoundAndDamagedLinesSkipped)
{
    EXPECT_FALSE(ReceiptExists(nullptr, "IBM", kDay));
    AddReceipt(nullptr, "IBM", kDay);
    const std::string path = logs + kReceiptsFileName;
    WriteFile(path, "IBM\tgarbage\n" + std::string(5000, 'x') + "\tIBM\t" + std::to_string(kDay) + "\nMSFT\t"
                        + std::to_string(kDay) + "\nIBM" + std::to_string(kDay) + "\n");
    FILE* file = std::fopen(path.c_str(), "r+");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(ReceiptExists(file, "IBM", kDay)) << "only a whole receipt counts";
    EXPECT_TRUE(ReceiptExists(file, "MSFT", kDay));
    AddReceipt(file, "IBM", kDay);
    EXPECT_TRUE(ReceiptExists(file, "IBM", kDay));
    EXPECT_FALSE(ReceiptExists(file, "IBM", kDay + 86400));
    EXPECT_FALSE(ReceiptExists(file, "IB", kDay));
    std::fclose(file);
    EXPECT_NE(ReadFile(path).find("IBM\t" + std::to_string(kDay) + "\n"), std::string::npos);
}

TEST_F(DayArchivesTest, FiveDaysWithTwoReceiptsFetchThreeAndTheFutureIsNotAsked)
{
    g.now = kDay + 3 * 86400 + 36000;  // Thursday 10:00
    for (UInt32 i = 0; i < 5; ++i)
        Serve("IBM", kDay + i * 86400, DayArchive(kDay + i * 86400, DayLines(kDay + i * 86400, {{36000, 10.0f + i}})));
    FILE* receipts = nullptr;
    ASSERT_EQ(OpenAndRewindFile(&receipts, kTickLogFolderID, kReceiptsFileName, false), noErr);
    AddReceipt(receipts, "IBM", kDay);
    AddReceipt(receipts, "IBM", kDay + 2 * 86400);
    std::fclose(receipts);
    EXPECT_EQ(DownloadHistoricalIntradayFiles("IBM", kDay + 3600, kDay + 5 * 86400), noErr);
    std::vector<int> fetched;
    for (UInt32 i = 0; i < 5; ++i)
        fetched.push_back(server.requestCount(ArchivePath("IBM", kDay + i * 86400)));
    EXPECT_EQ(fetched, (std::vector<int>{0, 1, 0, 1, 0})) << "receipts skip; Friday is in the future";
    EXPECT_EQ(ReadFile(logs + "IBM.log"), DayLines(kDay + 86400, {{36000, 11}}) + DayLines(kDay + 3 * 86400, {{36000, 13}}));
    // The days merged have receipts now: a second run fetches nothing.
    EXPECT_EQ(DownloadHistoricalIntradayFiles("IBM", kDay, kDay + 5 * 86400), noErr);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(fs::is_empty(temporary)) << "nothing stays in the temporary folder";
}

TEST_F(DayArchivesTest, AFailedDownloadSkipsTheDayUntilTheNextRun)
{
    const UInt32 d1 = kDay + 86400;
    server.on(ArchivePath("IBM", kDay), FixtureResponse::Text("gone", 500));
    Serve("IBM", d1, DayArchive(d1, DayLines(d1, {{36000, 11}})));
    EXPECT_EQ(DownloadHistoricalIntradayFiles("IBM", kDay, kDay + 2 * 86400), noErr);
    EXPECT_EQ(ReadFile(logs + "IBM.log"), DayLines(d1, {{36000, 11}}));
    Serve("IBM", kDay, DayArchive(kDay, DayLines(kDay, {{36000, 10}})));
    EXPECT_EQ(DownloadHistoricalIntradayFiles("IBM", kDay, kDay + 2 * 86400), noErr);
    EXPECT_EQ(ReadFile(logs + "IBM.log"), DayLines(kDay, {{36000, 10}}) + DayLines(d1, {{36000, 11}}));
    EXPECT_EQ(server.requestCount(ArchivePath("IBM", d1)), 1);
}

TEST_F(DayArchivesTest, HostileArchivesWriteNothingOutsideAndMergeNothing)
{
    const std::string outside = fs::path(temporary).parent_path().parent_path().string() + "/escaped";
    const std::string lines = DayLines(kDay, {{36000, 10}});
    const std::string name = std::to_string(kDay) + ".log";
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
    };
    const std::vector<Case> cases = {
        {"a '..' path", {Entry("../escaped", "x"), Entry(name, lines)}},
        {"an absolute path", {Entry(outside, "x"), Entry(name, lines)}},
        {"a link", {Entry(name, "", '2', outside)}},
        {"a device", {Entry(name, "", '3')}},
        {"an oversized entry", {Entry(name, lines, '0', "", 1ull << 40)}},
        {"no log at all", {Entry("other.txt", lines)}},
    };
    WriteFile(logs + "IBM.log", DayLines(kDay - 86400, {{36000, 1}}));
    const std::string log = ReadFile(logs + "IBM.log");
    for (const Case& c : cases) {
        server.on(ArchivePath("IBM", kDay), FixtureResponse::Text(Gzip(Tar(c.entries)), 200, "application/gzip"));
        EXPECT_NE(DownloadHistoricalIntradayFiles("IBM", kDay, kDay + 86400), noErr) << c.what;
        EXPECT_EQ(ReadFile(logs + "IBM.log"), log) << c.what;
        EXPECT_FALSE(fs::exists(outside)) << c.what;
        EXPECT_FALSE(fs::exists(fs::path(temporary).parent_path().parent_path() / "escaped")) << c.what;
        EXPECT_TRUE(fs::is_empty(temporary)) << c.what;
    }
    // A symbol must be one safe file name.
    for (const char* symbol : {"../IBM", "", "a/b", ".."})
        EXPECT_EQ(DownloadHistoricalIntradayFiles(symbol, kDay, kDay + 86400), bdNamErr) << symbol;
}

}  // namespace
