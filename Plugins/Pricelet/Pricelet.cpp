// The quote-window plug-in: "RealTime Stock Window" shows an entry window
// where a symbol is typed; each symbol opens a small window of its own with
// the last price, the day's change and its percentage. The windows fade
// while the application is in the background and come back at the next
// start where they were.
#include "Plugins/Pricelet/PriceletDrawing.h"
#include "Plugins/PluginInterface/PluginInterface.h"

#include "engine/SymbolNormalisation.h"
#include "engine/TickRecords.h"
#include "toolbox/Bundle.h"
#include "toolbox/Drawing.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Preferences.h"
#include "toolbox/RunLoop.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// Keeps one list node per open quote window and drives the windows from events.
// InitializeVTLPlugin loads the interface file, installs the handlers and reopens the saved
// windows. A symbol entered in the entry window goes through MainWindowEventHandlerProc to
// CreateSingleQuoteWindow, which links a node and subscribes to its quotes. Ticks reach
// GetInfoEventHandlerProc, which finds the nodes by registered symbol and has
// DrawSingleQuoteWindow store what the window's content drawer paints later. The node list, the
// running fades and the window type are globals that these handlers share.
constexpr const char* kBundleIdentifier = "org.vantrel.plugins.Pricelet";
constexpr const char* kInterfaceFile = "Pricelet";
constexpr FourCC kShowCommand = 'RTSW';
constexpr FourCC kOKCommand = 'ok  ';
constexpr FourCC kCancelCommand = 'not!';
constexpr OSStatus kSymbolAlreadyShownErr = -321;
constexpr int kUpdateSeconds = 5;

}  // namespace

// One open quote window. CreateSingleQuoteWindow allocates the node and CloseQuoteWindow frees it;
// the window's content drawer holds a plain pointer to it in between.
struct SingleQuoteWindowList {
    SingleQuoteWindowList* next;
    WindowRef window;
    char symbol[kPluginSymbolSize];      // as typed, the window's title
    char registered[kPluginSymbolRoom];  // as the application registered it ("^DJI" for "DJI")
    // The newest tick received, which the next one is compared with to choose the price's colour.
    // It is all zeros until the first tick.
    GenericTickRec lastTick;
    // What the next painting shows: the tick and the price's colour.
    GenericTickRec shownTick;
    RGBColor priceColor;
    // The size the last painting ended with, from which the next one starts its search for a
    // fitting size.
    double textSize;
};

// One running fade-out. gFades owns it, and its timer gets it as a plain pointer, so the timer has
// to be removed before the record is freed.
struct FadeWindowInfo {
    WindowRef window;
    Boolean fadeIn;
    // Steps done so far, from 0 up to kFadeSteps.
    SInt32 count;
    EventLoopTimerRef eventLoopTimerRef;
};

namespace {

PluginModulePtr gModuleP = nullptr;
// The interface file "Pricelet" of this bundle, by the name the toolbox gave it.
std::string gPluginNib;
// The module's event class, kept: the handler never reads the module itself.
OSType gPluginID = 0;
// Created once at start-up, then only hidden and shown again, so its handlers stay installed.
WindowRef gEntryWindow = nullptr;
SingleQuoteWindowList* gSingleQuoteWindowList = nullptr;
// Also the value of the preferences' radio group: up to 1 is utility, 2 floating, 3 document
// level.
SInt32 gWindowType = 1;
// Created when a contextual menu is first asked for, then reused.
MenuRef gContextualMenu = nullptr;
// Kept so that a second InitializeVTLPlugin can remove the handler.
EventHandlerRef gAppHandler = nullptr;
std::vector<FadeWindowInfo*> gFades;

OSStatus MainWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* window);
OSStatus GetInfoEventHandlerProc(EventHandlerCallRef, Event& event, void* window);
OSStatus SingleQuoteWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* window);
OSStatus SingleQuoteWindowPreferencesEventHandlerProc(EventHandlerCallRef, Event& event, void* window);
void FadeWindowTimerProc(EventLoopTimerRef timer, void* info);

// The control's value, 0 when it is missing.
SInt16 GetControlValueByID(WindowRef window, OSType signature, SInt32 id)
{
    ControlRef control = nullptr;
    return GetControlBySigAndID(window, signature, id, &control) == noErr ? SInt16(GetControlValue(control)) : 0;
}

void SetControlValueByID(WindowRef window, OSType signature, SInt32 id, SInt32 value)
{
    ControlRef control = nullptr;
    if (GetControlBySigAndID(window, signature, id, &control) == noErr)
        SetControlValue(control, SInt16(value));
}

SingleQuoteWindowList* NodeOfWindow(WindowRef window)
{
    for (SingleQuoteWindowList* node = gSingleQuoteWindowList; node; node = node->next)
        if (node->window == window)
            return node;
    return nullptr;
}

WindowLevel LevelOfWindowType(SInt32 windowType)
{
    // Takes in 0 as well, which GetControlValueByID gives when the radio group is missing.
    if (windowType <= 1)
        return WindowLevel::Utility;
    return windowType == 2 ? WindowLevel::Floating : WindowLevel::Document;
}

void ApplyWindowType(WindowRef window)
{
    if (gWindowType <= 3)  // any other value keeps the interface file's level
        SetWindowLevel(window, LevelOfWindowType(gWindowType));
}

// The rectangle's four 16-bit fields, top first, as one 64-bit number.
int64_t PackRect(const Rect& r)
{
    // Each field passes through uint16_t first, or the sign bits of a negative one would spill
    // over the fields above it. Top 50, left -10, bottom 90, right 110 pack to 0x0032FFF6005A006E.
    const uint64_t packed = (uint64_t(uint16_t(r.top)) << 48) | (uint64_t(uint16_t(r.left)) << 32) |
                            (uint64_t(uint16_t(r.bottom)) << 16) | uint64_t(uint16_t(r.right));
    return int64_t(packed);
}

Rect UnpackRect(int64_t value)
{
    // Shifted as unsigned, then cut to 16 bits and read as signed again: 0xFFF6 comes back as -10.
    const uint64_t v = uint64_t(value);
    return Rect{int16_t(uint16_t(v >> 48)), int16_t(uint16_t(v >> 32)), int16_t(uint16_t(v >> 16)),
                int16_t(uint16_t(v))};
}

bool LiesInside(const Rect& r, const Rect& area)
{
    // Touching edges count as inside. The size test turns away empty and inverted rectangles,
    // which could otherwise pass the edge tests.
    return r.top >= area.top && r.left >= area.left && r.bottom <= area.bottom && r.right <= area.right &&
           r.width() > 0 && r.height() > 0;
}

// Ends and frees every fade of the window (all of them with null).
void EndFades(WindowRef window)
{
    for (auto it = gFades.begin(); it != gFades.end();) {
        FadeWindowInfo* info = *it;
        if (window && info->window != window) {
            ++it;
            continue;
        }
        // The timer goes first, as its callback would otherwise run on the freed record.
        RemoveEventLoopTimer(info->eventLoopTimerRef);
        delete info;
        // erase returns the element after the removed one, so the loop doesn't step forward here.
        it = gFades.erase(it);
    }
}

}  // namespace

void FadeWindow(WindowRef window, Boolean fadeIn)
{
    const float alpha = GetWindowAlpha(window);
    // Nothing to do when the window is already at the wanted end. The limits sit just inside the
    // end values 1 and 0.62, so a rounded alpha still counts as being there.
    if ((fadeIn && alpha > 0.99f) || (!fadeIn && alpha < 0.63f))
        return;
    // Fading in is a single jump to opaque; only fading out uses a timer.
    if (fadeIn) {
        SetWindowAlpha(window, 1.0f);
        return;
    }
    auto* info = new FadeWindowInfo{window, false, 0, nullptr};
    // Waits 2 seconds, then steps 30 times a second, so the six steps take about a fifth of a
    // second. The reference is stored in the record itself, where the callback and EndFades find
    // it to remove the timer.
    if (InstallEventLoopTimer(2.0, 1.0 / 30.0, FadeWindowTimerProc, info, &info->eventLoopTimerRef) != noErr) {
        delete info;
        return;
    }
    gFades.push_back(info);
}

namespace {

void FadeWindowTimerProc(EventLoopTimerRef, void* data)
{
    auto* info = static_cast<FadeWindowInfo*>(data);
    // Raised before the alpha is computed, so the first call already shows step 1 and the window
    // doesn't spend a step at full alpha.
    info->count += 1;
    SetWindowAlpha(info->window, FadeAlphaForCount(info->count));
    // The last step cleans up after itself: the record leaves gFades before it is freed, so
    // EndFades can't meet a dangling pointer.
    if (info->count >= kFadeSteps) {
        RemoveEventLoopTimer(info->eventLoopTimerRef);
        std::erase(gFades, info);
        delete info;
    }
}

}  // namespace

// Takes in a new tick, or with null prepares the last one for another painting, as after a change
// of size. Nothing is painted here: the window is only invalidated, and its content drawer reads
// the node later.
void DrawSingleQuoteWindow(SingleQuoteWindowList* w, GenericTickRec* newestTick)
{
    if (!w)
        return;
    const GenericTickRec tick = newestTick ? *newestTick : w->lastTick;
    // Has to run before lastTick is replaced, or the price would be compared with itself. After
    // 10.00 a tick of 10.50 gives green; a call with null then compares 10.50 with 10.50 and gives
    // black.
    Colorize(w->lastTick.price, tick.price, &w->priceColor);
    w->shownTick = tick;
    if (newestTick)
        w->lastTick = *newestTick;
    InvalidateWindowContent(w->window);
}

void SingleQuoteWindowContextualMenu(WindowRef window, const EventPoint& where)
{
    (void)window;
    if (!gContextualMenu && CreateMenuFromNib(gPluginNib, "MainWindowContextualMenu", &gContextualMenu) != noErr)
        return;
    const FourCC chosen = PopUpContextualMenu(gContextualMenu, where.h, where.v);
    // Compared with the command of the menu's first item, so the interface file alone decides
    // which command opens the preferences.
    if (chosen == 0 || chosen != GetMenuItemCommandID(gContextualMenu, 1))
        return;
    WindowRef prefs = nullptr;
    if (CreateWindowFromNib(gPluginNib, "PreferencesWindow", &prefs) != noErr)
        return;
    InstallEventHandler(GetWindowEventTarget(prefs), SingleQuoteWindowPreferencesEventHandlerProc,
                        {{kEventClassCommand, kEventCommandProcess}}, prefs);
    // Set before the window is shown, so the radio group opens on the type in use.
    SetControlValueByID(prefs, 'Rdio', 0, gWindowType);
    ShowWindow(prefs);
    // Runs until the preferences handler quits the loop on OK or Cancel; the handler therefore has
    // to be installed before this call.
    RunAppModalLoopForWindow(prefs);
}

// Opens a quote window for s and subscribes to its quotes. Fails with kSymbolAlreadyShownErr when
// an open window has the symbol, or with the toolbox's error when the window can't be created; in
// both cases the list stays as it was. A null windowRect keeps the interface file's position.
OSStatus CreateSingleQuoteWindow(const char* s, const Rect* windowRect)
{
    char symbol[kPluginSymbolSize] = {};
    // Cuts the text to 11 characters and a NUL; null becomes an empty symbol.
    std::snprintf(symbol, sizeof symbol, "%s", s ? s : "");
    // "DJI" and "^DJI" are one symbol to the application: the check compares
    // the form it registers, or the two windows would share one subscription
    // and the first to close would stop the other's quotes.
    const std::string registered = WithIndexCaret(symbol);
    for (SingleQuoteWindowList* node = gSingleQuoteWindowList; node; node = node->next)
        if (std::strcmp(node->symbol, symbol) == 0 || registered == node->registered) {
            SysBeep();
            return kSymbolAlreadyShownErr;
        }
    WindowRef window = nullptr;
    if (const OSStatus err = CreateWindowFromNib(gPluginNib, "SingleQuoteWindow", &window); err != noErr)
        return err;
    // Zero-filled, so a painting before the first tick shows a price of 0.00 in black.
    auto* node = new SingleQuoteWindowList{};
    node->window = window;
    node->textSize = 12;
    ApplyWindowType(window);
    // A saved place that isn't wholly on the main screen, for instance after a change of display,
    // is ignored, so the window can't open out of reach.
    if (windowRect && LiesInside(*windowRect, GetMainScreenAvailableBounds()))
        SetWindowBounds(window, *windowRect);
    InstallEventHandler(GetWindowEventTarget(window), SingleQuoteWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose},
                         {kEventClassMouse, kEventMouseEntered},
                         {kEventClassMouse, kEventMouseExited},
                         {kEventClassWindow, kEventWindowContextualMenuSelect},
                         {kEventClassWindow, kEventWindowClickContentRgn},
                         {kEventClassWindow, kEventWindowBoundsChanged}},
                        window);
    SetWindowTitle(window, symbol);
    // The drawer keeps the bare node pointer, so CloseQuoteWindow has to replace the drawer before
    // it frees the node.
    SetWindowContentDrawer(window, [node](DrawContext& context) {
        const Rect bounds{0, 0, int16_t(context.Height()), int16_t(context.Width())};
        PaintQuote(context, bounds, node->shownTick.price, node->shownTick.dayChange, node->priceColor,
                   &node->textSize);
    });
    ShowWindow(window);
    std::memcpy(node->symbol, symbol, sizeof symbol);
    std::snprintf(node->registered, sizeof node->registered, "%s", registered.c_str());
    // Linked before RegisterTicker is called: the tick handler finds windows through this list,
    // and a quote that arrives during that call would find no window otherwise. New nodes go to
    // the head.
    node->next = gSingleQuoteWindowList;
    gSingleQuoteWindowList = node;
    // The application answers at once with the newest quote; it may adapt
    // the symbol in place, and quotes come under the adapted one.
    RegisterTicker(gModuleP, node->registered, kUpdateSeconds, 0, kNoHistory, kUntilNow, nullptr);
    return noErr;
}

namespace {

void ShowEntryWindow()
{
    SetMenuCommandMark(kShowCommand, kCheckMark);
    ControlRef field = nullptr;
    if (GetControlBySigAndID(gEntryWindow, 'ETxt', 0, &field) == noErr) {
        // Empty from the start and left so when the application offers no symbol; the field then
        // opens blank.
        char symbol[kPluginSymbolRoom] = {};
        GetFocusSymbol(symbol);
        SetControlText(field, symbol);
        SetKeyboardFocus(field);
        // With the whole text selected, typing replaces the suggested symbol.
        SelectAllControlText(field);
    }
    ShowWindow(gEntryWindow);
    SelectWindow(gEntryWindow);
}

// Kept out of line: inlined into the handler, GCC 12 warns falsely about
// the property-list variant.
[[gnu::noinline]] void SaveQuoteWindows()
{
    PlistValue::Array saved;
    for (SingleQuoteWindowList* node = gSingleQuoteWindowList; node; node = node->next) {
        PlistValue::Dictionary entry;
        // The symbol as typed is saved, not the registered form, so a restored window has the same
        // title and is registered afresh.
        entry["Symbol"] = PlistValue(std::string(node->symbol));
        entry["WindowRect"] = PlistValue(PackRect(GetWindowBounds(node->window)));
        saved.emplace_back(std::move(entry));
    }
    // Written even when no window is open: the empty array replaces the older list, so closed
    // windows don't come back.
    SetDomainValue(kBundleIdentifier, "Pricelets", PlistValue(saved));
    SynchronizeDomainValues(kBundleIdentifier);
}

// From the last entry to the first, so the list gets its old order back.
void RestoreQuoteWindows()
{
    const auto saved = CopyDomainValue(kBundleIdentifier, "Pricelets");
    const PlistValue::Array* entries = saved ? saved->asArray() : nullptr;
    if (!entries)
        return;
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
        const PlistValue* symbol = it->find("Symbol");
        const PlistValue* rect = it->find("WindowRect");
        // A damaged entry is passed over on its own; the others are still restored.
        if (!symbol || !symbol->asString() || !rect || !rect->asInteger())
            continue;
        const std::string& text = *symbol->asString();
        // Eleven characters are the most that fit with the NUL. A longer text is skipped here,
        // since CreateSingleQuoteWindow would cut it to a different symbol.
        if (text.empty() || text.size() >= size_t(kPluginSymbolSize))
            continue;
        const Rect bounds = UnpackRect(*rect->asInteger());
        // The result is ignored, so a duplicate or a window that can't be created doesn't stop the
        // rest.
        CreateSingleQuoteWindow(text.c_str(), &bounds);
    }
}

OSStatus MainWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* window)
{
    auto* entry = static_cast<WindowRef>(window);
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        // Hidden rather than disposed of, because the show command brings the same window back;
        // noErr reports the close as handled.
        HideWindow(entry);
        SetMenuCommandMark(kShowCommand, kNoMark);
        return noErr;
    }
    const auto command = GetCommandFromEvent(event);
    if (!command || command->commandID != kOKCommand)
        return eventNotHandledErr;
    // The full size GetControlCString may write: 4095 bytes and the NUL.
    char text[4096];
    GetControlCString(entry, 'ETxt', 0, text);
    // Done before the duplicate check, which compares exact characters, so "aapl" and "AAPL" count
    // as one symbol.
    UpperCaseString(text);
    // Cleared whether or not the window opens, which leaves the field ready for the next symbol.
    SetControlCString(entry, 'ETxt', 0, "");
    return CreateSingleQuoteWindow(text, nullptr);
}

OSStatus SymbolFieldKeyHandlerProc(EventHandlerCallRef, Event& event, void* window)
{
    const char key = event.Get<char>(kEventParamKeyMacCharCodes, typeChar).value_or(0);
    // Return, or 3 for the Enter key. Other keys, and events without a character, which read as 0,
    // go on to the field.
    if (key != '\r' && key != 3)
        return eventNotHandledErr;
    // Sent as the OK command, so the key and the button share one path through
    // MainWindowEventHandlerProc.
    Event open = MakeCommandEvent(kOKCommand);
    SendEventToEventTarget(open, GetWindowEventTarget(static_cast<WindowRef>(window)));
    return noErr;
}

OSStatus GetInfoEventHandlerProc(EventHandlerCallRef, Event& event, void*)
{
    // The ID is 0 when start-up got no module; the first test keeps an event class of 0 from
    // matching then.
    if (gPluginID && event.eventClass() == gPluginID) {
        if (event.kind() == 'Quot' || event.kind() == 'EODQ') {
            GenericTickRec tick{};
            const OSStatus err = event.GetParameter(kEventParamDirectObject, 'Tick', &tick, sizeof tick);
            if (err != noErr)
                return err;
            // Goes on after a match, since several nodes can hold the same registered symbol once
            // the application has adapted one.
            for (SingleQuoteWindowList* node = gSingleQuoteWindowList; node; node = node->next)
                if (std::strncmp(node->registered, tick.symbol, sizeof tick.symbol) == 0)
                    DrawSingleQuoteWindow(node, &tick);
            return noErr;
        }
        // The windows are saved while the list still holds them; the event then goes on unhandled.
        if (event.kind() == 'Term')
            SaveQuoteWindows();
        return eventNotHandledErr;
    }
    if (event.eventClass() == kEventClassApplication) {
        // Of this class only activation and deactivation are installed, so anything but activation
        // means a fade-out.
        const Boolean fadeIn = event.kind() == kEventAppActivated;
        for (SingleQuoteWindowList* node = gSingleQuoteWindowList; node; node = node->next)
            FadeWindow(node->window, fadeIn);
        return eventNotHandledErr;
    }
    const auto command = GetCommandFromEvent(event);
    if (!command || command->commandID != kShowCommand)
        return eventNotHandledErr;
    // The command toggles the entry window, and the menu's check mark follows its visibility.
    if (IsWindowVisible(gEntryWindow)) {
        SetMenuCommandMark(kShowCommand, kNoMark);
        HideWindow(gEntryWindow);
    } else {
        ShowEntryWindow();
    }
    return noErr;
}

// Whether a window still open (the closing one unlinked) shows the symbol.
bool AnotherWindowOn(const char* registered)
{
    for (SingleQuoteWindowList* node = gSingleQuoteWindowList; node; node = node->next)
        if (std::strcmp(node->registered, registered) == 0)
            return true;
    return false;
}

void CloseQuoteWindow(WindowRef window)
{
    // Points at the pointer that leads to the node, so the head needs no special case. With A, B,
    // C and B closing, link ends as the address of A's next, which then gets C.
    SingleQuoteWindowList** link = &gSingleQuoteWindowList;
    while (*link && (*link)->window != window)
        link = &(*link)->next;
    SingleQuoteWindowList* node = *link;
    if (!node)
        return;
    // A fade still running would go on setting the alpha of a closed window.
    EndFades(window);
    // Drops the drawer, whose captured pointer is about to dangle.
    SetWindowContentDrawer(window, {});
    *link = node->next;
    // The application drops every subscription of the module to the symbol
    // at once: only the last window on it lets it go.
    if (!AnotherWindowOn(node->registered))
        UnRegisterTicker(node->registered, gModuleP);
    // Freed last, because the registered symbol is read from the node up to this point. It was
    // unlinked before AnotherWindowOn ran, so it couldn't count itself.
    delete node;
}

// Reacts to the events of one quote window. It answers eventNotHandledErr throughout, so the
// toolbox's own handling, such as the actual closing, still follows.
OSStatus SingleQuoteWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* data)
{
    auto* window = static_cast<WindowRef>(data);
    switch (event.eventClass()) {
    case kEventClassMouse:
        // Pointing at a faded window makes it opaque even in the background; leaving it fades it
        // again only while another application is in front.
        if (event.kind() == kEventMouseEntered)
            FadeWindow(window, true);
        else if (event.kind() == kEventMouseExited && !AmITheFrontProcess())
            FadeWindow(window, false);
        break;
    case kEventClassWindow:
        switch (event.kind()) {
        case kEventWindowClose:
            CloseQuoteWindow(window);
            break;
        case kEventWindowBoundsChanged: {
            const auto attributes = event.Get<uint32_t>(kEventParamAttributes, typeUInt32);
            // A new size needs the texts fitted again, while a mere move doesn't. A window without
            // a node gives null, which DrawSingleQuoteWindow ignores.
            if (attributes && (*attributes & 4))  // the size changed
                DrawSingleQuoteWindow(NodeOfWindow(window), nullptr);
            break;
        }
        case kEventWindowClickContentRgn:
            MakeMeTheFrontProcess();
            break;
        case kEventWindowContextualMenuSelect:
            SingleQuoteWindowContextualMenu(
                window, event.Get<EventPoint>(kEventParamMouseLocation, typeQDPoint).value_or(EventPoint{}));
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return eventNotHandledErr;
}

OSStatus SingleQuoteWindowPreferencesEventHandlerProc(EventHandlerCallRef, Event& event, void* data)
{
    auto* prefs = static_cast<WindowRef>(data);
    const auto command = GetCommandFromEvent(event);
    // OK and Cancel both end the dialog below; only OK takes over the chosen type first.
    if (!command || (command->commandID != kOKCommand && command->commandID != kCancelCommand))
        return eventNotHandledErr;
    if (command->commandID == kOKCommand) {
        gWindowType = GetControlValueByID(prefs, 'Rdio', 0);
        SetDomainValue(kBundleIdentifier, "WindowType", PlistValue(int64_t(gWindowType)));
        SynchronizeDomainValues(kBundleIdentifier);
        // Windows already open change at once; later ones get the type when they are created.
        for (SingleQuoteWindowList* node = gSingleQuoteWindowList; node; node = node->next)
            ApplyWindowType(node->window);
    }
    // Lets RunAppModalLoopForWindow return in SingleQuoteWindowContextualMenu, which waits there.
    QuitAppModalLoopForWindow(prefs);
    SendWindowCloseEvent(prefs);
    return eventNotHandledErr;
}

}  // namespace

VTL_PLUGIN_EXPORT OSErr InitializeVTLPlugin(PluginModulePtr moduleP, MenuRef menuRef)
{
    // A second start in one process (tests) finds the first one's state.
    if (gAppHandler)
        RemoveEventHandler(gAppHandler);
    gAppHandler = nullptr;
    gModuleP = moduleP;
    gPluginID = moduleP ? moduleP->pluginID : 0;
    gSingleQuoteWindowList = nullptr;
    EndFades(nullptr);
    if (menuRef)
        AppendMenuItem(menuRef, "RealTime Stock Window", kShowCommand);
    BundleRef bundle = GetBundleWithIdentifier(kBundleIdentifier);
    // Reported as success, so a missing bundle only leaves the plug-in without windows.
    if (!bundle) {
        std::fprintf(stderr, "Pricelet: no bundle with the identifier %s\n", kBundleIdentifier);
        return noErr;
    }
    if (const OSStatus err = OpenBundleInterfaceFile(bundle, kInterfaceFile, &gPluginNib); err != noErr)
        return OSErr(err);
    if (const OSStatus err = CreateWindowFromNib(gPluginNib, "MainWindow", &gEntryWindow); err != noErr)
        return OSErr(err);
    InstallEventHandler(GetWindowEventTarget(gEntryWindow), MainWindowEventHandlerProc,
                        {{kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowClose}},
                        gEntryWindow);
    // A floating window has no default button of its own: Return (or
    // Enter) in the symbol field presses Open.
    ControlRef field = nullptr;
    if (GetControlByID(gEntryWindow, {'ETxt', 0}, &field) == noErr && field)
        InstallEventHandler(GetControlEventTarget(field), SymbolFieldKeyHandlerProc,
                            {{kEventClassKeyboard, kEventRawKeyDown}}, gEntryWindow);
    // The error is kept rather than returned here, so the saved windows are restored even when
    // this fails.
    const OSStatus err = InstallEventHandler(GetApplicationEventTarget(), GetInfoEventHandlerProc,
                                             {{gPluginID, 'Quot'},
                                              {gPluginID, 'EODQ'},
                                              {gPluginID, 'Term'},
                                              {kEventClassApplication, kEventAppActivated},
                                              {kEventClassApplication, kEventAppDeactivated},
                                              {kEventClassCommand, kEventCommandProcess}},
                                             gEntryWindow, &gAppHandler);
    // Reset first, so a missing or non-integer preference means utility level on a repeated start
    // too.
    gWindowType = 1;
    if (auto type = CopyDomainValue(kBundleIdentifier, "WindowType"); type && type->asInteger())
        gWindowType = SInt32(*type->asInteger());
    // Comes last because it needs the rest: the interface file, the window type that each new
    // window gets, and the handler that receives the quotes it asks for.
    RestoreQuoteWindows();
    return OSErr(err);
}
