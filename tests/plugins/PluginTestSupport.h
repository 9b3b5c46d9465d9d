// Helpers of the plug-in suites: a "Plugins" folder of the test's own made
// of copies of the built bundles, and the lines a test plug-in wrote.
#pragma once

#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace plugintest {

namespace fs = std::filesystem;

// A fresh folder for the running test, under the test HOME.
inline std::string FreshFolder(const std::string& name)
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder = fs::path(std::getenv("HOME")) / "plugin-tests" /
                            (std::string(info->test_suite_name()) + "." + info->name()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// Copies a built bundle into folder, under another name when given.
inline void InstallBundle(const std::string& from, const std::string& folder, const std::string& as = {})
{
    const fs::path source(from);
    const fs::path target = fs::path(folder) / (as.empty() ? source.filename().string() : as + ".bundle");
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

inline std::string Fixture(const std::string& name)
{
    return std::string(VANTREL_TEST_PLUGIN_FIXTURES) + "/" + name + ".bundle";
}

inline std::string Built(const std::string& name)
{
    return std::string(VANTREL_BUILT_PLUGINS) + "/" + name + ".bundle";
}

inline std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string text = enginetest::ReadFile(path), line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

inline int CountModulesOfType(OSType type)
{
    int n = 0;
    for (ModuleRec* m = g.moduleList; m; m = m->next)
        n += m->moduleType == type;
    return n;
}

inline ModuleRec* FirstModuleOfType(OSType type)
{
    for (ModuleRec* m = g.moduleList; m; m = m->next)
        if (m->moduleType == type)
            return m;
    return nullptr;
}

}  // namespace plugintest
