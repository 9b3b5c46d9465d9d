// Tick logs: the line format, the number readers, short and odd lines, the
// search by time, the last line, the ring's load at registration, the
// access-denied alert and the opening of log files.
#include "EngineTestSupport.h"

#include "engine/TickLogFiles.h"
#include "toolbox/Dialogs.h"

#include <clocale>
#include <sys/stat.h>
#include <unistd.h>

using namespace enginetest;

namespace {

// The fixture behind these tests puts hand-made log text in the logs folder, runs the tick log
// functions on it and compares the fields, error codes and file bytes that come back. Streams from
// Open belong to the fixture, so a test must not close them itself. FixedLine and FixedLog build
// logs whose lines all have one width, which turns byte offsets into plain arithmetic. Tests that
// install an alert hook or a file opener take it out again, because both outlive the call that
// sets them.
class TickLogTest : public EngineTest {
protected:
    // The mode "r+" lets one stream be both written and read, which WrittenTicksReadBack needs.
    // The stream starts at byte 0, so the first read sees the first line of the text.
    FILE* Open(const std::string& name, const std::string& text)
    {
        WriteFile(logs + name, text);
        FILE* file = std::fopen((logs + name).c_str(), "r+");
        EXPECT_NE(file, nullptr);
        files.push_back(file);
        return file;
    }
    // The streams are closed before the base fixture's own teardown runs, so none of them is still
    // open at that point.
    void TearDown() override
    {
        for (FILE* file : files)
            std::fclose(file);
        EngineTest::TearDown();
    }
    // A log line of exactly `width` bytes (LF included) for the tick at
    // `time`, its time padded with leading zeros.
    static std::string FixedLine(UInt32 time, size_t width)
    {
        // With a four-digit time this tick formats to 52 bytes, LF included. A width of 64
        // therefore puts 12 zeros in front, and a width of 100 puts 48.
        GenericTickRec tick = MakeTick("X", time, 10.5f, 100);
        char line[kTickLogLineSize];
        std::string text(line, FormatTickLogLine(&tick, line));
        // The width must be at least the length of the formatted line, since the subtraction is
        // unsigned and would otherwise wrap to a huge count. The zeros leave the time unchanged
        // because the reader takes numbers as decimal: "007" is 7.
        return std::string(width - text.size(), '0') + text;
    }
    // Times rise by one per line, so line i starts at byte i * width and holds firstTime + i. The
    // expected values in the search and ring tests rest on this.
    static std::string FixedLog(size_t lines, size_t width, UInt32 firstTime = 1000)
    {
        std::string text;
        for (size_t i = 0; i < lines; ++i)
            text += FixedLine(firstTime + UInt32(i), width);
        return text;
    }
    std::vector<FILE*> files;
};

TEST_F(TickLogTest, LineFormat)
{
    // The values show the rounding to three places: 12.49 becomes 12.490 and 12.5049 becomes
    // 12.505. dayLow is not set here and is still written, as 0.000, so the line has its eleven
    // fields whatever the tick holds.
    GenericTickRec tick = MakeTick("AAPL", 3219040800u, 12.5f, 1500);
    tick.bid = 12.49f;
    tick.ask = 12.5049f;
    tick.numberOfTrades = 42;
    tick.lastTradeSize = 300;
    tick.aveTradeSize = 250;
    tick.dayChange = -0.25f;
    tick.dayHigh = 12.75f;
    char line[kTickLogLineSize];
    const size_t length = FormatTickLogLine(&tick, line);
    EXPECT_EQ(std::string(line, length),
              "3219040800\t12.500\t1500\t12.490\t12.505\t42\t300\t250\t-0.250\t12.750\t0.000\n");
}

// With a decimal comma the C library would print 12,500, and the number reader skips commas as
// digit grouping, so such a price would come back as 12500. Both the writer and the reader are run
// while the German locale is in force.
TEST_F(TickLogTest, LineFormatIgnoresTheLocale)
{
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma here";
    GenericTickRec tick = MakeTick("AAPL", 1000, 12.5f, 1500);
    char line[kTickLogLineSize];
    FormatTickLogLine(&tick, line);
    std::string text = "1000\t12.5\t1500";
    // Five characters skip "1000" and its tab, which puts the cursor on the price.
    char* cursor = text.data() + 5;
    const float price = ParseFloat(&cursor);
    // The locale belongs to the whole process, so it is put back before the results are checked
    // and before another test can run under it.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_STREQ(line, "1000\t12.500\t1500\t0.000\t0.000\t0\t0\t0\t0.000\t0.000\t0.000\n");
    EXPECT_EQ(price, 12.5f);
}

TEST_F(TickLogTest, WrittenTicksReadBack)
{
    FILE* file = Open("RT.log", "");
    std::vector<GenericTickRec> ticks;
    for (UInt32 i = 0; i < 5; ++i) {
        // Volumes from 4000000000 up lie above 2147483647, the largest signed 32-bit value, so a
        // signed step in the writer or the reader would show here.
        GenericTickRec tick = MakeTick("RT", 3219040800u + i * 7, 100.125f + float(i), 4000000000u + i);
        tick.bid = 0.001f * float(i);
        tick.ask = 99999.875f;
        tick.numberOfTrades = i * 1000;
        tick.lastTradeSize = i;
        tick.aveTradeSize = 7;
        tick.dayChange = -1.5f - float(i);
        tick.dayHigh = 101.0f;
        tick.dayLow = 98.25f;
        WriteTickerToFile(file, &tick);
        ticks.push_back(tick);
    }
    // C requires a repositioning call between writing to an update stream and reading from it.
    // This one also takes the reader back to the first tick.
    std::rewind(file);
    for (const GenericTickRec& written : ticks) {
        GenericTickRec read{};
        // A value that no log line could supply shows whether the reader touches fields the log
        // does not carry. The empty symbol is checked below for the same reason.
        read.dayOpen = 5.0f;  // not in the log: left as it was
        ASSERT_EQ(GetTickFromFile(file, &read), 0);
        EXPECT_EQ(read.time, written.time);
        EXPECT_EQ(read.price, written.price);
        EXPECT_EQ(read.volume, written.volume);
        EXPECT_EQ(read.bid, written.bid);
        EXPECT_EQ(read.ask, written.ask);
        EXPECT_EQ(read.numberOfTrades, written.numberOfTrades);
        EXPECT_EQ(read.lastTradeSize, written.lastTradeSize);
        EXPECT_EQ(read.aveTradeSize, written.aveTradeSize);
        EXPECT_EQ(read.dayChange, written.dayChange);
        EXPECT_EQ(read.dayHigh, written.dayHigh);
        EXPECT_EQ(read.dayLow, written.dayLow);
        EXPECT_EQ(read.dayOpen, 5.0f);
        EXPECT_STREQ(read.symbol, "");
    }
    GenericTickRec end{};
    EXPECT_EQ(GetTickFromFile(file, &end), 1);
}

// Each row checks the value and also how many characters the cursor moved, because a line is read
// by running these readers one after another along it. Text that does not start with a number
// gives 0 and leaves the cursor where it was, as "x9" does.
TEST_F(TickLogTest, NumberReaders)
{
    struct UIntRow {
        const char* text;
        UInt32 value;
        size_t taken;
    };
    for (const UIntRow& row : {UIntRow{"1,234", 1234, 5}, UIntRow{"42\t7", 42, 2}, UIntRow{"", 0, 0},
                               UIntRow{"x9", 0, 0}, UIntRow{"4294967296", 0, 10}, UIntRow{"007", 7, 3},
                               // Past 32 bits: unreadable (0), never wrapped; the digits are taken.
                               UIntRow{"4294967295", 4294967295u, 10}, UIntRow{"4294967297", 0, 10},
                               UIntRow{"99,999,999,999\t5", 0, 14}}) {
        SCOPED_TRACE(row.text);
        std::string text = row.text;
        char* cursor = text.data();
        // Without the out-of-range flag, a number too large and a real zero both come back as 0. A
        // caller that must tell them apart has to pass the flag.
        EXPECT_EQ(ParseUInt32(&cursor), row.value);
        EXPECT_EQ(size_t(cursor - text.data()), row.taken);
    }
    struct FloatRow {
        const char* text;
        float value;
        size_t taken;
    };
    // The count taken covers the sign, the commas, the point and also digits too fine to change
    // the value: "1.00000000000000000001" reads as 1 and moves the cursor past all 22 characters.
    for (const FloatRow& row : {FloatRow{"-0.25", -0.25f, 5}, FloatRow{"7", 7.0f, 1}, FloatRow{"12.500\t", 12.5f, 6},
                                FloatRow{"1,000.5", 1000.5f, 7}, FloatRow{"", 0.0f, 0}, FloatRow{"-3", -3.0f, 2},
                                FloatRow{"0.001", 0.001f, 5}, FloatRow{"12.345", 12.345f, 6},
                                // A whole part past 32 bits is still a float; a long fraction
                                // keeps its leading places; past a float's range: unreadable.
                                FloatRow{"3000000000.5", 3000000000.5f, 12},
                                FloatRow{"-4294967297", -4294967297.0f, 11},
                                FloatRow{"0.12345678901234", 0.12345678901234f, 16},
                                FloatRow{"1.00000000000000000001", 1.0f, 22}}) {
        SCOPED_TRACE(row.text);
        std::string text = row.text;
        char* cursor = text.data();
        EXPECT_EQ(ParseFloat(&cursor), row.value);
        EXPECT_EQ(size_t(cursor - text.data()), row.taken);
    }
}

TEST_F(TickLogTest, ShortAndOddLinesNeverRunIntoTheNextLine)
{
    // The 501 zeros and the ten characters of "5000\t1.000" make 511, the longest line the reader
    // accepts; the LF is not counted.
    const std::string longLine = std::string(501, '0') + "5000\t1.000\n";  // 511 characters
    FILE* file = Open("ODD.log", "3000\t1.5\n"      // two fields
                                 "\r\n\n"           // empty lines and a CRLF
                                 "4000\t2.250\t7\t2.000\t2.500\t3\t1\t1\t0.100\t2.300\t2.000\r\n" +
                                     longLine +  // as long as a line may be
                                 "6000\t3.000\t8");
    GenericTickRec tick{};
    // A leftover volume shows what a two-field line does to the fields it lacks: they are set to
    // 0, neither kept from the last tick nor filled from the line below.
    tick.volume = 55;
    ASSERT_EQ(GetTickFromFile(file, &tick), 0);
    EXPECT_EQ(tick.time, 3000u);
    EXPECT_FLOAT_EQ(tick.price, 1.5f);
    EXPECT_EQ(tick.volume, 0u);
    EXPECT_EQ(tick.dayLow, 0.0f);
    ASSERT_EQ(GetTickFromFile(file, &tick), 0);
    EXPECT_EQ(tick.time, 4000u);
    EXPECT_EQ(tick.volume, 7u);
    EXPECT_FLOAT_EQ(tick.dayLow, 2.0f);
    ASSERT_EQ(GetTickFromFile(file, &tick), 0);
    EXPECT_EQ(tick.time, 5000u);
    // The last line has no line end, and the end of the file closes it just as well.
    ASSERT_EQ(GetTickFromFile(file, &tick), 0);
    EXPECT_EQ(tick.time, 6000u);
    EXPECT_EQ(tick.volume, 8u);
    EXPECT_EQ(GetTickFromFile(file, &tick), 1);

    // No log writes a line longer than 511 characters: one ends the read.
    FILE* cut = Open("LONG.log", "4000\t2.250\n5000\t1.000\t" + std::string(700, '9') + "\n6000\t3.000\t8\n");
    ASSERT_EQ(GetTickFromFile(cut, &tick), 0);
    EXPECT_EQ(tick.time, 4000u);
    // The refusal is reported on stderr. Capturing it keeps the test output quiet and lets the
    // next check look for the limit in the message.
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetTickFromFile(cut, &tick), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("longer than 511"), std::string::npos);
    // A failed read leaves the caller's tick alone, so it still holds the line read before.
    EXPECT_EQ(tick.time, 4000u);
    EXPECT_EQ(GetTickFromFile(cut, &tick), 1) << "the rest of the long line is never read as a line";

    // A float past its type's range makes its line unreadable: passed over, never wrapped.
    FILE* wide = Open("WIDE.log", "7000\t" + std::string(40, '9') + "\t12\n8000\t4.000\t13\n");
    // Forty nines are above the largest float, about 3.4e38. The line at 7000 is skipped within
    // the same call, which goes on to return the one at 8000.
    GenericTickRec w{};
    ASSERT_EQ(GetTickFromFile(wide, &w), 0);
    EXPECT_EQ(w.time, 8000u);
    EXPECT_FLOAT_EQ(w.price, 4.0f);
    EXPECT_EQ(w.volume, 13u);
}

TEST_F(TickLogTest, BarUpToATime)
{
    FILE* file = Open("BAR.log", "100\t5.000\n110\t7.000\n120\t4.000\n130\t6.000\t99\n140\t8.000\n");
    GenericTickRec tick{};
    // The call reads on until a tick's time reaches the boundary, here the one at 130, and that
    // tick supplies the time and volume. The prices passed on the way, 5, 7, 4 and 6, give open 5,
    // low 4 and high 7.
    ASSERT_EQ(GetTickFromFileWithTime(file, &tick, 125), noErr);
    EXPECT_EQ(tick.time, 130u);
    EXPECT_EQ(tick.volume, 99u);
    EXPECT_FLOAT_EQ(tick.intraQuoteOpen, 5.0f);
    EXPECT_FLOAT_EQ(tick.intraQuoteLow, 4.0f);
    EXPECT_FLOAT_EQ(tick.intraQuoteHigh, 7.0f);
    // The tick at 130 was used up by the first bar, so this one starts at 140. A time equal to the
    // boundary is enough to end a bar. The open of 8 shows that the bar values start afresh with
    // each call.
    ASSERT_EQ(GetTickFromFileWithTime(file, &tick, 140), noErr);
    EXPECT_FLOAT_EQ(tick.intraQuoteOpen, 8.0f);
    // The log is used up and no tick reached 1000, so there is no bar to return, only the
    // end-of-file error.
    EXPECT_EQ(GetTickFromFileWithTime(file, &tick, 1000), kTickLogEndOfFileErr);
}

TEST_F(TickLogTest, SearchByTime)
{
    const std::string text = FixedLog(100, 64, 1000);  // times 1000..1099, 64 bytes a line
    FILE* file = Open("FIND.log", text);
    const long size = long(text.size());
    struct Row {
        UInt32 time;
        UInt32 nextRead;  // 0: end of file
    };
    for (const Row& row : {Row{10, 1000}, Row{1000, 1000}, Row{1042, 1042}, Row{1098, 1098}, Row{5000, 0}}) {
        SCOPED_TRACE(row.time);
        SetLocationInTickFile(file, row.time, 0, size);
        GenericTickRec tick{};
        const Boolean end = GetTickFromFile(file, &tick);
        // For a time after the last tick the exact resting place is left open: the end of the file
        // or either of the last two lines will do.
        if (row.nextRead == 0) {
            // At or near the end.
            EXPECT_TRUE(end || tick.time >= 1098u);
        } else {
            ASSERT_EQ(end, 0);
            EXPECT_EQ(tick.time, row.nextRead);
        }
    }
}

TEST_F(TickLogTest, LastLineWhateverItsLength)
{
    // The same 100-byte log gives paramErr here and the too-short error below, so the null pointer
    // is checked before the length.
    EXPECT_EQ(ReadLastTickOfFile(Open("TINY.log", FixedLog(1, 100)), nullptr, false), paramErr);
    GenericTickRec tick{};
    // A log of one 100-byte line counts as too short to hold a last tick, while the single
    // 300-byte line of ONE.log is read.
    EXPECT_EQ(ReadLastTickOfFile(Open("TINY.log", FixedLog(1, 100)), &tick, false), kTickLogTooShortErr);

    struct Row {
        const char* name;
        std::string text;
        UInt32 time;
    };
    // The rows vary what follows the last tick (empty lines, CRLF, no line end at all) and how far
    // back its start lies. LONGEST ends in a line of 511 characters and its LF, the most that is
    // accepted.
    const Row rows[] = {
        {"PLAIN.log", FixedLog(10, 64, 2000), 2009},
        {"CRLF.log", FixedLog(10, 64, 2000) + "2222\t1.000\r\n\r\n", 2222},
        {"NOEND.log", FixedLog(10, 64, 2000) + "3333\t1.000", 3333},
        {"LONG.log", FixedLog(3, 64, 2000) + FixedLine(4444, 300), 4444},
        {"ONE.log", FixedLine(5555, 300), 5555},
        {"LONGEST.log", FixedLog(3, 64, 2000) + FixedLine(6666, 512) + "\r\n\n", 6666},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GenericTickRec last{};
        EXPECT_EQ(ReadLastTickOfFile(Open(row.name, row.text), &last, false), noErr);
        EXPECT_EQ(last.time, row.time);
    }
    // A last line whose time is past 32 bits is unreadable, not a wrapped time.
    {
        // 4294967297 is 2 to the power of 32 plus 1, so a wrapped reading would give the
        // believable time 1.
        GenericTickRec last{};
        testing::internal::CaptureStderr();
        EXPECT_NE(ReadLastTickOfFile(Open("WRAP.log", FixedLog(3, 64, 2000) + "4294967297\t1.000\n"), &last, false),
                  noErr);
        testing::internal::GetCapturedStderr();
    }
    // A last line longer than any log line (10 MB of digits, as a damaged
    // log may end): an error, whatever its digits would have wrapped to.
    for (const std::string& text : {FixedLog(3, 64, 2000) + std::string(10 << 20, '7'),
                                    FixedLog(3, 64, 2000) + FixedLine(6666, 513),
                                    std::string(10 << 20, '7') + "\n\n"}) {
        GenericTickRec last{};
        // The 1 is a marker: it must still be there after the error, which shows that a refused
        // last line leaves the caller's tick untouched. The 513-byte row is the tightest case,
        // with 512 characters before its LF, one too many.
        last.time = 1;
        EXPECT_EQ(ReadLastTickOfFile(Open("HUGE.log", text), &last, false), kTickLogLongLineErr) << text.size();
        EXPECT_EQ(last.time, 1u);
    }
}

TEST_F(TickLogTest, RingLoadsFromTheEndOfTheLog)
{
    struct Row {
        const char* symbol;
        std::string text;
        UInt32 firstTime;  // of the oldest tick loaded
        SInt16 loaded;
    };
    const Row rows[] = {
        {"SMALL", FixedLog(30, 100, 1000), 1000, 30},    // 3000 bytes: all of it
        {"LARGE", FixedLog(100, 100, 1000), 1060, 40},   // 10000 bytes: the last 4096 without the partial line
        {"EVEN", FixedLog(160, 64, 1000), 1096, 64},     // the last 4096 bytes start on a line
        {"EMPTY", "", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.symbol);
        WriteFile(logs + row.symbol + ".log", row.text);
        char symbol[16] = {};
        std::strcpy(symbol, row.symbol);
        TickerRec* ticker = RegisterTicker(nullptr, symbol, 30, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
        ASSERT_NE(ticker, nullptr);
        ASSERT_NE(ticker->log, nullptr);
        EXPECT_EQ(TickLogLength(ticker->log), long(row.text.size()));
        // An empty log still gives an open stream, with the three ring indexes at 0. The checks
        // below would expect -1 for two of them, so this row stops here.
        if (row.loaded == 0) {
            EXPECT_EQ(ticker->newestTick, 0);
            EXPECT_EQ(ticker->oldestTick, 0);
            EXPECT_EQ(ticker->lastSavedTick, 0);
            continue;
        }
        EXPECT_EQ(ticker->newestTick, row.loaded - 1);
        // After a load the ticks fill slots 0 to loaded - 1, and oldestTick is the slot just after
        // the newest, not slot 0.
        EXPECT_EQ(ticker->oldestTick, row.loaded);
        // Loaded ticks came from the log, so the saved mark already stands at the newest one. They
        // do not count in ticksAdded either.
        EXPECT_EQ(ticker->lastSavedTick, row.loaded - 1);
        EXPECT_EQ(ticker->ticks[0].time, row.firstTime);
        EXPECT_EQ(ticker->ticks[row.loaded - 1].time, row.firstTime + UInt32(row.loaded) - 1);
        EXPECT_EQ(ticker->ticksAdded, 0u);
    }
}

TEST_F(TickLogTest, NewestLoadedTickGetsItsDayOpen)
{
    // The log has no field for the day's open. It follows from the price and the day change of the
    // newest tick: 10.000 - 0.750 = 9.25.
    WriteFile(logs + "OPEN.log", "1000\t10.000\t5\t0\t0\t0\t0\t0\t0.750\t0\t0\n");
    char symbol[16] = "OPEN";
    TickerRec* ticker = RegisterTicker(nullptr, symbol, 30, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(ticker->ticks[ticker->newestTick].dayOpen, 9.25f);
}

// That the alert was shown is remembered for the whole process, not per ticker or per test. The
// count of one therefore holds only if no earlier test in the run has used the alert up, which
// makes the order of the tests matter.
TEST_F(TickLogTest, UnopenableLogAlertsOncePerRun)
{
    std::vector<std::string> alerts;
    toolbox::SetAlertHook([&](const std::string& message, const std::string&) { alerts.push_back(message); });
    std::filesystem::create_directory(logs + "DENY.log");  // a folder cannot be opened as a log
    std::filesystem::create_directory(logs + "NOPE.log");
    char deny[16] = "DENY";
    char nope[16] = "NOPE";
    TickerRec* a = RegisterTicker(nullptr, deny, 30, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    TickerRec* b = RegisterTicker(nullptr, nope, 30, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
    // The hook holds a reference to the local alerts vector, so it must be gone before the test
    // returns.
    toolbox::SetAlertHook(nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->log, nullptr);
    EXPECT_EQ(alerts.size(), 1u);
    // RegisterTicker returns a ticker even when its log will not open, so the error code is read
    // by calling ImportData directly on a bare record.
    TickerRec probe{};
    std::strcpy(probe.symbol, "DENY");
    EXPECT_EQ(ImportData(&probe), kTickLogAccessDeniedErr);

    // The ticker works without its log.
    Deliver(MakeTick("DENY", kMonday10am, 5.0f));
    // Without a log the delivered tick still reaches the ring. Only saving fails, with its own
    // error.
    EXPECT_EQ(a->ticks[a->newestTick].price, 5.0f);
    EXPECT_EQ(SaveSome(a), kTickLogNotOpenErr);
}

TEST_F(TickLogTest, ALogThatCannotBeReadKeepsItsBytes)
{
    const std::string kept = FixedLog(3, 100);
    WriteFile(logs + "LOCK.log", kept);
    // The file is there but reading it fails, as with no read access.
    SetTickLogOpenerForTesting([](const char* path, const char* mode) -> FILE* {
        // Only the modes that start with r fail. An attempt to create the file with "w" would go
        // through to the real fopen and empty it, and the comparison of the bytes at the end would
        // catch that.
        if (std::strstr(path, "LOCK.log") && mode[0] == 'r') {
            // EACCES says that the file exists but may not be read, unlike ENOENT for a file that
            // is not there. The first must be refused, while the second leads to a new log, as
            // FRESH shows below.
            errno = EACCES;
            return nullptr;
        }
        return std::fopen(path, mode);
    });
    toolbox::SetAlertHook([](const std::string&, const std::string&) {});
    TickerRec probe{};
    std::strcpy(probe.symbol, "LOCK");
    EXPECT_EQ(ImportData(&probe), kTickLogAccessDeniedErr);
    EXPECT_EQ(probe.log, nullptr);
    FILE* file = nullptr;
    EXPECT_EQ(OpenAndRewindLogFile(&file, "LOCK"), -1);
    EXPECT_EQ(file, nullptr);
    // The real opener has to be back before the MODE and FRESH parts, which depend on what the
    // file system itself answers.
    SetTickLogOpenerForTesting(nullptr);
    toolbox::SetAlertHook(nullptr);
    EXPECT_EQ(ReadFile(logs + "LOCK.log"), kept) << "nothing was truncated";

    // The same with the file's own permissions, where they bind (not for
    // a user who may read anything).
    WriteFile(logs + "MODE.log", kept);
    std::filesystem::permissions(logs + "MODE.log", std::filesystem::perms::none);
    // A trial open decides whether the permissions bind at all. For a user such as root they do
    // not, and the block is skipped.
    if (!std::ifstream(logs + "MODE.log").is_open()) {
        TickerRec locked{};
        std::strcpy(locked.symbol, "MODE");
        toolbox::SetAlertHook([](const std::string&, const std::string&) {});
        EXPECT_EQ(ImportData(&locked), kTickLogAccessDeniedErr);
        toolbox::SetAlertHook(nullptr);
        std::filesystem::permissions(logs + "MODE.log", std::filesystem::perms::owner_all);
        EXPECT_EQ(ReadFile(logs + "MODE.log"), kept);
    }
    // This also covers the case where the block above was skipped and the file still has no
    // permissions.
    std::filesystem::permissions(logs + "MODE.log", std::filesystem::perms::owner_all);

    // A log that does not exist yet is still made.
    TickerRec fresh{};
    std::strcpy(fresh.symbol, "FRESH");
    EXPECT_EQ(ImportData(&fresh), noErr);
    ASSERT_NE(fresh.log, nullptr);
    // This record was never registered with the engine, so the test itself gives back the stream
    // that ImportData opened.
    ReleaseTickLog(fresh.log);
    EXPECT_TRUE(std::filesystem::exists(logs + "FRESH.log"));
}

// The logs folder's own files open only as regular files and never through
// a link: a log that is a link to a file elsewhere, or a FIFO, gets no
// ticks, and what the link names stays as it was.
TEST_F(TickLogTest, LinksAndSpecialFilesAreNotOpenedAsLogs)
{
    // The target lies beside the logs folder, so the test has to remove it itself. The process id
    // in its name keeps runs going on at the same time apart.
    const std::string outside = logs + "../outside-" + std::to_string(::getpid()) + ".txt";
    WriteFile(outside, "keep\n");
    std::filesystem::create_symlink(outside, logs + "LINK.log");
    ASSERT_EQ(mkfifo((logs + "PIPE.log").c_str(), 0600), 0);
    std::vector<std::string> alerts;
    toolbox::SetAlertHook([&](const std::string& message, const std::string&) { alerts.push_back(message); });
    for (const char* name : {"LINK", "PIPE"}) {
        SCOPED_TRACE(name);
        TickerRec probe{};
        std::strcpy(probe.symbol, name);
        EXPECT_EQ(ImportData(&probe), kTickLogAccessDeniedErr);
        EXPECT_EQ(probe.log, nullptr);
        FILE* file = nullptr;
        EXPECT_NE(OpenAndRewindLogFile(&file, name), noErr);
        EXPECT_EQ(file, nullptr);
    }
    toolbox::SetAlertHook(nullptr);
    // Had a log been opened through the link, a truncation or an added tick would show up in this
    // file.
    EXPECT_EQ(ReadFile(outside), "keep\n");
    std::filesystem::remove(outside);
}

TEST_F(TickLogTest, OpeningLogFiles)
{
    FILE* file = nullptr;
    // The History folder is created on the way when it is not there yet. The last argument chooses
    // between keeping what the file holds (false) and emptying it (true).
    ASSERT_EQ(OpenAndRewindFile(&file, kTickLogFolderID, "History/IBM_Hist.log", false), noErr);
    EXPECT_TRUE(std::filesystem::is_directory(logs + "History"));
    std::fputs("kept\n", file);
    FILE* previous = file;
    // Passing in a stream that is still open makes the call close it first. That close flushes the
    // buffered "kept" line, which is why the check below finds it on disk.
    ASSERT_EQ(OpenAndRewindFile(&file, kTickLogFolderID, "History/IBM_Hist.log", false), noErr);
    EXPECT_NE(file, nullptr);
    (void)previous;  // closed by the call
    EXPECT_EQ(ReadFile(logs + "History/IBM_Hist.log"), "kept\n");
    ASSERT_EQ(OpenAndRewindFile(&file, kTickLogFolderID, "History/IBM_Hist.log", true), noErr);
    EXPECT_EQ(ReadFile(logs + "History/IBM_Hist.log"), "");
    std::fclose(file);
    // The call closes any stream it is handed, so a pointer to one already closed must not be
    // passed in again.
    file = nullptr;

    // The names cover a step to the parent folder, at the start and in the middle, a leading dot,
    // an empty path part and an absolute path. Each is refused before a file is made, and the
    // caller's pointer stays null.
    for (const char* bad : {"../outside.log", "History/../../x.log", ".hidden", "a//b.log", "/abs.log"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(OpenAndRewindFile(&file, kTickLogFolderID, bad, false), bdNamErr);
        EXPECT_EQ(file, nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(logs + "../outside.log"));

    // This opener takes a bare symbol and adds the ".log" ending itself.
    ASSERT_EQ(OpenAndRewindLogFile(&file, "MSFT"), noErr);
    EXPECT_TRUE(std::filesystem::exists(logs + "MSFT.log"));
    std::fclose(file);
}

// Logs that are no regular file: a FIFO and a link to /dev/zero would hang
// the feeds (no line end, no end of file). They are refused at the opening,
// and a stream with no line end ends the read after the longest line.
// (After the alert-once test: the refusal shows that alert.)
TEST_F(TickLogTest, LogsThatAreNoRegularFileAreRefused)
{
    ASSERT_EQ(mkfifo((logs + "PIPE.log").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", logs + "ZERO.log");
    std::filesystem::create_directory(logs + "DIR.log");
    toolbox::SetAlertHook([](const std::string&, const std::string&) {});
    for (const char* symbol : {"PIPE", "ZERO", "DIR"}) {
        SCOPED_TRACE(symbol);
        FILE* file = nullptr;
        EXPECT_EQ(OpenAndRewindLogFile(&file, symbol), -1);
        EXPECT_EQ(file, nullptr);
        TickerRec ticker{};
        std::strcpy(ticker.symbol, symbol);
        EXPECT_EQ(ImportData(&ticker), kTickLogAccessDeniedErr);
        EXPECT_EQ(ticker.log, nullptr);
    }
    toolbox::SetAlertHook(nullptr);
    // The refusal leaves the FIFO in place and does not put a new, regular log over it.
    EXPECT_EQ(std::filesystem::status(logs + "PIPE.log").type(), std::filesystem::file_type::fifo);

    // Opening the device directly goes around the refusal above, so the reader's own limit is what
    // gets tested. Zero bytes never contain a line end, and the read has to give up once the
    // longest line is passed.
    FILE* zero = std::fopen("/dev/zero", "r");
    ASSERT_NE(zero, nullptr);
    char line[kTickLogLineSize];
    EXPECT_FALSE(ReadLogLine(zero, line));
    GenericTickRec tick{};
    EXPECT_EQ(GetTickFromFile(zero, &tick), 1);
    std::fclose(zero);
}

}  // namespace
