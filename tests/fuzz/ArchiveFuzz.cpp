// Fuzz target of the archive unpacker: the bytes as a tar archive (gzip or
// not) unpacked into an empty folder under small limits; whatever it
// writes stays inside that folder.
#include "tests/fuzz/FuzzSupport.h"
#include "toolbox/Archive.h"

#include <filesystem>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    const std::string archive = fuzzsupport::WriteScratch("fuzz.tar.gz", data, size);
    const fs::path root = fs::path(fuzzsupport::Home()) / "unpack";
    const fs::path folder = root / "into";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(folder);
    toolbox::ArchiveLimits limits;
    limits.maxTotalBytes = 1 << 20;
    limits.maxEntries = 64;
    toolbox::UnpackTarArchive(archive, folder.string(), limits);
    // Nothing beside the folder, and no link inside it.
    for (const fs::directory_entry& e : fs::directory_iterator(root))
        if (e.path() != folder)
            std::abort();
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_symlink())
            std::abort();
    fs::remove_all(root, ec);
    return 0;
}
