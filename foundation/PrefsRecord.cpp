// The preferences record in the preferences file.
#include "foundation/PrefsRecord.h"

#include "foundation/Globals.h"
#include "foundation/PrefsFile.h"

OSStatus LoadAndUpgradePrefs(short refNum)
{
    // Zeroed so that a short or unreadable resource leaves zeros in the remaining bytes.
    unsigned char bytes[kPrefsRecordSize] = {};
    const OSStatus err = GetResourceStuff(refNum, bytes, sizeof bytes, kPrefsResourceType, kPrefsResourceID);
    g.prefs = PrefsFromBytes(bytes, sizeof bytes);
    UpgradePrefs(g.prefs);
    return err;
}

OSStatus WritePrefsRecord(short refNum)
{
    const auto bytes = PrefsToBytes(g.prefs);
    return SaveResource(refNum, bytes.data(), long(bytes.size()), kPrefsResourceType, kPrefsResourceID);
}

void SavePrefs()
{
    short refNum = OpenLarkspirePrefsFile();
    WritePrefsRecord(refNum);
    ClosePrefsFile(&refNum);
}
