// The portfolio window: made from "TickerWindow" with its drawers and its
// timer; its handler (commands, keys, activation, closing with the save
// question), the list's selection, double-clicks and contextual menu, the
// text export of a tab, and the focus symbol that the application's
// commands, the options windows and the plug-ins ask for.
#pragma once

#include "engine/SymbolPages.h"
#include "foundation/MacTypes.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/ListView.h"
#include "toolbox/Windows.h"

#include <string>

struct TickerWindowStruct;

// A new empty portfolio window (no document until its first row); with
// bounds, placed and sized by them. Null when the interface file fails.
toolbox::WindowRef NewTickerWindow(const toolbox::Rect* boundsOrNull, Boolean show);
// The window's layout; forced or when its size changed. Always 0.
OSStatus DrawTickerWindow(toolbox::WindowRef window, Boolean force);
OSStatus TickerWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* tw);
// Buttons and menu items that need a selected row.
void EnableDisableTWSelectionItems(TickerWindowStruct* tw);
void DrawLockIconInRoundButton(toolbox::WindowRef window, Boolean locked);

// The list's callbacks.
void TickerWindowNotificationCallback(toolbox::ListViewRef browser, UInt32 item,
                                      toolbox::ListNotification message);
void TickerWindowDataBrowserGetContextualMenu(toolbox::ListViewRef browser, UInt32 item, int x, int y);
void TickerWindowDataBrowserSelectContextualMenu(toolbox::ListViewRef browser, UInt32 item);
// What the contextual menu's item number does for this list's focus symbol.
void HandleTickerWindowContextualMenuItem(TickerWindowStruct* tw, short menuItem);

// Writes the current tab as text to the file the save dialog chose.
OSStatus ExportTickerWindow(toolbox::WindowRef window);
// The same into a file by path (the dialog's part left out).
OSStatus ExportTickerWindowToPath(toolbox::WindowRef window, const std::string& path);

// The symbol of the first selected row (at most 11 characters) into
// symbolOut: of the front window when it is a portfolio window, else of the
// list's window, else of the first portfolio window. Empty when none.
char* GetPortfolioFocusSymbol(toolbox::ControlRef browserOrNull, char* symbolOut);

// The application command 'ALrt'.
void DisplayDefaultCreateAlertSheetWindow();

// Start-up: hands the engine the focus symbol.
void InitPortfolioWindows();
