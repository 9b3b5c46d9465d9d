// The first run: when the data folders look empty, the starter files that
// the resources folder carries (tick logs, alert scripts, plug-ins, rules
// and Trawlix scripts) are copied in by a cooperative thread, while a
// modal welcome window shows the first page of the introduction and the
// progress.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Files.h"
#include "toolbox/Windows.h"

#include <string>

// Whether the data folders need the starter files (creating every folder
// it looks at).
Boolean InstallationNeeded();

// When installation is needed, shows the welcome window, runs the install
// task and returns when the window is closed. Its close box is refused
// until the task has finished.
void DisplayWelcomeWindow();

// The install task, a cooperative-thread entry; its block is a
// WelcomeTaskParam.
struct WelcomeTaskParam {
    toolbox::FSSpec firstSource;  // "Vantrel X Logs" of the resources folder
    toolbox::WeakWindowRef window;
};
void CopyLogFilesFromBundleEventHandlerProc(void* folderSpec);

// Copies into the data folder `destination` every visible item of the
// source folder that neither the destination nor its twin of the pair
// (an active or inactive folder) holds; a ".tar" item (any case) is
// unpacked there instead. Into "Plugins" only bundles (".bundle") go. Reports progress in the window when it is still
// open. The source folder's lookup error, or 0.
OSErr SyncFolder(toolbox::WindowRef window, toolbox::FSSpec* source, UInt32 destination);

// The folder a starter source of that name comes from: the resources
// folder's, or for "Plugins" the build tree's Plugins/ beside a build-tree
// binary when the resources folder has none.
std::string StarterSourceFolder(const std::string& resources, const std::string& name);

// Tests see every progress report: the bar's percent and the text.
using WelcomeProgressObserver = void (*)(long percent, const char* text, bool buttonShown);
void SetWelcomeProgressObserver(WelcomeProgressObserver observer);
