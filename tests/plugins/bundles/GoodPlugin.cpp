// A plug-in that does everything right and writes what it sees, one line
// each, to the file $VANTREL_TEST_PLUGIN_LOG names. It registers
// $VANTREL_TEST_PLUGIN_SYMBOL when set, and on the command 'TGud' undoes it.
#include "Plugins/PluginInterface/PluginInterface.h"

#include "engine/TickRecords.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace toolbox;

namespace {

// The handler gets no module of its own, so the entry point keeps it here, with the symbol, for
// 'TGud' to unregister with the same pair.
PluginModulePtr gModuleP = nullptr;
char gSymbol[kPluginSymbolRoom] = {};

// Appends one line, opening and closing the file each time, so a reader sees it while the plug-in
// is still loaded. An unset or empty variable, or a file that won't open, drops the line silently.
void Write(const std::string& line)
{
    const char* path = std::getenv("VANTREL_TEST_PLUGIN_LOG");
    if (!path || !*path)
        return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string Code(uint32_t c)
{
    // High byte first, so 'Quot' gives "Quot".
    return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
}

OSStatus Handler(EventHandlerCallRef, Event& event, void*)
{
    if (event.eventClass() == kEventClassCommand) {
        const auto command = GetCommandFromEvent(event);
        // Other commands are passed on by returning eventNotHandledErr.
        if (!command || command->commandID != 'TGud')
            return eventNotHandledErr;
        Write("unregister " + std::to_string(UnRegisterTicker(gSymbol, gModuleP)));
        return noErr;
    }
    if (event.kind() == 'Term') {
        Write("Term");
        // Only noted: the event goes on to other handlers.
        return eventNotHandledErr;
    }
    GenericTickRec tick{};
    if (event.GetParameter(kEventParamDirectObject, 'Tick', &tick, sizeof tick) != noErr)
        return eventNotHandledErr;
    char line[96];
    // The symbol field may be full without a terminator, so strnlen bounds the read before a
    // string is made of it.
    std::snprintf(line, sizeof line, "%s %s %.2f %s", Code(event.kind()).c_str(),
                  std::string(tick.symbol, strnlen(tick.symbol, sizeof tick.symbol)).c_str(), double(tick.price),
                  Code(event.eventClass()).c_str());
    Write(line);
    return noErr;
}

}  // namespace

VTL_PLUGIN_EXPORT OSErr InitializeVTLPlugin(PluginModulePtr moduleP, MenuRef menuRef)
{
    gModuleP = moduleP;
    Write("init " + Code(moduleP->pluginID) + " " + Code(moduleP->moduleType) + " lookups " +
          std::to_string(MainBundleLookupCount()));
    if (menuRef)
        AppendMenuItem(menuRef, "Good Plug-in", 'TGud');
    InstallEventHandler(GetApplicationEventTarget(), Handler,
                        {{moduleP->pluginID, 'Quot'},
                         {moduleP->pluginID, 'EODQ'},
                         {moduleP->pluginID, 'Term'},
                         {kEventClassCommand, kEventCommandProcess}},
                        nullptr);
    // The interface's text helpers, on texts of every kind.
    char mixed[] = "abc-XYZ 09_{}\xc3\xa9z";
    char pascal[32] = "hello";
    const std::string converted = P2C(C2P(pascal));
    Write(std::string("helpers [") + UpperCaseString(mixed) + "] [" + converted + "] " +
          (UpperCaseString(nullptr) ? "nonnull" : "null"));
    // Filled beforehand, so the log tells whether GetFocusSymbol wrote to it.
    char focus[kPluginSymbolRoom] = "junk";
    GetFocusSymbol(focus);
    Write(std::string("focus [") + focus + "]");
    if (const char* symbol = std::getenv("VANTREL_TEST_PLUGIN_SYMBOL"); symbol && *symbol) {
        std::snprintf(gSymbol, kPluginSymbolSize, "%s", symbol);
        // Registers the same symbol twice and logs the lookup count after each, so the log shows
        // whether a repeated call costs further bundle lookups.
        for (int i = 0; i < 2; ++i) {
            void* ticker = RegisterTicker(moduleP, gSymbol, 2, 0, 0xFFFFFFFF, 0xFFFFFFFF, nullptr);
            Write(std::string("register ") + gSymbol + " " + (ticker ? "found" : "null") + " lookups " +
                  std::to_string(MainBundleLookupCount()));
        }
    }
    return 0;
}
