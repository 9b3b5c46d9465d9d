// Keyboard state, system facts and quit requests on Qt and POSIX signals.
#include "toolbox/System.h"

#include "toolbox/Application.h"

#include <QDesktopServices>
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QSessionManager>
#include <QStyle>
#include <QSocketNotifier>
#include <QUrl>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace toolbox {

namespace {
std::function<bool(ModifierKey)> sSimulated;
std::function<void()> sQuitHandler;
int sSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the main loop does the rest.
    [[maybe_unused]] ssize_t n = write(sSignalPipe[1], &byte, 1);
}
}  // namespace

bool IsModifierKeyDown(ModifierKey key)
{
    if (sSimulated)
        return sSimulated(key);
    if (!ApplicationExists())
        return false;
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    switch (key) {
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
    return 0x1040;
}

void GetHighlightColor(uint16_t* red, uint16_t* green, uint16_t* blue)
{
    QColor c(0x33, 0x66, 0xCC);
    if (ApplicationExists())
        c = QGuiApplication::palette().color(QPalette::Highlight);
    if (red)
        *red = uint16_t(c.red() * 257);
    if (green)
        *green = uint16_t(c.green() * 257);
    if (blue)
        *blue = uint16_t(c.blue() * 257);
}

OSStatus OpenURLInBrowser(const std::string& url)
{
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty())
        return paramErr;
    InitApplication();
    return QDesktopServices::openUrl(u) ? noErr : ioErr;
}

void BringApplicationToFront()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) {
            w->raise();
            w->activateWindow();
            return;
        }
}

void SetThemeCursorArrow()
{
    if (!ApplicationExists())
        return;
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

namespace {
// Answers the tooltip delay the application chose; the rest is the style's.
class HelpTagStyle : public QProxyStyle {
public:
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
    if (!sHelpTagStyle) {
        sHelpTagStyle = new HelpTagStyle;
        QApplication::setStyle(sHelpTagStyle);  // the application owns it now
    }
    sHelpTagStyle->delay = milliseconds < 0 ? 0 : milliseconds;
}

void InstallQuitRequestHandler(std::function<void()> handler)
{
    InitApplication();
    sQuitHandler = std::move(handler);
    if (sSignalPipe[0] < 0) {
        if (pipe2(sSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        auto* notifier = new QSocketNotifier(sSignalPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char buffer[16];
            while (read(sSignalPipe[0], buffer, sizeof buffer) > 0) {
            }
            if (sQuitHandler)
                sQuitHandler();
        });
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
