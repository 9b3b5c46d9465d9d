// Fuzz target of the preferences file: the bytes as "Vantrel X Prefs",
// opened, its preferences record read and upgraded, and its aliases
// resolved; the container also decodes and encodes back to the same.
#include "foundation/Globals.h"
#include "foundation/PrefsFile.h"
#include "foundation/PrefsRecord.h"
#include "tests/fuzz/FuzzSupport.h"
#include "toolbox/Files.h"
#include "toolbox/Preferences.h"
#include "toolbox/ResourceFile.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Home();
    toolbox::ResourceFile decoded;
    if (toolbox::ResourceFile::Decode(data, size, decoded) == noErr) {
        toolbox::ResourceFile back;
        const std::vector<unsigned char> bytes = decoded.encode();
        if (toolbox::ResourceFile::Decode(bytes.data(), bytes.size(), back) != noErr || !(back == decoded))
            std::abort();
        for (const toolbox::ResourceFile::Key& key : decoded.keys())
            if (key.type == toolbox::kAliasResourceType) {
                std::string path;
                toolbox::ResolveAliasData(*decoded.get(key.type, key.id), path);
            }
    }
    static const std::string folder = toolbox::UserPreferencesFolder(true);
    FILE* file = std::fopen((folder + "/Vantrel X Prefs").c_str(), "wb");
    if (!file)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    short refNum = OpenLarkspirePrefsFile();
    LoadAndUpgradePrefs(refNum);
    ClosePrefsFile(&refNum);
    if (g.prefs.savedWindowCount < 0 || g.prefs.savedWindowCount > kMaxSavedWindows)
        std::abort();
    return 0;
}
