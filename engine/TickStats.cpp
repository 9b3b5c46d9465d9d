// Unreached engine operations: the running mean, tick-log resampling and
// empty hooks.
#include "engine/TickStats.h"

#include "engine/HistoryAcquisition.h"
#include "engine/StatusWindow.h"
#include "engine/TickLog.h"
#include "foundation/Threads.h"
#include "toolbox/Files.h"
#include "toolbox/Threads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

// Averages prices over a ticker's ring and resamples a tick log into fixed-length buckets, with
// starters that put long work on threads. A starter copies what it needs into a parameter block
// first, so the task does not depend on the caller's strings or ticker. The resampler makes one
// pass over the log, holding a single bucket at a time, and its output file doubles as the record
// of how far earlier runs got.
OSErr AquireHistoricalQuotesOnThread(const char* symbol, UInt32 from, UInt32 to)
{
    auto* param = NewThreadTaskParam<AquireHistoricalQuotesRec>();
    if (!param)
        return memFullErr;
    // A null symbol goes in as an empty one, and one too long for the field is cut to fit.
    std::snprintf(param->symbol, sizeof param->symbol, "%s", symbol ? symbol : "");
    param->from = from;
    param->to = to;
    param->onThread = true;
    return RunTaskOnThread([](void* p) { AquireHistoricalQuotes(static_cast<AquireHistoricalQuotesRec*>(p)); },
                           param);
}

OSErr RemoveStatus(const char*)
{
    return noErr;
}

void ModuleMania() {}

void FiveSecondTask(toolbox::EventLoopTimerRef, void*) {}

void UpdateStockStats(TickerRec*) {}

float CalculateHistoricalAverage()
{
    return 0;
}

// The start index is kept in stat between calls and only moves forward, so each call just steps
// over ticks that have left the window. After a reset the mean covers the newest tick and those
// that follow it, not older ones still in the ring.
void UpdateAverage(TickStatRec* stat, TickerRec* ticker, long seconds, UInt32 now)
{
    if (!stat || !ticker)
        return;
    const SInt16 newest = ticker->newestTick;
    // Both indexes are needed for this test: once the ring has wrapped, newestTick can be 0 again,
    // but oldestTick has then moved on.
    if (newest == 0 && ticker->oldestTick == 0) {
        stat->average = 0;  // nothing in the ring yet
        return;
    }
    // A stale or broken index starts over at the newest tick.
    if (stat->startIndex < 0 || stat->startIndex >= kTickRingSize)
        stat->startIndex = newest;
    const UInt32 since = UInt32(now - UInt32(seconds));
    // A tick exactly `seconds` old still counts. The walk stops at the newest tick even if that
    // one is too old, so a quiet ticker averages to its last price.
    while (stat->startIndex != newest && ticker->ticks[stat->startIndex].time < since)
        stat->startIndex = SInt16((stat->startIndex + 1) % kTickRingSize);
    if (stat->startIndex == newest) {
        stat->average = ticker->ticks[newest].price;
        return;
    }
    double sum = 0;
    long n = 0;
    // Runs across the ring's end: from 254 to a newest of 2 it adds slots 254, 255, 0, 1 and 2,
    // five ticks.
    for (SInt16 i = stat->startIndex;; i = SInt16((i + 1) % kTickRingSize)) {
        sum += ticker->ticks[i].price;
        ++n;
        if (i == newest)
            break;
    }
    stat->average = float(sum / double(n));
}

OSErr CreateHistoryFileInThread(TickerRec* ticker, long seconds)
{
    if (!ticker || seconds <= 0)
        return paramErr;
    auto* param = NewThreadTaskParam<CreateHistoryFileRec>();
    if (!param)
        return memFullErr;
    std::memcpy(param->symbol, ticker->symbol, sizeof param->symbol);
    param->symbol[sizeof param->symbol - 1] = 0;
    param->seconds = seconds;
    return RunTaskOnThread([](void* p) { CreateHistoryFile(p, true); }, param);
}

namespace {

// Sums are kept in double beside the record; fields that are not combined keep the values of the
// bucket's first tick.
struct Bucket {
    GenericTickRec out{};
    double price = 0, lastTradeSize = 0, aveTradeSize = 0, dayChange = 0;
    long count = 0;
};

void AddToBucket(Bucket& b, const GenericTickRec& t)
{
    if (b.count == 0) {
        b.out = t;
    } else {
        b.out.bid = std::min(b.out.bid, t.bid);
        b.out.dayLow = std::min(b.out.dayLow, t.dayLow);
        b.out.ask = std::max(b.out.ask, t.ask);
        b.out.dayHigh = std::max(b.out.dayHigh, t.dayHigh);
        // These two take the latest tick's value and are not summed.
        b.out.numberOfTrades = t.numberOfTrades;
        b.out.volume = t.volume;
    }
    b.price += t.price;
    b.lastTradeSize += t.lastTradeSize;
    b.aveTradeSize += t.aveTradeSize;
    b.dayChange += t.dayChange;
    ++b.count;
}

// Needs at least one tick in the bucket, as it divides by the count. Adding 0.5 rounds sizes to
// the nearest: 100 and 101 give 101.
void FinishBucket(Bucket& b, UInt32 end)
{
    b.out.time = end;
    b.out.price = float(b.price / double(b.count));
    b.out.lastTradeSize = UInt32(b.lastTradeSize / double(b.count) + 0.5);
    b.out.aveTradeSize = UInt32(b.aveTradeSize / double(b.count) + 0.5);
    b.out.dayChange = float(b.dayChange / double(b.count));
}

// Every exit of the task goes through here, so the block is released once; param must not be used
// afterwards.
OSErr Finish(CreateHistoryFileRec* param, Boolean onThread, OSErr status)
{
    if (onThread)
        EndThreadTask(param);
    return status;
}

}  // namespace

OSErr CreateHistoryFile(void* p, Boolean onThread)
{
    auto* param = static_cast<CreateHistoryFileRec*>(p);
    if (!param || param->seconds <= 0)
        return Finish(param, onThread, paramErr);
    const UInt32 seconds = UInt32(param->seconds);
    char task[64];
    std::snprintf(task, sizeof task, "CreateHistoryFile %s %d secs", param->symbol, int(seconds));
    std::string logPath, folder;
    if (GetTickLogPath(param->symbol, &logPath) != noErr || GetEngineFolderPath(kTickLogFolderID, &folder) != noErr)
        return Finish(param, onThread, bdNamErr);
    char name[64];
    std::snprintf(name, sizeof name, "%s %d Secs.log", param->symbol, int(seconds));
    const std::string outPath = folder + name;

    // Buckets already in the output are not made again.
    UInt32 lastDone = 0;
    // Logs are read only as regular files: a FIFO or a device never ends.
    if (FILE* existing = toolbox::OpenRegularFile(outPath, "r")) {
        GenericTickRec last{};
        // Ends with the time of the last record, which is a bucket's end; 0 lets every tick
        // through.
        while (GetTickFromFile(existing, &last) == 0)
            lastDone = last.time;
        std::fclose(existing);
    }
    FILE* in = toolbox::OpenRegularFile(logPath, "r");
    if (!in)
        return Finish(param, onThread, fnfErr);
    const std::string temp = outPath + ".partial";
    std::error_code ec;
    // The file is opened for appending below, so leftovers of an earlier run would end up in the
    // result.
    std::filesystem::remove(temp, ec);
    if (std::filesystem::exists(outPath))
        std::filesystem::copy_file(outPath, temp, ec);
    FILE* out = std::fopen(temp.c_str(), "a");
    if (!out) {
        std::fclose(in);
        return Finish(param, onThread, ioErr);
    }
    SetStatus(task, "0 Completed", true);
    Bucket bucket;
    UInt32 bucketEnd = 0;
    long done = 0;
    bool failed = false;
    // An empty bucket writes nothing, which makes the call before the first tick harmless.
    auto flush = [&] {
        if (bucket.count == 0)
            return;
        FinishBucket(bucket, bucketEnd);
        failed |= WriteTickerToFile(out, &bucket.out) != noErr;
        bucket = Bucket();
        if (++done % 200 == 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%ld Completed", done);
            SetStatus(task, text, false);
            toolbox::YieldToAnyThread();
        }
    };
    GenericTickRec tick{};
    while (!failed && GetTickFromFile(in, &tick) == 0) {
        // With 60 seconds, times 120 to 179 give 180, while 180 itself opens the bucket ending at
        // 240.
        const UInt32 end = (tick.time / seconds + 1) * seconds;
        if (end <= lastDone)
            continue;
        // Must come before bucketEnd changes, as flush stamps the old bucket with it. Periods
        // without ticks leave no record.
        if (end != bucketEnd)
            flush();
        bucketEnd = end;
        AddToBucket(bucket, tick);
    }
    // No later tick closes the last bucket.
    flush();
    std::fclose(in);
    failed |= std::ferror(out) != 0;
    // Buffered text may fail to reach the disk only at the close, so its result counts before the
    // rename.
    failed |= std::fclose(out) != 0;
    if (failed) {
        std::filesystem::remove(temp, ec);
        SetStatus(task, "Failed", false);
        return Finish(param, onThread, ioErr);
    }
    std::filesystem::rename(temp, outPath, ec);
    SetStatus(task, "Done", false);
    return Finish(param, onThread, ec ? OSErr(ioErr) : OSErr(noErr));
}
