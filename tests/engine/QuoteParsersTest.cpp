/*
 * Checks the small text readers for prices, volumes, integers, months, names and fractions, and
 * then the parser that turns one CSV answer for many symbols into ticks. For the CSV tests a Line
 * builds the text, a CSVBatch puts it into a connection slot and runs the parser, and the
 * resulting ticks are read back through the batch. That parser remembers the newest minute between
 * calls, so the fixture resets it before each test. Two clocks are under the tests' control: g.now
 * decides the day and which times are believed, and the clock source supplies the seconds within a
 * minute. Lines the parser refuses are caught through a log sink.
 */
#include "engine/QuoteParsers.h"
#include "foundation/Strings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- The readers -----------------------------------------------------------

struct PriceCase {
    // Shared by the price and the fraction tests, as both readers take a string and return a
    // float.
    const char* text;
    float expected;
};

// The reader skips a dollar sign and commas, then takes digits with at most one decimal point.
// Where no number is found it gives 0, so a caller cannot tell N/A from a real zero.
TEST(ParsePrice, ReadsPricesWrittenForPeople)
{
    const PriceCase cases[] = {
        {"$1,234.56</td>", 1234.56f},          // dollar sign and thousands comma skipped
        {"-0.25&nbsp;", -0.25f},               // the entity ends it, the minus stays
        {"+1.50 (+2.3%)", 1.50f},              // blank after the decimals ends it
        {"37 (1.2%)", 37.0f},                  // a whole number ends at the parenthesis
        {"N/A", 0.0f},
        {"N/A<", 0.0f},
        {"1.2.3", 1.2f},                       // a second point ends the number
        {"12.5x7", 12.5f},
        {"<b>3", 0.0f},                        // nothing before the tag
        {"", 0.0f},
        {"-", 0.0f},
        {".", 0.0f},
        {"N", 0.0f},                           // too short for N/A; no digits either
        {"NA", 0.0f},
        {" 42.125", 42.125f},
        {"0.0004", 0.0004f},
    };
    for (const PriceCase& c : cases)
        EXPECT_FLOAT_EQ(ParsePrice(c.text), c.expected) << '"' << c.text << '"';
    // A null pointer is accepted and reads as 0, the same as an empty string.
    EXPECT_FLOAT_EQ(ParsePrice(nullptr), 0.0f);
}

// The reader collects the number in a buffer of limited size, and the digits beyond it are
// ignored.
TEST(ParsePrice, CutsAnOverlongRunAtItsBuffer)
{
    // 40 digits: only the first 19 are collected.
    const std::string digits(40, '9');
    // Nineteen nines are about 1e19. If the 40 digits were used the value would be near 1e40,
    // which is past the largest float.
    EXPECT_FLOAT_EQ(ParsePrice(digits.c_str()), 9999999999999999999.0f);
    const std::string fraction = "1." + std::string(40, '5');
    // The cut falls far behind the digits a float can hold, so the value is not visibly changed.
    EXPECT_NEAR(ParsePrice(fraction.c_str()), 1.5555555f, 1e-6);
}

// Commas are skipped, and the value ends at a tag, a line end, an equals sign, an ampersand or a
// quote. The quote matters in CSV: without it the comma skip would carry 31","9 on to 319.
TEST(ParseVolume, ReadsDigitsUpToTheEndOfTheValue)
{
    struct {
        const char* text;
        UInt32 expected;
    } const cases[] = {
        {"1,234,567", 1234567},
        {"1,234,567<td>89", 1234567},
        {"5000\r\n7", 5000},
        {"12\n3", 12},
        {"77=8", 77},
        {"9&nbsp;1", 9},
        {"31\",\"9", 31},
        {"N/A", 0},
        {"", 0},
        {"abc", 0},
        {"4294967295", 4294967295u},
        {"4294967296", UINT32_MAX},          // past 32 bits: held at the top
        {"99999999999999999999999999999", UINT32_MAX},
    };
    // The largest 32-bit value, 4294967295, is read exactly and 4294967296 is held at the same
    // value, so a result at the top can mean either.
    for (const auto& c : cases)
        EXPECT_EQ(ParseVolume(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(ParseVolume(nullptr), 0u);
}

// The return value is the number of digits passed over, which lets a caller step to the next part
// of a date. "03/15/2007" gives the value 3 but the count 2, because the leading zero is counted.
TEST(ParseInteger, CountsTheDigitsItConsumed)
{
    struct {
        const char* text;
        long value;
        short count;
    } const cases[] = {
        {"03/15/2007", 3, 2},  // a month with a leading zero
        {"2007", 2007, 4},
        {"x12", 0, 0},
        {"", 0, 0},
        {"99999999999999999999999", LONG_MAX, 23},  // too long to hold: stepped over whole
    };
    for (const auto& c : cases) {
        // Starts at -1 so that a reader which forgot to write the 0 for text without digits would
        // be caught.
        long value = -1;
        EXPECT_EQ(ParseInteger(c.text, &value), c.count) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Gives 1 to 12, or 0 when the first three characters are not a month in exactly this spelling.
// What follows them is ignored, so a whole month name with a day behind it works.
TEST(ParseMonthString, ComparesTheFirstThreeCharactersAsWritten)
{
    const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (short i = 0; i < 12; ++i)
        EXPECT_EQ(ParseMonthString(months[i]), i + 1);
    EXPECT_EQ(ParseMonthString("December 21"), 12);
    EXPECT_EQ(ParseMonthString("JAN"), 0);
    EXPECT_EQ(ParseMonthString("jan"), 0);
    EXPECT_EQ(ParseMonthString("Ja"), 0);
    EXPECT_EQ(ParseMonthString(""), 0);
    EXPECT_EQ(ParseMonthString(nullptr), 0);
}

// Changes the text in place and can only lower letters, so a lower-case "a" stays as it is. A new
// word starts after a blank, an ampersand or a hyphen. A digit starts a word too, which is why the
// M of "3M" is lowered.
TEST(PrettyName, LowerCasesLettersInsideWords)
{
    struct {
        const char* in;
        const char* out;
    } const cases[] = {
        {"INTEL CORP", "Intel Corp"},
        {"AT&T INC", "At&T Inc"},
        {"COCA-COLA CO", "Coca-Cola Co"},
        {"IBM", "Ibm"},
        {"a", "a"},
        {"", ""},
        {"3M CO", "3m Co"},
    };
    for (const auto& c : cases) {
        char name[64];
        // The array must be writable, since the name is changed where it stands.
        std::strcpy(name, c.in);
        PrettyName(name);
        EXPECT_STREQ(name, c.out);
    }
    PrettyName(nullptr);
}

// Gives just the fraction, not the whole number before it: "12 1/2" in this markup reads 0.5. A
// minus in front makes it negative, so 3 over 8 behind "12-" gives -0.375. Both parts must come
// before the closing NOBR tag, or the result is 0.
TEST(FreeRealTimeGetFractionalValue, ReadsSuperscriptOverSubscript)
{
    const PriceCase cases[] = {
        {"12-<SUP>3</SUP>/<SUB>8</SUB></NOBR>", -0.375f},
        {"12 <SUP>1</SUP>/<SUB>2</SUB></NOBR>", 0.5f},
        {"<SUP>5</SUP>/<SUB>16</SUB></NOBR>", 0.3125f},
        {"12</NOBR><SUP>3</SUP>/<SUB>8</SUB>", 0.0f},  // the end comes first
        {"<SUP>3</SUP>/</NOBR><SUB>8</SUB>", 0.0f},    // the denominator lies past the end
        {"<SUP>3</SUP></NOBR>", 0.0f},                 // no denominator
        {"<SUP>3</SUP>/<SUB>8</SUB>", 0.0f},           // no end at all
        {"<SUP>1</SUP>/<SUB>0</SUB></NOBR>", 0.0f},    // no division by zero
        {"plain 12.5", 0.0f},
    };
    for (const PriceCase& c : cases)
        EXPECT_FLOAT_EQ(FreeRealTimeGetFractionalValue(c.text), c.expected) << c.text;
    EXPECT_FLOAT_EQ(FreeRealTimeGetFractionalValue(nullptr), 0.0f);
}

}  // namespace

// ---- The batched CSV quote parser ------------------------------------------

#include "engine/DownloadQueue.h"
#include "engine/MarketClock.h"
#include "engine/QuoteRequest.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "tests/support/TestDates.h"

#include <map>
#include <random>
#include <memory>
#include <vector>

namespace {

using testsupport::At;

// A batch request of the given symbols in a connection slot, with the
// exchange clock and the computer's clock under the test's control.
class CSVBatch {
public:
    // Builds the request and the slot that a download would have handed to the parser. At most 50
    // symbols fit, the size both vectors are given here. They are not resized later, so the
    // pointers taken below stay good.
    explicit CSVBatch(std::vector<std::string> symbols)
        : fSymbols(50), fTicks(50), fSlot(std::make_unique<IORec>())
    {
        // Copies at most 11 characters, and the twelfth byte keeps its initial zero, so each
        // symbol is terminated even when it was cut.
        for (size_t i = 0; i < symbols.size(); ++i)
            std::strncpy(fSymbols[i].text, symbols[i].c_str(), 11);
        fRequest.capacity = 50;
        fRequest.symbolCount = UInt32(symbols.size());
        // A Symbol is nothing but a 12-character array, so a run of them has the layout of the
        // two-dimensional array the request expects.
        fRequest.symbols = reinterpret_cast<char(*)[12]>(fSymbols.data());
        fRequest.ticks = fTicks.data();
        fRequest.parseProc = YahooRealTimeParseProc;
        // The slot gets the same number below, so that the request and the slot belong together.
        fRequest.requestID = 7;
        // Clears the slot before its fields are set. Done later, it would wipe the request pointer
        // and the ID again.
        std::memset(fSlot.get(), 0, sizeof(IORec));
        fSlot->request.quoteRequest = &fRequest;
        fSlot->request.requestID = 7;
    }

    // Puts one answer into the slot and runs the parser on it. A result of 0 means ticks were
    // taken, and 1 means there were none or more text is awaited. It can be called again on the
    // same batch, which is how the stamp tests send several answers in a row.
    short Parse(const std::string& answer, bool final = true)
    {
        // Keeps one byte free for the terminator, so an answer longer than the buffer would be
        // cut.
        const size_t n = std::min(answer.size(), sizeof fSlot->buffer - 1);
        std::memcpy(fSlot->buffer, answer.data(), n);
        fSlot->buffer[n] = 0;
        fSlot->bytesRead = UInt32(n);
        // Tells the parser whether the transfer has ended. Until then it waits for a line for each
        // symbol; afterwards it takes what is there.
        fSlot->finalParse = final;
        return YahooRealTimeParseProc(fSlot.get());
    }

    UInt32 count() const { return fRequest.tickCount; }
    // The ticks stand close together: a symbol whose line was refused leaves no gap. If IBM fails
    // and GE is read, GE is tick 0 although it was asked for second.
    const GenericTickRec& tick(size_t i) const { return fTicks[i]; }
    // The seconds the parser added to the newest minute, left by it in the slot.
    UInt32 secondsOffset() const { return fSlot->request.secondsOffset; }

private:
    // Must stay exactly 12 bytes, because the constructor presents an array of these as an array
    // of 12-character strings.
    struct Symbol {
        char text[12] = {};
    };
    std::vector<Symbol> fSymbols;
    std::vector<GenericTickRec> fTicks;
    QuoteRequestRec fRequest{};
    std::unique_ptr<IORec> fSlot;
};

// One answer line; fields as the service writes them.
struct Line {
    // The defaults make a good line, which each test changes in one or two fields. They are in
    // capitals and without seconds, like the answers the parser is expected to read.
    std::string symbol = "IBM";
    std::string name = "INTL BUSINESS MACHINES";
    std::string date = "3/15/2007";
    std::string time = "1:05pm";
    // The latest price, with after-hours trading included. The parser subtracts the after-hours
    // change to get the day's price: 95.50 - 0.10 = 95.40.
    std::string afterHoursPrice = "95.50";
    std::string change = "+1.25";
    std::string bid = "95.40";
    std::string ask = "95.60";
    std::string open = "94.00";
    // Slightly narrower than the low and high that follow, so a test can tell whether the parser
    // widened the range (93.70 and 96.10) or kept it (93.80 and 96.00).
    std::string dayRange = "93.80 - 96.00";
    std::string low = "93.70";
    std::string high = "96.10";
    std::string yearRange = "72.73 - 100.90";
    std::string volume = "5123456";
    // An amount and a percentage in one quoted field. Just the amount is used.
    std::string afterHoursChange = "+0.10 - +0.10%";
    std::string dividend = "1.60";  // empty: a type-2 line without it
    // Quotes the symbol, name, date, time and the fields that hold two values, and leaves single
    // numbers bare. A test that needs a quoted number therefore writes its line by hand.
    std::string Text() const
    {
        std::string s = "\"" + symbol + "\",\"" + name + "\",\"" + date + "\",\"" + time + "\"," + afterHoursPrice +
                        "," + change + "," + bid + "," + ask + "," + open + ",\"" + dayRange + "\"," + low + "," +
                        high + ",\"" + yearRange + "\"," + volume + ",\"" + afterHoursChange + "\"";
        // The comma goes with the dividend. A comma left at the end would open one more field, and
        // the parser refuses such a line.
        if (!dividend.empty())
            s += "," + dividend;
        return s + "\r\n";
    }
};

// Fixture for the CSV parser. The 14:00 set in g.now is an hour after the default line's 1:05pm,
// so that time is believed as it stands.
class YahooRealTimeParse : public testing::Test {
protected:
    void SetUp() override
    {
        // g is shared by the whole program, so its time is kept here and put back in TearDown.
        fSavedNow = g.now;
        g.now = At(2007, 3, 15, 14, 0);
        // The starting value has no meaning of its own. The tests look at how far the clock has
        // moved since a minute was first seen.
        fClock = 1000000;
        // The source reads the member on each call, so a test moves the clock by changing fClock.
        // It holds a pointer to this fixture and so must be removed before the fixture is gone.
        SetClockSource([this] { return fClock; });
        // Forgets the minute and its first sighting left by an earlier test. Otherwise the first
        // parse could already add seconds, and results would depend on the order of the tests.
        ResetYahooRealTimeParseState();
    }
    void TearDown() override
    {
        SetClockSource({});
        g.now = fSavedNow;
    }
    UInt32 fSavedNow = 0;
    UInt32 fClock = 0;
};

// One good line through the whole path, field by field. Besides plain copies it checks the derived
// values: the day's price and change have the after-hours part taken out, and the day range is
// widened by the separate low and high.
TEST_F(YahooRealTimeParse, ReadsEveryFieldOfALine)
{
    CSVBatch batch({"IBM"});
    ASSERT_EQ(batch.Parse(Line().Text()), 0);
    ASSERT_EQ(batch.count(), 1u);
    const GenericTickRec& t = batch.tick(0);
    EXPECT_STREQ(t.symbol, "IBM");
    EXPECT_STREQ(t.fullName, "Intl Business Machines");
    // 1:05pm becomes 13:05 with 0 seconds, because this is the first time the parser sees that
    // minute.
    EXPECT_EQ(t.time, At(2007, 3, 15, 13, 5));
    EXPECT_FLOAT_EQ(t.afterHoursPrice, 95.50f);
    EXPECT_FLOAT_EQ(t.afterHoursChange, 0.10f);
    EXPECT_FLOAT_EQ(t.price, 95.40f);       // after-hours price less the after-hours change
    EXPECT_FLOAT_EQ(t.dayChange, 1.15f);    // so is the day's change
    EXPECT_FLOAT_EQ(t.bid, 95.40f);
    EXPECT_FLOAT_EQ(t.ask, 95.60f);
    EXPECT_FLOAT_EQ(t.dayOpen, 94.00f);
    EXPECT_FLOAT_EQ(t.dayLow, 93.70f);      // field 11 lies below the range's low
    EXPECT_FLOAT_EQ(t.dayHigh, 96.10f);     // field 12 lies above the range's high
    EXPECT_FLOAT_EQ(t.yearLow, 72.73f);
    EXPECT_FLOAT_EQ(t.yearHigh, 100.90f);
    EXPECT_EQ(t.volume, 5123456u);
    EXPECT_FLOAT_EQ(t.dividend, 1.60f);
    // The answer has no field for this or the next two, so they must be zero and not hold old
    // contents.
    EXPECT_EQ(t.lastTradeSize, 0u);
    EXPECT_EQ(t.numberOfTrades, 0u);
    EXPECT_FLOAT_EQ(t.intraQuoteOpen, 0.0f);
}

TEST_F(YahooRealTimeParse, FieldRules)
{
    struct Case {
        const char* what;
        // Plain function pointers are enough, as the lambdas in the table capture nothing.
        void (*edit)(Line&);
        void (*check)(const GenericTickRec&);
    };
    const Case cases[] = {
        {"whole numbers stay within their commas",
         [](Line& l) { l.bid = "95"; l.ask = "96"; l.open = "94"; l.afterHoursPrice = "97"; l.afterHoursChange = "0"; },
         [](const GenericTickRec& t) {
             // Bare whole numbers stand next to each other as 95,96,94. A reader that skipped
             // commas, as ParsePrice does, would run them together.
             EXPECT_FLOAT_EQ(t.bid, 95.0f);
             EXPECT_FLOAT_EQ(t.ask, 96.0f);
             EXPECT_FLOAT_EQ(t.dayOpen, 94.0f);
             EXPECT_FLOAT_EQ(t.price, 97.0f);
         }},
        {"a comma in the name shifts nothing",
         [](Line& l) { l.name = "APPLE, INC."; },
         [](const GenericTickRec& t) {
             EXPECT_STREQ(t.fullName, "Apple, Inc.");
             // The comma inside the quoted name must not count as a separator, or the bid and each
             // later field would be read one place too early.
             EXPECT_FLOAT_EQ(t.bid, 95.40f);
             EXPECT_FLOAT_EQ(t.dividend, 1.60f);
         }},
        {"letters are capitalised byte by byte, other bytes kept",
         [](Line& l) { l.name = "caf\xC3\xA9 society inc"; },
         [](const GenericTickRec& t) { EXPECT_STREQ(t.fullName, "Caf\xC3\xA9 Society Inc"); }},
        {"a name is cut at 63 characters",
         [](Line& l) { l.name = std::string(80, 'X'); },
         [](const GenericTickRec& t) { EXPECT_EQ(std::strlen(t.fullName), 63u); }},
        {"a change below -10000 means none",
         [](Line& l) { l.change = "-99999.00"; },
         [](const GenericTickRec& t) { EXPECT_FLOAT_EQ(t.dayChange, -0.10f); }},
        {"a low of 0.01 or less does not replace the range's",
         [](Line& l) { l.low = "0.01"; },
         [](const GenericTickRec& t) { EXPECT_FLOAT_EQ(t.dayLow, 93.80f); }},
        {"a lower high does not replace the range's",
         [](Line& l) { l.high = "95.00"; },
         [](const GenericTickRec& t) { EXPECT_FLOAT_EQ(t.dayHigh, 96.00f); }},
        {"a negative after-hours change",
         [](Line& l) { l.afterHoursChange = "-0.20 - -0.21%"; },
         [](const GenericTickRec& t) {
             EXPECT_FLOAT_EQ(t.afterHoursChange, -0.20f);
             // Subtracting a negative change raises the price: 95.50 + 0.20 = 95.70.
             EXPECT_FLOAT_EQ(t.price, 95.70f);
         }},
        {"a type-2 line has no dividend",
         [](Line& l) { l.dividend.clear(); },
         [](const GenericTickRec& t) {
             EXPECT_FLOAT_EQ(t.dividend, 0.0f);
             // The volume shows that the shorter line was still read to its end and not given up
             // at the missing field.
             EXPECT_EQ(t.volume, 5123456u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new line for each case, so edits do not pile up.
        Line line;
        c.edit(line);
        CSVBatch batch({"IBM"});
        ASSERT_EQ(batch.Parse(line.Text()), 0);
        ASSERT_EQ(batch.count(), 1u);
        c.check(batch.tick(0));
    }
}

// A line full of N/A is still a valid answer: it gives a tick of zeros, not a refusal. With no
// date or time to go by, the tick is stamped with the current time.
TEST_F(YahooRealTimeParse, NotAvailableFieldsReadZeroAndTheTimeIsNow)
{
    Line line;
    line.name = line.date = line.time = "N/A";
    line.afterHoursPrice = line.change = line.bid = line.ask = line.open = line.low = line.high = "N/A";
    line.dayRange = line.yearRange = line.afterHoursChange = "N/A - N/A";
    line.volume = line.dividend = "N/A";
    CSVBatch batch({"XYZ"});
    line.symbol = "XYZ";
    ASSERT_EQ(batch.Parse(line.Text()), 0);
    ASSERT_EQ(batch.count(), 1u);
    const GenericTickRec& t = batch.tick(0);
    EXPECT_EQ(t.time, g.now);
    // The name has no special treatment for N/A and goes through the same capitalising as the
    // others.
    EXPECT_STREQ(t.fullName, "N/a");
    for (float v : {t.price, t.bid, t.ask, t.dayOpen, t.dayLow, t.dayHigh, t.yearLow, t.yearHigh, t.dividend,
                    t.afterHoursChange, t.dayChange})
        EXPECT_FLOAT_EQ(v, 0.0f);
    EXPECT_EQ(t.volume, 0u);
}

// Fixes how the written date and time are judged against g.now. A quote may lie up to 4 hours
// ahead: at 10:00, 2:00pm is taken and 2:01pm dropped. Yesterday's date is moved to today at 08:00
// and 09:49:59 but kept at 07:30:00 and 10:00. A quote moved this way may lie further ahead than 4
// hours, as 16:00 does at 08:00.
TEST_F(YahooRealTimeParse, TimeAndDateRules)
{
    struct Case {
        const char* what;
        UInt32 now;
        const char* date;
        const char* time;
        UInt32 expected;  // 0: the line is dropped
    };
    // 10:00 lies outside the hours in which yesterday's date is changed, so most rows can use it
    // without meeting that rule.
    const UInt32 today10 = At(2007, 3, 15, 10, 0);
    const Case cases[] = {
        {"12:15pm stays 12:15", today10, "3/15/2007", "12:15pm", At(2007, 3, 15, 12, 15)},
        {"1:05pm is 13:05", At(2007, 3, 15, 14, 0), "3/15/2007", "1:05pm", At(2007, 3, 15, 13, 5)},
        {"12:15am stays hour 12", today10, "3/15/2007", "12:15am", At(2007, 3, 15, 12, 15)},
        {"9:31am", today10, "3/15/2007", "9:31am", At(2007, 3, 15, 9, 31)},
        {"no minutes: minute 0", today10, "3/15/2007", "9am", At(2007, 3, 15, 9, 0)},
        {"yesterday's quote at 08:00 is today's", At(2007, 3, 15, 8, 0), "3/14/2007", "4:00pm",
         At(2007, 3, 15, 16, 0)},
        {"yesterday's quote at 10:00 keeps its date", today10, "3/14/2007", "4:00pm", At(2007, 3, 14, 16, 0)},
        {"at 07:30:00 sharp it keeps its date", At(2007, 3, 15, 7, 30), "3/14/2007", "4:00pm",
         At(2007, 3, 14, 16, 0)},
        {"at 09:49:59 it is today's", At(2007, 3, 15, 9, 49, 59), "3/14/2007", "3:59pm", At(2007, 3, 15, 15, 59)},
        {"4 hours ahead is believed", today10, "3/15/2007", "2:00pm", At(2007, 3, 15, 14, 0)},
        {"more than 4 hours ahead is dropped", today10, "3/15/2007", "2:01pm", 0},
        {"a day ahead is dropped", today10, "3/16/2007", "9:30am", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.now = c.now;
        // The rows jump to and fro in time. Without the reset, a minute remembered from one row
        // could affect the stamp of the next.
        ResetYahooRealTimeParseState();
        Line line;
        line.date = c.date;
        line.time = c.time;
        CSVBatch batch({"IBM"});
        const short result = batch.Parse(line.Text());
        if (c.expected == 0) {
            // The dropped line was the only one, so the whole parse reports 1, just as for an
            // empty answer.
            EXPECT_EQ(result, 1);
            EXPECT_EQ(batch.count(), 0u);
        } else {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(batch.tick(0).time, c.expected);
        }
    }
}

// Shows the two ways the same text is treated, depending on whether the transfer has ended.
// Waiting must leave no ticks behind, or a caller could use half an answer.
TEST_F(YahooRealTimeParse, PartialAnswerWaitsUntilTheTransferEnds)
{
    Line ibm, ge, msft;
    ge.symbol = "GE";
    msft.symbol = "MSFT";
    // Only the first line is whole; the second breaks off mid-line.
    const std::string geText = ge.Text();
    // IBM is whole, GE is cut in the middle of its text, and MSFT has not arrived.
    const std::string answer = ibm.Text() + geText.substr(0, geText.size() / 2);
    CSVBatch batch({"IBM", "GE", "MSFT"});
    EXPECT_EQ(batch.Parse(answer, false), 1) << "more is coming: wait for every line";
    EXPECT_EQ(batch.count(), 0u);
    EXPECT_EQ(batch.Parse(answer, true), 0) << "the end of the transfer takes what is there";
    ASSERT_EQ(batch.count(), 1u);
    EXPECT_STREQ(batch.tick(0).symbol, "IBM");
    // Once every line is there the parse before the end succeeds.
    EXPECT_EQ(batch.Parse(ibm.Text() + geText + msft.Text(), false), 0);
    EXPECT_EQ(batch.count(), 3u);
}

// Four symbols and a different outcome for each: GE has too few fields, MSFT is too far ahead, ZZZ
// has no line, and IBM is good. One good line is enough for a result of 0.
TEST_F(YahooRealTimeParse, LinesThatCannotBeTakenLeaveTheOthers)
{
    Line ibm, ge, msft;
    ge.symbol = "GE";
    msft.symbol = "MSFT";
    msft.time = "11:59pm";  // far ahead of the 14:00 clock: dropped
    // Stops after the third field, though it ends with a proper line break.
    const std::string shortGE = "\"GE\",\"GENERAL ELECTRIC\",\"3/15/2007\"\n";
    CSVBatch batch({"IBM", "GE", "MSFT", "ZZZ"});
    ASSERT_EQ(batch.Parse(shortGE + ibm.Text() + msft.Text(), true), 0);
    ASSERT_EQ(batch.count(), 1u);
    EXPECT_STREQ(batch.tick(0).symbol, "IBM");

    CSVBatch none({"ZZZ"});
    // Here no requested symbol has a line, and in the next check there is no text at all. Both
    // give 1, even though the transfer has ended.
    EXPECT_EQ(none.Parse(shortGE, true), 1);
    EXPECT_EQ(none.Parse("", true), 1);
}

// Filled by RecordLogLine, which is a free function and has no test object to write to. Tests that
// count its lines clear it first.
std::vector<std::string> sLogged;

void RecordLogLine(const char* line)
{
    // The text is copied into a string, so nothing depends on the parser's buffer after the call.
    sLogged.push_back(line);
}

// Real answers quote some number fields; each reads as its number, and a
// line that cannot be read among them takes nothing from the others.
TEST_F(YahooRealTimeParse, QuotedNumbersReadAsNumbers)
{
    // Each line quotes different number fields, and the quoted volume even has thousands commas.
    // MSFT's change has a letter after its closing quote, which makes that line unreadable.
    const std::string answer =
        "\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,\"+0.06\",95.40,95.60,94.00,"
        "\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",\"5,123,456\",\"+0.10 - +0.10%\",\"1.60\"\r\n"
        "\"GE\",\"GENERAL ELECTRIC\",\"3/15/2007\",\"1:04pm\",\"N/A\",\"-0.25\",\"30.10\",30.20,30.00,"
        "\"29.90 - 30.40\",29.80,30.50,\"28.00 - 38.50\",9876543,\"N/A - N/A\",1.12\r\n"
        "\"MSFT\",\"MICROSOFT CP\",\"3/15/2007\",\"1:03pm\",27.50,\"+0.1\"x,27.40,27.60,27.00,"
        "\"26.90 - 27.70\",26.80,27.80,\"21.46 - 31.48\",41234567,\"N/A - N/A\",0.40\r\n"
        "\"AAPL\",\"APPLE INC\",\"3/15/2007\",\"1:02pm\",89.50,\"+1.02\",89.40,89.60,88.00,"
        "\"87.90 - 90.00\",87.80,90.10,\"50.16 - 97.80\",\"23456789\",\"+0.10 - +0.11%\",\"N/A\"\r\n";
    sLogged.clear();
    SetDebugLogSink(RecordLogLine);
    CSVBatch batch({"IBM", "GE", "MSFT", "AAPL"});
    const short result = batch.Parse(answer);
    // Taken out directly after the parse and before the first ASSERT, which could leave the test
    // with the sink still in place.
    SetDebugLogSink(nullptr);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(batch.count(), 3u);
    ASSERT_EQ(sLogged.size(), 1u) << "one line for MSFT's unreadable change";
    EXPECT_NE(sLogged[0].find("MSFT"), std::string::npos) << sLogged[0];

    // Looked up by symbol, so these checks do not depend on where the refused MSFT line stood
    // among the others.
    std::map<std::string, GenericTickRec> ticks;
    for (UInt32 i = 0; i < batch.count(); ++i)
        ticks[batch.tick(i).symbol] = batch.tick(i);
    // These come before the lookups below, because the map's brackets would create an empty tick
    // for a symbol that is not there.
    ASSERT_EQ(ticks.count("IBM"), 1u);
    ASSERT_EQ(ticks.count("GE"), 1u);
    ASSERT_EQ(ticks.count("AAPL"), 1u);
    EXPECT_EQ(ticks["IBM"].volume, 5123456u);
    EXPECT_FLOAT_EQ(ticks["IBM"].dividend, 1.60f);
    // 0.06 - 0.10 = -0.04, the same subtraction as for an unquoted change.
    EXPECT_FLOAT_EQ(ticks["IBM"].dayChange, 0.06f - 0.10f);  // less the after-hours change, as unquoted
    EXPECT_FLOAT_EQ(ticks["GE"].bid, 30.10f);
    EXPECT_FLOAT_EQ(ticks["GE"].ask, 30.20f);
    EXPECT_EQ(ticks["GE"].volume, 9876543u);
    EXPECT_EQ(ticks["GE"].time, At(2007, 3, 15, 13, 4));
    EXPECT_FLOAT_EQ(ticks["AAPL"].bid, 89.40f);
    EXPECT_EQ(ticks["AAPL"].volume, 23456789u);
    EXPECT_FLOAT_EQ(ticks["AAPL"].dividend, 0.0f);
    EXPECT_EQ(ticks["AAPL"].time, At(2007, 3, 15, 13, 2));
}

// Each line's symbol is turned into capitals before it is compared with the request. So "xx" in
// the answer finds XX, but a request for "ge" in small letters matches nothing, and two ticks
// remain of three lines.
TEST_F(YahooRealTimeParse, SymbolsAreFoundAtTheStartOfTheirLineInCapitals)
{
    Line ibm, xx;
    ibm.name = "XX";  // reads like the next symbol, inside another line
    xx.symbol = "xx";
    // Differs from the default 95.40 in IBM's line, so the bid tells which line was read for XX.
    xx.bid = "12.00";
    CSVBatch batch({"IBM", "XX", "ge"});
    Line ge;
    ge.symbol = "ge";
    ASSERT_EQ(batch.Parse(ibm.Text() + xx.Text() + ge.Text(), true), 0);
    ASSERT_EQ(batch.count(), 2u);
    EXPECT_STREQ(batch.tick(1).symbol, "XX");
    EXPECT_FLOAT_EQ(batch.tick(1).bid, 12.00f);  // its own line, upper-cased, not IBM's name field
}

// The service gives whole minutes, so the parser adds the seconds that have passed since it first
// saw the newest minute. The steps run through one batch and must stay in this order, as each
// builds on what the parser remembered from the last.
TEST_F(YahooRealTimeParse, SubMinuteStamps)
{
    Line ibm, ge;
    ge.symbol = "GE";
    ge.time = "1:04pm";  // older than the batch's newest minute
    const std::string answer = ibm.Text() + ge.Text();
    const UInt32 minute = At(2007, 3, 15, 13, 5);

    CSVBatch batch({"IBM", "GE"});
    ASSERT_EQ(batch.Parse(answer), 0);
    // The first sighting of 13:05, so nothing is added yet.
    EXPECT_EQ(batch.tick(0).time, minute);
    EXPECT_EQ(batch.secondsOffset(), 0u);

    // The same answer arrives again 17 seconds later and gets 17 seconds.
    fClock += 17;
    ASSERT_EQ(batch.Parse(answer), 0);
    EXPECT_EQ(batch.tick(0).time, minute + 17);
    EXPECT_EQ(batch.tick(1).time, At(2007, 3, 15, 13, 4)) << "only the newest minute gets seconds";
    EXPECT_EQ(batch.secondsOffset(), 17u);

    fClock += 100;
    ASSERT_EQ(batch.Parse(answer), 0);
    // 117 seconds have passed by now, but the offset is held at 59 so the stamp stays within its
    // minute.
    EXPECT_EQ(batch.tick(0).time, minute + 59);

    ibm.time = "1:06pm";
    fClock += 5;
    ASSERT_EQ(batch.Parse(ibm.Text()), 0);
    EXPECT_EQ(batch.tick(0).time, minute + 60) << "a new minute starts at 0 seconds";
    EXPECT_EQ(batch.secondsOffset(), 0u);

    // A parse that fails leaves the minute's first sighting alone.
    fClock += 3;
    // Twenty characters of an unfinished transfer. The parser waits, and the first sighting of
    // 13:06 stays where it was.
    EXPECT_EQ(batch.Parse(ibm.Text().substr(0, 20), false), 1);
    ASSERT_EQ(batch.Parse(ibm.Text()), 0);
    // 13:06 was first seen 3 seconds ago, so the stamp is 60 + 3 = 63 seconds after 13:05. Had the
    // failed parse reset the count, it would be 60.
    EXPECT_EQ(batch.tick(0).time, minute + 63);
}


// A line with one unreadable field gives no tick at all, so no half-read quote gets through. The
// loss is limited to that symbol and is reported in one log line.
TEST_F(YahooRealTimeParse, ALineWhoseFieldsDoNotReadIsRefusedAndLogged)
{
    struct Case {
        const char* what;
        void (*edit)(Line&);
    };
    // Thousands commas are fine inside quotes, but unquoted they split "5,123,456" into three
    // fields. The last case leaves the field empty between its commas, which is not the same as
    // N/A.
    const Case cases[] = {
        {"a volume with unquoted thousands commas", [](Line& l) { l.volume = "5,123,456"; }},
        {"a price with an unquoted thousands comma", [](Line& l) { l.afterHoursPrice = "1,095.50"; }},
        {"a dividend with an unquoted thousands comma", [](Line& l) { l.dividend = "1,600.00"; }},
        {"a negative price", [](Line& l) { l.bid = "-95.40"; }},
        {"a negative open", [](Line& l) { l.open = "-1"; }},
        {"a price that is not a number", [](Line& l) { l.ask = "abc"; }},
        {"a day range that is not one", [](Line& l) { l.dayRange = "low - high"; }},
        {"a field missing", [](Line& l) { l.high.clear(); }},
    };
    Line ge;
    ge.symbol = "GE";
    // A value different from the default, so the check below proves that the tick was read from
    // GE's own line.
    ge.bid = "30.10";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Line bad;
        c.edit(bad);
        sLogged.clear();
        SetDebugLogSink(RecordLogLine);
        CSVBatch batch({"IBM", "GE"});
        const short result = batch.Parse(bad.Text() + ge.Text());
        SetDebugLogSink(nullptr);
        ASSERT_EQ(result, 0) << "the other symbols are read as usual";
        ASSERT_EQ(batch.count(), 1u) << "no tick for the bad line";
        // The good symbol was asked for second but is tick 0, since the refused line takes up no
        // place.
        EXPECT_STREQ(batch.tick(0).symbol, "GE");
        EXPECT_FLOAT_EQ(batch.tick(0).bid, 30.10f);
        ASSERT_EQ(sLogged.size(), 1u);
        EXPECT_NE(sLogged[0].find("IBM"), std::string::npos) << sLogged[0];
    }

    // Cut short: a line that ends after its fifth field, and one that
    // drops the quote of its last field.
    for (const std::string& cut : {std::string("\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50\r\n"),
                                   Line().Text().substr(0, 150) + "\n"}) {
        sLogged.clear();
        SetDebugLogSink(RecordLogLine);
        CSVBatch batch({"IBM", "GE"});
        EXPECT_EQ(batch.Parse(cut + ge.Text()), 0);
        SetDebugLogSink(nullptr);
        EXPECT_EQ(batch.count(), 1u);
        EXPECT_EQ(sLogged.size(), 1u);
    }

    // While more may come, nothing is logged: the line is judged once.
    sLogged.clear();
    SetDebugLogSink(RecordLogLine);
    Line bad;
    bad.bid = "-1";
    // MSFT has no line and the transfer has not ended, so the answer is only being waited for. The
    // bad IBM line must not be reported yet, or it would be logged again at each later attempt.
    CSVBatch waiting({"IBM", "GE", "MSFT"});
    EXPECT_EQ(waiting.Parse(bad.Text() + ge.Text(), false), 1);
    SetDebugLogSink(nullptr);
    EXPECT_TRUE(sLogged.empty());
}

// When a finished answer has no readable line, the remembered minute is forgotten. That differs
// from an unfinished answer, which leaves it alone.
TEST_F(YahooRealTimeParse, AnAnswerWithoutAReadableLineStartsTheStampAfresh)
{
    Line ibm;
    const UInt32 minute = At(2007, 3, 15, 13, 5);
    CSVBatch batch({"IBM"});
    ASSERT_EQ(batch.Parse(ibm.Text()), 0);
    fClock += 10;
    ASSERT_EQ(batch.Parse(ibm.Text()), 0);
    EXPECT_EQ(batch.tick(0).time, minute + 10);

    // The next answer holds no readable line: newest is 0.
    fClock += 10;
    SetDebugLogSink(RecordLogLine);
    // Complete, but with two fields only. It is judged as final, gives no tick and clears what was
    // remembered.
    EXPECT_EQ(batch.Parse("\"IBM\",\"SHORT\"\n"), 1);
    SetDebugLogSink(nullptr);
    EXPECT_EQ(batch.secondsOffset(), 0u);

    // The same minute again counts from here, not from its first sighting.
    fClock += 7;
    ASSERT_EQ(batch.Parse(ibm.Text()), 0);
    // 17 seconds have passed since the last good answer, and 27 since the minute was first seen,
    // yet the stamp is 0: the count starts again with this answer.
    EXPECT_EQ(batch.tick(0).time, minute) << "a new sighting of the minute: 0 seconds";
    fClock += 4;
    ASSERT_EQ(batch.Parse(ibm.Text()), 0);
    EXPECT_EQ(batch.tick(0).time, minute + 4);
}


// Every field of a tick, exactly: floats with nine significant digits, so
// two different floats never print alike.
std::string Render(const GenericTickRec& t)
{
    char text[512];
    // Nine digits are enough to tell any two floats apart, and the sign of a negative zero is
    // printed too, so a result of -0 does not pass for 0. A field left out of this text would not
    // be compared in the test below.
    std::snprintf(text, sizeof text,
                  "%s|%s|t=%u|v=%u|p=%.9g|ahp=%.9g|ahc=%.9g|chg=%.9g|b=%.9g|a=%.9g|o=%.9g|l=%.9g|h=%.9g|yl=%.9g|"
                  "yh=%.9g|d=%.9g|%u,%u,%u,%.9g,%.9g,%.9g",
                  t.symbol, t.fullName, t.time, t.volume, double(t.price), double(t.afterHoursPrice),
                  double(t.afterHoursChange), double(t.dayChange), double(t.bid), double(t.ask), double(t.dayOpen),
                  double(t.dayLow), double(t.dayHigh), double(t.yearLow), double(t.yearHigh), double(t.dividend),
                  t.lastTradeSize, t.aveTradeSize, t.numberOfTrades, double(t.intraQuoteLow),
                  double(t.intraQuoteHigh), double(t.intraQuoteOpen));
    return text;
}

// Lines shaped as the service writes them, and some it should not, each to
// the exact tick it gives (or none): a speed-up of the reader must give the
// same ticks bit for bit.
TEST_F(YahooRealTimeParse, LinesGiveTheirExactTicks)
{
    // A line and the rendered tick it must give. Where the other tests check a few fields, these
    // rows fix the whole tick, including float rounding.
    struct Case {
        const char* line;
        const char* tick;  // "" when the line gives none
    };
    // Accepted oddities include blanks around numbers, "95." and ".5", and leading zeros. A second
    // half of the after-hours field that is no number is accepted too. Refused are a doubled sign,
    // an exponent, a second decimal point, a sign or decimals in the volume, an unclosed quote and
    // a field too many. One row can be traced by hand: 95.50 with an after-hours "+5" gives the
    // price 90.5, and the change -0.75 - 5 = -5.75.
    const Case cases[] = {
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",1.60\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=95.4000015|ahp=95.5|ahc=0.100000001|chg=1.14999998|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
        {"\"IBM\",\"SAMPLE HOLDINGS CORP\",\"3/15/2007\",\"10:00am\",20.01,+0.35,20.00,20.02,19.80,\"19.55 - 20.51\",19.50,20.61,\"12.10 - 31.45\",1000100,\"+0.05 - +0.25%\",0.44\r\n",
         "IBM|Sample Holdings Corp|t=3256797600|v=1000100|p=19.960001|ahp=20.0100002|ahc=0.0500000007|chg=0.299999982|b=20|a=20.0200005|o=19.7999992|l=19.5|h=20.6100006|yl=12.1000004|yh=31.4500008|d=0.439999998|0,0,0,0,0,0"},
        {"\"IBM\",\"SAMPLE HOLDINGS CORP\",\"1/2/2006\",\"1:59pm\",24.99,-0.35,24.98,25.00,19.80,\"19.55 - 25.49\",19.50,25.59,\"12.10 - 31.45\",1049900,\"-0.05 - -0.25%\",0.44\r\n",
         "IBM|Sample Holdings Corp|t=3219055140|v=1049900|p=25.039999|ahp=24.9899998|ahc=-0.0500000007|chg=-0.299999982|b=24.9799995|a=25|o=19.7999992|l=19.5|h=25.5900002|yl=12.1000004|yh=31.4500008|d=0.439999998|0,0,0,0,0,0"},
        {"\"IBM\",\"N/A\",\"N/A\",\"N/A\",N/A,N/A,N/A,N/A,N/A,\"N/A - N/A\",N/A,N/A,\"N/A - N/A\",N/A,\"N/A - N/A\",N/A\r\n",
         "IBM|N/a|t=3256812000|v=0|p=0|ahp=0|ahc=0|chg=0|b=0|a=0|o=0|l=0|h=0|yl=0|yh=0|d=0|0,0,0,0,0,0"},
        {"\"ibm\",\"intl business machines\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"n/a - 96.00\",n/a,96.10,\"72.73 - n/a\",5123456,\"n/a - +0.10%\",n/a\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=95.5|ahp=95.5|ahc=0|chg=1.25|b=95.4000015|a=95.5999985|o=94|l=0|h=96.0999985|yl=72.7300034|yh=0|d=0|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,\"+0.06\",95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",\"5,123,456\",\"+0.10 - +0.10%\",\"1.60\"\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=95.4000015|ahp=95.5|ahc=0.100000001|chg=-0.0400000028|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",\"1,095.50\",\"-1,234.5\",\"N/A\",95.60,94.00,\"93.80 - 96.00\",\"93.70\",96.10,\"72.73 - 100.90\",\"5123456\",\"+0.10 - +0.10%\",\"N/A\"\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=1095.40002|ahp=1095.5|ahc=0.100000001|chg=-1234.59998|b=0|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=0|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\"\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=95.4000015|ahp=95.5|ahc=0.100000001|chg=1.14999998|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=0|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"-0.20 - -0.21%\",1.60\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=95.6999969|ahp=95.5|ahc=-0.200000003|chg=1.45000005|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
        {"\"IBM\",\"AT&T INC\",\"3/15/2007\",\"12:15pm\",95.50,-0.75,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+5 - +0.25%\",1.60\r\n",
         "IBM|At&T Inc|t=3256805700|v=5123456|p=90.5|ahp=95.5|ahc=5|chg=-5.75|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
        {"\"IBM\",\"COCA-COLA CO\",\"3/15/2007\",\"12:15am\",95,+1,95,96,94,\"93 - 96\",93,96,\"72 - 100\",5123456,\"0 - 0%\",0\r\n",
         "IBM|Coca-Cola Co|t=3256805700|v=5123456|p=95|ahp=95|ahc=0|chg=1|b=95|a=96|o=94|l=93|h=96|yl=72|yh=100|d=0|0,0,0,0,0,0"},
        {"\"IBM\",\"APPLE, INC.\",\"3/15/2007\",\"9am\",0.0625,+0.0001,1234.5678,99999.99,0.01,\"0.0001 - 99999.99\",0.01,0.02,\"0.005 - 1234.5\",4294967295,\"0.00 - 0.00%\",0.0\r\n",
         "IBM|Apple, Inc.|t=3256794000|v=4294967295|p=0.0625|ahp=0.0625|ahc=0|chg=9.99999975e-05|b=1234.56775|a=99999.9922|o=0.00999999978|l=9.99999975e-05|h=99999.9922|yl=0.00499999989|yh=1234.5|d=0|0,0,0,0,0,0"},
        {"\"IBM\",\"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\",\"3/15/2007\",\"1:05pm\",123456789012345678.5,+0.1234567890123456,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",98765432109,\"+0.123456789 - x\",1.60\r\n",
         "IBM|Xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx|t=3256808700|v=4294967295|p=1.23456791e+17|ahp=1.23456791e+17|ahc=0.123456791|chg=0|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\", 95.50 , +1.25,95.40 ,95.60,94.00,\"  93.80  -  96.00 \",93.70,96.10,\"72.73-100.90\", 5123456 ,\"  +0.10 - +0.10%\", 1.60 \r\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=95.4000015|ahp=95.5|ahc=0.100000001|chg=1.14999998|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.,.5,95.40,95.60,94.00,\"93.80 - 96.00\",0.01,95.00,\"72.73 - 100.90\",0,\"-.5 - x\",.25\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=0|p=95.5|ahp=95|ahc=-0.5|chg=1|b=95.4000015|a=95.5999985|o=94|l=93.8000031|h=96|yl=72.7300034|yh=100.900002|d=0.25|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,-99999.00,95.40,95.60,94.00,\"N/A - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",1.60\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=95.4000015|ahp=95.5|ahc=0.100000001|chg=-0.100000001|b=95.4000015|a=95.5999985|o=94|l=0|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/14/2007\",\"4:00pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",1.60\r\n",
         "IBM|Intl Business Machines|t=3256732800|v=5123456|p=95.4000015|ahp=95.5|ahc=0.100000001|chg=1.14999998|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"03/15/2007\",\"01:05PM\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"-0 - -0%\",1.60\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=95.5|ahp=95.5|ahc=-0|chg=1.25|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"-1 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",1.60\r\n",
         ""},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+-1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",1.60\r\n",
         ""},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",1e5,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",1.60\r\n",
         ""},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",1.60,\r\n",
         ""},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",+5123456,\"+0.10 - +0.10%\",1.60\r\n",
         ""},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456.0,\"+0.10 - +0.10%\",1.60\r\n",
         ""},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",1.60.1\r\n",
         ""},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.5.0,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",1.60\r\n",
         ""},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00,93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",1.60\r\n",
         ""},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",1.60\r\r\n",
         ""},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 <b> +0.10%\",1.60\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=95.4000015|ahp=95.5|ahc=0.100000001|chg=1.14999998|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",0000000000000095.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",0004294967296,\"+0000000000000000.10 - +0.10%\",1.60\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=4294967295|p=95.4000015|ahp=95.5|ahc=0.100000001|chg=1.14999998|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.123456789012345,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"+0.10 - +0.10%\",0.333333333333333333\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=95.0234604|ahp=95.1234589|ahc=0.100000001|chg=1.14999998|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=0.333333343|0,0,0,0,0,0"},
        {"\"IBM\",\"INTL BUSINESS MACHINES\",\"3/15/2007\",\"1:05pm\",95.50,+1.25,95.40,95.60,94.00,\"93.80 - 96.00\",93.70,96.10,\"72.73 - 100.90\",5123456,\"1.5 - +0.10%\",1.60\r\n",
         "IBM|Intl Business Machines|t=3256808700|v=5123456|p=94|ahp=95.5|ahc=1.5|chg=-0.25|b=95.4000015|a=95.5999985|o=94|l=93.6999969|h=96.0999985|yl=72.7300034|yh=100.900002|d=1.60000002|0,0,0,0,0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Makes each row independent, so rows can be added or moved without changing the expected
        // times.
        ResetYahooRealTimeParseState();
        CSVBatch batch({"IBM"});
        // The status is not used, because the number of ticks already tells whether the line was
        // taken.
        batch.Parse(c.line);
        const std::string got = batch.count() ? Render(batch.tick(0)) : "";
        // Compared as one string, so a failure shows the whole tick beside the expected one, with
        // the input line from the trace above it.
        EXPECT_EQ(got, c.tick);
    }
}


// The name of every line is made pretty as PrettyName makes it, wherever
// its blanks, '&' and '-' fall among the words of eight characters the
// reader takes at a time.
TEST_F(YahooRealTimeParse, NamesAreMadePrettyAsPrettyNameMakesThem)
{
    // In "1234567 A" the blank is the eighth character and the letter begins the next group of
    // eight, so the start of a word has to be carried across the boundary. The last name is longer
    // than the field and is cut.
    std::vector<std::string> names = {"GENERAL ELECTRIC CO", "ABCDEFG HIJKLMN&OPQRSTU-VWXYZ", "1234567 A",
                                      "1234567-A", "1234567&A", "       A", "A", "", "&&&&&&&&AAAAAAAA",
                                      "caf\xC3\xA9 \xC3\x89" "COLE-NORMALE", std::string(70, 'Q') + " R"};
    // A fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(11);
    // Besides letters and word breaks it has the characters directly next to the ASCII letters (@
    // [ ` {) and two bytes above 127, where a check of the letter range is easily wrong by one.
    // There is no quote, as that would end the field.
    const char alphabet[] = "AbZz -&.,0@[`{\x80\xFF";
    for (int i = 0; i < 300; ++i) {
        std::string name;
        // Lengths run from 0 to 39, so empty names and several groups of eight occur.
        for (int n = int(random() % 40); n > 0; --n)
            name += alphabet[random() % (sizeof alphabet - 1)];
        names.push_back(name);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Line line;
        line.name = name;
        CSVBatch batch({"IBM"});
        ASSERT_EQ(batch.Parse(line.Text()), 0);
        // Zero-filled, because the comparison at the end covers the bytes behind the name as well.
        char expected[64] = {};
        // PrettyName only lowers letters, so the expected name is put into capitals first, up to
        // the 63 characters the field can hold.
        for (size_t i = 0; i < name.size() && i < 63; ++i)
            expected[i] = char(std::toupper(static_cast<unsigned char>(name[i])) & 0xFF);
        for (size_t i = 0; i < 63 && i < name.size(); ++i)  // only ASCII letters change case
            if (static_cast<unsigned char>(name[i]) >= 0x80)
                expected[i] = name[i];
        // The separate function is the reference: the parser's own faster way must give the same
        // bytes.
        PrettyName(expected);
        // Compares the full 64 bytes and not just the text, so remains behind the terminator in
        // the parser's name would fail the test.
        EXPECT_EQ(std::memcmp(batch.tick(0).fullName, expected, sizeof expected), 0) << batch.tick(0).fullName;
    }
}

}  // namespace
