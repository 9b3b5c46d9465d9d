// What the fuzz targets share: the input as a C string, a private HOME and
// data folders (so that no run reads or writes the user's files), the
// application object for the readers that need one, and a scratch file.
// Included by the one source file of each fuzz program.
#pragma once

#include "toolbox/Application.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// fontconfig keeps a process-wide cache that it never frees; under
// LeakSanitizer that is not ours to report.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace fuzzsupport {

// The bytes up to the first NUL, as the readers get a page.
inline std::string Text(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size).c_str();
}

inline std::string Bytes(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A fresh HOME and XDG folders under /tmp, once a process; the path. It
// is removed at exit (the path is kept apart from the string, which static
// destruction may take first).
inline const std::string& Home()
{
    static char removeAtExit[64];
    static const std::string home = [] {
        char pattern[] = "/tmp/vantrel-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        const std::string root = made;
        std::snprintf(removeAtExit, sizeof removeAtExit, "%s", made);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/.cache").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_NO_GLIB", "1", 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removeAtExit, ec);
        });
        return root;
    }();
    return home;
}

// The application object, made once (headless).
inline void Application()
{
    Home();
    if (!toolbox::ApplicationExists())
        toolbox::InitApplication();
}

// Writes the bytes to a file under the private HOME; its path.
inline std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = Home() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

}  // namespace fuzzsupport
