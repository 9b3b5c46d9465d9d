/*
 * Checks the conversions between seconds since 1904 and calendar fields, the short date and time
 * texts, volumes with grouped digits and the options expiration rule. A fixture puts the process
 * in a far time zone for the length of a test and then restores the old one, so a local-time
 * conversion would change the results. Three of the four tests walk a table of inputs and expected
 * results and label a failure with its row. The same few moments serve several tests, so changing
 * one constant moves formatter, calendar and expiration checks together.
 */
#include "foundation/DateTexts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Seconds since 1904 of the test moments: Unix time (calendar.timegm of the
// UTC date) plus 2082844800, the seconds from 1904 to 1970.
constexpr UInt32 k1904 = 0;
constexpr UInt32 k3Mar2007_0905 = 3255757500u;
constexpr UInt32 k29Feb2000_235959 = 3034713599u;
constexpr UInt32 k31Dec2007_235959 = 3281990399u;
constexpr UInt32 kClockEnd = 0xFFFFFFFFu;  // 6 February 2040 06:28:15

using TextForm = char* (*)(UInt32, char*);

// The machine's zone must not leak into the texts.
class DateTexts : public testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // Copied before the setenv below, because the pointer from getenv may no longer be valid
        // once the environment changes.
        savedTZ = tz ? tz : "";
        hadTZ = tz != nullptr;
        // In this zone 9:05 UTC on 3 March would read 23:05, and the last second of 2007 would
        // read 13:59:59 on 1 January 2008.
        setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: any conversion shows
    }
    void TearDown() override
    {
        // An unset TZ and an empty one are different states, so the flag decides between restoring
        // the value and removing the variable.
        if (hadTZ)
            setenv("TZ", savedTZ.c_str(), 1);
        else
            unsetenv("TZ");
    }
    std::string savedTZ;
    bool hadTZ = false;
};

TEST_F(DateTexts, EveryFormatter)
{
    struct Case {
        const char* name;
        TextForm form;
        UInt32 seconds;
        const char* expected;
    };
    const Case cases[] = {
        {"date and minute, 1904", CreateDateYearAndMinuteCString, k1904, "1/1/04 0:00"},
        {"date and minute", CreateDateYearAndMinuteCString, k3Mar2007_0905, "3/3/07 9:05"},
        {"date, minute, second", CreateDateMinuteSecondCString, k3Mar2007_0905, "3/3/07 9:05:00"},
        {"hour, minute, second", CreateHourMinuteSecondCString, k3Mar2007_0905, "9:05:00"},
        {"hour, minute", CreateHourMinuteCString, k3Mar2007_0905, "9:05"},
        {"time", CreateTimeCString, k3Mar2007_0905, "3/3 9:05:00"},
        {"date without year", CreateDateAndMinuteCString, k3Mar2007_0905, "3/3 9:05"},
        {"date", CreateDateCString, k3Mar2007_0905, "3/3/07"},
        {"leap day, last second", CreateDateMinuteSecondCString, k29Feb2000_235959, "2/29/00 23:59:59"},
        {"year's last second", CreateTimeCString, k31Dec2007_235959, "12/31 23:59:59"},
        {"year's last second, date", CreateDateCString, k31Dec2007_235959, "12/31/07"},
        {"a second later", CreateDateYearAndMinuteCString, k31Dec2007_235959 + 1, "1/1/08 0:00"},
        {"end of the clock", CreateDateMinuteSecondCString, kClockEnd, "2/6/40 6:28:15"},
    };
    for (const Case& c : cases) {
        // The old contents make a formatter that leaves the buffer untouched fail the text
        // comparison.
        char text[32] = "garbage";
        // This compares pointers, not texts: a formatter hands back the caller's buffer, or null
        // when it was given none.
        EXPECT_EQ(c.form(c.seconds, text), text) << c.name;
        EXPECT_STREQ(text, c.expected) << c.name;
        EXPECT_EQ(c.form(c.seconds, nullptr), nullptr) << c.name;
    }

    EXPECT_EQ(CreateTimeCFString(k3Mar2007_0905), "3/3 9:05:00");
    EXPECT_EQ(CreateDateYearAndMinuteCFString(k1904), "1/1/04 0:00");
    EXPECT_EQ(CreateDateCFString(k29Feb2000_235959), "2/29/00");
}

TEST_F(DateTexts, CalendarFieldsRoundTrip)
{
    DateTimeRec d{};
    SecondsToDate(k3Mar2007_0905, &d);
    EXPECT_EQ(d.year, 2007);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 3);
    EXPECT_EQ(d.hour, 9);
    EXPECT_EQ(d.minute, 5);
    EXPECT_EQ(d.second, 0);
    // Days of the week count from Sunday as 1, so Saturday is 7 and Friday is 6.
    EXPECT_EQ(d.dayOfWeek, 7);  // a Saturday
    EXPECT_EQ(DateToSeconds(&d), k3Mar2007_0905);

    SecondsToDate(k1904, &d);
    EXPECT_EQ(d.dayOfWeek, 6);  // 1 January 1904 was a Friday

    // Out-of-range fields are normalised in both directions.
    DateTimeRec thirteenth{2007, 13, 1, 0, 0, 0, 0};
    // The last field, the day of the week, is 0 in these records: the conversion to seconds gets
    // its answer from the other six.
    DateTimeRec january{2008, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(DateToSeconds(&thirteenth), DateToSeconds(&january));
    // Day 0 is the day before the first, so 0 March 2000 is the leap day, 29 February.
    DateTimeRec dayZero{2000, 3, 0, 23, 59, 59, 0};
    EXPECT_EQ(DateToSeconds(&dayZero), k29Feb2000_235959);
    // Month 0 of 2008 is December 2007: the year steps back as well.
    DateTimeRec monthZero{2008, 0, 31, 23, 59, 59, 0};
    EXPECT_EQ(DateToSeconds(&monthZero), k31Dec2007_235959);
    // The same field by field.
    EXPECT_EQ(SecondsOfDate(2007, 3, 3, 9, 5), k3Mar2007_0905);
    EXPECT_EQ(SecondsOfDate(2000, 3, 0, 23, 59, 59), k29Feb2000_235959);
    EXPECT_EQ(SecondsOfDate(2007, 13, 1), SecondsOfDate(2008, 1, 1));

    // One record is reused for all four moments, so each conversion has to overwrite what the last
    // one left. The set includes both ends of the 32-bit clock.
    for (UInt32 s : {k1904, k29Feb2000_235959, k31Dec2007_235959, kClockEnd}) {
        SecondsToDate(s, &d);
        EXPECT_EQ(DateToSeconds(&d), s) << s;
    }
}

TEST_F(DateTexts, VolumeGroups)
{
    struct Case {
        long volume;
        char separator;
        const char* expected;
    };
    // -999 and -1000 check that no separator follows the sign. LONG_MIN has no positive
    // counterpart in a long, so negating it before taking its digits would overflow. A NUL
    // separator means no grouping; written out as a character it would end the text after the
    // first digit.
    const Case cases[] = {
        {1234567, ',', "1,234,567"},
        {999, ',', "999"},
        {1000, ',', "1,000"},
        {0, ',', "0"},
        {100000, '.', "100.000"},
        {123456789012L, ' ', "123 456 789 012"},
        {-5, ',', "-5"},
        {-999, ',', "-999"},
        {-1000, ',', "-1,000"},
        {-1234567, ',', "-1,234,567"},
        {LONG_MIN, ',', "-9,223,372,036,854,775,808"},
        {LONG_MAX, ',', "9,223,372,036,854,775,807"},
        {1234567, '\0', "1234567"},
    };
    for (const Case& c : cases) {
        // The longest result, for LONG_MIN, has a sign, 19 digits and six separators: 26
        // characters, or 27 bytes with the closing NUL.
        char text[32];
        EXPECT_EQ(CreateVolumeCString(c.volume, c.separator, text), text);
        EXPECT_STREQ(text, c.expected) << c.volume;
    }
    EXPECT_EQ(CreateVolumeCString(1234, ',', nullptr), nullptr);
}

// The expiration is the third Friday of a month at 16:00. At 17:00 on that Friday the answer is
// still 16:00 of the same day, so the result can be earlier than the moment passed in; by Saturday
// noon it is next month's.
TEST_F(DateTexts, NextOptionsExpiration)
{
    struct Case {
        const char* when;
        UInt32 now, expected;
    };
    constexpr UInt32 k15Jun2007_1600 = 3264768000u;
    constexpr UInt32 k20Jul2007_1600 = 3267792000u;
    constexpr UInt32 k18Jan2008_1600 = 3283516800u;
    const Case cases[] = {
        {"Thursday 14 June 2007 10:00", 3264660000u, k15Jun2007_1600},
        {"1 June 2007 00:00", 3263500800u, k15Jun2007_1600},
        {"Friday 15 June 2007 00:00", 3264710400u, k15Jun2007_1600},
        {"Friday 15 June 2007 15:59:59", 3264767999u, k15Jun2007_1600},
        {"Friday 15 June 2007 16:00", k15Jun2007_1600, k15Jun2007_1600},
        {"Friday 15 June 2007 17:00, after the close", 3264771600u, k15Jun2007_1600},
        {"Saturday 16 June 2007 12:00", 3264840000u, k20Jul2007_1600},
        {"Saturday 22 December 2007 08:00, year roll-over", 3281155200u, k18Jan2008_1600},
        {"31 December 2007 23:59:59", k31Dec2007_235959, k18Jan2008_1600},
        {"1 October 2009, a Thursday first", 3337200000u, 3338553600u},  // 16 October
    };
    for (const Case& c : cases) {
        const UInt32 got = GetNextOptionsExpirationDate(c.now);
        char shown[32];
        // gtest evaluates the streamed message only when the check fails, so the buffer is filled
        // only then.
        EXPECT_EQ(got, c.expected) << c.when << ": got " << CreateDateMinuteSecondCString(got, shown);
        DateTimeRec d{};
        SecondsToDate(got, &d);
        EXPECT_EQ(d.dayOfWeek, 6) << c.when;  // always a Friday
        // A third Friday is the 15th when the month starts on a Friday, as June 2007 does, and the
        // 21st when it starts on a Saturday.
        EXPECT_GE(d.day, 15) << c.when;
        EXPECT_LE(d.day, 21) << c.when;
    }
}

}  // namespace
