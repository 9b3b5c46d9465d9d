// Keyboard state, system facts and quit requests on Qt and POSIX signals.
#include "toolbox/System.h"

#include "toolbox/Application.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QSessionManager>
#include <QStyle>
#include <QSocketNotifier>
#include <QUrl>
#include <QWidget>

#include <bitset>
#include <csignal>
#include <map>
#include <fcntl.h>
#include <unistd.h>

namespace toolbox {

namespace {
// Answers questions about keys, colours and activation from Qt, and turns termination signals and
// session requests into one quit callback. Held keys are gathered by an application-wide event
// filter into a bit set that IsVirtualKeyDown reads; modifiers are asked from the system at each
// call. Where a hook is set, it replaces the real answer or action. Quit signals only write a byte
// to a pipe, and a notifier on the main loop reads it and runs the handler. Functions that need
// the application object either create it or fall back when there is none.
std::function<bool(ModifierKey)> sSimulated;
std::function<void()> sQuitHandler;
// A negative read end means the signals aren't wired up yet.
int sSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    // Only the byte's arrival matters. When the pipe is full the write fails without blocking, and
    // the bytes already in it still wake the main loop.
    const char byte = 1;
    // Only async-signal-safe work here: the main loop does the rest.
    [[maybe_unused]] ssize_t n = write(sSignalPipe[1], &byte, 1);
}
}  // namespace

namespace {

std::function<bool(uint16_t)> sSimulatedVirtualKeys;

// Qt's key to the classic virtual key code; -1 for keys without one.
int VirtualKeyCode(int qtKey, bool keypad)
{
    static const std::map<int, int> kLetters = {
        {Qt::Key_A, 0x00}, {Qt::Key_S, 0x01}, {Qt::Key_D, 0x02}, {Qt::Key_F, 0x03}, {Qt::Key_H, 0x04},
        {Qt::Key_G, 0x05}, {Qt::Key_Z, 0x06}, {Qt::Key_X, 0x07}, {Qt::Key_C, 0x08}, {Qt::Key_V, 0x09},
        {Qt::Key_B, 0x0B}, {Qt::Key_Q, 0x0C}, {Qt::Key_W, 0x0D}, {Qt::Key_E, 0x0E}, {Qt::Key_R, 0x0F},
        {Qt::Key_Y, 0x10}, {Qt::Key_T, 0x11}, {Qt::Key_O, 0x1F}, {Qt::Key_U, 0x20}, {Qt::Key_I, 0x22},
        {Qt::Key_P, 0x23}, {Qt::Key_L, 0x25}, {Qt::Key_J, 0x26}, {Qt::Key_K, 0x28}, {Qt::Key_N, 0x2D},
        {Qt::Key_M, 0x2E}, {Qt::Key_Return, 0x24}, {Qt::Key_Tab, 0x30}, {Qt::Key_Space, 0x31},
        {Qt::Key_Backspace, 0x33}, {Qt::Key_Escape, 0x35},
    };
    // The codes don't run in digit order, so they are looked up: 5 gives 0x17 but 6 gives 0x16,
    // and keypad 8 skips to 0x5B.
    static const int kDigits[10] = {0x1D, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16, 0x1A, 0x1C, 0x19};
    static const int kKeypadDigits[10] = {0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5B, 0x5C};
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (keypad ? kKeypadDigits : kDigits)[qtKey - Qt::Key_0];
    auto it = kLetters.find(qtKey);
    return it == kLetters.end() ? -1 : it->second;
}

// Follows key presses and releases of every window of the application.
class KeyStateTracker : public QObject {
public:
    // One bit per virtual key code; the largest code in the tables, 0x5C, is well inside 128.
    std::bitset<128> down;
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeat can send releases for a key that is still held; counting them would make
            // it look released for a moment.
            if (key->isAutoRepeat())
                break;
            const int code = VirtualKeyCode(key->key(), key->modifiers() & Qt::KeypadModifier);
            if (code >= 0)
                down[size_t(code)] = event->type() == QEvent::KeyPress;
            break;
        }
        // Keys released while another program is active send no event here, so they would stay
        // down for good.
        case QEvent::ApplicationDeactivate:
            down.reset();
            break;
        default:
            break;
        }
        // The event is only watched and goes on to its receiver. Seeing one event for several
        // objects is harmless, since the same bit is set to the same state.
        return false;
    }
};

KeyStateTracker* Tracker()
{
    static KeyStateTracker* sTracker = nullptr;
    // Without an application there is nothing to filter, so null is returned and the next call
    // tries again. Keys pressed before the filter is installed stay unknown, which is why
    // StartFollowingKeys exists apart from the query.
    if (!sTracker && ApplicationExists()) {
        sTracker = new KeyStateTracker;
        qApp->installEventFilter(sTracker);
    }
    return sTracker;
}

}  // namespace

void StartFollowingKeys()
{
    Tracker();
}

bool IsVirtualKeyDown(uint16_t keyCode)
{
    if (sSimulatedVirtualKeys)
        return sSimulatedVirtualKeys(keyCode);
    KeyStateTracker* tracker = Tracker();
    // The range is tested first because the bit set's index operator doesn't check it; codes from
    // 128 up answer false.
    return tracker && keyCode < tracker->down.size() && tracker->down[keyCode];
}

void SetSimulatedVirtualKeys(std::function<bool(uint16_t)> hook)
{
    sSimulatedVirtualKeys = std::move(hook);
}

bool IsModifierKeyDown(ModifierKey key)
{
    if (sSimulated)
        return sSimulated(key);
    if (!ApplicationExists())
        return false;
    // Asks for the state at this moment, not the state at the last event Qt delivered.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    switch (key) {
    // Command is the Ctrl key here, and Control is the Meta key.
    case ModifierKey::Command: return m & Qt::ControlModifier;
    case ModifierKey::Shift: return m & Qt::ShiftModifier;
    case ModifierKey::Option: return m & Qt::AltModifier;
    case ModifierKey::Control: return m & Qt::MetaModifier;
    }
    return false;
}

void SetSimulatedModifierKeys(std::function<bool(ModifierKey)> hook)
{
    sSimulated = std::move(hook);
}

int32_t GetSystemVersion()
{
    // By the nibble layout in the header this reads as 10.4.0.
    return 0x1040;
}

void GetHighlightColor(uint16_t* red, uint16_t* green, uint16_t* blue)
{
    // Used when there is no application and so no palette.
    QColor c(0x33, 0x66, 0xCC);
    if (ApplicationExists())
        c = QGuiApplication::palette().color(QPalette::Highlight);
    // Multiplying by 257 repeats the byte, so 0x33 becomes 0x3333 and 255 becomes 65535.
    // Components with a null pointer are skipped.
    if (red)
        *red = uint16_t(c.red() * 257);
    if (green)
        *green = uint16_t(c.green() * 257);
    if (blue)
        *blue = uint16_t(c.blue() * 257);
}

namespace {
std::function<void(const std::string&)>& OpenURLHook()
{
    static std::function<void(const std::string&)> sHook;
    return sHook;
}
}  // namespace

OSStatus OpenURLInBrowser(const std::string& url)
{
    // Strict parsing makes a malformed address invalid where the tolerant mode would repair it.
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    // Only web pages: addresses come from downloaded pages, and the desktop
    // would open a file: address with whatever runs it, or start a handler.
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != "http" && scheme != "https") || u.host().isEmpty())
        return paramErr;
    // Placed after the check, so a hook sees only accepted addresses, and before InitApplication,
    // so it needs no desktop.
    if (OpenURLHook()) {
        OpenURLHook()(url);
        return noErr;
    }
    InitApplication();
    return QDesktopServices::openUrl(u) ? noErr : ioErr;
}

void SetOpenURLHook(std::function<void(const std::string&)> hook)
{
    OpenURLHook() = std::move(hook);
}

namespace {
std::function<bool()> sFrontHook;
int sFrontRequests = 0;
}  // namespace

void BringApplicationToFront()
{
    // Counted even when no window is visible to raise.
    ++sFrontRequests;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) {
            w->raise();
            w->activateWindow();
            return;
        }
}


bool IsApplicationInFront()
{
    if (sFrontHook)
        return sFrontHook();
    return ApplicationExists() && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void SetSimulatedApplicationInFront(std::function<bool()> hook)
{
    sFrontHook = std::move(hook);
}

int BringToFrontRequestCount()
{
    return sFrontRequests;
}

void SetThemeCursorArrow()
{
    if (!ApplicationExists())
        return;
    // Override cursors form a stack and each restore takes off one, so this repeats until none is
    // left.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

namespace {
// Answers the tooltip delay the application chose; the rest is the style's.
class HelpTagStyle : public QProxyStyle {
public:
    // Negative means no delay was chosen, and the underlying style answers.
    int delay = -1;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay && delay >= 0)
            return delay;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
HelpTagStyle* sHelpTagStyle = nullptr;
}  // namespace

int GetHelpTagDelay()
{
    InitApplication();
    return QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
}

void SetHelpTagDelay(int milliseconds)
{
    InitApplication();
    // The style is installed once; later calls only change the delay it answers.
    if (!sHelpTagStyle) {
        sHelpTagStyle = new HelpTagStyle;
        QApplication::setStyle(sHelpTagStyle);  // the application owns it now
    }
    // A negative delay becomes 0, because HelpTagStyle would take it as not chosen.
    sHelpTagStyle->delay = milliseconds < 0 ? 0 : milliseconds;
}

void InstallQuitRequestHandler(std::function<void()> handler)
{
    InitApplication();
    // Replaced at each call, while the wiring below is made once and reads whatever handler is
    // current.
    sQuitHandler = std::move(handler);
    if (sSignalPipe[0] < 0) {
        // Non-blocking at both ends: the signal handler must not wait on a full pipe, and the
        // reading loop must end on an empty one. If this fails the read end stays negative, so a
        // later call tries again.
        if (pipe2(sSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        auto* notifier = new QSocketNotifier(sSignalPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char buffer[16];
            // Emptied completely, or the notifier would fire again for the leftover bytes. Signals
            // that came close together thus run the handler once.
            while (read(sSignalPipe[0], buffer, sizeof buffer) > 0) {
            }
            if (sQuitHandler)
                sQuitHandler();
        });
        // Installed after the pipe and its notifier, so the first signal already has somewhere to
        // write. SA_RESTART lets interrupted system calls resume.
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, [](QSessionManager& manager) {
            // The quit sequence decides; the session must not kill us first.
            manager.cancel();
            if (sQuitHandler)
                sQuitHandler();
        });
    }
}

}  // namespace toolbox
