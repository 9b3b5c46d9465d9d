// The menu bar and contextual menus from interface files.
//
// The menu bar is a Qt Designer main window ("MenuBar.ui") whose menus
// hold actions with the dynamic property "command" (four characters). One
// set of menus and actions is shared by a menu bar in every document
// window. A chosen item sends a command event, carrying its command id, to
// the focused window's target, from where it passes to the application.
#pragma once

#include "toolbox/FourCC.h"
#include "toolbox/Status.h"
#include "toolbox/Windows.h"

#include <functional>
#include <string>
#include <vector>

namespace toolbox {

struct MenuData;
using MenuRef = MenuData*;

constexpr char kCheckMark = 0x12;
constexpr char kNoMark = 0;

// Loads resources/interface/<nibName>/<menuBarName>.ui as the menu bar.
OSStatus SetMenuBarFromNib(const std::string& nibName, const std::string& menuBarName);
bool HasMenuBar();
// The window's own copy of the bar, in global coordinates; empty when it has none.
Rect GetWindowMenuBarBounds(WindowRef window);
// The menus of the bar, left to right.
std::vector<MenuRef> GetMenuBarMenus();
// A menu of the bar by its objectName or its title.
MenuRef GetMenuByName(const std::string& nameOrTitle);
// The Help menu (objectName "menuHelp" or role "help"); null when none.
MenuRef GetHelpMenu();
// Appends the standard Window menu (minimize, then one item per document
// window) at the end of the bar.
OSStatus CreateStandardWindowMenu(MenuRef* outMenu = nullptr);

// A menu from an interface file (contextual menus).
OSStatus CreateMenuFromNib(const std::string& nibName, const std::string& menuName, MenuRef* outMenu);
// A new empty menu; it belongs to the caller until added to the bar.
MenuRef NewMenu(const std::string& title);
void InsertMenuInBar(MenuRef menu);
// Shows the menu at global (x, y) and returns the chosen command (0: none).
FourCC PopUpContextualMenu(MenuRef menu, int x, int y);
// Tests choose instead of the user; cleared with {}.
void SetContextualMenuHook(std::function<FourCC(MenuRef menu, int x, int y)> hook);
void DisposeMenu(MenuRef menu);

std::string GetMenuTitle(MenuRef menu);
int CountMenuItems(MenuRef menu);
// Items are numbered from 1; separators count.
int AppendMenuItem(MenuRef menu, const std::string& text, FourCC command);
int InsertMenuItem(MenuRef menu, const std::string& text, int beforeIndex, FourCC command);
void AppendMenuSeparator(MenuRef menu);
void DeleteMenuItem(MenuRef menu, int index);
std::string GetMenuItemText(MenuRef menu, int index);
void SetMenuItemText(MenuRef menu, int index, const std::string& text);
FourCC GetMenuItemCommandID(MenuRef menu, int index);
// Shortcuts in Qt's text form ("Ctrl+?").
void SetMenuItemKeyEquivalent(MenuRef menu, int index, const std::string& shortcut);
std::string GetMenuItemKeyEquivalent(MenuRef menu, int index);
void SetMenuItemMark(MenuRef menu, int index, char mark);
char GetMenuItemMark(MenuRef menu, int index);
void EnableMenuItem(MenuRef menu, int index);
void DisableMenuItem(MenuRef menu, int index);
bool IsMenuItemEnabled(MenuRef menu, int index);
// A submenu in place of an item's action.
void SetMenuItemHierarchicalMenu(MenuRef menu, int index, MenuRef submenu);

// By command id, in whichever menu of the bar holds it.
OSStatus GetIndMenuItemWithCommandID(FourCC command, MenuRef* outMenu, int* outIndex);
void EnableMenuCommand(FourCC command);
void DisableMenuCommand(FourCC command);
bool IsMenuCommandEnabled(FourCC command);
void SetMenuCommandMark(FourCC command, char mark);
char GetMenuCommandMark(FourCC command);

// Runs the command as if its item had been chosen (tests, shortcuts).
OSStatus ProcessMenuCommand(FourCC command);
// The same for one item of a menu, where two menus hold the same command.
OSStatus ProcessMenuItem(MenuRef menu, int index);

// ---- Command availability -----------------------------------------------------
// Whether a command can run at all now (say, the window it opens is built).
// The menu items (bar and contextual menus) and command buttons of an
// unavailable command stay disabled whatever enables them; once it becomes
// available, RefreshCommandAvailability gives back the enabling that was
// held. No hook: every command is available.
using CommandAvailabilityProc = bool (*)(FourCC command);
void SetCommandAvailabilityHook(CommandAvailabilityProc hook);
bool IsCommandAvailable(FourCC command);
// Applies the hook again to every item and command button there is.
void RefreshCommandAvailability();

}  // namespace toolbox
