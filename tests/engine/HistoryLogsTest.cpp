// The daily and option history log lines and the option-table walk.
#include "engine/HistoryLogs.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace enginetest;

namespace {

// A temporary file holding text, rewound.
struct TextFile {
    // Writes the text and rewinds, so the first read starts at its first byte. With the default
    // empty text the file is a blank target for the line writers. The stream belongs to this
    // object and closes with it.
    explicit TextFile(const std::string& text = "")
    {
        file = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
    }
    ~TextFile() { std::fclose(file); }
    // Gives the whole file whatever the current position is, then puts the position back, so a
    // test can look at the text in the middle of a sequence of reads or writes.
    std::string Contents()
    {
        std::fflush(file);
        const long at = std::ftell(file);
        std::rewind(file);
        std::string out;
        // The character is held as an int because EOF must stay distinct from a byte of value 255.
        for (int c; (c = std::fgetc(file)) != EOF;)
            out += char(c);
        // Besides restoring the position, the seek clears the end-of-file state left by the loop,
        // and stdio needs such a call between reading and writing.
        std::fseek(file, at, SEEK_SET);
        return out;
    }
    FILE* file;
};

GenericOptionTickRec Option(UInt32 time, UInt32 expiration, float strike, char callPut, const char* optionSymbol)
{
    // Starting from zero clears the bytes behind the terminators of the text fields; the memcmp
    // comparisons in the round-trip tests depend on that.
    GenericOptionTickRec o{};
    std::strcpy(o.symbol, "IBM");
    o.time = time;
    o.expiration = expiration;
    o.strike = strike;
    o.callPut = callPut;
    std::strcpy(o.optionSymbol, optionSymbol);
    o.underlyingPrice = 92.5f;
    o.price = 3.1f;
    o.bid = 3.0f;
    o.ask = 3.2f;
    o.change = -0.2f;
    o.volume = 1200;
    o.openInterest = 5000;
    return o;
}

// Produces log text with the real writer, so the reader tests follow its format. The loop copies
// each record, which gives the writer a mutable one and leaves the caller's vector alone.
std::string OptionLines(const std::vector<GenericOptionTickRec>& options)
{
    TextFile file;
    for (GenericOptionTickRec o : options)
        WriteOptionTickerToFile(file.file, &o);
    return file.Contents();
}

// Copies the records out of the block, which still belongs to the caller. The copy does not follow
// later appends, so it has to be taken again after another table is read.
std::vector<GenericOptionTickRec> TableRecords(Ptr table)
{
    return {OptionTableRecords(table), OptionTableRecords(table) + OptionTableCount(table)};
}

TEST(DailyHistoryLog, LineVectorAndBarFields)
{
    GenericTickRec day{};
    // The value is above 2147483647, so it would come out negative if the time were printed or
    // read as a signed 32-bit number.
    day.time = 3219062400u;
    day.dayOpen = 10;
    day.dayHigh = 11;
    day.dayLow = 9.5f;
    day.price = 10.5f;
    day.dayChange = 0.5f;
    day.volume = 120000;
    TextFile file;
    EXPECT_EQ(WriteHistoricalTickerToFile(file.file, &day), noErr);
    EXPECT_EQ(file.Contents(), "3219062400\t10.000\t11.000\t9.500\t10.500\t0.500\t120000\n");

    // The write left the position at the end of the file, and Contents() restored it there, so
    // reading has to start over from the top.
    std::rewind(file.file);
    GenericTickRec read{};
    std::strcpy(read.fullName, "kept");
    ASSERT_EQ(GetEndOfDayTickFromFile(file.file, &read), 0);
    EXPECT_EQ(read.time, day.time);
    EXPECT_FLOAT_EQ(read.price, 10.5f);
    EXPECT_FLOAT_EQ(read.dayChange, 0.5f);
    EXPECT_EQ(read.volume, 120000u);
    // The bar fields are filled from the same line: its low, high and open appear here as well as
    // in the day fields.
    EXPECT_FLOAT_EQ(read.intraQuoteLow, 9.5f);
    EXPECT_FLOAT_EQ(read.intraQuoteHigh, 11.0f);
    EXPECT_FLOAT_EQ(read.intraQuoteOpen, 10.0f);
    EXPECT_STREQ(read.fullName, "kept");
    // The single line is used up, so the next read reports 1, the end of the data.
    EXPECT_EQ(GetEndOfDayTickFromFile(file.file, &read), 1);
}

TEST(OptionHistoryLog, LineVectorAndRoundTrip)
{
    // The strike is written with two decimals and the other prices with three. The sample values
    // need no more than that, so nothing is lost on the way back.
    GenericOptionTickRec o = Option(3219062400u, 3221409600u, 40, 'C', "IBMCH");
    EXPECT_EQ(OptionLines({o}),
              "3219062400\tIBM\tIBMCH\tC\t40.00\t92.500\t3221409600\t3.100\t3.000\t3.200\t-0.200\t1200\t5000\n");
    TextFile file(OptionLines({o}));
    GenericOptionTickRec read{};
    ASSERT_EQ(GetOptionTickerFromFile(file.file, &read), noErr);
    // Compares whole records, including bytes the line does not carry. This works because both
    // records began as zeros.
    EXPECT_EQ(std::memcmp(&read, &o, sizeof o), 0);
    EXPECT_EQ(GetOptionTickerFromFile(file.file, &read), kOptionLineErr);
}

// Every symbol the symbol check takes reads back as it was written: index
// carets, class dots and dashes too.
TEST(OptionHistoryLog, SymbolsWithPunctuationReadBack)
{
    for (const char* symbol : {"^DJI", "^IXIC", "BRK.B", "BF-B", "IBM"}) {
        SCOPED_TRACE(symbol);
        GenericOptionTickRec o = Option(3219062400u, 3221409600u, 40, 'C', "DJVCH");
        std::strcpy(o.symbol, symbol);
        GenericOptionTickRec next = o;
        next.time += 86400;
        // Two lines that differ just in their time, one day apart, show whether the first or the
        // last line was returned.
        TextFile file(OptionLines({o, next}));
        GenericOptionTickRec read{};
        ASSERT_EQ(GetOptionTickerFromFile(file.file, &read), noErr);
        EXPECT_EQ(std::memcmp(&read, &o, sizeof o), 0);
        // The daily refresh asks for the last line to append only what is new.
        GenericOptionTickRec last{};
        ASSERT_EQ(ReadLastOptionsQuoteFromFile(file.file, &last), noErr);
        EXPECT_STREQ(last.symbol, symbol);
        EXPECT_EQ(last.time, next.time);
    }
}

TEST(OptionHistoryLog, DamagedLinesAreRefused)
{
    // The cases are cut from this good line. Searching for the tab, C, tab finds the call/put
    // field, so a new beginning can be joined to an intact rest. Dropping the last 8 characters
    // leaves the line ending in "12", part of the volume 1200, with no open interest. 4294967297
    // would wrap to 1, and 4294967296 to 0.
    const std::string good = OptionLines({Option(100, 200, 40, 'C', "IBMCH")});
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"a symbol longer than its field", "100\tABCDEFGHIJKLM\tIBMCH" + good.substr(good.find("\tC\t"))},
        {"an option symbol longer than its field", "100\tIBM\tABCDEFGHIJKLMNOP" + good.substr(good.find("\tC\t"))},
        {"a line cut short", good.substr(0, good.size() - 8)},
        {"no time", "\tIBM\tIBMCH" + good.substr(good.find("\tC\t"))},
        {"a word where a number belongs", "100\tIBM\tIBMCH\tC\tforty\t92.5\t200\t1\t1\t1\t1\t1\t1\n"},
        {"an empty file", ""},
        // Numbers out of range are unreadable, not wrapped.
        {"a time past 32 bits", "4294967297" + good.substr(good.find("\tIBM"))},
        {"a volume past 32 bits", good.substr(0, good.rfind('\t', good.rfind('\t') - 1)) + "\t4294967296\t5\n"},
        // No option line is that long: the read ends.
        {"a line longer than any option line", good.substr(0, good.size() - 1) + std::string(600, '0') + "\n"},
    };
    for (const Case& c : cases) {
        TextFile file(c.line);
        GenericOptionTickRec read{};
        EXPECT_EQ(GetOptionTickerFromFile(file.file, &read), kOptionLineErr) << c.what;
        // A refused line may have filled part of the record, but its text fields must still end in
        // a zero byte.
        EXPECT_EQ(read.symbol[sizeof read.symbol - 1], 0) << c.what;
        EXPECT_EQ(read.optionSymbol[sizeof read.optionSymbol - 1], 0) << c.what;
    }
}

// Daily lines: a time past 32 bits makes its line unreadable (passed over,
// never a wrapped day), and a line longer than any daily line (10 MB of
// digits) ends the read.
TEST(DailyHistoryLog, OutOfRangeAndOverlongLines)
{
    {
        TextFile file("4294967297\t1.000\t2.000\t0.500\t1.500\t0.500\t12\n"
                      "3000000000\t1.000\t2.000\t0.500\t1.500\t0.500\t13\n");
        GenericTickRec tick{};
        // One call passes over the unreadable first line and returns the second; a wrapped time
        // would have shown up as 1.
        ASSERT_EQ(GetEndOfDayTickFromFile(file.file, &tick), 0);
        EXPECT_EQ(tick.time, 3000000000u);
        EXPECT_EQ(tick.volume, 13u);
    }
    // The first line has just a time and one price and still reads with status 0. The valid line
    // after the long one shows that reading does not resume there.
    TextFile file("3000000000\t1.000\n" + std::string(10 << 20, '9') + "\n3000086400\t2.000\n");
    GenericTickRec tick{};
    ASSERT_EQ(GetEndOfDayTickFromFile(file.file, &tick), 0);
    EXPECT_EQ(tick.time, 3000000000u);
    EXPECT_EQ(GetEndOfDayTickFromFile(file.file, &tick), 1);
    EXPECT_EQ(GetEndOfDayTickFromFile(file.file, &tick), 1) << "nothing after the long line is read";
}

TEST(OptionHistoryLog, ReadWordIsBoundedByItsField)
{
    TextFile file("ABC_1\tLONGERTHANELEVEN\t");
    char word[12];
    // The return value is the delimiter that ended the word; the delimiter is not stored.
    EXPECT_EQ(ReadWord(file.file, word, sizeof word), '\t');
    EXPECT_STREQ(word, "ABC_1");
    // Of the 16 letters, 11 are kept and the twelfth byte is the terminator. The rest of the word
    // and its tab are consumed too, which is why the next call meets the end of the file.
    EXPECT_EQ(ReadWord(file.file, word, sizeof word), kReadWordTooLong);
    EXPECT_EQ(std::strlen(word), 11u);
    EXPECT_EQ(ReadWord(file.file, word, sizeof word), EOF);
    EXPECT_STREQ(word, "");
}

TEST(OptionHistoryLog, TwoTablesWalk)
{
    const UInt32 expiration = 3221409600u, other = 3223828800u;
    const std::string text = OptionLines({
        Option(1000, other, 35, 'C', "IBMCG"),  // another expiration: skipped
        Option(1000, expiration, 40, 'C', "IBMCH"),
        Option(1000, expiration, 40, 'P', "IBMOH"),
        Option(2000, expiration, 40, 'C', "IBMCH"),
        Option(2000, expiration, 40, 'P', "IBMOH"),
        Option(2000, expiration, 45, 'C', "IBMCI"),
        Option(2000, expiration, 45, 'P', "IBMOI"),
    });
    TextFile file(text);
    // With a null table the first call makes the block; later calls get the same variable and may
    // grow the block.
    Ptr table = nullptr;
    // A table is a run of lines with one time and the wanted expiration. The line at time 2000
    // ends the first table and must remain unread for the next call.
    ASSERT_EQ(ReadOptionsTableFromFile(file.file, &table, expiration), noErr);
    auto records = TableRecords(table);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].time, 1000u);
    EXPECT_EQ(records[1].time, 1000u);

    // The second call appends the second table to the same block.
    ASSERT_EQ(ReadOptionsTableFromFile(file.file, &table, expiration), noErr);
    records = TableRecords(table);
    // The two records of the first table come first, followed by the four of time 2000.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2].time, 2000u);
    EXPECT_FLOAT_EQ(records[5].strike, 45.0f);

    // Nothing is left of that expiration: the end of file, nothing appended.
    EXPECT_EQ(ReadOptionsTableFromFile(file.file, &table, expiration), kOptionLineErr);
    EXPECT_EQ(OptionTableCount(table), 6u);
    DisposePtr(table);
}

// All four lines are written as calls, yet they come back as C, P, C, P: the mark comes from the
// position within the table, not from the letter in the file.
TEST(OptionHistoryLog, TableLinesAreMarkedCallPutInTurn)
{
    TextFile file(OptionLines({Option(1, 9, 40, 'C', "A"), Option(1, 9, 40, 'C', "B"), Option(1, 9, 45, 'C', "C"),
                               Option(1, 9, 45, 'C', "D")}));
    // Ten bytes hold no whole record, so the existing count is 0 and the four lines become the
    // first records.
    Ptr table = NewPtrClear(10);  // an odd size is taken down to whole records
    ASSERT_EQ(ReadOptionsTableFromFile(file.file, &table, 9), noErr);
    const auto records = TableRecords(table);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(std::string({records[0].callPut, records[1].callPut, records[2].callPut, records[3].callPut}), "CPCP");
    DisposePtr(table);
}

TEST(OptionHistoryLog, LastQuoteOfTheFile)
{
    // This line has all 13 fields, so the status is about the length of the file, 32 bytes, and
    // not about damage.
    TextFile shortFile("1\tIBM\tA\tC\t40.00\t1\t9\t1\t1\t1\t1\t1\t1\n");
    GenericOptionTickRec read{};
    EXPECT_EQ(ReadLastOptionsQuoteFromFile(shortFile.file, &read), kTickLogTooShortErr);

    TextFile file(OptionLines({Option(1000, 9, 40, 'C', "IBMCH"), Option(2000, 9, 45, 'P', "IBMOI")}));
    ASSERT_EQ(ReadLastOptionsQuoteFromFile(file.file, &read), noErr);
    EXPECT_EQ(read.time, 2000u);
    EXPECT_STREQ(read.optionSymbol, "IBMOI");
}

}  // namespace
