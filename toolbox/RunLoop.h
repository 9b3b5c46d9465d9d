// The application event loop and event-loop timers.
#pragma once

#include "toolbox/Status.h"

#include <functional>

namespace toolbox {

constexpr double kEventDurationForever = -1.0;
constexpr double kEventDurationNoWait = 0.0;

// Runs the application event loop until QuitApplicationLoop.
void RunApplicationLoop();
// Ends the application event loop once control returns to it.
void QuitApplicationLoop();
// True between RunApplicationLoop's start and its end.
bool ApplicationLoopIsRunning();

// Waits up to `timeoutSeconds` (kEventDurationForever: without limit,
// kEventDurationNoWait: not at all) for events and dispatches what arrived.
// noErr when something was dispatched, eventLoopTimedOutErr otherwise.
OSStatus ReceiveAndDispatchNextEvent(double timeoutSeconds);

// Event-loop timers. The procedure runs on the main loop, first after
// `firstDelay` seconds, then every `interval` seconds (0: once).
struct LoopTimer;
using EventLoopTimerRef = LoopTimer*;
using EventLoopTimerProc = std::function<void(EventLoopTimerRef timer)>;
using EventLoopTimerUPP = void (*)(EventLoopTimerRef timer, void* userData);

OSStatus InstallEventLoopTimer(double firstDelay, double interval, EventLoopTimerProc proc,
                               EventLoopTimerRef* outTimer);
OSStatus InstallEventLoopTimer(double firstDelay, double interval, EventLoopTimerUPP proc, void* userData,
                               EventLoopTimerRef* outTimer);
// Re-arms the timer to fire after `delay` seconds, then at its interval.
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, double delay);
// Safe from inside the timer's own procedure.
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);

// Scales every timer delay and interval (tests run hours of timers in
// seconds). 1.0 is real time.
void SetTimerTimeScale(double scale);
double TimerTimeScale();

}  // namespace toolbox
