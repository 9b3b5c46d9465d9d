// Option-chain and daily-history acquisition.
#include "engine/HistoryAcquisition.h"

#include "engine/HistoryPages.h"
#include "engine/MarketClock.h"
#include "engine/OptionChainPages.h"
#include "engine/QuoteRequests.h"
#include "engine/StatusWindow.h"
#include "engine/TickLog.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/Strings.h"
#include "foundation/Threads.h"
#include "toolbox/Threads.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A page that would take this many records is not an option chain.
constexpr short kMaxChainRecords = 4096;
// A table of this size or smaller is rejected, so six records, three call and put pairs, are the
// least accepted.
constexpr size_t kMinimumChain = 5;

// The whole field is cleared first, so the copy always ends in a NUL and no old bytes stay behind
// it. NULL text leaves the field empty.
void CopyBounded(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text)
        std::memcpy(field, text, strnlen(text, size - 1));
}

// The same code runs on a worker thread and as a direct call; the direct call never yields here.
void YieldOnThread(Boolean onThread)
{
    if (onThread)
        toolbox::YieldToAnyThread();
}

// The name is joined on directly, so the folder path must end in its separator. An empty result
// means that the folder was not found.
std::string LogPath(const char* fileName)
{
    std::string folder;
    if (GetEngineFolderPath(kTickLogFolderID, &folder) != noErr)
        return {};
    return folder + fileName;
}

}  // namespace

namespace {
// One text serves all fetches, and each new fetch clears it, so it must be read before the next
// one starts.
std::string sLastFetchFailure;

// "http://host:port" of a URL, as the failure texts name the server.
std::string ServerOf(const std::string& url)
{
    return url.substr(0, url.find('/', url.find("://") + 3));
}
}  // namespace

// The reference follows the shared text; copy it to keep it across another fetch.
const std::string& LastHistoryFetchFailure()
{
    return sLastFetchFailure;
}

// An empty answer counts as a failure even when the status is noErr, so callers need only test
// whether the result is empty. The first good answer ends the work; the failure text is set only
// after both tries.
std::vector<char> FetchWithRetry(const std::string& url, UInt32 firstTimeout, Boolean firstProgress,
                                 UInt32 secondTimeout, Boolean secondProgress)
{
    std::vector<char> data;
    sLastFetchFailure.clear();
    if (url.empty()) {
        sLastFetchFailure = "no server is set";
        return data;
    }
    if (MyHTTPSimpleGet(url.c_str(), data, firstTimeout, true, firstProgress) == noErr && !data.empty())
        return data;
    // Whatever the first try left must not mix with the second answer.
    data.clear();
    const OSStatus status = MyHTTPSimpleGet(url.c_str(), data, secondTimeout, true, secondProgress);
    if (status == noErr && !data.empty())
        return data;
    sLastFetchFailure = status == noErr ? "an empty answer from " + ServerOf(url)
                                        : LastDownloadFailureText(status, url);
    // Bytes of a broken transfer are dropped, since callers take a non-empty result as success.
    data.clear();
    return data;
}

// ---- Whole files -------------------------------------------------------------

OSErr ReplaceLogFile(const char* fileName, const std::string& text)
{
    const std::string path = LogPath(fileName);
    if (path.empty())
        return fnfErr;
    static unsigned sSerial = 0;
    FILE* file = nullptr;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        // The temporary file lies in the log's own folder, so the rename stays on one volume. The
        // serial runs on across calls, and a name left over from an earlier run is passed over by
        // trying the next.
        temporary = LogPath((std::string(".") + fileName + ".new" + std::to_string(++sSerial)).c_str());
        file = std::fopen(temporary.c_str(), "wx");  // never an existing file, nor a link planted there
    }
    if (!file)
        return ioErr;
    // Buffered bytes may reach the disk only at the close, so both results must be good before the
    // old log is replaced.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (written && closed)
        std::filesystem::rename(temporary, path, ec);
    // The old log is still whole here; only the temporary file goes.
    if (!written || !closed || ec) {
        std::filesystem::remove(temporary, ec);
        return ioErr;
    }
    return noErr;
}

// `fileName` must name the file that `file` has open, because a failed append is cut back by path.
// The stream stays open and belongs to the caller.
OSErr AppendWholeToLog(FILE* file, const char* fileName, const std::string& text)
{
    if (!file)
        return paramErr;
    if (std::fseek(file, 0, SEEK_END) != 0)
        return ioErr;
    const long before = std::ftell(file);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Flushing now brings a full disk to light here, while the old length is still known.
    const bool flushed = std::fflush(file) == 0;
    if (written && flushed)
        return noErr;
    std::clearerr(file);
    // Cut off what got through, so the log never ends in half a table.
    std::error_code ec;
    // If 300 of 800 bytes got through to a log of 1000, it is cut back to 1000. An unknown old
    // length (-1) leaves the file alone.
    if (before >= 0)
        std::filesystem::resize_file(LogPath(fileName), uintmax_t(before), ec);
    // The stream still stands behind the cut; without this a later write could leave a gap.
    std::fseek(file, 0, SEEK_END);
    return ioErr;
}

// ---- Option chains -------------------------------------------------------------

OSErr AquireOptionsQuotesOnThread(const char* symbol, long month)
{
    auto* param = NewThreadTaskParam<AquireOptionsQuotesRec>();
    if (!param)
        return memFullErr;
    CopyBounded(param->symbol, sizeof param->symbol, symbol);
    param->month = SInt32(month);
    // This flag makes the task show its status, yield between records and end its own parameter
    // record.
    param->onThread = true;
    return RunTaskOnThread([](void* p) { AquireOptionsQuotes(static_cast<AquireOptionsQuotesRec*>(p)); }, param);
}

// On a thread the record is handed to EndThreadTask at the end. A direct caller keeps it and gets
// the chain in param->table, which on entry must be NULL or a block that DisposePtr can release.
void AquireOptionsQuotes(AquireOptionsQuotesRec* param)
{
    if (!param)
        return;
    const Boolean onThread = param->onThread;
    char task[64];
    std::snprintf(task, sizeof task, "%.31s Options Quotes", param->symbol);
    if (onThread) {
        SetStatus(task, "In Progress", true);
        toolbox::YieldToAnyThread();
    }

    FILE* log = nullptr;
    char logName[64];
    std::vector<GenericOptionTickRec> table;
    std::vector<char> page;
    bool newChain = false;
    // The log is opened before the fetch: a symbol without a log name, or a log that cannot be
    // opened, costs no download.
    if (OptionHistoryLogName(param->symbol, logName, sizeof logName) &&
        OpenAndRewindFile(&log, kTickLogFolderID, logName, false) == noErr) {
        const int year = OptionExpirationYear(GetLocalClockSeconds(), param->month);
        const std::string url = OptionPageURL(param->symbol, year, param->month);
        CopyBounded(param->url, sizeof param->url, url.c_str());
        page = FetchWithRetry(url, 1, true, 20, !onThread);
    }
    // A non-empty page implies an open log, so `log` needs no test inside this branch.
    if (!page.empty()) {
        YieldOnThread(onThread);
        GenericOptionTickRec last{};
        // An empty or unreadable log counts as time 0, so a chain with any later time is new.
        const UInt32 lastTime = ReadLastOptionsQuoteFromFile(log, &last) == noErr ? last.time : 0;
        std::fseek(log, 0, SEEK_END);
        for (short i = 0; i < kMaxChainRecords; ++i) {
            GenericOptionTickRec record{};
            CopyBounded(record.symbol, sizeof record.symbol, param->symbol);
            // Even parts are calls and odd ones puts, so parts 0 and 1 form the first pair.
            record.callPut = i % 2 == 0 ? 'C' : 'P';
            // The first part that does not parse ends the chain; whether enough came is judged by
            // the table's size afterwards.
            if (ParseYahooDelayedOptionQuotePart(page.data(), &record, i) != noErr)
                break;
            table.push_back(record);
            // The first record's time decides for the whole chain, which keeps a chain already
            // logged from being written twice.
            if (i == 0 && record.time > lastTime)
                newChain = true;
            YieldOnThread(onThread);
        }
        // A chain this short changes neither the log nor the caller's table.
        if (table.size() <= kMinimumChain) {
            g.errorCount += 1;
            const std::string url = param->url;
            sLastFetchFailure = "no option chain in the page from " + ServerOf(url);
        } else {
            // A trailing pair nobody holds is no part of the chain.
            const size_t n = table.size();
            // At least six records exist here, so both indexes are valid. Only one pair is
            // removed: 40 records become 38.
            if (table[n - 1].openInterest == 0 && table[n - 2].openInterest == 0)
                table.resize(n - 2);
            if (!onThread && param->table) {
                // The old table is released only once the new block exists, so the caller keeps
                // the old chain when memory runs out.
                Ptr copy = NewPtrClear(table.size() * kOptionTickRecSize);
                if (copy) {
                    std::memcpy(copy, table.data(), table.size() * kOptionTickRecSize);
                    DisposePtr(param->table);
                    param->table = copy;
                }
            }
            if (newChain) {
                // The chain is gathered into one text so that the append can succeed or be undone
                // as a whole.
                std::string lines;
                char line[kTickLogLineSize];
                for (const GenericOptionTickRec& record : table)
                    lines.append(line, FormatOptionLogLine(&record, line));
                if (AppendWholeToLog(log, logName, lines) != noErr)
                    DebugLog("AquireOptionsQuotes could not append the chain to its log", 0, 0);
            }
        }
    }
    if (log) {
        std::fflush(log);
        std::fclose(log);
    }
    if (onThread) {
        SetStatus(task, "Done", false);
        // Must stay the last step, since nothing may read the record once it has been handed over.
        EndThreadTask(param);
    }
}

// ---- Daily history -------------------------------------------------------------

std::string DailyHistoryURL(const char* symbol, UInt32 from, UInt32 to)
{
    if (!symbol)
        return {};
    std::string url = QuoteServerForSource("YahooHistory") + "/table.csv?s=";
    // The service knows these two indexes only with a caret.
    if (std::strcmp(symbol, "DJI") == 0 || std::strcmp(symbol, "IXIC") == 0)
        url += "%5E";
    // A symbol that cannot be encoded gives an empty URL, which FetchWithRetry refuses without a
    // download.
    if (!AppendEncodedSymbol(url, symbol))
        return {};
    DateTimeRec a{}, b{};
    SecondsToDate(from, &a);
    SecondsToDate(to, &b);
    char query[128];
    // Months count from 0 in this query, days from 1: a start of 5 March 2004 is written
    // "&a=2&b=5&c=2004".
    std::snprintf(query, sizeof query, "&a=%d&b=%d&c=%d&d=%d&e=%d&f=%d&g=d&ignore=.csv", a.month - 1, a.day, a.year,
                  b.month - 1, b.day, b.year);
    return url + query;
}

void AquireHistoricalQuotes(AquireHistoricalQuotesRec* param)
{
    if (!param)
        return;
    const Boolean onThread = param->onThread;
    char task[80];
    std::snprintf(task, sizeof task, "Getting %.31s Historical Quotes", param->symbol);
    char logName[64];
    sLastFetchFailure.clear();
    // Only the first four letters are compared, so "TEST1" is skipped too. A skipped symbol still
    // reaches the end of the function, where a thread's record is released.
    if (std::strncmp(param->symbol, "TEST", 4) != 0 && DailyHistoryLogName(param->symbol, logName, sizeof logName)) {
        if (onThread)
            SetStatus(task, "In Progress", true);
        const std::string url = DailyHistoryURL(param->symbol, param->from, param->to);
        std::vector<char> answer = FetchWithRetry(url, 1, true, 10, false);
        // Newest day first in the answer: walked from its end, so the log
        // comes out oldest first. Every line that parses is kept.
        std::string lines;
        size_t days = 0;
        if (!answer.empty()) {
            std::vector<std::string> rows;
            std::string row;
            // A NUL ends the text early. Both line end characters close a row, and the empty row
            // between '\r' and '\n' is dropped.
            for (size_t i = 0; i < answer.size() && answer[i]; ++i) {
                const char c = answer[i];
                if (c == '\r' || c == '\n') {
                    if (!row.empty())
                        rows.push_back(std::move(row));
                    // A moved-from string has no guaranteed content, so it is emptied before the
                    // next row is gathered.
                    row.clear();
                } else {
                    row += c;
                }
            }
            // The last row may come without a line end.
            if (!row.empty())
                rows.push_back(std::move(row));
            char line[kTickLogLineSize];
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
                GenericTickRec tick{};
                std::memcpy(tick.symbol, param->symbol, strnlen(param->symbol, kMaxSymbolLength));
                if (onThread)
                    toolbox::YieldToAnyThread();
                // A heading or any other line that is not a day's prices fails here and is passed
                // over.
                if (ParseYahooHistoricalQuote(it->c_str(), &tick) != noErr)
                    continue;
                if (onThread) {
                    DateTimeRec date{};
                    SecondsToDate(tick.time, &date);
                    char text[32];
                    std::snprintf(text, sizeof text, "Date=%d/%d/%d", date.month, date.day, date.year);
                    SetStatus(task, text, false);
                }
                lines.append(line, FormatDailyLogLine(&tick, line));
                ++days;
            }
        }
        // An error page, an empty or a failed answer leaves the old log.
        if (!answer.empty() && days == 0)
            sLastFetchFailure = "no daily prices in the answer from " + ServerOf(url);
        // The log is replaced, not extended: afterwards it holds just the days of this answer, and
        // days outside the requested range are gone.
        if (days > 0 && ReplaceLogFile(logName, lines) != noErr)
            DebugLog("AquireHistoricalQuotes could not replace the daily history log", 0, 0);
    }
    if (onThread) {
        SetStatus(task, "Done", false);
        EndThreadTask(param);
    }
}

// Gives other threads a turn at each call; its arguments are not read and the result is noErr
// every time.
OSStatus MyURLSystemEventCallback(void*, UInt32, void*)
{
    toolbox::YieldToAnyThread();
    return noErr;
}
