// History feeds: a module that registers with a start time other than
// kNoHistory gets the stored ticks (intraday, from the tick logs) or days
// (end of day, from the daily and option history logs) as module events
// before live bars, on a cooperative thread that reports in the status
// window, yields every few records and stops right after a yield once the
// module is being released or has dropped a subscription of the feed.
//
// 'Term' ends a feed as follows: the single intraday feed sends it when it
// meets a tick after its end time; the multiple intraday feed when it ran
// out and its end time is before now; the multiple end-of-day feed
// whenever it ran out; the single end-of-day feed never; no feed sends it
// when it stops early.
//
// An end-of-day feed whose daily history download fails sends the module
// 'HFai' with the reason, then replays what the log holds.
#pragma once

#include "foundation/MacTypes.h"

// The module event of a daily history that did not download; its '----'
// is the reason, a text of type 'TEXT'.
enum : OSType { kHistoryFailedEventKind = 'HFai' };

// Thread entries on the task records of engine/HistoryTasks.h.
void SendHistoricalQuotesToModuleTask(void* task);
void SendMultipleHistoricalQuotesToModuleTask(void* task);
void SendEndOfDayQuotesToModuleTask(void* task);
void SendMultipleEndOfDayQuotesToModuleTask(void* task);

// Start-up: the feeds and the option-line reader into the engine's
// services, the option-chain downloads behind CreateOptionsTables, the
// downloader's event procedure and the single-symbol page parsers.
void InstallHistoryServices();
