// The tick-stream metrics window.
#include "engine/StreamWindow.h"

#include "engine/EngineServices.h"
#include "engine/MarketClock.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Menus.h"

#include <cstdio>

using namespace toolbox;

namespace {

constexpr OSType kRecentTickSignature = 'deck';
constexpr OSType kMetricsSignature = 'STxt';
constexpr OSType kStreamCommand = 'Strm';

// When the time-out counter was last cleared.
UInt32 sTimeoutsClearedAt = 0;

// Looked up by type on each call and never kept, so a window closed meanwhile gives null here
// instead of a stale reference.
WindowRef OpenMetricsWindow()
{
    WindowRef window = nullptr;
    GetWindowOfType(kTickerMetricsWindowType, &window, nullptr);
    return window;
}

}  // namespace

// Connects the window to tick storage and the clock task. Until this has run, AddTick finds no
// setOnDeckTickText hook and passes over the display.
void InstallTickerMetricsWindow()
{
    gEngineServices.setOnDeckTickText = SetOnDeckTickText;
    SetClockMetricsRefreshHook(RefreshTickerMetrics);
}

WindowRef CreateNewTickerMetricsWindow()
{
    if (WindowRef open = OpenMetricsWindow()) {
        SelectWindow(open);
        return open;
    }
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "StreamWindow", &window) != noErr)
        return nullptr;
    // Without its storage the window must not stay up half set up, so a failure here disposes of
    // it before the handler, the menu mark or the showing.
    if (!NewWindowStorage(window, kTickerMetricsWindowType, 4)) {
        DisposeWindow(window);
        return nullptr;
    }
    InstallEventHandler(GetWindowEventTarget(window), TickerMetricsWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose},
                         {kEventClassCommand, kEventCommandProcess},
                         {kEventClassKeyboard, kEventRawKeyDown}},
                        window);
    // The mark follows the open window: set here, taken off in the close branch of the event
    // handler.
    SetMenuCommandMark(kStreamCommand, kCheckMark);
    ShowWindow(window);
    SelectWindow(window);
    return window;
}

OSStatus TickerMetricsWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* window)
{
    // A floating window is never the front document: Close (Ctrl+W) and
    // Escape close it only when it has the keyboard, so it takes them here.
    if (event.eventClass() == kEventClassCommand) {
        const auto command = GetCommandFromEvent(event);
        if (command && command->commandID == 'clos') {
            // This only asks for the close. The clean-up waits for the kEventWindowClose event, so
            // the keyboard and other ways of closing share one path.
            SendWindowCloseRequest(static_cast<WindowRef>(window));
            return noErr;
        }
    } else if (event.eventClass() == kEventClassKeyboard && event.kind() == kEventRawKeyDown) {
        if (event.Get<char>(kEventParamKeyMacCharCodes, typeChar).value_or(0) == 27) {
            SendWindowCloseRequest(static_cast<WindowRef>(window));
            return noErr;
        }
    } else if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        SetMenuCommandMark(kStreamCommand, kNoMark);
        RemoveWindowStorage(static_cast<WindowRef>(window));
    }
    // A close ends here too, after its clean-up: reported as not handled, it passes on to the next
    // handler.
    return eventNotHandledErr;
}

void SetOnDeckTickText(GenericTickRec* tick, short row)
{
    WindowRef window = OpenMetricsWindow();
    if (!window || !tick || row < 0 || row > 3)
        return;
    // Oldest first, so each line moves before it is written over.
    for (short line = 3; line > row; --line)
        SetControlCFString(window, kRecentTickSignature, line,
                           GetControlCFString(window, kRecentTickSignature, line - 1));
    char symbol[sizeof tick->symbol + 1] = {};
    // The precision stops the read at the field's size, so a symbol that fills its array without a
    // NUL is still copied whole and terminated.
    std::snprintf(symbol, sizeof symbol, "%.*s", int(sizeof tick->symbol), tick->symbol);
    char text[64];
    std::snprintf(text, sizeof text, "%s  %.3f", symbol, double(tick->price));
    SetControlCString(window, kRecentTickSignature, row, text);
}

void SetMetricsText(long received, long added, long timeouts, long connections)
{
    WindowRef window = OpenMetricsWindow();
    if (!window)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "%ld T/S\n%ld T/S\n%ld T/M", received, added, timeouts);
    SetControlCString(window, kMetricsSignature, 1, text);
    std::snprintf(text, sizeof text, "%ld", connections);
    SetControlCString(window, kMetricsSignature, 2, text);
}

void RefreshTickerMetrics()
{
    // After a refresh at 100, a call at 103 returns and one at 104 goes on, so elapsed is never 0
    // in the divisions below. While the window is closed the counters and lastMetricsTime are left
    // alone here.
    if (!OpenMetricsWindow() || g.now <= g.lastMetricsTime + 3)
        return;
    const UInt32 elapsed = g.now - g.lastMetricsTime;
    // Cleared before the figures are shown, so the first refresh more than 60 s after the last
    // clearing shows 0. The time-outs are a running count, not divided by elapsed.
    if (g.now - sTimeoutsClearedAt > 60) {
        sTimeoutsClearedAt = g.now;
        g.networkTimeouts = 0;
    }
    // Whole-number division drops the remainder: 10 ticks in 4 s show as 2.
    SetMetricsText(long(g.ticksReceived / elapsed), long(g.ticksAdded / elapsed), long(g.networkTimeouts),
                   long(g.maxConnections));
    g.ticksReceived = 0;
    g.ticksAdded = 0;
    g.lastMetricsTime = g.now;
}

void ResetTickerMetrics()
{
    sTimeoutsClearedAt = 0;
}
