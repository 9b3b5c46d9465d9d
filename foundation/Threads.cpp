// Tasks on cooperative threads: the live count in g and the block rule.
#include "foundation/Threads.h"

#include "foundation/Globals.h"
#include "toolbox/Threads.h"

void FreeThreadTaskParam(void* param)
{
    std::free(param);
}

OSErr RunTaskOnThread(ThreadEntryUPP entry, void* param)
{
    g.threadCount += 1;
    const OSStatus err = toolbox::NewCooperativeThread(entry, param, kThreadTaskStackBytes);
    if (err != noErr) {
        g.threadCount -= 1;
        FreeThreadTaskParam(param);
    }
    return OSErr(err);
}

void EndThreadTask(void* param)
{
    g.threadCount -= 1;
    FreeThreadTaskParam(param);
}

void YieldToAnyThreadTask(toolbox::EventLoopTimerRef, void*)
{
    toolbox::YieldToAnyThread();
}
