// The hyperlink label 'URLs' 0 of the option windows.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Windows.h"

#include <string>

// Turns the window's 'URLs' 0 into a centred hyperlink titled title to url.
void MakeOptionsLink(toolbox::WindowRef window, const char* title, const std::string& url);
// Points the hyperlink to url, keeping its title.
void UpdateOptionsLink(toolbox::WindowRef window, const std::string& url);
// The address the hyperlink opens; empty when it is none.
std::string OptionsLinkURL(toolbox::WindowRef window);
// The text the hyperlink shows; empty when it is none.
std::string OptionsLinkTitle(toolbox::WindowRef window);
