// The two downloads behind the history logs: the option chain of one
// expiration month, appended to "%s_Option_Hist.log" whenever a newer chain
// is seen, and the daily price history, which replaces "%s_Hist.log". Both
// run on a cooperative thread (reporting in the status window) or directly.
//
// The daily history's server is the setting "QuoteServer_YahooHistory" (or
// VANTREL_QUOTE_HOST); the option pages' is "QuoteServer_YahooOptions".
#pragma once

#include "engine/HistoryLogs.h"

#include <string>
#include <vector>

struct AquireOptionsQuotesRec {
    char symbol[32];
    char url[512];    // the URL fetched, written here
    SInt32 month;     // 1-12, the expiration month wanted
    Boolean onThread;
    Ptr table;        // direct calls: an empty block, replaced by the chain
};

struct AquireHistoricalQuotesRec {
    char symbol[32];
    UInt32 from;      // seconds since 1904
    UInt32 to;
    Boolean onThread;
};

// Starts AquireOptionsQuotes on a cooperative thread with a new parameter;
// the start's result.
OSErr AquireOptionsQuotesOnThread(const char* symbol, long month);
// The option download: thread entry, or called directly with onThread 0.
// A chain of 5 records or fewer counts as a failed fetch (g.errorCount + 1).
void AquireOptionsQuotes(AquireOptionsQuotesRec* param);
// The daily history download; "%s_Hist.log" is replaced only by an answer
// with at least one day in it. LastHistoryFetchFailure says why when none
// came.
void AquireHistoricalQuotes(AquireHistoricalQuotesRec* param);

// The daily history CSV's URL for symbol from `from` to `to` (calendar
// dates); empty when the symbol cannot be sent.
std::string DailyHistoryURL(const char* symbol, UInt32 from, UInt32 to);

// A page in text mode in two tries (the second with its own time-out and
// progress window choice); empty when both failed.
std::vector<char> FetchWithRetry(const std::string& url, UInt32 firstTimeout, Boolean firstProgress,
                                 UInt32 secondTimeout, Boolean secondProgress);

// Why the last FetchWithRetry came back empty ("HTTP 404 from
// http://host:port"), or the last daily history download brought no day;
// empty after one that succeeded.
const std::string& LastHistoryFetchFailure();

// The file downloader's event procedure: yields to the other cooperative
// threads. Always 0.
OSStatus MyURLSystemEventCallback(void* userContext, UInt32 event, void* info);

// Writes text to a new file in the logs folder and renames it over
// fileName there, so a reader sees the old file or the new one, never half
// of either. The temporary file is created exclusively beside the log.
OSErr ReplaceLogFile(const char* fileName, const std::string& text);
// Appends text to the open log (named fileName in the logs folder) whole
// or not at all, and flushes it.
OSErr AppendWholeToLog(FILE* file, const char* fileName, const std::string& text);
