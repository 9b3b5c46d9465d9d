// The open tick logs, shared by path and kept within a bound.
#include "engine/TickLogFiles.h"

#include "engine/TickLog.h"
#include "toolbox/Files.h"

#include <cerrno>
#include <filesystem>
#include <list>
#include <map>
#include <memory>

struct OpenTickLogRec {
    std::string path;
    FILE* file = nullptr;  // NULL while closed to stay within the bound
    int holders = 0;
    std::list<OpenTickLogRec*>::iterator use;  // its place among the open ones, while open
};

namespace {

std::map<std::string, std::unique_ptr<OpenTickLogRec>>& Logs()
{
    static std::map<std::string, std::unique_ptr<OpenTickLogRec>> sLogs;
    return sLogs;
}

// The readers that replacements reach, by path.
std::multimap<std::string, FILE*>& Readers()
{
    static std::multimap<std::string, FILE*> sReaders;
    return sReaders;
}

size_t sLimit = kDefaultOpenTickLogLimit;
// The open logs, least recently used first.
std::list<OpenTickLogRec*> sOpen;

void CloseLog(OpenTickLogRec* log)
{
    if (!log->file)
        return;
    std::fclose(log->file);
    log->file = nullptr;
    sOpen.erase(log->use);
}

// Closes the least recently used open logs until there is room for `room` more.
void MakeRoom(size_t room)
{
    while (!sOpen.empty() && sOpen.size() + room > sLimit)
        CloseLog(sOpen.front());
}

bool EnsureOpen(OpenTickLogRec* log)
{
    if (log->file) {
        sOpen.splice(sOpen.end(), sOpen, log->use);  // the most recent now
        return true;
    }
    MakeRoom(1);
    log->file = OpenTickLogForUpdate(log->path);
    if (!log->file)
        return false;
    // Appends go straight to the file: a failed write can then be cut off
    // again and never sits half-flushed in a buffer.
    std::setvbuf(log->file, nullptr, _IONBF, 0);
    log->use = sOpen.insert(sOpen.end(), log);
    return true;
}

}  // namespace

OpenTickLogRec* AcquireTickLog(const std::string& path)
{
    auto& logs = Logs();
    auto it = logs.find(path);
    if (it == logs.end()) {
        auto log = std::make_unique<OpenTickLogRec>();
        log->path = path;
        it = logs.emplace(path, std::move(log)).first;
    }
    OpenTickLogRec* log = it->second.get();
    if (!EnsureOpen(log)) {
        const int error = errno;
        if (log->holders == 0)
            logs.erase(it);
        errno = error;
        return nullptr;
    }
    ++log->holders;
    return log;
}

void ReleaseTickLog(OpenTickLogRec* log)
{
    if (!log || --log->holders > 0)
        return;
    CloseLog(log);
    Logs().erase(log->path);
}

OSErr AppendToTickLog(OpenTickLogRec* log, const char* text, size_t length)
{
    if (!log)
        return kTickLogNotOpenErr;
    if (!EnsureOpen(log))
        return OSErr(toolbox::StatusFromErrno(errno ? errno : EIO));
    FILE* file = log->file;
    if (std::fseek(file, 0, SEEK_END) != 0)
        return ioErr;
    const long before = std::ftell(file);
    errno = 0;
    const size_t written = std::fwrite(text, 1, length, file);
    const int flushed = std::fflush(file);
    if (written == length && flushed == 0)
        return noErr;
    const OSStatus status = errno ? toolbox::StatusFromErrno(errno) : OSStatus(ioErr);
    std::clearerr(file);
    // Cut off what got through, so the log never ends in half a batch.
    if (before >= 0) {
        std::error_code ec;
        std::filesystem::resize_file(log->path, std::uintmax_t(before), ec);
    }
    std::fseek(file, 0, SEEK_END);
    return OSErr(status == noErr ? OSStatus(ioErr) : status);
}

long TickLogLength(OpenTickLogRec* log)
{
    if (!log || !EnsureOpen(log) || std::fseek(log->file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(log->file);
}

const std::string& TickLogPathOf(const OpenTickLogRec* log)
{
    return log->path;
}

namespace {

// The time a reader would read next: the next line's, or past the last
// line's when it stands at the end. False for an empty file.
bool ResumeTime(FILE* reader, UInt32* time, bool* after)
{
    const long at = std::ftell(reader);
    GenericTickRec next{};
    if (GetTickFromFile(reader, &next) == 0) {
        *time = next.time;
        *after = false;
        return true;
    }
    // At the end: past the last line's time.
    GenericTickRec last{};
    bool any = ReadLastTickOfFile(reader, &last, false) == noErr;
    if (!any) {
        // A short file: read through.
        std::rewind(reader);
        while (std::ftell(reader) < at && GetTickFromFile(reader, &next) == 0) {
            last = next;
            any = true;
        }
    }
    *time = last.time;
    *after = true;
    return any;
}

void MoveReaderToNewFile(FILE* reader, const std::string& path)
{
    UInt32 time = 0;
    bool after = false;
    const bool positioned = ResumeTime(reader, &time, &after);
    if (toolbox::ReopenFileForReading(reader, path) != noErr)
        return;  // reads on in what it had
    if (!positioned)
        return;  // from the start of the new file
    std::fseek(reader, 0, SEEK_END);
    const long length = std::ftell(reader);
    SetLocationInTickFile(reader, time, 0, length);
    for (;;) {
        const long lineStart = std::ftell(reader);
        GenericTickRec tick{};
        if (GetTickFromFile(reader, &tick) != 0)
            break;
        if (after ? tick.time > time : tick.time >= time) {
            std::fseek(reader, lineStart, SEEK_SET);
            return;
        }
    }
    std::fseek(reader, 0, SEEK_END);
}

}  // namespace

void TickLogReplaced(const std::string& path)
{
    // Closed now, reopened by path at the next write: the new file.
    if (auto it = Logs().find(path); it != Logs().end())
        CloseLog(it->second.get());
    const auto [first, last] = Readers().equal_range(path);
    for (auto it = first; it != last; ++it)
        MoveReaderToNewFile(it->second, path);
}

OSErr OpenTickLogReader(const char* symbol, FILE** file)
{
    if (!file)
        return paramErr;
    if (OSErr err = OpenAndRewindLogFile(file, symbol))
        return err;
    std::string path;
    if (GetTickLogPath(symbol, &path) == noErr)
        Readers().emplace(path, *file);
    return noErr;
}

void CloseTickLogReader(FILE* file)
{
    if (!file)
        return;
    for (auto it = Readers().begin(); it != Readers().end(); ++it)
        if (it->second == file) {
            Readers().erase(it);
            break;
        }
    std::fclose(file);
}

void SetOpenTickLogLimit(size_t limit)
{
    sLimit = limit < 1 ? 1 : limit;
    MakeRoom(0);
}

size_t OpenTickLogCount()
{
    return sOpen.size();
}
