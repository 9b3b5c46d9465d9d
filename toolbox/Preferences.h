// The application's preference domain: keys with property-list values,
// kept in memory and stored as the XML property list
// "<domain>.plist" in the user's preferences folder.
//
// The preferences folder is $XDG_CONFIG_HOME/Vantrel (~/.config/Vantrel
// when XDG_CONFIG_HOME is unset or not absolute). The preferences file
// "Vantrel X Prefs" and the crash marker ".LKCrashTest" live there too.
//
// Values are read from the file at the first use and kept; changes stay in
// memory until SynchronizeAppValues writes them.
#pragma once

#include "toolbox/PropertyList.h"
#include "toolbox/Status.h"

#include <optional>
#include <string>
#include <vector>

namespace toolbox {

// The application's domain identifier.
inline constexpr const char* kAppPreferencesDomain = "org.vantrel.Vantrel";

// The user's preferences folder, without a trailing slash. With create, the
// folder is made when missing, and an empty string says it could not be.
std::string UserPreferencesFolder(bool create);

// The domain's file: UserPreferencesFolder + "/org.vantrel.Vantrel.plist".
std::string AppPreferencesFilePath();
// Its name alone, as DeletePrefsFile wants it.
std::string AppPreferencesFileName();

// The value of key, or nullopt when the domain has none.
std::optional<PlistValue> CopyAppValue(const std::string& key);
// Every key the domain holds, in order.
std::vector<std::string> CopyAppKeys();
// Sets key; nullopt removes it. Written at the next SynchronizeAppValues.
void SetAppValue(const std::string& key, std::optional<PlistValue> value);

// Writes the domain when it was changed since the last read or write;
// otherwise reads it again from the file (a missing file is an empty
// domain). A file that cannot be read leaves the values in memory as they
// were and gives its status; a failed write keeps the changes pending.
OSStatus SynchronizeAppValues();

// Forgets the values in memory, unsaved changes included; the next use
// reads the file afresh. For the reset at launch, which deletes the file
// before anything has read it, and for tests.
void DiscardAppValuesCache();

// ---- Other domains ------------------------------------------------------------
// A plug-in's own domain: "<domain>.plist" in the same folder, kept and
// written the same way. A domain is a reverse-DNS identifier; one holding
// '/' or starting with '.' names no file and keeps nothing.
std::optional<PlistValue> CopyDomainValue(const std::string& domain, const std::string& key);
void SetDomainValue(const std::string& domain, const std::string& key, std::optional<PlistValue> value);
OSStatus SynchronizeDomainValues(const std::string& domain);
std::string DomainPreferencesFilePath(const std::string& domain);
// Forgets every other domain's values (tests that switch HOME).
void DiscardDomainValuesCaches();

}  // namespace toolbox
