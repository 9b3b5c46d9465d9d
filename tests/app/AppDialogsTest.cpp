// The about box, the stop alert and the preferences dialog, driven through
// the modal-window hook: what each shows, what OK stores and what Cancel
// leaves alone, the slider's label during a drag, and the closing fade.
#include "app/AppDialogs.h"
#include "app/InfoWindows.h"
#include "app/Application.h"
#include "app/DocumentOpening.h"

#include "engine/QuoteRequest.h"
#include "engine/TickRecords.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/PrefsFile.h"
#include "foundation/PrefsRecord.h"
#include "foundation/StopAlert.h"
#include "foundation/URLControl.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Preferences.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// Tests the dialogs without a user: a hook receives the modal window, reads or sets its controls,
// then closes it by a command or a close request. SetUp writes known values into the shared record
// g.prefs before each test, and the expected control values follow from them. RunModal puts the
// hook in, calls the dialog's opener and returns the window's name, so what a dialog stored is
// checked after it returns. The Cancel test compares the preferences file as raw bytes, read whole
// by the helper here, while the OK test loads it back into a blank record.
std::string PrefsFileBytes()
{
    std::ifstream in(UserPreferencesFolder(false) + "/Vantrel X Prefs", std::ios::binary);
    std::stringstream s;
    // A file that cannot be opened inserts nothing, so the result is an empty string. The Cancel
    // test rules that out with an ASSERT, or two missing files would compare as equal.
    s << in.rdbuf();
    return s.str();
}

class AppDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        // The dialogs read their starting values from this shared record. Other fields of g.prefs
        // keep what an earlier test left in them.
        g.mainNib = "Larkspire";
        g.prefs.showQuoteOfTheDay = 1;
        g.prefs.syncHistoricalIntraday = 0;
        g.prefs.showStatusWindow = 1;
        g.prefs.showTipOfTheDay = 0;
        g.prefs.refreshSeconds = 25;
        g.prefs.priceDecimals = 3;
    }
    void TearDown() override
    {
        SetModalWindowHook({});
        // The list head may still point into the nodes vector of the OK test, which is gone once
        // the test body ends. Null keeps later code from walking it.
        g.tickerList = nullptr;
    }
    // Runs `open`, letting `drive` act on the modal window it shows.
    std::string RunModal(void (*open)(), const std::function<void(WindowRef)>& drive)
    {
        std::string shown;
        // The lambda holds references to this call's locals, so the hook has to be taken out again
        // before RunModal returns.
        SetModalWindowHook([&](WindowRef w) {
            // The name is read before drive runs, since drive may close and dispose of the window.
            shown = GetWindowName(w);
            drive(w);
        });
        open();
        SetModalWindowHook({});
        return shown;
    }
};

}  // namespace

TEST_F(AppDialogs, AboutBoxShowsTheVersionAndTheSiteSettingAndClosesByItsButton)
{
    char text[32];
    FormatVersionNumber(0x01008000, text, sizeof text);
    EXPECT_STREQ(text, "1.0.0");
    // The top byte gives the first number in decimal digits and the next two hex digits give the
    // others: 0x12, 3 and 4 make 12.3.4. The low half, 0x8000, leaves no trace in the text.
    FormatVersionNumber(0x12348000, text, sizeof text);
    EXPECT_STREQ(text, "12.3.4");

    SetAppValue(kWebSiteURLKey, PlistValue("http://127.0.0.1/site"));
    std::string version, link;
    bool stillOpen = false;
    // A weak reference lets the last check see that the window is gone without a plain pointer to
    // it being used after disposal.
    WeakWindowRef about;
    const std::string shown = RunModal(DisplayAboutBox, [&](WindowRef w) {
        about = WeakWindowRef(w);
        version = GetControlCFString(w, 'STxt', 1);
        ControlRef placeholder = nullptr;
        GetControlBySigAndID(w, 'UPan', 0, &placeholder);
        // The URL is held as a Pascal string: url[0] is its length, here 21, and the characters
        // start at url + 1. Without a record link stays empty and the comparison below fails.
        if (URLControlRec* rec = GetURLControlRec(placeholder))
            link.assign(reinterpret_cast<const char*>(rec->url + 1), rec->url[0]);
        SendCommandProcessEventToTarget(GetWindowEventTarget(w), 'clos');
        stillOpen = IsValidWindowRef(w);
    });
    // The site setting is shared by the whole process, so it is removed before later tests can
    // read it.
    SetAppValue(kWebSiteURLKey, std::nullopt);
    EXPECT_EQ(shown, "AboutBox");
    EXPECT_EQ(version, "1.0.0");
    EXPECT_EQ(link, "http://127.0.0.1/site") << "a hyperlink label to the site setting";
    EXPECT_FALSE(stillOpen) << "'clos' closed and disposed of the window";
    EXPECT_FALSE(about);
}

TEST_F(AppDialogs, ClosingFadesOutInFiveSteps)
{
    WindowRef window = nullptr;
    ASSERT_EQ(CreateWindowFromNib("Larkspire", "StopAlert", &window), noErr);
    ShowWindow(window);
    // Installed first, so it runs after the shared handler: the window stays.
    float finalAlpha = 1.0f;
    // Answering noErr ends the handling of the close event here, which leaves the window alive for
    // the last alpha reading and for DisposeWindow below.
    InstallEventHandler(
        GetWindowEventTarget(window),
        [&](EventHandlerCallRef, Event&) {
            finalAlpha = GetWindowAlpha(window);
            return OSStatus(noErr);
        },
        {{kEventClassWindow, kEventWindowClose}});
    InstallEventHandler(GetWindowEventTarget(window), StandardRunAppModalLoopForWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose}}, window);
    std::vector<float> seen;
    EventLoopTimerRef sampler = nullptr;
    InstallEventLoopTimer(0.0, 0.001, [&](EventLoopTimerRef) {
        const float a = GetWindowAlpha(window);
        // Only changes are recorded. The timer fires far more often than the alpha moves, so
        // without this test one step would fill many entries.
        if (seen.empty() || std::fabs(seen.back() - a) > 0.001f)
            seen.push_back(a);
    }, &sampler);
    SendWindowCloseRequest(window);
    RemoveEventLoopTimer(sampler);
    EXPECT_NEAR(finalAlpha, 0.15f, 0.001f);
    // Each step is held for a tick, so the sampler sees every one.
    ASSERT_GE(seen.size(), 5u);
    // Each step takes 0.17 off the alpha: 1 - 0.17 = 0.83, and after five steps 1 - 0.85 = 0.15.
    const float steps[] = {0.83f, 0.66f, 0.49f, 0.32f, 0.15f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(seen[seen.size() - 5 + i], steps[i], 0.001f) << i;
    DisposeWindow(window);
}

TEST_F(AppDialogs, StopAlertShowsItsMessage)
{
    std::string message;
    // The hook is set directly because RunModal takes an opener without arguments, and the alert
    // needs its message.
    SetModalWindowHook([&](WindowRef w) {
        message = GetControlCFString(w, 'STxt', 0);
        SendWindowCloseRequest(w);
    });
    DisplayStopAlert("The symbol \"XYZ\" is unknown.");
    EXPECT_EQ(message, "The symbol \"XYZ\" is unknown.");
    // A null message shows an empty text. The earlier message is still in the variable, so the
    // empty result also proves that the hook ran a second time.
    DisplayStopAlert(nullptr);
    EXPECT_EQ(message, "");
}

TEST_F(AppDialogs, PreferencesShowTheRecordAndTheLabelFollowsADraggedThumb)
{
    std::vector<long> values;
    std::string label, during;
    RunModal(DoPreferencesDialog, [&](WindowRef w) {
        for (int id = 0; id < 4; ++id)
            values.push_back(GetControlValueByID(w, 'Chek', id));
        values.push_back(GetControlValueByID(w, 'Slid', 0));
        values.push_back(GetControlValueByID(w, 'Rdio', 0));
        label = GetControlCFString(w, 'STxt', 0);
        ControlRef slider = nullptr;
        GetControlBySigAndID(w, 'Slid', 0, &slider);
        DragSliderThumb(slider, 90, false);
        during = GetControlCFString(w, 'STxt', 0);  // the button is still down
        DragSliderThumb(slider, 90, true);
        SendCommandProcessEventToTarget(GetWindowEventTarget(w), 'not!');
    });
    // The four check boxes show quote, intraday sync, status window and tip. Then come the slider
    // at 25 seconds and the radio group at 2, one below the three decimals in the record.
    EXPECT_EQ(values, (std::vector<long>{1, 0, 1, 0, 25, 2}));
    EXPECT_EQ(label, "25 secs");
    EXPECT_EQ(during, "90 secs");
}

// The quote and tip of the day come from settings empty by default: their
// boxes say that no source is set, and say nothing more once one is.
TEST_F(AppDialogs, TheQuoteAndTipBoxesSayWhenNoSourceIsSet)
{
    // Every call opens the dialog anew, so the texts reflect the settings at that moment.
    auto boxes = [this] {
        std::vector<std::string> texts;
        RunModal(DoPreferencesDialog, [&](WindowRef w) {
            texts = {GetControlCFString(w, 'Chek', 0), GetControlCFString(w, 'Chek', 3)};
            SendCommandProcessEventToTarget(GetWindowEventTarget(w), 'not!');
        });
        return texts;
    };
    SetAppValue(kQuoteOfTheDayURLKey, std::nullopt);
    SetAppValue(kTipOfTheDayURLKey, std::nullopt);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Show the quote of the day at start-up (no source is set: QuoteOfTheDayURL in the settings file)",
                           "Show the tip of the day at start-up (no source is set: TipOfTheDayURL in the settings file)"}));
    SetAppValue(kQuoteOfTheDayURLKey, PlistValue(std::string("http://127.0.0.1:9/quotes")));
    SetAppValue(kTipOfTheDayURLKey, PlistValue(std::string("http://127.0.0.1:9/tips")));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Show the quote of the day at start-up",
                                                 "Show the tip of the day at start-up"}));
    SetAppValue(kQuoteOfTheDayURLKey, std::nullopt);
    SetAppValue(kTipOfTheDayURLKey, std::nullopt);
}

TEST_F(AppDialogs, CancelLeavesTheRecordAndTheFileByteForByte)
{
    SavePrefs();
    const std::string fileBefore = PrefsFileBytes();
    ASSERT_FALSE(fileBefore.empty());
    PrefsRec before;
    // Copying raw bytes takes any padding along, which plain assignment need not do, so the memcmp
    // below compares like with like.
    std::memcpy(&before, &g.prefs, sizeof before);
    const std::string shown = RunModal(DoPreferencesDialog, [](WindowRef w) {
        // The new values differ from those of SetUp, so a store made despite Cancel would show.
        SetControlValueByID(w, 'Chek', 0, 0);
        SetControlValueByID(w, 'Slid', 0, 300);
        SetControlValueByID(w, 'Rdio', 0, 3);
        SendCommandProcessEventToTarget(GetWindowEventTarget(w), 'not!');
    });
    EXPECT_EQ(shown, "PreferencesWindow");
    EXPECT_EQ(std::memcmp(&before, &g.prefs, sizeof before), 0);
    EXPECT_EQ(PrefsFileBytes(), fileBefore);
}

TEST_F(AppDialogs, OkStoresEveryControlAndRetimesOnlyTheDefaultRequests)
{
    // Two tickers on the default interval (one shared batch request and
    // one single), one with a frequency of its own.
    auto batch = std::make_unique<QuoteRequestRec>();
    auto single = std::make_unique<QuoteRequestRec>();
    auto own = std::make_unique<QuoteRequestRec>();
    batch->updateFrequency = 25;
    single->updateFrequency = 25;
    own->updateFrequency = 5;
    std::vector<std::unique_ptr<TickerRec>> tickers;
    // The vector gets its full size at once, because the nodes point at each other and growing it
    // would move them.
    std::vector<TickerLLRec> nodes(4);
    QuoteRequestRec* requests[] = {batch.get(), batch.get(), single.get(), own.get()};
    for (size_t i = 0; i < nodes.size(); ++i) {
        tickers.push_back(std::make_unique<TickerRec>());
        tickers.back()->request = requests[i];
        nodes[i].ticker = tickers.back().get();
        nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    g.tickerList = &nodes[0];

    RunModal(DoPreferencesDialog, [](WindowRef w) {
        SetControlValueByID(w, 'Chek', 0, 0);
        SetControlValueByID(w, 'Chek', 1, 1);
        SetControlValueByID(w, 'Chek', 2, 0);
        SetControlValueByID(w, 'Chek', 3, 1);
        SetControlValueByID(w, 'Slid', 0, 60);
        SetControlValueByID(w, 'Rdio', 0, 3);
        SendCommandProcessEventToTarget(GetWindowEventTarget(w), 'ok  ');
    });
    EXPECT_EQ(g.prefs.showQuoteOfTheDay, 0);
    EXPECT_EQ(g.prefs.syncHistoricalIntraday, 1);
    EXPECT_EQ(g.prefs.showStatusWindow, 0u);
    EXPECT_EQ(g.prefs.showTipOfTheDay, 1);
    EXPECT_EQ(g.prefs.refreshSeconds, 60);
    EXPECT_EQ(g.prefs.priceDecimals, 4);
    // Two tickers lead to this request, yet it ends at 60 like the single one. The frequency of 5
    // differs from the old default of 25 and stays.
    EXPECT_EQ(batch->updateFrequency, 60);
    EXPECT_EQ(single->updateFrequency, 60);
    EXPECT_EQ(own->updateFrequency, 5);

    // What OK stored is in the file: a fresh read gives it back.
    const PrefsRec stored = g.prefs;
    // The record is blanked first, so the values checked below can come only from the file.
    g.prefs = PrefsRec{};
    short ref = OpenLarkspirePrefsFile();
    LoadAndUpgradePrefs(ref);
    ClosePrefsFile(&ref);
    EXPECT_EQ(g.prefs.refreshSeconds, stored.refreshSeconds);
    EXPECT_EQ(g.prefs.syncHistoricalIntraday, 1);
    EXPECT_EQ(g.prefs.priceDecimals, 4);
}

TEST_F(AppDialogs, TheCommandsComeAliveOnceInstalled)
{
    // The table of window services is global. The EXPECT checks do not leave the test on failure,
    // so the restoring line is reached either way.
    const AppWindowServices saved = gAppWindows;
    InstallAppDialogs();
    EXPECT_EQ(gAppWindows.displayAboutBox, &DisplayAboutBox);
    EXPECT_EQ(gAppWindows.doPreferencesDialog, &DoPreferencesDialog);
    gAppWindows = saved;
}
