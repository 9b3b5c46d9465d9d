// The editing operations of a portfolio window: tabs (new, rename, delete,
// switch), rows (add symbols with an optional holding, delete the selected
// rows, mark), the holding editor drawer, the value drawer's toggle and the
// password sheets. Each sheet comes from the main interface file on first
// use, is kept in the window's record and gets the record as its handler's
// user data. Main thread only.
#pragma once

#include "engine/SymbolPages.h"
#include "foundation/MacTypes.h"
#include "toolbox/Drawing.h"
#include "toolbox/Events.h"
#include "windows/PortfolioRecords.h"

#include <string>

// The instrument kinds of the add-symbols sheet ('Rdio' 0, 1 to 6): the
// label and page of the lookup link and the tick type asked of the engine; any other
// value asks for type 0 (the engine chooses).
struct InstrumentKind {
    const char* lookupLabel;
    short tickType;
    LookupPage lookup = LookupPage::Symbols;  // the page the lookup link opens
};
InstrumentKind InstrumentKindForValue(long value);

// ---- Sheets ------------------------------------------------------------------
void DisplayAddTickSheetWindow(TickerWindowStruct* tw);
void DisplayNewPortfolioTabSheetWindow(TickerWindowStruct* tw);
void DisplayRenamePortfolioTabSheetWindow(TickerWindowStruct* tw);
void DisplayChangePasswordSheetWindow(TickerWindowStruct* tw);
// Delete at once when the preferences say not to ask.
void DisplayDeleteTickSheetWindow(TickerWindowStruct* tw);
void DisplayDeleteTabSheetWindow(TickerWindowStruct* tw);
// showOK false: only 'Chng' confirms, for changing a set password.
void DisplayPortfolioPasswordSheetWindow(TickerWindowStruct* tw, Boolean showOK);

OSStatus AddTickSheetWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* tw);
OSStatus NewPortfolioTabSheetWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                    void* tw);
OSStatus RenamePortfolioTabSheetWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                       void* tw);
OSStatus DeleteTickSheetWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* tw);
OSStatus DeleteTabSheetWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* tw);
OSStatus PasswordSheetWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* tw);
OSStatus ChangePasswordSheetWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                   void* tw);

// ---- Tabs --------------------------------------------------------------------
// A new tab named `name` (length-prefixed, cut to 31 characters) with the
// current tab's columns, widths and sort and no rows; it becomes current.
void CreateNewPortfolioTab(TickerWindowStruct* tw, ConstStr255Param name);
// Shows the tab the tab control's value names.
void SwitchTabPane(TickerWindowStruct* tw);
// Shows tab newTab (from 0), selecting it in the tab control. The
// document's modified state is left as it was.
void SwitchToPortfolioTab(TickerWindowStruct* tw, short newTab);
// The tab control 'Tab_' 128: one entry per tab titled with its name, the
// current one selected.
void SetPortfolioTabControl(TickerWindowStruct* tw);
// Deletes the current tab with its rows; nothing when it is the only one.
void DeleteTab(TickerWindowStruct* tw);

// ---- Rows --------------------------------------------------------------------
// Deletes the selected rows of the current tab. Always 0.
OSErr DeleteSelectedTicks(TickerWindowStruct* tw);
// The puff of a deleted row at a point in global coordinates: the five
// frames of "ToolbarPoof.png" (a strip of frames side by side) in a
// frameless overlay centred on it, 1/15 s each.
enum { kPoofFrames = 5 };
constexpr double kPoofFrameSeconds = 1.0 / 15.0;
void Poof(toolbox::Point where);
// Tests see each frame: the overlay's bounds and the frame's number.
using PoofFrameObserver = void (*)(const toolbox::Rect& overlay, int frame);
void SetPoofFrameObserverForTesting(PoofFrameObserver observer);
toolbox::Image GetThePoofImage();
void ToggleMark(TickerWindowStruct* tw, UInt32 id);
void MarkSymbols(TickerWindowStruct* tw);

// A date typed as month, day and year separated by single characters
// ("3/15/05", "3-15-1999"): its local midnight. Years below 1900 get 2000
// added; fields that are missing read as 0.
UInt32 PortfolioDateFromText(const char* text);
// The text the editor shows for a purchase date: month/day/two-digit year,
// or a four-digit year outside 2000 to 2099, so that reading it back gives
// the same day.
std::string PortfolioDateText(UInt32 date);

// ---- Drawers -----------------------------------------------------------------
// The holding editor for row `id` of the current tab (0: the first selected).
void DisplayEditPortfolioEntryDrawer(TickerWindowStruct* tw, UInt32 id);
OSStatus TickerWindowPortfolioEditorDrawerEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                           void* tw);
// 'VDwr': opens the value drawer with fresh totals, or closes it.
void TogglePortfolioValueDrawer(TickerWindowStruct* tw);

// Start-up: the portfolio window's entries for tabs, sheets and drawers.
void InstallPortfolioTabServices();
// Start-up: every entry of this module (cells, sorting, document, tabs).
void InstallPortfolioServices();
