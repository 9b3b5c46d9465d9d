/*
 * Lets a suite drive Qt and toolbox event handling from straight-line test code, and run other
 * programs beside it. The waiting helpers build on PumpUntil, which dispatches events in short
 * slices until its condition or its time limit is met; the event helpers first make sure that the
 * application object exists. Child processes are separate from all that: StartProcess hands out a
 * pid, and WaitForProcess must be called with it to collect the exit status and leave no zombie.
 */
#include "tests/support/TestSupport.h"

#include "toolbox/Application.h"
#include "toolbox/RunLoop.h"

#include "toolbox/WindowsQt.h"
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <QApplication>
#include <QLabel>
#include <QTextDocument>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace testsupport {

void EnsureApplication()
{
    toolbox::InitApplication();
}

// The condition is tested before any event is dispatched, so one that already holds returns at
// once, and a limit of 0 dispatches nothing. After the limit it is tested a last time, since the
// final slice may have fulfilled it.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    EnsureApplication();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the short sleep keeps the wait
        // from using a whole core.
        QThread::usleep(500);
    }
    return true;
}

void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}

void FlushDeferredDeletes()
{
    EnsureApplication();
    for (int pass = 0; pass < 3; ++pass) {  // a deletion may queue another (the list records)
        // processEvents alone leaves deferred deletions queued when called outside a running loop,
        // so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void SendKeyEvent(char key, bool press, bool keypad)
{
    EnsureApplication();
    // Qt's key codes for letters are those of the capitals, while the event's text keeps the case
    // given: 'a' is sent as key code 65 with text "a".
    const char upper = (key >= 'a' && key <= 'z') ? char(key - 'a' + 'A') : key;
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, int(upper),
                    keypad ? Qt::KeypadModifier : Qt::NoModifier, QString(QChar(key)));
    QObject* target = QApplication::focusWidget() ? static_cast<QObject*>(QApplication::focusWidget()) : qApp;
    // Sent, not posted: the key has been handled when this returns. Without a focused widget it
    // goes to the application object.
    QCoreApplication::sendEvent(target, &event);
}

// start runs before the loop does, so it must arrange for quit to be called later; a quit from
// within start is lost when exec begins. The function refers to the local loop and must not be
// called after this returns.
void RunOwnEventLoop(const std::function<void(const std::function<void()>& quit)>& start)
{
    EnsureApplication();
    QEventLoop loop;
    start([&loop] { loop.quit(); });
    loop.exec();
}

void RunOwnEventLoopFor(double seconds)
{
    RunOwnEventLoop([seconds](const std::function<void()>& quit) {
        // quit is captured by value because the reference passed in ends with start, before the
        // timer fires.
        toolbox::InstallEventLoopTimer(seconds, 0.0, [quit](toolbox::EventLoopTimerRef t) {
            toolbox::RemoveEventLoopTimer(t);
            quit();
        }, nullptr);
    });
}

std::string FixturePath(const std::string& name)
{
    return std::string(VANTREL_TEST_FIXTURES) + "/" + name;
}

std::string ReadFixture(const std::string& name)
{
    std::ifstream in(FixturePath(name), std::ios::binary);
    if (!in)
        throw std::runtime_error("no fixture " + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

// The path is used as given, with no search through PATH. A failed spawn shows only as a pid of
// -1, which the two functions below accept.
ChildProcess StartProcess(const std::string& path, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnvironment)
{
    // The extra variables replace the inherited ones of the same name.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& extra : extraEnvironment)
            replaced = replaced || nameOf(extra) == nameOf(entry);
        if (!replaced)
            env.push_back(entry);
    }
    for (const auto& extra : extraEnvironment)
        env.push_back(extra);
    // Both pointer arrays point into the strings of path, args and env. env is therefore complete
    // before its pointers are taken, as growing it later could move them.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    ChildProcess child;
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0)
        child.pid = pid;
    return child;
}

bool SignalProcess(const ChildProcess& child, int signalNumber)
{
    // The pid check matters: kill with -1 or 0 would reach whole groups of processes instead of
    // none.
    return child.pid > 0 && kill(child.pid, signalNumber) == 0;
}

// Polls every 10 ms without blocking. A child ended by a signal has no exit status and gives -1,
// as does one that never started.
int WaitForProcess(const ChildProcess& child, int timeoutMs)
{
    if (child.pid <= 0)
        return -1;
    for (int waited = 0; waited <= timeoutMs; waited += 10) {
        int status = 0;
        const pid_t r = waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(child.pid, SIGKILL);
    // Reaps the killed child; this wait may block, but SIGKILL can't be ignored.
    waitpid(child.pid, nullptr, 0);
    return -1;
}

bool ControlRendersMarkup(toolbox::ControlRef control)
{
    QWidget* widget = toolbox::ControlWidget(control);
    // A control whose widget is not a QLabel gives false, whatever its text.
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->textFormat() == Qt::RichText ||
               (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return false;
}

}  // namespace testsupport
