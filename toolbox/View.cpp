// Custom views in a QAbstractScrollArea, overlays as click-through child
// widgets, image controls on QLabel, the cross cursor and the window fade.
#include "toolbox/View.h"

#include "toolbox/Application.h"
#include "toolbox/DrawingQt.h"
#include "toolbox/WindowsQt.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace toolbox {

namespace {

// Qt's Control becomes cmdKey and Qt's Meta becomes controlKey, following Qt's own naming on
// macOS, where ControlModifier is the Command key. With a PC keyboard, Ctrl+Shift therefore gives
// cmdKey | shiftKey.
uint32_t Modifiers(Qt::KeyboardModifiers m)
{
    uint32_t bits = 0;
    if (m & Qt::ShiftModifier)
        bits |= shiftKey;
    if (m & Qt::AltModifier)
        bits |= optionKey;
    if (m & Qt::ControlModifier)
        bits |= cmdKey;
    if (m & Qt::MetaModifier)
        bits |= controlKey;
    return bits;
}

}  // namespace

// The scroll view itself: the viewport is the view.
struct ScrollViewData : public QAbstractScrollArea {
    explicit ScrollViewData(QWidget* parent, View* v) : QAbstractScrollArea(parent), view(v)
    {
        // The link runs both ways. Each side's destructor clears the other's pointer, so either
        // can go first; DetachView cuts both ends by hand.
        view->fScrollView = this;
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Qt does not erase the viewport before a paint, so Draw has to cover the whole exposed
        // rectangle; paintEvent fills it itself when no view is shown.
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt reports moves only while a button is down, and MouseMoved would not
        // be called.
        viewport()->setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }
    ~ScrollViewData() override
    {
        if (view)
            view->fScrollView = nullptr;
    }

    // Pulls sizes and origin from the view into the bars, then hands the origin back if the bars
    // had to clamp it. When ScrollTo answers with InfoChanged, this runs again and settles once
    // ImageOrigin returns the clamped point.
    void Update()
    {
        if (!view || updating)
            return;
        // setRange can pull a bar's value in, which arrives in scrollContentsBy. The flag keeps
        // that from reaching the view as if the user had scrolled, and stops nested calls of
        // Update.
        updating = true;
        const Size image = view->ImageSize();
        const Size line = view->LineSize();
        const QSize port = viewport()->size();
        const Point origin = view->ImageOrigin();
        // The last value puts the image's far edge at the viewport's far edge: an image 1000 wide
        // in a viewport of 300 gives 0 to 700. An image that fits gives 0 to 0, and the bar hides.
        horizontalScrollBar()->setRange(0, std::max(0, int(std::lround(image.width)) - port.width()));
        verticalScrollBar()->setRange(0, std::max(0, int(std::lround(image.height)) - port.height()));
        horizontalScrollBar()->setPageStep(std::max(1, port.width()));
        verticalScrollBar()->setPageStep(std::max(1, port.height()));
        // A step below one pixel, such as 0.5, truncates to 0 and is raised to 1, so the arrows
        // still move the image.
        horizontalScrollBar()->setSingleStep(std::max(1, int(line.width)));
        verticalScrollBar()->setSingleStep(std::max(1, int(line.height)));
        // The values go in after the ranges because setValue clamps to the current range. Blocked
        // signals keep these calls out of scrollContentsBy.
        const QSignalBlocker h(horizontalScrollBar()), v(verticalScrollBar());
        horizontalScrollBar()->setValue(int(std::lround(origin.x)));
        verticalScrollBar()->setValue(int(std::lround(origin.y)));
        updating = false;
        // A shrunken image may leave the origin past the bars' new end.
        const Point clamped{double(horizontalScrollBar()->value()), double(verticalScrollBar()->value())};
        // With the origin at 700, an image shrunk to 800 and a viewport of 300, the bar stops at
        // 500 and the view is sent there. Comparing with the rounded origin leaves a fractional
        // one, such as 10.4, where it is.
        if (clamped.x != std::lround(origin.x) || clamped.y != std::lround(origin.y))
            view->ScrollTo(clamped);
        viewport()->update();
    }

protected:
    // The deltas are ignored: the view gets the bars' absolute values. The base class would
    // repaint the viewport here, but this override does not, so ScrollTo has to ask for its own
    // redraw.
    void scrollContentsBy(int, int) override
    {
        if (view && !updating)
            view->ScrollTo({double(horizontalScrollBar()->value()), double(verticalScrollBar()->value())});
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        Update();
    }
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        // Paint events of the viewport are routed to this handler, hence a painter on the viewport
        // and not on the scroll view. Without a shown view, the window colour replaces the old
        // pixels.
        if (!view || !showsView) {
            painter.fillRect(event->rect(), palette().window());
            return;
        }
        auto context = DrawContext::OnPainter(&painter, viewport()->width(), viewport()->height());
        const QRect r = event->rect();
        view->Draw(*context, {double(r.x()), double(r.y()), double(r.width()), double(r.height())});
    }
    MouseInfo Info(QMouseEvent* e, int clicks) const
    {
        return {{e->position().x(), e->position().y()}, Modifiers(e->modifiers()), clicks};
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A press the view declines goes to the base class, which leaves it unaccepted so that Qt
        // can offer it to the parent widget.
        if (view && showsView && view->MouseDown(Info(e, 1)))
            return;
        QAbstractScrollArea::mousePressEvent(e);
    }
    // Qt sends the second press of a double click here instead of to mousePressEvent, so the view
    // gets MouseDown with a count of 1 and then with 2.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (view && showsView && view->MouseDown(Info(e, 2)))
            return;
        QAbstractScrollArea::mouseDoubleClickEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!view || !showsView)
            return;
        // A held button makes the move a drag. Drags, moves and releases carry a click count of 0.
        if (e->buttons() != Qt::NoButton)
            view->MouseDragged(Info(e, 0));
        else
            view->MouseMoved(Info(e, 0));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (view && showsView)
            view->MouseUp(Info(e, 0));
    }
    // Losing the focus with a button down ends the press for the view. Neither this nor the ungrab
    // in viewportEvent checks that the view took a press, or that the other has not reported it,
    // so MouseCancelled must put up with calls it has no press for.
    void focusOutEvent(QFocusEvent* e) override
    {
        if (view && QApplication::mouseButtons() != Qt::NoButton)
            view->MouseCancelled();
        QAbstractScrollArea::focusOutEvent(e);
    }
    bool viewportEvent(QEvent* e) override
    {
        if (e->type() == QEvent::UngrabMouse && view)
            view->MouseCancelled();
        return QAbstractScrollArea::viewportEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // keyCode is Qt's key number. Keys the view declines reach the base class, where arrows
        // and page keys move the bars and so come back through scrollContentsBy.
        if (view && showsView &&
            view->KeyDown({e->text().toStdString(), uint32_t(e->key()), Modifiers(e->modifiers())}))
            return;
        QAbstractScrollArea::keyPressEvent(e);
    }

public:
    // Null once the view has been destroyed or detached; the widget lives on, so the handlers test
    // it before use.
    View* view;
    // True while Update changes the bars.
    bool updating = false;
    // When false, painting, mouse and key input bypass the view, but it stays attached and Update
    // still follows its sizes.
    bool showsView = true;
    bool small = false;
};

View::~View()
{
    // The scroll view belongs to its window and stays there, painting plain background from now
    // on.
    if (fScrollView)
        fScrollView->view = nullptr;
}

// The viewport excludes the bars, so this shrinks when one appears. A view without a scroll view
// gives 0 by 0, which Render takes as the sign to use the context's size.
Size View::ViewSize()
{
    if (!fScrollView)
        return {};
    const QSize s = fScrollView->viewport()->size();
    return {double(s.width()), double(s.height())};
}

void View::SetNeedsDisplay()
{
    if (fScrollView)
        fScrollView->viewport()->update();
}

void View::SetNeedsDisplayInRect(const Rect& rect)
{
    if (fScrollView && rect.width() > 0 && rect.height() > 0)
        fScrollView->viewport()->update(QRect(rect.left, rect.top, rect.width(), rect.height()));
}

void View::ScrollContent(double dx, double dy)
{
    // QWidget::scroll shifts the pixels already on screen and invalidates just the uncovered
    // strip, which is cheaper than redrawing everything. It works in whole pixels, so a delta of
    // 0.4 moves nothing.
    if (fScrollView)
        fScrollView->viewport()->scroll(int(std::lround(dx)), int(std::lround(dy)));
}

void View::InfoChanged()
{
    if (fScrollView)
        fScrollView->Update();
}

void View::Render(DrawContext& context)
{
    const Size size = ViewSize();
    const double w = size.width > 0 ? size.width : context.Width();
    const double h = size.height > 0 ? size.height : context.Height();
    Draw(context, {0, 0, w, h});
}

OSStatus CreateScrollView(WindowRef window, ControlID placeholder, View* view, ScrollViewRef* out)
{
    if (!out || !view)
        return paramErr;
    *out = nullptr;
    QWidget* top = WindowWidget(window);
    ControlRef control = nullptr;
    // A bad window and a missing placeholder give the same error, with *out already null.
    if (!top || GetControlByID(window, placeholder, &control) != noErr)
        return errUnknownControl;
    QWidget* pane = ControlWidget(control);
    // Sharing the placeholder's parent lets its geometry be used unchanged, since both are then
    // measured in the same coordinates. The parent also owns the new widget.
    QWidget* parent = pane->parentWidget() ? pane->parentWidget() : top;
    auto* area = new ScrollViewData(parent, view);
    area->setGeometry(pane->geometry());
    pane->hide();
    area->show();
    area->Update();
    *out = area;
    return noErr;
}

OSStatus CopyViewShownPixels(View* view, BitmapContext& bitmap)
{
    ScrollViewRef s = view ? view->scrollView() : nullptr;
    return CopyWidgetShownPixels(s ? s->viewport() : nullptr, bitmap);
}

void DetachView(ScrollViewRef s)
{
    if (s && s->view) {
        s->view->fScrollView = nullptr;
        s->view = nullptr;
    }
}

Rect GetScrollViewFrame(ScrollViewRef s)
{
    if (!s)
        return {};
    const QPoint corner = ToContentCoordinates(s, QPoint(0, 0));
    // Rect is ordered top, left, bottom, right: a corner at x 20, y 30 with a size of 300 by 200
    // gives {30, 20, 230, 320}. The values are narrowed to 16 bits.
    return {int16_t(corner.y()), int16_t(corner.x()), int16_t(corner.y() + s->height()),
            int16_t(corner.x() + s->width())};
}

void SetScrollViewFrame(ScrollViewRef s, const Rect& frame)
{
    if (!s)
        return;
    // setGeometry expects the parent's coordinates, so the content point is converted first, the
    // reverse of GetScrollViewFrame. An inverted frame becomes an empty one.
    const QPoint corner = s->parentWidget() ? FromContentCoordinates(s->parentWidget(), QPoint(frame.left, frame.top))
                                            : QPoint(frame.left, frame.top);
    s->setGeometry(corner.x(), corner.y(), std::max(0, frame.width()), std::max(0, frame.height()));
}

Size GetScrollViewMinimumSize(ScrollViewRef s)
{
    if (!s)
        return {};
    // This is the style's normal bar width even when the bars are small: an extent of 15 gives 60
    // by 60 either way.
    const int bar = s->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Room for both bars with their arrows, and the grow box.
    return {double(4 * bar), double(4 * bar)};
}

void SetScrollViewSmall(ScrollViewRef s, bool small)
{
    if (!s)
        return;
    s->small = small;
    const int extent = s->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Two thirds of the style's width, with a floor of 8: 15 becomes 10, while 9 would become 6
    // and is held at 8. Going back to normal starts from the style's width again, so repeated
    // switches do not add up.
    const int size = small ? std::max(8, extent * 2 / 3) : extent;
    s->horizontalScrollBar()->setFixedHeight(size);
    s->verticalScrollBar()->setFixedWidth(size);
    s->Update();
}

bool IsScrollViewSmall(ScrollViewRef s)
{
    return s && s->small;
}

void SetScrollViewShowsView(ScrollViewRef s, bool shows)
{
    if (!s)
        return;
    s->showsView = shows;
    s->viewport()->update();
}

bool ScrollViewShowsView(ScrollViewRef s)
{
    return s && s->showsView;
}

Size GetWindowContentSize(WindowRef window)
{
    QWidget* w = WindowWidget(window);
    if (!w)
        return {};
    // Below the window's own menu bar, when it has one over its top.
    const QWidget* content = WindowContentWidget(w);
    // A window whose content widget is the window itself has nothing above it. Otherwise the
    // content's y is the height taken: 600 with the content at 22 leaves 578.
    const int above = content == w ? 0 : content->y();
    return Size{double(w->width()), double(std::max(0, w->height() - above))};
}

void SetWindowMinimumContentSize(WindowRef window, int width, int height)
{
    if (QWidget* w = WindowWidget(window)) {
        const QWidget* content = WindowContentWidget(w);
        const int above = content == w ? 0 : content->y();
        // The inverse of GetWindowContentSize: Qt's minimum covers the whole window, so the strip
        // above the content is added. A minimum height of 300 with the content at 22 sets 322.
        w->setMinimumSize(std::max(0, width), std::max(0, height) + above);
    }
}

// Mouse moves ----------------------------------------------------------

namespace {

OSStatus SendMoved(WindowRef window, Point where, uint32_t modifiers)
{
    Event e(kEventClassMouse, kEventMouseMoved);
    e.Set(kEventParamWindowMouseLocation, typeHIPoint, where);
    e.Set(kEventParamKeyModifiers, typeUInt32, modifiers);
    if (window)
        e.Set(kEventParamWindowRef, typeWindowRef, window);
    // Without a window, or when it has no target, the event goes straight to the application
    // target.
    EventTarget* target = window ? GetWindowEventTarget(window) : nullptr;
    return SendEventToEventTarget(e, target ? target : GetApplicationEventTarget());
}

// Sees the pointer's moves as the platform reports them to each window,
// before any widget decides whether it tracks the mouse.
class MouseMovedFilter : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Installed on the application, the filter sees the events of its objects on the main
        // thread, so the type is tested first. Qt delivers one move to the QWindow and then again
        // to widgets; accepting just the QWindow's turns it into a single event.
        if (event->type() != QEvent::MouseMove || !object->isWindowType())
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Moves with a button held are drags and are not sent as kEventMouseMoved.
        if (mouse->buttons() != Qt::NoButton)
            return false;
        QWidget* top = nullptr;
        // The filter gets the platform's QWindow, so the widget that owns it has to be looked up
        // by its handle.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == object) {
                top = w;
                break;
            }
        WindowRef window = top ? WindowFromWidget(top) : nullptr;
        const QWidget* content = WindowContentWidget(top);
        // The position counts from the top of the whole window. With the content at 22, a pointer
        // at y 50 is sent as 28, and one over the menu bar gets a negative y.
        const double above = content && content != top ? content->y() : 0;
        SendMoved(window, {mouse->position().x(), mouse->position().y() - above}, Modifiers(mouse->modifiers()));
        // False lets the move go on to its receiver: the filter just watches.
        return false;
    }
};

}  // namespace

void EnableMouseMovedEvents()
{
    InitApplication();
    static bool sInstalled = false;
    // A second filter would send every move twice.
    if (sInstalled)
        return;
    sInstalled = true;
    auto* filter = new MouseMovedFilter;
    filter->setParent(qApp);  // lives as long as the application
    qApp->installEventFilter(filter);
}

OSStatus SendMouseMoved(WindowRef window, Point where, uint32_t modifiers)
{
    // A stale window reference is replaced by null, which sends the event to the application
    // target.
    return SendMoved(IsValidWindowRef(window) ? window : nullptr, where, modifiers);
}

std::optional<Point> GetMouseMovedLocation(const Event& event)
{
    return event.Get<Point>(kEventParamWindowMouseLocation, typeHIPoint);
}

// Overlays ---------------------------------------------------------------

namespace {

class OverlayWidget : public QWidget {
public:
    explicit OverlayWidget(QWidget* parent) : QWidget(parent)
    {
        // Clicks and moves pass through to whatever lies underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    Color fill{1, 1, 1, 0};
    QString text;
    // Filled in by CreateOverlayWindow once the widget has been adopted; until then it paints at
    // full opacity.
    WindowRef self = nullptr;
    std::function<void(DrawContext&)> drawer;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A child widget has no window opacity of its own: the alpha is painted.
        p.setOpacity(IsValidWindowRef(self) ? GetWindowAlpha(self) : 1.0);
        p.fillRect(rect(), QColor::fromRgbF(float(fill.red), float(fill.green), float(fill.blue), float(fill.alpha)));
        if (!text.isEmpty()) {
            QFont font = QApplication::font();
            // Two points below the application font, but at least 7: 13 gives 11 and 8 gives 7. A
            // font set in pixels reports -1 and gets 7 as well.
            font.setPointSizeF(std::max(7.0, font.pointSizeF() - 2));
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        }
        if (drawer) {
            auto context = DrawContext::OnPainter(&p, width(), height());
            const auto draw = drawer;  // it may replace itself
            draw(*context);
        }
    }
};

// Null for a window of another class, which is why the overlay setters below do nothing when
// handed an ordinary window.
OverlayWidget* Overlay(WindowRef overlay)
{
    return GetWindowClass(overlay) == WindowClass::Overlay ? dynamic_cast<OverlayWidget*>(WindowWidget(overlay))
                                                          : nullptr;
}

}  // namespace

OSStatus CreateOverlayWindow(WindowRef parent, const Rect& frame, WindowRef* out)
{
    if (!out)
        return paramErr;
    *out = nullptr;
    QWidget* top = WindowContentWidget(parent);
    if (!top)
        return paramErr;
    auto* widget = new OverlayWidget(top);
    widget->setGeometry(frame.left, frame.top, std::max(1, frame.width()), std::max(1, frame.height()));
    // An explicit hide keeps Qt from showing the overlay along with a parent that is shown later.
    widget->hide();
    *out = AdoptOverlayChild(widget, parent);
    widget->self = *out;
    return noErr;
}

void SetOverlayParent(WindowRef overlay, WindowRef parent)
{
    OverlayWidget* widget = Overlay(overlay);
    QWidget* top = WindowContentWidget(parent);
    if (!widget || !top || widget->parentWidget() == top)
        return;
    // setParent hides the widget and moves it to (0, 0) of its new parent, so frame and visibility
    // are saved here and put back. The window record is updated last, to agree with the widget
    // tree.
    const QRect frame = widget->geometry();
    const bool visible = widget->isVisible();
    widget->setParent(top);
    widget->setGeometry(frame);
    widget->setVisible(visible);
    SetOverlayChildParent(overlay, parent);
}

WindowRef GetOverlayParent(WindowRef overlay)
{
    return Overlay(overlay) ? GetWindowParent(overlay) : nullptr;
}

Rect GetOverlayFrame(WindowRef overlay)
{
    OverlayWidget* w = Overlay(overlay);
    if (!w)
        return {};
    const QRect r = w->geometry();
    // Bottom and right come from the size because QRect::bottom() is one less than Rect needs: top
    // 10 and height 20 give 30, where QRect says 29.
    return {int16_t(r.top()), int16_t(r.left()), int16_t(r.top() + r.height()), int16_t(r.left() + r.width())};
}

void SetOverlayFrame(WindowRef overlay, const Rect& frame)
{
    if (OverlayWidget* w = Overlay(overlay)) {
        w->setGeometry(frame.left, frame.top, std::max(1, frame.width()), std::max(1, frame.height()));
        // Widgets added to the window since would otherwise cover the overlay, so each new frame
        // also brings it to the front.
        w->raise();
    }
}

void SetOverlayFill(WindowRef overlay, const Color& fill)
{
    if (OverlayWidget* w = Overlay(overlay)) {
        w->fill = fill;
        w->update();
    }
}

void SetOverlayText(WindowRef overlay, const std::string& text)
{
    if (OverlayWidget* w = Overlay(overlay)) {
        w->text = QString::fromStdString(text);
        w->update();
    }
}

std::string GetOverlayText(WindowRef overlay)
{
    OverlayWidget* w = Overlay(overlay);
    return w ? w->text.toStdString() : std::string();
}

void SetOverlayDrawer(WindowRef overlay, std::function<void(DrawContext&)> drawer)
{
    if (OverlayWidget* w = Overlay(overlay)) {
        w->drawer = std::move(drawer);
        w->update();
    }
}

// Image controls ----------------------------------------------------------

struct ImageControlData {
    QPointer<QLabel> label;
    // The content widget the control was created in; RemoveImageControl ties the label's life to
    // it.
    QPointer<QWidget> window;
    bool fit = false;
};

ImageControlRef CreateImageControl(WindowRef window, int left, int top)
{
    QWidget* w = WindowContentWidget(window);
    if (!w)
        return nullptr;
    auto* label = new QLabel(w);
    auto* effect = new QGraphicsOpacityEffect(label);
    effect->setOpacity(0.5);
    label->setGraphicsEffect(effect);
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // An empty label can have an empty size hint, so the size is at least 1 by 1.
    label->resize(label->sizeHint().expandedTo(QSize(1, 1)));
    label->move(left, top);
    label->show();
    // Lives as long as the window; the record is the label's too.
    auto* data = new ImageControlData{label, w, false};
    QObject::connect(label, &QObject::destroyed, [data] { delete data; });
    return data;
}

ImageControlPlace GetImageControlPlace(ImageControlRef image)
{
    if (!image || !image->label)
        return ImageControlPlace::Nowhere;
    QWidget* parent = image->label->parentWidget();
    if (!parent)
        return ImageControlPlace::Nowhere;
    // In a scroll view the label's parent is the viewport and the scroll area is the grandparent,
    // hence the step up. A removed label has no parent and has already given Nowhere.
    return qobject_cast<QAbstractScrollArea*>(parent->parentWidget()) ? ImageControlPlace::ScrollView
                                                                      : ImageControlPlace::Window;
}

void RemoveImageControl(ImageControlRef image)
{
    if (!image || !image->label)
        return;
    // Hidden first because a widget without a parent is a window of its own.
    image->label->hide();
    // Kept by the window it came from, off its view tree.
    image->label->setParent(nullptr);
    // Without a parent nothing owns the label, so the window's destruction is made to delete it.
    // UniqueConnection keeps repeated removals from adding further connections.
    if (image->window)
        QObject::connect(image->window, &QObject::destroyed, image->label, &QObject::deleteLater,
                         Qt::UniqueConnection);
}

void PutImageControlInScrollView(ImageControlRef image, ScrollViewRef s)
{
    if (!image || !image->label || !s)
        return;
    // setParent hides the label, so it is shown again below. It takes the viewport's size as it is
    // now and is not resized along with it.
    image->label->setParent(s->viewport());
    image->label->setGeometry(QRect(QPoint(0, 0), s->viewport()->size()));
    image->label->show();
}

void SetImageControlScaleToFit(ImageControlRef image, bool fit)
{
    if (!image || !image->label)
        return;
    image->fit = fit;
    image->label->setScaledContents(fit);
}

bool IsImageControlScaleToFit(ImageControlRef image)
{
    return image && image->fit;
}

// Cursor and fade -----------------------------------------------------------

void SetThemeCursorCross()
{
    // Qt keeps override cursors on a stack. Pushing a second cross would take a second restore to
    // get rid of, so nothing is pushed while one is on top.
    if (!ApplicationExists() || IsThemeCursorCross())
        return;
    QApplication::setOverrideCursor(Qt::CrossCursor);
}

bool IsThemeCursorCross()
{
    return ApplicationExists() && QApplication::overrideCursor() &&
           QApplication::overrideCursor()->shape() == Qt::CrossCursor;
}

namespace {

// Windows now fading. The references are weak, so one disposed of during its fade leaves a null
// entry until the next ForgetClosingWindow.
std::vector<WeakWindowRef> sClosingWindows;

void ForgetClosingWindow(WindowRef window)
{
    // Expired entries go too. For a window that is already gone, get() gives null and just those
    // are removed.
    std::erase_if(sClosingWindows, [window](const WeakWindowRef& w) { return !w || w.get() == window; });
}

}  // namespace

// Returns at once; the fade runs on timer ticks and needs a running event loop. A null window, or
// one disposed of on the way, ends it at the next tick, and done is still called, so data must
// stay valid until then.
void FadeOutWindow(WindowRef window, void (*done)(void*), void* data)
{
    InitApplication();
    auto* timer = new QTimer;
    auto step = std::make_shared<int>(0);
    const WeakWindowRef weak(window);
    if (window)
        sClosingWindows.push_back(weak);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step, weak, done, data] {
        ++*step;
        // Ticks 1 to 7 set alpha 0.875 down to 0.125 and the eighth ends the fade: at 33 ms a
        // tick, about 264 ms in all.
        if (weak && *step < 8) {
            SetWindowAlpha(weak.get(), 1.0f - 0.125f * float(*step));
            return;
        }
        timer->stop();
        timer->deleteLater();
        // The window is forgotten before done runs, so IsWindowClosing is already false inside the
        // callback, which may dispose of the window.
        ForgetClosingWindow(weak.get());
        if (done)
            done(data);
    });
    timer->start(1000 / 30);
}

bool IsWindowClosing(WindowRef window)
{
    // The null test matters because an expired entry also compares equal to null.
    return window && std::any_of(sClosingWindows.begin(), sClosingWindows.end(),
                                 [window](const WeakWindowRef& w) { return w.get() == window; });
}

}  // namespace toolbox
