// The plug-in host on a folder of good and deliberately broken bundles,
// and the whole application with plug-ins installed.
#include "tests/plugins/PluginTestSupport.h"

#include "engine/MarketClock.h"
#include "engine/PluginHost.h"
#include "engine/Tickers.h"
#include "foundation/DataFolders.h"
#include "tests/support/FixtureQuoteService.h"
#include "toolbox/Bundle.h"
#include "toolbox/Menus.h"
#include "toolbox/Preferences.h"
#include "toolbox/PropertyList.h"

#include <csignal>
#include <cstring>

using namespace toolbox;
using namespace plugintest;

namespace {

class PluginHost : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        EngineTest::SetUp();
        log = FreshFolder("out") + "/plugin.log";
        setenv("VANTREL_TEST_PLUGIN_LOG", log.c_str(), 1);
        unsetenv("VANTREL_TEST_PLUGIN_SYMBOL");
        plugins = FreshFolder("Plugins");
    }
    void TearDown() override
    {
        unsetenv("VANTREL_TEST_PLUGIN_LOG");
        unsetenv("VANTREL_TEST_PLUGIN_SYMBOL");
        EngineTest::TearDown();
    }
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines(log))
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }
    std::string log, plugins;
};

GenericTickRec Tick(const char* symbol, float price)
{
    GenericTickRec tick{};
    std::snprintf(tick.symbol, sizeof tick.symbol, "%s", symbol);
    tick.price = price;
    return tick;
}

TEST_F(PluginHost, AnEmptyOrMissingFolderLoadsNothing)
{
    EXPECT_EQ(LoadPluginsFromFolder(plugins, nullptr), 0);
    EXPECT_EQ(LoadPluginsFromFolder(plugins + "/missing", nullptr), 0);
    EXPECT_EQ(g.moduleList, nullptr);
}

TEST_F(PluginHost, BrokenBundlesAreSkippedWithoutAModuleBesideAGoodOne)
{
    for (const char* name : {"Good", "NoEntryPoint", "Unresolved", "Failing", "Throwing"})
        InstallBundle(Fixture(name), plugins);
    // A bundle whose executable is no library, a plain file, a folder
    // without Bundle.plist and a bundle whose Executable leaves it.
    fs::create_directories(plugins + "/NotALibrary.bundle");
    enginetest::WriteFile(plugins + "/NotALibrary.bundle/Bundle.plist", enginetest::ReadFile(Fixture("Good") + "/Bundle.plist"));
    enginetest::WriteFile(plugins + "/NotALibrary.bundle/Good.so", "this is text, not a library\n");
    enginetest::WriteFile(plugins + "/ReadMe.txt", "not a bundle\n");
    fs::create_directories(plugins + "/NoPlist.bundle");
    PlistValue::Dictionary escaping;
    escaping["Identifier"] = PlistValue(std::string("org.vantrel.test.Escape"));
    escaping["Executable"] = PlistValue(std::string("../Good.bundle/Good.so"));
    fs::create_directories(plugins + "/Escape.bundle");
    ASSERT_EQ(WritePropertyListFile(plugins + "/Escape.bundle/Bundle.plist", PlistValue(escaping)), noErr);

    MenuRef menu = NewMenu("Plug-ins");
    // Entry points ran for Good, Failing and Throwing only.
    EXPECT_EQ(LoadPluginsFromFolder(plugins, menu), 3);
    ASSERT_EQ(CountModulesOfType(kPlugInModuleType), 1);
    ModuleRec* good = FirstModuleOfType(kPlugInModuleType);
    ASSERT_EQ(LinesStartingWith("init").size(), 1u);
    EXPECT_EQ(LinesStartingWith("init")[0], "init " + FourCCToString(good->pluginID) + " Plug lookups 0");
    // The failing plug-in's menu item stays although its module is gone.
    ASSERT_EQ(CountMenuItems(menu), 2);
    EXPECT_EQ(GetMenuItemText(menu, 1), "Failing Plug-in");
    EXPECT_EQ(GetMenuItemText(menu, 2), "Good Plug-in");

    // 'Quot' of its own class reaches it; another module's does not.
    ModuleRec* other = CreateUinqueModule(kChartModuleType);
    GenericTickRec mine = Tick("IBM", 81.5f), theirs = Tick("AAPL", 12.25f);
    SendPluginSpecificEvent(good, good->pluginID, kQuoteEventKind, &mine);
    SendPluginSpecificEvent(other, other->pluginID, kQuoteEventKind, &theirs);
    EXPECT_EQ(LinesStartingWith("Quot"), std::vector<std::string>{"Quot IBM 81.50 " + FourCCToString(good->pluginID)});

    // At quit only the kept plug-in hears 'Term'.
    g.flags |= kQuittingFlag;
    SendTermToEveryModule();
    g.flags &= ~kQuittingFlag;
    EXPECT_EQ(LinesStartingWith("Term").size(), 1u);
    EXPECT_TRUE(LinesStartingWith("failing").empty());

    // Every bundle that loaded stays loaded.
    std::vector<std::string> names;
    for (BundleRef bundle : LoadedBundles())
        if (GetBundlePath(bundle).rfind(fs::weakly_canonical(plugins).string(), 0) == 0)
            names.push_back(fs::path(GetBundlePath(bundle)).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"Failing.bundle", "Good.bundle", "NoEntryPoint.bundle",
                                               "Throwing.bundle"}));
    DisposeMenu(menu);
}

TEST_F(PluginHost, FortyBundlesGiveTheFirstThirtyTwoByName)
{
    // Copied in reverse, so that name order is not creation order.
    for (int i = 39; i >= 0; --i) {
        char name[8];
        std::snprintf(name, sizeof name, "P%02d", i);
        InstallBundle(Fixture("Good"), plugins, name);
    }
    EXPECT_EQ(LoadPluginsFromFolder(plugins, nullptr), 32);
    EXPECT_EQ(CountModulesOfType(kPlugInModuleType), 32);
    EXPECT_EQ(LinesStartingWith("init").size(), 32u);
    std::vector<std::string> names;
    for (BundleRef bundle : LoadedBundles())
        if (GetBundlePath(bundle).rfind(fs::weakly_canonical(plugins).string(), 0) == 0)
            names.push_back(fs::path(GetBundlePath(bundle)).stem().string());
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names.front(), "P00");
    EXPECT_EQ(names.back(), "P31");
}

TEST_F(PluginHost, TrampolinesFindTheApplicationsFunctionsOnceAndPassTheirArgumentsOn)
{
    setenv("VANTREL_TEST_PLUGIN_SYMBOL", "ibm", 1);
    InstallBundle(Fixture("Good"), plugins);
    ASSERT_EQ(LoadPluginsFromFolder(plugins, nullptr), 1);
    // No portfolio window: the focus symbol is empty. GetFocusSymbol was
    // the first lookup; RegisterTicker is looked up once for two calls.
    EXPECT_EQ(LinesStartingWith("focus"), std::vector<std::string>{"focus []"});
    // Only ASCII letters change case; a text survives its trip through a
    // length-prefixed string.
    EXPECT_EQ(LinesStartingWith("helpers"),
              std::vector<std::string>{"helpers [ABC-XYZ 09_{}\xc3\xa9Z] [hello] null"});
    EXPECT_EQ(LinesStartingWith("register"),
              (std::vector<std::string>{"register ibm found lookups 2", "register ibm found lookups 2"}));
    // Each registration answered at once with the symbol's newest tick.
    EXPECT_EQ(LinesStartingWith("Quot ibm").size(), 2u);
    ModuleRec* module = FirstModuleOfType(kPlugInModuleType);
    ASSERT_NE(module, nullptr);
    int subscriptions = 0;
    for (TickerLLRec* node = module->subscriptions; node; node = node->next)
        subscriptions += node->ticker && std::strcmp(node->ticker->symbol, "ibm") == 0;
    EXPECT_EQ(subscriptions, 2);

    // Its command undoes the registrations through UnRegisterTicker.
    Event command = MakeCommandEvent('TGud');
    SendEventToEventTarget(command, GetApplicationEventTarget());
    EXPECT_EQ(LinesStartingWith("unregister"), std::vector<std::string>{"unregister 0"});
    EXPECT_EQ(module->subscriptions, nullptr);
}

// The real application, headless, with plug-ins installed in its data
// folder and the fixture quote service as its quote host.
TEST_F(PluginHost, TheApplicationStartsItsPlugInsAndTheyGetQuotesAndTerm)
{
    testsupport::FixtureQuoteService quotes;
    testsupport::FixtureQuote ibm;
    ibm.symbol = "IBM";
    ibm.name = "INTL BUSINESS MACHINES";
    ibm.time = 3219040800u;
    ibm.lastPrice = 81.25;
    ibm.change = 0.75;
    quotes.SetQuote(ibm);

    const std::string root = FreshFolder("home");
    const std::string data = root + "/.local/share/Vantrel X Data/Plugins";
    fs::create_directories(data);
    for (const char* name : {"Good", "NoEntryPoint", "Unresolved", "Failing", "Throwing"})
        InstallBundle(Fixture(name), data);
    fs::create_directories(root + "/.config/Vantrel");
    PlistValue::Dictionary settings;
    settings["LastVacationUpdateSecs"] = PlistValue(int64_t(int32_t(GetLocalClockSeconds())));
    ASSERT_EQ(WritePropertyListFile(root + "/.config/Vantrel/" + AppPreferencesFileName(), PlistValue(settings)),
              noErr);
    const std::string childLog = root + "/plugin.log";
    auto child = testsupport::StartProcess(
        VANTREL_EXECUTABLE, {},
        {"HOME=" + root, "XDG_CONFIG_HOME=" + root + "/.config", "XDG_DATA_HOME=" + root + "/.local/share",
         "XDG_RUNTIME_DIR=" + root, "QT_QPA_PLATFORM=offscreen", "VANTREL_QUOTE_HOST=" + quotes.server(),
         "VANTREL_TEST_PLUGIN_LOG=" + childLog, "VANTREL_TEST_PLUGIN_SYMBOL=IBM",
         // Under AddressSanitizer: the child quits within its splash screen's
         // time, and its exit status must say how it quit, not what it left.
         "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(child.pid, 0);
    auto hasLine = [&](const std::string& prefix) {
        for (const std::string& line : Lines(childLog))
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(testsupport::PumpUntil([&] { return hasLine("Quot IBM 81.25"); }, 30000))
        << enginetest::ReadFile(childLog);
    ASSERT_TRUE(testsupport::SignalProcess(child, SIGTERM));
    EXPECT_EQ(testsupport::WaitForProcess(child, 20000), 0);
    EXPECT_TRUE(hasLine("Term"));
    EXPECT_FALSE(hasLine("failing"));
    int inits = 0;
    for (const std::string& line : Lines(childLog))
        inits += line.rfind("init", 0) == 0;
    EXPECT_EQ(inits, 1);
}

}  // namespace
