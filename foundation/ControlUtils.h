// Controls addressed by (window, signature, id) at each use, the numeric
// key filter, and the synthetic events the program sends to itself.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <string>

using ControlRef = toolbox::ControlRef;
using WindowRef = toolbox::WindowRef;
using Rect = toolbox::Rect;

enum { kControlCStringSize = 4096 };

OSStatus GetControlBySigAndID(WindowRef window, OSType signature, SInt32 id, ControlRef* control);
std::string GetControlCFString(WindowRef window, OSType signature, SInt32 id);
void SetControlCFString(WindowRef window, OSType signature, SInt32 id, const std::string& text);
// At most 4095 characters and a NUL into the caller's 4096-byte buffer.
char* GetControlCString(WindowRef window, OSType signature, SInt32 id, char* text);
void SetControlCString(WindowRef window, OSType signature, SInt32 id, const char* text);
void GetControlPString(WindowRef window, OSType signature, SInt32 id, StringPtr text);
void SetControlPString(WindowRef window, OSType signature, SInt32 id, ConstStr255Param text);
void GetPasswordControlPString(WindowRef window, OSType signature, SInt32 id, StringPtr password);
long GetControlValueByID(WindowRef window, OSType signature, SInt32 id);
void SetControlValueByID(WindowRef window, OSType signature, SInt32 id, long value);
// done * 100 / total percent; a total of 0 shows 0.
void SetStatusBarValue(WindowRef window, OSType signature, SInt32 id, long done, long total);
float GetTextControlValueAsFloat(WindowRef window, OSType signature, SInt32 id);
void SetTextControlColorByID(WindowRef window, OSType signature, SInt32 id, const RGBColor* color);
void HideControlBySigAndID(WindowRef window, OSType signature, SInt32 id, Boolean hide);
void EnableControlBySigAndID(WindowRef window, OSType signature, SInt32 id);
void DisableControlBySigAndID(WindowRef window, OSType signature, SInt32 id);
// Hides (1) or shows the window's busy indicator 'Spin' 0 and draws it now.
void HideShowSpinControl(WindowRef window, Boolean hide);

// Sets the title of tab tabIndex (1-based) from a length-prefixed string.
void SetTabTitle(ControlRef tabs, short tabIndex, ConstStr255Param title);

// The key filter of numeric edit fields, for raw key-down events.
OSStatus NumbersFilterEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* userData);
// Installs it on the field {signature, id} of the window.
OSStatus InstallNumbersFilter(WindowRef window, OSType signature, SInt32 id);

void SendWindowCloseEvent(WindowRef window);
void SendWindowBoundsChangedEvent(WindowRef window, const Rect* bounds);
void SendCommandProcessEvent(MenuCommand command);
void SendCommandProcessEventToTarget(toolbox::EventTarget* target, MenuCommand command);
