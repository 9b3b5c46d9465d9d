// The chart's drawing surface: the view in the chart window's scroll view.
// It owns the chart's one 5000 x 1200 offscreen image, into which every
// layer draws, shows it at a zoom and a scroll origin, and builds the
// layers (the layer factory). The layers belong to the chart owner; the
// view only lists them.
#pragma once

#include "charts/GraphicObject.h"
#include "foundation/MacTypes.h"
#include "toolbox/Events.h"
#include "toolbox/PropertyList.h"
#include "toolbox/View.h"

#include <memory>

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
    // The drawing objects as a graph document stores them.
    toolbox::PlistValue SaveObjListToDictionnary() const;
    void EnableDrawing(UInt8 first, UInt8 second);

    // Commands and keys of the chart window (the drawing tools' own).
    static OSStatus EventHandler(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* view);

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
};

// The 1 x 1 context that tells whether a drawing object covers a point.
std::unique_ptr<toolbox::BitmapContext> CreateSinglePixelBitmapContext();
