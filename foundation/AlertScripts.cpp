// Alert scripts run as plain executables with an argument list.
#include "foundation/AlertScripts.h"

#include "foundation/DataFolders.h"
#include "foundation/Strings.h"
#include "toolbox/Files.h"
#include "toolbox/ScriptRunner.h"

#include <cstring>

namespace {

// Read afresh at the start of a run, so a change reaches the next script but not one already
// running.
int sTimeoutMs = kAlertScriptTimeoutMs;

// The detail is cut to 200 bytes because it can be a script's whole error output.
void LogFailure(const std::string& name, OSStatus status, const std::string& detail)
{
    std::string line = "Alert script \"" + name + "\" failed (" + std::to_string(status) + ")";
    if (!detail.empty())
        line += ": " + detail.substr(0, 200);
    DebugLog(line.c_str(), 0, 0);
}

}  // namespace

void SetAlertScriptTimeout(int milliseconds)
{
    // A negative value restores the default just as 0 does.
    sTimeoutMs = milliseconds > 0 ? milliseconds : kAlertScriptTimeoutMs;
}

OSErr CreateMessageEvent(AppleEvent* event, const char* message)
{
    if (!event)
        return paramErr;
    event->eventClass = 'ascr';
    event->eventID = 'psbr';
    event->subroutineName = "vtlentry";
    // Exactly one parameter, even for a NULL message: ExecuteCompiledAppleScriptEvent refuses an
    // event with any other count.
    event->directObject.assign(1, message ? std::string(message) : std::string());
    return noErr;
}

OSStatus ExecuteCompiledAppleScriptEvent(const AEDesc* script, const AppleEvent* event, AEDesc* resultText)
{
    // Cleared before the checks, so a caller that gets paramErr finds an empty descriptor and no
    // text of an earlier run.
    if (resultText)
        *resultText = AEDesc{};
    if (!script || !event || script->descriptorType != 'scpt' || event->directObject.size() != 1)
        return paramErr;
    toolbox::RunLimits limits;
    limits.timeoutMs = sTimeoutMs;
    toolbox::RunResult run;
    const OSStatus status =
        toolbox::RunExecutable(script->data, {event->subroutineName, event->directObject[0]}, limits, &run);
    if (resultText) {
        resultText->descriptorType = 'TEXT';
        resultText->data = status == noErr ? run.output : run.errorOutput;
    }
    return status;
}

OSErr RunAppleScript(ConstStr255Param scriptName, const char* message)
{
    // The first byte is the length and no NUL ends the text: 5 followed by "chime" gives those
    // five characters.
    const std::string name = scriptName ? std::string(reinterpret_cast<const char*>(scriptName + 1), scriptName[0])
                                        : std::string();
    // Only a file of the folder itself: the name comes from the user's alert entries and scripts.
    if (!toolbox::IsSafeFileName(name)) {
        LogFailure(name, bdNamErr, "not a plain file name");
        return bdNamErr;
    }
    char folder[kAppFolderPathSize];
    OSErr err = GetSpecialAppFolderPath(folder, 0, kAppFolderAlertAppleScripts);
    if (err != noErr)
        return err;
    AEDesc script{'scpt', std::string(folder) + name};
    toolbox::CatalogInfo info;
    // Looked up before the run so that a missing file is logged as such; a link in the folder is
    // followed to its target.
    OSStatus status = toolbox::GetCatalogInfo(script.data, toolbox::Links::Follow, &info);
    if (status != noErr) {
        LogFailure(name, status, "no such script");
        return static_cast<OSErr>(status);
    }
    AppleEvent event;
    CreateMessageEvent(&event, message);
    AEDesc result;
    status = ExecuteCompiledAppleScriptEvent(&script, &event, &result);
    // On failure result holds what the script wrote to its standard error, which becomes the
    // detail of the log line.
    if (status != noErr)
        LogFailure(name, status, result.data);
    return static_cast<OSErr>(status);
}
