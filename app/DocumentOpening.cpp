// Document opening by extension, the Open dialog and its filter, graph
// documents, and the files of the command line and of later starts.
#include "app/DocumentOpening.h"

#include "app/Application.h"
#include "charts/GraphDocument.h"
#include "engine/Modules.h"
#include "engine/TickIntake.h"
#include "engine/HistoryAcquisition.h"
#include "engine/TickLog.h"
#include "engine/TickLogFiles.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/Files.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Bundle.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Preferences.h"
#include "toolbox/PropertyList.h"
#include "toolbox/SingleInstance.h"
#include "toolbox/System.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// Takes file paths from the Open dialog, the command line and later starts, and opens or installs
// each through OpenLarkspireFiles, which picks the handler by extension. At launch
// HandLaunchDocumentsToRunningInstance comes first: it passes the paths to a running process, or
// keeps them in sLaunchDocuments until OpenLaunchDocuments empties that list. A graph document
// travels with a module, which goes to the chart that opens it or is released when the document is
// refused. OpenSamplePortfolio calls the portfolio service directly.
std::vector<std::string> sLaunchDocuments;

// Only the last path component reaches GetFileExtension, so a dot in a folder name, as in
// "/a.b/ticks", is not taken for the start of an extension.
std::string ExtensionOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    Str255 pascalName;
    CopyCStringToPString(name.c_str(), pascalName);
    char extension[256] = {};
    GetFileExtension(pascalName, extension);
    return extension;
}

// "/logs/AA.LOG" gives "AA.LOG"; a path without a slash comes back whole, and one ending in a
// slash gives an empty name.
std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

OSErr PluginsFolderPath(std::string* folder)
{
    FSSpec spec{};
    long dirID = 0;
    if (const OSErr err = GetSpecialAppFolderSpec(&spec, &dirID, 0, kAppFolderPlugins); err != noErr)
        return err;
    return OSErr(PathForNodeID(int32_t(dirID), folder));
}

// The intraday ticker whose tick log has this file name.
TickerRec* TickerOfLogName(const std::string& name)
{
    // Each ticker is asked for its log path instead of reading a symbol out of the file name. The
    // first match is enough, since the caller uses only its symbol.
    for (TickerLLRec* node = g.tickerList; node; node = node->next) {
        TickerRec* ticker = node->ticker;
        std::string logPath;
        if (ticker && GetTickLogPath(ticker->symbol, &logPath) == noErr && NameOf(logPath) == name)
            return ticker;
    }
    return nullptr;
}

// Any failure to open gives fnfErr, whatever the cause. An empty file is no error: it gives empty
// contents and noErr.
OSStatus ReadWholeFile(const std::string& path, std::string* contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fnfErr;
    contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? OSStatus(ioErr) : OSStatus(noErr);
}

// Compares the files on disk, not the spelling of the paths, so a link to the log counts as the
// log. When b does not exist yet, as on a first install, the result is false.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

OSErr InstallTickLogFile(const std::string& path)
{
    std::string folder;
    if (const OSStatus err = GetEngineFolderPath(kTickLogFolderID, &folder); err != noErr)
        return OSErr(err);
    folder.pop_back();  // the trailing "/"
    const std::string name = NameOf(path);
    std::string destination;
    if (const OSStatus err = MakePathInFolder(folder, name, &destination); err != noErr)
        return OSErr(err);
    // Going on with the log itself would lose ticks: its bytes would be read, its tickers would
    // then append their unsaved ticks, and the older bytes would be written back over them.
    if (SameFile(path, destination))
        return noErr;  // it is the log itself

    // The document's contents become the log, never the document itself:
    // a link installed in the logs folder would have the tickers append to
    // whatever it names. Only a regular file's bytes are taken.
    std::error_code ec;
    // status() follows links, so a link to a regular file passes and the bytes it leads to are
    // copied. A folder, a device or a missing file is refused here.
    if (!std::filesystem::is_regular_file(std::filesystem::status(path, ec))) {
        StopAlert("Vantrel cannot install this tick log.",
                  "\"" + path + "\" is not a regular file.");
        return paramErr;
    }
    // The document is read before the live log is touched, so one that cannot be opened leaves the
    // log and its tickers as they were.
    std::string contents;
    if (const OSStatus err = ReadWholeFile(path, &contents); err != noErr)
        return OSErr(err);

    // The symbol's tickers write their unsaved ticks first (they are
    // replaced with the rest), then all of them write on at the end of the
    // new log.
    if (TickerRec* ticker = TickerOfLogName(name))
        SaveTicksOfSymbol(ticker->symbol);
    const OSErr status = ReplaceLogFile(name.c_str(), contents);
    // The tickers are told only after a successful replacement, and by the destination's path,
    // since that is the file they write to.
    if (status == noErr)
        TickLogReplaced(destination);
    return status;
}

// A handler's failure does not stop the loop, and the next item handled overwrites its status: a
// LOG that fails followed by a VTL that opens returns noErr.
OSErr OpenLarkspireFiles(const std::vector<std::string>& files)
{
    OSErr status = noErr;
    for (const std::string& path : files) {
        FSRef file{};
        if (const OSStatus err = FSPathMakeRef(path, &file); err != noErr)
            return OSErr(err);
        const std::string extension = ExtensionOf(file.path);
        if (extension == "FOLIO") {
            if (gPortfolioServices.openTickerWindowDocument) {
                status = OSErr(gPortfolioServices.openTickerWindowDocument(&file));
            } else {
                std::fprintf(stderr, "Vantrel: portfolio documents cannot be opened yet: %s\n", file.path);
                status = paramErr;
            }
        } else if (extension == "VTL") {
            // The module exists before the document is read. HandleGraphFileOpen accounts for it
            // either way, so nothing is released here.
            status = OSErr(HandleGraphFileOpen(CreateUinqueModule(kChartModuleType), &file));
        } else if (extension == "LOG") {
            status = InstallTickLogFile(file.path);
        } else if (extension == "BUNDLE") {
            // Plug-ins load at the next start.
            std::string plugins;
            // Failing to find the plug-ins folder ends the whole list, whereas a failed copy only
            // sets the status and the loop goes on.
            if (const OSErr err = PluginsFolderPath(&plugins); err != noErr)
                return err;
            status = OSErr(CopyTree(file.path, plugins, Replace::Yes));
        }
    }
    return status;
}

// Folders pass so that the user can browse into them. BUNDLE is not offered here, though
// OpenLarkspireFiles accepts it from the other sources.
Boolean MyNavPictureImportFilterProc(const std::string& path, Boolean isFolder)
{
    if (isFolder)
        return true;
    const std::string extension = ExtensionOf(path);
    return extension == "LOG" || extension == "FOLIO" || extension == "VTL";
}

OSErr SelectAndOpenFile()
{
    std::vector<FSRef> chosen;
    const OSErr err = ChooseFilesToOpen(
        [](const FSRef& item, Boolean isFolder) { return MyNavPictureImportFilterProc(item.path, isFolder) != 0; },
        &chosen);
    if (err == noErr && !chosen.empty()) {
        std::vector<std::string> paths;
        for (const FSRef& file : chosen)
            paths.push_back(file.path);
        OpenLarkspireFiles(paths);
    }
    return noErr;
}

OSStatus HandleGraphFileOpen(ModuleRec* module, const FSRef* file)
{
    // Nothing is released on this path: with a null file the module stays with the caller.
    if (!module || !file)
        return paramErr;
    // Every refusal below leaves through here, so the module is released exactly once. The reason
    // has to read well after both the path in the log and "It" in the alert, as "has no graph
    // type" does.
    auto refuse = [module, file](OSStatus err, const std::string& why) {
        std::fprintf(stderr, "Vantrel: the graph document %s %s\n", file->path, why.c_str());
        toolbox::StopAlert("The graph document \"" + std::filesystem::path(file->path).filename().string() +
                               "\" could not be opened.",
                           "It " + why + ".");
        ReleaseModule(module);
        return err;
    };
    // Read once: the chart takes the same list.
    PlistValue document;
    std::string error;
    if (const OSStatus err = ReadGraphDocumentForOpening(file->path, &document, &error); err != noErr)
        return refuse(err, "cannot be read: " + error);
    const PlistValue* type = document.find("GraphTypeKey");
    if (!type || !type->asString())
        return refuse(paramErr, "has no graph type");
    const bool intraday = *type->asString() == "kSimpleGraphType";
    if (!intraday && *type->asString() != "kEODGraphType")
        return refuse(paramErr, "has an unknown graph type");
    auto open = intraday ? gAppWindows.openIntradayChartDocument : gAppWindows.openEndOfDayChartDocument;
    if (!open)
        return refuse(paramErr, "cannot be shown: chart windows are not available");
    // From here the module belongs to the chart and must not be released. The entry returns
    // nothing, so noErr means only that the chart was asked to open.
    open(module, file);
    return noErr;
}

// ---- Launch and later starts ------------------------------------------------

std::vector<std::string> LaunchDocumentsFromArguments(int argc, char** argv)
{
    std::vector<std::string> files;
    // {"app", "-x", "a.folio", ""} gives {"a.folio"}. A file whose own name starts with '-' has to
    // be given with a folder, as "./-a.folio".
    for (int i = 1; i < argc && argv; ++i)
        if (argv[i] && argv[i][0] && argv[i][0] != '-')
            files.push_back(argv[i]);
    return files;
}

std::string ApplicationInstanceKey()
{
    return UserPreferencesFolder(false);
}

bool HandLaunchDocumentsToRunningInstance(int argc, char** argv)
{
    std::vector<std::string> files = LaunchDocumentsFromArguments(argc, argv);
    const std::string key = ApplicationInstanceKey();
    // Sent even when no files were named. The same key must serve for sending and listening, or
    // two starts would not find each other.
    if (SendPathsToRunningInstance(key, files) == noErr)
        return true;
    // Kept as given; they are opened once start-up has finished.
    sLaunchDocuments = std::move(files);
    // Failing to listen does not stop this start; it goes on as the running instance and opens its
    // own files.
    if (const OSStatus err = ListenForOtherInstances(key, [](const std::vector<std::string>& paths) { OpenDocumentsEventHandler(paths); }); err != noErr)
        std::fprintf(stderr, "Vantrel: later starts cannot hand their files to this one (error %d)\n", int(err));
    return false;
}

void OpenLaunchDocuments()
{
    std::vector<std::string> files;
    // The list is emptied before anything opens, so a second call finds nothing to open again.
    files.swap(sLaunchDocuments);
    if (!files.empty())
        OpenLarkspireFiles(files);
}

OSErr OpenDocumentsEventHandler(const std::vector<std::string>& paths)
{
    // An empty list is a later start without files; it only brings the application forward.
    BringFrontWindowForward();
    return paths.empty() ? OSErr(noErr) : OpenLarkspireFiles(paths);
}

void OpenSamplePortfolio()
{
    WindowRef portfolio = nullptr;
    GetWindowOfType(kTickerWindowType, &portfolio, nullptr);
    if (portfolio)
        return;
    // The sample ships with the application's resources.
    OSStatus status = fnfErr;
    // The status stays fnfErr when the resource is missing, its path does not resolve or the
    // portfolio service is not set; each of these ends in a new, empty portfolio.
    const std::string path = BundleResourcePath("Sample Portfolio.folio");
    FSRef sample{};
    if (!path.empty() && FSPathMakeRef(path, &sample) == noErr && gPortfolioServices.openTickerWindowDocument)
        status = gPortfolioServices.openTickerWindowDocument(&sample);
    if (status != noErr) {
        SendCommandProcessEvent('new ');
        return;
    }
    // The file is the application's own: the window is an untitled copy, so
    // that saving (also the silent save at quit) asks where the user's
    // portfolio goes instead of writing into the resources. No portfolio
    // window was open, so the newest is the sample's.
    GetWindowOfType(kTickerWindowType, &portfolio, nullptr);
    TickerWindowStruct* tw = GetTickerWindowStruct(portfolio);
    // The paths are compared so that only an alias to the sample is dropped; a window on another
    // document keeps its own.
    if (tw && tw->documentAlias && std::strncmp(tw->documentAlias->path, sample.path, sizeof sample.path) == 0) {
        std::free(tw->documentAlias);
        tw->documentAlias = nullptr;
    }
}
