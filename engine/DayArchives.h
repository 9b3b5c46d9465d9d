// Historical intraday day archives: whole days of ticks fetched for a
// symbol from an archive server, one gzip-compressed tar archive a day
// holding that day's tick log, spliced into the symbol's tick log. The
// receipts file "IntradayLog.receipt" in the tick-log folder remembers the
// (symbol, day) pairs merged, so that a day is fetched once.
//
// Settings: the archives' base location "IntradayArchive_BaseURL" (or
// VANTREL_QUOTE_HOST; empty by default: nothing is fetched), the suffix of
// the archives on the server "IntradayArchive_ArchiveSuffix" (".tar.gz")
// and that of the file inside "IntradayArchive_LogSuffix" (".log"). A day's
// archive is <base><symbol>/<year>/<day's midnight><archive suffix>; the
// file inside is named <day's midnight><log suffix>.
//
// The archives are downloaded, so untrusted: they are unpacked only into
// the temporary-items folder, refused whole for an absolute path, a ".."
// component, a link, a device or an oversized total, and only the one
// expected regular file is read, up to kDayArchiveMaxLogBytes.
#pragma once

#include "foundation/MacTypes.h"

#include <cstdio>
#include <string>

enum : OSErr {
    kMergeBadIntradayLogErr = 969,  // the data is empty, lacks a line end or lies outside its day
};

constexpr size_t kDayArchiveMaxLogBytes = size_t(64) << 20;
inline constexpr char kReceiptsFileName[] = "IntradayLog.receipt";

// Fetches and merges every day of [from, to) not yet merged, up to today,
// in one progress window ("Day N of M"); its Stop, or closing it, ends the
// whole range (userCanceledErr). The status of the last step done.
OSErr DownloadHistoricalIntradayFiles(const char* symbol, UInt32 from, UInt32 to);

// Splices a day's tick-log text into the symbol's log: the log's lines from
// the data's first time up to the line found for its last time are
// replaced by the data. Day 0 takes any data. 0, 969, or a file error.
OSErr MergeIntoLogFile(const char* symbol, const char* data, long length, UInt32 day);

// Appends "%s\t%lu\n"; nothing with a null file.
void AddReceipt(FILE* receipts, const char* symbol, UInt32 day);
// Whether that receipt is in the file; false with a null file. Damaged or
// over-long lines are skipped.
Boolean ReceiptExists(FILE* receipts, const char* symbol, UInt32 day);

// $XDG_CACHE_HOME/Vantrel/Temporary Items (else ~/.cache/...), created
// user-only when needed; its path ends in '/'.
OSErr GetTemporaryItemsFolder(std::string* path);
// Removes everything in it (at start-up).
void EmptyTemporaryItemsFolder();

// The URL of a day's archive; empty when no base location is set or the
// symbol cannot be sent.
std::string DayArchiveURL(const char* symbol, UInt32 day);
