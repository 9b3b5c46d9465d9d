// Resampled history: a symbol's tick log as a file of N-second buckets
// ("%s %d Secs.log", the tick log's line format), and the per-minute table
// of the day's cumulative volume read from the 60-second file for the
// historical volume averages.
#pragma once

#include "engine/TickRecords.h"
#include "script/TALibrary.h"

// The resampler's parameter block (a std::calloc block when threaded).
struct HistorySecsTaskRec {
    TickerRec* ticker;
    SInt32 seconds;       // bucket length, 1 to 32767
    Boolean threaded;     // run as a background task, with status rows
};

// The resampled file's name for the symbol and bucket length.
std::string HistorySecsFileName(const char* symbol, int seconds);

// Resamples the ticker's tick log into its N-second file, appending to what
// the file holds. Always 0; a failure beeps and leaves the file as it was.
long CreateHistorySecsFile(void* taskRec);

// Builds link->volumeAverages from the 60-second file (brought up to date
// first) with the days up to time. 0 when the reading stopped at a bucket
// later than time, non-zero at the end of the file.
OSErr CreateHistoricalVolumeAverages(TickerLLRec* link, UInt32 time, short days);

// Repairs one row of 390 cumulative volumes in place: gaps filled in equal
// steps, dips smoothed.
void SmoothVolumes(UInt32* volumes);

// Makes CreateHistoricalVolumeAverages the technical-analysis library's
// table builder.
void InstallResampledHistory();
