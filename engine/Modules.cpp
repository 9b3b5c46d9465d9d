// Modules, module events, the bar sender and the lifetime of what the
// engine unlinks while a delivery or a history feed may still hold it.
#include "engine/Modules.h"

#include "engine/HistoryFeeds.h"

#include "engine/TickIntake.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "foundation/Threads.h"
#include "toolbox/Events.h"
#include "toolbox/Threads.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

OSType sNextPluginID = kFirstPluginID;

// Deliveries in progress (on any cooperative thread) and feeds running.
int sDeliveryDepth = 0;
int sRunningFeeds = 0;

// Unlinked records that something may still hold.
std::vector<TickerLLRec*> sRetiredNodes;
std::vector<TickerRec*> sRetiredTickers;
std::vector<ModuleRec*> sRetiredModules;
UInt64 sSubscriptionsRetired = 0;

bool NothingCanHoldRetiredRecords()
{
    return sDeliveryDepth == 0 && sRunningFeeds == 0;
}

void FreeSubscription(TickerLLRec* node)
{
    std::free(node->ticks.ticks);
    std::free(node);
}

// Frees what waits, when nothing can hold it any more. Freeing calls no
// handler, so nothing is retired while this runs.
void ReclaimRetiredRecords()
{
    if (!NothingCanHoldRetiredRecords())
        return;
    for (TickerLLRec* node : sRetiredNodes)
        FreeSubscription(node);
    sRetiredNodes.clear();
    for (TickerRec* ticker : sRetiredTickers)
        std::free(ticker);
    sRetiredTickers.clear();
    for (ModuleRec* module : sRetiredModules)
        std::free(module);
    sRetiredModules.clear();
}

bool UnlinkModule(ModuleRec* module)
{
    for (ModuleRec** link = &g.moduleList; *link; link = &(*link)->next) {
        if (*link == module) {
            // The module's own next stays as it is: a walk standing on the
            // module goes on from there.
            *link = module->next;
            return true;
        }
    }
    return false;
}

void ResetBar(TickerLLRec* link)
{
    link->barLow = kEmptyBarLow;
    link->barHigh = kEmptyBarHigh;
    link->barOpen = kUnsetBarOpen;
}

}  // namespace

// ---- Lifetime ---------------------------------------------------------------

void BeginEngineDelivery()
{
    ++sDeliveryDepth;
}

void EndEngineDelivery()
{
    if (sDeliveryDepth > 0)
        --sDeliveryDepth;
    ReclaimRetiredRecords();
}

void RetireSubscription(TickerLLRec* node)
{
    if (!node)
        return;
    ForgetSubscription(node);
    node->unlinked = 1;
    ++sSubscriptionsRetired;
    sRetiredNodes.push_back(node);
    ReclaimRetiredRecords();
}

void RetireTicker(TickerRec* ticker)
{
    if (!ticker)
        return;
    sRetiredTickers.push_back(ticker);
    ReclaimRetiredRecords();
}

UInt64 RetiredSubscriptionCount()
{
    return sSubscriptionsRetired;
}

size_t RetiredRecordCount()
{
    return sRetiredNodes.size() + sRetiredTickers.size() + sRetiredModules.size();
}

void HistoryFeedStarted(ModuleRec* module)
{
    if (!module)
        return;
    ++module->runningFeeds;
    ++sRunningFeeds;
    module->flags |= kModuleHistoryFeedRunning;
}

void HistoryFeedEnded(ModuleRec* module)
{
    if (!module || module->runningFeeds <= 0)
        return;
    --module->runningFeeds;
    if (sRunningFeeds > 0)
        --sRunningFeeds;
    if (module->runningFeeds == 0)
        module->flags &= ~kModuleHistoryFeedRunning;
    ReclaimRetiredRecords();
}

OSErr StartHistoryFeed(ModuleRec* module, void (*entry)(void*), void* task)
{
    if (!module || !entry || !task) {
        std::free(task);
        return paramErr;
    }
    HistoryFeedStarted(module);
    const OSErr err = RunTaskOnThread(entry, task);  // frees the block when it fails
    if (err != noErr)
        HistoryFeedEnded(module);
    return err;
}

// ---- Modules ----------------------------------------------------------------

ModuleRec* CreateUinqueModule(OSType moduleType)
{
    auto* module = static_cast<ModuleRec*>(std::calloc(1, sizeof(ModuleRec)));
    if (!module)
        return nullptr;
    module->next = g.moduleList;
    g.moduleList = module;
    module->pluginID = sNextPluginID++;
    module->moduleType = moduleType;
    return module;
}

void ReleaseModule(ModuleRec* module)
{
    if (!module)
        return;
    EngineDeliveryScope scope;
    module->flags |= kModuleBeingReleased;
    // A running feed sees flag 4 right after its next yield and ends.
    if (module->flags & kModuleHistoryFeedRunning)
        toolbox::YieldToAnyThread();
    // Each call takes out at least the head node (and every other node of
    // the same symbol), which the registry retires.
    while (module->subscriptions) {
        char symbol[kSymbolFieldSize];
        std::memcpy(symbol, module->subscriptions->ticker->symbol, sizeof symbol);
        symbol[kMaxSymbolLength] = 0;
        TickerLLRec* head = module->subscriptions;
        UnRegisterTicker(symbol, module);
        if (module->subscriptions == head) {
            // Not matched by its own symbol (cannot happen): drop it alone.
            module->subscriptions = head->next;
            RetireSubscription(head);
        }
    }
    if (!UnlinkModule(module)) {
        module->flags &= ~kModuleBeingReleased;
        return;
    }
    sRetiredModules.push_back(module);
}

// ---- Module events ------------------------------------------------------------

void SendPluginSpecificEvent(ModuleRec* /*module*/, OSType eventClass, OSType kind, void* data)
{
    toolbox::Event event(eventClass, kind);
    if (data) {
        switch (kind) {
        case kQuoteEventKind:
        case kEndOfDayQuoteEventKind:
            event.SetParameter(toolbox::kEventParamDirectObject, kTickParamType, data, kTickParamSize);
            break;
        case kExtendedQuoteEventKind:
            event.SetParameter(toolbox::kEventParamDirectObject, kExtendedTickParamType, data,
                               kExtendedTickParamSize);
            break;
        case kOptionQuoteEventKind:
            event.SetParameter(toolbox::kEventParamDirectObject, kOptionTickParamType, data, kOptionTickParamSize);
            break;
        case kFullQuoteEventKind:
            event.SetParameter(toolbox::kEventParamDirectObject, kFullTickParamType, data, kFullTickParamSize);
            break;
        case kTradeEventKind:
            event.SetParameter(toolbox::kEventParamDirectObject, kTradeParamType, data, kTradeParamSize);
            break;
        case kHistoryFailedEventKind:
            event.SetParameter(toolbox::kEventParamDirectObject, toolbox::typeChar, data,
                               std::strlen(static_cast<const char*>(data)));
            break;
        default:
            break;
        }
    }
    EngineDeliveryScope scope;
    toolbox::SendEventToEventTarget(event, toolbox::GetApplicationEventTarget());
}

void PostPlugInEvent(OSType kind, UInt32 value)
{
    toolbox::Event event(kPlugInEventClass, kind);
    if (value != 0)
        event.SetParameter(toolbox::kEventParamDirectObject, toolbox::typeUInt32, &value, sizeof value);
    toolbox::PostEventToQueue(std::move(event), toolbox::EventPriority::High);
}

void SendTermToEveryModule()
{
    EngineDeliveryScope scope;
    for (ModuleRec* module = g.moduleList; module && (g.flags & kQuittingFlag); module = module->next) {
        if (module->flags & kModuleBeingReleased)
            continue;
        SendPluginSpecificEvent(module, module->pluginID, kTerminateEventKind, nullptr);
    }
}

// ---- The bar sender ---------------------------------------------------------

bool SendDueBar(ModuleRec* module, TickerLLRec* link)
{
    if (!module || !link || link->unlinked || (module->flags & kModuleBeingReleased))
        return !(module && (module->flags & kModuleBeingReleased));
    TickerRec* ticker = link->ticker;
    if (!ticker || !ticker->newTick)
        return true;
    GenericTickRec& tick = ticker->ticks[ticker->newestTick];
    const float price = tick.price;
    if (price < link->barLow)
        link->barLow = price;
    if (price > link->barHigh)
        link->barHigh = price;
    if (link->barOpen == kUnsetBarOpen)
        link->barOpen = price;
    if (link->lastSentTime == kHistoryOnlySubscription)
        return true;
    const UInt32 due = link->lastSentTime + link->updateFrequency;
    if (tick.time < due || (module->flags & kModuleHistoryFeedRunning))
        return true;
    tick.intraQuoteLow = link->barLow;
    tick.intraQuoteHigh = link->barHigh;
    tick.intraQuoteOpen = link->barOpen;
    AddTickToTickerLLArray(link, &tick);
    const UInt32 sentTime = tick.time;
    if (ticker->tickType == kExtendedQuoteTickType)
        SendPluginSpecificEvent(module, module->pluginID, kExtendedQuoteEventKind, &ticker->extendedTick);
    else
        SendPluginSpecificEvent(module, module->pluginID, kQuoteEventKind, &tick);
    link->lastSentTime = sentTime;
    ResetBar(link);
    return !(module->flags & kModuleBeingReleased);
}

void RunModules()
{
    // Handlers may unregister, release or create anything: unlinked records
    // keep their memory and their next links until this walk is over, and
    // are skipped; records created meanwhile sit at list heads, behind us.
    EngineDeliveryScope scope;
    for (ModuleRec* module = g.moduleList; module; module = module->next) {
        if (module->flags & kModuleBeingReleased)
            continue;
        for (TickerLLRec* link = module->subscriptions; link; link = link->next) {
            if (link->unlinked || !link->ticker || !MayHaveNewTick(link->ticker))
                continue;
            if (!SendDueBar(module, link))
                break;
        }
    }
}
