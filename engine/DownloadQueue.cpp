// The download queue, the connection slots and the scheduler.
#include "engine/DownloadQueue.h"

#include "engine/QuoteSourceHealth.h"
#include "foundation/HTTPGetter.h"

#include "engine/EngineServices.h"
#include "engine/QuoteRequests.h"
#include "engine/TickIntake.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

IORec gConnectionsArray[kConnectionSlotCount];
CircularArrayRec gIOQueue;

namespace {

toolbox::EventLoopTimerRef sSchedulerTimer = nullptr;
toolbox::EventHandlerRef sConnectionsHandler = nullptr;
// RestartTicker calls that have not returned: tick intake runs module
// handlers, which may run nested event loops; no request is freed then.
int sRestartDepth = 0;

bool IsRegistered(const TickerRec* ticker)
{
    return IsIntradayTicker(ticker);
}

bool SlotHoldsRequest(UInt32 requestID)
{
    for (const IORec& slot : gConnectionsArray)
        if (slot.stream && slot.request.requestID == requestID)
            return true;
    return false;
}

// The live request of a slot or element; NULL once its tickers left.
QuoteRequestRec* LiveRequest(const IOQueueElementRec& element)
{
    QuoteRequestRec* request = FindLiveQuoteRequest(element.requestID);
    return request == element.quoteRequest ? request : nullptr;
}

void SetConnections(SInt16 setting)
{
    g.connectionSetting = setting;
    g.maxConnections = setting;
    SetMenuCheckMarkByCommand(kConnectionsCommandBase, setting, 0, kConnectionSlotCount);
}

void ArmTimeOut(IORec* slot)
{
    if (slot->timeoutTimer)
        toolbox::SetEventLoopTimerNextFireTime(slot->timeoutTimer, kNetworkTimeOutSeconds);
    else
        toolbox::InstallEventLoopTimer(kNetworkTimeOutSeconds, 0, NetworkTimeOutProc, slot, &slot->timeoutTimer);
}

// Opens the slot's stream on the request's URL; false when it cannot start.
bool StartStream(IORec* slot, const QuoteRequestRec* request)
{
    if (!request->url || !request->url[0])
        return false;
    auto* stream = new toolbox::HttpReadStream;
    const UInt32 index = slot->index;
    toolbox::HttpStreamCallbacks callbacks;
    callbacks.onBytes = [index](const char* bytes, size_t count) {
        ReadStreamClientCallBack(index, kSlotStreamBytes, bytes, count);
    };
    callbacks.onEnd = [index](int) { ReadStreamClientCallBack(index, kSlotStreamEnd, nullptr, 0); };
    const std::string url = request->url;
    callbacks.onError = [index, url](OSStatus err, int httpStatus) {
        NoteQuoteSourceFailure(url, DownloadFailureText(err, httpStatus, url), g.now);
        // The server answered, with an error status: nothing more is coming.
        ReadStreamClientCallBack(index, httpStatus != 0 ? kSlotStreamRefused : kSlotStreamError, nullptr, 0);
    };
    if (stream->Open(request->url, std::move(callbacks)) != noErr) {
        delete stream;
        return false;
    }
    slot->stream = stream;
    return true;
}

void QueueRequest(QuoteRequestRec* request, TickerRec* ticker, Boolean front, bool startNow);

}  // namespace

OSStatus InitCommunicationLayer()
{
    if (sConnectionsHandler || sSchedulerTimer)
        TearDownCommunicationLayer();
    toolbox::InstallEventHandler(toolbox::GetApplicationEventTarget(), ConnectionsEventHandlerProc,
                                 {{toolbox::kEventClassApplication, toolbox::kEventAppActivated},
                                  {toolbox::kEventClassApplication, kEventAppDeactivated},
                                  {toolbox::kEventClassCommand, toolbox::kEventCommandProcess}},
                                 nullptr, &sConnectionsHandler);
    SetConnections(kDefaultConnections);
    NewCircularArray(&gIOQueue, kIOQueueSlots, sizeof(IOQueueElementRec));
    std::memset(gConnectionsArray, 0, sizeof gConnectionsArray);
    for (UInt32 i = 0; i < kConnectionSlotCount; ++i)
        gConnectionsArray[i].index = i;
    toolbox::InstallEventLoopTimer(kSchedulerFirstDelaySeconds, kSchedulerIntervalSeconds, CheckIOQueueTask, nullptr,
                                   &sSchedulerTimer);

    gEngineServices.buildHTTPCommand = BuildHTTPCommand;
    gEngineServices.installUpdateTimer = InstallUpdateTimer;
    gEngineServices.downloadQuote = DownloadQuote;
    gEngineServices.leaveQuoteRequest = LeaveQuoteRequest;
    return noErr;
}

void TearDownCommunicationLayer()
{
    for (IORec& slot : gConnectionsArray)
        TerminateDownload(&slot);
    DisposeCircularArray(&gIOQueue);
    // Gone too, so that a later set-up starts afresh (the tests do).
    if (sSchedulerTimer)
        toolbox::RemoveEventLoopTimer(sSchedulerTimer);
    sSchedulerTimer = nullptr;
    if (sConnectionsHandler)
        toolbox::RemoveEventHandler(sConnectionsHandler);
    sConnectionsHandler = nullptr;
}

Boolean IsRequestInDownloadQueue(UInt32 requestID)
{
    for (short i = GetCurrentIndexOfCircularArray(&gIOQueue); i != -1; i = GetNextIndexOfCircularArray(&gIOQueue, i)) {
        const auto* element = static_cast<const IOQueueElementRec*>(GetElementPointerOfCircularArray(&gIOQueue, i));
        if (element && element->requestID == requestID)
            return true;
    }
    return false;
}

Boolean IsTickerInDownloadQueue(TickerRec* ticker)
{
    return ticker && ticker->request && IsRequestInDownloadQueue(ticker->request->requestID);
}

void DownloadQuote(TickerRec* ticker, Boolean front)
{
    if (!ticker || !IsRegistered(ticker) || !ticker->request)
        return;
    DownloadQuoteRequest(ticker->request, ticker, front);
}

void DownloadQuoteRequest(QuoteRequestRec* request, TickerRec* ticker, Boolean front)
{
    QueueRequest(request, ticker, front, true);
}

namespace {

// startNow: run the scheduler at once. A retry after a failed parse waits
// for the scheduler's own timer instead, so that a source answering pages
// that never parse is asked once a second, not in a tight loop.
void QueueRequest(QuoteRequestRec* request, TickerRec* ticker, Boolean front, bool startNow)
{
    if (!request || FindLiveQuoteRequest(request->requestID) != request ||
        IsRequestInDownloadQueue(request->requestID))
        return;
    request->lastRequestTime = g.now;

    IOQueueElementRec element{};
    if (ticker)
        std::memcpy(element.symbol, ticker->symbol, sizeof element.symbol);
    else if (request->symbols && request->symbolCount)
        std::memcpy(element.symbol, request->symbols[0], sizeof element.symbol);
    element.symbol[sizeof element.symbol - 1] = 0;
    element.minBytes = request->minBytes;
    element.parseProc = request->parseProc;
    element.ticker = ticker;
    element.tickerID = ticker ? ticker->tickerID : 0;
    element.quoteRequest = request;
    element.requestID = request->requestID;

    if (!front || AddElementToFrontOfCircularArray(&gIOQueue, &element, sizeof element) != noErr)
        AddElementToCircularArray(&gIOQueue, &element, sizeof element);
    if (startNow)
        CheckIOQueueTask(nullptr, nullptr);
}

}  // namespace

void InstallUpdateTimer(TickerRec* ticker)
{
    if (!ticker || !ticker->request || ticker->request->updateTimer)
        return;
    QuoteRequestRec* request = ticker->request;
    const double interval = std::max<SInt16>(request->updateFrequency, 1);
    toolbox::InstallEventLoopTimer(0, interval, UpdateFrequencyTimerProc, nullptr, &request->updateTimer);
}

void UpdateFrequencyTimerProc(toolbox::EventLoopTimerRef timer, void*)
{
    if (QuoteRequestRec* request = FindQuoteRequestByUpdateTimer(timer))
        DownloadQuoteRequest(request, QuoteRequestTicker(request), false);
}

void CheckIOQueueTask(toolbox::EventLoopTimerRef timer, void*)
{
    // The scheduler's own timer fires at the top of the event loop: the
    // moment to free requests whose tickers have all left.
    if (timer && sRestartDepth == 0)
        FreeDeadQuoteRequests(SlotHoldsRequest);
    if (g.quitFlag == 1 || IsCircularArrayEmpty(&gIOQueue))
        return;
    const UInt32 usable = UInt32(std::clamp<SInt16>(g.maxConnections, 0, kConnectionSlotCount));
    IORec* slot = nullptr;
    for (UInt32 i = 0; i < usable && !slot; ++i)
        if (!gConnectionsArray[i].stream)
            slot = &gConnectionsArray[i];
    if (!slot)
        return;

    // Elements whose request has gone are dropped on the way to a live one.
    while (const void* pulled = PullOldestElementOffCircularArray(&gIOQueue)) {
        IOQueueElementRec element;
        std::memcpy(&element, pulled, sizeof element);
        QuoteRequestRec* request = LiveRequest(element);
        if (!request || !request->parseProc)
            continue;  // no source to parse: its update timer asks again later
        element.minBytes = request->minBytes;  // a batch may have grown since
        element.parseProc = request->parseProc;
        slot->request = element;
        slot->bytesRead = 0;
        slot->buffer[0] = 0;
        slot->finalParse = 0;
        if (!StartStream(slot, request))
            return;  // dropped; the update timer queues it again
        ArmTimeOut(slot);
        return;
    }
}

void ReadStreamClientCallBack(UInt32 slotIndex, SlotStreamEvent event, const char* bytes, size_t count)
{
    if (slotIndex >= kConnectionSlotCount)
        return;
    IORec* slot = &gConnectionsArray[slotIndex];
    if (!slot->stream)
        return;
    switch (event) {
    case kSlotStreamBytes: {
        const size_t room = kSlotBufferSize - 1 - slot->bytesRead;
        const size_t taken = std::min(count, room);
        if (taken == 0) {
            RestartTicker(slot, true);
            return;
        }
        std::memcpy(slot->buffer + slot->bytesRead, bytes, taken);
        slot->bytesRead += UInt32(taken);
        if (slot->bytesRead + kSlotBufferSlack > kSlotBufferSize) {
            RestartTicker(slot, true);
            return;
        }
        if (slot->bytesRead > slot->request.minBytes) {
            slot->buffer[slot->bytesRead] = 0;
            if (LiveRequest(slot->request) && slot->request.parseProc(slot) == 0)
                RestartTicker(slot, false);
        }
        return;
    }
    case kSlotStreamEnd:
        RestartTicker(slot, true);
        return;
    case kSlotStreamError:
        // The time-out ends a failed connection and parses what arrived.
        return;
    case kSlotStreamRefused:
        EndFailedDownload(slot);
        return;
    }
}

void EndFailedDownload(IORec* slot)
{
    if (!slot)
        return;
    if (slot->stream)
        TerminateDownload(slot);
    slot->bytesRead = 0;
    QuoteRequestRec* request = LiveRequest(slot->request);
    if (!request)
        return;
    TickerRec* ticker = slot->request.ticker;
    const bool tickerStands = ticker && IsRegistered(ticker) && ticker->tickerID == slot->request.tickerID;
    // As a page that failed to parse: to the back, started by the
    // scheduler's next run.
    QueueRequest(request, tickerStands ? ticker : QuoteRequestTicker(request), false, false);
}

void RestartTicker(IORec* slot, Boolean final)
{
    if (!slot)
        return;
    if (slot->stream)
        TerminateDownload(slot);
    QuoteRequestRec* request = LiveRequest(slot->request);
    if (!request) {
        slot->bytesRead = 0;
        return;
    }
    short result = 0;
    if (final) {
        slot->buffer[std::min<UInt32>(slot->bytesRead, kSlotBufferSize - 1)] = 0;
        slot->finalParse = 1;
        result = slot->request.parseProc ? slot->request.parseProc(slot) : 1;
        slot->finalParse = 0;
    }
    const bool nothingArrived = slot->bytesRead == 0;
    const UInt32 requestID = slot->request.requestID;
    TickerRec* ticker = slot->request.ticker;
    const UInt32 tickerID = slot->request.tickerID;
    // The slot is free from here on: tick intake may run nested event loops
    // that start another download in it.
    slot->bytesRead = 0;

    if (request->url && result == 0)
        NoteQuoteSourceAnswer(request->url);
    else if (request->url && final && nothingArrived)
        NoteQuoteSourceFailure(request->url, DownloadFailureText(kSimpleDownloadTimeoutErr, 0, request->url), g.now);
    ++sRestartDepth;
    if (result == 0)
        ProcessGenericTicker(request);
    --sRestartDepth;

    // A module handler may have unregistered the request's last ticker.
    request = FindLiveQuoteRequest(requestID);
    if (!request)
        return;
    if (result == 0 && request->updateTimer) {
        const int64_t elapsed = int64_t(g.now) - int64_t(request->lastRequestTime);
        const int64_t delay = std::max<int64_t>(0, int64_t(request->updateFrequency) - elapsed);
        toolbox::SetEventLoopTimerNextFireTime(request->updateTimer, double(delay));
        // The slot is free: the next queued request takes it now. Waiting
        // for the scheduler's second let one request through per second
        // however many slots stood idle, so thousands of followed symbols
        // took many minutes to be asked once.
        CheckIOQueueTask(nullptr, nullptr);
    } else {
        const bool tickerStands = ticker && IsRegistered(ticker) && ticker->tickerID == tickerID;
        QueueRequest(request, tickerStands ? ticker : QuoteRequestTicker(request), false, result == 0);
    }
}

void TerminateDownload(IORec* slot, TickerRec*)
{
    if (!slot)
        return;
    if (slot->timeoutTimer) {
        toolbox::RemoveEventLoopTimer(slot->timeoutTimer);
        slot->timeoutTimer = nullptr;
    }
    if (toolbox::HttpReadStream* stream = slot->stream) {
        slot->stream = nullptr;
        delete stream;  // cancels; safe from inside its own callback
    }
}

void NetworkTimeOutProc(toolbox::EventLoopTimerRef, void* slotPointer)
{
    auto* slot = static_cast<IORec*>(slotPointer);
    if (!slot || !slot->stream)
        return;
    g.networkTimeouts += 1;
    RestartTicker(slot, true);
}

OSStatus ConnectionsEventHandlerProc(toolbox::EventHandlerCallRef, toolbox::Event& event, void*)
{
    if (event.eventClass() == toolbox::kEventClassApplication) {
        if (event.kind() == toolbox::kEventAppActivated)
            g.maxConnections = g.connectionSetting;
        else if (event.kind() == kEventAppDeactivated)
            g.maxConnections = g.connectionSetting >= 3 ? SInt16(kBackgroundConnections) : SInt16(g.connectionSetting / 2);
        return eventNotHandledErr;
    }
    if (event.eventClass() != toolbox::kEventClassCommand || event.kind() != toolbox::kEventCommandProcess)
        return eventNotHandledErr;
    const auto command = event.Get<toolbox::HICommand>(toolbox::kEventParamDirectObject, toolbox::typeHICommand);
    if (!command)
        return eventNotHandledErr;
    const FourCC id = command->commandID;
    const char tens = char((id >> 8) & 0xFF);
    const char units = char(id & 0xFF);
    if ((id & 0xFFFF0000u) != (kConnectionsCommandBase & 0xFFFF0000u) || tens < '0' || tens > '9' || units < '0' ||
        units > '9')
        return eventNotHandledErr;
    const int value = (tens - '0') * 10 + (units - '0');
    if (value > int(kConnectionSlotCount))
        return eventNotHandledErr;
    SetConnections(SInt16(value));
    return noErr;
}

UInt32 CountBusyConnections()
{
    UInt32 busy = 0;
    for (const IORec& slot : gConnectionsArray)
        if (slot.stream)
            ++busy;
    return busy;
}
