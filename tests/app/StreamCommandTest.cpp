// The application's 'Strm' command opens the tick-stream window, and the
// clock task refreshes it.
#include "app/Application.h"
#include "engine/MarketClock.h"
#include "engine/StreamWindow.h"
#include "engine/TradingVacations.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Menus.h"
#include "toolbox/Preferences.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

using namespace toolbox;

namespace {

TEST(StreamCommand, OpensTheWindowOnceAndTheClockTaskRefreshesIt)
{
    // The environment variable and the vacation URL have to be set before InitializeApplication,
    // so that start-up finds the fixture server.
    testsupport::EnsureApplication();
    testsupport::FixtureQuoteService quotes;
    setenv("VANTREL_QUOTE_HOST", quotes.server().c_str(), 1);
    // With this 404 answer, a vacation request made during the test ends at the local server. The
    // stamp two lines down also records an update as of now.
    quotes.httpServer().on("/TradingVacations", testsupport::FixtureResponse::Text("not here", 404));
    SetTradingVacationsURL(quotes.httpServer().url("/TradingVacations"));
    SetAppValue("LastVacationUpdateSecs", PlistValue(int64_t(int32_t(GetLocalClockSeconds()))));
    SynchronizeAppValues();
    ASSERT_EQ(InitializeApplication(), noErr);
    EXPECT_TRUE(IsMenuCommandEnabled('Strm'));  // its window is built

    ProcessMenuCommand('Strm');
    WindowRef window = nullptr;
    GetWindowOfType(kTickerMetricsWindowType, &window, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetMenuCommandMark('Strm'), kCheckMark);
    ProcessMenuCommand('Strm');
    WindowRef again = nullptr;
    // The lookup continues from the iterator: the first call yields the open window, the second
    // the one after it. Null there proves that the repeated command opened no second window.
    WindowStorageRec* iterator = nullptr;
    GetWindowOfType(kTickerMetricsWindowType, &again, &iterator);
    GetWindowOfType(kTickerMetricsWindowType, &again, &iterator);
    EXPECT_EQ(again, nullptr) << "one window only";

    // Puts the last measurement ten seconds back with 500 ticks waiting. The clock task must then
    // close the interval, which shows as a zeroed count and a "T/S" line in the text control; the
    // figure itself is not checked.
    g.lastMetricsTime = g.now - 10;
    g.ticksReceived = 500;
    ClockTask(nullptr, nullptr);
    EXPECT_EQ(g.ticksReceived, 0u);
    EXPECT_NE(GetControlCFString(window, 'STxt', 1).find(" T/S\n"), std::string::npos);

    SendWindowCloseRequest(window);
    EXPECT_EQ(GetMenuCommandMark('Strm'), kNoMark);
    for (WindowRef w : WindowsInOrder())
        DisposeWindow(w);
}

}  // namespace
