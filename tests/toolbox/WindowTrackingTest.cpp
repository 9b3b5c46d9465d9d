// Date controls as calendar seconds, the mouse entering and leaving a
// window's tracking region, and alpha fades stepped on a timer.
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace toolbox;

// Gives each test a fresh nib window. TearDown disposes of it without a validity check, so a test
// that disposes of a window early must make its own.
class WindowTracking : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override { ASSERT_EQ(CreateWindowFromNib("graph", "drawerWindow", &fWindow), noErr); }
    void TearDown() override { DisposeWindow(fWindow); }
    WindowRef fWindow = nullptr;
};

TEST_F(WindowTracking, DateControlsCountCalendarSecondsFrom1904)
{
    ControlRef date = nullptr;
    ASSERT_EQ(GetControlByID(fWindow, {'Date', 0}, &date), noErr);
    struct Case {
        uint32_t seconds;
        const char* what;
    };
    // Seconds of 1 January 1904 counted by the calendar, whatever the zone.
    for (const Case& c : {Case{3224592000u, "Tuesday 7 March 2006 16:00"},
                          Case{3226789800u, "2 April 2006 02:30, in a daylight-saving gap of New York"},
                          Case{4170744005u, "29 February 2036 12:00:05"}, Case{86399u, "the first day's last second"}}) {
        SetControlDateSeconds(date, c.seconds);
        EXPECT_EQ(GetControlDateSeconds(date), c.seconds) << c.what;
    }
    ControlRef field = nullptr;
    ASSERT_EQ(GetControlByID(fWindow, {'ETxt', 0}, &field), noErr);
    EXPECT_EQ(GetControlDateSeconds(field), 0u) << "not a date control";
    SetControlDateSeconds(field, 5);  // ignored
}

TEST_F(WindowTracking, CrossingsCarryTheRegionOnlyWhileItIsEnabled)
{
    std::vector<uint32_t> kinds;
    std::vector<uint32_t> ids;
    EventHandlerRef handler = nullptr;
    InstallEventHandler(
        GetWindowEventTarget(fWindow),
        [&](EventHandlerCallRef, Event& e) {
            kinds.push_back(e.kind());
            // An event without the parameter is logged as 0, which keeps ids in step with kinds.
            ids.push_back(e.Get<uint32_t>(kEventParamMouseTrackingSignature, typeUInt32).value_or(0));
            return OSStatus(eventNotHandledErr);
        },
        {{kEventClassMouse, kEventMouseEntered}, {kEventClassMouse, kEventMouseExited}}, &handler);
    // Crossings reach the handler with or without a region; only the signature differs. The first
    // comes before a region is set and the last after it is disabled, so both log 0, while the
    // middle two log 'blab'.
    SendMouseCrossing(fWindow, true);
    SetWindowMouseTrackingRegion(fWindow, 'blab', 0, true);
    EXPECT_TRUE(IsWindowMouseTrackingEnabled(fWindow));
    SendMouseCrossing(fWindow, true);
    SendMouseCrossing(fWindow, false);
    SetWindowMouseTrackingRegion(fWindow, 'blab', 0, false);
    SendMouseCrossing(fWindow, false);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{kEventMouseEntered, kEventMouseEntered, kEventMouseExited,
                                            kEventMouseExited}));
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 'blab', 'blab', 0}));
    // The handler refers to local vectors, and the window outlives them until TearDown.
    RemoveEventHandler(handler);
}

TEST_F(WindowTracking, FadesStepOnATimerWithinOpaque)
{
    SetWindowAlpha(fWindow, 0.4f);
    FadeWindowAlpha(fWindow, {0.6f, 1.05f, 1.1f}, 5);
    EXPECT_TRUE(IsWindowFading(fWindow)) << "the caller goes on at once";
    // The first step waits for the timer, so the alpha is still the starting 0.4.
    EXPECT_FLOAT_EQ(GetWindowAlpha(fWindow), 0.4f);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !IsWindowFading(fWindow); }, 2000));
    // The last step asks for 1.1 and is held at 1.0.
    EXPECT_FLOAT_EQ(GetWindowAlpha(fWindow), 1.0f);

    // A new fade replaces one still running.
    FadeWindowAlpha(fWindow, {0.9f, 0.8f, 0.7f, 0.6f, 0.5f}, 50);
    // The single step of -0.2 is held at 0.
    FadeWindowAlpha(fWindow, {-0.2f}, 5);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !IsWindowFading(fWindow); }, 2000));
    EXPECT_FLOAT_EQ(GetWindowAlpha(fWindow), 0.0f);
    // Long enough for the replaced fade, stepping every 50, to show itself by raising the alpha
    // from 0.
    testsupport::PumpFor(100);
    EXPECT_FLOAT_EQ(GetWindowAlpha(fWindow), 0.0f) << "nothing of the first is left";
}

TEST_F(WindowTracking, AFadingWindowCanBeDisposedOf)
{
    WindowRef other = nullptr;
    ASSERT_EQ(CreateWindowFromNib("graph", "drawer_float", &other), noErr);
    FadeWindowAlpha(other, {0.5f, 0.6f, 0.7f}, 5);
    DisposeWindow(other);
    // Runs the loop past the time the three steps of 5 would take, so a step that still reached
    // for the disposed window would have its chance to fail here.
    testsupport::PumpFor(50);
}

}  // namespace
