// Welcome window and first-run installation.
#include "app/WelcomeWindow.h"

#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/Files.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/StopAlert.h"
#include "foundation/Threads.h"
#include "script/ScriptFiles.h"
#include "toolbox/Application.h"
#include "toolbox/Archive.h"
#include "toolbox/Drawing.h"
#include "toolbox/PdfPage.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Threads.h"

#include <cstdio>
#include <cstring>

using namespace toolbox;

namespace {

// Fills the user's data folders from the starter folders in the application's resources and shows
// a modal welcome window meanwhile. DisplayWelcomeWindow asks InstallationNeeded, builds the
// window and starts the copying task on a thread, then stays in the modal loop until the window
// closes. The task passes each starter folder to SyncFolder, which adds only what is absent and
// reports progress to the window and an optional observer. A shared flag, set before the thread
// starts and cleared when the copying ends, keeps the window from closing too early.
struct StarterRow {
    const char* source;
    short destination;
};

// The task works through the rows in this order. Each source is a folder name inside the
// resources, each destination a selector of a data folder.
const StarterRow kStarterRows[] = {
    {"Vantrel X Logs", kAppFolderLogs},
    {"Alert AppleScripts", kAppFolderAlertAppleScripts},
    {"Plugins", kAppFolderPlugins},
    {"Vtl Scripts (active)", kAppFolderScriptsActive},
    {"Vtl Scripts (inactive)", kAppFolderScriptsInactive},
    {"Trawlix Scripts (active)", kAppFolderTrawlixScriptsActive},
    {"Trawlix Scripts (inactive)", kAppFolderTrawlixScriptsInactive},
};

// What one starter archive may unpack to.
constexpr uint64_t kMaxStarterArchiveBytes = 64ull * 1024 * 1024;

// Read by WelcomeCloseGuard; true while the close box has to be refused.
bool sInstalling = false;
WelcomeProgressObserver sObserver = nullptr;

long VisibleItems(short selector)
{
    FSSpec folder{};
    long dirID = 0;
    // A folder that cannot be reached counts as empty, which leads InstallationNeeded towards
    // installing.
    if (GetSpecialAppFolderSpec(&folder, &dirID, 0, selector) != noErr)
        return 0;
    return FSpGetNumberFilesInDirectory(&folder);
}

// The other folder of an active/inactive pair; 0 for folders without one.
short TwinFolder(UInt32 selector)
{
    // The pairs work in both directions, so either folder of a pair can be the destination.
    switch (selector) {
    case kAppFolderScriptsActive: return kAppFolderScriptsInactive;
    case kAppFolderScriptsInactive: return kAppFolderScriptsActive;
    case kAppFolderTrawlixScriptsActive: return kAppFolderTrawlixScriptsInactive;
    case kAppFolderTrawlixScriptsInactive: return kAppFolderTrawlixScriptsActive;
    case kAppFolderPlugins: return kAppFolderPluginsInactive;
    case kAppFolderPluginsInactive: return kAppFolderPlugins;
    default: return 0;
    }
}

void Report(const WeakWindowRef& window, long done, long total, const char* text, bool buttonShown)
{
    // Guards against division by zero and rounds down: 5 of 14 steps is 500 / 14, so 35.
    const long percent = total == 0 ? 0 : done * 100 / total;
    // The window may be gone while the task still runs; the observer is told all the same. A null
    // text leaves the last message on display.
    if (WindowRef w = window.get()) {
        SetStatusBarValue(w, 'Stat', 0, done, total);
        if (text)
            SetControlCString(w, 'STxt', 0, text);
        if (buttonShown)
            HideControlBySigAndID(w, 'Butn', 0, false);
    }
    if (sObserver)
        sObserver(percent, text ? text : "", buttonShown);
}

bool HasExtensionTAR(const std::string& name)
{
    Str255 pname;
    // Names are cut at 255 bytes because the Pascal string keeps its length in one byte.
    const size_t length = std::min<size_t>(name.size(), 255);
    pname[0] = UInt8(length);
    std::memcpy(pname + 1, name.data(), length);
    char extension[256];
    GetFileExtension(pname, extension);
    return std::strcmp(extension, "TAR") == 0;
}

// Refuses the close box while the task still writes into the folders.
OSStatus WelcomeCloseGuard(EventHandlerCallRef, Event&, void*)
{
    // noErr marks the close as handled, so nothing else acts on it; eventNotHandledErr lets it go
    // on.
    return sInstalling ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
}

}  // namespace

void SetWelcomeProgressObserver(WelcomeProgressObserver observer)
{
    // There is one observer at a time: a new one replaces the last, and null ends the reports.
    sObserver = observer;
}

std::string StarterSourceFolder(const std::string& resources, const std::string& name)
{
    std::string path;
    if (MakePathInFolder(resources, name, &path) != noErr)
        return {};
    // Only the plug-ins have a second place, next to the executable's folder. If that is absent
    // too, the resources path is returned although nothing is there.
    if (name == "Plugins" && !FolderExists(path)) {
        std::string executable;
        if (GetExecutableFolder(&executable) == noErr) {
            const std::string built = executable + "/../Plugins";
            if (FolderExists(built))
                return built;
        }
    }
    return path;
}

Boolean InstallationNeeded()
{
    if (VisibleItems(kAppFolderAlertAppleScripts) < 5)
        return true;
    if (VisibleItems(kAppFolderLogs) == 0)
        return true;
    // Both folders of the pair must be short. With none active and two inactive, the user has
    // merely switched scripts off, and this check asks for nothing.
    if (VisibleItems(kAppFolderScriptsActive) < 2 && VisibleItems(kAppFolderScriptsInactive) < 2)
        return true;
    // One active plug-in and one inactive are enough; one active and none inactive are not.
    if (VisibleItems(kAppFolderPlugins) < 2 && VisibleItems(kAppFolderPluginsInactive) == 0)
        return true;
    FSSpec spec{};
    if (GetVtlScriptSpec(2, &spec, nullptr, kAppFolderScriptsActive) != noErr)
        return true;
    if (GetVtlScriptSpec(3, &spec, nullptr, kAppFolderTrawlixScriptsActive) != noErr)
        return true;
    return false;
}

// Returns an error only when a folder is missing or cannot be listed. An item that fails is logged
// and the rest go on, so noErr does not mean that everything was copied.
OSErr SyncFolder(WindowRef window, FSSpec* source, UInt32 destination)
{
    const WeakWindowRef weak(window);
    std::string from;
    if (!source || FSpGetPath(*source, &from) != noErr || !FolderExists(from))
        return dirNFErr;
    std::vector<CatalogInfo> items;
    if (OSStatus err = ListFolder(from, &items))
        return OSErr(err);
    const std::string to = SpecialAppFolderPath(short(destination));
    if (to.empty())
        return dirNFErr;
    const short twin = TwinFolder(destination);
    const std::string twinFolder = twin ? SpecialAppFolderPath(twin) : std::string();
    const long total = long(items.size());
    // Each item has two progress steps, before and after its copy. The third of seven reports 5
    // and then 6 of 14; skipped items report nothing, so the bar jumps over them.
    for (long index = 1; index <= total; ++index) {
        const CatalogInfo& item = items[size_t(index - 1)];
        if (item.isInvisible || item.name.empty() || item.name[0] == '.')
            continue;
        // Plug-ins are bundles: a build tree's Plugins/ also holds the build's own files.
        if (destination == kAppFolderPlugins &&
            (item.name.size() <= 7 || item.name.compare(item.name.size() - 7, 7, ".bundle") != 0))
            continue;
        std::string there;
        // An item already in place is left alone, so what the user changed in it survives another
        // installation.
        if (MakePathInFolder(to, item.name, &there) != noErr || ItemExists(there))
            continue;
        // A starter the user switched off stays off.
        if (!twinFolder.empty() && MakePathInFolder(twinFolder, item.name, &there) == noErr && ItemExists(there))
            continue;
        char text[320];
        std::snprintf(text, sizeof text, "Installing VTLScript: %s", item.name.c_str());
        Report(weak, 2 * index - 1, 2 * total, text, false);
        // Gives the main thread a turn to draw the new text before the copy starts.
        YieldToAnyThread();

        std::string path;
        if (MakePathInFolder(from, item.name, &path) == noErr) {
            OSStatus status;
            if (HasExtensionTAR(item.name)) {
                ArchiveLimits limits;
                // The limit is set anew for each archive, so it does not bound the sum of several.
                limits.maxTotalBytes = kMaxStarterArchiveBytes;
                status = UnpackTarArchive(path, to, limits);
            } else {
                status = CopyTree(path, to, Replace::No);
            }
            if (status != noErr) {
                char line[400];
                std::snprintf(line, sizeof line, "Starter file \"%s\" not installed (%d)", item.name.c_str(),
                              int(status));
                DebugLog(line, 0, 0);
            }
        }
        Report(weak, 2 * index, 2 * total, nullptr, false);
        YieldToAnyThread();
    }
    return noErr;
}

void CopyLogFilesFromBundleEventHandlerProc(void* folderSpec)
{
    auto* param = static_cast<WelcomeTaskParam*>(folderSpec);
    // Held weakly, since the task must not rely on the window living as long as the copying.
    const WeakWindowRef window = param->window;
    std::string first, resources;
    FSpGetPath(param->firstSource, &first);
    // The resources folder is the parent of the first source: "/a/b/Vantrel X Logs" gives "/a/b".
    const size_t slash = first.rfind('/');
    resources = slash == std::string::npos ? std::string() : first.substr(0, slash);
    for (const StarterRow& row : kStarterRows) {
        FSSpec source{};
        const std::string folder = StarterSourceFolder(resources, row.source);
        // A starter folder that is missing or fails does not keep the later rows from being
        // copied.
        if (!folder.empty() && FSPathMakeSpec(folder, &source) == noErr)
            SyncFolder(window.get(), &source, UInt32(row.destination));
    }
    // Cleared before the button appears and before the close command of a headless run is sent;
    // otherwise WelcomeCloseGuard would still refuse to close.
    sInstalling = false;
    Report(window, 100, 100, "Customization successful", true);
    // Nobody can press the button of a headless run.
    if (IsHeadless())
        if (WindowRef w = window.get())
            SendCommandProcessEventToTarget(GetWindowEventTarget(w), 'clos');
    // Last, because param belongs to the finished task from here on.
    EndThreadTask(param);
}

void DisplayWelcomeWindow()
{
    if (!InstallationNeeded())
        return;
    const std::string resources = ResourcesFolderPath();
    auto* param = NewThreadTaskParam<WelcomeTaskParam>();
    if (resources.empty() || !param) {
        FreeThreadTaskParam(param);
        return;
    }
    std::string logs;
    if (MakePathInFolder(resources, "Vantrel X Logs", &logs) != noErr) {
        FreeThreadTaskParam(param);
        return;
    }
    // The task takes only the parent folder from this path; the log folder itself is found again
    // through the table.
    FSPathMakeSpec(logs, &param->firstSource);

    WindowRef window = nullptr;
    if (CreateWindowFromNib(g.mainNib ? g.mainNib : "Larkspire", "WelcomeWindow", &window) != noErr) {
        FreeThreadTaskParam(param);
        return;
    }
    param->window = WeakWindowRef(window);
    InstallEventHandler(GetWindowEventTarget(window), StandardRunAppModalLoopForWindowEventHandlerProc,
                        {{kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowClose}}, window);
    InstallEventHandler(GetWindowEventTarget(window), WelcomeCloseGuard, {{kEventClassWindow, kEventWindowClose}},
                        nullptr);
    // There is nothing to confirm yet; the task's final report shows the button.
    HideControlBySigAndID(window, 'Butn', 0, true);
    // Page 1 of the introduction, in the rectangle of the bottom-left
    // origin (-50, 70), 610 by 610.
    const std::string pdf = resources + "/intro-Text_Vtl.pdf";
    // The path is captured by value, so the drawer does not depend on this function's local
    // string.
    SetWindowContentDrawer(window, [pdf](DrawContext& context) {
        // The rectangle is turned to a top-left origin: in a window 700 high its top is 700 - 70 -
        // 610 = 20. The left 50 units fall outside the window.
        const double height = context.Height();
        DrawPdfPage(context, pdf, 0, RectF{-50.0, height - 70.0 - 610.0, 610.0, 610.0});
    });
    CenterWindow(window);

    EventLoopTimerRef timer = nullptr;
    // The modal loop waits for events, so this timer hands the copying thread a turn up to 60
    // times a second.
    InstallEventLoopTimer(0.0, 1.0 / 60.0, YieldToAnyThreadTask, nullptr, &timer);
    // Set before the thread starts: set afterwards, it could overwrite the task's own reset and
    // the window would never close.
    sInstalling = true;
    if (RunTaskOnThread(CopyLogFilesFromBundleEventHandlerProc, param) != noErr) {
        // No task will clear the flag or show the button, so the flag, the timer and the window
        // are undone here.
        sInstalling = false;
        RemoveEventLoopTimer(timer);
        DisposeWindow(window);
        return;
    }
    // Start-up waits here until the window closes, so the code after this call finds the copying
    // done.
    RunAppModalLoopForWindow(window);
    RemoveEventLoopTimer(timer);
}
