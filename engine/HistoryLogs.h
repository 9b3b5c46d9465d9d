// The daily history log "%s_Hist.log" and the option history log
// "%s_Option_Hist.log" beside each symbol's tick log, and the option quote
// record that option tables are made of.
//
// Daily line: day (16:00 of it), open, high, low, close, close - open,
// volume, as "%lu\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%lu\n", oldest first.
// Option line: time, underlying, option symbol, 'C' or 'P', strike (two
// decimals), underlying price, expiration, price, bid, ask, change,
// volume, open interest, as
// "%lu\t%s\t%s\t%c\t%.2f\t%.3f\t%lu\t%.3f\t%.3f\t%.3f\t%.3f\t%lu\t%lu\n";
// whole tables one after the other in the order they were fetched.
// Numbers are written and read the same whatever the locale.
#pragma once

#include "engine/TickRecords.h"
#include "foundation/PtrBlocks.h"

#include <cstddef>
#include <cstdio>

#pragma pack(push, 2)

// One option quote: the element of option tables (call and put of one
// strike side by side, call first, strikes ascending) and the parameter of
// 'DOpQ' module events.
struct GenericOptionTickRec {
    char symbol[12];        // the underlying, NUL-terminated
    UInt32 time;            // quote time, seconds since 1904
    float underlyingPrice;
    UInt32 expiration;      // 16:00 of the expiration day
    float strike;
    char callPut;           // 'C' or 'P'
    char optionSymbol[13];  // NUL-terminated
    UInt32 openInterest;
    UInt32 volume;
    float price;
    float bid;
    float ask;
    float change;
};
static_assert(sizeof(GenericOptionTickRec) == 66);
static_assert(offsetof(GenericOptionTickRec, time) == 12);
static_assert(offsetof(GenericOptionTickRec, underlyingPrice) == 16);
static_assert(offsetof(GenericOptionTickRec, expiration) == 20);
static_assert(offsetof(GenericOptionTickRec, strike) == 24);
static_assert(offsetof(GenericOptionTickRec, callPut) == 28);
static_assert(offsetof(GenericOptionTickRec, optionSymbol) == 29);
static_assert(offsetof(GenericOptionTickRec, openInterest) == 42);
static_assert(offsetof(GenericOptionTickRec, volume) == 46);
static_assert(offsetof(GenericOptionTickRec, price) == 50);
static_assert(offsetof(GenericOptionTickRec, bid) == 54);
static_assert(offsetof(GenericOptionTickRec, ask) == 58);
static_assert(offsetof(GenericOptionTickRec, change) == 62);

#pragma pack(pop)

enum : size_t { kOptionTickRecSize = sizeof(GenericOptionTickRec) };

enum : OSErr {
    kOptionLineErr = -39,  // an option line that cannot be read whole (end of file included)
};

// ReadWord's answer for a word that does not fit its field (the rest of
// the word and the character after it are consumed).
enum { kReadWordTooLong = -2 };

// The file names, for symbol; false when the symbol is too long.
bool DailyHistoryLogName(const char* symbol, char* name, size_t size);
bool OptionHistoryLogName(const char* symbol, char* name, size_t size);

// One line, LF included, into line (at least kTickLogLineSize bytes);
// returns its length.
size_t FormatDailyLogLine(const GenericTickRec* tick, char* line);
size_t FormatOptionLogLine(const GenericOptionTickRec* option, char* line);

// One daily line at the file's position. Always 0.
OSErr WriteHistoricalTickerToFile(FILE* file, GenericTickRec* tick);
// Reads one daily line into time, dayOpen, dayHigh, dayLow, price,
// dayChange and volume, and the bar fields from the day's open, high and
// low; the others stay as they were. 0 when read, 1 at end of file.
Boolean GetEndOfDayTickFromFile(FILE* file, GenericTickRec* tick);

// One option line at the file's position. Always 0.
OSErr WriteOptionTickerToFile(FILE* file, GenericOptionTickRec* option);
// Reads one option line; 0, or kOptionLineErr when it cannot be read whole.
OSErr GetOptionTickerFromFile(FILE* file, GenericOptionTickRec* option);
// The same, for the end-of-day feeds and ReadLastTickOfFile, which hold
// the record in a tick's room.
OSErr GetEndOfDayOptionTickFromFile(FILE* file, GenericOptionTickRec* option);
OSErr GetEndOfDayOptionTickInTickRoom(FILE* file, GenericTickRec* optionTickRoom);

// Reads the characters a symbol may hold (printable ASCII but blanks and
// commas) into word (at most wordSize - 1 of them,
// NUL-terminated) and returns the first other character, consumed (EOF at
// the end); kReadWordTooLong when the word does not fit.
int ReadWord(FILE* file, char* word, size_t wordSize = kSymbolFieldSize);

// From the file's position: skips lines up to the first one of that
// expiration and appends it and every following line of the same quote
// time to *table (a PtrBlocks block, NULL for none), marked C, P, C, P...
// in turn; the file is left at the first line of the next table. 0 when a
// table was read (also when the file ends right after it); the reading
// error (kOptionLineErr at end of file) when no line of that expiration
// remains, with nothing appended.
OSErr ReadOptionsTableFromFile(FILE* file, Ptr* table, UInt32 expiration);
// The file's last option line; kTickLogTooShortErr (-135) for 100 bytes or
// fewer.
OSErr ReadLastOptionsQuoteFromFile(FILE* file, GenericOptionTickRec* option);

// The records of an option table block.
inline size_t OptionTableCount(Ptr table)
{
    return GetPtrSize(table) / kOptionTickRecSize;
}
inline GenericOptionTickRec* OptionTableRecords(Ptr table)
{
    return reinterpret_cast<GenericOptionTickRec*>(table);
}
