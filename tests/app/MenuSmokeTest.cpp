// The application as a user meets it: the real start-up in a temporary
// HOME (the plug-ins lie inactive, every quote, page and calendar comes
// from a fixture server on this machine), a portfolio with a selected
// row, and then every command of the menu bar, of the portfolio's
// contextual menu and of the chart's menus (with a chart in front and a
// drawing selected), each chosen as the user would. Each must act (a
// window, an answered dialog, a page for the browser, a changed setting,
// or its documented nothing), leave the event loop running, and every
// window it opened must go with its own close request. Each round runs
// twice, so that what the closes left behind is used again. Nothing may
// ask a host other than this machine: the proxy is a trap that says so.
//
// The commands come from the menus' interface files: a command added there
// is chosen here too, and one this suite does not know is expected to open
// a window (on a chart, to act inside it). Only Quit is left out.
#include "app/Application.h"
#include "app/CommandStatus.h"
#include "app/DocumentOpening.h"
#include "charts/DrawObjects.h"
#include "charts/DrawShapes.h"
#include "charts/ScrollWindow.h"
#include "charts/ScrollableView.h"
#include "engine/MarketClock.h"
#include "engine/PluginHost.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Application.h"
#include "toolbox/Bundle.h"
#include "toolbox/Controls.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Events.h"
#include "toolbox/Http.h"
#include "toolbox/ListView.h"
#include "toolbox/Menus.h"
#include "toolbox/Preferences.h"
#include "toolbox/PropertyList.h"
#include "toolbox/RunLoop.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

// ---- The commands of the menu resources ----------------------------------------

// Every action of an interface file that carries a command, in file order.
std::vector<FourCC> CommandsOfInterfaceFile(const std::string& nib, const std::string& name)
{
    std::ifstream in(InterfaceFilePath(nib, name));
    std::stringstream text;
    text << in.rdbuf();
    const std::string ui = text.str();
    static const std::regex kCommand(R"(<property name="command"[^>]*>\s*<string>([^<]*)</string>)");
    static const std::pair<const char*, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::vector<FourCC> commands;
    for (auto it = std::sregex_iterator(ui.begin(), ui.end(), kCommand); it != std::sregex_iterator(); ++it) {
        std::string text = (*it)[1].str();
        for (const auto& [entity, character] : kEntities)
            for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
                text.replace(at, std::strlen(entity), 1, character);
        EXPECT_EQ(text.size(), 4u) << name << ": command \"" << text << "\"";
        if (text.size() == 4)
            commands.push_back(FourCCFromString(text));
    }
    return commands;
}

// The chart's menus in the bar: the menus of every menu file of its
// interface folder, by their names there.
std::vector<MenuRef> ChartMenus()
{
    const fs::path folder = fs::path(InterfaceFilePath("graph", "MenuBar")).parent_path();
    static const std::regex kMenu(R"re(<widget class="QMenu" name="([^"]+)")re");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".ui")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::vector<MenuRef> menus;
    for (const std::string& file : files) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        const std::string ui = text.str();
        for (auto it = std::sregex_iterator(ui.begin(), ui.end(), kMenu); it != std::sregex_iterator(); ++it) {
            MenuRef menu = GetMenuByName((*it)[1].str());
            EXPECT_NE(menu, nullptr) << (*it)[1].str() << " of " << file << " is not in the bar";
            if (menu)
                menus.push_back(menu);
        }
    }
    return menus;
}

// The chart's menus: every menu file of its interface folder.
std::vector<FourCC> ChartMenuCommands()
{
    const fs::path folder = fs::path(InterfaceFilePath("graph", "MenuBar")).parent_path();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        if (entry.path().extension() == ".ui" && text.str().find("class=\"QMenu\"") != std::string::npos)
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return (a == "MenuBar") != (b == "MenuBar") ? a == "MenuBar" : a < b;  // the Chart menu first
    });
    std::vector<FourCC> commands;
    for (const std::string& name : names)
        for (FourCC command : CommandsOfInterfaceFile("graph", name))
            commands.push_back(command);
    return commands;
}

// What choosing a command does when it does not open a window.
enum class Effect {
    Window,       // a new window (the default, also for commands added later)
    Modal,        // an application-modal dialog, answered by closing it
    Writes,       // a save dialog, answered with a new file that is then written
    Browser,      // a page for the browser
    Column,       // a portfolio column shown or hidden
    Mark,         // the selected row marked or unmarked
    Connections,  // the number of connections at once
    ClosesFront,  // the front window closes
    ChartMode,    // a drawing or cursor mode of the chart turned on or off
    InPlace,      // acts inside its own window, which stays as it was
    Duplicates,   // the chart's selected drawing duplicated
    Nothing,      // documented to do nothing here
    Disabled,     // documented to be offered disabled here
};

const std::map<FourCC, Effect>& KnownEffects()
{
    static const std::map<FourCC, Effect> kEffects = [] {
        std::map<FourCC, Effect> effects = {
            {'abou', Effect::Modal},   {'pref', Effect::Modal},   {'DHIn', Effect::Modal},
            {'save', Effect::Writes},  {'svas', Effect::Writes},  {'Expt', Effect::Writes},
            {'sAVE', Effect::Writes},  {'sPDF', Effect::Writes},
            {'Gwww', Effect::Browser}, {'Help', Effect::Browser}, {'THpl', Effect::Browser},
            {'MHlp', Effect::Browser}, {'SHlp', Effect::Browser}, {'cm04', Effect::Browser},
            {'cm05', Effect::Browser}, {'cm06', Effect::Browser},
            {'Mark', Effect::Mark},    {'cm18', Effect::Mark},
            {'clos', Effect::ClosesFront},
            {'TW00', Effect::Nothing},  // the Symbol column is always shown
            // Nothing prints, the debug dump is empty, and the Edit items
            // wait for a text field to have focus.
            {'page', Effect::Disabled}, {'prnt', Effect::Disabled}, {'Dbug', Effect::Disabled},
            {'undo', Effect::Disabled}, {'cut ', Effect::Disabled}, {'copy', Effect::Disabled},
            {'past', Effect::Disabled}, {'clea', Effect::Disabled}, {'sall', Effect::Disabled},
            {'dPri', Effect::ChartMode}, {'dLin', Effect::ChartMode}, {'dFib', Effect::ChartMode},
            {'aQuo', Effect::InPlace},   {'Rst%', Effect::InPlace},   {'IMAG', Effect::InPlace},
            {'SCAL', Effect::InPlace},   {'SWAP', Effect::InPlace},   {'SMAL', Effect::InPlace},
        };
        for (int column = 1; column < 30; ++column)
            effects[FourCC('TW00') + FourCC(column / 10) * 256 + FourCC(column % 10)] = Effect::Column;
        for (int count = 0; count <= 16; ++count)
            effects[FourCC('C#00') + FourCC(count / 10) * 256 + FourCC(count % 10)] = Effect::Connections;
        return effects;
    }();
    return kEffects;
}

Effect EffectOf(FourCC command)
{
    const auto found = KnownEffects().find(command);
    return found == KnownEffects().end() ? Effect::Window : found->second;
}

// The chart's menus: the Chart menu's modes and views, the Draw menu's
// palette and its commands on the selected drawing.
Effect ChartEffectOf(FourCC command)
{
    switch (command) {
    case 'dTol':
    case 'DRWR':
        return Effect::Window;
    case 'Dupl':
        return Effect::Duplicates;
    default: {
        const Effect effect = EffectOf(command);
        return effect == Effect::Window ? Effect::InPlace : effect;
    }
    }
}


// Quit would end the application the suite runs in (the start-up suite
// runs its sequence).
bool Skipped(FourCC command)
{
    return command == 'quit';
}

// ---- What the commands did -------------------------------------------------------

struct Observed {
    std::vector<std::string> modalWindows;
    std::vector<std::string> urls;
    std::vector<std::string> alerts;
    std::vector<std::string> written;  // files named in the save dialog
    int openDialogs = 0;
    int saveDialogs = 0;
    void Clear() { *this = Observed(); }
};

Observed sSeen;
std::string sSaveFolder;
std::string sEarningsPage;
// The hidden windows start-up made for later (the alert list, say).
std::set<WindowRef> sStartUpHidden;
std::string sOpenFile;
int sSaveCount = 0;

// The cursor line and label of the charts are made once and kept hidden.
bool IsKeptOverlay(WindowRef w)
{
    return w == g.chartCursorLineWindow || w == g.chartCursorLabelWindow;
}

std::set<WindowRef> LiveWindows()
{
    std::set<WindowRef> live;
    for (WindowRef w : WindowsInOrder())
        if (!IsKeptOverlay(w))
            live.insert(w);
    return live;
}

std::string Describe(WindowRef w)
{
    return "\"" + GetWindowName(w) + "\" (" + GetWindowTitle(w) + ")";
}

// The event loop still runs: a timer installed now fires.
bool EventLoopRuns()
{
    bool fired = false;
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(0.01, 0, EventLoopTimerProc([&fired](EventLoopTimerRef) { fired = true; }), &timer);
    const bool ran = testsupport::PumpUntil([&] { return fired; }, 5000);
    RemoveEventLoopTimer(timer);
    return ran;
}

TickerWindowStruct* TW(WindowRef w)
{
    return GetTickerWindowStruct(w);
}

TickerLLRec* RowRec(WindowRef window, UInt32 id)
{
    for (TickerLLRec* row = *GetCurrentTabRowList(TW(window)); row; row = row->next)
        if (row->uniqueID == id)
            return row;
    return nullptr;
}

class MenuSmoke : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::EnsureApplication();
        // Any request for another host goes through the proxy, which is a
        // trap on this machine: what it sees is an outside contact.
        sTrap = new testsupport::FixtureHttpServer;
        const std::string trap = sTrap->url("");
        for (const char* variable : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy"})
            setenv(variable, trap.c_str(), 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        {
            // The trap works: a request for a name that cannot be reached
            // arrives there.
            HttpReadStream probe;
            bool over = false;
            HttpStreamCallbacks callbacks;
            callbacks.onEnd = [&over](int) { over = true; };
            callbacks.onError = [&over](OSStatus, int) { over = true; };
            ASSERT_EQ(probe.Open("http://smoke-probe.invalid/probe", callbacks), noErr);
            testsupport::PumpUntil([&over] { return over; }, 5000);
            sProbeRequests = sTrap->requests().size();
            ASSERT_GT(sProbeRequests, 0u) << "the proxy trap saw no request for another host";
        }

        sQuotes = new testsupport::FixtureQuoteService;
        setenv("VANTREL_QUOTE_HOST", sQuotes->server().c_str(), 1);
        for (const char* symbol : {"AAPL", "IBM", "MSFT", "QQQQ", "INTC"}) {
            testsupport::FixtureQuote quote;
            quote.symbol = symbol;
            quote.name = std::string(symbol) + " INC";
            quote.lastPrice = 100.5;
            quote.change = 1.25;
            quote.bid = 100.4;
            quote.ask = 100.6;
            quote.open = 99.0;
            quote.dayLow = 98.5;
            quote.dayHigh = 101.0;
            quote.yearLow = 80;
            quote.yearHigh = 120;
            quote.volume = 1000000;
            sQuotes->SetQuote(quote);
        }

        // The calendars' pages, today's and the selected symbol's.
        const std::string earnings =
            "<html><body><h1>Earnings Calendar for Monday, <b>March 5</b></h1><table><tr><td>Company</td>"
            "<td>Symbol</td><td>EPS Estimate</td><td>Time</td><td>Conference Call</td></tr><tr><td>Apple</td>"
            "<td><a href=\"/q\">AAPL</a></td><td>1.25</td><td>After Market Close</td><td>Add</td></tr>"
            "</table></body></html>";
        sQuotes->httpServer().on("/research/earncal/today.html", testsupport::FixtureResponse::Text(earnings, 200, "text/html"));
        sEarningsPage = earnings;
        sQuotes->httpServer().on(
            "/c/e.html", testsupport::FixtureResponse::Text(
                             "<html><table><tr><td>From Mar 5 to Mar 9</td></tr><tr><td>Mar 5</td><td>8:30 AM</td>"
                             "<td>Retail Sales</td><td>Feb</td><td>1.2%</td><td>1.0%</td><td>1.1%</td><td>0.9%</td>"
                             "<td>0.8%</td></tr></table></html>",
                             200, "text/html"));

        // The maker's pages point at the fixture server, so that their
        // items are enabled and their pages reach the browser hook.
        fs::create_directories(UserPreferencesFolder(true));
        PlistValue::Dictionary settings;
        settings["LastVacationUpdateSecs"] = PlistValue(int64_t(int32_t(GetLocalClockSeconds())));
        settings[kHelpPagesURLKey] = PlistValue(sQuotes->httpServer().url("/help/"));
        settings[kWebSiteURLKey] = PlistValue(sQuotes->httpServer().url("/"));
        for (const char* page : {"OptionChain", "DetailedQuote", "MessageBoard", "StockDetails", "Earnings"})
            settings[std::string("QuotePageServer_") + page] = PlistValue(sQuotes->server());
        ASSERT_EQ(WritePropertyListFile(AppPreferencesFilePath(), PlistValue(settings)), noErr);
        DiscardAppValuesCache();

        InstallHooks();
        BeginStartUp();
        ASSERT_EQ(InitializeApplication(), noErr);
        // As the desktop suite leaves them: the starter plug-ins lie in the
        // inactive folder, so no plug-in window stands among the ones driven.
        const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "Vantrel X Data";
        fs::create_directories(data / "Plugins (inactive)");
        for (const auto& entry : fs::directory_iterator(data / "Plugins"))
            fs::rename(entry.path(), data / "Plugins (inactive)" / entry.path().filename());
        InitPlugins();
        ASSERT_FALSE(EndStartUp());
        testsupport::PumpFor(100);
        for (WindowRef w : WindowsInOrder())
            if (!IsWindowVisible(w))
                sStartUpHidden.insert(w);

        sSaveFolder = (fs::path(std::getenv("HOME")) / "Documents" / "Smoke").string();
        fs::create_directories(sSaveFolder);
    }

    static void TearDownTestSuite()
    {
        SetModalWindowHook({});
        SetOpenDialogHook({});
        SetSaveDialogHook({});
        SetAskSaveChangesHook({});
        SetContextualMenuHook({});
        SetOpenURLHook({});
        SetAlertHook({});
        SetBeepHook({});
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
        testsupport::FlushDeferredDeletes();
        delete sQuotes;
        sQuotes = nullptr;
        delete sTrap;
        sTrap = nullptr;
    }

    static void InstallHooks()
    {
        // A modal dialog is closed as its close box would, once it shows.
        SetModalWindowHook([](WindowRef window) {
            sSeen.modalWindows.push_back(GetWindowName(window));
            SendWindowCloseRequest(window);
        });
        SetOpenDialogHook([](const OpenDialogOptions&) {
            ++sSeen.openDialogs;
            return sOpenFile.empty() ? std::vector<std::string>{} : std::vector<std::string>{sOpenFile};
        });
        SetSaveDialogHook([](const SaveDialogOptions& options) {
            ++sSeen.saveDialogs;
            SaveDialogReply reply;
            reply.cancelled = false;
            reply.folder = sSaveFolder;
            const std::string name = options.defaultName.empty() ? std::string("Untitled") : options.defaultName;
            reply.name = std::to_string(++sSaveCount) + " " + name;
            sSeen.written.push_back((fs::path(sSaveFolder) / reply.name).string());
            return reply;
        });
        SetAskSaveChangesHook([](const std::string&, bool) { return SaveChangesAction::DontSave; });
        SetOpenURLHook([](const std::string& url) { sSeen.urls.push_back(url); });
        SetAlertHook([](const std::string& message, const std::string& explanation) {
            sSeen.alerts.push_back(message + " " + explanation);
        });
        SetBeepHook([] {});
    }

    void SetUp() override
    {
        sSeen.Clear();
        fPortfolio = Portfolio();
        ASSERT_NE(fPortfolio, nullptr) << "start-up opens a portfolio";
        SelectWindow(fPortfolio);
        const std::vector<uint32_t> rows = GetListViewItems(TW(fPortfolio)->browser);
        ASSERT_GE(rows.size(), 2u) << "a portfolio of a few symbols";
        fRow = rows.front();
        ASSERT_EQ(SetListViewSelection(TW(fPortfolio)->browser, {fRow}), noErr);
        fSymbol = RowRec(fPortfolio, fRow)->ticker->symbol;
        sQuotes->httpServer().on("/research/earncal/" + fSymbol.substr(0, 1) + "/" + fSymbol + ".html",
                                 testsupport::FixtureResponse::Text(sEarningsPage, 200, "text/html"));
    }

    void TearDown() override { EXPECT_EQ(sTrap->requests().size(), sProbeRequests) << OutsideContacts(); }

    static std::string OutsideContacts()
    {
        std::string text = "hosts other than this machine were asked for:";
        const std::vector<testsupport::FixtureRequest> requests = sTrap->requests();
        for (size_t i = sProbeRequests; i < requests.size(); ++i)
            text += " " + requests[i].method + " " + requests[i].target;
        return text;
    }

    // The portfolio start-up opened (or the one a round reopened).
    static WindowRef Portfolio()
    {
        WindowRef window = nullptr;
        GetWindowOfType('TWin', &window, nullptr);
        return window;
    }

    // Chooses the command as the user would, with `front` in front; checks
    // that it acted as documented, that the loop goes on, and closes what
    // it opened. `choose` returns false when the item was disabled.
    void Drive(WindowRef front, FourCC command, const std::function<bool()>& choose)
    {
        Drive(front, command, choose, EffectOf(command));
    }
    void Drive(WindowRef front, FourCC command, const std::function<bool()>& choose, Effect effect)
    {
        const std::string name = FourCCToString(command);
        SCOPED_TRACE("command '" + name + "'");
        SelectWindow(front);
        testsupport::PumpFor(30);  // the window system activates it
        const std::set<WindowRef> before = LiveWindows();
        const int drawingsBefore = Drawings(front);
        std::set<WindowRef> hidden;
        for (WindowRef w : before)
            if (!IsWindowVisible(w))
                hidden.insert(w);
        sSeen.Clear();
        sOpenFile.clear();
        WindowRef scratch = nullptr;
        if (effect == Effect::ClosesFront) {
            // Close closes the front window: a new portfolio stands in front.
            Event make = MakeCommandEvent('new ');
            SendEventToEventTarget(make, GetApplicationEventTarget());
            testsupport::PumpFor(30);
            scratch = FrontNonFloatingWindow();
            ASSERT_NE(scratch, front);
        }
        if (command == 'open') {
            // A portfolio document of the user's own, new each time.
            sOpenFile = sSaveFolder + "/Opened " + std::to_string(++sSaveCount) + ".folio";
            fs::copy_file(BundleResourcePath("Sample Portfolio.folio"), sOpenFile);
        }
        const TabRec* tab = TW(fPortfolio) ? GetCurrentTabRec(TW(fPortfolio)) : nullptr;
        const uint32_t columnsBefore = tab ? tab->columnMask : 0;
        const bool markBefore = Marked();
        std::string documentFile;
        if (command == 'save' && front == fPortfolio && TW(front)->documentAlias) {
            documentFile = TW(front)->documentAlias->path;
            fs::remove(documentFile);
        }
        const int modesBefore = ChartModes(front);
        const int beepsBefore = GetSysBeepCount();
        ControlRef quoteField = nullptr;
        if (command == 'aQuo' && GetControlByID(front, kChartQuoteFieldID, &quoteField) == noErr)
            SetControlText(quoteField, "MSFT");  // typed, then Add Symbol

        const bool chosen = choose();
        ASSERT_TRUE(EventLoopRuns()) << "the event loop stopped";
        testsupport::PumpFor(100);

        std::vector<WindowRef> opened;
        for (WindowRef w : WindowsInOrder())
            if ((!before.count(w) || (hidden.count(w) && IsWindowVisible(w))) && !IsKeptOverlay(w) && w != scratch)
                opened.push_back(w);
        std::string openedText;
        for (WindowRef w : opened)
            openedText += " " + Describe(w);

        if (!chosen) {
            EXPECT_TRUE(opened.empty()) << "a disabled item opened" << openedText;
            // Every window is installed at start-up: an item whose window
            // was not is a fault, not an excuse for the item to be disabled.
            EXPECT_TRUE(IsCommandBuilt(command)) << "its window was not installed at start-up";
            EXPECT_EQ(effect, Effect::Disabled) << "offered disabled here, yet documented to act";
            fDisabled.insert(name);
            return;
        }
        switch (effect) {
        case Effect::Window:
            EXPECT_FALSE(opened.empty()) << "no window opened" << Alerts();
            break;
        case Effect::Modal:
            EXPECT_EQ(sSeen.modalWindows.size(), 1u) << "no modal dialog showed";
            break;
        case Effect::Writes:
            if (!documentFile.empty()) {
                // Save of a portfolio that has its file writes it again, unasked.
                EXPECT_EQ(sSeen.saveDialogs, 0);
                EXPECT_TRUE(fs::exists(documentFile)) << documentFile << " was not written" << Alerts();
                break;
            }
            EXPECT_EQ(sSeen.saveDialogs, 1) << "no save dialog";
            for (const std::string& file : sSeen.written)
                EXPECT_TRUE(fs::exists(file)) << file << " was not written" << Alerts();
            break;
        case Effect::Browser:
            ASSERT_EQ(sSeen.urls.size(), 1u) << "no page for the browser";
            EXPECT_EQ(sSeen.urls[0].rfind("http://127.0.0.1:", 0), 0u) << sSeen.urls[0];
            break;
        case Effect::Column:
            ASSERT_NE(tab, nullptr);
            EXPECT_NE(GetCurrentTabRec(TW(fPortfolio))->columnMask, columnsBefore) << "the column stayed as it was";
            break;
        case Effect::Mark:
            EXPECT_NE(Marked(), markBefore) << "the row's mark stayed as it was";
            break;
        case Effect::Connections: {
            const int wanted = int((command >> 8 & 0xFF) - '0') * 10 + int((command & 0xFF) - '0');
            EXPECT_EQ(g.connectionSetting, wanted);
            break;
        }
        case Effect::ClosesFront:
            EXPECT_FALSE(IsValidWindowRef(scratch)) << "the front window stayed open";
            break;
        case Effect::ChartMode:
            EXPECT_NE(ChartModes(front), modesBefore) << "the chart's mode stayed as it was";
            break;
        case Effect::InPlace:
            EXPECT_EQ(GetSysBeepCount(), beepsBefore) << "it beeped";
            break;
        case Effect::Duplicates:
            EXPECT_EQ(Drawings(front), drawingsBefore + 1) << "the selected drawing was not duplicated";
            break;
        case Effect::Nothing:
        case Effect::Disabled:
            EXPECT_TRUE(opened.empty()) << openedText;
            break;
        }
        if (effect != Effect::Window && effect != Effect::Nothing && command != 'open') {
            EXPECT_TRUE(opened.empty()) << "opened" << openedText;
        }
        if (command == 'open') {
            EXPECT_EQ(sSeen.openDialogs, 1);
        }

        CloseOpened(opened);
        EXPECT_EQ(LiveWindows(), before) << "the windows are not as they were before the command";
        EXPECT_TRUE(IsValidWindowRef(front));
    }

    // Newest first, each with its own close request; a sheet or drawer may
    // go with its parent.
    static void CloseOpened(const std::vector<WindowRef>& opened)
    {
        for (WindowRef w : opened) {
            if (!IsValidWindowRef(w))
                continue;
            SetWindowModified(w, false);
            const std::string described = Describe(w);
            SendWindowCloseRequest(w);
            EXPECT_TRUE(testsupport::PumpUntil([w] { return !IsValidWindowRef(w) || !IsWindowVisible(w); }, 5000))
                << described << " stayed open after its close request";
        }
        testsupport::FlushDeferredDeletes();
        EXPECT_TRUE(EventLoopRuns());
    }

    static TScrollableView* ChartView(WindowRef window)
    {
        auto* chart = static_cast<TScrollWindow*>(GetWindowProperty(window, kChartWindowProperty));
        return chart ? chart->GetScrollableView() : nullptr;
    }

    // The drawings on the chart; -1 for no chart.
    static int Drawings(WindowRef window)
    {
        TScrollableView* view = ChartView(window);
        return view ? CountDrawObjs(&view->drawObjects) : -1;
    }

    // A rectangle drawn on the chart and selected, for the Draw menu.
    static void DrawSelectedRectangle(WindowRef window)
    {
        TScrollableView* view = ChartView(window);
        ASSERT_NE(view, nullptr);
        CSkObject* rectangle = CreateDrawObj(nullptr, kCSkRect, view);
        ASSERT_NE(rectangle, nullptr);
        CSkShapeSetBounds(rectangle->shape, CGRectMake(100, 100, 40, 30));
        SetDrawObjListSelectState(&view->drawObjects, 0);
        AddDrawObjToList(&view->drawObjects, rectangle);
        SetDrawObjSelectState(rectangle, 1);
    }

    // The chart's drawing and cursor modes, one bit each; -1 for no chart.
    static int ChartModes(WindowRef window)
    {
        const auto* chart = static_cast<const TScrollWindow*>(GetWindowProperty(window, kChartWindowProperty));
        return chart ? (chart->fibonacciMode ? 1 : 0) | (chart->lineMode ? 2 : 0) | (chart->priceCursorMode ? 4 : 0)
                     : -1;
    }

    bool Marked() const
    {
        const TickerLLRec* row = IsValidWindowRef(fPortfolio) ? RowRec(fPortfolio, fRow) : nullptr;
        return row && row->entry && (row->entry->flags & kPortfolioEntryMarkedFlag);
    }

    static std::string Alerts()
    {
        std::string text;
        for (const std::string& alert : sSeen.alerts)
            text += "; alert: " + alert;
        return text;
    }

    // The menu bar's commands of the main interface file, as its menus list
    // them, then the items added to the bar at run time (the Help item);
    // the Chart menu's wait for a chart in front.
    static std::vector<FourCC> MenuBarCommands()
    {
        std::vector<FourCC> commands = CommandsOfInterfaceFile(MainNib(), "MenuBar");
        const std::vector<FourCC> chart = ChartMenuCommands();
        const auto listed = [&](FourCC command) {
            return std::find(commands.begin(), commands.end(), command) != commands.end() ||
                   std::find(chart.begin(), chart.end(), command) != chart.end();
        };
        for (MenuRef menu : GetMenuBarMenus())
            for (int i = 1; i <= CountMenuItems(menu); ++i)
                if (const FourCC command = GetMenuItemCommandID(menu, i); command && !listed(command))
                    commands.push_back(command);
        return commands;
    }

    static const char* MainNib() { return g.mainNib ? g.mainNib : "Larkspire"; }

    bool ChooseFromMenuBar(FourCC command)
    {
        MenuRef menu = nullptr;
        int index = 0;
        EXPECT_EQ(GetIndMenuItemWithCommandID(command, &menu, &index), noErr)
            << "the interface file's command is not in the menu bar";
        const bool enabled = IsMenuCommandEnabled(command);
        const OSStatus status = ProcessMenuCommand(command);
        EXPECT_EQ(status, enabled ? noErr : eventNotHandledErr);
        return enabled;
    }

    // One item of a menu (two menus may hold one command).
    static bool ChooseMenuItem(MenuRef menu, int item)
    {
        const bool enabled = IsMenuItemEnabled(menu, item);
        EXPECT_EQ(ProcessMenuItem(menu, item), enabled ? noErr : eventNotHandledErr);
        return enabled;
    }

    // A contextual click on the row, and the item chosen in the menu that
    // shows (a disabled item cannot be chosen).
    bool ChooseFromContextualMenu(FourCC command)
    {
        bool shown = false, enabled = false;
        SetContextualMenuHook([&](MenuRef menu, int, int) -> FourCC {
            shown = true;
            for (int i = 1; i <= CountMenuItems(menu); ++i)
                if (GetMenuItemCommandID(menu, i) == command) {
                    enabled = IsMenuItemEnabled(menu, i);
                    return enabled ? command : 0;
                }
            ADD_FAILURE() << "the contextual menu has no item '" << FourCCToString(command) << "'";
            return 0;
        });
        EXPECT_EQ(SimulateListViewContextualClick(TW(fPortfolio)->browser, fRow, 'Smbl'), noErr);
        SetContextualMenuHook({});
        EXPECT_TRUE(shown) << "no contextual menu showed";
        return enabled;
    }

    static testsupport::FixtureHttpServer* sTrap;
    static size_t sProbeRequests;
    static testsupport::FixtureQuoteService* sQuotes;
    WindowRef fPortfolio = nullptr;
    UInt32 fRow = 0;
    std::string fSymbol;
    std::set<std::string> fDisabled;
};

testsupport::FixtureHttpServer* MenuSmoke::sTrap = nullptr;
size_t MenuSmoke::sProbeRequests = 0;
testsupport::FixtureQuoteService* MenuSmoke::sQuotes = nullptr;

}  // namespace

TEST_F(MenuSmoke, TheMenuResourcesHoldTheCommandsTheSuiteChooses)
{
    const std::vector<FourCC> bar = MenuBarCommands();
    EXPECT_EQ(std::count(bar.begin(), bar.end(), FourCC('new ')), 1);
    EXPECT_EQ(std::find(bar.begin(), bar.end(), FourCC('dPri')), bar.end()) << "the Chart menu waits for a chart";
    const std::vector<FourCC> rows = CommandsOfInterfaceFile(MainNib(), "TWContextualMenu");
    const std::vector<FourCC> chart = ChartMenuCommands();
    for (FourCC command : {FourCC('new '), FourCC('clos'), FourCC('TW29'), FourCC('C#16'), FourCC('Pain'), FourCC('Help')})
        EXPECT_NE(std::find(bar.begin(), bar.end(), command), bar.end()) << FourCCToString(command);
    EXPECT_NE(std::find(rows.begin(), rows.end(), FourCC('cm18')), rows.end());
    for (FourCC command : {FourCC('sPDF'), FourCC('dTol'), FourCC('Wd< ')})
        EXPECT_NE(std::find(chart.begin(), chart.end(), command), chart.end()) << FourCCToString(command);
    // Every item of the Chart menu is in the bar too.
    for (FourCC command : chart) {
        MenuRef menu = nullptr;
        EXPECT_EQ(GetIndMenuItemWithCommandID(command, &menu, nullptr), noErr) << FourCCToString(command);
    }
}

TEST_F(MenuSmoke, EveryMenuBarCommandActsAndItsWindowsClose)
{
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (FourCC command : MenuBarCommands()) {
            if (Skipped(command))
                continue;
            // The portfolio and its selected row stand as they did.
            ASSERT_TRUE(IsValidWindowRef(fPortfolio));
            ASSERT_EQ(SetListViewSelection(TW(fPortfolio)->browser, {fRow}), noErr);
            Drive(fPortfolio, command, [&] { return ChooseFromMenuBar(command); });
            if (HasFatalFailure())
                return;
        }
    }
    std::string disabled;
    for (const std::string& name : fDisabled)
        disabled += " '" + name + "'";
    std::printf("[ menu bar ] disabled here:%s\n", disabled.c_str());
}

TEST_F(MenuSmoke, EveryContextualMenuItemOfARowActsAndItsWindowsClose)
{
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (FourCC command : CommandsOfInterfaceFile(MainNib(), "TWContextualMenu")) {
            ASSERT_TRUE(IsValidWindowRef(fPortfolio));
            Drive(fPortfolio, command, [&] { return ChooseFromContextualMenu(command); });
            if (HasFatalFailure())
                return;
            EXPECT_EQ(GetListViewSelection(TW(fPortfolio)->browser), std::vector<uint32_t>{fRow});
        }
    }
}

TEST_F(MenuSmoke, EveryChartMenuCommandActsOnAChartInFront)
{
    for (FourCC chartCommand : {FourCC('cm01'), FourCC('cm02')}) {
        SCOPED_TRACE("chart of '" + FourCCToString(chartCommand) + "'");
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const std::set<WindowRef> before = LiveWindows();
            ASSERT_TRUE(ChooseFromContextualMenu(chartCommand));
            ASSERT_TRUE(EventLoopRuns());
            WindowRef chart = nullptr;
            for (WindowRef w : WindowsInOrder())
                if (!before.count(w) && GetWindowProperty(w, kChartWindowProperty))
                    chart = w;
            ASSERT_NE(chart, nullptr) << "no chart opened";
            DrawSelectedRectangle(chart);
            for (MenuRef menu : ChartMenus())
                for (int item = 1; item <= CountMenuItems(menu); ++item) {
                    const FourCC command = GetMenuItemCommandID(menu, item);
                    if (!command)
                        continue;  // a separator
                    Drive(chart, command, [&] { return ChooseMenuItem(menu, item); }, ChartEffectOf(command));
                    if (HasFatalFailure())
                        return;
                    ASSERT_TRUE(IsValidWindowRef(chart));
                }
            std::vector<WindowRef> opened;
            for (WindowRef w : WindowsInOrder())
                if (!before.count(w) && !IsKeptOverlay(w))
                    opened.push_back(w);
            CloseOpened(opened);
            EXPECT_EQ(LiveWindows(), before);
        }
    }
}

// Last: every window closed by its own close request leaves only the small
// window that holds the menu bar, and a new portfolio from it works again.
TEST_F(MenuSmoke, ClosingEveryWindowLeavesOnlyTheApplicationWindow)
{
    for (int pass = 0; pass < 10 && FrontNonFloatingWindow() != GetApplicationWindow(); ++pass) {
        WindowRef front = FrontNonFloatingWindow();
        ASSERT_NE(front, nullptr);
        SetWindowModified(front, false);
        SendWindowCloseRequest(front);
        testsupport::PumpUntil([front] { return !IsValidWindowRef(front); }, 5000);
    }
    ASSERT_TRUE(testsupport::PumpUntil([] { return GetApplicationWindow() != nullptr; }, 5000));
    testsupport::FlushDeferredDeletes();
    for (WindowRef w : WindowsInOrder()) {
        EXPECT_TRUE(w == GetApplicationWindow() || !IsWindowVisible(w)) << Describe(w) << " is still shown";
        EXPECT_TRUE(w == GetApplicationWindow() || IsKeptOverlay(w) || sStartUpHidden.count(w))
            << Describe(w) << " is left over";
    }
    EXPECT_TRUE(EventLoopRuns());

    ASSERT_EQ(ProcessMenuCommand('new '), noErr);
    EXPECT_NE(Portfolio(), nullptr);
    EXPECT_EQ(GetApplicationWindow(), nullptr);
}
