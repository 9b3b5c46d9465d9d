// The four history feeds and their start-up.
#include "engine/HistoryFeeds.h"

#include "engine/EngineServices.h"
#include "engine/HistoryAcquisition.h"
#include "engine/HistoryLogs.h"
#include "engine/HistoryTasks.h"
#include "engine/IntradaySync.h"
#include "engine/MarketClock.h"
#include "engine/Modules.h"
#include "engine/QuotePageParsers.h"
#include "engine/StatusWindow.h"
#include "engine/TickIntake.h"
#include "engine/TickLog.h"
#include "engine/TickLogFiles.h"
#include "engine/Tickers.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/Threads.h"
#include "toolbox/Threads.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Both are in seconds; the year is 365 days of 86400, so a leap day is not counted.
constexpr UInt32 kDay = 86400;
constexpr UInt32 kYear = 31536000;

UInt32 TodayMidnight()
{
    // The clock counts from a midnight, so dropping the remainder lands on one: 260000 - 260000 %
    // 86400 gives 259200.
    return g.now - g.now % kDay;
}

// The whole field is zeroed before the copy, since the feeds later copy it as a block of
// kSymbolFieldSize bytes. A longer symbol is cut at kMaxSymbolLength.
void CopySymbol(char* field, const char* symbol)
{
    std::memset(field, 0, kSymbolFieldSize);
    std::memcpy(field, symbol, strnlen(symbol, kMaxSymbolLength));
}

// The name doubles as the feed's key in the status window, so a feed builds it once and passes the
// same text to every SetStatus. The plug-in ID is spelled high byte first: 'ABCD' with symbol
// "XYZ" ends in "ABCD XYZ". The symbol is cut at 11 characters.
void FeedTaskName(char* name, size_t size, const char* prefix, const ModuleRec* module, const char* symbol)
{
    const OSType id = module->pluginID;
    if (symbol)
        std::snprintf(name, size, "%s %c%c%c%c %.11s", prefix, char(id >> 24), char(id >> 16), char(id >> 8),
                      char(id), symbol);
    else
        std::snprintf(name, size, "%s %c%c%c%c", prefix, char(id >> 24), char(id >> 16), char(id >> 8), char(id));
}

void ShowTime(const char* task, UInt32 time)
{
    char text[32];
    SetStatus(task, CreateTimeCString(time, text), false);
}

// Only nodes found on the module's list are read; link itself is just compared. A feed can
// therefore ask about a pointer it held across a yield, even when the subscription has gone
// meanwhile. Null counts as not subscribed.
bool HasSubscription(const ModuleRec* module, const TickerLLRec* link)
{
    if (!link)
        return false;
    for (const TickerLLRec* l = module->subscriptions; l; l = l->next)
        if (l == link)
            return !l->unlinked;
    return false;
}

bool AllSubscriptionsHeld(const ModuleRec* module, const MultipleQuotesTaskRec* task)
{
    // The module's live subscriptions gathered once: asking the list for
    // each link of a feed of n symbols cost n * n at every yield.
    std::unordered_set<const TickerLLRec*> held;
    for (const TickerLLRec* l = module->subscriptions; l; l = l->next)
        if (!l->unlinked)
            held.insert(l);
    // One missing or null link fails the whole task; a task with no links passes.
    for (SInt16 i = 0; i < task->count; ++i)
        if (!task->links[i] || !held.count(task->links[i]))
            return false;
    return true;
}

// AllSubscriptionsHeld for a feed that asks at every yield: the whole
// check runs again only after some subscription was retired, since a link
// leaves its module's list only by being retired.
class HeldSubscriptions {
public:
    HeldSubscriptions(const ModuleRec* module, const MultipleQuotesTaskRec* task) : fModule(module), fTask(task) {}
    bool Held()
    {
        // The count is taken before the list is walked and kept with the answer, so any later
        // retirement makes the two differ and forces a new walk.
        const UInt64 retired = RetiredSubscriptionCount();
        // Only a positive answer is reused. The first call, and each one after a negative answer,
        // walks the list.
        if (fHeld && retired == fRetired)
            return true;
        fRetired = retired;
        fHeld = AllSubscriptionsHeld(fModule, fTask);
        return fHeld;
    }

private:
    const ModuleRec* fModule;
    const MultipleQuotesTaskRec* fTask;
    UInt64 fRetired = 0;
    bool fHeld = false;
};

// The flag can be set while another thread runs or an event is handled, so an answer holds only
// until the next such call. The feeds ask again after each of them before going on with the
// module.
bool BeingReleased(const ModuleRec* module)
{
    return (module->flags & kModuleBeingReleased) != 0;
}

// Applies only when the range ended before today began; a range that reaches into today leaves
// lastSentTime as it was.
void MarkHistoryOnly(TickerLLRec* link, UInt32 endTime)
{
    if (link && endTime < TodayMidnight())
        link->lastSentTime = kHistoryOnlySubscription;
}

// These are markers for a bar without a price yet. The single intraday feed replaces them with the
// first price it reads and then widens low and high from there.
void ResetBar(GenericTickRec& record)
{
    record.intraQuoteLow = kEmptyBarLow;
    record.intraQuoteHigh = kEmptyBarHigh;
    record.intraQuoteOpen = kUnsetBarOpen;
}

// Leaves the file positioned at its end, so the caller has to seek before reading. A failed seek
// counts as length 0.
long FileLength(FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    return std::ftell(file);
}

// The end of every feed: "Done", files closed, the module's bookkeeping,
// then the thread's count and the task block.
void EndFeed(const char* task, ModuleRec* module, void* block, const std::vector<FILE*>& files)
{
    SetStatus(task, "Done", false);
    // The intraday logs are readers that a replacement of the log reaches.
    for (FILE* file : files)
        CloseTickLogReader(file);
    // The order matters: the module is told while the task block still exists, and the block goes
    // last. Callers return at once afterwards and touch neither task nor block again.
    HistoryFeedEnded(module);
    EndThreadTask(block);
}

// ---- End-of-day logs ----------------------------------------------------------

bool LogName(const char* symbol, UInt32 tickType, char* name, size_t size)
{
    // Any type other than the option one falls to the daily log.
    return tickType == kOptionHistoryTickType ? OptionHistoryLogName(symbol, name, size)
                                              : DailyHistoryLogName(symbol, name, size);
}

// Reads the next record of the log's kind into room; false at the end.
bool ReadEndOfDayRecord(FILE* file, UInt32 tickType, GenericTickRec* room)
{
    // Both readers report success as zero; this turns that into one bool so the feeds need not
    // know which kind of log they read.
    if (tickType == kOptionHistoryTickType)
        return GetEndOfDayOptionTickInTickRoom(file, room) == noErr;
    return GetEndOfDayTickFromFile(file, room) == 0;
}

// Opens the end-of-day log, refreshes a stale daily history (its last
// record older than a day before endTime; a refresh that fails is told to
// the module in an 'HFai' event) and positions the file at the
// first line at or after startTime. False (file closed) when it cannot be
// opened, the module is released meanwhile, or no line is that late.
bool OpenEndOfDayLog(const char* symbol, UInt32 tickType, UInt32 startTime, UInt32* endTime, ModuleRec* module,
                     FILE** file)
{
    char name[64];
    *file = nullptr;
    if (!LogName(symbol, tickType, name, sizeof name) || OpenAndRewindFile(file, kTickLogFolderID, name, false) != noErr)
        return false;
    GenericTickRec last{};
    const bool haveLast = ReadLastTickOfFile(*file, &last, tickType == kOptionHistoryTickType) == noErr;
    // An end in the future is pulled back to today's close, otherwise every log would look stale
    // for lacking days that have not happened. The caller gets the lowered value and uses it as
    // the feed's limit.
    if (g.now < *endTime)
        *endTime = TodayMidnight() + kMarketCloseTimeOfDay;
    // A log without a readable last record counts as stale as well. With a last record at 864000,
    // an end of 950400 is still fresh and 950401 starts a download.
    if (!haveLast || last.time + kDay < *endTime) {
        // The download puts a new file in the log's place, so a handle kept open would go on
        // reading the old one. The log is opened again below.
        std::fclose(*file);
        *file = nullptr;
        AquireHistoricalQuotesRec param{};
        CopySymbol(param.symbol, symbol);
        // The download replaces the whole log, so it covers at least the past year even for a
        // short request. A start 30 days ago still fetches a year; a start two years ago fetches
        // both years.
        param.from = std::min(startTime, g.now - kYear);
        param.to = g.now;
        param.onThread = false;
        AquireHistoricalQuotes(&param);
        // Copied because the function returns a reference to shared text that another fetch may
        // change while events are handled.
        const std::string failure = LastHistoryFetchFailure();
        // The download dispatched events: the module may be going.
        if (BeingReleased(module))
            return false;
        // The chart would otherwise stay empty, or show stale days, without a word.
        if (!failure.empty()) {
            std::string text = std::string("The ") + symbol + " daily history did not download: " + failure;
            // The event carries a pointer into text, which lives only to the end of this block.
            SendPluginSpecificEvent(module, module->pluginID, kHistoryFailedEventKind, text.data());
        }
        // Sending the event may itself have led to the module's release, hence the second test.
        // After a failed download the old log is reopened and its days are still sent.
        if (BeingReleased(module) || OpenAndRewindFile(file, kTickLogFolderID, name, false) != noErr) {
            // The file is still null when the release test alone ended the condition.
            if (*file)
                std::fclose(*file);
            *file = nullptr;
            return false;
        }
    }
    std::rewind(*file);
    char line[256];
    for (;;) {
        // The position is noted before the line is read, so the feed can be put back at the start
        // of the line that qualifies. With lines at 100, 200 and 300 and a start of 150, reading
        // resumes at the line for 200.
        const long at = std::ftell(*file);
        if (!Macfgets(line, sizeof line, *file)) {
            std::fclose(*file);
            *file = nullptr;
            return false;
        }
        char* c = line;
        while (*c == ' ' || *c == '\t')
            ++c;
        // A blank line has no time to compare; parsing it would give a meaningless one.
        if (!*c)
            continue;
        if (ParseUInt32(&c) >= startTime) {
            std::fseek(*file, startTime == 0 ? 0 : at, SEEK_SET);
            return true;
        }
    }
}

// One working entry of a multiple feed.
struct FeedEntry {
    TickerLLRec* link = nullptr;
    // Holds the bar that was read but not yet sent. When the log has run out, its time is set to
    // endTime + 1, which sorts it behind every bar still in range.
    GenericTickRec record{};  // or a GenericOptionTickRec in the same room
    FILE* file = nullptr;
    UInt32 tickType = 0;
};

// Gives one slot per entry, null where a log has not been opened yet, so a feed that gives up
// halfway can still hand over what it opened.
std::vector<FILE*> FilesOf(const std::vector<FeedEntry>& entries)
{
    std::vector<FILE*> files;
    for (const FeedEntry& e : entries)
        files.push_back(e.file);
    return files;
}

// The entries by their next record's time, the earliest on top and the
// first entry among equals: a search of every entry for every bar cost a
// feed of n symbols n times its bars.
class EarliestEntries {
public:
    // The heap keeps its own copy of each time, plus the entry's index. The entries must therefore
    // stay in place, and each change of the top record's time must be reported through TopMoved.
    explicit EarliestEntries(const std::vector<FeedEntry>& entries)
    {
        for (size_t i = 0; i < entries.size(); ++i)
            fHeap.push_back({entries[i].record.time, i});
        std::make_heap(fHeap.begin(), fHeap.end(), Later);
    }
    // Needs at least one entry; the feeds test for an empty list before asking.
    size_t Top() const { return fHeap.front().second; }
    // The top entry's record changed: it sinks to its new place, in one
    // pass down where a pop and a push made two. Entries never tie (the
    // index breaks equal times), so the order of tops is the same.
    void TopMoved(UInt32 time)
    {
        // Example: from (100,0), (200,1), (150,2), moving the top to 180 compares the children,
        // picks (150,2) as the earlier, lifts it to the top and leaves (180,0) in its old place.
        // Entry 2 is now next.
        const std::pair<UInt32, size_t> moved{time, fHeap.front().second};
        const size_t count = fHeap.size();
        size_t at = 0;
        for (size_t child = 1; child < count; child = 2 * at + 1) {
            if (child + 1 < count && Later(fHeap[child], fHeap[child + 1]))
                ++child;
            // Neither child is earlier than the moved entry, so this is its place.
            if (!Later(moved, fHeap[child]))
                break;
            fHeap[at] = fHeap[child];
            at = child;
        }
        fHeap[at] = moved;
    }

private:
    // Pairs compare by time first and by index second. Passing "greater" to a standard heap, which
    // keeps its largest on top, puts the smallest there.
    static bool Later(const std::pair<UInt32, size_t>& a, const std::pair<UInt32, size_t>& b) { return a > b; }
    std::vector<std::pair<UInt32, size_t>> fHeap;
};

}  // namespace

// ---- Single intraday feed ------------------------------------------------------------

void SendHistoricalQuotesToModuleTask(void* block)
{
    auto* task = static_cast<HistoricalQuotesTaskRec*>(block);
    ModuleRec* module = task->module;
    TickerRec* ticker = task->ticker;
    char name[80];
    FeedTaskName(name, sizeof name, "SendHistoricalQuotes", module, ticker->symbol);
    SetStatus(name, "In Progress", true);

    // The ticker's request gives the interval only when no live subscription is found below; a
    // negative value becomes 0, which sends every tick.
    UInt32 frequency = ticker->request ? UInt32(std::max<SInt16>(ticker->request->updateFrequency, 0)) : 0;
    TickerLLRec* link = nullptr;
    for (TickerLLRec* l = module->subscriptions; l; l = l->next)
        if (!l->unlinked && l->ticker == ticker) {
            link = l;
            break;
        }
    if (link) {
        frequency = link->updateFrequency;
        MarkHistoryOnly(link, task->endTime);
    }
    if (BeingReleased(module)) {
        EndFeed(name, module, block, {});
        return;
    }
    FILE* file = nullptr;
    if (link && g.prefs.syncHistoricalIntraday == 1) {
        // The sync can let other threads and events run, so both module and subscription are
        // checked again before either is used.
        SyncHistoricalIntradayData(task->startTime, task->endTime, ticker);
        if (BeingReleased(module) || !HasSubscription(module, link)) {
            EndFeed(name, module, block, {});
            return;
        }
    }
    // Ticks still in memory are written out first, so that the log about to be read includes them.
    SaveSome(ticker);
    if (OpenTickLogReader(ticker->symbol, &file) != noErr) {
        EndFeed(name, module, block, {file});
        return;
    }
    SetLocationInTickFile(file, task->startTime, 0, FileLength(file));

    GenericTickRec record{};
    ResetBar(record);
    UInt32 lastSent = 0;
    // Starting at 9, the first yield comes after 22 bars and then every 30. The time is shown only
    // when both 30 and 200 divide the count, which is every 600 bars.
    UInt32 count = 9;
    char symbol[kSymbolFieldSize];
    CopySymbol(symbol, ticker->symbol);
    while (GetTickFromFile(file, &record) == 0) {
        // Each tick is folded into the bar before the interval test, so skipped ticks still count.
        // With interval 60 and the last bar at 1000, prices 5 at 1020, 7 at 1040 and 6 at 1060
        // give one bar at 1060: open 5, low 5, high 7, price 6.
        const float price = record.price;
        if (price < record.intraQuoteLow)
            record.intraQuoteLow = price;
        if (price > record.intraQuoteHigh)
            record.intraQuoteHigh = price;
        if (record.intraQuoteOpen == kUnsetBarOpen)
            record.intraQuoteOpen = price;
        // Since lastSent starts at 0, the first tick passes without waiting for an interval to
        // fill.
        if (record.time < lastSent + frequency)
            continue;
        if (record.time > task->endTime) {
            // Tells the module that the range is complete. It is sent only when a bar beyond the
            // end is met, not when the log simply runs out.
            SendPluginSpecificEvent(module, module->pluginID, kTerminateEventKind, nullptr);
            break;
        }
        std::memcpy(record.symbol, symbol, sizeof symbol);
        SendPluginSpecificEvent(module, module->pluginID, kQuoteEventKind, &record);
        ResetBar(record);
        lastSent = record.time;
        if (count % 30 == 0) {
            if (count % 200 == 0)
                ShowTime(name, record.time);
            toolbox::YieldToAnyThread();
            if (BeingReleased(module) || !HasSubscription(module, link))
                break;
            // Ticks that arrived during the yield go into the log this loop is still reading. It
            // comes after the check because the subscription may have ended.
            SaveSome(ticker);
        }
        ++count;
    }
    EndFeed(name, module, block, {file});
}

// ---- Multiple intraday feed ------------------------------------------------------------

void SendMultipleHistoricalQuotesToModuleTask(void* block)
{
    auto* task = static_cast<MultipleQuotesTaskRec*>(block);
    ModuleRec* module = task->module;
    HeldSubscriptions subscriptions(module, task);
    char name[80];
    FeedTaskName(name, sizeof name, "SendHistoricalQuotes", module, nullptr);
    SetStatus(name, "In Progress", true);

    const UInt32 endTime = task->endTime;
    // A negative count is treated as an empty feed instead of turning into a huge size.
    std::vector<FeedEntry> entries(size_t(std::max<SInt16>(task->count, 0)));
    // Released or unsubscribed before the thread first ran: nothing to send.
    if (BeingReleased(module) || !subscriptions.Held()) {
        EndFeed(name, module, block, {});
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        FeedEntry& entry = entries[i];
        entry.link = task->links[i];
        // Held has just confirmed that each link is non-null and live, which is what allows it to
        // be followed here. That is why the check is repeated after every sync.
        TickerRec* ticker = entry.link->ticker;
        if (g.prefs.syncHistoricalIntraday == 1) {
            SyncHistoricalIntradayData(task->startTime, endTime, ticker);
            if (BeingReleased(module) || !subscriptions.Held()) {
                EndFeed(name, module, block, FilesOf(entries));
                return;
            }
        }
        SaveSome(ticker);
        if (OpenTickLogReader(ticker->symbol, &entry.file) != noErr) {
            // A single log that cannot be opened ends the whole feed before any bar is sent, and
            // the logs opened so far are closed.
            EndFeed(name, module, block, FilesOf(entries));
            return;
        }
        SetLocationInTickFile(entry.file, task->startTime, 0, FileLength(entry.file));
        ResetBar(entry.record);
        MarkHistoryOnly(entry.link, endTime);
        CopySymbol(entry.record.symbol, ticker->symbol);
        if (GetTickFromFile(entry.file, &entry.record) != 0)
            entry.record.time = endTime + 1;
    }

    bool stopped = false;
    // Built only now, when every entry has its first time. From here the loop merges the logs into
    // one stream in time order.
    EarliestEntries earliest(entries);
    for (UInt32 count = 15; !entries.empty(); ++count) {
        FeedEntry& entry = entries[earliest.Top()];
        // The top is the earliest of all, so once it lies past the end no other entry has anything
        // left to send.
        if (entry.record.time > endTime)
            break;
        // The subscription's own tick array is filled before the event goes out, so a module that
        // looks there while handling it finds this bar.
        AddTickToTickerLLArray(entry.link, &entry.record);
        SendPluginSpecificEvent(module, module->pluginID, kQuoteEventKind, &entry.record);
        // Counting from 15, the first yield follows the 36th bar and later ones come every 50.
        // Once subscriptions are gone, the loop leaves before following entry.link again.
        if (count % 50 == 0) {
            if (count % 250 == 0)
                ShowTime(name, entry.record.time);
            toolbox::YieldToAnyThread();
            if (BeingReleased(module) || !subscriptions.Held()) {
                stopped = true;
                break;
            }
            // Most tickers have nothing new to save: asked in place.
            for (const FeedEntry& e : entries)
                if (TickerRec* ticker = e.link->ticker; ticker && ticker->lastSavedTick != ticker->newestTick)
                    SaveSome(ticker);
        }
        // At least 1, because the next line divides by it.
        const UInt32 frequency = std::max<UInt32>(entry.link->updateFrequency, 1);
        // The next multiple of the interval strictly after this bar: with 60, both 1003 and 1019
        // lead to 1020, and 1020 itself to 1080. The sum is done in 64 bits so it cannot wrap near
        // the top of the range.
        const UInt32 until = UInt32((UInt64(entry.record.time) + frequency) / frequency * frequency);
        if (GetTickFromFileWithTime(entry.file, &entry.record, until) != noErr)
            entry.record.time = endTime + 1;
        earliest.TopMoved(entry.record.time);
    }
    // A range that reaches the present gets no terminate event, nor does a feed stopped by a
    // release or a lost subscription.
    if (!stopped && endTime < g.now)
        SendPluginSpecificEvent(module, module->pluginID, kTerminateEventKind, nullptr);
    EndFeed(name, module, block, FilesOf(entries));
}

// ---- Single end-of-day feed ------------------------------------------------------------

void SendEndOfDayQuotesToModuleTask(void* block)
{
    auto* task = static_cast<EndOfDayQuotesTaskRec*>(block);
    ModuleRec* module = task->module;
    char symbol[kSymbolFieldSize];
    CopySymbol(symbol, task->symbol);
    char name[80];
    FeedTaskName(name, sizeof name, "SendEndOfDayQuotes", module, symbol);
    SetStatus(name, "In Progress", true);

    // Any unknown type is read as daily history, which keeps log name, reader and event kind in
    // agreement.
    const UInt32 tickType = task->tickType == kOptionHistoryTickType ? kOptionHistoryTickType : kDailyHistoryTickType;
    UInt32 endTime = task->endTime;
    FILE* file = nullptr;
    // endTime may come back lower than the task asked for; the local value is the one to use from
    // here on.
    if (!OpenEndOfDayLog(symbol, tickType, task->startTime, &endTime, module, &file)) {
        EndFeed(name, module, block, {file});
        return;
    }
    UInt32 lastSent = 0;
    for (UInt32 count = 1;; ++count) {
        // The yield comes before the read, so a module released meanwhile is noticed before
        // another bar is read or sent. The first one follows 19 bars.
        if (count % 20 == 0) {
            toolbox::YieldToAnyThread();
            if (BeingReleased(module))
                break;
        }
        GenericTickRec record{};
        if (!ReadEndOfDayRecord(file, tickType, &record) || record.time > endTime)
            break;
        CopySymbol(record.symbol, symbol);
        SendPluginSpecificEvent(module, module->pluginID,
                                tickType == kOptionHistoryTickType ? kOptionQuoteEventKind : kEndOfDayQuoteEventKind,
                                &record);
        lastSent = record.time;
    }
    // Today's bar from the live ticker, when the log ends before it.
    if (tickType == kDailyHistoryTickType && lastSent < endTime && !BeingReleased(module)) {
        if (TickerRec* ticker = GetTickerFromSymbol(symbol)) {
            // A copy, so that the new time and symbol below do not reach the live ticker.
            GenericTickRec newest = ticker->ticks[ticker->newestTick];
            // Accepts a tick up to a day past the end, but only if it is newer than the last bar
            // sent. With an end of 1000000 and a last bar at 913600, a tick at 1050000 qualifies
            // and goes out stamped 1000000.
            if (newest.time <= endTime + kDay && newest.time > lastSent) {
                newest.time = endTime;
                CopySymbol(newest.symbol, symbol);
                SendPluginSpecificEvent(module, module->pluginID, kEndOfDayQuoteEventKind, &newest);
            }
        }
    }
    EndFeed(name, module, block, {file});
}

// ---- Multiple end-of-day feed ------------------------------------------------------------

void SendMultipleEndOfDayQuotesToModuleTask(void* block)
{
    auto* task = static_cast<MultipleQuotesTaskRec*>(block);
    ModuleRec* module = task->module;
    HeldSubscriptions subscriptions(module, task);
    char name[80];
    FeedTaskName(name, sizeof name, "SendHistoricalQuotes", module, nullptr);
    SetStatus(name, "In Progress", true);

    UInt32 endTime = task->endTime;
    std::vector<FeedEntry> entries(size_t(std::max<SInt16>(task->count, 0)));
    if (BeingReleased(module) || !subscriptions.Held()) {
        EndFeed(name, module, block, {});
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        FeedEntry& entry = entries[i];
        entry.link = task->links[i];
        TickerRec* ticker = entry.link->ticker;
        entry.tickType = ticker->tickType == kOptionHistoryTickType ? kOptionHistoryTickType : kDailyHistoryTickType;
        char symbol[kSymbolFieldSize];
        CopySymbol(symbol, ticker->symbol);
        // All entries share one endTime, so a future end lowered by the first log also limits the
        // ones opened after it.
        const bool opened = OpenEndOfDayLog(symbol, entry.tickType, task->startTime, &endTime, module, &entry.file);
        // Opening may have run a download and let events through, so the links are checked again
        // before the next one is followed.
        if (!opened || !subscriptions.Held()) {
            EndFeed(name, module, block, FilesOf(entries));
            return;
        }
        CopySymbol(entry.record.symbol, symbol);
        if (!ReadEndOfDayRecord(entry.file, entry.tickType, &entry.record))
            entry.record.time = endTime + 1;
    }

    bool stopped = false;
    EarliestEntries earliest(entries);
    for (UInt32 count = 15; !entries.empty(); ++count) {
        FeedEntry& entry = entries[earliest.Top()];
        if (entry.record.time > endTime)
            break;
        AddTickToTickerLLArray(entry.link, &entry.record);
        SendPluginSpecificEvent(module, module->pluginID,
                                entry.tickType == kOptionHistoryTickType ? kOptionQuoteEventKind
                                                                         : kEndOfDayQuoteEventKind,
                                &entry.record);
        if (count % 50 == 0) {
            if (count % 250 == 0)
                ShowTime(name, entry.record.time);
            toolbox::YieldToAnyThread();
            if (BeingReleased(module) || !subscriptions.Held()) {
                stopped = true;
                break;
            }
        }
        char symbol[kSymbolFieldSize];
        // The read below refills the record, so the symbol is set aside and put back, whether or
        // not the read succeeds.
        std::memcpy(symbol, entry.record.symbol, sizeof symbol);
        if (!ReadEndOfDayRecord(entry.file, entry.tickType, &entry.record))
            entry.record.time = endTime + 1;
        std::memcpy(entry.record.symbol, symbol, sizeof symbol);
        // Runs after a failed read too: the time past the end sinks the finished entry below those
        // with bars left.
        earliest.TopMoved(entry.record.time);
    }
    // Unlike the multiple intraday feed, this one sends the terminate event even when the range
    // reaches the present, since daily bars do not continue live.
    if (!stopped)
        SendPluginSpecificEvent(module, module->pluginID, kTerminateEventKind, nullptr);
    EndFeed(name, module, block, FilesOf(entries));
}

// ---- Start-up ----------------------------------------------------------------------------

void InstallHistoryServices()
{
    // Callers reach the feeds through this table, so it has to be filled before the first history
    // request is made.
    gEngineServices.sendHistoricalQuotesToModuleTask = SendHistoricalQuotesToModuleTask;
    gEngineServices.sendMultipleHistoricalQuotesToModuleTask = SendMultipleHistoricalQuotesToModuleTask;
    gEngineServices.sendEndOfDayQuotesToModuleTask = SendEndOfDayQuotesToModuleTask;
    gEngineServices.sendMultipleEndOfDayQuotesToModuleTask = SendMultipleEndOfDayQuotesToModuleTask;
    gEngineServices.getEndOfDayOptionTickFromFile = GetEndOfDayOptionTickInTickRoom;
    // The hook has no way to report a result, so a failure to start the thread is dropped here.
    SetAquireOptionsQuotesHook([](const char* symbol, short month) { AquireOptionsQuotesOnThread(symbol, month); });
    g.urlSystemEventUPP = MyURLSystemEventCallback;
    InstallQuotePageParsers();
}
