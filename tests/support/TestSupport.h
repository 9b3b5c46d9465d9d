// Helpers shared by the suites: the application object, pumping the event
// loop until a condition holds (with a bound), and fixture paths.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Creates the toolbox application object once per test process.
void EnsureApplication();

// Dispatches events until `done` returns true or `timeoutMs` passes.
// Returns what `done` returned last.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Dispatches events for `ms` milliseconds.
void PumpFor(int ms);

// The path of a file under tests/fixtures/.
std::string FixturePath(const std::string& name);

}  // namespace testsupport
