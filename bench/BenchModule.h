// A module that takes every 'Quot' bar and counts it, with the tick logs in
// a temporary folder for as long as it lives: the far end of the engine's
// hot paths in the benchmarks.
#pragma once

#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "engine/TickRecords.h"
#include "toolbox/Events.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

class BenchModule {
public:
    BenchModule()
    {
        std::random_device random;
        fFolder = (std::filesystem::temp_directory_path() / ("vantrel-bench-" + std::to_string(random()))).string();
        std::filesystem::create_directories(fFolder);
        SetEngineFolderPathOverride(kTickLogFolderID, fFolder);
        module = CreateUinqueModule(kChartModuleType);
        toolbox::InstallEventHandler(
            toolbox::GetApplicationEventTarget(),
            [this](toolbox::EventHandlerCallRef, toolbox::Event& event) -> OSStatus {
                GenericTickRec tick;
                event.GetParameter(toolbox::kEventParamDirectObject, kTickParamType, &tick, sizeof tick);
                benchmark::DoNotOptimize(tick.price);
                ++events;
                return noErr;
            },
            {{module->pluginID, kQuoteEventKind}}, &fHandler);
    }
    ~BenchModule()
    {
        toolbox::RemoveEventHandler(fHandler);
        ReleaseModule(module);
        SetEngineFolderPathOverride(kTickLogFolderID, "");
        std::error_code ec;
        std::filesystem::remove_all(fFolder, ec);
    }
    BenchModule(const BenchModule&) = delete;
    BenchModule& operator=(const BenchModule&) = delete;

    ModuleRec* module = nullptr;
    size_t events = 0;

private:
    std::string fFolder;
    toolbox::EventHandlerRef fHandler = nullptr;
};
