// Historical intraday day archives and the receipts of merged days.
#include "engine/DayArchives.h"

#include "engine/HistoryAcquisition.h"
#include "engine/MarketClock.h"
#include "engine/QuoteRequests.h"
#include "engine/TickIntake.h"
#include "engine/TickLog.h"
#include "engine/TickLogFiles.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/Strings.h"
#include "toolbox/Archive.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Files.h"
#include "toolbox/Preferences.h"
#include "toolbox/Windows.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr UInt32 kDownloadTimeoutSecs = 12;

std::string Setting(const char* key, const char* fallback)
{
    const std::optional<toolbox::PlistValue> value = toolbox::CopyAppValue(key);
    std::string text = value ? value->stringOr() : std::string();
    return text.empty() ? std::string(fallback) : text;
}

// A suffix is a plain name part: no path may come of it.
std::string SuffixSetting(const char* key, const char* fallback)
{
    std::string suffix = Setting(key, fallback);
    return toolbox::IsSafeFileName("x" + suffix) ? suffix : std::string(fallback);
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// The time at the start of a line, as "%lu" reads it.
UInt32 LineTime(const char* line)
{
    return UInt32(std::strtoul(line, nullptr, 10));
}

std::string SymbolLogName(const char* symbol)
{
    return std::string(symbol) + ".log";
}

// Reads the one expected file that the archive held; everything else it
// unpacked is deleted with the folder.
OSStatus ReadDayFile(const std::string& path, std::string* data)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status))
        return fnfErr;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kDayArchiveMaxLogBytes)
        return ec ? OSStatus(ioErr) : OSStatus(kMergeBadIntradayLogErr);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fnfErr;
    data->assign(size_t(size), '\0');
    in.read(data->data(), std::streamsize(size));
    return in.gcount() == std::streamsize(size) ? OSStatus(noErr) : OSStatus(ioErr);
}

// The symbol's log as it stands; empty when there is none yet. A link or
// anything but a regular file is not read (nor replaced).
OSErr ReadWholeLog(const std::string& path, std::string* log)
{
    log->clear();
    errno = 0;
    FILE* file = toolbox::OpenRegularFile(path, "rb");
    if (!file)
        return errno == ENOENT ? OSErr(noErr) : OSErr(toolbox::StatusFromErrno(errno ? errno : EIO));
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        log->append(block, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? OSErr(ioErr) : OSErr(noErr);
}

// Unpacks a downloaded day archive (gzip tar) into folder. The archive
// service checks it whole first; a day's archive holds one log, so a few
// entries and the log's size limit are all it may take.
OSStatus UnpackDayArchive(const std::string& archive, const std::string& folder)
{
    toolbox::ArchiveLimits limits;
    limits.maxTotalBytes = kDayArchiveMaxLogBytes;
    limits.maxEntries = 16;
    return toolbox::UnpackTarArchive(archive, folder, limits);
}

}  // namespace

// ---- Temporary items -----------------------------------------------------------

OSErr GetTemporaryItemsFolder(std::string* path)
{
    if (!path)
        return paramErr;
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home && home[0])
        base = std::string(home) + "/.cache";
    else
        return dirNFErr;
    const std::string folder = base + "/Vantrel/Temporary Items";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(fs::symlink_status(folder, ec)))
        return dirNFErr;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    *path = folder + "/";
    return noErr;
}

void EmptyTemporaryItemsFolder()
{
    std::string folder;
    if (GetTemporaryItemsFolder(&folder) != noErr)
        return;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        fs::remove_all(entry.path(), ec);
}

// ---- Receipts ----------------------------------------------------------------------

void AddReceipt(FILE* receipts, const char* symbol, UInt32 day)
{
    if (!receipts || !symbol)
        return;
    std::fseek(receipts, 0, SEEK_END);
    std::fprintf(receipts, "%s\t%lu\n", symbol, (unsigned long)day);
    std::fflush(receipts);
}

Boolean ReceiptExists(FILE* receipts, const char* symbol, UInt32 day)
{
    if (!receipts || !symbol)
        return false;
    std::rewind(receipts);
    char line[256];
    while (std::fgets(line, sizeof line, receipts)) {
        const size_t n = std::strlen(line);
        if (n == sizeof line - 1 && !IsLineEnd(line[n - 1])) {
            // Longer than any receipt: skip the rest of it.
            int c;
            while ((c = std::fgetc(receipts)) != EOF && !IsLineEnd(char(c))) {
            }
            continue;
        }
        char* tab = std::strchr(line, '\t');
        if (!tab)
            continue;
        *tab = 0;
        char* end = nullptr;
        const unsigned long stored = std::strtoul(tab + 1, &end, 10);
        if (end == tab + 1 || (*end && !IsLineEnd(*end)))
            continue;  // damaged
        if (stored == day && std::strcmp(line, symbol) == 0)
            return true;
    }
    std::clearerr(receipts);
    return false;
}

// ---- Merging ---------------------------------------------------------------------

OSErr MergeIntoLogFile(const char* symbol, const char* data, long length, UInt32 day)
{
    if (!symbol || !toolbox::IsSafeFileName(SymbolLogName(symbol)))
        return bdNamErr;
    // The last line is found from the final line end backwards: data
    // without one has no last line.
    if (!data || length <= 0 || !IsLineEnd(data[length - 1])) {
        toolbox::SysBeep();
        DebugLog("MergeIntoLogFile - Bad Intraday log file being merged\n", 0, 0);
        return kMergeBadIntradayLogErr;
    }
    long lastStart = length - 1;
    while (lastStart > 0 && IsLineEnd(data[lastStart - 1]))
        --lastStart;  // past CR LF pairs and blank lines at the end
    const long lastEnd = lastStart;
    while (lastStart > 0 && !IsLineEnd(data[lastStart - 1]))
        --lastStart;
    const std::string chunk(data, size_t(length));
    const UInt32 first = LineTime(chunk.c_str());
    const UInt32 last = LineTime(chunk.c_str() + lastStart);
    if (day != 0 && !(day - kSecondsPerDay <= first && last <= day + kSecondsPerDay)) {
        toolbox::SysBeep();
        DebugLog("MergeIntoLogFile - Bad Intraday log file being merged\n", 0, 0);
        return kMergeBadIntradayLogErr;
    }
    const std::string lastLine = chunk.substr(size_t(lastStart), size_t(lastEnd - lastStart));

    // Every ticker of the symbol writes this log: all their ticks go in
    // before it is read, and nothing yields until it is replaced.
    SaveTicksOfSymbol(symbol);

    std::string path;
    if (OSStatus err = GetTickLogPath(symbol, &path))
        return OSErr(err);
    std::string log;
    if (OSErr err = ReadWholeLog(path, &log))
        return err;
    // p1: the first line at or after the first time; p2: from there, the
    // first line at or after the last time.
    size_t p1 = log.size(), p2 = log.size();
    bool haveP1 = false;
    for (size_t pos = 0; pos < log.size();) {
        size_t end = pos;
        while (end < log.size() && !IsLineEnd(log[end]))
            ++end;
        const UInt32 t = LineTime(log.c_str() + pos);
        if (!haveP1 && t >= first) {
            p1 = pos;
            haveP1 = true;
        }
        if (haveP1 && t >= last) {
            p2 = pos;
            // The data's last line itself is not written twice.
            if (log.compare(pos, end - pos, lastLine) == 0) {
                while (end < log.size() && IsLineEnd(log[end]))
                    ++end;
                p2 = end;
            }
            break;
        }
        while (end < log.size() && IsLineEnd(log[end]))
            ++end;
        pos = end;
    }
    const std::string merged = log.substr(0, p1) + chunk + log.substr(p2);
    const OSErr err = ReplaceLogFile(SymbolLogName(symbol).c_str(), merged);
    if (err == noErr)
        TickLogReplaced(path);
    return err;
}

// ---- Downloading -----------------------------------------------------------------

std::string DayArchiveURL(const char* symbol, UInt32 day)
{
    std::string base = Setting("IntradayArchive_BaseURL", "");
    if (const char* env = std::getenv("VANTREL_QUOTE_HOST"); env && base.empty())
        base = std::string(env) + "/intraday/";
    if (base.empty() || !symbol || !toolbox::IsSafeFileName(symbol))
        return {};
    std::string url = base;
    if (!AppendEncodedSymbol(url, symbol))
        return {};
    DateTimeRec date{};
    SecondsToDate(day, &date);
    return url + "/" + std::to_string(date.year) + "/" + std::to_string(day)
           + SuffixSetting("IntradayArchive_ArchiveSuffix", ".tar.gz");
}

namespace {

// One window for the whole range: "Day N of M" and a Stop. Stop, or closing
// the window, ends the range (the day under way is not merged).
class RangeProgress {
public:
    explicit RangeProgress(long days) : fDays(days)
    {
        if (toolbox::CreateWindowFromNib(MainNib(), "DayArchivesProgress", &fWindow) != noErr || !fWindow)
            return;
        toolbox::InstallEventHandler(toolbox::GetWindowEventTarget(fWindow), HandlerProc,
                                     {{toolbox::kEventClassCommand, toolbox::kEventCommandProcess},
                                      {toolbox::kEventClassWindow, toolbox::kEventWindowClose}},
                                     this, &fHandler);
        fWeak = toolbox::WeakWindowRef(fWindow);
        toolbox::ShowWindow(fWindow);
    }
    ~RangeProgress()
    {
        if (fHandler)
            toolbox::RemoveEventHandler(fHandler);
        if (fWeak)
            toolbox::DisposeWindow(fWeak.get());
    }
    RangeProgress(const RangeProgress&) = delete;
    RangeProgress& operator=(const RangeProgress&) = delete;

    void Show(long day)
    {
        if (!fWeak)
            return;
        SetControlCFString(fWeak.get(), 'Prog', 1,
                           "Day " + std::to_string(day) + " of " + std::to_string(fDays));
        SetStatusBarValue(fWeak.get(), 'Prog', 0, day - 1, fDays);
    }
    bool stopped() const { return fStopped || g.quitFlag != 0; }

private:
    static OSStatus HandlerProc(toolbox::EventHandlerCallRef, toolbox::Event& event, void* userData)
    {
        auto* self = static_cast<RangeProgress*>(userData);
        if (event.eventClass() == toolbox::kEventClassWindow) {
            self->fStopped = true;
            return noErr;  // the window goes with the range
        }
        const auto command = toolbox::GetCommandFromEvent(event);
        if (!command || command->commandID != 'stop')
            return eventNotHandledErr;
        self->fStopped = true;
        return noErr;
    }

    long fDays;
    toolbox::WindowRef fWindow = nullptr;
    toolbox::WeakWindowRef fWeak;
    toolbox::EventHandlerRef fHandler = nullptr;
    bool fStopped = false;
};

}  // namespace

OSErr DownloadHistoricalIntradayFiles(const char* symbol, UInt32 from, UInt32 to)
{
    if (!symbol || !symbol[0] || !toolbox::IsSafeFileName(symbol) || !toolbox::IsSafeFileName(SymbolLogName(symbol)))
        return bdNamErr;
    const UInt32 first = from - from % kSecondsPerDay;
    std::string temporary;
    if (OSErr err = GetTemporaryItemsFolder(&temporary))
        return err;
    FILE* receipts = nullptr;
    OpenAndRewindFile(&receipts, kTickLogFolderID, kReceiptsFileName, false);
    const std::string logSuffix = SuffixSetting("IntradayArchive_LogSuffix", ".log");
    std::vector<UInt32> days;
    for (UInt32 day = first; day < to && day < g.now; day += kSecondsPerDay) {
        if (!ReceiptExists(receipts, symbol, day))
            days.push_back(day);
        if (day > UINT32_MAX - kSecondsPerDay)
            break;
    }
    OSErr status = noErr;
    RangeProgress progress(long(days.size()));
    for (size_t i = 0; i < days.size(); ++i) {
        if (progress.stopped()) {
            status = userCanceledErr;
            break;
        }
        progress.Show(long(i + 1));
        const UInt32 day = days[i];
        const std::string url = DayArchiveURL(symbol, day);
        if (url.empty()) {
            status = kSimpleDownloadBadURLErr;
            break;
        }
        // Each day unpacks into a folder of its own, gone again afterwards.
        const std::string work = temporary + symbol + "-" + std::to_string(day) + "/";
        std::error_code ec;
        fs::remove_all(work, ec);
        fs::create_directory(work, ec);
        const std::string archive = work + "day.archive";
        status = MyURLSimpleDownloadUntil(url.c_str(), archive.c_str(), kDownloadTimeoutSecs,
                                          [&progress] { return progress.stopped(); });
        if (status != noErr || progress.stopped()) {
            fs::remove_all(work, ec);
            if (status == kSimpleDownloadCancelledErr || status == kSimpleDownloadQuitErr || progress.stopped()) {
                status = userCanceledErr;
                break;  // the whole range ends
            }
            continue;  // tried again at the next run
        }
        const std::string unpacked = work + "files/";
        fs::create_directory(unpacked, ec);
        std::string data;
        status = OSErr(UnpackDayArchive(archive, unpacked));
        fs::remove(archive, ec);
        if (status == noErr)
            status = OSErr(ReadDayFile(unpacked + std::to_string(day) + logSuffix, &data));
        fs::remove_all(work, ec);
        if (status != noErr)
            break;
        status = MergeIntoLogFile(symbol, data.data(), long(data.size()), day);
        if (status != noErr)
            break;
        AddReceipt(receipts, symbol, day);
    }
    if (receipts)
        std::fclose(receipts);
    return status;
}
