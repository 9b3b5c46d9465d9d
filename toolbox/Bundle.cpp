// Resources by name, string resources and the version number.
#include "toolbox/Bundle.h"

#include "toolbox/Application.h"
#include "toolbox/PropertyList.h"

#include <algorithm>
#include <filesystem>

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "0.0.0"
#endif

namespace toolbox {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStringsFile = "strings/Strings.plist";

bool IsSafeName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    const fs::path p(name);
    if (p.is_absolute())
        return false;
    return std::none_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

// The strings file, read once per resources folder (tests switch folders).
struct StringTable {
    std::string path;
    bool loaded = false;
    PlistValue table;
};

StringTable sStrings;

const PlistValue& Strings()
{
    const std::string path = BundleResourcePath(kStringsFile);
    if (!sStrings.loaded || sStrings.path != path) {
        sStrings = StringTable{path, true, PlistValue()};
        if (!path.empty())
            ReadPropertyListFile(path, sStrings.table);  // a damaged file has no strings
    }
    return sStrings.table;
}

uint32_t Capped(uint32_t value, uint32_t cap)
{
    return std::min(value, cap);
}

uint32_t Bcd(uint32_t value)
{
    return ((value / 10) << 4) | (value % 10);
}

// Reads digits at pos; false when there are none.
bool ReadNumber(const std::string& s, size_t& pos, uint32_t& out)
{
    const size_t start = pos;
    out = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        out = std::min<uint32_t>(out * 10 + uint32_t(s[pos] - '0'), 100000);
        ++pos;
    }
    return pos > start;
}

}  // namespace

std::string InstalledResourcesFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return {};
    const fs::path folder = exe.parent_path().parent_path() / "share" / "vantrel";
    return fs::is_directory(folder, ec) ? folder.string() : std::string();
}

std::string BundleResourcePath(const std::string& name)
{
    const std::string root = ResourcesFolderPath();
    if (root.empty() || !IsSafeName(name))
        return {};
    const std::string path = root + "/" + name;
    std::error_code ec;
    return fs::exists(path, ec) ? path : std::string();
}

std::optional<std::vector<unsigned char>> CopyBundleResourceBytes(const std::string& name)
{
    const std::string path = BundleResourcePath(name);
    std::vector<unsigned char> bytes;
    if (path.empty() || ReadFileBytes(path, bytes) != noErr)
        return std::nullopt;
    return bytes;
}

std::optional<std::string> CopyBundleResourceText(const std::string& name)
{
    auto bytes = CopyBundleResourceBytes(name);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string BundleInterfaceFolder(const std::string& file)
{
    if (file.find('/') != std::string::npos)
        return {};
    const std::string path = BundleResourcePath("interface/" + file);
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec) ? path : std::string();
}

std::optional<std::string> CopyBundleString(FourCC type, int16_t id, int index)
{
    const PlistValue* group = Strings().find(FourCCToString(type));
    const PlistValue* entry = group ? group->find(std::to_string(id)) : nullptr;
    if (!entry)
        return std::nullopt;
    if (type == kStringResourceType)
        return entry->asString() ? std::optional(*entry->asString()) : std::nullopt;
    if (type != kStringListResourceType || !entry->asArray())
        return std::nullopt;
    const PlistValue::Array& items = *entry->asArray();
    if (index < 1 || size_t(index) > items.size() || !items[size_t(index) - 1].asString())
        return std::nullopt;
    return *items[size_t(index) - 1].asString();
}

uint32_t BundleVersionNumber()
{
    return VersionNumberFromString(VANTREL_VERSION);
}

std::string BundleVersionString()
{
    return VANTREL_VERSION;
}

uint32_t VersionNumberFromString(const std::string& text)
{
    size_t pos = 0;
    uint32_t major = 0, minor = 0, bug = 0, revision = 0;
    if (!ReadNumber(text, pos, major))
        return 0;
    if (pos < text.size() && text[pos] == '.' && ReadNumber(text, ++pos, minor) && pos < text.size() &&
        text[pos] == '.')
        ReadNumber(text, ++pos, bug);
    uint32_t stage = 0x80;
    if (pos < text.size()) {
        switch (text[pos]) {
        case 'd': stage = 0x20; break;
        case 'a': stage = 0x40; break;
        case 'b': stage = 0x60; break;
        default: break;
        }
        if (stage != 0x80)
            ReadNumber(text, ++pos, revision);
    }
    return (Bcd(Capped(major, 99)) << 24) | (Capped(minor, 9) << 20) | (Capped(bug, 9) << 16) | (stage << 8) |
           Capped(revision, 255);
}

}  // namespace toolbox
