// The chart window and its owner: the road of a tick to the layers, the
// module's events, the price cursor, the resize rules, the image-view
// commands, zoom and scrolling, adding symbols and closing a chart.
#include "charts/GraphQuote.h"
#include "charts/QuoteObject.h"
#include "charts/ScrollWindow.h"
#include "engine/Modules.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using charttest::At;
using charttest::Tick;
using charttest::ModuleIsListed;
using testsupport::PumpUntil;

namespace {

// Notes the order in which layers get a tick.
class RecordingLayer : public graphicObject {
public:
    RecordingLayer(int id, std::vector<int>* log, TLayerWindow* window)
        : graphicObject({20, 40, 420, 9900}, nullptr, 5000, 1200, window), fId(id), fLog(log)
    {
    }
    void ProcessQuote(GenericTickRec*, short) override { fLog->push_back(fId); }
    void DrawBackgroundData() override {}
    void DrawSelf(GenericTickRec*, short) override {}
    void drawAxis() override {}
    void DrawFeebackGrid() override {}

private:
    int fId;
    std::vector<int>* fLog;
};

class ChartWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        g.now = At(2006, 3, 15, 9, 0);
    }
    void TearDown() override
    {
        for (TScrollWindow* w : fBare)
            delete w;
        charttest::CloseCharts(fCharts);  // the fades end first
    }
    // A chart window with no owner and no layers.
    TScrollWindow* Bare()
    {
        toolbox::WindowRef ref = nullptr;
        EXPECT_EQ(toolbox::CreateWindowFromNib(kChartInterfaceFile, kChartWindowName, &ref), noErr);
        auto* w = new TScrollWindow(ref, "BARE");
        fBare.push_back(w);
        return w;
    }
    // A whole intraday chart of the symbol on a fresh module.
    TScrollWindow* Chart(const char* symbol)
    {
        return charttest::OpenIntradayChart(symbol, &fCharts);
    }
    static void SendTick(TScrollWindow* w, const char* symbol, UInt32 time, float price, UInt32 volume = 0)
    {
        GenericTickRec tick = Tick(symbol, time, price);
        tick.volume = volume;
        SendPluginSpecificEvent(w->module, w->module->pluginID, kQuoteEventKind, &tick);
    }

    std::vector<TScrollWindow*> fBare;
    std::vector<quoteMaster*> fCharts;
};

TEST_F(ChartWindow, TheOwnSymbolReachesEveryLayerLastToFirstAnotherOnlyTheMainLayer)
{
    TScrollWindow* w = Bare();
    std::vector<int> log;
    std::vector<std::unique_ptr<RecordingLayer>> layers;
    for (int i = 0; i < 3; ++i) {
        layers.push_back(std::make_unique<RecordingLayer>(i, &log, w));
        w->layers[w->layerCount++] = layers.back().get();
    }
    std::strcpy(w->symbols[0], "IBM");
    w->symbolCount = 1;
    GenericTickRec own = Tick("IBM", At(2006, 3, 15, 10, 7), 90);
    w->ProcessQuote(&own);
    EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));
    log.clear();
    GenericTickRec other = Tick(kTICKIndexSymbol, At(2006, 3, 15, 10, 8), 300);
    w->ProcessQuote(&other);
    EXPECT_EQ(log, (std::vector<int>{0}));

    // The axis came from the first tick and stays until the settings drop it.
    ASSERT_TRUE(w->axis.HasAxis());
    EXPECT_EQ(w->axis.axis[0].time, At(2006, 3, 15, 9, 45));
    GenericTickRec later = Tick("IBM", At(2006, 3, 15, 13, 7), 90);
    w->ProcessQuote(&later);
    EXPECT_EQ(w->axis.axis[0].time, At(2006, 3, 15, 9, 45));
    w->layerCount = 0;  // the recording layers stay out of the restart
    w->InitGraphsWithNewValues(0);
    EXPECT_FALSE(w->axis.HasAxis());
    w->ProcessQuote(&later);
    EXPECT_EQ(w->axis.axis[0].time, At(2006, 3, 15, 12, 45));
}

TEST_F(ChartWindow, ASecondFirstRegistrationInstallsNoSecondHandler)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    const toolbox::EventHandlerRef first = w->moduleEventHandler;
    w->RegisterQuote(w->module, "IBM", 1);
    EXPECT_EQ(w->moduleEventHandler, first);
    toolbox::RemoveEventHandler(w->moduleEventHandler);
    w->moduleEventHandler = nullptr;
    SendTick(w, "IBM", At(2006, 3, 15, 10, 0), 90);
    EXPECT_FALSE(w->axis.HasAxis()) << "no other handler took the tick";
    // A tick that cannot be read is left to others.
    toolbox::Event broken(w->module->pluginID, kQuoteEventKind);
    EXPECT_EQ(TScrollWindow::ChartEventHandler(nullptr, broken, w), eventNotHandledErr);
}

TEST_F(ChartWindow, ABuyArrowIsDrawnAtTheTimeAlsoWithoutText)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    SendTick(w, "IBM", At(2006, 3, 15, 9, 31), 90);
    const toolbox::BitmapContext& image = *w->GetScrollableView()->GetImageRef();
    const int beeps = toolbox::GetSysBeepCount();
    for (bool withText : {true, false}) {
        const UInt32 time = At(2006, 3, 15, withText ? 10 : 11, 0);  // x 30 and 90 of the band
        toolbox::Event e(w->module->pluginID, kBuySignalEventKind);
        e.Set(kTradeSignalTimeParam, toolbox::typeUInt32, time);
        e.Set(kTradeSignalPriceParam, toolbox::typeIEEE32BitFloatingPoint, 90.0f);
        if (withText) {
            const std::string text = "Bought 100";
            e.SetParameter(kTradeSignalTextParam, toolbox::typeChar, text.data(), text.size());
        }
        ASSERT_EQ(toolbox::SendEventToEventTarget(e, toolbox::GetApplicationEventTarget()), noErr);
        const int x = 40 + int(w->GetHPosition(time));
        const uint32_t p = image.PixelAt(x, 780 + 3);
        EXPECT_GT(int(p >> 8 & 0xFF), int(p >> 16 & 0xFF) + 80) << "a green arrow " << std::hex << p;
    }
    EXPECT_EQ(toolbox::GetSysBeepCount(), beeps + 1) << "one beep, for the missing text";
}

TEST_F(ChartWindow, ThePriceCursorLabelOverTheLayers)
{
    TScrollWindow* back = Chart("MSFT");
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(back, nullptr);
    InitGraphData* second = new InitGraphData("IBM", "Time", "Price", 100, 100);
    second->SetMinMax(0, 10, 0, 0);
    graphicObject* lower = w->CreateNewGraphic(second, {440, 40, 590, 9900}, kGraphQuote);
    ASSERT_NE(lower, nullptr);
    w->owner->graphs[w->owner->graphCount++] = lower;  // the owner deletes it with the others
    SendTick(w, "IBM", At(2006, 3, 15, 9, 30), 45);
    // Row 220 of the image is the middle of the price band.
    w->layers[0]->initData->yMin = 40.678f;
    w->layers[0]->initData->yMax = 50.678f;
    w->layers[1]->initData->yMin = 1;
    w->layers[1]->initData->yMax = 2;
    w->HandleCommand({0, kChartPriceCursorCommand, nullptr, 0});
    back->HandleCommand({0, kChartPriceCursorCommand, nullptr, 0});
    const toolbox::Rect pane = toolbox::GetScrollViewFrame(w->scrollView);

    // 10:05 is 35 pixels into the axis, 40 into the image.
    ASSERT_EQ(toolbox::SendMouseMoved(toolbox::FrontNonFloatingWindow(), {75, 220.0 + pane.top}), noErr);
    ASSERT_TRUE(toolbox::IsValidWindowRef(g.chartCursorLabelWindow));
    EXPECT_TRUE(toolbox::IsWindowVisible(g.chartCursorLabelWindow));
    EXPECT_TRUE(toolbox::IsWindowVisible(g.chartCursorLineWindow));
    EXPECT_EQ(toolbox::GetOverlayParent(g.chartCursorLabelWindow), w->GetWindowRef());
    EXPECT_EQ(toolbox::GetOverlayText(g.chartCursorLabelWindow), "3/15/06 10:05 \u2022 $45.68");
    EXPECT_EQ(toolbox::GetOverlayFrame(g.chartCursorLabelWindow).left, 77);

    // At zoom 2 the same point of the chart lies twice as far.
    w->ScaleBy(2);
    ASSERT_EQ(toolbox::SendMouseMoved(w->GetWindowRef(), {150, 440.0 + pane.top}), noErr);
    EXPECT_EQ(toolbox::GetOverlayText(g.chartCursorLabelWindow), "3/15/06 10:05 \u2022 $45.68");
    w->ScaleBy(1);

    // Over the second layer: no dollar sign.
    w->GetScrollableView()->ScrollTo({0, 300});
    ASSERT_EQ(toolbox::SendMouseMoved(w->GetWindowRef(), {75, 200.0 + pane.top}), noErr);
    const std::string other = toolbox::GetOverlayText(g.chartCursorLabelWindow);
    EXPECT_NE(other.find(" \u2022 "), std::string::npos) << other;
    EXPECT_EQ(other.find('$'), std::string::npos) << other;
    // Off every layer (between the bands): the line goes.
    w->GetScrollableView()->ScrollTo({0, 0});
    EXPECT_EQ(toolbox::SendMouseMoved(w->GetWindowRef(), {75, 430.0 + pane.top}), eventNotHandledErr);
    EXPECT_FALSE(toolbox::IsWindowVisible(g.chartCursorLineWindow));

    // A chart behind the front one shows nothing.
    toolbox::HideWindow(g.chartCursorLabelWindow);
    toolbox::SetOverlayText(g.chartCursorLabelWindow, "");
    ASSERT_NE(toolbox::FrontNonFloatingWindow(), back->GetWindowRef());
    toolbox::SendMouseMoved(back->GetWindowRef(), {75, 220.0 + pane.top});
    EXPECT_FALSE(toolbox::IsWindowVisible(g.chartCursorLabelWindow));
    EXPECT_EQ(toolbox::GetOverlayText(g.chartCursorLabelWindow), "");
}

TEST_F(ChartWindow, TheSqueezeRule)
{
    const toolbox::Rect screen{0, 0, 800, 1200};
    struct Row {
        const char* what;
        toolbox::Rect bounds;
        SInt16 squeezedWidth, squeezedHeight;   // before
        toolbox::Rect held;
        SInt16 widthAfter, heightAfter;
    } rows[] = {
        {"fits", {100, 100, 500, 700}, 0, 0, {100, 100, 500, 700}, 0, 0},
        {"past the right edge", {100, 900, 500, 1500}, 0, 0, {100, 900, 500, 1200}, 600, 0},
        {"past the bottom", {500, 100, 900, 400}, 0, 0, {500, 100, 800, 400}, 0, 400},
        {"still past: the first width is kept", {100, 950, 500, 1200}, 600, 0, {100, 950, 500, 1200}, 600, 0},
        {"fits again: the full width comes back", {100, 300, 500, 1200}, 600, 0, {100, 300, 500, 900}, 0, 0},
        {"both edges", {700, 1100, 1000, 1400}, 0, 0, {700, 1100, 800, 1200}, 300, 300},
    };
    for (const Row& r : rows) {
        SInt16 w = r.squeezedWidth, h = r.squeezedHeight;
        EXPECT_EQ(SqueezeBoundsToScreen(r.bounds, screen, &w, &h), r.held) << r.what;
        EXPECT_EQ(w, r.widthAfter) << r.what;
        EXPECT_EQ(h, r.heightAfter) << r.what;
    }
}

TEST_F(ChartWindow, TheScrollViewGrowsWithTheWindowUpToTheImage)
{
    struct Row {
        toolbox::Size pane;
        double dw, dh;
        toolbox::Size grown;
    } rows[] = {
        {{760, 524}, 100, 50, {860, 574}},
        {{4950, 1100}, 40, 100, {4990, 1200}},
        {{4990, 1190}, 20, 20, {4990, 1190}},   // past 5000 and 1200: each keeps its size
        {{5000, 1200}, -300, -100, {4700, 1100}},
        {{4990, 600}, 11, 10, {4990, 610}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GrowPaneWithContent(r.pane, r.dw, r.dh), r.grown) << r.pane.width << " + " << r.dw;

    TScrollWindow* w = Bare();
    const toolbox::Rect before = toolbox::GetScrollViewFrame(w->scrollView);
    // Within the screen, so the squeeze rule leaves the size alone.
    const toolbox::Rect screen = toolbox::GetMainScreenAvailableBounds();
    toolbox::MoveWindow(w->GetWindowRef(), screen.left, screen.top);
    const int grow = std::min(30, std::min(screen.width() - 760, screen.height() - 560));
    toolbox::SizeWindow(w->GetWindowRef(), 760 + grow, 560 + grow);
    const toolbox::Rect after = toolbox::GetScrollViewFrame(w->scrollView);
    EXPECT_EQ(after.width(), before.width() + grow);
    EXPECT_EQ(after.height(), before.height() + grow);
    EXPECT_EQ(after.top, before.top);
}

TEST_F(ChartWindow, SwapAfterImageView)
{
    TScrollWindow* w = Bare();
    w->HandleCommand({0, kChartSwapViewCommand, nullptr, 0});  // nothing without an image view
    EXPECT_TRUE(toolbox::ScrollViewShowsView(w->scrollView));
    ASSERT_TRUE(w->HandleCommand({0, kChartImageViewCommand, nullptr, 0}));
    ASSERT_NE(w->imageView, nullptr);
    EXPECT_EQ(toolbox::GetImageControlPlace(w->imageView), toolbox::ImageControlPlace::Window);
    w->HandleCommand({0, kChartSwapViewCommand, nullptr, 0});
    EXPECT_EQ(toolbox::GetImageControlPlace(w->imageView), toolbox::ImageControlPlace::Nowhere);
    EXPECT_TRUE(toolbox::ScrollViewShowsView(w->scrollView)) << "the first swap only takes the image off";
    for (int i = 0; i < 2; ++i) {
        w->HandleCommand({0, kChartSwapViewCommand, nullptr, 0});
        EXPECT_EQ(toolbox::GetImageControlPlace(w->imageView), toolbox::ImageControlPlace::ScrollView);
        EXPECT_FALSE(toolbox::ScrollViewShowsView(w->scrollView));
        w->HandleCommand({0, kChartSwapViewCommand, nullptr, 0});
        EXPECT_EQ(toolbox::GetImageControlPlace(w->imageView), toolbox::ImageControlPlace::Nowhere);
        EXPECT_TRUE(toolbox::ScrollViewShowsView(w->scrollView));
    }
    w->HandleCommand({0, kChartScaleImageCommand, nullptr, 0});
    EXPECT_TRUE(toolbox::IsImageControlScaleToFit(w->imageView));
    w->HandleCommand({0, kChartSmallBarsCommand, nullptr, 0});
    EXPECT_TRUE(toolbox::IsScrollViewSmall(w->scrollView));
    EXPECT_TRUE(w->UpdateCommandStatus({0, kChartSwapViewCommand, nullptr, 0}));
    EXPECT_TRUE(w->UpdateCommandStatus({0, kChartExportPDFCommand, nullptr, 0}));
    EXPECT_FALSE(w->UpdateCommandStatus({0, 'dNon', nullptr, 0}));
}

TEST_F(ChartWindow, ZoomScalesTheImageAndEveryLayer)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    TScrollableView* view = w->GetScrollableView();
    EXPECT_EQ(view->ImageSize(), (toolbox::Size{5000, 1200}));
    EXPECT_EQ(view->LineSize(), (toolbox::Size{10, 10}));
    w->ScaleBy(2);
    EXPECT_EQ(view->ImageSize(), (toolbox::Size{10000, 2400}));
    for (short i = 0; i < w->layerCount; ++i)
        EXPECT_FLOAT_EQ(w->layers[i]->scaling, 2);
    toolbox::Size minimum, maximum;
    view->GetSizeConstraints(&minimum, &maximum);
    EXPECT_EQ(maximum, (toolbox::Size{10000, 2400}));
    EXPECT_EQ(view->LineSize(), (toolbox::Size{10, 10})) << "whatever the zoom";
    w->ScaleBy(1);
    EXPECT_EQ(view->ImageSize(), (toolbox::Size{5000, 1200}));
    EXPECT_FLOAT_EQ(w->layers[0]->scaling, 1);
    EXPECT_EQ(view->GetKind().signature, OSType('Samp'));
    EXPECT_EQ(view->GetKind().kind, OSType('Sble'));
    EXPECT_EQ(view->HitTest({5, 5}), kChartViewPart);
    EXPECT_EQ(view->HitTest({-1, 5}), kControlNoPart);
}

TEST_F(ChartWindow, ScrollingMovesTheRenderedViewLeft)
{
    TScrollWindow* w = Bare();
    TScrollableView* view = w->GetScrollableView();
    toolbox::BitmapContext& image = const_cast<toolbox::BitmapContext&>(*view->GetImageRef());
    for (int x = 0; x < 400; x += 7) {  // stripes of different greys, y upwards
        image.SetFillColor({x / 400.0, 0.5, 1 - x / 400.0, 1});
        image.FillRect({double(x), 0, 3, 1200});
    }
    const toolbox::Size size = view->ViewSize();
    ASSERT_GT(size.width, 100);
    toolbox::BitmapContext before(int(size.width), int(size.height)), after(int(size.width), int(size.height));
    view->Render(before);
    view->ScrollTo({10, 0});
    EXPECT_EQ(view->ImageOrigin(), (toolbox::Point{10, 0}));
    view->Render(after);
    for (int x = 0; x < 200; ++x)
        ASSERT_EQ(after.PixelAt(x, 50), before.PixelAt(x + 10, 50)) << x;
    EXPECT_EQ(view->GetRegion(kControlOpaqueMetaPart).right, int16_t(size.width));
}

TEST_F(ChartWindow, AddingASymbolKeepsListAndLayerInStep)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    toolbox::ControlRef field = nullptr;
    ASSERT_EQ(toolbox::GetControlByID(w->GetWindowRef(), kChartQuoteFieldID, &field), noErr);
    struct Row {
        const char* text;
        bool added;
        const char* registered;  // as the list and the layer hold it
    } rows[] = {
        {"MSFT", true, "MSFT"},
        {"", false, nullptr},
        {"A B", false, nullptr},           // no quote service takes a space
        {"ABCDEFGHIJ", false, nullptr},    // a fund: ".X" makes it twelve
        {"AAPL", true, "AAPL"},
        {"SPX", true, "^SPX"},             // the index as registered
        {"ABCDEFGH.TO", true, "ABCDEFGH.TO"},  // eleven characters
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const UInt32 symbols = w->symbolCount;
        const short attached = w->layers[0]->symbolCount;
        const int beeps = toolbox::GetSysBeepCount();
        toolbox::SetControlText(field, r.text);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(w->HandleCommand({0, kChartAddQuoteCommand, nullptr, 0}));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(w->symbolCount, symbols + (r.added ? 1 : 0));
        EXPECT_EQ(w->layers[0]->symbolCount, attached + (r.added ? 1 : 0));
        EXPECT_EQ(toolbox::GetSysBeepCount(), beeps + (r.added ? 0 : 1));
        if (r.added) {
            EXPECT_STREQ(w->symbols[w->symbolCount - 1], r.registered);
            EXPECT_EQ(w->layers[0]->GetGraphIDFromQuote(r.registered), w->layers[0]->symbolCount - 1);
            EXPECT_NE(charttest::Subscription(w->module, r.registered), nullptr);
        } else if (r.text[0]) {
            EXPECT_EQ(toolbox::GetControlSelectedText(field), r.text) << "selected, to be typed over";
            EXPECT_STREQ(w->symbols[w->symbolCount], "") << "no trace in the list";
        }
    }
    // Twelve characters fit no entry.
    EXPECT_FALSE(w->AddQuoteToMainGraph("ABCDEFGHIJKL", 0));
    // The main layer holds 32 symbols: the list stops with it.
    toolbox::SetControlText(field, "X");
    while (w->layers[0]->symbolCount < kMaxGraphSymbols)
        ASSERT_TRUE(w->AddQuoteToMainGraph("X", 0));
    const UInt32 full = w->symbolCount;
    EXPECT_FALSE(w->AddQuoteToMainGraph("Y", 0));
    EXPECT_EQ(w->symbolCount, full);
    // And the list holds 100.
    w->symbolCount = kMaxChartSymbols;
    w->layers[0]->symbolCount = 1;
    EXPECT_FALSE(w->AddQuoteToMainGraph("Z", 0));
    w->symbolCount = full;
}

TEST_F(ChartWindow, TheLayerFactory)
{
    TScrollWindow* w = Bare();
    TScrollableView* view = w->GetScrollableView();
    auto* init = new InitGraphData("IBM", "Time", "Price", 100, 100);
    graphicObject* whole = w->CreateNewGraphic(init, {20, 40, 0, 0}, kGraphQuote);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->rect.bottom, 1200);
    EXPECT_EQ(whole->rect.right, 5000);
    EXPECT_EQ(whole->initData, init) << "the price layer takes the record";
    EXPECT_EQ(whole->symbols[0], std::string("IBM"));
    auto* percentInit = new InitGraphData("IBM", "Time", "% Price", 100, 100);
    graphicObject* percent = w->CreateNewGraphic(percentInit, {440, 40, 590, 9900}, kGraphPercentage);
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(percent->initData, percentInit) << "the percentage layer takes the record too";
    EXPECT_EQ(w->CreateNewGraphic(nullptr, {0, 0, 0, 0}, 17), nullptr);
    EXPECT_EQ(w->layerCount, 2);
    EXPECT_EQ(view->graphCount, 2);
    std::vector<std::unique_ptr<graphicObject>> owned;
    owned.emplace_back(whole);
    owned.emplace_back(percent);
    while (w->layerCount < kMaxChartLayers)
        owned.emplace_back(w->CreateNewGraphic(nullptr, {20, 40, 420, 9900}, kGraphQuote));
    EXPECT_EQ(w->CreateNewGraphic(nullptr, {20, 40, 420, 9900}, kGraphQuote), nullptr) << "a 21st";
    EXPECT_EQ(w->layerCount, kMaxChartLayers);
    w->layerCount = 0;
    view->graphCount = 0;
}

TEST_F(ChartWindow, TheIntradayOwnerBuildsItsStackAndClosingEndsEverything)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(toolbox::GetWindowTitle(w->GetWindowRef()), "IBM");
    ASSERT_GE(w->layerCount, 1);
    EXPECT_EQ(w->layers[0]->rect.bottom, 420);
    EXPECT_STREQ(w->symbols[0], "IBM");
    EXPECT_EQ(w->layers[0]->slowMAPeriod, 24u) << "the settings reached the layers";
    EXPECT_EQ(w->layers[0]->sampling, 60u);
    ASSERT_NE(GetTickerFromSymbol("IBM"), nullptr);
    const OSType id = w->module->pluginID;
    const toolbox::WeakWindowRef ref(w->GetWindowRef());
    SendTick(w, "IBM", At(2006, 3, 15, 10, 0), 90);

    // Ticks and mouse moves during the fade reach nothing.
    ModuleRec* module = w->module;
    w->HandleCommand({0, kChartPriceCursorCommand, nullptr, 0});
    w->Close();
    fCharts.clear();
    EXPECT_FALSE(ModuleIsListed(id));
    EXPECT_EQ(GetTickerFromSymbol("IBM"), nullptr) << "no registration is left";
    GenericTickRec tick = Tick("IBM", At(2006, 3, 15, 10, 1), 91);
    SendPluginSpecificEvent(module, id, kQuoteEventKind, &tick);
    toolbox::SendMouseMoved(ref.get(), {100, 200});
    toolbox::SendWindowCloseRequest(ref.get());
    EXPECT_TRUE(PumpUntil([&] { return !ref; }, 3000)) << "the window goes after its fade";
}

}  // namespace

namespace {

TEST_F(ChartWindow, AWindowDisposedOfByOthersEndsItsChart)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    fCharts.clear();
    const OSType id = w->module->pluginID;
    ModuleRec* module = w->module;
    toolbox::DisposeWindow(w->GetWindowRef());  // as the quit does
    EXPECT_FALSE(ModuleIsListed(id));
    GenericTickRec tick = Tick("IBM", At(2006, 3, 15, 10, 1), 91);
    SendPluginSpecificEvent(module, id, kQuoteEventKind, &tick);
    testsupport::PumpFor(200);  // the object goes on the next turn
}

}  // namespace

namespace {

// The price band of a chart's image, read back pixel by pixel: band
// coordinates (x from the band's left, y up from its bottom).
struct PriceBand {
    const toolbox::BitmapContext* image;
    uint32_t At(int x, int y) const { return image->PixelAt(40 + x, 780 + y); }
    static int R(uint32_t p) { return int(p >> 16) & 0xFF; }
    static int G(uint32_t p) { return int(p >> 8) & 0xFF; }
    static int B(uint32_t p) { return int(p) & 0xFF; }
    // The pixels of the band (from column x0 on, rows y0 to y1) that pass the test.
    template <class Test>
    std::vector<std::pair<int, int>> Mask(Test test, int x0, int y0, int y1) const
    {
        std::vector<std::pair<int, int>> mask;
        for (int x = x0; x < 1000; ++x)
            for (int y = y0; y <= y1; ++y)
                if (test(At(x, y)))
                    mask.push_back({x, y});
        return mask;
    }
};

bool SlowAverageInk(uint32_t p)  // kSlowMAColor over white
{
    return PriceBand::R(p) > 150 && PriceBand::G(p) > 150 && PriceBand::B(p) < 130;
}

bool BandInk(uint32_t p)  // kBBColor over white
{
    return PriceBand::B(p) > 200 && PriceBand::R(p) < 150;
}

bool PriceInk(uint32_t p)  // QuoteColor over white, 0.8 wide: darker than the grid and the grey of no band
{
    return PriceBand::R(p) < 160 && PriceBand::G(p) < 160 && PriceBand::B(p) < 160;
}

class ChartPictures : public ChartWindow {
protected:
    PriceBand Band(TScrollWindow* w) const { return {w->GetScrollableView()->GetImageRef()}; }
    // Ticks a minute apart from 09:31 at a price that swings about 80.
    static float Price(int i) { return 80.0f + 2.0f * float(std::sin(i / 6.0)); }
    static UInt32 Minute(int i) { return At(2006, 3, 15, 9, 31) + UInt32(i) * 60; }
};

// MSFT added to an IBM chart once fed the averages and the bands with its
// own prices: they follow the chart's own symbol, pixel for pixel.
TEST_F(ChartPictures, AnAddedSymbolLeavesTheAveragesAndBandsAlone)
{
    TScrollWindow* alone = Chart("IBM");
    TScrollWindow* added = Chart("IBM");
    ASSERT_TRUE(alone && added);
    ASSERT_TRUE(added->AddQuoteToMainGraph("MSFT", 0));
    ASSERT_EQ(alone->DrawSlowMA, 1);
    ASSERT_EQ(alone->DrawBB, 1);
    for (int i = 0; i < 90; ++i) {
        SendTick(alone, "IBM", Minute(i), Price(i));
        SendTick(added, "IBM", Minute(i), Price(i));
        SendTick(added, "MSFT", Minute(i), 300);  // drawn along the band's top edge
    }
    const PriceBand a = Band(alone), b = Band(added);
    // From column 4 on (MSFT's first segment rises from the band's origin)
    // and below its line along the top.
    const auto slowAlone = a.Mask(SlowAverageInk, 4, 1, 395);
    const auto bandsAlone = a.Mask(BandInk, 4, 1, 395);
    ASSERT_GT(slowAlone.size(), 60u) << "the slow average is drawn";
    ASSERT_GT(bandsAlone.size(), 120u) << "both bands are drawn";
    EXPECT_EQ(b.Mask(SlowAverageInk, 4, 1, 395), slowAlone);
    EXPECT_EQ(b.Mask(BandInk, 4, 1, 395), bandsAlone);
}

// The TICK index's ticks once counted towards the volume scale (taken at
// the layer's second tick) and the average's warm-up: the bars match
// those of a chart without it.
TEST_F(ChartPictures, VolumeBarsWithTheTickIndexMatchThoseWithout)
{
    toolbox::SetAppValue("DrawGraphVolume", toolbox::PlistValue(int64_t(1)));
    TScrollWindow* off = Chart("IBM");
    TScrollWindow* on = Chart("IBM");
    toolbox::SetAppValue("DrawGraphVolume", std::nullopt);
    ASSERT_TRUE(off && on);
    ASSERT_EQ(on->DrawGraphVolume, 1);
    SetControlValueByID(on->drawer, 'Chek', 1, 1);  // DrawTIC
    charttest::Command(on->drawer, kChartOKCommand);
    charttest::Command(off->drawer, kChartOKCommand);
    ASSERT_GE(on->layers[0]->GetGraphIDFromQuote(kTICKIndexSymbol), 0);
    for (int i = 0; i < 60; ++i) {
        SendTick(on, kTICKIndexSymbol, Minute(i), 200);  // first, as the index often is
        for (TScrollWindow* w : {on, off})
            SendTick(w, "IBM", Minute(i), Price(i), 100000 + UInt32(i * i) * 500);  // the day's running volume
    }
    // The bottom fifth of the band: the bars and their average.
    const PriceBand a = Band(off), b = Band(on);
    auto volumeInk = [](uint32_t p) { return p != 0xFFFFFFu; };
    const auto bars = a.Mask(volumeInk, 4, 1, 79);
    ASSERT_GT(bars.size(), 500u) << "bars are drawn";
    EXPECT_EQ(b.Mask(volumeInk, 4, 1, 79), bars);
    EXPECT_EQ(static_cast<graphQuote*>(on->layers[0])->magicVolumeNumber,
              static_cast<graphQuote*>(off->layers[0])->magicVolumeNumber);
}

// The engine registers "DJI" as "^DJI" and takes up to 11 characters; the
// price layer once kept the typed (or cut) name and ignored every tick.
TEST_F(ChartPictures, ADocumentsSymbolIsChartedAsRegistered)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vantrel-chartsymbols-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        const char* named;
        const char* registered;
    } cases[] = {{"DJI", "^DJI"}, {"SPX", "^SPX"}, {"ABCDEFGH.TO", "ABCDEFGH.TO"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const std::filesystem::path file = folder / "Chart.vtl";
        std::ofstream(file) << charttest::Plist(std::string("<dict><key>GraphTypeKey</key><string>kSimpleGraphType"
                                                            "</string><key>Quote_Name</key><string>") +
                                                c.named + "</string></dict>");
        quoteObject* owner = charttest::OpenChartDocument<quoteObject>(file, nullptr, &fCharts);
        ASSERT_NE(owner, nullptr);
        TScrollWindow* w = owner->window;
        EXPECT_STREQ(w->symbols[0], c.registered);
        EXPECT_EQ(w->layers[0]->GetGraphIDFromQuote(c.registered), 0) << "the price layer follows the list";
        // A rising price, five minutes a tick: 5 pixels right and 3 1/3 up.
        for (int i = 0; i < 20; ++i)
            SendTick(w, c.registered, At(2006, 3, 15, 9, 31) + UInt32(i) * 300, 100.0f + 0.1f * float(i));
        const PriceBand band = Band(w);
        EXPECT_EQ(band.At(607, 390), 0xFFFFFFu) << "the band's background is drawn";
        for (int i = 1; i < 20; ++i) {
            const int x = 1 + 5 * i;
            const int y = int(std::lround(200 + 10.0 * i / 3.0));
            bool inked = false;
            for (int dx = -1; dx <= 0; ++dx)
                for (int dy = -2; dy <= 2; ++dy)
                    inked = inked || PriceInk(band.At(x + dx, y + dy));
            EXPECT_TRUE(inked) << "the price line at tick " << i << ": " << std::hex << band.At(x, y);
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

// On screen a tick shows again only what it drew into the image: after
// many ticks (some painted two at a time) the view shows what a full
// drawing of it shows, and a change to the image that no tick made stays
// off the screen but where the next tick drew.
TEST_F(ChartPictures, TicksOnScreenShowAgainOnlyWhatTheyDrew)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    TScrollableView* view = w->GetScrollableView();
    testsupport::PumpFor(50);
    for (int i = 0; i < 90; ++i) {
        SendTick(w, "IBM", Minute(i), Price(i), 100000 + UInt32(i) * 700);
        if (i % 5 != 2)
            testsupport::PumpFor(1);
    }
    testsupport::PumpFor(30);
    const toolbox::Size size = view->ViewSize();
    const int width = int(size.width), height = int(size.height);
    ASSERT_GT(width, 200);
    ASSERT_GT(height, 200);
    toolbox::BitmapContext shown(width, height), full(width, height);
    ASSERT_EQ(toolbox::CopyViewShownPixels(view, shown), noErr);
    view->Render(full);
    int differing = 0, ink = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            differing += shown.PixelAt(x, y) != full.PixelAt(x, y);
            ink += PriceInk(full.PixelAt(x, y));
        }
    EXPECT_GT(ink, 100) << "the ticks are drawn";
    EXPECT_EQ(differing, 0);

    // The whole image turns magenta behind the ticks' back: the next tick
    // shows magenta only around what it drew.
    auto& image = const_cast<toolbox::BitmapContext&>(*view->GetImageRef());
    image.SetFillColor({1, 0, 1, 1});
    image.FillRect({0, 0, double(kChartImageWidth), double(kChartImageHeight)});
    SendTick(w, "IBM", Minute(90), Price(90), 100000 + 90 * 700);
    testsupport::PumpFor(30);
    toolbox::BitmapContext after(width, height);
    ASSERT_EQ(toolbox::CopyViewShownPixels(view, after), noErr);
    int magenta = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            magenta += after.PixelAt(x, y) == 0xFF00FF;
    EXPECT_GT(magenta, 0) << "what the tick drew is shown";
    EXPECT_LT(magenta, width * height / 4) << "the rest is left as it was";
}
