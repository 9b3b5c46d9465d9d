// Readers of history downloads: one line of the daily price history CSV,
// a page of one day's minute-by-minute trades, and a one-day values page.
#pragma once

#include "engine/TickRecords.h"
#include "foundation/PtrBlocks.h"

enum : OSErr {
    kHistoryLineErr = -385,  // a daily line without all its fields
};
enum : short {
    kFoolSymbolMissing = 567,
    kFoolLabelMissing = 202,
    kFoolValueMissing = 212,
};

// "D-Mon-YY,open,high,low,close,volume[,...]" into tick: time = 16:00 of
// that day (YY below 50 is 20YY, else 19YY), dayOpen, dayHigh, dayLow,
// price = the close, volume, dayChange = close - open; the other fields
// stay as they were. 0, or kHistoryLineErr.
OSErr ParseYahooHistoricalQuote(const char* line, GenericTickRec* tick);

// A day's intraday history page ("#entries:" N, "center" M D YY, then rows
// newest first of six "<td " cells: h:m:s, high, low, last, volume, -) as a
// new PtrBlocks block of GenericTickRec, oldest first; rows after 16:00 are
// left out, volumes become running totals and the trades before the first
// one at 09:30 or later are dropped. day (or NULL) gives the day values.
// Rows beyond the count are ignored. NULL for a page without "#entries:",
// a count that is not a positive 32-bit number, or no usable row.
Ptr ParseHistoricalIntradayData(const char* page, const GenericTickRec* day);

// One day's closing, open, high, low and volume, for the tick's symbol.
short ParseFoolHistoricalQuote(const char* page, GenericTickRec* tick);

// The number of GenericTickRec in a block.
inline size_t TickBlockCount(Ptr block)
{
    return GetPtrSize(block) / sizeof(GenericTickRec);
}
inline GenericTickRec* TickBlockRecords(Ptr block)
{
    return reinterpret_cast<GenericTickRec*>(block);
}
