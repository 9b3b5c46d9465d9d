// The run loop on QApplication's UNIX event dispatcher, timers on QTimer.
#include "toolbox/RunLoop.h"

#include "toolbox/Application.h"
#include "toolbox/Threads.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <set>

namespace toolbox {

namespace {
// Runs the application's events through Qt and keeps a set of live timers, each a LoopTimer that
// owns a QTimer. A timer starts as single-shot for its first delay; Fire then switches it to its
// interval, if it has one, and calls the procedure. Removal takes a timer out of the set at once,
// but while its procedure runs the deletion is left to Fire. The flags, the time scale and the set
// are process-wide and have no lock.
bool sLoopRunning = false;
bool sQuitRequested = false;
double sTimeScale = 1.0;

int ToMilliseconds(double seconds)
{
    // Negative delays become 0, and long ones stop at 2,000,000,000 ms, about 23 days, to fit
    // QTimer's int. At a scale of 0.001 an hour becomes 3600 ms.
    const double ms = std::max(0.0, seconds * sTimeScale * 1000.0);
    return ms > 2e9 ? 2000000000 : int(std::lround(ms));
}
}  // namespace

void RunApplicationLoop()
{
    InitApplication();
    sLoopRunning = true;
    // Cleared so that a quit from an earlier run does not make ApplicationLoopIsRunning false
    // throughout this one.
    sQuitRequested = false;
    QCoreApplication::exec();
    sLoopRunning = false;
}

void QuitApplicationLoop()
{
    // exit only asks exec to return, so this flag is what makes ApplicationLoopIsRunning false at
    // once.
    sQuitRequested = true;
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
}

bool ApplicationLoopIsRunning()
{
    return sLoopRunning && !sQuitRequested;
}

OSStatus ReceiveAndDispatchNextEvent(double timeoutSeconds)
{
    InitApplication();
    // Events are dispatched on the main stack only: a thread hands the
    // wait to the main context.
    if (InCooperativeThread()) {
        if (timeoutSeconds > 0)
            return RunEventsUntil([] { return false; }, timeoutSeconds);
        YieldToAnyThread();
        return noErr;
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return eventInternalErr;
    if (timeoutSeconds == kEventDurationNoWait)
        return dispatcher->processEvents(QEventLoop::AllEvents) ? noErr : eventLoopTimedOutErr;
    if (timeoutSeconds < 0)
        return dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents)
                   ? noErr
                   : eventLoopTimedOutErr;
    // A bounded wait: a single-shot timer wakes the dispatcher.
    bool timedOut = false;
    QTimer wake;
    wake.setSingleShot(true);
    QObject::connect(&wake, &QTimer::timeout, [&] { timedOut = true; });
    wake.start(int(std::lround(timeoutSeconds * 1000.0)));
    // The wake timer is itself an event and can make this return true; timedOut tells the two
    // cases apart.
    const bool any = dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return (any && !timedOut) ? noErr : eventLoopTimedOutErr;
}

// firing and removed decide who deletes the object: RemoveEventLoopTimer when the procedure is not
// running, Fire after it returns otherwise.
struct LoopTimer {
    QTimer* qtimer = nullptr;
    EventLoopTimerProc proc;
    double interval = 0;
    bool firing = false;
    bool removed = false;
};

namespace {
// Handles from callers are looked up here by address before they are dereferenced.
std::set<LoopTimer*>& LiveTimers()
{
    static std::set<LoopTimer*> sTimers;
    return sTimers;
}

void Fire(LoopTimer* t)
{
    if (t->removed)
        return;
    // Re-armed before the procedure runs, so that a removal or a new fire time set inside it has
    // the last word. The interval is scaled afresh at each firing, which lets a changed time scale
    // reach a repeating timer.
    if (t->interval > 0) {
        t->qtimer->setSingleShot(false);
        t->qtimer->setInterval(ToMilliseconds(t->interval));
        if (!t->qtimer->isActive())
            t->qtimer->start();
    }
    t->firing = true;
    EventLoopTimerProc proc = t->proc;  // the procedure may remove the timer
    proc(t);
    t->firing = false;
    if (t->removed) {
        // This runs inside the QTimer's own timeout signal, so the QTimer must outlive the call
        // and is left to the event loop.
        t->qtimer->deleteLater();
        delete t;
    }
}
}  // namespace

OSStatus InstallEventLoopTimer(double firstDelay, double interval, EventLoopTimerProc proc,
                               EventLoopTimerRef* outTimer)
{
    if (!proc)
        return paramErr;
    InitApplication();
    auto* t = new LoopTimer;
    t->proc = std::move(proc);
    t->interval = interval;
    t->qtimer = new QTimer;
    t->qtimer->setTimerType(Qt::PreciseTimer);
    t->qtimer->setSingleShot(true);
    QObject::connect(t->qtimer, &QTimer::timeout, [t] { Fire(t); });
    t->qtimer->start(ToMilliseconds(firstDelay));
    // A one-time timer stays in the set after it fires: it can be re-armed, and is freed only by
    // RemoveEventLoopTimer.
    LiveTimers().insert(t);
    if (outTimer)
        *outTimer = t;
    return noErr;
}

OSStatus InstallEventLoopTimer(double firstDelay, double interval, EventLoopTimerUPP proc, void* userData,
                               EventLoopTimerRef* outTimer)
{
    if (!proc)
        return paramErr;
    // userData is only passed along, so what it points to must last as long as the timer can fire.
    return InstallEventLoopTimer(
        firstDelay, interval, [proc, userData](EventLoopTimerRef t) { proc(t, userData); }, outTimer);
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, double delay)
{
    if (!timer || !LiveTimers().count(timer) || timer->removed)
        return paramErr;
    // Single-shot again, so the delay counts once and Fire then restores the interval: with delay
    // 1 and interval 5 it fires after 1 second, then every 5.
    timer->qtimer->setSingleShot(true);
    timer->qtimer->start(ToMilliseconds(delay));
    return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer)
{
    if (!timer || !LiveTimers().count(timer))
        return paramErr;
    LiveTimers().erase(timer);
    timer->removed = true;
    timer->qtimer->stop();
    if (!timer->firing) {
        timer->qtimer->deleteLater();
        delete timer;
    }
    return noErr;
}

void SetTimerTimeScale(double scale)
{
    sTimeScale = scale > 0 ? scale : 1.0;
}

double TimerTimeScale()
{
    return sTimeScale;
}

}  // namespace toolbox
