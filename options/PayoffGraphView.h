// The pay-off graph view of the option strategy window: a light-gray
// background, a profit axis with its grid and value labels, a price axis
// with slanted labels, the axis titles and the diagram's title. It keeps
// the two value ranges, maps values to positions in its plot area and
// offers the small drawing vocabulary (colours, polylines, text) with which
// its owner, the OptionStrategy, draws the curves inside Draw.
//
// Frames: Draw gets the view's context with its origin at the top-left
// and y downwards; drawAxis turns it into an upward frame from the view's
// bottom-left corner and leaves that in force for the owner. Plot
// positions count from the plot area's bottom-left corner.
#pragma once

#include "charts/GraphicObject.h"  // CGColor
#include "foundation/ControlUtils.h"
#include "foundation/MacTypes.h"
#include "options/QuartzPrimitives.h"
#include "toolbox/CustomViews.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class OptionStrategy;

constexpr const char* kPayoffGraphViewClassID = "com.vantrel.options.payoffgraph";
constexpr OSType kPayoffGraphViewKind = 'TtsV';

// One polyline as the view strokes it: plot coordinates, colour and width
// (tests sample the curves through it).
struct GraphLineRecord {
    std::vector<toolbox::Point> points;
    CGColor color;
    float width;
    bool dotted;
    bool plotCoordinates;  // false: view coordinates
};
using GraphLineRecorder = std::function<void(const GraphLineRecord& line)>;

class TGraphView : public toolbox::CustomView {
public:
    TGraphView();
    ~TGraphView() override;

    FourCC GetKindSignature() const override { return kPayoffGraphViewKind; }
    FourCC GetKind() const override { return kPayoffGraphViewKind; }
    void Draw(toolbox::DrawContext& context) override;
    OSStatus GetRegion(int16_t part, toolbox::Rect* region) override;
    int16_t HitTest(toolbox::Point where) override;

    // A new view in the window at frame (content coordinates); its control
    // in *outView. The status of the creation.
    static OSStatus Create(ControlRef* outView, const CGRect& frame, WindowRef window);
    static void RegisterClass();
    static OSStatus Construct(std::unique_ptr<toolbox::CustomView>* out);
    // The view of a control made by Create; null for any other.
    static TGraphView* FromControl(ControlRef control);

    void SetOptionObject(OptionStrategy* owner) { fOptionObject = owner; }
    OptionStrategy* GetOptionObject() const { return fOptionObject; }

    void setMinMax_XAxis(float low, float high);
    void setMinMax_YAxis(float low, float high);
    float GetHorizontalPosition(float value) const;
    float GetVerticalPosition(float value) const;

    // The drawing vocabulary, on the context of the draw in progress.
    void saveState();
    void restoreState();
    void setColor(CGColor color);
    void setFillColor(CGColor color);
    void beginLine(float x, float y, float width);
    void beginDottedLine(float x, float y, float width);
    void beginLineGlobalCoord(float x, float y, float width);
    void addPoint(float x, float y);
    void drawLine(float x1, float y1, float x2, float y2);
    void endLine();
    void endLine(float x, float y);
    // One line of text at (x, y) of the frame in force, in the system sans
    // font, condensed, at the size in whole points; a null context draws
    // into the draw's own. Nothing for an empty text.
    void drawTextWithATSUI(CGContextRef context, long x, long y, const std::string& text, RGBColor colour,
                           float size);

    void drawBackground(CGContextRef context);
    void drawAxis(CGContextRef context);

    // Every stroked polyline reaches the recorder when one is set.
    static void SetLineRecorder(GraphLineRecorder recorder);

    // The view's size: its bounds while it is on screen.
    float ViewWidth() const;
    float ViewHeight() const;

    float fXMin = 30;
    float fXMax = 40;
    float fYMin = -200;
    float fYMax = 800;
    float fLeftMargin = 60;
    float fTopMargin = 30;
    float fBottomMargin = 30;
    SInt16 fXTickCount = 10;
    SInt16 fXTickCountDefault = 10;
    SInt16 fYTickCount = 5;
    SInt16 fYTickCountDefault = 5;
    float fYStep = 0;
    float fXStep = 0;
    OptionStrategy* fOptionObject = nullptr;
    CGContextRef fContext = nullptr;

private:
    void BeginPath(float x, float y, float width, bool plot, bool dotted);
    float PlotWidth() const { return ViewWidth() - fLeftMargin; }
    float PlotHeight() const { return ViewHeight() - fTopMargin - fBottomMargin; }

    GraphLineRecord fLine{};
    bool fLineOpen = false;
    // The size the view has when drawn off screen (Draw's context).
    float fDrawWidth = 0, fDrawHeight = 0;
};
