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
#include <limits>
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

// False when a number is out of its type's range: the line is unreadable.
bool ParseLogLine(char* line, LogFields* fields)
{
    LogFields& f = *fields;
    bool bad = false;
    char* c = line;
    f.time = ParseUInt32(&c, &bad);
    SkipSeparator(&c);
    f.price = ParseFloat(&c, &bad);
    SkipSeparator(&c);
    f.volume = ParseUInt32(&c, &bad);
    SkipSeparator(&c);
    f.bid = ParseFloat(&c, &bad);
    SkipSeparator(&c);
    f.ask = ParseFloat(&c, &bad);
    SkipSeparator(&c);
    f.numberOfTrades = ParseUInt32(&c, &bad);
    SkipSeparator(&c);
    f.lastTradeSize = ParseUInt32(&c, &bad);
    SkipSeparator(&c);
    f.aveTradeSize = ParseUInt32(&c, &bad);
    SkipSeparator(&c);
    f.dayChange = ParseFloat(&c, &bad);
    SkipSeparator(&c);
    f.dayHigh = ParseFloat(&c, &bad);
    SkipSeparator(&c);
    f.dayLow = ParseFloat(&c, &bad);
    return !bad;
}

// The next readable line's fields: an unreadable line is passed over; an
// overlong one ends the read, as the end of the file does.
LogLineRead ReadLogFields(FILE* file, LogFields* fields)
{
    char line[kLineCapacity];
    for (;;) {
        const LogLineRead read = ReadLogLineChecked(file, line);
        if (read != LogLineRead::Line)
            return read;
        *fields = LogFields{};
        if (ParseLogLine(line, fields))
            return read;
    }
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

// "%.3f" of the float widened to double, whatever the locale. A float
// times 1000 is exact in a double (24 bits of mantissa and 10 more), so
// rounding that to a whole number (ties to even, as the decimal conversion
// rounds) gives the same thousandths; the general conversion, which went
// through the C library's printf, took most of the cost of saving a tick.
char* AppendPrice(char* out, char* end, float value)
{
    const double thousandths = std::fabs(double(value)) * 1000.0;
    if (!(thousandths < 9.0e18) || end - out < 24)  // not finite, or beyond 64 bits
        return std::to_chars(out, end, double(value), std::chars_format::fixed, 3).ptr;
    // Ties to even without the C library's call: below 2^52, adding and
    // taking away 2^52 rounds to a whole number as the default rounding
    // does; at and above it every double is whole already.
    constexpr double kWhole = 4503599627370496.0;  // 2^52
    const double rounded = thousandths < kWhole ? (thousandths + kWhole) - kWhole : thousandths;
    const auto n = static_cast<UInt64>(rounded);
    if (std::signbit(value))
        *out++ = '-';
    out = std::to_chars(out, end, n / 1000).ptr;
    const auto fraction = unsigned(n % 1000);
    out[0] = '.';
    out[1] = char('0' + fraction / 100);
    out[2] = char('0' + fraction / 10 % 10);
    out[3] = char('0' + fraction % 10);
    return out + 4;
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

// No valid line is longer than the buffer: a longer one (a damaged log, or
// a device that never ends a line) ends the read with a log line, and a log
// that can seek is left at its end, so that no later read takes the rest of
// that line.
static LogLineRead LineTooLong(FILE* file, char* line)
{
    line[0] = 0;
    std::fprintf(stderr, "Vantrel: a log line is longer than %d bytes; the log is read no further\n",
                 kLineCapacity - 1);
    std::fseek(file, 0, SEEK_END);
    return LogLineRead::TooLong;
}

// The next line that holds anything, without its line end, through the C
// library's buffered line read (a character at a time was the cost of
// every history replay). fgets ends lines at LF only: a CR inside what it
// read ends the line there, and the bytes after it are given back.
LogLineRead ReadLogLineChecked(FILE* file, char* line)
{
    if (!file)
        return LogLineRead::End;
    for (;;) {
        line[kLineCapacity - 1] = 1;  // fgets writes 0 here only when it filled the buffer
        if (!std::fgets(line, kLineCapacity, file))
            return LogLineRead::End;
        const bool full = line[kLineCapacity - 1] == 0 && line[kLineCapacity - 2] != '\n';
        size_t length = std::strlen(line);
        if (const void* cr = std::memchr(line, '\r', length)) {
            const size_t at = size_t(static_cast<const char*>(cr) - line);
            const size_t after = at + 1 < length && line[at + 1] == '\n' ? at + 2 : at + 1;
            if (after < length && std::fseek(file, -long(length - after), SEEK_CUR) != 0)
                return LineTooLong(file, line);
            line[at] = 0;
            if (at == 0)
                continue;
            return LogLineRead::Line;
        }
        if (full) {
            // 511 characters and then the line end is still a line.
            const int next = std::fgetc(file);
            if (next != EOF && !IsLineEnd(next))
                return LineTooLong(file, line);
            if (next == '\r') {
                const int lf = std::fgetc(file);
                if (lf != '\n' && lf != EOF)
                    std::ungetc(lf, file);
            }
            return LogLineRead::Line;
        }
        if (length > 0 && line[length - 1] == '\n')
            line[--length] = 0;
        if (length > 0)
            return LogLineRead::Line;
        // An empty line: look at the next one.
    }
}

bool ReadLogLine(FILE* file, char* line)
{
    return ReadLogLineChecked(file, line) == LogLineRead::Line;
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

UInt32 ParseUInt32(char** cursor, bool* outOfRange)
{
    UInt64 value = 0;
    bool over = false;
    char* c = *cursor;
    for (; (*c >= '0' && *c <= '9') || *c == ','; ++c) {
        if (*c == ',')
            continue;
        value = value * 10u + UInt64(*c - '0');
        if (value > 0xFFFFFFFFu) {
            over = true;
            value = 0xFFFFFFFFu;  // keeps the sum bounded while the digits are passed over
        }
    }
    *cursor = c;
    if (over) {
        if (outOfRange)
            *outOfRange = true;
        return 0;
    }
    return UInt32(value);
}

float ParseFloat(char** cursor, bool* outOfRange)
{
    // Exact powers of ten: dividing by one rounds as the decimal reading
    // does, and no power function runs per number.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                              1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
    constexpr int kMostFractionDigits = 19;  // more cannot change a float
    char* c = *cursor;
    bool negative = false;
    if (*c == '-') {
        negative = true;
        ++c;
    }
    double integer = 0;
    for (; (*c >= '0' && *c <= '9') || *c == ','; ++c)
        if (*c != ',')
            integer = integer * 10.0 + double(*c - '0');
    double fraction = 0;
    if (*c == '.') {
        ++c;
        UInt64 digits = 0;
        int kept = 0;
        int taken = 0;
        for (; (*c >= '0' && *c <= '9') || *c == ','; ++c, ++taken) {
            if (*c == ',' || kept == kMostFractionDigits)
                continue;
            digits = digits * 10u + UInt64(*c - '0');
            ++kept;
        }
        // Commas count as places, as they always have.
        fraction = double(digits) / kPowersOfTen[taken < kMostFractionDigits ? taken : kept];
    }
    *cursor = c;
    // One rounding to single precision, so that a written price reads back
    // as the float it came from.
    const double sum = integer + fraction;
    if (!(sum <= double(std::numeric_limits<float>::max()))) {
        if (outOfRange)
            *outOfRange = true;
        return 0;
    }
    const float value = float(sum);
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
    LogFields f;
    if (!file || !tick || ReadLogFields(file, &f) != LogLineRead::Line)
        return 1;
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
    for (;;) {
        LogFields f;
        const LogLineRead read = ReadLogFields(file, &f);
        if (read == LogLineRead::End)
            return kTickLogEndOfFileErr;
        if (read == LogLineRead::TooLong)
            return kTickLogLineTooLongErr;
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
