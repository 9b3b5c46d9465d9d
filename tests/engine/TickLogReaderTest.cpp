// The tick log reader: what it reads back (every field of every written
// tick, whatever the line ends), the number readers against the decimal
// reading they replaced, and the damaged or hostile logs it must refuse
// without wrapping, guessing or waiting: numbers out of range, overlong
// lines, device files and FIFOs in place of a log.
#include "EngineTestSupport.h"

#include "engine/HistoryLogs.h"
#include "toolbox/Dialogs.h"

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <random>

using namespace enginetest;

namespace {

// The logs a test writes, open for reading until the test ends.
class TickLogReader : public EngineTest {
protected:
    FILE* Open(const std::string& name, const std::string& text)
    {
        WriteFile(logs + name, text);
        fFiles.emplace_back(std::fopen((logs + name).c_str(), "r"), &std::fclose);
        EXPECT_NE(fFiles.back().get(), nullptr) << name;
        return fFiles.back().get();
    }

private:
    std::vector<std::unique_ptr<FILE, int (*)(FILE*)>> fFiles;
};

// Ticks of every size a log holds: tiny and huge prices, negative
// changes, volumes near the top of 32 bits. A fixed seed: the same ticks
// every run.
std::vector<GenericTickRec> VariedTicks(size_t count)
{
    std::mt19937 random(20061);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<GenericTickRec> ticks;
    for (size_t i = 0; i < count; ++i) {
        const float scale = std::pow(10.0f, float(i % 8) - 2.0f);  // 0.01 to 100000
        GenericTickRec t{};
        t.time = 3219040800u + UInt32(i) * 7;
        t.price = std::round(unit(random) * 1000.0f * scale) / 1000.0f;
        t.volume = i % 5 == 0 ? 4294967295u - UInt32(i) : UInt32(random());
        t.bid = t.price - 0.01f;
        t.ask = t.price + 0.015f;
        t.numberOfTrades = UInt32(i * 13);
        t.lastTradeSize = UInt32(random() % 100000);
        t.aveTradeSize = UInt32(i);
        t.dayChange = -std::round(unit(random) * 100.0f) / 8.0f;
        t.dayHigh = t.price + 1.25f;
        t.dayLow = i % 3 == 0 ? 0.0f : t.price - 0.5f;
        ticks.push_back(t);
    }
    return ticks;
}

std::string LogOf(const std::vector<GenericTickRec>& ticks, const std::string& lineEnd)
{
    std::string text;
    char line[kTickLogLineSize];
    for (const GenericTickRec& tick : ticks) {
        std::string one(line, FormatTickLogLine(&tick, line));
        one.pop_back();  // the LF
        text += one + lineEnd;
    }
    return text;
}

// What the reader gives, field by field, as the written line states it:
// each "%.3f" text read as the nearest float of its decimal value.
GenericTickRec AsWritten(const GenericTickRec& tick)
{
    char line[kTickLogLineSize];
    FormatTickLogLine(&tick, line);
    GenericTickRec t{};
    char* c = line;
    auto number = [&c] { return std::strtod(c, &c); };
    t.time = UInt32(number());
    t.price = float(number());
    t.volume = UInt32(number());
    t.bid = float(number());
    t.ask = float(number());
    t.numberOfTrades = UInt32(number());
    t.lastTradeSize = UInt32(number());
    t.aveTradeSize = UInt32(number());
    t.dayChange = float(number());
    t.dayHigh = float(number());
    t.dayLow = float(number());
    return t;
}

void ExpectSameFields(const GenericTickRec& read, const GenericTickRec& expected)
{
    EXPECT_EQ(read.time, expected.time);
    EXPECT_EQ(read.price, expected.price);
    EXPECT_EQ(read.volume, expected.volume);
    EXPECT_EQ(read.bid, expected.bid);
    EXPECT_EQ(read.ask, expected.ask);
    EXPECT_EQ(read.numberOfTrades, expected.numberOfTrades);
    EXPECT_EQ(read.lastTradeSize, expected.lastTradeSize);
    EXPECT_EQ(read.aveTradeSize, expected.aveTradeSize);
    EXPECT_EQ(read.dayChange, expected.dayChange);
    EXPECT_EQ(read.dayHigh, expected.dayHigh);
    EXPECT_EQ(read.dayLow, expected.dayLow);
}

}  // namespace

// Every field of 3000 varied ticks reads back as the line states it, with
// LF, CRLF and lone CR line ends alike (a lone CR makes the reader give
// back what it read past the line).
TEST_F(TickLogReader, WrittenTicksReadBackWithEveryKindOfLineEnd)
{
    const std::vector<GenericTickRec> ticks = VariedTicks(3000);
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end[0] == '\r' ? (end[1] ? "CRLF" : "CR") : "LF");
        FILE* file = Open("VARIED.log", LogOf(ticks, end) + "\n\n");
        for (const GenericTickRec& written : ticks) {
            GenericTickRec read{};
            ASSERT_EQ(GetTickFromFile(file, &read), 0) << written.time;
            ExpectSameFields(read, AsWritten(written));
        }
        GenericTickRec none{};
        EXPECT_EQ(GetTickFromFile(file, &none), 1);
    }
}

// Bars through GetTickFromFileWithTime over the same log: the low, high and
// open of every price up to each boundary.
TEST_F(TickLogReader, BarsGatherEveryPriceUpToTheirBoundary)
{
    const std::vector<GenericTickRec> ticks = VariedTicks(500);
    FILE* file = Open("BARS.log", LogOf(ticks, "\r\n"));
    const UInt32 step = 60;
    size_t next = 0;
    GenericTickRec bar{};
    for (UInt32 until = ticks.front().time + step; next < ticks.size(); until += step) {
        float low = kEmptyBarLow, high = kEmptyBarHigh, open = kUnsetBarOpen;
        size_t last = next;
        for (; last < ticks.size(); ++last) {
            const float price = AsWritten(ticks[last]).price;
            low = std::min(low, price);
            high = std::max(high, price);
            if (open == kUnsetBarOpen)
                open = price;
            if (ticks[last].time >= until)
                break;
        }
        if (last == ticks.size()) {
            EXPECT_EQ(GetTickFromFileWithTime(file, &bar, until), kTickLogEndOfFileErr);
            break;
        }
        ASSERT_EQ(GetTickFromFileWithTime(file, &bar, until), noErr);
        EXPECT_EQ(bar.time, ticks[last].time);
        EXPECT_EQ(bar.intraQuoteLow, low);
        EXPECT_EQ(bar.intraQuoteHigh, high);
        EXPECT_EQ(bar.intraQuoteOpen, open);
        next = last + 1;
    }
}

// The number readers give what the decimal reading with a power of ten
// gave (the one they replaced), for the texts the logs hold.
TEST_F(TickLogReader, NumbersReadAsTheDecimalReadingGaveThem)
{
    auto reference = [](const std::string& text) {
        const bool negative = text[0] == '-';
        const size_t dot = text.find('.');
        const std::string whole = text.substr(negative ? 1 : 0, dot == std::string::npos ? std::string::npos
                                                                                         : dot - (negative ? 1 : 0));
        double value = double(std::stoul(whole));
        if (dot != std::string::npos && dot + 1 < text.size()) {
            const std::string digits = text.substr(dot + 1);
            value += double(std::stoul(digits)) / std::pow(10.0, double(digits.size()));
        }
        const float f = float(value);
        return negative ? -f : f;
    };
    std::mt19937 random(7);
    std::vector<std::string> texts = {"0", "0.000", "12.500", "-0.250", "99999.875", "0.001", "16777217.000",
                                      "2147483647.999", "123456.789012345", "-7.1"};
    for (int i = 0; i < 2000; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%u.%0*u", i % 4 == 0 ? "-" : "", unsigned(random() % 1000000),
                      int(1 + i % 9), unsigned(random() % 1000000000) % unsigned(std::pow(10, 1 + i % 9)));
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        std::string copy = text + "\t";
        char* cursor = copy.data();
        bool outOfRange = false;
        EXPECT_EQ(ParseFloat(&cursor, &outOfRange), reference(text)) << text;
        EXPECT_FALSE(outOfRange) << text;
        EXPECT_EQ(*cursor, '\t') << text;
    }
}

// A number beyond its type's range is unreadable, never wrapped: alone it
// reads as 0 and says so; in a log its line is passed over.
TEST_F(TickLogReader, NumbersOutOfRangeAreUnreadableNotWrapped)
{
    struct Row {
        std::string text;
        bool asFloat;
        bool outOfRange;
        double value;
    };
    const std::string huge(40, '9');  // above the largest float
    for (const Row& row : {Row{"4294967295", false, false, 4294967295.0}, Row{"4294967296", false, true, 0},
                           Row{"4,294,967,297", false, true, 0}, Row{std::string(10000, '7'), false, true, 0},
                           Row{"4294967296.5", true, false, 4294967296.5}, Row{huge, true, true, 0},
                           Row{"-" + huge + ".5", true, true, 0}, Row{"3.0e5", true, false, 3.0}}) {
        SCOPED_TRACE(row.text.substr(0, 40));
        std::string text = row.text;
        char* cursor = text.data();
        bool outOfRange = false;
        const double value = row.asFloat ? double(ParseFloat(&cursor, &outOfRange))
                                         : double(ParseUInt32(&cursor, &outOfRange));
        EXPECT_EQ(outOfRange, row.outOfRange);
        EXPECT_EQ(value, row.asFloat ? double(float(row.value)) : row.value);
        // Every digit is taken, in range or not.
        EXPECT_EQ(*cursor, row.text == "3.0e5" ? 'e' : '\0');
    }

    FILE* file = Open("RANGE.log", "1000\t1.500\n"
                                   "4294967296\t2.000\n"                        // a wrapped time would read 0
                                   "3000\t" + huge + ".000\t5\n"               // a price no float holds
                                   "4000\t4.000\t99999999999\n"                 // a volume no UInt32 holds
                                   "5000\t5.000\t7\n");
    GenericTickRec tick{};
    ASSERT_EQ(GetTickFromFile(file, &tick), 0);
    EXPECT_EQ(tick.time, 1000u);
    ASSERT_EQ(GetTickFromFile(file, &tick), 0);
    EXPECT_EQ(tick.time, 5000u);
    EXPECT_EQ(tick.volume, 7u);
    EXPECT_EQ(GetTickFromFile(file, &tick), 1);

    // The daily history lines read through the same numbers.
    FILE* daily = Open("RANGE_Hist.log", "4294967296\t1.000\t2.000\t0.500\t1.500\t0.100\t100\n");
    GenericTickRec day{};
    EXPECT_NE(GetEndOfDayTickFromFile(daily, &day), 0);
}

// Lines up to 511 characters are read; a longer one ends the read with an
// error, so a damaged log or a file of zeros cannot keep a reader going.
TEST_F(TickLogReader, ALineLongerThanTheLongestValidLineEndsTheRead)
{
    auto padded = [](UInt32 time, size_t length) {
        std::string text = std::to_string(time) + "\t1.000";
        return std::string(length - text.size(), '0') + text;  // leading zeros keep the time
    };
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end[0] == '\r' ? (end[1] ? "CRLF" : "CR") : "LF");
        FILE* file = Open("LONG.log", padded(100, 511) + end + padded(200, 510) + end + padded(300, 512) + end +
                                          padded(400, 20) + end);
        GenericTickRec tick{};
        ASSERT_EQ(GetTickFromFile(file, &tick), 0);
        EXPECT_EQ(tick.time, 100u);
        ASSERT_EQ(GetTickFromFile(file, &tick), 0);
        EXPECT_EQ(tick.time, 200u);
        EXPECT_EQ(GetTickFromFile(file, &tick), 1);  // the read ends here, line 400 unread
    }
    FILE* bars = Open("LONGBAR.log", "100\t1.000\n" + std::string(600, '5') + "\n200\t2.000\n");
    GenericTickRec bar{};
    EXPECT_EQ(GetTickFromFileWithTime(bars, &bar, 150), kTickLogLineTooLongErr);

    FILE* zeros = Open("ZEROS.log", std::string(1 << 20, '\0'));
    GenericTickRec tick{};
    EXPECT_EQ(GetTickFromFile(zeros, &tick), 1);
    EXPECT_EQ(GetTickFromFile(zeros, &tick), 1);  // left at its end: no later read takes the rest
}

// A log that is a FIFO or a link to a device is not opened: the feeds and
// the ring's load would wait for ever for a line end or the end of file.
TEST_F(TickLogReader, LogsAreOpenedOnlyAsRegularFiles)
{
    ASSERT_EQ(mkfifo((logs + "PIPE.log").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", logs + "ZERO.log");
    WriteFile(logs + "PLAIN.log", "1000\t1.500\n");
    std::vector<std::string> alerts;
    toolbox::SetAlertHook([&](const std::string& message, const std::string&) { alerts.push_back(message); });
    for (const char* symbol : {"PIPE", "ZERO"}) {
        SCOPED_TRACE(symbol);
        FILE* file = nullptr;
        EXPECT_EQ(OpenAndRewindLogFile(&file, symbol), -1);
        EXPECT_EQ(file, nullptr);
        TickerRec ticker{};
        std::strcpy(ticker.symbol, symbol);
        EXPECT_NE(ImportData(&ticker), noErr);
        EXPECT_EQ(ticker.log, nullptr);
    }
    toolbox::SetAlertHook(nullptr);
    FILE* plain = nullptr;
    ASSERT_EQ(OpenAndRewindLogFile(&plain, "PLAIN"), noErr);
    GenericTickRec tick{};
    EXPECT_EQ(GetTickFromFile(plain, &tick), 0);
    EXPECT_EQ(tick.time, 1000u);
    std::fclose(plain);
    // Neither was replaced by a regular file either.
    struct stat info {};
    ASSERT_EQ(stat((logs + "PIPE.log").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Prices are written as "%.3f" writes them, ties to even included, for
// floats of every size and sign: the log's bytes did not change when their
// writer stopped going through the C library.
TEST_F(TickLogReader, PricesAreWrittenAsTheDecimalConversionWritesThem)
{
    std::mt19937 random(3);
    std::vector<float> values = {0.0f, -0.0f, 0.0625f, 0.0615f, 2.5625f, -2.5625f, 1.0005f, -0.0004f,
                                 16777215.0f, 1.0e15f, 1.0e16f, 3.4e38f, -3.4e38f, 1e-40f, 99999.875f,
                                 std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 20000; ++i) {
        UInt32 bits = UInt32(random());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f))
            f = 1.5f;
        values.push_back(i % 2 ? f : float(random() % 20000000) / 1024.0f);  // ties among the second kind
    }
    for (float value : values) {
        GenericTickRec tick{};
        tick.price = value;
        char line[kTickLogLineSize];
        FormatTickLogLine(&tick, line);
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.3f", double(value));
        const char* price = std::strchr(line, '\t') + 1;
        EXPECT_EQ(std::string(price, std::strchr(price, '\t')), std::string(expected)) << value;
    }
}
