// The quote-window plug-in, loaded from its built bundle by the host:
// entry window, quote windows, their colours, fades, and the windows saved
// at quit and reopened at the next start.
#include "tests/plugins/PluginTestSupport.h"

#include "engine/PluginHost.h"
#include "toolbox/Controls.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Drawing.h"
#include "toolbox/Menus.h"
#include "toolbox/Preferences.h"
#include "toolbox/RunLoop.h"
#include "toolbox/System.h"

#include <cstring>

using namespace toolbox;
using namespace plugintest;

namespace {

// The plug-in reads and writes its preferences under this same name: the tests clear it before
// loading, read what was saved at quit, and plant entries for the next start.
constexpr const char* kDomain = "org.vantrel.plugins.Pricelet";

// Each test drives the built plug-in from outside, as the host and a user would. SetUp installs
// the bundle in a fresh folder and loads it; Enter types a symbol and sends the Open command,
// Quote delivers a price, and PriceShows looks at the pixels drawn. Windows are looked up by name
// and title in the toolbox's window list when needed. The hooks set here refer to the fixture's
// own fields, so TearDown has to take them away again.
class Pricelet : public enginetest::EngineTest {
protected:
    // Start comes last on purpose: loading the plug-in reopens the windows saved in its
    // preferences, so the values must be cleared and the services in place before it.
    void SetUp() override
    {
        testsupport::EnsureApplication();
        EngineTest::SetUp();
        // A menu bar may already be there from an earlier test in the same process. Start needs
        // one, because it looks for the 'Plug' item in it.
        if (!HasMenuBar()) {
            ASSERT_EQ(SetMenuBarFromNib("Larkspire", "MenuBar"), noErr);
        }
        SetBeepHook([this] { ++beeps; });
        // The hook reads inFront when it is asked, so a test can move the application behind at
        // any moment by changing the field.
        SetSimulatedApplicationInFront([this] { return inFront; });
        gEngineServices.getFocusSymbol = [](ControlRef, char* symbol) {
            std::strcpy(symbol, "AAPL");
            return symbol;
        };
        // No value means the key is removed. A left-over window list would upset the tests that
        // count windows, and a left-over WindowType the one that expects the default level.
        SetDomainValue(kDomain, "Pricelets", std::nullopt);
        SetDomainValue(kDomain, "WindowType", std::nullopt);
        SynchronizeDomainValues(kDomain);
        // The folder must hold this one bundle and nothing else, since Start expects exactly one
        // plug-in to load.
        folder = FreshFolder("Plugins");
        InstallBundle(Built("Pricelet"), folder);
        Start();
    }
    void TearDown() override
    {
        // The loop runs over a copy of the list, so windows may leave the toolbox's own list while
        // it goes on. Closing by request lets the plug-in unregister the symbols while its module
        // still exists.
        for (WindowRef w : QuoteWindows())
            SendWindowCloseRequest(w);
        if (WindowRef entry = EntryWindow())
            HideWindow(entry);
        // The time scale reaches beyond the fixture; left at 0.5 it would speed up the timers of
        // later tests.
        SetTimerTimeScale(1.0);
        SetBeepHook({});
        SetSimulatedApplicationInFront({});
        EngineTest::TearDown();
    }
    // Also called in the middle of a test to play the next start. A failed ASSERT here leaves just
    // this function, but in SetUp it still keeps the test body from running.
    void Start()
    {
        MenuRef menu = nullptr;
        // What counts is the menu that holds the item, so no index is asked for.
        ASSERT_EQ(GetIndMenuItemWithCommandID('Plug', &menu, nullptr), noErr);
        ASSERT_EQ(LoadPluginsFromFolder(folder, menu), 1);
        // Looked up again at each start, because a module released before it leaves the old
        // pointer dangling.
        module = FirstModuleOfType(kPlugInModuleType);
        ASSERT_NE(module, nullptr);
    }
    static std::vector<WindowRef> QuoteWindows()
    {
        std::vector<WindowRef> found;
        for (WindowRef w : WindowsInOrder())
            if (GetWindowName(w) == "SingleQuoteWindow")
                found.push_back(w);
        return found;
    }
    // The title is the symbol as entered, in capitals, not the registered one: the window for
    // "^DJI" may be titled "DJI". Gives null if no window has the title.
    static WindowRef QuoteWindow(const std::string& title)
    {
        for (WindowRef w : QuoteWindows())
            if (GetWindowTitle(w) == title)
                return w;
        return nullptr;
    }
    static WindowRef EntryWindow()
    {
        // The newest entry window: each start makes its own.
        WindowRef found = nullptr;
        // There is no early return: a later match replaces an earlier one, so this relies on newer
        // windows coming later in the list.
        for (WindowRef w : WindowsInOrder())
            if (GetWindowName(w) == "MainWindow" && GetWindowTitle(w) == "RealTime Stock Window")
                found = w;
        return found;
    }
    static OSStatus Command(EventTarget* target, FourCC command)
    {
        Event e = MakeCommandEvent(command);
        return SendEventToEventTarget(e, target);
    }
    // Gives the status of the Open command: noErr when a window was opened, -321 when the symbol
    // already has one. EXPECT is used because ASSERT can't be used in a function that returns a
    // value.
    OSStatus Enter(const std::string& text)
    {
        ControlRef field = nullptr;
        EXPECT_EQ(GetControlByID(EntryWindow(), {'ETxt', 0}, &field), noErr);
        SetControlText(field, text);
        return Command(GetWindowEventTarget(EntryWindow()), 'ok  ');
    }
    // The event's class is the module's own plug-in ID, so the quote goes to this plug-in. The
    // symbol must be the registered form, such as "^DJI". A symbol too long for the field is cut,
    // and the tick lives just for the duration of the call.
    void Quote(const char* symbol, float price, float change)
    {
        GenericTickRec tick{};
        std::snprintf(tick.symbol, sizeof tick.symbol, "%s", symbol);
        tick.price = price;
        tick.dayChange = change;
        SendPluginSpecificEvent(module, module->pluginID, kQuoteEventKind, &tick);
    }
    static void SendMouse(WindowRef w, uint32_t kind)
    {
        Event e(kEventClassMouse, kind);
        SendEventToEventTarget(e, GetWindowEventTarget(w));
    }
    // Whether the price part (the left 65 %) shows pixels of a colour.
    enum class Hue { Green, Red, Black };
    // Draws the window into a bitmap of its own size and stops at the first pixel that matches. Of
    // a window 160 wide it scans columns 0 to 95, which keeps the change and percentage at the
    // right out of it. A failed drawing also gives false.
    static bool PriceShows(WindowRef w, Hue hue)
    {
        const Rect bounds = GetWindowBounds(w);
        BitmapContext bitmap(bounds.width(), bounds.height());
        if (DrawWindowContentInContext(w, bitmap) != noErr)
            return false;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width() * 6 / 10; ++x) {
                const uint32_t p = bitmap.PixelAt(x, y);
                const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
                // The rise colour, 0x2000/0x9000/0x2000, is about 32/144/32 in 8 bits, and 144 >
                // 32 + 60. The fall colour is about 160/0/0. Neither passes as black, since one
                // part is well above 50, and grey text edges pass as neither green nor red.
                if (hue == Hue::Green && g > r + 60 && g > b + 60)
                    return true;
                if (hue == Hue::Red && r > g + 60 && r > b + 60)
                    return true;
                if (hue == Hue::Black && r < 50 && g < 50 && b < 50)
                    return true;
            }
        return false;
    }

    // Kept so that a second Start loads the same installed bundle.
    std::string folder;
    // Belongs to the host, not to the fixture; it is stale between ReleaseModule and the next
    // Start.
    ModuleRec* module = nullptr;
    int beeps = 0;
    bool inFront = true;
};

TEST_F(Pricelet, TheMenuItemShowsTheEntryWindowWithTheFocusSymbolAndTypedSymbolsOpenWindows)
{
    // Loading already makes the entry window, but hidden; the 'RTSW' command shows it and ticks
    // the menu item, and the same command again undoes both.
    ASSERT_NE(EntryWindow(), nullptr);
    EXPECT_FALSE(IsWindowVisible(EntryWindow()));
    EXPECT_EQ(Command(GetApplicationEventTarget(), 'RTSW'), noErr);
    EXPECT_TRUE(IsWindowVisible(EntryWindow()));
    EXPECT_EQ(GetMenuCommandMark('RTSW'), kCheckMark);
    ControlRef field = nullptr;
    ASSERT_EQ(GetControlByID(EntryWindow(), {'ETxt', 0}, &field), noErr);
    EXPECT_EQ(GetControlText(field), "AAPL");
    EXPECT_EQ(GetControlSelectedText(field), "AAPL");  // typing replaces it

    EXPECT_EQ(Enter("ibm"), noErr);
    // The entry was in small letters; both the title and the subscription are in capitals.
    WindowRef ibm = QuoteWindow("IBM");
    ASSERT_NE(ibm, nullptr);
    // An accepted entry empties the field for the next symbol.
    EXPECT_EQ(GetControlText(field), "");
    EXPECT_EQ(GetWindowLevel(ibm), WindowLevel::Utility);
    ASSERT_NE(module->subscriptions, nullptr);
    EXPECT_STREQ(module->subscriptions->ticker->symbol, "IBM");

    // The same symbol again: a beep and no second window.
    EXPECT_EQ(Enter("IBM"), -321);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(QuoteWindows().size(), 1u);

    EXPECT_EQ(Command(GetApplicationEventTarget(), 'RTSW'), noErr);
    EXPECT_FALSE(IsWindowVisible(EntryWindow()));
    EXPECT_EQ(GetMenuCommandMark('RTSW'), kNoMark);

    // Closing the window unregisters its symbol.
    SendWindowCloseRequest(ibm);
    EXPECT_TRUE(QuoteWindows().empty());
    EXPECT_EQ(module->subscriptions, nullptr);

    // An empty entry: an untitled window that registers nothing; once only.
    EXPECT_EQ(Enter(""), noErr);
    ASSERT_EQ(QuoteWindows().size(), 1u);
    EXPECT_EQ(GetWindowTitle(QuoteWindows()[0]), "");
    EXPECT_EQ(module->subscriptions, nullptr);
    EXPECT_EQ(Enter(""), -321);
    // The count runs through the whole test: one beep for the second IBM and one for the second
    // empty entry.
    EXPECT_EQ(beeps, 2);
}

// The entry window floats, so no dialog's default button takes Return:
// the symbol field presses Open itself, for Return and Enter alike.
TEST_F(Pricelet, ReturnInTheSymbolFieldPressesOpen)
{
    ControlRef field = nullptr;
    ASSERT_EQ(GetControlByID(EntryWindow(), {'ETxt', 0}, &field), noErr);
    // Character 3 is what the Enter key of the keypad sends, as opposed to Return's '\r'.
    for (const char key : {'\r', char(3)}) {
        const std::string symbol = key == '\r' ? "MSFT" : "GE";
        SetControlText(field, symbol);
        Event press(kEventClassKeyboard, kEventRawKeyDown);
        press.Set(kEventParamKeyMacCharCodes, typeChar, key);
        // The key goes straight to the field and no 'ok  ' command is sent by the test, so a new
        // window proves that the field itself pressed Open.
        EXPECT_EQ(SendEventToEventTarget(press, GetControlEventTarget(field)), noErr);
        EXPECT_NE(QuoteWindow(symbol.c_str()), nullptr) << symbol;
        EXPECT_EQ(GetControlText(field), "");
    }
    Event letter(kEventClassKeyboard, kEventRawKeyDown);
    letter.Set(kEventParamKeyMacCharCodes, typeChar, 'x');
    // Not handled means that the event passes on to the field's ordinary typing; a handler that
    // swallowed it would make the field useless.
    EXPECT_EQ(SendEventToEventTarget(letter, GetControlEventTarget(field)), eventNotHandledErr) << "typing goes on";
}

TEST_F(Pricelet, ThePriceIsGreenAfterARiseRedAfterAFallAndBlackOnAPlainRedraw)
{
    ASSERT_EQ(Enter("IBM"), noErr);
    WindowRef w = QuoteWindow("IBM");
    ASSERT_NE(w, nullptr);
    // A new window starts from a price of 0, so its first quote counts as a rise.
    Quote("IBM", 81.5f, 0.5f);
    EXPECT_TRUE(PriceShows(w, Hue::Green));
    EXPECT_FALSE(PriceShows(w, Hue::Red));
    // The price is compared with the last one, 81.5, not judged by the day's change, which is 0
    // here and would give black.
    Quote("IBM", 81.0f, 0.0f);
    EXPECT_TRUE(PriceShows(w, Hue::Red));
    EXPECT_FALSE(PriceShows(w, Hue::Green));
    // A resize redraws with the last quote: nothing to compare it with.
    Event resized(kEventClassWindow, kEventWindowBoundsChanged);
    resized.Set(kEventParamAttributes, typeUInt32, uint32_t(4));
    SendEventToEventTarget(resized, GetWindowEventTarget(w));
    EXPECT_TRUE(PriceShows(w, Hue::Black));
    EXPECT_FALSE(PriceShows(w, Hue::Red));
    EXPECT_FALSE(PriceShows(w, Hue::Green));
    // Another symbol's quote leaves it alone.
    Quote("MSFT", 99.0f, 1.0f);
    // 99 is above the last price of 81, so the window would turn green if it took quotes without
    // comparing symbols.
    EXPECT_FALSE(PriceShows(w, Hue::Green));
    // A click in it brings the application to the front.
    const int asked = BringToFrontRequestCount();
    Event click(kEventClassWindow, kEventWindowClickContentRgn);
    SendEventToEventTarget(click, GetWindowEventTarget(w));
    // Compared with the count before the click, because earlier requests may be in it.
    EXPECT_EQ(BringToFrontRequestCount(), asked + 1);
}

TEST_F(Pricelet, AnAdaptedSymbolGetsItsQuotesAndIsUnregisteredAsAdapted)
{
    ASSERT_EQ(Enter("dji"), noErr);
    WindowRef w = QuoteWindow("DJI");  // the title stays as typed
    ASSERT_NE(w, nullptr);
    ASSERT_NE(module->subscriptions, nullptr);
    const std::string registered = module->subscriptions->ticker->symbol;
    EXPECT_EQ(registered, "^DJI");
    // The quote arrives under "^DJI" while the title says "DJI", so a window matching quotes by
    // its title would miss it.
    Quote(registered.c_str(), 10500.0f, 25.0f);
    EXPECT_TRUE(PriceShows(w, Hue::Green));
    SendWindowCloseRequest(w);
    // Unregistering "DJI" as typed would find nothing and leave "^DJI" behind, both in the
    // module's list and in the application's.
    EXPECT_EQ(module->subscriptions, nullptr);
    EXPECT_EQ(g.tickerList, nullptr);
}

// "DJI" and "^DJI" are one symbol to the application: the second entry,
// either way round, is refused, so no two windows share a subscription
// and closing one can never stop another's quotes.
TEST_F(Pricelet, OneSymbolTypedTwoWaysOpensOneWindow)
{
    struct Case {
        const char* first;
        const char* second;
        const char* registered;
    };
    // The caret comes second, then first, so that neither order gets through; the other pairs
    // repeat this with another index in small letters and with one in capitals.
    for (const Case& c : {Case{"dji", "^DJI", "^DJI"}, Case{"^dji", "DJI", "^DJI"}, Case{"spx", "^spx", "^SPX"},
                          Case{"IXIC", "^IXIC", "^IXIC"}}) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        // SetUp runs once for the whole loop, so the beeps add up over the cases and just the
        // difference counts.
        const int beepsBefore = beeps;
        ASSERT_EQ(Enter(c.first), noErr);
        EXPECT_EQ(Enter(c.second), -321);
        EXPECT_EQ(beeps, beepsBefore + 1);
        ASSERT_EQ(QuoteWindows().size(), 1u);
        int subscriptions = 0;
        // A comparison adds 1 for each link with the registered symbol; 2 would mean that the
        // refused entry had subscribed all the same.
        for (TickerLLRec* link = module->subscriptions; link; link = link->next)
            subscriptions += std::strcmp(link->ticker->symbol, c.registered) == 0;
        EXPECT_EQ(subscriptions, 1);
        // Taken by position, because the title depends on which spelling was entered first.
        WindowRef w = QuoteWindows()[0];
        Quote(c.registered, 10500.0f, 25.0f);
        EXPECT_TRUE(PriceShows(w, Hue::Green));
        // The first two cases share "^DJI", so the window must be gone before the next case or its
        // first entry would be refused.
        SendWindowCloseRequest(w);
        EXPECT_TRUE(QuoteWindows().empty());
        EXPECT_EQ(module->subscriptions, nullptr);
    }
    // Different symbols keep their own subscriptions: closing one leaves
    // the other's quotes coming.
    ASSERT_EQ(Enter("DJI"), noErr);
    ASSERT_EQ(Enter("IBM"), noErr);
    SendWindowCloseRequest(QuoteWindow("IBM"));
    ASSERT_NE(module->subscriptions, nullptr);
    EXPECT_STREQ(module->subscriptions->ticker->symbol, "^DJI");
    EXPECT_EQ(module->subscriptions->next, nullptr);
}

TEST_F(Pricelet, WindowsFadeOnlyWhileTheApplicationIsBehindInSteps)
{
    ASSERT_EQ(Enter("IBM"), noErr);
    WindowRef w = QuoteWindow("IBM");
    ASSERT_NE(w, nullptr);
    SetTimerTimeScale(0.5);  // 1 s before the first step, then about 17 ms a step

    // The mouse leaving while the application is in front does nothing.
    SendMouse(w, kEventMouseExited);
    // 1.3 s is longer than the delay and all six steps together, about 1.1 s at this scale, so a
    // fade wrongly started would show by now.
    testsupport::PumpFor(1300);
    EXPECT_FLOAT_EQ(GetWindowAlpha(w), 1.0f);

    inFront = false;
    SendMouse(w, kEventMouseExited);
    // A fade-in during the delay finds the window opaque; the fade-out still follows.
    SendMouse(w, kEventMouseEntered);
    // Holds the alphas seen, without repeats in a row. Polling may miss a step, so the list can
    // have gaps.
    std::vector<float> seen;
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] {
            const float alpha = GetWindowAlpha(w);
            if (seen.empty() || seen.back() != alpha)
                seen.push_back(alpha);
            // 0.63 lies between the last two steps, 0.683 and 0.62, so the wait ends with the last
            // one.
            return alpha < 0.63f;
        },
        5000));
    const std::vector<float> steps{1.0f, 0.937f, 0.873f, 0.810f, 0.747f, 0.683f, 0.62f};
    size_t next = 0;
    for (float alpha : seen) {
        // Moves forward to the step that matches and never back, which allows gaps but no return.
        // Seen 1.0, 0.873, 0.62 takes next to 0, 2 and 6; 0.937 after 0.873 would run it to 7,
        // past the end, and fail.
        while (next < steps.size() && std::abs(steps[next] - alpha) > 0.001f)
            ++next;
        EXPECT_LT(next, steps.size()) << "an alpha out of order: " << alpha;
    }
    EXPECT_NEAR(seen.back(), 0.62f, 0.001f);

    // The application coming to the front makes it opaque at once; its
    // leaving fades every window.
    Event activated(kEventClassApplication, kEventAppActivated);
    SendEventToEventTarget(activated, GetApplicationEventTarget());
    // Checked without running the event loop in between, so the change can't have come from a
    // timer.
    EXPECT_FLOAT_EQ(GetWindowAlpha(w), 1.0f);
    Event deactivated(kEventClassApplication, kEventAppDeactivated);
    // No mouse event is sent this time. inFront is still false, as these events don't change what
    // the hook answers.
    SendEventToEventTarget(deactivated, GetApplicationEventTarget());
    EXPECT_TRUE(testsupport::PumpUntil([&] { return GetWindowAlpha(w) < 0.63f; }, 5000));
}

TEST_F(Pricelet, ClosingAWindowMidFadeEndsItsFades)
{
    ASSERT_EQ(Enter("IBM"), noErr);
    ASSERT_EQ(Enter("MSFT"), noErr);
    WindowRef ibm = QuoteWindow("IBM");
    WindowRef msft = QuoteWindow("MSFT");
    // Must come before the mouse leaves, since a window doesn't fade while the application is in
    // front.
    inFront = false;
    SetTimerTimeScale(0.5);
    SendMouse(ibm, kEventMouseExited);
    SendMouse(msft, kEventMouseExited);
    // The first step, 0.937, already satisfies this, so the window is closed with most of its fade
    // still to come.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return GetWindowAlpha(ibm) < 0.99f; }, 5000));
    SendWindowCloseRequest(ibm);
    EXPECT_FALSE(IsValidWindowRef(ibm));
    // The other window's fade goes on; nothing touches the closed one.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return GetWindowAlpha(msft) < 0.63f; }, 5000));
    // Time for several more steps at about 17 ms each, so that a timer left over from the closed
    // window would fire within the test.
    testsupport::PumpFor(100);
}

TEST_F(Pricelet, TheContextualMenuSetsTheLevelOfEveryQuoteWindow)
{
    ASSERT_EQ(Enter("IBM"), noErr);
    ASSERT_EQ(Enter("MSFT"), noErr);
    int offered = 0;
    // Stands in for the user by choosing the menu's first item. It refers to a local counter, so
    // it has to be removed before the test ends.
    SetContextualMenuHook([&](MenuRef menu, int, int) {
        ++offered;
        return GetMenuItemCommandID(menu, 1);
    });
    // While the preferences window runs modally: it shows the level in
    // use, and the user picks floating windows and confirms.
    SInt32 shown = -1;
    bool answered = false;
    // Must be called before the click: the click doesn't return until the modal window is
    // answered, and this timer fires inside that window's event loop. confirm is captured by value
    // because the parameter is gone by then.
    auto answer = [&](bool confirm) {
        EventLoopTimerRef timer = nullptr;
        InstallEventLoopTimer(0.01, 0, [&, confirm](EventLoopTimerRef t) {
            // Removed as soon as it fires, so one call answers one window.
            RemoveEventLoopTimer(t);
            for (WindowRef w : WindowsInOrder())
                if (GetWindowName(w) == "PreferencesWindow" && IsValidWindowRef(w) && IsWindowVisible(w)) {
                    ControlRef radio = nullptr;
                    ASSERT_EQ(GetControlByID(w, {'Rdio', 0}, &radio), noErr);
                    // Read before the new value is set, to catch what the plug-in put there.
                    shown = GetControlValue(radio);
                    // Floating is picked even when the answer is to cancel, so cancelling is shown
                    // to drop a real change.
                    SetControlValue(radio, 2);
                    Command(GetWindowEventTarget(w), confirm ? 'ok  ' : 'not!');
                    answered = true;
                    return;
                }
        }, &timer);
    };
    auto contextualClick = [&](WindowRef w) {
        Event e(kEventClassWindow, kEventWindowContextualMenuSelect);
        e.Set(kEventParamMouseLocation, typeQDPoint, EventPoint{10, 10});
        SendEventToEventTarget(e, GetWindowEventTarget(w));
    };

    answer(false);  // cancelled first: nothing changes
    contextualClick(QuoteWindow("IBM"));
    EXPECT_TRUE(answered);
    // With nothing stored, the default choice is 1, which goes with the utility level the windows
    // have.
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(CopyDomainValue(kDomain, "WindowType").has_value());
    EXPECT_EQ(GetWindowLevel(QuoteWindow("MSFT")), WindowLevel::Utility);

    answered = false;
    answer(true);
    contextualClick(QuoteWindow("IBM"));
    EXPECT_TRUE(answered);
    EXPECT_EQ(offered, 2);
    auto stored = CopyDomainValue(kDomain, "WindowType");
    ASSERT_TRUE(stored && stored->asInteger());
    EXPECT_EQ(*stored->asInteger(), 2);
    EXPECT_EQ(GetWindowLevel(QuoteWindow("IBM")), WindowLevel::Floating);
    // The click was in IBM's window, but the choice applies to MSFT's as well.
    EXPECT_EQ(GetWindowLevel(QuoteWindow("MSFT")), WindowLevel::Floating);
    for (WindowRef w : WindowsInOrder())
        EXPECT_FALSE(GetWindowName(w) == "PreferencesWindow" && IsWindowVisible(w));
    SetContextualMenuHook({});
}

TEST_F(Pricelet, TermSavesTheWindowsAndTheNextStartReopensThemInOrderAndPlace)
{
    // Places are worked out from the screen's edges, so they are on or off the screen whatever its
    // size.
    const Rect screen = GetMainScreenAvailableBounds();
    ASSERT_EQ(Enter("IBM"), noErr);
    ASSERT_EQ(Enter("MSFT"), noErr);
    const Rect ibmPlace{int16_t(screen.top + 40), int16_t(screen.left + 30), int16_t(screen.top + 90),
                        int16_t(screen.left + 200)};
    SetWindowBounds(QuoteWindow("IBM"), ibmPlace);
    const Rect msftPlace = GetWindowBounds(QuoteWindow("MSFT"));

    // The flag is set just while the modules are told to end, as at a real quit, so the rest of
    // the test doesn't run as if quitting.
    g.flags |= kQuittingFlag;
    SendTermToEveryModule();
    g.flags &= ~kQuittingFlag;
    auto saved = CopyDomainValue(kDomain, "Pricelets");
    ASSERT_TRUE(saved && saved->asArray());
    PlistValue::Array entries = *saved->asArray();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(*entries[0].find("Symbol")->asString(), "MSFT");  // the newest first
    EXPECT_EQ(*entries[1].find("Symbol")->asString(), "IBM");
    const int64_t packed = *entries[1].find("WindowRect")->asInteger();
    // Top, left, bottom and right take 16 bits each, from the highest down. With the screen's
    // corner at 0, 0 this is 40, 30, 90, 200, or 0x0028001E005A00C8. Going through uint16_t keeps
    // a negative coordinate's sign bits out of its neighbours: -1 becomes 0xFFFF.
    EXPECT_EQ(uint64_t(packed), (uint64_t(uint16_t(ibmPlace.top)) << 48) | (uint64_t(uint16_t(ibmPlace.left)) << 32) |
                                    (uint64_t(uint16_t(ibmPlace.bottom)) << 16) | uint64_t(uint16_t(ibmPlace.right)));

    // Entries the next start must not trust: off the screen, no symbol, too long a symbol.
    auto entry = [](const char* symbol, const Rect& r) {
        PlistValue::Dictionary d;
        // A null symbol leaves the key out altogether, which is not the same as an empty symbol.
        if (symbol)
            d["Symbol"] = PlistValue(std::string(symbol));
        d["WindowRect"] = PlistValue(int64_t((uint64_t(uint16_t(r.top)) << 48) | (uint64_t(uint16_t(r.left)) << 32) |
                                             (uint64_t(uint16_t(r.bottom)) << 16) | uint64_t(uint16_t(r.right))));
        return PlistValue(d);
    };
    const Rect offScreen{int16_t(screen.bottom + 100), int16_t(screen.right + 100), int16_t(screen.bottom + 150),
                         int16_t(screen.right + 250)};
    entries.insert(entries.begin(), entry("OFF", offScreen));
    entries.push_back(entry(nullptr, ibmPlace));
    entries.push_back(entry("ABCDEFGHIJKL", ibmPlace));
    SetDomainValue(kDomain, "Pricelets", PlistValue(entries));
    ASSERT_EQ(SynchronizeDomainValues(kDomain), noErr);

    // Closed by hand so that the windows counted after the next start can come from the saved list
    // alone.
    for (WindowRef w : QuoteWindows())
        SendWindowCloseRequest(w);
    ASSERT_TRUE(QuoteWindows().empty());
    ReleaseModule(module);
    Start();  // the next start

    // Five entries were stored: OFF, MSFT and IBM open, while the one without a symbol and the
    // 12-letter one are passed over.
    ASSERT_EQ(QuoteWindows().size(), 3u);
    EXPECT_EQ(GetWindowBounds(QuoteWindow("IBM")), ibmPlace);
    EXPECT_EQ(GetWindowBounds(QuoteWindow("MSFT")), msftPlace);
    WindowRef off = QuoteWindow("OFF");
    ASSERT_NE(off, nullptr);
    EXPECT_NE(GetWindowBounds(off), offScreen);  // at the interface file's place
    // The list has its old order: saving again gives the same order.
    g.flags |= kQuittingFlag;
    SendTermToEveryModule();
    g.flags &= ~kQuittingFlag;
    saved = CopyDomainValue(kDomain, "Pricelets");
    ASSERT_TRUE(saved && saved->asArray());
    std::vector<std::string> order;
    for (const PlistValue& e : *saved->asArray())
        order.push_back(*e.find("Symbol")->asString());
    // Saving puts the newest window first, so the start has to open the list from its end; opening
    // it from the front would turn the order round at every quit.
    EXPECT_EQ(order, (std::vector<std::string>{"OFF", "MSFT", "IBM"}));
}

}  // namespace
