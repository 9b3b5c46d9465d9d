// The Get-Info window against the fixture quote service and its pages: the
// header that follows the quotes, the five tabs, the saved list, and a
// window closed while it waits for its own page.
#include "engine/DownloadQueue.h"
#include "engine/ExtendedQuotePages.h"
#include "engine/MarketClock.h"
#include "engine/QuoteRequests.h"
#include "engine/Tickers.h"
#include "foundation/ColorTextView.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/WindowStorage.h"
#include "tests/support/FixtureInformationPages.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Images.h"
#include "toolbox/Preferences.h"
#include "toolbox/RunLoop.h"
#include "toolbox/CustomViews.h"
#include "windows/GetInfoWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>

using namespace toolbox;
using testsupport::FixtureInformationPages;
using testsupport::FixtureQuote;
using testsupport::FixtureQuoteService;
using testsupport::FixtureResponse;

namespace {

// Compares the three channels exactly, with no tolerance. The tests compare a view's colour with
// the global colours, so a near match counts as a failure.
bool SameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Gives each test fresh globals, a fixed clock, a fixture server with one IBM quote and no stored
// window settings. Windows, requests and time scales are undone in TearDown, so nothing a test
// opens reaches the next one.
class GetInfoWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        // Comes first because the lines below write into g; a later reset would wipe the nib name
        // and the clock.
        ResetGlobals();
        g.mainNib = "Larkspire";
        // Thursday 15 March 2007, 10:30 in New York: the market is open.
        DateTimeRec now{2007, 3, 15, 10, 30, 0, 0};
        // The clock must be set before the quote is built, since the quote below takes its time
        // from g.now.
        g.now = DateToSeconds(&now);
        // Timers run at a twentieth of their length: one set for 1 s fires after about 50 ms.
        SetTimerTimeScale(0.05);
        fService = std::make_unique<FixtureQuoteService>();
        fPages = std::make_unique<FixtureInformationPages>(*fService);
        FixtureQuote q;
        q.symbol = "IBM";
        q.name = "INTL BUSINESS MACH";
        q.time = g.now;
        q.lastPrice = 95.10;
        // A last price of 95.10 with a change of 1.10 puts the previous close at 94.00. The
        // percentage checked in the first test rests on this pair.
        q.change = 1.10;
        q.bid = 95.05;
        q.ask = 95.15;
        q.open = 94.0;
        q.dayLow = 93.5;
        q.dayHigh = 95.5;
        q.yearLow = 72.0;
        q.yearHigh = 100.5;
        q.volume = 6000000;
        q.dividend = 1.20;
        fService->SetQuote(q);
        fPages->AddLogo("IBM");
        setenv("VANTREL_QUOTE_HOST", fService->server().c_str(), 1);
        SetSimpleDownloadTimeScale(0.2);
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_EQ(InitCommunicationLayer(), noErr);
        // Closing a window stores its tab and can rewrite the saved list, so both settings are
        // removed here. Otherwise the tab a test opens on would depend on the test that ran before
        // it.
        SetAppValue("DefaultGetInfoTab", std::nullopt);
        SetAppValue("GetInfoWindows", std::nullopt);
        // Only the first quit of a run writes the saved list. This lets each test count as a new
        // run.
        ResetGetInfoSavedAtQuit();
    }
    void TearDown() override
    {
        // Windows close first, while the communication layer and the fixture server they talk to
        // still exist.
        for (WindowRef w : WindowsInOrder())
            SendWindowCloseRequest(w);
        TearDownCommunicationLayer();
        DisposeAllQuoteRequests();
        SetSimpleDownloadTimeScale(1.0);
        SetTimerTimeScale(1.0);
        unsetenv("VANTREL_QUOTE_HOST");
    }
    // Copies the symbol into a writable buffer because NewGetInfoWindow writes the registered form
    // back through its argument, so a string literal can't be passed on. The symbol may have at
    // most 15 characters; the written-back form is dropped here.
    WindowRef Open(const char* symbol, const Rect* bounds = nullptr)
    {
        char text[16] = {};
        std::strcpy(text, symbol);
        return NewGetInfoWindow(text, bounds);
    }
    // The cast is unchecked, so w must be a Get-Info window that is still open. The record belongs
    // to the window, and callers don't free it.
    static GetInfoWindowStruct* Record(WindowRef w) { return static_cast<GetInfoWindowStruct*>(GetWindowStorage(w)); }
    // Yields null when the view is missing or of another class. Most tests use the result
    // directly, so a wrong id shows up as a crash and not as a failed comparison.
    static HIColorTextView* ColorText(WindowRef w, int id)
    {
        return dynamic_cast<HIColorTextView*>(GetViewByID(w, {'DTxt', id}));
    }
    static std::string Text(WindowRef w, int id) { return GetControlCFString(w, 'STxt', id); }
    // The lookup's error code is ignored; c starts as null so that an id that isn't found comes
    // back as null.
    static ControlRef Control(WindowRef w, FourCC sig, int id)
    {
        ControlRef c = nullptr;
        GetControlBySigAndID(w, sig, id, &c);
        return c;
    }
    // As the user picks the tab.
    void ShowTab(WindowRef w, int tab) { ClickTab(Control(w, 'Tab#', 0), tab); }
    // Declared before fPages, which is built on a reference to the service. Members are destroyed
    // in reverse order, so the pages go before the service.
    std::unique_ptr<FixtureQuoteService> fService;
    std::unique_ptr<FixtureInformationPages> fPages;
};

TEST_F(GetInfoWindow, OpensWithTheExtendedQuoteAndFollowsTheQuotes)
{
    WindowRef w = Open("IBM");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWindowTitle(w), "IBM Information");
    GetInfoWindowStruct* gi = Record(w);
    ASSERT_NE(gi, nullptr);
    EXPECT_STREQ(gi->symbol, "IBM");
    EXPECT_EQ(gi->module->moduleType, FourCC('Info'));
    // Tab 1 was fetched while the window opened.
    EXPECT_EQ(GetControlValueByID(w, 'Tab#', 0), 1);
    EXPECT_EQ(Text(w, 100), "INTL BUSINESS MACH");
    EXPECT_EQ(Text(w, 9), "3,001,000");
    EXPECT_EQ(Text(w, 13), "76,080");  // 76.08 billions, in millions
    EXPECT_EQ(Text(w, 16), "18.50");
    // The serial tells whether the view has received a picture; 0 means none has been set.
    EXPECT_NE(ImageViewImageSerial(Control(w, 'Logo', 0)), 0u);
    EXPECT_EQ(ImageViewImageWidth(Control(w, 'Logo', 0)), 64);
    EXPECT_FALSE(IsControlVisible(Control(w, 'Spin', 0)));

    // The header follows the engine's quotes.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return Record(w)->lastTick.price != 0; }, 8000))
        << fService->RequestCount() << " CSV requests";
    EXPECT_EQ(ColorText(w, 0)->text, "95.10");
    EXPECT_EQ(ColorText(w, 10)->text, "1.10");
    EXPECT_TRUE(SameColor(ColorText(w, 10)->color, g.darkGreen));
    EXPECT_EQ(Text(w, 6), "93.50-95.50");
    EXPECT_EQ(Text(w, 7), "72.00-100.50");
    EXPECT_EQ(Text(w, 8), "6,000,000");
    EXPECT_EQ(Text(w, 4), "94.00");
    // The change is measured against the previous close, not the last price: 1.10 / (95.10 - 1.10)
    // = 0.0117, shown as 1.17%.
    EXPECT_EQ(ColorText(w, 11)->text, "1.17%");

    // A lower price: red against the quote shown before.
    GenericTickRec tick = Record(w)->lastTick;
    // The two colours follow different rules. The price is compared with the one drawn before it,
    // here 94.00 after 95.10; the change is coloured by its own sign, here -0.5.
    tick.price = 94.0f;
    tick.dayChange = -0.5f;
    DrawTick(Record(w), &tick);
    EXPECT_TRUE(SameColor(ColorText(w, 0)->color, g.darkRed));
    EXPECT_TRUE(SameColor(ColorText(w, 10)->color, g.darkRed));
    // 96.00 follows 94.00, so the price turns green although the day's change is still negative.
    tick.price = 96.0f;
    DrawTick(Record(w), &tick);
    EXPECT_TRUE(SameColor(ColorText(w, 0)->color, g.darkGreen));
    // The price is again 96.00, equal to the one just drawn, so it turns black. That works only
    // because DrawTick keeps each tick it draws as the next one's reference. A change of 0 makes
    // the percentage black too.
    tick.dayChange = 0;
    DrawTick(Record(w), &tick);
    EXPECT_TRUE(SameColor(ColorText(w, 0)->color, g.black));
    EXPECT_TRUE(SameColor(ColorText(w, 11)->color, g.black));
}

TEST_F(GetInfoWindow, SymbolsAndTheirLimits)
{
    // An array with room to spare, since the default symbol is written into the caller's buffer
    // when it is empty.
    char empty[16] = "";
    WindowRef w = NewGetInfoWindow(empty, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(empty, "QQQQ");
    EXPECT_EQ(GetWindowTitle(w), "QQQQ Information");
    char tooLong[16] = "ABCDEFGHIJKL";  // 12 characters
    // Counted before the refused call, so that a window created and then left behind would be
    // noticed as well as a wrong return value.
    const size_t windows = WindowsInOrder().size();
    EXPECT_EQ(NewGetInfoWindow(tooLong, nullptr), nullptr);
    EXPECT_EQ(WindowsInOrder().size(), windows);
    // A symbol that goes into the URLs percent-encoded.
    WindowRef index = Open("^DJI");
    ASSERT_NE(index, nullptr);
    bool asked = false;
    // Looks through the whole request log, because the QQQQ window opened earlier has left its own
    // requests there and later ones may follow the quote page.
    for (const auto& r : fService->httpServer().requests())
        asked = asked || r.target == "/q?d=t&s=%5EDJI";
    EXPECT_TRUE(asked);
}

// The registered symbol goes back to the caller, who hands it on (At a
// Glance opens its other windows with it).
TEST_F(GetInfoWindow, TheCallerGetsTheSymbolAsRegistered)
{
    for (const char* typed : {"DJI", "IXIC", "IBM"}) {
        // Larger than the symbol field because the text may grow on return: DJI goes in with three
        // characters and comes back as ^DJI with four.
        char symbol[kSymbolFieldSize + 2] = {};
        std::strcpy(symbol, typed);
        WindowRef w = NewGetInfoWindow(symbol, nullptr);
        ASSERT_NE(w, nullptr) << typed;
        // The caller's buffer and the window's record must agree, or another window opened with
        // the returned symbol would ask for a different one.
        EXPECT_STREQ(symbol, Record(w)->symbol);
        EXPECT_EQ(std::string(symbol), std::strcmp(typed, "IBM") == 0 ? std::string("IBM") : "^" + std::string(typed));
        EXPECT_EQ(GetWindowTitle(w), std::string(typed) + " Information");  // the title keeps the typed form
    }
}

// A page is outside input: its company name is shown as written, and
// numbers beyond what the fields can hold are clamped, not converted
// with undefined results.
TEST_F(GetInfoWindow, AHostilePageShowsAsWrittenAndHugeNumbersClamp)
{
    FixtureQuote q;
    q.symbol = "EVIL";
    q.name = "<i>Evil</i><img src=x>";
    q.time = g.now;
    q.lastPrice = 10;
    fService->SetQuote(q);
    WindowRef w = Open("EVIL");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Text(w, 100), q.name);
    EXPECT_FALSE(testsupport::ControlRendersMarkup(Control(w, 'STxt', 100)));
    // Every label the window fills at run time shows plain text.
    for (int id : {0, 1, 2, 8, 9, 13, 15, 16})
        EXPECT_FALSE(testsupport::ControlRendersMarkup(Control(w, 'STxt', id))) << id;

    struct Case {
        float marketCap;
        const char* shown;  // in millions
    };
    const float huge = std::numeric_limits<float>::max();
    // The value is divided by a million and then held to the signed 64-bit range. The largest
    // float, about 3.4e38, gives 3.4e32 and stops at the upper limit, as infinity does; NaN
    // becomes 0; 2.5e12 is in range and gives 2,500,000.
    for (const Case& c : {Case{huge, "9,223,372,036,854,775,807"}, Case{-huge, "-9,223,372,036,854,775,808"},
                          Case{std::numeric_limits<float>::infinity(), "9,223,372,036,854,775,807"},
                          Case{std::numeric_limits<float>::quiet_NaN(), "0"}, Case{2.5e12f, "2,500,000"}}) {
        // Drawn straight from a record, without a page, since only this way can infinity and NaN
        // be put in. Zeroing the rest keeps the other fields defined.
        ExtendedTickRec e{};
        std::snprintf(e.fullName, sizeof e.fullName, "%s", "<b>Bold</b>");
        e.marketCap = c.marketCap;
        DrawExtendedTick(Record(w), &e);
        EXPECT_EQ(Text(w, 13), c.shown) << c.marketCap;
        EXPECT_EQ(Text(w, 100), "<b>Bold</b>");
    }

    // A headline dated past the clock's range shows the last date it holds.
    fService->httpServer().on(FixtureInformationPages::kNewsPath,
                              FixtureResponse::Text("1\thttp://a.example.net/1\t<b>Loud</b>\t99999999999\t\n"));
    ShowTab(w, 2);
    EXPECT_EQ(GetLinkTextViewText(Control(w, 'URLV', 0)), "<b>Loud</b>");
    char last[32];
    // The headline's time of 99999999999 doesn't fit in 32 bits, so it is held at 4294967295.
    // Building the expected text with the window's own date function keeps the test free of the
    // date format.
    CreateDateYearAndMinuteCString(UINT32_MAX, last);
    EXPECT_EQ(ColorText(w, 20)->text, std::string("<b>Loud</b>  -  ") + last);
}

TEST_F(GetInfoWindow, TheDividendYieldWaitsForAPrice)
{
    WindowRef w = Open("IBM");
    ASSERT_NE(w, nullptr);
    ExtendedTickRec e{};
    e.dividend = 1.2f;
    GetInfoWindowStruct* gi = Record(w);
    // Set right before the draw because the engine's quotes write the same field whenever the run
    // loop turns. A price of 0 means no quote yet, and dividing by it would give no usable yield.
    gi->lastTick.price = 0;
    DrawExtendedTick(gi, &e);
    EXPECT_EQ(Text(w, 15), "1.20 (N/A)");
    // With a price the yield is dividend over price: 1.20 / 60.00 = 0.02, shown as 2.00%.
    gi->lastTick.price = 60.0f;
    DrawExtendedTick(gi, &e);
    EXPECT_EQ(Text(w, 15), "1.20 (2.00%)");
}

TEST_F(GetInfoWindow, NewsTabShowsSixHeadlinesAsLinks)
{
    WindowRef w = Open("IBM");
    ASSERT_NE(w, nullptr);
    ShowTab(w, 2);
    EXPECT_TRUE(IsControlVisible(Control(w, 'TabN', 2)));
    EXPECT_FALSE(IsControlVisible(Control(w, 'TabN', 1)));
    // The first item is a paid one: slot 0 shows the next.
    EXPECT_EQ(GetLinkTextViewText(Control(w, 'URLV', 0)), "IBM shares rise & fall");
    EXPECT_EQ(GetLinkTextViewURL(Control(w, 'URLV', 0)), "http://news.example.net/IBM/2?a=1&b=2");
    EXPECT_EQ(GetLinkTextViewText(Control(w, 'URLV', 5)), "IBM names new chief");
    char date[32];
    // The page counts seconds from 1970 and the toolbox from 1904; 2082844800 is the distance
    // between the two. The sum, 3256801200, still fits in an unsigned 32-bit value but not in a
    // signed one.
    CreateDateYearAndMinuteCString(1173960000u - 3600 + 2082844800u, date);
    EXPECT_EQ(ColorText(w, 20)->text, std::string("IBM shares rise & fall  -  ") + date);

    // A reply whose third line lacks its tabs ends the list there; the
    // slots beyond keep what they showed.
    fService->httpServer().on(FixtureInformationPages::kNewsPath,
                              FixtureResponse::Text("1\thttp://a.example.net/1\tFirst\t1173960000\t\n"
                                                    "2\thttp://a.example.net/2\tSecond\t1173960000\t\n"
                                                    "broken line\n"
                                                    "4\thttp://a.example.net/4\tFourth\t1173960000\t\n"));
    // Clicking the tab that is already showing fetches its page again, which is how the new reply
    // gets in.
    ShowTab(w, 2);
    EXPECT_EQ(GetLinkTextViewText(Control(w, 'URLV', 0)), "First");
    EXPECT_EQ(GetLinkTextViewText(Control(w, 'URLV', 1)), "Second");
    // This headline is left from the first page. The fourth line is well formed, but reading
    // stopped at the broken one, so it reaches neither slot 2 nor slot 3.
    EXPECT_EQ(GetLinkTextViewText(Control(w, 'URLV', 2)), "Analysts on IBM");
}

TEST_F(GetInfoWindow, ChartTabsAskDistinctURLsAndKeepAnImageThatDoesNotDecode)
{
    WindowRef w = Open("IBM");
    ASSERT_NE(w, nullptr);
    // Tabs 3 to 5 each have their own image view, numbered from 0, hence tab - 3.
    for (int tab = 3; tab <= 5; ++tab) {
        ShowTab(w, tab);
        EXPECT_NE(ImageViewImageSerial(Control(w, 'HIiv', tab - 3)), 0u) << tab;
        EXPECT_TRUE(IsControlVisible(Control(w, 'TabN', tab)));
    }
    // A repeat of the first chart. It makes four requests in all, two of them for the same period,
    // so four distinct queries prove that a repeat doesn't reuse its URL.
    ShowTab(w, 3);
    std::set<std::string> queries;
    std::vector<std::string> times;
    for (const auto& r : fService->httpServer().requests())
        if (r.path == FixtureInformationPages::kChartPath) {
            queries.insert(r.query);
            // 17 is the length of a text such as time=1dy&freq=5mi, which cuts off the part of the
            // query that differs from one request to the next.
            times.push_back(r.query.substr(r.query.find("time="), 17));
        }
    EXPECT_EQ(queries.size(), 4u);  // every request its own rand
    // Fatal on a mismatch, because the lines below index into the list.
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0], "time=1dy&freq=5mi");
    EXPECT_EQ(times[1], "time=3mo&freq=1dy");
    EXPECT_EQ(times[2], "time=1yr&freq=1wk");

    // The serial changes when a new picture is set. An equal serial after the bad reply therefore
    // proves that the old picture was left in place, not merely that some picture is there.
    const unsigned shown = ImageViewImageSerial(Control(w, 'HIiv', 0));
    fService->httpServer().on(FixtureInformationPages::kChartPath, FixtureResponse::Text("<html>busy</html>"));
    ShowTab(w, 3);
    EXPECT_EQ(ImageViewImageSerial(Control(w, 'HIiv', 0)), shown);
    // The progress indicator must stop on a failed decode too, not only when a chart arrives.
    EXPECT_FALSE(IsControlVisible(Control(w, 'Spin', 0)));
}

// Without their servers (a fresh install) the logo and the chart tabs say
// which setting they need where the picture would be; a chart server that
// fails says how.
TEST_F(GetInfoWindow, TheLogoAndChartsSayWhyTheyAreEmpty)
{
    unsetenv("VANTREL_QUOTE_HOST");
    // Only the quote pages get a server of their own. The window can open with its data, while the
    // logo and the charts have none.
    SetAppValue("QuoteServer_YahooPages", PlistValue(fService->server()));
    WindowRef w = Open("IBM");
    ASSERT_NE(w, nullptr);
    // The logo's message may arrive only after the window has opened, so the run loop has to turn
    // until there is some text.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !GetControlCFString(w, 'Logo', 0).empty(); }, 3000));
    EXPECT_EQ(GetControlCFString(w, 'Logo', 0), "No logo server: set QuoteServer_Logos in the settings file");
    ShowTab(w, 3);
    EXPECT_EQ(GetControlCFString(w, 'HIiv', 0), "No chart server: set QuoteServer_ChartImages in the settings file");
    SendWindowCloseRequest(w);

    SetAppValue("QuoteServer_ChartImages", PlistValue(fService->server()));
    fService->httpServer().on(FixtureInformationPages::kChartPath, FixtureResponse::Text("gone", 410));
    w = Open("IBM");
    ASSERT_NE(w, nullptr);
    ShowTab(w, 4);
    // Tab 4 draws into image view 1, so the message is looked for there.
    EXPECT_EQ(GetControlCFString(w, 'HIiv', 1), "The chart did not download: HTTP 410 from " + fService->server());
    // These settings outlive the test and SetUp doesn't remove them, so they are taken out here;
    // otherwise later tests would find servers configured.
    SetAppValue("QuoteServer_YahooPages", std::nullopt);
    SetAppValue("QuoteServer_ChartImages", std::nullopt);
}

TEST_F(GetInfoWindow, AWindowClosedDuringItsOwnFetchIsNotTouchedAgain)
{
    // The quote page takes a while; meanwhile the window is closed.
    fService->httpServer().on(FixtureInformationPages::kQuotePagePath, [this](const testsupport::FixtureRequest&) {
        FixtureResponse r = FixtureResponse::Chunked({{400, fPages->QuotePage("IBM")}});
        return r;
    });
    EventLoopTimerRef closer = nullptr;
    // Fires while Open is still waiting, because the window's fetch keeps the run loop turning.
    // The callback captures nothing, so it finds the window by its type, and it removes its own
    // timer so that it can't fire again.
    InstallEventLoopTimer(0.1, 0.0, [](EventLoopTimerRef t) {
        RemoveEventLoopTimer(t);
        WindowRef w = nullptr;
        GetWindowOfType(kGetInfoWindowType, &w, nullptr);
        if (w)
            SendWindowCloseRequest(w);
    }, &closer);
    // The caller gets no window that is already gone.
    EXPECT_EQ(Open("IBM"), nullptr);
    WindowRef left = nullptr;
    GetWindowOfType(kGetInfoWindowType, &left, nullptr);
    EXPECT_EQ(left, nullptr);
    testsupport::PumpFor(300);  // late replies and timers find nothing
}

TEST_F(GetInfoWindow, CollapsesAndExpands)
{
    WindowRef w = Open("IBM");
    ASSERT_NE(w, nullptr);
    // The full height is noted before collapsing, to be compared after the window is expanded
    // again.
    const int expanded = GetWindowBounds(w).height();
    // Setting the control's value sends no command by itself, so the command follows by hand. The
    // handler reads the value: 0 collapses the window and 1 expands it.
    SetControlValueByID(w, 'Disc', 0, 0);
    SendCommandProcessEventToTarget(GetWindowEventTarget(w), 'Disc');
    EXPECT_EQ(GetWindowBounds(w).height(), kGetInfoCollapsedHeight);
    // The user's resize keeps the height.
    SendWindowBoundsChanged(w, Rect{0, 0, 200, 500});
    EXPECT_EQ(GetWindowBounds(w).height(), kGetInfoCollapsedHeight);
    EXPECT_EQ(GetWindowBounds(w).width(), 500);
    SetControlValueByID(w, 'Disc', 0, 1);
    SendCommandProcessEventToTarget(GetWindowEventTarget(w), 'Disc');
    EXPECT_EQ(GetWindowBounds(w).height(), expanded);
}

TEST_F(GetInfoWindow, TheTabComesBackAndTheSavedListFollowsTheWindows)
{
    SetAppValue("DefaultGetInfoTab", PlistValue(int64_t(6)));
    WindowRef one = Open("IBM");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(GetControlValueByID(one, 'Tab#', 0), 1);  // 6 or more: tab 1
    // Sets the value without a click, so no page is fetched; closing the window reads the tab from
    // the control.
    SetControlValueByID(one, 'Tab#', 0, 4);
    // Only 20 high, so the window opens collapsed, with its disclosure control at 0, and keeps the
    // left edge of 50.
    const Rect collapsed{100, 50, 120, 450};
    WindowRef two = Open("GE", &collapsed);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(GetControlValueByID(two, 'Disc', 0), 0);
    EXPECT_EQ(GetWindowBounds(two).height(), kGetInfoCollapsedHeight);
    EXPECT_EQ(GetWindowBounds(two).left, 50);

    // Closing one of two leaves the list alone and keeps its tab.
    SetAppValue("GetInfoWindows", PlistValue(PlistValue::Array{PlistValue("marker")}));
    SendWindowCloseRequest(one);
    EXPECT_EQ(CopyAppValue("DefaultGetInfoTab")->integerOr(0), 4);
    // The marker stands in for a real list: one entry left means that closing this window didn't
    // write the setting.
    EXPECT_EQ(CopyAppValue("GetInfoWindows")->asArray()->size(), 1u);
    // Closing the last one outside a quit empties it.
    SendWindowCloseRequest(two);
    EXPECT_TRUE(CopyAppValue("GetInfoWindows")->asArray()->empty());

    // At quit ('Term'): the windows open then are saved, each closes, and
    // a second quit of the run leaves the list as the first wrote it.
    const Rect place{200, 60, 500, 460};
    WindowRef three = Open("IBM", &place);
    WindowRef four = Open("GE");
    ASSERT_TRUE(three && four);
    // Must be set before the events are sent. Without it the closes count as ordinary ones, and
    // the last would empty the list.
    g.flags |= kQuittingFlag;
    ModuleRec* module = Record(three)->module;
    // The first event saves both windows while both are open, then closes its own. If the second
    // event saved again, only GE would remain in the list.
    SendPluginSpecificEvent(module, module->pluginID, kTerminateEventKind, nullptr);
    module = Record(four)->module;
    SendPluginSpecificEvent(module, module->pluginID, kTerminateEventKind, nullptr);
    const PlistValue::Array saved = *CopyAppValue("GetInfoWindows")->asArray();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(*saved[0].find("Symbol")->asString(), "GE");  // newest registered first
    EXPECT_EQ(*saved[1].find("Symbol")->asString(), "IBM");
    EXPECT_EQ(UnpackWindowRect(*saved[1].find("WindowRect")->asInteger()).left, 60);
    EXPECT_EQ(UnpackWindowRect(*saved[1].find("WindowRect")->asInteger()).top, 200);
    WindowRef gone = nullptr;
    GetWindowOfType(kGetInfoWindowType, &gone, nullptr);
    EXPECT_EQ(gone, nullptr);
    // Opened while the quit flag is still set, to play a second quit in the same run. The list
    // must stay at two entries, not shrink to this one window.
    WindowRef five = Open("IBM");
    module = Record(five)->module;
    SendPluginSpecificEvent(module, module->pluginID, kTerminateEventKind, nullptr);
    EXPECT_EQ(CopyAppValue("GetInfoWindows")->asArray()->size(), 2u);
    // Cleared so that reopening the windows, and closing them in TearDown, happen outside a quit.
    g.flags &= ~kQuittingFlag;

    // The next start reopens them, the last entry first; a symbol too long
    // for the record is skipped.
    PlistValue::Array list = saved;
    list.push_back(PlistValue(PlistValue::Dictionary{{"Symbol", PlistValue("ABCDEFGHIJKLM")},
                                                     {"WindowRect", PlistValue(int64_t(PackWindowRect(place)))}}));
    list.push_back(PlistValue(PlistValue::Dictionary{{"Symbol", PlistValue("MSFT")}}));  // no rectangle
    SetAppValue("GetInfoWindows", PlistValue(list));
    OpenGetInfoWindowsFromPrefs();
    std::vector<std::string> symbols;
    WindowStorageRec* iterator = nullptr;
    WindowRef w = nullptr;
    // The iterator starts as null and carries the position from call to call; a null window ends
    // the walk.
    for (GetWindowOfType(kGetInfoWindowType, &w, &iterator); w; GetWindowOfType(kGetInfoWindowType, &w, &iterator))
        symbols.push_back(Record(w)->symbol);
    // The list is read from its end: MSFT has no rectangle and the 13-character symbol is too
    // long, so neither opens; then come IBM and GE. The walk returns the newest first, which
    // matches the saved order, so it survives a restart.
    EXPECT_EQ(symbols, (std::vector<std::string>{"GE", "IBM"}));  // IBM opened first
}

TEST(GetInfoTexts, CleanURLAndTheSavedRectangle)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Each replacement can form a new match with the text after it: &amp;amp; becomes &amp; and
    // then &. A search that went on past the replacement would stop one step early.
    const Case cases[] = {
        {"a&amp;b", "a&b"},
        {"&amp;amp;", "&"},  // searched again from the start
        {"x&amp;y&amp;z\\", "x&y&z"},
        {"two\\\\", "two\\"},  // one trailing backslash only
        {"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        // CleanURL edits the text in place, so each case is copied out of its literal first.
        char text[64];
        std::strcpy(text, c.in);
        CleanURL(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
    // The negative top checks that the sign survives packing; a window can lie partly above or
    // left of the main screen.
    const Rect r{-20, 30, 400, 1200};
    EXPECT_EQ(UnpackWindowRect(PackWindowRect(r)), r);
    // Each edge takes 16 bits, top in the highest and right in the lowest, so an edge must lie
    // between -32768 and 32767. Saved lists hold this number, so a changed order would misplace
    // windows saved earlier.
    EXPECT_EQ(PackWindowRect(Rect{1, 2, 3, 4}), 0x0001000200030004);
}

}  // namespace
