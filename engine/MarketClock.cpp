// The market clock and the periodic timer tasks of the engine.
#include "engine/TickStats.h"
#include "engine/MarketClock.h"

#include "engine/Modules.h"
#include "engine/TickIntake.h"
#include "engine/Tickers.h"
#include "engine/TickRecords.h"
#include "foundation/DateTexts.h"
#include "foundation/Strings.h"
#include "toolbox/TimeZones.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

// Seconds from 1 January 1904 to 1 January 1970.
constexpr int64_t kUnixEpochIn1904Seconds = 2082844800;

ClockSourceProc sClockSource;
AquireOptionsQuotesProc sAquireOptionsQuotes = nullptr;
ClockMetricsRefreshProc sMetricsRefresh = nullptr;

// The midnight of the last day found open. Read and written from the main
// loop and from cooperative threads between yields, so no lock.
bool sHaveOpenDay = false;
UInt32 sOpenDay = 0;

bool sOpenForModules = false;  // at the last minute task
UInt32 sHourTaskRuns = 0;

UInt32 RealLocalClockSeconds()
{
    // The zone's offset is looked up once a minute: the lookup reads the
    // zone file, and the quote parser asks for the clock on every answer.
    static int64_t sOffsetMinute = INT64_MIN;
    static int32_t sOffset = 0;
    const int64_t unixNow = toolbox::CurrentUnixTime();
    if (unixNow / 60 != sOffsetMinute) {
        sOffsetMinute = unixNow / 60;
        sOffset = toolbox::LocalOffsetFromUtc(unixNow);
    }
    return UInt32(unixNow + sOffset + kUnixEpochIn1904Seconds);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = unsigned(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The civil year of a day count since 1970-01-01.
int64_t YearOfDays(int64_t days)
{
    int64_t year = 1970 + FloorDiv(days, 366);
    while (DaysFromCivil(year + 1, 1, 1) <= days)
        ++year;
    return year;
}

// The day count of the nth Sunday (1-based) of a month.
int64_t NthSunday(int64_t year, unsigned month, int n)
{
    const int64_t first = DaysFromCivil(year, month, 1);
    const int64_t weekday = ((first % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday; 0 is Sunday
    return first + (7 - weekday) % 7 + 7 * (n - 1);
}

bool IsWeekend(UInt32 t)
{
    DateTimeRec date;
    SecondsToDate(t, &date);
    return date.dayOfWeek == 1 || date.dayOfWeek == 7;  // Sunday, Saturday
}

}  // namespace

void SetClockSource(ClockSourceProc source)
{
    sClockSource = std::move(source);
}

UInt32 GetLocalClockSeconds()
{
    return sClockSource ? sClockSource() : RealLocalClockSeconds();
}

void SetAquireOptionsQuotesHook(AquireOptionsQuotesProc proc)
{
    sAquireOptionsQuotes = proc;
}

void SetClockMetricsRefreshHook(ClockMetricsRefreshProc proc)
{
    sMetricsRefresh = proc;
}

void ForgetRememberedOpenDay()
{
    sHaveOpenDay = false;
    sOpenDay = 0;
}

void ResetMarketClockState()
{
    ForgetRememberedOpenDay();
    sOpenForModules = false;
    sHourTaskRuns = 0;
}

int32_t USEasternOffsetFromUtc(int64_t unixSeconds)
{
    constexpr int32_t kStandard = -5 * 3600, kDaylight = -4 * 3600;
    const int64_t year = YearOfDays(FloorDiv(unixSeconds, 86400));
    // 02:00 EST is 07:00 UTC; 02:00 EDT is 06:00 UTC.
    const int64_t start = NthSunday(year, 3, 2) * 86400 + 7 * 3600;
    const int64_t end = NthSunday(year, 11, 1) * 86400 + 6 * 3600;
    return unixSeconds >= start && unixSeconds < end ? kDaylight : kStandard;
}

int32_t ExchangeOffsetFromUtc(int64_t unixSeconds, const std::string& zone)
{
    if (const std::optional<int32_t> offset = toolbox::ZoneOffsetFromUtc(zone, unixSeconds))
        return *offset;
    std::fprintf(stderr,
                 "Vantrel: the time-zone database has no %s; New York time follows the fixed US Eastern rule\n",
                 zone.c_str());
    return USEasternOffsetFromUtc(unixSeconds);
}

Boolean IsMarketOpenForTrading(UInt32 t)
{
    const UInt32 tod = t % kSecondsPerDay;
    if (tod < kMarketOpenTimeOfDay || tod > kMarketCloseTimeOfDay)
        return false;
    const UInt32 day = t - tod;
    if (sHaveOpenDay && day == sOpenDay)
        return true;
    if (IsWeekend(t))
        return false;

    // The table is in file order, which is meant to be by date; looking at
    // every record keeps a stray unsorted line from hiding a holiday.
    const int count = g.vacationCount < 0 ? 0 : (g.vacationCount > 128 ? 128 : g.vacationCount);
    bool laterRecord = false;
    for (int i = 0; i < count; ++i) {
        const TradingVacationRec& rec = g.vacations[i];
        if (rec.date == day)
            return rec.closeTime > tod;  // a listed day is never remembered: its close applies at every call
        if (rec.date > day)
            laterRecord = true;
    }
    // With nothing listed from this day on, the table may be stale: do not
    // remember the day.
    if (laterRecord) {
        sOpenDay = day;
        sHaveOpenDay = true;
    }
    return true;
}

UInt32 NextMarketOpen(UInt32 t)
{
    if (IsMarketOpenForTrading(t))
        return t;
    const UInt32 tod = t % kSecondsPerDay;
    UInt32 candidate = t - tod + kMarketOpenTimeOfDay;
    if (tod >= kMarketOpenTimeOfDay)
        candidate += kSecondsPerDay;
    // Weekends and at most 128 listed days lie between any moment and an
    // open one; the bound only guards against a clock wrapped round 2040.
    for (int days = 0; days < 1000 && !IsMarketOpenForTrading(candidate); ++days)
        candidate += kSecondsPerDay;
    return candidate;
}

UInt32 NextMarketClose(UInt32 t)
{
    if (!IsMarketOpenForTrading(t))
        t = NextMarketOpen(t);
    // The moment itself is open; a boundary past an early close is not, so
    // it only counts when the market is still open there.
    UInt32 last = t;
    UInt32 boundary = (t + kMarketCloseStep - 1) / kMarketCloseStep * kMarketCloseStep;
    while (IsMarketOpenForTrading(boundary)) {
        last = boundary;
        boundary += kMarketCloseStep;
    }
    return last;
}

void ClockTask(EventLoopTimerRef, void*)
{
    g.now = UInt32(GetLocalClockSeconds() - UInt32(g.exchangeTimeOffset));
    if (sMetricsRefresh)
        sMetricsRefresh();
}

void FifteenMinuteTask(EventLoopTimerRef, void*)
{
    PerformanceInit(0, 'Mani');
    PerformanceInit(1, 'AddT');
    PerformanceInit(2, 'RunM');
    // Every ticker's unsaved ticks go to its log now too: a crash loses at
    // most these fifteen minutes, not up to an hour of the day's ticks.
    SaveEveryTicker();
}

void MinuteTask(EventLoopTimerRef, void*)
{
    // Modules trade only once the market has been open for ten minutes and
    // while it stays open for ten more.
    const bool openForModules = IsMarketOpenForTrading(g.now - 600) && IsMarketOpenForTrading(g.now + 600);
    g.marketOpen = IsMarketOpenForTrading(g.now);
    if (openForModules && g.ticksProcessed > 100 && !sOpenForModules)
        PostPlugInEvent(kEnableModulesEventKind, 0);
    else if (!openForModules && sOpenForModules)
        PostPlugInEvent(kDisableModulesEventKind, 0);
    // Remembered also when too few ticks held 'Enbl' back, so it does not
    // come late in the day while 'Dsbl' still comes at the close.
    sOpenForModules = openForModules;
    for (TickerLLRec* node = g.tickerList; node; node = node->next)
        if (node->ticker)
            UpdateStockStats(node->ticker);
}

void HourTask(EventLoopTimerRef, void*)
{
    // While the market is open the rings are written out every hour, so a
    // crash loses at most an hour of ticks.
    if (IsMarketOpenForTrading(g.now - 3600)) {
        for (TickerLLRec* node = g.tickerList; node; node = node->next)
            if (node->ticker)
                SaveSome(node->ticker);
    }
    // The first run, at start-up, counts as 1; every ninth run after the
    // close refreshes the option chains.
    ++sHourTaskRuns;
    if (sHourTaskRuns % 9 == 0 && g.now % kSecondsPerDay >= kMarketCloseTimeOfDay)
        CreateOptionsTables();
}

void CreateOptionsTables()
{
    DateTimeRec expiration;
    SecondsToDate(GetNextOptionsExpirationDate(g.now), &expiration);
    for (const TickerLLRec* node = g.tickerList; node; node = node->next) {
        const TickerRec* ticker = node->ticker;
        if (ticker && ticker->tickType == 3 && sAquireOptionsQuotes)
            sAquireOptionsQuotes(ticker->symbol, expiration.month);
    }
}
