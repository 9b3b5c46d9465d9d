// The alert manager's creation.
#include "script/AlertManager.h"

#include "foundation/WindowStorage.h"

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
