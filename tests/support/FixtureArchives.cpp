// Fixture archives for the archive tests.
#include "tests/support/FixtureArchives.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace testsupport {

// Builds archives in memory as byte strings: Tar writes a header block, the body and padding for
// each entry, and Gzip wraps any string. Names, types and claimed sizes are written as given, so a
// test can produce an archive that a reader should refuse.
TarEntry Entry(std::string name, std::string body, char type, std::string link, unsigned long long claimedSize)
{
    return {std::move(name), std::move(body), type, std::move(link), claimedSize};
}

static void Octal(char* field, size_t width, unsigned long long value)
{
    std::snprintf(field, width, "%0*llo", int(width - 1), value);
}

std::string Tar(const std::vector<TarEntry>& entries)
{
    std::string out;
    for (const TarEntry& e : entries) {
        char h[512] = {};
        // A longer name is cut; one of exactly 100 bytes fills the field without a null.
        std::memcpy(h, e.name.data(), std::min<size_t>(e.name.size(), 100));
        Octal(h + 100, 8, 0644);
        Octal(h + 108, 8, 0);
        Octal(h + 116, 8, 0);
        Octal(h + 124, 12, e.claimedSize != ~0ull ? e.claimedSize : e.body.size());
        Octal(h + 136, 12, 1136073600);
        h[156] = e.type;
        std::memcpy(h + 157, e.link.data(), std::min<size_t>(e.link.size(), 100));
        std::memcpy(h + 257, "ustar", 6);
        std::memcpy(h + 263, "00", 2);
        // The checksum counts its own field as spaces, so it is computed after every other field
        // is set.
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h)
            sum += c;
        std::snprintf(h + 148, 8, "%06o", sum);
        out.append(h, sizeof h);
        out += e.body;
        // Pads by the real body, not the claimed size: 513 bytes get 511, and 512 get none.
        out.append((512 - e.body.size() % 512) % 512, '\0');
    }
    out.append(1024, '\0');
    return out;
}

static uint32_t Crc32(const std::string& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// gzip with stored (uncompressed) deflate blocks: what any gunzip reads.
std::string Gzip(const std::string& data)
{
    // The explicit length keeps the null bytes in the header.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    size_t pos = 0;
    // Runs once even for empty data, which still needs a final block.
    do {
        // A stored block's length has 16 bits, so 70000 bytes become 65535 and 4465.
        const size_t n = std::min<size_t>(65535, data.size() - pos);
        const bool last = pos + n == data.size();
        out += char(last ? 1 : 0);
        out += char(n & 0xFF);
        out += char(n >> 8);
        out += char(~n & 0xFF);
        out += char((~n >> 8) & 0xFF);
        out.append(data, pos, n);
        pos += n;
    } while (pos < data.size());
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char(v >> (8 * i) & 0xFF);
    };
    le32(Crc32(data));
    le32(uint32_t(data.size()));
    return out;
}

}  // namespace testsupport
