// The open tick logs: one table, keyed by the log's path, that every ticker
// of a symbol writes through. Tickers of one symbol (one per tick type)
// share one entry, so a log replaced on disk (a day-archive merge, the
// intraday sync, a log installed from a document) is reopened for all of
// them at once, and the history feeds reading it read on in the new file. At most a bounded number of logs hold a descriptor: the
// least recently written is closed first and reopened on demand, so any
// number of followed symbols keeps its logs under a small open-files limit.
#pragma once

#include "foundation/MacTypes.h"

#include <cstddef>
#include <cstdio>
#include <string>

struct OpenTickLogRec;

// How many logs hold a descriptor at most when nothing else is set.
constexpr size_t kDefaultOpenTickLogLimit = 64;

// Takes a hold on the log at path, opening it (created when missing, never
// through a link, only a regular file) to show that it can be. NULL, with
// errno telling why, when it cannot; an existing log that cannot be opened
// keeps its bytes.
OpenTickLogRec* AcquireTickLog(const std::string& path);
// Gives the hold back; the last one closes the log.
void ReleaseTickLog(OpenTickLogRec* log);

// Appends the text whole at the log's end, or nothing: what got through of
// a failed write is cut off again. Reopens the log when it was closed to
// keep within the bound.
OSErr AppendToTickLog(OpenTickLogRec* log, const char* text, size_t length);
// The log's length in bytes, -1 when it cannot be opened.
long TickLogLength(OpenTickLogRec* log);
const std::string& TickLogPathOf(const OpenTickLogRec* log);

// The file at path was replaced (renamed over, copied over): every holder
// writes to the new file from now on, and every reader opened below reads
// on in the new file from the first line at or after the time it was at.
void TickLogReplaced(const std::string& path);

// A reader of the symbol's log (rewound) that a replacement of the log
// reaches too; closed with CloseTickLogReader, which also takes any other
// file and closes it. 0, or the status of OpenAndRewindLogFile.
OSErr OpenTickLogReader(const char* symbol, FILE** file);
void CloseTickLogReader(FILE* file);

// The bound on open logs (at least 1) and how many are open now.
void SetOpenTickLogLimit(size_t limit);
size_t OpenTickLogCount();
