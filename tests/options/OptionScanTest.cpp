// The option scan on a fixture symbol list and fixture chains: the strike
// picked, the yields, the filters and presets, the comparisons, the pages a
// double-click opens, and Stop, a second Start and a close during a
// delayed download.
#include "engine/MarketClock.h"
#include "options/BlackScholes.h"
#include "options/OptionScan.h"
#include "options/OptionWindows.h"
#include "tests/options/OptionsTestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/RunLoop.h"
#include "toolbox/System.h"

#include <cmath>
#include <map>

using namespace optionstest;
using testsupport::FixtureRequest;
using testsupport::FixtureResponse;

namespace {

// The chains by symbol: AAA at 100 (strikes 80 to 110), BBB at 50, DDD
// with every strike below its price, EEE with none below.
std::map<std::string, std::string> Chains(const char* aaaExpiring = "Fri, Mar 16, 2007")
{
    // Each quote is strike, call bid, call ask, put bid, put ask, and the scan prices an option at
    // the middle of its pair: AAA's 100 call is (3.9 + 4.1) / 2 = 4, its put 4.5. Only AAA's
    // expiration follows the argument; the other pages keep the default of ChainPage.
    return {
        {"AAA", ChainPage(100, {{80, 20.9f, 21.1f, 0.4f, 0.6f}, {90, 11.9f, 12.1f, 1.4f, 1.6f},
                                {100, 3.9f, 4.1f, 4.4f, 4.6f}, {110, 0.9f, 1.1f, 10.9f, 11.1f}},
                          aaaExpiring)},
        {"BBB", ChainPage(50, {{45, 5.4f, 5.6f, 0.3f, 0.5f}, {50, 1.9f, 2.1f, 1.9f, 2.1f}, {55, 0.4f, 0.6f, 5.4f, 5.6f}})},
        {"DDD", ChainPage(80, {{60, 20, 20.2f, 0.1f, 0.2f}, {70, 10, 10.2f, 0.2f, 0.3f}})},
        {"EEE", ChainPage(10, {{10, 0.9f, 1.1f, 0.9f, 1.1f}, {15, 0.1f, 0.2f, 4.9f, 5.1f}})},
    };
}

// Cuts the symbol out of a query such as "s=AAA&m=2007-03": at is 0, end is 5, so three characters
// are taken from position 2. Without an '&' the length becomes huge and substr stops at the end of
// the string. The symbol has to come before the first '&'.
std::string SymbolOf(const FixtureRequest& r)
{
    const size_t at = r.query.find("s="), end = r.query.find('&');
    return at == std::string::npos ? std::string() : r.query.substr(at + 2, end - at - 2);
}

class OptionScanTest : public OptionsWindowTest {
protected:
    // The clock, the symbol list and the chain pages must be in place before a test calls Open and
    // scans.
    void SetUp() override
    {
        OptionsWindowTest::SetUp();
        // 5 March is 11 days before the 16 March expiration; the day counts and volatilities
        // expected below rest on this.
        SetClockSource([] { return At(2007, 3, 5, 16); });
        // One symbol and its list value per line. With a minimum of 5 only CCC drops out before
        // any download, and it has no page in Chains either.
        enginetest::WriteFile(logs + "MarketSummary-Q-Symbols",
                              "AAA\t100.0\nBBB\t50.0\nCCC\t2.0\nDDD\t80.0\nEEE\t10.0\n");
        Serve(Chains());
        sScan = nullptr;
    }
    void TearDown() override
    {
        // The hook set in CellsComparesAndPages holds a reference to a local vector that is gone
        // by now, so it must not outlive the test.
        toolbox::SetOpenURLHook({});
        toolbox::SetSimulatedVirtualKeys({});
        toolbox::SetSimulatedModifierKeys({});
        WindowRef w = nullptr;
        // The comma makes w the loop condition. It is not reset between passes, so the loop ends
        // when the lookup stores null, after the last scan window has closed.
        while (GetWindowOfType(kOptionScanWindowType, &w, nullptr), w)
            SendWindowCloseEvent(w);
        SetClockSource(nullptr);
        OptionsWindowTest::TearDown();
    }
    // Replaces the handler for the chain path, so a test may call it again after SetUp. A symbol
    // missing from pages gets a 404; with a delay the whole page arrives as one late chunk, which
    // leaves time for timers to act during the download.
    void Serve(std::map<std::string, std::string> pages, int delayMs = 0)
    {
        if (delayMs)
            SetSimpleDownloadTimeScale(1);  // the first try waits out the delay
        // The pages are captured by value because requests arrive long after Serve has returned.
        server.on("/q/os", [pages, delayMs](const FixtureRequest& r) {
            const auto it = pages.find(SymbolOf(r));
            if (it == pages.end())
                return FixtureResponse::Text("gone", 404);
            return delayMs ? FixtureResponse::Chunked({{delayMs, it->second}}) : FixtureResponse::Text(it->second);
        });
    }
    // Installs the scan window and returns the record kept as its window storage, or null when
    // there is no window; callers assert on that before using it.
    OptionScanWindowInfoStruct* Open()
    {
        InstallOptionScan();
        WindowRef w = gOptionWindows.optionScan();
        EXPECT_NE(w, nullptr);
        EXPECT_NE(GetWindowType(w), OSType('Lvl2'));
        return w ? static_cast<OptionScanWindowInfoStruct*>(GetWindowStorage(w)) : nullptr;
    }
    // Sends the command synchronously: for a scan start it returns when the scan is over, so
    // results can be checked on the next line. It is static so that timer callbacks without
    // captures can call it during a scan.
    static void Command(WindowRef w, FourCC command)
    {
        toolbox::Event e = toolbox::MakeCommandEvent(command);
        toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(w));
    }
    // Fills the controls without starting a scan. Moneyness is 1 for out of the money and 2 for in
    // the money, kind is 1 for calls and 2 for puts; comparison 1 keeps yields of at least the
    // threshold, 2 those of at most it. The yield is typed in percent.
    void Settings(OptionScanWindowInfoStruct* r, const char* minimum, long moneyness, long kind, long comparison,
                  const char* yield)
    {
        SetControlCString(r->window, 'ETxt', 0, minimum);
        SetControlValueByID(r->window, 'Rdio', 0, moneyness);
        SetControlValueByID(r->window, 'Rdio', 1, kind);
        SetControlValueByID(r->window, 'PopM', 2, comparison);
        SetControlCString(r->window, 'ETxt', 1, yield);
    }
    // Row ids are consecutive from kOptionScanFirstItem, so an index below count gives a valid
    // row.
    std::vector<std::string> Symbols(OptionScanWindowInfoStruct* r)
    {
        std::vector<std::string> out;
        for (UInt32 i = 0; i < r->count; ++i)
            out.push_back(OptionScanRow(r, kOptionScanFirstItem + i)->symbol);
        return out;
    }
    // Lists the chain requests in order of arrival since the test began. Repeated tries count
    // separately, so a test that looks at one scan has to subtract the count taken before it.
    std::vector<std::string> Asked()
    {
        std::vector<std::string> out;
        for (const FixtureRequest& r : server.requests())
            if (r.path == "/q/os")
                out.push_back(SymbolOf(r));
        return out;
    }
    // The timer callbacks capture nothing and reach the window through this; a test sets it before
    // installing its timers.
    static WindowRef sScan;
};

WindowRef OptionScanTest::sScan = nullptr;

TEST_F(OptionScanTest, StrikesYieldsAndFilters)
{
    OptionScanWindowInfoStruct* r = Open();
    ASSERT_TRUE(r);
    EXPECT_EQ(GetControlValueByID(r->window, 'Rdio', 2), 1);  // 11 days to go: the next expiration
    struct Case {
        long moneyness, kind, comparison;
        const char* yield;
        std::vector<std::string> symbols;
        float strike, callYield, putYield;  // of the first row
    } cases[] = {
        // Out-of-the-money calls: the first strike at or above the price.
        {1, 1, 1, "2", {"AAA", "BBB"}, 100, 0.04f, 0.045f},
        // In the money: the strike just below, the time value only:
        // (12 - (100 - 90)) / 100 = 2 %; BBB's (5.5 - 5) / 50 = 1 % fails.
        {2, 1, 1, "2", {"AAA"}, 90, 0.02f, 1.5f / 90},
        // Out-of-the-money puts yielding at most 1 %: BBB's 0.4 / 45.
        {1, 2, 2, "1", {"BBB"}, 45, 5.5f / 45, 0.4f / 45},
        // In-the-money puts: the first strike at or above, (4.5 - 0) / 100.
        {2, 2, 3, "0", {"AAA", "BBB"}, 100, 0.04f, 0.045f},
    };
    // Both yields are checked whichever kind was filtered, since a row carries both. In the second
    // case the put is out of the money, so its whole price counts, over the strike: 1.5 / 90. In
    // the third, AAA fails with that same 1.67 % and BBB passes with 0.4 / 45 = 0.89 %.
    for (const Case& c : cases) {
        Settings(r, "5", c.moneyness, c.kind, c.comparison, c.yield);
        Command(r->window, 'Scan');
        EXPECT_EQ(Symbols(r), c.symbols) << c.moneyness << c.kind;
        // The first row is dereferenced next, so an empty result has to end the test here.
        ASSERT_GT(r->count, 0u);
        const OptionScanInfoRec* row = OptionScanRow(r, kOptionScanFirstItem);
        EXPECT_FLOAT_EQ(row->strike, c.strike) << c.moneyness << c.kind;
        EXPECT_FLOAT_EQ(row->callYield, c.callYield) << c.moneyness << c.kind;
        EXPECT_FLOAT_EQ(row->putYield, c.putYield) << c.moneyness << c.kind;
        EXPECT_EQ(Text(r->window, 'Scan', 0), "Start Scan");
        EXPECT_EQ(Text(r->window, 'STxt', 1), "");
    }
    // The list value below the minimum is never downloaded; DDD and EEE
    // have no strike on one side of the price.
    const std::vector<std::string> asked = Asked();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "CCC"), 0);
    // One request in each of the four scans: at 80 DDD passes the minimum of 5, and its lack of a
    // strike above the price shows only once the chain has arrived.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "DDD"), 4);
    const OptionScanInfoRec* row = OptionScanRow(r, kOptionScanFirstItem);
    EXPECT_FLOAT_EQ(row->price, 100);
    EXPECT_FLOAT_EQ(row->callPrice, 4);
    // The arguments are the call flag, strike, years to expiration, underlying price, interest
    // rate and option price.
    EXPECT_FLOAT_EQ(row->callVolatility,
                    ComputePutCallVolatilityBlackScholes(1, 100, 11 / 365.0f, 100, 0.045f, 4));
    EXPECT_EQ(Text(r->window, 'STxt', 0), "Number of entries: 2");
    EXPECT_EQ(Text(r->window, 'STxt', 2), "11 days until expiration");
    EXPECT_EQ(server.requests().back().query.substr(server.requests().back().query.find('&')), "&m=2007-03");

    // The calendar month after the next expiration's.
    SetControlValueByID(r->window, 'Rdio', 2, 2);
    Command(r->window, 'Scan');
    EXPECT_EQ(server.requests().back().query.substr(server.requests().back().query.find('&')), "&m=2007-04");
    EXPECT_EQ(Text(r->window, 'STxt', 9), "") << "every chain came";

    // A service that answers no chain: the scan says so, and why.
    server.on("/q/os", FixtureResponse::Text("gone", 404));
    const size_t before = Asked().size();
    Command(r->window, 'Scan');
    // Requests pile up over the whole test, hence the difference. AAA, BBB, DDD and EEE are at or
    // above the minimum, so two tries each give 8 requests and the message counts 4 of 4.
    const size_t symbols = Asked().size() - before;
    ASSERT_GT(symbols, 0u);
    // Each symbol is asked twice: a quick try and a patient one.
    EXPECT_EQ(Text(r->window, 'STxt', 9), std::to_string(symbols / 2) + " of " + std::to_string(symbols / 2) +
                                              " option chains did not download: HTTP 404 from " + server.url(""));
}

TEST_F(OptionScanTest, PresetsThenStart)
{
    OptionScanWindowInfoStruct* r = Open();
    ASSERT_TRUE(r);
    struct Case {
        FourCC preset;
        const char* yield;
        long kind, comparison;
    } cases[] = {{'EPut', "2", 2, 1}, {'CPut', "1", 2, 2}, {'ECal', "2", 1, 1}, {'CCal', "1", 1, 2}};
    for (const Case& c : cases) {
        // Sets values that no preset produces, so each expectation below can hold only if the
        // preset wrote that control.
        Settings(r, "", 2, 0, 0, "");
        Command(r->window, c.preset);
        EXPECT_EQ(Text(r->window, 'ETxt', 0), "4500");
        EXPECT_EQ(Text(r->window, 'ETxt', 1), c.yield);
        EXPECT_EQ(GetControlValueByID(r->window, 'Rdio', 0), 1);
        EXPECT_EQ(GetControlValueByID(r->window, 'Rdio', 1), c.kind);
        EXPECT_EQ(GetControlValueByID(r->window, 'PopM', 2), c.comparison);
        const size_t before = Asked().size();
        Command(r->window, 'Scan');
        EXPECT_FLOAT_EQ(r->minimumListValue, 4500);
        // The field is in percent and the stored threshold is a fraction: "2" becomes 0.02.
        EXPECT_FLOAT_EQ(r->yieldThreshold, std::atof(c.yield) * 0.01f);
        EXPECT_EQ(r->calls, c.kind == 1);
        EXPECT_EQ(r->comparison, c.comparison);
        EXPECT_EQ(Asked().size(), before);  // no listed value reaches 4500
        EXPECT_EQ(r->count, 0u);
    }
    // Empty fields keep the settings of the last scan.
    SetControlCString(r->window, 'ETxt', 0, "");
    SetControlCString(r->window, 'ETxt', 1, "");
    Command(r->window, 'Scan');
    EXPECT_FLOAT_EQ(r->minimumListValue, 4500);
    // The last case ran with a yield of 1 %, and the emptied field must not turn that into 0.
    EXPECT_FLOAT_EQ(r->yieldThreshold, 0.01f);
}

TEST_F(OptionScanTest, DaysComeFromTheFirstChainNotLongPast)
{
    Serve(Chains("Fri, Mar 2, 2007"));  // AAA's chain expired three days ago
    OptionScanWindowInfoStruct* r = Open();
    ASSERT_TRUE(r);
    Settings(r, "5", 1, 1, 3, "0");
    Command(r->window, 'Scan');
    ASSERT_EQ(Symbols(r), (std::vector<std::string>{"AAA", "BBB"}));
    // An expiration already past counts as 0 days, not as a negative time.
    EXPECT_FLOAT_EQ(OptionScanRow(r, kOptionScanFirstItem)->callVolatility,
                    ComputePutCallVolatilityBlackScholes(1, 100, 0, 100, 0.045f, 4));
    EXPECT_FLOAT_EQ(OptionScanRow(r, kOptionScanFirstItem + 1)->callVolatility,
                    ComputePutCallVolatilityBlackScholes(1, 50, 11 / 365.0f, 50, 0.045f, 2));
    // The window's day count passes over AAA's expired chain and comes from BBB's, while each
    // row's volatility uses the days of its own chain.
    EXPECT_EQ(Text(r->window, 'STxt', 2), "11 days until expiration");
}

TEST_F(OptionScanTest, CellsComparesAndPages)
{
    OptionScanWindowInfoStruct* r = Open();
    ASSERT_TRUE(r);
    Settings(r, "5", 1, 1, 3, "0");
    Command(r->window, 'Scan');
    ASSERT_EQ(r->count, 2u);
    toolbox::ListViewRef list = r->browser;
    const uint32_t aaa = kOptionScanFirstItem, bbb = kOptionScanFirstItem + 1;
    // The reference points into the scan's own rows, so no new scan may start while it is in use.
    const OptionScanInfoRec& row = *OptionScanRow(r, aaa);
    EXPECT_EQ(toolbox::GetListViewCellText(list, aaa, 'Pcal'), "0.04");  // a fraction
    EXPECT_EQ(OptionScanDrawnText(row, 'Pcal'), "4.00");                   // drawn x 100
    EXPECT_EQ(OptionScanDrawnText(row, 'Pput'), "4.50");
    EXPECT_EQ(OptionScanDrawnText(row, 'Strk'), "100.00");
    EXPECT_EQ(toolbox::GetListViewCellText(list, aaa, 'Smbl'), "AAA");

    struct Case {
        FourCC property;
        bool aaaFirst, bbbFirst;
    } cases[] = {
        {'Smbl', true, false}, {'Pric', false, true}, {'Pcal', false, false},  // equal yields: neither
        {'Pput', false, true}, {'Strk', false, true}, {'zzzz', false, false},
    };
    // The compare answers whether the first item sorts strictly before the second, in ascending
    // order. Both call yields are 0.04 (4 / 100 and 2 / 50), so neither comes first; an unknown
    // property and an item against itself must give false too, or the sort would have no
    // consistent order.
    for (const Case& c : cases) {
        EXPECT_EQ(OptionScanBrowserControlItemCompare(list, aaa, bbb, c.property), c.aaaFirst);
        EXPECT_EQ(OptionScanBrowserControlItemCompare(list, bbb, aaa, c.property), c.bbbFirst);
        EXPECT_FALSE(OptionScanBrowserControlItemCompare(list, aaa, aaa, c.property));
    }

    std::vector<std::string> opened;
    toolbox::SetOpenURLHook([&](const std::string& url) { opened.push_back(url); });
    struct Key {
        uint16_t code;
        std::string tail;
    } keys[] = {
        {0xFFFF, "/q?d=t&s=AAA"},
        {0x3A, "/q/os?s=AAA"},
        {0x12, "html-intchart-rt.asp?symb=AAA&time=1dy"},
        {0x55, "html-intchart-rt.asp?symb=AAA&time=3mo"},
    };
    // The key held during the double-click picks the page. With 0xFFFF none of the other three
    // codes reads as held, and the quote page opens.
    for (const Key& k : keys) {
        // A copy, because the hooks stay installed after this pass of the loop has ended.
        const uint16_t held = k.code;
        toolbox::SetSimulatedVirtualKeys([held](uint16_t code) { return code == held; });
        // The Option key is a modifier, read from the system.
        toolbox::SetSimulatedModifierKeys(
            [held](toolbox::ModifierKey key) { return held == 0x3A && key == toolbox::ModifierKey::Option; });
        // Emptied on each pass so that a size of 1 proves one page per double-click.
        opened.clear();
        toolbox::SimulateListViewClick(list, aaa, 'Smbl', 2);
        ASSERT_EQ(opened.size(), 1u) << k.tail;
        EXPECT_NE(opened[0].find(k.tail), std::string::npos) << opened[0] << " " << k.tail;
    }

    // The cells draw into an image: odd rows on light blue.
    toolbox::BitmapContext image(700, 120);
    ASSERT_EQ(toolbox::DrawListViewInto(list, image), noErr);
    Rect odd{};
    int bbbRow = 0;
    toolbox::GetListViewItemRow(list, bbb, &bbbRow);
    // Rows count from 0, so BBB in the second place is the odd one.
    ASSERT_EQ(bbbRow, 1);
    toolbox::GetListViewCellRect(list, bbb, 'Cvol', &odd);
    const toolbox::Color shown = image.ColorAt(odd.left + 3, odd.top + 1);
    // The palette colour has 16-bit channels and the image reports 0 to 1, hence the division; the
    // tolerance absorbs rounding to 8 bits, a step of about 0.004.
    EXPECT_NEAR(shown.red, g.lightBlue.red / 65535.0, 0.01);
    EXPECT_NEAR(shown.green, g.lightBlue.green / 65535.0, 0.01);
    EXPECT_NEAR(shown.blue, g.lightBlue.blue / 65535.0, 0.01);
}

TEST_F(OptionScanTest, StopEndsBeforeTheNextSymbol)
{
    Serve(Chains(), 300);
    OptionScanWindowInfoStruct* r = Open();
    ASSERT_TRUE(r);
    Settings(r, "5", 1, 1, 3, "0");
    sScan = r->window;
    toolbox::EventLoopTimerRef stop = nullptr;
    // Fires once, 0.1 s into AAA's 0.3 s download. The same command that starts a scan stops a
    // running one, and the button's text tells which it will do.
    toolbox::InstallEventLoopTimer(0.1, 0, [](toolbox::EventLoopTimerRef) {
        EXPECT_EQ(GetControlCFString(sScan, 'Scan', 0), "Stop Scan");
        Command(sScan, 'Scan');
    }, &stop);
    Command(r->window, 'Scan');
    toolbox::RemoveEventLoopTimer(stop);
    // BBB was never requested: the stop takes effect between symbols and does not cut off the
    // current download.
    EXPECT_EQ(Asked(), std::vector<std::string>{"AAA"});
    EXPECT_EQ(Symbols(r), std::vector<std::string>{"AAA"});  // the symbol in its download still counts
    EXPECT_EQ(Text(r->window, 'Scan', 0), "Start Scan");
    // The scan must be marked as over, or the next command would be taken for another stop.
    EXPECT_EQ(r->scanning, 0);
}

TEST_F(OptionScanTest, AStartDuringAStoppedDownloadWaitsForIt)
{
    Serve(Chains(), 200);
    OptionScanWindowInfoStruct* r = Open();
    ASSERT_TRUE(r);
    Settings(r, "5", 1, 1, 3, "0");
    sScan = r->window;
    toolbox::EventLoopTimerRef stop = nullptr, start = nullptr;
    // Both timers fire within AAA's 0.2 s download: the stop at 0.05 s, the new start at 0.1 s
    // while the stopped scan is still waiting.
    toolbox::InstallEventLoopTimer(0.05, 0, [](toolbox::EventLoopTimerRef) { Command(sScan, 'Scan'); }, &stop);
    toolbox::InstallEventLoopTimer(0.1, 0, [](toolbox::EventLoopTimerRef) {
        Command(sScan, 'Scan');
        // The button already offers Stop although the second scan has not begun to download.
        EXPECT_EQ(GetControlCFString(sScan, 'Scan', 0), "Stop Scan");
    }, &start);
    // Returns only after the second scan as well, so the rows checked below are its results.
    Command(r->window, 'Scan');
    toolbox::RemoveEventLoopTimer(stop);
    toolbox::RemoveEventLoopTimer(start);
    // The first scan ended after AAA; the second ran once it had returned,
    // on a cleared list: no row twice.
    const std::vector<std::string> asked = Asked();
    EXPECT_EQ(asked.front(), "AAA");
    // Once for each scan. A count of 1 would mean the second start was lost.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "AAA"), 2);
    EXPECT_EQ(Symbols(r), (std::vector<std::string>{"AAA", "BBB"}));
    EXPECT_EQ(Text(r->window, 'Scan', 0), "Start Scan");
}

TEST_F(OptionScanTest, CloseDuringADelayedDownload)
{
    Serve(Chains(), 300);
    OptionScanWindowInfoStruct* r = Open();
    ASSERT_TRUE(r);
    Settings(r, "5", 1, 1, 3, "0");
    sScan = r->window;
    toolbox::EventLoopTimerRef close = nullptr;
    toolbox::InstallEventLoopTimer(0.1, 0, [](toolbox::EventLoopTimerRef) { SendWindowCloseEvent(sScan); }, &close);
    // The window is closed while this call is still running, so r must not be used after it; the
    // checks below go through sScan and the server.
    Command(r->window, 'Scan');
    toolbox::RemoveEventLoopTimer(close);
    EXPECT_EQ(Asked(), std::vector<std::string>{"AAA"});
    // The window may go only in a later turn of the event loop, so the loop is run until the
    // reference is invalid, for a limited time.
    ASSERT_TRUE(testsupport::PumpUntil([] { return !toolbox::IsValidWindowRef(sScan); }, 2000));
    WindowRef open = nullptr;
    GetWindowOfType(kOptionScanWindowType, &open, nullptr);
    EXPECT_EQ(open, nullptr);
    // Carries out the pending deletes inside this test, so that a fault in them shows here and not
    // in a later one.
    testsupport::FlushDeferredDeletes();
}

}  // namespace
