// The communication layer: the download queue, the 16 connection slots and
// the scheduler that keeps every registered symbol's quote fresh.
//
// Each request's repeating update timer queues it; the scheduler takes
// queued requests one at a time into free slots, reads the answer into the
// slot's buffer from an HTTP read stream, lets the request's page parser try
// the buffer as it grows, hands parsed ticks to tick intake and sets the
// time of the request's next download. A new registration jumps the queue;
// refreshes and retries join its back. At most g.maxConnections downloads
// run at once (the user's choice, default 4, at most 16; fewer while the
// application is in the background).
//
// A server that answers with an error status frees its slot at once; the
// request goes to the back of the queue, as after a page that did not
// parse, and the scheduler's next run starts it again.
//
// Everything runs on the main event loop. Queued elements and slots name
// their request by requestID and look it up before every use, so a request
// whose tickers left meanwhile is simply dropped.
#pragma once

#include "engine/QuoteRequest.h"
#include "engine/TickRecords.h"
#include "foundation/CircularArray.h"
#include "toolbox/Events.h"
#include "toolbox/Http.h"
#include "toolbox/RunLoop.h"

#include <cstddef>

enum : UInt32 {
    kIOQueueSlots = 150,          // at most 149 queued at once
    kConnectionSlotCount = 16,
    kDefaultConnections = 4,
    kSlotBufferSize = 131072,
    kSlotBufferSlack = 100,       // a transfer ends when fewer bytes of room are left
    kBackgroundConnections = 2,
};
constexpr double kSchedulerFirstDelaySeconds = 0.75;
constexpr double kSchedulerIntervalSeconds = 1.0;
constexpr double kNetworkTimeOutSeconds = 30.0;

// Commands 'C#00' to 'C#16' choose the number of concurrent downloads.
constexpr MenuCommand kConnectionsCommandBase = 'C#00';
enum : UInt32 { kEventAppDeactivated = 2 };

// One queued download.
struct IOQueueElementRec {
    char symbol[12];              // the queueing ticker's symbol
    UInt32 secondsOffset;         // 0 when queued; the CSV parser's sub-minute seconds
    UInt32 minBytes;              // more than this must have arrived before a parse
    QuoteParseProc parseProc;
    TickerRec* ticker;            // the ticker that queued it: read only while tickerID names it
    UInt32 tickerID;
    QuoteRequestRec* quoteRequest;  // read only while FindLiveQuoteRequest(requestID) returns it
    UInt32 requestID;
};

// One connection slot; the page parsers receive a pointer to it.
struct IORec {
    IOQueueElementRec request;    // copy of the element being downloaded
    UInt32 bytesRead;
    // The answer, NUL-terminated behind bytesRead whenever a parser sees it.
    char buffer[kSlotBufferSize];
    toolbox::HttpReadStream* stream;  // non-NULL exactly while the slot is busy
    UInt32 index;                     // 0..15
    toolbox::EventLoopTimerRef timeoutTimer;  // armed while a transfer runs
    // 1 while the parse at the end of a transfer runs: the parser then takes
    // what arrived; before that it waits for a complete answer.
    Boolean finalParse;
};

extern IORec gConnectionsArray[kConnectionSlotCount];
extern CircularArrayRec gIOQueue;

// Start-up: the concurrency handler and commands, the queue, the slots and
// the scheduler timer; also hands the registry its download-engine entries.
// Always 0.
OSStatus InitCommunicationLayer();
// The second quit: ends every slot's transfer and disposes of the queue.
void TearDownCommunicationLayer();

// Queues the ticker's request: at the front for a new registration (newest
// first), at the back for refreshes and retries. Nothing when the ticker is
// not registered, has no request, or its request is queued already.
void DownloadQuote(TickerRec* ticker, Boolean front);
// The same for a request; the ticker may be NULL (a batch whose first
// ticker left).
void DownloadQuoteRequest(QuoteRequestRec* request, TickerRec* ticker, Boolean front);
// Whether the ticker's request is queued (a batch is queued once, whichever
// of its tickers asks).
Boolean IsTickerInDownloadQueue(TickerRec* ticker);
Boolean IsRequestInDownloadQueue(UInt32 requestID);

// The registry's entry: installs the request's repeating update timer when
// it has none (first fire at once, then every updateFrequency seconds).
void InstallUpdateTimer(TickerRec* ticker);
// The procedure of every update timer. The timer itself names its request,
// so a batch goes on updating after the ticker that made it has left.
void UpdateFrequencyTimerProc(toolbox::EventLoopTimerRef timer, void* userData);

// The scheduler: starts at most one download per call. From its timer and,
// with NULLs, after every queueing.
void CheckIOQueueTask(toolbox::EventLoopTimerRef timer, void* userData);

// The read stream's client: what arrived on slot slotIndex.
// kSlotStreamError: the connection failed (its time-out ends the slot);
// kSlotStreamRefused: the server answered with an error status (4xx, 5xx).
enum SlotStreamEvent { kSlotStreamBytes, kSlotStreamEnd, kSlotStreamError, kSlotStreamRefused };
void ReadStreamClientCallBack(UInt32 slotIndex, SlotStreamEvent event, const char* bytes, size_t count);
// A download the server refused: the slot is freed at once and the request
// queued again at the back, as a failed parse is; not a time-out.
void EndFailedDownload(IORec* slot);

// Ends the slot's download and decides what follows (final: the transfer
// ended, parse what arrived once more).
void RestartTicker(IORec* slot, Boolean final);
// Disarms the slot's time-out and closes its stream; ticker is not read.
void TerminateDownload(IORec* slot, TickerRec* ticker = nullptr);
// The time-out of a slot whose transfer ran 30 s: counts it, then parses
// what arrived.
void NetworkTimeOutProc(toolbox::EventLoopTimerRef timer, void* slot);

// Activation and the concurrency commands; installed on the application.
OSStatus ConnectionsEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* userData);

// Busy slots (tests and the metrics window).
UInt32 CountBusyConnections();
