// Tick intake: repeat test, ring storage, batched saving to the tick log,
// and the counters of g that the metrics window and the minute task read.
#include "engine/TestMode.h"
#include "engine/TickStats.h"
#include "engine/TickIntake.h"

#include "engine/EngineServices.h"
#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "engine/TickLogFiles.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "toolbox/Files.h"

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

SInt16 NextSlot(SInt16 slot)
{
    return SInt16((slot + 1) % kTickRingSize);
}

// The tickers whose newTick AddTick set, until the batch's modules have run,
// and a count per hash of their addresses: RunModules asks it before it
// reads a ticker. A ticker that left meanwhile is recognised by its address
// alone, without being read.
std::vector<TickerRec*> sPendingNewTicks;
// The ticker list's generation when the first of them was marked: while it
// stands, every one of them is still a ticker of the list.
UInt64 sPendingSince = 0;
constexpr size_t kNewTickFilterSize = 4096;
UInt16 sNewTickFilter[kNewTickFilterSize];

size_t FilterSlot(const TickerRec* ticker)
{
    const auto address = reinterpret_cast<uintptr_t>(ticker);
    return ((address >> 4) ^ (address >> 16)) & (kNewTickFilterSize - 1);
}

void MarkNewTick(TickerRec* ticker)
{
    if (sPendingNewTicks.empty())
        sPendingSince = IntradayTickerListGeneration();
    sPendingNewTicks.push_back(ticker);
    ++sNewTickFilter[FilterSlot(ticker)];
}

// RunModules for the tickers AddTick marked: the same bars to the same
// subscriptions in the same order (modules in list order, each module's
// subscriptions newest first), found through the tickers rather than by a
// walk of every subscription of every module.
void SendBarsOfNewTicks()
{
    struct Due {
        size_t moduleRank;
        UInt64 serial;
        TickerLLRec* link;
        ModuleRec* module;
    };
    static std::vector<Due> sDue;
    static std::vector<ModuleRec*> sModules;
    sDue.clear();
    sModules.clear();
    for (ModuleRec* module = g.moduleList; module; module = module->next)
        sModules.push_back(module);
    EngineDeliveryScope scope;  // what handlers unlink stays readable until the end
    const bool allStand = IntradayTickerListGeneration() == sPendingSince;
    for (TickerRec* ticker : sPendingNewTicks) {
        const std::vector<SubscriptionRef>* refs = SubscriptionsOfTicker(ticker);
        if (!refs || (!allStand && !IsIntradayTicker(ticker)))
            continue;
        for (const SubscriptionRef& ref : *refs) {
            const auto rank = std::find(sModules.begin(), sModules.end(), ref.module);
            if (rank != sModules.end())
                sDue.push_back({size_t(rank - sModules.begin()), ref.serial, ref.link, ref.module});
        }
    }
    std::sort(sDue.begin(), sDue.end(), [](const Due& a, const Due& b) {
        return a.moduleRank != b.moduleRank ? a.moduleRank < b.moduleRank : a.serial > b.serial;
    });
    sDue.erase(std::unique(sDue.begin(), sDue.end(), [](const Due& a, const Due& b) { return a.link == b.link; }),
               sDue.end());
    // Handlers may start another batch (a nested event loop): work on a copy.
    const std::vector<Due> due = sDue;
    for (const Due& d : due) {
        if (d.module->flags & kModuleBeingReleased)
            continue;
        SendDueBar(d.module, d.link);
    }
}

// newTick = 0 in every ticker of g.tickerList: those AddTick marked.
void ClearNewTicks()
{
    const bool allStand = IntradayTickerListGeneration() == sPendingSince;
    for (TickerRec* ticker : sPendingNewTicks) {
        if (allStand || IsIntradayTicker(ticker))
            ticker->newTick = 0;
        --sNewTickFilter[FilterSlot(ticker)];
    }
    sPendingNewTicks.clear();
}

bool NearZero(float value)
{
    return -0.01 < double(value) && double(value) < 0.01;
}

}  // namespace

bool IsRepeatedTick(const GenericTickRec& tick, const GenericTickRec& newest)
{
    const double price = tick.price;
    const double newestPrice = newest.price;
    return (tick.time < newest.time || tick.volume == newest.volume) && price + 0.0005 >= newestPrice &&
           newestPrice >= price - 0.0005 && tick.afterHoursChange == newest.afterHoursChange &&
           tick.numberOfTrades == newest.numberOfTrades;
}

void ProcessGenericTicker(QuoteRequestRec* request)
{
    if (!request || !request->ticks)
        return;
    // Never past the ticks the request has room for.
    UInt32 count = request->tickCount;
    const UInt32 room = request->symbolCount ? request->symbolCount : request->capacity;
    if (room && count > room)
        count = room;

    // The batch's tickers are looked up first and the parts of them the
    // intake reads and writes are fetched ahead: with thousands of tickers
    // each is cold in the cache, and waiting for each in turn was most of
    // what a tick cost. A ticker that came or went meanwhile (handlers run
    // between ticks) sends the rest of the batch through the look-up again.
    constexpr UInt32 kAhead = 64;
    TickerRec* found[kAhead];
    UInt64 foundUnder = 0;
    for (UInt32 i = 0; i < count; ++i) {
        GenericTickRec& tick = request->ticks[i];
        if (i % kAhead == 0) {
            foundUnder = IntradayTickerListGeneration();
            const UInt32 end = std::min(count, i + kAhead);
            for (UInt32 j = i; j < end; ++j) {
                found[j - i] = GetTickerFromSymbol(request->ticks[j].symbol);
                if (found[j - i])
                    __builtin_prefetch(&found[j - i]->newestTick, 1);
            }
            for (UInt32 j = i; j < end; ++j)
                if (TickerRec* t = found[j - i]) {
                    const char* newest = reinterpret_cast<const char*>(&t->ticks[t->newestTick]);
                    const char* next = reinterpret_cast<const char*>(&t->ticks[NextSlot(t->newestTick)]);
                    for (size_t at = 0; at < sizeof(GenericTickRec); at += 64) {
                        __builtin_prefetch(newest + at, 0);
                        __builtin_prefetch(next + at, 1);
                    }
                }
        }
        TickerRec* ticker = foundUnder == IntradayTickerListGeneration() ? found[i % kAhead]
                                                                          : GetTickerFromSymbol(tick.symbol);
        if (!ticker) {
            // Only this tick is lost; the others of the batch still count.
            DebugLog("ProcessGenericTicker came upon an unregistered Tick", 0, 0);
            continue;
        }
        const GenericTickRec& newest = ticker->ticks[ticker->newestTick];
        if (ticker->ticksAdded < 3 && ticker->extendedTick.fullName[0] && gEngineServices.updateTickerListRow)
            gEngineServices.updateTickerListRow(ticker, 0);
        if (!IsRepeatedTick(tick, newest)) {
            ++g.ticksProcessed;
            AddTick(ticker, &tick);
        }
        ++g.ticksReceived;
    }
    SendBarsOfNewTicks();
    ClearNewTicks();
}

bool MayHaveNewTick(const TickerRec* ticker)
{
    return sNewTickFilter[FilterSlot(ticker)] != 0;
}

OSErr AddTick(TickerRec* ticker, GenericTickRec* tick)
{
    if (!ticker || !tick)
        return paramErr;
    ++g.ticksAdded;
    OSErr result = noErr;
    const SInt16 slot = NextSlot(ticker->newestTick);
    if (slot == ticker->oldestTick) {
        // The slot about to be reused is the last saved tick: everything
        // else in the ring is unsaved, so it goes to the log first.
        if (ticker->oldestTick == ticker->lastSavedTick && !gTickTestMode) {
            result = SaveSome(ticker);
            if (result != noErr) {
                // The ring keeps its 255 newest ticks; the oldest unsaved
                // one cannot be kept for the log any more.
                ticker->lastSavedTick = NextSlot(ticker->lastSavedTick);
            }
        }
        ticker->oldestTick = NextSlot(ticker->oldestTick);
    }

    const GenericTickRec& previous = ticker->ticks[ticker->newestTick];
    if (NearZero(tick->dayLow))
        tick->dayLow = previous.dayLow;
    if (NearZero(tick->dayHigh))
        tick->dayHigh = previous.dayHigh;
    else if (tick->dayHigh < previous.dayHigh && tick->time < previous.time + 45)
        tick->dayHigh = previous.dayHigh;  // a lower high so soon after the last tick is not believed

    ticker->newestTick = slot;
    ticker->ticks[slot] = *tick;
    if (!ticker->newTick)
        MarkNewTick(ticker);
    ticker->newTick = 1;
    ++ticker->ticksAdded;
    UpdateStockStats(ticker);
    if (gEngineServices.setOnDeckTickText)
        gEngineServices.setOnDeckTickText(tick, 0);
    if (gEngineServices.updateTickerListRow)
        gEngineServices.updateTickerListRow(ticker, 0);
    return result;
}

OSErr SaveSome(TickerRec* ticker)
{
    if (!ticker)
        return kNoTickerErr;
    if (gTickTestMode)
        return kTestModeNoSaveErr;  // a replay never writes the logs it reads
    if (ticker->lastSavedTick == ticker->newestTick)
        return noErr;
    if (!ticker->log)
        return kTickLogNotOpenErr;

    std::string lines;
    char line[kTickLogLineSize];
    for (SInt16 slot = NextSlot(ticker->lastSavedTick);; slot = NextSlot(slot)) {
        lines.append(line, FormatTickLogLine(&ticker->ticks[slot], line));
        if (slot == ticker->newestTick)
            break;
    }
    if (OSErr err = AppendToTickLog(ticker->log, lines.data(), lines.size()))
        return err;
    ticker->lastSavedTick = ticker->newestTick;
    return noErr;
}

void SaveTicksOfSymbol(const char* symbol)
{
    for (TickerLLRec* node = g.tickerList; node; node = node->next)
        if (node->ticker && IsIntradayTickerOf(symbol, node->ticker))
            SaveSome(node->ticker);
}
