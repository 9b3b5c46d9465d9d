// The help windows of the calendar and option windows.
#include "foundation/HelpWindows.h"

#include "foundation/ControlUtils.h"
#include "toolbox/Bundle.h"
#include "toolbox/Controls.h"
#include "toolbox/TextViews.h"

#include <vector>

// Builds the help window, fills its text control and hands the fade to the toolbox; a missing text
// resource still gives a window, only a failed nib load gives null.
toolbox::WindowRef CreateHelpTextWindow(const char* textResource)
{
    toolbox::WindowRef help = nullptr;
    if (toolbox::CreateWindowFromNib("OptionsScan", "helpWindow", &help) != noErr || !help)
        return nullptr;
    const auto text = toolbox::CopyBundleResourceText(textResource);
    SetControlCFString(help, 'text', 0, text ? *text : std::string());
    ControlRef view = nullptr;
    if (GetControlBySigAndID(help, 'text', 0, &view) == noErr)
        toolbox::SetTextViewBackgroundColor(view, {0.7, 0.7, 0.2, 0.5});
    // Set before showing, so the window never appears opaque ahead of the first fade step.
    toolbox::SetWindowAlpha(help, 0.1f);
    toolbox::ShowWindow(help);
    std::vector<float> steps;
    // Gives 0.2, 0.3 and so on up to 0.9, continuing from the 0.1 set above.
    for (int i = 1; i <= 8; ++i)
        steps.push_back(float(i) * 0.1f + 0.1f);
    toolbox::FadeWindowAlpha(help, steps, 5 * 1000 / 60);
    return help;
}
