// The application object: QApplication with the UNIX event dispatcher.
#include "toolbox/Application.h"

#include "toolbox/Bundle.h"
#include "toolbox/Events.h"
#include "toolbox/Http.h"

#include <QApplication>
#include <QThreadPool>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace toolbox {

void StartFollowingKeys();  // System.cpp: key state for IsVirtualKeyDown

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
    // Desktops match the windows to the installed entry and its icon by this.
    QGuiApplication::setDesktopFileName("org.vantrel.Vantrel");
    QApplication::setQuitOnLastWindowClosed(false);
    std::setlocale(LC_NUMERIC, "C");
    StartFollowingKeys();
    // The application target hears when the application comes to the
    // front (kind 1) and leaves it (kind 2).
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
        static bool sActive = false;
        const bool active = state == Qt::ApplicationActive;
        if (active == sActive)
            return;
        sActive = active;
        Event e(kEventClassApplication, active ? kEventAppActivated : 2u);
        SendEventToEventTarget(e, GetApplicationEventTarget());
    });
}

void ShutdownApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QCoreApplication::processEvents();
    // Objects handed to deleteLater outside any loop (finished replies) go
    // now, not with the process.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone(5000);
    ShutdownHttp();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete app;
}

bool ApplicationExists()
{
    return QCoreApplication::instance() != nullptr;
}

std::string ResourcesFolderPath()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (const char* env = std::getenv("VANTREL_RESOURCES"); env && *env && fs::is_directory(env, ec))
        return env;
    if (std::string installed = InstalledResourcesFolder(); !installed.empty())
        return installed;
    for (const char* candidate : {VANTREL_SOURCE_RESOURCES, VANTREL_INSTALL_RESOURCES})
        if (fs::is_directory(candidate, ec))
            return candidate;
    return {};
}

namespace {
std::map<std::string, std::string>& InterfaceFolders()
{
    static std::map<std::string, std::string> sFolders;
    return sFolders;
}
}  // namespace

void SetInterfaceFolder(const std::string& nibName, const std::string& folder)
{
    if (nibName.find(':') == std::string::npos)
        InterfaceFolders()[nibName] = folder;
}

bool RegisterBundleInterfaceFolder(const std::string& nibName, const std::string& folder)
{
    if (nibName.find(':') == std::string::npos)
        return false;
    const auto [it, added] = InterfaceFolders().emplace(nibName, folder);
    return added || it->second == folder;
}

std::string InterfaceFilePath(const std::string& nibName, const std::string& name)
{
    if (nibName.find('/') != std::string::npos || name.find('/') != std::string::npos)
        return {};
    auto other = InterfaceFolders().find(nibName);
    // A bundle's name answers only from its bundle, never from the resources.
    const bool bundleName = nibName.find(':') != std::string::npos;
    const std::string root = ResourcesFolderPath();
    if (other == InterfaceFolders().end() && (root.empty() || bundleName))
        return {};
    const std::string folder = other != InterfaceFolders().end() ? other->second : root + "/interface/" + nibName;
    const std::string path = folder + "/" + name + ".ui";
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

}  // namespace toolbox
