// Menu buttons: a tool button of an interface file (QToolButton) with a
// pop-up menu of items. Choosing an item sends its command to the
// button's window, as a command button does; the button's value (1-based,
// 0 for none) is the item it shows as current, and only the program sets
// it, so a chosen item shows once the program agrees.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/FourCC.h"
#include "toolbox/Status.h"

#include <string>
#include <vector>

namespace toolbox {

struct MenuButtonItem {
    std::string text;
    FourCC command;
};

// Gives the button its menu; paramErr for a control that is no tool button.
OSStatus SetMenuButtonItems(ControlRef button, const std::vector<MenuButtonItem>& items);
std::vector<MenuButtonItem> GetMenuButtonItems(ControlRef button);
// Shows item `item` as current (its text on the button, a mark in the
// menu); 0 or an item past the end shows none.
void SetMenuButtonValue(ControlRef button, int32_t item);
int32_t GetMenuButtonValue(ControlRef button);
// Chooses item `item` as the user would (tests); paramErr without one.
OSStatus ChooseMenuButtonItem(ControlRef button, int item);

}  // namespace toolbox
