// The alert manager's creation.
#include "script/AlertManager.h"

#include "engine/Tickers.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"

#include <cstdlib>
#include <cstring>

using namespace toolbox;

WindowRef InitializeAlertManager(void*, Boolean show)
{
    WindowRef existing = nullptr;
    GetWindowOfType('Alrt', &existing, nullptr);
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
    if (show)
        ShowWindow(window);
    return window;
}

OSStatus AddNewAlert(AlertEntryRec* entry)
{
    WindowRef window = nullptr;
    GetWindowOfType('Alrt', &window, nullptr);
    auto* info = window ? static_cast<AlertManagerWindowInfoStruct*>(GetWindowStorage(window)) : nullptr;
    if (!info || !entry)
        return noErr;
    void* block = info->entries;
    const size_t entrySize = sizeof(AlertEntryRec);
    if (!block)
        block = std::calloc(1, entrySize);
    else if (MySetPtrSize(&block, size_t(info->count) * entrySize, size_t(info->count + 1) * entrySize) != noErr)
        block = nullptr;
    if (!block)
        return memFullErr;
    info->entries = static_cast<AlertEntryRec*>(block);
    AlertEntryRec& added = info->entries[info->count++];
    std::memcpy(&added, entry, entrySize);
    added.timer = nullptr;
    added.Symbol[sizeof added.Symbol - 1] = 0;
    if (added.IsActive == 1 && info->module) {
        // Room for the two characters the engine's normalisation may add.
        char symbol[sizeof added.Symbol + 2] = {};
        std::memcpy(symbol, added.Symbol, sizeof added.Symbol);
        char noText[] = "";
        RegisterTicker(info->module, symbol, 5, 0, kNoHistory, kUntilNow, noText, noText, nullptr);
    }
    return noErr;
}
