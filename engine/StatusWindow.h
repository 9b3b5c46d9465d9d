// The background status window: a two-column list of task names and their
// state, one row per task name, for work that runs on cooperative threads.
// It opens at a task's first status when the user's preference
// showStatusWindow asks for it; the user closes it, and a later task opens
// a new one.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <string>

using ThreadID = UInt32;

constexpr OSType kStatusWindowType = 'Stat';
enum : FourCC {
    kStatusTaskColumn = 'Task',
    kStatusTextColumn = 'Text',
};

// Shows text in the row of task (its first 64 characters name it), adding
// the row when missing. Without the window: nothing when create is false or
// the preference is off; otherwise the window is opened first (-1 when it
// cannot be made). thread is not read.
OSErr SetStatus(const char* task, const char* text, Boolean create, ThreadID thread = 0);

toolbox::WindowRef NewStatusWindow();
OSStatus StatusWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* window);

// The text of the task's row in the open window; empty when none.
std::string GetStatusText(const char* task);
