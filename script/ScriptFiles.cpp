// Numbering the scripts of a folder pair.
#include "script/ScriptFiles.h"

#include "foundation/DataFolders.h"
#include "toolbox/Status.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives the scripts of an active and an inactive folder one running number, the active ones first,
// and translates between number and file. Both public functions list the folders afresh through
// ListScriptPair, so a number holds only until a file is added, removed or renamed.
struct ScriptFolder {
    std::string path;
    std::vector<std::string> names;  // the visible files, in byte order
};

// Both folders of the pair, created on demand; the error of the first one
// that cannot be located.
OSErr ListScriptPair(long folderSelector, ScriptFolder pair[2])
{
    if (folderSelector != kAppFolderScriptsActive && folderSelector != kAppFolderTrawlixScriptsActive)
        return paramErr;
    for (int i = 0; i < 2; ++i) {
        toolbox::FSSpec folder{};
        long dirID = 0;
        OSErr err = GetSpecialAppFolderSpec(&folder, &dirID, 0, short(folderSelector + i));
        if (err != noErr)
            return err;
        if (OSStatus st = toolbox::FSpGetPath(folder, &pair[i].path); st != noErr)
            return OSErr(st);
        std::vector<toolbox::CatalogInfo> items;
        if (OSStatus st = toolbox::ListFolder(pair[i].path, &items); st != noErr)
            return OSErr(st);
        // The test for a leading dot keeps out the companions "._<name>" that hold the editor
        // frames, which could otherwise be numbered as scripts.
        for (const toolbox::CatalogInfo& item : items)
            if (!item.isFolder && !item.isInvisible && !item.name.empty() && item.name[0] != '.')
                pair[i].names.push_back(item.name);
    }
    return noErr;
}

}  // namespace

OSErr GetVtlScriptSpec(short scriptNumber, toolbox::FSSpec* spec, Boolean* isActive, long folderSelector)
{
    ScriptFolder pair[2];
    if (OSErr err = ListScriptPair(folderSelector, pair); err != noErr)
        return err;
    if (scriptNumber < 1)
        return fnfErr;
    size_t index = size_t(scriptNumber - 1);
    for (int i = 0; i < 2; ++i) {
        if (index < pair[i].names.size()) {
            std::string path;
            if (OSStatus st = toolbox::MakePathInFolder(pair[i].path, pair[i].names[index], &path); st != noErr)
                return OSErr(st);
            if (OSStatus st = toolbox::FSPathMakeSpec(path, spec); st != noErr)
                return OSErr(st);
            if (isActive)
                *isActive = i == 0;
            return noErr;
        }
        // With 3 active and 2 inactive scripts, number 5 gives index 4, which is past the active
        // names; 4 - 3 = 1 then picks the second inactive one.
        index -= pair[i].names.size();
    }
    return fnfErr;
}

// Counts in the same order as GetVtlScriptSpec, so the result can be passed to it. A name in both
// folders gives its active number; 0 means not found, a null name or a listing error.
short GetVtlScriptNumber(const char* name, long folderSelector)
{
    if (!name)
        return 0;
    ScriptFolder pair[2];
    if (ListScriptPair(folderSelector, pair) != noErr)
        return 0;
    size_t number = 0;
    for (const ScriptFolder& folder : pair)
        for (const std::string& file : folder.names) {
            ++number;
            if (number > 32767)
                return 0;
            if (file == name)
                return short(number);
        }
    return 0;
}
