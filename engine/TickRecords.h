// The records of the ticker registry: the tick that travels everywhere, the
// extended quote, the ticker with its 256-tick ring, the list node that
// serves the engine's lists, module subscriptions and portfolio rows, and the
// entries of the multiple-symbol registrations.
//
// GenericTickRec, ExtendedTickRec and TickerEntryRec have a fixed layout
// (plug-ins and scripts see them byte for byte), packed to 2 bytes. They
// live in memory in host order; no code writes them to a file as bytes.
// Never take the address of one of their fields: they may be unaligned.
#pragma once

#include "foundation/MacTypes.h"

#include <cstddef>
#include <cstdio>

struct QuoteRequestRec;
struct OpenTickLogRec;
struct PortfolioEntry;
struct ModuleRec;

using Ptr = char*;

// Symbols hold at most this many characters; their fields are one longer.
enum {
    kMaxSymbolLength = 11,
    kSymbolFieldSize = 12,
    kTickerSymbolMaxLength = kMaxSymbolLength,
    kTickerSymbolFieldSize = kSymbolFieldSize,
};

// Tick types the registry itself tells apart; the quote sources of the
// others belong to the download engine.
enum : UInt32 {
    kCSVQuoteNoDividendTickType = 2,  // a new ticker of this type waits at least 60 s between downloads
    kExtendedQuoteTickType = 12,      // its bars go out as 'ExtQ' with the extended quote
    kOptionHistoryTickType = 13,      // end of day, from "%s_Option_Hist.log"
    kDailyHistoryTickType = 14,       // end of day, from "%s_Hist.log"
};

inline bool IsEndOfDayTickType(UInt32 tickType)
{
    return tickType == kOptionHistoryTickType || tickType == kDailyHistoryTickType;
}

// Registration times: a start of kNoHistory sends the newest tick at once,
// an end of kUntilNow stands for g.now.
constexpr UInt32 kNoHistory = 0xFFFFFFFF;
constexpr UInt32 kUntilNow = 0xFFFFFFFF;
// lastSentTime of a subscription that takes history only.
constexpr UInt32 kHistoryOnlySubscription = 0xFFFF0000;
// Bar fields of an empty bar.
constexpr float kEmptyBarLow = 100000.0f;
constexpr float kEmptyBarHigh = -100000.0f;
constexpr float kUnsetBarOpen = 100000.0f;

enum { kTickRingSize = 256, kSubscriptionTickArraySize = 240 };

#pragma pack(push, 2)

// One quote tick. Times are seconds since 1904, New York time.
struct GenericTickRec {
    char symbol[12];          // NUL-terminated, as registered
    UInt32 time;
    UInt32 lastTradeSize;
    UInt32 aveTradeSize;
    UInt32 numberOfTrades;
    UInt32 volume;
    float price;
    float bid;
    float ask;
    float dayChange;
    float dayHigh;
    float dayLow;
    float dayOpen;
    float yearHigh;
    float yearLow;
    float intraQuoteLow;      // the bar this tick closes, set when it is sent as a bar
    float intraQuoteHigh;
    float intraQuoteOpen;
    char fullName[64];        // company name, empty when unknown
    float afterHoursChange;
    float afterHoursPrice;
    float dividend;
};
static_assert(sizeof(GenericTickRec) == 156);
static_assert(offsetof(GenericTickRec, time) == 12);
static_assert(offsetof(GenericTickRec, lastTradeSize) == 16);
static_assert(offsetof(GenericTickRec, aveTradeSize) == 20);
static_assert(offsetof(GenericTickRec, numberOfTrades) == 24);
static_assert(offsetof(GenericTickRec, volume) == 28);
static_assert(offsetof(GenericTickRec, price) == 32);
static_assert(offsetof(GenericTickRec, bid) == 36);
static_assert(offsetof(GenericTickRec, ask) == 40);
static_assert(offsetof(GenericTickRec, dayChange) == 44);
static_assert(offsetof(GenericTickRec, dayHigh) == 48);
static_assert(offsetof(GenericTickRec, dayLow) == 52);
static_assert(offsetof(GenericTickRec, dayOpen) == 56);
static_assert(offsetof(GenericTickRec, yearHigh) == 60);
static_assert(offsetof(GenericTickRec, yearLow) == 64);
static_assert(offsetof(GenericTickRec, intraQuoteLow) == 68);
static_assert(offsetof(GenericTickRec, intraQuoteHigh) == 72);
static_assert(offsetof(GenericTickRec, intraQuoteOpen) == 76);
static_assert(offsetof(GenericTickRec, fullName) == 80);
static_assert(offsetof(GenericTickRec, afterHoursChange) == 144);
static_assert(offsetof(GenericTickRec, afterHoursPrice) == 148);
static_assert(offsetof(GenericTickRec, dividend) == 152);

// The quote of one symbol as an exchange scan delivers it ('FulQ'). Its
// first 152 bytes are GenericTickRec's up to afterHoursPrice; a script's
// current quote is one of these, a bar filling its first 156 bytes.
struct FullTickRec {
    char symbol[12];
    UInt32 time;
    UInt32 lastTradeSize;
    UInt32 aveTradeSize;
    UInt32 numberOfTrades;
    UInt32 volume;
    float price;
    float bid;
    float ask;
    float dayChange;
    float dayHigh;
    float dayLow;
    float dayOpen;
    float yearHigh;
    float yearLow;
    float intraQuoteLow;
    float intraQuoteHigh;
    float intraQuoteOpen;
    char fullName[64];
    float afterHoursChange;
    float afterHoursPrice;
    UInt32 averageVolume;     // the day's volume when the page gives none
    float marketCap;
    float PE;
    float EPS;
    float dividend;
    float listValue;          // the value of the script's AddToList call
};
static_assert(sizeof(FullTickRec) == 176);
static_assert(offsetof(FullTickRec, time) == 12);
static_assert(offsetof(FullTickRec, lastTradeSize) == 16);
static_assert(offsetof(FullTickRec, aveTradeSize) == 20);
static_assert(offsetof(FullTickRec, numberOfTrades) == 24);
static_assert(offsetof(FullTickRec, volume) == 28);
static_assert(offsetof(FullTickRec, price) == 32);
static_assert(offsetof(FullTickRec, bid) == 36);
static_assert(offsetof(FullTickRec, ask) == 40);
static_assert(offsetof(FullTickRec, dayChange) == 44);
static_assert(offsetof(FullTickRec, dayHigh) == 48);
static_assert(offsetof(FullTickRec, dayLow) == 52);
static_assert(offsetof(FullTickRec, dayOpen) == 56);
static_assert(offsetof(FullTickRec, yearHigh) == 60);
static_assert(offsetof(FullTickRec, yearLow) == 64);
static_assert(offsetof(FullTickRec, intraQuoteLow) == 68);
static_assert(offsetof(FullTickRec, intraQuoteHigh) == 72);
static_assert(offsetof(FullTickRec, intraQuoteOpen) == 76);
static_assert(offsetof(FullTickRec, fullName) == 80);
static_assert(offsetof(FullTickRec, afterHoursChange) == 144);
static_assert(offsetof(FullTickRec, afterHoursPrice) == 148);
static_assert(offsetof(FullTickRec, averageVolume) == 152);
static_assert(offsetof(FullTickRec, marketCap) == 156);
static_assert(offsetof(FullTickRec, PE) == 160);
static_assert(offsetof(FullTickRec, EPS) == 164);
static_assert(offsetof(FullTickRec, dividend) == 168);
static_assert(offsetof(FullTickRec, listValue) == 172);

// The extended quote of one symbol, carried by 'ExtQ'.
struct ExtendedTickRec {
    char fullName[64];
    float afterHoursPrice;
    UInt32 bidSize;
    UInt32 askSize;
    UInt32 volume1, volume2, volume3;
    UInt32 averageVolume;
    float marketCap;
    float EPS;
    float dividend;
    float PE;
    UInt16 reserved;
    UInt32 tradeTime;
    float lastAfterHoursPrice;
    float afterHoursChange;
};
static_assert(sizeof(ExtendedTickRec) == 122);
static_assert(offsetof(ExtendedTickRec, afterHoursPrice) == 64);
static_assert(offsetof(ExtendedTickRec, averageVolume) == 88);
static_assert(offsetof(ExtendedTickRec, PE) == 104);
static_assert(offsetof(ExtendedTickRec, tradeTime) == 110);
static_assert(offsetof(ExtendedTickRec, afterHoursChange) == 118);

// One entry of the arrays given to the multiple-symbol registrations; the
// registrations write the chosen frequency and tick type back.
struct TickerEntryRec {
    char symbol[12];
    UInt32 updateFrequency;  // seconds
    UInt32 tickType;
};
static_assert(sizeof(TickerEntryRec) == 20);

#pragma pack(pop)

// The recent bars of a subscription. Both indexes start at 0, so the first
// tick lands in slot 1.
struct TickCircularArrayRec {
    SInt16 size;             // capacity in ticks; 0: the node has no array
    SInt16 head;             // slot of the newest tick
    SInt16 tail;
    UInt32 count;            // ticks ever added, not capped
    GenericTickRec* ticks;   // size ticks, zero-filled, owned by the node
};

// One registered symbol of one tick type.
//
// Ring: an empty ring has newestTick = oldestTick = 0 and slot 0 holds the
// zero tick. A store advances newestTick and then writes its slot; when the
// advanced index meets oldestTick the ring is full and oldestTick moves on.
// The ticks after lastSavedTick up to newestTick are not in the log yet.
struct TickerRec {
    GenericTickRec ticks[kTickRingSize];
    char symbol[12];
    SInt16 newestTick;
    SInt16 oldestTick;
    UInt32 tickType;          // 1..12 intraday, 13 and 14 end of day
    Boolean newTick;          // 1 from AddTick until the batch's modules have run
    UInt32 ticksAdded;        // ticks stored since creation (not those loaded from the log)
    SInt16 lastSavedTick;
    OpenTickLogRec* log;      // "%s.log", held from the first registration to the last (shared by the symbol's tickers); NULL when it could not be opened
    SInt16 registrationCount;
    QuoteRequestRec* request; // shared by the tickers of one batch; NULL when none
    ExtendedTickRec extendedTick;
    // Bookkeeping of the registry.
    UInt32 tickerID;          // never reused in a run: how queued work recognises its ticker
    SInt16 subscriptionCount; // registrations held by module subscriptions (the rest are portfolio rows)
};

// A list node: of the engine's two ticker lists (ticker and next only), of a
// module's subscriptions, and of portfolio rows.
struct TickerLLRec {
    TickerRec* ticker;
    UInt32 uniqueID;          // portfolio row identity; 0 elsewhere
    UInt32 lastSentTime;      // time of the last bar sent; kHistoryOnlySubscription for history only
    UInt32 updateFrequency;   // the module's bar interval, seconds
    float barLow;
    float barHigh;
    float barOpen;
    TickCircularArrayRec ticks;
    Ptr volumeAverages;       // owned by script modules
    PortfolioEntry* entry;    // owned by portfolio rows
    TickerLLRec* next;
    // Set when the node is taken out of its module's list. The node stays
    // readable until no delivery or history feed can still hold it.
    Boolean unlinked;
};

// Paper trading of a script module: one position per traded symbol and one
// record per trade, newest first; both allocated zero-filled.
struct PositionRec {
    PositionRec* next;
    TickerRec* ticker;        // NULL for the module's first, symbol-less position
    float shares;             // negative when short
};

struct TradeRec {
    TradeRec* next;           // the trade made before
    TickerRec* ticker;
    float price;
    float shares;             // bought positive, sold negative
    UInt32 time;              // as the script gave it, seconds since 1904
    UInt32 graphNumber;       // 0 for none
};
