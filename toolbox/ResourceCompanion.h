// Companion resource files: Linux files have no resource fork, so a file's
// resources live in a hidden resource container beside it, "._<name>" (a
// ResourceFile). Its leading '.' keeps it out of folder listings that skip
// invisible names; it moves and is deleted with its file. The file itself
// stays exactly as it was.
#pragma once

#include "toolbox/ResourceFile.h"
#include "toolbox/Status.h"

#include <string>

namespace toolbox {

// "<folder>/._<name>" for "<folder>/<name>"; empty for a path without a name.
std::string CompanionPath(const std::string& path);

// fnfErr when the file has no companion, mapReadErr when it is damaged.
OSStatus ReadCompanionResources(const std::string& path, ResourceFile& out);
// Written atomically.
OSStatus WriteCompanionResources(const std::string& path, const ResourceFile& resources);

// Moves the file into the folder (MoveItem's rules), then its companion,
// replacing a stale companion there. The file's move decides the status; a
// companion that cannot follow is dropped rather than left to describe
// another file.
OSStatus MoveItemWithCompanion(const std::string& path, const std::string& toFolder);
// Deletes the file, then its companion.
OSStatus DeleteItemWithCompanion(const std::string& path);

}  // namespace toolbox
