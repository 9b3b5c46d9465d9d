// The task records of the history feeds. A registration that asks for
// history allocates one (zero-filled, std::calloc), fills it and starts the
// feed on a cooperative thread; from then on the block belongs to the feed,
// which ends with HistoryFeedEnded(module) and then frees the block
// (EndThreadTask).
#pragma once

#include "engine/TickRecords.h"

struct HistoricalQuotesTaskRec {
    UInt32 startTime;
    UInt32 endTime;
    TickerRec* ticker;
    ModuleRec* module;
};

struct EndOfDayQuotesTaskRec {
    UInt32 startTime;
    UInt32 endTime;
    char symbol[12];
    ModuleRec* module;
    UInt32 tickType;  // 13 option history, 14 daily history
};

// One subscription pointer per registered entry, in entry order.
struct MultipleQuotesTaskRec {
    UInt32 startTime;
    UInt32 endTime;
    ModuleRec* module;
    SInt16 count;
    TickerLLRec* links[];
};

inline size_t MultipleQuotesTaskSize(size_t count)
{
    return sizeof(MultipleQuotesTaskRec) + count * sizeof(TickerLLRec*);
}
