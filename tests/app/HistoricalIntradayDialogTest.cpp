// The historical-intraday download dialog: the date reader, and the whole
// road from its menu item through the dialog to a fixture archive server.
#include "app/Application.h"
#include "app/HistoricalIntradayDialog.h"
#include "engine/DayArchives.h"
#include "foundation/ControlUtils.h"
#include "foundation/HTTPGetter.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FixtureArchives.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Menus.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

using namespace enginetest;
using testsupport::FixtureResponse;

namespace {

// Checks the reading of typed dates on its own, then works the dialog the way a user does, from
// the menu command to the log file on disk. The menu command comes back only after the dialog has
// closed, so a repeating timer set up beforehand fills the fields and presses the button.
// Downloads go to a server inside the test through an environment variable, and the clock is set
// by hand so that the dates offered are known.
TEST(ParseDate, MonthDayYear)
{
    DateTimeRec check{};
    check.year = 2002;
    check.month = 9;
    check.day = 1;
    const UInt32 september1 = DateToSeconds(&check);
    struct Case {
        const char* text;
        UInt32 expected;
    };
    const Case cases[] = {
        {"9/1/2002", september1},
        {"09/01/2002", september1},
        {"9/1", 0},          // no year: no second '/'
        {"9-1-2002", 0},
        {"", 0},
        {"13/1/2002", 0},    // month outside 1-12
        {"0/1/2002", 0},
        {"9/32/2002", 0},    // day outside 1-31
        {"9/0/2002", 0},
        {"9/1/02", 0},       // a two-digit year is before 1904
        {"9/1/1903", 0},
        {"1/1/2040", 0},     // past what 32-bit seconds since 1904 hold
    };
    // Each case starts from a zeroed record, so fields left by one text cannot help the next.
    for (const Case& c : cases) {
        DateTimeRec date{};
        EXPECT_EQ(ParseDate(&date, c.text), c.expected) << c.text;
    }
    // The weekday stays 0 although 31 December 2005 was a Saturday: only month, day and year are
    // taken from the text.
    DateTimeRec date{};
    ParseDate(&date, "12/31/2005");
    EXPECT_EQ(date.month, 12);
    EXPECT_EQ(date.day, 31);
    EXPECT_EQ(date.year, 2005);
    EXPECT_EQ(date.hour, 0);
    EXPECT_EQ(date.dayOfWeek, 0);
}

// Counted in seconds from 1 January 1904: 37257 days of 86400 seconds. The clock, the tick and the
// archive's name are all built from it.
constexpr UInt32 kDay = 3219004800u;  // Monday 2 January 2006, midnight

// The menu bar and command handler are set up once for the suite, while each test gets its own
// server, so request counts start from zero.
class DialogTest : public EngineTest {
protected:
    static void SetUpTestSuite()
    {
        testsupport::EnsureApplication();
        ASSERT_EQ(toolbox::SetMenuBarFromNib("Larkspire", "MenuBar"), noErr);
        toolbox::InstallEventHandler(toolbox::GetApplicationEventTarget(), AppEventEventHandlerProc,
                                     {{toolbox::kEventClassCommand, toolbox::kEventCommandProcess}}, nullptr,
                                     &sHandler);
    }
    static void TearDownTestSuite() { toolbox::RemoveEventHandler(sHandler); }
    void SetUp() override
    {
        EngineTest::SetUp();
        setenv("VANTREL_QUOTE_HOST", server.url("").c_str(), 1);
        SetSimpleDownloadTimeScale(0.05);
        // Three days and ten hours after kDay, which is Thursday 5 January 2006 at 10:00. The
        // dialog's end date is checked against this day.
        g.now = kDay + 3 * 86400 + 36000;
    }
    void TearDown() override
    {
        // The time scale and the environment variable belong to the whole process, so they are put
        // back for the tests that follow.
        SetSimpleDownloadTimeScale(1.0);
        unsetenv("VANTREL_QUOTE_HOST");
        EngineTest::TearDown();
    }
    static toolbox::WindowRef Dialog()
    {
        for (toolbox::WindowRef w : toolbox::WindowsInOrder())
            if (toolbox::GetWindowName(w) == "AquireQuotesWindow")
                return w;
        return nullptr;
    }
    // Chooses the menu item; once the dialog is up, `fill` types into it
    // and the button `command` is clicked.
    void RunDialog(const std::function<void(toolbox::WindowRef)>& fill, FourCC command)
    {
        // The timer holds a plain pointer to this local, so the timer must be gone before the
        // function returns. Either the callback removes it, or the check after the menu command
        // does.
        struct Step {
            std::function<void(toolbox::WindowRef)> fill;
            FourCC command;
            bool done = false;
        } step{fill, command};
        toolbox::EventLoopTimerRef timer = nullptr;
        toolbox::InstallEventLoopTimer(
            0.05, 0.05,
            [](toolbox::EventLoopTimerRef t, void* data) {
                auto* s = static_cast<Step*>(data);
                toolbox::WindowRef dialog = Dialog();
                // Ticks that come before the dialog is up do nothing and leave the timer running.
                if (!dialog || s->done)
                    return;
                // Marked done and the timer removed before the dialog is touched, so the step
                // cannot run twice if filling or clicking turns the event loop again.
                s->done = true;
                toolbox::RemoveEventLoopTimer(t);
                s->fill(dialog);
                SendCommandProcessEventToTarget(toolbox::GetWindowEventTarget(dialog), s->command);
            },
            &step, &timer);
        EXPECT_EQ(toolbox::ProcessMenuCommand(kDownloadHistoricalIntradayCommand), noErr);
        if (!step.done)
            toolbox::RemoveEventLoopTimer(timer);
        EXPECT_TRUE(step.done);
        // A closed window may still be waiting for its deletion, and Dialog() could then find it.
        testsupport::FlushDeferredDeletes();
        EXPECT_EQ(Dialog(), nullptr) << "the dialog closed";
    }
    static inline toolbox::EventHandlerRef sHandler = nullptr;
    testsupport::FixtureHttpServer server;
};

TEST_F(DialogTest, TheMenuItemDownloadsTheUpperCasedSymbolsDays)
{
    toolbox::MenuRef menu = nullptr;
    int index = 0;
    ASSERT_EQ(toolbox::GetIndMenuItemWithCommandID(kDownloadHistoricalIntradayCommand, &menu, &index), noErr);
    EXPECT_EQ(toolbox::GetMenuItemText(menu, index), "Download Historical Intraday…");

    GenericTickRec tick = MakeTick("IBM", kDay + 36000, 81.5f);
    char line[kTickLogLineSize];
    // The formatter's return value is the length, so exactly the written characters are copied
    // from the buffer.
    const std::string lines(line, FormatTickLogLine(&tick, line));
    // Gives /intraday/IBM/2006/3219004800.tar.gz. The text typed below is "ibm", so this path is
    // hit only if the symbol is upper-cased first.
    const std::string path = "/intraday/IBM/2006/" + std::to_string(kDay) + ".tar.gz";
    server.on(path, FixtureResponse::Text(testsupport::Gzip(testsupport::Tar(
                                              {testsupport::Entry(std::to_string(kDay) + ".log", lines)})),
                                          200, "application/gzip"));
    std::string start, end;
    RunDialog(
        [&](toolbox::WindowRef dialog) {
            // Both date fields are read before anything is typed, to catch the values the dialog
            // opens with. The end date is then left alone, so the range runs from 2 to 5 January.
            start = GetControlCFString(dialog, 'ETxt', 1);
            end = GetControlCFString(dialog, 'ETxt', 2);
            SetControlCFString(dialog, 'ETxt', 0, "ibm");
            SetControlCFString(dialog, 'ETxt', 1, "1/2/2006");
        },
        'ok  ');
    EXPECT_EQ(start, "9/1/2002");
    EXPECT_EQ(end, "1/5/2006") << "today";
    EXPECT_EQ(server.requestCount(path), 1);
    EXPECT_EQ(ReadFile(logs + "IBM.log"), lines) << "the lower-case symbol's log gains the archived day";
}

TEST_F(DialogTest, ADateWithoutAYearOrCancelDownloadsNothing)
{
    RunDialog(
        [](toolbox::WindowRef dialog) {
            SetControlCFString(dialog, 'ETxt', 0, "IBM");
            SetControlCFString(dialog, 'ETxt', 1, "1/2");
        },
        'ok  ');
    // The start date is left as offered here, so it is the cancel button, not a bad date, that has
    // to stop the download. The check after it covers both runs.
    RunDialog([](toolbox::WindowRef dialog) { SetControlCFString(dialog, 'ETxt', 0, "IBM"); }, 'not!');
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
