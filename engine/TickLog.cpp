// Tick log lines, their readers and the search by time, the load of a
// ticker's ring from its log, and the opening of the engine's log files.
#include "engine/TestMode.h"
#include "engine/TickStats.h"
#include "engine/TickLog.h"
#include "engine/TickLogFiles.h"

#include "engine/EngineServices.h"
#include "foundation/DataFolders.h"
#include "foundation/Strings.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Files.h"

#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

namespace {

std::map<short, std::string>& FolderOverrides()
{
    static std::map<short, std::string> sOverrides;
    return sOverrides;
}

bool sAccessDeniedShown = false;

// Room the readers keep for one line: 511 characters and the NUL.
constexpr int kLineCapacity = kTickLogLineSize;
// How much of a log's end refills the ring.
constexpr long kImportTailBytes = 4096;

bool IsLineEnd(int c)
{
    return c == '\r' || c == '\n';
}


// Past the separator after a field, but never past the line's end.
void SkipSeparator(char** cursor)
{
    if (**cursor)
        ++*cursor;
}

struct LogFields {
    UInt32 time = 0, volume = 0, numberOfTrades = 0, lastTradeSize = 0, aveTradeSize = 0;
    float price = 0, bid = 0, ask = 0, dayChange = 0, dayHigh = 0, dayLow = 0;
};

LogFields ParseLogLine(char* line)
{
    LogFields f;
    char* c = line;
    f.time = ParseUInt32(&c);
    SkipSeparator(&c);
    f.price = ParseFloat(&c);
    SkipSeparator(&c);
    f.volume = ParseUInt32(&c);
    SkipSeparator(&c);
    f.bid = ParseFloat(&c);
    SkipSeparator(&c);
    f.ask = ParseFloat(&c);
    SkipSeparator(&c);
    f.numberOfTrades = ParseUInt32(&c);
    SkipSeparator(&c);
    f.lastTradeSize = ParseUInt32(&c);
    SkipSeparator(&c);
    f.aveTradeSize = ParseUInt32(&c);
    SkipSeparator(&c);
    f.dayChange = ParseFloat(&c);
    SkipSeparator(&c);
    f.dayHigh = ParseFloat(&c);
    SkipSeparator(&c);
    f.dayLow = ParseFloat(&c);
    return f;
}

void StoreRemainingFields(const LogFields& f, GenericTickRec* tick)
{
    tick->volume = f.volume;
    tick->bid = f.bid;
    tick->ask = f.ask;
    tick->numberOfTrades = f.numberOfTrades;
    tick->lastTradeSize = f.lastTradeSize;
    tick->aveTradeSize = f.aveTradeSize;
    tick->dayChange = f.dayChange;
    tick->dayHigh = f.dayHigh;
    tick->dayLow = f.dayLow;
}

char* AppendUnsigned(char* out, char* end, UInt32 value)
{
    return std::to_chars(out, end, value).ptr;
}

// "%.3f" of the float widened to double, whatever the locale.
char* AppendPrice(char* out, char* end, float value)
{
    return std::to_chars(out, end, double(value), std::chars_format::fixed, 3).ptr;
}

long FileLength(FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(file);
}

// Past the first line end from the file's position; false at end of file.
bool SkipPastLineEnd(FILE* file)
{
    int c;
    while ((c = std::fgetc(file)) != EOF)
        if (IsLineEnd(c))
            return true;
    return false;
}

void ShowAccessDeniedAlertOnce(const std::string& path)
{
    if (sAccessDeniedShown)
        return;
    sAccessDeniedShown = true;
    toolbox::StopAlert("Vantrel cannot open a tick log.",
                       "The file \"" + path +
                           "\" can neither be read nor created. The symbol's quotes are shown but not recorded "
                           "until the file or its folder allows access.");
}

TickLogOpener sOpener = nullptr;

// Regular files only: a FIFO or a device (a log that is a link to
// /dev/zero) would leave the readers waiting for a line end for ever.
FILE* OpenFile(const std::string& path, const char* mode)
{
    return sOpener ? sOpener(path.c_str(), mode) : toolbox::OpenRegularFile(path, mode);
}

}  // namespace

// For update; created only when the file does not exist ("x": never over an
// existing one). Any other failure (no access, an input error, a link) leaves
// the file as it was and gives NULL.
FILE* OpenTickLogForUpdate(const std::string& path)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        errno = 0;
        if (FILE* file = OpenFile(path, "r+"))
            return file;
        if (errno != ENOENT)
            return nullptr;
        errno = 0;
        if (FILE* file = OpenFile(path, "w+x"))
            return file;
        if (errno != EEXIST)
            return nullptr;
        // Made by someone else between the two: open that one.
    }
    return nullptr;
}

// The next line that holds anything, without its line end. No valid line
// is longer than the buffer: a longer one (a damaged log, or a device that
// never ends a line) ends the read with a log line, and a log that can seek
// is left at its end, so that no later read takes the rest of that line.
bool ReadLogLine(FILE* file, char* line)
{
    for (;;) {
        int n = 0;
        int c = EOF;
        while ((c = std::fgetc(file)) != EOF && !IsLineEnd(c)) {
            if (n == kLineCapacity - 1) {
                line[0] = 0;
                std::fprintf(stderr, "Vantrel: a log line is longer than %d bytes; the log is read no further\n",
                             kLineCapacity - 1);
                std::fseek(file, 0, SEEK_END);
                return false;
            }
            line[n++] = char(c);
        }
        line[n] = 0;
        if (n > 0)
            return true;
        if (c == EOF)
            return false;
        // An empty line (or the LF of a CRLF): look at the next one.
    }
}

void SetTickLogOpenerForTesting(TickLogOpener opener)
{
    sOpener = opener;
}

// ---- Folders and names ------------------------------------------------------

OSStatus GetEngineFolderPath(short folderID, std::string* path)
{
    if (!path)
        return paramErr;
    path->clear();
    if (auto it = FolderOverrides().find(folderID); it != FolderOverrides().end()) {
        *path = it->second;
        if (path->empty() || path->back() != '/')
            *path += '/';
        return noErr;
    }
    short selector = kAppFolderBesideApplication;
    if (folderID == kTickLogFolderID)
        selector = kAppFolderLogs;
    else if (folderID == kApplicationDataFolderID)
        selector = kAppFolderApplicationData;
    char buffer[kAppFolderPathSize];
    if (OSErr err = GetSpecialAppFolderPath(buffer, folderID, selector))
        return err;
    *path = buffer;
    return noErr;
}

void SetEngineFolderPathOverride(short folderID, const std::string& path)
{
    if (path.empty())
        FolderOverrides().erase(folderID);
    else
        FolderOverrides()[folderID] = path;
}

OSStatus GetTickLogPath(const char* symbol, std::string* path)
{
    if (!symbol || !path)
        return paramErr;
    std::string folder;
    if (OSStatus err = GetEngineFolderPath(kTickLogFolderID, &folder))
        return err;
    folder.pop_back();
    return toolbox::MakePathInFolder(folder, std::string(symbol) + ".log", path);
}

// ---- Numbers ----------------------------------------------------------------

UInt32 ParseUInt32(char** cursor)
{
    uint64_t value = 0;
    bool inRange = true;
    char* c = *cursor;
    for (; (*c >= '0' && *c <= '9') || *c == ','; ++c) {
        if (*c == ',' || !inRange)
            continue;
        value = value * 10u + uint64_t(*c - '0');
        inRange = value <= UINT32_MAX;
    }
    *cursor = c;
    return inRange ? UInt32(value) : 0;  // out of range: unreadable, never wrapped
}

float ParseFloat(char** cursor)
{
    bool negative = false;
    if (**cursor == '-') {
        negative = true;
        ++*cursor;
    }
    // The whole part digit by digit in double (exact below 2^53), the
    // commas skipped as ParseUInt32 does.
    double integer = 0;
    char* c = *cursor;
    for (; (*c >= '0' && *c <= '9') || *c == ','; ++c)
        if (*c != ',' && integer <= FLT_MAX)
            integer = integer * 10 + (*c - '0');
    *cursor = c;
    double fraction = 0;
    if (**cursor == '.') {
        ++*cursor;
        // Nine places are more than a float holds; the rest are passed over.
        UInt32 digits = 0;
        int places = 0;
        for (c = *cursor; *c >= '0' && *c <= '9'; ++c)
            if (places < 9) {
                digits = digits * 10 + UInt32(*c - '0');
                ++places;
            }
        *cursor = c;
        fraction = double(digits) / std::pow(10.0, double(places));
    }
    // One rounding to single precision, so that a written price reads back
    // as the float it came from.
    const double whole = integer + fraction;
    if (whole > FLT_MAX)
        return 0;  // out of a float's range: unreadable
    const float value = float(whole);
    return negative ? -value : value;
}

// ---- Lines ------------------------------------------------------------------

size_t FormatTickLogLine(const GenericTickRec* tick, char* line)
{
    char* out = line;
    char* end = line + kTickLogLineSize - 1;
    out = AppendUnsigned(out, end, tick->time);
    *out++ = '\t';
    out = AppendPrice(out, end, tick->price);
    *out++ = '\t';
    out = AppendUnsigned(out, end, tick->volume);
    *out++ = '\t';
    out = AppendPrice(out, end, tick->bid);
    *out++ = '\t';
    out = AppendPrice(out, end, tick->ask);
    *out++ = '\t';
    out = AppendUnsigned(out, end, tick->numberOfTrades);
    *out++ = '\t';
    out = AppendUnsigned(out, end, tick->lastTradeSize);
    *out++ = '\t';
    out = AppendUnsigned(out, end, tick->aveTradeSize);
    *out++ = '\t';
    out = AppendPrice(out, end, tick->dayChange);
    *out++ = '\t';
    out = AppendPrice(out, end, tick->dayHigh);
    *out++ = '\t';
    out = AppendPrice(out, end, tick->dayLow);
    *out++ = '\n';
    *out = 0;
    return size_t(out - line);
}

OSErr WriteTickerToFile(FILE* file, GenericTickRec* tick)
{
    if (!file || !tick)
        return noErr;
    char line[kTickLogLineSize];
    const size_t length = FormatTickLogLine(tick, line);
    std::fwrite(line, 1, length, file);
    return noErr;
}

Boolean GetTickFromFile(FILE* file, GenericTickRec* tick)
{
    char line[kLineCapacity];
    if (!file || !tick || !ReadLogLine(file, line))
        return 1;
    const LogFields f = ParseLogLine(line);
    tick->time = f.time;
    tick->price = f.price;
    StoreRemainingFields(f, tick);
    return 0;
}

OSErr GetTickFromFileWithTime(FILE* file, GenericTickRec* tick, UInt32 untilTime)
{
    if (!file || !tick)
        return paramErr;
    tick->intraQuoteLow = kEmptyBarLow;
    tick->intraQuoteHigh = kEmptyBarHigh;
    tick->intraQuoteOpen = kUnsetBarOpen;
    char line[kLineCapacity];
    for (;;) {
        if (!ReadLogLine(file, line))
            return kTickLogEndOfFileErr;
        const LogFields f = ParseLogLine(line);
        tick->time = f.time;
        tick->price = f.price;
        if (f.price < tick->intraQuoteLow)
            tick->intraQuoteLow = f.price;
        if (f.price > tick->intraQuoteHigh)
            tick->intraQuoteHigh = f.price;
        if (tick->intraQuoteOpen == kUnsetBarOpen)
            tick->intraQuoteOpen = f.price;
        if (f.time >= untilTime) {
            StoreRemainingFields(f, tick);
            return noErr;
        }
    }
}

void SetLocationInTickFile(FILE* file, UInt32 time, long low, long high)
{
    if (!file)
        return;
    if (low == 0) {
        std::rewind(file);
        GenericTickRec first{};
        // The probes below never land on the first line, so its own time
        // is answered here too.
        if (GetTickFromFile(file, &first) == 0 && time <= first.time) {
            std::rewind(file);
            return;
        }
    }
    for (int probe = 0; probe < 202; ++probe) {
        const long middle = (low + high) / 2;
        std::fseek(file, middle, SEEK_SET);
        if (!SkipPastLineEnd(file))
            return;
        const long p = std::ftell(file);
        if (p >= high)
            return;
        GenericTickRec tick{};
        GetTickFromFile(file, &tick);
        if (tick.time < time) {
            low = middle;
        } else if (tick.time == time) {
            std::fseek(file, p, SEEK_SET);
            return;
        } else {
            high = middle;
        }
    }
    toolbox::SysBeep();
}

OSErr ReadLastTickOfFile(FILE* file, GenericTickRec* tick, Boolean optionRecord)
{
    if (!file || !tick)
        return paramErr;
    const long size = FileLength(file);
    if (size <= 100)
        return kTickLogTooShortErr;

    // Back over the line ends at the very end, then back to the line end
    // before the last line, in blocks, however long that line is.
    constexpr long kBlock = 4096;
    char block[kBlock];
    long start = -1;     // where it begins, once found
    long lineEnd = -1;   // where it ends
    for (long blockEnd = size; blockEnd > 0 && start < 0;) {
        const long blockStart = blockEnd > kBlock ? blockEnd - kBlock : 0;
        const long length = blockEnd - blockStart;
        if (std::fseek(file, blockStart, SEEK_SET) != 0 || long(std::fread(block, 1, size_t(length), file)) != length)
            return ioErr;
        for (long i = length - 1; i >= 0; --i) {
            const bool end = IsLineEnd(block[i]);
            if (lineEnd < 0) {
                if (!end)
                    lineEnd = blockStart + i + 1;
            } else if (end) {
                start = blockStart + i + 1;
                break;
            }
        }
        // No valid line is that long: the log is damaged.
        if (lineEnd >= 0 && (start < 0 ? lineEnd - blockStart : lineEnd - start) > kLineCapacity - 1) {
            std::fprintf(stderr, "Vantrel: the last line of a log is longer than %d bytes\n", kLineCapacity - 1);
            return kTickLogLongLineErr;
        }
        blockEnd = blockStart;
    }
    if (start < 0)
        start = 0;  // a single line
    if (std::fseek(file, start, SEEK_SET) != 0)
        return ioErr;
    if (optionRecord) {
        if (!gEngineServices.getEndOfDayOptionTickFromFile)
            return paramErr;
        return gEngineServices.getEndOfDayOptionTickFromFile(file, tick);
    }
    return GetTickFromFile(file, tick);
}

// ---- The ring from the log ----------------------------------------------------

OSErr ImportData(TickerRec* ticker)
{
    if (!ticker)
        return paramErr;
    std::string path;
    if (OSStatus err = GetTickLogPath(ticker->symbol, &path)) {
        DebugLog("ImportData: the symbol cannot name a tick log", 0, 0);
        return OSErr(err);
    }
    ticker->log = AcquireTickLog(path);
    if (!ticker->log) {
        ShowAccessDeniedAlertOnce(path);
        return kTickLogAccessDeniedErr;
    }

    FILE* reader = OpenFile(path, "r");
    if (!reader)
        return -1;
    const long size = FileLength(reader);
    if (size >= kImportTailBytes) {
        // The partial first line of the tail is passed over; when the tail
        // starts on a line (the byte before it ends one), nothing is.
        bool atLineStart = size == kImportTailBytes;
        if (!atLineStart && std::fseek(reader, size - kImportTailBytes - 1, SEEK_SET) == 0)
            atLineStart = IsLineEnd(std::fgetc(reader));
        std::fseek(reader, size - kImportTailBytes, SEEK_SET);
        if (!atLineStart)
            SkipPastLineEnd(reader);  // to the end when the tail holds no line end: nothing to load
    } else {
        std::rewind(reader);
    }

    ticker->newestTick = ticker->oldestTick = 0;
    if (gTickTestMode)
        std::rewind(reader);  // the replay starts from the log's first tick
    // Never read past the length found (a device file never ends).
    while (size > 0 && std::ftell(reader) < size && GetTickFromFile(reader, &ticker->ticks[ticker->newestTick]) == 0) {
        if (ticker->newestTick == ticker->oldestTick)
            ticker->oldestTick = SInt16((ticker->oldestTick + 1) % kTickRingSize);
        ticker->newestTick = SInt16((ticker->newestTick + 1) % kTickRingSize);
        if (gTickTestMode)
            break;
    }
    std::fclose(reader);
    if (ticker->newestTick != 0 || ticker->oldestTick != 0)
        ticker->newestTick = SInt16((ticker->newestTick + kTickRingSize - 1) % kTickRingSize);
    ticker->lastSavedTick = ticker->newestTick;
    GenericTickRec& newest = ticker->ticks[ticker->newestTick];
    if (newest.dayOpen == 0)
        newest.dayOpen = newest.price - newest.dayChange;
    UpdateStockStats(ticker);
    return noErr;
}

// ---- Opening log files ----------------------------------------------------------

OSErr OpenAndRewindFile(FILE** file, short folderID, const char* relativePath, Boolean erase)
{
    if (!file || !relativePath)
        return paramErr;
    std::string path;
    if (OSStatus err = GetEngineFolderPath(folderID, &path))
        return OSErr(err);
    path.pop_back();
    // Every part must be one safe name before anything is created.
    std::vector<std::string_view> parts;
    for (std::string_view rest(relativePath);;) {
        const size_t slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        if (!toolbox::IsSafeFileName(parts.back()))
            return bdNamErr;
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string next;
        if (OSStatus err = toolbox::MakePathInFolder(path, parts[i], &next))
            return OSErr(err);
        path = std::move(next);
        if (i + 1 < parts.size()) {
            if (OSStatus err = toolbox::CreateFolder(path); err != noErr && err != dupFNErr)
                return -1;
        }
    }
    if (*file) {
        std::fclose(*file);
        *file = nullptr;
    }
    if (erase)
        std::remove(path.c_str());
    *file = OpenTickLogForUpdate(path);
    if (!*file)
        return -1;
    std::rewind(*file);
    return noErr;
}

OSErr OpenAndRewindLogFile(FILE** file, const char* symbol)
{
    if (!symbol)
        return paramErr;
    const std::string name = std::string(symbol) + ".log";
    return OpenAndRewindFile(file, kTickLogFolderID, name.c_str(), false);
}
