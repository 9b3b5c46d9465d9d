// Intraday history sync.
#include "engine/IntradaySync.h"

#include "engine/HistoryAcquisition.h"
#include "engine/HistoryPages.h"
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
#include "toolbox/Threads.h"
#include "toolbox/Windows.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Fills gaps in a symbol's tick log with trades downloaded by the day. The sync picks probe times,
// tests each against the log, fetches daily bars and then a page for each day with a gap, and
// merges the trades into the log's tail. Waits and downloads let other threads run, so the symbol
// stays in sSyncing for the whole sync, and the ticker is looked up by its ID before it is used
// again. The log is then saved, reopened and replaced without yielding.
constexpr UInt32 kDay = 86400;
constexpr size_t kMaxProbes = 30;

UInt32 Midnight(UInt32 t)
{
    return t - t % kDay;
}

// The first tick at or after t from the log, or false when none.
bool TickAtOrAfter(FILE* file, UInt32 t, long length, GenericTickRec* tick)
{
    // The seek only has to land at or before the wanted tick, since the loop reads on from there.
    SetLocationInTickFile(file, t, 0, length);
    for (;;) {
        if (GetTickFromFile(file, tick) != 0)
            return false;
        if (tick->time >= t)
            return true;
    }
}

// Leaves the file at its end, so a caller must seek before it reads.
long FileLength(FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    return std::ftell(file);
}

// The ticks of the log from pos and the collected ones, in time order; a
// collected tick at the time of a logged one is dropped.
std::string MergedTail(FILE* log, long pos, const std::vector<GenericTickRec>& collected)
{
    std::string out;
    char line[kTickLogLineSize];
    std::fseek(log, pos, SEEK_SET);
    GenericTickRec saved{};
    bool haveSaved = GetTickFromFile(log, &saved) == 0;
    size_t next = 0;
    while (next < collected.size() || haveSaved) {
        // Both sides must be in time order. A collected tick goes first only when it is strictly
        // earlier: collected 90, 100 and 110 with logged 100 and 130 give 90, 100 from the log,
        // 110 and 130.
        if (next < collected.size() && (!haveSaved || collected[next].time < saved.time)) {
            out.append(line, FormatTickLogLine(&collected[next], line));
            ++next;
            continue;
        }
        while (next < collected.size() && collected[next].time == saved.time)
            ++next;
        out.append(line, FormatTickLogLine(&saved, line));
        // A fresh record keeps anything of the previous tick from carrying over into the next
        // line.
        saved = GenericTickRec{};
        haveSaved = GetTickFromFile(log, &saved) == 0;
    }
    return out;
}

// Writes the new log beside the old one (created exclusively) and renames
// it over it; every ticker of the symbol writes to the new one from then on.
// Any failure leaves the old log whole.
OSErr ReplaceTickLog(const char* symbol, FILE* log, long pos, const std::string& tail)
{
    std::string path;
    if (GetTickLogPath(symbol, &path) != noErr)
        return bdNamErr;
    // The bytes before pos are copied unchanged; a short read returns before anything is written.
    std::string head(size_t(pos), '\0');
    std::fseek(log, 0, SEEK_SET);
    if (pos > 0 && std::fread(head.data(), 1, head.size(), log) != head.size())
        return ioErr;
    const std::string name = std::string(symbol) + ".log";
    const OSErr err = ReplaceLogFile(name.c_str(), head + tail);
    if (err == noErr)
        TickLogReplaced(path);
    return err;
}

// The symbols whose sync runs now. A second sync of one symbol waits for
// the first (its downloads yield), so that each merges into the log as the
// other left it.
std::set<std::string> sSyncing;

class SyncOfSymbol {
public:
    explicit SyncOfSymbol(const std::string& symbol) : fSymbol(symbol)
    {
        // There is no yield between the last test and the insert, so two cooperative threads
        // cannot both take the symbol.
        while (sSyncing.count(fSymbol)) {
            if (!toolbox::InCooperativeThread())
                return;  // nothing to wait on here: this sync does not run
            toolbox::YieldToAnyThread();
        }
        sSyncing.insert(fSymbol);
        fHeld = true;
    }
    ~SyncOfSymbol()
    {
        // Without the test, a sync that did not get the symbol would remove the entry of the one
        // that holds it.
        if (fHeld)
            sSyncing.erase(fSymbol);
    }
    // A copy would erase the entry a second time, perhaps while another sync holds it.
    SyncOfSymbol(const SyncOfSymbol&) = delete;
    SyncOfSymbol& operator=(const SyncOfSymbol&) = delete;
    bool held() const { return fHeld; }

private:
    std::string fSymbol;
    bool fHeld = false;
};

}  // namespace

// text needs room for three bytes. 7 gives 07, 12 gives 12, and from 100 on the last two digits
// remain, so 104 gives 04.
char* ZeroPad(UInt32 n, char* text)
{
    if (!text)
        return nullptr;
    if (n < 10)
        std::snprintf(text, 3, "0%u", unsigned(n));
    else
        std::snprintf(text, 3, "%u", unsigned(n % 100));
    return text;
}

std::string IntradayHistoryURL(const char* symbol, UInt32 day)
{
    if (!symbol)
        return {};
    DateTimeRec date{};
    SecondsToDate(day, &date);
    char month[3], dayText[3], year[3];
    ZeroPad(UInt32(date.month), month);
    ZeroPad(UInt32(date.day), dayText);
    ZeroPad(UInt32(date.year % 100), year);
    // The caret is taken off for the comparisons; other index symbols are sent with it.
    const char* bare = symbol[0] == '^' ? symbol + 1 : symbol;
    std::string url = QuoteServerForSource("IntradayHistory") + "/businessweek/Historical_Quotes.html?Symbol=";
    // Two indexes have names of their own on this server: IXIC is asked for as NASD and DJI as
    // .DJI, with or without the caret.
    if (std::strcmp(bare, "IXIC") == 0) {
        url += "NASD";
    } else {
        if (std::strcmp(bare, "DJI") == 0)
            url += '.';
        if (!AppendEncodedSymbol(url, std::strcmp(bare, "DJI") == 0 ? bare : symbol))
            return {};
    }
    // The slashes are percent-encoded, and the same date serves as start and end, so the page
    // covers one day: 03%2F09%2F04.
    const std::string date2 = std::string(month) + "%2F" + dayText + "%2F" + year;
    return url + "&StartDate=" + date2 + "&EndDate=" + date2 + "&Type=5&Format=0&Button=Get+Quotes";
}

Ptr GetHistoricalQuotes(const char* symbol, UInt32 from, UInt32 to)
{
    std::string url;
    if (symbol) {
        url = QuoteServerForSource("YahooHistory") + "/table.csv?x=.csv";
        DateTimeRec a{}, b{};
        SecondsToDate(from, &a);
        SecondsToDate(to, &b);
        char query[128];
        // The query counts months from 0, so March is sent as 2. The symbol parameter stands last
        // because its encoded text is appended next.
        std::snprintf(query, sizeof query, "&a=%d&b=%d&c=%d&d=%d&e=%d&f=%d&g=d&q=q&y=0&s=", a.month - 1, a.day,
                      a.year, b.month - 1, b.day, b.year);
        url += query;
        if (!AppendEncodedSymbol(url, symbol))
            url.clear();
    }
    std::vector<GenericTickRec> bars;
    std::vector<char> answer = FetchWithRetry(url, 1, false, 11, false);
    if (!answer.empty()) {
        // Newest first in the answer: walked from its end; the header ends it.
        const std::string text(answer.data());
        // end marks the end of the part not yet walked, so the bars are gathered oldest first.
        size_t end = text.size();
        while (end > 0) {
            const size_t start = text.find_last_of("\r\n", end - 1);
            const size_t first = start == std::string::npos ? 0 : start + 1;
            const std::string line = text.substr(first, end - first);
            // The line break itself is left out of the next line. A CR LF pair therefore gives an
            // empty line, which is skipped.
            end = start == std::string::npos ? 0 : start;
            if (line.empty())
                continue;
            GenericTickRec tick{};
            // Any line that is not a daily quote ends the walk, so the days above it in the answer
            // are left out.
            if (ParseYahooHistoricalQuote(line.c_str(), &tick) != noErr)
                break;
            bars.push_back(tick);
        }
    }
    // Without bars a block of zero bytes is asked for. The block belongs to the caller.
    Ptr block = NewPtrClear(bars.size() * sizeof(GenericTickRec));
    if (block && !bars.empty())
        std::memcpy(block, bars.data(), bars.size() * sizeof(GenericTickRec));
    return block;
}

std::vector<UInt32> IntradaySyncProbeTimes(UInt32 from, UInt32 limit)
{
    std::vector<UInt32> probes;
    UInt32 t = from;
    // The limit is tested once per day, so a day begun below it may still add its remaining
    // probes.
    while (probes.size() < kMaxProbes) {
        const UInt32 open = NextMarketOpen(t);
        // An opening earlier than t would not move the loop forward.
        if (open < t)
            break;
        // Twenty minutes after the opening.
        const UInt32 p1 = open + 1200;
        if (p1 > limit)
            break;
        probes.push_back(p1);
        // Noon of the same day.
        const UInt32 p2 = Midnight(p1) + 43200;
        if (p2 > limit)
            break;
        probes.push_back(p2);
        // 56700 seconds is 15:45; this probe is kept only if the market trades at that time.
        const UInt32 p3 = Midnight(p1) + 56700;
        if (p3 > limit)
            break;
        if (IsMarketOpenForTrading(p3))
            probes.push_back(p3);
        // One second past the close, so that the next opening found belongs to a later day.
        t = Midnight(p1) + kMarketCloseTimeOfDay + 1;
    }
    // While the market trades, one more probe lies half an hour back, provided it traded then too.
    // It is added last and can be earlier than today's fixed probes before it.
    if (IsMarketOpenForTrading(g.now) && IsMarketOpenForTrading(g.now - 1800) && g.now - 1800 <= limit &&
        probes.size() < kMaxProbes)
        probes.push_back(g.now - 1800);
    return probes;
}

void SyncHistoricalIntradayData(UInt32 startTime, UInt32 endTime, TickerRec* ticker)
{
    if (!ticker || ticker->tickType != 3)
        return;
    // Goes back ten days at most, counted from a midnight so that the first day is whole.
    const UInt32 from = std::max(startTime, Midnight(g.now - 10 * kDay));
    const UInt32 to = std::min(endTime, g.now);
    if (to < from)
        return;
    UInt32 lastDay = Midnight(to);
    // Before the opening today has no trades to ask for: at 08:00 the limit becomes yesterday's
    // close.
    if (to % kDay < kMarketOpenTimeOfDay)
        lastDay -= kDay;
    const UInt32 limit = lastDay + kMarketCloseTimeOfDay;
    const std::vector<UInt32> probes = IntradaySyncProbeTimes(from, limit);
    if (probes.empty())
        return;

    // Symbol and ID are copied because the ticker may be gone after any wait below.
    char symbol[kSymbolFieldSize + 1] = {};
    std::memcpy(symbol, ticker->symbol, kMaxSymbolLength);
    const UInt32 tickerID = ticker->tickerID;
    // Being a named local, it holds the symbol until the function returns, by whichever way.
    const SyncOfSymbol serial(symbol);
    if (!serial.held()) {
        DebugLog("SyncHistoricalIntradayData: a sync of the symbol runs already", 0, 0);
        return;
    }
    // The pointer is only compared here; it may not be followed until the ID still leads to it.
    if (GetTickerFromID(tickerID) != ticker)
        return;  // gone while the other sync ran

    // Ticks still in memory must reach the log first, or the probes would report gaps that are not
    // there.
    SaveTicksOfSymbol(symbol);
    FILE* log = nullptr;
    if (OpenAndRewindLogFile(&log, ticker->symbol) != noErr)
        return;
    std::vector<UInt32> gaps;
    const long length = FileLength(log);
    for (UInt32 p : probes) {
        GenericTickRec tick{};
        // A probe is a gap when no tick follows it or the first one comes more than 600 seconds
        // later. For noon, a tick at 12:10:00 covers it and one at 12:10:01 does not.
        if (!TickAtOrAfter(log, p, length, &tick) || p < tick.time - 600)
            gaps.push_back(p);
    }
    if (gaps.empty()) {
        std::fclose(log);
        return;
    }

    // The window is optional: if it cannot be made, the sync runs without it.
    toolbox::WindowRef progress = nullptr;
    if (toolbox::CreateWindowFromNib(MainNib(), "DownloadingIntradayProgress", &progress) ==
        noErr)
        toolbox::ShowWindow(progress);
    // The window can be closed while the downloads run, so each use tests the weak reference
    // first.
    const toolbox::WeakWindowRef progressRef(progress);

    Ptr daily = GetHistoricalQuotes(symbol, gaps.front(), gaps.back());
    std::vector<GenericTickRec> bars(TickBlockRecords(daily), TickBlockRecords(daily) + TickBlockCount(daily));
    DisposePtr(daily);
    const UInt32 today = Midnight(g.now);
    // When the daily history has no bar for today yet, the ticker's newest tick supplies today's
    // values. The ID is checked because the download above may have let the ticker go.
    if (Midnight(gaps.back()) == today && (bars.empty() || bars.back().time < today) &&
        GetTickerFromID(tickerID) == ticker)
        bars.push_back(ticker->ticks[ticker->newestTick]);

    std::vector<GenericTickRec> collected;
    bool failed = false;
    // No midnight equals this value, as 4294967295 % 86400 is 23295, so the first day is fetched.
    UInt32 fetchedDay = 0xFFFFFFFF;
    for (size_t i = 0; i < gaps.size(); ++i) {
        if (progressRef)
            SetStatusBarValue(progressRef.get(), 'Prog', 0, long(i + 1), long(gaps.size()));
        const UInt32 day = Midnight(gaps[i]);
        // Up to four probes can fall on one day, but one page holds all its trades. Gaps of the
        // same day stand next to each other, so remembering the last day is enough.
        if (day == fetchedDay)
            continue;
        const std::vector<char> page = FetchWithRetry(IntradayHistoryURL(symbol, day), 2, false, 10, false);
        if (page.empty()) {
            failed = true;  // nothing is merged
            break;
        }
        const GenericTickRec* dayBar = nullptr;
        // A day without a bar leaves dayBar NULL, and the parser then fills the day values from
        // each trade.
        for (const GenericTickRec& bar : bars)
            if (Midnight(bar.time) == day) {
                dayBar = &bar;
                break;
            }
        // A page without usable rows is no failure; the other days are still merged.
        if (Ptr ticks = ParseHistoricalIntradayData(page.data(), dayBar)) {
            collected.insert(collected.end(), TickBlockRecords(ticks), TickBlockRecords(ticks) + TickBlockCount(ticks));
            DisposePtr(ticks);
        }
        fetchedDay = day;
    }

    // The fetches dispatched events: the ticker may have gone meanwhile.
    if (!failed && !collected.empty() && GetTickerFromID(tickerID) == ticker) {
        // The log as it is now, every ticker's ticks in it: the one opened
        // before the downloads may have been replaced meanwhile. Nothing
        // yields from here until the new log is in place.
        SaveTicksOfSymbol(symbol);
        if (OpenAndRewindLogFile(&log, symbol) != noErr) {
            if (progressRef)
                toolbox::DisposeWindow(progressRef.get());
            return;
        }
        // Measured again, since the log may have grown or been replaced during the downloads.
        const long end = FileLength(log);
        // The start of the first logged tick at or after the first one
        // collected; the log's end when there is none.
        long pos = end;
        SetLocationInTickFile(log, collected.front().time, 0, end);
        for (;;) {
            // Taken before the read, so pos is the start of the line and not the place after it.
            const long at = std::ftell(log);
            GenericTickRec tick{};
            if (GetTickFromFile(log, &tick) != 0)
                break;
            if (tick.time >= collected.front().time) {
                pos = at;
                break;
            }
        }
        // Ticks before pos are older than everything collected, so only the part from pos on has
        // to be merged.
        const std::string tail = MergedTail(log, pos, collected);
        if (ReplaceTickLog(symbol, log, pos, tail) != noErr)
            DebugLog("SyncHistoricalIntradayData could not replace the tick log", 0, 0);
    }
    std::fclose(log);
    if (progressRef)
        toolbox::DisposeWindow(progressRef.get());
}
