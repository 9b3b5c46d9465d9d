// Adds a menu item and a handler for its module's events, then fails: its
// module is released, so the handler never hears of it again.
#include "Plugins/PluginInterface/PluginInterface.h"

#include <cstdio>
#include <cstdlib>

using namespace toolbox;

VTL_PLUGIN_EXPORT OSErr InitializeVTLPlugin(PluginModulePtr moduleP, MenuRef menuRef)
{
    if (menuRef)
        AppendMenuItem(menuRef, "Failing Plug-in", 'TFal');
    InstallEventHandler(
        GetApplicationEventTarget(),
        [](EventHandlerCallRef, Event& event) -> OSStatus {
            if (const char* path = std::getenv("VANTREL_TEST_PLUGIN_LOG"))
                if (std::FILE* f = std::fopen(path, "a")) {
                    std::fprintf(f, "failing got %u\n", unsigned(event.kind()));
                    std::fclose(f);
                }
            return eventNotHandledErr;
        },
        {{moduleP->pluginID, 'Quot'}, {moduleP->pluginID, 'Term'}});
    return -1;
}
