// The hyperlink label: a placeholder control of a window turned into blue,
// underlined 10-point text that shows the pointing hand while the mouse is
// over it and opens its address in the browser when clicked.
#pragma once

#include "foundation/ControlUtils.h"
#include "foundation/MacTypes.h"
#include "toolbox/Controls.h"
#include "toolbox/CustomViews.h"
#include "toolbox/Windows.h"

struct URLControlRec {
    Str255 url;      // opened on a click
    Str255 title;    // shown
    WindowRef window;
    Rect bounds;     // the label's box, window coordinates
    toolbox::CustomView* view;  // the view that draws it over the placeholder
};

// Makes the placeholder a hyperlink label and draws it; center 1 centres
// the fitted box in the placeholder.
void CreateNewURLControl(ControlRef placeholder, ConstStr255Param title, ConstStr255Param url, short center);
// New address and text (NULL or empty keep or derive them as at creation);
// a control that is no hyperlink label is ignored. It does not redraw.
void UpdateURLControl(ControlRef control, ConstStr255Param title, ConstStr255Param url);
// Draws the label; with resize, first fits the box to the text.
void DrawURL(URLControlRec* link, Boolean resize, short center);
// The mouse over the label's view, at a point in window coordinates: a move
// over the box shows the pointing hand and is taken (noErr), elsewhere the
// arrow and eventNotHandledErr; a press in the box opens the address and
// passes on.
OSStatus URLControlEventHandlerProc(URLControlRec* link, toolbox::ViewMouse what, toolbox::Point whereInWindow);
// The label's record, its box where the placeholder lies now; NULL for any
// other control.
URLControlRec* GetURLControlRec(ControlRef control);
