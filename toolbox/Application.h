// The process's application object. Created once, before any window,
// timer or stream; everything else in the toolbox assumes it exists.
#pragma once

namespace toolbox {

// Creates the application object if there is none yet. Uses Qt's own UNIX
// event dispatcher (never GLib's): cooperative threads switch stacks inside
// it. Sets LC_NUMERIC back to "C" afterwards, so that every number the
// system prints or parses is locale-independent.
void InitApplication(int argc = 0, char** argv = nullptr);

// True once InitApplication has run.
bool ApplicationExists();

}  // namespace toolbox
