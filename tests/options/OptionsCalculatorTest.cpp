// The options calculator window: its commands against the pricing core,
// the opening from a chain of the fixture server, the slider and tabs, and
// the graph panes drawn into their images.
#include "app/Application.h"
#include "options/BlackScholes.h"
#include "options/OptionLinks.h"
#include "options/OptionsCalculator.h"
#include "tests/options/OptionsTestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Menus.h"
#include "toolbox/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace optionstest;
using testsupport::FixtureChunk;
using testsupport::FixtureResponse;

namespace {

class OptionsCalculatorTest : public OptionsWindowTest {
protected:
    OptionsCalculatorWindowStruct* Open()
    {
        WindowRef window = CreateOptionsCalculatorWindow();
        EXPECT_NE(window, nullptr);
        return window ? static_cast<OptionsCalculatorWindowStruct*>(GetWindowStorage(window)) : nullptr;
    }
    void Fill(WindowRef w, const char* strike, const char* underlying, const char* rate, const char* days,
              const char* volatility, const char* price, int kind)
    {
        SetControlCString(w, 'ETxt', 0, strike);
        SetControlCString(w, 'ETxt', 1, underlying);
        SetControlCString(w, 'ETxt', 2, rate);
        SetControlCString(w, 'ETxt', 3, days);
        SetControlCString(w, 'ETxt', 4, volatility);
        SetControlCString(w, 'ETxt', 10, price);
        SetControlValueByID(w, 'Radg', 0, kind);
    }
    void Command(WindowRef w, FourCC command)
    {
        toolbox::Event e = toolbox::MakeCommandEvent(command);
        toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(w));
    }
    std::string Price(WindowRef w)
    {
        Command(w, 'CAL1');
        return Text(w, 'Stex', 0);
    }
    std::string Volatility(WindowRef w)
    {
        Command(w, 'CAL2');
        return Text(w, 'ETxt', 4);
    }
    static std::string Format(const char* format, double value)
    {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }
};

TEST_F(OptionsCalculatorTest, PriceAndVolatilityCommands)
{
    OptionsCalculatorWindowStruct* record = Open();
    ASSERT_TRUE(record);
    WindowRef w = record->window;
    // At the money, one year, no rate, 20 %: 7.9656 by the exact normal
    // distribution; the polynomial one is off by up to 1e-5 at each of its
    // two terms, so about 0.002 here.
    Fill(w, "100", "100", "0", "365", "20", "", 1);
    EXPECT_NEAR(std::stod(Price(w)), 7.9656, 3e-3);

    const float call = ComputeBlackScholesOptionPrice(40, 30 / 365.0f, 42, 0.045f, 0.30f);
    const float put = float(double(call - 42) + 40 * std::exp(double((30 / -365.0f) * 4.5f / 100)));
    struct Case {
        const char* rate;
        int kind;
        std::string price;
    } cases[] = {
        {"4.5", 1, Format("%4f", call)},
        {"4.5", 2, Format("%4f", put)},  // the put by parity
        {"", 1, Format("%4f", ComputeBlackScholesOptionPrice(40, 30 / 365.0f, 42, 0, 0.30f))},  // empty rate: 0
    };
    for (const Case& c : cases) {
        Fill(w, "40", "42", c.rate, "30", "30", "", c.kind);
        EXPECT_EQ(Price(w), c.price) << c.kind << " '" << c.rate << "'";
    }

    // Round trips: the price of 30 % gives back 30 % for either kind, and
    // the option value shown follows the volatility found, not the one
    // that was in the field before.
    for (int kind : {1, 2}) {
        Fill(w, "40", "42", "4.5", "30", "30", "", kind);
        const std::string price = Price(w);
        Fill(w, "40", "42", "4.5", "30", "0", price.c_str(), kind);
        Command(w, 'CAL1');  // the value of 0 %
        EXPECT_NE(Text(w, 'Stex', 0), price) << kind;
        EXPECT_EQ(Volatility(w), "30.0") << kind;
        EXPECT_EQ(Text(w, 'Stex', 0), price) << kind;
    }

    // Days 0: the intrinsic value, and the solver's bounds and first midpoint.
    Fill(w, "40", "42", "4.5", "0", "30", "", 1);
    EXPECT_EQ(Price(w), "2.000000");
    for (auto [price, volatility] : {std::pair{"3.00", "75.0"}, {"1.00", "10.0"}, {"2.00", "42.5"}}) {
        Fill(w, "40", "42", "4.5", "0", "30", price, 1);
        EXPECT_EQ(Volatility(w), volatility) << price;
    }
}

TEST_F(OptionsCalculatorTest, OpeningFillsFromTheChain)
{
    server.on("/q/os", FixtureResponse::Text(enginetest::ReadFile(testsupport::FixturePath("pages/yahoo_options.html"))));
    OptionsCalculatorWindowStruct* record = Open();
    ASSERT_TRUE(record);
    WindowRef w = record->window;
    // The fixture chain: IBM at 92.50, the call of strike 95 at 0.90, 11
    // days from Monday 5 March 16:00 to Friday 16 March 16:00.
    EXPECT_EQ(Text(w, 'ETxt', 0), "95.00");
    EXPECT_EQ(Text(w, 'ETxt', 1), "92.50");
    EXPECT_EQ(Text(w, 'ETxt', 10), "0.90");
    EXPECT_EQ(Text(w, 'ETxt', 3), "11");
    EXPECT_EQ(Text(w, 'STxt', 3), "11 days until expiration");
    EXPECT_EQ(GetControlValueByID(w, 'slid', 0), 11);
    EXPECT_EQ(Text(w, 'ETxt', 4),
              Format("%.1f", ComputeVolatilityBlackScholes(95, 11 / 365.0f, 92.5f, 0.045f, 0.90f)));
    EXPECT_EQ(OptionsLinkURL(w), server.url("/q/os?s=QQQQ"));
    EXPECT_EQ(OptionsLinkTitle(w), "Options Quotes");

    // Opening again gives the same window; 'OCal' twice closes it.
    EXPECT_EQ(CreateOptionsCalculatorWindow(), w);
    WindowRef open = nullptr;
    GetWindowOfType('Optn', &open, nullptr);
    ASSERT_EQ(open, w);
    SendWindowCloseEvent(w);
    testsupport::FlushDeferredDeletes();
    GetWindowOfType('Optn', &open, nullptr);
    EXPECT_EQ(open, nullptr);
    EXPECT_FALSE(toolbox::IsValidWindowRef(w));
}

TEST_F(OptionsCalculatorTest, CommandTogglesTheCheckedCalculator)
{
    ASSERT_EQ(toolbox::SetMenuBarFromNib("Larkspire", "MenuBar"), noErr);
    InstallOptionsCalculator();
    auto command = [] {
        toolbox::Event e = toolbox::MakeCommandEvent('OCal');
        AppEventEventHandlerProc(nullptr, e, nullptr);
    };
    command();
    WindowRef open = nullptr;
    GetWindowOfType('Optn', &open, nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(toolbox::GetMenuCommandMark('OCal'), toolbox::kCheckMark);
    command();
    testsupport::FlushDeferredDeletes();
    GetWindowOfType('Optn', &open, nullptr);
    EXPECT_EQ(open, nullptr);
    EXPECT_EQ(toolbox::GetMenuCommandMark('OCal'), toolbox::kNoMark);
}

TEST_F(OptionsCalculatorTest, FailedChainKeepsTheInterfaceTexts)
{
    OptionsCalculatorWindowStruct* record = Open();
    ASSERT_TRUE(record);
    WindowRef w = record->window;
    EXPECT_EQ(Text(w, 'ETxt', 0), "40.00");
    EXPECT_EQ(Text(w, 'ETxt', 1), "40.00");
    EXPECT_EQ(Text(w, 'ETxt', 2), "4.5");
    EXPECT_EQ(Text(w, 'ETxt', 3), "30");
    EXPECT_EQ(Text(w, 'ETxt', 4), "30.0");
    EXPECT_TRUE(toolbox::IsWindowVisible(w));
}

TEST_F(OptionsCalculatorTest, CloseDuringTheDownload)
{
    FixtureResponse slow = FixtureResponse::Chunked(
        {{400, enginetest::ReadFile(testsupport::FixturePath("pages/yahoo_options.html"))}});
    server.on("/q/os", slow);
    toolbox::EventLoopTimerRef timer = nullptr;
    toolbox::InstallEventLoopTimer(0.1, 0, [](toolbox::EventLoopTimerRef) {
        WindowRef open = nullptr;
        GetWindowOfType('Optn', &open, nullptr);
        if (open)
            SendWindowCloseEvent(open);
    }, &timer);
    EXPECT_EQ(CreateOptionsCalculatorWindow(), nullptr);
    toolbox::RemoveEventLoopTimer(timer);  // a one-shot timer stays until removed
    WindowRef open = nullptr;
    GetWindowOfType('Optn', &open, nullptr);
    EXPECT_EQ(open, nullptr);
    testsupport::FlushDeferredDeletes();
    // A new one opens afterwards.
    server.on("/q/os", FixtureResponse::Text("gone", 404));
    EXPECT_NE(CreateOptionsCalculatorWindow(), nullptr);
}

TEST_F(OptionsCalculatorTest, SliderAndTabs)
{
    OptionsCalculatorWindowStruct* record = Open();
    ASSERT_TRUE(record);
    WindowRef w = record->window;
    ControlRef slider = nullptr, tabs = nullptr;
    ASSERT_EQ(GetControlBySigAndID(w, 'slid', 0, &slider), noErr);
    ASSERT_EQ(GetControlBySigAndID(w, 'mTab', 0, &tabs), noErr);
    Fill(w, "40", "42", "4.5", "30", "30", "", 1);
    Command(w, 'CAL1');
    const std::string before = Text(w, 'Stex', 0);

    // Dragging on pane 1 changes the days texts only.
    toolbox::DragSlider(slider, 20);
    EXPECT_EQ(Text(w, 'ETxt', 3), "20");
    EXPECT_EQ(Text(w, 'STxt', 3), "20 days until expiration");
    EXPECT_EQ(Text(w, 'Stex', 0), before);
    EXPECT_EQ(record->dayGraph.context, nullptr);
    // Releasing also prices it.
    toolbox::ReleaseSlider(slider);
    EXPECT_EQ(Text(w, 'Stex', 0), Format("%4f", ComputeBlackScholesOptionPrice(40, 20 / 365.0f, 42, 0.045f, 0.3f)));

    // A tab click shows the pane; the tab's drawing draws its graph.
    toolbox::ClickTab(tabs, 2);
    EXPECT_EQ(record->lastTab, 2);
    toolbox::Event draw(toolbox::kEventClassControl, toolbox::kEventControlDraw);
    draw.Set(toolbox::kEventParamControlPart, toolbox::typeControlPartCode, int16_t(0));
    toolbox::SendEventToEventTarget(draw, toolbox::GetControlEventTarget(tabs));
    ASSERT_NE(record->dayGraph.context, nullptr);
    EXPECT_FLOAT_EQ(record->dayGraph.xHigh, 20);
    EXPECT_TRUE(HasLabel("18.00"));  // on every third day's line
    // Dragging on pane 2 draws the new curve at once.
    labels.clear();
    toolbox::DragSlider(slider, 10);
    EXPECT_FLOAT_EQ(record->dayGraph.xHigh, 10);
    EXPECT_TRUE(HasLabel("10.00"));
    toolbox::ReleaseSlider(slider);

    // The tab control's own painting sends the draw event.
    toolbox::ClickTab(tabs, 3);
    EXPECT_EQ(record->lastTab, 3);
    ASSERT_TRUE(toolbox::IsWindowVisible(w));
    toolbox::DrawControlNow(tabs);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return record->priceGraph.context != nullptr; }, 2000));
}

bool Overlap(const Rect& a, const Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The "Price by Days" pane of a month and of a year: no two of its labels
// (titles, x and y values, their boxes as the drawing calls were given
// them) lie over each other, the value labels stand at least 40 pixels
// apart, and the first of each axis is there. The picture is written to
// the test's folder for a look.
TEST_F(OptionsCalculatorTest, PriceByDaysLabelsDoNotOverlap)
{
    OptionsCalculatorWindowStruct* record = Open();
    ASSERT_TRUE(record);
    WindowRef w = record->window;
    for (const char* days : {"3", "365", "90", "31"}) {  // the month last: its picture is kept
        SCOPED_TRACE(days);
        Fill(w, "40", "40", "4.5", days, "30", "", 1);
        labels.clear();
        DrawGraph(record, 2);
        const OCGraphStruct& day = record->dayGraph;
        ASSERT_NE(day.context, nullptr);
        EXPECT_EQ(day.xTicks, std::min(std::atoi(days), int(day.plotWidth)));
        ASSERT_GE(labels.size(), 4u);
        for (size_t i = 0; i < labels.size(); ++i) {
            const Rect& box = labels[i].box;
            EXPECT_GT(box.width(), 0) << labels[i].text;
            EXPECT_LT(box.height(), 40) << labels[i].text;  // the text's own box, not the rest of the pane
            for (size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(Overlap(box, labels[j].box)) << labels[i].text << " and " << labels[j].text;
        }
        const auto xLabels = LabelsAtTop(day.plotTop + day.plotHeight + 6);
        ASSERT_GE(xLabels.size(), 2u);
        EXPECT_EQ(xLabels.front().text, "0.00");
        for (size_t i = 1; i < xLabels.size(); ++i)
            EXPECT_GE(xLabels[i].box.left - xLabels[i - 1].box.left, 40) << xLabels[i].text;
        std::vector<Label> yLabels;
        for (const Label& l : labels)
            if (l.box.left == day.originX - 33)
                yLabels.push_back(l);
        ASSERT_GE(yLabels.size(), 2u);
        EXPECT_EQ(yLabels.front().text, "0.00");
        for (size_t i = 1; i < yLabels.size(); ++i)
            EXPECT_GE(yLabels[i - 1].box.top - yLabels[i].box.top, 40) << yLabels[i].text;
        EXPECT_TRUE(HasLabel("Days"));
        EXPECT_TRUE(HasLabel("Option Price"));
    }
    const std::string picture = std::string(std::getenv("HOME")) + "/price-by-days.png";
    EXPECT_EQ(record->dayGraph.context->WritePNG(picture), noErr);
}

// Dark pixels of a row of a pane image, as runs between x0 and x1.
int DarkRuns(const toolbox::BitmapContext& image, int y, int x0, int x1)
{
    int runs = 0;
    bool inRun = false;
    for (int x = x0; x <= x1; ++x) {
        const uint32_t p = image.PixelAt(x, y);
        const bool dark = ((p >> 16) & 0xFF) < 0xD0;
        runs += dark && !inRun;
        inRun = dark;
    }
    return runs;
}

TEST_F(OptionsCalculatorTest, PaneRendering)
{
    OptionsCalculatorWindowStruct* record = Open();
    ASSERT_TRUE(record);
    WindowRef w = record->window;

    // Tab 1 has no graph.
    DrawGraph(record, 1);
    EXPECT_EQ(record->dayGraph.context, nullptr);
    EXPECT_EQ(record->priceGraph.context, nullptr);
    EXPECT_TRUE(labels.empty());

    // 30 days: 30 intervals, a grid line a day; the labels stand on every
    // fourth line (13 pixels apart), from 0.00.
    Fill(w, "40", "40", "4.5", "30", "30", "", 1);
    DrawGraph(record, 2);
    OCGraphStruct& day = record->dayGraph;
    ASSERT_NE(day.context, nullptr);
    EXPECT_EQ(day.xTicks, 30);
    const auto xLabels = LabelsAtTop(day.plotTop + day.plotHeight + 6);
    ASSERT_EQ(xLabels.size(), 8u);
    EXPECT_EQ(xLabels.front().text, "0.00");
    EXPECT_EQ(xLabels[1].text, "4.00");
    EXPECT_EQ(xLabels.back().text, "28.00");
    // Just below the plot's top, clear of the curve and the top grid line:
    // the 30 vertical grid lines.
    const int row = day.originY + day.plotHeight - 3;
    EXPECT_EQ(DarkRuns(*day.context, row, day.originX + 8, day.originX + day.plotWidth + 2), 30);

    // 7 days is 7 intervals, although 7 / 365 * 365 falls short of 7.
    Fill(w, "40", "40", "4.5", "7", "30", "", 1);
    labels.clear();
    DrawGraph(record, 2);
    EXPECT_EQ(day.xTicks, 7);
    EXPECT_EQ(LabelsAtTop(day.plotTop + day.plotHeight + 6).back().text, "7.00");
    EXPECT_EQ(LabelsAtTop(day.plotTop + day.plotHeight + 6).size(), 8u);  // 56 pixels apart: every line
    // Under a day: no grid; a worthless option: no curve, and no hang.
    for (const char* days : {"0", "0.5"}) {
        Fill(w, "40", "40", "4.5", days, "30", "", 1);
        labels.clear();
        DrawGraph(record, 2);
        EXPECT_EQ(day.xTicks, 0) << days;
        EXPECT_TRUE(LabelsAtTop(day.plotTop + day.plotHeight + 6).empty()) << days;
    }
    Fill(w, "40", "0", "4.5", "30", "30", "", 1);
    DrawGraph(record, 2);
    EXPECT_EQ(day.yHigh, 0);

    // Pane 3: the strike marker inside S +- 10 %, none outside.
    Fill(w, "40", "40", "4.5", "30", "30", "", 1);
    labels.clear();
    DrawGraph(record, 3);
    OCGraphStruct& price = record->priceGraph;
    ASSERT_NE(price.context, nullptr);
    EXPECT_TRUE(HasLabel("Strike Price"));
    const int markerX = price.originX + price.plotWidth / 2;
    const uint32_t marker = price.context->PixelAt(markerX, price.originY + price.plotHeight - 5);
    EXPECT_GT((marker >> 16) & 0xFF, ((marker >> 8) & 0xFF) + 0x30) << std::hex << marker;  // reddish
    Fill(w, "50", "40", "4.5", "30", "30", "", 1);
    labels.clear();
    DrawGraph(record, 3);
    EXPECT_FALSE(HasLabel("Strike Price"));
    const uint32_t plain = price.context->PixelAt(price.originX + int(price.plotWidth * 0.9),
                                                  price.originY + price.plotHeight - 5);
    EXPECT_EQ((plain >> 16) & 0xFF, (plain >> 8) & 0xFF) << std::hex << plain;  // grey, no red

    // A price of five million ends, with at most a point per pixel column.
    Fill(w, "5000000", "5000000", "4.5", "30", "30", "", 1);
    DrawGraph(record, 3);
    EXPECT_FLOAT_EQ(price.xLow, 4500000);
    EXPECT_FLOAT_EQ(price.xHigh, 5500000);
}

}  // namespace
