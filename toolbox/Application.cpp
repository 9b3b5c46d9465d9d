// The application object: QApplication with the UNIX event dispatcher.
#include "toolbox/Application.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>

namespace toolbox {

namespace {
int sArgc = 1;
char sArgv0[] = "vantrel";
char* sArgvStorage[] = {sArgv0, nullptr};
}  // namespace

void InitApplication(int argc, char** argv)
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_NO_GLIB", "1", 1);
    // QApplication keeps a reference to argc: it must outlive the object.
    static int sKeptArgc;
    if (argc > 0 && argv) {
        sKeptArgc = argc;
        new QApplication(sKeptArgc, argv);
    } else {
        new QApplication(sArgc, sArgvStorage);
    }
    QApplication::setApplicationName("Vantrel");
    QApplication::setOrganizationName("Vantrel");
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");
}

bool ApplicationExists()
{
    return QCoreApplication::instance() != nullptr;
}

}  // namespace toolbox
