// Engine operations that no path of the application reaches: a running
// mean over the ring, resampling a tick log into fixed buckets, and the
// empty hooks kept for the callers that name them.
#pragma once

#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"
#include "toolbox/RunLoop.h"

struct TickStatRec {
    float average;
    SInt16 startIndex;  // -1: not set
};

OSErr AquireHistoricalQuotesOnThread(const char* symbol, UInt32 from, UInt32 to);
OSErr RemoveStatus(const char* task);  // status rows are never removed
void ModuleMania();
void FiveSecondTask(toolbox::EventLoopTimerRef timer, void* userData);
void UpdateStockStats(TickerRec* ticker);
float CalculateHistoricalAverage();

// The mean price of the ring's ticks of the last `seconds` before now.
// An empty ring gives 0.
void UpdateAverage(TickStatRec* stat, TickerRec* ticker, long seconds, UInt32 now);

struct CreateHistoryFileRec {
    char symbol[12];
    long seconds;
};

// Resamples the ticker's log into "%s %d Secs.log" in buckets of `seconds`
// on a cooperative thread.
OSErr CreateHistoryFileInThread(TickerRec* ticker, long seconds);
// The task itself (param: a CreateHistoryFileRec from NewThreadTaskParam,
// freed here when onThread). Returns its status for direct callers.
OSErr CreateHistoryFile(void* param, Boolean onThread);
