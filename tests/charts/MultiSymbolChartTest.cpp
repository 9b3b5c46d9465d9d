// The multi-symbol chart: 'Graf' and 'EoDG' on several portfolio rows make
// one comparison chart with one module and one percentage layer; its lines
// take the symbol colours; its drawer writes only the MQ_ keys; it restarts
// with every symbol, the TICK index too; it stops at the layer's 32 lines
// and says so once; it saves an intraday document of its first symbol.
#include "charts/ChartSettings.h"
#include "charts/GraphDocument.h"
#include "charts/GraphPercentage.h"
#include "charts/MultiGraphsWindow.h"
#include "charts/MultipleQuoteObject.h"
#include "engine/Modules.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/fixtures/folio/PortfolioWindows.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Dialogs.h"
#include "toolbox/ListView.h"
#include "toolbox/Menus.h"
#include "toolbox/Preferences.h"
#include "toolbox/PropertyList.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using charttest::At;
using charttest::ModuleIsListed;
using charttest::Command;
using testsupport::PumpUntil;

namespace {

// Walks the global module list to its null end. Tests compare the count before and after a
// command, so modules that were already there do not matter.
int CountModules()
{
    int n = 0;
    for (ModuleRec* m = g.moduleList; m; m = m->next)
        ++n;
    return n;
}

// Gathers the module's live subscriptions, leaving out links marked unlinked or without a ticker.
// A null module gives an empty vector. The pointers are borrowed from the module's list, so they
// are read at once and never freed here.
std::vector<TickerLLRec*> Subscriptions(ModuleRec* module)
{
    std::vector<TickerLLRec*> links;
    for (TickerLLRec* link = module ? module->subscriptions : nullptr; link; link = link->next)
        if (!link->unlinked && link->ticker)
            links.push_back(link);
    return links;
}

// The first live link whose symbol matches exactly, case included, or nullptr when the module does
// not hold the symbol.
TickerLLRec* Subscription(ModuleRec* module, const char* symbol)
{
    for (TickerLLRec* link : Subscriptions(module))
        if (std::strcmp(link->ticker->symbol, symbol) == 0)
            return link;
    return nullptr;
}

// Finds the comparison charts among the open windows by window name. The property is read as a
// TScrollWindow, and the cast down to TMultiGraphsWindow rests on the name test alone. A window
// whose property is null is left out.
std::vector<TMultiGraphsWindow*> ComparisonCharts()
{
    std::vector<TMultiGraphsWindow*> charts;
    for (toolbox::WindowRef w : toolbox::WindowsInOrder())
        if (toolbox::GetWindowName(w) == kMultipleGraphsWindowName)
            if (auto* chart = static_cast<TScrollWindow*>(toolbox::GetWindowProperty(w, kChartWindowProperty)))
                charts.push_back(static_cast<TMultiGraphsWindow*>(chart));
    return charts;
}

// Every key a chart window may write.
std::vector<std::string> AllChartKeys()
{
    std::vector<std::string> keys = GraphDocumentSettingsKeys(false);
    for (const std::string& key : GraphDocumentSettingsKeys(true))
        keys.push_back(key);
    // The order matters: the OK test walks this list to collect what was written and compares the
    // result with a vector in the same order.
    for (const char* name : {"PercentForY", "Sampling", "FrequencyRadio", "MinutesPerVGuide", "PixelsToAdvance",
                             "StartSecs", "EndSecs", "TimePeriod"})
        keys.push_back(std::string("MQ_") + name);
    return keys;
}

// Shared ground for the tests: a fixed clock, chart preferences emptied on both sides of each
// test, the two multi-chart services pointed at the real functions, and alerts collected instead
// of shown. The portfolio window is built only when a test sends a command to rows.
class MultiSymbolChart : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::EnsureApplication();
        toolbox::SetMenuBarFromNib("Larkspire", "MenuBar");
    }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        g.now = At(2006, 3, 15, 9, 0);  // a Wednesday
        // Charts read these preferences as they open, so one left by an earlier test would change
        // the sampling or the scale.
        ClearKeys();
        // The whole service table is copied before two of its entries are replaced, and TearDown
        // puts the copy back. The forty-row test calls through those entries directly.
        fSavedMarket = gMarketWindows;
        gMarketWindows.openMultipleChart = OpenMultipleChart;
        gMarketWindows.addQuoteToMultipleChart = AddQuoteToMultipleChart;
        toolbox::SetAlertHook([this](const std::string& message, const std::string& explanation) {
            fAlerts.push_back(message + " " + explanation);
        });
    }
    void TearDown() override
    {
        // The helper returns its own vector, so closing windows inside the loop does not disturb
        // the walk.
        for (TMultiGraphsWindow* chart : ComparisonCharts())
            chart->Close();
        // The windows may outlive Close until events have been pumped. The portfolio scope is
        // dropped only after this wait, when the charts are gone.
        PumpUntil([] { return ComparisonCharts().empty(); }, 3000);
        fScope.reset();
        charttest::DisposeChartCursorOverlays();
        testsupport::FlushDeferredDeletes();
        // The alert hook holds this fixture's pointer, and the save hook set by the saving test
        // refers to that test's locals. Both have to go before the next test can raise a dialog.
        toolbox::SetAlertHook({});
        toolbox::SetSaveDialogHook({});
        gMarketWindows = fSavedMarket;
        ClearKeys();
    }
    static void ClearKeys()
    {
        // Setting nullopt removes the key rather than storing a value, which is what lets the OK
        // test read a key's presence as proof that the chart wrote it.
        for (const std::string& key : AllChartKeys())
            toolbox::SetAppValue(key, std::nullopt);
    }
    // A portfolio window of these rows, all selected, and the command on it.
    void CommandOnRows(const std::vector<const char*>& symbols, FourCC command)
    {
        if (!fScope)
            fScope = std::make_unique<fakefolio::PortfolioWindowScope>();
        // The window and its rows are made on the first call and kept for the rest of the test. A
        // later call ignores its symbols and selects the same rows again, so it may pass an empty
        // list.
        if (!fFolio) {
            InitPortfolioWindows();
            fFolio = NewTickerWindow(nullptr, true);
            // A failed ASSERT leaves only this helper, not the calling test, which then goes on to
            // its own checks.
            ASSERT_NE(fFolio, nullptr);
            for (const char* symbol : symbols) {
                // Each symbol is handed over in a writable copy. The copy is not bounded, so a
                // symbol may have at most 31 characters and its terminator.
                char buffer[32];
                std::strcpy(buffer, symbol);
                ASSERT_NE(RegisterAndAddQuoteToList(fFolio, buffer, 0, 1, -1, nullptr), nullptr) << symbol;
            }
        }
        TickerWindowStruct* tw = GetTickerWindowStruct(fFolio);
        std::vector<UInt32> rows;
        // Selection works by unique row ID, so the IDs are collected afresh from the current tab
        // on every call.
        for (TickerLLRec* r = *GetCurrentTabRowList(tw); r; r = r->next)
            rows.push_back(r->uniqueID);
        ASSERT_EQ(toolbox::SetListViewSelection(tw->browser, rows), noErr);
        toolbox::Event event = toolbox::MakeCommandEvent(command);
        ASSERT_EQ(toolbox::SendEventToEventTarget(event, toolbox::GetWindowEventTarget(fFolio)), noErr);
    }
    // Opens a chart without a portfolio window: a new module is created and its own pluginID is
    // passed as the chart's ID.
    multipleQuoteObject* Open(const char* first, bool endOfDay = false)
    {
        ModuleRec* module = CreateUinqueModule(kChartModuleType);
        return static_cast<multipleQuoteObject*>(OpenMultipleChart(module, first, module->pluginID, endOfDay));
    }
    // Delivers one tick to the chart's own module. The price less dayChange is the previous close
    // the percentages are measured from: 50 with a change of -1 gives a reference of 51.
    static void Send(TScrollWindow* chart, const char* symbol, UInt32 time, float price, float dayChange)
    {
        GenericTickRec tick = charttest::Tick(symbol, time, price);
        tick.dayChange = dayChange;
        SendPluginSpecificEvent(chart->module, chart->module->pluginID, kQuoteEventKind, &tick);
    }

    std::unique_ptr<fakefolio::PortfolioWindowScope> fScope;
    toolbox::WindowRef fFolio = nullptr;
    MarketWindowServices fSavedMarket;
    // One entry for each alert, message and explanation joined by a space, so a test can count the
    // alerts and search their text.
    std::vector<std::string> fAlerts;
};

TEST_F(MultiSymbolChart, GrafOnThreeRowsIsOneChartOfThreeColouredLines)
{
    // Both preferences must be stored before the command, since the window reads them on opening.
    // With 6 % over a band about 400 pixels high, a move of 1 % is some 67 pixels, enough to find
    // the middle of a segment.
    toolbox::SetAppValue("MQ_PixelsToAdvance", toolbox::PlistValue(int64_t(10)));
    toolbox::SetAppValue("MQ_PercentForY", toolbox::PlistValue(int64_t(6)));
    const int modulesBefore = CountModules();
    CommandOnRows({"AAPL", "MSFT", "IBM"}, 'Graf');
    const auto charts = ComparisonCharts();
    ASSERT_EQ(charts.size(), 1u);
    TMultiGraphsWindow* w = charts[0];
    EXPECT_EQ(CountModules(), modulesBefore + 1) << "one module for the three symbols";
    EXPECT_EQ(w->GetGraphType(), OSType('mQuo'));
    EXPECT_EQ(toolbox::GetWindowTitle(w->GetWindowRef()), w->symbols[0]);
    EXPECT_EQ(toolbox::GetWindowName(w->drawer), "drawer4Multi");
    EXPECT_EQ(*StoredSettingNumber("MQ_FrequencyRadio"), 1);
    ASSERT_EQ(w->layerCount, 1);
    graphicObject* layer = w->layers[0];
    ASSERT_EQ(layer->symbolCount, 3);
    ASSERT_EQ(w->symbolCount, 3u);
    const auto links = Subscriptions(w->module);
    ASSERT_EQ(links.size(), 3u);
    // The window's list, the layer's list and the colour table share one index, so a symbol's
    // place decides its line and its colour.
    for (UInt32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(w->symbols[i]);
        EXPECT_STREQ(layer->symbols[i], w->symbols[i]) << "the first symbol is the first line";
        TickerLLRec* link = Subscription(w->module, w->symbols[i]);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->updateFrequency, 60u) << "all at the window's sampling";
    }

    // Two ticks a symbol, each symbol a minute apart from the others: +1 %
    // from its previous close, a segment in its own colour.
    auto* percentage = static_cast<graphPercentage*>(layer);
    const toolbox::BitmapContext& image = *w->GetScrollableView()->GetImageRef();
    const UInt32 open = At(2006, 3, 15, 9, 30);
    // The ticks fall at 09:31 and 09:32 for the first symbol, 09:33 and 09:34 for the second,
    // 09:35 and 09:36 for the third. The segments therefore stand side by side, and a pixel at the
    // middle of one cannot belong to another.
    for (int i = 0; i < 3; ++i) {
        // The symbol is taken from the window, not from the list given to the command, so the test
        // does not depend on the order in which the rows arrive.
        const char* symbol = w->symbols[i];
        Send(w, symbol, open + UInt32(120 * i + 60), 50.0f, 0);
        // previousX and previousY hold the symbol's latest point, so they are read between the two
        // ticks to get the start of the segment and again afterwards for its end.
        const float x1 = percentage->previousX[i], y1 = percentage->previousY[i];
        Send(w, symbol, open + UInt32(120 * i + 120), 50.5f, 0.5f);
        const float x2 = percentage->previousX[i], y2 = percentage->previousY[i];
        ASSERT_FLOAT_EQ(percentage->referencePrice[i], 50.0f);
        ASSERT_GT(x2, x1 + 4);
        ASSERT_GT(y2, y1 + 4);
        // The most coloured pixel around the segment's middle.
        uint32_t best = 0xFFFFFF;
        // The search covers nine pixels because the computed middle is cut to whole pixels and the
        // line's edge may be blended. On white, the lowest channel sum is the strongest ink.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                // The layer's points are relative to its band; 40 and 780 shift them into the
                // image.
                const uint32_t p = image.PixelAt(int(40 + (x1 + x2) / 2) + dx, int(780 + (y1 + y2) / 2) + dy);
                auto sum = [](uint32_t q) { return (q >> 16 & 0xFF) + (q >> 8 & 0xFF) + (q & 0xFF); };
                if (sum(p) < sum(best))
                    best = p;
            }
        const int r = int(best >> 16 & 0xFF), gr = int(best >> 8 & 0xFF), b = int(best & 0xFF);
        // White sums to 765, so the pixel must be at least 61 below it to count as part of a line.
        ASSERT_LT(r + gr + b, 3 * 235) << "a line at the middle of the segment";
        // What is left of white, by channel: the colour of QuoteColors[i].
        const RGBColor c = QuoteColors[i].rgb;
        for (auto [channel, wanted] : {std::pair{255 - r, c.red}, {255 - gr, c.green}, {255 - b, c.blue}}) {
            // The 16-bit component is scaled to 8 bits and turned into the ink it takes from
            // white: a component of 0 gives 255, a full one gives 0. Strong ink needs only more
            // than 60 to pass, which leaves room for a pixel the line covers in part.
            const int full = 255 - int(std::lround(wanted / 65535.0 * 255));
            if (full > 128)
                EXPECT_GT(channel, 60) << "colour " << i << std::hex << " pixel " << best;
            else
                EXPECT_LT(channel, 40) << "colour " << i << std::hex << " pixel " << best;
        }
    }
    // The loop takes its expected colours from this same table and would follow a changed entry,
    // so two components are pinned as numbers.
    EXPECT_EQ(QuoteColors[1].rgb.red, 54034);
    EXPECT_EQ(QuoteColors[1].rgb.green, 0);

    // Closing the chart releases its module and so its three registrations.
    const OSType id = w->module->pluginID;
    // The ID was copied beforehand because the module is gone from the list as soon as the request
    // returns, while the window itself may need events pumped before it disappears.
    toolbox::SendWindowCloseRequest(w->GetWindowRef());
    EXPECT_FALSE(ModuleIsListed(id));
    EXPECT_TRUE(PumpUntil([] { return ComparisonCharts().empty(); }, 3000));
}

// A chart opened right after start-up replays one tick a symbol (the ring's
// newest); the next comes a sampling period later. Each symbol's first
// quote event already draws its line: from its previous close (0 %) to the
// day's change so far, in its own colour, and the next segment goes on
// from there.
TEST_F(MultiSymbolChart, EachSymbolsFirstQuoteDrawsItsLine)
{
    CommandOnRows({"AAPL", "MSFT", "IBM"}, 'Graf');
    const auto charts = ComparisonCharts();
    ASSERT_EQ(charts.size(), 1u);
    TMultiGraphsWindow* w = charts[0];
    ASSERT_EQ(w->layerCount, 1);
    auto* percentage = static_cast<graphPercentage*>(w->layers[0]);
    const toolbox::BitmapContext& image = *w->GetScrollableView()->GetImageRef();
    // The darkest pixel of the column at x between the two heights (band space).
    auto darkest = [&](float x, float y1, float y2) {
        uint32_t best = 0xFFFFFF;
        auto sum = [](uint32_t q) { return (q >> 16 & 0xFF) + (q >> 8 & 0xFF) + (q & 0xFF); };
        // Two pixels are left out at each end, so ink lying just at the zero height or at the
        // tick's own height is not taken for a line between them. Heights less than 4 pixels apart
        // leave nothing to scan, and the result stays white.
        const int from = int(std::lround(780 + std::min(y1, y2))) + 2, to = int(std::lround(780 + std::max(y1, y2))) - 2;
        for (int row = from; row <= to; ++row)
            for (int dx = -1; dx <= 1; ++dx)
                if (const uint32_t p = image.PixelAt(int(std::lround(40 + x)) + dx, row); sum(p) < sum(best))
                    best = p;
        return best;
    };
    struct Case {
        float price, dayChange, percent;
    };
    // In the first row the previous close is 50.75 - 0.75 = 50, and 0.75 / 50 is 1.5 %. In the
    // second it is 29.70 + 0.30 = 30, and -0.30 / 30 is -1 %, which puts one line below zero.
    const Case cases[] = {{50.75f, 0.75f, 1.5f}, {29.70f, -0.30f, -1.0f}, {100.5f, 0.5f, 0.4975f}};
    const UInt32 open = At(2006, 3, 15, 9, 30);
    for (int i = 0; i < 3; ++i) {
        const std::string symbol = w->symbols[i];
        SCOPED_TRACE(symbol);
        const Case& c = cases[i];
        // One minute apart, so each symbol's line has a column of its own and the scan below meets
        // no other symbol's ink.
        Send(w, symbol.c_str(), open + UInt32(60 * (i + 1)), c.price, c.dayChange);
        const float x = percentage->previousX[i], y = percentage->previousY[i];
        EXPECT_NEAR(y, percentage->GetVerticalPosition(c.percent), 0.5f) << "the line is at the tick";
        const uint32_t p = darkest(x, percentage->GetVerticalPosition(0), y);
        const int r = int(p >> 16 & 0xFF), gr = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        EXPECT_LT(r + gr + b, 3 * 235) << "a line from the previous close at the first tick, pixel " << std::hex << p;
        const RGBColor colour = QuoteColors[i].rgb;
        const int channels[] = {r, gr, b};
        const unsigned short wanted[] = {colour.red, colour.green, colour.blue};
        for (int k = 0; k < 3; ++k) {
            // Only components below half strength are checked, since they must darken the white
            // background, here by at least 41 of 255. A bright component hardly changes white and
            // would tell nothing.
            if (wanted[k] < 0x8000) {
                EXPECT_LT(channels[k], 215) << "in the symbol's colour, channel " << k << " pixel " << std::hex << p;
            }
        }
    }
    // The next tick continues from the first one's point.
    const float x1 = percentage->previousX[0], y1 = percentage->previousY[0];
    const std::string first = w->symbols[0];
    // Later than the three first ticks. The previous close is still 50, so a change of 1.0 is 2 %.
    Send(w, first.c_str(), open + 240, 51.0f, 1.0f);
    EXPECT_GT(percentage->previousX[0], x1);
    EXPECT_GT(percentage->previousY[0], y1) << "2 % is above 1.5 %";
    // The extremes are in percent and span the layer's symbols: the high comes from the first
    // symbol's second tick, the low from the second symbol's only one.
    EXPECT_NEAR(percentage->highestDrawn, 2.0f, 1e-4);
    EXPECT_NEAR(percentage->lowestDrawn, -1.0f, 1e-4) << "the first ticks count for a refit";
}

TEST_F(MultiSymbolChart, EndOfDayCommandAsksForDailyBarsAndGrafSetsItBack)
{
    // The radio preference holds 2 for daily bars and 1 for intraday. The command has to store it
    // before the window opens, because the sampling, the drawer's radio button and the kind of
    // ticker subscribed to all follow from it.
    CommandOnRows({"AAPL", "MSFT"}, 'EoDG');
    auto charts = ComparisonCharts();
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_EQ(*StoredSettingNumber("MQ_FrequencyRadio"), 2);
    EXPECT_EQ(charts[0]->Sampling, 20000);
    EXPECT_EQ(GetControlValueByID(charts[0]->drawer, 'Rdio', 0), 2);
    const auto daily = Subscriptions(charts[0]->module);
    ASSERT_EQ(daily.size(), 2u);
    for (TickerLLRec* link : daily) {
        EXPECT_EQ(link->ticker->tickType, UInt32(kDailyHistoryTickType)) << link->ticker->symbol;
        EXPECT_EQ(link->updateFrequency, UInt32(kEndOfDayFrequency));
    }
    charts[0]->Close();
    // The old window must be gone before the next command, or the single chart expected below
    // could not be told from it.
    ASSERT_TRUE(PumpUntil([] { return ComparisonCharts().empty(); }, 3000));

    CommandOnRows({}, 'Graf');  // the same two rows
    charts = ComparisonCharts();
    ASSERT_EQ(charts.size(), 1u);
    EXPECT_EQ(*StoredSettingNumber("MQ_FrequencyRadio"), 1) << "set back before the window read it";
    EXPECT_EQ(charts[0]->Sampling, 60);
    for (TickerLLRec* link : Subscriptions(charts[0]->module))
        EXPECT_NE(link->ticker->tickType, UInt32(kDailyHistoryTickType)) << link->ticker->symbol;
}

TEST_F(MultiSymbolChart, OKWritesOnlyTheTimeAndScaleKeys)
{
    // These two keys lack the MQ_ prefix, yet the comparison window takes its indicator settings
    // from them. OK must not write such keys back.
    toolbox::SetAppValue("SQ_RSIPeriod", toolbox::PlistValue(int64_t(7)));
    toolbox::SetAppValue("DrawCandleSticks", toolbox::PlistValue(int64_t(1)));
    multipleQuoteObject* chart = Open("IBM");
    ASSERT_NE(chart, nullptr);
    TMultiGraphsWindow* w = chart->multiWindow;
    EXPECT_EQ(w->RSIPeriod, 7) << "the indicator settings are the intraday chart's";
    EXPECT_EQ(w->DrawCandleSticks, 1);
    // Emptied once the window has read its settings, so any key found after OK was written by OK.
    ClearKeys();
    // Text field 0 is the percentage scale and field 1 the sampling, as the stored 8 and the
    // window's new sampling of 30 show below.
    SetControlCFString(w->drawer, 'ETxt', 0, "8");
    SetControlCFString(w->drawer, 'ETxt', 1, "30");
    ControlRef end = nullptr;
    ASSERT_EQ(GetControlBySigAndID(w->drawer, 'Date', 1, &end), noErr);
    toolbox::SetControlDateSeconds(end, At(2006, 3, 17, 11, 20));  // another day than the next close
    ControlRef start = nullptr;
    ASSERT_EQ(GetControlBySigAndID(w->drawer, 'Date', 0, &start), noErr);
    toolbox::SetControlDateSeconds(start, At(2006, 3, 6, 10, 0));  // and than the default start
    Command(w->drawer, kChartOKCommand);

    std::vector<std::string> written;
    for (const std::string& key : AllChartKeys())
        if (toolbox::CopyAppValue(key))
            written.push_back(key);
    // MQ_TimePeriod is in the searched list but not here: OK leaves it unwritten, as it does the
    // indicator and drawing keys.
    EXPECT_EQ(written, (std::vector<std::string>{"MQ_PercentForY", "MQ_Sampling", "MQ_FrequencyRadio",
                                                 "MQ_MinutesPerVGuide", "MQ_PixelsToAdvance", "MQ_StartSecs",
                                                 "MQ_EndSecs"}));
    EXPECT_EQ(*StoredSettingNumber("MQ_PercentForY"), 8);
    // The control was set to 11:20; the end is stored as 16:00 on the chosen day.
    EXPECT_EQ(*StoredSettingNumber("MQ_EndSecs"), At(2006, 3, 17, 16, 0));
    EXPECT_EQ(w->Sampling, 30);
    EXPECT_EQ(Subscription(w->module, "IBM")->updateFrequency, 30u) << "registered again at the new sampling";
}

TEST_F(MultiSymbolChart, RestartRegistersTheTickIndexWhateverDrawTICSays)
{
    // The TICK index as the chart's own first symbol, DrawTIC off.
    multipleQuoteObject* chart = Open(kTICKIndexSymbol);
    ASSERT_NE(chart, nullptr);
    TMultiGraphsWindow* w = chart->multiWindow;
    ASSERT_TRUE(chart->AddNewQuote("IBM"));
    ASSERT_EQ(w->DrawTIC, 0);
    // OK restarts the chart and registers its symbols again, which is the point where a TICK index
    // could be dropped while DrawTIC is off.
    Command(w->drawer, kChartOKCommand);
    EXPECT_NE(Subscription(w->module, kTICKIndexSymbol), nullptr) << "a comparison chart keeps its TICK index";
    EXPECT_NE(Subscription(w->module, "IBM"), nullptr);

    // With DrawTIC on, the index joins a chart that lacks it, at half the sampling.
    multipleQuoteObject* second = Open("AAPL");
    ASSERT_NE(second, nullptr);
    second->multiWindow->DrawTIC = 1;
    // The reset command also registers the symbols again, so a DrawTIC switched on after opening
    // takes effect here.
    Command(second->multiWindow->drawer, kChartResetRangeCommand);
    TickerLLRec* tic = Subscription(second->multiWindow->module, kTICKIndexSymbol);
    ASSERT_NE(tic, nullptr);
    EXPECT_EQ(tic->updateFrequency, 30u);
    EXPECT_EQ(second->multiWindow->layers[0]->GetGraphIDFromQuote(kTICKIndexSymbol), 1);
}

TEST_F(MultiSymbolChart, ThePercentageScaleAndResetThroughTheChart)
{
    toolbox::SetAppValue("MQ_PercentForY", toolbox::PlistValue(int64_t(6)));
    multipleQuoteObject* chart = Open("IBM");
    ASSERT_NE(chart, nullptr);
    TMultiGraphsWindow* w = chart->multiWindow;
    ASSERT_TRUE(chart->AddNewQuote("MSFT"));
    auto* layer = static_cast<graphPercentage*>(w->layers[0]);
    EXPECT_STREQ(layer->initData->yLabel, "% Price");
    const UInt32 open = At(2006, 3, 15, 9, 30);

    Send(w, "IBM", open, 50.0f, -1.0f);
    // The stored 6 % is spread evenly about zero. The first tick stands at -1 / 51, about -1.96 %,
    // and fits inside it.
    EXPECT_FLOAT_EQ(layer->initData->yMin, -3);
    EXPECT_FLOAT_EQ(layer->initData->yMax, 3);
    const long lines = long(layer->initData->horizontalLines);
    ASSERT_EQ(lines, 20);
    EXPECT_EQ(layer->height / lines, 20) << "grid lines 20 pixels apart";
    std::vector<std::string> labels;
    for (long i = 0; i <= lines; i += 5)
        labels.push_back(PercentageGridLabel(layer->initData->yMin, layer->initData->yMax, i, lines));
    EXPECT_EQ(labels, (std::vector<std::string>{"-3.00", "-1.50", "0.00", "1.50", "3.00"}));
    EXPECT_EQ(PercentageGridLabel(-3, 3, 1, lines), "-2.70");
    // Each label left of the band, at its line.
    const toolbox::BitmapContext& image = *w->GetScrollableView()->GetImageRef();
    // Twenty lines make 21 labels, both ends included. Each is sought in the strip left of the
    // band, in the 8 rows that begin at its line; a blue channel under 100 counts as dark text.
    for (long i = 0; i <= lines; ++i) {
        bool ink = false;
        for (int x = 7; x < 38; ++x)
            for (int y = 780 + int(i * 20); y < 780 + int(i * 20) + 8; ++y)
                ink |= (image.PixelAt(x, y) & 0xFF) < 100;
        EXPECT_TRUE(ink) << "label " << i;
    }
    EXPECT_FLOAT_EQ(layer->referencePrice[0], 51.00f);
    // 52.02 - 1.02 is again 51, and 1.02 / 51 is exactly 2 %.
    Send(w, "IBM", open + 60, 52.02f, 1.02f);
    EXPECT_NEAR(layer->highestDrawn, 2.00f, 1e-4);
    Send(w, "MSFT", open + 120, 25.0f, 0.5f);
    EXPECT_EQ(layer->tickCount, 2u) << "the second symbol's tick leaves the count";
    EXPECT_FLOAT_EQ(layer->referencePrice[1], 24.5f);

    // Reset after -1.96 % (the first tick) .. +2.5 %: the next tick refits the scale.
    Send(w, "IBM", open + 180, 50.388f, -0.612f);  // -1.2 % of 51
    Send(w, "IBM", open + 240, 52.275f, 1.275f);   // +2.5 %
    Command(w->drawer, kChartResetRangeCommand);
    // This tick is only about 0.98 %, inside the earlier extremes, so the new scale must come from
    // what was drawn before the reset.
    Send(w, "IBM", open + 300, 51.5f, 0.5f);
    // The limits are the drawn extremes with 0.1 added on each side: -1.961 becomes -2.061 and 2.5
    // becomes 2.6. The -1.2 % tick does not matter, as the first tick was lower.
    EXPECT_NEAR(layer->initData->yMin, -100.0f / 51 - 0.1f, 1e-3);
    EXPECT_NEAR(layer->initData->yMax, 2.6f, 1e-3);
}

TEST_F(MultiSymbolChart, FortyRowsChartThirtyTwoLinesAndSaySoOnce)
{
    std::vector<std::string> symbols;
    for (int i = 1; i <= 40; ++i)
        symbols.push_back("S" + std::to_string(i));
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    void* chart = gMarketWindows.openMultipleChart(module, symbols[0].c_str(), module->pluginID, false);
    ASSERT_NE(chart, nullptr);
    // Together with the opening symbol, S32 fills the last line. S33 to S40 are all refused, but
    // only S33 raises the alert.
    for (size_t i = 1; i < symbols.size(); ++i)
        gMarketWindows.addQuoteToMultipleChart(chart, symbols[i].c_str());
    TMultiGraphsWindow* w = static_cast<multipleQuoteObject*>(chart)->multiWindow;
    EXPECT_EQ(w->layers[0]->symbolCount, 32);
    // Were a symbol listed by the window but refused by the layer, the shared index of symbol,
    // line and colour would no longer match.
    EXPECT_EQ(w->symbolCount, 32u) << "the list and the layer take a symbol together";
    EXPECT_EQ(Subscriptions(module).size(), 32u);
    EXPECT_STREQ(w->layers[0]->symbols[31], "S32");
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_NE(fAlerts[0].find("32"), std::string::npos) << fAlerts[0];
    EXPECT_NE(fAlerts[0].find("\"S33\""), std::string::npos) << fAlerts[0];
}

TEST_F(MultiSymbolChart, SavingWritesAnIntradayDocumentOfTheFirstSymbol)
{
    // The process ID in the name keeps test runs that overlap from writing into each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("vantrel-multi-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    multipleQuoteObject* chart = Open("IBM");
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->AddNewQuote("MSFT"));
    std::string defaultName;
    // Answers the save dialog in place of a user and notes the name it offered. The reply names
    // the file "Pair" without an extension; the chart adds .vtl.
    toolbox::SetSaveDialogHook([&](const toolbox::SaveDialogOptions& options) {
        defaultName = options.defaultName;
        return toolbox::SaveDialogReply{false, folder.string(), "Pair", false};
    });
    chart->multiWindow->HandleCommand({0, kChartSaveCommand, nullptr, 0});
    EXPECT_EQ(defaultName, "VTL IntraDay IBM.vtl");
    toolbox::PlistValue root;
    ASSERT_EQ(toolbox::ReadPropertyListFile((folder / "Pair.vtl").string(), root), noErr);
    EXPECT_EQ(*root.find("GraphTypeKey")->asString(), "kSimpleGraphType");
    // Only the first symbol is stored under this key, although the chart also holds MSFT.
    EXPECT_EQ(*root.find("Quote_Name")->asString(), "IBM");
    for (const auto& [key, value] : *root.find("Chart_DataTA")->asDictionary())
        EXPECT_TRUE(GraphDocumentSettingRange(key, false).has_value()) << key;
    fs::remove_all(folder);
}

// Calls the handler directly with hand-made events, so the exact status of each one is visible.
// The rows run in order on one chart, and each count in ticks is cumulative.
TEST_F(MultiSymbolChart, TheOwnersOwnEventHandler)
{
    multipleQuoteObject* chart = Open("IBM");
    ASSERT_NE(chart, nullptr);
    graphicObject* layer = chart->graphs[0];
    GenericTickRec tick = charttest::Tick("IBM", At(2006, 3, 15, 9, 31), 50);
    struct Row {
        const char* name;
        FourCC eventClass;
        OSType kind;
        bool withTick;
        OSStatus result;
        UInt32 ticks;  // the layer's count afterwards
    };
    // Two rows use the broadcast class, one a foreign ID and the rest the chart's own ID. Only the
    // quote and the daily bar with their ticks raise the count; a trade or an unrelated kind on
    // the chart's own ID returns noErr and adds nothing.
    const Row rows[] = {
        {"end of day broadcast", kPlugInEventClass, kEndOfTradingDayEventKind, false, eventNotHandledErr, 0},
        {"another broadcast", kPlugInEventClass, kEnableModulesEventKind, false, eventNotHandledErr, 0},
        {"a quote", chart->id, kQuoteEventKind, true, noErr, 1},
        {"a day's bar", chart->id, kEndOfDayQuoteEventKind, true, noErr, 2},
        {"a quote without its tick", chart->id, kQuoteEventKind, false, eventNotHandledErr, 2},
        {"a trade", chart->id, kTradeEventKind, false, noErr, 2},
        {"another kind", chart->id, kTerminateEventKind, false, noErr, 2},
        {"another module's quote", chart->id + 1, kQuoteEventKind, true, eventNotHandledErr, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        toolbox::Event event(r.eventClass, r.kind);
        if (r.withTick) {
            // Every tick sent is a minute later than the one before, beginning at 09:32, so none
            // repeats an earlier time.
            tick.time += 60;
            event.SetParameter(toolbox::kEventParamDirectObject, kTickParamType, &tick, sizeof tick);
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(multipleQuoteObject::mQuoteEventHandlerProc(nullptr, event, chart), r.result);
        const std::string out = testing::internal::GetCapturedStdout();
        // Compares two truths: the text must be the whole output for the end-of-day broadcast and
        // must not be the output for any other row.
        EXPECT_EQ(out == "\nEnd of Day", r.kind == kEndOfTradingDayEventKind) << out;
        EXPECT_EQ(layer->tickCount, r.ticks);
    }
}

}  // namespace
