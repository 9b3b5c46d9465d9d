// The ticker registry: registration and unregistration of symbols for
// modules and portfolio rows, the two ticker lists and their look-ups.
#include "engine/Tickers.h"
#include "engine/TickLogFiles.h"

#include "engine/EngineServices.h"
#include "engine/HistoryTasks.h"
#include "engine/QuoteRequest.h"
#include "engine/QuoteRequests.h"
#include "engine/SymbolNormalisation.h"
#include "engine/TickIntake.h"
#include "engine/TickLog.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

EngineServices gEngineServices;

namespace {

UInt32 sNextTickerID = 1;

// ---- The index of g.tickerList by symbol ----------------------------------
// Tick intake looks up a ticker for every tick; with thousands of symbols a
// walk of the list was most of its time. The list stays what it was (the
// order its walkers rely on); beside it, each symbol's tickers in list
// order. Every link and unlink of the list goes through LinkTickerNode and
// UnlinkTickerNode. A list whose head was replaced wholesale (saved and
// restored) is indexed afresh at the next look-up.

struct SymbolKey {
    char text[kSymbolFieldSize] = {};
    SymbolKey() = default;
    explicit SymbolKey(const char* symbol) { std::memcpy(text, symbol, strnlen(symbol, kMaxSymbolLength)); }
    bool operator==(const SymbolKey& other) const { return std::memcmp(text, other.text, sizeof text) == 0; }
};
struct SymbolKeyHash {
    // The key's 12 bytes (zero-filled after the symbol) as two words, mixed.
    size_t operator()(const SymbolKey& key) const
    {
        uint64_t a = 0;
        uint32_t b = 0;
        std::memcpy(&a, key.text, 8);
        std::memcpy(&b, key.text + 8, 4);
        uint64_t h = (a ^ (uint64_t(b) << 17)) * 0x9E3779B97F4A7C15ull;
        return size_t(h ^ (h >> 29));
    }
};
std::unordered_map<SymbolKey, std::vector<TickerRec*>, SymbolKeyHash> sIntradayIndex;

// The first ticker of each symbol again, in one open-addressed table: the
// look-up of every tick then reads one slot rather than a bucket, a node
// and a vector, each a cache miss with thousands of symbols.
struct FirstTickerSlot {
    SymbolKey key;
    TickerRec* ticker = nullptr;  // null: an empty slot
};
std::vector<FirstTickerSlot> sFirstTickers;  // a power of two in size, at most half full
size_t sFirstTickerCount = 0;

size_t FirstTickerHome(const SymbolKey& key)
{
    return SymbolKeyHash()(key) & (sFirstTickers.size() - 1);
}

// The slot of the key, or the empty slot where it would go.
size_t FindFirstTickerSlot(const SymbolKey& key)
{
    size_t i = FirstTickerHome(key);
    while (sFirstTickers[i].ticker && !(sFirstTickers[i].key == key))
        i = (i + 1) & (sFirstTickers.size() - 1);
    return i;
}

void SetFirstTicker(const SymbolKey& key, TickerRec* ticker);

void GrowFirstTickers()
{
    std::vector<FirstTickerSlot> old;
    old.swap(sFirstTickers);
    sFirstTickers.assign(std::max<size_t>(64, old.size() * 2), FirstTickerSlot{});
    sFirstTickerCount = 0;
    for (const FirstTickerSlot& slot : old)
        if (slot.ticker)
            SetFirstTicker(slot.key, slot.ticker);
}

// ticker null removes the key.
void SetFirstTicker(const SymbolKey& key, TickerRec* ticker)
{
    if (ticker && (sFirstTickerCount + 1) * 2 > sFirstTickers.size())
        GrowFirstTickers();
    if (sFirstTickers.empty())
        return;
    size_t i = FindFirstTickerSlot(key);
    if (ticker) {
        if (!sFirstTickers[i].ticker)
            ++sFirstTickerCount;
        sFirstTickers[i] = {key, ticker};
        return;
    }
    if (!sFirstTickers[i].ticker)
        return;
    // Removal by shifting back the slots after it that would not be found
    // past the gap otherwise.
    --sFirstTickerCount;
    const size_t mask = sFirstTickers.size() - 1;
    for (size_t j = (i + 1) & mask; sFirstTickers[j].ticker; j = (j + 1) & mask) {
        const size_t home = FirstTickerHome(sFirstTickers[j].key);
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!stays) {
            sFirstTickers[i] = sFirstTickers[j];
            i = j;
        }
    }
    sFirstTickers[i] = FirstTickerSlot{};
}

TickerRec* FirstTickerOf(const SymbolKey& key)
{
    if (sFirstTickers.empty())
        return nullptr;
    return sFirstTickers[FindFirstTickerSlot(key)].ticker;
}
// The same tickers by address, for asking whether one is still there.
std::unordered_set<const TickerRec*> sIntradayTickers;
const TickerLLRec* sIndexedHead = nullptr;
// The last node of g.tickerList while the index is up to it: appending
// walked the whole list, so registering n symbols cost n * n.
TickerLLRec* sIntradayTail = nullptr;
UInt64 sIntradayGeneration = 1;
// Each ticker's node and each node's predecessor, so that a ticker leaves
// the list without a walk to it: closing 20,000 portfolio rows walked the
// list 20,000 times.
std::unordered_map<const TickerRec*, TickerLLRec*> sNodeOfTicker;
std::unordered_map<const TickerLLRec*, TickerLLRec*> sPrevOf;

void IndexTicker(TickerRec* ticker)
{
    if (!ticker)
        return;
    const SymbolKey key(ticker->symbol);
    std::vector<TickerRec*>& tickers = sIntradayIndex[key];
    tickers.push_back(ticker);
    if (tickers.size() == 1)
        SetFirstTicker(key, ticker);
    sIntradayTickers.insert(ticker);
}

void UnindexTicker(TickerRec* ticker)
{
    if (!ticker)
        return;
    sIntradayTickers.erase(ticker);
    auto erase = [ticker](decltype(sIntradayIndex)::iterator it) {
        auto& tickers = it->second;
        const auto found = std::find(tickers.begin(), tickers.end(), ticker);
        if (found == tickers.end())
            return false;
        tickers.erase(found);
        SetFirstTicker(it->first, tickers.empty() ? nullptr : tickers.front());
        if (tickers.empty())
            sIntradayIndex.erase(it);
        return true;
    };
    if (auto it = sIntradayIndex.find(SymbolKey(ticker->symbol)); it != sIntradayIndex.end() && erase(it))
        return;
    for (auto it = sIntradayIndex.begin(); it != sIntradayIndex.end(); ++it)  // its symbol changed meanwhile
        if (erase(it))
            return;
}

std::unordered_map<const TickerRec*, std::vector<SubscriptionRef>> sSubscriptionIndex;
UInt64 sNextSubscriptionSerial = 1;

void SyncIntradayIndex()
{
    if (sIndexedHead != g.tickerList) {
        sIntradayIndex.clear();
        sIntradayTickers.clear();
        sFirstTickers.assign(sFirstTickers.size(), FirstTickerSlot{});
        sFirstTickerCount = 0;
        sIntradayTail = nullptr;
        sNodeOfTicker.clear();
        sPrevOf.clear();
        for (TickerLLRec* node = g.tickerList; node; node = node->next) {
            IndexTicker(node->ticker);
            sNodeOfTicker.emplace(node->ticker, node);  // the first node of a ticker
            sPrevOf[node] = sIntradayTail;
            sIntradayTail = node;
        }
        sIndexedHead = g.tickerList;
        ++sIntradayGeneration;
    }
}

const std::vector<TickerRec*>* IntradayTickersOf(const char* symbol)
{
    SyncIntradayIndex();
    const auto it = sIntradayIndex.find(SymbolKey(symbol));
    return it == sIntradayIndex.end() ? nullptr : &it->second;
}

// Room for a symbol that normalisation may grow by two characters.
using SymbolBuffer = char[kSymbolFieldSize + 4];

// The symbol's length, or kMaxSymbolLength + 1 when it is longer (or
// not terminated within its field).
size_t BoundedSymbolLength(const char* symbol)
{
    size_t n = 0;
    while (n <= kMaxSymbolLength && symbol[n])
        ++n;
    return n;
}

bool IsAcceptableSymbol(const char* symbol)
{
    if (!symbol || !symbol[0])
        return false;
    if (BoundedSymbolLength(symbol) > kMaxSymbolLength) {
        DebugLog("RegisterTicker refused a symbol longer than 11 characters", 0, 0);
        return false;
    }
    return true;
}

bool SameSymbol(const char* a, const char* b)
{
    return std::strncmp(a, b, kSymbolFieldSize) == 0;
}

void CopySymbol(char* field, const char* symbol)
{
    std::memset(field, 0, kSymbolFieldSize);
    std::memcpy(field, symbol, std::min<size_t>(BoundedSymbolLength(symbol), kMaxSymbolLength));
}

// The tick type to register symbol with, the symbol rewritten in `normal`;
// 0 when the symbol is refused.
short NormaliseSymbol(const char* symbol, OSType tickType, SymbolBuffer normal)
{
    std::memset(normal, 0, sizeof(SymbolBuffer));
    std::memcpy(normal, symbol, BoundedSymbolLength(symbol));
    const short type = BestTickTypeForSymbol(normal, short(tickType));
    if (type == kRefusedSymbolTickType || BoundedSymbolLength(normal) > kMaxSymbolLength)
        return 0;
    return type;
}

void ResetBar(TickerLLRec* link)
{
    link->barLow = kEmptyBarLow;
    link->barHigh = kEmptyBarHigh;
    link->barOpen = kUnsetBarOpen;
}

TickerRec* FindTicker(TickerLLRec* list, const char* symbol, bool compareType, UInt32 tickType)
{
    if (list == g.tickerList) {
        if (!compareType) {
            SyncIntradayIndex();
            return FirstTickerOf(SymbolKey(symbol));
        }
        if (const std::vector<TickerRec*>* tickers = IntradayTickersOf(symbol))
            for (TickerRec* ticker : *tickers)
                if (!compareType || ticker->tickType == tickType)
                    return ticker;
        return nullptr;
    }
    for (TickerLLRec* node = list; node; node = node->next) {
        if (node->ticker && SameSymbol(node->ticker->symbol, symbol) &&
            (!compareType || node->ticker->tickType == tickType))
            return node->ticker;
    }
    return nullptr;
}

// A subscription node of the module for the ticker, at the head of its list.
TickerLLRec* Subscribe(ModuleRec* module, TickerRec* ticker, UInt32 updateFrequency, bool withTickArray,
                       bool resetBar)
{
    auto* link = static_cast<TickerLLRec*>(std::calloc(1, sizeof(TickerLLRec)));
    if (!link)
        return nullptr;
    if (withTickArray) {
        link->ticks.ticks = static_cast<GenericTickRec*>(std::calloc(kSubscriptionTickArraySize, sizeof(GenericTickRec)));
        if (!link->ticks.ticks) {
            std::free(link);
            return nullptr;
        }
        link->ticks.size = kSubscriptionTickArraySize;
    }
    link->ticker = ticker;
    link->updateFrequency = updateFrequency;
    if (resetBar)
        ResetBar(link);
    link->next = module->subscriptions;
    module->subscriptions = link;
    sSubscriptionIndex[ticker].push_back({link, module, sNextSubscriptionSerial++});
    ++ticker->subscriptionCount;
    return link;
}

// The registration's immediate 'Quot': the newest ring tick with the symbol.
void SendNewestTick(ModuleRec* module, TickerRec* ticker, const char* symbol)
{
    GenericTickRec& newest = ticker->ticks[ticker->newestTick];
    CopySymbol(newest.symbol, symbol);
    SendPluginSpecificEvent(module, module->pluginID, kQuoteEventKind, &newest);
}

void LowerRequestFrequency(TickerRec* ticker, long frequency)
{
    QuoteRequestRec* request = ticker->request;
    if (request && frequency < request->updateFrequency)
        request->updateFrequency = SInt16(frequency);
}

// A new ticker of symbol appended to the list; null when it cannot be made.
TickerRec* AppendNewTicker(TickerLLRec** list, const char* symbol, long frequency, UInt32 tickType)
{
    TickerLLRec* node = nullptr;
    char name[kSymbolFieldSize];
    CopySymbol(name, symbol);
    if (NewTickerLLNode(&node, name, frequency, tickType, nullptr, nullptr) != noErr)
        return nullptr;
    LinkTickerNode(list, node);
    return node->ticker;
}

// A new intraday ticker: created, appended, its log loaded into the ring,
// its rows redrawn and its first download queued at the front.
TickerRec* CreateIntradayTicker(const char* symbol, long frequency, UInt32 tickType)
{
    TickerRec* ticker = AppendNewTicker(&g.tickerList, symbol, frequency, tickType);
    if (!ticker)
        return nullptr;
    ImportData(ticker);  // without its log the ticker starts with an empty ring
    if (gEngineServices.updateTickerListRow)
        gEngineServices.updateTickerListRow(ticker, 0);
    if (gEngineServices.downloadQuote)
        gEngineServices.downloadQuote(ticker, true);
    return ticker;
}

TickerRec* CreateEndOfDayTicker(const char* symbol, long frequency, UInt32 tickType)
{
    return AppendNewTicker(&g.endOfDayTickerList, symbol, frequency, tickType);
}

// The symbol leaves its request; the update timer goes with the last one.
void LeaveRequest(TickerRec* ticker)
{
    if (gEngineServices.leaveQuoteRequest) {
        gEngineServices.leaveQuoteRequest(ticker);
        return;
    }
    QuoteRequestRec* request = ticker->request;
    if (request->symbols) {
        for (UInt32 i = 0; i < request->symbolCount; ++i) {
            if (SameSymbol(request->symbols[i], ticker->symbol)) {
                std::memmove(request->symbols[i], request->symbols[i + 1],
                             (request->symbolCount - i - 1) * sizeof request->symbols[0]);
                --request->symbolCount;
                std::memset(request->symbols[request->symbolCount], 0, sizeof request->symbols[0]);
                break;
            }
        }
    }
    if (request->symbolCount == 0 && request->updateTimer) {
        toolbox::RemoveEventLoopTimer(request->updateTimer);
        request->updateTimer = nullptr;
    }
}

// The ticker's last registration has gone: its request left, its unsaved
// ticks written, its log closed, out of its list and retired.
void DropTicker(TickerRec* ticker)
{
    if (ticker->request)
        LeaveRequest(ticker);
    if (SaveSome(ticker) != noErr && ticker->log)
        DebugLog("UnRegisterTicker could not write the last ticks to the tick log", 0, 0);
    ReleaseTickLog(ticker->log);
    ticker->log = nullptr;
    // A ticker sits in one list, by how it was registered rather than by
    // its type alone; never leave a node pointing at a retired ticker.
    RemoveTickerFromTickerList(&g.tickerList, ticker);
    RemoveTickerFromTickerList(&g.endOfDayTickerList, ticker);
    sSubscriptionIndex.erase(ticker);
    RetireTicker(ticker);
}

void DropRegistrations(TickerRec* ticker, SInt16 count)
{
    ticker->registrationCount = SInt16(ticker->registrationCount - count);
    if (ticker->registrationCount <= 0) {
        ticker->registrationCount = 0;
        DropTicker(ticker);
    }
}

// Starts a feed when its entry is there; a registration without it simply
// goes on with live bars.
void StartFeed(ModuleRec* module, void (*entry)(void*), void* task)
{
    if (!entry) {
        std::free(task);
        return;
    }
    StartHistoryFeed(module, entry, task);
}

bool EntrySymbolIsAcceptable(const TickerEntryRec& entry)
{
    return std::memchr(entry.symbol, 0, sizeof entry.symbol) != nullptr && IsAcceptableSymbol(entry.symbol);
}

// What tells the two multiple registrations apart.
struct EntryRegistration {
    // The entry's ticker, found or made; NULL (with *result set) when none.
    TickerRec* (*tickerForEntry)(TickerEntryRec& entry, OSStatus* result);
    UInt32 (*subscriptionFrequency)(const TickerEntryRec& entry);
    bool sendsNewestTick;  // without history; the end-of-day one sends nothing
    void (*EngineServices::*feed)(void* task);
};

// The entries in array order, each with a subscription of its own (with a
// tick array) and one shared history feed.
OSStatus RegisterEntries(ModuleRec* module, TickerEntryRec* entries, short count, UInt32 startTime, UInt32 endTime,
                         const EntryRegistration& kind)
{
    if (!entries)
        return kNullTickerEntriesErr;
    if (count <= 0 || entries[0].symbol[0] == 0)
        return kNoTickerEntriesErr;
    if (endTime == kUntilNow)
        endTime = g.now;

    OSStatus result = noErr;
    MultipleQuotesTaskRec* task = nullptr;
    EngineDeliveryScope scope;
    for (short i = 0; i < count; ++i) {
        TickerEntryRec& entry = entries[i];
        if (!EntrySymbolIsAcceptable(entry)) {
            result = paramErr;
            continue;
        }
        TickerRec* ticker = kind.tickerForEntry(entry, &result);
        if (!ticker)
            continue;
        if (!module) {
            ++ticker->registrationCount;
            continue;
        }
        TickerLLRec* link = Subscribe(module, ticker, kind.subscriptionFrequency(entry), true, true);
        if (!link) {
            result = memFullErr;
            continue;
        }
        ++ticker->registrationCount;
        if (startTime == kNoHistory) {
            if (!kind.sendsNewestTick)
                continue;
            SendNewestTick(module, ticker, entry.symbol);
            if (module->flags & kModuleBeingReleased)
                break;  // released by its own handler: register nothing more for it
            continue;
        }
        if (!task) {
            task = static_cast<MultipleQuotesTaskRec*>(std::calloc(1, MultipleQuotesTaskSize(size_t(count))));
            if (!task)
                continue;
            task->startTime = startTime;
            task->endTime = endTime;
            task->module = module;
        }
        task->links[task->count++] = link;
    }
    if (task)
        StartFeed(module, gEngineServices.*kind.feed, task);
    return result;
}

}  // namespace

// ---- Creation ---------------------------------------------------------------

OSErr NewTickerLLNode(TickerLLRec** node, char* symbol, long updateFrequency, unsigned long tickType,
                      char* /*reserved1*/, char* /*reserved2*/)
{
    if (!node)
        return paramErr;
    *node = nullptr;
    auto* link = static_cast<TickerLLRec*>(std::calloc(1, sizeof(TickerLLRec)));
    auto* ticker = static_cast<TickerRec*>(std::calloc(1, sizeof(TickerRec)));
    if (!link || !ticker) {
        std::free(link);
        std::free(ticker);
        return memFullErr;
    }
    ResetBar(link);
    link->ticker = ticker;
    CopySymbol(ticker->symbol, symbol ? symbol : "");
    ticker->tickerID = sNextTickerID++;
    ticker->tickType = UInt32(tickType);

    // End-of-day tickers have no request and are never downloaded.
    if (!IsEndOfDayTickType(ticker->tickType) && gEngineServices.buildHTTPCommand)
        gEngineServices.buildHTTPCommand(ticker, OSType(tickType));
    if (QuoteRequestRec* request = ticker->request) {
        const long frequency = std::min<long>(updateFrequency, 0x7FFF);
        if (request->updateFrequency == 0 || request->updateFrequency > frequency)
            request->updateFrequency = SInt16(frequency);
        if (!request->updateTimer && gEngineServices.installUpdateTimer)
            gEngineServices.installUpdateTimer(ticker);
        if (gEngineServices.downloadQuote)
            gEngineServices.downloadQuote(ticker, true);
    }
    *node = link;
    return noErr;
}

// ---- Registration -----------------------------------------------------------

extern "C" TickerRec* RegisterTicker(ModuleRec* moduleP, char* symbol, short updateFrequency, OSType tickType,
                                     UInt32 startTime, UInt32 endTime, char* reserved1, char* reserved2,
                                     Boolean* isNew)
{
    if (isNew)
        *isNew = false;
    if (!IsAcceptableSymbol(symbol))
        return nullptr;
    if (endTime == kUntilNow)
        endTime = g.now;
    if (updateFrequency < 1 || updateFrequency > kLongestIntradayFrequency)
        return RegisterEndOfDayTicker(moduleP, symbol, tickType, startTime, endTime, reserved1, reserved2, isNew);

    long frequency = std::max<long>(updateFrequency, 2);
    SymbolBuffer normal;
    const short type = NormaliseSymbol(symbol, tickType, normal);
    if (type == 0)
        return nullptr;
    if (!SameSymbol(normal, symbol))
        std::strcpy(symbol, normal);  // the caller's buffer has room for two more characters

    TickerRec* ticker = FindTicker(g.tickerList, normal, true, UInt32(type));
    if (!ticker) {
        if (UInt32(type) == kCSVQuoteNoDividendTickType)
            frequency = std::max<long>(frequency, 60);
        ticker = CreateIntradayTicker(normal, frequency, UInt32(type));
        if (!ticker)
            return nullptr;
    } else {
        LowerRequestFrequency(ticker, frequency);
    }

    TickerLLRec* link = nullptr;
    if (moduleP) {
        link = Subscribe(moduleP, ticker, UInt32(updateFrequency), false, true);
        if (!link)
            return ticker->registrationCount ? ticker : nullptr;
    }
    ++ticker->registrationCount;
    if (isNew)
        *isNew = ticker->registrationCount == 1;
    if (!moduleP)
        return ticker;

    if (startTime == kNoHistory) {
        EngineDeliveryScope scope;  // the handler may unregister at once
        SendNewestTick(moduleP, ticker, normal);
    } else {
        auto* task = static_cast<HistoricalQuotesTaskRec*>(std::calloc(1, sizeof(HistoricalQuotesTaskRec)));
        if (task) {
            *task = {startTime, endTime, ticker, moduleP};
            StartFeed(moduleP, gEngineServices.sendHistoricalQuotesToModuleTask, task);
        }
    }
    return ticker;
}

OSStatus RegisterMultipleTickers(ModuleRec* module, TickerEntryRec* entries, short count, UInt32 startTime,
                                 UInt32 endTime)
{
    static constexpr EntryRegistration kIntraday = {
        [](TickerEntryRec& entry, OSStatus* result) -> TickerRec* {
            entry.updateFrequency = std::max<UInt32>(entry.updateFrequency, 2);
            const long frequency = long(std::min<UInt32>(entry.updateFrequency, 0x7FFF));
            if (TickerRec* ticker = FindTicker(g.tickerList, entry.symbol, false, 0)) {
                LowerRequestFrequency(ticker, frequency);
                return ticker;
            }
            SymbolBuffer normal;
            const short type = NormaliseSymbol(entry.symbol, entry.tickType, normal);
            if (type == 0) {
                *result = paramErr;
                return nullptr;
            }
            CopySymbol(entry.symbol, normal);
            entry.tickType = UInt32(type);
            if (entry.tickType == kCSVQuoteNoDividendTickType)
                entry.updateFrequency = std::max<UInt32>(entry.updateFrequency, 60);
            TickerRec* ticker = CreateIntradayTicker(
                entry.symbol, long(std::min<UInt32>(entry.updateFrequency, 0x7FFF)), entry.tickType);
            if (!ticker)
                *result = memFullErr;
            return ticker;
        },
        [](const TickerEntryRec& entry) { return entry.updateFrequency; },
        true,
        &EngineServices::sendMultipleHistoricalQuotesToModuleTask,
    };
    return RegisterEntries(module, entries, count, startTime, endTime, kIntraday);
}


TickerRec* RegisterEndOfDayTicker(ModuleRec* module, char* symbol, OSType /*tickType*/, UInt32 startTime,
                                  UInt32 endTime, char* /*reserved1*/, char* /*reserved2*/, Boolean* isNew)
{
    if (isNew)
        *isNew = false;
    if (!IsAcceptableSymbol(symbol))
        return nullptr;
    if (endTime == kUntilNow)
        endTime = g.now;
    TickerRec* ticker = FindTicker(g.endOfDayTickerList, symbol, false, 0);
    if (!ticker) {
        ticker = CreateEndOfDayTicker(symbol, kEndOfDayFrequency, kDailyHistoryTickType);
        if (!ticker)
            return nullptr;
    }
    if (module && !Subscribe(module, ticker, kEndOfDayFrequency, false, false))
        return ticker->registrationCount ? ticker : nullptr;
    ++ticker->registrationCount;
    if (isNew)
        *isNew = ticker->registrationCount == 1;
    if (module && startTime != kNoHistory)
        GetEndOfDayQuotes(module, ticker->symbol, ticker->tickType, startTime, endTime);
    return ticker;
}

OSStatus RegisterMultipleEndOfDayTickers(ModuleRec* module, TickerEntryRec* entries, short count, UInt32 startTime,
                                         UInt32 endTime)
{
    static constexpr EntryRegistration kEndOfDay = {
        [](TickerEntryRec& entry, OSStatus* result) -> TickerRec* {
            if (TickerRec* ticker = FindTicker(g.endOfDayTickerList, entry.symbol, false, 0))
                return ticker;
            if (entry.tickType != kOptionHistoryTickType)
                entry.tickType = kDailyHistoryTickType;
            TickerRec* ticker = CreateEndOfDayTicker(
                entry.symbol, long(std::min<UInt32>(entry.updateFrequency, 0x7FFFFFFF)), entry.tickType);
            if (!ticker)
                *result = memFullErr;
            return ticker;
        },
        [](const TickerEntryRec&) { return UInt32(kEndOfDayFrequency); },
        false,
        &EngineServices::sendMultipleEndOfDayQuotesToModuleTask,
    };
    return RegisterEntries(module, entries, count, startTime, endTime, kEndOfDay);
}

OSErr GetEndOfDayQuotes(ModuleRec* module, char* symbol, OSType tickType, UInt32 startTime, UInt32 endTime)
{
    if (!module || startTime == kNoHistory || !IsAcceptableSymbol(symbol))
        return noErr;
    if (endTime == kUntilNow)
        endTime = g.now;
    auto* task = static_cast<EndOfDayQuotesTaskRec*>(std::calloc(1, sizeof(EndOfDayQuotesTaskRec)));
    if (!task)
        return noErr;
    task->startTime = startTime;
    task->endTime = endTime;
    CopySymbol(task->symbol, symbol);
    task->module = module;
    task->tickType = tickType;
    StartFeed(module, gEngineServices.sendEndOfDayQuotesToModuleTask, task);
    return noErr;
}

// ---- Unregistration ---------------------------------------------------------

extern "C" OSErr UnRegisterTicker(char* symbol, ModuleRec* moduleP)
{
    if (!symbol || !symbol[0])
        return noErr;
    // The text may live in a ticker that this call frees.
    char name[kSymbolFieldSize];
    CopySymbol(name, symbol);
    EngineDeliveryScope scope;  // nothing unlinked here is freed before the end

    if (!moduleP) {
        // A portfolio row: only registrations that no module subscription
        // holds can be a row's. The symbol may have tickers of several
        // types; the row's is the first that holds such a registration.
        TickerRec* ticker = nullptr;
        if (const std::vector<TickerRec*>* tickers = IntradayTickersOf(name))  // in list order
            for (TickerRec* t : *tickers)
                if (!ticker && t->registrationCount > t->subscriptionCount)
                    ticker = t;
        if (!ticker) {
            if (GetTickerFromSymbol(name))
                DebugLog("UnRegisterTicker without a module found no row registration", 0, 0);
            return noErr;
        }
        DropRegistrations(ticker, 1);
        return noErr;
    }

    // Every subscription of the module to the symbol goes, and each takes
    // its own registration with it.
    std::vector<std::pair<TickerRec*, SInt16>> dropped;
    TickerLLRec* kept = nullptr;
    for (TickerLLRec* link = moduleP->subscriptions; link;) {
        TickerLLRec* next = link->next;
        if (link->ticker && SameSymbol(link->ticker->symbol, name)) {
            if (kept)
                kept->next = next;
            else
                moduleP->subscriptions = next;
            auto it = std::find_if(dropped.begin(), dropped.end(),
                                   [&](const auto& entry) { return entry.first == link->ticker; });
            if (it == dropped.end())
                dropped.emplace_back(link->ticker, SInt16(1));
            else
                ++it->second;
            RetireSubscription(link);
        } else {
            kept = link;
        }
        link = next;
    }
    for (auto& [ticker, n] : dropped) {
        ticker->subscriptionCount = SInt16(std::max(0, ticker->subscriptionCount - n));
        DropRegistrations(ticker, n);
    }
    return noErr;
}

std::string SymbolRefusalMessage(const char* symbol, OSType tickType)
{
    if (!symbol || !symbol[0])
        return {};
    const std::string typed(symbol, strnlen(symbol, 255));
    if (BoundedSymbolLength(symbol) > kMaxSymbolLength)
        return "The symbol \"" + typed + "\" has more than 11 characters, more than a quote service takes.";
    std::string probe;
    if (!AppendEncodedSymbol(probe, symbol))
        return "The symbol \"" + typed + "\" holds characters that cannot be sent to a quote service.";
    if (tickType == kDailyHistoryTickType || tickType == kOptionHistoryTickType)
        return {};
    SymbolBuffer normal;
    if (NormaliseSymbol(symbol, tickType, normal) == 0)
        return "The symbol \"" + typed +
               "\" would have more than 11 characters in the form its quote service is sent (an index gets \"^\", "
               "a fund \".X\").";
    return {};
}

// ---- Tick arrays ------------------------------------------------------------

void AddTickToTickerLLArray(TickerLLRec* link, GenericTickRec* tick)
{
    if (!link || !tick || link->ticks.size <= 0 || !link->ticks.ticks)
        return;
    TickCircularArrayRec& array = link->ticks;
    const auto next = [&array](SInt16 slot) { return SInt16(slot >= 0 && slot + 1 < array.size ? slot + 1 : 0); };
    ++array.count;
    array.head = next(array.head);
    if (array.head == array.tail)
        array.tail = next(array.tail);
    array.ticks[array.head] = *tick;
    // The slot the next bar of this link goes to was written a whole ring
    // ago and is long out of the cache: a replay of many symbols waited
    // for it at every bar. Fetched now, it is there when that bar comes.
    const char* coming = reinterpret_cast<const char*>(&array.ticks[next(array.head)]);
    for (size_t at = 0; at < sizeof(GenericTickRec); at += 64)
        __builtin_prefetch(coming + at, 1);
    __builtin_prefetch(coming + sizeof(GenericTickRec) - 1, 1);
}

// ---- Look-ups ---------------------------------------------------------------

Boolean IsValidTicker(TickerRec* ticker)
{
    return IsIntradayTicker(ticker);
}

TickerRec* GetTickerFromSymbol(const char* symbol)
{
    return symbol ? FindTicker(g.tickerList, symbol, false, 0) : nullptr;
}

Boolean IsIntradayTickerOf(const char* symbol, const TickerRec* ticker)
{
    const std::vector<TickerRec*>* tickers = symbol ? IntradayTickersOf(symbol) : nullptr;
    return tickers && std::find(tickers->begin(), tickers->end(), ticker) != tickers->end();
}

UInt64 IntradayTickerListGeneration()
{
    SyncIntradayIndex();
    return sIntradayGeneration;
}

Boolean IsIntradayTicker(const TickerRec* ticker)
{
    SyncIntradayIndex();
    return ticker && sIntradayTickers.count(ticker) != 0;
}

TickerRec* GetTickerFromSymbolAndType(const char* symbol, long tickType)
{
    if (!symbol)
        return nullptr;
    if (IsEndOfDayTickType(UInt32(tickType)))
        return FindTicker(g.endOfDayTickerList, symbol, false, 0);
    return GetTickerFromSymbol(symbol);
}

TickerRec* GetTickerFromID(UInt32 tickerID)
{
    for (TickerLLRec* list : {g.tickerList, g.endOfDayTickerList})
        for (TickerLLRec* node = list; node; node = node->next)
            if (node->ticker && node->ticker->tickerID == tickerID)
                return node->ticker;
    return nullptr;
}

// Unlinks the node *link points at (prev: the node before it, null at the
// head), keeping the intraday index.
void UnlinkTickerNodeAt(TickerLLRec** head, TickerLLRec** link, TickerLLRec* prev);

namespace {

// Unlinks and frees the first node that matches; returns its successor.
template <class Match>
TickerLLRec* RemoveFirstNode(TickerLLRec** head, Match matches)
{
    if (!head)
        return nullptr;
    TickerLLRec* prev = nullptr;
    for (TickerLLRec** link = head; *link; prev = *link, link = &(*link)->next) {
        TickerLLRec* node = *link;
        if (matches(*node)) {
            TickerLLRec* next = node->next;
            UnlinkTickerNodeAt(head, link, prev);
            std::free(node->ticks.ticks);  // a node owns its tick array
            std::free(node);
            return next;
        }
    }
    return nullptr;
}

}  // namespace

void LinkTickerNode(TickerLLRec** head, TickerLLRec* node)
{
    if (!head || !node)
        return;
    const bool indexed = head == &g.tickerList;
    if (indexed)
        SyncIntradayIndex();  // bring the index up to the list as it is
    TickerLLRec* last = indexed ? sIntradayTail : nullptr;
    TickerLLRec** tail = last ? &last->next : head;
    while (*tail) {
        last = *tail;
        tail = &(*tail)->next;
    }
    node->next = nullptr;
    *tail = node;
    if (indexed) {
        IndexTicker(node->ticker);
        sNodeOfTicker.emplace(node->ticker, node);
        sPrevOf[node] = last;
        sIndexedHead = g.tickerList;
        sIntradayTail = node;
        ++sIntradayGeneration;
    }
}

void UnlinkTickerNodeAt(TickerLLRec** head, TickerLLRec** link, TickerLLRec* prev)
{
    TickerLLRec* node = *link;
    const bool indexed = head == &g.tickerList;
    if (indexed)
        SyncIntradayIndex();
    *link = node->next;
    if (indexed) {
        if (node->next)
            sPrevOf[node->next] = prev;
        sPrevOf.erase(node);
        // A second node of the same ticker (never made so) is left to the
        // walk of RemoveTickerFromTickerList.
        if (auto it = sNodeOfTicker.find(node->ticker); it != sNodeOfTicker.end() && it->second == node)
            sNodeOfTicker.erase(it);
        UnindexTicker(node->ticker);
        sIndexedHead = g.tickerList;
        ++sIntradayGeneration;
        if (sIntradayTail == node)
            sIntradayTail = prev;
    }
}

void UnlinkTickerNode(TickerLLRec** head, TickerLLRec* node)
{
    if (!head || !node)
        return;
    TickerLLRec* prev = nullptr;
    for (TickerLLRec** link = head; *link; prev = *link, link = &(*link)->next)
        if (*link == node) {
            UnlinkTickerNodeAt(head, link, prev);
            return;
        }
}

TickerLLRec* RemoveTickerFromTickerList(TickerLLRec** head, TickerRec* ticker)
{
    if (head == &g.tickerList && ticker) {
        SyncIntradayIndex();
        const auto found = sNodeOfTicker.find(ticker);
        TickerLLRec* node = found == sNodeOfTicker.end() ? nullptr : found->second;
        const auto before = sPrevOf.find(node);
        TickerLLRec* prev = before == sPrevOf.end() ? nullptr : before->second;
        TickerLLRec** link = prev ? &prev->next : head;
        if (node && *link == node) {
            TickerLLRec* next = node->next;
            UnlinkTickerNodeAt(head, link, prev);
            std::free(node->ticks.ticks);  // a node owns its tick array
            std::free(node);
            return next;
        }
        // Not found so (a node the bookkeeping does not know): the walk below.
    }
    return RemoveFirstNode(head, [ticker](const TickerLLRec& node) { return node.ticker == ticker; });
}

TickerLLRec* RemoveTickerFromTickerListByUniqueID(TickerLLRec** head, UInt32 uniqueID)
{
    return RemoveFirstNode(head, [uniqueID](const TickerLLRec& node) { return node.uniqueID == uniqueID; });
}

// ---- Plug-ins and quit ---------------------------------------------------------

extern "C" char* GetFocusSymbol(toolbox::ControlRef browserOrNull, char* symbol)
{
    if (gEngineServices.getFocusSymbol)
        return gEngineServices.getFocusSymbol(browserOrNull, symbol);
    if (symbol)
        symbol[0] = 0;
    return symbol;
}

const std::vector<SubscriptionRef>* SubscriptionsOfTicker(const TickerRec* ticker)
{
    const auto it = sSubscriptionIndex.find(ticker);
    return it == sSubscriptionIndex.end() || it->second.empty() ? nullptr : &it->second;
}

void ForgetSubscription(TickerLLRec* link)
{
    if (!link)
        return;
    const auto it = sSubscriptionIndex.find(link->ticker);
    if (it == sSubscriptionIndex.end())
        return;
    auto& refs = it->second;
    refs.erase(std::remove_if(refs.begin(), refs.end(), [link](const SubscriptionRef& r) { return r.link == link; }),
               refs.end());
    if (refs.empty())
        sSubscriptionIndex.erase(it);
}

void SaveEveryTicker()
{
    for (TickerLLRec* node = g.tickerList; node; node = node->next)
        SaveSome(node->ticker);
}
