// The about box and the preferences dialog: application-modal windows of
// the main interface file, each running its own loop until it is closed.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Events.h"

void DisplayAboutBox();
void DoPreferencesDialog();

// "%d.%d.%d" of a classic version number: the major BCD byte, then the
// high and low nibbles of the minor byte.
void FormatVersionNumber(UInt32 version, char* text, size_t capacity);

// The preferences dialog's handlers; userData is the window.
OSStatus SliderControlEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* userData);
OSStatus PreferencesWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* userData);

// Sets gAppWindows' entries for the two dialogs.
void InstallAppDialogs();
