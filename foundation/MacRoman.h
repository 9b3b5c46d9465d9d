// Mac Roman, the 8-bit text encoding of stored pages and names, to and from
// the UTF-8 the toolbox speaks.
#pragma once

#include <cstddef>
#include <string>

// Every byte has a character: the result is never shorter than the input.
std::string MacRomanToUTF8(const char* bytes, size_t length);
// Characters Mac Roman lacks become `substitute`.
std::string UTF8ToMacRoman(const std::string& text, char substitute = '^');
