// Controls, found by {signature, id} at each use.
//
// In an interface file a control is a widget whose objectName is
// "SIGN:id" (e.g. "TWin:3"). A button whose dynamic property "command"
// holds four characters sends that command to its window when clicked;
// other buttons send kEventControlHit to their own target. A missing
// control is ignored by setters and reads as empty or 0.
//
// Values: check boxes and radio buttons 0/1; pop-up menus, tab views and
// radio groups (a container with the property "radioGroup") are 1-based
// like their items; sliders, spin boxes and progress bars their number.
#pragma once

#include "toolbox/Events.h"
#include "toolbox/FourCC.h"
#include "toolbox/Status.h"
#include "toolbox/Windows.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolbox {

struct ControlID {
    FourCC signature;
    int32_t id;
};

struct ControlData;
using ControlRef = ControlData*;

// errUnknownControl when the window has no such control.
OSStatus GetControlByID(WindowRef window, ControlID id, ControlRef* outControl);
WindowRef GetControlOwner(ControlRef control);
ControlID GetControlID(ControlRef control);
EventTarget* GetControlEventTarget(ControlRef control);

std::string GetControlText(ControlRef control);
void SetControlText(ControlRef control, const std::string& text);
// The clear text of a password field.
std::string GetControlPasswordText(ControlRef control);

int32_t GetControlValue(ControlRef control);
void SetControlValue(ControlRef control, int32_t value);
int32_t GetControlMinimum(ControlRef control);
void SetControlMinimum(ControlRef control, int32_t value);
int32_t GetControlMaximum(ControlRef control);
void SetControlMaximum(ControlRef control, int32_t value);

void EnableControl(ControlRef control);
void DisableControl(ControlRef control);
bool IsControlEnabled(ControlRef control);
void ShowControl(ControlRef control);
void HideControl(ControlRef control);
bool IsControlVisible(ControlRef control);

// Tab views: titles by 1-based index.
int CountTabs(ControlRef control);
void SetTabTitle(ControlRef control, int tabIndex, const std::string& title);
std::string GetTabTitle(ControlRef control, int tabIndex);

// Clicks a tab (1-based) as the user would: it becomes current and the tab
// view's command, if it has one, is sent.
void ClickTab(ControlRef control, int tabIndex);
// Picks item itemIndex (1-based) of a pop-up menu as the user would: it
// becomes the value and the pop-up's command, if it has one, is sent.
void ChoosePopupItem(ControlRef control, int itemIndex);

// Pop-up menus: their items.
void SetPopupItems(ControlRef control, const std::vector<std::string>& items);
std::vector<std::string> GetPopupItems(ControlRef control);

// Application data stored with a control in its interface file: the
// widget's string property named by the creator and the tag written one
// after the other ("Strm0001"). errControlPropertyNotFound when missing.
enum : OSStatus { errControlPropertyNotFound = -30599 };
OSStatus GetControlProperty(ControlRef control, FourCC creator, FourCC tag, std::string* out);

// Text colour of a text control or label, 16-bit components.
void SetControlTextColor(ControlRef control, uint16_t red, uint16_t green, uint16_t blue);

// Date controls (a date-and-time edit): a calendar date and time of day
// without a zone, as seconds since 1 January 1904 00:00 counted by the
// calendar (every day 86400 seconds). 0 for any other control; setting a
// value the control cannot show leaves it unchanged.
uint32_t GetControlDateSeconds(ControlRef control);
void SetControlDateSeconds(ControlRef control, uint32_t seconds);

// Gives the control the keyboard focus.
void SetKeyboardFocus(ControlRef control);
// Moves a slider's thumb as a mouse drag does, the button still held
// (indicator-moved events; the value follows on release when the slider
// does not track), then releases it when asked.
void DragSliderThumb(ControlRef control, int32_t position, bool release);
// Selects the whole text of an editable text control, and the selected
// part of it (empty for other controls or no selection).
void SelectAllControlText(ControlRef control);
std::string GetControlSelectedText(ControlRef control);

// The control's box in its window's content coordinates; empty when missing.
Rect GetControlBounds(ControlRef control);
// Every control of the window that an interface file or the program named
// ("SIGN:id") and that shows (or will, once the window does): not hidden,
// nor on a tab page that is not current. Its sheets' are not among them.
std::vector<ControlRef> GetWindowControls(WindowRef window);

// Sliders. The live action runs at every value the user drags the slider
// through (not for values set by the program); on release the slider's
// "command" property is sent to its window, as a button's is. DragSlider
// and ReleaseSlider move it as the user's mouse would.
void SetSliderLiveAction(ControlRef slider, std::function<void(ControlRef slider)> action);
void DragSlider(ControlRef slider, int32_t value);
void ReleaseSlider(ControlRef slider);

// Tab controls: hit and draw hooks. Once enabled, the tab control's target
// gets kEventControlHit when the user clicks a tab (already current by
// then) and kEventControlDraw each time the control has drawn itself,
// with the part drawn (kControlEntirePart) in kEventParamControlPart.
enum : uint32_t { kEventControlDraw = 4 };
enum : FourCC { kEventParamControlPart = 'cprt', typeControlPartCode = 'cprc' };
enum : int16_t { kControlEntirePart = 0 };
void EnableTabControlEvents(ControlRef tabs);

// Moves the control's top-left corner to (left, top) of its parent's
// content, keeping its size.
void MoveControl(ControlRef control, int left, int top);

// Redraws the control now.
void DrawControlNow(ControlRef control);

}  // namespace toolbox
