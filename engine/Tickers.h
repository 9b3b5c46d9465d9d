// The ticker registry: one TickerRec per symbol and tick type in one of two
// lists of g (intraday tickers, downloaded on a schedule; end-of-day
// tickers, which only replay daily history), and a subscription node per
// registration of a module, through which the module gets its bars and its
// history.
//
// Symbols hold at most 11 characters; a longer one is refused. A ticker
// lives from its first registration to the last unregistration; then it is
// unlinked and freed (see engine/Modules.h), so queued work that keeps a
// ticker finds it again by its tickerID, never by its address alone.
#pragma once

#include "engine/Modules.h"
#include "engine/TickRecords.h"
#include "toolbox/Controls.h"

#include <string>
#include <vector>

// Update frequencies from 1 to this register intraday; anything else, end of day.
enum { kLongestIntradayFrequency = 19999, kEndOfDayFrequency = 86400 };

// Exported by name for plug-ins, which see the result as an opaque pointer
// and the module as a PluginModulePtr.
extern "C" {
// Registers symbol for moduleP (NULL: a portfolio row, which keeps its own
// node). The symbol buffer needs room for two more characters: it may be
// rewritten in place ("DJI" becomes "^DJI"). With startTime kNoHistory the
// newest tick goes to the module at once as 'Quot'; otherwise a history feed
// replays from startTime to endTime (kUntilNow: now). NULL for an empty or
// refused symbol. reserved1 and reserved2 are not read.
TickerRec* RegisterTicker(ModuleRec* moduleP, char* symbol, short updateFrequency, OSType tickType, UInt32 startTime,
                          UInt32 endTime, char* reserved1, char* reserved2, Boolean* isNew);
// Undoes moduleP's registrations of symbol (every subscription of the module
// to it, one registration each) or, with moduleP NULL, one registration of a
// portfolio row. Always 0.
OSErr UnRegisterTicker(char* symbol, ModuleRec* moduleP);
// The symbol of the selected portfolio row, or an empty text.
char* GetFocusSymbol(toolbox::ControlRef browserOrNull, char* symbol);
}

// Why RegisterTicker would refuse a symbol the user typed, as a message for
// the user; empty when it is taken. Refused: more than 11 characters, more
// than 11 once normalised ("DJI" becomes "^DJI"), or characters that no
// quote service can be sent.
std::string SymbolRefusalMessage(const char* symbol, OSType tickType);

// Results of the multiple registrations: four-character codes, so they are
// 32-bit statuses.
enum : OSStatus {
    kNoTickerEntriesErr = 'Zero',    // count 0, or the first symbol empty
    kNullTickerEntriesErr = 'NULL',  // no array
};

// Registers count intraday entries for module with one shared history feed.
// 'Zero' when count is 0 or the first symbol is empty, 'NULL' when entries
// is NULL; paramErr when some entry was refused (the others are registered);
// otherwise 0. Frequencies and tick types are written back into entries.
OSStatus RegisterMultipleTickers(ModuleRec* module, TickerEntryRec* entries, short count, UInt32 startTime,
                               UInt32 endTime);
TickerRec* RegisterEndOfDayTicker(ModuleRec* module, char* symbol, OSType tickType, UInt32 startTime, UInt32 endTime,
                                  char* reserved1, char* reserved2, Boolean* isNew);
OSStatus RegisterMultipleEndOfDayTickers(ModuleRec* module, TickerEntryRec* entries, short count, UInt32 startTime,
                                       UInt32 endTime);
// Starts the end-of-day history feed of one symbol unless startTime is
// kNoHistory. Always 0.
OSErr GetEndOfDayQuotes(ModuleRec* module, char* symbol, OSType tickType, UInt32 startTime, UInt32 endTime);

// Appends a copy of the tick to the link's tick array; nothing without one.
void AddTickToTickerLLArray(TickerLLRec* link, GenericTickRec* tick);

// The creation step of the registrations: a node (bar reset) with a new
// zero-filled ticker, its request built and its first download asked for.
OSErr NewTickerLLNode(TickerLLRec** node, char* symbol, long updateFrequency, unsigned long tickType,
                      char* reserved1, char* reserved2);

// ---- Look-ups -------------------------------------------------------------
// Whether a node of g.tickerList points at this record.
Boolean IsValidTicker(TickerRec* ticker);
// The first ticker of g.tickerList with exactly this symbol; NULL when none.
TickerRec* GetTickerFromSymbol(const char* symbol);
// Whether ticker is one of g.tickerList's tickers of that symbol; the
// ticker itself is not read, so it may be one that has gone.
Boolean IsIntradayTickerOf(const char* symbol, const TickerRec* ticker);
// Whether ticker is one of g.tickerList's, by its address alone.
Boolean IsIntradayTicker(const TickerRec* ticker);
// Changes whenever a ticker joins or leaves g.tickerList: tickers found
// under one value are still there while it stands.
UInt64 IntradayTickerListGeneration();
// The end-of-day list for the types 13 and 14, else GetTickerFromSymbol.
TickerRec* GetTickerFromSymbolAndType(const char* symbol, long tickType);
// The ticker of either list with this tickerID; NULL once it has gone.
TickerRec* GetTickerFromID(UInt32 tickerID);
// Unlinks and frees the first node of the list for this ticker (the ticker
// stays); returns the node that takes its place, NULL when none.
TickerLLRec* RemoveTickerFromTickerList(TickerLLRec** head, TickerRec* ticker);
TickerLLRec* RemoveTickerFromTickerListByUniqueID(TickerLLRec** head, UInt32 uniqueID);
// Links the node at the tail of one of the two ticker lists, and unlinks it
// again (not freed). The intraday list keeps an index by symbol beside it,
// which these keep up: nodes of g.tickerList come and go through them only.
void LinkTickerNode(TickerLLRec** head, TickerLLRec* node);
void UnlinkTickerNode(TickerLLRec** head, TickerLLRec* node);

// ---- Subscriptions by ticker ------------------------------------------------
// Beside each module's list (newest first), every live subscription of a
// ticker with its module and a serial that grows with every subscription
// made: the order of a module's list is the serials' descending order.
struct SubscriptionRef {
    TickerLLRec* link;
    ModuleRec* module;
    UInt64 serial;
};
// The ticker's live subscriptions, oldest first; NULL when none. The ticker
// is not read.
const std::vector<SubscriptionRef>* SubscriptionsOfTicker(const TickerRec* ticker);
// The subscription is taken out of its module's list (Modules retires it).
void ForgetSubscription(TickerLLRec* link);

// The quit sequence: the unsaved ticks of every intraday ticker to its log.
void SaveEveryTicker();
