// The plug-in host. A bundle that cannot be used is skipped with a line in
// the debug log saying why; nothing is shown to the user.
#include "engine/PluginHost.h"

#include "engine/Modules.h"
#include "foundation/DataFolders.h"
#include "toolbox/Bundle.h"
#include "toolbox/Files.h"

#include <cstdio>
#include <exception>
#include <vector>

using namespace toolbox;

namespace {

// Starts the plug-ins found in the application's plug-in folder. InitPlugins finds the menu and
// the folder; LoadPluginsFromFolder then takes each entry through opening the bundle, loading its
// code, finding the entry point and creating a module, in that order, since each step needs the
// one before. The entry point gets the module and the menu, and its answer decides whether the
// module is kept. A failure in one plug-in is logged and the loop goes on to the next.
void Log(const std::string& name, const char* what, const std::string& why)
{
    std::fprintf(stderr, "Vantrel: plug-in \"%s\" %s: %s\n", name.c_str(), what, why.c_str());
}

void LogSkipped(const std::string& name, const std::string& why)
{
    Log(name, "skipped", why);
}

// Runs the entry point; an exception out of it counts as a failure, and
// never unwinds into the host.
OSErr CallEntryPoint(InitializeVTLPluginProc entry, ModuleRec* module, MenuRef menu, const std::string& name)
{
    try {
        return entry(reinterpret_cast<PluginModulePtr>(module), menu);
    } catch (const std::exception& e) {
        Log(name, "failed", std::string("its entry point threw: ") + e.what());
    } catch (...) {
        Log(name, "failed", "its entry point threw");
    }
    // Any value but noErr will do here: it makes the caller release the module, just as when the
    // plug-in itself reports an error.
    return -1;
}

}  // namespace

int LoadPluginsFromFolder(const std::string& folder, MenuRef menu)
{
    std::vector<CatalogInfo> entries;
    if (ListFolder(folder, &entries) != noErr)
        return 0;
    // Entries past the limit are dropped without a log line, and entries that prove not to be
    // bundles count towards it too.
    if (entries.size() > size_t(kMaxPluginEntries))
        entries.resize(kMaxPluginEntries);
    int started = 0;
    for (const CatalogInfo& entry : entries) {
        BundleRef bundle = nullptr;
        if (CreateBundleFromPath(folder + "/" + entry.name, &bundle) != noErr) {
            LogSkipped(entry.name, "not a bundle with a Bundle.plist");
            continue;
        }
        if (LoadBundleExecutable(bundle) != noErr) {
            LogSkipped(entry.name, GetBundleLoadError(bundle));
            continue;
        }
        auto proc = reinterpret_cast<InitializeVTLPluginProc>(
            GetBundleFunctionPointerForName(bundle, kPluginEntryPointName));
        if (!proc) {
            LogSkipped(entry.name, std::string("no function ") + kPluginEntryPointName);
            continue;
        }
        ModuleRec* module = CreateUinqueModule(kPlugInModuleType);
        // Without a module the whole loop ends, not just this entry.
        if (!module)
            return started;
        // Counted before the entry point runs, so the returned number includes plug-ins whose
        // entry point then failed.
        ++started;
        const OSErr result = CallEntryPoint(proc, module, menu, entry.name);
        if (result != noErr) {
            std::fprintf(stderr, "Vantrel: plug-in \"%s\" answered %d: its module is released\n",
                         entry.name.c_str(), int(result));
            ReleaseModule(module);
        }
    }
    return started;
}

void InitPlugins()
{
    // Starts as NULL, which is what the plug-ins receive if the lookup sets no menu.
    MenuRef menu = nullptr;
    GetIndMenuItemWithCommandID('Plug', &menu, nullptr);
    FSSpec spec{};
    long dirID = 0;
    if (GetSpecialAppFolderSpec(&spec, &dirID, 0, kAppFolderPlugins) != noErr)
        return;
    std::string folder;
    if (PathForNodeID(int32_t(dirID), &folder) != noErr)
        return;
    LoadPluginsFromFolder(folder, menu);
}
