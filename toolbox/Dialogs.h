// Alerts, the system beep and other small dialogs.
#pragma once
#include "toolbox/Status.h"

#include <functional>
#include <string>

namespace toolbox {

// A modal stop alert with one OK button. Under a headless test run it is
// answered at once (see SetAlertHook).
void StopAlert(const std::string& message, const std::string& explanation = {});

// The system beep.
void SysBeep();

// Tests install a hook that sees every alert instead of a modal dialog.
using AlertHook = std::function<void(const std::string& message, const std::string& explanation)>;
void SetAlertHook(AlertHook hook);

}  // namespace toolbox
