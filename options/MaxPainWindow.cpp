// The Max Pain window: the chain fetch, the pain of every strike, the
// replay of the option history log and the end-of-day moving average.
#include "options/MaxPainWindow.h"

#include "engine/HistoryAcquisition.h"
#include "engine/HistoryPages.h"
#include "engine/QuoteRequests.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "options/OptionLinks.h"
#include "script/TALibrary.h"
#include "options/OptionWindows.h"
#include "toolbox/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// Runs the Max Pain window, whose commands fetch a chain, replay or step through a history log, or
// add a moving average. A chain from either source goes through
// DisplayMaxPainGraphUsingOptionsArray, which replaces the strike arrays in the window's record
// and draws them. Play and Step share playFile and the same task, called by a timer for one and
// directly for the other. The window can close during a download, so a WeakWindowRef is tested
// afterwards before the record is touched again.
constexpr const char* kMaxPainNib = "MaxPain";
constexpr const char* kMaxPainWindow = "MaxPainWindow";
constexpr UInt32 kReplayGap = 4 * 3600;      // a table shown at least four hours after the last one
constexpr UInt32 kMarketCloseSecs = 57600;   // 16:00, a closing table is always shown
constexpr double kReplayPeriod = 0.6;
constexpr double kSlowReplayPeriod = 2.5;    // with the Option key held
enum { kSymbolTextSize = 32 };

// The window's symbol, upper-cased in the title; false (with a beep) when
// the engine would not send it or let it name a log.
bool CheckedSymbol(MaxPainWindowInfoStruct* record, char* symbol)
{
    // The title is set before the test, so it shows a refused symbol too. The caller's buffer must
    // hold kSymbolTextSize bytes, because all of them are copied.
    SetMaxPainWindowTitle(record->window, symbol);
    if (!symbol[0] || !SymbolRefusalMessage(symbol, kOptionHistoryTickType).empty()) {
        MySysBeep(1);
        return false;
    }
    return true;
}

// The expiration of the chosen month, from the first of that month (next
// year for a month already gone) at the machine's local time.
UInt32 ChosenExpiration(MaxPainWindowInfoStruct* record)
{
    DateTimeRec local{};
    SecondsToDate(UInt32(SInt64(g.now) + g.exchangeTimeOffset), &local);
    // A menu value outside 1 to 12 falls back to the current month.
    const long month = GetControlValueByID(record->window, 'PopM', 0);
    const short chosen = short(month >= 1 && month <= 12 ? month : local.month);
    // In November, choosing month 2 means February of next year, while choosing 11 stays in this
    // year.
    if (chosen < local.month)
        ++local.year;
    local.month = chosen;
    // Day 1 exists in every month, whereas today's day, such as 31, might not.
    local.day = 1;
    return GetNextOptionsExpirationDate(DateToSeconds(&local));
}

// False when the symbol gives no log name or the log does not open. On success the record owns the
// stream until StopPlayingMaxPainGraph closes it.
bool OpenPlayFile(MaxPainWindowInfoStruct* record, const char* symbol)
{
    char name[64];
    if (!OptionHistoryLogName(symbol, name, sizeof name))
        return false;
    return OpenAndRewindFile(&record->playFile, kTickLogFolderID, name, false) == noErr && record->playFile;
}

// The count is zeroed together with the arrays, so loops bounded by strikeCount never reach freed
// memory. Calling it twice is harmless, since free accepts null.
void FreePain(MaxPainWindowInfoStruct* record)
{
    std::free(record->calls);
    std::free(record->puts);
    record->calls = record->puts = nullptr;
    record->strikeCount = 0;
}

void ShowMovingAverage(MaxPainWindowInfoStruct* record)
{
    WindowRef window = record->window;
    const float typed = GetTextControlValueAsFloat(window, 'ETxt', 1);
    // Whole days, bounded so that the start of the span stays after 1904.
    const unsigned long limit = g.now / 86400;
    // The cap of 1e6 comes before the cast because converting a float beyond the integer's range
    // is undefined. An entry of 20.7 gives 20 days; 1.5 passes the first test but truncates to 1
    // and is turned away below.
    const unsigned long days = typed > 1 ? std::min<unsigned long>((unsigned long)std::min(typed, 1e6f), limit) : 0;
    if (days <= 1)
        return;
    char symbol[kSymbolTextSize];
    if (!CheckedSymbol(record, symbol))
        return;
    const WeakWindowRef alive(window);
    // One more day is requested because GetEODMovingAverage passes over the oldest line: an entry
    // of 50 asks for 51 days.
    const double average = GetEODMovingAverage(symbol, std::min(days + 1, limit), 'Smpl');
    if (!alive)
        return;  // closed during the download
    // A failed average comes back as 0, which the graph takes as no marker.
    record->movingAverage = average;
    DrawMaxPainGraph(record);
}

// The order matters: the timer and the content drawer both hold the record, so they go before the
// image and the storage they would use. The storage goes last because each earlier step reads the
// record.
void CloseMaxPainWindow(MaxPainWindowInfoStruct* record)
{
    StopPlayingMaxPainGraph(record);
    FreePain(record);
    SetWindowContentDrawer(record->window, nullptr);
    delete record->image;
    record->image = nullptr;
    RemoveWindowStorage(record->window);
}

}  // namespace

void SetMaxPainWindowTitle(WindowRef window, char* symbolOut)
{
    char text[kControlCStringSize];
    GetControlCString(window, 'ETxt', 0, text);
    // Zero filled, so the copied characters stay terminated.
    char symbol[kSymbolTextSize] = {};
    std::memcpy(symbol, text, strnlen(text, sizeof symbol - 1));  // at most 31 characters
    UpperCaseString(symbol);
    SetWindowTitle(window, std::string("Max Pain - ") + symbol);
    if (symbolOut)
        std::memcpy(symbolOut, symbol, sizeof symbol);
}

// Downloads the chain for the typed symbol and chosen month and shows it. The result is noErr on
// each path; a failed download is reported in the window instead.
OSErr DisplayMaxPainGraph(MaxPainWindowInfoStruct* record)
{
    // The next chain may belong to another symbol, so the old average must not be marked on it.
    record->movingAverage = 0;
    char symbol[kSymbolTextSize];
    if (!CheckedSymbol(record, symbol))
        return noErr;
    AquireOptionsQuotesRec param{};
    std::snprintf(param.symbol, sizeof param.symbol, "%s", symbol);
    param.month = SInt32(GetControlValueByID(record->window, 'PopM', 0));
    // param is a local and its table is read right after the call, so the fetch has to be finished
    // by then.
    param.onThread = false;
    // Starts as an empty block. Whatever param.table holds after the fetch is disposed of here on
    // both ways out.
    param.table = NewPtrClear(0);
    const WeakWindowRef alive(record->window);
    AquireOptionsQuotes(&param);
    if (!alive) {
        DisposePtr(param.table);  // closed during the fetch: the record is gone
        return noErr;
    }
    if (param.url[0])
        UpdateOptionsLink(record->window, param.url);
    // No chain: the graph shown stays, and the window says why.
    const bool chain = param.table && OptionTableCount(param.table) > 0;
    SetControlCString(record->window, 'STxt', 9,
                      chain ? "" : ("The option chain did not download: " + LastHistoryFetchFailure()).c_str());
    // Without a chain the old strikes are drawn again, now without the average marker cleared
    // above.
    if (chain)
        DisplayMaxPainGraphUsingOptionsArray(record, param.table);
    else
        DrawMaxPainGraph(record);
    DisposePtr(param.table);
    return noErr;
}

// Turns a chain into pain per strike. The table holds pairs, the call of strike k at 2k and its
// put at 2k + 1, and stays the caller's to dispose of. An empty table returns before anything is
// freed, so the graph shown survives.
void DisplayMaxPainGraphUsingOptionsArray(MaxPainWindowInfoStruct* record, Ptr table)
{
    const size_t count = table ? OptionTableCount(table) : 0;
    if (count == 0)
        return;
    const GenericOptionTickRec* r = OptionTableRecords(table);
    FreePain(record);
    // An unpaired last record is dropped, so 41 records give 20 strikes. The cap keeps the count
    // within SInt16.
    const int strikes = int(std::min<size_t>(count / 2, 0x7FFF));
    // The pains are sums and must start at zero, hence calloc. At least one element is requested
    // because calloc of zero bytes may return null, which would look like a failed allocation.
    record->calls = static_cast<StrikePainRec*>(std::calloc(std::max(strikes, 1), sizeof(StrikePainRec)));
    record->puts = static_cast<StrikePainRec*>(std::calloc(std::max(strikes, 1), sizeof(StrikePainRec)));
    if (!record->calls || !record->puts) {
        FreePain(record);
        return;
    }
    record->strikeCount = SInt16(strikes);
    // The first record's price and time stand for the whole chain.
    record->underlyingPrice = r[0].underlyingPrice;
    record->chainTime = r[0].time;
    for (int i = 0; i < 2 * strikes; ++i) {
        const int j = i / 2;
        const float strike = r[i].strike;
        if (r[i].callPut == 'C') {
            record->calls[j].strike = strike;
            // A call costs its writer something only when the close is above its strike. With open
            // interest 100 at 50 and 40 at 55, a close at 60 gives 100 * 10 + 40 * 5 = 1200.
            for (int k = 0; k < strikes; ++k)
                if (r[2 * k].strike < strike)
                    record->calls[j].pain += float(r[2 * k].openInterest) * (strike - r[2 * k].strike);
        } else {
            // Stored before the type test, so a record that is neither call nor put still has a
            // strike, with a pain of zero.
            record->puts[j].strike = strike;
            if (r[i].callPut != 'P')
                continue;
            // Puts count the strikes above the close: open interest 30 at 60 adds 30 * 5 = 150 to
            // the pain at 55.
            for (int k = 0; k < strikes; ++k)
                if (r[2 * k + 1].callPut == 'P' && r[2 * k + 1].strike > strike)
                    record->puts[j].pain += float(r[2 * k + 1].openInterest) * (r[2 * k + 1].strike - strike);
        }
    }
    DrawMaxPainGraph(record);
}

// Can be called at any time, also from the timer task itself at the end of the log. Each handle is
// tested and then nulled, so a second call does nothing.
void StopPlayingMaxPainGraph(MaxPainWindowInfoStruct* record)
{
    if (record->playFile)
        std::fclose(record->playFile);
    record->playFile = nullptr;
    if (record->playTimer)
        RemoveEventLoopTimer(record->playTimer);
    record->playTimer = nullptr;
}

OSErr PlayMaxPainGraph(MaxPainWindowInfoStruct* record)
{
    char symbol[kSymbolTextSize];
    if (!CheckedSymbol(record, symbol))
        return noErr;
    // With chainTime at 0 the first table of the log passes the four-hour test.
    record->chainTime = 0;
    record->expiration = ChosenExpiration(record);
    // A second Play starts over from the beginning of the log. The old stream and timer go first,
    // since their handles are about to be overwritten.
    if (record->playFile || record->playTimer)
        StopPlayingMaxPainGraph(record);
    if (!OpenPlayFile(record, symbol))
        return noErr;
    // The Option key is sampled once here; pressing it during the replay does not change the
    // speed.
    const double period = IsPressed(kVirtualOptionKey) ? kSlowReplayPeriod : kReplayPeriod;
    InstallEventLoopTimer(0, period, PlayMaxPainGraphTimerTask, record, &record->playTimer);
    return noErr;
}

OSErr SingleStepMaxPainGraph(MaxPainWindowInfoStruct* record)
{
    char symbol[kSymbolTextSize];
    if (!CheckedSymbol(record, symbol))
        return noErr;
    // Cleared at every step, so the gap test lets the next table through and a step does not skip
    // tables as the replay does.
    record->chainTime = 0;
    record->expiration = ChosenExpiration(record);
    // An open log is kept, so a step continues from where the last step or the replay stopped
    // reading.
    if (!record->playFile && !OpenPlayFile(record, symbol))
        return noErr;
    PlayMaxPainGraphTimerTask(nullptr, record);
    return noErr;
}

// Reads on until it meets a table worth showing, draws that one and returns, so one tick shows at
// most one table. The timer argument is unused, which lets Step pass null.
void PlayMaxPainGraphTimerTask(EventLoopTimerRef, void* userData)
{
    auto* record = static_cast<MaxPainWindowInfoStruct*>(userData);
    record->movingAverage = 0;
    if (!record->playFile)
        return;
    for (;;) {
        Ptr table = nullptr;
        // A read error, a missing table and an empty table all count as the end of the log and
        // stop the replay.
        if (ReadOptionsTableFromFile(record->playFile, &table, record->expiration) != noErr || !table ||
            OptionTableCount(table) == 0) {
            DisposePtr(table);
            StopPlayingMaxPainGraph(record);
            return;
        }
        const UInt32 time = OptionTableRecords(table)[0].time;
        // After a table of 10:00, one of 11:30 is skipped and one of 14:00 is shown. One of 16:00
        // or later is shown whatever the gap. Showing a table sets chainTime, from which the next
        // gap is measured.
        if (time >= record->chainTime + kReplayGap || time % 86400 >= kMarketCloseSecs) {
            DisplayMaxPainGraphUsingOptionsArray(record, table);
            DisposePtr(table);
            return;
        }
        DisposePtr(table);
    }
}

double GetEODMovingAverage(const char* symbol, unsigned long calendarDays, OSType type)
{
    // Bounded again for callers that did not do so; otherwise the subtraction below could go below
    // zero.
    calendarDays = std::min<unsigned long>(calendarDays, g.now / 86400);
    const UInt32 start = UInt32(g.now - calendarDays * 86400);
    const std::string url = DailyHistoryURL(symbol, start, g.now);
    if (url.empty())
        return 0;
    const std::vector<char> reply = FetchWithRetry(url, 1, false, 11, true);
    if (reply.empty())
        return 0;
    std::vector<std::string> lines;
    // strnlen stops at the end of the reply, which need not be terminated.
    std::string text(reply.data(), strnlen(reply.data(), reply.size()));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        // A carriage return followed by a line feed leaves an empty piece between them, which is
        // dropped here.
        if (end > at)
            lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // The header, then newest first: the oldest day (the last line) is
    // passed over.
    if (lines.size() < 3)
        return 0;
    std::vector<double> closes;
    // Walking backwards puts the closes in order from oldest to newest. Of 5 lines, 3, 2 and 1 are
    // read; 4 is the oldest day and 0 the header.
    for (size_t i = lines.size() - 2; i >= 1; --i) {
        // One line that does not parse gives up the whole average rather than computing it from
        // fewer days.
        GenericTickRec tick{};
        if (ParseYahooHistoricalQuote(lines[i].c_str(), &tick) != noErr)
            return 0;
        closes.push_back(tick.price);
    }
    // The last argument is the usual exponential smoothing factor, 0.1 for 19 closes.
    const double average =
        MovingAverage(type, closes.data(), uint32_t(closes.size()), 0, 2.0 / (double(closes.size()) + 1));
    return std::isfinite(average) ? average : 0;
}

OSStatus MaxPainWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* record = static_cast<MaxPainWindowInfoStruct*>(userData);
    // Window events are passed on as not handled, so the standard handling follows. After a close
    // the record is gone, and nothing below may use it.
    if (event.eventClass() == kEventClassWindow) {
        if (event.kind() == kEventWindowClose)
            CloseMaxPainWindow(record);
        else if (event.kind() == kEventWindowBoundsChanged)
            DrawMaxPainGraph(record);
        return eventNotHandledErr;
    }
    const auto command = GetProcessCommandFromEvent(event);
    if (!command)
        return eventNotHandledErr;
    // These commands can outlast the window when it closes during a download, so the record is not
    // read after the switch.
    switch (command->commandID) {
    case 'ok  ':
        DisplayMaxPainGraph(record);
        break;
    case 'Play':
        PlayMaxPainGraph(record);
        break;
    case 'Step':
        SingleStepMaxPainGraph(record);
        break;
    case 'MA  ':
        ShowMovingAverage(record);
        break;
    default:
        break;
    }
    return eventNotHandledErr;
}

WindowRef NewMaxPainWindow(const char* symbol)
{
    WindowRef window = nullptr;
    if (CreateWindowFromNib(kMaxPainNib, kMaxPainWindow, &window) != noErr || !window)
        return nullptr;
    auto* record = static_cast<MaxPainWindowInfoStruct*>(
        NewWindowStorage(window, kMaxPainWindowType, sizeof(MaxPainWindowInfoStruct)));
    if (!record) {
        DisposeWindow(window);
        return nullptr;
    }
    record->window = window;
    if (InstallEventHandler(GetWindowEventTarget(window), MaxPainWindowEventHandlerProc,
                            {{kEventClassWindow, kEventWindowBoundsChanged},
                             {kEventClassWindow, kEventWindowClose},
                             {kEventClassCommand, kEventCommandProcess}},
                            record) != noErr)
        return window;
    // The given symbol comes first, then the focus symbol, then a fixed default, so the field does
    // not start empty.
    char focus[kSymbolTextSize] = {};
    if (symbol)
        std::snprintf(focus, sizeof focus, "%s", symbol);
    else
        GetFocusSymbol(nullptr, focus);
    if (!focus[0])
        std::strcpy(focus, "QQQQ");
    SetControlCString(window, 'ETxt', 0, focus);
    DateTimeRec next{};
    SecondsToDate(GetNextOptionsExpirationDate(g.now), &next);
    SetControlValueByID(window, 'PopM', 0, next.month);
    MakeOptionsLink(window, "Option Table", QuoteServerForSource("YahooOptions") + "/q?s=qqqq&d=o");
    // The drawer holds the record and looks up the image at each drawing, so a bitmap replaced
    // after a resize is picked up. Before the first graph there is none and nothing is drawn.
    SetWindowContentDrawer(window, [record](DrawContext& context) {
        if (record->image)
            context.DrawBitmap({0, 0, double(record->image->Width()), double(record->image->Height())},
                               *record->image);
    });
    const WeakWindowRef alive(window);
    DisplayMaxPainGraph(record);
    // The first download can see the window closed, and then the caller must not receive its
    // reference.
    if (!alive)
        return nullptr;
    ShowWindow(window);
    return window;
}

void InstallMaxPainWindow()
{
    gOptionWindows.newMaxPainWindow = [](const char* symbol) { return NewMaxPainWindow(symbol); };
}
