// The data folders under the user's data folder and beside the application.
#include "foundation/DataFolders.h"

#include "foundation/Globals.h"

#include <string>

const char kDataFolderName[] = "Vantrel X Data";

namespace {

const char* const kAppFolderNames[] = {
    nullptr,
    "Vantrel X Logs",
    "VTL Historical Intraday Logs",
    "Alert AppleScripts",
    "Vtl Scripts (active)",
    "Vtl Scripts (inactive)",
    "Trawlix Scripts (active)",
    "Trawlix Scripts (inactive)",
    "Application Data",
    "Plugins",
    "Plugins (inactive)",
};
constexpr short kLastSelector = short(sizeof kAppFolderNames / sizeof kAppFolderNames[0]) - 1;

// The string resources that name folders beside the application. An
// installed tree is read-only, so a folder the application writes into
// lives in the data folder instead.
struct BesideName {
    short stringID;
    const char* name;
    bool inDataFolder;
};
const BesideName kBesideNames[] = {
    {kBesideApplicationPathID, "Vantrel Optimizer Data", true},
};

// A folder that is there already is fine; anything else of that name in
// the way is not.
OSStatus EnsureFolder(const std::string& path)
{
    const OSStatus err = toolbox::CreateFolder(path);
    if (err == dupFNErr)
        return toolbox::FolderExists(path) ? noErr : dirNFErr;
    return err;
}

// "Beside the application": the folder that holds the resources folder,
// or the program's own folder when there is none.
OSStatus ApplicationParentFolder(std::string* folder)
{
    if (!g.mainBundle || g.mainBundle[0] != '/')
        return toolbox::GetExecutableFolder(folder);
    std::string resources = g.mainBundle;
    while (resources.size() > 1 && resources.back() == '/')
        resources.pop_back();
    const size_t slash = resources.rfind('/');
    *folder = slash == 0 ? "/" : resources.substr(0, slash);
    return noErr;
}

// The folder's path (created when missing). On a creation error `path`
// still names the folder.
OSStatus AppFolderPath(short nameStrID, short selector, std::string* path)
{
    path->clear();
    if (selector == kAppFolderBesideApplication) {
        const BesideName* beside = nullptr;
        for (const BesideName& entry : kBesideNames)
            if (entry.stringID == nameStrID)
                beside = &entry;
        if (!beside)
            return resNotFound;
        const char* name = beside->name;
        std::string folder;
        if (beside->inDataFolder) {
            std::string userData;
            if (OSStatus err = toolbox::GetUserDataFolder(&userData))
                return err;
            if (OSStatus err = toolbox::MakePathInFolder(userData, kDataFolderName, &folder))
                return err;
            if (OSStatus err = EnsureFolder(folder))
                return err;
        } else if (OSStatus err = ApplicationParentFolder(&folder)) {
            return err;
        }
        if (OSStatus err = toolbox::MakePathInFolder(folder, name, path))
            return err;
        return EnsureFolder(*path);  // following a link placed there to a folder elsewhere
    }
    if (selector < 1 || selector > kLastSelector)
        return paramErr;
    std::string userData, data;
    if (OSStatus err = toolbox::GetUserDataFolder(&userData))
        return err;
    if (OSStatus err = toolbox::MakePathInFolder(userData, kDataFolderName, &data))
        return err;
    const OSStatus dataErr = EnsureFolder(data);
    if (OSStatus err = toolbox::MakePathInFolder(data, kAppFolderNames[selector], path))
        return err;
    return dataErr ? dataErr : EnsureFolder(*path);
}

struct KeptPath {
    short pathID;
    short selector;      // < 0: the selector of the first call
    std::string path;    // with its trailing "/"; empty until computed
};

KeptPath sKeptPaths[] = {
    {kLogsPathID, kAppFolderLogs, {}},
    {kBesideApplicationPathID, kAppFolderBesideApplication, {}},
    {kApplicationDataPathID, kAppFolderApplicationData, {}},
    {kSparePathID, -1, {}},
};

}  // namespace

const char* GetAppFolderName(short selector)
{
    return selector >= 1 && selector <= kLastSelector ? kAppFolderNames[selector] : nullptr;
}

OSErr GetSpecialAppFolderSpec(FSSpec* folder, long* dirID, short nameStrID, short selector)
{
    std::string path;
    const OSStatus err = AppFolderPath(nameStrID, selector, &path);
    if (!path.empty()) {
        if (folder)
            toolbox::FSPathMakeSpec(path, folder);
        if (dirID)
            *dirID = toolbox::NodeIDForPath(path);
    }
    return OSErr(err);
}

OSErr GetSpecialAppFolderPath(char* path, short pathID, short selector)
{
    if (!path)
        return paramErr;
    path[0] = '\0';
    KeptPath* kept = nullptr;
    for (KeptPath& entry : sKeptPaths)
        if (entry.pathID == pathID)
            kept = &entry;
    // A kept folder that went away (the data folder was emptied) is made
    // again rather than handed out dead.
    if (kept && !kept->path.empty()) {
        if (toolbox::FolderExists(kept->path))
            return OSErr(toolbox::CopyPathToBuffer(kept->path, path, kAppFolderPathSize));
        kept->path.clear();
    }

    const short useSelector = kept && kept->selector >= 0 ? kept->selector : selector;
    std::string folder;
    if (OSStatus err = AppFolderPath(pathID, useSelector, &folder))
        return OSErr(err);
    folder += '/';
    if (OSStatus err = toolbox::CopyPathToBuffer(folder, path, kAppFolderPathSize))
        return OSErr(err);
    if (kept)
        kept->path = folder;  // kept only once it is known to be good
    return noErr;
}

std::string SpecialAppFolderPath(short selector)
{
    char path[kAppFolderPathSize];
    if (GetSpecialAppFolderPath(path, 0, selector) != noErr)
        return {};
    std::string folder = path;
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}
