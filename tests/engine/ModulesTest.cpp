// Modules and module events: bars at each subscription's interval, bars
// held back while a history feed runs, parameters by kind, plug-in
// broadcasts, and handlers that unregister or release during delivery.
#include "EngineTestSupport.h"

#include "tests/support/TestSupport.h"

using namespace enginetest;

namespace {

// Drives the engine with single ticks and batches, and reads what each module was sent from a
// ModuleRecorder attached to it. The helper registers the symbol first and the recorder comes
// after, so the event sent on registration is not counted. Deliver then offers a tick to the
// subscriptions, which fold prices into a running bar and send it once their interval has passed.
// The modules hang on the global list g.moduleList, newest first, so the order in which a test
// creates them decides who is reached first.
class ModulesTest : public EngineTest {
protected:
    // A module subscribed to symbol at frequency, its immediate zero 'Quot'
    // already received and forgotten.
    ModuleRec* Subscribed(const char* symbol, short frequency, ModuleRec* module = nullptr)
    {
        // Passing a module adds a further subscription to it instead of creating a new one, which
        // is how a test gets two intervals or two symbols on one module.
        if (!module)
            module = CreateUinqueModule(kChartModuleType);
        // A writable, zero-filled copy of the name. The copy is unbounded, so a symbol may have at
        // most 15 characters.
        char buffer[16] = {};
        std::strcpy(buffer, symbol);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_NE(RegisterTicker(module, buffer, frequency, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr),
                  nullptr);
        return module;
    }
    static constexpr UInt32 k10h = kMonday10am;
};

TEST_F(ModulesTest, BarCoversTheTicksSinceTheLastBar)
{
    ModuleRec* module = Subscribed("AAPL", 60);
    ModuleRecorder recorder(module);
    Deliver(MakeTick("AAPL", k10h, 10.0f, 100));  // the bar of 10:00:00
    ASSERT_EQ(recorder.events.size(), 1u);
    // The ticks at 5 and 35 seconds fall inside the 60 seconds since the last bar, so they only
    // widen the running one: open 10.5, high 10.5, low 9.5. The tick at 70 seconds is due and
    // sends it.
    Deliver(MakeTick("AAPL", k10h + 5, 10.5f, 200));
    Deliver(MakeTick("AAPL", k10h + 35, 9.5f, 300));
    EXPECT_EQ(recorder.events.size(), 1u);
    Deliver(MakeTick("AAPL", k10h + 70, 10.2f, 400));
    ASSERT_EQ(recorder.events.size(), 2u);
    const ReceivedEvent& bar = recorder.events[1];
    EXPECT_EQ(bar.kind, kQuoteEventKind);
    EXPECT_EQ(bar.parameterType, kTickParamType);
    EXPECT_EQ(bar.parameterSize, 156u);
    EXPECT_EQ(bar.tick.time, k10h + 70);
    EXPECT_FLOAT_EQ(bar.tick.price, 10.2f);
    EXPECT_FLOAT_EQ(bar.tick.intraQuoteLow, 9.5f);
    EXPECT_FLOAT_EQ(bar.tick.intraQuoteHigh, 10.5f);
    // The open is the first price after the previous bar, 10.5, and not the 10.0 which that bar
    // already reported.
    EXPECT_FLOAT_EQ(bar.tick.intraQuoteOpen, 10.5f);
    // The next interval counts from the tick that closed the bar, 10:01:10, and not from a whole
    // minute. The open goes back to its unset mark so that the next tick starts a new bar.
    EXPECT_EQ(module->subscriptions->lastSentTime, k10h + 70);
    EXPECT_EQ(module->subscriptions->barOpen, kUnsetBarOpen);
}

TEST_F(ModulesTest, EachSubscriptionHasItsOwnInterval)
{
    ModuleRec* module = Subscribed("AAPL", 10);
    Subscribed("AAPL", 60, module);
    ModuleRecorder recorder(module);
    // Both ends are included: s runs over 0, 10, ... 120. The 60 second subscription is due at 0,
    // 60 and 120, and its bars arrive in the same recorder as the 10 second ones.
    for (UInt32 s = 0; s <= 120; s += 10)
        Deliver(MakeTick("AAPL", k10h + s, 10.0f + float(s) / 100, 100 + s));
    // 13 ticks: every one closes a 10 s bar, every sixth a 60 s bar.
    EXPECT_EQ(recorder.events.size(), 13u + 3u);
}

TEST_F(ModulesTest, RunningFeedHoldsBarsBackUntilItEnds)
{
    ModuleRec* module = Subscribed("AAPL", 60);
    ModuleRecorder recorder(module);
    HistoryFeedStarted(module);
    Deliver(MakeTick("AAPL", k10h, 10.0f, 100));
    // Two minutes after the first tick this would be due at an interval of 60 seconds; only the
    // running feed keeps it back.
    Deliver(MakeTick("AAPL", k10h + 120, 12.0f, 200));
    EXPECT_TRUE(recorder.events.empty());
    // Held ticks are not lost. They are folded into the subscription's bar, read here while the
    // feed still runs: low and open 10 from the first tick, high 12 from the second.
    TickerLLRec* link = module->subscriptions;
    EXPECT_EQ(link->barLow, 10.0f);
    EXPECT_EQ(link->barHigh, 12.0f);
    EXPECT_EQ(link->barOpen, 10.0f);
    HistoryFeedEnded(module);
    Deliver(MakeTick("AAPL", k10h + 130, 11.0f, 300));
    ASSERT_EQ(recorder.events.size(), 1u);
    // The single bar spans everything that was held. The last price, 11, lies between 10 and 12,
    // so these limits can only come from the ticks delivered during the feed.
    EXPECT_FLOAT_EQ(recorder.events[0].tick.intraQuoteLow, 10.0f);
    EXPECT_FLOAT_EQ(recorder.events[0].tick.intraQuoteHigh, 12.0f);
    EXPECT_FLOAT_EQ(recorder.events[0].tick.intraQuoteOpen, 10.0f);
}

TEST_F(ModulesTest, TwoFeedsHoldBarsUntilBothEnded)
{
    ModuleRec* module = Subscribed("AAPL", 10);
    ModuleRecorder recorder(module);
    HistoryFeedStarted(module);
    HistoryFeedStarted(module);
    // Feeds are counted, not flagged: two starts and one end leave one feed running, so the next
    // tick must still be held back.
    HistoryFeedEnded(module);
    Deliver(MakeTick("AAPL", k10h, 10.0f, 100));
    EXPECT_TRUE(recorder.events.empty());
    HistoryFeedEnded(module);
    Deliver(MakeTick("AAPL", k10h + 20, 10.5f, 200));
    EXPECT_EQ(recorder.events.size(), 1u);
}

TEST_F(ModulesTest, ParametersFollowTheKind)
{
    ModuleRec* module = CreateUinqueModule(kPlugInModuleType);
    ModuleRecorder recorder(module);
    GenericTickRec tick = MakeTick("AAPL", k10h, 1.0f);
    unsigned char full[176] = {1, 2, 3};
    // A tick is passed along here on purpose: the kind decides whether a parameter is attached,
    // and a terminate event drops it.
    SendPluginSpecificEvent(module, module->pluginID, kTerminateEventKind, &tick);
    SendPluginSpecificEvent(module, module->pluginID, kEndOfDayQuoteEventKind, &tick);
    SendPluginSpecificEvent(module, module->pluginID, kFullQuoteEventKind, full);
    // A quote without data is still sent, only with no parameter, so a handler has to allow for
    // its absence.
    SendPluginSpecificEvent(module, module->pluginID, kQuoteEventKind, nullptr);
    ASSERT_EQ(recorder.events.size(), 4u);
    EXPECT_FALSE(recorder.events[0].hasParameter);
    EXPECT_EQ(recorder.events[1].parameterType, kTickParamType);
    EXPECT_EQ(recorder.events[1].tick.time, k10h);
    EXPECT_EQ(recorder.events[2].parameterType, kFullTickParamType);
    EXPECT_EQ(recorder.events[2].parameterSize, 176u);
    EXPECT_FALSE(recorder.events[3].hasParameter);
}

TEST_F(ModulesTest, ExtendedQuoteTickersSendTheirExtendedQuote)
{
    ModuleRec* module = CreateUinqueModule(kGetInfoModuleType);
    char symbol[16] = "IBM";
    TickerRec* ticker = RegisterTicker(module, symbol, 5, kExtendedQuoteTickType, kNoHistory, kUntilNow, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(ticker, nullptr);
    ASSERT_EQ(ticker->tickType, kExtendedQuoteTickType);
    // The name is written straight into the ticker's record, while the delivered tick carries only
    // symbol, time and price. Finding it in the event shows that the parameter was taken from the
    // ticker.
    std::strcpy(ticker->extendedTick.fullName, "International Business Machines");
    ModuleRecorder recorder(module);
    Deliver(MakeTick("IBM", k10h, 80.0f));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].kind, kExtendedQuoteEventKind);
    EXPECT_EQ(recorder.events[0].parameterSize, 122u);
    EXPECT_STREQ(recorder.events[0].extended.fullName, "International Business Machines");
}

TEST_F(ModulesTest, PlugInBroadcastsArePostedWithTheirValue)
{
    testsupport::EnsureApplication();
    std::vector<std::pair<OSType, std::optional<UInt32>>> seen;
    toolbox::EventHandlerRef handler = nullptr;
    // The handler captures the local vector by reference, so it must be removed before the test
    // returns. That is why the removal below stands ahead of the ASSERT, which may leave early.
    toolbox::InstallEventHandler(
        toolbox::GetApplicationEventTarget(),
        [&](toolbox::EventHandlerCallRef, toolbox::Event& event) -> OSStatus {
            seen.emplace_back(event.kind(),
                              event.Get<UInt32>(toolbox::kEventParamDirectObject, toolbox::typeUInt32));
            return noErr;
        },
        {{kPlugInEventClass, kEnableModulesEventKind}, {kPlugInEventClass, kDisableModulesEventKind}}, &handler);
    PostPlugInEvent(kEnableModulesEventKind, 7);
    PostPlugInEvent(kDisableModulesEventKind, 0);
    EXPECT_TRUE(seen.empty());  // queued, not sent
    testsupport::PumpUntil([&] { return seen.size() == 2; }, 2000);
    toolbox::RemoveEventHandler(handler);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, kEnableModulesEventKind);
    EXPECT_EQ(seen[0].second, std::optional<UInt32>(7));
    EXPECT_EQ(seen[1].first, kDisableModulesEventKind);
    // The value 0 is posted as no parameter at all, so a receiver sees an empty optional and not a
    // zero.
    EXPECT_EQ(seen[1].second, std::nullopt);
}

TEST_F(ModulesTest, HandlersMayUnregisterAndReleaseDuringDelivery)
{
    // Walk order is newest module first: releaser, dropper, watcher.
    ModuleRec* watcher = Subscribed("AAPL", 10);
    Subscribed("MSFT", 10, watcher);
    ModuleRec* dropper = Subscribed("AAPL", 10);
    Subscribed("AAPL", 20, dropper);
    Subscribed("MSFT", 10, dropper);
    ModuleRec* releaser = Subscribed("MSFT", 10);
    Subscribed("AAPL", 10, releaser);
    ModuleRecorder watched(watcher);
    ModuleRecorder dropped(dropper);
    ModuleRecorder released(releaser);
    // The first event removes all three of the dropper's subscriptions while the walk may still be
    // standing on one of them. One call for AAPL takes away both the 10 and the 20 second
    // subscription.
    dropped.onEvent = [&](const ReceivedEvent&) {
        char aapl[16] = "AAPL";
        char msft[16] = "MSFT";
        UnRegisterTicker(aapl, dropper);
        UnRegisterTicker(msft, dropper);
    };
    // The module releases itself from inside its own handler, so its record has to stay readable
    // until the walk has moved past it.
    released.onEvent = [&](const ReceivedEvent&) { ReleaseModule(releaser); };

    // Both symbols are due for each module in the same batch. The watcher gets its two bars, while
    // the other two get one each, because their first event ends their remaining subscriptions.
    BatchRequest batch({MakeTick("AAPL", k10h, 10.0f), MakeTick("MSFT", k10h, 20.0f)});
    batch.Run();
    EXPECT_EQ(released.events.size(), 1u);
    EXPECT_EQ(dropped.events.size(), 1u);
    EXPECT_EQ(watched.events.size(), 2u);
    EXPECT_EQ(dropper->subscriptions, nullptr);
    // The releaser was the head of the list, so the dropper moves up. Losing its subscriptions
    // does not take a module off the list.
    EXPECT_EQ(g.moduleList, dropper);
    EXPECT_EQ(RetiredRecordCount(), 0u);  // freed once the walk was over
    // Of four registrations for AAPL, two from the dropper and one each from the releaser and the
    // watcher, only the watcher's is left.
    EXPECT_EQ(GetTickerFromSymbol("AAPL")->registrationCount, 1);

    Deliver(MakeTick("AAPL", k10h + 30, 11.0f));
    EXPECT_EQ(watched.events.size(), 3u);
    EXPECT_EQ(dropped.events.size(), 1u);
}

TEST_F(ModulesTest, HandlerReleasingTheNextModuleStopsItsBars)
{
    ModuleRec* later = Subscribed("AAPL", 10);
    ModuleRec* first = Subscribed("AAPL", 10);
    ModuleRecorder early(first);
    ModuleRecorder late(later);
    // The module created last is reached first, so this handler releases the very one the walk
    // would visit next. A successor remembered from before the call would lead to a released
    // module.
    early.onEvent = [&](const ReceivedEvent&) { ReleaseModule(later); };
    Deliver(MakeTick("AAPL", k10h, 10.0f));
    EXPECT_EQ(early.events.size(), 1u);
    EXPECT_TRUE(late.events.empty());
    EXPECT_EQ(g.moduleList, first);
    EXPECT_EQ(first->next, nullptr);
}

TEST_F(ModulesTest, ReleasedModuleOutlivesItsRunningFeed)
{
    ModuleRec* module = Subscribed("AAPL", 10);
    HistoryFeedStarted(module);
    ReleaseModule(module);
    // Unlinked and unsubscribed, but still readable by the feed.
    EXPECT_EQ(g.moduleList, nullptr);
    EXPECT_EQ(GetTickerFromSymbol("AAPL"), nullptr);
    EXPECT_EQ(module->flags & kModuleBeingReleased, kModuleBeingReleased);
    EXPECT_EQ(module->subscriptions, nullptr);
    EXPECT_GE(RetiredRecordCount(), 2u);  // the module, its node and its ticker
    // The end of the last feed is what lets the retired records go, so the module pointer must not
    // be used after this call.
    HistoryFeedEnded(module);
    EXPECT_EQ(RetiredRecordCount(), 0u);
}

TEST_F(ModulesTest, ModuleOutsideTheListIsKept)
{
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    // With a single module, next is null and the list becomes empty. ReleaseModule then does not
    // find the module and leaves it alone, neither flagged nor retired, so the test frees it
    // itself.
    g.moduleList = module->next;  // taken out behind the engine's back
    ReleaseModule(module);
    EXPECT_EQ(module->flags & kModuleBeingReleased, 0u);
    EXPECT_EQ(RetiredRecordCount(), 0u);
    std::free(module);
}

TEST_F(ModulesTest, TermGoesToEveryModule)
{
    ModuleRec* a = CreateUinqueModule(kChartModuleType);
    ModuleRec* b = CreateUinqueModule(kPlugInModuleType);
    ModuleRecorder ra(a);
    ModuleRecorder rb(b);
    // The newer module is reached first and releases itself while the walk goes on, and the older
    // one must still get its event.
    rb.onEvent = [&](const ReceivedEvent&) { ReleaseModule(b); };
    // The walk goes on only while this flag is set, so it has to be raised before the call.
    g.flags |= kQuittingFlag;
    SendTermToEveryModule();
    ASSERT_EQ(ra.events.size(), 1u);
    ASSERT_EQ(rb.events.size(), 1u);
    EXPECT_EQ(ra.events[0].kind, kTerminateEventKind);
    EXPECT_EQ(g.moduleList, a);

    // A cancelled quit stops the walk.
    ModuleRec* c = CreateUinqueModule(kChartModuleType);  // newest, sent first
    ModuleRecorder rc(c);
    rc.onEvent = [&](const ReceivedEvent&) { g.flags &= ~kQuittingFlag; };
    SendTermToEveryModule();
    EXPECT_EQ(rc.events.size(), 1u);
    // Still the one event of the first round: the newest module cleared the flag, and the walk
    // ended before it came to this one.
    EXPECT_EQ(ra.events.size(), 1u);
}

}  // namespace
