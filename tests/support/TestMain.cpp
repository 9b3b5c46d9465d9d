// The main of every test suite: points HOME and the XDG folders at a fresh
// temporary folder, so that no suite reads or writes the user's own files,
// and runs the suite headless.
#include "toolbox/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// fontconfig keeps a process-wide cache that it never frees; under
// LeakSanitizer that is not ours to report.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

int main(int argc, char** argv)
{
    char home[] = "/tmp/vantrel-test-XXXXXX";
    if (!mkdtemp(home)) {
        perror("mkdtemp");
        return 2;
    }
    const std::string root = home;
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/.cache").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_NO_GLIB", "1", 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    toolbox::ShutdownApplication();
    if (!std::getenv("VANTREL_KEEP_TEST_HOME")) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return result;
}
