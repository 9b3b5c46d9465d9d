// Companion resource files beside their files.
#include "toolbox/ResourceCompanion.h"

#include "toolbox/Files.h"

#include <cstdio>

namespace toolbox {

// Keeps a hidden "._" sibling in step with a file. The other functions get its path from
// CompanionPath, which inserts "._" after the last slash: "/a/b.txt" gives "/a/._b.txt", while ""
// and "/a/" give an empty string. Reading and writing turn that empty result into paramErr. Moving
// and deleting act on the file first, stop if that fails, and otherwise return noErr whatever
// becomes of the sibling.
std::string CompanionPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (start >= path.size())
        return {};
    return path.substr(0, start) + "._" + path.substr(start);
}

OSStatus ReadCompanionResources(const std::string& path, ResourceFile& out)
{
    const std::string companion = CompanionPath(path);
    return companion.empty() ? OSStatus(paramErr) : ResourceFile::Read(companion, out);
}

OSStatus WriteCompanionResources(const std::string& path, const ResourceFile& resources)
{
    const std::string companion = CompanionPath(path);
    return companion.empty() ? OSStatus(paramErr) : resources.write(companion);
}

OSStatus MoveItemWithCompanion(const std::string& path, const std::string& toFolder)
{
    if (OSStatus err = MoveItem(path, toFolder))
        return err;
    // The old path still serves here: the companion has not moved yet.
    const std::string companion = CompanionPath(path);
    if (companion.empty() || !ItemExists(companion))
        return noErr;
    const std::string name = companion.substr(companion.rfind('/') + 1);
    // The name is the moved file's own with "._" before it: no check of
    // outside names applies (and a leading '.' would fail one).
    const std::string target = (toFolder.empty() || toFolder.back() != '/' ? toFolder + "/" : toFolder) + name;
    // rename replaces a stale companion at the target in one step, but it cannot cross file
    // systems.
    if (std::rename(companion.c_str(), target.c_str()) != 0)
        DeleteItem(companion);
    return noErr;
}

OSStatus DeleteItemWithCompanion(const std::string& path)
{
    if (OSStatus err = DeleteItem(path))
        return err;
    const std::string companion = CompanionPath(path);
    if (!companion.empty() && ItemExists(companion))
        DeleteItem(companion);
    return noErr;
}

}  // namespace toolbox
