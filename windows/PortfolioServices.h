// What the portfolio window reaches in code built apart from it: the cells,
// sorting, document, tabs, sheets and drawers of the portfolio, and the
// market windows it opens for a symbol (charts, Get-Info, level 2, alerts,
// calendars, the ticker band). Each owner sets its entries once at start-up;
// while an entry is null the command or callback that needs it does nothing
// and, where it reports anything, reports that it did not act.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Drawing.h"
#include "toolbox/Events.h"
#include "toolbox/Files.h"
#include "toolbox/ListView.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

struct TickerWindowStruct;
struct TickerRec;
struct ModuleRec;

struct PortfolioServices {
    // The list's custom draw callback: one cell.
    void (*drawCell)(toolbox::ListViewRef list, toolbox::DrawContext& context,
                     const toolbox::ListDrawInfo& cell) = nullptr;
    // The list's compare callback: row one sorts before row two.
    bool (*compareRows)(toolbox::ListViewRef list, UInt32 one, UInt32 two, OSType sortProperty) = nullptr;
    // The text of one cell (text holds 256 bytes); empty for drawn columns.
    void (*getFormattedTickerCString)(TickerWindowStruct* tw, TickerRec* ticker, UInt32 id, OSType property,
                                      char* text) = nullptr;
    // The window's 30-second timer.
    void (*timeRemainingTask)(toolbox::EventLoopTimerRef timer, void* tw) = nullptr;

    // The document.
    OSStatus (*saveTickerWindow)(toolbox::WindowRef window, ConstStr255Param cancelLabel) = nullptr;
    OSStatus (*openTickerWindowDocument)(const toolbox::FSRef* file) = nullptr;

    // Tabs, sheets and drawers.
    void (*displayAddTickSheetWindow)(TickerWindowStruct* tw) = nullptr;
    void (*displayDeleteTickSheetWindow)(TickerWindowStruct* tw) = nullptr;
    void (*displayNewPortfolioTabSheetWindow)(TickerWindowStruct* tw) = nullptr;
    void (*displayRenamePortfolioTabSheetWindow)(TickerWindowStruct* tw) = nullptr;
    void (*displayDeleteTabSheetWindow)(TickerWindowStruct* tw) = nullptr;
    void (*displayChangePasswordSheetWindow)(TickerWindowStruct* tw) = nullptr;
    void (*displayPortfolioPasswordSheetWindow)(TickerWindowStruct* tw, Boolean showOK) = nullptr;
    void (*switchTabPane)(TickerWindowStruct* tw) = nullptr;
    void (*markSymbols)(TickerWindowStruct* tw) = nullptr;
    void (*toggleValueDrawer)(TickerWindowStruct* tw) = nullptr;
    // id 0: the first selected row.
    void (*displayEditPortfolioEntryDrawer)(TickerWindowStruct* tw, UInt32 id) = nullptr;
    // The holding editor drawer's command handler (user data: the record).
    toolbox::EventHandlerUPP editorDrawerEventHandler = nullptr;
};

inline PortfolioServices gPortfolioServices;

struct MarketWindowServices {
    // Chart owners of a symbol, each with the module it is given, which it
    // owns from then on. Multi-symbol charts take their further symbols one
    // by one.
    void (*openIntradayChart)(ModuleRec* module, const char* symbol, OSType pluginID) = nullptr;
    void (*openEndOfDayChart)(ModuleRec* module, const char* symbol, OSType pluginID) = nullptr;
    void* (*openMultipleChart)(ModuleRec* module, const char* firstSymbol, OSType pluginID,
                               Boolean endOfDay) = nullptr;
    void (*addQuoteToMultipleChart)(void* chart, const char* symbol) = nullptr;
    // Chart with Alt held: the charts' own settings go back to their defaults.
    void (*resetChartSettings)() = nullptr;

    void (*newGetInfoWindow)(const char* symbol, const toolbox::Rect* boundsOrNull) = nullptr;
    void (*newLevel2Window)(const char* symbol) = nullptr;
    void (*showEarningsCalendarWindow)(const char* symbolOrNull) = nullptr;
    void (*showEconomicCalendarWindow)() = nullptr;
    void (*createNewScrollingTickerWindow)() = nullptr;
    // The new-alert sheet (no window record, index -1 and the symbol).
    void (*displayCreateEditAlertSheetWindow)(void* windowRecord, short index, const char* symbol) = nullptr;
};

inline MarketWindowServices gMarketWindows;
