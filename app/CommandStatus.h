// Command status: a command whose window is not built yet is offered
// nowhere (menus, buttons, the portfolio window's contextual menu). Each
// row of the table in CommandStatus.cpp names a command and tells whether
// the window behind it is there, by the service entry that window sets at
// start-up; building the window and setting its entry enables the command.
// Commands without a row are always available. A window whose entry is
// set after start-up (a plug-in's, say) calls RefreshCommandAvailability
// (toolbox/Menus.h) once it is set.
#pragma once

#include "toolbox/FourCC.h"

// Whether the command's window is built (true for commands without a row).
bool IsCommandBuilt(FourCC command);
// Start-up, once the menu bar is loaded: the toolbox asks IsCommandBuilt
// before it enables an item or button.
void InstallCommandStatus();
