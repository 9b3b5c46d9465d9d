// The chart's drawing surface: the view in the chart window's scroll view.
// It owns the chart's one 5000 x 1200 offscreen image, into which every
// layer draws, shows it at a zoom and a scroll origin, and builds the
// layers (the layer factory). The layers belong to the chart owner; the
// view only lists them.
#pragma once

#include "charts/DrawObjects.h"
#include "charts/GraphicObject.h"
#include "foundation/MacTypes.h"
#include "toolbox/Events.h"
#include "toolbox/PropertyList.h"
#include "toolbox/View.h"

#include <memory>
#include <string>
#include <vector>

class TScrollWindow;

enum GraphicType : short {
    kGraphQuote = 0,
    kGraphRSI = 1,
    kGraphMACD = 2,
    kGraphStochastic = 3,
    kGraphPercentage = 4,
    kGraphMomentum = 5,
};

enum : short { kMaxChartLayers = 20 };
enum : UInt32 { kChartImageWidth = 5000, kChartImageHeight = 1200 };

struct ControlKind {
    OSType signature;
    OSType kind;
};

// The commands of the drawing objects (the Draw menu's and the palette's).
enum : OSType {
    kToolPaletteCommand = 'dTol',
    kBringToFrontCommand = 'Frnt',
    kSendToBackCommand = 'Back',
    kBringForwardCommand = 'Fwrd',
    kSendBackwardCommand = 'Bwrd',
    // Not 'copy': that is the Edit menu's, which follows the text fields.
    kDuplicateCommand = 'Dupl',
};

// What the mouse is doing between a press and its release.
enum class DrawTrackingKind { None, Arrow, Tool };
enum : int { kArrowSelect = 1, kArrowMove = 2, kArrowResize = 3 };
struct DrawTrackingState {
    DrawTrackingKind kind = DrawTrackingKind::None;
    int shapeType = 0;
    int mode = kArrowSelect;
    UInt32 modifiers = 0;
    toolbox::Point press;    // view points (top-left origin, y down)
    toolbox::Point current;
    CGPoint pressImage;      // the press in image space
    bool dragged = false;
    CSkObject* hit = nullptr;
    CSkObject* object = nullptr;  // the tool's new object, or the resize ghost
    unsigned long grabber = 0;
    std::vector<const CSkObject*> toggled;  // by this shift-drag
};

// The dash phase of the selection rectangle, one for the whole run.
extern float gSelectionDashPhase;

// The hit-test parts of the view.
enum : short { kControlNoPart = 0, kChartViewPart = 1, kControlOpaqueMetaPart = -3 };

class TScrollableView : public toolbox::View {
public:
    // Builds the view in a new scroll view over the window's placeholder control.
    static OSStatus Create(toolbox::WindowRef window, toolbox::ControlID placeholder, TScrollableView** outView,
                           toolbox::ScrollViewRef* outScrollView);
    TScrollableView();
    ~TScrollableView() override;

    OSStatus InitOffscreen(unsigned long width, unsigned long height);
    void EraseBackground();
    // The layer factory; null for a type whose layer this build lacks, or
    // when the list is full.
    graphicObject* CreateNewGraphic(InitGraphData* init, mRect rect, TScrollWindow* window, short type);

    // The view's operations.
    ControlKind GetKind() const { return {'Samp', 'Sble'}; }
    void Draw(toolbox::DrawContext& context, const toolbox::RectF& exposed) override;
    short HitTest(const toolbox::Point& point);
    // The opaque part is the whole bounds; other parts are empty.
    toolbox::Rect GetRegion(short part);
    void GetSizeConstraints(toolbox::Size* minimum, toolbox::Size* maximum) const;
    void ScrollTo(const toolbox::Point& p) override;
    toolbox::Size ImageSize() override { return scaledImageSize; }
    toolbox::Point ImageOrigin() override { return origin; }
    toolbox::Size LineSize() override { return {10, 10}; }
    void DrawOverlayWindow(toolbox::Event&) {}
    void ScaleBy(float s);

    const toolbox::BitmapContext* GetImageRef() const { return offscreenContext.get(); }
    // Around drawing into the image (a tick's): the view shows again only
    // the part of it that the drawing touched, nothing when it drew nothing.
    void BeginImageChange();
    void EndImageChange();
    // The drawing objects as a graph document stores them.
    toolbox::PlistValue SaveObjListToDictionnary() const;
    // Adds a document's objects in front of the view's.
    void LoadFromArrayDrawingObjects(const toolbox::PlistValue& objects);
    void EnableDrawing(UInt8 first, UInt8 second);

    // Commands and keys of the chart window (the drawing tools' own).
    static OSStatus EventHandler(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* view);
    OSStatus DoCommandProcess(const toolbox::HICommand& command);
    OSStatus DoKeyDown(toolbox::Event& event);

    // The mouse: a press starts the arrow's or a shape tool's tracking,
    // which drags, ends at the release, or is cancelled (Escape, the mouse
    // lost) leaving the objects as they were before the press.
    bool MouseDown(const toolbox::MouseInfo& info) override;
    void MouseDragged(const toolbox::MouseInfo& info) override;
    void MouseUp(const toolbox::MouseInfo& info) override;
    void MouseCancelled() override;
    bool KeyDown(const toolbox::KeyInfo& info) override;
    OSStatus Track(const toolbox::MouseInfo& info);
    void DoMouseArrowTracking(const toolbox::MouseInfo& info);
    void DoMouseToolTracking(int shapeType, const toolbox::MouseInfo& info);
    // A view point in the overlay (toImage 0), in zoomed image pixels
    // (toImage 1, unscaled 0) or in image space (both 1).
    CGPoint QDCoordsToDrawDocCGCoords(toolbox::Point p, UInt8 toImage, UInt8 unscaled);
    static bool BigEnoughForDragSelection(toolbox::Point a, toolbox::Point b);
    // The label of the time and value under a view point; empty over no layer.
    std::string PositionLabel(toolbox::Point p) const;
    const toolbox::BitmapContext* GetOverlayContext() const { return overlayContext.get(); }
    bool IsTracking() const { return tracking.kind != DrawTrackingKind::None; }

    TScrollWindow* window = nullptr;
    UInt8 drawingSwitches[2] = {0, 0};
    toolbox::WindowRef overlayWindow = nullptr;
    std::unique_ptr<toolbox::BitmapContext> hitTestContext;
    graphicObject* graphs[kMaxChartLayers] = {};
    short graphCount = 0;
    // The image and its pixels; null when they could not be had.
    std::unique_ptr<toolbox::BitmapContext> offscreenContext;
    float scale = 1.0f;
    UInt32 imageHeight = 0;
    UInt32 imageWidth = 0;
    toolbox::Size scaledImageSize;
    toolbox::EventHandlerRef windowHandler = nullptr;
    toolbox::Point origin;
    // The chart's drawing objects, front to back; the view owns them.
    DrawObjList drawObjects;
    DrawTrackingState tracking;
    std::unique_ptr<toolbox::BitmapContext> overlayContext;
    std::string positionLabel;  // the label drawn last while tracking

private:
    bool BeginOverlay();
    void ClearOverlay();
    void EndOverlay();
    void FinishTracking(const toolbox::MouseInfo* release);
    void DragStep();
    // Image space on a context in view points.
    void ApplyImageTransform(toolbox::DrawContext& context) const;
    void DrawPositionLabel();
};

// The 1 x 1 context that tells whether a drawing object covers a point:
// with alpha, so that a black stroke differs from nothing.
std::unique_ptr<toolbox::BitmapContext> CreateSinglePixelBitmapContext();
