// The user's alert scripts: executables kept in the data folder "Alert
// AppleScripts". Running one calls its entry "vtlentry" with a text
// message: the program gets "vtlentry" and the message as its two
// arguments (never through a shell) and has 10 seconds to finish; what it
// prints is its result.
#pragma once

#include "foundation/MacTypes.h"

#include <string>
#include <vector>

using DescType = FourCC;

// A descriptor: a type and its bytes. A script descriptor ('scpt') holds
// the absolute path of the executable; a text descriptor ('TEXT') the text.
struct AEDesc {
    DescType descriptorType = 'null';
    std::string data;
};

// The message event: the subroutine call of `subroutineName` with one
// positional text parameter.
struct AppleEvent {
    OSType eventClass = 0;   // 'ascr'
    OSType eventID = 0;      // 'psbr'
    std::string subroutineName;
    std::vector<std::string> directObject;
};

enum { kAlertScriptTimeoutMs = 10000 };
// Tests shorten the time-out; 0 restores kAlertScriptTimeoutMs.
void SetAlertScriptTimeout(int milliseconds);

// Runs the script called scriptName (length-prefixed) of "Alert
// AppleScripts" with the message (NULL: empty). bdNamErr for a name that
// is not one plain file name; fnfErr when there is no such file; else the
// status of ExecuteCompiledAppleScriptEvent.
OSErr RunAppleScript(ConstStr255Param scriptName, const char* message);

// Fills event with the call of "vtlentry" with the message (NULL: empty).
OSErr CreateMessageEvent(AppleEvent* event, const char* message);

// Runs the event in the script: the executable gets the subroutine name
// and the parameter as its arguments. errAETimeout when it is killed at
// the time-out, errOSAScriptError when it exits non-zero, paramErr for a
// descriptor that is not a script. When resultText is not NULL it receives
// the standard output as text on success, the standard error on failure.
OSStatus ExecuteCompiledAppleScriptEvent(const AEDesc* script, const AppleEvent* event, AEDesc* resultText);
