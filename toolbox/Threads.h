// Cooperative threads on the main OS thread.
//
// Each thread is a stackful coroutine with its own stack (a guard page
// below it). Threads switch only at explicit yields, so nothing they share
// needs a lock.
//
// The rule that keeps Qt's event dispatcher sound: events are dispatched
// on the main stack only. Every yield of a thread returns to the main
// context, and only the main context resumes threads (from its loop, from
// any nested loop it runs, and from an internal timer while threads live).
// A thread that must wait for events calls RunEventsUntil, which yields to
// the main context until its condition holds or its deadline passes; the
// dispatcher's frames therefore stay strictly nested.
//
// A thread that has opened an event loop of its own anyway (a system
// dialog run on it) cannot switch until that loop ends: its yields return
// at once and RunEventsUntil dispatches in place.
#pragma once

#include "toolbox/Status.h"

#include <cstddef>
#include <functional>

namespace toolbox {

using CooperativeThreadEntry = void (*)(void* param);

// Whatever size is asked, a stack is never smaller than this: drawing and
// event handlers run on thread stacks.
constexpr size_t kMinimumThreadStackBytes = 256 * 1024;

// Creates a thread that runs entry(param) from the next time the main
// context yields; it ends when entry returns. paramErr for a null entry,
// memFullErr when its stack cannot be had; a failure leaves nothing behind.
OSStatus NewCooperativeThread(CooperativeThreadEntry entry, void* param, size_t stackBytes = 0);

// On a thread: gives the processor back to the main context. In the main
// context: runs every thread that is ready once, in creation order, and
// returns when each has yielded or ended. A thread waiting in
// RunEventsUntil is resumed only when its condition holds or its time is up.
void YieldToAnyThread();

// Threads created and not yet ended.
int LiveThreadCount();

// True while the code runs on a cooperative thread's stack.
bool InCooperativeThread();

// Waits for events until done() returns true (noErr) or timeoutSeconds
// pass (eventLoopTimedOutErr; a negative timeout waits without limit).
// In the main context it dispatches events itself and keeps the threads
// running; on a thread it yields to the main context, which dispatches.
// done() is evaluated before every wait, and also in the main context
// while the thread is parked, so it must only read state.
OSStatus RunEventsUntil(const std::function<bool()>& done, double timeoutSeconds);

// Fault injection for tests: the next `count` creations fail with
// memFullErr as if no stack could be had.
void FailNextThreadCreations(int count);

}  // namespace toolbox
