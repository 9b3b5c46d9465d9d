// Control accessors by signature and id, the numbers filter and synthetic
// events.
#include "foundation/ControlUtils.h"

#include "foundation/Strings.h"

#include <cstdio>
#include <cstring>

using namespace toolbox;

namespace {
// Looks the control up afresh for the accessors below and drops the lookup's status. The result
// starts as null, so a failed lookup that writes nothing yields null; most callers pass that
// straight on to the toolbox, while those that must stop or report an error test it first.
ControlRef Find(WindowRef window, OSType signature, SInt32 id)
{
    ControlRef c = nullptr;
    GetControlByID(window, ControlID{signature, id}, &c);
    return c;
}
}  // namespace

// Unlike Find, hands back the lookup's status, for callers that need to tell a missing control
// from a present one.
OSStatus GetControlBySigAndID(WindowRef window, OSType signature, SInt32 id, ControlRef* control)
{
    return GetControlByID(window, ControlID{signature, id}, control);
}

std::string GetControlCFString(WindowRef window, OSType signature, SInt32 id)
{
    return GetControlText(Find(window, signature, id));
}

void SetControlCFString(WindowRef window, OSType signature, SInt32 id, const std::string& text)
{
    SetControlText(Find(window, signature, id), text);
}

char* GetControlCString(WindowRef window, OSType signature, SInt32 id, char* text)
{
    const std::string s = GetControlText(Find(window, signature, id));
    // The cut counts bytes: a text of 5000 bytes gives n = 4095, and the NUL goes in the buffer's
    // last byte, index 4095.
    const size_t n = std::min(s.size(), size_t(kControlCStringSize - 1));
    std::memcpy(text, s.data(), n);
    text[n] = 0;
    return text;
}

void SetControlCString(WindowRef window, OSType signature, SInt32 id, const char* text)
{
    // A null text empties the control, since a std::string can't be built from a null pointer.
    SetControlText(Find(window, signature, id), text ? text : "");
}

void GetControlPString(WindowRef window, OSType signature, SInt32 id, StringPtr text)
{
    const std::string s = GetControlText(Find(window, signature, id));
    // The text passes through a C string, so an embedded NUL would end it early.
    CopyCStringToPString(s.c_str(), text);
}

void SetControlPString(WindowRef window, OSType signature, SInt32 id, ConstStr255Param text)
{
    // Byte 0 holds the length and the characters start at byte 1, with no NUL needed; a length of
    // 0 sets an empty text.
    SetControlText(Find(window, signature, id), std::string(reinterpret_cast<const char*>(text + 1), text[0]));
}

void GetPasswordControlPString(WindowRef window, OSType signature, SInt32 id, StringPtr password)
{
    const std::string s = GetControlPasswordText(Find(window, signature, id));
    CopyCStringToPString(s.c_str(), password);
}

long GetControlValueByID(WindowRef window, OSType signature, SInt32 id)
{
    return GetControlValue(Find(window, signature, id));
}

void SetControlValueByID(WindowRef window, OSType signature, SInt32 id, long value)
{
    // The value is narrowed to 16 bits, so only -32768 to 32767 arrive unchanged.
    SetControlValue(Find(window, signature, id), int16_t(value));
}

void SetStatusBarValue(WindowRef window, OSType signature, SInt32 id, long done, long total)
{
    // Multiplying before dividing keeps the fraction: 1 of 3 gives 100 / 3 = 33, where 1 / 3 first
    // would give 0. The test for 0 avoids a division by zero.
    const long percent = total == 0 ? 0 : done * 100 / total;
    ControlRef c = Find(window, signature, id);
    if (!c)
        return;
    // The range is set before the value so that the percentage is read against 0 to 100, whatever
    // range the control had.
    SetControlMinimum(c, 0);
    SetControlMaximum(c, 100);
    SetControlValue(c, int32_t(percent));
}

float GetTextControlValueAsFloat(WindowRef window, OSType signature, SInt32 id)
{
    const std::string s = GetControlText(Find(window, signature, id));
    float value = 0.0f;
    // Reads a leading number and ignores what follows, so "12.5abc" gives 12.5. Empty or
    // non-numeric text gives 0, which the caller can't tell from a typed 0.
    if (std::sscanf(s.c_str(), "%f", &value) != 1)
        return 0.0f;
    return value;
}

void SetTextControlColorByID(WindowRef window, OSType signature, SInt32 id, const RGBColor* color)
{
    if (color)
        SetControlTextColor(Find(window, signature, id), color->red, color->green, color->blue);
}

void HideControlBySigAndID(WindowRef window, OSType signature, SInt32 id, Boolean hide)
{
    ControlRef c = Find(window, signature, id);
    if (hide)
        HideControl(c);
    else
        ShowControl(c);
}

void EnableControlBySigAndID(WindowRef window, OSType signature, SInt32 id)
{
    EnableControl(Find(window, signature, id));
}

void DisableControlBySigAndID(WindowRef window, OSType signature, SInt32 id)
{
    DisableControl(Find(window, signature, id));
}

void SetTabTitle(ControlRef tabs, short tabIndex, ConstStr255Param title)
{
    toolbox::SetTabTitle(tabs, tabIndex, std::string(reinterpret_cast<const char*>(title + 1), title[0]));
}

// Returning noErr ends the key's handling, so the field never sees it; eventNotHandledErr lets it
// travel on to the field's normal handling.
OSStatus NumbersFilterEventHandlerProc(EventHandlerCallRef, Event& event, void*)
{
    char ch = 0;
    event.GetParameter(kEventParamKeyMacCharCodes, typeChar, &ch, 1);
    UInt32 modifiers = 0;
    event.GetParameter(kEventParamKeyModifiers, typeUInt32, &modifiers, sizeof modifiers);
    // Other modifier bits are masked off and don't affect the choice. Caps lock counts as held, so
    // a 5 typed with it on is swallowed.
    const UInt32 held = modifiers & (cmdKey | shiftKey | optionKey | controlKey | alphaLock);
    if (held == 0) {
        // Each key is judged alone, not the text it produces, so "1.2.3" can still be typed;
        // GetTextControlValueAsFloat would read that as 1.2. Codes 8 and 0x7F are the delete keys,
        // 13 and 10 Return and Enter-style line ends.
        const bool passes = (ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == 8 || ch == 0x7F ||
                            ch == '\t' || ch == 13 || ch == 10 || ch == 0x1B;  // Escape: the dialog's Cancel
        return passes ? eventNotHandledErr : noErr;
    }
    // Command alone lets menu shortcuts through; anything else is swallowed.
    return held == cmdKey ? eventNotHandledErr : noErr;
}

OSStatus InstallNumbersFilter(WindowRef window, OSType signature, SInt32 id)
{
    ControlRef c = Find(window, signature, id);
    if (!c)
        return errUnknownControl;
    // The user data is null because the handler ignores it and works from the event alone.
    return InstallEventHandler(GetControlEventTarget(c), NumbersFilterEventHandlerProc,
                               {{kEventClassKeyboard, kEventRawKeyDown}}, nullptr);
}

void SendWindowCloseEvent(WindowRef window)
{
    SendWindowCloseRequest(window);
}

void SendWindowBoundsChangedEvent(WindowRef window, const Rect* bounds)
{
    if (bounds)
        SendWindowBoundsChanged(window, *bounds);
}

void SendCommandProcessEvent(MenuCommand command)
{
    SendCommandProcessEventToTarget(GetApplicationEventTarget(), command);
}

void SendCommandProcessEventToTarget(EventTarget* target, MenuCommand command)
{
    // The event is a local that lives only for this call, and the send's result is dropped.
    Event e = MakeCommandEvent(command);
    SendEventToEventTarget(e, target);
}

void HideShowSpinControl(WindowRef window, Boolean hide)
{
    if (!window)
        return;
    ControlRef spin = nullptr;
    // A window without the indicator is left alone, so callers needn't check for one.
    if (GetControlBySigAndID(window, 'Spin', 0, &spin) != noErr)
        return;
    if (hide == 1)
        toolbox::HideControl(spin);
    else
        toolbox::ShowControl(spin);
    // Drawing at once makes the change visible even if the caller goes on working without
    // returning to the event loop.
    toolbox::DrawControlNow(spin);
}
