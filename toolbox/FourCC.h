// Four-character codes: window types, commands, events, event parameters,
// control signatures, resource types. First character most significant, so
// that FOUR_CC("Quot") == 'Quot'.
#pragma once
#include <cstdint>
#include <string>

using FourCC = uint32_t;

constexpr FourCC FOUR_CC(const char (&s)[5])
{
    return (FourCC(uint8_t(s[0])) << 24) | (FourCC(uint8_t(s[1])) << 16) | (FourCC(uint8_t(s[2])) << 8) |
           FourCC(uint8_t(s[3]));
}

// The code as its four characters; bytes outside printable ASCII become '?'.
inline std::string FourCCToString(FourCC code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (24 - 8 * i)) & 0xFF);
        s[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

// The code of a four-character text; shorter texts are padded with spaces.
inline FourCC FourCCFromString(const std::string& s)
{
    FourCC code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | uint8_t(i < int(s.size()) ? s[i] : ' ');
    return code;
}

static_assert(FOUR_CC("Quot") == 'Quot');
