// Option chains from the quote service's option page of one underlying and
// one expiration month, and the readers of its two page formats.
//
// The option pages' server is the setting "QuoteServer_YahooOptions" (or
// VANTREL_QUOTE_HOST); the path and query are fixed: "/q/os?s=<symbol>&m=
// <year>-<two-digit month>", the symbol percent-encoded.
#pragma once

#include "engine/HistoryLogs.h"

#include <string>

enum : OSErr {
    kYahooOptionPageErr = 246,  // a header marker missing or a row cut short
    kFRTOptionPageErr = 247,
    kNearTheMoneyFetchErr = 194,
    kPutsAndCallsFetchErr = 592,
};
enum { kOptionsTableCapacity = 512 };

// The option page's URL for symbol, year and month; empty when the symbol
// cannot be sent.
std::string OptionPageURL(const char* symbol, int year, int month);
// The year of an expiration month (1-12) asked at `now`: the next
// expiration's year, or the one after for a month before its month.
int OptionExpirationYear(UInt32 now, int month);

// A new PtrBlocks block of count x 66 bytes holding the chain (calls and
// puts in pairs by ascending strike), owned by the caller; NULL when the
// page cannot be fetched in two tries. month 1-12, or 0 for the month of
// the next options expiration.
Ptr GetOptionsTable(const char* symbol, short month);

// The whole table of a page: at most capacity records into table.
OSErr ParseYahooDelayedOptionQuoteTable(const char* page, const char* symbol, GenericOptionTickRec* table,
                                        short capacity, short* count);
// The option of the index-th row (from 0) into record, whose callPut the
// caller sets; 0 or kYahooOptionPageErr.
OSErr ParseYahooDelayedOptionQuotePart(const char* page, GenericOptionTickRec* record, short index);
// The same for the other page format; 0 or kFRTOptionPageErr.
OSErr ParseFRTDelayedOptionTableQuotePart(const char* page, GenericOptionTickRec* record, short index);

// The call of the lowest strike at or above the underlying's price and the
// put of the highest strike at or below it (met before that call), of the
// next expiration's chain; a kind never found leaves its record untouched.
OSErr GetNearTheMoneyOptionsQuotes(const char* symbol, float* underlyingPrice, GenericOptionTickRec* call,
                                   GenericOptionTickRec* put);
// Fetches the month's table and discards it; fills nothing.
OSErr GetPutsAndCallsNearTheMoneyOptionsQuotes(const char* symbol, float price, GenericOptionTickRec* calls,
                                               GenericOptionTickRec* puts, short month);
