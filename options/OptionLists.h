// What the option table and the option scan share: their column tables in
// the list-window form (with width and justification), the columns made
// from them, the held close of a window whose handler waits in a
// download, and the drawing of one cell.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Drawing.h"
#include "toolbox/ListView.h"
#include "toolbox/Windows.h"

namespace optionlists {

// Justification codes of the column tables.
enum : SInt16 { kJustDefault = 0, kJustCentre = 1, kJustRight = -1 };
// The property type of cells drawn by the list's draw procedure.
constexpr OSType kCustomDrawnType = '?\?\?\?';

// One row of a list window's column table.
struct ColumnInfo {
    OSType property;
    const char* title;
    UInt32 bit;     // shown when not 0
    OSType type;    // '????': drawn by the list's draw procedure
    UInt16 width;
    SInt16 justification;
};

// Adds the column after the existing ones: movable and sortable, custom
// drawn, header width 24 to 400, the table's width and justification.
OSStatus AddOptionListColumn(toolbox::ListViewRef list, const ColumnInfo& column);

// Paints the cell's background (the selection, or oddRows under odd rows)
// and draws text in the theme font and colour, justified as the column.
void DrawOptionListCell(toolbox::DrawContext& context, const toolbox::ListDrawInfo& cell, const char* text,
                        SInt16 themeFont, SInt16 justification, const RGBColor& colour, const RGBColor& oddRows);

// Sends the window a close request from the event loop, once the handlers
// on the stack have returned.
void PostWindowClose(toolbox::WindowRef window);

// A window whose handler waits in a blocking download: a close that comes
// meanwhile hides the window at once and is carried out from the event
// loop once the wait has returned, so that what the download still uses
// stays valid until then.
class HeldClose {
public:
    // Around each blocking call.
    void Enter() { ++fBusy; }
    // After it: true when a close came meanwhile (it has been posted).
    bool Leave(toolbox::WindowRef window);
    bool Busy() const { return fBusy > 0; }
    // In the close handler: true when the close must wait.
    bool Hold(toolbox::WindowRef window);

private:
    int fBusy = 0;
    bool fPending = false;
};

}  // namespace optionlists
