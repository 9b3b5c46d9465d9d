// The tick-stream metrics window: one at a time with its menu mark, the
// four newest ticks newest on top, and the rates of the clock task.
#include "engine/StreamWindow.h"

#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

#include "engine/MarketClock.h"
#include "foundation/ControlUtils.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Menus.h"

using namespace toolbox;

namespace {

class StreamWindow : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        EngineTest::SetUp();
        if (!HasMenuBar()) {
            ASSERT_EQ(SetMenuBarFromNib("Larkspire", "MenuBar"), noErr);
        }
        g.mainNib = "Larkspire";
        InstallTickerMetricsWindow();
        ResetTickerMetrics();
        g.lastMetricsTime = kMonday10am;
        g.now = kMonday10am;
        g.networkTimeouts = 0;
        g.maxConnections = 4;
    }
    void TearDown() override
    {
        if (WindowRef window = Open())
            SendWindowCloseRequest(window);
        EngineTest::TearDown();
    }
    static WindowRef Open()
    {
        WindowRef window = nullptr;
        GetWindowOfType(kTickerMetricsWindowType, &window, nullptr);
        return window;
    }
    static std::string Text(OSType signature, SInt32 id) { return GetControlCFString(Open(), signature, id); }
};

GenericTickRec Tick(const char* symbol, float price)
{
    GenericTickRec tick{};
    std::snprintf(tick.symbol, sizeof tick.symbol, "%s", symbol);
    tick.price = price;
    return tick;
}

TEST_F(StreamWindow, OpensOnceWithItsMarkAndClosingClearsIt)
{
    WindowRef first = CreateNewTickerMetricsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsWindowVisible(first));
    EXPECT_EQ(GetMenuCommandMark('Strm'), kCheckMark);
    EXPECT_EQ(CreateNewTickerMetricsWindow(), first);
    EXPECT_EQ(FrontWindow(), first);

    SendWindowCloseRequest(first);
    EXPECT_FALSE(IsValidWindowRef(first));
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(GetMenuCommandMark('Strm'), kNoMark);
}

// Close (Ctrl+W) reaches the window that has the keyboard first; Escape
// is a key of its own. Either closes this floating window, mark and all.
TEST_F(StreamWindow, CloseAndEscapeCloseIt)
{
    Event close = MakeCommandEvent('clos');
    Event escape(kEventClassKeyboard, kEventRawKeyDown);
    escape.Set(kEventParamKeyMacCharCodes, typeChar, char(27));
    for (Event* key : {&close, &escape}) {
        WindowRef window = CreateNewTickerMetricsWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(SendEventToEventTarget(*key, GetWindowEventTarget(window)), noErr);
        EXPECT_FALSE(IsValidWindowRef(window));
        EXPECT_EQ(GetMenuCommandMark('Strm'), kNoMark);
    }
    // Another key leaves it open.
    WindowRef window = CreateNewTickerMetricsWindow();
    Event letter(kEventClassKeyboard, kEventRawKeyDown);
    letter.Set(kEventParamKeyMacCharCodes, typeChar, 'w');
    SendEventToEventTarget(letter, GetWindowEventTarget(window));
    EXPECT_TRUE(IsValidWindowRef(window));
}

TEST_F(StreamWindow, FiveStoredTicksLeaveTheFourNewestNewestOnTop)
{
    ASSERT_NE(CreateNewTickerMetricsWindow(), nullptr);
    EXPECT_EQ(gEngineServices.setOnDeckTickText, &SetOnDeckTickText);
    const char* symbols[] = {"AAPL", "IBM", "MSFT", "^DJI", "INTC"};
    for (int i = 0; i < 5; ++i) {
        GenericTickRec tick = Tick(symbols[i], 10.0f + float(i) + 0.125f);
        SetOnDeckTickText(&tick, 0);
    }
    EXPECT_EQ(Text('deck', 0), "INTC  14.125");
    EXPECT_EQ(Text('deck', 1), "^DJI  13.125");
    EXPECT_EQ(Text('deck', 2), "MSFT  12.125");
    EXPECT_EQ(Text('deck', 3), "IBM  11.125");

    // A row further down moves only the lines below it.
    GenericTickRec tick = Tick("QQQQ", 1.5f);
    SetOnDeckTickText(&tick, 2);
    EXPECT_EQ(Text('deck', 1), "^DJI  13.125");
    EXPECT_EQ(Text('deck', 2), "QQQQ  1.500");
    EXPECT_EQ(Text('deck', 3), "MSFT  12.125");
}

TEST_F(StreamWindow, TheClockTaskShowsWholeRatesAndStartsTheCountersAgain)
{
    ASSERT_NE(CreateNewTickerMetricsWindow(), nullptr);
    g.ticksReceived = 12;
    g.ticksAdded = 9;
    g.networkTimeouts = 5;

    g.now = kMonday10am + 3;  // not more than 3 s: nothing yet
    RefreshTickerMetrics();
    EXPECT_EQ(Text('STxt', 1), "");
    EXPECT_EQ(g.ticksReceived, 12u);

    // The first refresh clears the time-outs of a new minute before showing them.
    g.now = kMonday10am + 4;
    RefreshTickerMetrics();
    EXPECT_EQ(Text('STxt', 1), "3 T/S\n2 T/S\n0 T/M");
    EXPECT_EQ(Text('STxt', 2), "4");
    EXPECT_EQ(g.ticksReceived, 0u);
    EXPECT_EQ(g.ticksAdded, 0u);
    EXPECT_EQ(g.lastMetricsTime, kMonday10am + 4);

    // Within the minute the time-outs add up.
    g.networkTimeouts = 2;
    g.ticksReceived = 7;
    g.now = kMonday10am + 9;
    RefreshTickerMetrics();
    EXPECT_EQ(Text('STxt', 1), "1 T/S\n0 T/S\n2 T/M");
}

TEST_F(StreamWindow, WhileClosedNothingShowsAndTheFirstRefreshAveragesTheWholeTime)
{
    GenericTickRec tick = Tick("IBM", 80);
    SetOnDeckTickText(&tick, 0);  // no window: nothing, and no crash
    g.ticksReceived = 0;
    // Closed for 100 s at 700 ticks a second: more than 16 bits hold.
    for (int i = 0; i < 70000; ++i)
        ++g.ticksReceived;
    g.ticksAdded = 35000;
    g.now = kMonday10am + 50;
    RefreshTickerMetrics();
    EXPECT_EQ(g.ticksReceived, 70000u);  // nothing refreshed with the window closed

    ASSERT_NE(CreateNewTickerMetricsWindow(), nullptr);
    EXPECT_EQ(Text('deck', 0), "");
    g.now = kMonday10am + 100;
    RefreshTickerMetrics();
    EXPECT_EQ(Text('STxt', 1), "700 T/S\n350 T/S\n0 T/M");
}

}  // namespace
