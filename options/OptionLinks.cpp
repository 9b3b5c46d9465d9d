// The option windows' hyperlinks: the hyperlink label over 'URLs' 0.
#include "options/OptionLinks.h"

#include "foundation/ControlUtils.h"
#include "foundation/Strings.h"
#include "foundation/URLControl.h"

namespace {

// Creates, redirects and reads the one hyperlink label of an option window. Each operation finds
// the control anew through LinkControl, which gives null when the window has none, and creating or
// redirecting then does nothing. Texts are handed to the control as Pascal strings, while callers
// see C++ strings.
ControlRef LinkControl(toolbox::WindowRef window)
{
    ControlRef control = nullptr;
    GetControlBySigAndID(window, 'URLs', 0, &control);
    return control;
}

}  // namespace

void MakeOptionsLink(toolbox::WindowRef window, const char* title, const std::string& url)
{
    ControlRef placeholder = LinkControl(window);
    if (!placeholder)
        return;
    // A Str255 has room for 255 characters after its length byte.
    Str255 pTitle, pURL;
    CopyCStringToPString(title, pTitle);
    CopyCStringToPString(url.c_str(), pURL);
    CreateNewURLControl(placeholder, pTitle, pURL, 1);
}

void UpdateOptionsLink(toolbox::WindowRef window, const std::string& url)
{
    ControlRef control = LinkControl(window);
    if (!control)
        return;
    // The title stays: an empty one would be derived from the address.
    Str255 title, pURL;
    CopyCStringToPString(OptionsLinkTitle(window).c_str(), title);
    CopyCStringToPString(url.c_str(), pURL);
    UpdateURLControl(control, title, pURL);
}

std::string OptionsLinkURL(toolbox::WindowRef window)
{
    const URLControlRec* link = GetURLControlRec(LinkControl(window));
    if (!link)
        return {};
    // Byte 0 holds the length, so the text starts at byte 1 and no terminator is relied on.
    return std::string(reinterpret_cast<const char*>(link->url + 1), link->url[0]);
}

std::string OptionsLinkTitle(toolbox::WindowRef window)
{
    const URLControlRec* link = GetURLControlRec(LinkControl(window));
    if (!link)
        return {};
    return std::string(reinterpret_cast<const char*>(link->title + 1), link->title[0]);
}
