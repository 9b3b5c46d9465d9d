// The application shell: start-up in its fixed order, the splash screen,
// the threaded main loop, the quit sequence and the application's own
// commands.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Events.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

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
// Alt alone held at launch, and the caution alert confirmed (Cancel is its
// default): the launch then resets the settings and the data folder.
bool ShouldResetAtLaunch();
void UninstallVTLFiles();

// The application event handler: mouse moved, command process, activated.
OSStatus AppEventEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* userData);
// Settings holding the maker's web pages; empty (the default) leaves the
// Help menu's page items disabled.
inline constexpr char kHelpPagesURLKey[] = "HelpPagesURL";  // the folder of the help pages
inline constexpr char kWebSiteURLKey[] = "WebSiteURL";
void EnableWebCommands();

// The command 'quit'. Between BeginStartUp and EndStartUp it is only
// remembered; EndStartUp then runs it and says whether the application quit.
OSStatus DoQuitCommand();
void BeginStartUp();
bool EndStartUp();

// The small window that holds the menu bar while no document window is
// open: it appears when the last one closes, goes when one shows, and
// closing it quits.
void ShowApplicationWindow();
toolbox::WindowRef GetApplicationWindow();  // null when it is not open
// A later bare start: the front window comes forward (the application
// window when there is none).
void BringFrontWindowForward();

// Window autosave at quit and restore at start-up.
void AutoSaveWindowPreferences();
void AutoRestoreWindowPreferences();
// The preferences record written back whole.
void SavePrefs();

// local time minus New York time, in seconds, now.
SInt32 ComputeExchangeTimeOffset();

// The crash marker in the user's preferences folder.
std::string CrashMarkerPath();
