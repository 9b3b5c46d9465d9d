// A rules module end to end: its script registers a symbol, the engine
// replays a real temporary tick log through the history feed, the script
// reads the bars with GetQuoteData and MovingAverage, and 'Term' releases
// the module, after which nothing reaches it.
#include "ScriptTestSupport.h"

#include "engine/HistoryFeeds.h"
#include "engine/MarketClock.h"
#include "engine/TickLog.h"
#include "foundation/DataFolders.h"
#include "script/RTLBuiltins.h"
#include "script/ScriptModules.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace enginetest;

namespace {

constexpr UInt32 kToday = 3255897600u;  // Monday 5 March 2007, midnight
constexpr UInt32 kFriday = kToday - 3 * 86400;

class ScriptEndToEnd : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        testsupport::EnsureApplication();
        InstallHistoryServices();
        scripttest::RegisterTestBuiltins();
        InitializeRealTimeLanguage();
        g.vacationCount = 0;
        ForgetRememberedOpenDay();
        g.now = kToday + 11 * 3600;
        g.prefs.syncHistoricalIntraday = 0;
        std::string home = std::string(std::getenv("HOME")) + "/ScriptEndToEnd";
        std::filesystem::remove_all(home);
        setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    }
    void TearDown() override
    {
        testsupport::PumpUntil([] { return g.threadCount == 0; }, 10000);
        testsupport::FlushDeferredDeletes();
        EngineTest::TearDown();
    }
};

TEST_F(ScriptEndToEnd, ARulesModuleReplaysItsTickLogAndIsReleasedByTerm)
{
    // Friday's last ten minutes, one tick a minute, prices 10, 11, 12, ...
    WriteFile(logs + "IBM.log", scripttest::LastTenMinutesTickLog(kFriday));
    char folder[kAppFolderPathSize];
    ASSERT_EQ(GetSpecialAppFolderPath(folder, 0, kAppFolderScriptsActive), noErr);
    std::ofstream(std::string(folder) + "Average") <<
        "register(\"ibm\", \"60\");"
        "Keep(GetQuoteData('IBM', 'PRICE'), MovingAverage('IBM', 'price', 3));";

    RTLMainWindowInfoStruct info{};
    info.windowType = kRulesWindowType;
    info.startSecs = kFriday;
    info.endSecs = kFriday + 57600;
    gRulesWindowInfo = &info;
    scripttest::gKept.clear();
    ASSERT_EQ(CreateRTLModules(&info), noErr);
    ASSERT_NE(info.modules, nullptr);
    const OSType id = info.modules->module->pluginID;
    ASSERT_TRUE(testsupport::PumpUntil([&] { return info.modules == nullptr && g.threadCount == 0; }, 10000));

    // One run per bar: the price and, from the third bar on, the mean of three.
    ASSERT_GE(scripttest::gKept.size(), 6u);
    ASSERT_EQ(scripttest::gKept.size() % 2, 0u);
    const size_t runs = scripttest::gKept.size() / 2;
    EXPECT_EQ(scripttest::gKept[1], "0") << "fewer bars than the average asks";
    const double newest = std::stod(scripttest::gKept[2 * (runs - 1)]);
    EXPECT_EQ(scripttest::gKept[2 * runs - 1], scripttest::FormatNumber(newest - 1));

    // Released: nothing reaches it any more.
    scripttest::gKept.clear();
    GenericTickRec tick = MakeTick("IBM", kFriday + 57700, 99);
    SendPluginSpecificEvent(nullptr, id, kQuoteEventKind, &tick);
    SendPluginSpecificEvent(nullptr, id, kTerminateEventKind, nullptr);
    EXPECT_TRUE(scripttest::gKept.empty());
    gRulesWindowInfo = nullptr;
    RTLWindowInfoClosed(&info);
}

// A built-in that closes the run from inside the program: the record is
// freed only once the run returns.
RTLMainWindowInfoStruct* gReleaseInfo = nullptr;
OSStatus ReleaseMe(VarValue*, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct* context)
{
    ReleaseRTLModule(gReleaseInfo, context);
    context->scriptNumber = 77;  // still ours to touch
    r->number = 0;
    return noErr;
}

TEST_F(ScriptEndToEnd, AModuleReleasedByItsOwnRunIsFreedWhenTheRunReturns)
{
    dcallback("ReleaseMe", ReleaseMe, kNumericFunction, nullptr, 0, kDeclaredArgumentsOnly);
    char folder[kAppFolderPathSize];
    ASSERT_EQ(GetSpecialAppFolderPath(folder, 0, kAppFolderScriptsActive), noErr);
    std::ofstream(std::string(folder) + "Quitter") << "register(\"IBM\", \"0\"); ReleaseMe(); Keep(GetSymbol());";
    RTLMainWindowInfoStruct info{};
    info.windowType = kRulesWindowType;
    gReleaseInfo = &info;
    gScriptModuleServices.registerMultipleEndOfDayTickers = [](ModuleRec*, TickerEntryRec*, short, UInt32,
                                                               UInt32) -> OSStatus { return noErr; };
    ASSERT_EQ(CreateRTLModules(&info), noErr);
    const OSType id = info.modules->module->pluginID;
    scripttest::gKept.clear();
    GenericTickRec tick = MakeTick("IBM", kFriday, 10);
    SendPluginSpecificEvent(nullptr, id, kQuoteEventKind, &tick);
    EXPECT_EQ(info.modules, nullptr);
    EXPECT_EQ(scripttest::gKept, std::vector<std::string>{"IBM"});
    SendPluginSpecificEvent(nullptr, id, kQuoteEventKind, &tick);
    EXPECT_EQ(scripttest::gKept.size(), 1u);
    gScriptModuleServices.registerMultipleEndOfDayTickers = RegisterMultipleEndOfDayTickers;
    RTLWindowInfoClosed(&info);
}

} // namespace
