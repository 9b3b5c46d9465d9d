// Two passes over the archive with libarchive: the first only reads the
// headers and checks them, the second writes.
#include "toolbox/Archive.h"

#include "toolbox/Files.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace toolbox {
namespace {

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderDeleter>;

Reader OpenArchive(const std::string& path)
{
    Reader reader(archive_read_new());
    if (!reader)
        return nullptr;
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_none(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
        return nullptr;
    return reader;
}

// The entry's path split into components, "." components dropped ("./"
// prefixes, as `tar -C dir .` writes them); false for an absolute path, a
// ".." component or an empty name. No components at all is the archive's
// root folder itself.
bool SafeComponents(const char* name, std::vector<std::string>* parts)
{
    parts->clear();
    if (!name || !*name || name[0] == '/')
        return false;
    std::string current;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\0') {
            if (current == "..")
                return false;
            if (!current.empty() && current != ".")
                parts->push_back(current);
            current.clear();
            if (*p == '\0')
                break;
        } else {
            current += *p;
        }
    }
    return true;
}

// The root folder entry ("./") stands for the folder unpacked into: nothing
// to make. A file cannot be the root.
bool IsRootEntry(const std::vector<std::string>& parts)
{
    return parts.empty();
}

enum class Kind { File, Folder, Refused };

Kind KindOf(archive_entry* entry)
{
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
        return Kind::Refused;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG: return Kind::File;
    case AE_IFDIR: return Kind::Folder;
    default: return Kind::Refused;
    }
}

OSStatus CheckArchive(const std::string& path, const ArchiveLimits& limits)
{
    Reader reader = OpenArchive(path);
    if (!reader)
        return ioErr;
    archive_entry* entry = nullptr;
    uint64_t total = 0;
    uint32_t count = 0;
    std::vector<std::string> parts;
    int r;
    while ((r = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        if (++count > limits.maxEntries)
            return dskFulErr;
        if (!SafeComponents(archive_entry_pathname(entry), &parts) || KindOf(entry) == Kind::Refused ||
            (IsRootEntry(parts) && KindOf(entry) != Kind::Folder))
            return permErr;
        const la_int64_t size = archive_entry_size(entry);
        if (size < 0 || uint64_t(size) > limits.maxTotalBytes - total)
            return dskFulErr;
        total += uint64_t(size);
        // Reading through the data also proves the compressed stream whole.
        if (archive_read_data_skip(reader.get()) != ARCHIVE_OK)
            return ioErr;
    }
    return r == ARCHIVE_EOF ? noErr : ioErr;
}

// Creates each missing folder on the way; an existing component must be
// a real folder (never a link that leads elsewhere).
OSStatus MakeFolders(const std::string& root, const std::vector<std::string>& parts, size_t count, std::string* path)
{
    *path = root;
    for (size_t i = 0; i < count; ++i) {
        *path += "/" + parts[i];
        struct stat info {};
        if (lstat(path->c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return permErr;
        } else if (mkdir(path->c_str(), 0755) != 0) {
            return StatusFromErrno(errno);
        }
    }
    return noErr;
}

// A file that any may run (an alert script) unpacks as 0755, any other as
// 0644: never setuid, setgid or sticky, whatever the archive says.
OSStatus WriteEntry(archive* reader, const std::string& target, bool executable, uint64_t* budget)
{
    const std::string temporary = target + ".unpacking";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return StatusFromErrno(errno);
    OSStatus status = noErr;
    if (fchmod(fd, executable ? 0755 : 0644) != 0)
        status = StatusFromErrno(errno);
    // On the heap: unpacking runs on small cooperative-thread stacks.
    std::vector<char> space(64 * 1024);
    char* buffer = space.data();
    while (status == noErr) {
        const la_ssize_t n = archive_read_data(reader, buffer, space.size());
        if (n == 0)
            break;
        if (n < 0) {
            status = ioErr;
            break;
        }
        if (uint64_t(n) > *budget) {
            status = dskFulErr;
            break;
        }
        *budget -= uint64_t(n);
        for (la_ssize_t done = 0; done < n && status == noErr;) {
            const ssize_t w = write(fd, buffer + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                status = StatusFromErrno(errno);
            else if (w > 0)
                done += w;
        }
        if (status != noErr)
            break;
    }
    if (close(fd) != 0 && status == noErr)
        status = StatusFromErrno(errno);
    if (status == noErr) {
        struct stat info {};
        if (lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            status = dupFNErr;  // a folder is never replaced by a file
        else if (rename(temporary.c_str(), target.c_str()) != 0)
            status = StatusFromErrno(errno);
    }
    if (status != noErr)
        unlink(temporary.c_str());
    return status;
}

}  // namespace

OSStatus UnpackTarArchive(const std::string& archivePath, const std::string& folder, const ArchiveLimits& limits)
{
    struct stat info {};
    if (stat(archivePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !FolderExists(folder))
        return fnfErr;
    if (OSStatus status = CheckArchive(archivePath, limits))
        return status;

    Reader reader = OpenArchive(archivePath);
    if (!reader)
        return ioErr;
    archive_entry* entry = nullptr;
    uint64_t budget = limits.maxTotalBytes;
    std::vector<std::string> parts;
    int r;
    while ((r = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        // Checked above; the archive might have changed since.
        if (!SafeComponents(archive_entry_pathname(entry), &parts) || KindOf(entry) == Kind::Refused ||
            (IsRootEntry(parts) && KindOf(entry) != Kind::Folder))
            return permErr;
        const bool isFolder = KindOf(entry) == Kind::Folder;
        if (isFolder && IsRootEntry(parts))
            continue;
        std::string path;
        if (OSStatus status = MakeFolders(folder, parts, isFolder ? parts.size() : parts.size() - 1, &path))
            return status;
        if (isFolder)
            continue;
        const bool executable = (archive_entry_perm(entry) & 0111) != 0;
        if (OSStatus status = WriteEntry(reader.get(), path + "/" + parts.back(), executable, &budget))
            return status;
    }
    return r == ARCHIVE_EOF ? noErr : ioErr;
}

}  // namespace toolbox
