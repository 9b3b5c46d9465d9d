// The end-of-day chart on a fixed clock: its defaults without EOD_ keys,
// its drawer storing every setting under "EOD_" (the end at 16:00, bad
// values kept out), the fast MACD period brought back to 9, the TICK index
// at half of the daily sampling, its graph documents (saved after an
// unconfirmed edit, reopened, refused when bad), and daily bars with their
// candles and captions, sent to its module or replayed from the history.
#include "app/DocumentOpening.h"
#include "charts/ChartSettings.h"
#include "charts/EODScrollWindow.h"
#include "charts/GraphDocument.h"
#include "charts/GraphQuote.h"
#include "charts/Oscillators.h"
#include "charts/QuoteEODObject.h"
#include "charts/QuoteObject.h"
#include "engine/HistoryFeeds.h"
#include "engine/HistoryLogs.h"
#include "engine/MarketClock.h"
#include "engine/Modules.h"
#include "engine/TickLog.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/fixtures/folio/PortfolioWindows.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Preferences.h"
#include "toolbox/ListView.h"
#include "toolbox/PropertyList.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using charttest::At;
using charttest::ModuleIsListed;
using charttest::Plist;
using charttest::Subscription;
using charttest::Command;
using charttest::SetDate;
using charttest::ClearGraphDocumentKeys;
using testsupport::PumpUntil;

namespace {

// Reads a stored preference back as a number. A key that is not stored gives an empty optional,
// which lets a test tell "nothing stored" from a stored 0.
std::optional<SInt64> Stored(const std::string& key)
{
    return StoredSettingNumber(key);
}

// Each test starts at 9:00 on Wednesday 15 March 2006, half an hour before the open, so the
// expected opens and closes can be written out as dates. Charts entered in fCharts are closed by
// TearDown. A test that closes such a chart itself must also take it off the list, because closing
// deletes the owner the entry points to.
class EndOfDayChart : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        g.now = At(2006, 3, 15, 9, 0);  // a Wednesday
        // Preferences belong to the application, not to the fixture, so a key left by an earlier
        // test would be read as a setting by the next chart. TearDown clears them again for the
        // same reason.
        ClearGraphDocumentKeys();
        // The process id in the name keeps test processes running side by side out of each other's
        // folder. Removing the folder first drops what an interrupted run with the same id may
        // have left.
        fFolder = fs::temp_directory_path() / ("vantrel-eod-" + std::to_string(::getpid()));
        fs::remove_all(fFolder);
        fs::create_directories(fFolder);
        // Alerts are collected instead of shown, message and explanation joined by a space, so a
        // test can count them and search them for a file name. The hook holds this fixture's
        // address and has to be taken out before the fixture goes.
        toolbox::SetAlertHook([this](const std::string& message, const std::string& explanation) {
            fAlerts.push_back(message + " " + explanation);
        });
    }
    void TearDown() override
    {
        // Windows close first, while the hooks and the alert list still exist for whatever closing
        // sets off. A null entry stands for a chart that was not made and is skipped.
        for (quoteMaster* chart : fCharts)
            if (chart && chart->window)
                chart->window->Close();
        // Background threads have to finish before the windows and keys they may use are cleaned
        // away. The wait ends as soon as the count is 0 and gives up at its limit, so a stuck
        // thread can't hang the run.
        PumpUntil([] { return g.threadCount == 0; }, 5000);
        // A condition that stays false keeps the event loop running for the whole time given,
        // which lets work still queued by the closing windows run out.
        PumpUntil([] { return false; }, 400);
        charttest::DisposeChartCursorOverlays();
        if (g.statusWindow)
            toolbox::DisposeWindow(g.statusWindow);
        // The pointer is global and outlives the test, so it is cleared along with the window;
        // otherwise the next test would find the address of a disposed one.
        g.statusWindow = nullptr;
        testsupport::FlushDeferredDeletes();
        toolbox::SetAlertHook({});
        toolbox::SetSaveDialogHook({});
        ClearGraphDocumentKeys();
        fs::remove_all(fFolder);
    }
    // Makes an end-of-day chart on a module of its own and passes the module's plugin ID as the
    // chart's ID, so events sent to that module reach this chart. A failure is recorded here and
    // gives null; callers stop on null before they use the window.
    EODScrollWindow* Chart(const char* symbol)
    {
        ModuleRec* module = CreateUinqueModule(kChartModuleType);
        quoteMaster* chart = NewEndOfDayChart(module, symbol, module->pluginID);
        EXPECT_NE(chart, nullptr);
        fCharts.push_back(chart);
        return chart ? static_cast<EODScrollWindow*>(chart->window) : nullptr;
    }
    // The owner of the document on a fresh module; null when refused.
    quoteEODObject* Open(const fs::path& path, OSType* pluginID = nullptr)
    {
        // The helper also enters the opened chart in fCharts, so reopened documents are closed by
        // TearDown. A caller that passes pluginID can look the module up afterwards, even when the
        // document was refused.
        return charttest::OpenChartDocument<quoteEODObject>(path, pluginID, &fCharts);
    }
    // Needs both a clean result and a control: a lookup that fails leaves c null and counts as
    // absent.
    static bool HasControl(toolbox::WindowRef w, OSType signature, SInt32 id)
    {
        ControlRef c = nullptr;
        return GetControlBySigAndID(w, signature, id, &c) == noErr && c;
    }
    // A day's bar as the history feed sends it.
    static void SendDay(TScrollWindow* chart, int day, float price, float change, float low, float high)
    {
        // The bar is stamped 16:00, the close of the given day in March 2006. Days should be sent
        // in rising order, as the tests do. They read counts straight after the call, so they rely
        // on the event being handled before it returns.
        GenericTickRec tick = charttest::Tick("IBM", At(2006, 3, day, 16, 0), price);
        tick.dayChange = change;
        tick.dayLow = low;
        tick.dayHigh = high;
        SendPluginSpecificEvent(chart->module, chart->module->pluginID, kEndOfDayQuoteEventKind, &tick);
    }

    // Documents and save dialog replies go here, so TearDown can delete the whole folder without
    // knowing the names used.
    fs::path fFolder;
    // Holds owners, not windows: TearDown reaches the window through the owner.
    std::vector<quoteMaster*> fCharts;
    // One entry for each alert since the test began or last cleared the list.
    std::vector<std::string> fAlerts;
};

TEST_F(EndOfDayChart, WithoutKeysItAsksForFifteenDaysOfDailyBars)
{
    // Two decoys are stored before the chart opens. If the intraday period were read, RSIPeriod
    // would be 7 instead of 12, and if the stored sampling counted, Sampling would be 120 instead
    // of 20000.
    toolbox::SetAppValue("SQ_RSIPeriod", toolbox::PlistValue(int64_t(7)));  // the intraday chart's
    toolbox::SetAppValue("EOD_Sampling", toolbox::PlistValue(int64_t(120)));
    EODScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetGraphType(), OSType('eQuo'));
    EXPECT_EQ(toolbox::GetWindowName(w->drawer), "drawerEOD");
    EXPECT_FALSE(HasControl(w->drawer, 'Rdio', 0));
    EXPECT_FALSE(HasControl(w->drawer, 'ETxt', 1)) << "no sampling field: daily bars only";
    EXPECT_EQ(w->Sampling, 20000);
    // 1296000 seconds are 15 days. From 15 March 9:00 that leads back to 28 February 9:00, and the
    // next open after it is 9:30 the same day, as the following line spells out.
    EXPECT_EQ(w->StartSecs, NextMarketOpen(g.now - 1296000));
    EXPECT_EQ(w->StartSecs, At(2006, 2, 28, 9, 30));
    // The clock stands before the open, so the next close is today's, 15 March at 16:00.
    EXPECT_EQ(w->EndSecs, NextMarketClose(g.now));
    EXPECT_EQ(w->PercentForY, 6);
    EXPECT_EQ(w->RSIPeriod, 12);
    EXPECT_EQ(w->VolumeMAPeriod, 5);
    EXPECT_EQ(w->DrawBB, 1);
    EXPECT_EQ(w->DrawFastMA, 0);
    // The field has to show the default in use, since OK reads the fields back into the chart.
    EXPECT_EQ(GetControlCFString(w->drawer, 'ETxt', 20), "5");

    // The six bands of a single-symbol chart, the second stochastic fast.
    ASSERT_EQ(w->layerCount, 6);
    // The count was asserted just before, so a chart with fewer bands stops the test there instead
    // of being indexed past its end.
    for (size_t i = 0; i < std::size(kIntradayLayerStack); ++i)
        EXPECT_EQ(w->layers[i]->rect.top, kIntradayLayerStack[i].rect.top) << i;
    EXPECT_EQ(static_cast<graphStochastic*>(w->layers[kFastStochasticLayer])->slowMode, 0);
    EXPECT_EQ(w->layers[0]->GetSampling(), 20000u);

    // The subscription decides which feed serves the chart: the daily tick type together with the
    // end-of-day frequency asks for daily history, not live quotes.
    TickerLLRec* link = Subscription(w->module, "IBM");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->ticker->tickType, UInt32(kDailyHistoryTickType));
    EXPECT_EQ(link->updateFrequency, UInt32(kEndOfDayFrequency));
    EXPECT_EQ(w->owner->id, w->module->pluginID);

    // Stored keys are read; the MACD's fast period outside 1..1000 comes back as 9.
    toolbox::SetAppValue("EOD_RSIPeriod", toolbox::PlistValue(int64_t(20)));
    toolbox::SetAppValue("EOD_DrawFastMA", toolbox::PlistValue(int64_t(1)));
    // One value lies below the range and one above it. Both the chart's value and the text of its
    // field must come back as 9, or the next OK would read the bad number from the field again.
    for (int64_t stored : {int64_t(0), int64_t(2000)}) {
        toolbox::SetAppValue("EOD_MACDFastPeriod", toolbox::PlistValue(stored));
        // Reads the preferences again into the open window, so one chart serves for both values.
        w->SetDefaultValuesFromPrefs();
        EXPECT_EQ(w->MACDFastPeriod, 9) << stored;
        EXPECT_EQ(GetControlCFString(w->drawer, 'ETxt', 10), "9") << stored;
    }
    // The valid keys stored before the loop are taken over in the same pass that replaces the bad
    // MACD period, so one bad key doesn't spoil its neighbours.
    EXPECT_EQ(w->RSIPeriod, 20);
    EXPECT_EQ(w->DrawFastMA, 1);
    EXPECT_EQ(w->Sampling, 20000);
}

TEST_F(EndOfDayChart, OKStoresEverySettingUnderItsOwnKeys)
{
    EODScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    // Opening a chart may store settings of its own. Clearing them here means that whatever is
    // found below was written by OK.
    ClearGraphDocumentKeys();
    SetControlCFString(w->drawer, 'ETxt', 0, "8");
    SetControlCFString(w->drawer, 'ETxt', 8, "21");
    // Field 4 belongs to SlowMAPeriod: with 500 refused, the chart keeps 24 and no key is written.
    // Field 13 belongs to STO_K, where the empty text likewise keeps 5 and stores nothing.
    SetControlCFString(w->drawer, 'ETxt', 4, "500");  // out of range: kept out
    SetControlCFString(w->drawer, 'ETxt', 13, "");    // empty: kept
    SetControlValueByID(w->drawer, 'Chek', 3, 1);
    // Both dates carry a time of day that must not survive: the start loses its 13:45 and is
    // stored as the bare date, while the end's 11:20 becomes 16:00.
    SetDate(w->drawer, 0, At(2006, 3, 1, 13, 45));
    SetDate(w->drawer, 1, At(2006, 3, 10, 11, 20));
    Command(w->drawer, kChartOKCommand);

    EXPECT_EQ(Stored("EOD_PercentForY"), 8);
    EXPECT_EQ(Stored("EOD_RSIPeriod"), 21);
    EXPECT_EQ(Stored("EOD_DrawCandleSticks"), 1);
    EXPECT_EQ(Stored("EOD_StartSecs"), At(2006, 3, 1));
    EXPECT_EQ(Stored("EOD_EndSecs"), At(2006, 3, 10, 16, 0)) << "an end is that day's close";
    EXPECT_FALSE(Stored("EOD_SlowMAPeriod").has_value());
    EXPECT_FALSE(Stored("EOD_STO_K").has_value());
    EXPECT_EQ(w->SlowMAPeriod, 24);
    EXPECT_EQ(w->STO_K, 5);
    EXPECT_EQ(w->Sampling, 20000);
    EXPECT_EQ(w->EndSecs, At(2006, 3, 10, 16, 0));
    // Nothing under another kind's keys, and the document-only keys stay unset.
    for (const std::string& key : GraphDocumentSettingsKeys(false))
        EXPECT_FALSE(toolbox::CopyAppValue(key).has_value()) << key;
    // The sampling is fixed for this kind of chart, so OK has nothing to store for it, nor for the
    // radio and period settings that go with a choice of sampling.
    for (const char* key : {"EOD_Sampling", "EOD_FrequencyRadio", "EOD_TimePeriod", "MQ_FrequencyRadio"})
        EXPECT_FALSE(toolbox::CopyAppValue(key).has_value()) << key;
    // Registered again for the new span.
    EXPECT_NE(Subscription(w->module, "IBM"), nullptr);

    // An end on the day of the next close is no stored end: a later chart runs to today.
    SetDate(w->drawer, 1, At(2006, 3, 15, 10, 0));
    Command(w->drawer, kChartOKCommand);
    EXPECT_FALSE(Stored("EOD_EndSecs").has_value());
    EXPECT_EQ(w->EndSecs, At(2006, 3, 15, 16, 0));
}

TEST_F(EndOfDayChart, TheFloatingSettingsWindowIsTheEndOfDayOne)
{
    toolbox::SetAppValue("EOD_RSIPeriod", toolbox::PlistValue(int64_t(16)));
    EODScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    // Kept for later, because detaching makes w->drawer point to the floating window while
    // savedDrawer holds this one.
    toolbox::WindowRef drawer = w->drawer;
    Command(drawer, kChartDetachSettingsCommand);
    ASSERT_EQ(w->floatingWindowShown, 1);
    EXPECT_EQ(toolbox::GetWindowName(w->drawer), "drawerEOD_float");
    EXPECT_EQ(w->savedDrawer, drawer);
    EXPECT_EQ(GetControlCFString(w->drawer, 'ETxt', 8), "16") << "filled from the EOD_ keys";
    // From here on w->drawer means the floating window, so the edit and the OK go through it and
    // must reach the same EOD_ keys as the attached drawer does.
    SetControlCFString(w->drawer, 'ETxt', 8, "17");
    Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(Stored("EOD_RSIPeriod"), 17);
    EXPECT_FALSE(Stored("SQ_RSIPeriod").has_value());
    // Sent to the floating window, this command ends the detached state and puts the original
    // drawer back in w->drawer.
    Command(w->drawer, kChartDrawerCommand);
    EXPECT_EQ(w->floatingWindowShown, 0);
    EXPECT_EQ(w->drawer, drawer);
}

TEST_F(EndOfDayChart, TheTickIndexComesAtHalfTheDailySampling)
{
    EODScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    // Check box 1 turns the TICK index on. Setting the box alone changes nothing in the chart; the
    // OK that follows reads it, stores it and subscribes the module to the second symbol.
    SetControlValueByID(w->drawer, 'Chek', 1, 1);
    Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(Stored("EOD_DrawTIC"), 1);
    TickerLLRec* tic = Subscription(w->module, kTICKIndexSymbol);
    ASSERT_NE(tic, nullptr);
    // Half of the chart's sampling of 20000. The index is a second subscription on the same
    // module, beside the one for IBM.
    EXPECT_EQ(tic->updateFrequency, 10000u);
    EXPECT_GE(w->layers[0]->GetGraphIDFromQuote(kTICKIndexSymbol), 1);

    // Switching the index off must drop its subscription alone: the module keeps IBM, or the chart
    // would stop receiving its own bars.
    SetControlValueByID(w->drawer, 'Chek', 1, 0);
    Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(Subscription(w->module, kTICKIndexSymbol), nullptr);
    EXPECT_NE(Subscription(w->module, "IBM"), nullptr);
}

TEST_F(EndOfDayChart, ASavedChartHoldsTheEditedSettingsAndReopens)
{
    // Stored before the chart opens, so the document gets one value that came from the preferences
    // and one, the 21 typed below, that came from an unconfirmed field.
    toolbox::SetAppValue("EOD_STO_K", toolbox::PlistValue(int64_t(8)));
    EODScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    SetControlCFString(w->drawer, 'ETxt', 8, "21");  // edited, no OK
    std::string defaultName;
    // Answers the dialog with the test's folder and the name "Daily". The file is then looked for
    // as Daily.vtl, so the save has to add the extension itself.
    toolbox::SetSaveDialogHook([&](const toolbox::SaveDialogOptions& options) {
        defaultName = options.defaultName;
        return toolbox::SaveDialogReply{false, fFolder.string(), "Daily", false};
    });
    w->HandleCommand({0, kChartSaveCommand, nullptr, 0});
    EXPECT_EQ(defaultName, "VTL EOD IBM.vtl");
    const fs::path file = fFolder / "Daily.vtl";
    toolbox::PlistValue root;
    ASSERT_EQ(toolbox::ReadPropertyListFile(file.string(), root), noErr);
    EXPECT_EQ(*root.find("GraphTypeKey")->asString(), "kEODGraphType");
    EXPECT_EQ(*root.find("Quote_Name")->asString(), "IBM");
    ASSERT_NE(root.find("ChartToolsDrawn_Array")->asArray(), nullptr);
    const auto* settings = root.find("Chart_DataTA")->asDictionary();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(*settings->at("EOD_RSIPeriod").asInteger(), 21) << "the edit went into the document";
    EXPECT_EQ(*settings->at("EOD_STO_K").asInteger(), 8);
    // A key without a range for this kind would be left out again when the document is opened, so
    // saving must not write one.
    for (const auto& [key, value] : *settings)
        EXPECT_TRUE(GraphDocumentSettingRange(key, true).has_value()) << key;
    EXPECT_EQ(settings->count("EOD_Sampling"), 0u);
    // Saving applies the edited field as OK would: the chart, the preference and the document
    // agree on 21 afterwards.
    EXPECT_EQ(w->RSIPeriod, 21);
    EXPECT_EQ(Stored("EOD_RSIPeriod"), 21) << "stored as OK stores it";

    // Reopened with other settings stored: the document's come back.
    ClearGraphDocumentKeys();
    // Values that differ from the document's show where the reopened chart gets its settings: 3
    // would mean the stored preference won, 4 that the intraday key was read.
    toolbox::SetAppValue("EOD_RSIPeriod", toolbox::PlistValue(int64_t(3)));
    toolbox::SetAppValue("SQ_RSIPeriod", toolbox::PlistValue(int64_t(4)));
    quoteEODObject* reopened = Open(file);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->window->GetGraphType(), OSType('eQuo'));
    EXPECT_STREQ(reopened->window->symbols[0], "IBM");
    EXPECT_EQ(reopened->window->RSIPeriod, 21);
    EXPECT_EQ(reopened->window->STO_K, 8);
    // One graph for each of the six bands, as in a chart opened by symbol.
    EXPECT_EQ(reopened->graphCount, 6);
    EXPECT_EQ(Stored("SQ_RSIPeriod"), 4) << "an intraday key is no end-of-day setting";
    EXPECT_EQ(reopened->id, reopened->window->module->pluginID);
    EXPECT_TRUE(fAlerts.empty());
}

TEST_F(EndOfDayChart, DocumentsReplaceOnlyTheirOwnKeysAndBadOnesOpenNothing)
{
    // The type and the symbol that a document needs in order to open. The cases that lack one of
    // them write out their own start instead of using this.
    const std::string eod = "<key>GraphTypeKey</key><string>kEODGraphType</string>"
                            "<key>Quote_Name</key><string>IBM</string>";
    struct Case {
        // The text goes into the file as it is. "written" lists the keys found afterwards in the
        // order in which the check below asks for them, because the two lists are compared as
        // vectors.
        const char* name;
        std::string text;
        bool opens;
        std::vector<std::string> written;  // of the keys below, set afterwards
    };
    // EOD_STO_K and SQ_STO_D are stored before each case and appear in each list: neither opening
    // nor refusing may remove a key the document doesn't mention. In the case with a MACD period
    // of 500 the bad value is dropped alone, while the RSI period of 30 beside it goes in.
    const std::vector<Case> cases = {
        {"only the keys it carries",
         Plist("<dict>" + eod + "<key>Chart_DataTA</key><dict><key>EOD_RSIPeriod</key><integer>30</integer>"
                                "</dict></dict>"),
         true,
         {"EOD_RSIPeriod", "EOD_STO_K", "SQ_STO_D"}},
        {"intraday and unknown keys left out",
         Plist("<dict>" + eod + "<key>Chart_DataTA</key><dict><key>SQ_RSIPeriod</key><integer>30</integer>"
                                "<key>AutoScroll</key><integer>0</integer><key>AlertEntries</key><array/>"
                                "<key>EOD_Sampling</key><integer>20000</integer></dict></dict>"),
         true,
         {"EOD_STO_K", "SQ_STO_D", "EOD_Sampling"}},
        {"a MACD period of 500",
         Plist("<dict>" + eod + "<key>Chart_DataTA</key><dict><key>EOD_MACDFastPeriod</key><integer>500</integer>"
                                "<key>EOD_RSIPeriod</key><integer>30</integer></dict></dict>"),
         true,
         {"EOD_RSIPeriod", "EOD_STO_K", "SQ_STO_D"}},
        {"an intraday document",
         Plist("<dict><key>GraphTypeKey</key><string>kSimpleGraphType</string><key>Quote_Name</key>"
               "<string>IBM</string><key>Chart_DataTA</key><dict><key>SQ_RSIPeriod</key><integer>30</integer>"
               "</dict></dict>"),
         false,
         {"EOD_STO_K", "SQ_STO_D"}},
        {"no symbol",
         Plist("<dict><key>GraphTypeKey</key><string>kEODGraphType</string><key>Chart_DataTA</key><dict>"
               "<key>EOD_RSIPeriod</key><integer>30</integer></dict></dict>"),
         false,
         {"EOD_STO_K", "SQ_STO_D"}},
        {"tools a string",
         Plist("<dict>" + eod + "<key>Chart_DataTA</key><dict><key>EOD_RSIPeriod</key><integer>30</integer></dict>"
                                "<key>ChartToolsDrawn_Array</key><string>x</string></dict>"),
         false,
         {"EOD_STO_K", "SQ_STO_D"}},
        {"not a property list", "<plist><dict><key>GraphTypeKey", false, {"EOD_STO_K", "SQ_STO_D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearGraphDocumentKeys();
        // Planted again for each case, since the keys were just cleared. The 8 is also what an
        // opened chart must show as its STO_K below.
        toolbox::SetAppValue("EOD_STO_K", toolbox::PlistValue(int64_t(8)));
        toolbox::SetAppValue("SQ_STO_D", toolbox::PlistValue(int64_t(7)));
        fAlerts.clear();
        const fs::path file = fFolder / "Case.vtl";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        OSType pluginID = 0;
        // The log written while a document is read is kept out of the test's output. A capture
        // must be ended before the next one starts, so the matching call follows directly after
        // Open.
        testing::internal::CaptureStderr();
        quoteEODObject* owner = Open(file, &pluginID);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(owner != nullptr, c.opens);
        // The plugin ID comes back for refused documents too. With it the test can see that the
        // module made for the document is gone again, not just that no chart was returned.
        EXPECT_EQ(ModuleIsListed(pluginID), c.opens) << "a refused document leaves no module";
        EXPECT_EQ(fAlerts.size(), c.opens ? 0u : 1u);
        // Built by asking for the keys in a fixed order. Both the planted keys and those a
        // document might have brought are asked for, so a key let in by mistake shows up as an
        // extra entry.
        std::vector<std::string> present;
        for (const char* key : {"EOD_RSIPeriod", "SQ_RSIPeriod", "EOD_STO_K", "SQ_STO_D", "AutoScroll",
                                "AlertEntries", "EOD_MACDFastPeriod", "EOD_Sampling"})
            if (toolbox::CopyAppValue(key))
                present.push_back(key);
        EXPECT_EQ(present, c.written);
        if (owner) {
            EXPECT_EQ(owner->window->STO_K, 8) << "a key the document lacks stays as it was";
            EXPECT_EQ(owner->window->Sampling, 20000);
        }
    }
    // The list was cleared at the start of the last case, a refused one, so this looks at that
    // case's alert, which has to name the file.
    EXPECT_TRUE(fAlerts.empty() || fAlerts[0].find("Case.vtl") != std::string::npos);
}

TEST_F(EndOfDayChart, EoDGAndTheContextualItemOnOneRowOpenIt)
{
    // The service table is global. It is copied here and put back at the end, so later tests find
    // the entry they had before.
    const MarketWindowServices saved = gMarketWindows;
    gMarketWindows.openEndOfDayChart = [](ModuleRec* module, const char* symbol, OSType pluginID) {
        NewEndOfDayChart(module, symbol, pluginID);
    };
    {
        fakefolio::PortfolioWindowScope scope;
        InitPortfolioWindows();
        toolbox::WindowRef folio = NewTickerWindow(nullptr, true);
        ASSERT_NE(folio, nullptr);
        char symbol[16] = "IBM";
        ASSERT_NE(RegisterAndAddQuoteToList(folio, symbol, 0, 1, -1, nullptr), nullptr);
        TickerWindowStruct* tw = GetTickerWindowStruct(folio);
        // Both ways of opening work on the selected row, so the row just added has to be selected
        // first.
        ASSERT_EQ(toolbox::SetListViewSelection(tw->browser, {(*GetCurrentTabRowList(tw))->uniqueID}), noErr);
        // The command and the contextual menu item are two separate routes to the same service.
        // Each opens one chart, which gives the two counted below.
        toolbox::Event command = toolbox::MakeCommandEvent('EoDG');
        EXPECT_EQ(toolbox::SendEventToEventTarget(command, toolbox::GetWindowEventTarget(folio)), noErr);
        HandleTickerWindowContextualMenuItem(tw, 2);
        std::vector<TScrollWindow*> charts;
        // Only chart windows carry this property; the portfolio window gives null and is passed
        // over. The charts are gathered first, so their number is checked before the second loop
        // starts closing them.
        for (toolbox::WindowRef w : toolbox::WindowsInOrder())
            if (auto* chart = static_cast<TScrollWindow*>(toolbox::GetWindowProperty(w, kChartWindowProperty)))
                charts.push_back(chart);
        ASSERT_EQ(charts.size(), 2u);
        for (TScrollWindow* chart : charts) {
            EXPECT_EQ(chart->GetGraphType(), OSType('eQuo'));
            EXPECT_STREQ(chart->symbols[0], "IBM");
            EXPECT_EQ(toolbox::GetWindowTitle(chart->GetWindowRef()), "IBM");
            ASSERT_NE(Subscription(chart->module, "IBM"), nullptr);
            EXPECT_EQ(Subscription(chart->module, "IBM")->ticker->tickType, UInt32(kDailyHistoryTickType));
            chart->Close();
        }
        // Lets the closed charts finish while the portfolio scope still exists.
        PumpUntil([] { return false; }, 400);
    }
    gMarketWindows = saved;
}

TEST_F(EndOfDayChart, TheApplicationOpensEachDocumentAsAChartOfItsKind)
{
    const AppWindowServices saved = gAppWindows;
    gAppWindows.openIntradayChartDocument = OpenIntradayChartDocument;
    gAppWindows.openEndOfDayChartDocument = OpenEndOfDayChartDocument;
    // Both documents carry the same two settings, 18 for end-of-day and 19 for intraday. The
    // period a chart ends up with therefore shows which kind's key it read.
    const std::string settings = "<key>Chart_DataTA</key><dict><key>EOD_RSIPeriod</key><integer>18</integer>"
                                 "<key>SQ_RSIPeriod</key><integer>19</integer></dict>";
    std::ofstream(fFolder / "Daily.vtl") << Plist("<dict><key>GraphTypeKey</key><string>kEODGraphType</string>"
                                                  "<key>Quote_Name</key><string>GE</string>" + settings + "</dict>");
    std::ofstream(fFolder / "Intraday.vtl")
        << Plist("<dict><key>GraphTypeKey</key><string>kSimpleGraphType</string>"
                 "<key>Quote_Name</key><string>AAPL</string>" + settings + "</dict>");
    EXPECT_EQ(OpenLarkspireFiles({(fFolder / "Daily.vtl").string(), (fFolder / "Intraday.vtl").string()}), noErr);
    // Put back right after the call, before the checks, since nothing below needs the replaced
    // services.
    gAppWindows = saved;
    std::vector<std::string> opened;
    for (toolbox::WindowRef w : toolbox::WindowsInOrder())
        if (auto* chart = static_cast<TScrollWindow*>(toolbox::GetWindowProperty(w, kChartWindowProperty))) {
            // These charts were made by the application's own path, so they are entered here for
            // TearDown to close.
            fCharts.push_back(chart->owner);
            opened.push_back(FourCCToString(chart->GetGraphType()) + " " + chart->symbols[0] + " " +
                             std::to_string(chart->RSIPeriod));
        }
    // The order of windows on the screen is not what is tested. Sorting puts "eQuo" before "sQuo"
    // whichever chart lies in front.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"eQuo GE 18", "sQuo AAPL 19"}));
    EXPECT_TRUE(fAlerts.empty());
}

TEST_F(EndOfDayChart, DailyBarsDrawCandlesAndCaptionTheirPatterns)
{
    // Stored before the chart is made, so candles are drawn from the first bar and no OK is
    // needed.
    toolbox::SetAppValue("EOD_DrawCandleSticks", toolbox::PlistValue(int64_t(1)));
    toolbox::SetAppValue("EOD_PixelsToAdvance", toolbox::PlistValue(int64_t(20)));
    EODScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->DrawCandleSticks, 1);
    auto* price = static_cast<graphQuote*>(w->layers[0]);
    // Five flat days, then a falling day and a rising one whose body covers it.
    const int days[] = {1, 2, 3, 6, 7, 8, 9};
    for (int i = 0; i < 5; ++i)
        SendDay(w, days[i], 50, 0, 49, 51);
    // Price less change gives 50.5 falling to 50.0 for this day and 49.9 rising to 50.6 for the
    // next, so the second span covers the first at both ends.
    SendDay(w, days[5], 50.0f, -0.5f, 49.9f, 50.6f);
    // Six bars have arrived by now, and the first makes no candle.
    EXPECT_EQ(price->candles->count, 5u) << "a candle from the second day on";
    // Kept before the seventh bar arrives, to show that a new day moves the drawing position on.
    const float x6 = price->currentX[0];
    SendDay(w, days[6], 50.6f, 0.7f, 49.8f, 50.7f);
    EXPECT_EQ(price->tickCount, 7u);
    for (short i = 1; i < w->layerCount; ++i)
        EXPECT_EQ(w->layers[i]->tickCount, 7u) << "every band takes the chart's own symbol";
    EXPECT_GT(price->currentX[0], x6) << "a day further on";

    // The upward arrow of a bullish pattern at the last day, in green.
    const toolbox::BitmapContext& image = *w->GetScrollableView()->GetImageRef();
    // The pixel holds red in bits 16 to 23 and green in bits 8 to 15. Green has to lead red by
    // more than 80, which a white, grey or black pixel, with equal parts, can't do.
    const uint32_t p = image.PixelAt(int(40 + price->currentX[0]), 780 + 5);
    EXPECT_GT(int(p >> 8 & 0xFF), int(p >> 16 & 0xFF) + 80) << std::hex << p;
    EXPECT_STREQ(patternTypeArray[kBullishEngulfing].category, "Reversal");
    EXPECT_STREQ(patternTypeArray[kBullishEngulfing].name, "BullishEngulfing");
    // The value is also the pattern's index in patternTypeArray, so moving an entry there without
    // the constant would caption the wrong pattern.
    EXPECT_EQ(kBullishEngulfing, 5);
}

// The candle store was reset with the sampling before the window pushed
// its own (60, the intraday one) and compared daily bars within 0.01
// until OK was pressed.
TEST_F(EndOfDayChart, ANewChartComparesItsCandlesWithTheDailyToleranceFromItsFirstBar)
{
    toolbox::SetAppValue("EOD_DrawCandleSticks", toolbox::PlistValue(int64_t(1)));
    EODScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    auto* price = static_cast<graphQuote*>(w->layers[0]);
    SendDay(w, 1, 50, 0, 49, 51);
    EXPECT_EQ(price->candles->barPeriod, UInt32(kEndOfDaySampling));
    // The prices differ by 0.05: close enough within 0.1, but too far apart within 0.01. The
    // result therefore tells which tolerance is in force.
    EXPECT_TRUE(price->candles->AreCloseEnough(50, 50.05f)) << "within the daily 0.1";
    SendDay(w, 2, 50, 0, 49, 51);
    // Two bars give one candle. A store reset between them would have lost the first bar and shown
    // none.
    EXPECT_EQ(price->candles->count, 1u) << "the first candle kept";
    EXPECT_EQ(price->candles->barPeriod, UInt32(kEndOfDaySampling));
}

// The settings drawers of a chart at the screen's right edge opened to the
// right with 30 pixels showing, and the end-of-day drawer (732 pixels
// tall) ran below the screen, hiding OK and Reset: both lie on the screen,
// the tall one scrolling where the screen is too short for it.
TEST_F(EndOfDayChart, TheSettingsDrawersLieWhollyOnTheScreen)
{
    const toolbox::Rect screen = toolbox::GetMainScreenAvailableBounds();
    EODScrollWindow* eod = Chart("IBM");
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    quoteMaster* intraday = NewIntradayChart(module, "GE", module->pluginID);
    ASSERT_TRUE(eod && intraday);
    fCharts.push_back(intraday);
    // The cast gives both entries one type, so the same checks run on the end-of-day and the
    // intraday drawer.
    for (TScrollWindow* w : {static_cast<TScrollWindow*>(eod), intraday->window}) {
        SCOPED_TRACE(toolbox::GetWindowName(w->drawer));
        // 400 wide, its right edge 30 pixels short of the screen's.
        toolbox::SetWindowBounds(w->GetWindowRef(), {int16_t(screen.top + 20), int16_t(screen.right - 430),
                                                     int16_t(screen.top + 420), int16_t(screen.right - 30)});
        charttest::Command(w->GetWindowRef(), kChartDrawerCommand);
        // The drawer is shown and placed through the event loop, so its bounds are read after a
        // short run of it.
        testsupport::PumpFor(20);
        ASSERT_TRUE(toolbox::IsWindowVisible(w->drawer));
        const toolbox::Rect d = toolbox::GetWindowBounds(w->drawer);
        const toolbox::Rect chart = toolbox::GetWindowBounds(w->GetWindowRef());
        EXPECT_GE(d.left, screen.left);
        EXPECT_LE(d.right, screen.right);
        EXPECT_GE(d.top, screen.top);
        EXPECT_LE(d.bottom, screen.bottom) << "OK and Reset within reach";
        EXPECT_LE(d.right, chart.left + 1) << "on the chart's left, where there is room";
        // Every control of the drawer can be scrolled to: none lies beyond
        // what the drawer's content holds.
        for (ControlRef c : toolbox::GetWindowControls(w->drawer)) {
            // Only the left and right edges are checked, because height may exceed the drawer's
            // where it scrolls. One pixel is allowed on the right.
            const toolbox::Rect r = toolbox::GetControlBounds(c);
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, d.width() + 1);
        }
        // The same command closes the drawer again before the next chart is tried.
        charttest::Command(w->GetWindowRef(), kChartDrawerCommand);
    }
}

TEST_F(EndOfDayChart, TheHistoryFeedReplaysTheDailyLog)
{
    InstallHistoryServices();
    std::string tickLog;
    ASSERT_EQ(GetTickLogPath("IBM", &tickLog), noErr);
    // The daily history lies beside the symbol's tick log, outside the test's own folder, so the
    // test has to delete it itself at the end.
    const fs::path history = fs::path(tickLog).parent_path() / "IBM_Hist.log";
    fs::create_directories(history.parent_path());
    std::string lines;
    int written = 0;
    // Days are counted from 1 February: 27 is 27 February, 29 is 1 March and 42 is 14 March, the
    // last close before the fixed clock. That makes 16 lines, weekends included.
    for (int day = 27; day <= 28 + 14; ++day) {
        const UInt32 close = At(2006, 2, 1, 16, 0) + UInt32(day - 1) * 86400;  // Feb 27 .. Mar 14
        GenericTickRec tick{};
        tick.time = close;
        tick.price = 50.0f + float(day % 5);
        tick.dayOpen = tick.price - 1;
        tick.dayHigh = tick.price + 1;
        tick.dayLow = tick.price - 2;
        tick.dayChange = 1;
        tick.volume = 5000;
        char line[kTickLogLineSize];
        // The formatter returns the length of the line, and exactly that many characters are
        // appended.
        lines.append(line, FormatDailyLogLine(&tick, line));
        // The chart starts on 28 February at 9:30, so the bar of the 27th is in the log but not
        // expected in the chart. That leaves 15.
        if (close >= At(2006, 2, 28, 9, 30))
            ++written;
    }
    std::ofstream(history, std::ios::binary | std::ios::trunc) << lines;
    EODScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    graphicObject* price = w->layers[0];
    // Waits for at least the expected number, then for the threads to end, and only then compares
    // exactly. A bar sent twice or one from before the start would show up as a surplus.
    ASSERT_TRUE(PumpUntil([&] { return price->tickCount >= UInt32(written); }, 10000)) << price->tickCount;
    ASSERT_TRUE(PumpUntil([] { return g.threadCount == 0; }, 10000));
    EXPECT_EQ(price->tickCount, UInt32(written)) << "the days from the start on";
    EXPECT_GT(price->currentX[0], 0);
    fs::remove(history);
}

// A daily history that does not come says so in the window, with the
// status and the server, whether or not older days are on disk; OK asks
// again and an answer that comes clears the notice.
TEST_F(EndOfDayChart, AFailedHistoryDownloadSaysWhyInTheWindow)
{
    InstallHistoryServices();
    testsupport::FixtureHttpServer server;
    // Sends the download to the local server for this test. The variable belongs to the whole
    // process and is removed again at the end, as is the shortened time scale set below.
    setenv("VANTREL_QUOTE_HOST", server.url("").c_str(), 1);
    SetSimpleDownloadTimeScale(0.02);
    std::string tickLog;
    ASSERT_EQ(GetTickLogPath("IBM", &tickLog), noErr);
    const fs::path history = fs::path(tickLog).parent_path() / "IBM_Hist.log";
    fs::create_directories(history.parent_path());
    // Three old days, a month before the chart's start: stale, so asked for again.
    std::string oldDays;
    for (int day = 1; day <= 3; ++day) {
        GenericTickRec tick = charttest::Tick("IBM", At(2006, 2, day, 16, 0), 80.0f + float(day));
        tick.dayOpen = tick.dayLow = tick.price - 1;
        tick.dayHigh = tick.price + 1;
        char line[kTickLogLineSize];
        oldDays.append(line, FormatDailyLogLine(&tick, line));
    }
    const std::string server404 = "HTTP 404 from " + server.url("");
    struct Case {
        const char* what;
        testsupport::FixtureResponse answer;
        bool oldLog;
        std::string why;
    } cases[] = {
        {"404, no log", testsupport::FixtureResponse::Text("gone", 404), false, server404},
        {"404, old days", testsupport::FixtureResponse::Text("gone", 404), true, server404},
        {"an error page", testsupport::FixtureResponse::Text("<html>No such symbol</html>"), false,
         "no daily prices in the answer from " + server.url("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a known file: none, or the three old days. A log left over from
        // the case before would change what the chart asks for.
        fs::remove(history);
        if (c.oldLog)
            std::ofstream(history, std::ios::binary | std::ios::trunc) << oldDays;
        server.on("/table.csv", c.answer);
        EODScrollWindow* w = Chart("IBM");
        ASSERT_NE(w, nullptr);
        const toolbox::WindowRef ref = w->GetWindowRef();
        // The notice appears once the download has ended, so the text is read after the last
        // thread is gone.
        ASSERT_TRUE(PumpUntil([] { return g.threadCount == 0; }, 10000));
        EXPECT_EQ(GetControlCFString(ref, 'STxt', 9), "The IBM daily history did not download: " + c.why);
        // A missing file counts as size 0. Without an old log the failure must not leave one with
        // content, and with one the size must stay that of the three days.
        EXPECT_EQ(fs::exists(history) ? fs::file_size(history) : 0, c.oldLog ? oldDays.size() : 0)
            << "a failed download leaves the log as it was";
        w->Close();  // deletes the owner: the fixture no longer closes it
        fCharts.pop_back();
        PumpUntil([] { return false; }, 100);
    }

    // OK downloads again; this time the days come and the notice goes.
    server.on("/table.csv", testsupport::FixtureResponse::Text("gone", 404));
    EODScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(PumpUntil([] { return g.threadCount == 0; }, 10000));
    // The notice has to be there first, or finding it empty after OK would prove nothing.
    ASSERT_NE(GetControlCFString(w->GetWindowRef(), 'STxt', 9), "");
    server.on("/table.csv", testsupport::FixtureResponse::Text("Date,Open,High,Low,Close,Volume,Adj Close\n"
                                                               "14-Mar-06,82.00,83.00,81.50,82.50,1000,82.50\n"
                                                               "13-Mar-06,81.00,82.00,80.50,81.50,1000,81.50\n"));
    // OK registers the chart anew, which asks for the history again. The server's answer was
    // exchanged just before, so this request gets two days of prices, the newest first.
    Command(w->drawer, kChartOKCommand);
    ASSERT_TRUE(PumpUntil([] { return g.threadCount == 0; }, 10000));
    EXPECT_EQ(GetControlCFString(w->GetWindowRef(), 'STxt', 9), "");
    EXPECT_GT(w->layers[0]->tickCount, 0u);

    SetSimpleDownloadTimeScale(1);
    unsetenv("VANTREL_QUOTE_HOST");
    fs::remove(history);
}

}  // namespace
