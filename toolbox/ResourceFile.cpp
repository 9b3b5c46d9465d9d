// The resource container: encoding, strict decoding, atomic file writes.
#include "toolbox/ResourceFile.h"

#include "toolbox/PropertyList.h"

#include <filesystem>

namespace toolbox {

namespace {

// Converts between a ResourceFile's sorted map and one big-endian block of bytes, and stores
// document paths as raw bytes. encode appends the fields in the order in which Decode takes them
// back through Cursor. Decode fills a local object and moves it into the caller's only after the
// last check, which is how Read leaves its target alone on a corrupt file. write builds the whole
// block in memory before it starts on the disk.
constexpr size_t kHeaderSize = 20;
// Type 4, id 2 and length 4 bytes. Decode divides the remaining bytes by this to bound the entry
// count.
constexpr size_t kEntryHeaderSize = 10;

// High byte first whatever the machine's own order: 0x0102 is stored as 01 02.
void PutU16(std::vector<unsigned char>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PutU32(std::vector<unsigned char>& out, uint32_t v)
{
    PutU16(out, uint16_t(v >> 16));
    PutU16(out, uint16_t(v));
}

// Reads big-endian fields and says when the bytes run out.
class Cursor {
public:
    // The bytes are borrowed and must outlive the cursor.
    Cursor(const unsigned char* p, size_t size) : fP(p), fLeft(size) {}
    bool u16(uint16_t& v)
    {
        if (fLeft < 2)
            return false;
        v = uint16_t((fP[0] << 8) | fP[1]);
        advance(2);
        return true;
    }
    bool u32(uint32_t& v)
    {
        uint16_t hi = 0, lo = 0;
        // Asking for all four bytes first keeps a short field from using up its first half.
        if (fLeft < 4 || !u16(hi) || !u16(lo))
            return false;
        v = (uint32_t(hi) << 16) | lo;
        return true;
    }
    bool bytes(size_t n, std::vector<unsigned char>& out)
    {
        // Tested before the copy, so a huge length in a damaged file allocates nothing.
        if (fLeft < n)
            return false;
        out.assign(fP, fP + n);
        advance(n);
        return true;
    }
    size_t left() const { return fLeft; }

private:
    void advance(size_t n)
    {
        fP += n;
        fLeft -= n;
    }
    const unsigned char* fP;
    size_t fLeft;
};

}  // namespace

std::vector<unsigned char> ResourceFile::encode() const
{
    std::vector<unsigned char> out;
    PutU32(out, kResourceFileMagic);
    PutU16(out, kResourceFileVersion);
    PutU16(out, fFlags);
    PutU32(out, fFileType);
    PutU32(out, fCreator);
    PutU32(out, uint32_t(fResources.size()));
    for (const auto& [key, data] : fResources) {
        PutU32(out, key.type);
        // A negative id keeps its bit pattern: -1 is written as FF FF, and Decode's cast to
        // int16_t gives -1 again.
        PutU16(out, uint16_t(key.id));
        PutU32(out, uint32_t(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

OSStatus ResourceFile::Decode(const void* bytes, size_t size, ResourceFile& out)
{
    // An empty vector may hand over a null pointer with size 0. That passes here and fails at the
    // magic with mapReadErr.
    if (!bytes && size > 0)
        return paramErr;
    Cursor in(static_cast<const unsigned char*>(bytes), size);
    uint32_t magic = 0, count = 0;
    uint16_t version = 0;
    ResourceFile file;
    if (!in.u32(magic) || magic != kResourceFileMagic || !in.u16(version) || version != kResourceFileVersion ||
        !in.u16(file.fFlags) || !in.u32(file.fFileType) || !in.u32(file.fCreator) || !in.u32(count))
        return mapReadErr;
    // Each entry takes at least its header: a count beyond that is damage,
    // not a reason to loop four billion times.
    if (count > in.left() / kEntryHeaderSize)
        return mapReadErr;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = 0, length = 0;
        uint16_t id = 0;
        std::vector<unsigned char> data;
        if (!in.u32(type) || !in.u16(id) || !in.u32(length) || !in.bytes(length, data))
            return mapReadErr;
        // emplace changes nothing and reports false when the key is already there.
        if (!file.fResources.emplace(Key{type, int16_t(id)}, std::move(data)).second)
            return mapReadErr;
    }
    if (in.left() != 0)
        return mapReadErr;
    out = std::move(file);
    return noErr;
}

OSStatus ResourceFile::Read(const std::string& path, ResourceFile& out)
{
    std::vector<unsigned char> bytes;
    if (OSStatus err = ReadFileBytes(path, bytes))
        return err;
    return Decode(bytes.data(), bytes.size(), out);
}

OSStatus ResourceFile::write(const std::string& path) const
{
    // Ties the constant to the widths encode writes before the first entry.
    static_assert(kHeaderSize == 4 + 2 + 2 + 4 + 4 + 4);
    const std::vector<unsigned char> bytes = encode();
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}

// The pointer reaches into the map. Adding other resources leaves it valid, removing this one ends
// it, and add with the same key replaces the bytes it shows.
const std::vector<unsigned char>* ResourceFile::get(FourCC type, int16_t id) const
{
    auto it = fResources.find(Key{type, id});
    return it == fResources.end() ? nullptr : &it->second;
}

void ResourceFile::add(FourCC type, int16_t id, std::vector<unsigned char> data)
{
    fResources[Key{type, id}] = std::move(data);
}

bool ResourceFile::remove(FourCC type, int16_t id)
{
    return fResources.erase(Key{type, id}) > 0;
}

std::vector<ResourceFile::Key> ResourceFile::keys() const
{
    std::vector<Key> out;
    out.reserve(fResources.size());
    for (const auto& entry : fResources)
        out.push_back(entry.first);
    return out;
}

// A relative path is resolved against the current directory, then tidied as text only:
// "/a/./b/../c" becomes "/a/c" without following symbolic links. If it cannot be resolved, the
// path is stored as given.
std::vector<unsigned char> NewAliasData(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    const std::string absolute = ec ? path : p.lexically_normal().string();
    return std::vector<unsigned char>(absolute.begin(), absolute.end());
}

OSStatus ResolveAliasData(const std::vector<unsigned char>& alias, std::string& path)
{
    const std::string stored(alias.begin(), alias.end());
    // System calls stop at a NUL, so with one inside, the check below would test a shorter name
    // than the one returned.
    if (stored.empty() || stored[0] != '/' || stored.find('\0') != std::string::npos)
        return paramErr;
    std::error_code ec;
    // With an error code supplied, a failed lookup gives false instead of an exception, so it also
    // ends as fnfErr.
    if (!std::filesystem::exists(stored, ec))
        return fnfErr;
    path = stored;
    return noErr;
}

}  // namespace toolbox
