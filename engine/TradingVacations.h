// The trading-holiday table: the text file "TradingVacations" in the
// "Application Data" folder, downloaded from the maker's web space at most
// once a day and read into `g.vacations` at every start.
//
// One day a line: M/D/YYYY, a tab, a kind, a tab, the name, CR (an LF after
// the CR, or an LF alone, ends a line too). A kind that begins with "Half"
// is an early close at 12:30; any other kind closes the whole day.
#pragma once

#include "foundation/Globals.h"
#include "foundation/MacTypes.h"

#include <cstddef>
#include <string>

enum : UInt32 {
    kHalfDayCloseTime = 45000,  // 12:30
    kHolidayCloseTime = 34200,  // 09:30, the opening time: no trading at all
};
enum {
    kMaxTradingVacations = 128,
    kTradingVacationsReadLimit = 32767,  // bytes of the file that are read
    kTradingVacationsTimeoutSecs = 5,
};
inline constexpr char kTradingVacationsFileName[] = "TradingVacations";
inline constexpr char kLastVacationUpdateKey[] = "LastVacationUpdateSecs";

struct TradingVacationsParse {
    SInt16 count;       // records stored in the table
    SInt16 badLines;    // lines skipped because they could not be read
    SInt16 dropped;     // good lines beyond the table's room
};

// Reads `length` bytes of holiday text into `table` (room for
// kMaxTradingVacations records), in file order. Lines dated before keepFrom
// are not kept (0 keeps all); a line that cannot be read is skipped and the
// rest still count. With `cutShort` the text was cut at the read limit, so
// an unterminated last line may be partial and is not counted.
TradingVacationsParse ParseTradingVacations(const char* text, size_t length, UInt32 keepFrom,
                                            TradingVacationRec* table, bool cutShort = false);

// Downloads the file when fileOnly is false or the file is missing, and the
// last successful download is more than a day ago by the computer's clock;
// then reads the file into `g.vacations` and `g.vacationCount`. Without a
// file the table stays as it was. A download replaces the file only when it
// reads cleanly (a page of anything else leaves the old file and the day's
// gate open).
void UpdateVacationArray(UInt32 keepFrom, Boolean fileOnly);

// The holiday list's location: the bundle's string ('STR#' 129, 5) unless
// another one was set; an empty text goes back to the bundle's.
std::string TradingVacationsURL();
void SetTradingVacationsURL(const std::string& url);
