/*
 * Turns a symbol's tick log into a file of fixed-length time buckets, and builds from the
 * 60-second file a table of cumulative volume by day and minute. CreateHistorySecsFile wraps
 * Resample, which finds where the last pass stopped, gathers ticks in a Bucket and appends its
 * line. CreateHistoricalVolumeAverages runs that step first, then reads the file back into
 * link->volumeAverages and has SmoothVolumes repair rows. A line bears its bucket's end as its
 * time, and both the resuming and the minute arithmetic depend on that.
 */
#include "script/ResampledHistory.h"

#include "engine/StatusWindow.h"
#include "engine/TickLog.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Files.h"
#include "toolbox/Threads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

namespace {

constexpr UInt32 kOpeningSecond = 34200;  // 09:30:00

// Puts the position back where it was, so a caller can ask in the middle of reading.
long FileLength(FILE* file)
{
    long at = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    long length = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    return length;
}

// Price, day change and the two sizes are averaged, bid and low keep the smallest value, ask and
// high the largest. Volume is already cumulative, so the last tick's value stands for the bucket.
struct Bucket {
    UInt32 count = 0;
    double price = 0, dayChange = 0;
    uint64_t lastTradeSize = 0, aveTradeSize = 0;
    float lowBid = 1e9f, highAsk = -1e9f, high = -1e9f, low = 1e9f;
    UInt32 volume = 0, numberOfTrades = 0;

    void Add(const GenericTickRec& t)
    {
        ++count;
        price += t.price;
        dayChange += t.dayChange;
        lastTradeSize += t.lastTradeSize;
        aveTradeSize += t.aveTradeSize;
        lowBid = std::min(lowBid, t.bid);
        highAsk = std::max(highAsk, t.ask);
        high = std::max(high, t.dayHigh);
        low = std::min(low, t.dayLow);
        volume = t.volume;
        numberOfTrades = t.numberOfTrades;
    }
    // Needs at least one tick, since count is the divisor. The mean sizes lose their fraction: 100
    // and 201 give 150.
    GenericTickRec Line(UInt32 end) const
    {
        GenericTickRec t{};
        t.time = end;
        t.price = float(price / count);
        t.dayChange = float(dayChange / count);
        t.lastTradeSize = UInt32(lastTradeSize / count);
        t.aveTradeSize = UInt32(aveTradeSize / count);
        t.bid = lowBid;
        t.ask = highAsk;
        t.dayHigh = high;
        t.dayLow = low;
        t.volume = volume;
        t.numberOfTrades = numberOfTrades;
        return t;
    }
};

bool WriteLine(FILE* file, const GenericTickRec& tick)
{
    char line[kTickLogLineSize];
    size_t n = FormatTickLogLine(&tick, line);
    return std::fwrite(line, 1, n, file) == n;
}

// The resampling proper; false on any failure.
bool Resample(TickerRec* ticker, int seconds, bool threaded)
{
    std::string logPath, folder, outPath;
    if (GetTickLogPath(ticker->symbol, &logPath) != noErr || GetEngineFolderPath(kTickLogFolderID, &folder) != noErr)
        return false;
    const std::string name = HistorySecsFileName(ticker->symbol, seconds);
    if (toolbox::MakePathInFolder(folder, name, &outPath) != noErr)
        return false;
    FILE* log = std::fopen(logPath.c_str(), "rb");
    if (!log)
        return false;
    FILE* out = nullptr;
    if (OpenAndRewindFile(&out, kTickLogFolderID, name.c_str(), false) != noErr || !out) {
        std::fclose(log);
        return false;
    }
    // Measured before anything is appended: a failed write cuts the file back to this length.
    const long oldLength = FileLength(out);
    // Appending: the ticks of the buckets already written are skipped.
    UInt32 resumeAt = 0;
    GenericTickRec last{};
    if (ReadLastTickOfFile(out, &last, false) == noErr) {
        // The last line's time is the end of its bucket and so the first second not yet covered:
        // after a line for 34260, a tick at 34259 is dropped and one at 34260 opens the next
        // bucket.
        resumeAt = last.time;
        SetLocationInTickFile(log, resumeAt, 0, FileLength(log));
    } else {
        std::rewind(log);
    }
    // Reading the last line moved the position, and C requires a seek between reading and writing
    // one stream.
    std::fseek(out, 0, SEEK_END);

    GenericTickRec tick{};
    bool have = GetTickFromFile(log, &tick) == 0;
    while (have && tick.time < resumeAt)
        have = GetTickFromFile(log, &tick) == 0;
    bool ok = have, writeFailed = false;
    // Bucket bounds in 64 bits: a tick in the last bucket of the 32-bit
    // clock (a damaged line) would otherwise wrap its bucket's end. Such a
    // tick has no bucket a line can name, and is skipped.
    const uint64_t n = uint64_t(seconds);
    // With 60 seconds the last bucket would start at 4294967280 and end at 4294967340, past the
    // 32-bit limit, so ticks from 4294967280 on are refused.
    const auto unbucketable = [n](UInt32 t) { return uint64_t(t) / n * n + n > UINT32_MAX; };
    const auto skipUnbucketable = [&] {
        while (have && unbucketable(tick.time)) {
            const std::string line = "CreateHistoryFile " + std::string(ticker->symbol) + ": skipped the tick at " +
                                     std::to_string(tick.time) + ", which has no bucket";
            DebugLog(line.c_str(), 0, 0);
            have = GetTickFromFile(log, &tick) == 0;
        }
    };
    skipUnbucketable();
    uint64_t start = have ? uint64_t(tick.time) / n * n : 0;
    long buckets = 0;
    // Each turn writes one bucket, then moves start to the next tick's. With 60 seconds, start
    // 34200 and the next tick at 34510, start becomes 34500 and the four empty buckets between
    // cost no turn.
    while (ok && have) {
        Bucket bucket;
        // Only the upper bound is tested: a tick whose time steps back joins the current bucket,
        // as earlier ones are already written.
        while (have && tick.time < start + n) {
            bucket.Add(tick);
            have = GetTickFromFile(log, &tick) == 0;
        }
        // The final bucket is written as the mean of its own ticks.
        if (bucket.count > 0 && !WriteLine(out, bucket.Line(UInt32(start + n))))
            ok = false, writeFailed = true;
        skipUnbucketable();
        // Skip empty buckets at once: a gap writes nothing.
        if (have && tick.time >= start + n)
            start = uint64_t(tick.time) / n * n;
        else
            start += n;
        if (++buckets % 200 == 0 && threaded) {
            SetStatus(("CreateHistoryFile " + std::string(ticker->symbol) + " " + std::to_string(seconds) + " secs")
                          .c_str(),
                      (std::to_string(buckets) + " Completed").c_str(), false);
            toolbox::YieldToAnyThread();
        }
    }
    // Lines may still sit in the stream's buffer, so a full disk can show up only here. Closing
    // comes before the cut below, so that nothing is written after it.
    if (std::fflush(out) != 0)
        ok = false, writeFailed = true;
    std::fclose(out);
    std::fclose(log);
    if (writeFailed) {
        // A failed write leaves the file as it was before this pass.
        std::error_code ec;
        std::filesystem::resize_file(outPath, uintmax_t(oldLength), ec);
    }
    return ok;
}

} // namespace

std::string HistorySecsFileName(const char* symbol, int seconds)
{
    return std::string(symbol) + " " + std::to_string(seconds) + " Secs.log";
}

// A threaded task owns its block: it is freed here and the thread count lowered. Otherwise the
// block stays the caller's, which may keep it on the stack.
long CreateHistorySecsFile(void* taskRec)
{
    auto* task = static_cast<HistorySecsTaskRec*>(taskRec);
    if (!task || !task->ticker) {
        toolbox::SysBeep();
        return 0;
    }
    // The lower bound also keeps Resample from dividing by zero.
    const int seconds = std::clamp<SInt32>(task->seconds, 1, 32767);
    const bool threaded = task->threaded;
    const std::string status =
        "CreateHistoryFile " + std::string(task->ticker->symbol) + " " + std::to_string(seconds) + " secs";
    if (threaded)
        SetStatus(status.c_str(), "In Progress", true);
    if (!Resample(task->ticker, seconds, threaded))
        toolbox::SysBeep();
    if (threaded) {
        std::free(task);
        --g.threadCount;
        SetStatus(status.c_str(), "Done", false);
    }
    return 0;
}

OSErr CreateHistoricalVolumeAverages(TickerLLRec* link, UInt32 time, short days)
{
    if (!link || !link->ticker)
        return paramErr;
    // Brought up to date first, so the newest days are in it.
    HistorySecsTaskRec task{link->ticker, 60, false};
    CreateHistorySecsFile(&task);

    // Allocated before the old table is freed, so running out of memory leaves the link with the
    // table it had.
    auto* table = static_cast<HistoricalVolumeTableRec*>(std::calloc(1, sizeof(HistoricalVolumeTableRec)));
    if (!table)
        return memFullErr;
    std::free(link->volumeAverages);
    link->volumeAverages = reinterpret_cast<Ptr>(table);
    table->rowCapacity = kVolumeTableRows;
    table->day = time / 86400;

    std::string folder, path;
    if (GetEngineFolderPath(kTickLogFolderID, &folder) != noErr ||
        toolbox::MakePathInFolder(folder, HistorySecsFileName(link->ticker->symbol, 60), &path) != noErr)
        return fnfErr;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return fnfErr;
    // For 30 days the reading starts 45 calendar days back. A time smaller than that span starts
    // at 0 instead of wrapping.
    const uint64_t back = (uint64_t(std::max<short>(days, 0)) + 15) * 86400;
    SetLocationInTickFile(file, time > back ? UInt32(time - back) : 0, 0, FileLength(file));

    OSErr result = 1;
    GenericTickRec line{};
    bool first = true;
    UInt32 currentDay = 0;
    while (GetTickFromFile(file, &line) == 0) {
        if (line.time > time) {
            result = noErr;
            break;
        }
        if (first) {
            currentDay = line.time / 86400;
            first = false;
        }
        // One second is taken off because the time is the bucket's end: 34260 gives minute 0 and
        // 57600 gives minute 389. A time before the opening wraps to a huge unsigned number and is
        // dropped by the range test.
        const UInt32 s = (line.time - 1) % 86400;
        const UInt32 m = (s - kOpeningSecond) / 60;
        if (m >= kVolumeTableMinutes)
            continue;
        const UInt32 day = line.time / 86400;
        if (day != currentDay) {
            ++table->dayCount;
            currentDay = day;
            table->newestRow = SInt16((table->newestRow + 1) % kVolumeTableRows);
            // The rows form a ring, so this one may still hold an older day.
            std::memset(table->volumes[table->newestRow], 0, sizeof table->volumes[0]);
        }
        table->volumes[table->newestRow][m] = line.volume;
    }
    std::fclose(file);
    if (!first)
        table->day = std::max(table->day, currentDay);
    // dayCount counts changes of day, not days: after three days it is 2, so rows 0 and 1 are
    // smoothed and row 2, the newest, stays as read.
    const UInt32 rows = std::min<UInt32>(table->dayCount, kVolumeTableRows);
    for (UInt32 r = 0; r < rows; ++r)
        SmoothVolumes(table->volumes[r]);
    return result;
}

// A row starting 0, 0, 300 becomes 100, 200, 300.
void SmoothVolumes(UInt32* v)
{
    constexpr int n = kVolumeTableMinutes;
    // Gaps: each run of zeros filled in equal steps up to the next value.
    for (int i = 0; i < n; ++i) {
        if (v[i] != 0)
            continue;
        int j = i + 1;
        while (j < n && v[j] == 0)
            ++j;
        if (j == n)
            break;  // trailing zeros stay
        // Exchanged so that the unsigned difference below cannot wrap: 500, 0, 0, 200 becomes 200,
        // 300, 400, 500.
        if (i > 0 && v[j] < v[i - 1])
            std::swap(v[i - 1], v[j]);
        const UInt32 before = i > 0 ? v[i - 1] : 0;
        v[i] = before + (v[j] - before) / UInt32(j - i + 1);
        for (int k = i + 1; k < j; ++k)
            v[k] = v[k - 1] + (v[j] - v[i]) / UInt32(j - i);
        i = j;
    }
    // Dips: a value below the one before it becomes the mean of its neighbours.
    for (int pass = 0; pass < 10; ++pass) {
        bool changed = false;
        for (int i = n - 2; i >= 2; --i) {
            if (v[i] >= v[i - 1])
                continue;
            if (v[i + 1] < v[i - 1])
                std::swap(v[i + 1], v[i - 1]);
            // In 100, 300, 200, 400 the 200 becomes 350. The sum is taken in 64 bits because two
            // large volumes can exceed 32.
            v[i] = UInt32((uint64_t(v[i + 1]) + v[i - 1]) / 2);
            changed = true;
        }
        if (!changed)
            break;
    }
}

void InstallResampledHistory()
{
    // The cap comes before the cast to short, where a count such as 70000 would turn into 4464.
    gCreateVolumeAverages = [](TickerLLRec* link, UInt32 time, uint32_t days) -> OSStatus {
        return CreateHistoricalVolumeAverages(link, time, short(std::min<uint32_t>(days, 30)));
    };
}
