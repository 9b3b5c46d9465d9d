// The rules window: the scripts of the rules folder pair, each switched on
// or off by its check box, opened in the script editor by a double-click,
// deleted with Ctrl-Backspace or Ctrl-Delete, and every active script run
// as a back-test over the window's dates under a running sheet. The list
// rebuild, the deletion and the running sheet are shared with its twin,
// the Trawlix window (TrawlixWindow.h), which they tell apart by window
// type.
#pragma once

#include "foundation/MacTypes.h"
#include "script/ScriptModules.h"
#include "toolbox/Events.h"
#include "toolbox/ListView.h"
#include "toolbox/Windows.h"

inline constexpr char kRulesWindowRectKey[] = "TradingSystem_WindowRect";

// Opens the window or brings it forward.
void DisplayRulesWindow();

OSStatus RulesWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* info);
OSStatus RulesWindowDataCallback(toolbox::ListViewRef list, uint32_t item, FourCC property,
                                 toolbox::ListCellData& data);
bool RulesWindowDataBrowserItemCompare(toolbox::ListViewRef list, uint32_t one, uint32_t two, FourCC property);
void RulesWindowNotificationCallback(toolbox::ListViewRef list, uint32_t item, toolbox::ListNotification message);

// Rebuilds the rows of a rules or Trawlix window from its folder pair
// (64 rows at most); every confidence starts again at 0.5.
void UpdateDataRTLBrowserItems(toolbox::WindowRef window);
// Deletes the files of the selected rows (and their companions), a beep
// for each that cannot be deleted, then rebuilds.
void DeleteSelectedScripts(RTLMainWindowInfoStruct* info);
// Shows the running sheet and starts a run; a run that did not start (or,
// for the Trawlix window, that is over) hides the sheet again.
OSStatus DisplayRulesRunningSheetWindow(RTLMainWindowInfoStruct* info);
OSStatus RulesRunningSheetWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                 void* info);

// A check box of a row toggled: the script's file (and its companion)
// moves to the other folder of its pair and the rows are rebuilt.
OSStatus RTLWindowCheckChanged(toolbox::ListViewRef list, uint32_t item, FourCC property, bool checked);

// Shared by both windows: the list's columns and callbacks, the stored
// frame, and the window's close (frame stored, modules released, storage
// removed).
void SetUpRTLWindowList(toolbox::WindowRef window, const toolbox::ListViewCallbacks& callbacks);
void RestoreRTLWindowFrame(toolbox::WindowRef window, const char* key);
void CloseRTLWindow(RTLMainWindowInfoStruct* info, const char* key);
// Disposes of the window once the event under way is over (a sheet closing
// its parent from inside its own handler).
void DisposeWindowLater(toolbox::WindowRef window);
// Ctrl-Backspace and Ctrl-Delete: true when the key event is one.
bool IsDeleteScriptsKey(const toolbox::Event& event);

// Installs the windows' services: the script modules' run settings,
// progress, running sheet, confidence row and Trawlix hooks, and paper
// trading for the Trade built-in.
void InstallScriptWindows();
