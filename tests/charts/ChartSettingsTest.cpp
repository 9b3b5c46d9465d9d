// The chart settings on a fixed clock: defaults from empty preferences, the
// drawer's fields and dates read back into the settings and the keys, key
// routing by window kind, bad values kept out, the end date that no longer
// goes stale, the TICK index, the floating window and its fades, and the
// six bands a new chart builds.
#include "charts/ChartSettings.h"
#include "charts/GraphQuote.h"
#include "charts/Oscillators.h"
#include "charts/QuoteObject.h"
#include "charts/ScrollWindow.h"
#include "engine/MarketClock.h"
#include "engine/Modules.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Preferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using charttest::At;
using charttest::Subscription;
using charttest::Command;
using charttest::SetDate;
using testsupport::PumpUntil;

namespace {

// Drives whole charts through their settings drawer and compares four places: the window's fields,
// the drawer's controls, the stored preferences and the layers. A typical test opens a chart with
// Chart(), edits controls, sends kChartOKCommand through Command() and looks at the keys with
// Stored(). The tests share the application's preferences and the clock in g.now, so the fixture
// sets the clock and removes the keys of this table before a test, and removes them again
// afterwards. A key used by a test but absent from this table could carry its value into the next
// test.
const char* const kAllKeys[] = {
    "SQ_PercentForY", "MQ_PercentForY", "SQ_MinutesPerVGuide", "MQ_MinutesPerVGuide", "SQ_Sampling", "MQ_Sampling",
    "SQ_PixelsToAdvance", "MQ_PixelsToAdvance", "SQ_SlowMAPeriod", "SQ_FastMAPeriod", "SQ_StartSecs", "MQ_StartSecs",
    "SQ_EndSecs", "MQ_EndSecs", "SQ_BollingerBandDeviation", "SQ_RSIPeriod", "SQ_TICMAPeriod", "SQ_MACDSlowPeriod",
    "SQ_MACDFastPeriod", "SQ_MACDMAPeriod", "VolumeMAPeriod", "SQ_STO_K", "SQ_STO_D", "SQ_STO_KMA", "AutoScroll",
    "DrawTIC", "DrawGraphVolume", "DrawCandleSticks", "SQ_DrawBB", "SQ_DrawSlowMA", "SQ_DrawFastMA",
    "SQ_FrequencyRadio", "MQ_FrequencyRadio"};

// An empty result means the key is absent, which the tests keep apart from a stored 0, such as the
// one OK writes for a switch that is off.
std::optional<SInt64> Stored(const char* key)
{
    return StoredSettingNumber(key);
}

class ChartSettings : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        // The calendar comes first because it calls ResetGlobals(); the clock is a global too and
        // has to be set after it.
        charttest::UseFakeCalendar();
        // Nine o'clock is before the open, so the default start, searched from g.now - 86400, is
        // Tuesday's open, and the default end is this same Wednesday's close.
        g.now = At(2006, 3, 15, 9, 0);  // a Wednesday
        for (const char* key : kAllKeys)
            toolbox::SetAppValue(key, std::nullopt);
    }
    void TearDown() override
    {
        // The charts close before the keys go. The keys are removed here as well as in SetUp
        // because other suites in the same process read the same preferences.
        charttest::CloseCharts(fCharts);
        for (const char* key : kAllKeys)
            toolbox::SetAppValue(key, std::nullopt);
    }
    // Null when no chart was made, so callers assert before using it. The entry is noted in
    // fCharts either way, and CloseCharts skips null ones.
    TScrollWindow* Chart(const char* symbol)
    {
        return charttest::OpenIntradayChart(symbol, &fCharts);
    }
    // Id 0 is the start date and id 1 the end date, in the same seconds as StartSecs and EndSecs,
    // so they compare directly.
    static UInt32 DateShown(toolbox::WindowRef w, SInt32 id)
    {
        ControlRef c = nullptr;
        GetControlBySigAndID(w, 'Date', id, &c);
        return toolbox::GetControlDateSeconds(c);
    }

    std::vector<quoteMaster*> fCharts;
};

TEST_F(ChartSettings, EmptyPreferencesGiveTheDefaultsEverywhere)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->drawer, nullptr);
    EXPECT_EQ(w->PercentForY, 6);
    EXPECT_EQ(w->Sampling, 60);
    EXPECT_EQ(w->MinutesPerVGuide, 15);
    EXPECT_EQ(w->PixelsToAdvance, 1);
    // Both expected dates are computed with the market clock rather than written out, so they
    // follow the fake calendar and g.now.
    EXPECT_EQ(w->StartSecs, NextMarketOpen(g.now - 86400));
    EXPECT_EQ(w->EndSecs, NextMarketClose(g.now));
    EXPECT_EQ(GetControlCFString(w->drawer, 'ETxt', 0), "6");
    EXPECT_EQ(GetControlCFString(w->drawer, 'ETxt', 10), "12");
    EXPECT_EQ(GetControlCFString(w->drawer, 'ETxt', 20), "15");
    EXPECT_EQ(DateShown(w->drawer, 0), w->StartSecs);
    EXPECT_EQ(DateShown(w->drawer, 1), w->EndSecs);
    // 1 is the intraday choice of this radio group; 2 is end of day, which fixes the sampling.
    EXPECT_EQ(GetControlValueByID(w->drawer, 'Rdio', 0), 1);
    EXPECT_EQ(GetControlValueByID(w->drawer, 'Chek', 0), 1);
    EXPECT_EQ(GetControlValueByID(w->drawer, 'cbox', 5), 0);

    // Six bands at their rectangles, the last ending at 1070.
    ASSERT_EQ(w->layerCount, 6);
    // Top, left, bottom, right, with 20 rows between neighbours: 420 to 440, 590 to 610 and so on.
    // The same table gives the rows for the pixel checks at the end of the test.
    const mRect rects[] = {{20, 40, 420, 9900},  {440, 40, 590, 9900}, {610, 40, 710, 9900},
                           {730, 40, 830, 9900}, {850, 40, 950, 9900}, {970, 40, 1070, 9900}};
    // The kind alone does not identify a band: 3 stands at indexes 2 and 3, which only slowMode
    // tells apart further down.
    const SInt16 kinds[] = {0, 1, 3, 3, 1, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(w->layers[i]->rect.top, rects[i].top) << i;
        EXPECT_EQ(w->layers[i]->rect.bottom, rects[i].bottom) << i;
        EXPECT_EQ(w->layers[i]->kind, kinds[i]) << i;
        ASSERT_NE(w->layers[i]->initData, nullptr);
        EXPECT_EQ(w->layers[i]->initData->verticalDivisions, 100u) << "the owner's divisions, layer " << i;
        EXPECT_EQ(w->layers[i]->sampling, 60u);
    }
    EXPECT_EQ(static_cast<graphStochastic*>(w->layers[2])->slowMode, 1);
    EXPECT_EQ(static_cast<graphStochastic*>(w->layers[3])->slowMode, 0);
    EXPECT_EQ(w->layers[3]->stoKPeriod, 5u) << "the settings give every band the same K";
    EXPECT_EQ(w->layers[4]->rsiPeriod, 12u);
    EXPECT_EQ(w->layers[1]->macdSlowPeriod, 26u);

    // IBM is the chart's own symbol, so the window's handler passes this tick to all six layers. A
    // tick of another symbol would reach only the first one and leave the other bands out of the
    // picture.
    GenericTickRec tick = charttest::Tick("IBM", At(2006, 3, 15, 9, 31), 90);
    SendPluginSpecificEvent(w->module, w->module->pluginID, kQuoteEventKind, &tick);
    const toolbox::BitmapContext* image = w->GetScrollableView()->GetImageRef();
    ASSERT_NE(image, nullptr);
    // Painted bands are near white; the erased image between them is grey.
    auto light = [&](int row) { return (image->PixelAtRow(3000, row) & 0xFF) > 0xE0; };
    // For the first band this reads rows 22 and 418, which must be painted, and row 425, which
    // must not be, as the next band starts at 440. Column 3000 is far to the right of the single
    // tick.
    for (const mRect& r : rects) {
        EXPECT_TRUE(light(r.top + 2)) << "band from " << r.top;
        EXPECT_TRUE(light(r.bottom - 2)) << "band to " << r.bottom;
        EXPECT_FALSE(light(r.bottom + 5)) << "the gap below " << r.bottom;
    }
}

TEST_F(ChartSettings, OKStoresTheDatesAtMidnightAndFour)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    // A week before the default start, so OK takes both dates as chosen and stores them; dates
    // left at their defaults get no key.
    SetDate(w->drawer, 0, At(2006, 3, 7, 10, 30));  // Tuesday
    SetDate(w->drawer, 1, At(2006, 3, 7, 11, 15));
    Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(Stored("SQ_StartSecs"), SInt64(At(2006, 3, 7, 0, 0)));
    EXPECT_EQ(Stored("SQ_EndSecs"), SInt64(At(2006, 3, 7, 16, 0)));
    EXPECT_EQ(w->StartSecs, At(2006, 3, 7));
    EXPECT_EQ(w->EndSecs, At(2006, 3, 7, 16, 0));
    // Settings nobody touched are written too, at the values shown. Only the dates are left out
    // when unchanged.
    EXPECT_EQ(Stored("SQ_FrequencyRadio"), 1);
    EXPECT_EQ(Stored("SQ_Sampling"), 60);
    EXPECT_EQ(Stored("SQ_RSIPeriod"), 12);
    EXPECT_EQ(Stored("DrawTIC"), 0);
    EXPECT_EQ(Stored("SQ_DrawBB"), 1);
}

TEST_F(ChartSettings, EndOfDayRadioFixesSamplingAndKeepsTheStoredOne)
{
    // Stored before the chart opens, because the window reads its settings while it is being
    // built.
    toolbox::SetAppValue("SQ_Sampling", toolbox::PlistValue(int64_t(120)));
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Sampling, 120);
    SetControlValueByID(w->drawer, 'Rdio', 0, 2);
    // With the radio on 2 the typed 300 must go nowhere: the window uses 20000, the key keeps 120,
    // and the next read puts 120 back into the field.
    SetControlCFString(w->drawer, 'ETxt', 1, "300");
    Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(w->Sampling, 20000);
    EXPECT_EQ(w->layers[0]->sampling, 20000u);
    EXPECT_EQ(Stored("SQ_Sampling"), 120) << "the stored sampling is left alone";
    EXPECT_EQ(Stored("SQ_FrequencyRadio"), 2);
    // Read again: daily bars, the field still showing the stored sampling.
    w->SetDefaultValuesFromPrefs();
    EXPECT_EQ(w->Sampling, 20000);
    EXPECT_EQ(GetControlCFString(w->drawer, 'ETxt', 1), "120");
}

TEST_F(ChartSettings, KeysFollowTheWindowKind)
{
    // Three different numbers, so the value read back shows which key it came from.
    toolbox::SetAppValue("SQ_Sampling", toolbox::PlistValue(int64_t(90)));
    toolbox::SetAppValue("MQ_Sampling", toolbox::PlistValue(int64_t(30)));
    toolbox::SetAppValue("SQ_RSIPeriod", toolbox::PlistValue(int64_t(7)));
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Sampling, 90);
    // The kind is switched on a living window. The prefix is chosen from graphType at the next
    // read, so no multi-symbol chart has to be built.
    w->graphType = 'mQuo';
    w->SetDefaultValuesFromPrefs();
    EXPECT_EQ(w->Sampling, 30) << "the time keys are the window kind's";
    EXPECT_EQ(w->RSIPeriod, 7) << "the indicator keys are shared";
    SetControlCFString(w->drawer, 'ETxt', 0, "9");
    // Typed to be ignored: the period is an indicator setting, which this kind of window reads but
    // does not write, so both the key and the field of the window stay at 7.
    SetControlCFString(w->drawer, 'ETxt', 8, "15");
    SetDate(w->drawer, 0, At(2006, 3, 7, 10, 30));  // moved: stored
    Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(Stored("MQ_PercentForY"), 9);
    EXPECT_FALSE(Stored("SQ_PercentForY").has_value());
    EXPECT_EQ(Stored("MQ_FrequencyRadio"), 1);
    EXPECT_EQ(Stored("MQ_StartSecs"), SInt64(At(2006, 3, 7)));
    EXPECT_FALSE(Stored("SQ_StartSecs").has_value());
    // The seven are the names with the MQ_ prefix in kAllKeys.
    EXPECT_EQ(Stored("SQ_RSIPeriod"), 7) << "a multi-symbol window writes only its seven keys";
    EXPECT_EQ(w->RSIPeriod, 7);
    EXPECT_FALSE(Stored("AutoScroll").has_value());
    EXPECT_STREQ(ChartKeyPrefix('sQuo'), "SQ_");
    EXPECT_STREQ(ChartKeyPrefix('mQuo'), "MQ_");
    EXPECT_STREQ(ChartKeyPrefix('eQuo'), "EOD_");
}

TEST_F(ChartSettings, BadFieldsKeepTheValueAndTheKey)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    struct Field {
        SInt32 id;
        const char* key;
        // A pointer to member lets one loop check settings that live in different fields of the
        // window.
        SInt32 TScrollWindow::*setting;
    };
    const Field fields[] = {{8, "SQ_RSIPeriod", &TScrollWindow::RSIPeriod},
                            {1, "SQ_Sampling", &TScrollWindow::Sampling},
                            {2, "SQ_MinutesPerVGuide", &TScrollWindow::MinutesPerVGuide},
                            {3, "SQ_PixelsToAdvance", &TScrollWindow::PixelsToAdvance},
                            {13, "SQ_STO_K", &TScrollWindow::STO_K}};
    for (const Field& f : fields) {
        const SInt32 before = w->*f.setting;
        // Empty, negative, zero, not a number, and a number with something after it. Each must be
        // refused whole: "12x" does not count as 12.
        for (const char* text : {"", "-5", "0", "abc", "12x"}) {
            // OK also stores the other, valid fields. Without this clearing, SQ_Sampling would
            // still be there from the rounds for SQ_RSIPeriod, and the check for an absent key
            // would fail.
            for (const char* key : kAllKeys)
                toolbox::SetAppValue(key, std::nullopt);
            SetControlCFString(w->drawer, 'ETxt', f.id, text);
            Command(w->drawer, kChartOKCommand);
            EXPECT_EQ(w->*f.setting, before) << f.key << " '" << text << "'";
            EXPECT_FALSE(Stored(f.key).has_value()) << f.key << " '" << text << "'";
        }
    }
    // A period past the rings' 100; a good value goes through.
    SetControlCFString(w->drawer, 'ETxt', 8, "101");
    Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(w->RSIPeriod, 12);
    EXPECT_FALSE(Stored("SQ_RSIPeriod").has_value());
    // The highest period allowed, with spaces around it that the parser ignores.
    SetControlCFString(w->drawer, 'ETxt', 8, " 100 ");
    Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(w->RSIPeriod, 100);
    EXPECT_EQ(w->layers[4]->rsiPeriod, 100u);
    EXPECT_EQ(Stored("SQ_RSIPeriod"), 100);
}

TEST_F(ChartSettings, BadStoredValuesLeaveTheDefaults)
{
    struct Row {
        const char* key;
        int64_t stored;
        SInt32 TScrollWindow::*setting;
        SInt32 expected;
    };
    // SQ_MACDFastPeriod meets two limits. Outside 1..1000, as with 5000 or 0, it reads as 9; 500
    // is inside but still too long for a period, so the default 12 stays; 20 passes both.
    const Row rows[] = {
        {"SQ_RSIPeriod", 0, &TScrollWindow::RSIPeriod, 12},
        {"SQ_RSIPeriod", 250, &TScrollWindow::RSIPeriod, 12},
        {"SQ_Sampling", -3, &TScrollWindow::Sampling, 60},
        {"SQ_PixelsToAdvance", 0, &TScrollWindow::PixelsToAdvance, 1},
        {"SQ_MACDFastPeriod", 5000, &TScrollWindow::MACDFastPeriod, 9},  // outside 1..1000 still reads as 9
        {"SQ_MACDFastPeriod", 0, &TScrollWindow::MACDFastPeriod, 9},
        {"SQ_MACDFastPeriod", 500, &TScrollWindow::MACDFastPeriod, 12},
        {"SQ_MACDFastPeriod", 20, &TScrollWindow::MACDFastPeriod, 20},
    };
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    for (const Row& r : rows) {
        toolbox::SetAppValue(r.key, toolbox::PlistValue(r.stored));
        // One window serves all rows, so a bad value has to bring the default back and not leave
        // the result of the row before.
        w->SetDefaultValuesFromPrefs();
        EXPECT_EQ(w->*r.setting, r.expected) << r.key << " " << r.stored;
        toolbox::SetAppValue(r.key, std::nullopt);
    }
}

TEST_F(ChartSettings, AnUntouchedEndLeavesNoKeyAndTheNextDayRunsLive)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    // OK with nothing edited: the dates shown are the defaults, and storing them would pin every
    // later chart to this day.
    Command(w->drawer, kChartOKCommand);
    EXPECT_FALSE(Stored("SQ_EndSecs").has_value()) << "the end shown was the next close";
    EXPECT_FALSE(Stored("SQ_StartSecs").has_value()) << "the start shown was the day before's open";

    // The clock moves while the first chart is still open. For the new chart the default start is
    // now the open of the 15th; the first one had the 14th.
    g.now = At(2006, 3, 16, 9, 0);  // the next day
    TScrollWindow* later = Chart("IBM");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->EndSecs, NextMarketClose(g.now));
    EXPECT_EQ(later->StartSecs, NextMarketOpen(g.now - 86400)) << "not the first chart's old day";
    TickerLLRec* link = Subscription(later->module, "IBM");
    ASSERT_NE(link, nullptr);
    // This marker in lastSentTime stands for a subscription without live ticks. The first chart's
    // end, had it been stored, would be in the past by now.
    EXPECT_NE(link->lastSentTime, kHistoryOnlySubscription) << "live bars, not history only";

    // A past end the user chose is kept and applies.
    SetDate(later->drawer, 1, At(2006, 3, 10, 9, 0));
    Command(later->drawer, kChartOKCommand);
    EXPECT_EQ(Stored("SQ_EndSecs"), SInt64(At(2006, 3, 10, 16, 0)));
    later->SetDefaultValuesFromPrefs();
    EXPECT_EQ(later->EndSecs, At(2006, 3, 10, 16, 0));
    // So is a start the user moved; moved back, it is forgotten again.
    SetDate(later->drawer, 0, At(2006, 3, 8, 9, 0));
    Command(later->drawer, kChartOKCommand);
    EXPECT_EQ(Stored("SQ_StartSecs"), SInt64(At(2006, 3, 8)));
    // A start equal to the default counts as untouched even though it was just set, so OK removes
    // the key stored a moment ago.
    SetDate(later->drawer, 0, NextMarketOpen(g.now - 86400));
    Command(later->drawer, kChartOKCommand);
    EXPECT_FALSE(Stored("SQ_StartSecs").has_value());
}

TEST_F(ChartSettings, TheTickIndexIsAddedOnceThenFollowsItsSwitch)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    // Counts entries in the window's list. The list and the subscriptions are checked separately
    // because switching the index off ends its subscription but keeps its entry.
    auto count = [&] {
        int n = 0;
        for (UInt32 i = 0; i < w->symbolCount; ++i)
            n += std::strcmp(w->symbols[i], kTICKIndexSymbol) == 0 ? 1 : 0;
        return n;
    };
    SetControlValueByID(w->drawer, 'Chek', 1, 1);
    Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(count(), 1);
    EXPECT_GE(w->layers[0]->GetGraphIDFromQuote(kTICKIndexSymbol), 0);
    TickerLLRec* link = Subscription(w->module, kTICKIndexSymbol);
    ASSERT_NE(link, nullptr);
    // The window samples at 60, so the index starts at 60 / 2 = 30.
    EXPECT_EQ(link->updateFrequency, 30u) << "half the window's sampling";

    Command(w->drawer, kChartResetRangeCommand);
    EXPECT_EQ(count(), 1) << "added once";
    // Looked up again, since registering anew may have replaced the earlier record.
    link = Subscription(w->module, kTICKIndexSymbol);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->updateFrequency, 60u) << "registered again at the window's sampling";

    SetControlValueByID(w->drawer, 'Chek', 1, 0);
    Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(Subscription(w->module, kTICKIndexSymbol), nullptr);
    EXPECT_EQ(count(), 1) << "it stays listed";
    EXPECT_NE(Subscription(w->module, "IBM"), nullptr);
}

TEST_F(ChartSettings, TheFloatingWindowTakesTheDrawersPlaceAndFades)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    // Kept aside because w->drawer will name the floating window after the detach command.
    toolbox::WindowRef drawer = w->drawer;
    Command(w->GetWindowRef(), kChartDrawerCommand);  // the window's own opens the drawer
    EXPECT_TRUE(toolbox::IsWindowVisible(drawer));
    // Changed behind the chart's back: the layers still hold 12, so finding 20 after the detach
    // proves that the preferences were read again.
    toolbox::SetAppValue("SQ_RSIPeriod", toolbox::PlistValue(int64_t(20)));
    Command(drawer, kChartDetachSettingsCommand);
    EXPECT_FALSE(toolbox::IsWindowVisible(drawer)) << "the drawer toggled";
    ASSERT_EQ(w->floatingWindowShown, 1);
    ASSERT_NE(w->drawer, drawer);
    EXPECT_EQ(w->savedDrawer, drawer);
    EXPECT_EQ(toolbox::GetWindowName(w->drawer), "drawer_float");
    EXPECT_FLOAT_EQ(toolbox::GetWindowAlpha(w->drawer), 0.4f);
    // Without tracking, the window would get no entered and exited events to start its fades.
    EXPECT_TRUE(toolbox::IsWindowMouseTrackingEnabled(w->drawer));
    EXPECT_EQ(w->layers[4]->rsiPeriod, 20u) << "the settings were read again";
    EXPECT_EQ(GetControlCFString(w->drawer, 'ETxt', 8), "20");

    // Entering fades in on a timer: the handler returns at once.
    toolbox::Event entered(toolbox::kEventClassMouse, toolbox::kEventMouseEntered);
    toolbox::SendEventToEventTarget(entered, toolbox::GetWindowEventTarget(w->drawer));
    EXPECT_TRUE(toolbox::IsWindowFading(w->drawer));
    // Right after the send, at most the first step of 0.45 can have been applied. The rest needs
    // the event loop, which PumpUntil runs for up to 2000 milliseconds.
    EXPECT_LT(toolbox::GetWindowAlpha(w->drawer), 0.5f);
    EXPECT_TRUE(PumpUntil([&] { return !toolbox::IsWindowFading(w->drawer); }, 2000));
    EXPECT_FLOAT_EQ(toolbox::GetWindowAlpha(w->drawer), 1.0f);
    toolbox::Event exited(toolbox::kEventClassMouse, toolbox::kEventMouseExited);
    toolbox::SendEventToEventTarget(exited, toolbox::GetWindowEventTarget(w->drawer));
    EXPECT_TRUE(PumpUntil([&] { return !toolbox::IsWindowFading(w->drawer); }, 2000));
    EXPECT_FLOAT_EQ(toolbox::GetWindowAlpha(w->drawer), 0.4f);

    // OK in the floating window works on its controls.
    SetControlCFString(w->drawer, 'ETxt', 8, "25");
    Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(w->RSIPeriod, 25);

    // 'DRWR' closes it and brings the drawer back.
    const toolbox::WeakWindowRef floating(w->drawer);
    // Sent to the floating window, this command closes it, whereas the chart's own window uses it
    // to toggle the drawer. The weak reference is needed because w->drawer names the old drawer
    // again afterwards.
    Command(w->drawer, kChartDrawerCommand);
    EXPECT_EQ(w->floatingWindowShown, 0);
    EXPECT_EQ(w->drawer, drawer);
    EXPECT_FALSE(floating) << "closed";
    EXPECT_TRUE(toolbox::IsWindowVisible(drawer));
}

TEST_F(ChartSettings, FadeStepsStayWithinOpaque)
{
    const std::vector<float> in = SettingsFadeSteps(true);
    const std::vector<float> out = SettingsFadeSteps(false);
    ASSERT_EQ(in.size(), 15u);
    ASSERT_EQ(out.size(), 15u);
    EXPECT_FLOAT_EQ(in.front(), 0.45f);
    // The thirteenth step would be 0.4 + 0.05 x 13 = 1.05 and is held at 1.
    EXPECT_FLOAT_EQ(in[12], 1.0f) << "0.4 + 0.05 x 13 and 14 ask for more than 1";
    EXPECT_FLOAT_EQ(in.back(), 1.0f);
    EXPECT_FLOAT_EQ(out.front(), 0.95f);
    // Fourteen steps down from 1 give 1 - 0.05 x 14 = 0.3, which is below the resting 0.4; the
    // fifteenth sets 0.4, so the window ends where it rests.
    EXPECT_FLOAT_EQ(out[13], 0.3f);
    EXPECT_FLOAT_EQ(out.back(), 0.4f);
    // An exact comparison, unlike EXPECT_FLOAT_EQ above, so a step that rounding pushed slightly
    // over 1 would fail.
    for (float a : in)
        EXPECT_LE(a, 1.0f);
}

TEST_F(ChartSettings, NumbersFromFieldsTable)
{
    struct Case {
        const char* text;
        // Empty means the text is refused and the caller keeps the value it had.
        std::optional<SInt32> expected;
    };
    // Fractions are cut off, so 12.9 gives 12, and exponents are read, so 1e2 gives 100, just
    // inside the range. 99999999999 does not fit an SInt32 and has to be refused, not converted.
    const Case cases[] = {{"12", 12},         {" 7 ", 7},   {"12.9", 12},          {"", std::nullopt},
                          {"   ", std::nullopt}, {"-5", std::nullopt}, {"0", std::nullopt}, {"101", std::nullopt},
                          {"abc", std::nullopt}, {"1e2", 100}, {"nan", std::nullopt}, {"99999999999", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseSettingNumber(c.text, 1, 100), c.expected) << "'" << c.text << "'";
}

}  // namespace
