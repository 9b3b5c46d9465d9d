// The tick-stream metrics window ('Trik'): the four newest stored ticks,
// the rates of ticks received and stored per second, the download
// time-outs of the current minute and the downloads allowed at once. Tick
// intake feeds its recent-tick lines, the clock task its figures.
#pragma once

#include "engine/TickRecords.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

// Window type of the registry.
constexpr OSType kTickerMetricsWindowType = 'Trik';

// Sets the engine's hooks (recent ticks, the clock task's refresh).
void InstallTickerMetricsWindow();

// Opens the window, or brings the open one to the front; null when it
// cannot be made.
toolbox::WindowRef CreateNewTickerMetricsWindow();
OSStatus TickerMetricsWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                             void* window);
// Shows tick on recent-tick line row (0 the newest), moving the lines
// below it down first. Nothing while the window is closed.
void SetOnDeckTickText(GenericTickRec* tick, short row);
// The figures; nothing while the window is closed.
void SetMetricsText(long received, long added, long timeouts, long connections);
// The clock task's step: after more than 3 s since the last refresh, the
// rates since then, and the counters start again.
void RefreshTickerMetrics();
// Back to the state of a fresh start (tests).
void ResetTickerMetrics();
