// Script modules on temporary folder pairs with a recording engine: the
// declarations and intervals that reach the engine, the exchange words of
// a scan, a failing script, the event handler and the release.
#include "ScriptTestSupport.h"

#include "engine/Modules.h"
#include "engine/Tickers.h"
#include "foundation/DataFolders.h"
#include "script/RTLBuiltins.h"
#include "script/ScriptModules.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Shared log that the three recording functions below append to in call order. The tests compare
// entries as text, so the order in which calls reach the engine is checked along with their
// content.
std::vector<std::string> gRegistrations;

// Gives one entry per ticker, such as "A:AAPL@60". A trailing "?" marks a time span other than 100
// to 200, the one CreationTable puts in its window, so a wrongly passed span fails the text
// comparison there.
OSStatus RecordIntraday(ModuleRec* module, TickerEntryRec* entries, short count, UInt32 start, UInt32 end)
{
    for (short i = 0; i < count; ++i)
        gRegistrations.push_back(std::string(module->name) + ":" + entries[i].symbol + "@" +
                                 std::to_string(entries[i].updateFrequency) + (start == 100 && end == 200 ? "" : "?"));
    return noErr;
}
OSStatus RecordEndOfDay(ModuleRec* module, TickerEntryRec* entries, short count, UInt32, UInt32)
{
    for (short i = 0; i < count; ++i)
        gRegistrations.push_back(std::string(module->name) + ":" + entries[i].symbol + " daily");
    return noErr;
}
// Window that RecordScan closes from inside the engine call; it has to be set before
// gCloseDuringScan is turned on.
RTLMainWindowInfoStruct* gScanInfo = nullptr;
bool gCloseDuringScan = false;
OSErr RecordScan(ModuleRec* module, float minPrice, char exchange)
{
    gRegistrations.push_back(std::string(module->name) + ":scan " + exchange + " " + scripttest::FormatNumber(minPrice));
    // The entry is logged before the window closes, so the interrupted scan still shows up in
    // gRegistrations.
    if (gCloseDuringScan)
        RTLWindowInfoClosed(gScanInfo);
    return noErr;
}

// Swaps the engine's entry points in gScriptModuleServices for the recorders, so creating modules
// leaves a readable trace instead of real subscriptions.
class ScriptModules : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scripttest::RegisterTestBuiltins();
        InitializeRealTimeLanguage();
    }
    void SetUp() override
    {
        // HOME must be set, because a std::string cannot be built from a null pointer. Wiping this
        // folder first keeps scripts of an earlier test or run from being picked up.
        std::string home = std::string(std::getenv("HOME")) + "/ScriptModules";
        std::filesystem::remove_all(home);
        setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
        gScriptModuleServices.registerMultipleTickers = RecordIntraday;
        gScriptModuleServices.registerMultipleEndOfDayTickers = RecordEndOfDay;
        gScriptModuleServices.trawlix = RecordScan;
        gRegistrations.clear();
        gCloseDuringScan = false;
    }
    // Assigning a whole new table also drops RecordScan and the progress hook, which writes
    // through a pointer to a vector local to one test.
    void TearDown() override { gScriptModuleServices = ScriptModuleServices{RegisterMultipleTickers, RegisterMultipleEndOfDayTickers}; }

    static std::string Folder(short selector)
    {
        char path[kAppFolderPathSize];
        EXPECT_EQ(GetSpecialAppFolderPath(path, 0, selector), noErr);
        return path;
    }
    static void Write(short selector, const std::string& name, const std::string& text)
    {
        // The name is appended directly, so the folder path must end in a separator. The temporary
        // stream closes at the end of the statement, which puts the text on disk before modules
        // are created. A failed open is silent and would show only as a missing module.
        std::ofstream(Folder(selector) + name) << text;
    }
    // Takes the head of the list each time, so it ends only because ReleaseRTLModule unlinks the
    // module it is given.
    static void ReleaseAll(RTLMainWindowInfoStruct* info)
    {
        while (info->modules)
            ReleaseRTLModule(info, info->modules);
    }
};

TEST_F(ScriptModules, CreationTable)
{
    struct File {
        short selector;
        const char* name;
        const char* text;
    };
    // Selectors 4 and 5 hold the active and inactive scripts of a rules window, 6 those of a scan
    // window. In the intervals case 1 and 19999 stay intraday, while 0, 20000 and "sixty" become
    // daily; the intraday entries come first although Z0 is declared first. When the second script
    // fails, the result is 1, the first module stays and the third script registers nothing.
    struct Case {
        const char* what;
        OSType window;
        std::vector<File> files;
        OSErr result;
        const char* registrations;
        int modules;
    } cases[] = {
        {"no active script", kRulesWindowType, {{5, "Idle", "register(\"AAPL\", \"60\");"}}, -1, "", 0},
        {"a symbol without its interval ends the walk", kRulesWindowType,
         {{4, "A", "register(\"AAPL\", \"60\", \"MSFT\");"}}, 0, "A:AAPL@60", 1},
        {"intervals", kRulesWindowType,
         {{4, "B", "register(\"Z0\", \"0\", \"Z2\", \"20000\", \"ZX\", \"sixty\", \"D1\", \"1\", \"E9\", \"19999\");"}},
         0, "B:D1@1|B:E9@19999|B:Z0 daily|B:Z2 daily|B:ZX daily", 1},
        {"first word, upper case, 11 characters; a path is never a symbol", kRulesWindowType,
         {{4, "C", "register(\"ibm corp\", \"60\", \"ABCDEFGHIJKLMNOP\", \"60\", \"../etc\", \"60\", \".X\", \"60\");"}},
         0, "C:IBM@60|C:ABCDEFGHIJK@60", 1},
        {"exchange words", kTrawlixWindowType,
         {{6, "S", "declare(\"nasdaq\"); declare(\"NASDAQ100\"); declare(\"nyse x\"); declare(\"AMEX\");"}}, -1,
         "S:scan Q 5|S:scan N 5|S:scan 1 5", 1},
        {"the second of three fails to compile", kRulesWindowType,
         {{4, "1first", "register(\"AA\", \"60\");"},
          {4, "2second", "x = ;"},
          {4, "3third", "register(\"CC\", \"60\");"}},
         1, "1first:AA@60", 1},
        {"inactive scripts are skipped, their numbers used up", kRulesWindowType,
         {{5, "Z", "register(\"ZZ\", \"60\");"}, {4, "Y", "register(\"YY\", \"60\");"}}, 0, "Y:YY@60", 1},
    };
    for (const Case& c : cases) {
        // The cases share one data folder, so a script left by the previous case would be loaded
        // again here.
        for (short s : {4, 5, 6, 7})
            std::filesystem::remove_all(Folder(s));
        for (const File& f : c.files)
            Write(f.selector, f.name, f.text);
        gRegistrations.clear();
        RTLMainWindowInfoStruct info{};
        info.windowType = c.window;
        info.startSecs = 100;
        info.endSecs = 200;
        info.minPrice = 5;
        EXPECT_EQ(CreateRTLModules(&info), c.result) << c.what;
        std::string got;
        for (const std::string& r : gRegistrations)
            got += (got.empty() ? "" : "|") + r;
        EXPECT_EQ(got, c.registrations) << c.what;
        int count = 0;
        for (RTLModuleStruct* m = info.modules; m; m = m->next) {
            ++count;
            EXPECT_EQ(m->module->confidence, 0.5f);
            EXPECT_EQ(m->module->cash, 25000.0f);
            EXPECT_EQ(m->module->generation, 1);
            EXPECT_NE(m->module->positions, nullptr);
            EXPECT_STREQ(m->module->name, m->name);
            EXPECT_EQ(m->module->moduleType, c.window == kTrawlixWindowType ? OSType(kTrawlixModuleType) : 0u);
        }
        EXPECT_EQ(count, c.modules) << c.what;
        // The prefix test picks out the last case: Y gets number 1 although Z was written first.
        if (c.modules == 1 && std::string(c.what).rfind("inactive", 0) == 0) {
            EXPECT_EQ(info.modules->scriptNumber, 1);  // the active folder comes first
        }
        ReleaseAll(&info);
        RTLWindowInfoClosed(&info);
    }
}

// The hook closes the window during A's first scan. A's second declare and the whole of B must
// then have no effect, which leaves a single entry; its price is 0 because minPrice was never set.
TEST_F(ScriptModules, AWindowClosedDuringAScanEndsTheRun)
{
    Write(6, "A", "declare(\"NASDAQ\"); declare(\"NYSE\");");
    Write(6, "B", "declare(\"AMEX\");");
    RTLMainWindowInfoStruct info{};
    info.windowType = kTrawlixWindowType;
    gScanInfo = &info;
    gCloseDuringScan = true;
    EXPECT_EQ(CreateRTLModules(&info), -1);
    ASSERT_EQ(gRegistrations.size(), 1u);
    EXPECT_EQ(gRegistrations[0], "A:scan Q 0");
    ReleaseAll(&info);
}

TEST_F(ScriptModules, EventsRunTheProgramUntilTheModuleIsReleased)
{
    Write(4, "Counter", "register(\"AAPL\", \"60\"); if (1 < 0) n = 0; n = n + 1; Keep(GetSymbol(), n, GetQuoteData('AAPL', 'PRICE'));");
    RTLMainWindowInfoStruct info{};
    info.windowType = kRulesWindowType;
    info.startSecs = 1000;
    info.endSecs = 1400;
    std::vector<SInt32> progress;
    static std::vector<SInt32>* sProgress;
    // A lambda without captures cannot name the local vector, but it can reach it through this
    // static pointer.
    sProgress = &progress;
    gScriptModuleServices.setRunProgress = [](SInt32 p) { sProgress->push_back(p); };
    gRulesWindowInfo = &info;
    ResetRunProgressForTesting();
    ASSERT_EQ(CreateRTLModules(&info), 0);
    ASSERT_NE(info.modules, nullptr);
    ModuleRec* module = info.modules->module;
    // Copied now because the module must not be read once the terminate event has released it.
    const OSType id = module->pluginID;

    scripttest::gKept.clear();
    GenericTickRec tick{};
    std::strcpy(tick.symbol, "AAPL");
    for (UInt32 t : {1100u, 1100u, 1200u, 5000u}) {
        tick.time = t;
        SendPluginSpecificEvent(module, id, kQuoteEventKind, &tick);
    }
    // The program ran four times; the bars of a subscription the engine
    // never made read 0.
    EXPECT_EQ(scripttest::gKept.size(), 12u);
    // Each run keeps three values, so index 10 is n in the fourth run (3 * 3 + 1). The value 4
    // shows that n counts from the first event and carries nothing over from creation.
    EXPECT_EQ(scripttest::gKept[10], "4");
    // The span is 1000 to 1400: 1100 gives 100 / 400 = 25, 1200 gives 50, and 5000 is capped at
    // 100. The second tick at 1100 reports nothing, as the percentage has not changed.
    EXPECT_EQ(progress, (std::vector<SInt32>{25, 50, 100}));

    FullTickRec full{};
    std::strcpy(full.symbol, "MSFT");
    SendPluginSpecificEvent(module, id, kFullQuoteEventKind, &full);
    EXPECT_EQ(scripttest::gKept.size(), 15u);
    // The script registered only AAPL, yet a full quote for MSFT runs it too, and GetSymbol
    // returns the symbol of the event.
    EXPECT_EQ(scripttest::gKept[12], "MSFT");

    // 'Term' releases it; nothing reaches it afterwards.
    SendPluginSpecificEvent(module, id, kTerminateEventKind, nullptr);
    EXPECT_EQ(info.modules, nullptr);
    scripttest::gKept.clear();
    SendPluginSpecificEvent(nullptr, id, kQuoteEventKind, &tick);
    SendPluginSpecificEvent(nullptr, kPlugInEventClass, kEnableModulesEventKind, nullptr);
    EXPECT_TRUE(scripttest::gKept.empty());
    // info is local to this test, so the global must not keep pointing at it.
    gRulesWindowInfo = nullptr;
    RTLWindowInfoClosed(&info);
}

TEST_F(ScriptModules, ProgressSyntaxCheckAndConfidence)
{
    // An end that is not after the start gives -1, and times outside the span are held to 0 or
    // 100. The rows near 0xFFFFFFFF catch 32-bit wrap-around, both in scaling the elapsed time by
    // 100 and in subtracting a start later than the time.
    struct {
        UInt32 time, start, end;
        SInt32 percent;
    } cases[] = {
        {150, 100, 200, 50}, {125, 100, 200, 25}, {300, 100, 200, 100}, {50, 100, 200, 0},
        {100, 100, 100, -1}, {100, 200, 100, -1}, {0xFFFFFFFF, 0, 0xFFFFFFFE, 100}, {0, 0xFFFFFF00, 0xFFFFFFFF, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(RunProgressPercent(c.time, c.start, c.end), c.percent) << c.time << " " << c.start << " " << c.end;

    char message[1024];
    long offset = -1;
    EXPECT_EQ(CheckRealTimeLanguageSyntax("x = 1;", message, &offset), 0);
    EXPECT_STREQ(message, "No Errors Found!");
    EXPECT_EQ(CheckRealTimeLanguageSyntax("x = ;", message, &offset), 1);
    EXPECT_STRNE(message, "No Errors Found!");
    EXPECT_GT(offset, 0);

    RTLMainWindowInfoStruct info{};
    SetConfidence(1, 0.75f);  // no rules window: nothing
    gRulesWindowInfo = &info;
    info.window = reinterpret_cast<toolbox::WindowRef>(&info);  // any non-null window
    // Script numbers count from 1, so number 2 lands in confidence[1]. Numbers 0 and 65 are out of
    // range, and slot 0 must still be zero afterwards.
    SetConfidence(2, 0.75f);
    SetConfidence(0, 0.9f);
    SetConfidence(65, 0.9f);
    EXPECT_EQ(info.confidence[1], 0.75f);
    EXPECT_EQ(info.confidence[0], 0.0f);
    gRulesWindowInfo = nullptr;
}

} // namespace
