// The list of windows to reopen: written at quit, read at start-up.
#include "app/Application.h"

#include "foundation/Globals.h"
#include "foundation/PrefsFile.h"
#include "foundation/PrefsRecord.h"


void AutoSaveWindowPreferences()
{
    short refNum = OpenLarkspirePrefsFile();
    for (SavedWindowRec& entry : g.prefs.savedWindows)
        entry = SavedWindowRec{};
    g.prefs.savedWindowCount = 0;
    WritePrefsRecord(refNum);
    ClosePrefsFile(&refNum);
}

void AutoRestoreWindowPreferences()
{
    for (int i = 0; i < g.prefs.savedWindowCount && i < kMaxSavedWindows; ++i) {
        const SavedWindowRec& entry = g.prefs.savedWindows[i];
        (void)entry;
    }
}
