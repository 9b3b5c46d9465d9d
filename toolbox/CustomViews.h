// Custom views: objects of a CustomView subclass that draw through a DrawContext
// and follow the mouse, registered by class name at start-up and placed in
// interface files like any widget (<widget class="<className>" ...>, with
// a <customwidget> entry that extends QWidget).
//
// A view placed in an interface file is initialised once the file is
// loaded, with an Event whose parameters are the widget's dynamic
// properties of four-character names: strings as typeChar (UTF-8), whole
// numbers as typeSInt32, other numbers as typeFloat. A view whose
// Initialize fails is dropped; its place stays empty.
//
// Coordinates are the view's own: origin at its top-left, y downwards.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Drawing.h"
#include "toolbox/Events.h"
#include "toolbox/FourCC.h"
#include "toolbox/Status.h"
#include "toolbox/Windows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace toolbox {

enum : FourCC {
    typeFloat = 'doub',
    typeCFStringRef = 'cfst',
    typeRGBColor = 'cRGB',
};

// Meta parts of GetRegion and highlight parts.
enum : int16_t {
    kControlNoPart = 0,
    kControlStructureMetaPart = -1,
    kControlContentMetaPart = -2,
    kControlInactivePart = 255,
    kControlDisabledPart = 254,
};

enum class ThemeCursor { Arrow, PointingHand, IBeam, Cross, ResizeLeftRight };

struct CustomViewHost;

class CustomView {
public:
    CustomView();
    virtual ~CustomView();
    CustomView(const CustomView&) = delete;
    CustomView& operator=(const CustomView&) = delete;

    // The virtual operations, in this fixed order.
    virtual OSStatus Initialize(const Event& initialization);
    virtual FourCC GetKindSignature() const;
    virtual FourCC GetKind() const;
    virtual void Draw(DrawContext& context);
    // The region of a part as a rectangle; eventNotHandledErr for a part
    // the view does not know.
    virtual OSStatus GetRegion(int16_t part, Rect* region);
    // The part under the point; kControlNoPart for none.
    virtual int16_t HitTest(Point where);
    // Data by tag; eventNotHandledErr for a tag the view does not take.
    virtual OSStatus SetData(FourCC tag, const void* data, size_t size);
    virtual void MouseEntered(Point where);
    virtual void MouseMoved(Point where);
    virtual void MouseExited();
    virtual void MouseDown(Point where, int clickCount);

    // The view's bounds in its own coordinates (top 0, left 0).
    Rect Bounds() const;
    // Asks for a redraw (later, from the event loop).
    void SetNeedsDisplay();
    // The part of the bounds a Draw on screen must paint (Draw is clipped
    // to it); the bounds outside Draw and in DrawViewInto.
    Rect ExposedRect() const;
    // The view covers every pixel of its bounds: on screen this colour is
    // filled under its Draw (not by DrawViewInto, whose bitmap is the
    // caller's), and nothing beneath it is painted.
    void SetOpaqueBackground(Color color);
    // For a view whose next Draw shows the same picture moved by (dx, dy)
    // pixels: an opaque view's pixels are moved on screen (on X11 in the X
    // server, without a repaint through the toolkit) and only the part
    // uncovered is drawn again; any other view is drawn again whole.
    void ScrollContentBy(int dx, int dy);
    int16_t Highlight() const { return fHighlight; }
    // Any part but 0, 254 and 255 shows the view highlighted.
    void SetHighlight(int16_t part);
    bool IsHighlighted() const;
    void SetCursor(ThemeCursor cursor);
    ThemeCursor Cursor() const { return fCursor; }
    ControlRef Control() const;
    WindowRef Window() const;

    CustomViewHost* fHost = nullptr;  // set by the toolbox

private:
    int16_t fHighlight = 0;
    ThemeCursor fCursor = ThemeCursor::Arrow;
};

using ViewFactory = std::function<std::unique_ptr<CustomView>()>;

// Registers a class name once; a second registration of a name keeps the
// first and returns paramErr.
OSStatus RegisterViewClass(const std::string& className, ViewFactory factory);
bool IsViewClassRegistered(const std::string& className);

// A new view of a registered class in the window's content area, at frame
// (content coordinates), with the control id, initialised with the event.
// paramErr for an unknown class; the status of Initialize when it failed
// (nothing is then created).
OSStatus CreateView(const std::string& className, WindowRef window, const Rect& frame, ControlID id,
                    const Event& initialization, ControlRef* outControl);
// Puts the view over the placeholder control, filling it and following its
// size; the placeholder owns it from then on. paramErr without a control.
OSStatus AttachViewToControl(ControlRef placeholder, std::unique_ptr<CustomView> view);

CustomView* GetViewFromControl(ControlRef control);
// The control's view by its window and id; null when none.
CustomView* GetViewByID(WindowRef window, ControlID id);
// Hands data to the control's view; errUnknownControl when it has none.
OSStatus SetControlData(ControlRef control, FourCC tag, const void* data, size_t size);

// Sets a control's frame in its window's content coordinates (Controls.h
// reads it).
void SetControlBounds(ControlRef control, const Rect& bounds);

// Draws the view now into the bitmap with its top-left corner at
// (left, top) of the bitmap (screenshots). paramErr without a view.
OSStatus DrawViewInto(CustomView* view, BitmapContext& bitmap, int left = 0, int top = 0);

// The view's pixels as its window last showed them, into the bitmap's
// top-left corner: what paints of parts of the view have left on screen
// (on the offscreen platform its window's backing store). paramErr for a
// view that is not shown.
OSStatus CopyViewShownPixels(CustomView* view, BitmapContext& bitmap);
// How many of the view's scrolls moved its pixels in the X server, without
// a repaint through the toolkit (none off X11).
uint32_t ServerScrollCount(CustomView* view);

// Mouse input as the window system would deliver it to the view, in the
// view's coordinates: a move outside the bounds leaves it.
enum class ViewMouse { Move, Down, Leave };
void SimulateViewMouse(CustomView* view, ViewMouse what, Point where = {});

}  // namespace toolbox
