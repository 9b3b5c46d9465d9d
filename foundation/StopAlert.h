// The application's own modal windows: the handler they share (the 'clos'
// command closes, closing fades the window out and ends its modal loop)
// and the stop alert that shows one message.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Events.h"

// The window close passes on (eventNotHandledErr), so that the default
// handling disposes of the window; the 'clos' command is taken (noErr).
// userData is the window.
OSStatus StandardRunAppModalLoopForWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                          void* userData);

// Fade steps of a closing modal window: alpha 1 - 0.17 * step, one tick each.
enum { kModalFadeSteps = 5 };

// Shows "StopAlert" with the message and returns when it is closed;
// nothing is shown when the window cannot be created.
void DisplayStopAlert(const char* message);
