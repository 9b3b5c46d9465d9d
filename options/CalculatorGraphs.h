// The options calculator's two graphs: the option price as the days pass
// (pane 2) and against the underlying within 10 % of today's price (pane
// 3). Each pane holds a view that shows an image of the pane; a graph is
// drawn into that image at once, in a frame with its origin at the pane's
// bottom-left and y upwards, and EndLine's flush has the view show it.
#pragma once

#include "foundation/ControlUtils.h"
#include "foundation/MacTypes.h"
#include "options/QuartzPrimitives.h"
#include "toolbox/Drawing.h"
#include "toolbox/View.h"

struct OptionsCalculatorWindowStruct;
class GraphPaneImage;
class GraphPaneView;

enum { kGraphTitleSize = 32 };

// One graph's state, held in the calculator's zero-filled record.
struct OCGraphStruct {
    UInt8 initialized;             // the grid and labels are drawn only once set
    float xLow, xHigh;             // values at the x axis' ends
    float yLow, yHigh;
    SInt32 xTicks, yTicks;         // grid intervals
    char xTitle[kGraphTitleSize];  // empty: no title
    char yTitle[kGraphTitleSize];
    GraphPaneImage* context;       // the pane's image, made at the first drawing
    GraphPaneView* view;           // the pane's view, made with the window
    SInt16 originX;                // plot left, pane coordinates
    SInt16 originY;                // plot bottom as a y-up coordinate: pane height - plot bottom
    SInt16 plotWidth, plotHeight;
    SInt16 plotTop;                // plot top, pane coordinates (y down)
};

// The image of one graph pane, shown by the pane's view.
class GraphPaneImage : public toolbox::BitmapContext {
public:
    GraphPaneImage(int width, int height);
    ~GraphPaneImage() override;
    // The view shows the image as it is now.
    void Flush();
    void SetView(toolbox::View* view) { fView = view; }

private:
    toolbox::View* fView = nullptr;
};

// The calculator's pane placeholders: 'OCgr' 2 in pane 2, 'OCgr' 3 in pane 3.
constexpr OSType kGraphPaneSignature = 'OCgr';

// Puts a view over the pane's placeholder; ReleaseGraphPanes takes the
// views and images away before the window goes.
void CreateGraphPanes(OptionsCalculatorWindowStruct* record);
void ReleaseGraphPanes(OptionsCalculatorWindowStruct* record);

void DrawGraph(OptionsCalculatorWindowStruct* record, short tab);
void DrawOptionPrice_Day(OptionsCalculatorWindowStruct* record, float strike, float years, float underlying,
                         float rate, float volatility, unsigned char isPut);
void DrawOptionPrice_Price(OptionsCalculatorWindowStruct* record, float strike, float years, float underlying,
                           float rate, float volatility, unsigned char isPut);
void InitializeGraphData(OptionsCalculatorWindowStruct* record, OCGraphStruct* graph, const char* xTitle,
                         const char* yTitle, short xTicks, short yTicks, float xLow, float xHigh, float yLow,
                         float yHigh, const Rect* plot);
void OCDrawAxis(OCGraphStruct* graph, const Rect* plot);
void OCDrawFeebackGrid(OptionsCalculatorWindowStruct* record, OCGraphStruct* graph);

// The number in the calculator's field 'ETxt' id, read as a double and
// rounded to single precision; 0 when empty or not a number.
float CalculatorFieldValue(WindowRef window, SInt32 id);

// The price of a call or, by parity with the same T and r, of a put.
float OptionPriceOfKind(float strike, float years, float underlying, float rate, float volatility, bool isPut);

// The calculator graphs' polylines (the script graph has a DrawLine of its own).
namespace ocgraph {
void BeginLine(OCGraphStruct* graph, float x, float y, float lineWidth);
void AddPoint(CGContextRef context, float x, float y);
void DrawLine(CGContextRef context, float x1, float y1, float x2, float y2);
void EndLine(CGContextRef context);
}  // namespace ocgraph
