// The preferences record `g.prefs` in the preferences file: read with its
// defaults and upgrades at start-up, written back whole by every writer.
#pragma once

#include "foundation/MacTypes.h"

// Reads 'pref' 6969 from the open preferences file into g.prefs (zeros
// when missing or when the file could not be opened) and applies the
// defaults and upgrades, launch counting included.
OSStatus LoadAndUpgradePrefs(short refNum);
// Writes g.prefs whole as 'pref' 6969 into the open preferences file.
OSStatus WritePrefsRecord(short refNum);
// Opens the preferences file, writes g.prefs whole and closes it.
void SavePrefs();
