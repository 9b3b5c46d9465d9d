// The option windows' hyperlinks, kept by the window as a property.
#include "options/OptionLinks.h"

#include "foundation/ControlUtils.h"
#include "foundation/Strings.h"
#include "toolbox/Controls.h"

#include <map>

namespace {

std::map<toolbox::WindowRef, std::string>& Links()
{
    static std::map<toolbox::WindowRef, std::string> sLinks;
    return sLinks;
}

void ForgetWindow(toolbox::WindowRef window)
{
    Links().erase(window);
}

}  // namespace

void MakeOptionsLink(toolbox::WindowRef window, const char* title, const std::string& url)
{
    static const bool sObserving = (toolbox::AddWindowDisposalObserver(ForgetWindow), true);
    (void)sObserving;
    ControlRef placeholder = nullptr;
    if (GetControlBySigAndID(window, 'URLs', 0, &placeholder) != noErr)
        return;
    SetControlCString(window, 'URLs', 0, title);
    Links()[window] = url;
}

void UpdateOptionsLink(toolbox::WindowRef window, const std::string& url)
{
    auto it = Links().find(window);
    if (it != Links().end())
        it->second = url;
}

std::string OptionsLinkURL(toolbox::WindowRef window)
{
    auto it = Links().find(window);
    return it == Links().end() ? std::string() : it->second;
}
