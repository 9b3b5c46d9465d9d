// Shared by the chart suites: exchange times, a fake holiday table, rendered
// PDF pages, a chart window that gives layers a real time axis, a layer that
// draws like the price layer's overlays, and a recorder of the 'AIDt'
// notifications.
#pragma once

#include "charts/GraphData.h"
#include "charts/GraphicObject.h"
#include "charts/TimeAxis.h"
#include "engine/MarketClock.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "toolbox/Events.h"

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

inline UInt32 At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    DateTimeRec d{};
    d.year = short(year);
    d.month = short(month);
    d.day = short(day);
    d.hour = short(hour);
    d.minute = short(minute);
    d.second = short(second);
    return DateToSeconds(&d);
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
        if (notify) {
            notification = new NotificationEvent(tick->time, tick->symbol, kAIDataPrice);
            notification->AddFloatParam(kAIDataPrice, tick->price);
        }
        if (drawFastMA)
            DrawFastMovingAverageRealTime(tick);
        if (drawSlowMA)
            DrawSlowMovingAverageRealTime(tick);
        if (drawBB)
            DrawBollingerBandsRealTime(tick);
        delete notification;
        notification = nullptr;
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
