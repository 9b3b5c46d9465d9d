// Windows on QWidget top-levels loaded with QUiLoader.
#include "toolbox/Windows.h"

#include "toolbox/Application.h"
#include "toolbox/Drawing.h"
#include "toolbox/Files.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Threads.h"
#include "toolbox/WindowsQt.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QDialog>
#include <QEnterEvent>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMoveEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QUiLoader>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace toolbox {

// Wraps each window's QWidget in a WindowData record and turns Qt's events into toolbox events.
// Adopt and AdoptOverlayChild make a record and enter it in LiveWindows; WindowFilter sends what
// happens to the widget to the record's event target; DisposeWindow takes the record out and
// deletes it. A WindowRef is a plain pointer that may outlive its window, so LiveWindows decides
// whether it may be dereferenced. Order holds windows front first and answers which one is in
// front. On top of this sit drawers, modal loops, floating windows that give way to modal dialogs,
// and widgets loaded from interface files.
class WindowFilter;

struct WindowData {
    // Turns null when Qt deletes the widget, as it does to a sheet's widget along with the parent
    // widget it was attached to. The record can outlast it, so test this before use.
    QPointer<QWidget> widget;
    std::unique_ptr<EventTarget> target;
    std::unique_ptr<WindowFilter> filter;
    WindowClass windowClass = WindowClass::Document;
    std::string name;
    // Tells this record from a later one that happens to get the same address; see WeakWindowRef.
    uint64_t serial = 0;
    // Set for sheets, drawers and overlay children, not owned, and cleared by DisposeWindow when
    // the parent goes.
    WindowRef parent = nullptr;
    std::function<void(DrawContext&)> contentDrawer;
    DrawerEdge drawerEdge = DrawerEdge::Right;
    int drawerMinWidth = 0, drawerMinHeight = 0;
    QSize drawerOpenedSize;  // the drawer's size before the screen first cut it
    std::map<FourCC, void*> properties;
    bool disposing = false;
    bool everShown = false;
    float alpha = 1.0f;  // kept here too: the offscreen platform has none
    std::optional<WindowLevel> level;  // set by SetWindowLevel
    bool heldBelowModal = false;       // a floating window while a modal dialog shows
    QEventLoop* modalLoop = nullptr;  // while a modal loop runs on the main stack
    bool modalRunning = false;
    // Needed beside modalLoop: the answer can come before the loop starts, or while the wait runs
    // without a QEventLoop.
    bool modalQuit = false;
    bool childOverlay = false;  // a child widget of `parent` (View.h's overlays)
    std::string title;      // without the modified mark
    bool modified = false;  // shown as a mark after the title
    bool tracking = false;  // the mouse-tracking region is enabled
    FourCC trackingSignature = 0;
    int32_t trackingID = 0;
    // Owned here, so its callback, which holds the bare record pointer, cannot fire once the
    // record is deleted.
    std::unique_ptr<QTimer> fadeTimer;
    std::vector<float> fadeSteps;
    // Index of the next step to apply; equal to the number of steps when the fade is done.
    size_t fadeNext = 0;
};

namespace {

// Goes up by one for each record and is not handed out again.
uint64_t sNextSerial = 1;
std::unordered_map<WindowRef, uint64_t>& LiveWindows()
{
    static std::unordered_map<WindowRef, uint64_t> sLive;
    return sLive;
}
// Activation order, front first.
std::vector<WindowRef>& Order()
{
    // A new window joins at the back and comes forward when first shown, selected or activated.
    // AdoptOverlayChild does not enter its windows here.
    static std::vector<WindowRef> sOrder;
    return sOrder;
}
void (*sDocumentHook)(WindowRef) = nullptr;
std::vector<void (*)(WindowRef)>& DisposalObservers()
{
    static std::vector<void (*)(WindowRef)> sObservers;
    return sObservers;
}
std::vector<void (*)(WindowRef)>& ShownObservers()
{
    static std::vector<void (*)(WindowRef)> sObservers;
    return sObservers;
}

// The modified mark is ours: Qt's needs a "[*]" in every title and warns
// about each window whose title came from its interface file without one.
void ShowTitle(WindowRef w)
{
    if (w->widget)
        w->widget->setWindowTitle(QString::fromStdString(w->title) + (w->modified ? QStringLiteral("*") : QString()));
}

// The classes whose buttons answer Return and Escape and whose first text field takes the focus on
// showing.
bool IsDialogLike(WindowRef w)
{
    return w->windowClass == WindowClass::Sheet || w->windowClass == WindowClass::Modal ||
           w->windowClass == WindowClass::Drawer;
}

QPushButton* ButtonWithCommand(QWidget* window, const QString& command)
{
    // Hidden and disabled buttons are passed over, so a key cannot press what a click could not.
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->property("command").toString() == command && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

QPushButton* DefaultButton(QWidget* window)
{
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisible() && b->isEnabled())
            return b;
    return nullptr;
}

// Return and Enter press the default button, Escape the cancel button (or
// the only button there is); keys a text field or a focused button keeps
// never get here.
bool PressButtonForKey(WindowRef w, QKeyEvent* key)
{
    // The Enter key of the number pad carries KeypadModifier; masking it out lets that key work
    // like Return. Any other modifier leaves the key alone.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;
    QPushButton* button = nullptr;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        button = DefaultButton(w->widget);
    } else if (key->key() == Qt::Key_Escape) {
        // Found by its command code rather than its label, so the button's wording does not
        // matter.
        button = ButtonWithCommand(w->widget, QStringLiteral("not!"));
        const QList<QPushButton*> all = w->widget->findChildren<QPushButton*>();
        // Hidden buttons count toward the number too, and the single button must also be the
        // default one, visible and enabled, to be pressed.
        if (!button && all.size() == 1)
            button = DefaultButton(w->widget);
    }
    if (!button)
        return false;
    // The click runs the button's command at once, and its handler may dispose of the window: w is
    // not touched after this.
    button->click();
    return true;
}

// Typing into a dialog goes to its first text field, every time it shows:
// a button left focused from last time would take a typed space as a click.
void FocusFirstTextField(QWidget* window)
{
    QWidget* w = window;
    // The focus chain is a ring, so the walk ends on coming back to the window. The test on
    // field->window() leaves out fields of child windows, and isVisibleTo asks whether the field
    // itself was hidden, whatever the state of the window.
    do {
        w = w->nextInFocusChain();
        if (auto* field = qobject_cast<QLineEdit*>(w); field && field->window() == window && field->isVisibleTo(window) &&
                                                       field->isEnabled() && !field->isReadOnly()) {
            field->setFocus(Qt::TabFocusReason);
            field->selectAll();
            return;
        }
    } while (w && w != window);
}

void MoveToFront(WindowRef w)
{
    auto& order = Order();
    auto it = std::find(order.begin(), order.end(), w);
    // Taking the old entry out first keeps a window from standing in the list twice; one that was
    // not in it is simply added.
    if (it != order.end())
        order.erase(it);
    order.insert(order.begin(), w);
}

// Floating windows, sheets, drawers and overlays never count as the front window for
// FrontNonFloatingWindow and GetNextWindowInOrder.
bool IsFrontCandidate(WindowRef w)
{
    return w->windowClass == WindowClass::Document || w->windowClass == WindowClass::Modal ||
           w->windowClass == WindowClass::Plain;
}

Rect ToRect(const QRect& r)
{
    // Right and bottom are exclusive here, while QRect's own right() and bottom() are one less, so
    // they are computed from the sizes.
    return Rect{int16_t(r.top()), int16_t(r.left()), int16_t(r.top() + r.height()), int16_t(r.left() + r.width())};
}

WindowClass ClassFromName(const QString& name)
{
    static const std::map<QString, WindowClass> kNames = {
        {"document", WindowClass::Document}, {"floating", WindowClass::Floating}, {"sheet", WindowClass::Sheet},
        {"drawer", WindowClass::Drawer},     {"modal", WindowClass::Modal},       {"overlay", WindowClass::Overlay},
        {"plain", WindowClass::Plain}};
    // A missing or unknown class name gives a document window; upper and lower case are alike.
    auto it = kNames.find(name.toLower());
    return it == kNames.end() ? WindowClass::Document : it->second;
}

}  // namespace

static void PlaceOpenDrawers(WindowRef parent);

namespace {

constexpr char kDrawerScrollName[] = "vantrelDrawerScroll";

// A drawer's interface-file widget inside a frameless scroll area of a
// window of its size: a screen smaller than the drawer scrolls it rather
// than hiding its lower controls.
QWidget* WrapInScrollArea(QWidget* content)
{
    auto* top = new QWidget;
    // Adopt sees only the new top widget and reads the title from it, so the title, name and class
    // move up from the content.
    top->setWindowTitle(content->windowTitle());
    top->setObjectName(content->objectName());
    top->setProperty("windowClass", content->property("windowClass"));
    // Taken before the content goes into the scroll area, which resizes it.
    const QSize size = content->size();
    auto* area = new QScrollArea(top);
    area->setObjectName(kDrawerScrollName);
    area->setFrameShape(QFrame::NoFrame);
    // The content grows with the area when there is room; the scroll bars come in only when the
    // area is smaller than the content's minimum.
    area->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    // The loaded widget may be a window in its own right; this makes it a plain child. The scroll
    // area then owns it.
    content->setWindowFlags(Qt::Widget);
    area->setWidget(content);
    top->resize(size);
    return top;
}

}  // namespace

// Turns close boxes into close requests and follows activation and bounds.
class WindowFilter : public QObject {
public:
    explicit WindowFilter(WindowRef w) : fWindow(w) {}
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object != fWindow->widget)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            if (fWindow->disposing)
                return false;
            // Qt must not close the window itself. The request goes to the window's handlers,
            // which may keep it open; if none takes it, the default handler from Adopt disposes of
            // the window or, for a drawer, hides it.
            event->ignore();
            SendWindowCloseRequest(fWindow);  // may dispose of fWindow
            // Nothing of the filter is used after the request either, since the record owns the
            // filter and takes it along.
            return true;
        case QEvent::KeyPress:
            // True stops the key here when a button was pressed; otherwise Qt goes on with it.
            return IsDialogLike(fWindow) && PressButtonForKey(fWindow, static_cast<QKeyEvent*>(event));
        case QEvent::Show:
            if (IsDialogLike(fWindow))
                FocusFirstTextField(fWindow->widget);
            // A drawer shown by a command is where the user types next.
            if (fWindow->windowClass == WindowClass::Drawer && !IsHeadless())
                fWindow->widget->activateWindow();
            for (auto observer : ShownObservers())
                observer(fWindow);
            return false;
        case QEvent::WindowActivate: {
            // Done before the event goes out, so a handler that asks for the front window already
            // gets this one.
            MoveToFront(fWindow);
            Event e(kEventClassWindow, kEventWindowActivated);
            e.Set(kEventParamDirectObject, typeWindowRef, fWindow);
            fWindow->target->send(e);
            return false;
        }
        case QEvent::WindowDeactivate: {
            Event e(kEventClassWindow, kEventWindowDeactivated);
            e.Set(kEventParamDirectObject, typeWindowRef, fWindow);
            fWindow->target->send(e);
            return false;
        }
        case QEvent::Enter:
        case QEvent::Leave: {
            Event e(kEventClassMouse, event->type() == QEvent::Enter ? kEventMouseEntered : kEventMouseExited);
            e.Set(kEventParamWindowRef, typeWindowRef, fWindow);
            // Crossings are sent for every window with this filter; the signature and ID are added
            // only while the tracking region is enabled, which lets a handler tell the two apart.
            if (fWindow->tracking) {
                e.Set(kEventParamMouseTrackingSignature, typeUInt32, uint32_t(fWindow->trackingSignature));
                e.Set(kEventParamMouseTrackingID, typeUInt32, uint32_t(fWindow->trackingID));
            }
            fWindow->target->send(e);
            return false;
        }
        case QEvent::MouseButtonPress: {
            // Only the left button is reported, and the press still goes on to the widget
            // afterwards.
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                return false;
            Event e(kEventClassWindow, kEventWindowClickContentRgn);
            e.Set(kEventParamDirectObject, typeWindowRef, fWindow);
            fWindow->target->send(e);
            return false;
        }
        case QEvent::ContextMenu: {
            const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
            Event e(kEventClassWindow, kEventWindowContextualMenuSelect);
            e.Set(kEventParamDirectObject, typeWindowRef, fWindow);
            e.Set(kEventParamMouseLocation, typeQDPoint, EventPoint{int16_t(at.y()), int16_t(at.x())});
            // Qt's own handling is stopped only when a handler took the event; with any other
            // result the widget may still act on it.
            return fWindow->target->send(e) == noErr;
        }
        case QEvent::Paint: {
            if (!fWindow->contentDrawer)
                return false;
            QWidget* widget = fWindow->widget;
            // Declared before the context, so it is destroyed after it: the context never outlives
            // the painter it draws on.
            QPainter painter(widget);
            auto context = DrawContext::OnPainter(&painter, widget->width(), widget->height());
            const auto drawer = fWindow->contentDrawer;  // it may replace itself
            drawer(*context);
            // The drawer replaces the widget's own painting; child widgets get paint events of
            // their own.
            return true;
        }
        case QEvent::Resize:
        case QEvent::Move: {
            // Changes to a hidden window are not reported, so a handler that lays out on this
            // event hears nothing of bounds set before the window shows.
            if (!fWindow->widget->isVisible())
                return false;
            PlaceOpenDrawers(fWindow);  // they follow their window
            Event e(kEventClassWindow, kEventWindowBoundsChanged);
            e.Set(kEventParamDirectObject, typeWindowRef, fWindow);
            e.Set(kEventParamCurrentBounds, typeQDRectangle, GetWindowBounds(fWindow));
            e.Set(kEventParamAttributes, typeUInt32, uint32_t(event->type() == QEvent::Resize ? 4 : 2));
            fWindow->target->send(e);
            return false;
        }
        default:
            return false;
        }
    }

private:
    // Not owned. The record owns the filter, so this pointer holds as long as the filter lives.
    WindowRef fWindow;
};

static void InstallModalWatcher();

// Makes the record for a top-level widget: event target, filter, window flags by class, and
// entries in LiveWindows and Order. The widget is not shown. DisposeWindow undoes all of this.
static WindowRef Adopt(QWidget* widget, WindowClass cls, const std::string& name)
{
    // Runs once, with the first window. Until then no provider is set from here; afterwards the
    // focus target is that of the front non-floating window, or null when none is visible.
    static const bool sFocusInstalled = [] {
        SetUserFocusTargetProvider([]() -> EventTarget* {
            WindowRef front = FrontNonFloatingWindow();
            return front ? front->target.get() : nullptr;
        });
        return true;
    }();
    (void)sFocusInstalled;
    auto* w = new WindowData;
    w->widget = widget;
    w->windowClass = cls;
    w->name = name;
    w->serial = sNextSerial++;
    w->title = widget->windowTitle().toStdString();
    w->target = std::make_unique<EventTarget>(GetApplicationEventTarget());
    // The target belongs to the record, so the captured pointer is good for as long as this
    // handler exists.
    w->target->setDefaultHandler([w](EventHandlerCallRef, Event& e) -> OSStatus {
        if (e.eventClass() == kEventClassWindow && e.kind() == kEventWindowClose) {
            // A drawer belongs to its parent, which opens it again and
            // disposes of it: its close box only closes it.
            if (w->windowClass == WindowClass::Drawer)
                CloseDrawer(w);
            else
                DisposeWindow(w);
            return noErr;
        }
        return eventNotHandledErr;
    });
    w->filter = std::make_unique<WindowFilter>(w);
    widget->installEventFilter(w->filter.get());
    // DisposeWindow alone deletes the widget, so Qt must not do it on a close.
    widget->setAttribute(Qt::WA_DeleteOnClose, false);

    Qt::WindowFlags flags = Qt::Window;
    switch (cls) {
    case WindowClass::Document:
        break;
    case WindowClass::Floating:
        flags = Qt::Tool | Qt::WindowStaysOnTopHint;
        // Floating windows stay on top even of modal dialogs, so the first one brings in the
        // watcher that holds them back.
        InstallModalWatcher();
        break;
    case WindowClass::Sheet:
        flags = Qt::Sheet | Qt::Dialog;
        break;
    case WindowClass::Drawer:
        flags = Qt::Tool;
        break;
    case WindowClass::Modal:
        flags = Qt::Dialog;
        // ModalWatcher knows a modal dialog by this setting.
        widget->setWindowModality(Qt::ApplicationModal);
        break;
    case WindowClass::Overlay:
        // An overlay has no frame, lets clicks through to what lies below and does not take the
        // activation when shown.
        flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::WindowTransparentForInput;
        widget->setAttribute(Qt::WA_ShowWithoutActivating);
        break;
    case WindowClass::Plain:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    }
    widget->setWindowFlags(flags);
    LiveWindows()[w] = w->serial;
    Order().push_back(w);
    // Called last, when the record is complete and already passes IsValidWindowRef, so the hook
    // can use the ordinary window calls on it.
    if (cls == WindowClass::Document && sDocumentHook)
        sDocumentHook(w);
    return w;
}

static void RefreshCommandWidgets(WindowRef w);

// Buttons and tab views with a "command" property send it to their window
// when the user clicks them; a tab view's new tab is current by then.
static void WireCommandButtons(WindowRef w)
{
    auto send = [w](FourCC code) {
        // The widget is deleted later than the record, so a signal may still come for a window
        // already gone. The lambda holds a bare pointer and must ask before using it.
        if (!IsValidWindowRef(w))
            return;
        Event e = MakeCommandEvent(code);
        w->target->send(e);
    };
    for (QTabWidget* tabs : w->widget->findChildren<QTabWidget*>()) {
        const QString command = tabs->property("command").toString();
        if (command.isEmpty())
            continue;
        const FourCC code = FourCCFromString(command.toStdString());
        QObject::connect(tabs, &QTabWidget::tabBarClicked, tabs, [tabs, code, send](int index) {
            if (index < 0)
                return;
            // The click signal can come before Qt has switched tabs. Setting the index here means
            // the command's handler sees the chosen tab. A click beside the tabs gives a negative
            // index and sends nothing.
            tabs->setCurrentIndex(index);
            send(code);
        });
    }
    for (QAbstractButton* button : w->widget->findChildren<QAbstractButton*>()) {
        const QString command = button->property("command").toString();
        if (command.isEmpty())
            continue;
        const FourCC code = FourCCFromString(command.toStdString());
        // clicked also comes from click(), so a button pressed by Return or Escape sends its
        // command, while a program's setChecked sends none.
        QObject::connect(button, &QAbstractButton::clicked, button, [code, send] { send(code); });
    }
    // A slider's command goes when the user lets it go.
    for (QAbstractSlider* slider : w->widget->findChildren<QAbstractSlider*>()) {
        const QString command = slider->property("command").toString();
        if (command.isEmpty())
            continue;
        const FourCC code = FourCCFromString(command.toStdString());
        QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [code, send] { send(code); });
    }
    // A pop-up menu's command goes when the user picks an item.
    for (QComboBox* popup : w->widget->findChildren<QComboBox*>()) {
        const QString command = popup->property("command").toString();
        if (command.isEmpty())
            continue;
        const FourCC code = FourCCFromString(command.toStdString());
        // activated comes only for a choice by the user, also when the same item is picked again;
        // setting the index in code sends no command.
        QObject::connect(popup, &QComboBox::activated, popup, [code, send] { send(code); });
    }
    RefreshCommandWidgets(w);
}

// A window's widgets with a command, under the availability hook.
static void RefreshCommandWidgets(WindowRef w)
{
    if (!w || !w->widget)
        return;
    for (QWidget* widget : w->widget->findChildren<QWidget*>()) {
        if (widget->property("command").toString().isEmpty())
            continue;
        // A widget held disabled for its command carries this property. It still counts as wanted;
        // going by isEnabled alone would pass the hold on as the program's own wish and the widget
        // could not come back.
        const bool wanted = widget->isEnabled() || widget->property("vantrelHeldDisabled").toBool();
        SetCommandWidgetEnabled(widget, wanted);
    }
}

void RefreshCommandWidgets()
{
    for (auto& [w, serial] : LiveWindows())
        RefreshCommandWidgets(w);
}

// Leaves *outWindow null when the interface widget cannot be loaded. The new window is wired but
// hidden until ShowWindow, OpenDrawer or ShowSheetWindow shows it.
OSStatus CreateWindowFromNib(const std::string& nibName, const std::string& windowName, WindowRef* outWindow)
{
    if (!outWindow)
        return paramErr;
    *outWindow = nullptr;
    QWidget* widget = LoadInterfaceWidget(nibName, windowName);
    if (!widget)
        return resNotFound;
    const WindowClass cls = ClassFromName(widget->property("windowClass").toString());
    ApplyDefaultMultilineTextFont(widget);
    if (cls == WindowClass::Drawer)
        widget = WrapInScrollArea(widget);
    WindowRef w = Adopt(widget, cls, windowName);
    // Comes after Adopt because the connections need the record they send to. For a drawer the
    // controls now lie deeper, inside the scroll area, and are found all the same, since the
    // search goes through all levels.
    WireCommandButtons(w);
    *outWindow = w;
    return noErr;
}

OSStatus CreateNewWindow(WindowClass windowClass, const Rect& bounds, WindowRef* outWindow)
{
    if (!outWindow)
        return paramErr;
    // A QWidget cannot be made before the application object exists.
    InitApplication();
    auto* widget = new QWidget;
    // The bounds are those of the content; a title bar or frame comes on top.
    widget->setGeometry(bounds.left, bounds.top, bounds.width(), bounds.height());
    *outWindow = Adopt(widget, windowClass, "");
    return noErr;
}

// Takes a window apart in a fixed order: the closed event and the observers while the record still
// exists, then the lists and other windows' links, then the widget, then the record. Unknown
// references and calls made again from inside a handler do nothing.
void DisposeWindow(WindowRef w)
{
    if (!IsValidWindowRef(w) || w->disposing)
        return;
    // From here IsValidWindowRef is false. Handlers and observers below hold a pointer that can
    // serve as a key, but the public getters already answer as for a window that is gone.
    w->disposing = true;
    {
        Event e(kEventClassWindow, kEventWindowClosed);
        e.Set(kEventParamDirectObject, typeWindowRef, w);
        w->target->send(e);
    }
    for (auto observer : DisposalObservers())
        observer(w);
    // Lets RunAppModalLoopForWindow return; its weak reference then tells it not to touch the
    // record.
    if (w->modalLoop)
        w->modalLoop->quit();
    LiveWindows().erase(w);
    auto& order = Order();
    order.erase(std::remove(order.begin(), order.end(), w), order.end());
    // No record may keep a pointer to w. Sheets and drawers stay alive without a parent until they
    // are disposed of themselves.
    for (auto& [other, serial] : LiveWindows())
        if (other->parent == w) {
            other->parent = nullptr;
            if (other->childOverlay && other->widget) {
                // An overlay outlives the window it was lent to.
                other->widget->hide();
                // Detached so that deleting the parent's widget does not delete this one too.
                // Hiding it first keeps it from standing on the screen as a window of its own.
                other->widget->setParent(nullptr);
            }
        }
    if (QWidget* widget = w->widget) {
        // The record owns the filter, and the widget lives on until deleteLater takes effect, so
        // the two are parted before the record goes.
        widget->removeEventFilter(w->filter.get());
        widget->hide();
        widget->deleteLater();  // we may be inside one of its own events
    }
    delete w;
}

void AddWindowDisposalObserver(void (*observer)(WindowRef))
{
    auto& observers = DisposalObservers();
    // Adding the same function twice has no effect, so each observer is called once per window.
    if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

void AddWindowShownObserver(void (*observer)(WindowRef))
{
    auto& observers = ShownObservers();
    if (observer && std::find(observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back(observer);
}

bool IsValidWindowRef(WindowRef w)
{
    // The pointer is first looked up by value and dereferenced only when found, so a stale one
    // does no harm. A new window at an old address would pass; WeakWindowRef catches that case.
    return w && LiveWindows().count(w) && !w->disposing;
}

WeakWindowRef::WeakWindowRef(WindowRef window)
{
    if (IsValidWindowRef(window)) {
        fWindow = window;
        // Stays unset together with fWindow when the window is not valid at this point; get() then
        // returns null.
        fSerial = window->serial;
    }
}

WindowRef WeakWindowRef::get() const
{
    if (!fWindow)
        return nullptr;
    auto it = LiveWindows().find(fWindow);
    // The address alone is not enough: if the window had serial 7 and a new one with serial 12 now
    // sits at the same address, the numbers differ and the answer is null.
    return (it != LiveWindows().end() && it->second == fSerial && !fWindow->disposing) ? fWindow : nullptr;
}

EventTarget* GetWindowEventTarget(WindowRef w)
{
    return IsValidWindowRef(w) ? w->target.get() : nullptr;
}

WindowClass GetWindowClass(WindowRef w)
{
    // Document stands for an unknown reference too, so callers that must tell the two apart check
    // IsValidWindowRef first.
    return IsValidWindowRef(w) ? w->windowClass : WindowClass::Document;
}

std::string GetWindowName(WindowRef w)
{
    return IsValidWindowRef(w) ? w->name : std::string();
}

void ShowWindow(WindowRef w)
{
    if (!IsValidWindowRef(w) || !w->widget)
        return;
    const bool first = !w->everShown;
    w->everShown = true;
    w->widget->show();
    // Only the first showing changes the order. A window hidden and shown again keeps its place
    // until it is activated or selected.
    if (first && w->windowClass != WindowClass::Overlay)
        MoveToFront(w);
}

void HideWindow(WindowRef w)
{
    if (IsValidWindowRef(w) && w->widget)
        w->widget->hide();
}

bool IsWindowVisible(WindowRef w)
{
    return IsValidWindowRef(w) && w->widget && w->widget->isVisible();
}

void SelectWindow(WindowRef w)
{
    if (!IsValidWindowRef(w) || !w->widget)
        return;
    // The order changes at once, without waiting for Qt's activation event, so FrontWindow is
    // right as soon as this returns. A hidden window is moved up but not shown.
    MoveToFront(w);
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    if (w->widget->isMinimized())
        w->widget->setWindowState(w->widget->windowState() & ~Qt::WindowMinimized);
    w->widget->raise();
    w->widget->activateWindow();
}

void SetWindowTitle(WindowRef w, const std::string& title)
{
    if (!IsValidWindowRef(w))
        return;
    w->title = title;
    ShowTitle(w);
}

std::string GetWindowTitle(WindowRef w)
{
    return IsValidWindowRef(w) ? w->title : std::string();
}

Rect GetWindowBounds(WindowRef w)
{
    if (!IsValidWindowRef(w) || !w->widget)
        return {};
    // The content's rectangle in screen coordinates; GetWindowStructureBounds gives the one with
    // the frame. A window that is gone gives an empty rectangle.
    return ToRect(w->widget->geometry());
}

void SetWindowBounds(WindowRef w, const Rect& r)
{
    // Empty or reversed rectangles become one pixel wide or high.
    if (IsValidWindowRef(w) && w->widget)
        w->widget->setGeometry(r.left, r.top, std::max(1, r.width()), std::max(1, r.height()));
}

void MoveWindow(WindowRef w, int left, int top)
{
    // The content's corner, as GetWindowBounds reports it (move() would
    // place the frame).
    if (IsValidWindowRef(w) && w->widget) {
        const QRect g = w->widget->geometry();
        w->widget->setGeometry(left, top, g.width(), g.height());
    }
}

void SizeWindow(WindowRef w, int width, int height)
{
    if (IsValidWindowRef(w) && w->widget)
        w->widget->resize(std::max(1, width), std::max(1, height));
}

Rect GetMainScreenAvailableBounds()
{
    InitApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen this is 1024 wide and 768 high; the order is top, left, bottom, right.
    return screen ? ToRect(screen->availableGeometry()) : Rect{0, 0, 768, 1024};
}

// Keeps enough of a window in the area to get hold of it. It may hang over the left, right or
// bottom edge but never over the top, where its title bar is. A frame larger than the area is cut
// down.
Rect KeepWindowFrameInArea(const Rect& frame, const Rect& area)
{
    constexpr int kStrip = 40;
    const int width = std::clamp(frame.width(), 0, std::max(0, area.width()));
    const int height = std::clamp(frame.height(), 0, std::max(0, area.height()));
    // A window narrower than the strip must lie in the area whole: at width 30 the strip is 30.
    const int strip = std::min(kStrip, width);
    // A side cut to the area's size starts at its edge; otherwise the
    // lowest and highest edges that keep the strip on the area.
    const int left = width < frame.width()
                         ? int(area.left)
                         : std::clamp(int(frame.left), area.left - width + strip,
                                      std::max(area.left - width + strip, area.right - strip));
    // With an area from 0 to 768 a tall enough frame may start between 0 and 728: -20 becomes 0
    // and 900 becomes 728.
    const int top = height < frame.height()
                        ? int(area.top)
                        : std::clamp(int(frame.top), int(area.top),
                                     std::max(int(area.top), area.bottom - std::min(kStrip, height)));
    return Rect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
}

Rect KeepWindowFrameOnScreen(const Rect& frame)
{
    InitApplication();
    // At least one pixel each way, so that an empty frame still overlaps the screen it lies on.
    const QRect wanted(frame.left, frame.top, std::max(1, frame.width()), std::max(1, frame.height()));
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(wanted);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        // The screen with the largest shared area wins, the first one on a tie. A frame that
        // touches no screen goes to the main one.
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    const Rect area = best ? ToRect(best->availableGeometry()) : GetMainScreenAvailableBounds();
    return KeepWindowFrameInArea(frame, area);
}

void CenterWindow(WindowRef w, WindowRef parent)
{
    if (!IsValidWindowRef(w) || !w->widget)
        return;
    QRect area;
    // A null parent, or one that is gone, centers the window on the main screen instead.
    if (IsValidWindowRef(parent) && parent->widget)
        area = parent->widget->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    else
        return;
    QRect g = w->widget->geometry();
    g.moveCenter(area.center());
    w->widget->move(g.topLeft());
}

void SetWindowAlpha(WindowRef w, float alpha)
{
    if (!IsValidWindowRef(w) || !w->widget)
        return;
    w->alpha = std::clamp(alpha, 0.0f, 1.0f);
    // The offscreen platform has no opacity and says so on every call.
    if (!IsHeadless())
        w->widget->setWindowOpacity(w->alpha);
}

// Applies the steps one per interval, the first after a full interval. With steps 0.5 and 0 at 50
// ms, the window is at 0.5 after 50 ms and at 0 after 100. A new call replaces a running fade and
// starts from its own first step.
void FadeWindowAlpha(WindowRef w, const std::vector<float>& steps, int intervalMs)
{
    if (!IsValidWindowRef(w) || !w->widget)
        return;
    // Made at the first fade and kept for later ones, so the timeout is connected once.
    if (!w->fadeTimer) {
        w->fadeTimer = std::make_unique<QTimer>();
        QObject::connect(w->fadeTimer.get(), &QTimer::timeout, w->fadeTimer.get(), [w] {
            if (w->fadeNext >= w->fadeSteps.size()) {
                w->fadeTimer->stop();
                return;
            }
            SetWindowAlpha(w, w->fadeSteps[w->fadeNext++]);
            // Stopped in the same tick as the last step, so IsWindowFading turns false once the
            // final value is set and not an interval later.
            if (w->fadeNext >= w->fadeSteps.size())
                w->fadeTimer->stop();
        });
    }
    w->fadeSteps = steps;
    for (float& a : w->fadeSteps)
        a = std::clamp(a, 0.0f, 1.0f);
    w->fadeNext = 0;
    // An empty list ends a running fade and leaves the alpha where it is.
    if (w->fadeSteps.empty()) {
        w->fadeTimer->stop();
        return;
    }
    // An interval of 0 would fire on every turn of the event loop.
    w->fadeTimer->start(std::max(1, intervalMs));
}

bool IsWindowFading(WindowRef w)
{
    return IsValidWindowRef(w) && w->fadeTimer && w->fadeTimer->isActive();
}

void SetWindowMouseTrackingRegion(WindowRef w, FourCC signature, int32_t id, bool enabled)
{
    if (!IsValidWindowRef(w) || !w->widget)
        return;
    w->tracking = enabled;
    w->trackingSignature = signature;
    w->trackingID = id;
}

bool IsWindowMouseTrackingEnabled(WindowRef w)
{
    return IsValidWindowRef(w) && w->tracking;
}

// Sends a made-up crossing through Qt, so it takes the same way through WindowFilter as a real
// one. sendEvent delivers it before this returns.
void SendMouseCrossing(WindowRef w, bool entered)
{
    if (!IsValidWindowRef(w) || !w->widget)
        return;
    if (entered) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(w->widget->mapToGlobal(QPoint(1, 1))));
        QCoreApplication::sendEvent(w->widget, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w->widget, &e);
    }
}

float GetWindowAlpha(WindowRef w)
{
    // A window that is gone reads as fully transparent.
    return IsValidWindowRef(w) ? w->alpha : 0.0f;
}

void SetWindowModified(WindowRef w, bool modified)
{
    // An unchanged state leaves the title alone, so calling this on every edit costs little.
    if (!IsValidWindowRef(w) || w->modified == modified)
        return;
    w->modified = modified;
    ShowTitle(w);
}

bool IsWindowModified(WindowRef w)
{
    return IsValidWindowRef(w) && w->modified;
}

void ShowSheetWindow(WindowRef sheet, WindowRef parent)
{
    if (!IsValidWindowRef(sheet) || !sheet->widget)
        return;
    if (IsValidWindowRef(parent) && parent->widget) {
        sheet->parent = parent;
        const Qt::WindowFlags flags = sheet->widget->windowFlags();
        // The window flags are handed over with the new parent: without them the sheet would
        // become a child drawn inside the window.
        sheet->widget->setParent(parent->widget, flags | Qt::Dialog);
        // Blocks the parent window only, while other windows stay usable. Without a valid parent
        // the sheet is shown as it is.
        sheet->widget->setWindowModality(Qt::WindowModal);
        CenterWindow(sheet, parent);
    }
    sheet->everShown = true;
    sheet->widget->show();
}

void HideSheetWindow(WindowRef sheet)
{
    HideWindow(sheet);
}

void SetDrawerParent(WindowRef drawer, WindowRef parent)
{
    if (IsValidWindowRef(drawer) && IsValidWindowRef(parent))
        drawer->parent = parent;
}

void SetDrawerPreferredEdge(WindowRef drawer, DrawerEdge edge, int minimumWidth, int minimumHeight)
{
    if (!IsValidWindowRef(drawer))
        return;
    drawer->drawerEdge = edge;
    // These measure the content; PlaceDrawer adds the frame.
    drawer->drawerMinWidth = std::max(0, minimumWidth);
    drawer->drawerMinHeight = std::max(0, minimumHeight);
}

// Only one of width and height counts, the one across the edge. For a parent frame from 200 to 800
// across, a right drawer 250 wide gets left 800 and right 1050, a left one -50 and 200. The result
// may reach past the screen; DrawerBoundsOnScreen sees to that.
Rect DrawerBoundsForParent(const Rect& parentFrame, DrawerEdge edge, int width, int height)
{
    // A side drawer spans the window's height beside it, a top or bottom
    // drawer its width above or below it: two drawers of one window on
    // different edges never reach into each other's strip.
    Rect r{};
    switch (edge) {
    case DrawerEdge::Right:
    case DrawerEdge::Left:
        r.top = parentFrame.top;
        r.bottom = parentFrame.bottom;
        r.left = int16_t(edge == DrawerEdge::Right ? parentFrame.right : parentFrame.left - width);
        r.right = int16_t(r.left + width);
        break;
    case DrawerEdge::Bottom:
    case DrawerEdge::Top:
        r.left = parentFrame.left;
        r.right = parentFrame.right;
        r.top = int16_t(edge == DrawerEdge::Bottom ? parentFrame.bottom : parentFrame.top - height);
        r.bottom = int16_t(r.top + height);
        break;
    }
    return r;
}

namespace {

bool IsSideEdge(DrawerEdge edge)
{
    return edge == DrawerEdge::Left || edge == DrawerEdge::Right;
}

DrawerEdge OppositeEdge(DrawerEdge edge)
{
    switch (edge) {
    case DrawerEdge::Left: return DrawerEdge::Right;
    case DrawerEdge::Right: return DrawerEdge::Left;
    case DrawerEdge::Top: return DrawerEdge::Bottom;
    case DrawerEdge::Bottom: return DrawerEdge::Top;
    }
    return edge;
}

// The part of [a, b) that lies within [low, high).
int Overlap(int a, int b, int low, int high)
{
    // Zero when the two do not meet. For [800,1050) within [0,1024) it is 1024 - 800 = 224.
    return std::max(0, std::min(b, high) - std::max(a, low));
}

// [a, a + length) moved into [low, high), cut to it when longer.
std::pair<int, int> HoldWithin(int a, int length, int low, int high)
{
    length = std::min(length, std::max(0, high - low));
    // A start of 800 with length 250 in [0,1024) is pulled back to 774, giving [774,1024). The max
    // keeps the limits in order when the range is empty.
    a = std::clamp(a, low, std::max(low, high - length));
    return {a, a + length};
}

}  // namespace

// Places the drawer on the wished edge, on the opposite one if that serves better, and at last
// pushes or cuts it to fit the screen. The edge the drawer prefers is not changed, so it returns
// there once there is room again.
Rect DrawerBoundsOnScreen(const Rect& parentFrame, DrawerEdge edge, int width, int height, const Rect& screen)
{
    const bool side = IsSideEdge(edge);
    auto place = [&](DrawerEdge e) {
        Rect r = DrawerBoundsForParent(parentFrame, e, width, height);
        // Along the window's edge the drawer is as long as the window, or longer when its content
        // needs more.
        if (side)
            r.bottom = int16_t(r.top + std::max(r.height(), height));
        else
            r.right = int16_t(r.left + std::max(r.width(), width));
        return r;
    };
    // Along the axis the drawer opens on: its own edge when it fits, else
    // the other one when that fits or has more room.
    auto room = [&](const Rect& r) {
        return side ? Overlap(r.left, r.right, screen.left, screen.right)
                    : Overlap(r.top, r.bottom, screen.top, screen.bottom);
    };
    Rect r = place(edge);
    const int wanted = side ? r.width() : r.height();
    if (room(r) < wanted) {
        const Rect other = place(OppositeEdge(edge));
        // With the parent from 200 to 800, a width of 250 and a screen 1024 wide, the right has
        // room for 224 and the left for 200, so the drawer stays right. With the parent's left at
        // 300 the left side holds all 250 and wins.
        if (room(other) >= wanted || room(other) > room(r))
            r = other;
    }
    // Whatever still does not fit is moved in, over the parent if need be: in the first case above
    // the drawer ends up at 774 to 1024 and covers 26 pixels of its window.
    const auto [left, right] = HoldWithin(r.left, r.width(), screen.left, screen.right);
    const auto [top, bottom] = HoldWithin(r.top, r.height(), screen.top, screen.bottom);
    return {int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// Works out the drawer's outer size from its content, lets DrawerBoundsOnScreen find the place and
// turns the result back into content geometry. It does nothing without a live parent.
static void PlaceDrawer(WindowRef drawer)
{
    if (!IsValidWindowRef(drawer) || !drawer->widget || !IsValidWindowRef(drawer->parent) ||
        !drawer->parent->widget)
        return;
    QWidget* d = drawer->widget;
    // Measured with the parent's frame, so the drawer stands beside the border and not over it.
    const QRect frame = drawer->parent->widget->frameGeometry();
    const Rect parentFrame{int16_t(frame.top()), int16_t(frame.left()), int16_t(frame.top() + frame.height()),
                           int16_t(frame.left() + frame.width())};
    // The drawer's own frame around its content.
    const QRect own = d->frameGeometry();
    const QRect content = d->geometry();
    const int extraW = own.width() - content.width();
    const int extraH = own.height() - content.height();
    // What the drawer's content asks for (it scrolls inside the drawer when
    // the screen gives it less).
    QWidget* inner = d;
    if (auto* area = d->findChild<QScrollArea*>(kDrawerScrollName, Qt::FindDirectChildrenOnly); area && area->widget())
        inner = area->widget();
    // Recorded at the first placement only. Read again after the screen had cut the drawer, it
    // would take the cut size for the wished one, and the drawer would not grow back.
    if (!drawer->drawerOpenedSize.isValid())
        drawer->drawerOpenedSize = content.size();
    const QSize opened = drawer->drawerOpenedSize;
    const QSize hint = inner->sizeHint().expandedTo(inner->minimumSizeHint());
    const QSize least = inner->minimumSizeHint().expandedTo(inner->minimumSize());
    // Across its edge the drawer takes what it asks for; along it, its
    // window's length, or the least its content needs when that is more.
    const bool side = IsSideEdge(drawer->drawerEdge);
    // For a side drawer with minimum 200, hint 240, opened width 260 and a frame of 10, this gives
    // 270. For a top or bottom drawer the width is only a lower limit, as the window's width is
    // used when larger.
    const int width = std::max({drawer->drawerMinWidth, side ? hint.width() : least.width(),
                                side ? opened.width() : 0}) + extraW;
    const int height = std::max({drawer->drawerMinHeight, side ? least.height() : hint.height(),
                                 side ? 0 : opened.height()}) + extraH;
    // The parent's screen, not the drawer's: the drawer may still lie on another one from before.
    QScreen* screen = drawer->parent->widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const Rect r = screen ? DrawerBoundsOnScreen(parentFrame, drawer->drawerEdge, width, height,
                                                 ToRect(screen->availableGeometry()))
                          : DrawerBoundsForParent(parentFrame, drawer->drawerEdge, width, height);
    // setGeometry places the content, so the drawer's own border and title bar are added back to
    // the outer corner.
    const int left = r.left + (content.left() - own.left());
    const int top = r.top + (content.top() - own.top());
    d->setGeometry(left, top, std::max(1, r.width() - extraW), std::max(1, r.height() - extraH));
}

static void PlaceOpenDrawers(WindowRef parent)
{
    // Hidden drawers are left alone, as OpenDrawer places them when they show.
    for (auto& [w, serial] : LiveWindows())
        if (w->windowClass == WindowClass::Drawer && w->parent == parent && w->widget && w->widget->isVisible())
            PlaceDrawer(w);
}

void OpenDrawer(WindowRef drawer)
{
    if (!IsValidWindowRef(drawer) || !drawer->widget)
        return;
    drawer->everShown = true;
    // Shown before it is placed, because a window that has never been shown has no frame to
    // measure yet.
    drawer->widget->show();
    PlaceDrawer(drawer);
}

void CloseDrawer(WindowRef drawer)
{
    // The drawer is only hidden; its record, parent and controls' state stay for the next opening.
    HideWindow(drawer);
}

WindowRef GetWindowParent(WindowRef w)
{
    return IsValidWindowRef(w) && IsValidWindowRef(w->parent) ? w->parent : nullptr;
}

namespace {
ModalWindowHook& ModalHook()
{
    static ModalWindowHook hook;
    return hook;
}
}  // namespace

void SetModalWindowHook(ModalWindowHook hook)
{
    ModalHook() = std::move(hook);
}

// Shows the window and returns once QuitAppModalLoopForWindow is called for it or it is disposed
// of. It neither hides the window nor tells which of the two happened. A window already in such a
// loop is refused with paramErr.
OSStatus RunAppModalLoopForWindow(WindowRef w)
{
    if (!IsValidWindowRef(w) || !w->widget || w->modalRunning)
        return paramErr;
    w->modalRunning = true;
    w->modalQuit = false;
    // Set before the showing, so that ModalWatcher takes the window for a modal dialog when its
    // Show event comes.
    w->widget->setWindowModality(Qt::ApplicationModal);
    ShowWindow(w);
    SelectWindow(w);
    // Any handler run during the wait may dispose of the window, so from the hook on it is reached
    // through this reference.
    const WeakWindowRef weak(w);
    if (ModalHook()) {
        const ModalWindowHook hook = ModalHook();  // a copy: the hook may replace itself
        hook(w);
        if (!weak.get())
            return noErr;
    }
    if (InCooperativeThread()) {
        // A thread never runs an event loop of its own: the main context
        // dispatches while this one waits for the loop's end.
        RunEventsUntil([&] { return !weak.get() || weak.get()->modalQuit; }, kEventDurationForever);
    } else {
        QEventLoop loop;
        w->modalLoop = &loop;
        // The hook may have ended the loop already, when modalLoop was still null and only the
        // flag could be set. Entering exec then would wait for a quit that has passed.
        if (!w->modalQuit)
            loop.exec();
        // Once the application's loop was told to quit, a new event loop
        // returns at once: the window still waits for its answer.
        if (weak.get() && !weak.get()->modalQuit) {
            // The loop has ended, so a later quit goes by the flag alone, which the condition
            // below watches.
            weak.get()->modalLoop = nullptr;
            RunEventsUntil([&] { return !weak.get() || weak.get()->modalQuit; }, kEventDurationForever);
        }
    }
    // Resets the state so the window can run modally again; a window that is gone needs nothing.
    if (WindowRef still = weak.get()) {
        still->modalLoop = nullptr;
        still->modalRunning = false;
    }
    return noErr;
}

OSStatus QuitAppModalLoopForWindow(WindowRef w)
{
    if (!IsValidWindowRef(w) || !w->modalRunning)
        return paramErr;
    // The flag ends a wait in RunEventsUntil and the quit below ends a QEventLoop. Only one of
    // them is running, but the caller need not know which.
    w->modalQuit = true;
    if (w->modalLoop)
        w->modalLoop->quit();
    return noErr;
}

WindowRef FrontNonFloatingWindow()
{
    // Walks from the front and skips hidden windows, which keep their place in the order.
    for (WindowRef w : Order())
        if (IsFrontCandidate(w) && w->widget && w->widget->isVisible())
            return w;
    return nullptr;
}

WindowRef FrontWindow()
{
    // Unlike FrontNonFloatingWindow this counts every class in the list, so a floating window or a
    // drawer can be the answer.
    for (WindowRef w : Order())
        if (w->widget && w->widget->isVisible())
            return w;
    return nullptr;
}

WindowRef GetNextWindowInOrder(WindowRef window)
{
    auto& order = Order();
    // The starting window may itself be hidden or of another class; only its place in the order
    // matters.
    auto it = std::find(order.begin(), order.end(), window);
    if (it == order.end())
        return nullptr;
    for (++it; it != order.end(); ++it)
        if (IsFrontCandidate(*it) && (*it)->widget && (*it)->widget->isVisible())
            return *it;
    return nullptr;
}

std::vector<WindowRef> WindowsInOrder()
{
    // A copy, so the caller may select or dispose of windows while walking it.
    return Order();
}

void SetWindowProperty(WindowRef w, FourCC key, void* value)
{
    // The record stores the bare pointer and does not free it on disposal; whoever set the value
    // still looks after it.
    if (IsValidWindowRef(w))
        w->properties[key] = value;
}

void* GetWindowProperty(WindowRef w, FourCC key)
{
    if (!IsValidWindowRef(w))
        return nullptr;
    auto it = w->properties.find(key);
    return it == w->properties.end() ? nullptr : it->second;
}

// Returns what the handlers answered. The window may be gone by then, so callers check the
// reference before using it again.
OSStatus SendWindowCloseRequest(WindowRef w)
{
    if (!IsValidWindowRef(w))
        return errUnknownWindow;
    Event e(kEventClassWindow, kEventWindowClose, kEventAttributeUserEvent);
    e.Set(kEventParamDirectObject, typeWindowRef, w);
    return w->target->send(e);
}

OSStatus SendWindowBoundsChanged(WindowRef w, const Rect& bounds)
{
    if (!IsValidWindowRef(w))
        return errUnknownWindow;
    // Only the event: its handler lays the window out. Callers hand over
    // port rectangles (origin 0,0) that carry a size and no place.
    Event e(kEventClassWindow, kEventWindowBoundsChanged, kEventAttributeUserEvent);
    e.Set(kEventParamDirectObject, typeWindowRef, w);
    e.Set(kEventParamAttributes, typeUInt32, uint32_t(2));
    e.Set(kEventParamCurrentBounds, typeQDRectangle, bounds);
    return w->target->send(e);
}

// Changes how the window stacks, whatever its class, by giving it new window flags. GetWindowLevel
// prefers the level stored here to the one the class implies.
void SetWindowLevel(WindowRef w, WindowLevel level)
{
    QWidget* widget = WindowWidget(w);
    if (!widget)
        return;
    w->level = level;
    Qt::WindowFlags flags = Qt::Window;
    if (level == WindowLevel::Utility)
        flags = Qt::Tool;
    else if (level == WindowLevel::Floating)
        flags = Qt::Tool | (w->heldBelowModal ? Qt::WindowFlags() : Qt::WindowStaysOnTopHint);
    if (level == WindowLevel::Floating)
        InstallModalWatcher();
    const bool visible = widget->isVisible();
    // New flags can make Qt build the native window anew, so place and visibility are noted and
    // put back.
    const QRect geometry = widget->geometry();
    widget->setWindowFlags(flags);  // hides a shown window
    widget->setGeometry(geometry);
    if (visible)
        widget->show();
}

WindowLevel GetWindowLevel(WindowRef w)
{
    if (!IsValidWindowRef(w))
        return WindowLevel::Document;
    if (w->level)
        return *w->level;
    return w->windowClass == WindowClass::Floating ? WindowLevel::Floating : WindowLevel::Document;
}

bool IsWindowKeptAbove(WindowRef w)
{
    QWidget* widget = WindowWidget(w);
    // Reads the flag in force and not the level: a floating window held below a dialog still has
    // level Floating but answers false here.
    return widget && widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

namespace {

bool IsAppModalWindow(const QWidget* w)
{
    return w && w->isWindow() && w->windowModality() == Qt::ApplicationModal;
}

// Floating windows stay above the others, and so above a modal dialog: while
// one shows they become ordinary tool windows and go below it.
void HoldFloatingWindowsBelowModal(bool hold)
{
    for (auto& [w, serial] : LiveWindows()) {
        QWidget* widget = w->widget;
        // Windows already in the wanted state are skipped, so a second dialog does not hide and
        // show them again.
        if (!widget || w->disposing || GetWindowLevel(w) != WindowLevel::Floating || w->heldBelowModal == hold)
            continue;
        w->heldBelowModal = hold;
        const bool visible = widget->isVisible();
        const QRect geometry = widget->geometry();
        // Put back after showing, since an overlay raised to the floating level has this attribute
        // set for good.
        const bool quiet = widget->testAttribute(Qt::WA_ShowWithoutActivating);
        widget->setWindowFlag(Qt::WindowStaysOnTopHint, !hold);  // hides a shown window
        widget->setGeometry(geometry);
        if (visible) {
            widget->setAttribute(Qt::WA_ShowWithoutActivating, true);  // the dialog keeps the keyboard
            widget->show();
            widget->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
            widget->setGeometry(geometry);  // a new frame may have moved it
            if (hold)
                widget->lower();
        }
    }
}

// Sits on the application object and so sees the events of every object in it; the test on the
// type comes first to let the bulk of them pass quickly. A modal dialog that shows holds the
// floating windows down, and the last one to hide lets them up.
class ModalWatcher : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto* widget = qobject_cast<QWidget*>(object);
        if (!IsAppModalWindow(widget))
            return false;
        if (event->type() == QEvent::Show) {
            HoldFloatingWindowsBelowModal(true);
            // The floating windows have just been shown again, so the dialog is brought back above
            // them.
            widget->raise();
            return false;
        }
        // With two dialogs open, closing one finds the other still visible and keeps the hold;
        // closing the second frees the windows. The one being hidden is left out of the search.
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other != widget && IsAppModalWindow(other) && other->isVisible())
                return false;  // another modal dialog still shows
        HoldFloatingWindowsBelowModal(false);
        return false;
    }
};

}  // namespace

static void InstallModalWatcher()
{
    static bool sInstalled = false;
    // Without an application object the flag stays false, so a later call can still install the
    // watcher.
    if (sInstalled || !qApp)
        return;
    sInstalled = true;
    auto* watcher = new ModalWatcher;
    watcher->setParent(qApp);
    qApp->installEventFilter(watcher);
}

bool IsHeadless()
{
    return QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal";
}

// ---- Internal ---------------------------------------------------------------

namespace {

// Custom view classes registered by name are made by their factories.
class ViewClassLoader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        if (QWidget* view = CreateRegisteredViewWidget(className.toStdString(), parent)) {
            // A factory gets only the class name and the parent, so the object name is set here.
            // HIViewFindBySigAndID looks views up by that name.
            view->setObjectName(name);
            return view;
        }
        return QUiLoader::createWidget(className, parent, name);
    }
};

}  // namespace

QWidget* LoadInterfaceWidget(const std::string& nibName, const std::string& name)
{
    InitApplication();
    const std::string path = InterfaceFilePath(nibName, name);
    QFile file(QString::fromStdString(path));
    // No path, or a file that cannot be read, gives null, which CreateWindowFromNib reports as
    // resNotFound.
    if (path.empty() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    ViewClassLoader loader;
    // Images named in the file are found beside it.
    loader.setWorkingDirectory(QFileInfo(QString::fromStdString(path)).absoluteDir());
    QWidget* root = loader.load(&file, nullptr);
    InitializeViewsInTree(root);
    return root;
}

// Makes a record for a widget that lives inside another window. It gets no WindowFilter, no
// default close handler and no entry in Order, so widget events do not reach its target from here
// and it never counts as the front window. DisposeWindow works on it as on any other.
WindowRef AdoptOverlayChild(QWidget* widget, WindowRef parent)
{
    auto* w = new WindowData;
    w->widget = widget;
    w->windowClass = WindowClass::Overlay;
    w->serial = sNextSerial++;
    w->target = std::make_unique<EventTarget>(GetApplicationEventTarget());
    w->parent = parent;
    w->childOverlay = true;
    LiveWindows()[w] = w->serial;
    return w;
}

void SetOverlayChildParent(WindowRef overlay, WindowRef parent)
{
    if (IsValidWindowRef(overlay) && overlay->childOverlay)
        overlay->parent = parent;
}

QWidget* WindowWidget(WindowRef w)
{
    // Null for a window that is gone or being disposed of, and also when only the widget was
    // deleted, so callers need just this one test.
    return IsValidWindowRef(w) ? w->widget.data() : nullptr;
}

WindowRef WindowFromWidget(const QWidget* widget)
{
    const QWidget* top = widget ? widget->window() : nullptr;
    for (auto& [w, serial] : LiveWindows())
        if (w->widget == top && !w->disposing)
            return w;
    return nullptr;
}

void SetDocumentWindowHook(void (*hook)(WindowRef))
{
    sDocumentHook = hook;
}

namespace {

constexpr char kContentName[] = "vantrelContent";

// Keeps the bar across the window's top and the content below it.
class TopBarFollower : public QObject {
public:
    // A child of the top widget, so it is deleted with it. The bar and the content are held
    // through guarded pointers, as either may be deleted sooner.
    TopBarFollower(QWidget* top, QWidget* bar, QWidget* content) : QObject(top), fBar(bar), fContent(content) {}
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && object == parent())
            Place(static_cast<QWidget*>(object));
        // The resize is only watched; the window and its other filters still get it.
        return false;
    }
    void Place(QWidget* top)
    {
        // Without a bar the height is 0 and the content takes the whole window. With a bar of 30
        // in a window of 800 by 600, the content lies at y 30 and is 570 high.
        const int h = fBar ? fBar->height() : 0;
        if (fBar)
            fBar->setGeometry(0, 0, top->width(), h);
        if (fContent)
            fContent->setGeometry(0, h, top->width(), std::max(0, top->height() - h));
    }

private:
    QPointer<QWidget> fBar;
    QPointer<QWidget> fContent;
};

}  // namespace

QWidget* WindowContentWidget(QWidget* top)
{
    if (!top)
        return nullptr;
    // Until MakeRoomAtTop has run there is no such child, and the window itself is the content.
    QWidget* content = top->findChild<QWidget*>(kContentName, Qt::FindDirectChildrenOnly);
    return content ? content : top;
}

QWidget* WindowContentWidget(WindowRef window)
{
    return WindowContentWidget(WindowWidget(window));
}

// Through the top widget: a widget the program put beside the content (or
// the content itself) maps as well as one inside it.
static QPoint ContentOffset(const QWidget* top)
{
    const QWidget* content = WindowContentWidget(const_cast<QWidget*>(top));
    // Zero without a bar; with a bar 30 high it is (0,30).
    return content == top ? QPoint() : content->mapTo(top, QPoint());
}

QPoint ToContentCoordinates(const QWidget* widget, QPoint point)
{
    const QWidget* top = widget->window();
    // With a bar of 30, a point that lies at (10,50) in the window is (10,20) in the content, the
    // same as before the bar was added.
    return widget->mapTo(top, point) - ContentOffset(top);
}

QPoint FromContentCoordinates(const QWidget* widget, QPoint point)
{
    const QWidget* top = widget->window();
    // The reverse of ToContentCoordinates: the offset goes on before the point is mapped into the
    // widget.
    return widget->mapFrom(top, point + ContentOffset(top));
}

// Puts a bar across the top of a finished window by moving its child widgets into a new content
// widget below. The controls keep their coordinates there, which is why other code converts
// through ContentOffset. A window that already has such a content widget is left as it is.
void MakeRoomAtTop(QWidget* top, QWidget* bar)
{
    if (!top || !bar || top->findChild<QWidget*>(kContentName, Qt::FindDirectChildrenOnly))
        return;
    const int h = std::max(bar->sizeHint().height(), bar->minimumSizeHint().height());
    auto* content = new QWidget(top);
    content->setObjectName(kContentName);
    const QObjectList children = top->children();  // a copy: the loop takes them away
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Layouts and other plain objects stay behind, and so do child windows such as attached
        // sheets, which must remain windows.
        if (!widget || widget == bar || widget == content || widget->isWindow())
            continue;
        // setParent hides a widget and may move it, so both are restored below. isHidden is asked
        // rather than isVisible, since every child of a window not yet shown is invisible.
        const bool hidden = widget->isHidden();
        const QRect frame = widget->geometry();
        widget->setParent(content);
        widget->setGeometry(frame);
        widget->setVisible(!hidden);
    }
    // The window grows by the bar: every control of the file shows whole.
    const QSize minimum = top->minimumSize(), maximum = top->maximumSize();
    // QWIDGETSIZE_MAX means no limit was set. The limits are raised before the resize, which would
    // otherwise be held to the old maximum: a window fixed at 600 with a bar of 30 gets both
    // limits and its height at 630.
    if (maximum.height() < QWIDGETSIZE_MAX)
        top->setMaximumHeight(maximum.height() + h);
    if (minimum.height() > 0)
        top->setMinimumHeight(minimum.height() + h);
    bar->resize(top->width(), h);
    top->resize(top->width(), top->height() + h);
    auto* follower = new TopBarFollower(top, bar, content);
    top->installEventFilter(follower);
    // The resize above came before the follower was installed, so the first layout is asked for by
    // hand.
    follower->Place(top);
    content->lower();
    bar->raise();
}

// ---- Proxy, coordinates, views ----------------------------------------------------

OSStatus SetWindowProxyFSRef(WindowRef w, const FSRef* file)
{
    if (!IsValidWindowRef(w) || !w->widget)
        return errUnknownWindow;
    // Null or an empty path takes the file off the window.
    if (!file || !file->path[0]) {
        w->widget->setWindowFilePath(QString());
        return noErr;
    }
    // The length is bounded by the array, so a path that fills it without a closing zero is read
    // no further.
    const QString path = QString::fromUtf8(file->path, int(strnlen(file->path, sizeof file->path)));
    // A file that does not exist leaves the earlier path in place.
    if (!QFileInfo::exists(path))
        return fnfErr;
    w->widget->setWindowFilePath(path);
    return noErr;
}

std::string GetWindowProxyPath(WindowRef w)
{
    return IsValidWindowRef(w) && w->widget ? w->widget->windowFilePath().toStdString() : std::string();
}

Rect LocalToGlobalRect(WindowRef w, const Rect& local)
{
    if (!IsValidWindowRef(w) || !w->widget)
        return local;
    // Local coordinates start at the content's corner, below any bar. With the window's content at
    // (100,200) and a bar of 30, a local top of 10 becomes 240 and a local left of 5 becomes 105.
    const QPoint origin = w->widget->geometry().topLeft() + ContentOffset(w->widget);
    return {int16_t(local.top + origin.y()), int16_t(local.left + origin.x()), int16_t(local.bottom + origin.y()),
            int16_t(local.right + origin.x())};
}

Rect GlobalToLocalRect(WindowRef w, const Rect& global)
{
    // As in LocalToGlobalRect, the rectangle comes back unchanged when the window is gone.
    if (!IsValidWindowRef(w) || !w->widget)
        return global;
    const QPoint origin = w->widget->geometry().topLeft() + ContentOffset(w->widget);
    return {int16_t(global.top - origin.y()), int16_t(global.left - origin.x()),
            int16_t(global.bottom - origin.y()), int16_t(global.right - origin.x())};
}

OSStatus HIViewFindBySigAndID(ControlRef root, FourCC signature, int32_t id, ControlRef* outView)
{
    if (outView)
        *outView = nullptr;
    QWidget* rootWidget = ControlWidget(root);
    if (!rootWidget || !outView)
        return paramErr;
    const QString sign = QString::fromStdString(FourCCToString(signature));
    // A code shorter than four characters is padded with spaces, which the object name may leave
    // out: for "ab  " and 3 both "ab  :3" and "ab:3" are tried, in that order.
    const QStringList names = {sign + ":" + QString::number(id), sign.trimmed() + ":" + QString::number(id)};
    for (const QString& name : names) {
        // findChild looks only below a widget, so the root is compared by itself.
        if (rootWidget->objectName() == name) {
            *outView = root;
            return noErr;
        }
        if (QWidget* found = rootWidget->findChild<QWidget*>(name)) {
            *outView = ControlFromWidget(found);
            return noErr;
        }
    }
    return errUnknownControl;
}

void SetWindowContentDrawer(WindowRef w, std::function<void(DrawContext&)> drawer)
{
    if (!IsValidWindowRef(w) || !w->widget)
        return;
    // An overlay shows only what its drawer paints.
    if (w->windowClass == WindowClass::Overlay && !w->widget->isVisible())
        w->widget->setAttribute(Qt::WA_TranslucentBackground, bool(drawer));
    // An empty function gives the painting back to the widget.
    w->contentDrawer = std::move(drawer);
    // Only asks for a repaint; the drawer runs later, from the Paint event.
    w->widget->update();
}

void DrawWindowContentNow(WindowRef w)
{
    if (!IsValidWindowRef(w) || !w->widget || !w->widget->isVisible())
        return;
    // A window just shown is on screen once the window system says so:
    // take its notices, but no input, timer or network event, whose
    // handlers could change what the caller is in the middle of.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    // Checked again because the events just handled may have disposed of the window. repaint draws
    // before it returns, where update would wait for the event loop.
    if (IsValidWindowRef(w) && w->widget)
        w->widget->repaint();
}

void InvalidateWindowContent(WindowRef w)
{
    if (IsValidWindowRef(w) && w->widget)
        w->widget->update();
}

// Runs the drawer on a context of the caller's, so the window need not be visible. A live window
// without a drawer also gives errUnknownWindow.
OSStatus DrawWindowContentInContext(WindowRef w, DrawContext& context)
{
    if (!IsValidWindowRef(w) || !w->contentDrawer)
        return errUnknownWindow;
    // A copy, as in the Paint event, so that a drawer which sets a new one does not destroy itself
    // while running.
    const auto drawer = w->contentDrawer;
    drawer(context);
    return noErr;
}

}  // namespace toolbox
