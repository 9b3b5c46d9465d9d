// The plug-in host: once at start-up, the bundles of the data folder
// "Plugins" are loaded, each gets a fresh module of type 'Plug' and the
// menu that holds the plug-in command, and its entry point runs. A bundle
// stays loaded for the run whatever its entry point answered.
#pragma once

#include "engine/PluginModule.h"
#include "foundation/MacTypes.h"
#include "toolbox/Menus.h"

#include <string>

// The entry point every plug-in exports by name: 0 keeps the plug-in, any
// other result (or an exception) releases its module.
using InitializeVTLPluginProc = OSErr (*)(PluginModulePtr moduleP, toolbox::MenuRef menuRef);
inline constexpr const char* kPluginEntryPointName = "InitializeVTLPlugin";

// At most this many entries of the folder are looked at, in name order.
enum { kMaxPluginEntries = 32 };

// Loads and starts the plug-ins of "Plugins". Called once by start-up.
void InitPlugins();
// The same for any folder; the number of entry points that ran.
int LoadPluginsFromFolder(const std::string& folder, toolbox::MenuRef menu);
