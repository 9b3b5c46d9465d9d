// The alert manager: its entries and their preference, registrations,
// price and volume triggers, time-of-day timers, addition and deletion.
#include "script/AlertManager.h"

#include "engine/MarketClock.h"
#include "engine/Modules.h"
#include "engine/Tickers.h"
#include "foundation/AlertScripts.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/MacRoman.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

using namespace toolbox;

namespace {

// Keeps a table of alerts, watches engine ticks and the local clock for them, and runs a script
// when one is met. Loading, adding and editing end in a registration with the engine module or in
// a one-shot timer; ticks then come back through the module's event handler, timers through their
// own callback. A script may change the table while it runs, so code that goes on afterwards finds
// its entry again by id and not by index or pointer. The state lives in the storage of the 'Alrt'
// window, apart from the module handler and the firing times.
constexpr short kAlertUpdateFrequency = 5;
// Kept so that the handler can be taken off before the storage it receives as user data goes away.
EventHandlerRef sModuleHandler = nullptr;

AlertManagerWindowInfoStruct* InfoOf(WindowRef window)
{
    // The type is tested before the cast, since the storage of another kind of window has another
    // layout.
    return window && GetWindowType(window) == 'Alrt' ? static_cast<AlertManagerWindowInfoStruct*>(GetWindowStorage(window))
                                                    : nullptr;
}

bool IsPriceOrVolume(const AlertEntryRec& e)
{
    // Whatever is not a time-of-day alert counts here, even a blank entry whose kind is still 0;
    // TestTick passes over such an entry.
    return e.Nown != kTimeOfDayAlert;
}

// Copies text into a field of `size` bytes, cut to fit.
void CopyField(char* field, size_t size, const std::string& text)
{
    std::snprintf(field, size, "%s", text.c_str());
}

// Grows the table by one cleared entry with a new id; its index, or -1
// without memory.
long AppendEntry(AlertManagerWindowInfoStruct* info)
{
    // The two arrays grow in step and count goes up last, so a failure in either leaves the table
    // with its old entries. Growing may move the blocks: a pointer or reference to an entry taken
    // before this call must not be used after it.
    const size_t n = size_t(info->count);
    void* entries = info->entries;
    void* ids = info->entryIDs;
    if (MySetPtrSize(&entries, n * sizeof(AlertEntryRec), (n + 1) * sizeof(AlertEntryRec)) != noErr)
        return -1;
    info->entries = static_cast<AlertEntryRec*>(entries);
    if (MySetPtrSize(&ids, n * sizeof(UInt32), (n + 1) * sizeof(UInt32)) != noErr)
        return -1;
    info->entryIDs = static_cast<UInt32*>(ids);
    // Ids count upwards and deletion gives none back, so a timer or script that still holds the id
    // of a deleted entry does not find a newer one in its place.
    info->entryIDs[n] = ++info->nextEntryID;
    ++info->count;
    return long(n);
}

// A stored text, as a Mac Roman C string cut to its field.
void ReadText(const PlistValue::Dictionary& d, const char* key, char* field, size_t size)
{
    auto it = d.find(key);
    if (it == d.end() || !it->second.asString())
        return;  // missing, or of another type: the field stays empty
    CopyField(field, size, UTF8ToMacRoman(*it->second.asString()));
}

// A stored whole number; 0 when missing or of another type.
SInt32 ReadInteger(const PlistValue::Dictionary& d, const char* key)
{
    auto it = d.find(key);
    if (it == d.end())
        return 0;
    // Values beyond 32 bits stop at the limit instead of wrapping: 3000000000 is read as
    // 2147483647.
    if (const int64_t* n = it->second.asInteger())
        return SInt32(std::clamp<int64_t>(*n, INT32_MIN, INT32_MAX));
    // A real number loses its fraction, 1.9 giving 1. NaN and infinity are turned away first,
    // because NaN would pass through the clamp into an undefined conversion.
    if (const double* r = it->second.asReal(); r && std::isfinite(*r))
        return SInt32(std::clamp(*r, double(INT32_MIN), double(INT32_MAX)));
    return 0;
}

Float32 ReadFloat(const PlistValue::Dictionary& d, const char* key)
{
    auto it = d.find(key);
    if (it == d.end())
        return 0;
    if (const double* r = it->second.asReal())
        return Float32(*r);
    // A trigger such as 50 may be held as a whole number, so both number types are accepted.
    if (const int64_t* n = it->second.asInteger())
        return Float32(*n);
    return 0;
}

std::string Text(const char* field, size_t size)
{
    // The length is bounded by the field, so a text that fills it without a terminator is not read
    // past its end.
    return MacRomanToUTF8(field, strnlen(field, size));
}

// A symbol list separated by blanks, tabs, line ends or commas, in order.
std::vector<std::string> SymbolsOf(const char* list, size_t size)
{
    std::vector<std::string> symbols;
    std::string current;
    for (size_t i = 0; i < size && list[i]; ++i) {
        const char c = list[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            // Separators in a row make no empty symbols: "XX, YY" gives XX and YY, although a
            // comma and a blank stand between them.
            if (!current.empty())
                symbols.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last symbol has no separator after it to push it.
    if (!current.empty())
        symbols.push_back(current);
    return symbols;
}

// The entries that fired in this run, by id.
std::map<UInt32, UInt32> sFiredTimes;

OSErr RunAlertAction(const char* actionName, const char* message)
{
    Str255 name{};
    const size_t length = strnlen(actionName, sizeof(AlertEntryRec::ActionName));
    // The runner takes a Pascal string, its length in the first byte. The name has at most the 32
    // bytes of its field, so the length fits the byte and the text fits the Str255.
    name[0] = (unsigned char)length;
    std::memcpy(name + 1, actionName, length);
    // A failure is logged with its status and error text by the runner.
    return RunAppleScript(name, message);
}

// Price and volume triggers of one tick, in table order.
void TestTick(AlertManagerWindowInfoStruct* info, const GenericTickRec& tick)
{
    // A ticker without quotes yet hands over an empty slot of its ring:
    // no price to compare.
    if (tick.time == 0)
        return;
    // One byte longer than the tick's field, so the copy is terminated even when the symbol fills
    // it. The comparisons below include that terminator, so XX does not match XXY.
    char symbol[sizeof tick.symbol + 1] = {};
    std::memcpy(symbol, tick.symbol, sizeof tick.symbol);
    // The matching ids are collected before any script runs; going through the table itself could
    // skip or repeat entries when a script adds or deletes some.
    std::vector<UInt32> candidates;
    for (long i = 0; i < info->count; ++i)
        if (info->entries[i].IsActive && std::strncmp(info->entries[i].Symbol, symbol, sizeof symbol) == 0)
            candidates.push_back(info->entryIDs[i]);
    for (UInt32 id : candidates) {
        // A script run keeps the loop turning: the table may have changed.
        long i = AlertEntryIndexFromID(info, id);
        if (i < 0)
            continue;
        const AlertEntryRec& e = info->entries[i];
        // An earlier script of this same loop may have switched the entry off or given it another
        // symbol.
        if (!e.IsActive || std::strncmp(e.Symbol, symbol, sizeof symbol) != 0)
            continue;
        float value;
        if (e.Nown == kPriceAlert)
            value = tick.price;
        else if (e.Nown == kVolumeAlert)
            value = float(tick.volume);
        else
            continue;
        float d;
        if (e.Verb == kAlertAbove)
            d = value - e.TriggerPoint;
        else if (e.Verb == kAlertBelow)
            d = e.TriggerPoint - value;
        else
            continue;
        // The value must go past the trigger: above 50, a price of 50 gives 0 and does not fire,
        // while 50.25 does. Written this way round, the test also holds back a NaN.
        if (!(d > 0.0f))
            continue;
        // The name and the text are copied out, as the entry may move or vanish while its script
        // runs.
        char action[sizeof e.ActionName + 1] = {};
        std::memcpy(action, e.ActionName, sizeof e.ActionName);
        std::string parameters(e.Parameters, strnlen(e.Parameters, sizeof e.Parameters));
        sFiredTimes[id] = g.now;
        RunAlertAction(action, parameters.c_str());
        // A failed run counts as fired all the same.
        i = AlertEntryIndexFromID(info, id);
        if (i < 0)
            continue;
        // A price or volume alert fires once and then waits to be switched on again. The flag must
        // be cleared before the symbol is unregistered, or the entry would be registered again
        // along with the others of its symbol.
        info->entries[i].IsActive = 0;
        UpdateAlertRow(info, i);
        UnregisterAlertSymbol(info, info->entries[i].Symbol);
    }
}

}  // namespace

UInt32 AlertFiredTime(UInt32 entryID)
{
    const auto it = sFiredTimes.find(entryID);
    return it == sFiredTimes.end() ? 0 : it->second;
}

AlertManagerWindowInfoStruct* GetAlertManagerInfo()
{
    WindowRef window = nullptr;
    GetWindowOfType('Alrt', &window, nullptr);
    return InfoOf(window);
}

long AlertEntryIndexFromID(AlertManagerWindowInfoStruct* info, UInt32 id)
{
    // A null info gives -1, so callers can pass on what GetAlertManagerInfo returned and test just
    // the index.
    for (long i = 0; info && i < info->count; ++i)
        if (info->entryIDs[i] == id)
            return i;
    return -1;
}

void UpdateAlertRow(AlertManagerWindowInfoStruct* info, long index)
{
    if (!info || !info->browser || !IsValidListViewRef(info->browser))
        return;
    // An empty list of items stands for the whole view.
    if (index < 0)
        UpdateListViewItems(info->browser, {});
    else
        UpdateListViewItems(info->browser, {kAlertFirstItem + UInt32(index)});
}

void RebuildAlertRows(AlertManagerWindowInfoStruct* info)
{
    if (!info || !info->browser || !IsValidListViewRef(info->browser))
        return;
    // Item numbers are derived from positions in the table, so after a deletion the rows behind
    // the gap would name the wrong entries if they were kept.
    RemoveAllListViewItems(info->browser);
    std::vector<uint32_t> items;
    for (long i = 0; i < info->count; ++i)
        items.push_back(kAlertFirstItem + UInt32(i));
    AddListViewItems(info->browser, items);
}

void RegisterAlertEntry(AlertManagerWindowInfoStruct* info, long index)
{
    if (!info || !info->module || index < 0 || index >= info->count)
        return;
    const AlertEntryRec& e = info->entries[index];
    // Entries that need no subscription are turned away here, so callers may pass an entry without
    // looking at its flag or symbol first.
    if (!e.IsActive || !IsPriceOrVolume(e) || !e.Symbol[0])
        return;
    // Room for the two characters the engine's normalisation may add.
    char symbol[sizeof e.Symbol + 2] = {};
    std::memcpy(symbol, e.Symbol, sizeof e.Symbol - 1);
    // Taken before the registration, which can run a script and move the table. After it, e
    // appears just inside sizeof, which reads no memory.
    const UInt32 id = info->entryIDs[index];
    char noText[] = "";
    // The newest stored tick comes at once: the entry may fire in here.
    RegisterTicker(info->module, symbol, kAlertUpdateFrequency, 0, kNoHistory, kUntilNow, noText, noText, nullptr);
    // TestTick compares symbols exactly, so the entry has to take over the spelling the engine
    // returned in the buffer. A form too long for the field is not copied back.
    const long again = AlertEntryIndexFromID(info, id);
    if (again >= 0 && std::strlen(symbol) < sizeof e.Symbol && std::strcmp(info->entries[again].Symbol, symbol) != 0)
        CopyField(info->entries[again].Symbol, sizeof e.Symbol, symbol);  // the engine's form ticks carry
}

void UnregisterAlertSymbol(AlertManagerWindowInfoStruct* info, const char* symbol)
{
    if (!info || !info->module || !symbol || !symbol[0])
        return;
    // A copy, because symbol may point into the table, which the registrations below can change.
    // An entry that is to lose its registration must be switched off or deleted before this call,
    // otherwise it is picked up again with the others.
    char buffer[sizeof(AlertEntryRec::Symbol) + 2] = {};
    std::snprintf(buffer, sizeof(AlertEntryRec::Symbol), "%s", symbol);
    UnRegisterTicker(buffer, info->module);
    // Every other active entry of the symbol lost its subscription too.
    std::vector<UInt32> others;
    for (long i = 0; i < info->count; ++i)
        if (info->entries[i].IsActive && IsPriceOrVolume(info->entries[i]) &&
            std::strncmp(info->entries[i].Symbol, buffer, sizeof(AlertEntryRec::Symbol)) == 0)
            others.push_back(info->entryIDs[i]);
    // Registering one entry may fire it and alter the table, so the rest are held by id; one that
    // has gone gives -1, which RegisterAlertEntry ignores.
    for (UInt32 id : others)
        RegisterAlertEntry(info, AlertEntryIndexFromID(info, id));
}

UInt32 TimeOfDayAlertDelay(UInt32 localClock, SInt32 timeOfDay)
{
    const UInt32 now = localClock % 86400;
    // The double remainder brings negative times into the day: -3600 becomes 82800. With an alert
    // at 34200 (9:30), a clock at 32400 waits 1800 seconds and one at 36000 waits 84600.
    const UInt32 at = UInt32(((timeOfDay % 86400) + 86400) % 86400);
    // At the time itself the next firing is a whole day away.
    return now < at ? at - now : at + 86400 - now;
}

void InstallTimeBasedAlertTimer(AlertEntryRec* entry)
{
    AlertManagerWindowInfoStruct* info = GetAlertManagerInfo();
    if (!entry)
        return;
    // The old timer goes first, whatever the entry's state, so an entry never has two. Switching
    // an entry off and calling this is therefore the way to disarm it.
    if (entry->timer) {
        RemoveEventLoopTimer(entry->timer);
        entry->timer = nullptr;
    }
    // The entry must lie in the live table, because its id is found from its position. For a copy
    // elsewhere nothing is armed.
    if (!entry->IsActive || entry->Nown != kTimeOfDayAlert || !info || entry < info->entries ||
        entry >= info->entries + info->count)
        return;
    const UInt32 delay = TimeOfDayAlertDelay(GetLocalClockSeconds(), entry->TimeOfDay);
    // The timer carries the id and not the entry's address, which changes when the table grows or
    // an earlier entry is deleted.
    const UInt32 id = info->entryIDs[entry - info->entries];
    // An interval of 0 asks for a single firing. The callback arms the next one, so each day's
    // delay is worked out afresh from the local clock.
    InstallEventLoopTimer(double(delay), 0, TimeBasedAlertTimerProc, reinterpret_cast<void*>(uintptr_t(id)),
                          &entry->timer);
}

std::string TimeOfDayAlertMessage(const AlertEntryRec& entry)
{
    std::string message(entry.EMailAdresee, strnlen(entry.EMailAdresee, sizeof entry.EMailAdresee));
    message += ' ';
    for (const std::string& symbol : SymbolsOf(entry.Parameters, sizeof entry.Parameters)) {
        const TickerRec* ticker = GetTickerFromSymbol(symbol.c_str());
        if (!ticker)
            continue;  // nothing follows it: no line
        const GenericTickRec& tick = ticker->ticks[ticker->newestTick];
        // -0.0 is no loss: it prints as +0.00.
        const float change = tick.dayChange == 0.0f ? 0.0f : tick.dayChange;
        char line[96];
        // A negative number brings its own sign, so the plus stands in the other format: 12.5 with
        // a change of 0.25 gives "XX 12.50 +0.25", with -0.3 "XX 12.50 -0.30". The precision on %s
        // bounds a symbol that fills its field without a terminator.
        std::snprintf(line, sizeof line, change >= 0 ? "%.*s %.2f +%.2f\n" : "%.*s %.2f %.2f\n",
                      int(strnlen(ticker->symbol, sizeof ticker->symbol)), ticker->symbol, double(tick.price),
                      double(change));
        message += line;
    }
    return message;
}

void TimeBasedAlertTimerProc(EventLoopTimerRef timer, void* entryID)
{
    AlertManagerWindowInfoStruct* info = GetAlertManagerInfo();
    const UInt32 id = UInt32(reinterpret_cast<uintptr_t>(entryID));
    // Without an alert manager this is -1, and the test of i keeps the null info from being
    // followed.
    long i = AlertEntryIndexFromID(info, id);
    if (i < 0 || !info->entries[i].IsActive) {
        // Its entry is gone or switched off: so is the timer.
        if (i >= 0 && info->entries[i].timer == timer)
            info->entries[i].timer = nullptr;
        if (timer)
            RemoveEventLoopTimer(timer);
        return;
    }
    const std::string message = TimeOfDayAlertMessage(info->entries[i]);
    DateTimeRec date{};
    SecondsToDate(g.now, &date);  // the exchange's weekday
    // Day 1 is Sunday and 7 is Saturday. At the weekend no script runs and no firing is noted, but
    // the timer is still armed again below.
    if (date.dayOfWeek != 1 && date.dayOfWeek != 7) {
        char action[sizeof(AlertEntryRec::ActionName) + 1] = {};
        std::memcpy(action, info->entries[i].ActionName, sizeof(AlertEntryRec::ActionName));
        // The firing is noted before the row is redrawn, so the row shows it while the script is
        // still running.
        sFiredTimes[id] = g.now;
        UpdateAlertRow(info, i);
        RunAlertAction(action, message.c_str());
    }
    // Armed again for the next day; the fired timer goes with the re-arming.
    i = AlertEntryIndexFromID(info, id);
    if (i >= 0)
        InstallTimeBasedAlertTimer(&info->entries[i]);
}

OSStatus AlertManagerModuleEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* info = static_cast<AlertManagerWindowInfoStruct*>(userData);
    if (event.eventClass() == kEventClassCommand) {
        const auto command = GetCommandFromEvent(event);
        if (!command || command->commandID != 'Alrt')
            return eventNotHandledErr;
        // The menu command toggles the window. Closing goes through the close event so that the
        // window's own handler stores the entries and clears the menu mark.
        if (IsWindowVisible(info->window)) {
            SendWindowCloseEvent(info->window);
        } else {
            SetMenuItemMark('Alrt', kMenuCheckMark);
            ShowWindow(info->window);
            SelectWindow(info->window);
        }
        return noErr;
    }
    // The module's events carry its plugin id as their class, which tells them from those of other
    // modules.
    if (!info->module || event.eventClass() != info->module->pluginID)
        return eventNotHandledErr;
    switch (event.kind()) {
    case kQuoteEventKind:
    case kEndOfDayQuoteEventKind: {
        GenericTickRec tick;
        if (event.GetParameter(kEventParamDirectObject, kTickParamType, &tick, sizeof tick) == noErr)
            TestTick(info, tick);
        return noErr;
    }
    case kTerminateEventKind:
        // The end of the module takes the same path as closing the window, so the entries are
        // stored then too.
        SendWindowCloseEvent(info->window);
        return noErr;
    default: return eventNotHandledErr;
    }
}

OSStatus AddNewAlert(AlertEntryRec* entry)
{
    AlertManagerWindowInfoStruct* info = GetAlertManagerInfo();
    if (!info || !entry)
        return noErr;
    const long i = AppendEntry(info);
    if (i < 0)
        return memFullErr;
    AlertEntryRec& added = info->entries[i];
    std::memcpy(&added, entry, sizeof added);
    // A timer copied from the caller's record is not this entry's, and arming would remove it.
    added.timer = nullptr;
    // The caller's texts may fill their fields, and later code such as strcmp needs the
    // terminators.
    added.Symbol[sizeof added.Symbol - 1] = 0;
    added.ActionName[sizeof added.ActionName - 1] = 0;
    added.Parameters[sizeof added.Parameters - 1] = 0;
    added.EMailAdresee[sizeof added.EMailAdresee - 1] = 0;
    added.IsActive = added.IsActive ? 1 : 0;
    OSStatus status = noErr;
    // The row exists before the entry is registered, since registering can fire the alert and
    // redraw that row. A failure here is returned at the end, but the entry stays in the table and
    // is still registered or armed.
    if (info->browser)
        status = AddListViewItems(info->browser, {kAlertFirstItem + UInt32(i)});
    if (added.Nown == kTimeOfDayAlert)
        InstallTimeBasedAlertTimer(&added);
    else
        RegisterAlertEntry(info, i);
    UpdateAlertRow(info, i);
    return status;
}

void DeleteAlertEntry(AlertManagerWindowInfoStruct* info, long index)
{
    if (!info || index < 0 || index >= info->count)
        return;
    AlertEntryRec& e = info->entries[index];
    if (e.timer)
        RemoveEventLoopTimer(e.timer);
    e.timer = nullptr;
    const bool priceOrVolume = IsPriceOrVolume(e);
    // The symbol is saved because the move below overwrites the entry, and it is needed afterwards
    // to end the registration.
    char symbol[sizeof e.Symbol] = {};
    std::memcpy(symbol, e.Symbol, sizeof e.Symbol - 1);
    // With 5 entries and index 1, the three entries behind it move down by one. The ids must move
    // in the same way to stay beside their entries.
    std::memmove(&info->entries[index], &info->entries[index + 1],
                 size_t(info->count - index - 1) * sizeof(AlertEntryRec));
    std::memmove(&info->entryIDs[index], &info->entryIDs[index + 1], size_t(info->count - index - 1) * sizeof(UInt32));
    // Lowered before the symbol is unregistered, so that just the remaining entries of that symbol
    // are registered again.
    --info->count;
    if (priceOrVolume)
        UnregisterAlertSymbol(info, symbol);
    RebuildAlertRows(info);
}

void DeleteSelectedAlerts(AlertManagerWindowInfoStruct* info)
{
    if (!info || !info->browser)
        return;
    std::vector<uint32_t> items = GetListViewSelection(info->browser);
    // From the highest row down, as each deletion shifts the rows behind it: of 1001 and 1003,
    // deleting 1001 first would leave 1003 naming another entry.
    std::sort(items.begin(), items.end(), std::greater<>());
    bool deleted = false;
    for (uint32_t item : items)
        if (item >= kAlertFirstItem) {
            DeleteAlertEntry(info, long(item - kAlertFirstItem));
            deleted = true;
        }
    // Stored at once: a reset or a crash before the window closes keeps them.
    if (deleted)
        StoreAlertEntries(info);
}

void StoreAlertEntries(AlertManagerWindowInfoStruct* info)
{
    if (!info)
        return;
    // The array follows the table's order. Ids and timers stay out, being made anew at the next
    // start; an empty table stores an empty array, which replaces the earlier entries.
    PlistValue::Array entries;
    for (long i = 0; i < info->count; ++i) {
        const AlertEntryRec& e = info->entries[i];
        PlistValue::Dictionary d;
        d.emplace("Nown", PlistValue(int64_t(e.Nown)));
        d.emplace("Verb", PlistValue(int64_t(e.Verb)));
        d.emplace("TriggerPoint", PlistValue(double(e.TriggerPoint)));
        d.emplace("ActionName", PlistValue(Text(e.ActionName, sizeof e.ActionName)));
        d.emplace("Parameters", PlistValue(Text(e.Parameters, sizeof e.Parameters)));
        d.emplace("Symbol", PlistValue(Text(e.Symbol, sizeof e.Symbol)));
        d.emplace("IsActive", PlistValue(int64_t(e.IsActive ? 1 : 0)));
        d.emplace("TimeOfDay", PlistValue(int64_t(e.TimeOfDay)));
        d.emplace("EMailAdresee", PlistValue(Text(e.EMailAdresee, sizeof e.EMailAdresee)));
        entries.emplace_back(std::move(d));
    }
    SetAppValue(kAlertEntriesKey, PlistValue(std::move(entries)));
    SynchronizeAppValues();
}

WindowRef InitializeAlertManager(void*, Boolean show)
{
    WindowRef existing = nullptr;
    GetWindowOfType('Alrt', &existing, nullptr);
    // The window's presence is what makes the manager single, so a second call neither loads the
    // entries nor installs the handler again.
    if (existing) {
        if (show) {
            ShowWindow(existing);
            SelectWindow(existing);
        }
        return existing;
    }
    WindowRef window = nullptr;
    if (CreateWindowFromNib("AlertManager", "AlertManagerWindow", &window) != noErr)
        return nullptr;
    auto* info = static_cast<AlertManagerWindowInfoStruct*>(
        NewWindowStorage(window, 'Alrt', sizeof(AlertManagerWindowInfoStruct)));
    if (!info) {
        DisposeWindow(window);
        return nullptr;
    }
    info->window = window;
    info->editIndex = -1;
    info->module = CreateUinqueModule(kAlertModuleType);
    std::vector<EventTypeSpec> types = {{kEventClassCommand, kEventCommandProcess}};
    // Without a module the manager still works for time-of-day alerts: the handler listens for the
    // menu command alone, and RegisterAlertEntry does nothing.
    if (info->module)
        for (OSType kind : {kQuoteEventKind, kEndOfDayQuoteEventKind, kTerminateEventKind})
            types.push_back({info->module->pluginID, kind});
    InstallEventHandler(GetApplicationEventTarget(), AlertManagerModuleEventHandlerProc, types, info, &sModuleHandler);

    // The stored entries; anything but an array of dictionaries gives none.
    const std::optional<PlistValue> stored = CopyAppValue(kAlertEntriesKey);
    const PlistValue::Array* array = stored ? stored->asArray() : nullptr;
    for (size_t n = 0; array && n < array->size(); ++n) {
        const PlistValue::Dictionary* d = (*array)[n].asDictionary();
        if (!d)
            continue;
        const long i = AppendEntry(info);
        // Without memory the entries loaded so far are kept and used.
        if (i < 0)
            break;
        AlertEntryRec& e = info->entries[i];
        e.Nown = ReadInteger(*d, "Nown");
        e.Verb = ReadInteger(*d, "Verb");
        ReadText(*d, "ActionName", e.ActionName, sizeof e.ActionName);
        ReadText(*d, "Parameters", e.Parameters, sizeof e.Parameters);
        e.IsActive = ReadInteger(*d, "IsActive") != 0 ? 1 : 0;
        // Only the fields of the entry's kind are read; the others stay cleared from AppendEntry.
        if (e.Nown == kTimeOfDayAlert) {
            e.TimeOfDay = ReadInteger(*d, "TimeOfDay");
            if (d->count("EMailAdresee"))
                ReadText(*d, "EMailAdresee", e.EMailAdresee, sizeof e.EMailAdresee);
            else
                CopyField(e.EMailAdresee, sizeof e.EMailAdresee, kPlaceholderEMailAddress);
        } else {
            e.TriggerPoint = ReadFloat(*d, "TriggerPoint");
            ReadText(*d, "Symbol", e.Symbol, sizeof e.Symbol);
        }
    }
    // Registrations may fire entries at once: every entry is in place first.
    for (long i = 0; i < info->count; ++i) {
        if (info->entries[i].Nown == kTimeOfDayAlert)
            InstallTimeBasedAlertTimer(&info->entries[i]);
        else
            RegisterAlertEntry(info, i);
    }
    // The list is set up after the registrations and builds its rows from the table as they left
    // it.
    SetUpAlertManagerWindow(info);
    if (show) {
        ShowWindow(window);
        SelectWindow(window);
    }
    return window;
}

void DisposeAlertManagerForTesting()
{
    AlertManagerWindowInfoStruct* info = GetAlertManagerInfo();
    if (!info)
        return;
    // Timers, handler and module are ended first, because their callbacks reach the entries freed
    // below.
    for (long i = 0; i < info->count; ++i)
        if (info->entries[i].timer)
            RemoveEventLoopTimer(info->entries[i].timer);
    if (sModuleHandler)
        RemoveEventHandler(sModuleHandler);
    sModuleHandler = nullptr;
    if (info->module)
        ReleaseModule(info->module);
    std::free(info->entries);
    std::free(info->entryIDs);
    // Both windows are copied out, since info is itself the storage that is about to be removed.
    WindowRef window = info->window;
    WindowRef sheet = info->sheet;
    RemoveWindowStorage(window);
    if (sheet)
        DisposeWindow(sheet);
    DisposeWindow(window);
}
