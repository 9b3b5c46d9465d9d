// The engine's replay test mode.
#include "engine/TestMode.h"

#include "engine/EngineServices.h"
#include "engine/TickLog.h"
#include "foundation/Globals.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Files.h"

#include <cstdio>
#include <map>
#include <string>

Boolean gTickTestMode = false;

namespace {

// One ticker's open log with a single tick read ahead, which lets the logs be compared by time
// before any tick is handed out.
struct ReplaySource {
    FILE* file = nullptr;
    GenericTickRec next{};
    bool hasNext = false;
    bool done = false;  // exhausted, or no file
};

// By tickerID: a ticker's address may be reused after it was freed.
std::map<UInt32, ReplaySource> sSources;

void ForgetSources()
{
    // The map holds plain FILE pointers, so clearing it alone would leave the files open.
    for (auto& [id, source] : sSources)
        if (source.file)
            std::fclose(source.file);
    sSources.clear();
}

void ReadNext(ReplaySource& source, const char* symbol)
{
    // Starts from a blank tick, so fields that a log line does not hold never carry over from the
    // tick before. The symbol is one of them and comes from the ticker.
    source.next = GenericTickRec{};
    source.hasNext = source.file && GetTickFromFile(source.file, &source.next) == 0;
    if (source.hasNext)
        std::snprintf(source.next.symbol, sizeof source.next.symbol, "%s", symbol);
    else
        source.done = true;
}

// Tries the ticker's own log first and asks the user only when that cannot be opened. Null after a
// cancelled prompt makes ReadNext mark the source as done.
FILE* OpenSource(const TickerRec* ticker)
{
    std::string path;
    if (GetTickLogPath(ticker->symbol, &path) == noErr)
        if (FILE* file = toolbox::OpenRegularFile(path, "r"))
            return file;
    toolbox::FSSpec spec{};
    char name[32];
    std::snprintf(name, sizeof name, "%s.log", ticker->symbol);
    if (PromptForFile(&spec, name) != noErr || toolbox::FSpGetPath(spec, &path) != noErr)
        return nullptr;
    return toolbox::OpenRegularFile(path, "r");
}

}  // namespace

void SetTickTestMode(Boolean on)
{
    gTickTestMode = on;
    // Done when switching on or off, so the next replay opens the logs again from their first
    // lines.
    ForgetSources();
}

// Merges the logs by time, looking at one waiting tick per ticker. With waiting ticks at 100, 105
// and 102, the one at 100 is returned and only its log moves on.
OSErr TestModeGetNextTicker(GenericTickRec* tick)
{
    if (!tick)
        return paramErr;
    ReplaySource* best = nullptr;
    const char* bestSymbol = nullptr;
    for (TickerLLRec* node = g.tickerList; node; node = node->next) {
        TickerRec* ticker = node->ticker;
        if (!ticker)
            continue;
        // An existing entry is kept, so each ticker's log is opened, or asked for, once per
        // replay. Map entries stay in place when others are added, which keeps best valid through
        // the loop.
        auto [it, added] = sSources.try_emplace(ticker->tickerID);
        ReplaySource& source = it->second;
        if (added) {
            source.file = OpenSource(ticker);
            ReadNext(source, ticker->symbol);
        }
        // The strict comparison gives equal times to the ticker that comes first in the list.
        if (source.hasNext && (!best || source.next.time < best->next.time)) {
            best = &source;
            bestSymbol = ticker->symbol;
        }
    }
    if (!best)
        return kTestModeExhaustedErr;
    *tick = best->next;
    g.now = tick->time;
    if (gEngineServices.setOnDeckTickText)
        gEngineServices.setOnDeckTickText(tick, 0);
    // Must follow the copy into *tick, since it overwrites best->next.
    ReadNext(*best, bestSymbol);
    return noErr;
}

OSErr PromptForFile(toolbox::FSSpec* file, const char* name)
{
    if (!file)
        return paramErr;
    (void)name;  // the toolbox dialog takes no default name for opening
    toolbox::OpenDialogOptions options;
    options.allowMultiple = false;
    // Text files only: tick logs and plain text.
    options.filter = [](const std::string& path, bool isFolder) {
        // The length is tested first because size() - 4 is unsigned: on a shorter path it would
        // wrap and compare would throw. Folders pass so that the user can browse through them.
        return isFolder || path.size() < 4 || path.compare(path.size() - 4, 4, ".log") == 0
               || path.compare(path.size() - 4, 4, ".txt") == 0;
    };
    std::vector<std::string> paths;
    OSStatus status = toolbox::RunOpenDialog(options, &paths);
    // A dialog that fails is reported as cancelled too.
    if (status != noErr || paths.empty())
        return userCanceledErr;
    return OSErr(toolbox::FSPathMakeSpec(paths.front(), file));
}

// Two types give four entries: the signature, 2, then both types. The array must hold at least
// count types; a null one gives an empty list.
std::vector<OSType> NewOpenHandle(OSType signature, short count, const OSType* types)
{
    if (count <= 0 || !types)
        return {};
    std::vector<OSType> list = {signature, OSType(count)};
    list.insert(list.end(), types, types + count);
    return list;
}
