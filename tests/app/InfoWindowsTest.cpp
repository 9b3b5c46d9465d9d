// The start-up information windows: one table of quote, tip and
// announcement files (CR and LF lines, Mac Roman bytes, a count of 0, a
// short file, a bad header, the next newer id, a tip naming 'quit'), and
// the windows fetched from the fixture server.
#include "app/InfoWindows.h"

#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Preferences.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace toolbox;

namespace {

// Holds a case's bytes in an unnamed file that vanishes when closed. The destructor closes the
// FILE, so an object must outlive the calls that read its file, and a copy would close the same
// FILE twice.
struct TempFile {
    explicit TempFile(const std::string& bytes)
    {
        file = std::tmpfile();
        // tmpfile opens in binary mode, so CR and LF bytes reach the parser unchanged.
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        // Writing leaves the position at the end, and a stream needs repositioning between a write
        // and a read. Without this the parser would not start at the count line.
        std::rewind(file);
    }
    ~TempFile() { std::fclose(file); }
    FILE* file;
};

// Gives the first window of that name in window order, or null when none has it; callers assert on
// null before they use the result.
WindowRef WindowNamed(const std::string& name)
{
    for (WindowRef w : WindowsInOrder())
        if (GetWindowName(w) == name)
            return w;
    return nullptr;
}

}  // namespace

TEST(InfoFiles, QuotesAreChosenByTheClockAndBadFilesShowNothing)
{
    struct Case {
        const char* bytes;
        UInt32 clock;
        bool found;
        const char* quote;
        const char* author;
    };
    // A count line comes first, then two lines for each entry, and the clock modulo the count
    // picks one. Clock 4 with two entries gives 0, the first pair. Clock 2 with a count of 3 gives
    // 2, but the file ends after entry 0.
    const Case cases[] = {
        {"2\rFirst\rAnon\rSecond\rBob\r", 5, true, "Second", "Bob"},          // CR lines, 5 mod 2 = 1
        {"2\nFirst\nAnon\nSecond\nBob\n", 4, true, "First", "Anon"},          // LF lines
        {"1\rCaf\x8e au lait\rJos\x8e\r", 0, true, "Café au lait", "José"},  // Mac Roman bytes
        {"0\rFirst\rAnon\r", 3, false, "", ""},                               // N of 0
        {"-2\rFirst\rAnon\r", 3, false, "", ""},
        {"x\rFirst\rAnon\r", 3, false, "", ""},
        {"3\rFirst\rAnon\r", 2, false, "", ""},  // the entry lies past the end
        {"", 0, false, "", ""},
    };
    for (const Case& c : cases) {
        TempFile f(c.bytes);
        QuoteEntry entry;
        EXPECT_EQ(PickQuote(f.file, c.clock, &entry), c.found) << c.bytes;
        // The texts in the rows that expect false are placeholders and are not compared.
        if (c.found) {
            EXPECT_EQ(entry.quote, c.quote);
            EXPECT_EQ(entry.author, c.author);
        }
    }
}

TEST(InfoFiles, TipsKeepOnlyCommandsThatOpenAWindowOrAHelpPage)
{
    // The first five of a tip's eight lines; each case supplies the sixth, the command, and "7"
    // and "8" fill the rest.
    const std::string tip = "Title\nText\nMore\nLink\nhttp://127.0.0.1/x\n";
    struct Case {
        std::string commandLine;
        OSType command;
    };
    // Just the first four characters of the command line count, so "prefXYZ" gives 'pref'. A
    // shorter line such as "ab" gives 0, as do well-formed codes that are not accepted.
    const Case cases[] = {{"Glnc", 'Glnc'}, {"prefXYZ", 'pref'}, {"XXXX", 0}, {"quit", 0},
                          {"open", 0},      {"save", 0},         {"ab", 0}};
    for (const Case& c : cases) {
        TempFile f("1\n" + tip + c.commandLine + "\n7\n8\n");
        TipEntry entry;
        // With a count of 1, clock 12345 can pick only this tip. A refused command does not refuse
        // the tip: the call still succeeds and the link is kept.
        ASSERT_TRUE(PickTip(f.file, 12345, &entry)) << c.commandLine;
        EXPECT_EQ(entry.command, c.command) << c.commandLine;
        EXPECT_EQ(entry.linkURL, "http://127.0.0.1/x");
    }
    TempFile zero("0\n" + tip + "Glnc\n7\n8\n");
    TipEntry entry;
    EXPECT_FALSE(PickTip(zero.file, 1, &entry));
    // Clock 1 modulo 2 picks the second tip, which has its title line alone; the complete first
    // tip is not used in its place.
    TempFile shortFile("2\n" + tip + "Glnc\n7\n8\nOnly a title\n");
    EXPECT_FALSE(PickTip(shortFile.file, 1, &entry)) << "the second tip is cut short";
}

TEST(InfoFiles, AnnouncementsNewerThanTheIdAndTheVersion)
{
    // Each record is six lines: a header with the id and a hexadecimal version, four lines of
    // content, and a closing "-".
    const std::string file = "5 100\rOld version\rt\rl\rd\r-\r"
                             "6 200\rSix\rt6\rhttp://127.0.0.1/6\rhttp://127.0.0.1/d6\r-\r"
                             "7 200\rSeven\rt7\rl7\rd7\r-\r";
    struct Case {
        std::string bytes;
        UInt32 lastID;
        bool found;
        UInt32 id;
    };
    // A record must pass both tests, an id above lastID and a version above the one given. With
    // lastID 6, records 5 and 6 are passed over and 7 is found; with 7 nothing is left. The
    // garbage row has valid records behind the bad header, yet finds none of them.
    const Case cases[] = {
        {file, 0, true, 6},        // id 5 has the version 0x100: not above
        {file, 6, true, 7},        // the next newer id
        {file, 7, false, 0},
        {"garbage\rT\rt\rl\rd\r-\r" + file, 0, false, 0},  // a bad header ends the search
        {"6 \rT\rt\rl\rd\r-\r", 0, false, 0},
        {"6 200\rT\rt\r", 0, false, 0},                    // cut short
    };
    for (const Case& c : cases) {
        TempFile f(c.bytes);
        AnnouncementEntry entry;
        EXPECT_EQ(FindAnnouncement(f.file, 0x100, c.lastID, &entry), c.found) << c.bytes << " after " << c.lastID;
        if (c.found) {
            EXPECT_EQ(entry.id, c.id);
        }
    }
}

TEST(InfoWindows, FetchedFromTheirSettingsAndShown)
{
    testsupport::EnsureApplication();
    // The display functions are called directly here, without InitializeApplication, so the test
    // names the interface file itself.
    g.mainNib = "Larkspire";
    testsupport::FixtureHttpServer server;
    server.on("/quote", testsupport::FixtureResponse::Text("1\rBuy low\rSomeone\r"));
    server.on("/tip", testsupport::FixtureResponse::Text("1\nTip\nText\nMore\nLink\nhttp://127.0.0.1/x\nquit\n7\n8\n"));
    // Id 9 is above the 3 stored below, and version FFFF is far above 0x100, so this record counts
    // as news.
    server.on("/news", testsupport::FixtureResponse::Text("9 FFFF\rNews\rBody\rhttp://127.0.0.1/n\rhttp://127.0.0.1/d\r-\r"));
    // The addresses must be stored before the display calls, which fetch from them.
    SetAppValue(kQuoteOfTheDayURLKey, PlistValue(server.url("/quote")));
    SetAppValue(kTipOfTheDayURLKey, PlistValue(server.url("/tip")));
    SetAppValue(kAnnouncementsURLKey, PlistValue(server.url("/news")));
    g.prefs.lastAnnouncementID = 3;

    DisplayQuoteOfTheDay(0);
    DisplayTipOfTheDay(0);
    DisplayAnnouncement();
    WindowRef quote = WindowNamed("QuoteOfTheDayWindow");
    WindowRef tip = WindowNamed("TipOfTheDayWindow");
    WindowRef news = WindowNamed("AnnouncementWindow");
    ASSERT_NE(quote, nullptr);
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(GetControlCFString(quote, 'STxt', 0), "Buy low");
    EXPECT_EQ(GetControlCFString(tip, 'STxt', 0), "Tip");
    // The button still exists in the window and is only hidden, so it is looked up first and then
    // asked for its visibility.
    ControlRef button = nullptr;
    GetControlBySigAndID(tip, 'Butn', 0, &button);
    EXPECT_FALSE(IsControlVisible(button)) << "a tip naming 'quit' gets no button";
    EXPECT_EQ(GetControlCFString(news, 'STxt', 0), "News");
    // Showing the announcement moves the stored id from 3 to 9, so a later search for something
    // newer passes this one over.
    EXPECT_EQ(g.prefs.lastAnnouncementID, 9u);

    // Closing the tip window with its box on stops tips.
    g.prefs.showTipOfTheDay = 1;
    // The preference was just set to 1, so the 0 read after the close shows that the close request
    // acted on the box.
    SetControlValueByID(tip, 'Chek', 0, 1);
    SendWindowCloseRequest(tip);
    EXPECT_EQ(g.prefs.showTipOfTheDay, 0);
    // The fixture server ends with this test, so its addresses must not stay in the settings for
    // later tests.
    for (const char* key : {kQuoteOfTheDayURLKey, kTipOfTheDayURLKey, kAnnouncementsURLKey})
        SetAppValue(key, std::nullopt);
    for (WindowRef w : WindowsInOrder())
        DisposeWindow(w);
}
