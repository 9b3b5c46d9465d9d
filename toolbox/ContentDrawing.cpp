// Paints through an event filter on the window's top widget, so any window
// made from an interface file can be drawn by code.
#include "toolbox/ContentDrawing.h"

#include "toolbox/WindowsQt.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <map>
#include <memory>

namespace toolbox {

namespace {

// Lets a procedure paint a window's content in place of its widget. SetWindowContentDrawProc wraps
// the procedure in an event filter, which a static map owns by window, and the filter runs it at
// each paint event. Forget takes a window's filter away, both when another is set and when the
// disposal observer calls it. DrawWindowContent runs the same procedure directly, with no paint
// event.
class ContentPainter : public QObject {
public:
    explicit ContentPainter(ContentDrawProc proc) : fProc(std::move(proc)) {}
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || event->type() != QEvent::Paint)
            return false;
        QPainter painter(widget);
        auto context = DrawContext::OnPainter(&painter, widget->width(), widget->height());
        fProc(*context, Rect{0, 0, int16_t(widget->height()), int16_t(widget->width())});
        // True ends the event here, so the widget's own painting does not follow.
        return true;
    }
    ContentDrawProc fProc;
};

std::map<WindowRef, std::unique_ptr<ContentPainter>>& Painters()
{
    static std::map<WindowRef, std::unique_ptr<ContentPainter>> sPainters;
    return sPainters;
}

// A window without a painter is left alone, as disposal is reported for windows that never had
// one.
void Forget(WindowRef window)
{
    auto& painters = Painters();
    auto it = painters.find(window);
    if (it == painters.end())
        return;
    if (QWidget* widget = WindowWidget(window))
        widget->removeEventFilter(it->second.get());
    painters.erase(it);
}

}  // namespace

void SetWindowContentDrawProc(WindowRef window, ContentDrawProc proc)
{
    // The static's initializer runs once, so the observer is registered once however many windows
    // are drawn.
    static const bool sObserving = [] {
        AddWindowDisposalObserver(Forget);
        return true;
    }();
    (void)sObserving;
    // The old painter goes first, so one window never has two filters drawing.
    Forget(window);
    QWidget* widget = WindowWidget(window);
    if (!widget || !proc)
        return;
    auto painter = std::make_unique<ContentPainter>(std::move(proc));
    widget->installEventFilter(painter.get());
    Painters()[window] = std::move(painter);
    widget->update();
}

void InvalidateWindowContent(WindowRef window)
{
    if (QWidget* widget = WindowWidget(window))
        widget->update();
}

OSStatus DrawWindowContent(WindowRef window, DrawContext& context)
{
    QWidget* widget = WindowWidget(window);
    auto it = Painters().find(window);
    if (!widget || it == Painters().end())
        return errUnknownWindow;
    it->second->fProc(context, Rect{0, 0, int16_t(widget->height()), int16_t(widget->width())});
    return noErr;
}

}  // namespace toolbox
