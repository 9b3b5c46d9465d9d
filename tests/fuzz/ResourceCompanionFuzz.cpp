// Fuzz target of the hidden resource companion files ("._<name>"): the
// bytes as the companion of a file, read as a resource container.
#include "tests/fuzz/FuzzSupport.h"
#include "toolbox/ResourceCompanion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzsupport::WriteScratch("Document", nullptr, 0);
    fuzzsupport::WriteScratch("._Document", data, size);
    toolbox::ResourceFile resources;
    if (toolbox::ReadCompanionResources(path, resources) == noErr)
        for (const toolbox::ResourceFile::Key& key : resources.keys())
            if (!resources.get(key.type, key.id))
                std::abort();
    return 0;
}
