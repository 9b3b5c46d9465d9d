// The drawing tools on the chart's surface: the mouse (a shape tool draws
// a new object, the arrow selects, moves and resizes), the keys that
// delete and duplicate the selection, and the commands that restyle and
// reorder it. While the mouse is held, previews and a label with the time
// and value under the pointer are drawn on an overlay over the view.
#include "charts/ScrollableView.h"

#include "charts/DrawRendering.h"
#include "charts/ScrollWindow.h"
#include "charts/ToolPalette.h"
#include "toolbox/Controls.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

// Turns the mouse, keys and commands on a chart view into changes to its drawObjects list. A press
// fills the tracking record and opens the overlay, each drag event redraws the overlay from that
// record, and a release or cancel ends in FinishTracking, which empties the record and closes the
// overlay. New shapes, moves and resizes reach the list only at the release; until then the drag
// itself changes no more than the selection. Keys are wrapped as window events and come back
// through EventHandler, where commands arrive too.
float gSelectionDashPhase = 1.0f;

namespace {

// KeyDown puts this and kEscape in place of Qt's key codes, so DoKeyDown tests plain characters
// whichever way the key arrived.
constexpr char kBackspace = 8;
// Marks the keys the chart view itself hands to its window.
constexpr FourCC kChartViewKeyParam = 'csvw';
constexpr char kEscape = 0x1B;

// The global may still hold a window that is gone, so it is checked at each use; callers must
// expect null.
toolbox::WindowRef Palette()
{
    return toolbox::IsValidWindowRef(sToolPaletteWindow) ? sToolPaletteWindow : nullptr;
}

bool Shift(UInt32 modifiers)
{
    return (modifiers & toolbox::shiftKey) != 0;
}

// Makes a drag in any direction a proper rectangle: from (50, 80) to (20, 100) the raw width is
// -30, and the result is origin (20, 80), size 30 x 20.
CGRect RectFromPoints(CGPoint a, CGPoint b)
{
    return CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
}

// The geometry of an object being drawn, from the press to the pointer.
void SetTrackedShape(CSkObject* obj, int shapeType, CGPoint start, CGPoint current, TScrollableView* view)
{
    CSkShape* shape = GetDrawObjShape(obj);
    // The drag steps and the release both come through here, so the finished object has the
    // geometry its preview showed. Rectangles, round rectangles and ovals take the last branch.
    if (shapeType == kCSkLine)
        CSkShapeSetLine(shape, start, current);
    else if (shapeType == kCSkFibArcs || shapeType == kCSkFibLines || shapeType == kCSkFibFan)
        CSkShapeSetFibLine(shape, start, current, view, shapeType);
    else
        CSkShapeSetBounds(shape, RectFromPoints(start, current));
}

}  // namespace

// Maps a view point (y downwards) to y upwards. Without toImage it only flips within the view;
// with it the scroll origin, counted in scaled pixels, is added first, and unscaled also divides
// by the scale. With scale 2, origin (100, 40) and image height 600, the point (20, 10) becomes
// (120 / 2, 600 - 50 / 2) = (60, 575). Hit tests and shape geometry use this last form.
CGPoint TScrollableView::QDCoordsToDrawDocCGCoords(toolbox::Point p, UInt8 toImage, UInt8 unscaled)
{
    if (!toImage)
        return {float(p.x), float(ViewSize().height - p.y)};
    const double s = scale > 0 ? scale : 1;
    if (!unscaled)
        return {float(p.x + origin.x), float(imageHeight - (p.y + origin.y))};
    return {float((p.x + origin.x) / s), float(imageHeight - (p.y + origin.y) / s)};
}

// Both directions must exceed 2, so a drag straight along one axis shows no rectangle, however
// long it is.
bool TScrollableView::BigEnoughForDragSelection(toolbox::Point a, toolbox::Point b)
{
    return std::fabs(a.x - b.x) > 2 && std::fabs(a.y - b.y) > 2;
}

// The inverse of the unscaled image mapping. The call made last acts on a point first: with scale
// 2, origin (100, 40) and image height 600, the point (60, 575) is scrolled to (10, 595), flipped
// to (10, 5) and scaled to (20, 10). Changing the order of the calls would part the previews from
// the pointer.
void TScrollableView::ApplyImageTransform(toolbox::DrawContext& context) const
{
    context.ScaleCTM(scale, scale);
    context.TranslateCTM(0, imageHeight);
    context.ScaleCTM(1, -1);
    context.TranslateCTM(-origin.x / scale, origin.y / scale);
}

std::string TScrollableView::PositionLabel(toolbox::Point p) const
{
    if (!window)
        return {};
    const double s = scale > 0 ? scale : 1;
    // Still in scaled pixels: the graph lookup wants it divided by the scale, the cursor text
    // takes it as it is.
    const double row = origin.y + p.y;
    const long layer = window->FindPointInGraphs(long(row / s));
    if (layer < 0)
        return {};
    return window->PriceCursorText(layer, origin.x + p.x, row);
}

// ---- The overlay -------------------------------------------------------------

bool TScrollableView::BeginOverlay()
{
    if (overlayWindow)
        return true;
    if (!window || !scrollView())
        return false;
    const toolbox::Rect frame = toolbox::GetScrollViewFrame(scrollView());
    const toolbox::Size size = ViewSize();
    const int width = std::max(1, int(size.width)), height = std::max(1, int(size.height));
    overlayContext = std::make_unique<toolbox::BitmapContext>(width, height, toolbox::Origin::TopLeft,
                                                              toolbox::PixelFormat::PremultipliedARGB);
    // On failure both members are emptied again, so the bitmap and the window exist together or
    // not at all, and the next press can try afresh.
    if (!overlayContext->IsValid() ||
        toolbox::CreateOverlayWindow(window->GetWindowRef(),
                                     {frame.top, frame.left, int16_t(frame.top + height), int16_t(frame.left + width)},
                                     &overlayWindow) != noErr) {
        overlayContext.reset();
        overlayWindow = nullptr;
        return false;
    }
    // The drawer keeps a bare pointer to the bitmap, so the bitmap must outlive the overlay
    // window.
    const toolbox::BitmapContext* picture = overlayContext.get();
    toolbox::SetOverlayDrawer(overlayWindow, [picture, width, height](toolbox::DrawContext& c) {
        c.DrawBitmap({0, 0, double(width), double(height)}, *picture);
    });
    toolbox::ShowWindow(overlayWindow);
    return true;
}

void TScrollableView::ClearOverlay()
{
    if (overlayContext)
        overlayContext->ClearRect({0, 0, double(overlayContext->Width()), double(overlayContext->Height())});
}

void TScrollableView::EndOverlay()
{
    ClearOverlay();
    if (overlayWindow)
        toolbox::DisposeWindow(overlayWindow);
    // The window has to be disposed of before the bitmap its drawer reads is freed.
    overlayWindow = nullptr;
    overlayContext.reset();
    toolbox::SetThemeCursorArrow();
    SetNeedsDisplay();
}

// Works in view coordinates, so it must run before ApplyImageTransform, whose flip would mirror
// the text. Off the graphs the label is empty and nothing is drawn.
void TScrollableView::DrawPositionLabel()
{
    positionLabel = PositionLabel(tracking.current);
    if (positionLabel.empty() || !overlayContext)
        return;
    toolbox::DrawContext& c = *overlayContext;
    c.SaveGState();
    c.SetFillColor({0, 0, 0, 1});
    toolbox::DrawThemeTextBox(c, positionLabel, toolbox::kThemeSmallSystemFont,
                              {tracking.current.x + 8, tracking.current.y, 5000, 3000}, toolbox::teFlushDefault,
                              false);
    c.RestoreGState();
}

// ---- The mouse ---------------------------------------------------------------

bool TScrollableView::MouseDown(const toolbox::MouseInfo& info)
{
    // A press during a drag means its release never arrived; cancelling frees that drag's object
    // and overlay before the record is overwritten.
    if (IsTracking())
        MouseCancelled();
    Track(info);
    return true;
}

OSStatus TScrollableView::Track(const toolbox::MouseInfo& info)
{
    toolbox::WindowRef palette = Palette();
    // Without a palette the view acts as if the arrow were chosen.
    const int tool = palette ? CSkToolPaletteGetTool(palette) : kToolArrow;
    if (tool == kToolArrow)
        DoMouseArrowTracking(info);
    else
        DoMouseToolTracking(MapToolToShape(tool), info);
    return noErr;
}

void TScrollableView::DoMouseToolTracking(int shapeType, const toolbox::MouseInfo& info)
{
    CSkObject* object = CreateDrawObj(Palette(), shapeType, this);
    if (!object)
        return;
    if (!BeginOverlay()) {
        ReleaseDrawObj(object);  // no overlay: the press is ignored
        return;
    }
    // From here the tracking record holds the object, until FinishTracking hands it to the list or
    // releases it.
    SetObjectTracking(object, 1);
    tracking = {};
    tracking.kind = DrawTrackingKind::Tool;
    tracking.shapeType = shapeType;
    tracking.object = object;
    tracking.modifiers = info.modifiers;
    tracking.press = tracking.current = info.where;
    tracking.pressImage = QDCoordsToDrawDocCGCoords(info.where, 1, 1);
    toolbox::SetThemeCursorCross();
}

void TScrollableView::DoMouseArrowTracking(const toolbox::MouseInfo& info)
{
    if (!BeginOverlay())
        return;
    tracking = {};
    tracking.kind = DrawTrackingKind::Arrow;
    tracking.modifiers = info.modifiers;
    tracking.press = tracking.current = info.where;
    tracking.pressImage = QDCoordsToDrawDocCGCoords(info.where, 1, 1);
    unsigned long grabber = 0;
    // Fills in the grabber too: 0 means the object was hit away from its grabbers.
    tracking.hit = DrawObjListHitTesting(&drawObjects, hitTestContext.get(), tracking.pressImage, tracking.pressImage,
                                         &grabber, scale);
    tracking.grabber = grabber;
    // Only an object that was already selected can be moved or resized. A press on any other
    // object, or on none, leaves the mode the fresh record starts with.
    if (tracking.hit && IsDrawObjSelected(tracking.hit)) {
        tracking.mode = grabber == 0 ? kArrowMove : kArrowResize;
        if (tracking.mode == kArrowResize) {
            // The resize works on a copy, so cancelling it needs no undo: the object itself keeps
            // its shape until the release.
            tracking.object = CopyDrawObject(tracking.hit);
            if (!tracking.object)
                tracking.mode = kArrowSelect;  // no ghost: no resize
            MakeDrawObjTransparent(tracking.object, 0.4f);
        }
    }
}

void TScrollableView::MouseDragged(const toolbox::MouseInfo& info)
{
    if (!IsTracking())
        return;
    tracking.current = info.where;
    tracking.dragged = true;
    DragStep();
}

void TScrollableView::DragStep()
{
    // Each step starts from an empty bitmap and draws the whole preview again, so nothing of the
    // previous pointer position remains.
    ClearOverlay();
    DrawPositionLabel();
    if (!overlayContext)
        return;
    toolbox::DrawContext& c = *overlayContext;
    const CGPoint currentImage = QDCoordsToDrawDocCGCoords(tracking.current, 1, 1);
    c.SaveGState();
    if (tracking.kind == DrawTrackingKind::Tool) {
        SetTrackedShape(tracking.object, tracking.shapeType, tracking.pressImage, currentImage, this);
        ApplyImageTransform(c);
        CSkToolPaletteSetContextState(&c, Palette());
        // Set after the palette's state, to replace its colours: the preview takes the other
        // settings from the palette but is always a translucent grey.
        c.SetStrokeColor({0.5, 0.5, 0.5, 0.4});
        c.SetFillColor({0.9, 0.9, 0.9, 0.3});
        RenderDrawObj(&c, tracking.object, 0);
    } else if (tracking.mode == kArrowSelect) {
        if (BigEnoughForDragSelection(tracking.press, tracking.current)) {
            c.SetStrokeColor({0, 0, 0, 1});
            c.SetLineWidth(1);
            c.SetLineDash(gSelectionDashPhase, {3, 3});
            const toolbox::Point a = tracking.press, b = tracking.current;
            c.StrokeRect({std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)});
            // Shifting the dashes by one at each step makes the outline appear to crawl while the
            // mouse moves.
            gSelectionDashPhase += 1.0f;
        }
        // Both points are the pointer's, so the drag selects what the pointer passes over; the
        // dashed rectangle is feedback and its area is not tested.
        CSkObject* under = DrawObjListHitTesting(&drawObjects, hitTestContext.get(), currentImage, currentImage,
                                                 nullptr, scale);
        // The modifiers are those of the press; pressing or letting go of Shift during the drag
        // makes no difference.
        const bool shift = Shift(tracking.modifiers);
        if (!under && !shift) {
            SetDrawObjListSelectState(&drawObjects, 0);
        } else if (under && !shift) {
            // An object that is already selected is left alone, and so is the rest of the
            // selection.
            if (!IsDrawObjSelected(under)) {
                SetDrawObjListSelectState(&drawObjects, 0);
                SetDrawObjSelectState(under, 1);
            }
        } else if (under) {
            // Each object toggles once a drag, however long the pointer stays on it.
            if (std::find(tracking.toggled.begin(), tracking.toggled.end(), under) == tracking.toggled.end()) {
                tracking.toggled.push_back(under);
                SetDrawObjSelectState(under, IsDrawObjSelected(under) ? 0 : 1);
            }
        }
        SetNeedsDisplay();
    } else if (tracking.mode == kArrowMove) {
        // The offset is counted from the press, not from the last step, because the objects have
        // not moved yet: pressed at x 60 and now at 75, they are drawn 15 further right.
        ApplyImageTransform(c);
        RenderSelectedDrawObjs(&c, &drawObjects, currentImage.x - tracking.pressImage.x,
                               currentImage.y - tracking.pressImage.y, 0.5f);
    } else {
        // The grabber is passed by address because crossing the opposite edge changes it, and the
        // next step must go on with the new one.
        CSkShapeResize(GetDrawObjShape(tracking.object), &tracking.grabber, currentImage);
        ApplyImageTransform(c);
        SetContextStateForDrawObject(&c, tracking.object);
        RenderDrawObj(&c, tracking.object, 1);
    }
    // The bitmap's context lives through the whole drag. Without this the image transform would
    // pile up from step to step and the next label would be drawn through it.
    c.RestoreGState();
    if (overlayWindow)
        toolbox::InvalidateWindowContent(overlayWindow);
}

void TScrollableView::MouseUp(const toolbox::MouseInfo& info)
{
    if (!IsTracking())
        return;
    FinishTracking(&info);
}

void TScrollableView::MouseCancelled()
{
    if (IsTracking())
        FinishTracking(nullptr);
}

// Ends a drag; a null release means it was cancelled. The record is moved out and emptied first,
// so anything called from here that leads back into the view finds no drag in progress. A cancel
// adds, moves and resizes nothing, but selections already changed by the drag steps stay.
void TScrollableView::FinishTracking(const toolbox::MouseInfo* release)
{
    DrawTrackingState t = std::move(tracking);
    tracking = {};
    if (release)
        t.current = release->where;
    const CGPoint endImage = QDCoordsToDrawDocCGCoords(t.current, 1, 1);
    toolbox::WindowRef palette = Palette();
    ClearOverlay();
    if (t.kind == DrawTrackingKind::Tool) {
        SetObjectTracking(t.object, 0);
        const bool created = release && t.dragged;
        if (created) {
            SetTrackedShape(t.object, t.shapeType, t.pressImage, endImage, this);
            SetDrawObjAttributesFromToolPalette(t.object, palette);
            // Clears the old selection, so that the new object ends up as the only selected one.
            SetDrawObjListSelectState(&drawObjects, 0);
            SetDrawObjSelectState(t.object, 1);
            AddDrawObjToList(&drawObjects, t.object);
        } else {
            ReleaseDrawObj(t.object);  // a click draws nothing
        }
        toolbox::SetThemeCursorArrow();
        toolbox::ControlRef arrow = nullptr;
        // Sends a hit to the palette's arrow after a shape has been drawn. A click that drew
        // nothing, or a cancel, leaves the tool as it was.
        if (created && t.shapeType > 0 && palette &&
            toolbox::GetControlByID(palette, {kToolPaletteSignature, kToolArrow}, &arrow) == noErr)
            SendControlEventHit(arrow);
    } else {
        // A dragged selection needs nothing here, since DragStep has already applied it. The
        // branch for a plain click serves all modes: clicking one of several selected objects
        // without Shift leaves just that one selected, while a Shift-click on an empty spot
        // changes nothing.
        if (release && t.dragged) {
            if (t.mode == kArrowMove) {
                MoveSelectedDrawObjs(&drawObjects, endImage.x - t.pressImage.x, endImage.y - t.pressImage.y);
            } else if (t.mode == kArrowResize) {
                CSkShapeResize(GetDrawObjShape(t.object), &t.grabber, endImage);
                // Only the shape is carried back, so the copy's transparency does not reach the
                // object.
                CopyDrawObjShape(t.hit, GetDrawObjShape(t.object));
            }
        } else if (release) {
            CSkObject* under =
                DrawObjListHitTesting(&drawObjects, hitTestContext.get(), endImage, endImage, nullptr, scale);
            const bool shift = Shift(t.modifiers);
            if (!shift)
                SetDrawObjListSelectState(&drawObjects, 0);
            if (under)
                SetDrawObjSelectState(under, shift ? !IsDrawObjSelected(under) : 1);
        }
        ReleaseDrawObj(t.object);
        if (palette)
            CSkToolPaletteSyncPopups(FirstSelectedObject(&drawObjects));
    }
    // Comes last because it also asks for a redraw of the view, which then shows the changed list.
    EndOverlay();
}

// ---- Keys and commands ---------------------------------------------------------

bool TScrollableView::KeyDown(const toolbox::KeyInfo& info)
{
    char ch = 0;
    if (info.keyCode == 0x01000003)  // Qt's Backspace
        ch = kBackspace;
    else if (info.keyCode == 0x01000000)  // Escape
        ch = kEscape;
    else if (!info.character.empty())
        ch = info.character[0];
    if (ch == 0 || !window)
        return false;
    toolbox::Event e(toolbox::kEventClassKeyboard, toolbox::kEventRawKeyDown);
    e.Set(toolbox::kEventParamKeyMacCharCodes, toolbox::typeChar, ch);
    e.Set(toolbox::kEventParamKeyModifiers, toolbox::typeUInt32, info.modifiers);
    // Tells EventHandler that the key came from this view and not from another control of the
    // window.
    e.Set(kChartViewKeyParam, toolbox::typeVoidPtr, static_cast<void*>(this));
    return toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(window->GetWindowRef())) == noErr;
}

OSStatus TScrollableView::EventHandler(toolbox::EventHandlerCallRef, toolbox::Event& event, void* data)
{
    auto* view = static_cast<TScrollableView*>(data);
    if (const auto command = toolbox::GetProcessCommandFromEvent(event))
        return view->DoCommandProcess(*command);
    if (event.eventClass() == toolbox::kEventClassKeyboard && event.kind() == toolbox::kEventRawKeyDown) {
        // Keys typed into another control of the window (a text field) pass
        // on: only the view's own and those sent to the window are the chart's.
        const bool fromView = event.Get<void*>(kChartViewKeyParam, toolbox::typeVoidPtr) == std::optional<void*>(view);
        if (!fromView && event.HasParameter(toolbox::kEventParamKeyCode))
            return eventNotHandledErr;
        return view->DoKeyDown(event);
    }
    return eventNotHandledErr;
}

OSStatus TScrollableView::DoKeyDown(toolbox::Event& event)
{
    char ch = 0;
    const OSStatus read = event.GetParameter(toolbox::kEventParamKeyMacCharCodes, toolbox::typeChar, &ch, 1);
    if (read != noErr)
        return read;
    // Must be tested before the next branch, which swallows every key during a drag.
    if (ch == kEscape && IsTracking()) {
        MouseCancelled();
    } else if (IsTracking()) {
        // The drag holds the object it presses on and moves the selection at
        // the release: deleting or duplicating now would free what it holds
        // or change what it moves.
    } else if (ch == kBackspace) {
        RemoveSelectedDrawObjs(&drawObjects);
        SetNeedsDisplay();
    } else if (ch == 'c' || ch == 'C') {
        DuplicateSelectedDrawObjs(&drawObjects, {10, 10});
        SetNeedsDisplay();
    }
    return noErr;  // every other key is the chart's too
}

OSStatus TScrollableView::DoCommandProcess(const toolbox::HICommand& command)
{
    toolbox::WindowRef palette = Palette();
    DrawObjList* list = &drawObjects;
    OSStatus result = noErr;
    // Reads a slider as a fraction, 40 giving 0.4. On false the alpha is untouched and the command
    // changes nothing.
    auto sliderAlpha = [palette](SInt32 id, float* alpha) {
        toolbox::ControlRef slider = nullptr;
        if (!palette || toolbox::GetControlByID(palette, {kToolPaletteSignature, id}, &slider) != noErr)
            return false;
        *alpha = float(toolbox::GetControlValue(slider)) / 100.0f;
        return true;
    };
    switch (command.commandID) {
    case kLineWidthChanged: SetLineWidthOfSelecteds(list, CSkToolPaletteGetLineWidth(palette)); break;
    case 'Wd01': SetLineWidthOfSelecteds(list, 1); break;
    case 'Wd02': SetLineWidthOfSelecteds(list, 2); break;
    case 'Wd04': SetLineWidthOfSelecteds(list, 4); break;
    case 'Wd08': SetLineWidthOfSelecteds(list, 8); break;
    case 'Wd16': SetLineWidthOfSelecteds(list, 16); break;
    case 'WdNn': SetLineWidthOfSelecteds(list, 0); break;
    case 'Wd> ': SetLineWidthOfSelecteds(list, -1); break;
    case 'Wd< ': SetLineWidthOfSelecteds(list, -2); break;
    case kLineCapChanged: SetLineCapOfSelecteds(list, CSkToolPaletteGetLineCap(palette)); break;
    case 'Cap1': SetLineCapOfSelecteds(list, 0); break;
    case 'Cap2': SetLineCapOfSelecteds(list, 1); break;
    case 'Cap3': SetLineCapOfSelecteds(list, 2); break;
    case kLineJoinChanged: SetLineJoinOfSelecteds(list, CSkToolPaletteGetLineJoin(palette)); break;
    case 'Jon1': SetLineJoinOfSelecteds(list, 0); break;
    case 'Jon2': SetLineJoinOfSelecteds(list, 1); break;
    case 'Jon3': SetLineJoinOfSelecteds(list, 2); break;
    case kLineStyleChanged: SetLineStyleOfSelecteds(list, CSkToolPaletteGetLineStyle(palette)); break;
    case 'Stl1': SetLineStyleOfSelecteds(list, kLineStyleSolid); break;
    case 'Stl2': SetLineStyleOfSelecteds(list, kLineStyleDashed); break;
    case kStrokeColorChanged: {
        CGrgba color;
        SetStrokeColorOfSelecteds(list, CSkToolPaletteGetStrokeColor(palette, &color));
        break;
    }
    case kFillColorChanged: {
        CGrgba color;
        SetFillColorOfSelecteds(list, CSkToolPaletteGetFillColor(palette, &color));
        break;
    }
    case kStrokeSliderMoved: {
        float alpha = 0;
        if (sliderAlpha(kStrokeAlphaSlider, &alpha)) {
            CGrgba color;
            // The palette's colour is read first so that only its alpha changes. The selected
            // objects are handed the alpha alone, not the palette's red, green and blue.
            CSkToolPaletteGetStrokeColor(palette, &color);
            color.alpha = alpha;
            CSkToolPaletteSetStrokeColor(palette, &color);
            SetStrokeAlphaOfSelecteds(list, alpha);
        }
        break;
    }
    case kFillSliderMoved: {
        float alpha = 0;
        if (sliderAlpha(kFillAlphaSlider, &alpha)) {
            CGrgba color;
            CSkToolPaletteGetFillColor(palette, &color);
            color.alpha = alpha;
            CSkToolPaletteSetFillColor(palette, &color);
            SetFillAlphaOfSelecteds(list, alpha);
        }
        break;
    }
    case kBringToFrontCommand: MoveObjectToFront(list); break;
    case kSendToBackCommand: MoveObjectToBack(list); break;
    case kBringForwardCommand: MoveObjectForward(list); break;
    case kSendBackwardCommand: MoveObjectBackward(list); break;
    case kDuplicateCommand:
        if (!IsTracking())  // as 'c': the drag keeps its selection
            DuplicateSelectedDrawObjs(list, {2, 2});
        break;
    case 'S050':
    case 'S100':
    case 'S200': break;
    // Reported as not handled, so that other handlers can still take the command.
    default: result = eventNotHandledErr; break;
    }
    SetNeedsDisplay();
    return result;
}
