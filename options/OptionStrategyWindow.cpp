// The option strategy window: its construction, commands, the live days
// slider, the drawing of the pay-off curves into the graph view and the
// help window.
#include "options/OptionStrategy.h"

#include "charts/GraphQuote.h"   // bkgLineGraphColor
#include "charts/Oscillators.h"  // MACDHistoFillColor
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HelpWindows.h"
#include "foundation/Strings.h"
#include "options/OptionWindows.h"
#include "toolbox/ControlBindings.h"
#include "toolbox/TextViews.h"

#include <cmath>
#include <cstdio>

using namespace toolbox;

namespace {

// Builds the strategy window, answers its commands and draws two profit curves into its graph
// view. The constructor stores the object as a window property, by which the slider callback finds
// it, and hands it to the graph view and the event handler. Commands change the legs or the days
// and then mark the graph as needing display; DrawGraph reads the slider, the legs and the ranges
// afresh. The object is deleted by the window's close event, which is held back while fBusy is
// above zero, so code that may let a close through must not touch members afterwards.
constexpr const char* kStrategyNib = "OptionStrategy";
constexpr FourCC kStrategyProperty = 'Ostr';  // the window's OptionStrategy, for its slider
constexpr int kCurveSamples = 20;

}  // namespace

void (*const OptionStrategy::fSliderProc)(ControlRef, SInt16) = OptionStrategy::SliderFeedbackProc;

OptionStrategy::OptionStrategy()
{
    // fWindow is set after the nib has loaded, so a null fWindow tells InstallOptionStrategy that
    // construction failed.
    WindowRef window = nullptr;
    if (CreateWindowFromNib(kStrategyNib, "Window", &window) != noErr || !window)
        return;
    fWindow = window;
    SetWindowProperty(window, kStrategyProperty, this);

    const UInt32 next = GetNextOptionsExpirationDate(g.now);
    DateTimeRec date{};
    SecondsToDate(next, &date);
    SetControlValueByID(window, 'PopM', 0, date.month);

    if (GetControlBySigAndID(window, 'text', 0, &fReport) == noErr)
        SetTextViewTypingSize(fReport, 10);
    else
        fReport = nullptr;

    ControlRef slider = nullptr;
    if (GetControlBySigAndID(window, 'sli1', 0, &slider) == noErr) {
        // The maximum is fitted before the value is set, so the slider starts at its far end: with
        // 20 and a half days left, the integer division gives 20 for both.
        FitDaysSlider(next);
        SetControlValue(slider, SInt16((next - g.now) / 86400));
        // The live action passes just the control, so the lambda adds a part of 0 to match the
        // signature of fSliderProc.
        SetSliderLiveAction(slider, [](ControlRef s) { fSliderProc(s, 0); });
    }

    InstallEventHandler(GetWindowEventTarget(window), OptionStrategyWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose}, {kEventClassCommand, kEventCommandProcess}}, this);

    ControlRef view = nullptr;
    if (TGraphView::Create(&view, CGRect{15, 85, 620, 290}, window) == noErr && view) {
        ShowControl(view);
        SetControlBindings(view, kBindAllSides);
        fGraphView = view;
        fGraph = TGraphView::FromControl(view);
        if (fGraph)
            fGraph->SetOptionObject(this);
    }
    // The report stays under the graph as the window grows.
    if (fReport)
        SetControlBindings(fReport, kBindLeft | kBindRight | kBindBottom);
    ShowWindow(window);
}

void OptionStrategy::FitDaysSlider(UInt32 expiration)
{
    ControlRef slider = nullptr;
    if (!fWindow || GetControlBySigAndID(fWindow, 'sli1', 0, &slider) != noErr)
        return;
    // The expiration comes from a page: a day count beyond the slider's
    // range is cut to it.
    const SInt64 seconds = SInt64(expiration) - SInt64(g.now);
    // Both times are widened to signed 64 bits first, because an unsigned difference would wrap to
    // a huge count once the expiration has passed; here a past expiration gives 0 days.
    const SInt16 days = seconds > 0 ? ClampToInteger<SInt16>(double(seconds / 86400)) : 0;
    SetControlMaximum(slider, days);
    // The position moves only when it no longer fits: with a new maximum of 12, a slider at 30
    // drops to 12 and one at 5 stays.
    if (GetControlValue(slider) > days)
        SetControlValue(slider, days);
}

void OptionStrategy::FitDaysSliderToChain()
{
    if (const GenericOptionTickRec* first = Record(0))
        FitDaysSlider(first->expiration);
}

void OptionStrategy::CloseWhenIdle()
{
    // The close request runs the handler below, which now finds fBusy at 0 and deletes the object.
    // A caller must return without using any member after this.
    if (fBusy == 0 && fClosePending && IsValidWindowRef(fWindow))
        SendWindowCloseRequest(fWindow);  // deletes this object
}

OSStatus OptionStrategy::OptionStrategyWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* self = static_cast<OptionStrategy*>(userData);
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        if (self->fBusy > 0) {
            // A download is running for this window: it closes when that returns.
            self->fClosePending = true;
            // Hiding makes the window look closed at once, and returning noErr keeps the standard
            // close from disposing of it while the download still needs it.
            HideWindow(self->fWindow);
            return noErr;
        }
        // The window and its graph view outlive the object for a moment, so both lose their
        // pointers to it before the delete; a late slider action then finds null.
        SetWindowProperty(self->fWindow, kStrategyProperty, nullptr);
        if (self->fGraph)
            self->fGraph->SetOptionObject(nullptr);
        // The sheet is a window of its own and is not disposed of with fWindow by this handler's
        // standard close, hence the separate call.
        if (self->fNoDataSheet && IsValidWindowRef(self->fNoDataSheet))
            DisposeWindow(self->fNoDataSheet);
        delete self;
        return eventNotHandledErr;  // the standard close disposes of the window
    }
    const auto command = GetProcessCommandFromEvent(event);
    if (!command)
        return eventNotHandledErr;
    switch (command->commandID) {
    case 'geto':
        // A second request during a download is dropped. Nothing after this call may read self,
        // which is why the case goes straight to the return.
        if (self->fBusy == 0)
            self->GetData();  // may close the window and delete this object
        break;
    case 'hell':
        self->CreateHelpWindow();
        break;
    case 'stra':
    case 'cChe':
        // The legs are rebuilt from the chain already held, without calling GetData; before any
        // chain has come there is nothing to rebuild.
        if (self->HasStrikes()) {
            self->SetupDataForStrategy();
            if (self->fGraph)
                self->fGraph->SetNeedsDisplay();
        }
        break;
    case 'sli1':
        // The days affect just the second curve, which DrawGraph computes from the slider, so the
        // legs stay as they are.
        if (self->HasStrikes() && self->fGraph)
            self->fGraph->SetNeedsDisplay();
        break;
    case 'xclo':
        // The sheet is hidden, not disposed of, so fNoDataSheet stays valid for the next use and
        // for the close.
        if (self->fNoDataSheet)
            HideSheetWindow(self->fNoDataSheet);
        break;
    default:
        break;
    }
    return eventNotHandledErr;
}

void OptionStrategy::SliderFeedbackProc(ControlRef control, SInt16)
{
    // The callback carries no user data, so the object comes from the property of the control's
    // window; it is null once the close has begun.
    auto* self = static_cast<OptionStrategy*>(GetWindowProperty(GetControlOwner(control), kStrategyProperty));
    if (self && self->fGraph)
        self->fGraph->SetNeedsDisplay();
}

void OptionStrategy::DrawGraph()
{
    TGraphView* view = fGraph;
    if (!view || !fWindow)
        return;
    const SInt16 days = SInt16(GetControlValueByID(fWindow, 'sli1', 0));
    char text[64];
    std::snprintf(text, sizeof text, "%d days until expiration", days);
    // The day text is set before the checks below, so it follows the slider even when there is no
    // chain to draw.
    SetControlCString(fWindow, 'STxt', 10, text);
    if (fLegCount == 0 || !HasStrikes() || !Record(fLegs[0].entry))
        return;
    // A range of no width has no curve to show.
    if (!(fXMax > fXMin) || !(fYMax > fYMin))
        return;
    // The entry balance is added to the value of the legs to give profit: legs bought for 200 give
    // c = -200, and where they are worth 500 the curve stands at 300.
    const float c = ComputeTradeCost();
    const float s = Record(fLegs[0].entry)->underlyingPrice;
    // With a range of 40 to 60 the step is 1, and the samples lie at 40, 41 and so on up to 59.
    const float step = (fXMax - fXMin) / kCurveSamples;

    // The underlying's price comes from the page: far outside the range (or
    // no number at all) its place is clamped before it becomes a pixel.
    view->drawTextWithATSUI(nullptr, ClampToInteger<long>(view->GetHorizontalPosition(s)),
                            ClampToInteger<long>(view->GetVerticalPosition(fYMax) - 10), "Current Price", g.blue, 11);
    view->setColor(MACDHistoFillColor);
    view->beginLine(view->GetHorizontalPosition(s), view->GetVerticalPosition(fYMin), 1.5f);
    view->addPoint(view->GetHorizontalPosition(s), view->GetVerticalPosition(fYMax));
    view->endLine();

    // The first curve is the result at expiration, day 0, drawn with the thicker line.
    view->setColor(bkgLineGraphColor);
    for (int i = 0; i < kCurveSamples; ++i) {
        const float x = fXMin + float(i) * step;
        const float y = ComputeTradeCost(x, 0) + c;
        if (i == 0)
            view->beginLine(view->GetHorizontalPosition(x), view->GetVerticalPosition(y), 1.5f);
        else
            view->addPoint(view->GetHorizontalPosition(x), view->GetVerticalPosition(y));
    }
    view->endLine();

    // The second curve uses the same prices with the slider's days still to run, in a thinner line
    // and the colour of the price marker.
    view->setColor(MACDHistoFillColor);
    for (int i = 0; i < kCurveSamples; ++i) {
        const float x = fXMin + float(i) * step;
        const float y = ComputeTradeCost(x, days) + c;
        if (i == 0)
            view->beginLine(view->GetHorizontalPosition(x), view->GetVerticalPosition(y), 1.0f);
        else
            view->addPoint(view->GetHorizontalPosition(x), view->GetVerticalPosition(y));
    }
    view->endLine();
}

void OptionStrategy::CreateHelpWindow()
{
    fHelpWindow = CreateHelpTextWindow("OptionStrategy.txn");
}

void InstallOptionStrategy()
{
    // The pointer is not kept here: once the window exists, its close handler is what deletes the
    // object.
    gOptionWindows.newOptionStrategy = [] {
        auto* strategy = new OptionStrategy();
        if (!strategy->fWindow)
            delete strategy;  // no window: nothing would ever free it
    };
}
