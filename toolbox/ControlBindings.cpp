// Side bindings: an event filter on the parent that places the control
// again at every resize of the parent.
#include "toolbox/ControlBindings.h"

#include "toolbox/WindowsQt.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace toolbox {

namespace {

// Keeps a control at fixed distances from chosen sides of its parent. SetControlBindings creates
// one filter per control, which measures the distances at once and watches the parent; each resize
// of the parent then places the control again from those numbers. The filter is a child of the
// control, so it is found among its children and is deleted with it.
class BindingFilter : public QObject {
public:
    BindingFilter(QWidget* control, unsigned sides) : QObject(control), fControl(control), fSides(sides)
    {
        Remember();
        control->parentWidget()->installEventFilter(this);
    }
    unsigned sides() const { return fSides; }
    void Rebind(unsigned sides)
    {
        fSides = sides;
        Remember();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The parent already has its new size when Qt sends the resize event, so Place can read
        // it.
        if (event->type() == QEvent::Resize && fControl && watched == fControl->parentWidget())
            Place();
        return false;
    }

private:
    // The distances of the control's sides to its parent's.
    void Remember()
    {
        const QWidget* parent = fControl->parentWidget();
        const QRect r = fControl->geometry();
        fTop = r.top();
        fLeft = r.left();
        // Top plus height is used because QRect::bottom() is one less than that sum.
        fBottom = parent->height() - (r.top() + r.height());
        fRight = parent->width() - (r.left() + r.width());
        fWidth = r.width();
        fHeight = r.height();
    }
    void Place()
    {
        const QWidget* parent = fControl->parentWidget();
        int left = fLeft, width = fWidth, top = fTop, height = fHeight;
        // Say left 20 and width 100 in a parent 400 wide, so fRight is 280. At 500 wide, both
        // sides bound give width 200, the right side alone gives left 120, and otherwise left and
        // width stay.
        if ((fSides & kBindLeft) && (fSides & kBindRight))
            width = std::max(0, parent->width() - fLeft - fRight);
        else if (fSides & kBindRight)
            left = parent->width() - fRight - fWidth;
        if ((fSides & kBindTop) && (fSides & kBindBottom))
            height = std::max(0, parent->height() - fTop - fBottom);
        else if (fSides & kBindBottom)
            top = parent->height() - fBottom - fHeight;
        fControl->setGeometry(left, top, width, height);
    }

    QPointer<QWidget> fControl;
    unsigned fSides;
    int fTop = 0, fLeft = 0, fBottom = 0, fRight = 0, fWidth = 0, fHeight = 0;
};

BindingFilter* FilterOf(QWidget* w)
{
    // The class has no Q_OBJECT macro, so dynamic_cast tells it from the other children.
    for (QObject* child : w->children())
        if (auto* f = dynamic_cast<BindingFilter*>(child))
            return f;
    return nullptr;
}

}  // namespace

OSStatus SetControlBindings(ControlRef control, unsigned sides)
{
    QWidget* w = ControlWidget(control);
    if (!w || !w->parentWidget())
        return paramErr;
    // A second call measures again in the same filter, so two filters never place one control.
    if (BindingFilter* existing = FilterOf(w))
        existing->Rebind(sides);
    else if (sides)
        new BindingFilter(w, sides);
    return noErr;
}

unsigned GetControlBindings(ControlRef control)
{
    QWidget* w = ControlWidget(control);
    const BindingFilter* f = w ? FilterOf(w) : nullptr;
    return f ? f->sides() : 0;
}

}  // namespace toolbox
