// The process's application object. Created once, before any window,
// timer or stream; everything else in the toolbox assumes it exists.
#pragma once

#include <string>

namespace toolbox {

// Creates the application object if there is none yet. Uses Qt's own UNIX
// event dispatcher (never GLib's): cooperative threads switch stacks inside
// it. Sets LC_NUMERIC back to "C" afterwards, so that every number the
// system prints or parses is locale-independent.
void InitApplication(int argc = 0, char** argv = nullptr);

// Ends the application object before the process exits: its network and
// worker threads stop while the libraries they run in are still loaded.
void ShutdownApplication();

// True once InitApplication has run.
bool ApplicationExists();

// The application's resources folder: $VANTREL_RESOURCES when set, else
// share/vantrel beside the executable's bin/ (an installed copy, wherever
// it was moved), else the source tree's resources/ of a build-tree binary,
// else share/vantrel of the configured install prefix. Empty when none
// exists.
std::string ResourcesFolderPath();

// resources/interface/<nibName>/<name>.ui, or a bundle's file for a name
// that OpenBundleInterfaceFile gave; empty when it does not exist.
std::string InterfaceFilePath(const std::string& nibName, const std::string& name);
// One of the application's interface files read from another folder from
// now on (tests). A name holding ':' is refused: those are bundles'.
void SetInterfaceFolder(const std::string& nibName, const std::string& folder);
// A bundle's interface file under a bundle name ("<identifier>:<file>").
// False when the name is taken by another folder or holds no ':'.
bool RegisterBundleInterfaceFolder(const std::string& nibName, const std::string& folder);

}  // namespace toolbox
