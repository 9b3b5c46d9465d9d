// Scroll bars made in code, on QScrollBar.
#include "toolbox/ScrollBars.h"

#include "toolbox/CustomViews.h"
#include "toolbox/WindowsQt.h"

#include <QPointer>
#include <QScrollBar>

namespace toolbox {

namespace {

// Puts a QScrollBar behind a ControlRef and turns Qt's slider signals into calls of the caller's
// action. Arrow and page steps arrive through actionTriggered, are mapped to a part code and have
// Qt's own step undone before the action runs; a dragged thumb arrives through valueChanged, when
// the value has already moved. The simulating functions drive the same QScrollBar calls, so a test
// passes through the same two handlers as the mouse.
int16_t PartOfAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return kControlUpButtonPart;
    case QAbstractSlider::SliderSingleStepAdd: return kControlDownButtonPart;
    case QAbstractSlider::SliderPageStepSub: return kControlPageUpPart;
    case QAbstractSlider::SliderPageStepAdd: return kControlPageDownPart;
    default: return 0;
    }
}

QScrollBar* Bar(ControlRef bar)
{
    return qobject_cast<QScrollBar*>(ControlWidget(bar));
}

}  // namespace

OSStatus CreateScrollBarControl(WindowRef window, const Rect& bounds, ControlID id, int32_t value, int32_t minimum,
                                int32_t maximum, int32_t viewSize, ScrollBarActionProc action, ControlRef* outBar)
{
    QWidget* content = WindowContentWidget(window);
    if (!content)
        return paramErr;
    const bool vertical = bounds.height() > bounds.width();
    auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, content);
    const std::string sig = FourCCToString(id.signature);
    bar->setObjectName(QString::fromStdString(sig + ":" + std::to_string(id.id)));
    bar->setRange(minimum, maximum);
    bar->setValue(value);
    // A page step of 0 or less becomes 1, and GetScrollBarViewSize then answers 1 as well.
    bar->setPageStep(viewSize > 0 ? viewSize : 1);
    bar->setTracking(true);
    ControlRef control = ControlFromWidget(bar);
    SetControlBounds(control, bounds);
    QPointer<QScrollBar> guard(bar);
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [guard, control, action](int what) {
        // Part 0 stands for the other slider actions, such as a thumb move or a jump to an end;
        // they keep the position Qt gave them.
        const int16_t part = PartOfAction(what);
        if (!guard || part == 0)
            return;
        // Qt has stepped the thumb already: undo it, the action decides.
        guard->setSliderPosition(guard->value());
        if (action)
            action(control, part);
    });
    QObject::connect(bar, &QAbstractSlider::valueChanged, bar, [guard, control, action](int) {
        // Only a held thumb reports here. A value set by the action itself, or by the program,
        // also emits valueChanged and would otherwise call the action again.
        if (guard && guard->isSliderDown() && action)
            action(control, kControlIndicatorPart);
    });
    bar->show();
    if (outBar)
        *outBar = control;
    return noErr;
}

void DisposeScrollBarControl(ControlRef bar)
{
    // Deleted later, from the event loop, so a bar may be disposed of inside its own action.
    if (QScrollBar* b = Bar(bar))
        b->deleteLater();
}

int32_t GetScrollBarViewSize(ControlRef bar)
{
    QScrollBar* b = Bar(bar);
    return b ? b->pageStep() : 0;
}

void SimulateScrollBarPart(ControlRef bar, int16_t part)
{
    QScrollBar* b = Bar(bar);
    if (!b)
        return;
    switch (part) {
    case kControlUpButtonPart: b->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case kControlDownButtonPart: b->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case kControlPageUpPart: b->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case kControlPageDownPart: b->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    default: break;
    }
}

void DragScrollBarThumb(ControlRef bar, int32_t value)
{
    QScrollBar* b = Bar(bar);
    if (!b)
        return;
    // The thumb must be down before it moves, or the valueChanged handler ignores the move. A
    // value equal to the present one emits nothing.
    b->setSliderDown(true);
    b->setSliderPosition(value);
    b->setSliderDown(false);
}

}  // namespace toolbox
