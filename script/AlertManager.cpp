// The alert manager's creation.
#include "script/AlertManager.h"

using namespace toolbox;

namespace {
WeakWindowRef sAlertWindow;
}

WindowRef InitializeAlertManager(void*, Boolean show)
{
    if (WindowRef existing = sAlertWindow.get()) {
        if (show) {
            ShowWindow(existing);
            SelectWindow(existing);
        }
        return existing;
    }
    WindowRef window = nullptr;
    if (CreateWindowFromNib("AlertManager", "AlertManagerWindow", &window) != noErr)
        return nullptr;
    sAlertWindow = WeakWindowRef(window);
    if (show)
        ShowWindow(window);
    return window;
}
