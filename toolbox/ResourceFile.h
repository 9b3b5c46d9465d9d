// A resource file: a small container of byte blocks, each named by a
// resource type (a four-character code) and a 16-bit id. The preferences
// file "Vantrel X Prefs" is one; Linux files have no resource fork, so the
// container is the whole file.
//
// The file, every number big-endian:
//   offset 0   magic 'VRsF'
//          4   u16 format version, 1
//          6   u16 flags, 0 (read and kept, no meaning yet)
//          8   file type (FourCC)
//         12   creator (FourCC)
//         16   u32 number of resources n
//         20   n entries, sorted by (type, id), each:
//                resource type (FourCC), s16 id, u32 size, then size bytes
// and nothing after the last entry. A file that ends early, runs on past
// its entries, repeats a (type, id) or has another magic or version is
// corrupt (mapReadErr).
//
// Document aliases are stored paths: an 'alis' resource holds the
// document's absolute path in UTF-8, without a terminating NUL.
#pragma once

#include "toolbox/FourCC.h"
#include "toolbox/Status.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace toolbox {

// The container is not one of ours, or is damaged.
enum : OSStatus { mapReadErr = -199 };

inline constexpr FourCC kResourceFileMagic = 'VRsF';
inline constexpr uint16_t kResourceFileVersion = 1;
inline constexpr FourCC kAliasResourceType = 'alis';

class ResourceFile {
public:
    struct Key {
        FourCC type = 0;
        int16_t id = 0;
        auto operator<=>(const Key&) const = default;
    };

    ResourceFile() = default;
    ResourceFile(FourCC fileType, FourCC creator) : fFileType(fileType), fCreator(creator) {}

    // The container in bytes, and back. Decode leaves `out` alone on error.
    std::vector<unsigned char> encode() const;
    static OSStatus Decode(const void* bytes, size_t size, ResourceFile& out);

    // Reads a container file: fnfErr when missing, mapReadErr when corrupt;
    // `out` is left alone on error.
    static OSStatus Read(const std::string& path, ResourceFile& out);
    // Writes it atomically: the old file stays whole until the new one is
    // complete on disk.
    OSStatus write(const std::string& path) const;

    // The resource's bytes, or nullptr when there is none.
    const std::vector<unsigned char>* get(FourCC type, int16_t id) const;
    // Adds the resource, replacing one of the same type and id.
    void add(FourCC type, int16_t id, std::vector<unsigned char> data);
    // False when there was none.
    bool remove(FourCC type, int16_t id);

    size_t count() const { return fResources.size(); }
    std::vector<Key> keys() const;  // sorted by type, then id

    FourCC fileType() const { return fFileType; }
    FourCC creator() const { return fCreator; }
    uint16_t flags() const { return fFlags; }

    bool operator==(const ResourceFile&) const = default;

private:
    FourCC fFileType = 0;
    FourCC fCreator = 0;
    uint16_t fFlags = 0;
    std::map<Key, std::vector<unsigned char>> fResources;
};

// The data of an 'alis' resource for a document: its absolute path.
std::vector<unsigned char> NewAliasData(const std::string& path);
// The document an alias names: paramErr when the data holds no absolute
// path, fnfErr when nothing is there any more.
OSStatus ResolveAliasData(const std::vector<unsigned char>& alias, std::string& path);

}  // namespace toolbox
