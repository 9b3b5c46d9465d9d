// A replay test mode of the engine: ticks come from the intraday tickers'
// own logs in time order, and the clock follows them. Nothing in the
// application turns it on; tests do.
#pragma once

#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"
#include "toolbox/Files.h"

#include <vector>

enum : OSErr {
    kTestModeNoSaveErr = -123,    // SaveSome in the test mode: nothing written
    kTestModeExhaustedErr = -1000, // every log has been read
};

// While set, SaveSome writes nothing, AddTick does not save before
// overwriting and ImportData loads only the log's first tick.
extern Boolean gTickTestMode;
void SetTickTestMode(Boolean on);  // also forgets what the replay had read

// The earliest unread tick of all intraday tickers' logs; g.now becomes its
// time. A log that cannot be opened is asked for with PromptForFile (a
// cancelled prompt leaves that ticker out). kTestModeExhaustedErr at the end.
OSErr TestModeGetNextTicker(GenericTickRec* tick);

// An open dialog for text files with `name` as the default;
// userCanceledErr when cancelled.
OSErr PromptForFile(toolbox::FSSpec* file, const char* name);

// A type list: the signature, the count and the count types; empty when
// count is not positive.
std::vector<OSType> NewOpenHandle(OSType signature, short count, const OSType* types);
