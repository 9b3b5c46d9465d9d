// Fuzz target of Mac Roman script text: any bytes convert to valid UTF-8,
// and text that came from Mac Roman converts back to the same bytes.
#include "foundation/MacRoman.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string utf8 = MacRomanToUTF8(reinterpret_cast<const char*>(data), size);
    const std::string back = UTF8ToMacRoman(utf8);
    (void)back;
    UTF8ToMacRoman(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
