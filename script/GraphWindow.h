// The script graph window: a running script's own graphs. Its bands (graph
// contexts) stack one under the other, each with up to 32 series plotted
// against its own time axis into a 24000 x 300 image of its own; the window
// shows a part of each image, scrolled horizontally per band and vertically
// as a whole. A module owns at most one, made by its first NewGraphContext.
//
// A graph number names one series: (band number << 16) | series number,
// both counted from 1; 0 names nothing.
#pragma once

#include "charts/TimeAxis.h"
#include "engine/Modules.h"
#include "foundation/MacTypes.h"
#include "toolbox/Controls.h"
#include "toolbox/Drawing.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

enum : OSType { kGraphWindowType = 'Graf' };

enum {
    kMaxGraphContexts = 16,
    kMaxSubGraphs = 32,
    kMaxQueuedReferenceLines = 16,
    kGraphImageWidth = 24000,
    kGraphImageHeight = 300,
    kGraphBandSpacing = 324,  // image, scroll bar, gap
    kGraphScrollBarSize = 11,
    kGraphSeriesNameSize = 64,
    kTradeMarkerTextSize = 256,
    kDailyAxisRoom = 3202,
};

enum : OSStatus {
    kNoGraphContextErr = -296,  // no window, or no such band
    kNoSubGraphErr = -682,      // no such series in the band
};

// A pixel of a band image: v down from the top row, h from the left.
struct GraphPoint {
    SInt16 v;
    SInt16 h;
};

struct SubGraphContext {
    char name[kGraphSeriesNameSize];
    short graphType;       // plot kind 0..10
    RGBColor color;
    float min, max;        // mapped onto the band's bottom and top
    UInt32 flags;          // bit 0 thick lines and 6-pixel points, bit 1 12-pixel points
    UInt8 scaleSet;        // the first usable plot fixed the range
    UInt8 hasLast;         // the lines have a start point
    GraphPoint lastPoints[3];
};

struct TradeMarkerRec {
    GraphPoint where;      // in the band image
    float shares;          // negative for a sale
    float price;
    char text[kTradeMarkerTextSize];
};

struct ReferenceLineRec {
    ModuleRec* module;
    UInt32 graphNumber;
    short row;             // y in the band image
};

struct GraphContext {
    short seriesCount;
    SubGraphContext series[kMaxSubGraphs];
    toolbox::WindowRef window;
    toolbox::BitmapContext* offscreen;  // 16-bit band image
    toolbox::Rect offscreenBounds;
    short top;             // y in the window's scrolled content
    short height;
    toolbox::ControlRef hScrollBar;
    UInt32 secondsPerBar;  // 86400 for a daily band
    UInt32 gridMinutes;
    UInt32 pixelsPerBar;
    UInt8 started;         // axis built and grid drawn
    UInt32 markerCount;
    TradeMarkerRec* markers;
    ReferenceLineRec refLines[kMaxQueuedReferenceLines];
    short refLineCount;
    SInt32 axisIndex;      // the entry found last
    SInt32 positionCount;
    HorizPositionsRec* positions;  // positionCount entries and a zeroed end
    // Times past the axis wrap back by whole days; each band keeps its own.
    UInt32 wrapSpan;
    UInt8 wrapSpanFixed;
    UInt32 lapCount;
};

// The window storage of type 'Graf'.
struct GraphWindowInfoStruct {
    toolbox::WindowRef window;
    toolbox::WindowRef tradeSummaryDrawer;
    toolbox::ControlRef scrollBar;
    short contextCount;
    GraphContext contexts[kMaxGraphContexts];
};

toolbox::WindowRef NewGraphWindow();
// The number of the new band's first series; 0 when no band could be added.
UInt32 NewGraphContext(ModuleRec* module, const char* seriesName, const char* windowTitle, float min, float max,
                       short graphType, UInt32 secondsPerBar, UInt32 flags);
// The number of the series added to graphNumber's band; 0 when none.
UInt32 NewGraphSubContext(ModuleRec* module, const char* seriesName, UInt32 graphNumber, float min, float max,
                          short graphType, UInt32 flags);
// 0, kNoGraphContextErr or kNoSubGraphErr; series may be null to resolve
// the band only.
OSErr GetGraphContextsFromGraphNumber(ModuleRec* module, UInt32 graphNumber, GraphContext** context,
                                      SubGraphContext** series);
GraphWindowInfoStruct* GetGraphWindowInfo(toolbox::WindowRef window);

// The band's time axis, built from its first plot's time.
void BuildHPositionArray(GraphContext* context, UInt32 firstTime);
float GetHPosition(GraphContext* context, UInt32 time);
float GetVPosition(GraphContext* context, SubGraphContext* series, float value);
// kTimeAxisIndexErr for an index outside the entries (nothing filled).
OSErr GetHPositionInfoByIndex(GraphContext* context, long index, UInt32* time, long* x, UInt8* newDay);

void DrawGraphWindow(GraphWindowInfoStruct* info);
OSStatus GraphWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* info);
// The live action of every scroll bar of the window.
void ScrollTrackingProc(toolbox::ControlRef bar, short part);
short ComputeScroll(toolbox::ControlRef bar, short delta, short value);
// The marker under the window-content point (h, v); false for none.
Boolean PointInMarker(GraphWindowInfoStruct* info, GraphPoint mouse, long* context, long* marker);
void DisplayTradeSummary(GraphWindowInfoStruct* info, GraphContext* context, short marker);
OSStatus TradeSummaryDrawerEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* info);
// The status bar's background, painted under its text.
void StatusBarControlColorProc(toolbox::DrawContext& context, const toolbox::Rect& bounds);
// The mouse over the window content and its clicks, in content coordinates.
void GraphWindowMouseMoved(GraphWindowInfoStruct* info, GraphPoint mouse);
void GraphWindowMouseDown(GraphWindowInfoStruct* info, GraphPoint mouse);

void DrawLegend(GraphContext* context);
void DrawTimeOfDayFeedback(GraphContext* context, UInt32 time);

// Fills the script services' graph entries.
void InstallGraphWindows();
