// The trading-holiday table: the text file "TradingVacations" in the
// "Application Data" folder, read into `g.vacations` at every start. The
// resources' starter folder "Application Data" carries the exchange's
// published list, copied into the data folder when it has none; when the
// setting "TradingVacationsURL" names a location, the list is downloaded
// from there at most once a day.
//
// One day a line: M/D/YYYY, a tab, a kind, a tab, the name, CR (an LF after
// the CR, or an LF alone, ends a line too). A kind that begins with "Half"
// is an early close at 13:00, when the exchange closes on those days; any
// other kind closes the whole day.
#pragma once

#include "foundation/Globals.h"
#include "foundation/MacTypes.h"

#include <cstddef>
#include <string>

enum : UInt32 {
    kHalfDayCloseTime = 46800,  // 13:00
    kHolidayCloseTime = 34200,  // 09:30, the opening time: no trading at all
};
enum {
    kMaxTradingVacations = 128,
    kTradingVacationsReadLimit = 32767,  // bytes of the file that are read
    kTradingVacationsTimeoutSecs = 5,
};
inline constexpr char kTradingVacationsFileName[] = "TradingVacations";
inline constexpr char kLastVacationUpdateKey[] = "LastVacationUpdateSecs";
inline constexpr char kTradingVacationsURLKey[] = "TradingVacationsURL";
// The shipped list, relative to the resources folder.
inline constexpr char kStarterTradingVacations[] = "Application Data/TradingVacations";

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

// Downloads the file when a location is set, fileOnly is false or the file
// is missing, and the last successful download is more than a day ago by
// the computer's clock; then reads the file into `g.vacations` and
// `g.vacationCount`. Without a
// file the table stays as it was. A download replaces the file only when it
// reads cleanly (a page of anything else leaves the old file and the day's
// gate open).
void UpdateVacationArray(UInt32 keepFrom, Boolean fileOnly);

// The holiday list's location: the one set here, else the application
// setting "TradingVacationsURL". Empty (the default) means no download.
std::string TradingVacationsURL();
// An empty text goes back to the application setting.
void SetTradingVacationsURL(const std::string& url);

// Copies the shipped list into the "Application Data" folder when that has
// no "TradingVacations" yet. noErr when the file is there afterwards.
OSErr InstallStarterTradingVacations();
