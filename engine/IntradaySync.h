// Gap filling of index tick logs: before an intraday history feed replays
// the log of a tick-type-3 ticker, the last ten days of it are probed for
// hours without ticks, each such day's intraday history page is fetched and
// its trades are merged into the log in time order.
//
// The intraday history pages' server is the setting
// "QuoteServer_IntradayHistory" and the daily history CSV's
// "QuoteServer_YahooHistory" (or VANTREL_QUOTE_HOST for both).
#pragma once

#include "engine/TickRecords.h"
#include "foundation/PtrBlocks.h"

#include <string>
#include <vector>

// Fills the gaps of the ticker's log between startTime and endTime (at
// most the last ten days). A failed download leaves the log as it was; the
// merged log replaces the old one whole.
void SyncHistoricalIntradayData(UInt32 startTime, UInt32 endTime, TickerRec* ticker);

// The daily bars of [from, to] as a PtrBlocks block of GenericTickRec,
// oldest first; an empty block when the download failed. The caller frees it.
Ptr GetHistoricalQuotes(const char* symbol, UInt32 from, UInt32 to);

// n below 10 as "0n", otherwise n mod 100; returns text (room for 3).
char* ZeroPad(UInt32 n, char* text);

// The intraday history page's URL for symbol and the day of `day`.
std::string IntradayHistoryURL(const char* symbol, UInt32 day);

// The probe times of the sync (exposed for tests): up to three a trading
// day, 20 minutes after the open, 12:00 and 15:45 (not on early closes),
// and 30 minutes ago while the market is open.
std::vector<UInt32> IntradaySyncProbeTimes(UInt32 from, UInt32 limit);
