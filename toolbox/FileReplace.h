// Replacing a file's contents safely: the bytes go to a hidden temporary
// file beside it, are flushed to disk, and the temporary then takes the
// file's place by rename, so a failure at any point leaves the old file
// whole and no half-written file behind.
#pragma once

#include "toolbox/Status.h"

#include <string>
#include <string_view>

namespace toolbox {

// Writes bytes as the file at path (created when missing). The file's
// folder must exist (dirNFErr otherwise); a full disk gives dskFulErr.
OSStatus ReplaceFileContents(const std::string& path, std::string_view bytes);

// Fault injection for tests: writes of a replacement fail as on a full
// disk once this many bytes of it were written; negative: never.
void SetFileReplaceWriteFault(long long failAfterBytes);

}  // namespace toolbox
