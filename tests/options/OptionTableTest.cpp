// The option table window on fixture chain pages: the rows and their
// implied volatilities, the page asked for, the month, the cell colours
// drawn into an image, sorting, the contextual menu and a close during a
// load.
#include "engine/MarketClock.h"
#include "options/BlackScholes.h"
#include "options/OptionTable.h"
#include "options/OptionWindows.h"
#include "tests/options/OptionsTestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Menus.h"
#include "toolbox/RunLoop.h"

#include <cmath>

using namespace optionstest;
using testsupport::FixtureResponse;

namespace {

// Each entry is a strike, then the call's bid and ask, then the put's bid and ask. The strikes
// rise, so an entry's index is also its row in the tests: row 2 is the 45 strike, whose call
// stands at 3.4 to 3.6 and whose put at 1.3 to 1.5.
const std::vector<StrikeQuote> kChain = {
    {35, 12.0f, 12.4f, 0.05f, 0.15f}, {40, 7.4f, 7.8f, 0.3f, 0.5f},  {45, 3.4f, 3.6f, 1.3f, 1.5f},
    {47, 2.2f, 2.4f, 2.1f, 2.3f},     {50, 1.1f, 1.3f, 3.9f, 4.1f},  {55, 0.3f, 0.5f, 8.0f, 8.4f},
};

// Gives each test a server that answers with the kChain page at 47 and a clock fixed at 5 March
// 2007, 16:00, eleven days before the expiration. A test that needs another page replaces the
// "/q/os" answer before it opens or reloads a table.
class OptionTableTest : public OptionsWindowTest {
protected:
    void SetUp() override
    {
        OptionsWindowTest::SetUp();
        SetClockSource([] { return At(2007, 3, 5, 16); });
        server.on("/q/os", FixtureResponse::Text(ChainPage(47, kChain)));
    }
    void TearDown() override
    {
        // The hook of the menu test holds a reference to a local of that test, so it must not
        // outlive it.
        toolbox::SetContextualMenuHook({});
        // Tables still open are closed while the fixed clock and the base fixture are in place;
        // windows for which FromWindow gives null are left alone.
        for (WindowRef w : toolbox::WindowsInOrder())
            if (OptionTableListView::FromWindow(w))
                SendWindowCloseEvent(w);
        SetClockSource(nullptr);
        OptionsWindowTest::TearDown();
    }
    // Opens a table as the commands do; the view of the then active window.
    OptionTableListView* Open(const char* symbol)
    {
        // A writable copy, cut to 15 characters. A null symbol is passed on as null, not as this
        // empty text, so that the table takes its default.
        char s[16] = {};
        std::snprintf(s, sizeof s, "%s", symbol ? symbol : "");
        InstallOptionTable();
        gOptionWindows.newOptionTableListView(symbol ? s : nullptr, 0);
        // Null when the front window is not an option table, which is why the tests assert the
        // result before using it.
        return OptionTableListView::FromWindow(toolbox::FrontNonFloatingWindow());
    }
    void Command(OptionTableListView* v, FourCC command)
    {
        // The command goes straight to the window's own target and is handled before the call
        // returns, so the tests look at the requests and the rows directly afterwards.
        toolbox::Event e = toolbox::MakeCommandEvent(command);
        toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(v->window));
    }
    std::string Cell(OptionTableListView* v, int row, FourCC property)
    {
        // The row counts from 0 in the order of kChain and is turned into an item ID. It does not
        // follow the sorting on the screen.
        return toolbox::GetListViewCellText(v->list->browser, kOptionTableFirstItem + row, property);
    }
    const UInt32 expiration = At(2007, 3, 16, 16);
};

TEST_F(OptionTableTest, LoadsTheChainByStrike)
{
    OptionTableListView* v = Open("msft");
    ASSERT_NE(v, nullptr);  // the new window is the active one
    EXPECT_EQ(server.requests().back().query, "s=msft&m=2007-03");  // sent as typed
    EXPECT_EQ(toolbox::GetWindowTitle(v->window), "msft - Option Table");
    ASSERT_EQ(v->list->count, 6u);
    EXPECT_FLOAT_EQ(v->list->underlyingPrice, 47);
    EXPECT_EQ(Text(v->window, 'TexT', 1), "3/16/07");
    EXPECT_EQ(Text(v->window, 'TexT', 2), "47.00");
    // The calls stand left of the strike and the puts right of it, seven columns each in the same
    // order.
    const std::vector<FourCC> columns{'SblC', 'Cpri', 'Cbid', 'Cask', 'Cvlm', 'Cint', 'Cvol', 'Strk',
                                      'SblP', 'PriP', 'Pbid', 'Pask', 'Pvlm', 'Pint', 'Pvol'};
    EXPECT_EQ(toolbox::GetListViewColumns(v->list->browser), columns);
    EXPECT_EQ(toolbox::GetListViewColumnTitle(v->list->browser, 'Cint'), "Open Int.");
    EXPECT_EQ(toolbox::GetListViewSortProperty(v->list->browser), FourCC('Strk'));

    // Row 2: the 45 strike, with the volatilities of 11 days.
    EXPECT_EQ(Cell(v, 2, 'SblC'), "MQC450");
    EXPECT_EQ(Cell(v, 2, 'SblP'), "MQP450");
    EXPECT_EQ(Cell(v, 2, 'Strk'), "45.00");
    EXPECT_EQ(Cell(v, 2, 'Cbid'), "3.40");
    EXPECT_EQ(Cell(v, 2, 'Cask'), "3.60");
    // The middle of bid and ask: (3.40 + 3.60) / 2. The volatility below is worked out from this
    // price.
    EXPECT_EQ(Cell(v, 2, 'Cpri'), "3.50");
    EXPECT_EQ(Cell(v, 2, 'Cvlm'), "10");
    EXPECT_EQ(Cell(v, 2, 'Pint'), "100");
    char text[32];
    // The arguments are 1 for a call, the strike, the years, the underlying price, the rate and
    // the option's price. From 5 to 16 March, both at 16:00, is 11 days.
    std::snprintf(text, sizeof text, "%.2f",
                  ComputePutCallVolatilityBlackScholes(1, 45, 11 / 365.0f, 47, 0.045f, 3.5f));
    EXPECT_EQ(Cell(v, 2, 'Cvol'), text);
    // The same for the put, with 0 as the kind and 1.4 as the middle of 1.30 and 1.50.
    std::snprintf(text, sizeof text, "%.2f",
                  ComputePutCallVolatilityBlackScholes(0, 45, 11 / 365.0f, 47, 0.045f, 1.4f));
    EXPECT_EQ(Cell(v, 2, 'Pvol'), text);

    // The following expiration's month reloads the list.
    ControlRef months = nullptr;
    ASSERT_EQ(GetControlBySigAndID(v->window, 'mois', 0, &months), noErr);
    toolbox::ChoosePopupItem(months, 2);
    EXPECT_EQ(server.requests().back().query, "s=msft&m=2007-04");
    // The server gives the same six strikes for any month, so rows added to the old ones would
    // make 12.
    EXPECT_EQ(v->list->count, 6u);  // cleared, then loaded again

    EXPECT_EQ(Text(v->window, 'STxt', 9), "");
    // A failed load leaves the list empty and the texts as they were, and
    // says why above the list.
    server.on("/q/os", FixtureResponse::Text("gone", 404));
    Command(v, 'ok  ');
    EXPECT_EQ(v->list->count, 0u);
    EXPECT_EQ(toolbox::CountListViewItems(v->list->browser), 0);
    EXPECT_EQ(Text(v->window, 'TexT', 2), "47.00");
    EXPECT_EQ(Text(v->window, 'STxt', 9), "The option chain did not download: HTTP 404 from " + server.url(""));
    // A symbol goes percent-encoded into the address; one the engine would
    // not send (more than 11 characters) is not asked for.
    SetControlCString(v->window, 'ETxt', 0, "MS&FT");
    Command(v, 'ok  ');
    // A bare & would end the symbol and begin another parameter. The month is still the one chosen
    // in the menu, also after the failed load.
    EXPECT_EQ(server.requests().back().query, "s=MS%26FT&m=2007-04");
    const size_t asked = server.requests().size();
    SetControlCString(v->window, 'ETxt', 0, "ABCDEFGHIJKLM");
    Command(v, 'ok  ');
    EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(OptionTableTest, SymbolsDaysAndTheDefault)
{
    // No symbol: "QQQQ". Option symbols of more than 9 characters show 9.
    server.on("/q/os", FixtureResponse::Text(ChainPage(47, kChain, "Fri, Mar 16, 2007", "QQQQXY")));
    OptionTableListView* v = Open(nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(server.requests().back().query, "s=QQQQ&m=2007-03");
    // The full symbol would be QQQQXYC350, formed like MQC450 for 45; its tenth character is
    // dropped.
    EXPECT_EQ(Cell(v, 0, 'SblC'), "QQQQXYC35");
    EXPECT_EQ(Cell(v, 0, 'SblP'), "QQQQXYP35");

    struct Case {
        UInt32 now;
        float years;
    } cases[] = {
        {At(2007, 3, 20, 10), 1 / 365.0f},  // past: one day
        {At(2007, 3, 16, 9), 0},            // the last day before the expiration time
    };
    for (const Case& c : cases) {
        // Moves the time from which the days are counted; the clock source of SetUp stays at 5
        // March. The reload that follows works out the volatilities anew.
        g.now = c.now;
        Command(v, 'ok  ');
        ASSERT_EQ(v->list->count, 6u);
        // The expected value comes from the pricing function itself, so this checks the years
        // handed to it: at least one day once the expiration is past, but zero at 9:00 on the last
        // day, as the seven hours left are no whole day.
        EXPECT_FLOAT_EQ(v->list->Row(kOptionTableFirstItem + 2)->callVolatility,
                        ComputePutCallVolatilityBlackScholes(1, 45, c.years, 47, 0.045f, 3.5f));
    }
}

TEST_F(OptionTableTest, InTheMoneySideDrawnBlue)
{
    OptionTableListView* v = Open("MSFT");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->list->count, 6u);
    toolbox::BitmapContext image(900, 200);
    ASSERT_EQ(toolbox::DrawListViewInto(v->list->browser, image), noErr);
    // What ink a cell holds: blue (g.blue), black, or none.
    auto ink = [&](int row, FourCC property) {
        // Looks at every pixel of the cell. Mid tones, such as the soft edges of letters, and the
        // pale row colour count as neither ink.
        Rect r{};
        EXPECT_EQ(toolbox::GetListViewCellRect(v->list->browser, kOptionTableFirstItem + row, property, &r), noErr);
        bool blue = false, black = false;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t p = image.PixelAt(x, y);
                const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, b = p & 0xFF;
                if (b > 100 && red < 60 && green < 60)
                    blue = true;
                else if (red < 60 && green < 60 && b < 60)
                    black = true;
            }
        // Blue goes first, since blue text may have some pixels dark enough to pass for black. A
        // cell with no ink gives '-', which no case expects, so an undrawn cell fails too.
        return blue ? 'B' : black ? 'K' : '-';
    };
    struct Case {
        int row;  // strike
        char call, strike, put;
    } cases[] = {
        {1, 'B', 'K', 'K'},  // 40 < 47: the call is in the money
        {3, 'K', 'K', 'B'},  // 47 at the price: the put side
        {5, 'K', 'K', 'B'},  // 55
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ink(c.row, 'Cbid'), c.call) << c.row;
        EXPECT_EQ(ink(c.row, 'SblC'), c.call) << c.row;
        EXPECT_EQ(ink(c.row, 'Strk'), c.strike) << c.row;
        EXPECT_EQ(ink(c.row, 'Pask'), c.put) << c.row;
        EXPECT_EQ(ink(c.row, 'Pvol'), c.put) << c.row;
    }
    // Odd rows stand on a pale cyan.
    Rect odd{};
    // The point lies near the cell's top left corner, away from the digits, so that the background
    // itself is read.
    toolbox::GetListViewCellRect(v->list->browser, kOptionTableFirstItem + 1, 'Cvlm', &odd);
    EXPECT_EQ(image.PixelAt(odd.left + 3, odd.top + 1), 0xE0FFFFu);
}

TEST_F(OptionTableTest, ComparesAreStrictAndHeadersSort)
{
    OptionTableListView* v = Open("MSFT");
    ASSERT_NE(v, nullptr);
    toolbox::ListViewRef list = v->list->browser;
    const uint32_t a = kOptionTableFirstItem, b = kOptionTableFirstItem + 4;  // strikes 35 and 50
    // Both directions are given because equal values must order neither way: each volume is 10, so
    // 'Cvlm' is false twice. For 'Cbid', 1.1 goes before 12.0, which puts b first.
    struct Case {
        FourCC property;
        bool aBeforeB, bBeforeA;
    } cases[] = {
        {'Strk', true, false}, {'Cbid', false, true},  {'Pask', true, false},
        {'SblC', true, false}, {'Cvlm', false, false}, {'zzzz', false, false},  // unknown: orders nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DBOptionTableObject::ListWindowDataBrowserItemCompare(list, a, b, c.property), c.aBeforeB);
        EXPECT_EQ(DBOptionTableObject::ListWindowDataBrowserItemCompare(list, b, a, c.property), c.bBeforeA);
        // An item never goes before itself; a sort relies on this.
        EXPECT_FALSE(DBOptionTableObject::ListWindowDataBrowserItemCompare(list, a, a, c.property));
    }
    // The list opens by strike; a header click sorts by the call's bid.
    EXPECT_EQ(toolbox::GetListViewItems(list).front(), a);
    toolbox::SimulateListViewHeaderClick(list, 'Cbid');
    EXPECT_EQ(toolbox::GetListViewSortProperty(list), FourCC('Cbid'));
    const auto items = toolbox::GetListViewItems(list);
    // The direction after a click is left open. Item a has the highest bid, 12.0, and the item of
    // strike 55 the lowest, 0.3, so they must take the two ends either way.
    EXPECT_TRUE(items.front() == a || items.back() == a);  // the highest bid at one end
    EXPECT_TRUE(items.front() == kOptionTableFirstItem + 5 || items.back() == kOptionTableFirstItem + 5);
}

TEST_F(OptionTableTest, ContextualMenuNamesTheRow)
{
    OptionTableListView* v = Open("MSFT");
    ASSERT_NE(v, nullptr);
    std::vector<std::string> shown;
    // Stands in for the menu on the screen and keeps the texts of the latest menu only. Menu items
    // count from 1.
    toolbox::SetContextualMenuHook([&](toolbox::MenuRef menu, int, int) -> FourCC {
        shown.clear();
        for (int i = 1; i <= toolbox::CountMenuItems(menu); ++i)
            shown.push_back(toolbox::GetMenuItemText(menu, i));
        return 0;
    });
    toolbox::SetListViewSelection(v->list->browser, {});
    DBOptionTableObject::OptionTableWindowGetContextualMenuCallBack(v->list->browser, 0, 10, 10);
    EXPECT_TRUE(shown.empty());
    toolbox::SimulateListViewContextualClick(v->list->browser, kOptionTableFirstItem + 2, 'Strk');
    EXPECT_EQ(shown, (std::vector<std::string>{"Buy MQC450 Call", "Sell MQC450 Call", "",
                                               "Buy MQP450 Put", "Sell MQP450 Put"}));
    toolbox::SetListViewSelection(v->list->browser, {kOptionTableFirstItem, kOptionTableFirstItem + 1});
    DBOptionTableObject::OptionTableWindowGetContextualMenuCallBack(v->list->browser, 0, 10, 10);
    // The click before left five texts in shown, and nothing but the hook clears them. Two
    // selected rows must therefore still bring up a menu, one without items.
    EXPECT_TRUE(shown.empty());
}

TEST_F(OptionTableTest, CloseDuringALoadAndHelpOutlivesTheTable)
{
    OptionTableListView* v = Open("MSFT");
    ASSERT_NE(v, nullptr);
    Command(v, 'hell');
    // Both window references are copied out of the view before the close, as v must not be used
    // after it.
    WindowRef help = v->helpWindow;
    ASSERT_NE(help, nullptr);
    EXPECT_NE(Text(help, 'text', 0).find("Option Table"), std::string::npos);
    WindowRef window = v->window;
    SendWindowCloseEvent(window);
    EXPECT_FALSE(toolbox::IsValidWindowRef(window));
    EXPECT_TRUE(toolbox::IsValidWindowRef(help));
    // TearDown closes option tables only, so the test disposes of the help window itself.
    toolbox::DisposeWindow(help);

    // A close while the first load waits for its page.
    server.on("/q/os", FixtureResponse::Chunked({{400, ChainPage(47, kChain)}}));
    toolbox::EventLoopTimerRef timer = nullptr;
    // Fires once, 0.1 seconds on, while the page is still held back. The callback captures
    // nothing, so it finds the table by going through the windows.
    toolbox::InstallEventLoopTimer(0.1, 0, [](toolbox::EventLoopTimerRef) {
        for (WindowRef w : toolbox::WindowsInOrder())
            if (OptionTableListView::FromWindow(w))
                SendWindowCloseEvent(w);
    }, &timer);
    char symbol[] = "MSFT";
    // The load runs the event loop inside this call, which lets the timer close the table under
    // it; the timer must therefore be installed first.
    gOptionWindows.newOptionTableListView(symbol, 0);
    toolbox::RemoveEventLoopTimer(timer);
    // Gives the close up to two seconds to finish, until no window holds a table.
    ASSERT_TRUE(testsupport::PumpUntil([] {
        for (WindowRef w : toolbox::WindowsInOrder())
            if (OptionTableListView::FromWindow(w))
                return false;
        return true;
    }, 2000));
    // Frees what the close put off while the fixture is still up.
    testsupport::FlushDeferredDeletes();
}

}  // namespace
