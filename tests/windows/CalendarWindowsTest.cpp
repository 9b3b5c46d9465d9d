// The earnings and economic calendar windows against fixture pages: the
// HTML readers, the rows of a page, cut cells and cut pages, the symbol's
// page name, and what happens when the site cannot be reached.
#include "foundation/HTTPGetter.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Dialogs.h"
#include "toolbox/ListView.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"
#include "windows/CalendarPages.h"
#include "windows/EarningsCalendar.h"
#include "windows/EconomicCalendar.h"
#include "windows/PortfolioServices.h"
#include "foundation/ControlUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace toolbox;
using testsupport::FixtureHttpServer;
using testsupport::FixtureResponse;

namespace {

// Tests the calendar page readers on HTML built here, and the two calendar windows against a local
// server in place of the site. The row and page builders make the HTML; a test registers it under
// the path a window will ask for, opens the window, and compares the list's cells, which Rows
// collects as text. The server's address reaches the windows through VANTREL_QUOTE_HOST, so the
// page has to be registered before the window opens. The reader tests need no window and walk a
// pointer through a buffer.
std::string EarningsRow(const std::string& company, const std::string& symbol, const std::string& eps,
                        const std::string& time)
{
    return "<tr><td>" + company + "</td><td><a href=\"/q\">" + symbol + "</a></td><td>" + eps + "</td><td>" + time
           + "</td><td>Add</td></tr>";
}

// The heading splits its date with a bold tag, so the reader has to join the two parts into "
// Monday, March 5". The first table row holds column titles and must not be listed. With empty
// rows the page still has its heading, which tells it apart from an error page.
std::string EarningsPage(const std::string& rows)
{
    return "<html><body><h1>Earnings Calendar for Monday, <b>March 5</b></h1>"
           "<table><tr><td>Company</td><td>Symbol</td><td>EPS Estimate</td><td>Time</td><td>Conference Call</td></tr>"
           + rows + "</table></body></html>";
}

// Returns one inner vector for each list item, with the cells in the order of the columns asked
// for.
std::vector<std::vector<std::string>> Rows(ListViewRef list, const std::vector<FourCC>& columns)
{
    std::vector<std::vector<std::string>> rows;
    // Items come in the order the list shows them, which is how the tests see the effect of a
    // click on a column header.
    for (uint32_t item : GetListViewItems(list)) {
        std::vector<std::string> row;
        for (FourCC c : columns)
            row.push_back(GetListViewCellText(list, item, c));
        rows.push_back(row);
    }
    return rows;
}

// Each test gets a new fixture object and with it a new server, so request counts start at zero.
class CalendarWindows : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        setenv("VANTREL_QUOTE_HOST", server.url("").c_str(), 1);
        // Shortens the download waits to a twentieth, so that tests of a failing site do not sit
        // through them in full.
        SetSimpleDownloadTimeScale(0.05);
    }
    void TearDown() override
    {
        for (WindowRef w : WindowsInOrder())
            SendWindowCloseEvent(w);
        // Runs the deletions that closing put off while the server and its address still exist.
        testsupport::FlushDeferredDeletes();
        // The scale and the variable belong to the process and would otherwise carry over into
        // later tests.
        SetSimpleDownloadTimeScale(1.0);
        unsetenv("VANTREL_QUOTE_HOST");
    }
    FixtureHttpServer server;
};

TEST(CalendarReaders, SkipTagsAndReadCellsWithinTheirSize)
{
    char page[] = "<td><b>Acme Corp</b></td>";
    char* p = page;
    SkipHTMLTagUntilText(&p);
    EXPECT_STREQ(p, "Acme Corp</b></td>");
    // Room for four characters and the terminator, so "Acme Corp" has to be cut.
    char out[5];
    ASSERT_TRUE(GetTextUntilEndTable(&p, out, sizeof out));
    EXPECT_STREQ(out, "Acme");  // cut to the field
    // The pointer stands just after the "<" of the end tag, past the part that did not fit, so the
    // cut of one cell does not spill into the next.
    EXPECT_EQ(std::strncmp(p, "/td", 3), 0);

    char noEnd[] = "text without a cell end";
    p = noEnd;
    EXPECT_FALSE(GetTextUntilEndTable(&p, out, sizeof out));
    // Without a cell end the call fails and leaves the pointer where it was.
    EXPECT_EQ(p, noEnd);

    char noTag[] = "plain";
    p = noTag;
    SkipHTMLTagUntilText(&p);
    // With no tag to skip, the pointer must stay on the text and not run to the end of the buffer.
    EXPECT_EQ(p, noTag);

    struct Case {
        const char* text;
        const char* joined;
    };
    // An opening tag is dropped and the text after it joined on, while a closing tag ends the
    // reading.
    const Case cases[] = {
        {" <b>Monday</b>, March 5</h1>", " Monday"},  // the bold word joins, the rest follows a closing tag
        {"\nFriday</td>", "Friday"},                  // a leading LF is left out; "</td" ends
        {" March 5<br>2007</h1>", " March 52007"},
        {"no tag at all", "no tag at all"},
    };
    for (const Case& c : cases) {
        char date[30];
        // Starts at a value no text can have, so a length that was never written shows up.
        int length = -1;
        GetTextFromHTML(c.text, date, sizeof date, &length);
        EXPECT_STREQ(date, c.joined) << c.text;
        EXPECT_EQ(length, int(std::strlen(c.joined))) << c.text;
    }
    char small[6];
    int length = 0;
    GetTextFromHTML("abc<b>defgh", small, sizeof small, &length);
    EXPECT_STREQ(small, "abcde");
    // The length counts the characters stored, not the eight in the source: "abc" and "de" fill
    // the five places before the terminator.
    EXPECT_EQ(length, 5);
}

TEST(CalendarReaders, SymbolIsOnePathSegmentWithItsCase)
{
    EXPECT_EQ(EncodeCalendarPathSegment("ibm"), "ibm");
    // The dot is encoded although a URL may carry it bare. With the slash encoded as well, "../x"
    // becomes a single name without a separator.
    EXPECT_EQ(EncodeCalendarPathSegment("BRK.A"), "BRK%2EA");
    EXPECT_EQ(EncodeCalendarPathSegment("../x"), "%2E%2E%2Fx");
    EXPECT_EQ(EncodeCalendarPathSegment("a b?"), "a%20b%3F");
}

TEST_F(CalendarWindows, TodaysCalendarListsThePageRowsWithTheDatePhrase)
{
    // Longer than the company field, to show that the cell is cut and the row is still listed.
    const std::string longName(300, 'N');
    server.on("/research/earncal/today.html",
              FixtureResponse::Text(EarningsPage(EarningsRow("Beta Inc", "BETA", "0.12", "Before Market Open")
                                                 + EarningsRow("Alpha Co", "ALPH", "n/a", "After Market Close")
                                                 + EarningsRow(longName, "LONGSYMBOLNAMEOVER20CHARS", "1.00", "TBA")),
                                    200, "text/html"));
    const int windowsBefore = int(WindowsInOrder().size());
    EarningsCalendarView* view = ShowEarningsCalendarWindow(nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(IsWindowVisible(view->window));
    ASSERT_EQ(view->list->count, 3u);
    ListViewRef list = view->list->browser;
    const auto rows = Rows(list, {'date', 'comp', 'symb', 'eps ', 'time'});
    // Sorted by date, the same on every row: the rows keep the page's order.
    ASSERT_EQ(rows.size(), 3u);
    // The date begins with a space because the phrase is taken from right after the words before
    // it in the heading.
    EXPECT_EQ(rows[0], (std::vector<std::string>{" Monday, March 5", "Beta Inc", "BETA", "0.12", "Before Market Open"}));
    EXPECT_EQ(rows[1][1], "Alpha Co");
    // The company keeps 199 characters and the symbol 19, so an overlong cell is shortened and
    // does not push the others out of place.
    EXPECT_EQ(rows[2][1], std::string(199, 'N'));
    EXPECT_EQ(rows[2][2], "LONGSYMBOLNAMEOVER2");
    // Read before any other column is sorted, so the item in front is the first row of the page
    // and item numbers start at 1000.
    EXPECT_EQ(GetListViewItems(list).front(), 1000u);

    SimulateListViewHeaderClick(list, 'comp');
    EXPECT_EQ(Rows(list, {'comp'})[0][0], "Alpha Co");

    // A second command opens a second window.
    ASSERT_NE(ShowEarningsCalendarWindow(""), nullptr);
    EXPECT_EQ(int(WindowsInOrder().size()), windowsBefore + 2);
}

TEST_F(CalendarWindows, PageCutInsideARowKeepsTheWholeRows)
{
    const std::string page = EarningsPage(EarningsRow("Beta Inc", "BETA", "0.12", "Before Market Open"))
                                 .substr(0, std::string::npos);
    // Takes the page up to its table end and adds a row that stops inside the second cell. Its
    // company cell is complete, yet the row must not be listed.
    std::string cut = page.substr(0, page.find("</table>")) + "<tr><td>Gamma</td><td>GAM";
    server.on("/research/earncal/today.html", FixtureResponse::Text(cut, 200, "text/html"));
    EarningsCalendarView* view = ShowEarningsCalendarWindow(nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Rows(view->list->browser, {'comp'}), (std::vector<std::vector<std::string>>{{"Beta Inc"}}));
}

TEST_F(CalendarWindows, EarnFetchesTheTypedSymbolsPageAndReplacesTheRows)
{
    server.on("/research/earncal/today.html",
              FixtureResponse::Text(EarningsPage(EarningsRow("Beta Inc", "BETA", "0.12", "Open")), 200, "text/html"));
    // A symbol's page lies in a folder named after its first letter, so "ibm" is asked for under
    // "i".
    server.on("/research/earncal/i/ibm.html",
              FixtureResponse::Text(EarningsPage(EarningsRow("Intl Business", "IBM", "1.50", "Open")
                                                 + EarningsRow("Intl Business", "IBM", "1.60", "Close")),
                                    200, "text/html"));
    server.on("/research/earncal/e/empty.html", FixtureResponse::Text(EarningsPage(""), 200, "text/html"));
    server.on("/research/earncal/x/xx.html", FixtureResponse::Text("<html>Not found</html>", 200, "text/html"));
    EarningsCalendarView* view = ShowEarningsCalendarWindow(nullptr);
    ASSERT_NE(view, nullptr);
    WindowRef window = view->window;
    // Types the symbol, sends the command and reads the list straight away, so the page has to be
    // fetched and read before the command returns.
    auto earn = [&](const char* symbol) {
        SetControlCFString(window, 'edit', 0, symbol);
        SendCommandProcessEventToTarget(GetWindowEventTarget(window), 'earn');
        return Rows(view->list->browser, {'symb', 'eps '});
    };
    // The row from today's page is gone: the symbol's rows replace the list and are not added to
    // it.
    EXPECT_EQ(earn("ibm"), (std::vector<std::vector<std::string>>{{"IBM", "1.50"}, {"IBM", "1.60"}}));
    EXPECT_EQ(server.requestCount("/research/earncal/i/ibm.html"), 1);
    // An error page leaves the list; a page with the heading and no rows clears it.
    EXPECT_EQ(earn("xx").size(), 2u);
    EXPECT_EQ(earn("../x").size(), 2u);  // fetched as one encoded name, answered 404
    for (const auto& request : server.requests()) {
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the path begins with the calendar folder.
        EXPECT_EQ(request.path.rfind("/research/earncal/", 0), 0u) << request.target;
        EXPECT_EQ(request.path.find("/../"), std::string::npos) << request.target;
    }
    EXPECT_TRUE(earn("empty").empty());
}

TEST_F(CalendarWindows, UnreachableSiteOpensNoWindowAndBeeps)
{
    server.on("/research/earncal/today.html", FixtureResponse::Text("gone", 500));
    // The beep count runs on for the whole process, so only the difference is compared.
    const int beeps = GetSysBeepCount();
    const size_t windows = WindowsInOrder().size();
    EXPECT_EQ(ShowEarningsCalendarWindow(nullptr), nullptr);
    // No page is registered for this calendar, so its request fails too and accounts for the
    // second beep.
    EXPECT_EQ(ShowEconomicCalendarWindow(), nullptr);
    EXPECT_EQ(GetSysBeepCount(), beeps + 2);
    EXPECT_EQ(WindowsInOrder().size(), windows);
    // The failed page is asked for a second time before the window gives up.
    EXPECT_EQ(server.requestCount("/research/earncal/today.html"), 2);  // 1 s, then 11 s
}

// The five figures differ from one another in the rows that are compared cell by cell, so a value
// landing in the wrong column is noticed.
std::string EcoRow(const std::string& news, const std::string& actual)
{
    return "<tr><td>Mar 5</td><td>8:30 AM</td><td>" + news + "</td><td>Feb</td><td>" + actual
           + "</td><td>1.0%</td><td>1.1%</td><td>0.9%</td><td>0.8%</td></tr>";
}

TEST_F(CalendarWindows, EconomicCalendarListsNineCellsAndKeepsThePageOrder)
{
    const std::string longNews(80, 'W');
    // The row with "From" comes before the data and is not listed itself; the row after the table
    // end must be left out.
    server.on("/c/e.html", FixtureResponse::Text("<html><table><tr><td>From Mar 5 to Mar 9</td></tr>"
                                                 + EcoRow("Retail Sales", "1.2%") + EcoRow("CPI", "0.3%")
                                                 + EcoRow(longNews, "2%") + "</table>"
                                                 + "<tr><td>outside</td></tr></html>",
                                                 200, "text/html"));
    EcoCalendarView* view = ShowEconomicCalendarWindow();
    ASSERT_NE(view, nullptr);
    ListViewRef list = view->list->browser;
    // Ten columns for nine cells: 'impo' has no cell in the page and is expected to show nothing.
    const std::vector<FourCC> columns = {'date', 'time', 'news', 'mont', 'actu',
                                         'fcst', 'expt', 'prio', 'revi', 'impo'};
    auto rows = Rows(list, columns);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Mar 5", "8:30 AM", "Retail Sales", "Feb", "1.2%", "1.0%", "1.1%",
                                                 "0.9%", "0.8%", ""}));
    // The news field keeps 49 of the 80 characters.
    EXPECT_EQ(rows[2][2], std::string(49, 'W'));
    // The stored row holds "-" here, although the column shows empty text.
    EXPECT_STREQ(view->list->rows[1].importance, "-");
    // Sorting by news would put "CPI" first after one click and last after the other. Finding
    // "Retail Sales" first and then "CPI" second shows that neither click changed the order.
    SimulateListViewHeaderClick(list, 'news');
    EXPECT_EQ(Rows(list, {'news'})[0][0], "Retail Sales");
    SimulateListViewHeaderClick(list, 'news');
    EXPECT_EQ(Rows(list, {'news'})[1][0], "CPI");
}

TEST_F(CalendarWindows, EconomicRowCutShortEndsTheList)
{
    // The second row stops inside its third cell, so only the complete row before it may be
    // listed.
    server.on("/c/e.html", FixtureResponse::Text("<table><tr><td>From</td></tr>" + EcoRow("GDP", "2%")
                                                     + "<tr><td>Mar 6</td><td>10:00</td><td>ISM",
                                                 200, "text/html"));
    EcoCalendarView* view = ShowEconomicCalendarWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Rows(view->list->browser, {'news'}), (std::vector<std::vector<std::string>>{{"GDP"}}));
    // A page without "From" opens the window with nothing in it.
    server.on("/c/e.html", FixtureResponse::Text("<table><tr><td>x</td></tr></table>", 200, "text/html"));
    EcoCalendarView* empty = ShowEconomicCalendarWindow();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->list->count, 0u);
}

TEST_F(CalendarWindows, HelpShowsTheTextAndFadesInAfterTheCommandReturns)
{
    // A page without rows is enough here, since the window still opens.
    server.on("/c/e.html", FixtureResponse::Text("<table></table>", 200, "text/html"));
    EcoCalendarView* view = ShowEconomicCalendarWindow();
    ASSERT_NE(view, nullptr);
    SendCommandProcessEventToTarget(GetWindowEventTarget(view->window), 'hell');
    ASSERT_NE(view->helpWindow, nullptr);
    WindowRef help = view->helpWindow;
    EXPECT_NE(GetControlCFString(help, 'text', 0).find("Economic Calendar"), std::string::npos);
    // The fade is still running when the command returns, so it has to be driven by the event loop
    // that the next line turns.
    EXPECT_TRUE(IsWindowFading(help));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !IsWindowFading(help); }, 3000));
    // The fade ends at 0.9 and not at full opacity.
    EXPECT_NEAR(GetWindowAlpha(help), 0.9f, 0.01f);

    InstallCalendarWindowServices();
    EXPECT_NE(gMarketWindows.showEarningsCalendarWindow, nullptr);
    EXPECT_NE(gMarketWindows.showEconomicCalendarWindow, nullptr);
}

// A calendar closed while its help window fades in: the fade must not
// write into the calendar's freed object (AddressSanitizer shows it), and
// a help window closed during its own fade ends the fade quietly.
TEST_F(CalendarWindows, ClosingDuringTheHelpFadeTouchesNothingFreed)
{
    server.on("/research/earncal/today.html", FixtureResponse::Text(EarningsPage(""), 200, "text/html"));
    server.on("/c/e.html", FixtureResponse::Text("<table></table>", 200, "text/html"));
    struct Case {
        const char* name;
        bool closeHelp;  // else the calendar closes
    };
    // Both calendars are tested each way: the calendar closes under the fading help window, or the
    // help window closes itself.
    for (const Case& c : {Case{"earnings calendar", false}, Case{"economic calendar", false},
                          Case{"earnings help", true}, Case{"economic help", true}}) {
        SCOPED_TRACE(c.name);
        // The case name is also data: its first eight letters choose the calendar, so renaming a
        // case can change what it tests.
        const bool earnings = std::strncmp(c.name, "earnings", 8) == 0;
        WindowRef calendar = earnings ? ShowEarningsCalendarWindow(nullptr)->window
                                      : ShowEconomicCalendarWindow()->window;
        ASSERT_NE(calendar, nullptr);
        // The close comes from the event loop 30 ms into the fade.
        WindowRef help = nullptr;
        EventLoopTimerRef closer = nullptr;
        // An interval of 0 makes the timer fire once. It captures the help variable by reference
        // and so sees the window that is found only after the timer was installed.
        InstallEventLoopTimer(0.03, 0, [&](EventLoopTimerRef) {
            WindowRef target = c.closeHelp ? help : calendar;
            if (target)
                SendWindowCloseEvent(target);
        }, &closer);
        // The help window is found as the one that was not in this list, which works alike for
        // both calendars.
        const std::vector<WindowRef> before = WindowsInOrder();
        SendCommandProcessEventToTarget(GetWindowEventTarget(calendar), 'hell');
        for (WindowRef w : WindowsInOrder())
            if (std::find(before.begin(), before.end(), w) == before.end())
                help = w;
        ASSERT_NE(help, nullptr);
        // Taken while both windows exist. Once the timer has fired, one of the plain references
        // may point to a window that is gone, so the checks go through these.
        const WeakWindowRef weakHelp(help), weakCalendar(calendar);
        // Until the fade is over (or its window gone).
        testsupport::PumpUntil([&] { return !weakHelp || !IsWindowFading(help); }, 3000);
        // Keeps the loop turning for a while, so that a fade step still pending after the close
        // would run now and be caught.
        testsupport::PumpFor(50);
        // The timer's function refers to variables of this pass and must not outlive them.
        RemoveEventLoopTimer(closer);
        testsupport::FlushDeferredDeletes();
        // Exactly one of the two windows is gone: closing the calendar leaves its help window
        // open, and closing the help window leaves the calendar.
        EXPECT_EQ(bool(weakCalendar), c.closeHelp);
        EXPECT_EQ(bool(weakHelp), !c.closeHelp);
        if (weakHelp) {
            // The fade runs to its end even though the calendar that started it is closed.
            EXPECT_NEAR(GetWindowAlpha(help), 0.9f, 0.01f);
        }
        // Closes the window that is left, so the next case starts from a clean list.
        for (WindowRef w : WindowsInOrder())
            SendWindowCloseEvent(w);
        testsupport::FlushDeferredDeletes();
    }
}

}  // namespace

// A page cut inside a tag (a dropped connection): the reader must stop, not
// add empty rows until memory runs out.
TEST(CalendarReaders, EconomicPageCutInsideATagEndsTheList)
{
    // Held in a variable because the reader takes a pointer to writable characters, which has to
    // stay valid during the call.
    std::string cut = testsupport::ReadFixture("found/CalendarPages/economic-cut-inside-a-tag.html");
    EXPECT_TRUE(ReadEconomicCalendarRows(cut.data()).empty());

    // The page ends in "</td" without the ">". The complete row before it is kept, and the cut one
    // adds nothing.
    std::string page = "<table><tr><td>From</td></tr>" + EcoRow("GDP", "2%") + "<tr><td>Mar 6</td";
    const auto rows = ReadEconomicCalendarRows(page.data());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].news, "GDP");
}
