// The shipped trading calendar on the market clock, its install into a new
// data folder, the download's location setting, and New York time with and
// without the zone database.
#include "engine/MarketClock.h"
#include "engine/TradingVacations.h"

#include "foundation/DataFolders.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestDates.h"
#include "toolbox/Bundle.h"
#include "toolbox/Preferences.h"
#include "toolbox/TimeZones.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Clock values count seconds from the start of 1904, Unix time from the start of 1970. The gap is
// 66 years with 17 leap days: 24107 days of 86400 seconds.
constexpr int64_t kUnixEpochIn1904Seconds = 2082844800;

using testsupport::At;

// A UTC wall time as Unix seconds.
int64_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // At is given UTC fields here and New York fields elsewhere, so it must apply no zone of its
    // own. Just the epoch moves: midnight on 1 January 1970 comes out as 0.
    return int64_t(At(year, month, day, hour, minute, second)) - kUnixEpochIn1904Seconds;
}

std::string Text(UInt32 t)
{
    // The temporary buffer lives until the end of the return statement, long enough for the
    // returned string to copy the text out of it.
    return CreateDateMinuteSecondCString(t, std::string(32, '\0').data());
}

bool IsWeekend(UInt32 t)
{
    DateTimeRec d;
    SecondsToDate(t, &d);
    // Days of the week count from Sunday as 1, so 7 is Saturday.
    return d.dayOfWeek == 1 || d.dayOfWeek == 7;
}

struct Day {
    int year, month, day;
    // True for a day that shuts at 13:00, false for a day on which the exchange stays shut.
    bool earlyClose;
};

// The exchange's published closings and early closes of 2025-2027.
const Day kPublished[] = {
    {2025, 1, 1, false},   {2025, 1, 9, false},   {2025, 1, 20, false},  {2025, 2, 17, false},
    {2025, 4, 18, false},  {2025, 5, 26, false},  {2025, 6, 19, false},  {2025, 7, 3, true},
    {2025, 7, 4, false},   {2025, 9, 1, false},   {2025, 11, 27, false}, {2025, 11, 28, true},
    {2025, 12, 24, true},  {2025, 12, 25, false}, {2026, 1, 1, false},   {2026, 1, 19, false},
    {2026, 2, 16, false},  {2026, 4, 3, false},   {2026, 5, 25, false},  {2026, 6, 19, false},
    {2026, 7, 3, false},   {2026, 9, 7, false},   {2026, 11, 26, false}, {2026, 11, 27, true},
    {2026, 12, 24, true},  {2026, 12, 25, false}, {2027, 1, 1, false},   {2027, 1, 18, false},
    {2027, 2, 15, false},  {2027, 3, 26, false},  {2027, 5, 31, false},  {2027, 6, 18, false},
    {2027, 7, 5, false},   {2027, 9, 6, false},   {2027, 11, 25, false}, {2027, 11, 26, true},
    {2027, 12, 24, false},
};

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the list's line ends as they are, which the byte-for-byte comparisons
    // need. A file that can't be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ShippedList()
{
    const std::string path = toolbox::BundleResourcePath(kStarterTradingVacations);
    // An ASSERT can't be used in a function that returns a value, so a missing resource is
    // recorded as a failure and the caller goes on with an empty list.
    EXPECT_FALSE(path.empty()) << "the resources carry no " << kStarterTradingVacations;
    return path.empty() ? std::string() : ReadFile(path);
}

// Parses the shipped list straight into the global table, bypassing the data folder and
// UpdateVacationArray, so a failure in these tests points at the list or the clock and not at the
// install.
class ShippedCalendar : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        ResetMarketClockState();
        const std::string text = ShippedList();
        // A keep-from date of 0 lets days already past stay in the table; otherwise the 2025
        // entries could not be checked against kPublished.
        const TradingVacationsParse parsed = ParseTradingVacations(text.data(), text.size(), 0, g.vacations);
        ASSERT_EQ(parsed.badLines, 0);
        ASSERT_EQ(parsed.dropped, 0);
        // The clock reads the table together with this count, so the parsed records have no effect
        // until it is set.
        g.vacationCount = parsed.count;
    }
    // The clock remembers answers it has given, and one based on this list must not reach the next
    // test.
    void TearDown() override { ResetMarketClockState(); }
};

TEST_F(ShippedCalendar, HoldsExactlyThePublishedDaysOnWeekdays)
{
    // This has to stop the test on a mismatch, because the loop uses one index for both tables and
    // would run past the end of kPublished if the list were longer.
    ASSERT_EQ(g.vacationCount, SInt16(std::size(kPublished)));
    for (int i = 0; i < g.vacationCount; ++i) {
        const Day& d = kPublished[i];
        const TradingVacationRec& rec = g.vacations[i];
        const std::string what = Text(At(d.year, d.month, d.day));
        EXPECT_EQ(rec.date, At(d.year, d.month, d.day)) << what;
        // Close times are seconds after midnight: 46800 is 13:00 and 34200 is 9:30. A holiday is
        // thus stored as a day that closes at the moment it would open, with no separate flag.
        EXPECT_EQ(rec.closeTime, d.earlyClose ? 46800u : 34200u) << what;
        // A closing on a weekend would have no effect on trading, so such an entry points to a
        // wrong date or a missed move to the observed weekday.
        EXPECT_FALSE(IsWeekend(rec.date)) << what;
        EXPECT_GT(std::strlen(rec.name), 0u) << what;
        if (i > 0) {
            EXPECT_GT(rec.date, g.vacations[i - 1].date) << what << ": the list is in date order";
        }
    }
}

// Every listed day on the clock, the weekdays next to it, and days the
// exchange keeps open although other markets close.
TEST_F(ShippedCalendar, MarketClockAcrossTheThreeYears)
{
    std::set<UInt32> listed;
    for (const Day& d : kPublished)
        listed.insert(At(d.year, d.month, d.day));
    // Times are built by adding seconds to midnight. That works on switch days too, since clock
    // values are New York wall time and have no missing or repeated hour.
    auto expectOpenAt = [](UInt32 day, int h, int m, int s, bool open, const char* why) {
        const UInt32 t = day + UInt32(h * 3600 + m * 60 + s);
        EXPECT_EQ(bool(IsMarketOpenForTrading(t)), open) << Text(t) << " " << why;
    };
    // The two checks around 13:00 show that no early close has spilled over from a neighbouring
    // day. The regular close is inclusive: 16:00:00 still counts as open and 16:00:01 does not.
    auto expectRegularDay = [&](UInt32 day, const char* why) {
        expectOpenAt(day, 9, 29, 59, false, why);
        expectOpenAt(day, 9, 30, 0, true, why);
        expectOpenAt(day, 12, 59, 59, true, why);
        expectOpenAt(day, 13, 0, 0, true, why);
        expectOpenAt(day, 16, 0, 0, true, why);
        expectOpenAt(day, 16, 0, 1, false, why);
    };
    // Steps first and tests afterwards, so the starting day itself is not returned. Listed days
    // are passed over like weekends: after 3 July 2025 come the holiday on the 4th and a weekend,
    // so the result is Monday the 7th. The signed 64-bit sum lets the step be negative.
    auto weekdayNextTo = [&](UInt32 day, int step) {
        do
            day = UInt32(int64_t(day) + step * int64_t(kSecondsPerDay));
        while (IsWeekend(day) || listed.count(day));
        return day;
    };

    for (const Day& d : kPublished) {
        const UInt32 day = At(d.year, d.month, d.day);
        if (d.earlyClose) {
            expectOpenAt(day, 9, 29, 59, false, "early close");
            expectOpenAt(day, 9, 30, 0, true, "early close");
            expectOpenAt(day, 12, 59, 59, true, "early close");
            // Unlike the regular close, an early close is exclusive: 12:59:59 is open and 13:00:00
            // is already shut. The same rule keeps a holiday shut at 9:30:00, its stored close
            // time.
            expectOpenAt(day, 13, 0, 0, false, "early close");
            expectOpenAt(day, 16, 0, 0, false, "early close");
        } else {
            // The samples are 9:30, 12:30 and 15:30: the opening moment, where a holiday's close
            // time lies, and two later times at which an ordinary day would be open.
            for (int hour : {9, 12, 15})
                expectOpenAt(day, hour, 30, 0, false, "holiday");
        }
        expectRegularDay(weekdayNextTo(day, -1), "the trading day before");
        expectRegularDay(weekdayNextTo(day, +1), "the trading day after");
    }
    // Columbus and Veterans Day; the eve of Independence Day 2026, whose
    // holiday is on the Friday; New Year's Eve 2027, since a New Year's Day
    // on a Saturday is not moved.
    for (const UInt32 day : {At(2025, 10, 13), At(2025, 11, 11), At(2026, 7, 2), At(2027, 12, 31)})
        expectRegularDay(day, "an ordinary trading day");
    // Christmas 2027 is a Saturday: the Friday before is the holiday, with no
    // early close the day before that.
    expectRegularDay(At(2027, 12, 23), "the Thursday before the observed Christmas");
}

// The same New York opening hour falls on different UTC times either side of a switch. 9:30 is
// 14:30 UTC on Friday 7 March 2025 and 13:30 UTC on Monday 10 March, so an offset that failed to
// switch would be an hour out.
TEST_F(ShippedCalendar, OpenAndCloseAroundBothDaylightSavingSwitches)
{
    struct Case {
        int64_t utc;
        bool open;
        const char* what;
    };
    const Case cases[] = {
        {Utc(2025, 3, 7, 14, 29, 59), false, "Friday before the spring switch, 09:29:59 EST"},
        {Utc(2025, 3, 7, 14, 30, 0), true, "09:30 EST"},
        {Utc(2025, 3, 7, 21, 0, 0), true, "16:00 EST"},
        {Utc(2025, 3, 7, 21, 0, 1), false, "16:00:01 EST"},
        {Utc(2025, 3, 10, 13, 29, 59), false, "Monday after, 09:29:59 EDT"},
        {Utc(2025, 3, 10, 13, 30, 0), true, "09:30 EDT"},
        {Utc(2025, 3, 10, 20, 0, 0), true, "16:00 EDT"},
        {Utc(2025, 3, 10, 20, 0, 1), false, "16:00:01 EDT"},
        {Utc(2025, 10, 31, 13, 30, 0), true, "Friday before the autumn switch, 09:30 EDT"},
        {Utc(2025, 11, 3, 13, 30, 0), false, "Monday after, 08:30 EST"},
        {Utc(2025, 11, 3, 14, 30, 0), true, "09:30 EST"},
        {Utc(2025, 11, 3, 21, 0, 1), false, "16:00:01 EST"},
        {Utc(2026, 3, 9, 13, 30, 0), true, "2026 after the spring switch, 09:30 EDT"},
        {Utc(2026, 11, 2, 14, 29, 59), false, "2026 after the autumn switch, 09:29:59 EST"},
        {Utc(2027, 3, 15, 13, 30, 0), true, "2027 after the spring switch, 09:30 EDT"},
        {Utc(2027, 11, 8, 14, 29, 59), false, "2027 after the autumn switch, 09:29:59 EST"},
        {Utc(2025, 11, 28, 17, 59, 59), true, "day after Thanksgiving 2025, 12:59:59 EST"},
        {Utc(2025, 11, 28, 18, 0, 0), false, "13:00 EST"},
        {Utc(2025, 7, 3, 16, 59, 59), true, "3 July 2025, 12:59:59 EDT"},
        {Utc(2025, 7, 3, 17, 0, 0), false, "13:00 EDT"},
    };
    for (const Case& c : cases) {
        // Both sources of the offset must lead to the same answer, because the fixed rule takes
        // over when the zone database can't supply the zone.
        for (const bool fixedRule : {false, true}) {
            const int32_t offset = fixedRule ? USEasternOffsetFromUtc(c.utc) : ExchangeOffsetFromUtc(c.utc);
            // The offset is negative west of Greenwich, so adding it gives New York wall time, and
            // the epoch constant then turns that into a clock value. The sum is done in 64 bits
            // and narrowed at the end. 13:30 UTC with an offset of -14400 becomes 9:30.
            const UInt32 newYork = UInt32(c.utc + offset + kUnixEpochIn1904Seconds);
            EXPECT_EQ(bool(IsMarketOpenForTrading(newYork)), c.open)
                << c.what << (fixedRule ? " (fixed rule)" : " (zone database)");
        }
    }
}

TEST(NewYorkTime, FixedRuleSwitchesAtTwoInTheMorningLocalTime)
{
    struct Switch {
        int64_t start, end;  // the spring and autumn switches, UTC
    };
    // Two in the morning is 07:00 UTC in spring, when the clocks still show standard time, and
    // 06:00 UTC in autumn, when they still show daylight time. The dates are the second Sunday in
    // March and the first in November; 2036 adds a leap year.
    const Switch switches[] = {
        {Utc(2025, 3, 9, 7), Utc(2025, 11, 2, 6)}, {Utc(2026, 3, 8, 7), Utc(2026, 11, 1, 6)},
        {Utc(2027, 3, 14, 7), Utc(2027, 11, 7, 6)}, {Utc(2036, 3, 9, 7), Utc(2036, 11, 2, 6)},
    };
    for (const Switch& s : switches) {
        // The new offset starts with the switch second itself, so the second before it must still
        // have the old one.
        EXPECT_EQ(USEasternOffsetFromUtc(s.start - 1), -5 * 3600) << s.start;
        EXPECT_EQ(USEasternOffsetFromUtc(s.start), -4 * 3600) << s.start;
        EXPECT_EQ(USEasternOffsetFromUtc(s.end - 1), -4 * 3600) << s.end;
        EXPECT_EQ(USEasternOffsetFromUtc(s.end), -5 * 3600) << s.end;
    }
    // At this moment it is still 19:00 on 31 December 2024 in New York, so the UTC year and the
    // local year differ. The rule must give winter time on both sides of the year's end.
    EXPECT_EQ(USEasternOffsetFromUtc(Utc(2025, 1, 1)), -5 * 3600);  // New Year's midnight UTC
    EXPECT_EQ(USEasternOffsetFromUtc(Utc(2025, 12, 31, 23, 59, 59)), -5 * 3600);
}

TEST(NewYorkTime, FixedRuleAgreesWithTheZoneDatabaseSince2007)
{
    // The loop below dereferences the lookup's result without a check, so the zone must be known
    // before it starts.
    ASSERT_TRUE(toolbox::ZoneOffsetFromUtc(kExchangeTimeZone, 0).has_value()) << "this machine has no "
                                                                               << kExchangeTimeZone;
    int disagreements = 0;
    // The present switch dates apply from 2007, so earlier years would differ rightly. The odd 17
    // seconds in the step make the samples drift through the hour instead of hitting the same
    // minutes. The walk ends after five differences, so a broken rule doesn't flood the output.
    for (int64_t t = Utc(2007, 1, 1); t < Utc(2038, 1, 1) && disagreements < 5; t += 3 * 3600 + 17) {
        if (USEasternOffsetFromUtc(t) != *toolbox::ZoneOffsetFromUtc(kExchangeTimeZone, t)) {
            ++disagreements;
            ADD_FAILURE() << "the rule and the database differ at Unix time " << t;
        }
    }
}

TEST(NewYorkTime, AZoneDatabaseWithoutTheZoneFallsBackToTheRuleWithALogLine)
{
    const int64_t summer = Utc(2026, 7, 1, 12), winter = Utc(2026, 1, 15, 12);
    EXPECT_EQ(ExchangeOffsetFromUtc(summer), -4 * 3600);
    // The capture has to surround both fallback calls, so the log line is found whichever of them
    // writes it.
    testing::internal::CaptureStderr();
    // The second argument replaces the default zone name with one the database doesn't have, which
    // forces the fallback even on a machine with a full database.
    const int32_t fallbackSummer = ExchangeOffsetFromUtc(summer, "Nowhere/Vantrel_Test");
    const int32_t fallbackWinter = ExchangeOffsetFromUtc(winter, "Nowhere/Vantrel_Test");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fallbackSummer, -4 * 3600) << "never an offset of 0";
    EXPECT_EQ(fallbackWinter, -5 * 3600);
    EXPECT_NE(log.find("Nowhere/Vantrel_Test"), std::string::npos) << log;
    EXPECT_NE(log.find("fixed US Eastern rule"), std::string::npos) << log;
}

// The list in a new data folder, and the download that stays off until
// its location is set.
class CalendarInstall : public testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        ResetMarketClockState();
        char folder[kAppFolderPathSize];
        ASSERT_EQ(GetSpecialAppFolderPath(folder, kApplicationDataPathID, kAppFolderApplicationData), noErr);
        // The file name is appended directly, so the folder path must already end in a separator.
        path = std::string(folder) + kTradingVacationsFileName;
        fs::remove(path);
        // Setting no value removes the key, so the calendar counts as never downloaded and a
        // download is due as soon as a location is set.
        toolbox::SetAppValue(kLastVacationUpdateKey, std::nullopt);
        toolbox::SetAppValue(kTradingVacationsURLKey, std::nullopt);
    }
    void TearDown() override
    {
        // The file and both settings outlive the test object, so they are removed here as well; a
        // leftover location would let a later test download.
        fs::remove(path);
        toolbox::SetAppValue(kLastVacationUpdateKey, std::nullopt);
        toolbox::SetAppValue(kTradingVacationsURLKey, std::nullopt);
        ResetMarketClockState();
    }
    std::string path;
};

TEST_F(CalendarInstall, ANewDataFolderGetsTheShippedListAndKeepsItsOwn)
{
    ASSERT_EQ(InstallStarterTradingVacations(), noErr);
    EXPECT_EQ(ReadFile(path), ShippedList());
    // The install must leave no intermediate copy beside the finished list.
    EXPECT_FALSE(fs::exists(path + ".starter"));
    // The install writes just the file. This call brings it into the table, and with no location
    // set it has nothing to download from.
    UpdateVacationArray(0, false);
    EXPECT_EQ(g.vacationCount, SInt16(std::size(kPublished)));
    EXPECT_FALSE(IsMarketOpenForTrading(At(2026, 4, 3, 12)));  // Good Friday 2026

    // A list of the user's own (or a downloaded one) is never replaced.
    const std::string own = "7/4/2030\tHoliday\tIndependence Day\r";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // second install looks for a file.
    std::ofstream(path, std::ios::binary) << own;
    ASSERT_EQ(InstallStarterTradingVacations(), noErr);
    EXPECT_EQ(ReadFile(path), own);
}

// With no last download recorded the daily limit would allow one, so the empty location is the one
// thing holding it back.
TEST_F(CalendarInstall, NoLocationSetMeansNoDownload)
{
    EXPECT_EQ(TradingVacationsURL(), "");
    ASSERT_EQ(InstallStarterTradingVacations(), noErr);
    UpdateVacationArray(0, false);  // due: never downloaded
    EXPECT_FALSE(toolbox::CopyAppValue(kLastVacationUpdateKey).has_value()) << "nothing was downloaded";
    EXPECT_EQ(ReadFile(path), ShippedList());
    EXPECT_EQ(g.vacationCount, SInt16(std::size(kPublished)));
}

TEST_F(CalendarInstall, TheLocationSettingTurnsTheDownloadOnAndABadAnswerKeepsTheList)
{
    testsupport::FixtureHttpServer server;
    ASSERT_TRUE(server.isListening());
    // The status is 200, so the page can't be turned down by its status code; the text itself has
    // to be recognised as no list.
    server.on("/bad", testsupport::FixtureResponse::Text("<html>Moved</html>", 200, "text/html"));
    server.on("/good", testsupport::FixtureResponse::Text("1/3/2028\tHoliday\tNew Year's Day\r"));
    ASSERT_EQ(InstallStarterTradingVacations(), noErr);

    toolbox::SetAppValue(kTradingVacationsURLKey, toolbox::PlistValue(server.url("/bad")));
    EXPECT_EQ(TradingVacationsURL(), server.url("/bad"));
    UpdateVacationArray(0, false);
    // The count shows that the server was really asked, so the unchanged file is due to the answer
    // being rejected and not to a skipped download.
    EXPECT_EQ(server.requestCount("/bad"), 1);
    EXPECT_EQ(ReadFile(path), ShippedList());
    EXPECT_EQ(g.vacationCount, SInt16(std::size(kPublished)));

    toolbox::SetAppValue(kTradingVacationsURLKey, toolbox::PlistValue(server.url("/good")));
    // This second call downloads without the clock being moved, because a rejected answer doesn't
    // count as the day's download.
    UpdateVacationArray(0, false);
    EXPECT_EQ(server.requestCount("/good"), 1);
    // A good answer replaces the shipped list as a whole. Merging the two would leave more than
    // one record.
    EXPECT_EQ(g.vacationCount, 1);
    EXPECT_EQ(g.vacations[0].date, At(2028, 1, 3));
}

}  // namespace
