// Start-up in its fixed order, the splash screen and the threaded main
// loop. Everything the other subsystems expect to find in place is created
// here, in the order they rely on.
#include "app/Application.h"
#include "app/AppDialogs.h"
#include "app/AtAGlance.h"
#include "app/CommandStatus.h"
#include "app/DocumentOpening.h"
#include "app/FolderManager.h"
#include "app/InfoWindows.h"
#include "app/WelcomeWindow.h"
#include "charts/ChartSettings.h"
#include "charts/MultipleQuoteObject.h"
#include "charts/QuoteEODObject.h"
#include "charts/QuoteObject.h"

#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/ColorTextView.h"
#include "foundation/Files.h"
#include "foundation/Globals.h"
#include "foundation/PrefsFile.h"
#include "foundation/PrefsRecord.h"
#include "foundation/Strings.h"
#include "engine/DayArchives.h"
#include "engine/DownloadQueue.h"
#include "engine/HistoryAcquisition.h"
#include "engine/HistoryFeeds.h"
#include "engine/MarketClock.h"
#include "engine/PluginHost.h"
#include "engine/StreamWindow.h"
#include "engine/TradingVacations.h"
#include "options/MaxPainWindow.h"
#include "options/OptionStrategy.h"
#include "options/OptionTable.h"
#include "options/OptionScan.h"
#include "options/OptionsCalculator.h"
#include "script/AlertManager.h"
#include "script/RulesWindow.h"
#include "script/ScriptModules.h"
#include "script/TrawlixWindow.h"
#include "windows/EarningsCalendar.h"
#include "windows/GetInfoWindow.h"
#include "windows/Level2Window.h"
#include "windows/PortfolioDocument.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioTabs.h"
#include "windows/PortfolioWindow.h"
#include "windows/TickerBand.h"
#include "toolbox/Application.h"
#include "toolbox/Bundle.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Files.h"
#include "toolbox/Menus.h"
#include "toolbox/Preferences.h"
#include "toolbox/SingleInstance.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/Threads.h"
#include "toolbox/TimeZones.h"
#include "toolbox/Windows.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace toolbox;

namespace {

EventHandlerRef sAppHandler = nullptr;

// The counters of the timing hooks, named at start-up.
constexpr OSType kPerformanceCounterNames[] = {'Mani', 'AddT', 'RunM', 'GTik', 'GTkT', 'DBCu',
                                               'Cust', 'Ches', 'SHst', 'TEST', 'TST1'};

void InstallApplicationHandler()
{
    if (sAppHandler)  // a second start in one process (tests) replaces it
        RemoveEventHandler(sAppHandler);
    InstallEventHandler(GetApplicationEventTarget(), AppEventEventHandlerProc,
                        {{kEventClassMouse, kEventMouseMoved},
                         {kEventClassCommand, kEventCommandProcess},
                         {kEventClassApplication, kEventAppActivated}},
                        nullptr, &sAppHandler);
}

// The Help item goes first in the Help menu, with Command-?.
void InstallHelpItem()
{
    MenuRef help = GetHelpMenu();
    if (!help)
        return;
    MenuRef existing = nullptr;
    if (GetIndMenuItemWithCommandID('Help', &existing, nullptr) == noErr)
        return;
    const int index = InsertMenuItem(help, "Vantrel X Help", 1, 'Help');
    SetMenuItemKeyEquivalent(help, index, "Ctrl+?");
}

void CreateCrashMarker()
{
    const std::string path = CrashMarkerPath();
    if (path.empty())
        return;
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return;
    if (FILE* f = std::fopen(path.c_str(), "wb"))
        std::fclose(f);
}

// ---- The application window ---------------------------------------------
// With no document window on screen the menu bar would have nowhere to
// live, and the application would run with nothing to show for it.

WeakWindowRef sApplicationWindow;

bool Quitting()
{
    return (g.flags & kQuittingFlag) || g.quitFlag;
}

bool IsOtherDocumentWindow(WindowRef w)
{
    return GetWindowClass(w) == WindowClass::Document && w != sApplicationWindow.get();
}

bool AnyDocumentWindowShown()
{
    for (WindowRef w : WindowsInOrder())
        if (IsOtherDocumentWindow(w) && IsWindowVisible(w))
            return true;
    return false;
}

// Closing it is quitting; while the quit closes it, it goes.
OSStatus ApplicationWindowHandler(EventHandlerCallRef, Event&, void*)
{
    if (Quitting())
        return eventNotHandledErr;
    QuitAppleEventHandler();
    return noErr;
}

void OnWindowDisposed(WindowRef w)
{
    if (!IsOtherDocumentWindow(w) || Quitting())
        return;
    // Looked at once the close is over: a closing window may be replaced by
    // another (a document reopened in a new window).
    InstallEventLoopTimer(0, 0, [](EventLoopTimerRef timer) {
        RemoveEventLoopTimer(timer);
        if (!Quitting() && !AnyDocumentWindowShown())
            ShowApplicationWindow();
    }, nullptr);
}

void OnWindowShown(WindowRef w)
{
    if (IsOtherDocumentWindow(w))
        if (WindowRef app = sApplicationWindow.get())
            HideWindow(app);
}

void FollowDocumentWindows()
{
    AddWindowDisposalObserver(OnWindowDisposed);
    AddWindowShownObserver(OnWindowShown);
}

}  // namespace

WindowRef GetApplicationWindow()
{
    WindowRef w = sApplicationWindow.get();
    return w && IsWindowVisible(w) ? w : nullptr;
}

void ShowApplicationWindow()
{
    WindowRef w = sApplicationWindow.get();
    if (!w) {
        if (CreateWindowFromNib(MainNib(), "ApplicationWindow", &w) != noErr)
            return;
        InstallEventHandler(GetWindowEventTarget(w), ApplicationWindowHandler, {{kEventClassWindow, kEventWindowClose}},
                            nullptr);
        CenterWindow(w);
        sApplicationWindow = WeakWindowRef(w);
    }
    ShowWindow(w);
    SelectWindow(w);
}

void BringFrontWindowForward()
{
    if (WindowRef front = FrontNonFloatingWindow())
        SelectWindow(front);
    else
        ShowApplicationWindow();
}

std::string CrashMarkerPath()
{
    const std::string folder = UserPreferencesFolder(true);
    return folder.empty() ? std::string() : folder + "/.LKCrashTest";
}

SInt32 ComputeExchangeTimeOffset()
{
    const int64_t now = CurrentUnixTime();
    return LocalOffsetFromUtc(now) - ExchangeOffsetFromUtc(now);
}

OSStatus FixUpOldVersions()
{
    const SInt32 current = SInt32(BundleVersionNumber() >> 16);
    SInt32 stored = 0;
    if (auto value = CopyAppValue("LastVersionRun"); value && value->asInteger())
        stored = SInt32(*value->asInteger());
    // Versions before 0.4.5 shipped plug-ins that no longer load.
    if (stored != 0 && stored < 0x45) {
        FSSpec plugins;
        long pluginsID = 0;
        if (GetSpecialAppFolderSpec(&plugins, &pluginsID, 0, kAppFolderPlugins) == noErr) {
            std::string folder;
            PathForNodeID(int32_t(pluginsID), &folder);
            for (const char* bundle : {"Pricelet.bundle", "WavecrestRadio.bundle"}) {
                std::string path;
                if (MakePathInFolder(folder, bundle, &path) != noErr || !ItemExists(path))
                    continue;
                DeleteFolder(0, NodeIDForPath(path));
                DeleteItem(path);
            }
        }
    }
    if (stored != current) {
        SetAppValue("LastVersionRun", PlistValue(int64_t(current)));
        SynchronizeAppValues();
    }
    return noErr;
}

bool ShouldResetAtLaunch()
{
    // Alt alone: a launch shortcut or a window manager's Alt+key chord held
    // with other modifiers is no request to start afresh.
    if (!IsPressed(kVirtualOptionKey) || IsPressed(kVirtualCommandKey) || IsPressed(kVirtualShiftKey) ||
        IsPressed(kVirtualControlKey))
        return false;
    std::string userData, dataFolder;
    if (GetUserDataFolder(&userData) != noErr || MakePathInFolder(userData, kDataFolderName, &dataFolder) != noErr)
        dataFolder = kDataFolderName;
    return CautionAlert(
        "Remove every setting and everything in the data folder?",
        "The Alt key was held at launch, which starts Vantrel as on its first run. This removes all preferences "
        "(quote hosts, page locations, download addresses, the user agent, alert entries, chart and window "
        "settings) and everything in \"" + dataFolder +
            "\": portfolios, tick, history and option logs, scripts, alert scripts and plug-ins. It cannot be undone.",
        "Remove");
}

void UninstallVTLFiles()
{
    DeletePrefsFile("Vantrel X Prefs");
    std::error_code ec;
    std::filesystem::remove(AppPreferencesFilePath(), ec);
    DiscardAppValuesCache();
    // The data folder is emptied, never removed; nothing else of the
    // user's data folder is touched.
    std::string userData, dataFolder;
    if (GetUserDataFolder(&userData) == noErr && MakePathInFolder(userData, kDataFolderName, &dataFolder) == noErr &&
        FolderExists(dataFolder))
        DeleteFolder(0, NodeIDForPath(dataFolder));
}

OSStatus InitializeApplication()
{
    // A second start in one process (tests) must not leave the first one's
    // timers running.
    for (EventLoopTimerRef timer : {g.clockTimer, g.minuteTimer, g.fifteenMinuteTimer, g.hourTimer})
        if (timer)
            RemoveEventLoopTimer(timer);
    ResetGlobals();
    GetHighlightColor(&g.hiliteColor.red, &g.hiliteColor.green, &g.hiliteColor.blue);
    g.systemVersion = GetSystemVersion();
    g.urlSystemEventUPP = MyURLSystemEventCallback;  // the getter yields by itself
    InstallApplicationHandler();

    static std::string sBundle;
    sBundle = ResourcesFolderPath();
    if (sBundle.empty())
        return -1;
    g.mainBundle = sBundle.c_str();
    if (InterfaceFilePath("Larkspire", "MenuBar").empty())
        return resNotFound;
    g.mainNib = "Larkspire";
    SetThemeCursorArrow();

    FixUpOldVersions();
    if (ShouldResetAtLaunch())
        UninstallVTLFiles();
    CreateCrashMarker();
    // A quit asked for while the starter files are copied waits for the end of start-up.
    InstallQuitRequestHandler([] { QuitAppleEventHandler(); });
    DisplayWelcomeWindow();  // a first start fills the data folders

    SetMenuBarFromNib("Larkspire", "MenuBar");
    InstallCommandStatus();
    InstallHelpItem();
    EnableMenuCommand('pref');
    // Nothing prints and the debug dump is empty: the items say so rather
    // than do nothing.
    DisableMenuCommand('page');
    DisableMenuCommand('prnt');
    DisableMenuCommand('Dbug');
    EnableWebCommands();
    SetHelpTagDelay(GetHelpTagDelay() * 3 / 2);
    if (!GetMenuByName("menuWindow"))
        CreateStandardWindowMenu();

    g.exchangeTimeOffset = ComputeExchangeTimeOffset();
    ClockTask(nullptr, nullptr);

    short refNum = OpenLarkspirePrefsFile();
    LoadAndUpgradePrefs(refNum);
    for (short i = 0; i < short(std::size(kPerformanceCounterNames)); ++i)
        PerformanceInit(i, i == 0 ? OSType('****') : kPerformanceCounterNames[i]);
    InitCommunicationLayer();
    InstallHistoryServices();
    EmptyTemporaryItemsFolder();  // downloads left by the last run
    InstallScriptModules();
    InstallScriptWindows();
    gAppWindows.displayRulesWindow = DisplayRulesWindow;
    gAppWindows.displayTrawlixWindow = DisplayTrawlixWindow;
    InstallStarterTradingVacations();  // a new data folder gets the shipped list
    UpdateVacationArray(0, false);
    g.prefs.lastVacationUpdate = g.now;
    WritePrefsRecord(refNum);
    ClosePrefsFile(&refNum);

    InstallEventLoopTimer(0, 0.9, ClockTask, nullptr, &g.clockTimer);
    InstallEventLoopTimer(0, 60, MinuteTask, nullptr, &g.minuteTimer);
    InstallEventLoopTimer(0, 900, FifteenMinuteTask, nullptr, &g.fifteenMinuteTimer);
    InstallEventLoopTimer(0, 3600, HourTask, nullptr, &g.hourTimer);
    SetDefaultMultilineTextFont(Font{"Lucida", 12, normal});

    RegisterHIColorTextView();
    TTickerView::RegisterClass();
    InstallTickerMetricsWindow();
    gAppWindows.createNewTickerMetricsWindow = [] { CreateNewTickerMetricsWindow(); };
    InitializeAlertManager(nullptr, false);
    InstallPortfolioServices();
    InstallCalendarWindowServices();
    InstallAppDialogs();
    InstallFolderManager();
    InstallOptionsCalculator();
    InstallMaxPainWindow();
    InstallOptionStrategy();
    InstallOptionTable();
    InstallOptionScan();
    gMarketWindows.openIntradayChart = [](ModuleRec* module, const char* symbol, OSType pluginID) {
        NewIntradayChart(module, symbol, pluginID);
    };
    gAppWindows.openIntradayChartDocument = OpenIntradayChartDocument;
    gMarketWindows.openEndOfDayChart = [](ModuleRec* module, const char* symbol, OSType pluginID) {
        NewEndOfDayChart(module, symbol, pluginID);
    };
    gAppWindows.openEndOfDayChartDocument = OpenEndOfDayChartDocument;
    gMarketWindows.openMultipleChart = OpenMultipleChart;
    gMarketWindows.resetChartSettings = ResetChartSettings;
    gMarketWindows.addQuoteToMultipleChart = AddQuoteToMultipleChart;
    InstallChartMenu();
    SetPortfolioAddNewAlertHook(AddNewAlert);
    gMarketWindows.displayCreateEditAlertSheetWindow = [](void* info, short index, const char* symbol) {
        DisplayCreateEditAlertSheetWindow(static_cast<AlertManagerWindowInfoStruct*>(info), index, symbol);
    };
    SetPortfolioScreenAreaProvider([] { return GetMainScreenAvailableBounds(); });
    InitPortfolioWindows();
    InitGetInfoWindows();
    InitLevel2Windows();
    gMarketWindows.createNewScrollingTickerWindow = CreateNewScrollingTickerWindow;
    gAppWindows.atAGlance = AtAGlance;
    AutoRestoreWindowPreferences();
    OpenGetInfoWindowsFromPrefs();
    OpenSamplePortfolio();
    FollowDocumentWindows();
    if (!FrontNonFloatingWindow())
        ShowApplicationWindow();
    RefreshCommandAvailability();  // windows whose services were set since
    return noErr;
}

void DisplaySplashScreen()
{
    WindowRef splash = nullptr;
    if (CreateWindowFromNib("Larkspire", "SplashWindow", &splash) != noErr)
        return;
    CenterWindow(splash);
    ShowWindow(splash);
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(3.0, 0.0, FadeAndCloseWindowTimerProc, splash, &timer);
}

void FadeAndCloseWindowTimerProc(EventLoopTimerRef timer, void* window)
{
    RemoveEventLoopTimer(timer);
    const WeakWindowRef splash(static_cast<WindowRef>(window));
    // 1.0, 0.9, ... 0.3 in single precision: eight steps of two ticks.
    for (float alpha = 1.0f; alpha > 0.2f; alpha -= 0.1f) {
        if (!splash)
            return;
        SetWindowAlpha(splash.get(), alpha);
        ReceiveAndDispatchNextEvent(2.0 / 60.0);
    }
    DisposeWindow(splash.get());
}

void MainRunLoopForThreadedApps(EventLoopTimerRef timer, void*)
{
    RemoveEventLoopTimer(timer);
    do {
        const double timeout = g.threadCount == 0 ? kEventDurationForever : kEventDurationNoWait;
        ReceiveAndDispatchNextEvent(timeout);
        if (g.threadCount > 0)
            YieldToAnyThread();
    } while (!g.quitFlag);
}

OSStatus QuitAppleEventHandler()
{
    PostEventToQueue(MakeCommandEvent('quit'), EventPriority::High, GetApplicationEventTarget());
    return noErr;
}

int VantrelMain(int argc, char** argv)
{
    InitApplication(argc, argv);
    // A running Vantrel takes this start's files; two instances would
    // write the same tick logs.
    if (HandLaunchDocumentsToRunningInstance(argc, argv))
        return 0;
    BeginStartUp();
    const OSStatus err = InitializeApplication();
    DisplaySplashScreen();
    if (err != noErr) {
        StopAlert("Vantrel could not start.", "Error " + std::to_string(err) +
                                                  (err == -1 ? ": its resources folder is missing." : "."));
        return 1;
    }
    OpenLaunchDocuments();
    if (g.prefs.showQuoteOfTheDay == 1)
        DisplayQuoteOfTheDay(0);
    if (g.prefs.showTipOfTheDay == 1)
        DisplayTipOfTheDay(0);
    DisplayAnnouncement();
    // Plug-ins come last, when every window of the application exists; a
    // quit that came meanwhile then reaches them too.
    InitPlugins();
    // A quit that came while start-up waited runs now, and then the loop
    // has nothing to run for.
    if (!EndStartUp()) {
        EventLoopTimerRef loop = nullptr;
        InstallEventLoopTimer(0.0, 0.0, MainRunLoopForThreadedApps, nullptr, &loop);
        RunApplicationLoop();
    }
    StopListeningForOtherInstances();
    ShutdownApplication();
    return 0;
}
