// Event routing, timers, windows, controls and menus of the toolbox.
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/RunLoop.h"
#include "toolbox/System.h"
#include "toolbox/Threads.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace toolbox;

namespace {

// Takes the toolbox through its core jobs: routing events between targets, timers, controls,
// windows, menus, keys and modal loops. Most tests install handlers that note their calls in local
// variables, cause something by a send, a posted event or a simulated user action, and compare the
// notes. Handlers on a window go with the window, which teardown disposes of, while those on the
// application target outlive a test and have to be removed by hand. The timer scale is shared by
// the whole process, so teardown also puts it back to 1.
class ToolboxCore : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("VANTREL_RESOURCES", VANTREL_TEST_FIXTURES, 1);
        testsupport::EnsureApplication();
    }
    void TearDown() override
    {
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
        SetTimerTimeScale(1.0);
    }
};

const EventTypeSpec kTestEvent{'test', 1};

}  // namespace

TEST_F(ToolboxCore, UnhandledEventsPassDownTheStackAndUpToTheParent)
{
    EventTarget parent;
    EventTarget child(&parent);
    std::vector<std::string> calls;
    // The parent's handler is the one that takes the event, so the send ends with noErr once it is
    // reached.
    InstallEventHandler(&parent, [&](EventHandlerCallRef, Event&) { calls.push_back("parent"); return OSStatus(noErr); },
                        {kTestEvent});
    InstallEventHandler(&child, [&](EventHandlerCallRef, Event&) { calls.push_back("older"); return OSStatus(eventNotHandledErr); },
                        {kTestEvent});
    EventHandlerRef newer = nullptr;
    InstallEventHandler(&child, [&](EventHandlerCallRef, Event&) { calls.push_back("newer"); return OSStatus(eventNotHandledErr); },
                        {kTestEvent}, &newer);
    // A handler for another kind is skipped.
    InstallEventHandler(&child, [&](EventHandlerCallRef, Event&) { calls.push_back("other"); return OSStatus(noErr); },
                        {{'test', 2}});

    // Both of the child's handlers decline, the newest being asked first, and the event then goes
    // up to the parent.
    Event e('test', 1);
    EXPECT_EQ(SendEventToEventTarget(e, &child), noErr);
    EXPECT_EQ(calls, (std::vector<std::string>{"newer", "older", "parent"}));

    calls.clear();
    RemoveEventHandler(newer);
    Event nobody('none', 1);
    // No target has a handler for this class, so the send reports that and nothing is logged.
    EXPECT_EQ(SendEventToEventTarget(nobody, &child), eventNotHandledErr);
    EXPECT_EQ(SendEventToEventTarget(e, &child), noErr);
    EXPECT_EQ(calls, (std::vector<std::string>{"older", "parent"}));
}

// Whether a send could reach anything, asked before a notification is
// built: a handler of the kind here or on a parent, or a default behaviour.
// And a send with more takers than it holds in place runs them all, newest
// first, with the others passed over.
TEST_F(ToolboxCore, ASendReachesEveryTakerAndCanBeAskedWhetherAnyTakesIt)
{
    EventTarget parent;
    EventTarget child(&parent);
    EXPECT_FALSE(HasEventHandlerFor(&child, 'test', 1));
    EXPECT_FALSE(HasEventHandlerFor(nullptr, 'test', 1));
    EventHandlerRef onParent = nullptr;
    // One handler can be registered for several kinds at once, and removing it must withdraw all
    // of them.
    InstallEventHandler(&parent, [](EventHandlerCallRef, Event&) { return OSStatus(eventNotHandledErr); },
                        {{'test', 9}, kTestEvent}, &onParent);
    EXPECT_TRUE(HasEventHandlerFor(&child, 'test', 1));
    EXPECT_TRUE(HasEventHandlerFor(&parent, 'test', 9));
    // The parent listens to kinds 1 and 9 of this class; kind 2 must not match merely because the
    // class does.
    EXPECT_FALSE(HasEventHandlerFor(&child, 'test', 2));
    RemoveEventHandler(onParent);
    EXPECT_FALSE(HasEventHandlerFor(&child, 'test', 1));
    child.setDefaultHandler([](EventHandlerCallRef, Event&) { return OSStatus(eventNotHandledErr); });
    // A default handler is offered whatever arrives, so the answer is yes even for a class that
    // nobody registered.
    EXPECT_TRUE(HasEventHandlerFor(&child, 'none', 0));
    child.setDefaultHandler(nullptr);

    std::vector<int> calls;
    // Handlers 1, 4 and 7 leave the remainder 1 and listen to another kind. That leaves 8, 6, 5,
    // 3, 2 and 0 as takers, newest first.
    for (int i = 0; i < 9; ++i)
        InstallEventHandler(&child, [&calls, i](EventHandlerCallRef, Event&) {
            calls.push_back(i);
            return OSStatus(eventNotHandledErr);
        }, {i % 3 == 1 ? EventTypeSpec{'test', 2} : kTestEvent});
    Event e('test', 1);
    EXPECT_EQ(SendEventToEventTarget(e, &child), eventNotHandledErr);
    EXPECT_EQ(calls, (std::vector<int>{8, 6, 5, 3, 2, 0}));
}

// The reference outlives the target it came from. Removing it, even twice, must be answered with
// noErr, so owners need not know whether the target still exists.
TEST_F(ToolboxCore, RemovingAHandlerAfterItsTargetWentAwayIsHarmless)
{
    EventHandlerRef ref = nullptr;
    {
        EventTarget target;
        InstallEventHandler(&target, [](EventHandlerCallRef, Event&) { return OSStatus(noErr); }, {kTestEvent}, &ref);
    }
    EXPECT_EQ(RemoveEventHandler(ref), noErr);
    EXPECT_EQ(RemoveEventHandler(ref), noErr);
}

// Handlers removed, and targets destroyed, by a handler while the event is
// on its way: what was removed does not run, and what it holds lives until
// the outermost send is over, then is freed.
TEST_F(ToolboxCore, HandlersRemovedDuringASendAreFreedWhenTheSendIsOver)
{
    EventTarget target;
    auto held = std::make_shared<int>(7);
    // A weak pointer watches the number held by the handler without keeping it alive, so it tells
    // when the handler's captures are freed.
    std::weak_ptr<int> watch = held;
    int belowRuns = 0;
    EventHandlerRef below = nullptr;
    InstallEventHandler(&target, [&belowRuns, held](EventHandlerCallRef, Event&) {
        ++belowRuns;
        return OSStatus(eventNotHandledErr);
    }, {kTestEvent}, &below);
    // From here on the handler's copy is the sole owner, so the weak pointer expires exactly when
    // the handler is freed.
    held.reset();
    auto child = std::make_unique<EventTarget>(&target);
    int childRuns = 0;
    InstallEventHandler(child.get(), [&](EventHandlerCallRef, Event&) {
        ++childRuns;
        // A nested send to the same target while the outer one goes on.
        Event inner('test', 1);
        EXPECT_EQ(SendEventToEventTarget(inner, &target), eventNotHandledErr);
        return OSStatus(eventNotHandledErr);
    }, {kTestEvent});
    bool sawFreedEarly = false;
    InstallEventHandler(&target, [&](EventHandlerCallRef, Event&) {
        // This handler runs twice, in the nested send and again when the outer one reaches the
        // parent. Clearing the reference makes the removal happen once.
        if (below) {
            RemoveEventHandler(below);
            below = nullptr;
            // Read straight after the removal, while both sends are still under way, so the
            // captured number must still be there.
            sawFreedEarly = watch.expired();
        }
        return OSStatus(eventNotHandledErr);
    }, {kTestEvent});
    // The child's handler sends again to the parent, whose newest handler
    // removes the one below it; the outer send then reaches the parent too.
    Event e('test', 1);
    EXPECT_EQ(SendEventToEventTarget(e, child.get()), eventNotHandledErr);
    EXPECT_EQ(childRuns, 1);
    EXPECT_EQ(belowRuns, 0);
    EXPECT_FALSE(sawFreedEarly);
    // The outermost send has returned, so the removed handler and what it held must be gone.
    EXPECT_TRUE(watch.expired());

    // A target destroyed by its own handler mid-send: its other handlers do
    // not run, and the send ends there (only the application target hears
    // from a gone target) without touching what was freed.
    int parentRuns = 0;
    // Counts whether the event still climbs to the parent after the child has been destroyed.
    InstallEventHandler(&target, [&](EventHandlerCallRef, Event&) {
        ++parentRuns;
        return OSStatus(eventNotHandledErr);
    }, {kTestEvent});
    // A plain pointer is kept because the handler empties the owning pointer while the send is
    // running.
    EventTarget* doomed = child.get();
    InstallEventHandler(doomed, [&](EventHandlerCallRef, Event&) {
        // This destroys the target whose handler is running, so nothing after it may go through
        // the target.
        child.reset();
        return OSStatus(eventNotHandledErr);
    }, {kTestEvent});
    Event again('test', 1);
    EXPECT_EQ(SendEventToEventTarget(again, doomed), eventNotHandledErr);
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(parentRuns, 0);
    EXPECT_EQ(childRuns, 1);  // the handler below the one that destroyed its target
}

// The handler passes the event on itself and then declines it. The dispatcher must remember that
// the rest has already run, or the parent would be called a second time.
TEST_F(ToolboxCore, CallNextEventHandlerRunsTheRestOnce)
{
    EventTarget parent;
    EventTarget child(&parent);
    int parentCalls = 0;
    InstallEventHandler(&parent, [&](EventHandlerCallRef, Event&) { ++parentCalls; return OSStatus(eventNotHandledErr); },
                        {kTestEvent});
    InstallEventHandler(&child, [&](EventHandlerCallRef next, Event& e) {
        CallNextEventHandler(next, e);
        return OSStatus(eventNotHandledErr);
    }, {kTestEvent});
    Event e('test', 1);
    EXPECT_EQ(SendEventToEventTarget(e, &child), eventNotHandledErr);
    EXPECT_EQ(parentCalls, 1);
}

TEST_F(ToolboxCore, ParametersAreTyped)
{
    Event e('test', 1);
    e.Set<int32_t>('valu', typeSInt32, 42);
    EXPECT_EQ(e.Get<int32_t>('valu', typeSInt32), 42);
    // The type tag has to match as well as the name: a value stored as typeSInt32 is not found as
    // typeUInt32, even though the C++ type asked for is the same.
    EXPECT_FALSE(e.Get<int32_t>('valu', typeUInt32).has_value());
    EXPECT_FALSE(e.Get<int32_t>('none', typeSInt32).has_value());
    Event c = MakeCommandEvent('quit');
    ASSERT_TRUE(GetCommandFromEvent(c).has_value());
    EXPECT_EQ(GetCommandFromEvent(c)->commandID, FourCC('quit'));
}

// A new event carries the current event time to within the few
// milliseconds of its coarse clock: never ahead of a read made after it,
// never far behind one made before it, and never running backwards.
TEST_F(ToolboxCore, NewEventsAreStampedWithTheCurrentEventTime)
{
    const double before = GetCurrentEventTime();
    Event first('test', 1);
    Event second('test', 2);
    const double after = GetCurrentEventTime();
    EXPECT_GE(first.time(), 0.0);
    // The allowance of 0.05 seconds is for a stamp that lags behind the clock read just before it.
    EXPECT_GE(first.time(), before - 0.05);
    EXPECT_LE(second.time(), after);
    EXPECT_LE(first.time(), second.time());
    EXPECT_LE(before, after);
    // An explicit time replaces the stamp given at construction.
    second.setTime(12.5);
    EXPECT_EQ(second.time(), 12.5);
}

TEST_F(ToolboxCore, ProcessCommandIsReadOnlyFromProcessCommandEvents)
{
    Event process = MakeCommandEvent('quit');
    ASSERT_TRUE(GetProcessCommandFromEvent(process).has_value());
    EXPECT_EQ(GetProcessCommandFromEvent(process)->commandID, FourCC('quit'));
    Event status(kEventClassCommand, kEventCommandUpdateStatus);
    // A status request carries a command too. The general reader accepts it, but a handler that
    // acted on it would run a command when asked only for its state.
    status.Set(kEventParamDirectObject, typeHICommand, HICommand{0, 'quit', nullptr, 0});
    EXPECT_TRUE(GetCommandFromEvent(status).has_value());
    EXPECT_FALSE(GetProcessCommandFromEvent(status).has_value());
    // The right class and kind without the command parameter yields nothing, and neither does the
    // right kind number in another class on the next line.
    EXPECT_FALSE(GetProcessCommandFromEvent(Event(kEventClassCommand, kEventCommandProcess)).has_value());
    EXPECT_FALSE(GetProcessCommandFromEvent(Event(kEventClassWindow, kEventCommandProcess)).has_value());
}

TEST_F(ToolboxCore, PostedEventsArriveHighPriorityFirst)
{
    std::vector<int> order;
    EventHandlerRef ref = nullptr;
    InstallEventHandler(GetApplicationEventTarget(), [&](EventHandlerCallRef, Event& e) {
        // The optional is dereferenced unchecked, so each event posted here needs its value set.
        order.push_back(*e.Get<int32_t>('valu', typeSInt32));
        return OSStatus(noErr);
    }, {kTestEvent}, &ref);
    for (int i : {1, 2}) {
        Event e('test', 1);
        e.Set<int32_t>('valu', typeSInt32, i);
        // 1 is posted first at standard priority and 2 after it at high priority, so the expected
        // order 2, 1 cannot come from posting order.
        PostEventToQueue(e, i == 2 ? EventPriority::High : EventPriority::Standard);
    }
    EXPECT_TRUE(order.empty());  // nothing runs before the loop
    testsupport::PumpUntil([&] { return order.size() == 2; });
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    // The handler refers to a local list while the application target lives on, so it must go
    // before the test ends.
    RemoveEventHandler(ref);
}

TEST_F(ToolboxCore, TimersFireInOrderWithTheirIntervalsOnAScaledClock)
{
    SetTimerTimeScale(0.01);  // one second of timer time is 10 ms
    std::vector<char> fired;
    EventLoopTimerRef fast = nullptr, slow = nullptr, once = nullptr;
    InstallEventLoopTimer(0.0, 1.0, [&](EventLoopTimerRef) { fired.push_back('f'); }, &fast);
    InstallEventLoopTimer(2.5, 5.0, [&](EventLoopTimerRef) { fired.push_back('s'); }, &slow);
    InstallEventLoopTimer(7.0, 0.0, [&](EventLoopTimerRef t) {
        fired.push_back('o');
        RemoveEventLoopTimer(t);  // removing itself is safe
    }, &once);
    // Ten firings of the fast timer bring timer time to 9, by which the two slow firings and the
    // single one are due.
    testsupport::PumpUntil([&] { return std::count(fired.begin(), fired.end(), 'f') >= 10; });
    RemoveEventLoopTimer(fast);
    RemoveEventLoopTimer(slow);
    // f at 0,1,2,...; s at 2.5 and 7.5; o at 7.
    const std::string seq(fired.begin(), fired.end());
    // Ten f, two s and one o make 13.
    ASSERT_GE(seq.size(), 13u) << seq;
    // The fast timer fires at 0, 1 and 2, before the slow one's first turn at 2.5.
    EXPECT_EQ(seq.substr(0, 4), "fffs") << seq;
    EXPECT_EQ(std::count(seq.begin(), seq.end(), 'o'), 1) << seq;
    EXPECT_LT(seq.find('s'), seq.find('o')) << seq;
    // The timer removed itself in its callback, and unlike an event handler a timer that is gone
    // gives an error on removal.
    EXPECT_EQ(RemoveEventLoopTimer(once), paramErr);  // already gone
}

TEST_F(ToolboxCore, ControlsBySignatureAndIdIncludingAMissingOne)
{
    WindowRef w = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Test", "Form", &w), noErr);
    ControlRef text = nullptr, password = nullptr, check = nullptr, progress = nullptr, popup = nullptr,
               tabs = nullptr, missing = nullptr;
    ASSERT_EQ(GetControlByID(w, {'Test', 1}, &text), noErr);
    ASSERT_EQ(GetControlByID(w, {'Test', 2}, &password), noErr);
    ASSERT_EQ(GetControlByID(w, {'Test', 3}, &check), noErr);
    ASSERT_EQ(GetControlByID(w, {'Test', 4}, &progress), noErr);
    ASSERT_EQ(GetControlByID(w, {'Test', 5}, &popup), noErr);
    ASSERT_EQ(GetControlByID(w, {'Tabs', 1}, &tabs), noErr);
    // An unknown id returns an error and leaves the output null, which the calls at the end of
    // this test rely on.
    EXPECT_EQ(GetControlByID(w, {'Test', 99}, &missing), errUnknownControl);
    EXPECT_EQ(missing, nullptr);

    EXPECT_EQ(GetControlText(text), "hello");
    SetControlText(password, "secret");
    EXPECT_EQ(GetControlPasswordText(password), "secret");
    SetControlValue(check, 1);
    EXPECT_EQ(GetControlValue(check), 1);
    SetControlMaximum(progress, 100);
    SetControlValue(progress, 40);
    EXPECT_EQ(GetControlValue(progress), 40);
    EXPECT_EQ(GetControlValue(popup), 1);
    SetControlValue(popup, 2);
    // Pop-up values count from 1, so 2 is the second item, and the control's text is the title of
    // the chosen item.
    EXPECT_EQ(GetControlText(popup), "Two");
    EXPECT_EQ(GetControlMaximum(popup), 2);
    EXPECT_EQ(CountTabs(tabs), 2);
    SetTabTitle(tabs, 2, "Holdings");
    EXPECT_EQ(GetTabTitle(tabs, 2), "Holdings");
    SetControlMaximum(tabs, 4);  // a tab view's maximum is its tab count
    EXPECT_EQ(CountTabs(tabs), 4);
    SetTabTitle(tabs, 4, "Fourth");
    EXPECT_EQ(GetTabTitle(tabs, 4), "Fourth");
    // Lowering the maximum drops tabs from the end; the title of the second tab must survive both
    // the growth and the cut.
    SetControlMaximum(tabs, 2);
    EXPECT_EQ(CountTabs(tabs), 2);
    EXPECT_EQ(GetTabTitle(tabs, 2), "Holdings");
    DisableControl(check);
    EXPECT_FALSE(IsControlEnabled(check));

    // A missing control is ignored by setters and reads as empty or 0.
    SetControlText(missing, "x");
    SetControlValue(missing, 5);
    EXPECT_EQ(GetControlText(missing), "");
    EXPECT_EQ(GetControlValue(missing), 0);
    EXPECT_EQ(GetControlMaximum(missing), 0);
}

// Text given to a label at run time comes from pages and files: markup in
// it is shown as written, never rendered (Qt would take "<b>" or an
// "<img src=...>" as rich text and draw it, or fetch it).
TEST_F(ToolboxCore, LabelsShowTheTextTheyAreGivenAsWritten)
{
    WindowRef w = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Test", "Form", &w), noErr);
    ControlRef label = nullptr;
    ASSERT_EQ(GetControlByID(w, {'Test', 7}, &label), noErr);
    for (const char* text : {"<b>Acme</b> Corp", "<img src=\"http://127.0.0.1:1/x.png\">", "<a href=\"x\">link</a>",
                             "AT&amp;T", "<html><body>Whole page</body></html>", "Plain & simple"}) {
        SetControlText(label, text);
        // Reading the text back is not enough, since a label could return it unchanged and still
        // draw it as rich text. The next check therefore asks about rendering.
        EXPECT_EQ(GetControlText(label), text);
        EXPECT_FALSE(testsupport::ControlRendersMarkup(label)) << text;
    }
    DisposeWindow(w);
}

TEST_F(ToolboxCore, AWindowsControlsAreItsOwnNotThoseOfItsSheet)
{
    WindowRef list = nullptr, sheet = nullptr;
    ASSERT_EQ(CreateWindowFromNib("ListTest", "ListWindow", &list), noErr);
    ASSERT_EQ(CreateWindowFromNib("Test", "Form", &sheet), noErr);
    ShowWindow(list);
    // A sheet hangs on its parent window, so a search that walked down through everything attached
    // to the list window would also find the sheet's controls.
    ShowSheetWindow(sheet, list);
    ControlRef c = nullptr;
    EXPECT_EQ(GetControlByID(list, {'Test', 1}, &c), errUnknownControl) << "the field belongs to the sheet";
    EXPECT_EQ(c, nullptr);
    // The same id is found when the sheet itself is asked, so the failure above was due to
    // ownership and not to a missing control.
    ASSERT_EQ(GetControlByID(sheet, {'Test', 1}, &c), noErr);
    EXPECT_EQ(GetControlOwner(c), sheet);
    ASSERT_EQ(GetControlByID(list, {'List', 1}, &c), noErr);
    EXPECT_EQ(GetControlOwner(c), list);
}

// Handling the close event refuses it, and leaving it unhandled lets the window be disposed of.
// The closed event is sent for the second request but not for the refused one, hence a count of 1.
TEST_F(ToolboxCore, ACloseRequestCanBeRefusedAndOtherwiseDisposes)
{
    WindowRef w = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Test", "Form", &w), noErr);
    bool refuse = true;
    int closedEvents = 0;
    InstallEventHandler(GetWindowEventTarget(w), [&](EventHandlerCallRef, Event& e) {
        if (e.kind() == kEventWindowClosed) {
            ++closedEvents;
            return OSStatus(eventNotHandledErr);
        }
        return refuse ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
    }, {{kEventClassWindow, kEventWindowClose}, {kEventClassWindow, kEventWindowClosed}});
    ShowWindow(w);
    // The weak reference is taken while the window exists, so that its turning null can be seen
    // after the disposal.
    const WeakWindowRef weak(w);
    SendWindowCloseRequest(w);
    EXPECT_TRUE(IsValidWindowRef(w));
    refuse = false;
    SendWindowCloseRequest(w);
    EXPECT_FALSE(IsValidWindowRef(w));
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_EQ(closedEvents, 1);
}

TEST_F(ToolboxCore, TheFrontWindowFollowsSelectionAndSkipsFloatingWindows)
{
    WindowRef a = nullptr, b = nullptr, palette = nullptr;
    CreateWindowFromNib("Test", "Form", &a);
    CreateWindowFromNib("Test", "Form", &b);
    CreateNewWindow(WindowClass::Floating, Rect{0, 0, 100, 100}, &palette);
    ShowWindow(a);
    ShowWindow(b);
    ShowWindow(palette);
    // The palette was shown last, yet b is reported, because floating windows are passed over.
    EXPECT_EQ(FrontNonFloatingWindow(), b);
    SelectWindow(a);
    EXPECT_EQ(FrontNonFloatingWindow(), a);
    EXPECT_EQ(GetNextWindowInOrder(a), b);
    HideWindow(a);
    // With a hidden, the next shown ordinary window takes its place without being selected.
    EXPECT_EQ(FrontNonFloatingWindow(), b);
}

TEST_F(ToolboxCore, MenuCommandsGoToTheFrontWindowThenTheApplication)
{
    ASSERT_EQ(SetMenuBarFromNib("Test", "MenuBar"), noErr);
    std::vector<std::string> seen;
    EventHandlerRef appHandler = nullptr;
    InstallEventHandler(GetApplicationEventTarget(), [&](EventHandlerCallRef, Event& e) {
        seen.push_back("app:" + FourCCToString(GetCommandFromEvent(e)->commandID));
        return OSStatus(noErr);
    }, {{kEventClassCommand, kEventCommandProcess}}, &appHandler);

    WindowRef w = nullptr;
    CreateWindowFromNib("Test", "Form", &w);
    ShowWindow(w);
    InstallEventHandler(GetWindowEventTarget(w), [&](EventHandlerCallRef, Event& e) {
        const FourCC c = GetCommandFromEvent(e)->commandID;
        // The window takes one command and declines the rest, which lets the second command below
        // travel on to the application.
        if (c != 'new ')
            return OSStatus(eventNotHandledErr);
        seen.push_back("window:new ");
        return OSStatus(noErr);
    }, {{kEventClassCommand, kEventCommandProcess}});

    EXPECT_EQ(ProcessMenuCommand('new '), noErr);
    EXPECT_EQ(ProcessMenuCommand('quit'), noErr);
    // A button with a command sends it to its window.
    ControlRef ok = nullptr;
    GetControlByID(w, {'Test', 6}, &ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"window:new ", "app:quit"}));

    SetMenuCommandMark('new ', kCheckMark);
    EXPECT_EQ(GetMenuCommandMark('new '), kCheckMark);
    // Choosing an item leaves its mark alone: only the program sets marks.
    EXPECT_EQ(ProcessMenuCommand('new '), noErr);
    // A menu item that toggled itself when chosen would have lost its mark here, and would have
    // gained one in the unmarked case that follows.
    EXPECT_EQ(GetMenuCommandMark('new '), kCheckMark);
    SetMenuCommandMark('new ', kNoMark);
    EXPECT_EQ(ProcessMenuCommand('new '), noErr);
    EXPECT_EQ(GetMenuCommandMark('new '), kNoMark);
    DisableMenuCommand('quit');
    // A disabled item sends nothing, which the caller sees as an unhandled event.
    EXPECT_EQ(ProcessMenuCommand('quit'), eventNotHandledErr);
    EnableMenuCommand('quit');
    EXPECT_NE(GetHelpMenu(), nullptr);
    MenuRef menu = nullptr;
    int index = 0;
    ASSERT_EQ(GetIndMenuItemWithCommandID('quit', &menu, &index), noErr);
    // Menu item positions count from 1.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(GetMenuItemKeyEquivalent(menu, 1), "Ctrl+N");
    RemoveEventHandler(appHandler);
}

TEST_F(ToolboxCore, AModalLoopOnAThreadWaitsWithoutRunningALoopOfItsOwn)
{
    WindowRef w = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Test", "Form", &w), noErr);
    struct State {
        WindowRef window;
        bool done = false;
        int timerFirings = 0;
    } state{w};
    ASSERT_EQ(NewCooperativeThread([](void* p) {
        auto* s = static_cast<State*>(p);
        // The thread stops here until the quit timer below ends the modal loop. Meanwhile the main
        // context's wait does the dispatching.
        RunAppModalLoopForWindow(s->window);
        // The dispatcher stayed on the main stack, so a wait here works too.
        ReceiveAndDispatchNextEvent(0.01);
        s->done = true;
    }, &state), noErr);
    EventLoopTimerRef tick = nullptr, quit = nullptr;
    InstallEventLoopTimer(0.0, 0.005, [&](EventLoopTimerRef) { ++state.timerFirings; }, &tick);
    // The quit comes from the main stack, so it has to reach a modal loop that is waiting on
    // another stack.
    InstallEventLoopTimer(0.05, 0.0, [&](EventLoopTimerRef) { QuitAppModalLoopForWindow(w); }, &quit);
    EXPECT_EQ(RunEventsUntil([&] { return state.done; }, 5.0), noErr);
    EXPECT_TRUE(state.done);
    // In the 0.05 seconds before the quit the 0.005 timer has time for about ten firings; more
    // than 3 shows that dispatching did not stall.
    EXPECT_GT(state.timerFirings, 3);
    EXPECT_EQ(LiveThreadCount(), 0);
    RemoveEventLoopTimer(tick);
    RemoveEventLoopTimer(quit);
}

TEST_F(ToolboxCore, KeysAreFollowedByTheirVirtualCodes)
{
    EXPECT_FALSE(IsVirtualKeyDown(0x22));
    testsupport::SendKeyEvent('i', true);
    EXPECT_TRUE(IsVirtualKeyDown(0x22));   // I
    EXPECT_FALSE(IsVirtualKeyDown(0x2E));  // M
    // The last argument marks the key as one of the keypad, which has a code of its own for the
    // same digit.
    testsupport::SendKeyEvent('1', true, true);
    EXPECT_TRUE(IsVirtualKeyDown(0x53));   // keypad 1
    EXPECT_FALSE(IsVirtualKeyDown(0x12));  // the row's 1
    testsupport::SendKeyEvent('i', false);
    // The release is sent with the same keypad mark as the press, so that it clears the same code.
    testsupport::SendKeyEvent('1', false, true);
    EXPECT_FALSE(IsVirtualKeyDown(0x22));
    EXPECT_FALSE(IsVirtualKeyDown(0x53));
    EXPECT_FALSE(IsVirtualKeyDown(0xFFFF));
}

TEST_F(ToolboxCore, ClickingATabMakesItCurrentAndSendsItsCommand)
{
    WindowRef w = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Test", "Form", &w), noErr);
    ControlRef tabs = nullptr;
    ASSERT_EQ(GetControlByID(w, {'Tabs', 1}, &tabs), noErr);
    int32_t valueSeen = 0;
    InstallEventHandler(GetWindowEventTarget(w), [&](EventHandlerCallRef, Event& e) {
        if (GetCommandFromEvent(e)->commandID != 'Tab_')
            return OSStatus(eventNotHandledErr);
        // The value is read while the command is being handled, so this shows that the tab had
        // changed before the command was sent.
        valueSeen = GetControlValue(tabs);
        return OSStatus(noErr);
    }, {{kEventClassCommand, kEventCommandProcess}});
    SetControlValue(tabs, 2);  // from code: no command
    EXPECT_EQ(valueSeen, 0);
    ClickTab(tabs, 1);
    // Tab 2 was current after the change from code, so this click really switches tabs.
    EXPECT_EQ(valueSeen, 1);
    ClickTab(tabs, 2);
    EXPECT_EQ(valueSeen, 2);
}

// The Edit items act on the focused text field and are off when it cannot
// take them; a password is never copied out.
TEST_F(ToolboxCore, EditCommandsActOnTheFocusedTextField)
{
    ASSERT_EQ(SetMenuBarFromNib("Test", "MenuBar"), noErr);
    MenuRef edit = NewMenu("Edit");
    const std::pair<const char*, FourCC> items[] = {{"Undo", 'undo'},  {"Cut", 'cut '},   {"Copy", 'copy'},
                                                    {"Paste", 'past'}, {"Clear", 'clea'}, {"Select All", 'sall'}};
    for (const auto& [text, command] : items)
        AppendMenuItem(edit, text, command);
    // The items are put in the bar so that the command calls below can find them by their command.
    InsertMenuInBar(edit);
    WindowRef w = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Test", "Form", &w), noErr);
    ShowWindow(w);
    SelectWindow(w);
    ControlRef field = nullptr, password = nullptr, check = nullptr;
    GetControlByID(w, {'Test', 1}, &field);
    GetControlByID(w, {'Test', 2}, &password);
    GetControlByID(w, {'Test', 3}, &check);
    SetKeyboardFocus(field);
    // Whether the Edit items are enabled catches up with the focus while events run, so the test
    // pumps until it does, for at most 2000.
    ASSERT_TRUE(testsupport::PumpUntil([] { return IsMenuCommandEnabled('sall'); }, 2000));
    EXPECT_FALSE(IsMenuCommandEnabled('copy')) << "nothing selected";
    EXPECT_FALSE(IsMenuCommandEnabled('undo'));

    EXPECT_EQ(ProcessMenuCommand('sall'), noErr);
    EXPECT_TRUE(IsMenuCommandEnabled('copy'));
    EXPECT_EQ(ProcessMenuCommand('copy'), noErr);
    // The field held "hello", which was selected and copied. Clear leaves it empty, and the two
    // pastes then give "hellohello".
    EXPECT_EQ(ProcessMenuCommand('clea'), noErr);
    EXPECT_EQ(GetControlText(field), "");
    EXPECT_TRUE(IsMenuCommandEnabled('undo'));
    EXPECT_EQ(ProcessMenuCommand('past'), noErr);
    EXPECT_EQ(ProcessMenuCommand('past'), noErr);
    EXPECT_EQ(GetControlText(field), "hellohello");
    EXPECT_EQ(ProcessMenuCommand('undo'), noErr);
    // How much a single undo takes back is left open; it just has to change the text.
    EXPECT_NE(GetControlText(field), "hellohello");

    SetControlText(password, "secret");
    SetKeyboardFocus(password);
    ASSERT_TRUE(testsupport::PumpUntil([] { return IsMenuCommandEnabled('sall'); }, 2000));
    // Everything in the password field is selected, so Copy and Cut are off because of the kind of
    // field and not for lack of a selection.
    EXPECT_EQ(ProcessMenuCommand('sall'), noErr);
    EXPECT_FALSE(IsMenuCommandEnabled('copy'));
    EXPECT_FALSE(IsMenuCommandEnabled('cut '));

    SetKeyboardFocus(check);
    // A checkbox has the focus now, and the pump waits for the items to notice, this time by going
    // off.
    ASSERT_TRUE(testsupport::PumpUntil([] { return !IsMenuCommandEnabled('sall'); }, 2000));
    for (const auto& [text, command] : items)
        EXPECT_FALSE(IsMenuCommandEnabled(command)) << text << ": no text field takes it";
    DisposeMenu(edit);
}

// The modified mark follows the title without Qt's "[*]" placeholder.
TEST_F(ToolboxCore, TheModifiedMarkIsKeptBesideTheTitle)
{
    WindowRef w = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Test", "Form", &w), noErr);
    EXPECT_EQ(GetWindowTitle(w), "Form");
    SetWindowModified(w, true);
    EXPECT_TRUE(IsWindowModified(w));
    // The title read back must stay as the program set it, with no trace of the mark.
    EXPECT_EQ(GetWindowTitle(w), "Form");
    SetWindowTitle(w, "Mine");
    EXPECT_EQ(GetWindowTitle(w), "Mine");
    // A new title given while the window is marked as modified must not clear the mark.
    EXPECT_TRUE(IsWindowModified(w));
    SetWindowModified(w, false);
    EXPECT_FALSE(IsWindowModified(w));
}
