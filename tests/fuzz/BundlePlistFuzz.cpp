// Fuzz target of a plug-in's "Bundle.plist": the bytes as the file of a
// fresh bundle folder, read without loading any code.
#include "tests/fuzz/FuzzSupport.h"
#include "toolbox/Bundle.h"

#include <filesystem>
#include <string>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    // Bundles are kept for the run by folder: each input gets its own.
    static unsigned long serial = 0;
    const fs::path folder = fs::path(fuzzsupport::Home()) / ("Fuzz" + std::to_string(++serial) + ".bundle");
    fs::create_directories(folder);
    fuzzsupport::WriteScratch(("Fuzz" + std::to_string(serial) + ".bundle/Bundle.plist"), data, size);
    toolbox::BundleRef bundle = nullptr;
    if (toolbox::CreateBundleFromPath(folder.string(), &bundle) == noErr && bundle) {
        toolbox::GetBundleIdentifier(bundle);
        toolbox::GetBundlePath(bundle);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
