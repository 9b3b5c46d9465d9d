// Resources by name, string resources and the version number.
#include "toolbox/Bundle.h"

#include "toolbox/Application.h"
#include "toolbox/PropertyList.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#ifndef VANTREL_VERSION
// Used when the build defines no version; VersionNumberFromString turns it into 0x00008000.
#define VANTREL_VERSION "0.0.0"
#endif

namespace toolbox {

namespace {

namespace fs = std::filesystem;

constexpr const char* kStringsFile = "strings/Strings.plist";

// Goes by the path's components, not its text: "a/../b" is refused, "a..b" passes. A NUL is
// refused because calls taking a C string would stop there and see a different name from the one
// checked.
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
    // The path the table was read from. Empty with loaded set means the file was looked for and
    // not found.
    std::string path;
    bool loaded = false;
    PlistValue table;
};

StringTable sStrings;

const PlistValue& Strings()
{
    const std::string path = BundleResourcePath(kStringsFile);
    // The path is worked out anew on each call, so a switched folder or a file that has since
    // appeared triggers a read. A file edited in place is not read again. Reloading replaces the
    // table, so pointers into it must not be kept.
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

// Two decimal digits as two hex digits: 15 becomes 0x15. Holds for 0 to 99 only, hence the cap
// before the call.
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
        // The clamp keeps the next step, at most 100000 * 10 + 9, within 32 bits. Further digits
        // are still consumed, so pos ends after the whole number.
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
    // From /opt/x/bin/app to /opt/x/share/vantrel: one parent drops the file name, the other its
    // folder.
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
    // Folders count as well as files; BundleInterfaceFolder depends on that.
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
    // A file of ".." holds no slash and gets past the test above; IsSafeName refuses it here.
    const std::string path = BundleResourcePath("interface/" + file);
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec) ? path : std::string();
}

std::optional<std::string> CopyBundleString(FourCC type, int16_t id, int index)
{
    // The table is keyed by type, then by the id in decimal, so id 128 is looked up as "128".
    const PlistValue* group = Strings().find(FourCCToString(type));
    const PlistValue* entry = group ? group->find(std::to_string(id)) : nullptr;
    if (!entry)
        return std::nullopt;
    // A single string ignores index.
    if (type == kStringResourceType)
        return entry->asString() ? std::optional(*entry->asString()) : std::nullopt;
    if (type != kStringListResourceType || !entry->asArray())
        return std::nullopt;
    const PlistValue::Array& items = *entry->asArray();
    // Index counts from 1. Testing for less than 1 first keeps a negative index from turning into
    // a huge size_t.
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

// Packs a version into one number whose order follows the versions: "1.2.3b4" gives 0x01236004 and
// "10.4" gives 0x10408000. Text that does not start with a digit gives 0.
uint32_t VersionNumberFromString(const std::string& text)
{
    size_t pos = 0;
    uint32_t major = 0, minor = 0, bug = 0, revision = 0;
    if (!ReadNumber(text, pos, major))
        return 0;
    // Each ++pos steps over a dot before reading. In "1.2b3" no second dot follows, so bug stays 0
    // and pos rests on the 'b' for the stage below.
    if (pos < text.size() && text[pos] == '.' && ReadNumber(text, ++pos, minor) && pos < text.size() &&
        text[pos] == '.')
        ReadNumber(text, ++pos, bug);
    // Stages rise from d through a and b to 0x80 for a release, so 1.0b2 (0x01006002) sorts below
    // 1.0 (0x01008000). Any other trailing character counts as a release.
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
    // The caps keep each part inside its own bits. Minor and bug have one decimal digit each, so
    // "1.12" packs as 1.9.
    return (Bcd(Capped(major, 99)) << 24) | (Capped(minor, 9) << 20) | (Capped(bug, 9) << 16) | (stage << 8) |
           Capped(revision, 255);
}

// ---- Plug-in bundles ---------------------------------------------------------

struct PluginBundleData {
    std::string path;        // the .bundle folder, canonical
    std::string identifier;
    std::string executable;  // the library's path
    // Null until the library is loaded; the other functions take it as the loaded flag.
    void* handle = nullptr;
    // The latest failure, from loading or from a function lookup; a successful load clears it.
    std::string error;
    uint64_t loadOrder = 0;
};

namespace {

// Bundles live for the run: their code may still be running.
std::map<std::string, std::unique_ptr<PluginBundleData>>& Bundles()
{
    // Keyed by canonical path. Entries are never erased, so a BundleRef, a plain pointer to one,
    // stays valid.
    static std::map<std::string, std::unique_ptr<PluginBundleData>> sBundles;
    return sBundles;
}
uint64_t sNextLoadOrder = 1;

}  // namespace

OSStatus CreateBundleFromPath(const std::string& path, BundleRef* outBundle)
{
    if (!outBundle)
        return paramErr;
    *outBundle = nullptr;
    std::error_code ec;
    // Resolves links and "..", so different spellings of one folder share a single record and its
    // library is loaded once.
    const fs::path folder = fs::weakly_canonical(path, ec);
    if (ec || folder.extension() != ".bundle" || !fs::is_directory(folder, ec))
        return paramErr;
    auto& bundles = Bundles();
    if (auto it = bundles.find(folder.string()); it != bundles.end()) {
        *outBundle = it->second.get();
        return noErr;
    }
    PlistValue info;
    // Nothing has been registered yet, so a later call can try the folder again.
    if (ReadPropertyListFile((folder / "Bundle.plist").string(), info) != noErr || !info.asDictionary())
        return fnfErr;
    auto bundle = std::make_unique<PluginBundleData>();
    bundle->path = folder.string();
    if (const PlistValue* id = info.find("Identifier"); id && id->asString())
        bundle->identifier = *id->asString();
    // Without an Executable entry, Foo.bundle holds Foo.so.
    std::string executable = folder.stem().string() + ".so";
    if (const PlistValue* name = info.find("Executable"); name && name->asString() && !name->asString()->empty())
        executable = *name->asString();
    // The library lies inside its bundle: a name that leaves it names nothing.
    if (!IsSafeName(executable) || executable.find('/') != std::string::npos)
        return paramErr;
    bundle->executable = (folder / executable).string();
    *outBundle = bundle.get();
    // The pointer was handed out before this move, which empties the local but leaves the object
    // where it is.
    bundles.emplace(folder.string(), std::move(bundle));
    return noErr;
}

OSStatus LoadBundleExecutable(BundleRef bundle)
{
    if (!bundle)
        return paramErr;
    // A repeated load keeps the first handle and load order.
    if (bundle->handle)
        return noErr;
    std::error_code ec;
    if (!fs::is_regular_file(bundle->executable, ec)) {
        bundle->error = "no executable " + fs::path(bundle->executable).filename().string();
        return fnfErr;
    }
    // Clears any older message, so the one read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call. RTLD_LOCAL
    // keeps the symbols private, so two bundles may export the same function names.
    bundle->handle = dlopen(bundle->executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!bundle->handle) {
        const char* why = dlerror();
        bundle->error = why ? why : "the library could not be loaded";
        return ioErr;
    }
    bundle->error.clear();
    bundle->loadOrder = sNextLoadOrder++;
    return noErr;
}

bool IsBundleExecutableLoaded(BundleRef bundle)
{
    return bundle && bundle->handle;
}

void* GetBundleFunctionPointerForName(BundleRef bundle, const std::string& name)
{
    if (!bundle || !bundle->handle || name.empty())
        return nullptr;
    dlerror();
    void* address = dlsym(bundle->handle, name.c_str());
    if (!address)
        bundle->error = "no function " + name;
    return address;
}

std::string GetBundleLoadError(BundleRef bundle)
{
    return bundle ? bundle->error : std::string("no bundle");
}

std::string GetBundleIdentifier(BundleRef bundle)
{
    return bundle ? bundle->identifier : std::string();
}

std::string GetBundlePath(BundleRef bundle)
{
    return bundle ? bundle->path : std::string();
}

BundleRef GetBundleWithIdentifier(const std::string& identifier)
{
    if (identifier.empty())
        return nullptr;
    const std::vector<BundleRef> loaded = LoadedBundles();
    // Searched backwards: among loaded bundles sharing an identifier, the one loaded last answers.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        if ((*it)->identifier == identifier)
            return *it;
    return nullptr;
}

std::vector<BundleRef> LoadedBundles()
{
    std::vector<BundleRef> loaded;
    for (auto& [path, bundle] : Bundles())
        if (bundle->handle)
            loaded.push_back(bundle.get());
    // The map runs in path order; load numbers are unique, so this gives the exact order of
    // loading.
    std::sort(loaded.begin(), loaded.end(), [](BundleRef a, BundleRef b) { return a->loadOrder < b->loadOrder; });
    return loaded;
}

void* GetMainProgramFunctionPointerForName(const std::string& name)
{
    if (name.empty())
        return nullptr;
    // A null name opens the program itself, once. Bundles loaded with RTLD_LOCAL are not searched
    // through this handle.
    static void* sMain = dlopen(nullptr, RTLD_NOW);
    return sMain ? dlsym(sMain, name.c_str()) : nullptr;
}

OSStatus OpenBundleInterfaceFile(BundleRef bundle, const std::string& file, std::string* outNibName)
{
    if (outNibName)
        outNibName->clear();
    // A ':' is refused because it separates identifier and file in the registered name.
    if (!bundle || !outNibName || file.empty() || file.find('/') != std::string::npos ||
        file.find(':') != std::string::npos || file == "..")
        return paramErr;
    const fs::path folder = fs::path(bundle->path) / "interface" / file;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return resNotFound;
    // Two bundles may carry one identifier: the second gets a name of its own.
    std::string name = bundle->identifier + ":" + file;
    // With identifier "org.a" and file "Main", the first bundle gets "org.a:Main" and a second
    // "org.a#2:Main". Opening the same folder again gets its earlier name back. The name holds a
    // ':', so false can only mean taken, and the loop ends at the first free number.
    for (int n = 2; !RegisterBundleInterfaceFolder(name, folder.string()); ++n)
        name = bundle->identifier + "#" + std::to_string(n) + ":" + file;
    *outNibName = name;
    return noErr;
}

}  // namespace toolbox
