// The download request of an intraday ticker: the URL, the page parser, the
// bytes needed before parsing is worth trying, the update timer and the
// ticks the last parse left. The tickers of one batch share one request.
// The download engine builds, schedules and frees requests; the registry
// lowers their frequency and takes leaving symbols out, tick intake reads
// their ticks.
#pragma once

#include "engine/TickRecords.h"
#include "toolbox/RunLoop.h"

struct IORec;

// Reads the answer in the slot's buffer into the request's ticks; 0 when the
// page was complete and parsed.
using QuoteParseProc = short (*)(IORec* slot);

struct QuoteRequestRec {
    char* url;
    UInt32 minBytes;               // the answer must hold more than this before parsing
    QuoteParseProc parseProc;
    toolbox::EventLoopTimerRef updateTimer;
    SInt16 updateFrequency;        // smallest frequency any registration asked for; 0 until the first
    UInt32 lastRequestTime;        // g.now when last queued
    UInt32 capacity;               // 1 single symbol, 50 batch
    UInt32 symbolCount;            // symbols in a batch; 0 for a single symbol
    char (*symbols)[12];           // the batch's symbols in joining order; NULL for a single symbol
    UInt32 tickCount;              // ticks the last parse left in ticks
    GenericTickRec* ticks;         // capacity ticks (single) or symbolCount ticks (batch)
    UInt32 requestID;              // never reused in a run: how queued work recognises its request
};
