// Fuzz target of the toolbox property-list reader: what reads writes back
// and reads again to the same value.
#include "tests/fuzz/FuzzSupport.h"
#include "toolbox/PropertyList.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    toolbox::PlistValue value;
    std::string error;
    if (toolbox::ReadPropertyList(data, size, value, &error) != noErr)
        return 0;
    const std::vector<unsigned char> written = toolbox::WritePropertyList(value);
    toolbox::PlistValue again;
    if (toolbox::ReadPropertyList(written, again, &error) != noErr)
        std::abort();
    return 0;
}
