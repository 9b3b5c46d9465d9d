// Cooperative threads: ucontext coroutines on mmap stacks, scheduled from
// the main context only (see Threads.h for why).
#include "toolbox/Threads.h"

#include "toolbox/Application.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_ASAN 1
#endif
#endif

#if defined(VANTREL_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace toolbox {

namespace {

#if defined(VANTREL_ASAN)
// Instrumented frames are larger.
constexpr size_t kStackScale = 4;
#else
constexpr size_t kStackScale = 1;
#endif

// While threads live, the main context resumes them at least this often,
// also from nested loops that know nothing of threads.
constexpr int kDriverIntervalMs = 5;
// The main context's longest wait while a thread is parked in
// RunEventsUntil: its deadline is not an event that would wake us.
constexpr double kParkedPollSeconds = 0.005;

enum class ThreadState { Ready, Waiting, Finished };

struct CoThread {
    ucontext_t context;
    void* mapping = nullptr;
    size_t mappingBytes = 0;
    char* stack = nullptr;
    size_t stackBytes = 0;
    CooperativeThreadEntry entry = nullptr;
    void* param = nullptr;
    ThreadState state = ThreadState::Ready;
    const std::function<bool()>* waitDone = nullptr;
    double waitDeadline = -1;    // steady seconds; negative: none
    int loopLevelAtResume = 0;   // the Qt loop depth it was resumed at
    int ownDispatchDepth = 0;    // RunEventsUntil dispatching in place
    void* fakeStack = nullptr;   // AddressSanitizer's fake stack while switched out
};

std::vector<CoThread*> sThreads;  // creation order
CoThread* sCurrent = nullptr;
ucontext_t sMainContext;
int sFailCreations = 0;
QTimer* sDriver = nullptr;
const void* sMainStackBottom = nullptr;
size_t sMainStackSize = 0;

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int LoopLevel()
{
    QThread* t = QThread::currentThread();
    return t ? t->loopLevel() : 0;
}

// AddressSanitizer must be told about every stack switch, or it reports
// the other stack's frames as overflows.
void StartSwitch([[maybe_unused]] void** fakeSave, [[maybe_unused]] const void* bottom,
                 [[maybe_unused]] size_t size)
{
#if defined(VANTREL_ASAN)
    __sanitizer_start_switch_fiber(fakeSave, bottom, size);
#endif
}

void FinishSwitch([[maybe_unused]] void* fake, [[maybe_unused]] const void** oldBottom,
                  [[maybe_unused]] size_t* oldSize)
{
#if defined(VANTREL_ASAN)
    __sanitizer_finish_switch_fiber(fake, oldBottom, oldSize);
#endif
}

void FreeThread(CoThread* t)
{
    if (t->mapping)
        munmap(t->mapping, t->mappingBytes);
    delete t;
}

void UpdateDriver()
{
    if (!sDriver)
        return;
    if (sThreads.empty())
        sDriver->stop();
    else if (!sDriver->isActive())
        sDriver->start();
}

void Trampoline()
{
    CoThread* t = sCurrent;
    FinishSwitch(nullptr, &sMainStackBottom, &sMainStackSize);
    try {
        t->entry(t->param);
    } catch (...) {
        // Unwinding cannot cross the context boundary; end the thread here.
        std::fprintf(stderr, "Vantrel: a cooperative thread ended with an exception\n");
    }
    t->state = ThreadState::Finished;
    // A null fake-stack slot lets AddressSanitizer free this stack's fake frames.
    StartSwitch(nullptr, sMainStackBottom, sMainStackSize);
    setcontext(&sMainContext);
}

void Resume(CoThread* t)
{
    sCurrent = t;
    t->loopLevelAtResume = LoopLevel();
    void* fake = nullptr;
    StartSwitch(&fake, t->stack, t->stackBytes);
    swapcontext(&sMainContext, &t->context);
    FinishSwitch(fake, nullptr, nullptr);
    sCurrent = nullptr;
    if (t->state == ThreadState::Finished) {
        sThreads.erase(std::remove(sThreads.begin(), sThreads.end(), t), sThreads.end());
        FreeThread(t);
        UpdateDriver();
    }
}

void SwitchToMain(CoThread* t)
{
    StartSwitch(&t->fakeStack, sMainStackBottom, sMainStackSize);
    swapcontext(&t->context, &sMainContext);
    FinishSwitch(t->fakeStack, &sMainStackBottom, &sMainStackSize);
}

// A thread may give up the processor only when no event loop of its own
// is open on its stack; otherwise the dispatcher's frames would interleave.
bool CanSwitch(const CoThread* t)
{
    return t->ownDispatchDepth == 0 && LoopLevel() <= t->loopLevelAtResume;
}

bool WaitIsOver(const CoThread* t)
{
    if (t->waitDeadline >= 0 && Now() >= t->waitDeadline)
        return true;
    return t->waitDone && (*t->waitDone)();
}

bool AnyThreadReady()
{
    return std::any_of(sThreads.begin(), sThreads.end(),
                       [](const CoThread* t) { return t->state == ThreadState::Ready; });
}

// One pass of the dispatcher, waiting at most `seconds` (negative: no limit).
void DispatchOnce(double seconds)
{
    InitApplication();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher)
        return;
    if (seconds == 0) {
        dispatcher->processEvents(QEventLoop::AllEvents);
        return;
    }
    if (seconds < 0) {
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(std::max(1, int(std::ceil(seconds * 1000.0))));
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace

OSStatus NewCooperativeThread(CooperativeThreadEntry entry, void* param, size_t stackBytes)
{
    if (!entry)
        return paramErr;
    if (sFailCreations > 0) {
        --sFailCreations;
        return memFullErr;
    }
    InitApplication();
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t bytes = std::max(stackBytes, kMinimumThreadStackBytes) * kStackScale;
    bytes = (bytes + page - 1) / page * page;
    void* mapping = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                         -1, 0);
    if (mapping == MAP_FAILED)
        return memFullErr;
    // The lowest page catches an overflow instead of letting it run into
    // whatever lies below.
    if (mprotect(mapping, page, PROT_NONE) != 0) {
        munmap(mapping, bytes + page);
        return memFullErr;
    }
    auto* t = new CoThread;
    t->mapping = mapping;
    t->mappingBytes = bytes + page;
    t->stack = static_cast<char*>(mapping) + page;
    t->stackBytes = bytes;
    t->entry = entry;
    t->param = param;
    if (getcontext(&t->context) != 0) {
        FreeThread(t);
        return memFullErr;
    }
    t->context.uc_stack.ss_sp = t->stack;
    t->context.uc_stack.ss_size = t->stackBytes;
    t->context.uc_link = nullptr;
    makecontext(&t->context, Trampoline, 0);
    sThreads.push_back(t);
    if (!sDriver) {
        sDriver = new QTimer;
        sDriver->setInterval(kDriverIntervalMs);
        QObject::connect(sDriver, &QTimer::timeout, [] {
            if (!sCurrent)
                YieldToAnyThread();
        });
    }
    UpdateDriver();
    return noErr;
}

void YieldToAnyThread()
{
    if (CoThread* t = sCurrent) {
        if (CanSwitch(t))
            SwitchToMain(t);
        return;
    }
    // Threads created during the pass run in the next one.
    const std::vector<CoThread*> pass = sThreads;
    for (CoThread* t : pass) {
        if (std::find(sThreads.begin(), sThreads.end(), t) == sThreads.end())
            continue;
        if (t->state == ThreadState::Waiting && !WaitIsOver(t))
            continue;
        Resume(t);
    }
}

int LiveThreadCount()
{
    return int(sThreads.size());
}

bool InCooperativeThread()
{
    return sCurrent != nullptr;
}

OSStatus RunEventsUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    const double deadline = timeoutSeconds < 0 ? -1 : Now() + timeoutSeconds;
    auto remaining = [&] { return deadline < 0 ? -1.0 : std::max(0.0, deadline - Now()); };
    for (;;) {
        if (done && done())
            return noErr;
        if (deadline >= 0 && Now() >= deadline)
            return eventLoopTimedOutErr;
        if (CoThread* t = sCurrent) {
            if (CanSwitch(t)) {
                t->state = ThreadState::Waiting;
                t->waitDone = done ? &done : nullptr;
                t->waitDeadline = deadline;
                SwitchToMain(t);
                t->state = ThreadState::Ready;
                t->waitDone = nullptr;
                t->waitDeadline = -1;
            } else {
                // Stuck inside a loop of its own: dispatch in place, strictly nested.
                ++t->ownDispatchDepth;
                const double left = remaining();
                DispatchOnce(left < 0 ? kParkedPollSeconds : std::min(left, kParkedPollSeconds));
                --t->ownDispatchDepth;
            }
            continue;
        }
        double wait = remaining();
        if (!sThreads.empty())
            wait = AnyThreadReady() ? 0.0 : (wait < 0 ? kParkedPollSeconds : std::min(wait, kParkedPollSeconds));
        DispatchOnce(wait);
        YieldToAnyThread();
    }
}

void FailNextThreadCreations(int count)
{
    sFailCreations = std::max(0, count);
}

}  // namespace toolbox
