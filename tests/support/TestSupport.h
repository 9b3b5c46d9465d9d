// Helpers shared by the suites: the application object, pumping the event
// loop until a condition holds (with a bound), and fixture paths.
#pragma once

#include "toolbox/Controls.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Creates the toolbox application object once per test process.
void EnsureApplication();

// Dispatches events until `done` returns true or `timeoutMs` passes.
// Returns what `done` returned last.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Dispatches events for `ms` milliseconds.
void PumpFor(int ms);

// Deletes what disposed windows left for the event loop to delete, as the
// application's own loop would between events.
void FlushDeferredDeletes();

// Runs an event loop of Qt's own on the current stack (as a system dialog
// would); `start` gets the function that ends it.
void RunOwnEventLoop(const std::function<void(const std::function<void()>& quit)>& start);

// Runs such a loop for `seconds`, ended by an event loop timer: what only a
// loop of Qt's own deletes (closed windows' widgets and lists) goes meanwhile.
void RunOwnEventLoopFor(double seconds);

// Sends a key press or release of a letter, a digit (keypad when asked) to
// the application as the keyboard would.
void SendKeyEvent(char key, bool press, bool keypad = false);

// The path of a file under tests/fixtures/.
std::string FixturePath(const std::string& name);
// The bytes of that file; throws when it cannot be read.
std::string ReadFixture(const std::string& name);

// Whether the control is a label that would render its text as markup:
// rich text set outright, or left to Qt's detection with text that looks
// like markup.
bool ControlRendersMarkup(toolbox::ControlRef control);

}  // namespace testsupport

namespace testsupport {

// A child process started with an argument list and extra environment
// variables ("NAME=value"); no shell.
struct ChildProcess {
    int pid = -1;
};
ChildProcess StartProcess(const std::string& path, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnvironment);
// Sends the signal; false when the process is gone.
bool SignalProcess(const ChildProcess& child, int signalNumber);
// Waits up to timeoutMs; the exit status, or -1 on time-out (the child is
// then killed) or a crash.
int WaitForProcess(const ChildProcess& child, int timeoutMs);

}  // namespace testsupport
