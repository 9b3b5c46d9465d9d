// The Get-Info window: one symbol's live quote in a header the engine keeps
// up to date, and five tabs fetched from the web when chosen and again
// every 60 seconds: the extended quote with the company logo, the six
// latest headlines as links, and chart images over 1 day, 3 months and
// 1 year. Each window is a client of the engine with a module of its own
// (type 'Info'); the windows open at quit come back at the next start.
//
// The fetches wait in the HTTP getter, which keeps dispatching events: the
// window may be closed meanwhile, so every step after a fetch finds the
// window and its record again and stops when they are gone.
#pragma once

#include "engine/Modules.h"
#include "engine/TickRecords.h"
#include "foundation/ControlUtils.h"
#include "foundation/MacTypes.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Events.h"
#include "toolbox/PropertyList.h"
#include "toolbox/RunLoop.h"

constexpr OSType kGetInfoWindowType = 'Info';
constexpr int kGetInfoCollapsedHeight = 38;
constexpr int kGetInfoTabCount = 5;

struct GetInfoWindowStruct {
    WindowRef window;
    ModuleRec* module;
    char symbol[kSymbolFieldSize];
    SInt16 expandedHeight;
    GenericTickRec lastTick;
    toolbox::EventLoopTimerRef refreshTimer;
    // The handler on the application target for the module's events.
    toolbox::EventHandlerRef moduleHandler;
};

// Opens a window for the symbol ("QQQQ" when empty, written back into the
// caller's buffer, which needs room for two more characters); bounds is a
// content rectangle in global coordinates or NULL. NULL when the interface
// file fails or the symbol is longer than 11 characters (with a beep).
WindowRef NewGetInfoWindow(char* symbol, const Rect* bounds);
// Reopens the windows of "GetInfoWindows", the last entry first.
void OpenGetInfoWindowsFromPrefs();
OSStatus GetInfoWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* userData);
void GetInfoTimerProc(toolbox::EventLoopTimerRef timer, void* window);
void DrawTick(GetInfoWindowStruct* gi, const GenericTickRec* tick);
void DrawExtendedTick(GetInfoWindowStruct* gi, const ExtendedTickRec* extended);
void DownloadExtendedQuoteInformation(const char* symbol, ModuleRec* module);
void GetNewsForQuote(GetInfoWindowStruct* gi);
OSStatus DrawGetInfoGraph(GetInfoWindowStruct* gi, short chart);
// In place: every "&amp;" becomes "&" (searching again from the start after
// each), then one trailing backslash goes.
void CleanURL(char* text);
// Appends {"Symbol", "WindowRect"} of the window to the array.
void SaveQuoteWindowInfoInCFArray(toolbox::PlistValue::Array& array, WindowRef window, const char* symbol);
// "WindowRect" is the content rectangle packed by PackWindowRect
// (foundation/WindowStorage.h).

// Start-up: the engine's and the application's entries for these windows.
void InitGetInfoWindows();
// Forgets that the list was saved at quit (tests run several quits).
void ResetGetInfoSavedAtQuit();
