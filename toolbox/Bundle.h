// The application's bundle: its resources folder (see ResourcesFolderPath
// in Application.h), the files in it by name, its string resources and its
// version.
//
// Names are paths relative to the resources folder ("Logo2.png",
// "strings/Strings.plist"); an absolute name or one with a ".." component
// names nothing.
//
// String resources live in resources/strings/Strings.plist: a dictionary
// whose key "STR " maps ids (as decimal texts) to strings and whose key
// "STR#" maps ids to arrays of strings.
#pragma once

#include "toolbox/FourCC.h"
#include "toolbox/Status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace toolbox {

inline constexpr FourCC kStringResourceType = 'STR ';
inline constexpr FourCC kStringListResourceType = 'STR#';

// The resources of an installed executable, <prefix>/share/vantrel beside
// its <prefix>/bin, wherever the prefix was copied to; empty when that
// folder does not exist (a build-tree executable).
std::string InstalledResourcesFolder();

// The path of a resource that exists (file or folder), or empty.
std::string BundleResourcePath(const std::string& name);
// The whole file, or nullopt when it is missing or unreadable.
std::optional<std::vector<unsigned char>> CopyBundleResourceBytes(const std::string& name);
// A text file as UTF-8, the same way.
std::optional<std::string> CopyBundleResourceText(const std::string& name);

// The folder of an interface file: resources/interface/<file>, or empty.
std::string BundleInterfaceFolder(const std::string& file);

// A string resource: ('STR ', id) with index ignored, or ('STR#', id) with
// index counting from 1. nullopt when there is no such string.
std::optional<std::string> CopyBundleString(FourCC type, int16_t id, int index = 0);

// The application's version as a classic 32-bit version number: major
// version as a BCD byte, minor and bug-fix digits as two BCD nibbles, the
// stage (0x20 development, 0x40 alpha, 0x60 beta, 0x80 release) and the
// pre-release revision. Version 1.0.0 is 0x01008000.
uint32_t BundleVersionNumber();
// The version text the build was given ("1.0.0").
std::string BundleVersionString();
// The number of a version text "major[.minor[.bug]][stage revision]", with
// stage d, a or b ("1.2.3", "2.1b4"). Digits beyond BCD are capped (major 99,
// minor and bug 9, revision 255); 0 when the text does not start with a
// number.
uint32_t VersionNumberFromString(const std::string& text);

}  // namespace toolbox

// ---- Plug-in bundles ---------------------------------------------------------
//
// A plug-in bundle is a folder "Name.bundle/" holding "Bundle.plist" (a
// dictionary: "Identifier", a reverse-DNS text; "Executable", the library's
// file name, "Name.so" when absent), the library itself and its interface
// files under interface/<File>/<Window>.ui. A loaded bundle stays loaded for
// the rest of the run: nothing unloads its code.

namespace toolbox {

struct PluginBundleData;
using BundleRef = PluginBundleData*;

// Reads the bundle at path without loading its code. paramErr when the path
// is no folder named "*.bundle", fnfErr without a readable "Bundle.plist".
// Bundles live for the whole run; a second call for the same folder gives
// the same reference.
OSStatus CreateBundleFromPath(const std::string& path, BundleRef* outBundle);
// Loads the bundle's library (RTLD_NOW | RTLD_LOCAL: every symbol it needs
// must resolve now, and its own stay private to it). A bundle already
// loaded answers noErr again. On failure the reason is kept (see below).
OSStatus LoadBundleExecutable(BundleRef bundle);
bool IsBundleExecutableLoaded(BundleRef bundle);
// The exported function of that name in the loaded bundle, or null.
void* GetBundleFunctionPointerForName(BundleRef bundle, const std::string& name);
// Why the last load or lookup of the bundle failed ("" when it did not).
std::string GetBundleLoadError(BundleRef bundle);

std::string GetBundleIdentifier(BundleRef bundle);
std::string GetBundlePath(BundleRef bundle);
// A bundle made by CreateBundleFromPath whose code is loaded, by identifier
// (of two with one identifier, the one loaded last); null when none.
BundleRef GetBundleWithIdentifier(const std::string& identifier);
// Every bundle whose code was loaded this run, in loading order.
std::vector<BundleRef> LoadedBundles();

// An exported function of the main program (an executable built with its
// symbols exported), or null.
void* GetMainProgramFunctionPointerForName(const std::string& name);

// Opens the bundle's interface file interface/<file>: *outNibName receives
// the name under which CreateWindowFromNib and CreateMenuFromNib find its
// windows and menus. That name is the bundle's own ("<identifier>:<file>"),
// so the bundle finds its file first, and the application's interface
// files keep their names: a plug-in's "GetInfo" never replaces the
// application's. resNotFound when the bundle has no such folder.
OSStatus OpenBundleInterfaceFile(BundleRef bundle, const std::string& file, std::string* outNibName);

}  // namespace toolbox
