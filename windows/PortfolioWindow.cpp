// The portfolio window: creation, layout, its event handler and commands,
// the list's notifications and contextual menu, the text export and the
// focus symbol.
#include "windows/PortfolioWindow.h"

#include "engine/EngineServices.h"
#include "engine/Modules.h"
#include "engine/QuoteRequests.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/Files.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "options/OptionWindows.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Menus.h"
#include "toolbox/Preferences.h"
#include "windows/PortfolioCells.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

constexpr const char* kPortfolioMenuName = "menuPortfolio";

// One port rectangle remembered for every portfolio window.
Rect sLastLayoutRect{};

// Created on the first contextual click and then shared by every portfolio window. It holds no
// window of its own, so the record to act on has to travel with each call.
MenuRef sContextualMenu = nullptr;

// The list's callbacks are given only the list, so the record is reached through the window that
// owns it. A null or stale list gives null, which callers must test for.
TickerWindowStruct* RecordOfList(ListViewRef list)
{
    return list && IsValidListViewRef(list) ? GetTickerWindowStruct(GetListViewOwner(list)) : nullptr;
}

// The symbol of a row, copied: the ticker may go while it is used.
std::string RowSymbol(TickerWindowStruct* tw, UInt32 id)
{
    const TickerRec* ticker = GetTickerFromUniqueID(tw, id);
    if (!ticker)
        return {};
    // strnlen reads at most kMaxSymbolLength characters, so a symbol that fills its field without
    // a terminating zero is still copied within that limit.
    return std::string(ticker->symbol, strnlen(ticker->symbol, kMaxSymbolLength));
}

// A window counts as a portfolio window when a record of that type can be found for it; its title
// and contents play no part.
bool IsPortfolioWindow(WindowRef window)
{
    return GetTickerWindowStruct(window) != nullptr;
}

// The front visible document window when it is a portfolio window.
WindowRef FrontPortfolioWindow()
{
    WindowRef front = FrontNonFloatingWindow();
    return front && IsWindowVisible(front) && IsPortfolioWindow(front) ? front : nullptr;
}

// An empty address means there is no page for this symbol, and then nothing is launched.
void OpenPage(SymbolPage page, const std::string& symbol)
{
    const std::string url = SymbolPageURL(page, symbol.c_str());
    if (!url.empty())
        LaunchURL(url.c_str());
}

void EnablePortfolioMenu(bool enable)
{
    // Menu items are numbered from 1. The loop tests the menu as well as the count, so a menu that
    // cannot be found makes this a no-op.
    MenuRef menu = GetMenuByName(kPortfolioMenuName);
    for (int i = 1; menu && i <= CountMenuItems(menu); ++i)
        enable ? EnableMenuItem(menu, i) : DisableMenuItem(menu, i);
}

// Charts of the selected rows: one symbol gets its own chart, several share
// one multi-symbol chart. The chart owns the module it is given.
void ChartSelectedRows(TickerWindowStruct* tw, bool endOfDay)
{
    // Symbols are collected as copies before any chart is opened. Rows whose ticker can no longer
    // be found are left out, so the number of symbols, not the number of selected rows, decides
    // between a single and a shared chart.
    std::vector<std::string> symbols;
    for (UInt32 id : GetListViewSelection(tw->browser))
        if (std::string symbol = RowSymbol(tw, id); !symbol.empty())
            symbols.push_back(symbol);
    if (symbols.empty())
        return;
    // The services are checked before CreateUinqueModule is called. Otherwise a module would be
    // made with no chart to take ownership of it.
    const MarketWindowServices& charts = gMarketWindows;
    const bool available = symbols.size() == 1
                               ? (endOfDay ? charts.openEndOfDayChart : charts.openIntradayChart) != nullptr
                               : charts.openMultipleChart != nullptr;
    if (!available)
        return;
    // Option-click starts the charts from their default settings; every
    // other setting stays.
    if (IsPressed(kVirtualOptionKey) && charts.resetChartSettings)
        charts.resetChartSettings();
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    if (!module)
        return;
    if (symbols.size() == 1) {
        (endOfDay ? charts.openEndOfDayChart : charts.openIntradayChart)(module, symbols[0].c_str(),
                                                                            module->pluginID);
        return;
    }
    // The first symbol opens the chart and the others are added to it. With three symbols,
    // symbols[0] goes to openMultipleChart and symbols[1] and symbols[2] follow through
    // addQuoteToMultipleChart, in the order of the selection.
    void* chart = charts.openMultipleChart(module, symbols[0].c_str(), module->pluginID, endOfDay);
    if (chart && charts.addQuoteToMultipleChart)
        for (size_t i = 1; i < symbols.size(); ++i)
            charts.addQuoteToMultipleChart(chart, symbols[i].c_str());
}

// The single-symbol path of the contextual menu. It works from a symbol already in hand rather
// than from the selection, and does not look at the Option key, so the chart settings are left
// alone.
void OpenChart(const std::string& symbol, bool endOfDay)
{
    auto open = endOfDay ? gMarketWindows.openEndOfDayChart : gMarketWindows.openIntradayChart;
    if (symbol.empty() || !open)
        return;
    if (ModuleRec* module = CreateUinqueModule(kChartModuleType))
        open(module, symbol.c_str(), module->pluginID);
}

// Gives an empty string when no row is selected, so callers that need a symbol must test for that
// themselves.
std::string ListFocusSymbol(TickerWindowStruct* tw)
{
    char symbol[kSymbolFieldSize] = {};
    GetPortfolioFocusSymbol(tw && tw->browser ? GetListViewControl(tw->browser) : nullptr, symbol);
    return symbol;
}

// 'TW01' to 'TW29': the column's bit in the tab, which the menu's marks
// follow, says whether it is shown.
OSStatus ToggleColumnCommand(TickerWindowStruct* tw, MenuCommand command)
{
    // The last two characters of the command are decimal digits. 'TW07' gives tens 0 and units 7,
    // so column 7; a command with anything but a digit there is passed on as not handled.
    const int tens = int((command >> 8) & 0xFF) - '0';
    const int units = int(command & 0xFF) - '0';
    if (tens < 0 || tens > 9 || units < 0 || units > 9)
        return eventNotHandledErr;
    const long column = tens * 10 + units;
    if (column < 1 || column >= kPortfolioColumnCount)
        return eventNotHandledErr;  // the Symbol column is always shown
    // The columns shown are kept in the current tab, so a window without a document is given the
    // default one before the tab is looked up.
    if (!tw->document)
        CreateDefaultTickerWindowDocument(tw);
    const TabRec* tab = GetCurrentTabRec(tw);
    if (!tab)
        return eventNotHandledErr;
    if (!tw->browser)
        InitTickerWindowDataBrowserControl(tw);
    if (tab->columnMask & sColumnInfoArray[column].bit)
        RemoveTickerWindowDataBrowserColumn(tw, column, true);
    else
        AddTickerWindowDataBrowserColumn(tw, column, true);
    // Forced, because showing or hiding a column leaves the window's size as it was and an
    // unforced layout would return early without checking the column widths.
    DrawTickerWindow(tw->window, true);
    return noErr;
}

// A save whose dialog was cancelled says nothing; one that could not be
// written says so, since the window keeps its changes only while it is open.
OSStatus ReportSaveFailure(WindowRef window, OSStatus status)
{
    // The status is returned unchanged after the alert, so the caller can still tell a cancelled
    // dialog from a failed write and decide what happens to the window.
    if (status != noErr && status != userCanceledErr)
        StopAlert("The portfolio \"" + GetWindowTitle(window) + "\" could not be saved.",
                  "Its changes are still in the window (error " + std::to_string(status) + ").");
    return status;
}

// Save As asks where also when the window has a file; a cancelled dialog
// or a failed write leaves the window with the file it had.
OSStatus SaveTickerWindowAs(WindowRef window)
{
    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    if (!tw)
        return paramErr;
    // The old alias is held here, outside the record, until the outcome is known: it is freed
    // after a successful save and put back after any other result.
    AliasHandle previous = tw->documentAlias;
    const std::string title = GetWindowTitle(window);
    tw->documentAlias = nullptr;
    const OSStatus err = gPortfolioServices.saveTickerWindow(window, nullptr);
    if (err == noErr) {
        std::free(previous);
        return noErr;
    }
    // A save that failed late may already have stored a new alias. That one is freed, but not when
    // it is the old alias itself, which goes back into the record on the next line.
    if (tw->documentAlias != previous)
        std::free(tw->documentAlias);
    tw->documentAlias = previous;
    SetWindowTitle(window, title);
    // The title and the proxy icon may have been changed by the failed save. The icon is restored
    // only when the old file can still be found at its path.
    FSRef file{};
    if (previous && FSPathMakeRef(previous->path, &file) == noErr)
        SetWindowProxyFSRef(window, &file);
    return err;
}

// Menu commands and the window's buttons both arrive here. noErr ends the event's journey;
// eventNotHandledErr lets it go on to the next handler, which is why commands that cannot apply
// return it.
OSStatus HandleCommand(TickerWindowStruct* tw, MenuCommand command)
{
    const PortfolioServices& s = gPortfolioServices;
    // A service that has not been installed is skipped, yet the command still counts as handled,
    // so it does not travel on to another handler.
    auto run = [tw](void (*proc)(TickerWindowStruct*)) {
        if (proc)
            proc(tw);
        return noErr;
    };
    switch (command) {
    case 'ok  ':
    case 'AddT':
        return run(s.displayAddTickSheetWindow);
    case 'DelT':
        return run(s.displayDeleteTickSheetWindow);
    case 'Mark':
        return run(s.markSymbols);
    case 'Info':
        if (gMarketWindows.newGetInfoWindow) {
            const std::string symbol = ListFocusSymbol(tw);
            gMarketWindows.newGetInfoWindow(symbol.c_str(), nullptr);
        }
        return noErr;
    case 'Expt':
        // Export and save act on the front visible portfolio window, which need not be the one
        // this handler was installed for. Without such a window the command is passed on.
        if (WindowRef front = FrontPortfolioWindow()) {
            const OSStatus err = ExportTickerWindow(front);
            if (err != noErr && err != userCanceledErr)
                StopAlert("The portfolio tab could not be exported.",
                          "The text file could not be written (error " + std::to_string(err) + ").");
            return err;
        }
        return eventNotHandledErr;
    case 'save':
    case 'svas':
        if (WindowRef front = FrontPortfolioWindow()) {
            // The window is marked as changed even when nothing was edited. If the mark is still
            // set after the save, HandleClose will ask about the window before closing it.
            SetWindowModified(front, true);
            if (s.saveTickerWindow)
                ReportSaveFailure(front, command == 'svas' ? SaveTickerWindowAs(front)
                                                          : s.saveTickerWindow(front, nullptr));
            // The command counts as handled even when the save failed, since ReportSaveFailure has
            // already told the user.
            return noErr;
        }
        return eventNotHandledErr;
    case 'VDwr':
        return run(s.toggleValueDrawer);
    case 'Flio':
        if (s.displayEditPortfolioEntryDrawer)
            s.displayEditPortfolioEntryDrawer(tw, 0);
        return noErr;
    case 'AlrT': {
        const std::string symbol = ListFocusSymbol(tw);
        // An alert needs a selected symbol that the ticker table knows. Without one, or without
        // the sheet's service, the command is passed on rather than swallowed.
        if (symbol.empty() || !GetTickerFromSymbol(symbol.c_str()) || !gMarketWindows.displayCreateEditAlertSheetWindow)
            return eventNotHandledErr;
        gMarketWindows.displayCreateEditAlertSheetWindow(nullptr, -1, symbol.c_str());
        return noErr;
    }
    case 'Graf':
    case 'EoDG':
        ChartSelectedRows(tw, command == 'EoDG');
        return noErr;
    case 'NTab':
        return run(s.displayNewPortfolioTabSheetWindow);
    case 'RTab':
        return run(s.displayRenamePortfolioTabSheetWindow);
    case 'DTab':
        return run(s.displayDeleteTabSheetWindow);
    case 'Tab_':
        return run(s.switchTabPane);
    case 'Lock':
        // A password must be typed again before it can be changed.
        if (tw->document && tw->document->password[0] != 0) {
            if (s.displayPortfolioPasswordSheetWindow)
                s.displayPortfolioPasswordSheetWindow(tw, false);
        } else if (s.displayChangePasswordSheetWindow) {
            // Reached both when the document has no password and when there is no document at all.
            s.displayChangePasswordSheetWindow(tw);
        }
        return noErr;
    case 'RSiz': {
        // Value 2 of the radio group means small rows, 12 high; any other value means normal rows,
        // 15 high. The row height in the list and the font size in the document are changed
        // together so that the text fits its rows.
        const bool small = GetControlValueByID(tw->window, 'Rdio', 0) == 2;
        if (tw->browser)
            SetListViewRowHeight(tw->browser, small ? 12 : 15);
        if (tw->document)
            tw->document->fontSize = small ? kSmallRowFontSize : kNormalRowFontSize;
        SetWindowModified(tw->window, true);
        return noErr;
    }
    default:
        // The upper two bytes tell the column commands apart from the rest. 'TW12' shifted right
        // by 16 leaves 'TW', and ToggleColumnCommand then reads the '1' and the '2' from the lower
        // two bytes.
        if ((command >> 16) == ('T' << 8 | 'W'))
            return ToggleColumnCommand(tw, command);
        return eventNotHandledErr;
    }
}

// Raw key-down with exactly the Command key: Delete or Backspace deletes
// the selected rows, "=" adds symbols. The key goes on either way.
void HandleKey(TickerWindowStruct* tw, const Event& event)
{
    const UInt32 modifiers = event.Get<uint32_t>(kEventParamKeyModifiers, typeUInt32).value_or(0);
    const char key = event.Get<char>(kEventParamKeyMacCharCodes, typeChar).value_or(0);
    // Only these four modifiers are compared, so Caps Lock does not get in the way, while
    // Command-Shift or Command-Option with the same key is ignored. A missing modifiers parameter
    // reads as 0 and does not match either.
    if ((modifiers & (cmdKey | shiftKey | optionKey | controlKey)) != cmdKey)
        return;
    if ((key == 8 || key == 127) && gPortfolioServices.displayDeleteTickSheetWindow)
        gPortfolioServices.displayDeleteTickSheetWindow(tw);
    else if (key == '=' && gPortfolioServices.displayAddTickSheetWindow)
        gPortfolioServices.displayAddTickSheetWindow(tw);
}

// Takes the field by reference and clears it, so the record does not keep a pointer to a window
// that has been disposed. A window that is already gone is not disposed a second time.
void DisposeIfValid(WindowRef& window)
{
    if (IsValidWindowRef(window))
        DisposeWindow(window);
    window = nullptr;
}

// Everything the window holds goes with it; its symbols are unregistered.
void DisposeTickerWindowStruct(TickerWindowStruct* tw)
{
    ForgetShownTickerCells(tw);
    std::free(tw->documentAlias);
    tw->documentAlias = nullptr;
    // The timer carries this record as its user data, so it has to be removed before the record's
    // storage goes; a later firing would be handed a dead pointer.
    if (tw->timeRemainingTimer) {
        RemoveEventLoopTimer(tw->timeRemainingTimer);
        tw->timeRemainingTimer = nullptr;
    }
    DisposeTickerWindowDocument(tw);
    for (WindowRef* owned : {&tw->addTickSheet, &tw->deleteTickSheet, &tw->deleteTabSheet, &tw->newTabSheet,
                             &tw->renameTabSheet, &tw->changePasswordSheet, &tw->passwordSheet, &tw->valueDrawer,
                             &tw->editorDrawer})
        DisposeIfValid(*owned);
    // Last, because every step above still reads its fields from the record that this storage
    // holds.
    RemoveWindowStorage(tw->window);
}

// The close event: a modified window asks first (or, while quitting, saves
// without asking); noErr keeps the window open, eventNotHandledErr lets the
// standard handler close it.
OSStatus HandleClose(TickerWindowStruct* tw)
{
    WindowRef window = tw->window;
    if (IsWindowModified(window)) {
        auto save = gPortfolioServices.saveTickerWindow;
        if (g.flags & kQuittingFlag) {
            // "Don't Save" in the save dialog closes; a write that failed
            // keeps the window, which cancels the quit.
            static const unsigned char kDontSave[] = "\012Don't Save";
            // kDontSave is a length-prefixed string: \012 is octal for 10, the number of
            // characters in "Don't Save".
            if (save) {
                const OSStatus err = ReportSaveFailure(window, save(window, kDontSave));
                if (err != noErr && err != userCanceledErr)
                    return noErr;
            }
        } else {
            Str255 title;
            CopyCStringToPString(GetWindowTitle(window).c_str(), title);
            switch (OpenAskSaveChanges(title, false)) {
            case kNavAskSaveChangesCancel:
                return noErr;
            case kNavAskSaveChangesSave:
                // Unlike the quitting branch, any result other than noErr keeps the window open
                // here, a cancelled save dialog included. The same goes for a missing save
                // service, since the user asked for a save that cannot be made.
                if (!save || ReportSaveFailure(window, save(window, nullptr)) != noErr)
                    return noErr;
                break;
            default:
                break;
            }
        }
    }
    // Reached when there was nothing to save, the save succeeded or the user chose to drop the
    // changes. The record is released first, then the standard handler is left to dispose of the
    // window itself.
    DisposeTickerWindowStruct(tw);
    return eventNotHandledErr;
}

void TimeRemainingTimerProc(EventLoopTimerRef timer, void* tw)
{
    // The service is looked up at each firing, not when the timer is installed, so a window made
    // before the service was set picks it up later.
    if (gPortfolioServices.timeRemainingTask)
        gPortfolioServices.timeRemainingTask(timer, tw);
}

// On screen Day % Change shows the size of the change and its colour the
// direction; a text file has no colour, so a fall keeps its minus there.
const char* ExportedSign(const TickerRec* ticker, OSType property, const char* text)
{
    // Only text that starts with a digit can get a sign; blank cells, words and text with its own
    // sign stay as they are. With a dayChange of -1.25 and the text "1.25%", the file gets
    // "-1.25%"; with +1.25 it gets "1.25%".
    if (property != 'D%Ch' || !ticker || !(text[0] >= '0' && text[0] <= '9'))
        return "";
    return NewestTick(ticker).dayChange < 0 ? "-" : "";
}

}  // namespace

// ---- Creation and layout ---------------------------------------------------

WindowRef NewTickerWindow(const Rect* bounds, Boolean show)
{
    // Gives null when the window or its record cannot be made. A drawer that cannot be made does
    // not stop the window from opening.
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "TickerWindow", &window) != noErr || !window)
        return nullptr;
    // The other functions find the record through the window, so it must exist before the layout
    // and the handlers below are set up. A window without one is of no use and is disposed at
    // once.
    auto* tw = static_cast<TickerWindowStruct*>(NewWindowStorage(window, kTickerWindowType, sizeof(TickerWindowStruct)));
    if (!tw) {
        DisposeWindow(window);
        return nullptr;
    }
    tw->window = window;
    InstallEventLoopTimer(0, 30, TimeRemainingTimerProc, tw, &tw->timeRemainingTimer);

    if (bounds) {
        // Positions are used only when the top lies from 21 to 2999. With a top of 20 or 3000 the
        // window stays where the interface file put it but still takes the requested size.
        if (bounds->top > 20 && bounds->top < 3000)
            MoveWindow(window, bounds->left, bounds->top);
        SizeWindow(window, bounds->width(), bounds->height());
    }
    // Forced, because the remembered port rectangle is shared: a new window of the same size as
    // the last one laid out would otherwise be skipped.
    DrawTickerWindow(window, true);

    // Installed after the move and resize above, so those do not reach the handler. The record is
    // the user data, which ties each handler to its own window.
    InstallEventHandler(GetWindowEventTarget(window), TickerWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose},
                         {kEventClassWindow, kEventWindowActivated},
                         {kEventClassWindow, kEventWindowDeactivated},
                         {kEventClassWindow, kEventWindowBoundsChanged},
                         {kEventClassKeyboard, kEventRawKeyDown},
                         {kEventClassCommand, kEventCommandProcess},
                         {kEventClassMouse, kEventMouseMoved}},
                        tw);

    if (CreateWindowFromNib(MainNib(), "TWPortfolioValueDrawer", &tw->valueDrawer) == noErr) {
        SetDrawerParent(tw->valueDrawer, window);
        SetDrawerPreferredEdge(tw->valueDrawer, DrawerEdge::Bottom, 50, 20);
    }
    if (CreateWindowFromNib(MainNib(), "TWStockPortfolioWindow", &tw->editorDrawer) == noErr) {
        SetDrawerParent(tw->editorDrawer, window);
        SetDrawerPreferredEdge(tw->editorDrawer, DrawerEdge::Right);
        // The handler is taken from the services once, at creation. The portfolio services must
        // therefore be installed before the first window is made, or its editor drawer stays
        // without a handler.
        if (gPortfolioServices.editorDrawerEventHandler)
            InstallEventHandler(GetWindowEventTarget(tw->editorDrawer), gPortfolioServices.editorDrawerEventHandler,
                                {{kEventClassCommand, kEventCommandProcess}}, tw);
        for (SInt32 field : {1, 2, 3})
            InstallNumbersFilter(tw->editorDrawer, 'ETxt', field);
    }

    // Shown only once the record, handlers and drawers are in place, so the activation that
    // follows finds a complete window.
    if (show) {
        ShowWindow(window);
        SelectWindow(window);
    }
    return window;
}

OSStatus DrawTickerWindow(WindowRef window, Boolean force)
{
    const Rect content = GetWindowBounds(window);
    // The content rectangle moved to the origin, in top, left, bottom, right order: content 400
    // high and 600 wide gives {0, 0, 400, 600}. Moving a window without resizing it thus gives the
    // same port and needs no new layout.
    const Rect port{0, 0, int16_t(content.height()), int16_t(content.width())};
    if (!force && port == sLastLayoutRect)
        return noErr;
    sLastLayoutRect = port;
    // The interface file places the tabs, buttons and list, and the list
    // shows its scroll bars as its rows and columns need them; what is left
    // is keeping the shown columns within their bounds.
    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    const TabRec* tab = GetCurrentTabRec(tw);
    if (!tab || !tw->browser)
        return noErr;
    for (int i = 0; i < kPortfolioColumnCount; ++i) {
        const OSType property = sColumnInfoArray[i].property;
        UInt16 width = 0;
        // Hidden columns are skipped, and so are those for which the list cannot report a width.
        if (!(tab->columnMask & sColumnInfoArray[i].bit) ||
            GetListViewColumnWidth(tw->browser, property, &width) != noErr)
            continue;
        // A width is written back only when it lies outside the limits, so a column the user has
        // sized within them is not touched.
        if (width < kColumnMinWidth)
            SetListViewColumnWidth(tw->browser, property, kColumnMinWidth);
        else if (width > kColumnMaxWidth)
            SetListViewColumnWidth(tw->browser, property, kColumnMaxWidth);
    }
    return noErr;
}

// ---- The window's handler ----------------------------------------------------

OSStatus TickerWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* tw = static_cast<TickerWindowStruct*>(userData);
    if (!tw || GetTickerWindowStruct(tw->window) != tw)
        return eventNotHandledErr;
    switch (event.eventClass()) {
    case kEventClassKeyboard:
        HandleKey(tw, event);
        // Passed on even when the key opened a sheet, so other handlers still see every key press.
        return eventNotHandledErr;
    case kEventClassMouse:
        return eventNotHandledErr;
    case kEventClassCommand: {
        const auto command = GetCommandFromEvent(event);
        return command ? HandleCommand(tw, command->commandID) : eventNotHandledErr;
    }
    case kEventClassWindow:
        switch (event.kind()) {
        case kEventWindowClose:
            return HandleClose(tw);
        case kEventWindowActivated:
            EnablePortfolioMenu(true);
            SetPortfolioMenuCheckMarks(tw);
            EnableMenuCommand('Expt');
            // Comes after EnablePortfolioMenu(true), which enables every item of that menu. The
            // commands that depend on a selection are then set again from the rows really
            // selected.
            EnableDisableTWSelectionItems(tw);
            return eventNotHandledErr;
        case kEventWindowDeactivated:
            EnablePortfolioMenu(false);
            DisableMenuCommand('Expt');
            EnableDisableTWSelectionItems(tw);
            return eventNotHandledErr;
        case kEventWindowBoundsChanged:
            // Sent for moves as well as resizes; without force, a mere move is filtered out by
            // comparing the port rectangle.
            DrawTickerWindow(tw->window, false);
            return eventNotHandledErr;
        default:
            return eventNotHandledErr;
        }
    default:
        return eventNotHandledErr;
    }
}

void EnableDisableTWSelectionItems(TickerWindowStruct* tw)
{
    if (!tw)
        return;
    // Without a list the count is 0 and everything below is disabled. With two rows selected and
    // no multi-symbol chart service, 'Graf' and 'EoDG' go off while 'Flio' and 'Alrt' stay on.
    const size_t count = tw->browser ? GetListViewSelection(tw->browser).size() : 0;
    const bool selected = count > 0;
    // Several rows make one multi-symbol chart, which may not be there.
    const bool chartable = count == 1 || (count > 1 && gMarketWindows.openMultipleChart);
    for (OSType button : {OSType('Graf'), OSType('EoDG')})
        chartable ? EnableControlBySigAndID(tw->window, button, 0) : DisableControlBySigAndID(tw->window, button, 0);
    for (OSType button : {OSType('Flio'), OSType('Alrt')})
        selected ? EnableControlBySigAndID(tw->window, button, 0) : DisableControlBySigAndID(tw->window, button, 0);
    for (MenuCommand command : {MenuCommand('DelT'), MenuCommand('Info'), MenuCommand('OTbl')})
        selected ? EnableMenuCommand(command) : DisableMenuCommand(command);
}

void DrawLockIconInRoundButton(WindowRef window, Boolean locked)
{
    // The state is shown as the text of control 'Lock' 0; no icon is drawn here and the document's
    // password is not consulted.
    SetControlCString(window, 'Lock', 0, locked ? "Locked" : "Unlocked");
}

// ---- The list's callbacks ----------------------------------------------------

void TickerWindowNotificationCallback(ListViewRef browser, UInt32 item, ListNotification message)
{
    TickerWindowStruct* tw = RecordOfList(browser);
    if (!tw)
        return;
    switch (message) {
    case ListNotification::ItemSelected:
        EnableDisableTWSelectionItems(tw);
        // An editor drawer that is already open follows the selection to the new row; a closed one
        // is not opened by merely selecting.
        if (tw->editorDrawer && IsWindowVisible(tw->editorDrawer) &&
            gPortfolioServices.displayEditPortfolioEntryDrawer)
            gPortfolioServices.displayEditPortfolioEntryDrawer(tw, item);
        break;
    case ListNotification::ItemDeselected:
        EnableDisableTWSelectionItems(tw);
        break;
    case ListNotification::ItemDoubleClicked: {
        const std::string symbol = RowSymbol(tw, item);
        if (symbol.empty())
            break;
        if (IsPressed(kVirtualOptionKey))
            OpenPage(SymbolPage::OptionChain, symbol);
        else if (IsPressed(kVirtualIKey))
            OpenPage(SymbolPage::DetailedQuote, symbol);
        else if (IsPressed(kVirtualMKey))
            OpenPage(SymbolPage::MessageBoard, symbol);
        else if (IsPressed(kVirtualCKey))
            OpenPage(SymbolPage::StockDetails, symbol);
        else if (IsPressed(kVirtualEKey))
            OpenPage(SymbolPage::Earnings, symbol);
        else if (IsPressed(kVirtual1Key) || IsPressed(kVirtualKeypad1Key))
            OpenPage(SymbolPage::Chart1Day, symbol);
        else if (IsPressed(kVirtual2Key) || IsPressed(kVirtualKeypad2Key))
            OpenPage(SymbolPage::Chart5Days, symbol);
        else if (IsPressed(kVirtual3Key) || IsPressed(kVirtualKeypad3Key))
            OpenPage(SymbolPage::Chart3Months, symbol);
        else if (IsPressed(kVirtualRKey) && IsPressed(kVirtualTKey)) {
            // R and T together open the address of the ticker's own request. The ticker, its
            // request and the address may each be absent, and then nothing opens.
            const TickerRec* ticker = GetTickerFromUniqueID(tw, item);
            if (ticker && ticker->request && ticker->request->url)
                LaunchURL(ticker->request->url);
        } else if (gPortfolioServices.displayEditPortfolioEntryDrawer) {
            gPortfolioServices.displayEditPortfolioEntryDrawer(tw, item);
        }
        break;
    }
    default:
        break;
    }
}

void TickerWindowDataBrowserGetContextualMenu(ListViewRef browser, UInt32, int x, int y)
{
    TickerWindowStruct* tw = RecordOfList(browser);
    if (!tw)
        return;
    // If the menu cannot be created the pointer is still null, so the next contextual click tries
    // again.
    if (!sContextualMenu && CreateMenuFromNib(MainNib(), "TWContextualMenu", &sContextualMenu) != noErr)
        return;
    const FourCC chosen = PopUpContextualMenu(sContextualMenu, x, y);
    if (!chosen || GetTickerWindowStruct(tw->window) != tw)
        return;
    // The pop-up reports the chosen command, while the handler below works with item numbers. The
    // first item with that command is taken, so two items sharing a command would both act as the
    // first.
    for (int i = 1; i <= CountMenuItems(sContextualMenu); ++i)
        if (GetMenuItemCommandID(sContextualMenu, i) == chosen) {
            HandleTickerWindowContextualMenuItem(tw, short(i));
            return;
        }
}

void TickerWindowDataBrowserSelectContextualMenu(ListViewRef, UInt32) {}

// The cases are item positions in "TWContextualMenu", so adding, removing or moving an item there
// means renumbering here. Positions 3, 7, 10, 15 and 17 have no action and fall through to the
// default.
void HandleTickerWindowContextualMenuItem(TickerWindowStruct* tw, short menuItem)
{
    if (!tw)
        return;
    const std::string symbol = ListFocusSymbol(tw);
    // The callees may keep or rewrite the text.
    char buffer[kSymbolFieldSize + 4] = {};
    // The buffer starts out zeroed and is longer than the text copied into it, so the symbol stays
    // terminated even at its full length.
    std::strncpy(buffer, symbol.c_str(), kMaxSymbolLength);
    switch (menuItem) {
    case 1:
        OpenChart(symbol, false);
        break;
    case 2:
        OpenChart(symbol, true);
        break;
    case 4:
        OpenPage(SymbolPage::MessageBoard, symbol);
        break;
    case 5:
        OpenPage(SymbolPage::DetailedQuote, symbol);
        break;
    case 6:
        OpenPage(SymbolPage::StockDetails, symbol);
        break;
    case 8:
        if (gPortfolioServices.displayEditPortfolioEntryDrawer)
            gPortfolioServices.displayEditPortfolioEntryDrawer(tw, 0);
        break;
    case 9: {
        // An alert is offered only for a symbol that has a row in the current tab. The search
        // walks the linked rows from the head and stops at the first match; a tab without rows
        // finds none.
        TickerLLRec** rows = GetCurrentTabRowList(tw);
        bool inTab = false;
        for (TickerLLRec* row = rows ? *rows : nullptr; row && !inTab; row = row->next)
            inTab = row->ticker && symbol == row->ticker->symbol;
        if (inTab && gMarketWindows.displayCreateEditAlertSheetWindow)
            gMarketWindows.displayCreateEditAlertSheetWindow(nullptr, -1, buffer);
        break;
    }
    case 11:
        if (gMarketWindows.newLevel2Window)
            gMarketWindows.newLevel2Window(buffer);
        break;
    case 12:
        if (gOptionWindows.newMaxPainWindow)
            gOptionWindows.newMaxPainWindow(buffer);
        break;
    case 13:
        if (gOptionWindows.newOptionTableListView)
            gOptionWindows.newOptionTableListView(buffer, 0.0f);
        break;
    case 14:
        if (gMarketWindows.showEarningsCalendarWindow)
            gMarketWindows.showEarningsCalendarWindow(buffer);
        break;
    case 16:
        if (gMarketWindows.newGetInfoWindow)
            gMarketWindows.newGetInfoWindow(buffer, nullptr);
        break;
    case 18:
        if (gPortfolioServices.markSymbols)
            gPortfolioServices.markSymbols(tw);
        break;
    default:
        break;
    }
}

// ---- Export --------------------------------------------------------------------

OSStatus ExportTickerWindow(WindowRef window)
{
    // Errors from the dialog are returned as they are, so the 'Expt' command can recognise
    // userCanceledErr and stay quiet about it.
    FSSpec spec{};
    Boolean replacing = false;
    if (const OSErr err = SaveFileDialog("Exported Portfolio.txt", "txt", 'TEXT', 'Lksp', &spec, &replacing, nullptr);
        err != noErr)
        return err;
    std::string path;
    if (const OSStatus err = FSpGetPath(spec, &path); err != noErr)
        return err;
    return ExportTickerWindowToPath(window, path);
}

OSStatus ExportTickerWindowToPath(WindowRef window, const std::string& path)
{
    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    const TabRec* tab = GetCurrentTabRec(tw);
    if (!tab)
        return paramErr;
    // The order array is read up to its first slot that is not a valid column number. Slots of 0,
    // 5, -1 give two columns, and whatever follows the -1 is ignored.
    std::vector<short> columns;
    for (int i = 0; i < kTabColumnSlots; ++i) {
        const short column = tab->columnOrder[i];
        if (column < 0 || column >= kPortfolioColumnCount)
            break;
        columns.push_back(column);
    }

    // Written beside the destination and put in its place once complete.
    const std::string temporary = path + ".partial";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return StatusFromErrno(errno);
    std::string tabName(tab->name, strnlen(tab->name, sizeof tab->name));
    // From here on ok gathers the result of every write; once one has failed, the later ones are
    // skipped but the loops still run to the clean-up at the end.
    bool ok = std::fprintf(file, "Portfolio Tab: %s\n", tabName.c_str()) >= 0;
    for (size_t i = 0; i < columns.size(); ++i)
        ok = ok && std::fprintf(file, "%s%s", i ? "\t" : "", sColumnInfoArray[columns[i]].title) >= 0;
    ok = ok && std::fputs("\n", file) >= 0;
    // Without a list the file holds just the tab's name and the column titles.
    const std::vector<uint32_t> items = tw->browser ? GetListViewItems(tw->browser) : std::vector<uint32_t>{};
    for (uint32_t id : items) {
        TickerRec* ticker = GetTickerFromUniqueID(tw, id);
        // A row whose ticker is gone is left out entirely, without an empty line in its place.
        if (!ticker)
            continue;
        for (size_t i = 0; i < columns.size(); ++i) {
            // Cleared for each cell, so a missing formatter gives an empty cell between its tabs
            // and the later columns stay under their titles.
            char text[256] = {};
            if (gPortfolioServices.getFormattedTickerCString)
                gPortfolioServices.getFormattedTickerCString(tw, ticker, id, sColumnInfoArray[columns[i]].property,
                                                             text);
            text[sizeof text - 1] = 0;
            const char* sign = ExportedSign(ticker, sColumnInfoArray[columns[i]].property, text);
            ok = ok && std::fprintf(file, "%s%s%s", i ? "\t" : "", sign, text) >= 0;
        }
        ok = ok && std::fputs("\n", file) >= 0;
    }
    // The calls to fflush and fclose stand before "&& ok" so that they run even after an earlier
    // failure; the other way round, the file would be left open. errno is kept in between because
    // fclose may change it.
    ok = std::fflush(file) == 0 && ok;
    const int writeError = errno;
    ok = std::fclose(file) == 0 && ok;
    // The rename is tried only after every write and the close have succeeded, so a failed export
    // leaves an existing file at the destination untouched.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // With ok still true it was the rename that failed and errno is its own; otherwise the
        // value saved before fclose applies. It is read before std::remove, which may change
        // errno.
        const OSStatus err = StatusFromErrno(ok ? errno : writeError);
        std::remove(temporary.c_str());
        // This path must not report success, so a status that came out as noErr is replaced by
        // ioErr.
        return err != noErr ? err : ioErr;
    }
    return noErr;
}

// ---- Focus symbol and the default alert sheet ----------------------------------

char* GetPortfolioFocusSymbol(ControlRef browserOrNull, char* symbolOut)
{
    if (!symbolOut)
        return nullptr;
    // Cleared first, so every later early return leaves an empty string in the caller's buffer.
    // Only a null buffer gives null back.
    symbolOut[0] = 0;
    // The window is sought in three steps: the front portfolio window, then the owner of the given
    // control, then one found by its storage type. The last lets a symbol be found while a window
    // of another kind is in front.
    WindowRef window = FrontPortfolioWindow();
    if (!window && browserOrNull)
        window = GetControlOwner(browserOrNull);
    if (!window) {
        WindowStorageRec* iterator = nullptr;
        GetWindowOfType(kTickerWindowType, &window, &iterator);
    }
    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    if (!tw)
        return symbolOut;
    ListViewRef list = browserOrNull ? GetListViewFromControl(browserOrNull) : tw->browser;
    if (!list || !IsValidListViewRef(list))
        return symbolOut;
    const std::vector<uint32_t> selection = GetListViewSelection(list);
    if (selection.empty())
        return symbolOut;
    // With several rows selected, the first one in the selection counts.
    if (const TickerRec* ticker = GetTickerFromUniqueID(tw, selection.front())) {
        // Copies a fixed kMaxSymbolLength bytes and then sets the terminator, so the caller's
        // buffer needs room for kMaxSymbolLength + 1 characters, however short the symbol is.
        std::memcpy(symbolOut, ticker->symbol, kMaxSymbolLength);
        symbolOut[kMaxSymbolLength] = 0;
    }
    return symbolOut;
}

void DisplayDefaultCreateAlertSheetWindow()
{
    WindowRef window = nullptr;
    WindowStorageRec* iterator = nullptr;
    // Takes a portfolio window by its storage type, so it need not be in front. With no such
    // window the function does nothing.
    GetWindowOfType(kTickerWindowType, &window, &iterator);
    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    if (!tw || !gMarketWindows.displayCreateEditAlertSheetWindow)
        return;
    char symbol[kSymbolFieldSize] = {};
    // Unlike the 'AlrT' command, this goes on with an empty symbol when no row is selected, and
    // the sheet is still requested.
    GetPortfolioFocusSymbol(tw->browser ? GetListViewControl(tw->browser) : nullptr, symbol);
    gMarketWindows.displayCreateEditAlertSheetWindow(nullptr, -1, symbol);
}

void InitPortfolioWindows()
{
    // The engine reaches the focus symbol through this slot, so this has to run before the engine
    // can ask for the selected row's symbol.
    gEngineServices.getFocusSymbol = GetPortfolioFocusSymbol;
}
