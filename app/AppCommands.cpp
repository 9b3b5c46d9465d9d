// The application event handler: the commands that belong to no window
// (Close among them, for whichever window is in front), the chart cursor's
// tidying, and the quit sequence.
#include "app/Application.h"
#include "app/DocumentOpening.h"
#include "app/HistoricalIntradayDialog.h"

#include "engine/DownloadQueue.h"
#include "engine/Modules.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "options/OptionWindows.h"
#include "toolbox/Bundle.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Menus.h"
#include "toolbox/Preferences.h"
#include "toolbox/System.h"
#include "toolbox/View.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioWindow.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace toolbox;

namespace {

// A quit that arrives while start-up waits (a download, a modal dialog)
// runs once start-up is over: run inside the wait it would save the window
// list before the windows were restored, and the event loop it ends has
// not started yet.
bool sStartingUp = false;
bool sQuitWaiting = false;

// The front window the quit has still to close: one that fades out after
// accepting its close (a chart) is closed already.
WindowRef FrontWindowToClose()
{
    for (WindowRef w : WindowsInOrder()) {
        const WindowClass kind = GetWindowClass(w);
        if ((kind == WindowClass::Document || kind == WindowClass::Modal || kind == WindowClass::Plain) &&
            IsWindowVisible(w) && !IsWindowClosing(w))
            return w;
    }
    return nullptr;
}

// The maker's web space is a setting, empty by default: an address we
// made up may belong to anyone.
std::string WebLocation(const char* key)
{
    const std::optional<PlistValue> value = CopyAppValue(key);
    return value && value->asString() ? *value->asString() : std::string();
}

// An item whose place is an empty setting says which one, instead of
// doing nothing.
void SaySettingNeeded(const char* what, const char* key)
{
    StopAlert(std::string("No ") + what + ": set " + key + " in the settings file.",
              "The settings file is ~/.config/Vantrel/org.vantrel.Vantrel.plist (README: The settings file).");
}

// The help pages' folder.
void OpenHelpPage(const char* page)
{
    const std::string location = WebLocation(kHelpPagesURLKey);
    if (location.empty()) {
        SaySettingNeeded("help pages", kHelpPagesURLKey);
        return;
    }
    const std::string url = location + page;
    LaunchURL(url.c_str());
}

// Closes the registered window of that type, or opens one.
void ToggleWindowOfType(OSType windowType, void (*open)())
{
    WindowRef window = nullptr;
    GetWindowOfType(windowType, &window, nullptr);
    if (window)
        SendWindowCloseEvent(window);
    else if (open)
        open();
}

void NewPortfolioCommand()
{
    WindowRef window = NewTickerWindow(nullptr, true);
    if (!window)
        return;
    for (const char* symbol : {"QQQQ", "AAPL", "^DJI"}) {
        char buffer[kSymbolFieldSize + 4];
        std::snprintf(buffer, sizeof buffer, "%s", symbol);
        RegisterAndAddQuoteToList(window, buffer, 0, 1, -1, nullptr);
    }
}

void HideChartCursor()
{
    for (WindowRef window : {g.chartCursorLineWindow, g.chartCursorLabelWindow})
        if (IsValidWindowRef(window))
            HideWindow(window);
}

void OpenCalculator()
{
    if (gOptionWindows.createOptionsCalculatorWindow)
        gOptionWindows.createOptionsCalculatorWindow(nullptr);
}

void OpenTickerBand()
{
    if (gMarketWindows.createNewScrollingTickerWindow)
        gMarketWindows.createNewScrollingTickerWindow();
}

void Run(void (*proc)())
{
    if (proc)
        proc();
}

// The command table. Only 'abou', 'Info', 'quit' and 'Glnc' report what
// they did; every other command passes on, also when it acted, so that
// later handlers see it too.
OSStatus DoApplicationCommand(MenuCommand command)
{
    char symbol[kSymbolFieldSize] = {};
    switch (command) {
    case 'open':
        SelectAndOpenFile();
        break;
    case 'new ':
        NewPortfolioCommand();
        break;
    case 'clos':
        // As the title bar's close box: the window's handler decides.
        if (WindowRef front = FrontNonFloatingWindow())
            SendWindowCloseRequest(front);
        return noErr;
    case 'save':
    case 'svas':
    case 'prnt':
    case 'page':
    case 'Lvl2':
    case 'Dbug':
        break;
    case 'abou':
        Run(gAppWindows.displayAboutBox);
        return noErr;
    case 'pref':
        Run(gAppWindows.doPreferencesDialog);
        break;
    case 'quit':
        return DoQuitCommand();
    case 'Gwww':
        if (const std::string address = WebLocation(kWebSiteURLKey); !address.empty())
            LaunchURL(address.c_str());
        else
            SaySettingNeeded("web site", kWebSiteURLKey);
        break;
    case 'Help':
        OpenHelpPage("Vantrel%20X%20Help/VantrelX.html");
        break;
    case 'THpl':
        OpenHelpPage("Vantrel%20X%20Help/Vantrel%20X%20Help.html#Tools");
        break;
    case 'MHlp':
        OpenHelpPage("Vantrel%20X%20Help/Vantrel%20X%20Help.html#MaxPain");
        break;
    case 'SHlp':
        OpenHelpPage("Vantrel%20X%20Help/VTLScript%20Help.html");
        break;
    case 'TikV':
        ToggleWindowOfType('TikV', OpenTickerBand);
        break;
    case 'OCal':
        ToggleWindowOfType('Optn', OpenCalculator);
        break;
    case 'CLv2':
        if (gMarketWindows.newLevel2Window)
            gMarketWindows.newLevel2Window("INTC");
        break;
    case 'Pain':
        if (gOptionWindows.newMaxPainWindow)
            gOptionWindows.newMaxPainWindow(nullptr);
        break;
    case 'Rule':
        Run(gAppWindows.displayRulesWindow);
        break;
    case 'Scan':
        Run(gAppWindows.displayTrawlixWindow);
        break;
    case 'Strm':
        Run(gAppWindows.createNewTickerMetricsWindow);
        break;
    case kDownloadHistoricalIntradayCommand:
        DoDownloadHistoricalIntradayFilesDialog();
        break;
    case 'Vsca':
        if (gOptionWindows.optionScan)
            gOptionWindows.optionScan();
        break;
    case 'Ostr':
        Run(gOptionWindows.newOptionStrategy);
        break;
    case 'OTbl':
        GetFocusSymbol(nullptr, symbol);
        if (gOptionWindows.newOptionTableListView)
            gOptionWindows.newOptionTableListView(symbol, 0.0f);
        break;
    case 'EcoC':
        Run(gMarketWindows.showEconomicCalendarWindow);
        break;
    case 'EarC':
        if (gMarketWindows.showEarningsCalendarWindow)
            gMarketWindows.showEarningsCalendarWindow(nullptr);
        break;
    case 'Info':
        GetFocusSymbol(nullptr, symbol);
        if (gMarketWindows.newGetInfoWindow)
            gMarketWindows.newGetInfoWindow(symbol, nullptr);
        return noErr;
    case 'Glnc':
        GetFocusSymbol(nullptr, symbol);
        return gAppWindows.atAGlance ? gAppWindows.atAGlance(symbol) : eventNotHandledErr;
    case 'Plug':
        if (gAppWindows.newFileManagerWindow)
            gAppWindows.newFileManagerWindow(kAppFolderPlugins);
        break;
    case 'ALrt':
        DisplayDefaultCreateAlertSheetWindow();
        break;
    default:
        break;
    }
    return eventNotHandledErr;
}

}  // namespace

// Always offered: without their setting they say which one they need.
void EnableWebCommands()
{
    for (MenuCommand command : {MenuCommand('Help'), MenuCommand('THpl'), MenuCommand('MHlp'), MenuCommand('SHlp'),
                                MenuCommand('Gwww')})
        EnableMenuCommand(command);
}

void BeginStartUp()
{
    sStartingUp = true;
    sQuitWaiting = false;
}

bool EndStartUp()
{
    sStartingUp = false;
    if (sQuitWaiting) {
        sQuitWaiting = false;
        DoQuitCommand();
    }
    return g.quitFlag != 0;
}

OSStatus DoQuitCommand()
{
    if (sStartingUp) {
        sQuitWaiting = true;
        return noErr;
    }
    PerformanceDumpResultsToFile();
    if (g.quitFlag == 1) {
        // The main loop has already ended: only the event loop and the
        // download engine are left.
        QuitApplicationLoop();
        TearDownCommunicationLayer();
    } else {
        g.flags |= kQuittingFlag;
        AutoSaveWindowPreferences();
        SendTermToEveryModule();

        // Close front to back; a window that is still in front after its
        // close request refused, which cancels the quit.
        WindowRef asked = nullptr;
        for (WindowRef front = FrontWindowToClose(); (g.flags & kQuittingFlag) && front;
             front = FrontWindowToClose()) {
            if (front == asked) {
                g.flags &= ~kQuittingFlag;
                break;
            }
            asked = front;
            SendWindowCloseRequest(front);
        }

        // No received tick is lost, also when the quit was cancelled.
        SaveEveryTicker();

        if (g.flags & kQuittingFlag) {
            g.quitFlag = 1;
            QuitApplicationLoop();
        }
    }
    std::error_code ec;
    std::filesystem::remove(CrashMarkerPath(), ec);
    return noErr;
}

OSStatus AppEventEventHandlerProc(EventHandlerCallRef, Event& event, void*)
{
    if (event.eventClass() == kEventClassMouse && event.kind() == kEventMouseMoved) {
        // No window took it: the mouse is off every chart's sensitive area.
        HideChartCursor();
        SetThemeCursorArrow();
        return eventNotHandledErr;
    }
    if (event.eventClass() == kEventClassApplication && event.kind() == kEventAppActivated) {
        SetThemeCursorArrow();
        return eventNotHandledErr;
    }
    const auto command = GetProcessCommandFromEvent(event);
    if (!command)
        return eventNotHandledErr;
    return DoApplicationCommand(command->commandID);
}
