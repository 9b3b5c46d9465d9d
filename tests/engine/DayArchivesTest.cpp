// Historical intraday day archives: merging a day into a tick log, the
// receipts, and the download of day archives from a fixture server,
// hostile archives included.
#include "engine/DayArchives.h"
#include "engine/TickLogFiles.h"
#include "foundation/HTTPGetter.h"
#include "toolbox/Windows.h"
#include "toolbox/RunLoop.h"
#include "foundation/ControlUtils.h"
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

// Seconds since the start of 1904, as classic Mac OS counts them: 37257 whole days. Offsets within
// a day are added to it throughout, which is why it must be a midnight.
constexpr UInt32 kDay = 3219004800u;  // Monday 2 January 2006, midnight
static_assert(kDay % 86400 == 0);

// Built with the formatter the logs themselves use, so expected text can be compared with a log
// byte for byte. The formatter returns the length, which is what bounds the string.
std::string Line(UInt32 time, float price)
{
    GenericTickRec t = MakeTick("IBM", time, price);
    char line[kTickLogLineSize];
    return std::string(line, FormatTickLogLine(&t, line));
}

// Offsets are seconds after midnight: 34200 is 9:30, 36000 is 10:00 and 57600 is 16:00.
std::string DayLines(UInt32 day, std::initializer_list<std::pair<UInt32, float>> ticks)
{
    std::string text;
    for (const auto& [offset, price] : ticks)
        text += Line(day + offset, price);
    return text;
}

// The archive holds one entry named after the day's seconds, such as 3219004800.log, which is the
// name the download looks for.
std::string DayArchive(UInt32 day, const std::string& lines)
{
    return Gzip(Tar({Entry(std::to_string(day) + ".log", lines)}));
}

// The log sink is a plain function with no object of its own, so the lines are kept here; SetUp
// empties them between tests.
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
        // Sends the archive requests to the fixture server. It has to be set before the first
        // download of a test.
        setenv("VANTREL_QUOTE_HOST", server.url("").c_str(), 1);
        SetSimpleDownloadTimeScale(0.05);
        // A clock later than the days used below, so that none counts as future unless a test sets
        // its own time.
        g.now = kDay + 6 * 86400 + 36000;  // Sunday 8 January, 10:00
        sDebugLines.clear();
        SetDebugLogSink(RecordDebugLine);
        ASSERT_EQ(GetTemporaryItemsFolder(&temporary), noErr);
    }
    void TearDown() override
    {
        // The sink goes first, so nothing logged during the rest of the tear-down is recorded.
        SetDebugLogSink(nullptr);
        SetSimpleDownloadTimeScale(1.0);
        unsetenv("VANTREL_QUOTE_HOST");
        EngineTest::TearDown();
    }
    // Gives paths such as /intraday/IBM/2006/3219004800.tar.gz. The year is fixed, so only days of
    // 2006 can be served.
    static std::string ArchivePath(const char* symbol, UInt32 day)
    {
        return std::string("/intraday/") + symbol + "/2006/" + std::to_string(day) + ".tar.gz";
    }
    // Serving the same path again replaces the earlier answer; several tests use this to let a day
    // succeed on a later run.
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
    // The log covers the day before, the day itself and the day after, so the merge has to cut a
    // piece out of the middle. The 34200 tick is in both the log and the archive and must end up
    // there once.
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
    // Merging has to be repeatable, since the same day can be fetched again when its receipt is
    // lost.
    EXPECT_EQ(MergeIntoLogFile("IBM", data.data(), long(data.size()), kDay), noErr);
    EXPECT_EQ(ReadFile(logs + "IBM.log"), once);

    // Into a log that has nothing yet, and with no log at all.
    EXPECT_EQ(MergeIntoLogFile("NEW", data.data(), long(data.size()), kDay), noErr);
    EXPECT_EQ(ReadFile(logs + "NEW.log"), data);
    // Files whose names begin with a dot are counted as temporary ones left behind.
    const auto leftovers = std::count_if(fs::directory_iterator(logs), fs::directory_iterator(), [](const auto& e) {
        return e.path().filename().string()[0] == '.';
    });
    EXPECT_EQ(leftovers, 0) << "no temporary file stays in the logs folder";
}

// One symbol under two tickers (two tick types) shares one log: a merge
// replaces it for both, and every tick either stores before or after the
// merge is in the log afterwards.
TEST_F(DayArchivesTest, BothTickersOfASymbolWriteOnIntoTheMergedLog)
{
    char symbol[16] = "IBM";
    TickerRec* row = RegisterTicker(nullptr, symbol, 60, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    TickerRec* chart = RegisterTicker(nullptr, symbol, 60, 1, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(row, chart) << "two tick types, two tickers";
    // The two tickers differ in tick type only. Sharing one log is what lets a merge switch both
    // to the new file at once.
    EXPECT_EQ(row->log, chart->log) << "one log, shared";

    // Three days after the merged day, so the archived lines must go in front of the ticks stored
    // here.
    const UInt32 later = kDay + 3 * 86400;
    const auto store = [](TickerRec* ticker, UInt32 time, float price) {
        GenericTickRec tick = MakeTick("IBM", time, price);
        ASSERT_EQ(AddTick(ticker, &tick), noErr);
    };
    store(row, later + 36000, 30);    // unsaved when the merge starts
    store(chart, later + 36010, 31);
    const std::string data = DayLines(kDay, {{34200, 10}, {57600, 13}});
    ASSERT_EQ(MergeIntoLogFile("IBM", data.data(), long(data.size()), kDay), noErr);
    // Stored after the log was replaced. A ticker still writing to the old file would lose these
    // two.
    store(row, later + 36100, 32);
    store(chart, later + 36110, 33);
    EXPECT_EQ(SaveSome(row), noErr);
    EXPECT_EQ(SaveSome(chart), noErr);

    const std::string log = ReadFile(logs + "IBM.log");
    EXPECT_EQ(log.substr(0, data.size()), data);
    // The line break in front of the time makes sure a whole first field is matched. It is there
    // for each of these ticks because the archived lines come before them.
    for (UInt32 t : {later + 36000, later + 36010, later + 36100, later + 36110})
        EXPECT_NE(log.find("\n" + std::to_string(t) + "\t"), std::string::npos) << t << " in\n" << log;
    // Two archived lines and four stored ones: none is missing and none was written twice.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6);
    // One call for each of the two registrations.
    UnRegisterTicker(symbol, nullptr);
    UnRegisterTicker(symbol, nullptr);
}

// A reader of the log (a history feed replaying it) reads on in the merged
// log from where it was: the merged day's ticks after its place reach it.
TEST_F(DayArchivesTest, AReaderOfTheLogReadsOnInTheMergedLog)
{
    const UInt32 d2 = kDay + 86400;
    WriteFile(logs + "IBM.log", DayLines(kDay - 86400, {{36000, 1}, {40000, 2}}) + DayLines(d2, {{36000, 20}}));
    FILE* reader = nullptr;
    ASSERT_EQ(OpenTickLogReader("IBM", &reader), noErr);
    GenericTickRec tick{};
    // 0 means a tick was read. The reader now stands behind the first line, in the middle of the
    // log that is about to be replaced.
    ASSERT_EQ(GetTickFromFile(reader, &tick), 0);
    EXPECT_EQ(tick.time, kDay - 86400 + 36000);

    const std::string data = DayLines(kDay, {{34200, 10}, {57600, 13}});
    ASSERT_EQ(MergeIntoLogFile("IBM", data.data(), long(data.size()), kDay), noErr);
    std::vector<UInt32> read;
    // Any other result ends the loop, here at the end of the log.
    while (GetTickFromFile(reader, &tick) == 0)
        read.push_back(tick.time);
    // The reader gets the rest of the earlier day, then both merged ticks, then the later day. It
    // neither starts over nor misses what was put in after its place.
    EXPECT_EQ(read, (std::vector<UInt32>{kDay - 86400 + 40000, kDay + 34200, kDay + 57600, d2 + 36000}));

    // At the end of the log, it reads what a later replacement adds after.
    const std::string later = DayLines(d2 + 86400, {{36000, 30}});
    // The reader has already met the end of the log, and that must not keep it from the tick added
    // now.
    ASSERT_EQ(MergeIntoLogFile("IBM", later.data(), long(later.size()), d2 + 86400), noErr);
    ASSERT_EQ(GetTickFromFile(reader, &tick), 0);
    EXPECT_EQ(tick.time, d2 + 86400 + 36000);
    CloseTickLogReader(reader);
}

TEST_F(DayArchivesTest, BadDataIsRefusedWith969AndLeavesTheLogByteForByte)
{
    const std::string log = DayLines(kDay, {{36000, 10}, {40000, 11}});
    WriteFile(logs + "IBM.log", log);
    // The first tick lies 172900 seconds after kDay, well outside the day the merge is asked for.
    const std::string farAway = DayLines(kDay + 2 * 86400 + 100, {{0, 10}, {60, 11}});
    // The second line stops after its price, as in a file cut off while it was being written.
    const std::string noLineEnd = DayLines(kDay, {{36000, 10}}) + std::to_string(kDay + 40000) + "\t11";
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {{"ticks two days away", farAway}, {"empty", ""}, {"no final line end", noLineEnd}};
    for (const Case& c : cases) {
        // Beeps are counted for the whole process, so each case compares with the count just
        // before it: one refusal, one beep.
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
    // With no file handed over and no receipts written yet, the answer is no.
    EXPECT_FALSE(ReceiptExists(nullptr, "IBM", kDay));
    AddReceipt(nullptr, "IBM", kDay);
    const std::string path = logs + kReceiptsFileName;
    // This replaces the whole file, the receipt just added included. It holds a receipt whose day
    // is no number, a line of over 5000 characters that ends like a valid IBM receipt, one good
    // MSFT line, and one with no tab. The long line catches a reader that takes the rest of an
    // overlong line for a line of its own.
    WriteFile(path, "IBM\tgarbage\n" + std::string(5000, 'x') + "\tIBM\t" + std::to_string(kDay) + "\nMSFT\t"
                        + std::to_string(kDay) + "\nIBM" + std::to_string(kDay) + "\n");
    FILE* file = std::fopen(path.c_str(), "r+");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(ReceiptExists(file, "IBM", kDay)) << "only a whole receipt counts";
    EXPECT_TRUE(ReceiptExists(file, "MSFT", kDay));
    // Added and looked up again through the same open file, so the calls have to set the file
    // position themselves.
    AddReceipt(file, "IBM", kDay);
    EXPECT_TRUE(ReceiptExists(file, "IBM", kDay));
    EXPECT_FALSE(ReceiptExists(file, "IBM", kDay + 86400));
    // "IB" is the start of "IBM"; the whole symbol has to match.
    EXPECT_FALSE(ReceiptExists(file, "IB", kDay));
    std::fclose(file);
    EXPECT_NE(ReadFile(path).find("IBM\t" + std::to_string(kDay) + "\n"), std::string::npos);
}

TEST_F(DayArchivesTest, FiveDaysWithTwoReceiptsFetchThreeAndTheFutureIsNotAsked)
{
    g.now = kDay + 3 * 86400 + 36000;  // Thursday 10:00
    // All five days are served, so a count of 0 below means the day was not asked for and not that
    // it was unavailable.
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
    // Day i has the price 10 + i, so the log shows which days were merged: Tuesday with 11 and
    // Thursday with 13.
    EXPECT_EQ(ReadFile(logs + "IBM.log"), DayLines(kDay + 86400, {{36000, 11}}) + DayLines(kDay + 3 * 86400, {{36000, 13}}));
    // The days merged have receipts now: a second run fetches nothing.
    EXPECT_EQ(DownloadHistoricalIntradayFiles("IBM", kDay, kDay + 5 * 86400), noErr);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(fs::is_empty(temporary)) << "nothing stays in the temporary folder";
}

// One window shows the whole range; its Stop during the second day ends
// the range there: the first day is merged, the second not, the third
// never asked for.
TEST_F(DayArchivesTest, StopEndsTheWholeRange)
{
    // The range asked for runs to Saturday, but the clock cuts it to Monday, Tuesday and
    // Wednesday; hence "of 3" in the label.
    g.now = kDay + 2 * 86400 + 36000;  // Wednesday 10:00: three days to fetch
    Serve("IBM", kDay, DayArchive(kDay, DayLines(kDay, {{36000, 10}})));
    // Leaves the second day's transfer open, so that the Stop meets a download in progress.
    server.on(ArchivePath("IBM", kDay + 86400), FixtureResponse::NoAnswer());
    Serve("IBM", kDay + 2 * 86400, DayArchive(kDay + 2 * 86400, DayLines(kDay + 2 * 86400, {{36000, 12}})));
    std::vector<std::string> labels;
    const UInt32 shown = SimpleDownloadWindowShowCount();
    toolbox::EventLoopTimerRef timer = nullptr;
    // The download call returns only when the range is over and runs the event loop meanwhile. A
    // timer on that loop is therefore the way to watch the window and press Stop.
    toolbox::InstallEventLoopTimer(
        0.01, 0.01,
        [&](toolbox::EventLoopTimerRef) {
            for (toolbox::WindowRef w : toolbox::WindowsInOrder()) {
                if (toolbox::GetWindowName(w) != "DayArchivesProgress")
                    continue;
                // The label is noted only when it changes, so the last entry is the day the range
                // had reached.
                const std::string label = GetControlCFString(w, 'Prog', 1);
                if (labels.empty() || labels.back() != label)
                    labels.push_back(label);
                // Waits until the server has seen the second request; by the label alone the Stop
                // could come before the transfer began.
                if (label == "Day 2 of 3" && server.requestCount(ArchivePath("IBM", kDay + 86400)) > 0)
                    SendCommandProcessEventToTarget(toolbox::GetWindowEventTarget(w), 'stop');
            }
        },
        &timer);
    const OSErr status = DownloadHistoricalIntradayFiles("IBM", kDay, kDay + 5 * 86400);
    // The timer's function refers to labels and other locals here, so it must be gone before they
    // are.
    toolbox::RemoveEventLoopTimer(timer);
    EXPECT_EQ(status, userCanceledErr);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back(), "Day 2 of 3") << "one window for the range, counting its days";
    EXPECT_EQ(server.requestCount(ArchivePath("IBM", kDay + 2 * 86400)), 0) << "the range ended at the Stop";
    EXPECT_EQ(ReadFile(logs + "IBM.log"), DayLines(kDay, {{36000, 10}}));
    EXPECT_EQ(SimpleDownloadWindowShowCount(), shown) << "no window of its own per day";
    for (toolbox::WindowRef w : toolbox::WindowsInOrder())
        EXPECT_NE(toolbox::GetWindowName(w), "DayArchivesProgress") << "the window goes with the range";
    // The next run starts from the day that was stopped.
    server.on(ArchivePath("IBM", kDay + 86400),
              FixtureResponse::Text(DayArchive(kDay + 86400, DayLines(kDay + 86400, {{36000, 11}})), 200,
                                    "application/gzip"));
    EXPECT_EQ(DownloadHistoricalIntradayFiles("IBM", kDay, kDay + 5 * 86400), noErr);
    // Still 1: the first day got its receipt before the Stop and is not fetched again.
    EXPECT_EQ(server.requestCount(ArchivePath("IBM", kDay)), 1);
    EXPECT_EQ(ReadFile(logs + "IBM.log"), DayLines(kDay, {{36000, 10}}) + DayLines(kDay + 86400, {{36000, 11}}) +
                                              DayLines(kDay + 2 * 86400, {{36000, 12}}));
}

TEST_F(DayArchivesTest, AFailedDownloadSkipsTheDayUntilTheNextRun)
{
    const UInt32 d1 = kDay + 86400;
    // A server error costs only its own day: the range goes on, the call still returns noErr, and
    // no receipt is written, so the next run asks again.
    server.on(ArchivePath("IBM", kDay), FixtureResponse::Text("gone", 500));
    Serve("IBM", d1, DayArchive(d1, DayLines(d1, {{36000, 11}})));
    EXPECT_EQ(DownloadHistoricalIntradayFiles("IBM", kDay, kDay + 2 * 86400), noErr);
    EXPECT_EQ(ReadFile(logs + "IBM.log"), DayLines(d1, {{36000, 11}}));
    Serve("IBM", kDay, DayArchive(kDay, DayLines(kDay, {{36000, 10}})));
    EXPECT_EQ(DownloadHistoricalIntradayFiles("IBM", kDay, kDay + 2 * 86400), noErr);
    // The earlier day is merged second and still has to come first in the log.
    EXPECT_EQ(ReadFile(logs + "IBM.log"), DayLines(kDay, {{36000, 10}}) + DayLines(d1, {{36000, 11}}));
    EXPECT_EQ(server.requestCount(ArchivePath("IBM", d1)), 1);
}

TEST_F(DayArchivesTest, HostileArchivesWriteNothingOutsideAndMergeNothing)
{
    // Two folders above the temporary one. The absolute path and the link both aim at it, so a
    // file appearing there gives the escape away.
    const std::string outside = fs::path(temporary).parent_path().parent_path().string() + "/escaped";
    const std::string lines = DayLines(kDay, {{36000, 10}});
    // The name a good archive would use. In the first two cases a valid log follows the bad entry,
    // so they also show that one bad entry spoils the whole archive.
    const std::string name = std::to_string(kDay) + ".log";
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
    };
    // Tar type '2' is a symbolic link and '3' a character device. The oversized entry claims 2 to
    // the power of 40 bytes in its header while only one short line follows.
    const std::vector<Case> cases = {
        {"a '..' path", {Entry("../escaped", "x"), Entry(name, lines)}},
        {"an absolute path", {Entry(outside, "x"), Entry(name, lines)}},
        {"a link", {Entry(name, "", '2', outside)}},
        {"a device", {Entry(name, "", '3')}},
        {"an oversized entry", {Entry(name, lines, '0', "", 1ull << 40)}},
        {"no log at all", {Entry("other.txt", lines)}},
    };
    // The log has one older day. It is read once, because it must stay the same through all the
    // cases.
    WriteFile(logs + "IBM.log", DayLines(kDay - 86400, {{36000, 1}}));
    const std::string log = ReadFile(logs + "IBM.log");
    for (const Case& c : cases) {
        server.on(ArchivePath("IBM", kDay), FixtureResponse::Text(Gzip(Tar(c.entries)), 200, "application/gzip"));
        // Unlike a failed download, an archive that is refused makes the call fail. As no receipt
        // is written either, each case gets its archive fetched anew.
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
