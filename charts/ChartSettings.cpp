// The chart settings: their table (defaults, preference keys, controls),
// the settings drawer and the floating settings window, reading them from
// the preferences into the window, its controls and its layers, and
// reading the controls back into the settings and the preferences.
#include "charts/ChartSettings.h"

#include "charts/ScrollWindow.h"
#include "charts/TimeAxis.h"
#include "engine/MarketClock.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "toolbox/Controls.h"
#include "toolbox/Preferences.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Moves a chart's settings between the preferences, the controls of the settings window held in
// drawer, and the fields its layers run on. Two tables tie a field to its default, key and
// control, and the same loops serve loading and storing. SetDefaultValuesFromPrefs loads and
// pushes to the layers; SynchronizePreferences reads the controls back and stores them, leaving
// the layers to its caller. The floating window takes over drawer and parks the old one in
// savedDrawer, so SettingsWindow has to run before floatingWindowShown is relied on.
constexpr SInt32 kMaxSInt32 = std::numeric_limits<SInt32>::max();

// The time and scale settings have a key per window kind; the rest one key
// for every window.
enum class KeyRoute { ByWindow, Shared };

// One numeric setting: the pointer to member lets a single loop serve fields of different names.
// The limits include both ends and apply to stored and typed values alike.
struct NumberSetting {
    SInt32 TScrollWindow::*field;
    SInt32 defaultValue;
    KeyRoute route;
    const char* key;  // ByWindow: the name after the prefix; Shared: the whole key
    SInt32 fieldID;   // of 'ETxt'
    SInt32 minimum;
    SInt32 maximum;
};

// In the order the settings are read and shown. Sampling becomes a short
// for the data engine; periods index rings of 100.
const NumberSetting kNumberSettings[] = {
    {&TScrollWindow::PercentForY, 6, KeyRoute::ByWindow, "PercentForY", 0, 1, 32767},
    {&TScrollWindow::Sampling, 60, KeyRoute::ByWindow, "Sampling", 1, 1, 32767},
    {&TScrollWindow::MinutesPerVGuide, 15, KeyRoute::ByWindow, "MinutesPerVGuide", 2, 1, kMaxMinutesPerVGuide},
    {&TScrollWindow::PixelsToAdvance, 1, KeyRoute::ByWindow, "PixelsToAdvance", 3, 1, kMaxSInt32},
    {&TScrollWindow::SlowMAPeriod, 24, KeyRoute::Shared, "SQ_SlowMAPeriod", 4, 1, 100},
    {&TScrollWindow::FastMAPeriod, 9, KeyRoute::Shared, "SQ_FastMAPeriod", 5, 1, 100},
    {&TScrollWindow::BollingerBandDeviation, 20, KeyRoute::Shared, "SQ_BollingerBandDeviation", 6, 1, 100},
    {&TScrollWindow::RSIPeriod, 12, KeyRoute::Shared, "SQ_RSIPeriod", 8, 1, 100},
    {&TScrollWindow::TICMAPeriod, 15, KeyRoute::Shared, "SQ_TICMAPeriod", 9, 1, 100},
    {&TScrollWindow::MACDFastPeriod, 12, KeyRoute::Shared, "SQ_MACDFastPeriod", 10, 1, 100},
    {&TScrollWindow::MACDSlowPeriod, 26, KeyRoute::Shared, "SQ_MACDSlowPeriod", 11, 1, 100},
    {&TScrollWindow::MACDMAPeriod, 9, KeyRoute::Shared, "SQ_MACDMAPeriod", 12, 1, 100},
    {&TScrollWindow::STO_K, 5, KeyRoute::Shared, "SQ_STO_K", 13, 1, 100},
    {&TScrollWindow::STO_D, 5, KeyRoute::Shared, "SQ_STO_D", 14, 1, 100},
    {&TScrollWindow::STO_KMA, 3, KeyRoute::Shared, "SQ_STO_KMA", 15, 1, 100},
    {&TScrollWindow::VolumeMAPeriod, 15, KeyRoute::Shared, "VolumeMAPeriod", 20, 1, 100},
};

// An on/off setting held as 0 or 1; a stored number or control value other than 0 becomes 1.
struct SwitchSetting {
    UInt8 TScrollWindow::*field;
    UInt8 defaultValue;
    const char* key;
    OSType signature;
    SInt32 id;
};

// ResetChartSettings recognises the unprefixed keys by their lack of an underscore, so a new one
// such as "Draw_X" would survive a reset.
const SwitchSetting kSwitchSettings[] = {
    {&TScrollWindow::AutoScroll, 1, "AutoScroll", 'Chek', 0},
    {&TScrollWindow::DrawTIC, 0, "DrawTIC", 'Chek', 1},
    {&TScrollWindow::DrawGraphVolume, 0, "DrawGraphVolume", 'Chek', 2},
    {&TScrollWindow::DrawCandleSticks, 0, "DrawCandleSticks", 'Chek', 3},
    {&TScrollWindow::DrawBB, 1, "SQ_DrawBB", 'cbox', 6},
    {&TScrollWindow::DrawSlowMA, 1, "SQ_DrawSlowMA", 'cbox', 4},
    {&TScrollWindow::DrawFastMA, 0, "SQ_DrawFastMA", 'cbox', 5},
};

constexpr OSType kDateSignature = 'Date';
constexpr OSType kRadioSignature = 'Rdio';
constexpr SInt32 kEndOfDayRadio = 2;
constexpr UInt32 kEndOfSessionSeconds = 57600;  // 16:00:00
// A stored fast MACD period below 1 or above this limit becomes kMACDFastFallback rather than the
// table's default: 5000 gives 9, 500 fails only the table's limit of 100 and leaves 12, and 30 is
// used as it is.
constexpr SInt32 kStoredMACDFastLimit = 1000;
constexpr SInt32 kMACDFastFallback = 9;
// Integer division gives 16 ms, so the 15 alphas of a fade take about a quarter of a second.
constexpr int kFadeStepMs = 1000 / 60;  // one tick

// The look-back is one day for this kind and the next, and 15 days (1296000 seconds) for the
// end-of-day kind.
constexpr ChartSettingsKind kIntradaySettings = {"SQ_", false, true, false, 86400, 15};
constexpr ChartSettingsKind kMultiSymbolSettings = {"MQ_", false, false, false, 86400, 15};
constexpr ChartSettingsKind kEndOfDaySettings = {"EOD_", true, true, true, 1296000, 5};

// A shared key of the kind: "SQ_RSIPeriod" or "AutoScroll", or under the
// kind's own prefix ("EOD_RSIPeriod", "EOD_AutoScroll").
std::string SharedKey(const char* key, const ChartSettingsKind& kind)
{
    if (!kind.ownIndicatorKeys)
        return key;
    const std::string name = key;
    // Cutting "SQ_" first keeps the prefixes from piling up: "SQ_STO_K" becomes "EOD_STO_K", not
    // "EOD_SQ_STO_K".
    return kind.prefix + (name.rfind("SQ_", 0) == 0 ? name.substr(3) : name);
}

std::string KeyOf(const NumberSetting& s, const ChartSettingsKind& kind)
{
    return s.route == KeyRoute::ByWindow ? std::string(kind.prefix) + s.key : SharedKey(s.key, kind);
}

// Tells an absent control from one that reads as zero or empty, so a window without it leaves the
// setting and its stored key alone.
bool HasControl(WindowRef window, OSType signature, SInt32 id)
{
    ControlRef control = nullptr;
    return window && GetControlBySigAndID(window, signature, id, &control) == noErr && control;
}

void ShowNumber(WindowRef window, SInt32 id, SInt32 value)
{
    if (window)
        SetControlCFString(window, 'ETxt', id, std::to_string(value));
}

void ShowDate(WindowRef window, SInt32 id, UInt32 seconds)
{
    ControlRef control = nullptr;
    if (window && GetControlBySigAndID(window, kDateSignature, id, &control) == noErr)
        toolbox::SetControlDateSeconds(control, seconds);
}

std::optional<UInt32> ReadDate(WindowRef window, SInt32 id)
{
    ControlRef control = nullptr;
    if (!window || GetControlBySigAndID(window, kDateSignature, id, &control) != noErr || !control)
        return std::nullopt;
    return toolbox::GetControlDateSeconds(control);
}

void StoreNumber(const std::string& key, int64_t value)
{
    toolbox::SetAppValue(key, toolbox::PlistValue(value));
}

// The installations of the chart event handler on a settings window.
void InstallSettingsHandler(WindowRef settings, TScrollWindow* chart, bool floating)
{
    std::vector<toolbox::EventTypeSpec> types = {{toolbox::kEventClassCommand, toolbox::kEventCommandProcess}};
    if (floating) {
        types.push_back({toolbox::kEventClassMouse, toolbox::kEventMouseEntered});
        types.push_back({toolbox::kEventClassMouse, toolbox::kEventMouseExited});
    }
    // The chart travels as the handler's data and is cast back there, so it must live as long as
    // this window can send events.
    toolbox::InstallEventHandler(toolbox::GetWindowEventTarget(settings), TScrollWindow::ChartEventHandler, types,
                                 chart, nullptr);
    for (SInt32 id = 0; id <= 15; ++id)
        InstallNumbersFilter(settings, 'ETxt', id);
}

}  // namespace

// Takes the text only as a whole, blanks and tabs at the ends aside: " 12.9 " gives 12, "12a"
// gives nothing. Truncation comes before the range check, so with limits 1..100 "100.7" passes as
// 100 and "0.5" fails as 0.
std::optional<SInt32> ParseSettingNumber(const std::string& text, SInt32 minimum, SInt32 maximum)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::nullopt;
    const size_t end = text.find_last_not_of(" \t");
    const std::string trimmed = text.substr(begin, end - begin + 1);
    // strtod sets errno on a range error but does not clear it, so an older error would reject a
    // good number.
    errno = 0;
    char* stop = nullptr;
    const double value = std::strtod(trimmed.c_str(), &stop);
    // strtod reads "inf" and "nan" without an error, hence the test for a finite value.
    if (errno != 0 || !stop || *stop != '\0' || stop == trimmed.c_str() || !std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    // Compared as doubles, because converting a double outside the range of SInt32 is undefined.
    if (whole < double(minimum) || whole > double(maximum))
        return std::nullopt;
    return SInt32(whole);
}

// A missing key and a stored 0 stay distinct, which lets a switch stored as off beat a default of
// on. The range is left to the callers to check.
std::optional<SInt64> StoredSettingNumber(const std::string& key)
{
    const auto value = toolbox::CopyAppValue(key);
    if (!value)
        return std::nullopt;
    if (const int64_t* i = value->asInteger())
        return *i;
    if (const double* d = value->asReal(); d && std::isfinite(*d))
        return SInt64(std::trunc(*d));
    if (const bool* b = value->asBoolean())
        return *b ? 1 : 0;
    return std::nullopt;
}

const ChartSettingsKind& ChartSettingsKindOf(OSType graphType)
{
    switch (graphType) {
    case 'sQuo':
        return kIntradaySettings;
    case 'eQuo':
        return kEndOfDaySettings;
    default:
        return kMultiSymbolSettings;
    }
}

void ResetChartSettings()
{
    // Keys with no prefix to match by are collected from the tables; ByWindow names are left out
    // because they are stored under a prefix.
    std::vector<std::string> unprefixed;
    for (const NumberSetting& s : kNumberSettings)
        if (s.route == KeyRoute::Shared && std::string_view(s.key).find('_') == std::string_view::npos)
            unprefixed.push_back(s.key);
    for (const SwitchSetting& s : kSwitchSettings)
        if (std::string_view(s.key).find('_') == std::string_view::npos)
            unprefixed.push_back(s.key);
    for (const std::string& key : toolbox::CopyAppKeys()) {
        const bool prefixed = key.rfind(kIntradaySettings.prefix, 0) == 0 ||
                              key.rfind(kMultiSymbolSettings.prefix, 0) == 0 ||
                              key.rfind(kEndOfDaySettings.prefix, 0) == 0;
        // An empty value removes the key, so the next load keeps the default. No window is touched
        // here: open charts run on with their present values.
        if (prefixed || std::find(unprefixed.begin(), unprefixed.end(), key) != unprefixed.end())
            toolbox::SetAppValue(key, std::nullopt);
    }
    toolbox::SynchronizeAppValues();
}

const char* ChartKeyPrefix(OSType graphType)
{
    return ChartSettingsKindOf(graphType).prefix;
}

bool TScrollWindow::OpenSettingsDrawer(const char* name)
{
    WindowRef settings = nullptr;
    if (toolbox::CreateWindowFromNib("graph", name, &settings) != noErr || !settings) {
        std::fprintf(stderr, "Vantrel: the interface file \"graph\" has no \"%s\"\n", name);
        return false;
    }
    drawer = settings;
    toolbox::SetDrawerParent(drawer, fWindow);  // opens on the chart's right edge
    InstallSettingsHandler(drawer, this, false);
    return true;
}

void TScrollWindow::InitDrawerWindow()
{
    if (!OpenSettingsDrawer("drawerWindow"))
        return;
    // These hold until SetDefaultValuesFromPrefs runs, which overwrites all five; PercentForY then
    // becomes 6 if nothing is stored.
    PercentForY = 4;
    Sampling = 60;
    MinutesPerVGuide = 15;
    PixelsToAdvance = 1;
    AutoScroll = 1;
}

// Works in passes: the table's defaults, then the kind's own, then the stored numbers that are
// valid, so a missing or out-of-range key falls back by itself. The controls are filled along the
// way and the layers get the result last. Running values that were not stored are lost.
void TScrollWindow::SetDefaultValuesFromPrefs()
{
    const ChartSettingsKind& kind = ChartSettingsKindOf(GetGraphType());
    const char* prefix = kind.prefix;
    for (const NumberSetting& s : kNumberSettings)
        this->*s.field = s.defaultValue;
    for (const SwitchSetting& s : kSwitchSettings)
        this->*s.field = s.defaultValue;
    VolumeMAPeriod = kind.volumeMAPeriod;
    StartSecs = NextMarketOpen(g.now - kind.startLookBack);
    EndSecs = NextMarketClose(g.now);

    // Zero, negative and too large numbers fail the test, so the market times just set stand and
    // the cast to UInt32 loses nothing.
    auto readDate = [&](const char* name, UInt32& field) {
        if (const auto stored = StoredSettingNumber(std::string(prefix) + name);
            stored && *stored > 0 && *stored <= SInt64(UINT32_MAX))
            field = UInt32(*stored);
    };
    readDate("StartSecs", StartSecs);
    readDate("EndSecs", EndSecs);
    ShowDate(drawer, 0, StartSecs);
    ShowDate(drawer, 1, EndSecs);

    for (const NumberSetting& s : kNumberSettings) {
        SInt32& value = this->*s.field;
        if (kind.dailyOnly && s.field == &TScrollWindow::Sampling) {
            value = kEndOfDaySampling;  // daily bars, whatever a document left under the key
            continue;
        }
        if (const auto stored = StoredSettingNumber(KeyOf(s, kind))) {
            if (s.field == &TScrollWindow::MACDFastPeriod && (*stored < 1 || *stored > kStoredMACDFastLimit))
                value = kMACDFastFallback;
            else if (*stored >= s.minimum && *stored <= s.maximum)
                value = SInt32(*stored);
        }
        ShowNumber(drawer, s.fieldID, value);
    }
    SInt32 frequency = 1;
    if (const auto stored = StoredSettingNumber(std::string(prefix) + "FrequencyRadio");
        !kind.dailyOnly && stored && (*stored == 1 || *stored == kEndOfDayRadio))
        frequency = SInt32(*stored);
    if (drawer && !kind.dailyOnly)
        SetControlValueByID(drawer, kRadioSignature, 0, frequency);
    // Has to follow the loop, which would overwrite it. With 60 stored and the radio at 2, the
    // field shows 60 while the chart runs at 20000.
    if (frequency == kEndOfDayRadio)
        Sampling = kEndOfDaySampling;  // the field keeps showing the stored sampling

    for (const SwitchSetting& s : kSwitchSettings) {
        if (const auto stored = StoredSettingNumber(SharedKey(s.key, kind)))
            this->*s.field = *stored != 0 ? 1 : 0;
        if (drawer)
            SetControlValueByID(drawer, s.signature, s.id, this->*s.field);
    }
    // Volume and candles go to layer 0 alone, so they are not part of the common push below.
    if (layerCount > 0) {
        layers[0]->SetDrawVolumeOnMainGraph(DrawGraphVolume, VolumeMAPeriod);
        layers[0]->SetDrawCandleSticksOnMainGraph(DrawCandleSticks);
    }
    PushSettingsToLayers(0);
}

void TScrollWindow::PushSettingsToLayers(unsigned char keepRange)
{
    for (short i = 0; i < layerCount; ++i) {
        graphicObject* layer = layers[i];
        // The reset comes first, so the values that follow land on a layer that has already been
        // reset.
        layer->ResetData(0, keepRange);
        layer->SetSamplingIndex(UInt32(Sampling));
        layer->SetMAValues(UInt32(SlowMAPeriod), UInt32(FastMAPeriod));
        layer->SetXAdvance(float(PixelsToAdvance));
        layer->SetYAdjustement(short(PercentForY));
        layer->SetRSIPeriod(UInt32(RSIPeriod));
        // Despite the setting's name, its value is handed over as the Bollinger period.
        layer->SetBBPeriod(UInt32(BollingerBandDeviation));
        layer->SetTICMAPeriod(UInt32(TICMAPeriod));
        // Slow goes before fast here, the reverse of the table; both are UInt32, so a swap would
        // compile unnoticed.
        layer->SetMACDData(UInt32(MACDSlowPeriod), UInt32(MACDFastPeriod), UInt32(MACDMAPeriod));
        layer->SetStochasticValues(UInt32(STO_K), UInt32(STO_D), UInt32(STO_KMA));
        // The second switch has no setting behind it and is passed as a constant 1.
        layer->SetDrawBB_RSI_MA(DrawBB, 1, DrawSlowMA, DrawFastMA);
    }
}

// Reads the controls into the running fields and the preferences together. The layers are not
// told: ChartEventHandler follows with InitGraphsWithNewValues. Without a valid settings window
// nothing is read or stored.
void TScrollWindow::SynchronizePreferences()
{
    if (!drawer || !toolbox::IsValidWindowRef(drawer))
        return;
    const ChartSettingsKind& kind = ChartSettingsKindOf(GetGraphType());
    const char* prefix = kind.prefix;
    // A field that reads as no number in range keeps the running value and
    // its stored key.
    auto readNumber = [&](const NumberSetting& s) {
        if (!HasControl(drawer, 'ETxt', s.fieldID))
            return;
        const auto value = ParseSettingNumber(GetControlCFString(drawer, 'ETxt', s.fieldID), s.minimum, s.maximum);
        if (!value)
            return;
        this->*s.field = *value;
        StoreNumber(KeyOf(s, kind), *value);
    };
    // Picked by position, here and below: entries 0 to 3 are the time and scale settings, and the
    // indicator loop starts at 4. Reordering the table or inserting a row among the first four
    // changes what is read.
    readNumber(kNumberSettings[0]);  // PercentForY

    if (kind.dailyOnly) {
        Sampling = kEndOfDaySampling;
    } else if (HasControl(drawer, kRadioSignature, 0)) {
        const SInt32 frequency = GetControlValueByID(drawer, kRadioSignature, 0) == kEndOfDayRadio ? kEndOfDayRadio : 1;
        StoreNumber(std::string(prefix) + "FrequencyRadio", frequency);
        // In this case the sampling field is not read, so its stored number survives and returns
        // once the radio is switched back.
        if (frequency == kEndOfDayRadio)
            Sampling = kEndOfDaySampling;
        else
            readNumber(kNumberSettings[1]);
    } else {
        readNumber(kNumberSettings[1]);
    }
    readNumber(kNumberSettings[2]);  // MinutesPerVGuide
    readNumber(kNumberSettings[3]);  // PixelsToAdvance

    if (const auto start = ReadDate(drawer, 0)) {
        // Integer division drops the time of day: with 86400 seconds to a day, 200000 becomes
        // 172800.
        StartSecs = *start / kSecondsPerDay * kSecondsPerDay;
        // As the end: the default start (a look-back from now) is stored
        // only when the user chose another day, or every later chart would
        // replay from this one's day.
        const std::string key = std::string(prefix) + "StartSecs";
        // The default is cut to midnight as well, because StartSecs has just lost its time and
        // could not match a market opening.
        if (StartSecs == NextMarketOpen(g.now - kind.startLookBack) / kSecondsPerDay * kSecondsPerDay)
            toolbox::SetAppValue(key, std::nullopt);
        else
            StoreNumber(key, StartSecs);
    }
    if (const auto end = ReadDate(drawer, 1)) {
        const UInt32 day = *end / kSecondsPerDay * kSecondsPerDay;
        // Whatever time the control holds, the range ends at 16:00 of the chosen day.
        EndSecs = day + kEndOfSessionSeconds;
        // The end a chart opens with is the next close: stored only when
        // the user chose another day, so a later chart still runs live.
        const std::string key = std::string(prefix) + "EndSecs";
        if (day == NextMarketClose(g.now) / kSecondsPerDay * kSecondsPerDay)
            toolbox::SetAppValue(key, std::nullopt);
        else
            StoreNumber(key, EndSecs);
    }

    // The multi-symbol window skips this block, so edits to its indicator fields and switches
    // reach neither its running values nor the keys it shares with the intraday window.
    if (kind.writesIndicators) {
        for (size_t i = 4; i < std::size(kNumberSettings); ++i)
            readNumber(kNumberSettings[i]);
        for (const SwitchSetting& s : kSwitchSettings) {
            if (!HasControl(drawer, s.signature, s.id))
                continue;
            this->*s.field = GetControlValueByID(drawer, s.signature, s.id) != 0 ? 1 : 0;
            StoreNumber(SharedKey(s.key, kind), this->*s.field);
        }
    }
    toolbox::SynchronizeAppValues();
}

void TScrollWindow::InitGraphFloatingWindow()
{
    OpenFloatingSettings("drawer_float");
}

// Puts the floating window into drawer, so the other methods read and fill it like the attached
// one. It must not run while one is open, or savedDrawer would lose the attached drawer;
// DetachSettings checks for that. A failed load changes nothing.
void TScrollWindow::OpenFloatingSettings(const char* name)
{
    WindowRef floating = nullptr;
    if (toolbox::CreateWindowFromNib("graph", name, &floating) != noErr || !floating) {
        std::fprintf(stderr, "Vantrel: the interface file \"graph\" has no \"%s\"\n", name);
        return;
    }
    savedDrawer = drawer;
    drawer = floating;
    InstallSettingsHandler(drawer, this, true);
    // Fills the new window's controls, but also reloads the running values and resets the layers,
    // so opening the window affects the chart itself.
    SetDefaultValuesFromPrefs();
    toolbox::SetWindowAlpha(drawer, kFloatingSettingsAlpha);
    // Supplies the entered and exited events that lead to FadeSettings; until the first one the
    // window rests at 0.4.
    toolbox::SetWindowMouseTrackingRegion(drawer, 'blab', 0, true);
    toolbox::ShowWindow(drawer);
    floatingWindowShown = 1;
}

// More than a getter: when the floating window is gone it puts the attached drawer back. Null
// means there is no usable settings window.
WindowRef TScrollWindow::SettingsWindow()
{
    // The user may have closed the floating window with its close box.
    if (floatingWindowShown && !toolbox::IsValidWindowRef(drawer)) {
        floatingWindowShown = 0;
        drawer = savedDrawer;
        savedDrawer = nullptr;
    }
    return toolbox::IsValidWindowRef(drawer) ? drawer : nullptr;
}

void TScrollWindow::ToggleSettingsDrawer()
{
    // Called for its effect alone, so that the flag tested next is up to date.
    SettingsWindow();
    if (floatingWindowShown) {
        SendWindowCloseEvent(drawer);
        // Cleared by hand, so that the SettingsWindow call below already returns the attached
        // drawer.
        floatingWindowShown = 0;
        drawer = savedDrawer;
        savedDrawer = nullptr;
    }
    WindowRef settings = SettingsWindow();
    if (!settings)
        return;
    if (toolbox::IsWindowVisible(settings))
        toolbox::CloseDrawer(settings);
    else
        toolbox::OpenDrawer(settings);
}

void TScrollWindow::DetachSettings()
{
    if (SettingsWindow() && floatingWindowShown) {
        toolbox::SelectWindow(drawer);  // one floating window at a time
        return;
    }
    // The attached drawer is dealt with before InitGraphFloatingWindow, which puts another window
    // into drawer.
    if (WindowRef settings = SettingsWindow()) {
        if (toolbox::IsWindowVisible(settings))
            toolbox::CloseDrawer(settings);
        else
            toolbox::OpenDrawer(settings);
    }
    InitGraphFloatingWindow();
}

// Gives 15 alphas either way. In, they run 0.45, 0.50 and so on, reach 1.0 at the twelfth and are
// held there. Out, they run from 0.95 down to 0.30, and the closing entry sets the resting 0.4.
std::vector<float> SettingsFadeSteps(bool in)
{
    std::vector<float> steps;
    for (int i = 1; i <= 14; ++i)
        steps.push_back(in ? kFloatingSettingsAlpha + 0.05f * float(i) : 1.0f - 0.05f * float(i));
    steps.push_back(in ? 1.0f : kFloatingSettingsAlpha);
    for (float& a : steps)
        a = std::clamp(a, 0.0f, 1.0f);  // the last steps in ask for more than opaque
    return steps;
}

void TScrollWindow::FadeSettings(bool in)
{
    if (WindowRef settings = SettingsWindow())
        toolbox::FadeWindowAlpha(settings, SettingsFadeSteps(in), kFadeStepMs);
}
