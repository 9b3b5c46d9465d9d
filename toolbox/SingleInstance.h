// One running instance per user and settings folder: a later start hands
// the files it was given to the running one over a local socket, and the
// running one opens them.
//
// The socket lives in $XDG_RUNTIME_DIR (or the temporary folder when that
// is unset), named after the user and a key (the application passes its
// preferences folder, so separate settings folders run separately). It is
// accessible to its user only; both sides check that the other end belongs
// to the same user, and the running side takes at most kMaxHandedPaths
// paths of at most kMaxPathLength bytes each.
#pragma once

#include "toolbox/Status.h"

#include <functional>
#include <string>
#include <vector>

namespace toolbox {

constexpr size_t kMaxHandedPaths = 1024;

// The socket's path for this user and key.
std::string SingleInstanceSocketPath(const std::string& key);

// Hands the paths (made absolute against the current folder) to the
// instance listening for key and waits for its answer, at most timeoutMs.
// noErr when it took them; fnfErr when no instance listens; permErr when
// the socket does not belong to this user; kNetworkTimeOutErr when the
// instance did not answer. Blocks: call it before the event loop runs.
OSStatus SendPathsToRunningInstance(const std::string& key, const std::vector<std::string>& paths,
                                    int timeoutMs = 3000);

// Called on the main loop with the paths a later start handed over (which
// may be none: the start only asked for the running instance).
using HandedPathsProc = std::function<void(const std::vector<std::string>& paths)>;

// Listens for later starts. A socket left behind by an instance that is
// gone is replaced; dupFNErr when another instance listens already, permErr
// when the socket's place belongs to someone else.
OSStatus ListenForOtherInstances(const std::string& key, HandedPathsProc proc);
// Stops listening and removes the socket.
void StopListeningForOtherInstances();
bool IsListeningForOtherInstances();

}  // namespace toolbox
