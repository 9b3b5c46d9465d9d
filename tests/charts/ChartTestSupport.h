// Shared by the chart suites: exchange times, a fake holiday table, rendered
// PDF pages, modules, subscriptions, documents and the cursor overlays, a chart window that gives layers a real time axis, a layer that
// draws like the price layer's overlays, and a recorder of the 'AIDt'
// notifications.
#pragma once

#include "charts/GraphData.h"
#include "charts/GraphDocument.h"
#include "charts/GraphicObject.h"
#include "charts/QuoteObject.h"
#include "charts/ScrollWindow.h"
#include "charts/TimeAxis.h"
#include "engine/MarketClock.h"
#include "engine/Modules.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "tests/support/TestDates.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Files.h"
#include "toolbox/Preferences.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace charttest {

// A rendered page, as pdftoppm writes it.
struct Ppm {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int row) const { return &rgb[(size_t(row) * size_t(width) + size_t(x)) * 3]; }
};

// A binary PPM (P6, maximum 255).
inline bool ReadPpm(const std::filesystem::path& path, Ppm* out)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> out->width >> out->height >> maximum;
    if (magic != "P6" || maximum != 255 || out->width <= 0 || out->height <= 0)
        return false;
    in.get();
    out->rgb.resize(size_t(out->width) * size_t(out->height) * 3);
    in.read(reinterpret_cast<char*>(out->rgb.data()), std::streamsize(out->rgb.size()));
    return bool(in);
}

using testsupport::At;

// Whether the module is still in the application's list.
inline bool ModuleIsListed(OSType pluginID)
{
    for (ModuleRec* m = g.moduleList; m; m = m->next)
        if (m->pluginID == pluginID)
            return true;
    return false;
}

// The module's live subscription to the symbol, if any.
inline TickerLLRec* Subscription(ModuleRec* module, const char* symbol)
{
    for (TickerLLRec* link = module ? module->subscriptions : nullptr; link; link = link->next)
        if (!link->unlinked && link->ticker && std::strcmp(link->ticker->symbol, symbol) == 0)
            return link;
    return nullptr;
}

// A property list document of the body.
inline std::string Plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// The chart cursor's line and label windows, which outlive the charts that
// showed them, disposed of.
inline void DisposeChartCursorOverlays()
{
    for (toolbox::WindowRef* overlay : {&g.chartCursorLineWindow, &g.chartCursorLabelWindow}) {
        toolbox::DisposeWindow(*overlay);
        *overlay = nullptr;
    }
}

// Closes the charts' windows, lets their fades end, disposes of the cursor
// overlays and deletes what waited for all that.
inline void CloseCharts(const std::vector<quoteMaster*>& charts)
{
    for (quoteMaster* chart : charts)
        if (chart && chart->window)
            chart->window->Close();
    testsupport::PumpUntil([] { return false; }, 400);
    DisposeChartCursorOverlays();
    testsupport::FlushDeferredDeletes();
}

// A whole intraday chart of the symbol on a fresh module, noted in charts.
inline TScrollWindow* OpenIntradayChart(const char* symbol, std::vector<quoteMaster*>* charts)
{
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    quoteMaster* chart = NewIntradayChart(module, symbol, module->pluginID);
    EXPECT_NE(chart, nullptr);
    charts->push_back(chart);
    return chart ? chart->window : nullptr;
}

// The graph document at the path opened by a new Owner on a fresh module
// (its id in pluginID), noted in charts; null when it was refused.
template <class Owner>
Owner* OpenChartDocument(const std::filesystem::path& path, OSType* pluginID, std::vector<quoteMaster*>* charts)
{
    ModuleRec* module = CreateUinqueModule(kChartModuleType);
    if (pluginID)
        *pluginID = module->pluginID;
    toolbox::FSRef ref{};
    EXPECT_EQ(toolbox::FSPathMakeRef(path.string(), &ref), noErr);
    auto* owner = new Owner(module, &ref);
    if (!owner->window) {
        delete owner;
        return nullptr;
    }
    charts->push_back(owner);
    return owner;
}

// The command, sent to the window now.
inline void Command(toolbox::WindowRef target, FourCC command)
{
    toolbox::Event e = toolbox::MakeCommandEvent(command);
    toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(target));
}

// The seconds into the window's date control of the id.
inline void SetDate(toolbox::WindowRef w, SInt32 id, UInt32 seconds)
{
    ControlRef c = nullptr;
    ASSERT_EQ(GetControlBySigAndID(w, 'Date', id, &c), noErr);
    toolbox::SetControlDateSeconds(c, seconds);
}

// Every key a graph document's settings (of either kind) and the alerts
// are stored under, removed.
inline void ClearGraphDocumentKeys()
{
    for (bool eod : {false, true})
        for (const std::string& key : GraphDocumentSettingsKeys(eod))
            toolbox::SetAppValue(key, std::nullopt);
    toolbox::SetAppValue("AlertEntries", std::nullopt);
}

// Monday 14 March 2005 closed, Friday 25 November 2005 closing at 12:30,
// and a day far ahead so ordinary days count as open.
inline void UseFakeCalendar()
{
    ResetGlobals();
    ResetMarketClockState();
    std::memset(g.vacations, 0, sizeof g.vacations);
    const UInt32 days[][2] = {{At(2005, 3, 14), 34200}, {At(2005, 11, 25), 45000}, {At(2030, 1, 1), 34200}};
    g.vacationCount = 0;
    for (const auto& d : days) {
        g.vacations[g.vacationCount].date = d[0];
        g.vacations[g.vacationCount].closeTime = d[1];
        ++g.vacationCount;
    }
    ForgetRememberedOpenDay();
}

// A chart window as a layer sees it.
class FakeChartWindow : public TLayerWindow {
public:
    float GetHPosition(unsigned long time) override { return axis.GetHPosition(time, grid); }
    void SecondsFromPosition(float x, unsigned long* time) override { axis.SecondsFromPosition(x, time); }
    long GetHPositionInfoByIndex(long index, unsigned long* time, long* x, unsigned char* newDay) override
    {
        return axis.GetHPositionInfoByIndex(index, time, x, newDay);
    }
    ModuleRec* GetModule() override { return nullptr; }

    TimeAxis axis;
    TimeAxisGrid grid;
};

inline GenericTickRec Tick(const char* symbol, UInt32 time, float price)
{
    GenericTickRec tick{};
    std::strncpy(tick.symbol, symbol, sizeof tick.symbol - 1);
    tick.time = time;
    tick.price = price;
    return tick;
}

// Draws each tick as the price layer does with its overlays: a
// notification with the price, the overlays whose switches are on, the
// TICK index on its own average. Counts its backgrounds.
class OverlayLayer : public graphicObject {
public:
    OverlayLayer(mRect rect, toolbox::DrawContext* context, TLayerWindow* window)
        : graphicObject(rect, context, 5000, 1200, window)
    {
    }
    void DrawBackgroundData() override { ++backgrounds; }
    void DrawSelf(GenericTickRec* tick, short symbolIndex) override
    {
        if (std::strcmp(tick->symbol, kTICKIndexSymbol) == 0) {
            DrawTICQuote(tick, symbolIndex);
            return;
        }
        DrawPriceOverlaysRealTime(tick);
    }
    void drawAxis() override {}
    void DrawFeebackGrid() override {}

    int backgrounds = 0;
};

// One captured notification.
struct AIData {
    UInt32 kind = 0;
    std::optional<UInt32> time;
    std::optional<std::string> symbol;  // the 8 bytes
    std::vector<std::pair<FourCC, float>> values;

    std::optional<float> Value(FourCC name) const
    {
        for (const auto& [n, v] : values)
            if (n == name)
                return v;
        return std::nullopt;
    }
};

// Records every 'AIDt' event that reaches the application target, in order,
// and passes it on.
class AIDataRecorder {
public:
    AIDataRecorder()
    {
        std::vector<toolbox::EventTypeSpec> types;
        for (FourCC kind : {kAIDataPrice, kAIDataRSI, kAIDataMACD, kAIDataSlowStochastic, kAIDataReset})
            types.push_back({kEventClassAIData, kind});
        toolbox::InstallEventHandler(
            toolbox::GetApplicationEventTarget(),
            [this](toolbox::EventHandlerCallRef, toolbox::Event& e) {
                AIData d;
                d.kind = e.kind();
                d.time = e.Get<UInt32>(kAIDataTimeParam, toolbox::typeUInt32);
                if (e.HasParameter(kAIDataSymbolParam)) {
                    char bytes[kAIDataSymbolBytes] = {};
                    e.GetParameter(kAIDataSymbolParam, toolbox::typeChar, bytes, sizeof bytes);
                    d.symbol = std::string(bytes, sizeof bytes);
                }
                for (FourCC name : {kAIDataPrice, kAIDataFastMA, kAIDataSlowMA, kAIDataUpperBand, kAIDataLowerBand,
                                    kAIDataRSI, kAIDataMACD, kAIDataMACDHistogram, kAIDataSlowStochastic,
                                    kAIDataStochasticD})
                    if (auto v = e.Get<float>(name, toolbox::typeIEEE32BitFloatingPoint))
                        d.values.push_back({name, *v});
                events.push_back(d);
                return OSStatus(eventNotHandledErr);
            },
            types, &fHandler);
    }
    ~AIDataRecorder() { toolbox::RemoveEventHandler(fHandler); }

    std::vector<AIData> events;

private:
    toolbox::EventHandlerRef fHandler = nullptr;
};

}  // namespace charttest
