// Helpers of the engine suites: a recorder of one module's events, a clean
// engine between tests, a fresh logs folder per test, ticks and fixture
// pages.
#pragma once

#include "engine/EngineServices.h"
#include "engine/Modules.h"
#include "engine/QuoteRequest.h"
#include "engine/TickIntake.h"
#include "engine/TickLog.h"
#include "engine/TickLogFiles.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace enginetest {

struct ReceivedEvent {
    OSType eventClass = 0;
    OSType kind = 0;
    bool hasParameter = false;
    FourCC parameterType = 0;
    size_t parameterSize = 0;
    GenericTickRec tick{};
    ExtendedTickRec extended{};
};

// Records the module events of one module's class, as a module's handler
// on the application target would receive them.
class ModuleRecorder {
public:
    explicit ModuleRecorder(ModuleRec* module) : fClass(module->pluginID)
    {
        std::vector<toolbox::EventTypeSpec> kinds;
        for (OSType kind : {kQuoteEventKind, kEndOfDayQuoteEventKind, kExtendedQuoteEventKind, kTerminateEventKind,
                            kFullQuoteEventKind, kTradeEventKind, kOptionQuoteEventKind})
            kinds.push_back({fClass, kind});
        toolbox::InstallEventHandler(
            toolbox::GetApplicationEventTarget(),
            [this](toolbox::EventHandlerCallRef, toolbox::Event& event) -> OSStatus {
                if (event.eventClass() != fClass)
                    return eventNotHandledErr;
                ReceivedEvent received;
                received.eventClass = event.eventClass();
                received.kind = event.kind();
                received.hasParameter = event.HasParameter(toolbox::kEventParamDirectObject);
                received.parameterSize = event.ParameterSize(toolbox::kEventParamDirectObject);
                for (FourCC type : {kTickParamType, kExtendedTickParamType, kOptionTickParamType,
                                    kFullTickParamType, kTradeParamType})
                    if (event.GetParameter(toolbox::kEventParamDirectObject, type, nullptr, 0) == noErr)
                        received.parameterType = type;
                if (received.parameterType == kTickParamType)
                    event.GetParameter(toolbox::kEventParamDirectObject, kTickParamType, &received.tick,
                                       sizeof received.tick);
                if (received.parameterType == kExtendedTickParamType)
                    event.GetParameter(toolbox::kEventParamDirectObject, kExtendedTickParamType, &received.extended,
                                       sizeof received.extended);
                events.push_back(received);
                if (onEvent)
                    onEvent(received);
                return noErr;
            },
            kinds, &fHandler);
    }
    ~ModuleRecorder() { toolbox::RemoveEventHandler(fHandler); }
    ModuleRecorder(const ModuleRecorder&) = delete;
    ModuleRecorder& operator=(const ModuleRecorder&) = delete;

    std::vector<ReceivedEvent> Kinds(OSType kind) const
    {
        std::vector<ReceivedEvent> out;
        for (const ReceivedEvent& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }

    std::vector<ReceivedEvent> events;
    std::function<void(const ReceivedEvent&)> onEvent;

private:
    OSType fClass;
    toolbox::EventHandlerRef fHandler = nullptr;
};

inline GenericTickRec MakeTick(const char* symbol, UInt32 time, float price, UInt32 volume = 1000)
{
    GenericTickRec tick{};
    std::memcpy(tick.symbol, symbol, strnlen(symbol, sizeof tick.symbol - 1));
    tick.time = time;
    tick.price = price;
    tick.volume = volume;
    return tick;
}

// A single-symbol request, as the download engine would leave it after a
// parse, for driving ProcessGenericTicker.
struct BatchRequest {
    explicit BatchRequest(std::vector<GenericTickRec> batch) : ticks(std::move(batch))
    {
        request.capacity = UInt32(ticks.size());
        request.tickCount = UInt32(ticks.size());
        request.ticks = ticks.data();
    }
    void Run() { ProcessGenericTicker(&request); }
    std::vector<GenericTickRec> ticks;
    QuoteRequestRec request{};
};

inline void Deliver(const GenericTickRec& tick)
{
    BatchRequest batch({tick});
    batch.Run();
}

// Releases every module, drops every registration left and clears the
// neighbours' entries and the counters.
inline void ResetEngine()
{
    while (g.moduleList)
        ReleaseModule(g.moduleList);
    while (g.tickerList) {
        TickerRec* ticker = g.tickerList->ticker;
        char symbol[kSymbolFieldSize];
        std::memcpy(symbol, ticker->symbol, sizeof symbol);
        UnRegisterTicker(symbol, nullptr);
        if (g.tickerList && g.tickerList->ticker == ticker) {
            // Not a row's registration either: drop it by hand.
            ticker->registrationCount = 1;
            ticker->subscriptionCount = 0;
            UnRegisterTicker(symbol, nullptr);
        }
    }
    while (g.endOfDayTickerList) {
        TickerRec* ticker = g.endOfDayTickerList->ticker;
        RemoveTickerFromTickerList(&g.endOfDayTickerList, ticker);
        ReleaseTickLog(ticker->log);
        std::free(ticker);
    }
    gEngineServices = EngineServices{};
    g.ticksProcessed = 0;
    g.ticksReceived = 0;
    g.ticksAdded = 0;
}

// A logs folder of the test's own, so that no test sees another's logs.
inline std::string FreshLogFolder()
{
    SetEngineFolderPathOverride(kTickLogFolderID, "");
    std::string root;
    EXPECT_EQ(GetEngineFolderPath(kTickLogFolderID, &root), noErr);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = root + (info ? std::string(info->test_suite_name()) + "." + info->name() : "tests");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    SetEngineFolderPathOverride(kTickLogFolderID, folder);
    return folder + "/";
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture page tests/fixtures/pages/<name>.
inline std::string Page(const char* name)
{
    return ReadFile(testsupport::FixturePath(std::string("pages/") + name));
}

// The text with its first `from` replaced by `to`; a `from` the text does
// not hold fails the test.
inline std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline size_t CountLines(const std::string& text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// A test fixture that starts every test from a clean engine and its own
// logs folder.
class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetEngine();
        logs = FreshLogFolder();
        g.now = kMonday10am;
    }
    void TearDown() override { ResetEngine(); }

    // Monday 2 January 2006, 10:00:00 New York time, seconds since 1904.
    static constexpr UInt32 kMonday10am = 3219040800u;
    std::string logs;
};

}  // namespace enginetest
