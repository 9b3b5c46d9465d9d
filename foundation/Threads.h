// Long jobs as tasks on cooperative threads of the one OS thread.
//
// The task convention: the starter allocates a zero-filled parameter block
// (NewThreadTaskParam), fills it and hands it to RunTaskOnThread; from then
// on the block belongs to the task. The task does its work, yielding after
// each unit of it, reports through its own means, then ends with
// EndThreadTask (g.threadCount - 1 and the block freed) just before it
// returns. A task that can also be called directly carries an on-thread
// flag in its block and ends this way only when the flag is set.
//
// Code that yields, or waits for a download, must expect windows and
// records to have gone when it resumes (toolbox::WeakWindowRef).
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/RunLoop.h"

#include <cstdlib>
#include <type_traits>

// A task's entry, run on its own thread with its parameter block.
using ThreadEntryUPP = void (*)(void* threadParam);

// The stack a task asks for; the toolbox gives it at least 256 KB.
constexpr size_t kThreadTaskStackBytes = 32768;

// A zero-filled parameter block, or null when memory is short.
template <class T>
T* NewThreadTaskParam()
{
    static_assert(std::is_trivially_destructible_v<T>, "a task's block is a plain record");
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}
void FreeThreadTaskParam(void* param);

// Starts entry(param) on a new cooperative thread; it first runs at the
// next yield of the main loop. g.threadCount + 1 before the thread is
// created. When it cannot be created, the count is taken back and the
// block is freed here (no task will free it), and the status is returned:
// the starter then undoes whatever else it set for the task.
OSErr RunTaskOnThread(ThreadEntryUPP entry, void* param);

// The end of every task on a thread: g.threadCount - 1, then its block freed.
void EndThreadTask(void* param);

// An event-loop timer procedure that yields to any cooperative thread, for
// modal loops that must keep a task going.
void YieldToAnyThreadTask(toolbox::EventLoopTimerRef timer, void* userData);
