// Script graph plotting: series values, trade markers, reference lines and
// the band grid, drawn with plain unantialiased pixels into the band image
// of a script graph window. Nothing is ever erased: a band image only
// accumulates, and the window copies it at its next update.
#pragma once

#include "script/GraphWindow.h"

#include <string>

// The series colours, by the series' index in its band modulo 28.
extern const RGBColor sColors[28];
enum : UInt16 { kBrightnessStep = 0x3EEE };

void Plot(ModuleRec* module, UInt32 graphNumber, UInt32 time, float value1, float value2, float value3,
          float value4);
// A trade marker into the series' band; graph number 0 draws nothing. The
// band starts (axis and grid) when this is its first drawing.
void PlotTrade(ModuleRec* module, UInt32 graphNumber, UInt32 time, float price, float shares, const char* text);
void PlotReferenceLine(ModuleRec* module, UInt32 graphNumber, float value);

// The drawers of the plot kinds.
void PlotLineGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value);
void PlotPointGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value);
void PlotBuySellGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value, float direction);
void PlotBarGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value, float sign);
void PlotCandleStickGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float bodyA, float bodyB, float wickA,
                          float wickB);
void PlotOHLCGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float right, float left, float barA,
                   float barB);
void PlotBollingerBandsGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value1, float value2);
void PlotMACDGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value1, float value2, float histogram);
void PlotTradeGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float price, float shares, const char* text);
void Plot3LinesGraph(GraphContext* c, SubGraphContext* s, UInt32 time, float value1, float value2, float value3);

// The band grid (once, at the band's first plot) and a day strip.
void DrawFeebackGrid(GraphContext* c);
void DrawDayFeedback(GraphContext* c, UInt32 previousTime, UInt32 time);
// A value label of the grid; range is the first series' max - min.
std::string GridValueLabel(double value, double range);

// Pixel drawing into the current band image (SetGraphPort). A null colour
// keeps the current one; flag bit 0 draws with a 2 x 2 pen.
void SetGraphPort(GraphContext* c);
void DrawLine(short fromH, short fromV, short toH, short toV);
void DrawLineWithOptions(short fromH, short fromV, short toH, short toV, const RGBColor* color, UInt32 flags);
// A filled circle of half-width 2, 3 (bit 0) or 6 (bit 1) round the point.
void DrawPointWithOptions(GraphPoint point, const RGBColor* color, UInt32 flags);
// Paints the rectangle in colour B when given, then in colour A when given.
void DrawRectangle(const toolbox::Rect* rect, const RGBColor* colorA, const RGBColor* colorB);
// Text with its baseline at (h, v) on a box of the background colour.
void PlotText(short h, short v, const char* text, short size, const RGBColor* color, short face);
void AdjustBrightness(RGBColor* color, UInt16 amount, Boolean brighter);
