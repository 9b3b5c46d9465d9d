// The options calculator window: opening from the focus symbol's chain, the
// price and volatility commands, the days slider and the graph tabs.
#include "options/OptionsCalculator.h"

#include "engine/OptionChainPages.h"
#include "engine/QuoteRequests.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "options/BlackScholes.h"
#include "options/OptionLinks.h"
#include "options/OptionWindows.h"
#include "toolbox/Controls.h"
#include "toolbox/Windows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace toolbox;

namespace {

// Keeps one calculator window whose controls hold the inputs: a command reads the fields back,
// runs the Black-Scholes functions and writes the answer into another field. Opening goes in a
// fixed order: storage record, window handler, graph panes, chain download and prefill, then
// slider, number filters and tabs. Rates and volatilities are percentages in the fields and days
// are calendar days; they become fractions and 365-day years just before pricing. The window and
// tab handlers hold a plain pointer to the record, which goes when the window closes and must not
// be used after that.
constexpr const char* kCalculatorNib = "OptionsCalculator";
constexpr const char* kCalculatorWindow = "OptionsCalculatorWindow";
// The 'ETxt' ids that take numbers: 0 strike, 1 underlying price, 2 rate in percent, 3 days, 4
// volatility in percent, 10 option price. ReadFields uses the same set.
constexpr SInt32 kFieldIDs[] = {0, 1, 2, 3, 4, 10};

void SetFieldText(WindowRef window, OSType signature, SInt32 id, const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    SetControlCString(window, signature, id, text);
}

// Writes the day count to the edit field and its caption but does not move the slider; code that
// changes the days from elsewhere must set the slider too, as Prefill does.
void ShowDays(WindowRef window, long days)
{
    char text[64];
    std::snprintf(text, sizeof text, "%ld", days);
    SetControlCString(window, 'ETxt', 3, text);
    std::snprintf(text, sizeof text, "%ld days until expiration", days);
    SetControlCString(window, 'STxt', 3, text);
}

// The type is tested before the cast, because the storage of another window type would have a
// different layout.
OptionsCalculatorWindowStruct* RecordOf(WindowRef window)
{
    if (GetWindowType(window) != kOptionsCalculatorWindowType)
        return nullptr;
    return static_cast<OptionsCalculatorWindowStruct*>(GetWindowStorage(window));
}

// The chain gives strike, underlying, price and expiration but no interest rate, so field 2 is
// read as it stands and must hold its rate by now. The computed option value is not filled in
// here.
void Prefill(WindowRef window, float underlying, const GenericOptionTickRec& call)
{
    SetFieldText(window, 'ETxt', 0, "%.2f", call.strike);
    SetFieldText(window, 'ETxt', 1, "%.2f", underlying);
    SetFieldText(window, 'ETxt', 10, "%.2f", call.price);
    // An expiration already past counts as one day.
    const long days = call.expiration < g.now ? 1 : long((call.expiration - g.now) / 86400);
    // Days are cut to whole ones: an expiration 907200 seconds ahead is 10.5 days and shows as 10.
    ShowDays(window, days);
    SetControlValueByID(window, 'slid', 0, days);
    const float rate = CalculatorFieldValue(window, 2);
    const float volatility = ComputeVolatilityBlackScholes(call.strike, float(days) / 365.0f, underlying,
                                                           rate / 100.0f, call.price);
    // The solver's result is already in percent and goes into the field unscaled; ComputePrice
    // divides it by 100 when it reads it back.
    SetFieldText(window, 'ETxt', 4, "%.1f", volatility);
}

struct CalculatorFields {
    float strike, underlying, ratePercent, days, volatilityPercent, optionPrice;
};

// The order of the ids must match the order of the members of CalculatorFields: all are floats, so
// a swapped pair would still compile.
CalculatorFields ReadFields(WindowRef window)
{
    return {CalculatorFieldValue(window, 0), CalculatorFieldValue(window, 1), CalculatorFieldValue(window, 2),
            CalculatorFieldValue(window, 3), CalculatorFieldValue(window, 4), CalculatorFieldValue(window, 10)};
}

// Prices the call first and, for a put, converts it by put-call parity: put = call - underlying +
// strike * exp(-rate * years).
void ComputePrice(OptionsCalculatorWindowStruct* record, const CalculatorFields& f)
{
    WindowRef window = record->window;
    float price = ComputeBlackScholesOptionPrice(f.strike, f.days / 365.0f, f.underlying, f.ratePercent / 100.0f,
                                                 f.volatilityPercent / 100.0f);
    if (GetControlValueByID(window, 'Radg', 0) == 2) {
        // The minus sign of the discount exponent comes from dividing by -365. With 365 days, 5
        // percent and strike and underlying both 100, x is -0.05, the discounted strike 95.12, and
        // the put costs 4.88 less than the call.
        const float x = ((f.days / -365.0f) * f.ratePercent) / 100.0f;
        price = float(double(price - f.underlying) + double(f.strike) * std::exp(double(x)));
    }
    SetFieldText(window, 'Stex', 0, "%4f", price);
    // Panes 2 and 3 hold the graphs, so tab 1 needs no redraw after a new price.
    const long tab = GetControlValueByID(window, 'mTab', 0);
    if (tab > 1)
        DrawGraph(record, short(tab));
}

// Writes the volatility field alone; the displayed option value stays stale until ComputePrice
// runs, which is why 'CAL2' calls both in this order.
void ComputeVolatility(OptionsCalculatorWindowStruct* record, const CalculatorFields& f)
{
    WindowRef window = record->window;
    const float years = f.days / 365.0f;
    const float rate = f.ratePercent / 100.0f;
    // A put's price is matched against the put by parity, never as a call's.
    const float volatility =
        GetControlValueByID(window, 'Radg', 0) == 2
            ? ComputePutCallVolatilityBlackScholes(kPutOptionType, f.strike, years, f.underlying, rate, f.optionPrice)
            : ComputeVolatilityBlackScholes(f.strike, years, f.underlying, rate, f.optionPrice);
    SetFieldText(window, 'ETxt', 4, "%.1f", volatility);
}

// The storage goes last because the graph panes and the window reference are reached through the
// record. The caller must not touch the record afterwards.
void CloseCalculator(OptionsCalculatorWindowStruct* record)
{
    SetMenuItemMark('OCal', kMenuNoMark);
    ReleaseGraphPanes(record);
    RemoveWindowStorage(record->window);
}

}  // namespace

std::string OptionsQuotesPageURL()
{
    return QuoteServerForSource("YahooOptions") + "/q/os?s=QQQQ";
}

// Each path returns eventNotHandledErr, even after a command was carried out, so later handlers
// still see the event.
OSStatus OptionsCalculatorWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* record = static_cast<OptionsCalculatorWindowStruct*>(userData);
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        CloseCalculator(record);
        return eventNotHandledErr;  // the standard close disposes of the window
    }
    const auto command = GetProcessCommandFromEvent(event);
    if (!command)
        return eventNotHandledErr;
    WindowRef window = record->window;
    switch (command->commandID) {
    case 'slid': {
        CalculatorFields f = ReadFields(window);
        const long days = GetControlValueByID(window, 'slid', 0);
        ShowDays(window, days);
        // The fields were read before ShowDays wrote the new count, so f still carries the old
        // days; the slider's value replaces them.
        f.days = float(days);
        ComputePrice(record, f);
        break;
    }
    case 'CAL1':
        ComputePrice(record, ReadFields(window));
        break;
    // A solved volatility of 23.47 is written as 23.5, and the second reading prices with 0.235.
    case 'CAL2':
        ComputeVolatility(record, ReadFields(window));
        // The option value shown follows the volatility just found (as shown,
        // to its one decimal), not the one before it.
        ComputePrice(record, ReadFields(window));
        break;
    default:
        break;
    }
    return eventNotHandledErr;
}

// Runs while the slider moves: it updates the day texts and the graph but leaves the option value
// to the 'slid' command. The record is looked up through the window because the slider is all this
// function is given.
void SliderFeedbackProc(ControlRef slider, SInt16)
{
    WindowRef window = GetControlOwner(slider);
    OptionsCalculatorWindowStruct* record = RecordOf(window);
    if (!record)
        return;
    const long tab = GetControlValueByID(window, 'mTab', 0);
    ShowDays(window, GetControlValue(slider));
    DrawGraph(record, short(tab));
}

// Handles two events of the tab control: a hit switches the panes, a draw adds the graph on top of
// the control's normal drawing.
OSStatus OCTabEventHandlerProc(EventHandlerCallRef next, Event& event, void* userData)
{
    auto* record = static_cast<OptionsCalculatorWindowStruct*>(userData);
    WindowRef window = record->window;
    const long tab = GetControlValueByID(window, 'mTab', 0);
    if (event.kind() == kEventControlHit) {
        // A hit on the tab already showing changes nothing. As lastTab starts at 0 and panes count
        // from 1, the first hit does the full switch.
        if (tab != record->lastTab) {
            // The other panes are hidden before the chosen one is shown, so two never overlap: for
            // tab 3, panes 1 and 2 are hidden, then 3 appears.
            for (SInt32 pane = 1; pane <= 3; ++pane)
                if (pane != tab)
                    HideControlBySigAndID(window, 'mTab', pane, true);
            HideControlBySigAndID(window, 'mTab', SInt32(tab), false);
            ControlRef tabs = nullptr;
            if (GetControlBySigAndID(window, 'mTab', 0, &tabs) == noErr)
                DrawControlNow(tabs);
            record->lastTab = SInt16(tab);
        }
        return eventNotHandledErr;
    }
    if (event.kind() == kEventControlDraw) {
        // The standard drawing must come first, or it would paint over the graph. Since it has
        // then been done, the draw branch returns noErr instead of passing the event on.
        CallNextEventHandler(next, event);
        const int16_t part = event.Get<int16_t>(kEventParamControlPart, typeControlPartCode).value_or(0);
        if (tab > 1 && (part == kControlEntirePart || part == -16385))
            DrawGraph(record, short(tab));
        return noErr;
    }
    return eventNotHandledErr;
}

WindowRef CreateOptionsCalculatorWindow()
{
    WindowRef open = nullptr;
    GetWindowOfType(kOptionsCalculatorWindowType, &open, nullptr);
    if (open)
        return open;
    WindowRef window = nullptr;
    if (CreateWindowFromNib(kCalculatorNib, kCalculatorWindow, &window) != noErr || !window)
        return nullptr;
    auto* record = static_cast<OptionsCalculatorWindowStruct*>(
        NewWindowStorage(window, kOptionsCalculatorWindowType, sizeof(OptionsCalculatorWindowStruct)));
    // No close handler is installed yet, so the window is disposed of directly.
    if (!record) {
        DisposeWindow(window);
        return nullptr;
    }
    record->window = window;
    SetMenuItemMark('OCal', kMenuCheckMark);
    // The handler goes in before the download, so that a close during the
    // wait unregisters the record and unchecks the menu item.
    InstallEventHandler(GetWindowEventTarget(window), OptionsCalculatorWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose},
                         {kEventClassCommand, kEventCommandProcess},
                         {kEventClassWindow, kEventWindowActivated},
                         {kEventClassWindow, kEventWindowDeactivated},
                         {kEventClassWindow, kEventWindowBoundsChanged}},
                        record);
    CreateGraphPanes(record);

    char symbol[kSymbolFieldSize] = {};
    GetFocusSymbol(nullptr, symbol);
    if (!symbol[0])
        std::strcpy(symbol, "QQQQ");
    float underlying = 0;
    GenericOptionTickRec call{}, put{};
    // A price of -1 marks a call that was not filled in; it is tested besides the error code, so
    // that a chain without a usable call leaves the fields as the nib set them.
    call.price = -1;
    // Taken before the download, since the plain window pointer stays non-null after a close and
    // could not reveal it.
    const WeakWindowRef alive(window);
    const OSErr err = GetNearTheMoneyOptionsQuotes(symbol, &underlying, &call, &put);
    if (!alive)
        return nullptr;  // closed during the download: its record is gone
    if (err == noErr && call.price != -1)
        Prefill(window, underlying, call);

    ControlRef slider = nullptr;
    if (GetControlBySigAndID(window, 'slid', 0, &slider) == noErr)
        SetSliderLiveAction(slider, [](ControlRef s) { SliderFeedbackProc(s, 0); });
    for (SInt32 id : kFieldIDs)
        InstallNumbersFilter(window, 'ETxt', id);
    ControlRef tabs = nullptr;
    if (GetControlBySigAndID(window, 'mTab', 0, &tabs) == noErr) {
        EnableTabControlEvents(tabs);
        InstallEventHandler(GetControlEventTarget(tabs), OCTabEventHandlerProc,
                            {{kEventClassControl, kEventControlHit}, {kEventClassControl, kEventControlDraw}},
                            record);
    }
    MakeOptionsLink(window, "Options Quotes", OptionsQuotesPageURL());
    // Shown last, so the window first appears with its fields filled and its controls connected.
    ShowWindow(window);
    return window;
}

void InstallOptionsCalculator()
{
    // The lambda adapts the signature: it ignores the argument and drops the returned window.
    gOptionWindows.createOptionsCalculatorWindow = [](void*) { CreateOptionsCalculatorWindow(); };
}
