// The finance-radio plug-in on a recording media backend: everything but
// the sound.
#include "tests/plugins/PluginTestSupport.h"

#include "engine/PluginHost.h"
#include "toolbox/Controls.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Media.h"
#include "toolbox/Menus.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

using namespace toolbox;
using namespace plugintest;

namespace {

// Runs the radio plug-in against a backend that writes down what it is asked to do, such as "open"
// or "play" with the address, so the tests can compare the exact order of calls. SetUp just
// installs the bundle; a test calls Start itself, which leaves it time to change the installed
// interface file first. Start then finds the plug-in's window and its station pop-up, which the
// other helpers use.
class WavecrestRadio : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        EngineTest::SetUp();
        if (!HasMenuBar()) {
            ASSERT_EQ(SetMenuBarFromNib("Larkspire", "MenuBar"), noErr);
        }
        UseRecordingMediaBackend(&calls);
        SetBeepHook([this] { ++beeps; });
        folder = FreshFolder("Plugins");
        InstallBundle(Built("WavecrestRadio"), folder);
    }
    void TearDown() override
    {
        // window is still null if Start was not reached. Closing stops a stream that is still
        // playing, so it comes before the recording backend is taken away.
        if (IsValidWindowRef(window) && IsWindowVisible(window))
            SendWindowCloseRequest(window);
        // The backend writes into calls, which ends with the fixture.
        UseRecordingMediaBackend(nullptr);
        SetBeepHook({});
        EngineTest::TearDown();
    }
    void Start()
    {
        const std::vector<WindowRef> before = WindowsInOrder();
        MenuRef menu = nullptr;
        ASSERT_EQ(GetIndMenuItemWithCommandID('Plug', &menu, nullptr), noErr);
        ASSERT_EQ(LoadPluginsFromFolder(folder, menu), 1);
        ASSERT_EQ(CountModulesOfType(kPlugInModuleType), 1);
        // The plug-in's window is the one that was not there before loading; windows of other
        // tests may still be in the list.
        for (WindowRef w : WindowsInOrder())
            if (std::find(before.begin(), before.end(), w) == before.end())
                window = w;
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(GetControlByID(window, {'PopM', 0}, &popup), noErr);
    }
    // The stations are properties of the pop-up, tagged with four digits: item 1 adds 1 to '0000'
    // and gives '0001', stored as Strm0001 in the interface file. This works for items 1 to 9, as
    // the sum doesn't carry to the next digit.
    std::string Station(int item) const
    {
        std::string url;
        GetControlProperty(popup, 'Strm', FourCC('0000') + FourCC(item), &url);
        return url;
    }
    static OSStatus Command(EventTarget* target, FourCC command)
    {
        Event e = MakeCommandEvent(command);
        return SendEventToEventTarget(e, target);
    }

    std::vector<std::string> calls;
    std::string folder;
    WindowRef window = nullptr;
    ControlRef popup = nullptr;
    int beeps = 0;
};

TEST_F(WavecrestRadio, TheMenuItemPlaysTheChosenStationAndAgainStopsAndHides)
{
    Start();
    EXPECT_FALSE(IsWindowVisible(window));
    // The expected addresses are read from the pop-up itself, so the test holds whichever stations
    // the bundle lists.
    const std::string first = Station(1), second = Station(2);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    EXPECT_EQ(Command(GetApplicationEventTarget(), 'Wvcr'), noErr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetMenuCommandMark('Wvcr'), kCheckMark);
    EXPECT_EQ(calls, (std::vector<std::string>{"open " + first, "play " + first}));
    EXPECT_EQ(LiveMediaPlayerCount(), 1);
    EXPECT_EQ(beeps, 1);

    // Another station: the first stream stops before the next one starts.
    SetControlValue(popup, 2);
    calls.clear();
    EXPECT_EQ(Command(GetWindowEventTarget(window), 'Rdio'), noErr);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop " + first, "close " + first, "open " + second,
                                               "play " + second}));
    // Still one player: the first was closed, not left beside the second.
    EXPECT_EQ(LiveMediaPlayerCount(), 1);

    calls.clear();
    Command(GetApplicationEventTarget(), 'Wvcr');
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(IsValidWindowRef(window));  // kept for the next time
    EXPECT_EQ(GetMenuCommandMark('Wvcr'), kNoMark);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop " + second, "close " + second}));
    EXPECT_EQ(LiveMediaPlayerCount(), 0);

    // Opening again restarts the station chosen in the pop-up.
    calls.clear();
    Command(GetApplicationEventTarget(), 'Wvcr');
    // The pop-up still stands at item 2, so the second station starts and not the first.
    EXPECT_EQ(calls, (std::vector<std::string>{"open " + second, "play " + second}));
}

TEST_F(WavecrestRadio, TheCloseBoxStopsTheStreamAndHidesTheWindow)
{
    Start();
    Command(GetApplicationEventTarget(), 'Wvcr');
    ASSERT_EQ(LiveMediaPlayerCount(), 1);
    calls.clear();
    SendWindowCloseRequest(window);
    // The close box hides the window but must not destroy it, since the menu command shows the
    // same window again.
    EXPECT_TRUE(IsValidWindowRef(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetMenuCommandMark('Wvcr'), kNoMark);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop " + Station(1), "close " + Station(1)}));
    EXPECT_EQ(LiveMediaPlayerCount(), 0);
}

TEST_F(WavecrestRadio, OnlyWebStationsPlayAnythingElseBeepsWithoutAPlayer)
{
    // The stations of this copy: a local file and a missing address.
    const std::string ui = folder + "/WavecrestRadio.bundle/interface/WavecrestRadio/MainWindow.ui";
    // The edit is made in the installed copy, and before Start, because the interface is read when
    // the plug-in loads.
    std::string text = enginetest::ReadFile(ui);
    // Finds the property's opening tags and swaps what stands between them and the next closing
    // tag, leaving the rest of the file as it was.
    const auto replace = [&](const std::string& property, const std::string& value) {
        const std::string open = "<property name=\"" + property + "\" stdset=\"0\"><string>";
        const size_t at = text.find(open);
        ASSERT_NE(at, std::string::npos);
        const size_t end = text.find("</string>", at);
        text.replace(at + open.size(), end - at - open.size(), value);
    };
    replace("Strm0001", "file:///etc/passwd");
    replace("Strm0002", "");
    enginetest::WriteFile(ui, text);
    Start();

    // Showing the window succeeds although its station can't play; the refusal appears as a beep
    // and a status text.
    EXPECT_EQ(Command(GetApplicationEventTarget(), 'Wvcr'), noErr);
    EXPECT_EQ(LiveMediaPlayerCount(), 0);
    // An empty list means that the address was refused before the backend was asked to open
    // anything.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(beeps, 1);
    ControlRef status = nullptr;
    ASSERT_EQ(GetControlByID(window, {'STxt', 0}, &status), noErr);
    EXPECT_NE(GetControlText(status), "");

    SetControlValue(popup, 2);
    // Choosing a station directly does report the failure, unlike the menu command above.
    EXPECT_NE(Command(GetWindowEventTarget(window), 'Rdio'), noErr);
    EXPECT_EQ(LiveMediaPlayerCount(), 0);
    EXPECT_EQ(beeps, 2);
}

}  // namespace
