// A first start of the real executable in an empty temporary HOME,
// headless: the welcome step fills the data folders, then the quote, tip
// and announcement files are fetched from the fixture server, in that
// order, and the starter plug-ins are in place for the plug-in host.
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Preferences.h"
#include "toolbox/PropertyList.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace toolbox;

// Runs the built executable as a child process against a web server owned by the test, and judges
// it by the order of its requests, the files it leaves behind and its exit status. The server's
// handlers do the recording: each request adds its name to a shared list, and the first one also
// looks at the data folder. The preferences naming the three addresses have to be on disk before
// the child starts.
TEST(FirstRun, FillsTheDataFoldersThenShowsTheInformationWindowsInOrder)
{
    testsupport::EnsureApplication();
    char home[] = "/tmp/vantrel-first-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const std::string root = home;
    const fs::path data = fs::path(root) / ".local/share/Vantrel X Data";

    testsupport::FixtureHttpServer server;
    std::vector<std::string> order;
    bool filledFirst = false;
    // The handler runs long after this call has returned, so it keeps its own copies of name and
    // body, while order and filledFirst are shared with the test by reference.
    const auto serve = [&](const std::string& name, std::string body) {
        return [&, name, body](const testsupport::FixtureRequest&) {
            // An empty order marks the first request. Looking at the folder after the run could
            // not tell whether the files came before or after that fetch.
            if (order.empty())
                filledFirst = fs::exists(data / "Alert AppleScripts" / "Template") &&
                              fs::exists(data / "Vantrel X Logs" / "QQQ.log") &&
                              fs::exists(data / "Plugins" / "Pricelet.bundle");
            order.push_back(name);
            return testsupport::FixtureResponse::Text(body);
        };
    };
    server.on("/quote", serve("quote", "1\rBuy low\rSomeone\r"));
    server.on("/tip", serve("tip", "1\nTip\nText\nMore\nLink\nhttp://127.0.0.1/x\nGlnc\n7\n8\n"));
    server.on("/news", serve("news", "9 FFFF\rNews\rBody\rhttp://127.0.0.1/n\rhttp://127.0.0.1/d\r-\r"));

    fs::create_directories(root + "/.config/Vantrel");
    PlistValue::Dictionary settings;
    settings["QuoteOfTheDayURL"] = PlistValue(server.url("/quote"));
    settings["TipOfTheDayURL"] = PlistValue(server.url("/tip"));
    settings["AnnouncementsURL"] = PlistValue(server.url("/news"));
    ASSERT_EQ(WritePropertyListFile(root + "/.config/Vantrel/" + AppPreferencesFileName(), PlistValue(settings)),
              noErr);
    // HOME and both XDG folders lie under root, so the child reads the preferences written above
    // and fills the folder that data names.
    auto child = testsupport::StartProcess(VANTREL_EXECUTABLE, {},
                                           {"HOME=" + root, "XDG_CONFIG_HOME=" + root + "/.config",
                                            "XDG_DATA_HOME=" + root + "/.local/share", "QT_QPA_PLATFORM=offscreen",
                                            "VANTREL_QUOTE_HOST=127.0.0.1:9"});
    ASSERT_GT(child.pid, 0);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return order.size() >= 3; }, 30000));
    // A name is recorded before its reply is returned, so three names do not yet mean three stored
    // files. The extra half second gives the last reply time to land, and a stray fourth request
    // would break the exact comparison below.
    testsupport::PumpFor(500);
    ASSERT_TRUE(testsupport::SignalProcess(child, SIGTERM));
    EXPECT_EQ(testsupport::WaitForProcess(child, 20000), 0);

    EXPECT_TRUE(filledFirst) << "the starter files were in place before the first window's file was fetched";
    EXPECT_EQ(order, (std::vector<std::string>{"quote", "tip", "news"}));
    const fs::path appData = data / "Application Data";
    EXPECT_TRUE(fs::exists(appData / "QuoteOfTheDay"));
    EXPECT_TRUE(fs::exists(appData / "TipOfTheDay"));
    EXPECT_TRUE(fs::exists(appData / "Announcements"));
    for (const char* bundle : {"Pricelet.bundle", "WavecrestRadio.bundle"})
        EXPECT_TRUE(fs::exists(data / "Plugins" / bundle)) << bundle;
    EXPECT_TRUE(fs::exists(data / "Vtl Scripts (active)"));
    std::error_code ec;
    fs::remove_all(root, ec);
}
