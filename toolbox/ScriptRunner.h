// Running an outside executable: an argument list handed over as it is
// (no shell ever sees it), standard input from /dev/null, its output kept
// up to a bound, and the process (with anything it started) killed when it
// outlives its time-out.
#pragma once

#include "toolbox/Status.h"

#include <cstddef>
#include <string>
#include <vector>

namespace toolbox {

struct RunLimits {
    int timeoutMs = 10000;
    size_t maxOutputBytes = 64 * 1024;  // each of standard output and error
};

struct RunResult {
    int exitStatus = -1;        // the exit code; -1 when it ended by a signal
    bool timedOut = false;      // killed at the time-out
    std::string output;         // standard output, at most maxOutputBytes
    std::string errorOutput;    // standard error, at most maxOutputBytes
};

// Runs `path` (an absolute path to an executable file; no search along
// PATH) with `arguments` as argv[1...]. fnfErr when it does not exist,
// permErr when it is not an executable file, errAETimeout when killed at
// the time-out, errOSAScriptError when it exited non-zero or by a signal;
// the result is filled in every case it ran.
OSStatus RunExecutable(const std::string& path, const std::vector<std::string>& arguments, const RunLimits& limits,
                       RunResult* result);

}  // namespace toolbox
