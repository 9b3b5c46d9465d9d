// What the registry and tick intake call in the engine's neighbours: the
// download engine, the portfolio rows, the tick-stream metrics window and
// the history feeds. Each owner sets its entry once at start-up; while an
// entry is null the engine goes on without that call (the registry works
// with no download engine, a registration with history runs no feed).
#pragma once

#include "engine/TickRecords.h"
#include "toolbox/Controls.h"

#include <cstdio>

struct EngineServices {
    // Download engine. Builds or joins the ticker's request (also choosing
    // the tick type again); never called for the end-of-day types.
    OSErr (*buildHTTPCommand)(TickerRec* ticker, OSType tickType) = nullptr;
    // Installs the request's repeating update timer when it has none; called
    // after the request's frequency is set.
    void (*installUpdateTimer)(TickerRec* ticker) = nullptr;
    // Queues the ticker's download, at the front of the queue when asked.
    void (*downloadQuote)(TickerRec* ticker, Boolean atFront) = nullptr;
    // The ticker's last registration has gone: take it out of its request.
    // Null: the symbol leaves the batch's list, and the update timer goes
    // when no symbol is left.
    void (*leaveQuoteRequest)(TickerRec* ticker) = nullptr;

    // Portfolio windows: redraw the rows of the ticker (the second argument
    // is not read).
    void (*updateTickerListRow)(TickerRec* ticker, short ignored) = nullptr;
    // The symbol of the selected portfolio row, into a buffer of at least
    // 12 bytes; behind the exported GetFocusSymbol.
    char* (*getFocusSymbol)(toolbox::ControlRef browserOrNull, char* symbol) = nullptr;

    // Tick-stream metrics window: show the tick on a recent-tick line.
    void (*setOnDeckTickText)(GenericTickRec* tick, short row) = nullptr;

    // History feeds: thread entries that take the task records of
    // engine/HistoryTasks.h.
    void (*sendHistoricalQuotesToModuleTask)(void* task) = nullptr;
    void (*sendMultipleHistoricalQuotesToModuleTask)(void* task) = nullptr;
    void (*sendEndOfDayQuotesToModuleTask)(void* task) = nullptr;
    void (*sendMultipleEndOfDayQuotesToModuleTask)(void* task) = nullptr;

    // Option history logs: reads the next option line into the record, laid
    // out in the tick's room; 0 when a line was read.
    OSErr (*getEndOfDayOptionTickFromFile)(FILE* file, GenericTickRec* optionTickRoom) = nullptr;
};

extern EngineServices gEngineServices;
