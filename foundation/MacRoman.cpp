// Mac Roman: ASCII below 0x80, this table above.
#include "foundation/MacRoman.h"

#include <cstdint>

namespace {

// Converts text between Mac Roman and UTF-8 through one table of code points, indexed by byte
// minus 0x80. Decoding indexes it directly; encoding searches it for the code point and turns the
// position back into a byte. The order of entries is therefore the encoding itself, and both
// directions change with it.
constexpr char32_t kHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7,
    0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5,
    0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9,
    0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248,
    0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7,
    0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD,
    0x02DB, 0x02C7,
};

// Writes at most three bytes, enough because no table entry exceeds 0xFFFF. For example, 0x2022
// becomes E2 80 A2.
void AppendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The next code point of UTF-8 text; a malformed byte reads as itself
// (above 0x7F, so it is substituted).
char32_t NextCodePoint(const std::string& text, size_t& i)
{
    // Unsigned bytes are needed, since a plain char may be negative and would fail the range
    // comparisons below.
    const auto byte = [&](size_t k) { return uint8_t(text[k]); };
    const uint8_t b = byte(i);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // A continuation byte with no lead before it: step over one byte, so the caller's loop always
    // advances.
    if (b >= 0x80 && extra == 0) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
    size_t k = i + 1;
    for (; extra > 0; --extra, ++k) {
        if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
            // Resume at the byte that broke the sequence, not after it: E2 41 gives one 0xFFFD and
            // then a normal 'A'.
            i = k;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(k) & 0x3F);
    }
    i = k;
    return c;
}

}  // namespace

std::string MacRomanToUTF8(const char* bytes, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; bytes && i < length; ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        // Byte 0x8E reads entry 14, 0x00E9, and is appended as C3 A9.
        AppendUTF8(out, b < 0x80 ? char32_t(b) : kHighHalf[b - 0x80]);
    }
    return out;
}

std::string UTF8ToMacRoman(const std::string& text, char substitute)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // Stays the substitute when the search finds nothing, which includes 0xFFFD from malformed
        // input, as the table has no such entry.
        char found = substitute;
        for (int k = 0; k < 128; ++k)
            if (kHighHalf[k] == c) {
                found = char(0x80 + k);
                break;
            }
        out += found;
    }
    return out;
}
