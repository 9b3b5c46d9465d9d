// Custom views on a QWidget that forwards paint and mouse events.
#include "toolbox/CustomViews.h"

#include "toolbox/Application.h"
#include "toolbox/DrawingQt.h"
#include "toolbox/WindowsQt.h"
#include "toolbox/X11ScrollCopy.h"

#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <map>
#include <optional>

namespace toolbox {

// Connects CustomView objects to Qt: a widget owns each hosted view, paints it and turns Qt mouse
// events into view calls. The two sides meet in a CustomViewHost, which the widget holds and the
// view reaches through fHost, so a view's requests do little or nothing until a widget has adopted
// it. Views arrive by three routes: a factory registered by class name and run for an interface
// file, the same factory run by CreateView, or a ready object attached over a placeholder control.
// Interface-file views are built first and initialised later by InitializeViewsInTree, while
// CreateView does both at once. Painting on screen goes through PaintArea, which adds the
// background and the exposed area; drawing into a bitmap calls Paint directly and skips both.
class CustomViewWidget;

// State shared by a widget and its view. The widget holds it by value, so a view must not keep
// using it once its fHost has been cleared.
struct CustomViewHost {
    QPointer<QWidget> widget;
    // Whether the view has had MouseEntered without a matching MouseExited; Mouse uses it to keep
    // the two calls paired.
    bool inside = false;
    std::optional<Color> background;  // an opaque view's, filled before it draws on screen
    std::optional<Rect> exposed;      // while it draws on screen
    // An opaque view that scrolls: its pixels kept in the X server.
    std::unique_ptr<X11ScrollCopy> screenCopy;
    // Set at the first scroll, so that creation is tried once. If it gave null, every later scroll
    // goes straight to Qt's own scroll.
    bool screenCopyTried = false;
};

namespace {

std::map<std::string, ViewFactory>& Classes()
{
    // A static inside the function is built on first use, so classes can be registered from static
    // initialisers in other source files, whatever order those run in.
    static std::map<std::string, ViewFactory> sClasses;
    return sClasses;
}

Qt::CursorShape ShapeOf(ThemeCursor cursor)
{
    switch (cursor) {
    case ThemeCursor::PointingHand: return Qt::PointingHandCursor;
    case ThemeCursor::IBeam: return Qt::IBeamCursor;
    case ThemeCursor::Cross: return Qt::CrossCursor;
    case ThemeCursor::ResizeLeftRight: return Qt::SizeHorCursor;
    case ThemeCursor::Arrow: break;
    }
    return Qt::ArrowCursor;
}

}  // namespace

// The widget that carries a view: a registered class placed in an
// interface file, or an overlay filling a placeholder control.
class CustomViewWidget : public QWidget {
public:
    CustomViewWidget(QWidget* parent, std::unique_ptr<CustomView> view) : QWidget(parent), fView(std::move(view))
    {
        // Without tracking, Qt reports moves only while a button is held, and the view would miss
        // plain hovering.
        setMouseTracking(true);
        Adopt();
    }
    // Members are destroyed in reverse order of declaration, so fHost is gone by the time fView is
    // deleted. Clearing the view's pointer first keeps its destructor from reaching a dead host.
    ~CustomViewWidget() override
    {
        // The view may ask for its window while it goes; it has none now.
        if (fView)
            fView->fHost = nullptr;
    }

    CustomView* view() const { return fView.get(); }
    void Replace(std::unique_ptr<CustomView> view)
    {
        fView = std::move(view);
        Adopt();
    }
    // Leaves the widget in place without a view; Paint and Mouse check for that and do nothing.
    void Drop() { fView.reset(); }

    // Placeholder overlays follow their placeholder's size.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
        // Scrolls through the X server leave the window's backing store
        // behind, which an expose would put on screen as it stands: the
        // view is painted again first.
        if (watched == fFilteredWindow && event->type() == QEvent::Expose && fHost.screenCopy &&
            fHost.screenCopy->AheadOfToolkit())
            update();
        // The filter only observes: false lets the placeholder or window handle its event as
        // usual.
        return false;
    }

    // Moves the view's pixels on screen by (dx, dy) and paints what came in.
    void ScrollOnScreen(int dx, int dy)
    {
        // The first scroll always ends in Qt's scroll below, even when the copy was created,
        // because the copy has no pixels to move until a paint has passed through paintEvent.
        if (!fHost.screenCopyTried) {
            // From the paint this scroll brings on, the copy follows the screen.
            fHost.screenCopyTried = true;
            fHost.screenCopy = X11ScrollCopy::Create();
        } else if (fHost.screenCopy) {
            // The native window can be missing at first or be replaced later, so the filter that
            // watches for exposes is checked at each scroll and moved to the current one.
            QWindow* handle = window()->windowHandle();
            if (handle && handle != fFilteredWindow) {
                if (fFilteredWindow)
                    fFilteredWindow->removeEventFilter(this);
                handle->installEventFilter(this);
                fFilteredWindow = handle;
            }
            if (fHost.screenCopy->Scroll(this, dx, dy, AreaPainter()))
                return;
            if (fHost.screenCopy->AheadOfToolkit()) {
                update();  // the backing store's pixels are older than the screen's
                return;
            }
        }
        scroll(dx, dy);  // the uncovered part gets a paint event
    }

    // Shared by screen painting and DrawViewInto. It fills no background, so a bitmap keeps what
    // its caller put there.
    void Paint(QPainter& painter)
    {
        if (!fView)
            return;
        auto context = DrawContext::OnPainter(&painter, width(), height());
        fView->Draw(*context);
    }

    void Mouse(ViewMouse what, Point where, int clickCount = 1)
    {
        if (!fView)
            return;
        // The right and bottom edges are outside: in a view 100 wide, x = 99 is inside and x = 100
        // is not. Leave counts as outside whatever the point says.
        const bool inside = what != ViewMouse::Leave && where.x >= 0 && where.y >= 0 && where.x < width() &&
                            where.y < height();
        if (!inside) {
            if (fHost.inside) {
                fHost.inside = false;
                fView->MouseExited();
            }
            return;
        }
        // A press can come with no move before it, so entering is reported here for either kind;
        // the view then gets MouseEntered followed by MouseDown or MouseMoved.
        if (!fHost.inside) {
            fHost.inside = true;
            fView->MouseEntered(where);
        }
        if (what == ViewMouse::Down)
            fView->MouseDown(where, clickCount);
        else
            fView->MouseMoved(where);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        PaintArea(painter, event->rect());
        if (fHost.screenCopy)
            fHost.screenCopy->Painted(this, event->rect(), AreaPainter());
    }
    void mouseMoveEvent(QMouseEvent* e) override { Mouse(ViewMouse::Move, {e->position().x(), e->position().y()}); }
    void mousePressEvent(QMouseEvent* e) override
    {
        Mouse(ViewMouse::Down, {e->position().x(), e->position().y()});
        e->ignore();  // the window sees the click too (bring to front)
    }
    // Qt sends an ordinary press for the first click and this event in place of the second press,
    // so a double click reaches the view as MouseDown with count 1, then MouseDown with count 2.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        Mouse(ViewMouse::Down, {e->position().x(), e->position().y()}, 2);
    }
    void leaveEvent(QEvent*) override { Mouse(ViewMouse::Leave, {}); }

private:
    // The view's drawing of an area of it, on its background.
    void PaintArea(QPainter& painter, const QRect& r)
    {
        if (fHost.background) {
            const Color& c = *fHost.background;
            painter.fillRect(r, QColor::fromRgbF(float(c.red), float(c.green), float(c.blue)));
        }
        // Rect edges are exclusive, while QRect::bottom() is the last row inside, hence top plus
        // height. An area at top 10 with height 20 gives bottom 30, where QRect::bottom() would
        // say 29.
        fHost.exposed = Rect{int16_t(r.top()), int16_t(r.left()), int16_t(r.top() + r.height()),
                             int16_t(r.left() + r.width())};
        Paint(painter);
        // Cleared so that ExposedRect falls back to the full bounds outside a screen paint, which
        // DrawViewInto relies on to get the whole picture.
        fHost.exposed.reset();
    }

    // The returned function captures this widget and must not be called after the widget is gone.
    X11ScrollCopy::Painter AreaPainter()
    {
        return [this](QPainter& painter, const QRect& area) { PaintArea(painter, area); };
    }

    // Runs after the view has been constructed, so fHost is still null inside a view's
    // constructor.
    void Adopt()
    {
        if (fView) {
            fHost.widget = this;
            fView->fHost = &fHost;
        }
    }
    std::unique_ptr<CustomView> fView;
    CustomViewHost fHost;
    QPointer<QWindow> fFilteredWindow;
};

// ---- CustomView ---------------------------------------------------------------------

CustomView::CustomView() = default;
CustomView::~CustomView() = default;

// Any status but noErr makes InitializeViewsInTree drop the view and CreateView delete its widget.
OSStatus CustomView::Initialize(const Event&)
{
    return noErr;
}
FourCC CustomView::GetKindSignature() const
{
    return 0;
}
FourCC CustomView::GetKind() const
{
    return 0;
}
void CustomView::Draw(DrawContext&) {}
OSStatus CustomView::GetRegion(int16_t part, Rect* region)
{
    if (part != kControlStructureMetaPart && part != kControlContentMetaPart)
        return eventNotHandledErr;
    // region may be null when the caller only wants to know whether the part exists.
    if (region)
        *region = Bounds();
    return noErr;
}
// The default treats the whole view as part 1, with the right and bottom edges outside, as in the
// widget's mouse test.
int16_t CustomView::HitTest(Point where)
{
    const Rect b = Bounds();
    return where.x >= b.left && where.x < b.right && where.y >= b.top && where.y < b.bottom ? 1 : kControlNoPart;
}
OSStatus CustomView::SetData(FourCC, const void*, size_t)
{
    return eventNotHandledErr;
}
void CustomView::MouseEntered(Point) {}
void CustomView::MouseMoved(Point) {}
void CustomView::MouseExited() {}
void CustomView::MouseDown(Point, int) {}

Rect CustomView::Bounds() const
{
    // The QPointer turns null when the widget is destroyed, so a view without a widget reports an
    // empty rectangle.
    const QWidget* w = fHost ? fHost->widget.data() : nullptr;
    if (!w)
        return {};
    return Rect{0, 0, int16_t(w->height()), int16_t(w->width())};
}

void CustomView::SetNeedsDisplay()
{
    if (QWidget* w = fHost ? fHost->widget.data() : nullptr)
        w->update();
}

Rect CustomView::ExposedRect() const
{
    return fHost && fHost->exposed ? *fHost->exposed : Bounds();
}

// Needs a host, so call it from Initialize or later; in the view's constructor it has no effect.
// Having a background is also what makes ScrollContentBy treat the view as opaque.
void CustomView::SetOpaqueBackground(Color color)
{
    color.alpha = 1;
    if (fHost)
        fHost->background = color;
    if (QWidget* w = fHost ? fHost->widget.data() : nullptr) {
        // Nothing under the view is painted, and the window system may move
        // its pixels when it scrolls.
        w->setAttribute(Qt::WA_OpaquePaintEvent);
        w->update();
    }
}

void CustomView::ScrollContentBy(int dx, int dy)
{
    QWidget* w = fHost ? fHost->widget.data() : nullptr;
    if (!w || (dx == 0 && dy == 0))
        return;
    if (auto* host = dynamic_cast<CustomViewWidget*>(w); host && fHost->background)
        host->ScrollOnScreen(dx, dy);
    else
        w->update();  // what lies under a transparent view moves with it
}

void CustomView::SetHighlight(int16_t part)
{
    // Setting the same part again causes no repaint.
    if (fHighlight == part)
        return;
    fHighlight = part;
    SetNeedsDisplay();
}

// Negative meta parts count as highlighted too: 1 and -1 give true, while 0, 254 and 255 give
// false.
bool CustomView::IsHighlighted() const
{
    return fHighlight != kControlNoPart && fHighlight != kControlDisabledPart && fHighlight != kControlInactivePart;
}

void CustomView::SetCursor(ThemeCursor cursor)
{
    fCursor = cursor;
    if (QWidget* w = fHost ? fHost->widget.data() : nullptr) {
        // Unsetting, rather than setting an arrow, lets the widget take its parent's cursor again.
        if (cursor == ThemeCursor::Arrow)
            w->unsetCursor();
        else
            w->setCursor(ShapeOf(cursor));
    }
}

ControlRef CustomView::Control() const
{
    QWidget* w = fHost ? fHost->widget.data() : nullptr;
    if (!w)
        return nullptr;
    // An overlay speaks for its placeholder.
    if (w->objectName().isEmpty() && w->parentWidget())
        return ControlFromWidget(w->parentWidget());
    return ControlFromWidget(w);
}

WindowRef CustomView::Window() const
{
    QWidget* w = fHost ? fHost->widget.data() : nullptr;
    return w ? WindowFromWidget(w) : nullptr;
}

// ---- Classes and controls --------------------------------------------------------

OSStatus RegisterViewClass(const std::string& className, ViewFactory factory)
{
    // An empty factory is refused here because the functions that create views call it without
    // checking.
    if (className.empty() || !factory || Classes().count(className))
        return paramErr;
    Classes()[className] = std::move(factory);
    return noErr;
}

bool IsViewClassRegistered(const std::string& className)
{
    return Classes().count(className) != 0;
}

namespace {

// The control's widget may carry a view itself or have an overlay as a direct child. An overlay is
// told by its empty objectName, so a named view that merely sits inside a container is not
// mistaken for the container's own.
CustomViewWidget* HostOf(ControlRef control)
{
    QWidget* w = ControlWidget(control);
    if (!w)
        return nullptr;
    if (auto* own = dynamic_cast<CustomViewWidget*>(w))
        return own;
    // An overlay on a placeholder.
    for (QObject* child : w->children())
        if (auto* overlay = dynamic_cast<CustomViewWidget*>(child); overlay && overlay->objectName().isEmpty())
            return overlay;
    return nullptr;
}

// Packs the widget's four-character dynamic properties into event parameters. A bool true becomes
// the typeSInt32 value 1, and the string "Hello" becomes five typeChar bytes with no terminator
// counted. Types not listed are passed as their string form.
Event InitializationEventOf(QWidget* widget)
{
    Event e('hiob', 2);  // the toolbox's initialisation event
    for (const QByteArray& name : widget->dynamicPropertyNames()) {
        if (name.size() != 4)
            continue;
        const FourCC code = FourCCFromString(name.toStdString());
        const QVariant value = widget->property(name.constData());
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            e.Set(code, typeSInt32, int32_t(value.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            e.Set(code, typeFloat, value.toDouble());
            break;
        default: {
            const std::string text = value.toString().toStdString();
            e.SetParameter(code, typeChar, text.data(), text.size());
            break;
        }
        }
    }
    return e;
}

}  // namespace

// Does not call Initialize, since the widget's properties are not set yet at this point;
// InitializeViewsInTree does that once the tree is complete.
QWidget* CreateRegisteredViewWidget(const std::string& className, QWidget* parent)
{
    auto it = Classes().find(className);
    if (it == Classes().end())
        return nullptr;
    return new CustomViewWidget(parent, it->second());
}

void InitializeViewsInTree(QWidget* root)
{
    if (!root)
        return;
    // CustomViewWidget has no meta-object of its own: findChildren<CustomViewWidget*>
    // would match every widget.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the root itself. Every view found is initialised on each call, so a
    // tree should be passed only once.
    widgets.prepend(root);
    for (QWidget* widget : widgets)
        if (auto* w = dynamic_cast<CustomViewWidget*>(widget); w && w->view() &&
                                                          w->view()->Initialize(InitializationEventOf(w)) != noErr)
            w->Drop();
}

OSStatus CreateView(const std::string& className, WindowRef window, const Rect& frame, ControlID id,
                    const Event& initialization, ControlRef* outControl)
{
    auto it = Classes().find(className);
    if (it == Classes().end())
        return paramErr;
    QWidget* parent = WindowContentWidget(window);
    auto* w = new CustomViewWidget(parent, it->second());
    // Runs before the name and frame are set, so Initialize cannot rely on Bounds() or Control()
    // here. On failure the widget is deleted without ever having been shown.
    const OSStatus err = w->view()->Initialize(initialization);
    if (err != noErr) {
        delete w;
        return err;
    }
    // This name is how the control is found later: signature 'ABCD' with id 7 gives "ABCD:7". It
    // also marks the widget as a control of its own rather than an overlay.
    w->setObjectName(QString::fromStdString(FourCCToString(id.signature) + ":" + std::to_string(id.id)));
    w->setGeometry(frame.left, frame.top, frame.width(), frame.height());
    // Qt keeps a child added to an already visible parent hidden until it is shown. Without a
    // parent, show() would open the view as a separate window.
    if (parent)
        w->show();
    ControlRef c = ControlFromWidget(w);
    if (outControl)
        *outControl = c;
    return noErr;
}

// Initialize is not called on this route, so the caller must pass a view that is ready to draw.
OSStatus AttachViewToControl(ControlRef placeholder, std::unique_ptr<CustomView> view)
{
    QWidget* w = ControlWidget(placeholder);
    if (!w || !view)
        return paramErr;
    // A placeholder carries one view at a time: a second attach deletes the old view and reuses
    // its widget, so no overlays pile up.
    if (CustomViewWidget* existing = HostOf(placeholder)) {
        existing->Replace(std::move(view));
        existing->update();
        return noErr;
    }
    auto* overlay = new CustomViewWidget(w, std::move(view));
    overlay->setGeometry(0, 0, w->width(), w->height());
    // Lets the overlay's eventFilter see the placeholder's resizes and follow them. The overlay is
    // left without an objectName, which HostOf and Control() depend on.
    w->installEventFilter(overlay);
    overlay->show();
    return noErr;
}

CustomView* GetViewFromControl(ControlRef control)
{
    CustomViewWidget* w = HostOf(control);
    return w ? w->view() : nullptr;
}

CustomView* GetViewByID(WindowRef window, ControlID id)
{
    ControlRef c = nullptr;
    if (GetControlByID(window, id, &c) != noErr)
        return nullptr;
    return GetViewFromControl(c);
}

OSStatus SetControlData(ControlRef control, FourCC tag, const void* data, size_t size)
{
    CustomView* view = GetViewFromControl(control);
    return view ? view->SetData(tag, data, size) : errUnknownControl;
}

void SetControlBounds(ControlRef control, const Rect& bounds)
{
    QWidget* w = ControlWidget(control);
    if (!w)
        return;
    // setGeometry expects the parent's coordinates, so the origin is converted from the window's
    // content; the size needs no conversion.
    QPoint origin(bounds.left, bounds.top);
    if (w->parentWidget())
        origin = FromContentCoordinates(w->parentWidget(), origin);
    w->setGeometry(origin.x(), origin.y(), bounds.width(), bounds.height());
}

OSStatus DrawViewInto(CustomView* view, BitmapContext& bitmap, int left, int top)
{
    auto* w = view && view->fHost ? dynamic_cast<CustomViewWidget*>(view->fHost->widget.data()) : nullptr;
    auto* painter = static_cast<QPainter*>(bitmap.PlatformPainter());
    if (!w || !painter)
        return paramErr;
    painter->save();
    painter->translate(left, top);
    // Set after the translation, so the clip is in view coordinates: a 100 by 50 view drawn at
    // (10, 20) can touch only x 10 to 110 and y 20 to 70 of the translated area.
    painter->setClipRect(0, 0, w->width(), w->height());
    w->Paint(*painter);
    painter->restore();
    return noErr;
}

OSStatus CopyWidgetShownPixels(QWidget* w, BitmapContext& bitmap)
{
    auto* painter = static_cast<QPainter*>(bitmap.PlatformPainter());
    QWidget* top = w ? w->window() : nullptr;
    // The grab needs a native window that is on a screen; a widget whose window has not been
    // created yet yields paramErr.
    QScreen* screen = top && top->windowHandle() ? top->windowHandle()->screen() : nullptr;
    if (!w || !painter || !screen || !w->isVisible())
        return paramErr;
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    const QPixmap shown = screen->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height());
    if (shown.isNull())
        return paramErr;
    painter->save();
    // Any transform the caller left on the painter is dropped so the pixels land in the bitmap's
    // corner, and Source mode replaces what was there instead of blending with it.
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawPixmap(0, 0, shown);
    painter->restore();
    return noErr;
}

uint32_t ServerScrollCount(CustomView* view)
{
    return view && view->fHost && view->fHost->screenCopy ? view->fHost->screenCopy->Scrolls() : 0;
}

OSStatus CopyViewShownPixels(CustomView* view, BitmapContext& bitmap)
{
    // A null view or host gives a null widget, which CopyWidgetShownPixels turns into paramErr.
    auto* w = view && view->fHost ? dynamic_cast<CustomViewWidget*>(view->fHost->widget.data()) : nullptr;
    return CopyWidgetShownPixels(w, bitmap);
}

// Calls the widget's Mouse directly, without a Qt event, so entering and leaving are tracked as
// for real input and a Down always has click count 1.
void SimulateViewMouse(CustomView* view, ViewMouse what, Point where)
{
    auto* w = view && view->fHost ? dynamic_cast<CustomViewWidget*>(view->fHost->widget.data()) : nullptr;
    if (w)
        w->Mouse(what, where);
}

}  // namespace toolbox
