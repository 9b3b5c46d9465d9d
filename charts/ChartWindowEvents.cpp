// The chart window's events: the module's events, the window's own (mouse
// moves for the price cursor, resizing, closing) and its commands.
#include "charts/ScrollWindow.h"

#include "charts/QuoteObject.h"
#include "charts/ToolPalette.h"
#include "engine/HistoryFeeds.h"
#include "engine/Modules.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "toolbox/Controls.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Menus.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Turns events into changes of the chart through two entry points: ChartEventHandler serves the
// settings windows and the module, with the chart passed as data, and HandleEvent serves the chart
// window. In both, noErr means dealt with and eventNotHandledErr leaves the event to others. A
// mouse move goes from the pointer through scroll origin and zoom to a layer, then to two overlay
// windows that the charts share through g. A resize passes through the squeeze to the screen and
// then to the pane. Once fClosing is set, HandleEvent does no more work.
constexpr int kCursorOverlayWidth = 140;
constexpr int kCursorOverlayHeight = 16;
enum : UInt32 { kWindowSizeChangedAttribute = 4 };  // as the toolbox reports a resize

// The sensitive part of the window for the price cursor, in its content
// coordinates.
toolbox::Rect SensitiveRect(toolbox::WindowRef window)
{
    // The rectangle is given as top, left, bottom, right: a content 600 wide and 400 high gives x
    // from 25 to 582 and y from 35 to 384. A window smaller than the margins yields an inverted
    // rectangle, in which Inside finds no point.
    const toolbox::Size size = toolbox::GetWindowContentSize(window);
    return {35, 25, int16_t(size.height - 16), int16_t(size.width - 18)};
}

// Left and top edges count as inside, right and bottom do not, so of two rectangles sharing an
// edge only one claims a point on it.
bool Inside(const toolbox::Rect& r, const toolbox::Point& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// One line and one label serve the charts in turn: they are made when no valid one exists and
// handed to the asking window on each call. The frame is provisional, since HandleEvent sets the
// real one before showing them.
void MakeCursorOverlays(toolbox::WindowRef parent)
{
    const toolbox::Rect frame{0, 0, kCursorOverlayHeight, kCursorOverlayWidth};
    if (!toolbox::IsValidWindowRef(g.chartCursorLineWindow)) {
        toolbox::CreateOverlayWindow(parent, frame, &g.chartCursorLineWindow);
        toolbox::SetWindowAlpha(g.chartCursorLineWindow, 0.2f);
    }
    if (!toolbox::IsValidWindowRef(g.chartCursorLabelWindow)) {
        toolbox::CreateOverlayWindow(parent, frame, &g.chartCursorLabelWindow);
        toolbox::SetWindowAlpha(g.chartCursorLabelWindow, 0.5f);
    }
    toolbox::SetOverlayParent(g.chartCursorLineWindow, parent);
    toolbox::SetOverlayParent(g.chartCursorLabelWindow, parent);
}

}  // namespace

toolbox::Rect SqueezeBoundsToScreen(toolbox::Rect b, const toolbox::Rect& screen, SInt16* squeezedWidth,
                                    SInt16* squeezedHeight)
{
    // squeezed remembers the full length while an edge is cut; 0 means not cut. With left at 100,
    // right at 1100 and the screen ending at 1000, it stores 1000 and right becomes 1000. A later
    // call with left at 0 restores the length, finds that it fits and clears the memory. The left
    // and top edges do not move.
    auto hold = [](int16_t start, int16_t& end, int16_t screenEnd, SInt16* squeezed) {
        if (*squeezed != 0)
            end = int16_t(start + *squeezed);
        if (end > screenEnd) {
            if (*squeezed == 0)
                *squeezed = SInt16(end - start);
            end = screenEnd;
        } else {
            *squeezed = 0;
        }
    };
    hold(b.left, b.right, screen.right, squeezedWidth);
    hold(b.top, b.bottom, screen.bottom, squeezedHeight);
    return b;
}

// Each axis is decided alone. A change that would end past the image's size is refused whole, not
// cut to fit, and that side keeps its length. Shrinking stops at 0: a pane 50 wide with dw at -80
// becomes 0 wide.
toolbox::Size GrowPaneWithContent(toolbox::Size pane, double dw, double dh)
{
    if (pane.width + dw <= double(kChartImageWidth))
        pane.width = std::max(0.0, pane.width + dw);
    if (pane.height + dh <= double(kChartImageHeight))
        pane.height = std::max(0.0, pane.height + dh);
    return pane;
}

// Commands are looked at first, whatever window sent them. Quotes, signals and failures count only
// when the event class is that of this chart's own module, so other modules' events pass by.
OSStatus TScrollWindow::ChartEventHandler(toolbox::EventHandlerCallRef, toolbox::Event& event, void* data)
{
    auto* self = static_cast<TScrollWindow*>(data);
    const FourCC eventClass = event.eventClass();
    const UInt32 kind = event.kind();
    if (const auto command = toolbox::GetProcessCommandFromEvent(event)) {
        switch (command->commandID) {
        case kChartOKCommand:
        case kChartResetRangeCommand:
            // The fields are read before the graphs are rebuilt, so the rebuild works with the new
            // values.
            self->SynchronizePreferences();
            self->InitGraphsWithNewValues(command->commandID == kChartResetRangeCommand ? 1 : 0);
            return noErr;
        case kChartDrawerCommand:
            self->ToggleSettingsDrawer();
            return noErr;
        case kChartDetachSettingsCommand:
            self->DetachSettings();
            return noErr;
        case kChartZoomCommand: {
            toolbox::ControlRef slider = nullptr;
            toolbox::WindowRef settings = self->SettingsWindow();
            if (!settings || toolbox::GetControlByID(settings, {'slid', 0}, &slider) != noErr)
                return eventNotHandledErr;
            // The slider counts in tenths: 15 scales by 1.5.
            self->ScaleBy(float(toolbox::GetControlValue(slider)) / 10.0f);
            self->SetNeedDisplay();
            return noErr;
        }
        default:
            return eventNotHandledErr;
        }
    }
    if (eventClass == toolbox::kEventClassMouse &&
        (kind == toolbox::kEventMouseEntered || kind == toolbox::kEventMouseExited)) {
        self->FadeSettings(kind == toolbox::kEventMouseEntered);
        return eventNotHandledErr;
    }
    if (eventClass == kPlugInEventClass) {
        // Stands before the module test, so it also runs for a chart that has no module.
        NoteEndOfTradingDay(kind);
        return eventNotHandledErr;
    }
    if (!self->module || eventClass != self->module->pluginID)
        return eventNotHandledErr;
    switch (kind) {
    case kQuoteEventKind:
    case kEndOfDayQuoteEventKind: {
        GenericTickRec tick{};
        // An event that yields no tick is passed on instead of feeding the chart a zeroed one.
        if (!TickOfQuoteEvent(event, &tick))
            return eventNotHandledErr;
        self->ProcessQuote(&tick);
        return noErr;
    }
    case kBuySignalEventKind:
    case kSellSignalEventKind: {
        // A missing time or price is taken as 0, and the signal still goes through.
        const UInt32 time = event.Get<UInt32>(kTradeSignalTimeParam, toolbox::typeUInt32).value_or(0);
        const float price = event.Get<float>(kTradeSignalPriceParam, toolbox::typeIEEE32BitFloatingPoint).value_or(0);
        std::string text;
        // The text is copied at its stated size. Without one the user hears a beep, and
        // HandleBuySellOrder gets a null pointer rather than an empty string.
        if (event.HasParameter(kTradeSignalTextParam)) {
            text.resize(event.ParameterSize(kTradeSignalTextParam));
            event.GetParameter(kTradeSignalTextParam, toolbox::typeChar, text.data(), text.size());
            text = text.c_str();  // up to a NUL, when one came with it
        } else {
            toolbox::SysBeep();
        }
        self->HandleBuySellOrder(kind == kBuySignalEventKind ? 1 : 0, time, price,
                                 event.HasParameter(kTradeSignalTextParam) ? text.c_str() : nullptr);
        return noErr;
    }
    case kHistoryFailedEventKind: {
        std::string text(event.ParameterSize(toolbox::kEventParamDirectObject), '\0');
        event.GetParameter(toolbox::kEventParamDirectObject, toolbox::typeChar, text.data(), text.size());
        SetControlCString(self->fWindow, kChartNoticeID.signature, kChartNoticeID.id, text.c_str());
        return noErr;
    }
    case kTradeEventKind:
    case kTerminateEventKind:
        return noErr;  // closing the window is what ends a chart
    default:
        return eventNotHandledErr;
    }
}

OSStatus TScrollWindow::HandleEvent(toolbox::EventHandlerCallRef next, toolbox::Event& event)
{
    const FourCC eventClass = event.eventClass();
    const UInt32 kind = event.kind();
    if (fClosing) {
        // Fading out: a second close is already under way, nothing else applies.
        return eventClass == toolbox::kEventClassWindow && kind == toolbox::kEventWindowClose ? noErr
                                                                                              : eventNotHandledErr;
    }
    if (eventClass == toolbox::kEventClassMouse && kind == toolbox::kEventMouseMoved) {
        if (!fibonacciMode && !lineMode && !priceCursorMode)
            return eventNotHandledErr;
        if (toolbox::FrontNonFloatingWindow() != fWindow)
            return eventNotHandledErr;
        const auto where = toolbox::GetMouseMovedLocation(event);
        if (!where)
            return eventNotHandledErr;
        const toolbox::Rect sensitive = SensitiveRect(fWindow);
        // The drawing modes win over the price cursor: with both on, the pointer turns into a
        // cross and the overlays are not touched.
        if (fibonacciMode || lineMode) {
            if (!Inside(sensitive, *where))
                return eventNotHandledErr;
            toolbox::SetThemeCursorCross();
            return noErr;
        }
        MakeCursorOverlays(fWindow);
        const toolbox::Rect frame = toolbox::GetScrollViewFrame(scrollView);
        // A missing view counts as unscrolled and a scale of 0 or less as 1, so the division below
        // cannot be by zero.
        const toolbox::Point origin = scrollableView ? scrollableView->origin : toolbox::Point{};
        const float zoom = scrollableView && scrollableView->scale > 0 ? scrollableView->scale : 1.0f;
        // From pointer to image row: scrolled by 200, with the pointer at 135 and the pane's top
        // at 35, row is 300. At a zoom of 2 the layers are searched at 150, in unzoomed rows.
        const double row = origin.y + where->y - frame.top;
        const long layer = FindPointInGraphs(long(row / zoom));
        if (!Inside(sensitive, *where) || layer < 0) {
            toolbox::HideWindow(g.chartCursorLineWindow);
            return eventNotHandledErr;
        }
        toolbox::SetThemeCursorCross();
        // A strip two pixels wide around the pointer, as tall as the sensitive area.
        toolbox::SetOverlayFrame(g.chartCursorLineWindow,
                                 {sensitive.top, int16_t(where->x - 1), sensitive.bottom, int16_t(where->x + 1)});
        // The parts of g.blue run up to 65535, while the overlay takes them from 0 to 1.
        toolbox::SetOverlayFill(g.chartCursorLineWindow,
                                {g.blue.red / 65535.0, g.blue.green / 65535.0, g.blue.blue / 65535.0, 1});
        toolbox::ShowWindow(g.chartCursorLineWindow);
        toolbox::SetOverlayFrame(g.chartCursorLabelWindow,
                                 {int16_t(where->y), int16_t(where->x + 2), int16_t(where->y + kCursorOverlayHeight),
                                  int16_t(where->x + 2 + kCursorOverlayWidth)});
        toolbox::ShowWindow(g.chartCursorLabelWindow);
        toolbox::SetOverlayFill(g.chartCursorLabelWindow, {1, 1, 1, 1});
        toolbox::SetOverlayText(g.chartCursorLabelWindow,
                                PriceCursorText(layer, origin.x + where->x - frame.left, row));
        return noErr;
    }
    if (eventClass == toolbox::kEventClassWindow && kind == toolbox::kEventWindowBoundsChanged) {
        // The overlays are shared, so the line is hidden only if it belongs to this window at the
        // moment.
        if (toolbox::IsValidWindowRef(g.chartCursorLineWindow) &&
            toolbox::GetOverlayParent(g.chartCursorLineWindow) == fWindow)
            toolbox::HideWindow(g.chartCursorLineWindow);
        const UInt32 attributes = event.Get<UInt32>(toolbox::kEventParamAttributes, toolbox::typeUInt32).value_or(0);
        // The comparison is exact, so a value with further bits set does not pass. fSqueezing
        // keeps a bounds event raised by the SetWindowBounds call below from starting a second
        // squeeze.
        if (attributes == kWindowSizeChangedAttribute && !fSqueezing) {
            // Qt reports a user's resize after the fact: the rule is applied then.
            const toolbox::Rect bounds = toolbox::GetWindowBounds(fWindow);
            const toolbox::Rect held = SqueezeBoundsToScreen(bounds, toolbox::GetMainScreenAvailableBounds(),
                                                             &squeezedWidth, &squeezedHeight);
            if (!(held == bounds)) {
                fSqueezing = true;
                toolbox::SetWindowBounds(fWindow, held);
                fSqueezing = false;
            }
            // Follows the squeeze, so the pane is fitted to the size the window ends up with.
            ContentBoundsChanged();
        }
        return toolbox::CallNextEventHandler(next, event);
    }
    if (eventClass == toolbox::kEventClassWindow && kind == toolbox::kEventWindowClose) {
        Close();
        return noErr;
    }
    if (eventClass == toolbox::kEventClassWindow && kind == toolbox::kEventWindowClosed) {
        // Disposed of by someone else (quitting): the chart ends now and
        // this object goes once the event is over.
        EndChart();
        toolbox::FadeOutWindow(nullptr, FadeDone, this);
        return eventNotHandledErr;
    }
    if (eventClass == toolbox::kEventClassCommand) {
        const auto command = toolbox::GetCommandFromEvent(event);
        if (!command)
            return eventNotHandledErr;
        if (kind == toolbox::kEventCommandProcess)
            return HandleCommand(*command) ? noErr : eventNotHandledErr;
        if (kind == toolbox::kEventCommandUpdateStatus)
            return UpdateCommandStatus(*command) ? noErr : eventNotHandledErr;
    }
    return eventNotHandledErr;
}

// Works from differences: contentWidth and contentHeight hold the size at the last change, and a
// content grown from 600 to 650 asks for a pane 50 wider. They are updated even if the pane
// refused to grow, so the next difference starts from the current content.
void TScrollWindow::ContentBoundsChanged()
{
    const toolbox::Size content = toolbox::GetWindowContentSize(fWindow);
    const double dw = content.width - contentWidth;
    const double dh = content.height - contentHeight;
    if (dw == 0 && dh == 0)
        return;
    const toolbox::Rect frame = toolbox::GetScrollViewFrame(scrollView);
    const toolbox::Size pane = GrowPaneWithContent({double(frame.width()), double(frame.height())}, dw, dh);
    toolbox::SetScrollViewFrame(scrollView, {int16_t(paneTop), int16_t(paneLeft), int16_t(paneTop + pane.height),
                                             int16_t(paneLeft + pane.width)});
    contentWidth = SInt16(content.width);
    contentHeight = SInt16(content.height);
}

std::string TScrollWindow::PriceCursorText(long layer, double imageX, double imageRow) const
{
    if (layer < 0 || layer >= layerCount)
        return {};
    const graphicObject* l = layers[layer];
    // One call serves both axes: 1 as the second argument turns a horizontal position into a time,
    // 0 a vertical one into a value.
    const double time = l->GetValueFromPosition(float(imageX), 1, 1, 0);
    const double value = l->GetValueFromPosition(float(imageRow), 0, 1, 0);
    char number[64];
    std::snprintf(number, sizeof number, "%.2f", value);
    // A time that is not above zero becomes 0, since a negative one does not fit a UInt32. The
    // dollar sign is for layer 0 alone.
    return CreateDateYearAndMinuteCFString(time > 0 ? UInt32(time) : 0) + (layer == 0 ? " \u2022 $" : " \u2022 ") +
           number;
}

// True means the command was recognised, even if there was nothing to do, such as scaling an image
// view that does not exist yet; false lets it travel on.
bool TScrollWindow::HandleCommand(const toolbox::HICommand& command)
{
    switch (command.commandID) {
    case kChartFibonacciCommand:
        fibonacciMode = !fibonacciMode;
        // Both flags go along, since the two modes are switched independently and can be on
        // together.
        if (scrollableView)
            scrollableView->EnableDrawing(fibonacciMode, lineMode);
        return true;
    case kChartLineCommand:
        lineMode = !lineMode;
        if (scrollableView)
            scrollableView->EnableDrawing(fibonacciMode, lineMode);
        return true;
    case kChartPriceCursorCommand:
        // No view is told; HandleEvent reads the flag at the next mouse move.
        priceCursorMode = !priceCursorMode;
        return true;
    case kChartAddQuoteCommand: {
        toolbox::ControlRef field = nullptr;
        std::string symbol;
        if (toolbox::GetControlByID(fWindow, kChartQuoteFieldID, &field) == noErr)
            symbol = toolbox::GetControlText(field);
        if (!AddQuoteToMainGraph(symbol.c_str(), Sampling)) {
            // Refused: the typed symbol stays selected, to be typed over.
            toolbox::SysBeep();
            if (field) {
                toolbox::SetKeyboardFocus(field);
                toolbox::SelectAllControlText(field);
            }
        }
        return true;
    }
    case kChartResetRangeCommand:
        // From the chart window the graphs are rebuilt with the running values; the same command
        // from a settings window goes to ChartEventHandler, which reads the fields first.
        InitGraphsWithNewValues(1);
        return true;
    case kChartDrawerCommand:
        ToggleSettingsDrawer();
        return true;
    case kChartImageViewCommand:
        if (!imageView)
            imageView = toolbox::CreateImageControl(fWindow, 20, 20);
        return true;
    case kChartScaleImageCommand:
        if (imageView)
            toolbox::SetImageControlScaleToFit(imageView, !toolbox::IsImageControlScaleToFit(imageView));
        return true;
    case kChartSwapViewCommand:
        if (!imageView)
            return true;
        // The image and the chart take turns in the scroll view, so the one going out is taken
        // away before the other is put in.
        if (toolbox::GetImageControlPlace(imageView) != toolbox::ImageControlPlace::Nowhere) {
            toolbox::RemoveImageControl(imageView);
            toolbox::SetScrollViewShowsView(scrollView, true);
        } else {
            toolbox::SetScrollViewShowsView(scrollView, false);
            toolbox::PutImageControlInScrollView(imageView, scrollView);
        }
        return true;
    case kChartSmallBarsCommand:
        toolbox::SetScrollViewSmall(scrollView, !toolbox::IsScrollViewSmall(scrollView));
        return true;
    case kChartSaveCommand:
    case kChartSaveAsCommand:
    case kChartSaveDocumentCommand:
        SaveGraphData();
        return true;
    case kChartExportPDFCommand:
        Generate_PDF_File();
        return true;
    case kToolPaletteCommand:
        // Opens the shared palette, or closes it when it is open.
        if (toolbox::IsValidWindowRef(sToolPaletteWindow))
            CloseToolPalette();
        else
            CSkToolPalette(kChartInterfaceFile);
        return true;
    default:
        return false;
    }
}

// Enables the listed items without conditions, even before an image view exists; HandleCommand
// copes with that case. Other commands return false and are left to other handlers.
bool TScrollWindow::UpdateCommandStatus(const toolbox::HICommand& command)
{
    switch (command.commandID) {
    case kChartScaleImageCommand:
    case kChartImageViewCommand:
    case kChartSmallBarsCommand:
    case kChartSwapViewCommand:
    case kChartSaveCommand:
    case kChartSaveAsCommand:
    case kChartSaveDocumentCommand:
    case kChartExportPDFCommand:
    case kToolPaletteCommand:
        toolbox::EnableMenuCommand(command.commandID);
        return true;
    default:
        return false;
    }
}
