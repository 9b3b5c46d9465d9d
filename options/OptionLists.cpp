// The option list windows' shared columns, cells and held close.
#include "options/OptionLists.h"

#include "foundation/TextDrawing.h"
#include "options/QuartzPrimitives.h"
#include "toolbox/Events.h"
#include "toolbox/System.h"

namespace optionlists {

// Gives the option list windows their columns, cell painting and delayed close. Columns are added
// as custom drawn, and DrawOptionListCell paints one cell's background and then its text.
// HeldClose counts blocking calls: while the count is above zero Hold hides the window and
// remembers the close, and the Leave that brings the count to zero posts it through
// PostWindowClose.
OSStatus AddOptionListColumn(toolbox::ListViewRef list, const ColumnInfo& column)
{
    toolbox::ListColumnDesc desc;
    desc.property = column.property;
    desc.title = column.title;
    desc.width = column.width;
    desc.minWidth = 24;
    desc.maxWidth = 400;
    desc.justification = column.justification == kJustCentre  ? toolbox::ListJustification::Center
                         : column.justification == kJustRight ? toolbox::ListJustification::Right
                                                              : toolbox::ListJustification::Default;
    desc.flags = toolbox::kListColumnSortable | toolbox::kListColumnMovable | toolbox::kListColumnResizable |
                 toolbox::kListColumnCustomDrawn;
    return toolbox::AddListViewColumn(list, desc);
}

void DrawOptionListCell(toolbox::DrawContext& context, const toolbox::ListDrawInfo& cell, const char* text,
                        SInt16 themeFont, SInt16 justification, const RGBColor& colour, const RGBColor& oddRows)
{
    // The selection takes precedence over the stripe of odd rows.
    if (cell.selected) {
        uint16_t r = 0, gr = 0, b = 0;
        toolbox::GetHighlightColor(&r, &gr, &b);
        if (!cell.active) {  // the secondary highlight of an inactive list
            // One third highlight and two thirds white: a channel of 0 becomes 43690. The sum
            // exceeds 16 bits, so it is formed in unsigned int before narrowing.
            r = uint16_t((r + 0xFFFF * 2u) / 3);
            gr = uint16_t((gr + 0xFFFF * 2u) / 3);
            b = uint16_t((b + 0xFFFF * 2u) / 3);
        }
        context.SetFillColor({r / 65535.0, gr / 65535.0, b / 65535.0, 1});
        context.FillRect(toolbox::ToRectF(cell.rect));
    } else if (cell.row % 2 == 1) {
        context.SetFillColor(ColorFromRGB(oddRows, 1));
        context.FillRect(toolbox::ToRectF(cell.rect));
    }
    // An empty cell still has its background painted above.
    if (!text || !text[0])
        return;
    context.SaveGState();
    context.SetFillColor(ColorFromRGB(colour, 1));
    // A little room from the column's edges.
    const toolbox::Rect box{cell.rect.top, int16_t(cell.rect.left + 2), cell.rect.bottom,
                            int16_t(cell.rect.right - 2)};
    CheesyDrawThemeTextBox(text, themeFont, &box, justification, 0, false, &context);
    context.RestoreGState();
}

bool HeldClose::Hold(toolbox::WindowRef window)
{
    // Nothing is waiting, so the caller goes on with its close at once.
    if (fBusy == 0)
        return false;
    fPending = true;
    toolbox::HideWindow(window);
    return true;
}

bool HeldClose::Leave(toolbox::WindowRef window)
{
    // The count never drops below zero, even for a Leave without an Enter.
    if (fBusy > 0)
        --fBusy;
    // With two calls nested, the inner Leave returns false and leaves the close to the outer one.
    if (fBusy > 0 || !fPending)
        return false;
    // Cleared first, so one held close is posted once.
    fPending = false;
    PostWindowClose(window);
    return true;
}

void PostWindowClose(toolbox::WindowRef window)
{
    if (!toolbox::IsValidWindowRef(window))
        return;
    toolbox::Event close(toolbox::kEventClassWindow, toolbox::kEventWindowClose, toolbox::kEventAttributeUserEvent);
    close.Set(toolbox::kEventParamDirectObject, toolbox::typeWindowRef, window);
    toolbox::PostEventToQueue(close, toolbox::EventPriority::Standard, toolbox::GetWindowEventTarget(window));
}

}  // namespace optionlists
