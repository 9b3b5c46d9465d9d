// Tick logs: "%s.log" per intraday symbol in the logs folder, one text line
// per tick in the order the ticks were stored:
//   time  price  volume  bid  ask  numberOfTrades  lastTradeSize
//   aveTradeSize  dayChange  dayHigh  dayLow
// separated by one TAB, "%lu" for whole numbers and "%.3f" for prices,
// ended by LF. Numbers are written and read the same whatever the locale.
// Readers take CR, LF or CRLF as line ends and lines of up to 511
// characters; a short line leaves its missing fields 0. A longer line ends
// the read (a damaged log, or a device file that never ends a line); a
// line with a number out of its type's range is unreadable and passed over.
//
// Also the file opening that every log of the engine goes through.
#pragma once

#include "engine/TickRecords.h"

#include <cstdio>
#include <string>

// Folder identifiers of OpenAndRewindFile.
enum : short {
    kTickLogFolderID = 2010,        // "Vantrel X Logs": tick, history and option logs
    kApplicationDataFolderID = 2013, // "Application Data"
};

enum : OSErr {
    kTickLogAccessDeniedErr = -5000,  // ImportData: the log could neither be opened nor created
    kTickLogEndOfFileErr = -396,      // GetTickFromFileWithTime ran out of lines
    kTickLogLineTooLongErr = -397,    // GetTickFromFileWithTime met a line over 511 characters
    kTickLogTooShortErr = -135,       // ReadLastTickOfFile: 100 bytes or fewer
    kTickLogNotOpenErr = -38,         // SaveSome: the ticker has no open log
    kNoTickerErr = -345,              // SaveSome: no ticker
    kTickLogLongLineErr = -5001,      // ReadLastTickOfFile: a last line longer than any log line
};

enum { kTickLogLineSize = 512 };

enum class LogLineRead { Line, End, TooLong };
// The next line of a log that holds anything, without its line end, into
// line (kTickLogLineSize bytes). A line over 511 characters is TooLong and
// ends the read.
LogLineRead ReadLogLineChecked(FILE* file, char* line);
// The same; false at end of file and at an overlong line.
bool ReadLogLine(FILE* file, char* line);

// The folder's path with a trailing "/". Tests and benchmarks may point a
// folder elsewhere; an empty path restores the data folder.
OSStatus GetEngineFolderPath(short folderID, std::string* path);
void SetEngineFolderPathOverride(short folderID, const std::string& path);
// The path of the symbol's tick log; bdNamErr when "%s.log" is not one safe
// file name.
OSStatus GetTickLogPath(const char* symbol, std::string* path);

// One tick as its log line, LF included, into line (at least
// kTickLogLineSize bytes); returns the line's length.
size_t FormatTickLogLine(const GenericTickRec* tick, char* line);

// Writes one line at the file's position. Always 0.
OSErr WriteTickerToFile(FILE* file, GenericTickRec* tick);
// Reads the next readable line into the 11 fields (the others stay as they
// were); 0 when a line was read, 1 at end of file or an overlong line.
Boolean GetTickFromFile(FILE* file, GenericTickRec* tick);
// Reads lines up to the first tick at or after untilTime; its bar fields
// hold the low, high and open of every price read, its own included.
// 0, kTickLogEndOfFileErr, or kTickLogLineTooLongErr.
OSErr GetTickFromFileWithTime(FILE* file, GenericTickRec* tick, UInt32 untilTime);
// Positions the file at the line of time, or near where it would be, by
// bisection between the byte offsets low and high; beeps when 202 probes
// do not decide (lines out of time order).
void SetLocationInTickFile(FILE* file, UInt32 time, long low, long high);
// Reads the file's last line; with optionRecord as an option history line.
// kTickLogTooShortErr for 100 bytes or fewer, kTickLogLongLineErr when
// that line is longer than kTickLogLineSize - 1 characters.
OSErr ReadLastTickOfFile(FILE* file, GenericTickRec* tick, Boolean optionRecord);

// Takes a hold on the ticker's log for good (as log, shared with the
// symbol's other tickers) and
// fills the ring from its last 4096 bytes. kTickLogAccessDeniedErr (with an
// alert, once a run) when it can neither be opened nor created; bdNamErr for
// a symbol that cannot name a file. The ticker then works without a log.
OSErr ImportData(TickerRec* ticker);

// Opens (creating when needed) relativePath under the folder, after closing
// *file when it is open; erase deletes the file first. Directories in
// relativePath ("dir/name") are created. 0, -1 when it cannot be opened or
// is no regular file (a FIFO, a device), bdNamErr for a part that is not
// one safe file name.
OSErr OpenAndRewindFile(FILE** file, short folderID, const char* relativePath, Boolean erase);
OSErr OpenAndRewindLogFile(FILE** file, const char* symbol);
// Logs are opened for update and created only when they do not exist; an
// existing log that cannot be opened is an error and keeps its bytes. They
// open only as regular files, never through a link. Tests inject open
// failures here (NULL: the toolbox's OpenRegularFile).
using TickLogOpener = FILE* (*)(const char* path, const char* mode);
void SetTickLogOpenerForTesting(TickLogOpener opener);
FILE* OpenTickLogForUpdate(const std::string& path);

// The number readers of the log lines. ParseUInt32 takes digits and skips
// commas; ParseFloat an optional '-', an integer part and a fraction. Both
// leave *cursor on the first character they did not take. A number beyond
// its type's range reads as 0 and sets *outOfRange (when given); it never
// wraps.
UInt32 ParseUInt32(char** cursor, bool* outOfRange = nullptr);
float ParseFloat(char** cursor, bool* outOfRange = nullptr);
