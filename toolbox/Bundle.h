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
