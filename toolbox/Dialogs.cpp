// Alerts on QMessageBox.
#include "toolbox/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace toolbox {

namespace {
AlertHook& Hook()
{
    static AlertHook sHook;
    return sHook;
}
}  // namespace

void SetAlertHook(AlertHook hook)
{
    Hook() = std::move(hook);
}

void StopAlert(const std::string& message, const std::string& explanation)
{
    std::fprintf(stderr, "Vantrel: %s %s\n", message.c_str(), explanation.c_str());
    if (Hook()) {
        Hook()(message, explanation);
        return;
    }
    if (!QApplication::instance() || QApplication::platformName() == "offscreen")
        return;
    QMessageBox box(QMessageBox::Critical, "Vantrel", QString::fromStdString(message), QMessageBox::Ok);
    box.setInformativeText(QString::fromStdString(explanation));
    box.exec();
}

void SysBeep()
{
    if (QApplication::instance())
        QApplication::beep();
}

}  // namespace toolbox
