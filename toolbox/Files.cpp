// Files and folders on POSIX and std::filesystem.
#include "toolbox/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace fs = std::filesystem;

namespace toolbox {

// Offers file and folder operations over POSIX calls and std::filesystem, turning their errors
// into toolbox statuses through one errno switch. Most functions first bring a path to one
// absolute, lexically cleaned form, so that the helpers for name, parent and id agree about it.
// Ids come from a process-wide table that grows as paths are looked up; a file spec stores a
// parent id plus a name, so its id has meaning only while this process runs. Replacing and
// deleting work through hidden siblings and open folder descriptors.
bool IsRegularFileStream(FILE* file)
{
    struct stat info{};
    return file && fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

// Several errors fold into one status, so a caller cannot tell EACCES from EROFS, and anything
// unlisted becomes ioErr. DeleteContentsAt depends on ENOTEMPTY and EBUSY sharing fBsyErr.
OSStatus StatusFromErrno(int error)
{
    switch (error) {
    case 0:
        return noErr;
    case ENOENT:
        return fnfErr;
    case ENOTDIR:
        return dirNFErr;
    case EEXIST:
        return dupFNErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return permErr;
    case EBUSY:
    case ENOTEMPTY:
    case ETXTBSY:
        return fBsyErr;
    case ENOSPC:
    case EDQUOT:
        return dskFulErr;
    case ENAMETOOLONG:
        return bdNamErr;
    case ENOMEM:
        return memFullErr;
    default:
        return ioErr;
    }
}

namespace {

OSStatus StatusFrom(const std::error_code& ec)
{
    return ec ? StatusFromErrno(ec.value()) : noErr;
}

// A name that cannot change which folder a path means.
bool IsPlainComponent(std::string_view name)
{
    // The limit of 255 is also the largest length one byte holds, so the casts to uint8_t in the
    // spec functions lose nothing.
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Works on the text alone and resolves no links: "/a/x/../b" becomes "/a/b" even when x is a link
// to somewhere else. Relative paths are taken from the current directory.
std::string Normalized(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::path(path).is_absolute() ? fs::path(path) : fs::absolute(path, ec);
    std::string s = p.lexically_normal().string();
    // Makes "/a/b/" and "/a/b" the same table key; the size test keeps the root as "/".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Expects normalized input. "/a/b" gives "/a", and both "/a" and "/" give "/".
std::string ParentOf(const std::string& normalized)
{
    const size_t slash = normalized.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return normalized.substr(0, slash);
}

std::string NameOf(const std::string& normalized)
{
    const size_t slash = normalized.rfind('/');
    return slash == std::string::npos ? normalized : normalized.substr(slash + 1);
}

// The two members mirror each other: the first path gets id 16 and sits at paths[0], the next gets
// 17. Entries are only added, so an id keeps naming the same path text even after the item there
// was moved or deleted.
struct NodeTable {
    std::unordered_map<std::string, int32_t> ids;
    std::vector<std::string> paths;  // by id - kFirstID
    static constexpr int32_t kFirstID = 16;
};

NodeTable& Nodes()
{
    static NodeTable sTable;
    return sTable;
}

// A folder that cannot be opened counts as 0 items, the same as an empty one.
uint32_t CountItems(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    uint32_t n = 0;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ++n;
    closedir(dir);
    return n;
}

// Reads a folder's entry names (without "." and "..") from an open fd.
OSStatus ReadNames(int dirfd, std::vector<std::string>* names)
{
    // closedir also closes the descriptor given to fdopendir, so the stream gets a duplicate and
    // the caller's dirfd stays usable for the deletions that follow.
    const int copy = dup(dirfd);
    if (copy < 0)
        return StatusFromErrno(errno);
    DIR* dir = fdopendir(copy);
    if (!dir) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        close(copy);
        return StatusFromErrno(error);
    }
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names->push_back(e->d_name);
    closedir(dir);
    return noErr;
}

// Depth first through an open folder, never through a link: every entry
// is examined with fstatat(AT_SYMLINK_NOFOLLOW) and folders are opened with
// O_NOFOLLOW relative to their parent.
OSStatus DeleteContentsAt(int dirfd)
{
    // All names are collected before the first deletion, so the folder is not changed while it is
    // being read. Each level of nesting keeps one descriptor open until its contents are done.
    std::vector<std::string> names;
    if (OSStatus err = ReadNames(dirfd, &names))
        return err;
    for (const std::string& name : names) {
        struct stat st;
        if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;  // gone meanwhile
            return StatusFromErrno(errno);
        }
        int flags = 0;
        if (S_ISDIR(st.st_mode)) {
            // If the folder was swapped for a link after fstatat looked at it, O_NOFOLLOW makes
            // this open fail instead of leading the deletion elsewhere.
            const int sub = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                return StatusFromErrno(errno);
            const OSStatus err = DeleteContentsAt(sub);
            close(sub);
            if (err)
                return err;
            flags = AT_REMOVEDIR;
        }
        // Because busy items are skipped, noErr does not promise an empty folder. A busy file in a
        // subfolder makes that subfolder's removal fail with ENOTEMPTY, which is skipped in turn.
        if (unlinkat(dirfd, name.c_str(), flags) != 0) {
            const OSStatus err = StatusFromErrno(errno);
            if (err != fBsyErr)
                return err;  // busy items (and folders still holding them) are skipped
        }
    }
    return noErr;
}

std::string UniqueSiblingName(const std::string& folder, const std::string& name, const char* tag)
{
    static std::atomic<unsigned> sCounter{0};
    char buffer[64];
    // The process id separates running programs and the counter separates calls within one. The
    // prefix has at most 63 characters and the name is cut to 128, so the result stays below the
    // 255 a file name may have.
    std::snprintf(buffer, sizeof buffer, ".vantrel-%s-%d-%u-", tag, int(getpid()), sCounter++);
    return folder + "/" + buffer + name.substr(0, 128);
}

// Removes a file, a link or a whole folder without following links.
void RemoveTree(const std::string& path)
{
    // lstat looks at the link itself, so a link to a folder is unlinked and its target left alone.
    // Results are ignored: this is cleanup, and its callers already have a status to report.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        DeleteFolderContents(path);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

}  // namespace

bool IsSafeFileName(std::string_view name)
{
    // front() needs a non-empty name, which the first test ensures, so the order matters.
    return IsPlainComponent(name) && name.front() != '.';
}

OSStatus MakePathInFolder(const std::string& folder, std::string_view name, std::string* path)
{
    if (!path)
        return paramErr;
    // From here on a failure leaves *path empty; the joined path is stored only once its length
    // has passed.
    path->clear();
    if (!IsSafeFileName(name))
        return bdNamErr;
    std::string result = folder;
    if (result.empty() || result.back() != '/')
        result += '/';
    result.append(name);
    // The extra 1 leaves room for the terminating null when the path is put into a C buffer.
    if (result.size() + 1 > kMaxPathLength)
        return paramErr;
    *path = std::move(result);
    return noErr;
}

OSStatus CopyPathToBuffer(const std::string& path, char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return paramErr;
    // A path with a null inside would look shorter to a reader of C strings, so it is refused like
    // one that does not fit. The buffer then holds an empty string, not a cut path.
    if (path.size() + 1 > capacity || path.find('\0') != std::string::npos) {
        buffer[0] = '\0';
        return paramErr;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return noErr;
}

int32_t NodeIDForPath(const std::string& path)
{
    const std::string key = Normalized(path);
    // The root has a fixed id and never enters the table; PathForNodeID treats it the same way.
    if (key == "/")
        return kRootNodeID;
    NodeTable& table = Nodes();
    if (auto it = table.ids.find(key); it != table.ids.end())
        return it->second;
    // Taken before push_back, so that id - kFirstID is the index the new path is about to get.
    const int32_t id = NodeTable::kFirstID + int32_t(table.paths.size());
    table.paths.push_back(key);
    table.ids.emplace(key, id);
    return id;
}

OSStatus PathForNodeID(int32_t nodeID, std::string* path)
{
    if (!path)
        return paramErr;
    if (nodeID == kRootNodeID) {
        *path = "/";
        return noErr;
    }
    const NodeTable& table = Nodes();
    // The subtraction is done in 64 bits, since a very negative id minus 16 would overflow 32. Ids
    // below 16 come out negative and are rejected.
    const int64_t index = int64_t(nodeID) - NodeTable::kFirstID;
    if (index < 0 || index >= int64_t(table.paths.size()))
        return dirNFErr;
    *path = table.paths[size_t(index)];
    return noErr;
}

OSStatus GetCatalogInfo(const std::string& path, Links links, CatalogInfo* info)
{
    if (path.empty())
        return fnfErr;
    struct stat st;
    const int rc = links == Links::Follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
    if (rc != 0)
        return StatusFromErrno(errno);
    // A null info turns the call into a plain check that the item can be reached.
    if (!info)
        return noErr;
    const std::string normalized = Normalized(path);
    *info = CatalogInfo{};
    info->name = NameOf(normalized);
    // Looking an item up also registers its path and its parent's path in the id table, so the ids
    // returned here can be given to PathForNodeID.
    info->nodeID = NodeIDForPath(normalized);
    // The root has no parent path; 1 marks this, as it does in the specs made below.
    info->parentID = normalized == "/" ? 1 : NodeIDForPath(ParentOf(normalized));
    info->isFolder = S_ISDIR(st.st_mode);
    // True only with Links::DontFollow, since stat describes what the link leads to.
    info->isSymbolicLink = S_ISLNK(st.st_mode);
    info->isInvisible = !info->name.empty() && info->name.front() == '.';
    info->dataLength = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    info->itemCount = info->isFolder ? CountItems(path) : 0;
    info->modificationTime = int64_t(st.st_mtime);
    return noErr;
}

bool ItemExists(const std::string& path)
{
    struct stat st;
    // lstat makes a dangling link count as existing, which matters where a name must be free
    // before a rename.
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool FolderExists(const std::string& path)
{
    struct stat st;
    // stat follows links here, so a link to a folder is accepted as a folder.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

OSStatus CreateFolder(const std::string& path)
{
    if (path.empty())
        return paramErr;
    return mkdir(path.c_str(), 0777) == 0 ? noErr : StatusFromErrno(errno);
}

OSStatus CreateFile(const std::string& path)
{
    if (path.empty())
        return paramErr;
    // O_EXCL makes creation fail with dupFNErr when anything has the name, so existing contents
    // are never touched.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return StatusFromErrno(errno);
    close(fd);
    return noErr;
}

OSStatus CreateFolders(const std::string& path)
{
    if (path.empty())
        return paramErr;
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec)
        return StatusFrom(ec);
    // An already existing folder is a success too; what counts is that the path leads to a folder
    // afterwards.
    return FolderExists(path) ? noErr : dirNFErr;
}

OSStatus DeleteItem(const std::string& path)
{
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return path.empty() ? paramErr : StatusFromErrno(errno);
    // rmdir takes only empty folders, so one with contents gives fBsyErr. A link to a folder is
    // not a folder to lstat and is itself unlinked.
    const int rc = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
    return rc == 0 ? noErr : StatusFromErrno(errno);
}

OSStatus DeleteFolderContents(const std::string& folder)
{
    if (folder.empty())
        return paramErr;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // ELOOP is not in the errno switch and would otherwise come out as ioErr.
    if (fd < 0)
        return errno == ELOOP ? dirNFErr : StatusFromErrno(errno);  // a link is not our folder
    const OSStatus err = DeleteContentsAt(fd);
    close(fd);
    return err;
}

OSStatus MoveItem(const std::string& path, const std::string& toFolder)
{
    const std::string from = Normalized(path);
    const std::string to = Normalized(toFolder) + "/" + NameOf(from);  // its own name, even a hidden one
    if (to.size() + 1 > kMaxPathLength)
        return paramErr;
    if (!ItemExists(from))
        return fnfErr;
    if (!FolderExists(toFolder))
        return dirNFErr;
    // The kernel checks for an existing destination as part of the rename and answers EEXIST,
    // which becomes dupFNErr. Nothing is copied: a move to another file system fails with EXDEV,
    // reported as ioErr.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return noErr;
    // Only these two errors suggest that the flag is unsupported. Any other one is the final
    // answer, and must not reach the plain rename, which can replace an existing file.
    if (errno != EINVAL && errno != ENOSYS)
        return StatusFromErrno(errno);
    // A file system without no-replace renames.
    if (ItemExists(to))
        return dupFNErr;
    return rename(from.c_str(), to.c_str()) == 0 ? noErr : StatusFromErrno(errno);
}

OSStatus RenameItem(const std::string& path, const std::string& newName)
{
    // Hidden names are allowed here, unlike in MakePathInFolder. A slash or ".." is refused, so
    // the item stays in its folder.
    if (!IsPlainComponent(newName))
        return bdNamErr;
    const std::string from = Normalized(path);
    const std::string to = ParentOf(from) + "/" + newName;
    if (to.size() + 1 > kMaxPathLength)
        return paramErr;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return noErr;
    if (errno != EINVAL && errno != ENOSYS)
        return StatusFromErrno(errno);
    if (ItemExists(to))
        return dupFNErr;
    return rename(from.c_str(), to.c_str()) == 0 ? noErr : StatusFromErrno(errno);
}

OSStatus CopyTree(const std::string& path, const std::string& toFolder, Replace replace)
{
    const std::string from = Normalized(path);
    const std::string folder = Normalized(toFolder);
    const std::string name = NameOf(from);
    const std::string to = folder + "/" + name;
    if (to.size() + 1 > kMaxPathLength)
        return paramErr;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return StatusFromErrno(errno);
    if (!FolderExists(folder))
        return dirNFErr;
    // A folder copied into itself would never end.
    const std::string prefix = from + "/";
    // The slash at the end of prefix keeps similar names apart: "/a/b" may be copied into "/a/bc"
    // but not into "/a/b/c".
    if (S_ISDIR(st.st_mode) && (folder == from || folder.compare(0, prefix.size(), prefix) == 0))
        return paramErr;
    // Refused even with Replace::Yes, since the source would be the very item being replaced.
    if (to == from)
        return dupFNErr;
    const bool exists = ItemExists(to);
    if (exists && replace == Replace::No)
        return dupFNErr;

    // Copy beside the destination first, so that a failure leaves the old
    // item as it was and nothing half-copied.
    const std::string temporary = UniqueSiblingName(folder, name, "copy");
    std::error_code ec;
    // Links are copied as links, so the copy does not pull in what they point to.
    fs::copy(from, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        RemoveTree(temporary);
        return StatusFrom(ec);
    }
    if (!exists) {
        if (rename(temporary.c_str(), to.c_str()) != 0) {
            const int error = errno;
            RemoveTree(temporary);
            return StatusFromErrno(error);
        }
        return noErr;
    }
    const std::string old = UniqueSiblingName(folder, name, "old");
    // rename cannot put a folder over a non-empty one, so the old item first steps aside. If the
    // second rename fails, nothing is at the destination and the old item is moved back; if the
    // first fails, it never left.
    if (rename(to.c_str(), old.c_str()) != 0 || rename(temporary.c_str(), to.c_str()) != 0) {
        const int error = errno;
        if (!ItemExists(to))
            rename(old.c_str(), to.c_str());
        RemoveTree(temporary);
        return StatusFromErrno(error);
    }
    // The old item is deleted only once the new one is in place.
    RemoveTree(old);
    return noErr;
}

OSStatus ListFolder(const std::string& folder, std::vector<CatalogInfo>* items)
{
    if (!items)
        return paramErr;
    items->clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return StatusFromErrno(errno);
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(dir);
    // The order is by byte value, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    const std::string base = Normalized(folder);
    for (const std::string& name : names) {
        CatalogInfo info;
        // An item that vanished since the names were read is left out, and the listing still
        // succeeds.
        if (GetCatalogInfo(base + "/" + name, Links::DontFollow, &info) == noErr)
            items->push_back(std::move(info));
    }
    return noErr;
}

OSStatus GetUserDataFolder(std::string* path)
{
    if (!path)
        return paramErr;
    std::string folder;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        folder = xdg;  // relative values are invalid and ignored
    } else {
        // Without an absolute HOME the folder comes from the user database. Both sources can fail
        // to give one, hence the second test.
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/')
            return fnfErr;
        folder = std::string(home) + "/.local/share";
    }
    folder = Normalized(folder);
    if (folder.size() + 1 > kMaxPathLength)
        return paramErr;
    // The folder is created when missing, so a path handed back with noErr leads to an existing
    // folder.
    if (OSStatus err = CreateFolders(folder))
        return err;
    *path = folder;
    return noErr;
}

OSStatus GetExecutableFolder(std::string* path)
{
    if (!path)
        return paramErr;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return StatusFrom(ec);
    *path = ParentOf(Normalized(exe.string()));
    return noErr;
}

OSStatus FSMakeFSSpec(int16_t vRefNum, int32_t dirID, std::string_view name, FSSpec* spec)
{
    if (!spec)
        return paramErr;
    std::memset(spec, 0, sizeof *spec);
    spec->vRefNum = vRefNum;
    std::string folder;
    if (OSStatus err = PathForNodeID(dirID, &folder))
        return err;
    // An empty name means the folder itself, which a spec expresses as its parent's id and its own
    // name. The root has neither, so it becomes parent 1 with an empty name.
    if (name.empty()) {
        if (folder == "/") {
            spec->parID = 1;
            return noErr;
        }
        return FSPathMakeSpec(folder, spec);
    }
    if (!IsSafeFileName(name))
        return bdNamErr;
    // The spec is filled before the existence check, so fnfErr still comes with a spec usable for
    // creating the item.
    spec->parID = dirID;
    // The name is stored with its length in front: "abc" becomes 3, 'a', 'b', 'c'.
    spec->name[0] = uint8_t(name.size());
    std::memcpy(spec->name + 1, name.data(), name.size());
    std::string path;
    if (OSStatus err = MakePathInFolder(folder, name, &path))
        return err;
    if (!FolderExists(folder))
        return dirNFErr;
    return ItemExists(path) ? noErr : fnfErr;
}

OSStatus FSPathMakeSpec(const std::string& path, FSSpec* spec)
{
    if (!spec || path.empty())
        return paramErr;
    std::memset(spec, 0, sizeof *spec);
    const std::string normalized = Normalized(path);
    if (normalized.size() + 1 > kMaxPathLength)
        return paramErr;
    if (normalized == "/") {
        spec->parID = 1;
        return noErr;
    }
    const std::string name = NameOf(normalized);
    if (!IsPlainComponent(name))
        return bdNamErr;
    spec->parID = NodeIDForPath(ParentOf(normalized));
    spec->name[0] = uint8_t(name.size());
    std::memcpy(spec->name + 1, name.data(), name.size());
    // As in FSMakeFSSpec, fnfErr here means a complete spec for an item that does not exist.
    return ItemExists(normalized) ? noErr : fnfErr;
}

std::string FSpGetName(const FSSpec& spec)
{
    return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

OSStatus FSpGetPath(const FSSpec& spec, std::string* path)
{
    if (!path)
        return paramErr;
    // This pair is how the functions above write the root; its empty name would fail the component
    // test further down.
    if (spec.parID == 1 && spec.name[0] == 0) {
        *path = "/";
        return noErr;
    }
    std::string folder;
    if (OSStatus err = PathForNodeID(spec.parID, &folder))
        return err;
    const std::string name = FSpGetName(spec);
    // The caller may have filled the spec by hand, so its name is checked again: ".." or a slash
    // would lead out of the parent folder.
    if (!IsPlainComponent(name))
        return bdNamErr;
    // The root contributes an empty string, giving "/a" and not "//a".
    std::string result = (folder == "/" ? "" : folder) + "/" + name;
    if (result.size() + 1 > kMaxPathLength)
        return paramErr;
    *path = std::move(result);
    return noErr;
}

OSStatus FSPathMakeRef(const std::string& path, FSRef* ref)
{
    if (!ref || path.empty())
        return paramErr;
    ref->path[0] = '\0';
    const std::string normalized = Normalized(path);
    if (OSStatus err = CopyPathToBuffer(normalized, ref->path, sizeof ref->path))
        return err;
    // The path is already in ref at this point, so fnfErr leaves a filled reference behind.
    return ItemExists(normalized) ? noErr : fnfErr;
}

OSStatus FSpMakeFSRef(const FSSpec& spec, FSRef* ref)
{
    std::string path;
    if (OSStatus err = FSpGetPath(spec, &path))
        return err;
    return FSPathMakeRef(path, ref);
}

FILE* OpenRegularFile(const std::string& path, const char* mode)
{
    // A null mode becomes an empty one, which matches no entry and ends in EINVAL.
    const std::string_view m(mode ? mode : "");
    // The fopen modes taken, their open flags and the fdopen mode.
    struct ModeFlags {
        std::string_view names[3];
        int flags;
        // Creating, truncating and exclusiveness are settled by open, so the "x" modes need only a
        // plain write mode here.
        const char* fdMode;
    };
    static const ModeFlags kModes[] = {
        {{"r", "rb"}, O_RDONLY, "rb"},
        {{"r+", "rb+", "r+b"}, O_RDWR, "r+b"},
        {{"w", "wb"}, O_WRONLY | O_CREAT | O_TRUNC, "wb"},
        {{"a", "ab"}, O_WRONLY | O_CREAT | O_APPEND, "ab"},
        {{"w+", "wb+", "w+b"}, O_RDWR | O_CREAT | O_TRUNC, "w+b"},
        {{"a+", "ab+", "a+b"}, O_RDWR | O_CREAT | O_APPEND, "a+b"},
        {{"w+x", "wb+x"}, O_RDWR | O_CREAT | O_EXCL, "w+b"},
        {{"wx", "wbx"}, O_WRONLY | O_CREAT | O_EXCL, "wb"},
    };
    const ModeFlags* chosen = nullptr;
    // Entries with fewer than three spellings leave empty slots; skipping those keeps an empty
    // mode from matching them.
    for (const ModeFlags& entry : kModes)
        for (std::string_view name : entry.names)
            if (!name.empty() && name == m)
                chosen = &entry;
    if (!chosen) {
        errno = EINVAL;
        return nullptr;
    }
    const int flags = chosen->flags;
    const char* fdMode = chosen->fdMode;
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOFOLLOW refuses
    // a link as the last part of the path.
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // info starts zeroed, so when fstat itself failed this test is false and EINVAL is
        // reported.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return nullptr;
    }
    // Reads of a regular file never block; clear the flag all the same.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, fdMode);
    if (!file) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    // The stream now owns the descriptor, so the caller's fclose releases both.
    return file;
}

OSStatus ReopenFileForReading(FILE* file, const std::string& path)
{
    if (!file)
        return paramErr;
    // Opened before the caller's stream is touched, so a missing or unsuitable file leaves that
    // stream as it was.
    FILE* fresh = OpenRegularFile(path, "rb");
    if (!fresh)
        return StatusFromErrno(errno ? errno : EIO);
    // Output still buffered must go to the old file; after the switch it would land on the new
    // descriptor.
    std::fflush(file);
    // The new file takes over the stream's descriptor number, so everyone holding this FILE* reads
    // from it. O_CLOEXEC is given again because a duplicate does not inherit it.
    const int status = dup3(fileno(fresh), fileno(file), O_CLOEXEC);
    const int error = errno;
    // Closes only the second descriptor; the duplicate under the caller's stream keeps the file
    // open.
    std::fclose(fresh);
    if (status < 0)
        return StatusFromErrno(error);
    std::clearerr(file);
    // The duplicate shares its position with the closed one, and the stream may hold state from
    // the old file, so reading restarts at the beginning.
    std::rewind(file);
    return noErr;
}

}  // namespace toolbox
