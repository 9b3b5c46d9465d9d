// Windows created by name from interface files.
//
// An interface file is a folder resources/interface/<File>/ holding one
// Qt Designer file per window, sheet, drawer or menu: <Window>.ui. Each
// window has an EventTarget whose parent is the application target; the
// window's close box sends it a kEventWindowClose event, whose handler may
// refuse; a close nobody takes disposes of the window (after which
// kEventWindowClosed is sent and the reference is dead).
//
// Qt has no notion of "the front window"; the toolbox keeps an activation
// order of its own: selecting, showing or activating a window moves it to
// the front.
#pragma once

#include "toolbox/Events.h"
#include "toolbox/FourCC.h"
#include "toolbox/Status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolbox {

struct WindowData;
using WindowRef = WindowData*;

struct Rect {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

enum class WindowClass {
    Document,  // ordinary document window (carries the menu bar)
    Floating,  // floating palette, never "the front window"
    Sheet,     // window-modal dialog attached to a parent
    Drawer,    // side panel docked to a parent
    Modal,     // application-modal dialog
    Overlay,   // frameless, transparent to the mouse (splash, cursor lines)
    Plain,     // frameless plain window
};

// Opens resources/interface/<nibName>/<windowName>.ui. The window starts
// hidden. The .ui top widget may carry the dynamic property "windowClass"
// ("document", "floating", "sheet", "drawer", "modal", "overlay", "plain").
OSStatus CreateWindowFromNib(const std::string& nibName, const std::string& windowName, WindowRef* outWindow);
// A window with no interface file (an empty content area).
OSStatus CreateNewWindow(WindowClass windowClass, const Rect& contentBounds, WindowRef* outWindow);
// Closes and frees the window at once, without asking its handler.
void DisposeWindow(WindowRef window);

// Called for every window being disposed of, after its closed event, while
// the reference is still valid (registries drop their entries for it).
void AddWindowDisposalObserver(void (*observer)(WindowRef window));
// Called each time a window appears on screen.
void AddWindowShownObserver(void (*observer)(WindowRef window));

// False once the window is disposed of. Cheap; safe on dangling pointers.
bool IsValidWindowRef(WindowRef window);

// A reference that learns when its window is gone: code that waits in a
// nested event loop keeps one and checks it afterwards.
class WeakWindowRef {
public:
    WeakWindowRef() = default;
    explicit WeakWindowRef(WindowRef window);
    WindowRef get() const;  // null when the window is gone
    explicit operator bool() const { return get() != nullptr; }

private:
    WindowRef fWindow = nullptr;
    uint64_t fSerial = 0;
};

EventTarget* GetWindowEventTarget(WindowRef window);
WindowClass GetWindowClass(WindowRef window);
std::string GetWindowName(WindowRef window);  // the .ui name it came from

void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
bool IsWindowVisible(WindowRef window);
// Brings the window to the front (restoring it when minimized) and
// activates it.
void SelectWindow(WindowRef window);

void SetWindowTitle(WindowRef window, const std::string& title);
std::string GetWindowTitle(WindowRef window);

// Content bounds in global coordinates.
Rect GetWindowBounds(WindowRef window);
void SetWindowBounds(WindowRef window, const Rect& bounds);
void MoveWindow(WindowRef window, int left, int top);
void SizeWindow(WindowRef window, int width, int height);
// The main screen's area for windows (without panels and docks), global.
Rect GetMainScreenAvailableBounds();
// A stored window frame (content bounds, global) made fit for an area: no
// wider or taller than it (a side cut to the area's size starts at its
// edge), and otherwise moved the least so that a strip of its top (40
// pixels, or the whole width of a narrower window) lies on it. Frames come
// back from documents and preferences that may hold anything.
Rect KeepWindowFrameInArea(const Rect& frame, const Rect& area);
// The same on the screens: the available area of the screen the frame is
// most on, else the main screen's.
Rect KeepWindowFrameOnScreen(const Rect& frame);
// Centres the window on the main screen (or on its parent).
void CenterWindow(WindowRef window, WindowRef parent = nullptr);
void SetWindowAlpha(WindowRef window, float alpha);
float GetWindowAlpha(WindowRef window);
// Steps the window's alpha through `steps` (each held to 0..1), one every
// intervalMs on a timer, so no handler waits for it. A new fade of the
// same window replaces one still running.
void FadeWindowAlpha(WindowRef window, const std::vector<float>& steps, int intervalMs);
bool IsWindowFading(WindowRef window);

// Every window sends kEventMouseEntered and kEventMouseExited (class
// 'mous') to its target as the mouse comes over it and leaves it. One
// mouse-tracking region over the whole window (its structure) names them:
// while it is enabled, they carry its id in
// kEventParamMouseTrackingSignature and kEventParamMouseTrackingID.
void SetWindowMouseTrackingRegion(WindowRef window, FourCC signature, int32_t id, bool enabled);
bool IsWindowMouseTrackingEnabled(WindowRef window);
// Synthetic: the mouse coming into (true) or leaving the window, delivered
// as the platform delivers it.
void SendMouseCrossing(WindowRef window, bool entered);

// Modified state, shown as a mark after the title; GetWindowTitle gives
// the title without it.
void SetWindowModified(WindowRef window, bool modified);
bool IsWindowModified(WindowRef window);

// Sheets and drawers belong to a parent window. Sheets, drawers and modal
// windows focus their first text field each time they show; in them Return
// and Enter press the default button and Escape the button of command
// 'not!'.
void ShowSheetWindow(WindowRef sheet, WindowRef parent);
void HideSheetWindow(WindowRef sheet);
void SetDrawerParent(WindowRef drawer, WindowRef parent);
// The edge of its parent a drawer opens at (Right when never said), and
// the least content size it is given. An open drawer follows its parent
// as it moves and resizes: a side drawer as high as the window, a top or
// bottom one as wide, so drawers on different edges never cover each other.
enum class DrawerEdge { Left, Right, Top, Bottom };
void SetDrawerPreferredEdge(WindowRef drawer, DrawerEdge edge, int minimumWidth = 0, int minimumHeight = 0);
// Where such a drawer's frame goes beside its parent's frame (global).
Rect DrawerBoundsForParent(const Rect& parentFrame, DrawerEdge edge, int width, int height);
// The same within the screen's available area: a drawer that does not fit
// on its edge opens on the opposite one (or the one with more room), a
// side drawer is as high as its window or its content, whichever is more,
// and what still sticks out is moved in, and cut to the screen where the
// screen is smaller (the drawer's content then scrolls).
Rect DrawerBoundsOnScreen(const Rect& parentFrame, DrawerEdge edge, int width, int height, const Rect& screen);
void OpenDrawer(WindowRef drawer);
void CloseDrawer(WindowRef drawer);
WindowRef GetWindowParent(WindowRef window);

// Runs an application-modal loop on the window until QuitAppModalLoop.
OSStatus RunAppModalLoopForWindow(WindowRef window);
OSStatus QuitAppModalLoopForWindow(WindowRef window);
// Tests drive modal windows through a hook: it runs once the window shows,
// before the loop waits; the loop then runs until the window's loop is
// quit as usual (a hook that closes the window ends it at once). An empty
// hook removes it.
using ModalWindowHook = std::function<void(WindowRef window)>;
void SetModalWindowHook(ModalWindowHook hook);

// The activation order, front first; floating, sheet and drawer windows
// are never the front window.
WindowRef FrontNonFloatingWindow();
WindowRef FrontWindow();  // any visible class
WindowRef GetNextWindowInOrder(WindowRef window);  // next visible non-floating behind it
std::vector<WindowRef> WindowsInOrder();            // every live window, front first

// Per-window application data, one pointer-sized slot per key.
void SetWindowProperty(WindowRef window, FourCC key, void* value);
void* GetWindowProperty(WindowRef window, FourCC key);

// Synthetic window events, sent synchronously to the window's target. The
// bounds-changed event only tells the handler; the window is not moved.
OSStatus SendWindowCloseRequest(WindowRef window);
OSStatus SendWindowBoundsChanged(WindowRef window, const Rect& bounds);

// Where a window stays among the others: utility windows (tool windows
// of the application), floating windows (above every other window) or
// ordinary document windows. The window keeps its place and visibility.
enum class WindowLevel { Utility, Floating, Document };
void SetWindowLevel(WindowRef window, WindowLevel level);
WindowLevel GetWindowLevel(WindowRef window);
// Whether the window stays above the others now: a floating window does,
// except while an application-modal dialog (a save or open dialog, an
// alert, a modal window) shows, which it goes below.
bool IsWindowKeptAbove(WindowRef window);

// The window's document proxy: the file it stands for, which the window
// system offers from the title bar (the title itself is the caller's).
// fnfErr when there is no such file (the proxy is left as it was); a NULL
// file clears it.
struct FSRef;
OSStatus SetWindowProxyFSRef(WindowRef window, const FSRef* file);
std::string GetWindowProxyPath(WindowRef window);

// A rectangle in the window's content coordinates (top left 0, 0), in
// global coordinates.
Rect LocalToGlobalRect(WindowRef window, const Rect& local);
Rect GlobalToLocalRect(WindowRef window, const Rect& global);

// The view with that control ID inside root (root itself included);
// errUnknownControl when there is none.
struct ControlData;
using ControlRef = ControlData*;
OSStatus HIViewFindBySigAndID(ControlRef root, FourCC signature, int32_t id, ControlRef* outView);

// Windows without controls (overlays) draw their content themselves: the
// drawer runs whenever the window is painted; an empty one stops.
// DrawWindowContentNow paints and shows the content before it returns,
// without dispatching any event.
class DrawContext;
void SetWindowContentDrawer(WindowRef window, std::function<void(DrawContext& context)> drawer);
void DrawWindowContentNow(WindowRef window);
// Asks for the content to be painted again at the next paint.
void InvalidateWindowContent(WindowRef window);
// Runs the window's drawer on another context, as large as the content
// (a BitmapContext: a picture of the window). errUnknownWindow without a
// window or a drawer.
OSStatus DrawWindowContentInContext(WindowRef window, DrawContext& context);

// The process is headless (tests, offscreen platform).
bool IsHeadless();

}  // namespace toolbox
