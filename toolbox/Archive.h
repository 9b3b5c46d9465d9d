// Unpacking tar archives (gzip-compressed or not) into a folder, with the
// paths inside the archive kept and files of the same names replaced.
//
// The archive is checked whole before anything is written: an absolute
// path, a ".." component, a link (symbolic or hard), a device or other
// special entry, too many entries or a total size above the caller's bound
// refuses all of it, and the folder is left as it was. A "./" prefix and
// the root folder's own entry are harmless (tar -C dir -czf x.tgz . makes
// them). Files keep whether they may be run: 0755 when the archive gives
// any execute bit, 0644 otherwise; never setuid, setgid or sticky.
#pragma once

#include "toolbox/Status.h"

#include <cstdint>
#include <string>

namespace toolbox {

struct ArchiveLimits {
    uint64_t maxTotalBytes = 256ull * 1024 * 1024;  // of the files' contents
    uint32_t maxEntries = 10000;
};

// fnfErr when the archive or the folder does not exist, ioErr when the
// archive cannot be read, permErr when an entry is unsafe (see above),
// dskFulErr when its contents exceed maxTotalBytes or its entries
// maxEntries. A failure while writing stops there; every file written is
// whole (written beside its place, then renamed).
OSStatus UnpackTarArchive(const std::string& archivePath, const std::string& folder, const ArchiveLimits& limits);

}  // namespace toolbox
