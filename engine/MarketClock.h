// The market clock: exchange time in `g.now`, whether the US stock market
// is open at a moment (regular hours, weekends, the trading-holiday table
// with its early closes), the next open and close, and the periodic tasks
// that the start-up installs on the main loop.
//
// Times are seconds since 1 January 1904 in New York time. Regular hours run
// from 09:30:00 to 16:00:00 inclusive, Monday to Friday.
#pragma once

#include "foundation/Globals.h"
#include "foundation/MacTypes.h"

#include <cstdint>
#include <functional>
#include <string>

enum : UInt32 {
    kSecondsPerDay = 86400,
    kMarketOpenTimeOfDay = 34200,   // 09:30:00
    kMarketCloseTimeOfDay = 57600,  // 16:00:00
    kMarketCloseStep = 1200,        // NextMarketClose answers on 20-minute boundaries
};

// The computer's clock: local wall time in seconds since 1904. The real one
// by default; tests set a fake source, and an empty function restores the
// real clock.
using ClockSourceProc = std::function<UInt32()>;
void SetClockSource(ClockSourceProc source);
UInt32 GetLocalClockSeconds();

// The exchange's zone.
inline constexpr char kExchangeTimeZone[] = "America/New_York";
// The fixed US Eastern rule: UTC-5, and UTC-4 from the second Sunday of
// March 02:00 standard time to the first Sunday of November 02:00 daylight
// time. Seconds east of UTC at the Unix time.
int32_t USEasternOffsetFromUtc(int64_t unixSeconds);
// The exchange's offset from UTC at the Unix time, from the time-zone
// database's `zone`; when the database has no such zone, from the fixed
// US Eastern rule, with a log line.
int32_t ExchangeOffsetFromUtc(int64_t unixSeconds, const std::string& zone = kExchangeTimeZone);

Boolean IsMarketOpenForTrading(UInt32 t);
// t when the market is open at t, else the next moment it opens.
UInt32 NextMarketOpen(UInt32 t);
// The last 20-minute boundary from t (from the next open when closed at t)
// at which the market is still open: 16:00:00 on a regular day. When no
// such boundary is left before an early close, t itself.
UInt32 NextMarketClose(UInt32 t);

// Timer procedures (intervals 0.9, 60, 900 and 3600 seconds).
void ClockTask(EventLoopTimerRef timer, void* userData);
// Posts the 'Plug' broadcast 'Enbl' when the market has been open for ten
// minutes and stays open for ten more (and over 100 ticks came in), 'Dsbl'
// when that ends.
void MinuteTask(EventLoopTimerRef timer, void* userData);
void FifteenMinuteTask(EventLoopTimerRef timer, void* userData);
// Saves the tick rings after an open hour and, every ninth run after the
// close, refreshes the option chains of index-type tickers.
void HourTask(EventLoopTimerRef timer, void* userData);

// Starts an option-chain download for every ticker of tick type 3.
void CreateOptionsTables();

// The option-chain download of one symbol for an expiration month (1-12).
// The acquisition code sets it when it starts; until then
// CreateOptionsTables finds its symbols and starts nothing.
using AquireOptionsQuotesProc = void (*)(const char* symbol, short month);
void SetAquireOptionsQuotesHook(AquireOptionsQuotesProc proc);

// The metrics refresh of the tick-stream window, run by ClockTask after the
// clock is set; set by that window's code.
using ClockMetricsRefreshProc = void (*)();
void SetClockMetricsRefreshHook(ClockMetricsRefreshProc proc);

// Forgets the remembered open day; the holiday table's loader calls it, so
// a day remembered before a reload is looked up again.
void ForgetRememberedOpenDay();
// Back to the state at start: no open day remembered, closed for modules,
// no hour-task run yet.
void ResetMarketClockState();
