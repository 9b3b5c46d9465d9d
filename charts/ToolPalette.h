// The drawing tool palette: one floating window shared by every chart,
// from which the user picks the tool (arrow, line, rectangle, three
// Fibonacci studies) and the attributes of new objects. It keeps them in
// its storage and sends every change as a command to the front chart
// window, which applies it to its selected objects.
#pragma once

#include "charts/DrawUtilities.h"
#include "foundation/MacTypes.h"
#include "toolbox/Controls.h"
#include "toolbox/Drawing.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

struct CSkObject;

inline constexpr char kToolPaletteWindowName[] = "ToolPalette";
enum : FourCC {
    kToolPaletteSignature = 'Tool',
    kToolPaletteStorageProperty = 'TPst',
    kToolPaletteTrackingSignature = 'blab',
};
enum : SInt32 {
    kToolArrow = 1,
    kToolLine = 2,
    kToolRect = 3,
    kToolFibArcs = 4,
    kToolFibLines = 5,
    kToolFibFan = 6,
    kStrokeAlphaSlider = 12,
    kFillAlphaSlider = 13,
    kLineWidthMenu = 16,
    kLineCapMenu = 17,
    kLineJoinMenu = 18,
    kLineStyleMenu = 19,
};
// The change commands the palette sends to the front chart window.
enum : FourCC {
    kLineWidthChanged = 'LwCh',
    kLineCapChanged = 'LcCh',
    kLineJoinChanged = 'LjCh',
    kLineStyleChanged = 'LsCh',
    kStrokeColorChanged = 'SCCh',
    kFillColorChanged = 'FCCh',
    kStrokeSliderMoved = 'Ssld',
    kFillSliderMoved = 'Fsld',
};

struct ToolPaletteStorage {
    SInt32 tool;
    float lineWidth;
    UInt8 lineCap;
    UInt8 lineJoin;
    SInt32 lineStyle;
    CGrgba stroke;
    CGrgba fill;
    UInt8 filled;
};

// The palette window while it is open; null otherwise.
extern toolbox::WindowRef sToolPaletteWindow;

// Opens the palette from the interface file, once; an open one is answered
// as it is. Null when the window cannot be made.
toolbox::WindowRef CSkToolPalette(const char* nibName);
// Closes it (its storage goes with it).
void CloseToolPalette();
ToolPaletteStorage* NewToolPaletteStorage();

// The palette's storage; with no palette (null), the starting values.
int CSkToolPaletteGetTool(toolbox::WindowRef palette);
float CSkToolPaletteGetLineWidth(toolbox::WindowRef palette);
UInt8 CSkToolPaletteGetLineCap(toolbox::WindowRef palette);
UInt8 CSkToolPaletteGetLineJoin(toolbox::WindowRef palette);
int CSkToolPaletteGetLineStyle(toolbox::WindowRef palette);
UInt8 CSkToolPaletteGetFilled(toolbox::WindowRef palette);
CGrgba* CSkToolPaletteGetStrokeColor(toolbox::WindowRef palette, CGrgba* color);
CGrgba* CSkToolPaletteGetFillColor(toolbox::WindowRef palette, CGrgba* color);
void CSkToolPaletteSetStrokeColor(toolbox::WindowRef palette, const CGrgba* color);
void CSkToolPaletteSetFillColor(toolbox::WindowRef palette, const CGrgba* color);
// Line width, cap, join and both colours into the context (no dash).
void CSkToolPaletteSetContextState(toolbox::DrawContext* context, toolbox::WindowRef palette);

int MapToolToShape(int tool);
int LineWidthToMenuItem(float width);
void InternalSyncPopups(float width, UInt8 cap, UInt8 join, int style);
void SyncAlphaSliders(float strokeAlpha, float fillAlpha);
// Shows the object's attributes in the menus and sliders (not stored).
void CSkToolPaletteSyncPopups(const CSkObject* obj);

OSStatus ToolPaletteEventHandler(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* window);
toolbox::EventHandlerUPP GetToolPaletteEventHandlerUPP();
OSStatus ControlEventHandler(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* window);
void SliderControlActionProc(toolbox::ControlRef slider, short part);
