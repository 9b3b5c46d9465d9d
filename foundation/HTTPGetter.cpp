// The blocking HTTP getter and file downloader on a toolbox read stream.
#include "foundation/HTTPGetter.h"

#include "foundation/Globals.h"
#include "toolbox/Events.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Threads.h"
#include "toolbox/Windows.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <new>
#include <string>

namespace {

// The longest pause allowed once data has begun to arrive; until then the caller's own time-out
// runs.
constexpr double kChunkGapSecs = 5.0;
constexpr double kShowWindowSecs = 2.0;
// Length of one pass in the wait without a window.
constexpr double kWaitPassSecs = 0.1;
constexpr FourCC kCloseCommand = 'clos';
constexpr int kMaxTempNames = 100;

// Factor applied by Scaled to the time-outs, the window delay and the wait pass, so they shrink or
// grow together.
double sTimeScale = 1.0;
// Number of bytes after which the downloader's writes fail on purpose; negative turns this off.
long long sWriteFaultAfter = -1;
UInt32 sWindowShowCount = 0;

double Scaled(double seconds)
{
    return seconds * sTimeScale;
}

}  // namespace

// One per call, shared by the call, its stream callbacks and its timers.
struct MyURLSimpleDownloadRec {
    char path[2048];                  // downloader: the destination
    FILE* file;                       // downloader: the temporary file, opened at the first data
    std::vector<char>* data;          // getter: the destination block
    Boolean textMode;                 // getter: keep the data followed by a NUL
    WindowRef progressWindow;         // while there is one
    OSStatus error;                   // 0, the stream's error, or the time-out
    Boolean done;                     // the wait is over
    Boolean windowShown;              // the call waits in the progress window
    // Started with the caller's time-out and set again by TakeBytes after each piece of data.
    EventLoopTimerRef timeoutTimer;
    char tempPath[2048];              // downloader: the temporary file's path
    size_t received;                  // bytes taken so far
    Boolean ended;                    // the transfer is over (end, error, time-out)
    Boolean cancelled;                // the progress window closed before the end
    // Points to a local of RunTransfer and is null again before that returns.
    toolbox::HttpReadStream* stream;
    // The one step that differs between getter and downloader: store the bytes. A result other
    // than 0 ends the transfer with that error.
    OSStatus (*takeBytes)(MyURLSimpleDownloadRec* rec, const char* bytes, size_t count);
    const std::function<bool()>* stop; // without a window: the caller's own Stop
};

namespace {

// The transfer is over: no more callbacks, and the wait ends.
void EndTransfer(MyURLSimpleDownloadRec* rec)
{
    if (rec->ended)
        return;
    // Set before the stream is cancelled and the window is asked to close: the window's handler
    // takes a close with `ended` still false as the user's cancel.
    rec->ended = true;
    if (rec->stream)
        rec->stream->Cancel();
    rec->done = true;
    if (rec->windowShown && toolbox::IsValidWindowRef(rec->progressWindow))
        toolbox::SendWindowCloseRequest(rec->progressWindow);
}

void Fail(MyURLSimpleDownloadRec* rec, OSStatus error)
{
    if (rec->ended)
        return;
    // The first error is kept; later ones do not replace it.
    if (rec->error == noErr)
        rec->error = error;
    EndTransfer(rec);
}

OSStatus HTTPSimpleGetReadStreamClientCallBack(MyURLSimpleDownloadRec* rec, const char* bytes, size_t count)
{
    std::vector<char>& data = *rec->data;
    try {
        if (rec->textMode) {
            // The previous NUL gives way to the new bytes.
            const size_t size = data.empty() ? 0 : data.size() - 1;
            data.resize(size + count + 1);
            std::memcpy(data.data() + size, bytes, count);
            data[size + count] = '\0';
        } else {
            data.insert(data.end(), bytes, bytes + count);
        }
    } catch (const std::bad_alloc&) {
        // Turned into an error code, so that the exception does not travel out through the stream
        // that called back.
        return memFullErr;
    }
    return noErr;
}

OSStatus OpenTemporaryFile(MyURLSimpleDownloadRec* rec)
{
    namespace fs = std::filesystem;
    const fs::path destination(rec->path);
    const std::string folder = destination.parent_path().string();
    const std::string name = destination.filename().string();
    // Hidden, beside the destination: the rename stays on one file system.
    for (int n = 0; n < kMaxTempNames; ++n) {
        // For "a.txt" in folder "d" the first try is "d/.a.txt.0.part".
        const int length = std::snprintf(rec->tempPath, sizeof rec->tempPath, "%s%s.%s.%d.part", folder.c_str(),
                                         folder.empty() ? "" : "/", name.c_str(), n);
        // A name cut short by the buffer is refused, since it could denote some other file.
        if (length < 0 || size_t(length) >= sizeof rec->tempPath)
            return bdNamErr;
        errno = 0;
        // The "x" mode fails when the file exists, so a file left by or in use for another
        // download is never overwritten; the loop then tries the next number. Any other error
        // would come back for each number and ends the search.
        if ((rec->file = std::fopen(rec->tempPath, "wbx")))
            return noErr;
        if (errno != EEXIST)
            break;
    }
    rec->tempPath[0] = '\0';
    return errno == EACCES ? permErr : ioErr;
}

OSStatus SimpleDownloadReadStreamClientCallBack(MyURLSimpleDownloadRec* rec, const char* bytes, size_t count)
{
    // Opened only when data arrives, so a transfer that fails earlier leaves no temporary file to
    // remove.
    if (!rec->file)
        if (OSStatus err = OpenTemporaryFile(rec); err != noErr)
            return err;
    size_t allowed = count;
    bool faulted = false;
    // With the fault set at 100, 80 bytes received and 50 arriving, room is 20: 20 bytes are
    // written and the write is then reported as a full disk.
    if (sWriteFaultAfter >= 0 && (long long)(rec->received + count) > sWriteFaultAfter) {
        const long long room = sWriteFaultAfter - (long long)rec->received;
        allowed = room > 0 ? size_t(room) : 0;
        faulted = true;
    }
    errno = 0;
    const size_t written = std::fwrite(bytes, 1, allowed, rec->file);
    // Set after fwrite, which may change errno itself.
    if (faulted)
        errno = ENOSPC;
    // Compared with the full count, not with `allowed`, so a write cut short by the fault also
    // counts as failed.
    if (written < count)
        return errno == ENOSPC ? dskFulErr : ioErr;
    return noErr;
}

void TakeBytes(MyURLSimpleDownloadRec* rec, const char* bytes, size_t count)
{
    // Data still delivered after the end is dropped.
    if (rec->ended || count == 0)
        return;
    // Checked before storing, so a piece that would cross the limit is not kept even in part.
    if (rec->received + count > kSimpleDownloadMaxBytes) {
        Fail(rec, kSimpleDownloadTooLargeErr);
        return;
    }
    if (OSStatus err = rec->takeBytes(rec, bytes, count); err != noErr) {
        Fail(rec, err);
        return;
    }
    // Raised only after the bytes were stored; the downloader's fault test relies on the count
    // still excluding the current piece.
    rec->received += count;
    // With a time-out of 30 seconds and first data after 12, the timer is now due at 17 seconds
    // and moves on with each further piece.
    if (rec->timeoutTimer)
        toolbox::SetEventLoopTimerNextFireTime(rec->timeoutTimer, Scaled(kChunkGapSecs));
}

void SimpleDownloadNetworkTimeoutTimerProc(EventLoopTimerRef, void* userData)
{
    Fail(static_cast<MyURLSimpleDownloadRec*>(userData), kSimpleDownloadTimeoutErr);
}

void ShowWindowTimerProc(EventLoopTimerRef, void* userData)
{
    const toolbox::WeakWindowRef* window = static_cast<toolbox::WeakWindowRef*>(userData);
    // The window can be gone by the time the timer fires; the weak reference then gives null and
    // nothing is shown.
    if (WindowRef w = window->get()) {
        // On a thread the window is already shown but fully transparent, so raising the alpha is
        // what makes it visible there.
        toolbox::SetWindowAlpha(w, 1.0f);
        toolbox::ShowWindow(w);
        ++sWindowShowCount;
    }
}

OSStatus SimpleDownloadWindowEventHandlerProc(toolbox::EventHandlerCallRef, toolbox::Event& event, void* userData)
{
    auto* rec = static_cast<MyURLSimpleDownloadRec*>(userData);
    if (event.eventClass() == toolbox::kEventClassCommand) {
        const auto command = toolbox::GetCommandFromEvent(event);
        if (!command || command->commandID != kCloseCommand)
            return eventNotHandledErr;
        // Only asks for the close. The window's close event then comes to this same handler and
        // takes the path below.
        toolbox::SendWindowCloseRequest(rec->progressWindow);
        return noErr;  // the command goes no further: the application would close another window
    }
    // A close before the transfer ended is the user's cancel (or the quit
    // sequence closing every window).
    if (!rec->ended) {
        rec->cancelled = true;
        // Set here and not through EndTransfer, which would send another close request to a window
        // that is already closing.
        rec->ended = true;
        if (rec->stream)
            rec->stream->Cancel();
    }
    // Both kinds of wait are released: `done` ends that of a thread, the next call the modal loop.
    rec->done = true;
    toolbox::QuitAppModalLoopForWindow(rec->progressWindow);
    return eventNotHandledErr;  // the standard handler closes and disposes of the window
}

bool Quitting()
{
    return g.quitFlag != 0 || (g.flags & kQuittingFlag) != 0;
}

OSStatus RunSimpleDownloadEventLoop(MyURLSimpleDownloadRec* rec)
{
    // The pointer is null without a Stop, and the function it points to may itself be empty; both
    // mean "go on".
    const auto stopped = [rec] { return rec->stop && *rec->stop && (*rec->stop)(); };
    const auto over = [rec, stopped] { return g.quitFlag != 0 || rec->error != noErr || rec->done || stopped(); };
    while (!over())
        toolbox::RunEventsUntil(over, Scaled(kWaitPassSecs));
    // Stop is asked again here, so once it has answered true it must keep doing so; otherwise this
    // end is reported as a quit.
    if (!rec->done && rec->error == noErr && stopped()) {
        rec->cancelled = true;
        EndTransfer(rec);
    } else if (!rec->done && rec->error == noErr) {
        // With no error, no end and no Stop, g.quitFlag is what ended the loop.
        rec->error = kSimpleDownloadQuitErr;
        EndTransfer(rec);
    }
    return rec->error;
}

// Waits in the progress window: a modal loop on the main stack; on a
// thread the main context dispatches while the thread waits for the
// window to go.
OSStatus RunProgressWindow(MyURLSimpleDownloadRec* rec, UInt32 timeoutSecs)
{
    WindowRef window = nullptr;
    OSStatus err = toolbox::CreateWindowFromNib(MainNib(), "SimpleDownloadWindow", &window);
    if (err != noErr)
        return err;
    rec->progressWindow = window;
    // Tells later whether the window still exists; the raw pointer can't, since a close disposes
    // of the window.
    toolbox::WeakWindowRef weak(window);
    err = toolbox::InstallEventHandler(toolbox::GetWindowEventTarget(window), SimpleDownloadWindowEventHandlerProc,
                                       {{toolbox::kEventClassCommand, toolbox::kEventCommandProcess},
                                        {toolbox::kEventClassWindow, toolbox::kEventWindowClose}},
                                       rec);
    if (err != noErr) {
        toolbox::DisposeWindow(window);
        rec->progressWindow = nullptr;
        return err;
    }
    EventLoopTimerRef showTimer = nullptr;
    toolbox::InstallEventLoopTimer(Scaled(timeoutSecs), 0, SimpleDownloadNetworkTimeoutTimerProc, rec,
                                   &rec->timeoutTimer);
    toolbox::InstallEventLoopTimer(Scaled(kShowWindowSecs), 0, ShowWindowTimerProc,
                                   &weak, &showTimer);
    // Transparent at first, so a transfer that ends within kShowWindowSecs never flashes a window.
    toolbox::SetWindowAlpha(window, 0.0f);
    if (toolbox::InCooperativeThread()) {
        toolbox::ShowWindow(window);
        toolbox::RunEventsUntil([rec, &weak] { return rec->done || !weak || g.quitFlag != 0; },
                                toolbox::kEventDurationForever);
    } else if (!rec->done) {
        toolbox::RunAppModalLoopForWindow(window);
    }
    // The timer holds the address of `weak`, a local, so it must be gone before this function
    // returns.
    toolbox::RemoveEventLoopTimer(showTimer);
    if (WindowRef still = weak.get())
        toolbox::DisposeWindow(still);  // quit while a thread waited in it
    rec->progressWindow = nullptr;
    // The wait ended with the transfer still running, as when g.quitFlag releases a thread.
    // RunTransfer turns the mark into the quit or the cancel code.
    if (!rec->ended) {
        rec->cancelled = true;
        EndTransfer(rec);
    }
    return noErr;
}

// Status reported by the stream for the latest transfer; 0 when it reported none.
int sLastHttpStatus = 0;

// Starting, waiting and cleaning up, common to both calls.
OSStatus RunTransfer(MyURLSimpleDownloadRec* rec, const char* url, UInt32 timeoutSecs, bool withWindow)
{
    // Cleared before the URL is checked, so even a call refused at once does not show the status
    // of an earlier one.
    sLastHttpStatus = 0;
    if (!url)
        return kSimpleDownloadBadURLErr;
    toolbox::HttpReadStream stream;
    // Set before Open, so that a callback can already cancel the stream through the record.
    rec->stream = &stream;
    OSStatus err = stream.Open(url, {[rec](const char* bytes, size_t count) { TakeBytes(rec, bytes, count); },
                                     [rec](int status) {
                                         sLastHttpStatus = status;
                                         EndTransfer(rec);
                                     },
                                     [rec](OSStatus error, int status) {
                                         sLastHttpStatus = status;
                                         Fail(rec, error);
                                     }});
    if (err != noErr) {
        rec->stream = nullptr;
        return err;
    }
    OSStatus waited = noErr;
    if (withWindow) {
        waited = RunProgressWindow(rec, timeoutSecs);
    } else {
        toolbox::InstallEventLoopTimer(Scaled(timeoutSecs), 0, SimpleDownloadNetworkTimeoutTimerProc, rec,
                                       &rec->timeoutTimer);
        waited = RunSimpleDownloadEventLoop(rec);
    }
    // The timer holds `rec`, which lives on the caller's stack; left installed it could fire after
    // the call has returned. For the same reason the stream is cancelled before returning.
    if (rec->timeoutTimer)
        toolbox::RemoveEventLoopTimer(rec->timeoutTimer);
    rec->timeoutTimer = nullptr;
    stream.Cancel();
    rec->stream = nullptr;
    // A recorded error comes before a cancel, and a cancel before the result of the wait, which
    // matters only when the progress window could not be set up.
    if (rec->error != noErr)
        return rec->error;
    // The quit sequence closes the progress window just as the user does, so only the global quit
    // marks tell the two apart.
    if (rec->cancelled)
        return Quitting() ? kSimpleDownloadQuitErr : kSimpleDownloadCancelledErr;
    return waited;
}

}  // namespace

OSStatus MyHTTPSimpleGet(const char* url, std::vector<char>& data, UInt32 timeoutSecs, Boolean textMode,
                         Boolean showProgress)
{
    MyURLSimpleDownloadRec rec{};
    // Emptied at the start only: after a failure the block holds whatever arrived before it.
    data.clear();
    rec.data = &data;
    rec.textMode = textMode;
    rec.windowShown = showProgress;
    rec.takeBytes = HTTPSimpleGetReadStreamClientCallBack;
    return RunTransfer(&rec, url, timeoutSecs, showProgress != 0);
}

namespace {

OSStatus DownloadToFile(const char* url, const char* destinationPath, UInt32 timeoutSecs,
                        const std::function<bool()>* stop)
{
    namespace fs = std::filesystem;
    if (!destinationPath || !*destinationPath)
        return paramErr;
    MyURLSimpleDownloadRec rec{};
    const size_t length = std::strlen(destinationPath);
    // The path needs room for its NUL, so 2047 bytes is the longest accepted. This and the checks
    // below come before any network traffic.
    if (length >= sizeof rec.path)
        return bdNamErr;
    std::memcpy(rec.path, destinationPath, length + 1);
    const fs::path destination(rec.path);
    std::error_code ec;
    if (!destination.has_filename() || fs::is_directory(destination, ec))
        return bdNamErr;
    const fs::path folder = destination.parent_path();
    // A bare file name has an empty parent path, which stands for the current folder and needs no
    // check.
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return dirNFErr;
    // A null `stop` selects the progress window; with one given, the transfer waits without a
    // window and asks it.
    rec.windowShown = stop == nullptr;
    rec.stop = stop;
    rec.takeBytes = SimpleDownloadReadStreamClientCallBack;

    OSStatus result = RunTransfer(&rec, url, timeoutSecs, stop == nullptr);
    if (rec.file) {
        // Written data may still sit in the buffer, so a full disk can show up only at the flush
        // or the close. The file is closed even when the flush failed, and an error of the
        // transfer itself is kept.
        const bool flushed = std::fflush(rec.file) == 0 && !std::ferror(rec.file);
        const bool closed = std::fclose(rec.file) == 0;
        rec.file = nullptr;
        if (result == noErr && !(flushed && closed))
            result = errno == ENOSPC ? dskFulErr : ioErr;
        if (result == noErr) {
            // The destination is touched only here, with the file complete, so a failed download
            // leaves an existing file of that name as it was.
            fs::rename(rec.tempPath, rec.path, ec);
            if (ec)
                result = ioErr;
        }
        if (result != noErr)
            fs::remove(rec.tempPath, ec);
    }
    return result;
}

}  // namespace

OSStatus MyURLSimpleDownload(const char* url, const char* destinationPath, UInt32 timeoutSecs)
{
    return DownloadToFile(url, destinationPath, timeoutSecs, nullptr);
}

OSStatus MyURLSimpleDownloadUntil(const char* url, const char* destinationPath, UInt32 timeoutSecs,
                                  const std::function<bool()>& stop)
{
    // The address is enough because the call blocks until the transfer is over. It is never null,
    // so even an empty function means no window.
    return DownloadToFile(url, destinationPath, timeoutSecs, &stop);
}

void SetSimpleDownloadTimeScale(double scale)
{
    // A scale of 0.01 makes the 5 second gap 0.05 seconds; zero or a negative value restores
    // normal time.
    sTimeScale = scale > 0 ? scale : 1.0;
}

UInt32 SimpleDownloadWindowShowCount()
{
    return sWindowShowCount;
}

void SetSimpleDownloadWriteFault(long long failAfterBytes)
{
    sWriteFaultAfter = failAfterBytes;
}

int LastSimpleDownloadHttpStatus()
{
    // Has to be read before the next transfer starts, which sets it back to 0.
    return sLastHttpStatus;
}

std::string DownloadFailureText(OSStatus err, int httpStatus, const std::string& url)
{
    // The server only: the query may be long and says nothing new.
    std::string server = url;
    const size_t scheme = server.find("://");
    // The search starts after "://", so the slashes of the scheme do not end the server's name.
    // Without a scheme it starts at 0, and "host/a?b=1" gives "host".
    const size_t path = server.find_first_of("/?", scheme == std::string::npos ? 0 : scheme + 3);
    if (path != std::string::npos)
        server.resize(path);
    if (server.empty())
        return "no server is set";
    std::string why;
    // A status of 300 or more is named in place of the error code, whatever `err` is.
    if (httpStatus >= 300)
        return "HTTP " + std::to_string(httpStatus) + " from " + server;
    // `err` can be one of the download codes or an errno value, so both kinds stand side by side
    // here.
    switch (err) {
    case kSimpleDownloadStatusErr:
        why = "an error answer";
        break;
    case kSimpleDownloadTimeoutErr:
    case ETIMEDOUT:
        why = "no answer in time";
        break;
    case ECONNREFUSED:
        why = "connection refused";
        break;
    case EHOSTUNREACH:
        why = "server not found";
        break;
    case kSimpleDownloadBadURLErr:
    case kSimpleDownloadOpenErr:
        why = "not a usable address";
        break;
    case kSimpleDownloadCancelledErr:
        why = "cancelled";
        break;
    default:
        why = "error " + std::to_string(err);
        break;
    }
    return why + " from " + server;
}

std::string MissingServerText(const std::string& what, const std::string& key)
{
    return "No " + what + " server: set " + key + " in the settings file";
}
