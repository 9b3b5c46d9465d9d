// The blocking HTTP getter and file downloader.
//
// Both block their caller until the transfer ended, failed or timed out,
// while events keep being dispatched: timers, downloads and other windows'
// events run re-entrantly during the wait, so a caller must find its
// window (toolbox::WeakWindowRef) or record again when the call returns.
// They may be called on the main loop or on a cooperative thread.
//
// Time limits: the first bytes must arrive within timeoutSecs, and then no
// pause may last 5 s. The progress window "SimpleDownloadWindow" exists
// from the start, invisible, and shows after 2 s. The getter's own loop
// waits at most 0.1 s per pass.
//
// Every failure is a non-zero status; data or file keep what had arrived
// (a file download replaces the destination only when it succeeded).
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Http.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

enum : OSStatus {
    kSimpleDownloadTimeoutErr = -30393,                      // no first bytes in time, or a 5 s pause
    kSimpleDownloadBadURLErr = toolbox::kHttpBadURLErr,      // the URL cannot be formed
    kSimpleDownloadOpenErr = toolbox::kHttpStreamOpenErr,    // the stream does not open
    kSimpleDownloadStatusErr = toolbox::kHttpStatusErr,      // an answer outside 2xx
    kSimpleDownloadTooLargeErr = toolbox::kHttpTooLargeErr,  // more than kSimpleDownloadMaxBytes
    kSimpleDownloadCancelledErr = userCanceledErr,           // the progress window was closed
    kSimpleDownloadQuitErr = eventLoopQuitErr,               // the application quit during the wait
};
// Other failures: the stream's error (a positive errno for connection
// failures), dskFulErr or ioErr when the file cannot be written, dirNFErr
// when the destination's folder does not exist.

constexpr size_t kSimpleDownloadMaxBytes = size_t(32) << 20;

// Fetches url into data (emptied first). In text mode data holds the bytes
// followed by one NUL (size bytes + 1; still 0 when nothing arrived).
// With showProgress the wait runs in the progress window.
OSStatus MyHTTPSimpleGet(const char* url, std::vector<char>& data, UInt32 timeoutSecs, Boolean textMode,
                         Boolean showProgress);

// Fetches url into the file at destinationPath (a POSIX path; the file need
// not exist). The bytes go to a hidden temporary file beside it, which
// replaces the destination only when the transfer succeeded with some
// bytes; otherwise the old file stays untouched. Waits in the progress
// window.
OSStatus MyURLSimpleDownload(const char* url, const char* destinationPath, UInt32 timeoutSecs);
// The same without a window of its own, for a caller that shows its own
// progress: the wait ends with kSimpleDownloadCancelledErr as soon as stop
// answers true.
OSStatus MyURLSimpleDownloadUntil(const char* url, const char* destinationPath, UInt32 timeoutSecs,
                                  const std::function<bool()>& stop);

// The HTTP status of the last transfer's answer; 0 when none came.
int LastSimpleDownloadHttpStatus();

// What a window says of a download that failed: why, and the server
// asked ("HTTP 404 from http://127.0.0.1:8080", "no answer in time from
// https://host"). err is the getter's or the stream's status, httpStatus
// the answer's status (0 when none came).
std::string DownloadFailureText(OSStatus err, int httpStatus, const std::string& url);
// The same for the getter's last transfer.
inline std::string LastDownloadFailureText(OSStatus err, const std::string& url)
{
    return DownloadFailureText(err, LastSimpleDownloadHttpStatus(), url);
}

// What a window says where its content would be when the server it needs
// is an empty setting: "No <what> server: set <key> in the settings file".
std::string MissingServerText(const std::string& what, const std::string& key);

// Scales every time limit above (timeoutSecs, 5 s, 2 s, 0.1 s); tests run
// them in a fraction of real time. 1.0 is real time.
void SetSimpleDownloadTimeScale(double scale);

// How many times a progress window became visible (its 2 s timer fired).
// The headless platform has no window alpha to read it from.
UInt32 SimpleDownloadWindowShowCount();

// Fault injection for tests: file writes beyond this many bytes of a
// download fail as on a full disk; negative: never.
void SetSimpleDownloadWriteFault(long long failAfterBytes);
