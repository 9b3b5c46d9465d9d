// The list of windows to reopen: written at quit, read at start-up.
#include "app/Application.h"

#include "foundation/Globals.h"
#include "foundation/PrefsFile.h"
#include "foundation/PrefsRecord.h"
#include "foundation/ControlUtils.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Files.h"
#include "toolbox/ResourceFile.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioDocument.h"
#include "windows/PortfolioRecords.h"
#include "windows/TickerBand.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {


void AddSavedWindow(OSType windowType, SInt16 aliasResID, const Rect& bounds)
{
    if (g.prefs.savedWindowCount >= kMaxSavedWindows)
        return;  // the record holds 32; the windows beyond are not remembered
    g.prefs.savedWindows[g.prefs.savedWindowCount++] = SavedWindowRec{windowType, aliasResID, bounds};
}

}  // namespace

void AutoSaveWindowPreferences()
{
    short refNum = OpenLarkspirePrefsFile();
    for (SavedWindowRec& entry : g.prefs.savedWindows)
        entry = SavedWindowRec{};
    g.prefs.savedWindowCount = 0;

    // The band comes back with its size: its port rectangle starts at 0,0.
    WindowRef band = nullptr;
    GetWindowOfType(kTickerBandWindowType, &band, nullptr);
    if (band) {
        const Rect frame = toolbox::GetWindowBounds(band);
        AddSavedWindow(kTickerBandWindowType, 0, Rect{0, 0, SInt16(frame.height()), SInt16(frame.width())});
    }

    // Portfolio windows by their documents, newest registered first;
    // untitled ones are not remembered.
    SInt16 aliasID = 0;
    WindowStorageRec* iterator = nullptr;
    WindowRef window = nullptr;
    for (GetWindowOfType(kTickerWindowType, &window, &iterator); window;
         GetWindowOfType(kTickerWindowType, &window, &iterator)) {
        if (g.prefs.savedWindowCount >= kMaxSavedWindows)
            break;
        const AliasHandle alias = GetAliasToTickerWindow(window);
        if (!alias || !alias->path[0])
            continue;
        const std::vector<unsigned char> data = toolbox::NewAliasData(alias->path);
        SaveResource(refNum, data.data(), long(data.size()), ::kAliasResourceType, ++aliasID);
        AddSavedWindow(kTickerWindowType, aliasID, Rect{});
    }

    WritePrefsRecord(refNum);
    ClosePrefsFile(&refNum);
}

void AutoRestoreWindowPreferences()
{
    for (int i = 0; i < g.prefs.savedWindowCount && i < kMaxSavedWindows; ++i) {
        const SavedWindowRec entry = g.prefs.savedWindows[i];
        if (entry.windowType == kTickerBandWindowType) {
            // Made at its usual place, then given its saved size.
            CreateNewScrollingTickerWindow();
            WindowRef band = nullptr;
            GetWindowOfType(kTickerBandWindowType, &band, nullptr);
            if (band) {
                // No wider than the screen, whatever the preferences hold.
                Rect size = entry.bounds;
                const int width = std::clamp(size.width(), 0, toolbox::GetMainScreenAvailableBounds().width());
                size.right = SInt16(size.left + width);
                SendWindowBoundsChangedEvent(band, &size);
            }
            continue;
        }
        if (entry.windowType != kTickerWindowType)
            continue;
        char stored[toolbox::kMaxPathLength] = {};
        short refNum = OpenLarkspirePrefsFile();
        // One byte short of the buffer: the zeros after the path end it.
        const OSErr err = GetResourceStuff(refNum, stored, sizeof stored - 1, ::kAliasResourceType, entry.aliasResID);
        ClosePrefsFile(&refNum);
        if (err != noErr)
            continue;
        const std::string text(stored);
        std::string path;
        if (toolbox::ResolveAliasData(std::vector<unsigned char>(text.begin(), text.end()), path) != noErr)
            continue;  // gone: the entry stays until the next quit rewrites the list
        FSRef file;
        if (toolbox::FSPathMakeRef(path, &file) == noErr)
            OpenTickerWindowDocument(&file);
    }
}
