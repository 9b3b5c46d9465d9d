// Modal windows of the main interface file and the handler they share.
#include "foundation/StopAlert.h"

#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

using namespace toolbox;

// Turns the 'clos' command into a close event, and answers a close event by fading the window and
// ending its modal loop. DisplayStopAlert installs this handler with the window itself as
// userData, then blocks in the modal loop until the close branch quits it. The handler keeps only
// a weak reference, because the events it dispatches may dispose of the window.
OSStatus StandardRunAppModalLoopForWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    const WeakWindowRef window(static_cast<WindowRef>(userData));
    if (event.eventClass() == kEventClassCommand && event.kind() == kEventCommandProcess) {
        const std::optional<HICommand> command = GetCommandFromEvent(event);
        // Taken here: passed on, 'clos' would close whatever window the
        // application finds in front next.
        if (command && command->commandID == 'clos' && window) {
            SendWindowCloseEvent(window.get());
            return noErr;
        }
    } else if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        // The window is tested again after each dispatch, since it may have gone meanwhile. Alpha
        // runs from 0.83 at step 1 to 0.15 at step 5.
        for (int step = 1; step <= kModalFadeSteps && window; ++step) {
            SetWindowAlpha(window.get(), 1.0f - 0.17f * float(step));
            ReceiveAndDispatchNextEvent(1.0 / 60.0);
        }
        if (window)
            QuitAppModalLoopForWindow(window.get());
    }
    return eventNotHandledErr;
}

void DisplayStopAlert(const char* message)
{
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "StopAlert", &window) != noErr)
        return;
    SetControlCString(window, 'STxt', 0, message ? message : "");
    InstallEventHandler(GetWindowEventTarget(window), StandardRunAppModalLoopForWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose}}, window);
    CenterWindow(window);
    RunAppModalLoopForWindow(window);
}
