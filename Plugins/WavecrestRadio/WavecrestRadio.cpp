// The finance-radio plug-in: "Wavecrest Radio" shows a small window with a
// pop-up of stations and plays the chosen one; choosing the item again, or
// closing the window, stops the stream and hides the window. The stations'
// addresses live in the interface file, as properties of the pop-up.
#include "Plugins/PluginInterface/PluginInterface.h"

#include "toolbox/Bundle.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Media.h"

#include <cstdio>
#include <string>

using namespace toolbox;

namespace {

constexpr const char* kBundleIdentifier = "org.vantrel.plugins.WavecrestRadio";
constexpr const char* kInterfaceFile = "WavecrestRadio";
constexpr FourCC kRadioCommand = 'Wvcr';
constexpr FourCC kPlayCommand = 'Rdio';
constexpr FourCC kStationCreator = 'Strm';
constexpr FourCC kStationTagBase = '0000';
constexpr size_t kMaxStationURL = 1024;

PluginModulePtr gModuleP = nullptr;
// The interface file "WavecrestRadio" of this bundle, by the name the toolbox gave it.
std::string gPluginNib;
WindowRef gWavecrestRadioWindow = nullptr;
MediaPlayerRef gMovieControl = nullptr;
EventHandlerRef gAppHandler = nullptr;

void ShowStatus(const std::string& text)
{
    SetControlCString(gWavecrestRadioWindow, 'STxt', 0, text.c_str());
}

void StopStation()
{
    if (gMovieControl)
        DisposeMediaPlayer(gMovieControl);
    gMovieControl = nullptr;
}

// The player's dispose handler: its stream stops first.
void MovieControlEventHandler(MediaPlayerRef player)
{
    StopMedia(player);
}

// The stream of the station chosen in the pop-up; only web streams play.
OSStatus PlayChosenStation(WindowRef window)
{
    StopStation();
    ControlRef popup = nullptr;
    ControlRef panel = nullptr;
    OSStatus err = GetControlBySigAndID(window, 'PopM', 0, &popup);
    if (err == noErr)
        err = GetControlBySigAndID(window, 'UPan', 0, &panel);
    std::string url;
    if (err == noErr) {
        const int32_t item = GetControlValue(popup);
        err = GetControlProperty(popup, kStationCreator, kStationTagBase + FourCC(item), &url);
        if (url.size() > kMaxStationURL)
            url.resize(kMaxStationURL);
    }
    if (err == noErr)
        err = CreateMediaPlayer(window, GetControlBounds(panel), url, &gMovieControl);
    if (err == noErr)
        SetMediaPlayerDisposeProc(gMovieControl, MovieControlEventHandler);
    if (err == kMediaUnavailableErr)
        ShowStatus(MediaPlaybackUnavailableReason());
    else if (err == paramErr)
        ShowStatus("This station has no web address that can be played.");
    else if (err != noErr)
        ShowStatus("This station cannot be played.");
    else
        ShowStatus("");
    SysBeep();
    return err;
}

OSStatus MainWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* data)
{
    auto* window = static_cast<WindowRef>(data);
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        SetMenuCommandMark(kRadioCommand, kNoMark);
        StopStation();
        HideWindow(window);
        return noErr;
    }
    const auto command = GetCommandFromEvent(event);
    if (!command || command->commandID != kPlayCommand)
        return eventNotHandledErr;
    return PlayChosenStation(window);
}

OSStatus ModuleEventHandlerProc(EventHandlerCallRef, Event& event, void* data)
{
    auto* window = static_cast<WindowRef>(data);
    const auto command = GetCommandFromEvent(event);
    if (!command || command->commandID != kRadioCommand)
        return eventNotHandledErr;
    if (IsWindowVisible(window)) {
        SendWindowCloseEvent(window);
        return eventNotHandledErr;
    }
    ShowWindow(window);
    SelectWindow(window);
    SendCommandProcessEventToTarget(GetWindowEventTarget(window), kPlayCommand);
    SetMenuCommandMark(kRadioCommand, kCheckMark);
    return noErr;
}

}  // namespace

VTL_PLUGIN_EXPORT OSErr InitializeVTLPlugin(PluginModulePtr moduleP, MenuRef menuRef)
{
    // A second start in one process (tests) replaces the first one's handler.
    if (gAppHandler)
        RemoveEventHandler(gAppHandler);
    gAppHandler = nullptr;
    gModuleP = moduleP;
    gWavecrestRadioWindow = nullptr;
    gMovieControl = nullptr;
    if (menuRef)
        AppendMenuItem(menuRef, "Wavecrest Radio", kRadioCommand);
    BundleRef bundle = GetBundleWithIdentifier(kBundleIdentifier);
    if (!bundle) {
        std::fprintf(stderr, "WavecrestRadio: no bundle with the identifier %s\n", kBundleIdentifier);
        return noErr;
    }
    if (const OSStatus err = OpenBundleInterfaceFile(bundle, kInterfaceFile, &gPluginNib); err != noErr)
        return OSErr(err);
    if (const OSStatus err = CreateWindowFromNib(gPluginNib, "MainWindow", &gWavecrestRadioWindow); err != noErr)
        return OSErr(err);
    OSStatus err = InstallEventHandler(GetWindowEventTarget(gWavecrestRadioWindow), MainWindowEventHandlerProc,
                                       {{kEventClassCommand, kEventCommandProcess},
                                        {kEventClassWindow, kEventWindowClose}},
                                       gWavecrestRadioWindow);
    if (err == noErr)
        err = InstallEventHandler(GetApplicationEventTarget(), ModuleEventHandlerProc,
                                  {{kEventClassCommand, kEventCommandProcess}}, gWavecrestRadioWindow, &gAppHandler);
    return OSErr(err);
}
