// The application shell: start-up in its fixed order, the splash screen,
// the threaded main loop, the quit sequence and the application's own
// commands.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Events.h"
#include "toolbox/RunLoop.h"

// The start-up sequence; 0 on success.
OSStatus InitializeApplication();
// The whole program: start-up, splash, main loop. Returns the exit status.
int VantrelMain(int argc, char** argv);

void DisplaySplashScreen();
void FadeAndCloseWindowTimerProc(toolbox::EventLoopTimerRef timer, void* window);
void MainRunLoopForThreadedApps(toolbox::EventLoopTimerRef timer, void* userData);
// SIGTERM, SIGINT and the session's quit request: posts the 'quit' command.
OSStatus QuitAppleEventHandler();
OSStatus FixUpOldVersions();
void UninstallVTLFiles();

// The application event handler: mouse moved, command process, activated.
OSStatus AppEventEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* userData);
// The command 'quit'.
OSStatus DoQuitCommand();

// Window autosave at quit and restore at start-up.
void AutoSaveWindowPreferences();
void AutoRestoreWindowPreferences();
// The preferences record written back whole.
void SavePrefs();

// local time minus New York time, in seconds, now.
SInt32 ComputeExchangeTimeOffset();

// The crash marker in the user's preferences folder.
std::string CrashMarkerPath();
