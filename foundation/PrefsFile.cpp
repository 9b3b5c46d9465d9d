// The preferences file over the toolbox's resource container.
#include "foundation/PrefsFile.h"

#include "toolbox/Bundle.h"
#include "toolbox/Preferences.h"
#include "toolbox/ResourceFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

// Keeps each open preferences file as a resource container in memory, in a table keyed by
// reference number. Opening reads the file or joins an existing entry, lookups are answered from
// memory, and a save writes the whole container to disk before memory takes the change. Closing
// only counts down and drops the entry at zero, as nothing is left to flush.
struct OpenPrefs {
    std::string path;
    toolbox::ResourceFile file;
    // Shared by all openers of the file, and never lowered again while the entry lives.
    bool writable = false;
    int opens = 0;
};

std::map<short, OpenPrefs> sOpenFiles;
short sNextRefNum = 1;

// A name that stays inside the preferences folder.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The pointer stays valid while other files open and close, because map entries do not move;
// closing this file for the last time ends it.
OpenPrefs* FindOpen(short refNum)
{
    auto it = sOpenFiles.find(refNum);
    return it == sOpenFiles.end() ? nullptr : &it->second;
}

short NewRefNum()
{
    // References are positive and never 0 or -1; they are reused only after
    // 32767 opens, and never while in use.
    while (sOpenFiles.count(sNextRefNum))
        sNextRefNum = sNextRefNum == 32767 ? 1 : short(sNextRefNum + 1);
    const short refNum = sNextRefNum;
    sNextRefNum = sNextRefNum == 32767 ? 1 : short(sNextRefNum + 1);
    return refNum;
}

}  // namespace

short OpenPrefsFile(SInt8 permission, Boolean create, short nameStrID, Boolean invisible, OSType creator,
                    OSType fileType)
{
    (void)invisible;
    const auto name = toolbox::CopyBundleString(toolbox::kStringResourceType, nameStrID);
    if (!name || !IsPlainFileName(*name))
        return 0;
    const std::string folder = toolbox::UserPreferencesFolder(true);
    if (folder.empty())
        return 0;
    const std::string path = folder + "/" + *name;
    // Anything but fsRdPerm counts as writable, fsCurPerm included.
    const bool writable = permission != fsRdPerm;

    for (auto& [refNum, open] : sOpenFiles) {
        if (open.path == path) {
            ++open.opens;
            // A second opener asking to write also makes the first opener's reference writable,
            // since both hold the same number.
            open.writable = open.writable || writable;
            return refNum;
        }
    }

    toolbox::ResourceFile file;
    const OSStatus err = toolbox::ResourceFile::Read(path, file);
    if (err == fnfErr) {
        if (!create)
            return 0;
        file = toolbox::ResourceFile(fileType, creator);
        // Written out at once, so that a file that cannot be created is reported here and not at
        // the first save.
        if (file.write(path) != noErr)
            return 0;
    } else if (err == toolbox::mapReadErr && create) {
        // Damaged: start empty rather than fail every start from now on. The
        // file itself is left until the next save replaces it whole.
        file = toolbox::ResourceFile(fileType, creator);
    } else if (err != noErr) {
        // Also reached by a damaged file when create is false.
        return -1;
    }

    const short refNum = NewRefNum();
    sOpenFiles[refNum] = OpenPrefs{path, std::move(file), writable, 1};
    return refNum;
}

short OpenLarkspirePrefsFile()
{
    return OpenPrefsFile(fsRdWrPerm, true, kPrefsFileNameStrID, false, kPrefsFileCreator, kPrefsFileType);
}

OSErr GetResourceStuff(short refNum, void* buffer, long size, ResType type, short id)
{
    OpenPrefs* open = (refNum == 0 || refNum == -1) ? nullptr : FindOpen(refNum);
    if (!open)
        return fnOpnErr;
    if (size < 0 || (!buffer && size > 0))
        return paramErr;
    const std::vector<unsigned char>* data = open->file.get(type, id);
    if (!data) {
        // Lets a caller use the buffer as an all-zero record after resNotFound; the earlier error
        // returns leave it untouched.
        if (size > 0)
            std::memset(buffer, 0, size_t(size));
        return resNotFound;
    }
    // With size 8 and a 5-byte resource, five bytes are copied, the last three keep the caller's
    // values and the result is still noErr. Callers wanting defaults there must set them
    // beforehand.
    const size_t n = std::min(size_t(size), data->size());
    if (n > 0)
        std::memcpy(buffer, data->data(), n);
    return noErr;
}

OSErr SaveResource(short refNum, const void* data, long size, ResType type, short id)
{
    OpenPrefs* open = (refNum == 0 || refNum == -1) ? nullptr : FindOpen(refNum);
    if (!open)
        return fnOpnErr;
    if (size < 0 || (!data && size > 0))
        return paramErr;
    if (!open->writable)
        return wrPermErr;
    // Change a copy and keep it only once it is on disk, so that memory and
    // file never disagree.
    toolbox::ResourceFile changed = open->file;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // A size of 0 stores an empty resource, even with null data.
    changed.add(type, id, std::vector<unsigned char>(bytes, bytes + size));
    const OSStatus err = changed.write(open->path);
    if (err == noErr)
        open->file = std::move(changed);
    return OSErr(err);
}

void ClosePrefsFile(short* refNum)
{
    if (!refNum)
        return;
    auto it = sOpenFiles.find(*refNum);
    // Each opener must close once: after two opens the first close leaves the entry at 1, and the
    // second erases it. A reference not in the table is merely reset to 0.
    if (it != sOpenFiles.end() && --it->second.opens <= 0)
        sOpenFiles.erase(it);
    *refNum = 0;
}

OSErr DeletePrefsFile(const std::string& name)
{
    namespace fs = std::filesystem;
    if (!IsPlainFileName(name))
        return bdNamErr;
    const std::string path = toolbox::UserPreferencesFolder(false) + "/" + name;
    // Comes before the cache is discarded, so a refused deletion leaves the values in memory
    // alone.
    for (const auto& entry : sOpenFiles)
        if (entry.second.path == path)
            return fBsyErr;
    // Happens even if the file turns out not to exist, as values may be held in memory without
    // one.
    if (name == toolbox::AppPreferencesFileName())
        toolbox::DiscardAppValuesCache();
    std::error_code ec;
    // Looks at a symbolic link itself, not its target, so a dangling link still counts as existing
    // and can be removed.
    const fs::file_status st = fs::symlink_status(path, ec);
    if (!fs::exists(st))
        return fnfErr;
    // Needed because fs::remove would also delete an empty directory.
    if (fs::is_directory(st))
        return bdNamErr;
    // False without an error code means the file vanished after the check above, hence fnfErr.
    if (!fs::remove(path, ec))
        return ec ? permErr : fnfErr;
    return noErr;
}
