// Modules: the clients of the engine (charts, script modules, the alert
// manager, Get-Info windows, plug-ins). Each owns a ModuleRec whose pluginID
// is the event class of every module event the engine sends it; module
// events go synchronously to the application event target, where every
// module's handler sits and takes only its own class. RunModules turns the
// ticks of a batch into bars at each subscription's own interval.
//
// Lifetime: a module, a subscription node or a ticker that a delivery in
// progress or a running history feed may still hold is unlinked at once but
// freed only when none can reach it any more, so a handler may unregister or
// release anything, and a feed may test its records after a yield.
#pragma once

#include "engine/PluginModule.h"
#include "engine/TickRecords.h"
#include "toolbox/Windows.h"

#include <cstdio>

struct PositionRec;
struct TradeRec;

// One weight table of a script module's optimiser.
struct AITableRec {
    float weights[159];
};

// ModuleRec.flags.
enum : UInt32 {
    kModuleHistoryFeedRunning = 2,  // live bars are held back
    kModuleBeingReleased = 4,       // a running feed stops after its next yield
};

// Module types.
enum : OSType {
    kChartModuleType = 0,          // also rules script modules
    kPlugInModuleType = 'Plug',
    kGetInfoModuleType = 'Info',
    kAlertModuleType = 'Alrt',
    kTrawlixModuleType = 'Scan',
};

// The first module of a run; each further one counts up by one.
constexpr OSType kFirstPluginID = 'Mid0';

struct ModuleRec {
    // The PluginModuleRec head, as plug-ins see it.
    ModuleRec* next;
    OSType pluginID;
    OSType moduleType;

    PositionRec* positions;        // paper trading of a script module
    TradeRec* trades;              // newest first
    TickerLLRec* subscriptions;    // newest first
    char name[32];
    // A script module's working state; the engine never reads it.
    toolbox::WindowRef graphWindow;
    toolbox::WindowRef listWindow;
    FILE* optimiserLog;
    AITableRec current;
    AITableRec best[10];
    float confidence;
    SInt16 generation;
    float cash;
    UInt32 tradeCount;

    UInt32 flags;                  // kModuleHistoryFeedRunning, kModuleBeingReleased
    SInt32 runningFeeds;           // history feeds started and not yet ended
};
static_assert(offsetof(ModuleRec, next) == offsetof(PluginModuleRec, next));
static_assert(offsetof(ModuleRec, pluginID) == offsetof(PluginModuleRec, pluginID));
static_assert(offsetof(ModuleRec, moduleType) == offsetof(PluginModuleRec, moduleType));

// Module events: class = the module's pluginID, parameter '----'.
enum : OSType {
    kQuoteEventKind = 'Quot',           // GenericTickRec, a bar closed by this tick
    kEndOfDayQuoteEventKind = 'EODQ',   // GenericTickRec, one day's bar
    kExtendedQuoteEventKind = 'ExtQ',   // ExtendedTickRec
    kOptionQuoteEventKind = 'DOpQ',     // GenericOptionTickRec
    kFullQuoteEventKind = 'FulQ',       // FullTickRec
    kTradeEventKind = 'Trad',           // TradeRec
    kTerminateEventKind = 'Term',       // no parameter
};
enum : OSType {
    kTickParamType = 'Tick',
    kExtendedTickParamType = 'ExtT',
    kOptionTickParamType = 'OTic',
    kFullTickParamType = 'FulQ',
    kTradeParamType = 'Trad',
};
// Parameter sizes in bytes. A trade record holds two pointers.
enum : size_t {
    kTickParamSize = 156,
    kExtendedTickParamSize = 122,
    kOptionTickParamSize = 66,
    kFullTickParamSize = 176,
    kTradeParamSize = 16 + 2 * sizeof(void*),
};

// Plug-in broadcasts, posted to the main event queue.
enum : OSType {
    kPlugInEventClass = 'Plug',
    kEnableModulesEventKind = 'Enbl',   // the market opened for modules
    kDisableModulesEventKind = 'Dsbl',  // it closed
};

// A new zero-filled module with the next pluginID, at the head of g.moduleList.
ModuleRec* CreateUinqueModule(OSType moduleType);
// Unregisters every symbol of the module and frees its subscriptions and
// the module; both are freed once no history feed of it can still run. A
// module that is not in the list keeps its memory and loses flag 4.
void ReleaseModule(ModuleRec* module);

// Sends one module event to the application target and waits for the
// handlers. module is not read. The parameter is copied from data by kind;
// other kinds (and 'Term') carry none.
void SendPluginSpecificEvent(ModuleRec* module, OSType eventClass, OSType kind, void* data);
// Posts one 'Plug' event with high priority; a value other than 0 goes with
// it as '----' of type 'magn'.
void PostPlugInEvent(OSType kind, UInt32 value);

// Sends the bars due after a batch of ticks: for every subscription of a
// ticker that got a tick, the bar grows by the newest price and is sent
// when the subscription's interval has passed since the last bar and no
// history feed runs for the module. It walks every subscription of every
// module; tick intake sends the same bars in the same order by way of the
// new tickers' own subscriptions (SendDueBar), which stays fast with
// thousands of symbols.
void RunModules();
// RunModules' step for one subscription whose ticker has a new tick: the
// bar grows and, when due, goes to the module. False once the module is
// being released (its other subscriptions get nothing more).
bool SendDueBar(ModuleRec* module, TickerLLRec* link);

// The quit sequence: 'Term' to every module, newest first, for as long as
// the quitting bit of g.flags stays set.
void SendTermToEveryModule();

// The history feeds' bookkeeping. Started: flag 2 set, one more running
// feed. Ended: one fewer; flag 2 cleared when none runs; a released module
// is freed once its last feed has ended. A feed calls Ended last, after its
// last use of the module.
void HistoryFeedStarted(ModuleRec* module);
void HistoryFeedEnded(ModuleRec* module);
// Starts a feed's thread for the module: HistoryFeedStarted, then the
// thread. When entry is null or the thread cannot be made, the task block is
// freed and the module left as it was. The block is a std::calloc block.
OSErr StartHistoryFeed(ModuleRec* module, void (*entry)(void*), void* task);

// Deliveries: while any is in progress, nothing unlinked is freed.
void BeginEngineDelivery();
void EndEngineDelivery();
struct EngineDeliveryScope {
    EngineDeliveryScope() { BeginEngineDelivery(); }
    ~EngineDeliveryScope() { EndEngineDelivery(); }
    EngineDeliveryScope(const EngineDeliveryScope&) = delete;
    EngineDeliveryScope& operator=(const EngineDeliveryScope&) = delete;
};

// The registry hands over what it unlinks; each is freed at once when no
// delivery or feed can hold it, otherwise later.
void RetireSubscription(TickerLLRec* node);
void RetireTicker(TickerRec* ticker);
// How many subscriptions have been retired so far: a feed whose links were
// all held when this count was read holds them still while it stays.
UInt64 RetiredSubscriptionCount();

// Records waiting to be freed (for tests).
size_t RetiredRecordCount();
