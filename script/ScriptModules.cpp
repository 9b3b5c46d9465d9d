/*
 * Turns the active script files of a window into running modules and takes them down again.
 * CreateRTLModules compiles a script, links its record into the window's list, makes an engine
 * module for it and installs RTLEventHandlerProc, then registers the declared symbols or runs the
 * exchange scan. Quote events sent to the module's plug-in ID fill the record's quote and run the
 * program once. ReleaseRTLModule undoes this on the terminate event, or from a timer for a replay
 * that ends without one. While runDepth is above 0 a release only marks the record, and whoever
 * brings the count back to 0 frees it.
 */
#include "script/ScriptModules.h"

#include "foundation/AlertScripts.h"
#include "foundation/StopAlert.h"
#include "script/GraphWindow.h"
#include "script/RTLBuiltins.h"
#include "script/ResampledHistory.h"
#include "script/ResultList.h"

#include "engine/Modules.h"
#include "engine/Tickers.h"
#include "foundation/DataFolders.h"
#include "foundation/WindowStorage.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptFiles.h"
#include "script/ScriptLinker.h"
#include "script/ScriptMachine.h"
#include "toolbox/Files.h"
#include "toolbox/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

ScriptModuleServices gScriptModuleServices{RegisterMultipleTickers, RegisterMultipleEndOfDayTickers};
RTLMainWindowInfoStruct* gRulesWindowInfo = nullptr;

namespace {

constexpr size_t kMaxScriptSource = 32768;
// The progress last set, shared by every module of every run.
SInt32 gLastProgress = 0;
// IsOpen compares addresses and reads nothing through them, so it can be asked about a state whose
// window has closed meanwhile.
std::vector<RTLMainWindowInfoStruct*> gOpenInfos;

// Where each module's handler ref is kept.
struct ModuleHandler {
    RTLModuleStruct* module;
    toolbox::EventHandlerRef handler;
};
// One entry per module, from CreateRTLModules until ReleaseRTLModule. The installed handler holds
// the record's address as its user data, so it has to go before the record does.
std::vector<ModuleHandler> gHandlers;

bool IsOpen(RTLMainWindowInfoStruct* info)
{
    return std::find(gOpenInfos.begin(), gOpenInfos.end(), info) != gOpenInfos.end();
}

// Call it only once the record is out of its window's list and its handler is removed, as both
// hold its address. The engine module is not touched here.
void FreeRecord(RTLModuleStruct* m)
{
    ReleaseRTLLookups(m);
    std::free(m->code);
    std::free(m->globals);
    std::free(m);
}

// Runs the program once; a release during the run frees the record after it.
void RunProgram(RTLModuleStruct* m)
{
    // The count nests. During a scan it is 1, and a quote's program raises it to 2; a release then
    // only marks the record, the return to 1 frees nothing, and the scan frees it on reaching 0.
    ++m->runDepth;
    dmachine(m->code, m);
    // The record may be gone after this, so a caller must not use m once RunProgram returns.
    if (--m->runDepth == 0 && m->released)
        FreeRecord(m);
}

// Skips leading blanks and tabs, then upper-cases up to the next white space or maxLength
// characters: " ibm x" gives "IBM". Blank text gives an empty word.
std::string FirstWord(const char* text, size_t maxLength)
{
    std::string word;
    while (*text == ' ' || *text == '\t')
        ++text;
    for (; *text && !std::isspace((unsigned char)*text) && word.size() < maxLength; ++text)
        word += char(std::toupper((unsigned char)*text));
    return word;
}

// An unsigned decimal number of seconds; 0 when it is none.
UInt32 Seconds(const char* text)
{
    char* end = nullptr;
    while (*text == ' ')
        ++text;
    // Refuses a sign, which strtoull would accept and wrap to a huge value. Text after the digits
    // is ignored, so "60s" gives 60, and a value too large for 32 bits becomes 0xFFFFFFFF.
    if (!std::isdigit((unsigned char)*text))
        return 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : UInt32(value);
}

TickerEntryRec Entry(const std::string& symbol, UInt32 seconds)
{
    // Zeroed first because the copy below brings no terminator; the zeros end a shorter symbol.
    TickerEntryRec e{};
    std::memcpy(e.symbol, symbol.data(), std::min(symbol.size(), size_t(kMaxSymbolLength)));
    e.updateFrequency = seconds;
    return e;
}

// A rules script's symbol and interval pairs to the engine; whether any went.
bool RegisterDeclarations(RTLModuleStruct* m, RTLMainWindowInfoStruct* info)
{
    std::vector<TickerEntryRec> intraday, endOfDay;
    // The declarations are NUL-terminated strings in a row, closed by an empty one, and are taken
    // here in pairs: "ibm", "60", "msft", "0" asks for IBM every 60 seconds and MSFT at end of
    // day.
    for (const char* s = ddeclarations(m->code); *s;) {
        const char* interval = s + std::strlen(s) + 1;
        // A last symbol without a partner finds the closing empty string here. Stepping over that
        // would read past the end of the list.
        if (!*interval)
            break;
        std::string symbol = FirstWord(s, kMaxSymbolLength);
        UInt32 seconds = Seconds(interval);
        // A symbol that could not name its log is never handed over.
        if (toolbox::IsSafeFileName(symbol)) {
            // 0, which is also what an interval without digits gives, and values from 20000 up go
            // to the end-of-day list.
            if (seconds >= 1 && seconds <= 19999)
                intraday.push_back(Entry(symbol, seconds));
            else
                endOfDay.push_back(Entry(symbol, seconds));
        }
        s = interval + std::strlen(interval) + 1;
    }
    // The services take the count as a short, so more than 32767 entries are cut to that many
    // instead of wrapping to a negative count.
    auto count = [](size_t n) { return short(std::min(n, size_t(0x7FFF))); };
    if (!intraday.empty() && gScriptModuleServices.registerMultipleTickers)
        gScriptModuleServices.registerMultipleTickers(m->module, intraday.data(), count(intraday.size()),
                                                      info->startSecs, info->endSecs);
    if (!endOfDay.empty() && gScriptModuleServices.registerMultipleEndOfDayTickers)
        gScriptModuleServices.registerMultipleEndOfDayTickers(m->module, endOfDay.data(), count(endOfDay.size()),
                                                              info->startSecs, info->endSecs);
    return !intraday.empty() || !endOfDay.empty();
}

// A Trawlix script's exchange words to the scan; false when the window
// closed meanwhile.
bool ScanExchanges(RTLModuleStruct* m, RTLMainWindowInfoStruct* info)
{
    // Words stand alone here, not in pairs. s points into m->code, so the loop must not take
    // another step once the record may have been freed.
    for (const char* s = ddeclarations(m->code); *s; s += std::strlen(s) + 1) {
        std::string word = FirstWord(s, 31);
        char letter = word == "NASDAQ" ? 'Q' : word == "NYSE" ? 'N' : word == "AMEX" ? '1' : 0;
        if (!letter || !gScriptModuleServices.trawlix)
            continue;
        // The record stays alive across the scan: a release meanwhile only
        // marks it. The engine module a release takes out waits too, until
        // the scan, which holds it across its downloads, has returned.
        ++m->runDepth;
        {
            EngineDeliveryScope holdModule;
            gScriptModuleServices.trawlix(m->module, info->minPrice, letter);
        }
        // Copied before the count drops, since FreeRecord may take m away on the next lines.
        bool released = m->released;
        if (--m->runDepth == 0 && m->released)
            FreeRecord(m);
        // A release ends the scan even when the window is still open.
        if (released || !IsOpen(info))
            return false;
    }
    return true;
}

// Either failure gives fnfErr, on which CreateRTLModules skips the script and goes on with the
// next. At most kMaxScriptSource bytes are read.
OSErr ReadSource(const toolbox::FSSpec& spec, std::string* source)
{
    std::string path;
    if (toolbox::FSpGetPath(spec, &path) != noErr)
        return fnfErr;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return fnfErr;
    source->resize(kMaxScriptSource);
    size_t n = std::fread(source->data(), 1, kMaxScriptSource, file);
    std::fclose(file);
    source->resize(n);
    return noErr;
}

// A replay whose end is not yet past sends no 'Term' once it has sent
// every tick logged so far: the engine's feeds of the module have ended,
// and so has the run, as if the 'Term' had come.
toolbox::EventLoopTimerRef gReplayWatch = nullptr;

// Runs on the timer and releases at most one module per call. A module qualifies when it is
// replaying, its program is not running and the engine has cleared its history feed flag.
void EndFinishedReplays()
{
    bool waiting = false;
    if (RTLMainWindowInfoStruct* rules = gRulesWindowInfo) {
        for (RTLModuleStruct* m = rules->modules; m;) {
            RTLModuleStruct* next = m->next;
            if (m->replaying && !m->released && m->runDepth == 0 && m->module &&
                !(m->module->flags & kModuleHistoryFeedRunning)) {
                ReleaseRTLModule(rules, m);
                if (rules->runningSheet && gScriptModuleServices.hideRunningSheet)
                    gScriptModuleServices.hideRunningSheet(rules);
                // The release may have changed the list: start over next time.
                waiting = true;
                break;
            }
            waiting = waiting || m->replaying;
            m = next;
        }
    }
    // Nothing in the rules window's list is replaying any more, or that window has closed.
    // WatchReplays installs the timer again for the next run.
    if (!waiting && gReplayWatch) {
        toolbox::RemoveEventLoopTimer(gReplayWatch);
        gReplayWatch = nullptr;
    }
}

void WatchReplays()
{
    if (!gReplayWatch)
        toolbox::InstallEventLoopTimer(0.1, 0.1, [](toolbox::EventLoopTimerRef) { EndFinishedReplays(); },
                                       &gReplayWatch);
}

} // namespace

// May be called again for an open window, as CreateRTLModules does at each run; the address is
// kept once.
void RTLWindowInfoOpened(RTLMainWindowInfoStruct* info)
{
    if (info && !IsOpen(info))
        gOpenInfos.push_back(info);
}

// Releases no modules: those in info's list stay there until ReleaseRTLModule takes them out.
void RTLWindowInfoClosed(RTLMainWindowInfoStruct* info)
{
    gOpenInfos.erase(std::remove(gOpenInfos.begin(), gOpenInfos.end(), info), gOpenInfos.end());
    if (gRulesWindowInfo == info)
        gRulesWindowInfo = nullptr;
}

OSErr CreateRTLModules(RTLMainWindowInfoStruct* info)
{
    if (!info)
        return paramErr;
    RTLWindowInfoOpened(info);
    OSType type = info->window ? GetWindowType(info->window) : info->windowType;
    const bool scan = type == kTrawlixWindowType;
    const long selector = scan ? kAppFolderTrawlixScriptsActive : kAppFolderScriptsActive;
    if (gScriptModuleServices.readRunSettings)
        gScriptModuleServices.readRunSettings(info);
    bool registered = false;
    // Scripts are numbered from 1 and the loop normally ends when no script has the number. The
    // test of n ends it should the short wrap past 32767.
    for (short n = 1; n > 0; ++n) {
        toolbox::FSSpec spec{};
        Boolean isActive = false;
        if (GetVtlScriptSpec(n, &spec, &isActive, selector) != noErr)
            break;
        std::string source;
        // A skipped script still uses up its number, so scriptNumber keeps matching the script's
        // place in the folder.
        if (!isActive || ReadSource(spec, &source) != noErr)
            continue;
        // The zeros matter: the record starts with runDepth 0 and not released.
        auto* m = static_cast<RTLModuleStruct*>(std::calloc(1, sizeof(RTLModuleStruct)));
        if (!m)
            return memFullErr;
        char errorText[kDMErrorTextSize] = "";
        int32_t errorOffset = 0;
        if (OSStatus st = dcompiler(source.c_str(), &m->code, &m->codeLength, errorText, &errorOffset); st != noErr) {
            // Nothing else holds the record yet, so a plain free is enough. Modules made for
            // earlier scripts stay in info's list.
            std::free(m);
            // Said where the script is written, not swallowed with the sheet.
            if (gScriptModuleServices.showCompileFailure)
                gScriptModuleServices.showCompileFailure(n, scan ? OSType(kTrawlixWindowType) : OSType(kRulesWindowType),
                                                         errorText, errorOffset);
            return OSErr(st);
        }
        // Added at the head, so scripts 1, 2 and 3 end up listed as 3, 2, 1.
        m->next = info->modules;
        info->modules = m;
        m->module = CreateUinqueModule(scan ? OSType(kTrawlixModuleType) : OSType(kChartModuleType));
        std::snprintf(m->name, sizeof m->name, "%s", toolbox::FSpGetName(spec).c_str());
        // Copies the whole fixed field, terminator included, so the engine module's name must be
        // at least as large as the record's.
        std::memcpy(m->module->name, m->name, sizeof m->name);
        m->module->confidence = 0.5f;
        m->module->generation = 1;
        m->module->cash = 25000.0f;
        // ReleaseRTLModule frees the positions with std::free, so they must come from the malloc
        // family.
        m->module->positions = static_cast<PositionRec*>(std::calloc(1, sizeof(PositionRec)));
        m->scriptNumber = n;
        const OSType id = m->module->pluginID;
        toolbox::EventHandlerRef handler = nullptr;
        // Installed before the symbols are registered or the exchange scanned, because a scan
        // delivers its quotes before it returns. Events for this module alone carry its plug-in ID
        // as their class.
        toolbox::InstallEventHandler(toolbox::GetApplicationEventTarget(), RTLEventHandlerProc,
                                     {{kPlugInEventClass, 'Strt'},
                                      {kPlugInEventClass, kEnableModulesEventKind},
                                      {kPlugInEventClass, kDisableModulesEventKind},
                                      {kPlugInEventClass, 'EOTD'},
                                      {kPlugInEventClass, 'Lqd8'},
                                      {id, kQuoteEventKind},
                                      {id, kFullQuoteEventKind},
                                      {id, kEndOfDayQuoteEventKind},
                                      {id, kTradeEventKind},
                                      {id, kTerminateEventKind}},
                                     m, &handler);
        gHandlers.push_back({m, handler});
        if (scan) {
            if (!ScanExchanges(m, info))
                break;
        } else if (RegisterDeclarations(m, info)) {
            registered = true;
            m->replaying = true;
            WatchReplays();
        }
        // A window closed while the script ran ends the run.
        if (!IsOpen(info))
            break;
    }
    return registered ? OSErr(noErr) : OSErr(-1);
}

void ReleaseRTLModule(RTLMainWindowInfoStruct* info, RTLModuleStruct* rtlModule)
{
    if (!info || !rtlModule)
        return;
    // Walks the links themselves rather than the records, so the head needs no case of its own.
    RTLModuleStruct** at = &info->modules;
    while (*at && *at != rtlModule)
        at = &(*at)->next;
    // Also makes a second release do nothing, as the first one has already unlinked the record.
    if (!*at)
        return;
    *at = rtlModule->next;
    rtlModule->next = nullptr;
    for (auto it = gHandlers.begin(); it != gHandlers.end(); ++it)
        if (it->module == rtlModule) {
            toolbox::RemoveEventHandler(it->handler);
            gHandlers.erase(it);
            break;
        }
    if (ModuleRec* module = rtlModule->module) {
        for (PositionRec* p = module->positions; p;) {
            PositionRec* next = p->next;
            std::free(p);
            p = next;
        }
        for (TradeRec* t = module->trades; t;) {
            TradeRec* next = t->next;
            std::free(t);
            t = next;
        }
        // Cleared so that the engine module, whose own release may be put off during a scan, keeps
        // no pointers to freed records.
        module->positions = nullptr;
        module->trades = nullptr;
        // Frees what hangs on the subscriptions but leaves the links themselves in place for
        // ReleaseModule.
        for (TickerLLRec* link = module->subscriptions; link; link = link->next) {
            std::free(link->volumeAverages);
            link->volumeAverages = nullptr;
        }
        ReleaseModule(module);
    }
    // The record's module pointer stays set after ReleaseModule, so released has to be tested
    // before that pointer is followed, as RTLEventHandlerProc does.
    rtlModule->released = true;
    if (rtlModule->runDepth == 0)
        FreeRecord(rtlModule);
}

SInt32 RunProgressPercent(UInt32 time, UInt32 start, UInt32 end)
{
    if (end <= start)
        return -1;
    // Subtracts in signed 64 bits, as a time before the start would wrap in unsigned. From 1000 to
    // 3000, a time of 1999 is 49.95 and gives 49, while 500 is -25 and gives 0.
    float p = std::trunc(float(double(int64_t(time) - int64_t(start)) / double(end - start) * 100.0));
    return SInt32(std::clamp(p, 0.0f, 100.0f));
}

void ResetRunProgressForTesting() { gLastProgress = 0; }

namespace {

// RunProgressPercent of the last bar's time: a replay's bars come in time
// order, many of them at one time, and the percentage changes a hundred
// times a run.
SInt32 ProgressAt(UInt32 time, UInt32 start, UInt32 end)
{
    static struct {
        bool known = false;
        UInt32 time = 0, start = 0, end = 0;
        SInt32 percent = -1;
    } sLast;
    // Keyed by all three inputs, so a run with other dates is not answered from the last one;
    // known covers the first call.
    if (!sLast.known || sLast.time != time || sLast.start != start || sLast.end != end)
        sLast = {true, time, start, end, RunProgressPercent(time, start, end)};
    return sLast.percent;
}

}  // namespace

// Every path returns eventNotHandledErr, so the event goes on to other handlers whether or not the
// program ran.
OSStatus RTLEventHandlerProc(toolbox::EventHandlerCallRef, toolbox::Event& event, void* user)
{
    auto* m = static_cast<RTLModuleStruct*>(user);
    if (event.eventClass() == kPlugInEventClass)
        return eventNotHandledErr;
    if (!m || m->released || !m->module || event.eventClass() != m->module->pluginID)
        return eventNotHandledErr;
    switch (event.kind()) {
    case kQuoteEventKind:
    case kEndOfDayQuoteEventKind: {
        // The tick fills the quote's first part and zeros the rest: read
        // straight into it, as this runs for every bar of a back-test.
        static_assert(sizeof(GenericTickRec) <= sizeof m->quote);
        auto* bytes = reinterpret_cast<unsigned char*>(&m->quote);
        size_t size = 0;
        if (event.GetParameter(toolbox::kEventParamDirectObject, kTickParamType, bytes, sizeof(GenericTickRec),
                               &size) != noErr ||
            size != sizeof(GenericTickRec)) {
            // A failed read may have left part of a tick behind, so the quote is blanked and the
            // program is not run.
            std::memset(bytes, 0, sizeof m->quote);
            break;
        }
        // Clears the fields a tick does not carry, which would otherwise keep values from an
        // earlier full quote.
        std::memset(bytes + sizeof(GenericTickRec), 0, sizeof m->quote - sizeof(GenericTickRec));
        m->quote.symbol[sizeof m->quote.symbol - 1] = 0;
        if (RTLMainWindowInfoStruct* rules = gRulesWindowInfo) {
            SInt32 p = ProgressAt(m->quote.time, rules->startSecs, rules->endSecs);
            // Bars at 49.2 and 49.8 percent both give 49 and cause one call. A -1, from an end not
            // after the start, leaves the bar alone.
            if (p >= 0 && p != gLastProgress) {
                if (gScriptModuleServices.setRunProgress)
                    gScriptModuleServices.setRunProgress(p);
                gLastProgress = p;
            }
        }
        RunProgram(m);
        break;
    }
    case kFullQuoteEventKind: {
        // Read into a local, so a failed read leaves the module's previous quote as it was.
        FullTickRec quote{};
        size_t size = 0;
        if (event.GetParameter(toolbox::kEventParamDirectObject, kFullTickParamType, &quote, sizeof quote, &size) !=
                noErr ||
            size != sizeof quote)
            break;
        m->quote = quote;
        m->quote.symbol[sizeof m->quote.symbol - 1] = 0;
        RunProgram(m);
        break;
    }
    case kTerminateEventKind:
        if (RTLMainWindowInfoStruct* rules = gRulesWindowInfo) {
            // May free m, so only the window's state is used afterwards.
            ReleaseRTLModule(rules, m);
            if (rules->runningSheet && gScriptModuleServices.hideRunningSheet)
                gScriptModuleServices.hideRunningSheet(rules);
        }
        break;
    default:  // 'Trad' carries nothing a script uses
        break;
    }
    return eventNotHandledErr;
}

short CheckRealTimeLanguageSyntax(const char* source, char* message, long* errorOffset)
{
    unsigned char* code = nullptr;
    int32_t length = 0, offset = 0;
    char error[kDMErrorTextSize] = "";
    // A null source is checked as an empty one. On success only the verdict is kept and
    // errorOffset is left unwritten; it may be null.
    if (dcompiler(source ? source : "", &code, &length, error, &offset) == noErr) {
        std::free(code);
        std::snprintf(message, 1024, "%s", "No Errors Found!");
        return 0;
    }
    std::snprintf(message, 1024, "%s", error);
    if (errorOffset)
        *errorOffset = offset;
    return 1;
}

void SetConfidence(long scriptNumber, float confidence)
{
    RTLMainWindowInfoStruct* rules = gRulesWindowInfo;
    if (!rules || !rules->window || scriptNumber < 1 || scriptNumber > kRTLMaxScriptRows)
        return;
    // Script numbers start at 1, so script 1 has entry 0. Numbers outside the rows were dropped
    // above.
    rules->confidence[scriptNumber - 1] = confidence;
    if (gScriptModuleServices.redrawConfidenceRow)
        gScriptModuleServices.redrawConfidenceRow(scriptNumber);
}

namespace {
// The built-ins name their alert script as a C string; the runner takes it
// length-prefixed.
OSErr RunAlertScript(const char* scriptName, const char* message)
{
    Str255 name{};
    // The length must fit in the first byte, so a longer name is cut at 255. "Buy" becomes 3, 'B',
    // 'u', 'y'.
    const size_t length = std::min<size_t>(std::strlen(scriptName), 255);
    name[0] = (unsigned char)length;
    std::memcpy(name + 1, scriptName, length);
    return RunAppleScript(name, message);
}
} // namespace

void InstallScriptModules()
{
    gScriptServices.setConfidence = SetConfidence;
    // Goes through RunAlertScript for the change of string form; the other services are set
    // directly.
    gScriptServices.runAppleScript = RunAlertScript;
    gScriptServices.displayStopAlert = DisplayStopAlert;
    gScriptServices.addQuoteToList = AddQuoteToList;
    InstallGraphWindows();
    InstallResampledHistory();
}
