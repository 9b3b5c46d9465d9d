// Replacing a file's contents by a temporary file and a rename.
#include "toolbox/FileReplace.h"

#include "toolbox/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace toolbox {

namespace {

// Shows either the old or the new contents at the path, never a mix, because only a finished
// temporary is renamed into place. One status value carries the first failure past the later
// steps: flush and rename run only while it is still noErr, close runs regardless, and any failure
// ends with the temporary removed. The write loop also checks this process-wide byte limit before
// each write.
long long sWriteFault = -1;

}  // namespace

void SetFileReplaceWriteFault(long long failAfterBytes)
{
    sWriteFault = failAfterBytes;
}

OSStatus ReplaceFileContents(const std::string& path, std::string_view bytes)
{
    // "/a/b" splits into folder "/a" and name "b"; "b" and "/a/" are refused.
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos || slash + 1 == path.size())
        return paramErr;
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (!FolderExists(folder))
        return dirNFErr;
    std::string pattern = folder + "/." + path.substr(slash + 1) + ".saving-XXXXXX";
    // mkstemp fills in the X's in place, so pattern then holds the real name for rename and
    // unlink.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return StatusFromErrno(errno);
    // The new file keeps an existing file's permissions.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    else
        fchmod(fd, 0644);

    OSStatus status = noErr;
    size_t written = 0;
    while (status == noErr && written < bytes.size()) {
        size_t chunk = bytes.size() - written;
        if (sWriteFault >= 0) {
            if ((long long)written >= sWriteFault) {
                status = dskFulErr;
                break;
            }
            // With a limit of 10 and 25 bytes to write, at most 10 go out before the next pass
            // stops.
            chunk = std::min<size_t>(chunk, size_t(sWriteFault - (long long)written));
        }
        const ssize_t n = write(fd, bytes.data() + written, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            status = errno == ENOSPC ? OSStatus(dskFulErr) : StatusFromErrno(errno);
        } else {
            // A write may take fewer bytes than asked; the loop sends the rest.
            written += size_t(n);
        }
    }
    if (status == noErr && fsync(fd) != 0)
        status = errno == ENOSPC ? OSStatus(dskFulErr) : StatusFromErrno(errno);
    if (close(fd) != 0 && status == noErr)
        status = StatusFromErrno(errno);
    if (status == noErr && rename(pattern.c_str(), path.c_str()) != 0)
        status = StatusFromErrno(errno);
    if (status != noErr)
        unlink(pattern.c_str());
    return status;
}

}  // namespace toolbox
