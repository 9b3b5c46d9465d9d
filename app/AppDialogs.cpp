// About box and preferences dialog.
#include "app/AppDialogs.h"

#include "app/Application.h"
#include "app/DocumentOpening.h"
#include "app/InfoWindows.h"
#include "engine/QuoteRequest.h"
#include "engine/TickRecords.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/PrefsRecord.h"
#include "foundation/StopAlert.h"
#include "foundation/URLControl.h"
#include "toolbox/Bundle.h"
#include "toolbox/Controls.h"
#include "toolbox/Preferences.h"
#include "toolbox/Windows.h"

#include <cstdio>
#include <cstring>

using namespace toolbox;

namespace {

// Called when the dialog opens and again by the slider's handler, so the label has one format. The
// 32 bytes hold even the longest 64-bit long: 20 characters, " secs" and the terminator make 26.
void ShowRefreshSeconds(WindowRef window, long seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld secs", seconds);
    SetControlCString(window, 'STxt', 0, text);
}

// Tickers whose requests still follow the default interval move to the
// new one; requests with frequencies of their own keep them.
void RetimeDefaultRequests(SInt16 oldSeconds, SInt16 newSeconds)
{
    // The match is by value alone: when the default goes from 60 to 30, a request at 60 becomes 30
    // and one at 15 stays. List nodes without a ticker, and tickers without a request, are passed
    // over.
    for (TickerLLRec* node = g.tickerList; node; node = node->next)
        if (node->ticker && node->ticker->request && node->ticker->request->updateFrequency == oldSeconds)
            node->ticker->request->updateFrequency = newSeconds;
}

// Runs only for 'ok  '. Until then the edits live in the controls alone, which is why cancelling
// has nothing to undo.
void ApplyPreferences(WindowRef window)
{
    g.prefs.showQuoteOfTheDay = GetControlValueByID(window, 'Chek', 0) ? 1 : 0;
    // Shown in the dialog, so its change is kept too.
    g.prefs.syncHistoricalIntraday = GetControlValueByID(window, 'Chek', 1) ? 1 : 0;
    g.prefs.showStatusWindow = GetControlValueByID(window, 'Chek', 2) ? 1 : 0;
    g.prefs.showTipOfTheDay = GetControlValueByID(window, 'Chek', 3) ? 1 : 0;
    // The radio group's value is one less than the number of decimals: button 1 stores 2.
    // DoPreferencesDialog subtracts the same 1 when it fills the group, so the two must change
    // together.
    g.prefs.priceDecimals = SInt16(GetControlValueByID(window, 'Rdio', 0) + 1);
    // Kept before the next line overwrites it: RetimeDefaultRequests needs the old value to find
    // the requests that followed it.
    const SInt16 oldSeconds = g.prefs.refreshSeconds;
    g.prefs.refreshSeconds = SInt16(GetControlValueByID(window, 'Slid', 0));
    if (g.prefs.refreshSeconds != oldSeconds)
        RetimeDefaultRequests(oldSeconds, g.prefs.refreshSeconds);
    // Last, so that the record written back holds every value set above.
    SavePrefs();
}

}  // namespace

// Example: 0x10230000 has the major byte 0x10, read as decimal digits 10, and the minor byte 0x23,
// split into 2 and 3, which gives "10.2.3". The low 16 bits are ignored, and text that exceeds the
// capacity is cut but still terminated.
void FormatVersionNumber(UInt32 version, char* text, size_t capacity)
{
    const unsigned majorBCD = (version >> 24) & 0xFF;
    const unsigned minor = (version >> 16) & 0xFF;
    std::snprintf(text, capacity, "%d.%d.%d", int((majorBCD >> 4) * 10 + (majorBCD & 0xF)), int(minor >> 4),
                  int(minor & 0xF));
}

void DisplayAboutBox()
{
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "AboutBox", &window) != noErr)
        return;
    InstallEventHandler(GetWindowEventTarget(window), StandardRunAppModalLoopForWindowEventHandlerProc,
                        {{kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowClose}}, window);
    // The maker's web address is a setting (the same one 'Gwww' opens); none, no link.
    const std::optional<PlistValue> site = CopyAppValue(kWebSiteURLKey);
    const std::string address = site && site->asString() ? *site->asString() : std::string();
    ControlRef placeholder = nullptr;
    // A Str255 counts its characters in one byte, so an address over 255 gets no link at all
    // instead of a shortened one that leads elsewhere.
    if (!address.empty() && address.size() <= 255 && GetControlBySigAndID(window, 'UPan', 0, &placeholder) == noErr) {
        Str255 link;
        // A Pascal string: the length comes first and the characters start at index 1, with no
        // terminator. A 20-character address puts 20 here and fills bytes 1 to 20.
        link[0] = UInt8(address.size());
        std::memcpy(link + 1, address.data(), address.size());
        CreateNewURLControl(placeholder, link, link, 1);
    }
    char version[32];
    FormatVersionNumber(BundleVersionNumber(), version, sizeof version);
    SetControlCString(window, 'STxt', 1, version);
    CenterWindow(window);
    RunAppModalLoopForWindow(window);
}

// Keeps the seconds label in step with the slider. It changes only the text; g.prefs keeps the old
// interval until OK.
OSStatus SliderControlEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    if (event.eventClass() != kEventClassControl ||
        (event.kind() != kEventControlIndicatorMoved && event.kind() != kEventControlValueFieldChanged))
        return eventNotHandledErr;
    auto* window = static_cast<WindowRef>(userData);
    ShowRefreshSeconds(window, GetControlValueByID(window, 'Slid', 0));
    return noErr;
}

// OK and Cancel don't end the modal loop themselves: both send the window a close event, and the
// close branch below ends it, so every way out takes one path.
OSStatus PreferencesWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* window = static_cast<WindowRef>(userData);
    if (const auto command = GetProcessCommandFromEvent(event)) {
        switch (command->commandID) {
        case 'ok  ':
            // Must come before the close event, because the new values are read from this window's
            // controls.
            ApplyPreferences(window);
            SendWindowCloseEvent(window);
            return noErr;
        case 'not!':
            SendWindowCloseEvent(window);
            return noErr;
        default:
            return eventNotHandledErr;
        }
    }
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose)
        QuitAppModalLoopForWindow(window);
    // A close is reported as not handled too, so that handlers after this one still see it.
    return eventNotHandledErr;
}

void DoPreferencesDialog()
{
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "PreferencesWindow", &window) != noErr)
        return;
    SetControlValueByID(window, 'Chek', 0, g.prefs.showQuoteOfTheDay);
    SetControlValueByID(window, 'Chek', 1, g.prefs.syncHistoricalIntraday);
    SetControlValueByID(window, 'Chek', 2, g.prefs.showStatusWindow);
    SetControlValueByID(window, 'Chek', 3, g.prefs.showTipOfTheDay);
    // Their sources are settings, empty by default: the boxes say so.
    const auto unset = [](const char* key) {
        // A missing setting, one that isn't a string and an empty string all count as unset.
        const std::optional<toolbox::PlistValue> value = toolbox::CopyAppValue(key);
        return !value || !value->asString() || value->asString()->empty();
    };
    // Only the title changes: the box keeps its value and OK still stores it.
    if (unset(kQuoteOfTheDayURLKey))
        SetControlCFString(window, 'Chek', 0,
                           "Show the quote of the day at start-up (no source is set: QuoteOfTheDayURL in the settings file)");
    if (unset(kTipOfTheDayURLKey))
        SetControlCFString(window, 'Chek', 3,
                           "Show the tip of the day at start-up (no source is set: TipOfTheDayURL in the settings file)");
    SetControlValueByID(window, 'Slid', 0, g.prefs.refreshSeconds);
    // The slider's handler isn't installed yet, so the first text is set directly.
    ShowRefreshSeconds(window, g.prefs.refreshSeconds);
    SetControlValueByID(window, 'Rdio', 0, g.prefs.priceDecimals - 1);

    ControlRef slider = nullptr;
    // Without the slider the dialog still opens; only the live label is lost.
    if (GetControlBySigAndID(window, 'Slid', 0, &slider) == noErr)
        InstallEventHandler(GetControlEventTarget(slider), SliderControlEventHandlerProc,
                            {{kEventClassControl, kEventControlIndicatorMoved},
                             {kEventClassControl, kEventControlValueFieldChanged}},
                            window);
    // This handler is what ends the modal loop, so if it can't be installed the window is disposed
    // of and the loop never starts.
    if (InstallEventHandler(GetWindowEventTarget(window), PreferencesWindowEventHandlerProc,
                            {{kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowClose}},
                            window) != noErr) {
        DisposeWindow(window);
        return;
    }
    CenterWindow(window);
    RunAppModalLoopForWindow(window);
}

// The menu commands 'abou' and 'pref' reach the dialogs through these entries. While one is null,
// its command does nothing and IsCommandBuilt returns false for it.
void InstallAppDialogs()
{
    gAppWindows.displayAboutBox = DisplayAboutBox;
    gAppWindows.doPreferencesDialog = DoPreferencesDialog;
}
