// Custom views in a scroll view, overlays, image controls and the cursor.
//
// A View draws itself through a DrawContext and answers the scroll view's
// questions (the image's size, the view's size, the scroll origin and the
// arrow step); the scroll view calls its ScrollTo when the user moves a bar.
// The scroll view takes the frame of a placeholder control of a window (the
// placeholder itself is hidden) and its bars hide when not needed.
//
// Mouse moves: once a window asks for them (EnableMouseMovedEvents), every
// move of the pointer over one of the application's windows is sent as a
// kEventMouseMoved event to that window's target, from where it passes to
// the application target; the locations are window-content coordinates.
//
// An overlay is a transparent, click-through child of a window placed in
// its content coordinates (a session may not let windows sit at global
// positions): a WindowRef of class Overlay whose parent can change.
//
// Views placed by class name in interface files are CustomViews.h's.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Drawing.h"
#include "toolbox/Windows.h"

#include <functional>
#include <optional>
#include <string>

namespace toolbox {

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// Parameters of kEventMouseMoved: typeHIPoint, window-content coordinates.
enum : FourCC {
    kEventParamWindowMouseLocation = 'wmou',
    kEventParamKeyModifiersOfMouse = 'kmod',
    typeHIPoint = 'hipt',
};

struct MouseInfo {
    Point where;         // in the view's coordinates (top-left origin, y down)
    uint32_t modifiers;  // shiftKey, optionKey, ...
    int clickCount;
};

struct KeyInfo {
    std::string character;  // UTF-8, empty for keys without one
    uint32_t keyCode;
    uint32_t modifiers;
};

struct ScrollViewData;
using ScrollViewRef = ScrollViewData*;

class View {
public:
    View() = default;
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The exposed part, in the view's coordinates.
    virtual void Draw(DrawContext& context, const RectF& exposed) = 0;
    // The scroll protocol: the whole (scaled) image, the point of it at the
    // view's top-left, the arrows' step; ScrollTo moves that point.
    virtual Size ImageSize() = 0;
    virtual Point ImageOrigin() = 0;
    virtual Size LineSize() { return {10, 10}; }
    virtual void ScrollTo(const Point& origin) = 0;
    // The size of the visible part (the scroll view's viewport).
    virtual Size ViewSize();

    // Mouse and keys; true when taken.
    virtual bool MouseDown(const MouseInfo&) { return false; }
    virtual void MouseDragged(const MouseInfo&) {}
    virtual void MouseUp(const MouseInfo&) {}
    // The press ended without a release: the view lost the mouse (its
    // window went inactive, another took the grab).
    virtual void MouseCancelled() {}
    virtual void MouseMoved(const MouseInfo&) {}
    virtual bool KeyDown(const KeyInfo&) { return false; }

    // Asks for a redraw of everything visible.
    void SetNeedsDisplay();
    // Asks for a redraw of the part of it (view pixels) that is visible.
    void SetNeedsDisplayInRect(const Rect& rect);
    // Moves what is shown by (dx, dy) view pixels; what is uncovered is drawn again.
    void ScrollContent(double dx, double dy);
    // The image size, view size, origin or line size changed: the scroll
    // view asks again.
    void InfoChanged();
    // Draws the view as it is shown into the context, from the view's
    // top-left (screenshots and tests).
    void Render(DrawContext& context);

    ScrollViewRef scrollView() const { return fScrollView; }

private:
    friend struct ScrollViewData;
    friend void DetachView(ScrollViewRef scrollView);
    ScrollViewRef fScrollView = nullptr;
};

// Puts the view in a new scroll view at the frame of the window's
// placeholder control. The window owns the scroll view; the caller keeps
// the view, which must outlive it or be detached first (DetachView).
OSStatus CreateScrollView(WindowRef window, ControlID placeholder, View* view, ScrollViewRef* outScrollView);
// The view's pixels as its scroll view last showed them, into the bitmap's
// top-left corner (on the offscreen platform its window's backing store);
// paramErr for a view that is not shown.
OSStatus CopyViewShownPixels(View* view, BitmapContext& bitmap);
// The view no longer gets calls (before it is deleted).
void DetachView(ScrollViewRef scrollView);
// Frame in the window's content coordinates.
Rect GetScrollViewFrame(ScrollViewRef scrollView);
void SetScrollViewFrame(ScrollViewRef scrollView, const Rect& frame);
// The smallest frame the bars leave room for.
Size GetScrollViewMinimumSize(ScrollViewRef scrollView);
// Normal or small bars.
void SetScrollViewSmall(ScrollViewRef scrollView, bool small);
bool IsScrollViewSmall(ScrollViewRef scrollView);
// The view is the scroll view's content (true) or hidden and taken out.
void SetScrollViewShowsView(ScrollViewRef scrollView, bool shows);
bool ScrollViewShowsView(ScrollViewRef scrollView);
// The window's content size.
Size GetWindowContentSize(WindowRef window);

// The smallest content size the user may give the window.
void SetWindowMinimumContentSize(WindowRef window, int width, int height);

// Mouse moves of every window reach their window's target from now on.
void EnableMouseMovedEvents();
// For tests: a mouse move at the window-content point, as the pointer makes it.
OSStatus SendMouseMoved(WindowRef window, Point where, uint32_t modifiers = 0);
// The window-content point of a kEventMouseMoved event.
std::optional<Point> GetMouseMovedLocation(const Event& event);

// Overlays.
OSStatus CreateOverlayWindow(WindowRef parent, const Rect& frame, WindowRef* outOverlay);
// Moves the overlay into another window (keeping its frame).
void SetOverlayParent(WindowRef overlay, WindowRef parent);
WindowRef GetOverlayParent(WindowRef overlay);
Rect GetOverlayFrame(WindowRef overlay);
void SetOverlayFrame(WindowRef overlay, const Rect& frame);
// What it shows: a fill, and one line of text in the small system font.
void SetOverlayFill(WindowRef overlay, const Color& fill);
void SetOverlayText(WindowRef overlay, const std::string& text);
std::string GetOverlayText(WindowRef overlay);
// Paints over the fill, in the overlay's own coordinates (top-left origin);
// an empty drawer stops. The overlay is painted again at the next paint.
void SetOverlayDrawer(WindowRef overlay, std::function<void(DrawContext& context)> drawer);

// Image controls: an empty picture at (left, top) of the window's content,
// alpha 0.5.
struct ImageControlData;
using ImageControlRef = ImageControlData*;
enum class ImageControlPlace { Nowhere, Window, ScrollView };
ImageControlRef CreateImageControl(WindowRef window, int left, int top);
ImageControlPlace GetImageControlPlace(ImageControlRef image);
// Takes it off whatever holds it.
void RemoveImageControl(ImageControlRef image);
// Makes it the scroll view's content (the view must have been taken out).
void PutImageControlInScrollView(ImageControlRef image, ScrollViewRef scrollView);
void SetImageControlScaleToFit(ImageControlRef image, bool fit);
bool IsImageControlScaleToFit(ImageControlRef image);

// The cross cursor (the arrow is System.h's SetThemeCursorArrow).
void SetThemeCursorCross();
bool IsThemeCursorCross();

// Fades the window out over about a quarter second on a timer, then
// calls done (which typically disposes of it). Nothing else is touched.
void FadeOutWindow(WindowRef window, void (*done)(void* data), void* data);
// True while the window fades out: it has accepted its close and is gone
// in all but appearance.
bool IsWindowClosing(WindowRef window);

}  // namespace toolbox
