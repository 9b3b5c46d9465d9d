// The preference domain: one dictionary in memory, one XML property list on
// disk. Everything runs on the main thread (cooperative threads included),
// so there is no locking.
#include "toolbox/Preferences.h"

#include <cstdlib>
#include <filesystem>
#include <map>

namespace toolbox {

namespace {

// One domain in memory. loaded means that values answer for the file, even when they are empty
// because it could not be read; dirty means that they hold changes the file does not have yet.
struct DomainCache {
    bool loaded = false;
    bool dirty = false;
    PlistValue::Dictionary values;
};

DomainCache sDomain;

std::string ConfigHome()
{
    // Relative XDG paths are invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.config";
}

// Reads the file into the cache; a missing file is an empty domain.
OSStatus LoadDomain()
{
    // root is filled apart from the cache, so each error return leaves the values and both flags
    // as they were.
    PlistValue root;
    const OSStatus err = ReadPropertyListFile(AppPreferencesFilePath(), root);
    if (err == fnfErr) {
        sDomain.values.clear();
    } else if (err) {
        return err;
    } else if (const PlistValue::Dictionary* d = root.asDictionary()) {
        sDomain.values = *d;
    } else {
        return plistCorruptErr;  // a domain is a dictionary
    }
    sDomain.loaded = true;
    sDomain.dirty = false;
    return noErr;
}

void EnsureLoaded()
{
    // An unreadable file reads as an empty domain until it is written over
    // or becomes readable; it is never deleted here.
    if (!sDomain.loaded && LoadDomain() != noErr) {
        // Setting loaded keeps later lookups from trying the bad file again. SynchronizeAppValues
        // still retries it while nothing has been changed, because it calls LoadDomain directly.
        sDomain.values.clear();
        sDomain.loaded = true;
    }
}

}  // namespace

std::string UserPreferencesFolder(bool create)
{
    const std::string folder = ConfigHome() + "/Vantrel";
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // The folder itself decides, not ec: one that was already there passes, a plain file of
        // that name does not.
        if (!std::filesystem::is_directory(folder, ec))
            return {};
    }
    return folder;
}

std::string AppPreferencesFileName()
{
    return std::string(kAppPreferencesDomain) + ".plist";
}

std::string AppPreferencesFilePath()
{
    return UserPreferencesFolder(false) + "/" + AppPreferencesFileName();
}

std::optional<PlistValue> CopyAppValue(const std::string& key)
{
    EnsureLoaded();
    auto it = sDomain.values.find(key);
    if (it == sDomain.values.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> CopyAppKeys()
{
    EnsureLoaded();
    std::vector<std::string> keys;
    keys.reserve(sDomain.values.size());
    for (const auto& entry : sDomain.values)
        keys.push_back(entry.first);
    return keys;
}

void SetAppValue(const std::string& key, std::optional<PlistValue> value)
{
    EnsureLoaded();
    // Removing a key that is not there returns before dirty is set, so it causes no write later.
    if (value)
        sDomain.values[key] = std::move(*value);
    else if (sDomain.values.erase(key) == 0)
        return;
    sDomain.dirty = true;
}

OSStatus SynchronizeAppValues()
{
    // An unloaded domain has no changes to lose, since SetAppValue loads before it edits. With
    // changes pending the file is not read, as that would overwrite them.
    if (!sDomain.loaded || !sDomain.dirty)
        return LoadDomain();
    if (UserPreferencesFolder(true).empty())
        return dirNFErr;
    const OSStatus err = WritePropertyListFile(AppPreferencesFilePath(), PlistValue(sDomain.values));
    if (err == noErr)
        sDomain.dirty = false;
    return err;
}

void DiscardAppValuesCache()
{
    sDomain = DomainCache();
}

// ---- Other domains ------------------------------------------------------------

namespace {

// A std::map keeps its elements in place when others are added, so the references LoadedDomain
// hands out hold until DiscardDomainValuesCaches clears the map.
std::map<std::string, DomainCache>& OtherDomains()
{
    static std::map<std::string, DomainCache> sDomains;
    return sDomains;
}

// The name becomes part of a path: "a/b" would lead into another folder, a leading '.' would allow
// hidden names, and a NUL would end the path early in system calls.
bool IsDomainName(const std::string& domain)
{
    return !domain.empty() && domain[0] != '.' && domain.find('/') == std::string::npos &&
           domain.find('\0') == std::string::npos;
}

// Does for one entry of OtherDomains what LoadDomain does for sDomain; on an error the entry stays
// as it was.
OSStatus LoadOtherDomain(const std::string& domain, DomainCache& cache)
{
    PlistValue root;
    const OSStatus err = ReadPropertyListFile(DomainPreferencesFilePath(domain), root);
    if (err == fnfErr)
        cache.values.clear();
    else if (err)
        return err;
    else if (const PlistValue::Dictionary* d = root.asDictionary())
        cache.values = *d;
    else
        return plistCorruptErr;
    cache.loaded = true;
    cache.dirty = false;
    return noErr;
}

DomainCache& LoadedDomain(const std::string& domain)
{
    // The first use of a domain creates an unloaded entry here, which the next line fills.
    DomainCache& cache = OtherDomains()[domain];
    if (!cache.loaded && LoadOtherDomain(domain, cache) != noErr) {
        cache.values.clear();
        cache.loaded = true;
    }
    return cache;
}

}  // namespace

std::string DomainPreferencesFilePath(const std::string& domain)
{
    // The empty path reads as fnfErr in ReadFileBytes and is refused with paramErr by
    // WriteFileAtomically.
    if (!IsDomainName(domain))
        return {};
    return UserPreferencesFolder(false) + "/" + domain + ".plist";
}

std::optional<PlistValue> CopyDomainValue(const std::string& domain, const std::string& key)
{
    if (!IsDomainName(domain))
        return std::nullopt;
    DomainCache& cache = LoadedDomain(domain);
    auto it = cache.values.find(key);
    if (it == cache.values.end())
        return std::nullopt;
    return it->second;
}

void SetDomainValue(const std::string& domain, const std::string& key, std::optional<PlistValue> value)
{
    if (!IsDomainName(domain))
        return;
    DomainCache& cache = LoadedDomain(domain);
    if (value)
        cache.values[key] = std::move(*value);
    else if (cache.values.erase(key) == 0)
        return;
    cache.dirty = true;
}

void DiscardDomainValuesCaches()
{
    OtherDomains().clear();
}

OSStatus SynchronizeDomainValues(const std::string& domain)
{
    if (!IsDomainName(domain))
        return paramErr;
    // Takes the entry without LoadedDomain, which would hide a read error behind an empty domain;
    // here the status of the read reaches the caller.
    DomainCache& cache = OtherDomains()[domain];
    if (!cache.loaded || !cache.dirty)
        return LoadOtherDomain(domain, cache);
    if (UserPreferencesFolder(true).empty())
        return dirNFErr;
    const OSStatus err = WritePropertyListFile(DomainPreferencesFilePath(domain), PlistValue(cache.values));
    if (err == noErr)
        cache.dirty = false;
    return err;
}

}  // namespace toolbox
