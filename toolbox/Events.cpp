// Event targets, handler stacks and the posted-event queue.
#include "toolbox/Events.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <unordered_set>

#include <time.h>

namespace toolbox {

struct InstalledHandler {
    EventTarget* target;
    EventHandlerProc proc;
    std::vector<EventTypeSpec> types;
    bool removed = false;

    bool takes(FourCC eventClass, uint32_t kind) const
    {
        return std::any_of(types.begin(), types.end(),
                           [&](const EventTypeSpec& t) { return t.eventClass == eventClass && t.eventKind == kind; });
    }
    bool takes(const Event& e) const { return takes(e.eventClass(), e.kind()); }
};

// The handlers a send holds: one or two as a rule, kept without a heap
// block (a module's bar is one send), by plain pointer: a handler removed
// while any send is in progress is kept until the last send is over (see
// Bury), so holding it costs a send no reference counting.
class Takers {
public:
    void push_back(InstalledHandler* h)
    {
        if (fCount < kInline)
            fInline[fCount] = h;
        else
            fMore.push_back(h);
        ++fCount;
    }
    size_t size() const { return fCount; }
    InstalledHandler* operator[](size_t i) const { return i < kInline ? fInline[i] : fMore[i - kInline]; }

private:
    static constexpr size_t kInline = 4;
    InstalledHandler* fInline[kInline] = {};
    std::vector<InstalledHandler*> fMore;
    size_t fCount = 0;
};

struct HandlerCall {
    EventTarget* target;
    const bool* alive;  // the target's flag, kept while sends are in progress
    Takers snapshot;  // the handlers that take the event, oldest first
    size_t remaining;                                         // handlers below the current one
    EventTarget* parent;
    EventHandlerProc defaultHandler;
};

// Handlers installed and not yet removed: a handler whose target went away
// is gone with it, and removing it then must not touch freed memory.
static std::unordered_set<const InstalledHandler*>& LiveHandlers()
{
    static std::unordered_set<const InstalledHandler*> sLive;
    return sLive;
}

// Sends in progress, on any cooperative thread (a handler may run the event
// loop, and other sends, before it returns), and what was removed meanwhile.
static int sSendDepth = 0;
struct Buried {
    std::vector<std::shared_ptr<InstalledHandler>> handlers;
    std::vector<std::shared_ptr<bool>> aliveFlags;
};
static Buried& Graveyard()
{
    static Buried sBuried;
    return sBuried;
}

// A removed handler, or a gone target's flag, outlives every send that may
// still hold it.
static void Bury(std::shared_ptr<InstalledHandler> handler)
{
    if (sSendDepth > 0)
        Graveyard().handlers.push_back(std::move(handler));
}
static void Bury(std::shared_ptr<bool> alive)
{
    if (sSendDepth > 0)
        Graveyard().aliveFlags.push_back(std::move(alive));
}

class SendInProgress {
public:
    SendInProgress() { ++sSendDepth; }
    ~SendInProgress()
    {
        if (--sSendDepth > 0)
            return;
        Buried& buried = Graveyard();
        if (buried.handlers.empty() && buried.aliveFlags.empty())
            return;
        // Freed outside the graveyard: a handler's destruction may itself send.
        Buried dead = std::move(buried);
        buried = Buried{};
    }
    SendInProgress(const SendInProgress&) = delete;
    SendInProgress& operator=(const SendInProgress&) = delete;
};

// ---- Time stamps ------------------------------------------------------------

namespace {

double Seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

double ReadClock(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return Seconds(t);
}

// Both clocks count from boot; their time stamps count from the toolbox's start.
double ClockOrigin()
{
    static const double sOrigin = ReadClock(CLOCK_MONOTONIC);
    return sOrigin;
}

// The stamp every new event gets: the monotonic clock as of the last
// scheduler tick (a few milliseconds), read without the serialising
// counter read of the precise clock, which cost a replay's every bar a
// sizeable part of its time. Nothing compares event stamps finer than that.
double CoarseEventTime()
{
    return std::max(0.0, ReadClock(CLOCK_MONOTONIC_COARSE) - ClockOrigin());
}

}  // namespace

// ---- Event ----------------------------------------------------------------

Event::Event(FourCC eventClass, uint32_t kind, uint32_t attributes)
    : fClass(eventClass), fKind(kind), fAttributes(attributes), fTime(CoarseEventTime())
{
}

const Event::Param* Event::FindParam(FourCC name) const
{
    for (uint32_t i = 0; i < fParamCount; ++i) {
        const Param& p = i < kInlineParams ? fInlineParams[i] : fMoreParams[i - kInlineParams];
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

uint32_t Event::ReserveBytes(size_t size)
{
    const uint32_t offset = fByteCount;
    if (fHeapBytes.empty() && fByteCount + size <= kInlineBytes) {
        fByteCount += uint32_t(size);
        return offset;
    }
    if (fHeapBytes.empty())
        fHeapBytes.assign(fInlineBytes, fInlineBytes + fByteCount);
    fByteCount += uint32_t(size);
    fHeapBytes.resize(std::max<size_t>(fByteCount, 1));
    return offset;
}

void Event::SetParameter(FourCC name, FourCC type, const void* data, size_t size)
{
    auto* p = const_cast<Param*>(FindParam(name));
    const bool fresh = p == nullptr;
    if (fresh) {
        if (fParamCount < kInlineParams)
            p = &fInlineParams[fParamCount];
        else
            p = &fMoreParams.emplace_back();
        ++fParamCount;
        p->name = name;
        p->size = 0;
    }
    p->type = type;
    // Replaced by one of another size: new room (the old bytes stay unused).
    if (fresh || p->size != size) {
        p->offset = ReserveBytes(size);
        p->size = uint32_t(size);
    }
    if (size)
        std::memcpy(const_cast<unsigned char*>(Bytes()) + p->offset, data, size);
}

OSStatus Event::GetParameter(FourCC name, FourCC type, void* out, size_t size, size_t* actualSize) const
{
    const Param* p = FindParam(name);
    if (!p)
        return eventParameterNotFoundErr;
    if (p->type != type)
        return paramErr;
    const size_t n = std::min(size, size_t(p->size));
    if (n)
        std::memcpy(out, Bytes() + p->offset, n);
    if (actualSize)
        *actualSize = p->size;
    return noErr;
}

bool Event::HasParameter(FourCC name) const
{
    return FindParam(name) != nullptr;
}

size_t Event::ParameterSize(FourCC name) const
{
    const Param* p = FindParam(name);
    return p ? p->size : 0;
}

// ---- EventTarget ----------------------------------------------------------

EventTarget::EventTarget(EventTarget* parent) : fParent(parent), fAlive(std::make_shared<bool>(true)) {}

EventTarget::~EventTarget()
{
    *fAlive = false;
    Bury(fAlive);
    for (auto& h : fHandlers) {
        h->removed = true;
        LiveHandlers().erase(h.get());
        Bury(std::move(h));
    }
}

EventHandlerRef EventTarget::install(EventHandlerProc proc, std::vector<EventTypeSpec> types)
{
    auto h = std::make_shared<InstalledHandler>(InstalledHandler{this, std::move(proc), std::move(types)});
    fHandlers.push_back(h);
    LiveHandlers().insert(h.get());
    return h.get();
}

void EventTarget::remove(EventHandlerRef handler)
{
    auto it = std::find_if(fHandlers.begin(), fHandlers.end(),
                           [&](const std::shared_ptr<InstalledHandler>& h) { return h.get() == handler; });
    if (it == fHandlers.end())
        return;
    (*it)->removed = true;  // a send in progress may hold it in its snapshot
    LiveHandlers().erase(it->get());
    Bury(std::move(*it));
    fHandlers.erase(it);
}

// Runs what is left of a send: the handlers below the current one, the
// target's default behaviour, then the parent target. Each step runs at most
// once per send, also when a handler called CallNextEventHandler itself.
static OSStatus Dispatch(HandlerCall& call, Event& event)
{
    while (call.remaining > 0) {
        InstalledHandler* h = call.snapshot[--call.remaining];
        if (h->removed || !h->takes(event))
            continue;
        const OSStatus result = h->proc(&call, event);
        if (result != eventNotHandledErr)
            return result;
        if (!*call.alive)
            call.defaultHandler = nullptr;  // the handler disposed of its own target
    }
    if (call.defaultHandler && *call.alive) {
        EventHandlerProc handler = std::move(call.defaultHandler);
        call.defaultHandler = nullptr;
        const OSStatus result = handler(nullptr, event);
        if (result != eventNotHandledErr)
            return result;
    }
    EventTarget* parent = call.parent;
    call.parent = nullptr;
    // A dead control or window target still forwards to the application.
    if (parent && (*call.alive || parent == GetApplicationEventTarget()))
        return parent->send(event);
    return eventNotHandledErr;
}

OSStatus EventTarget::send(Event& event)
{
    // The send holds only the handlers that take the event: a handler's
    // types never change, and the application target holds one handler per
    // module and window, which every module event otherwise copied.
    SendInProgress sending;
    Takers takers;
    for (const auto& h : fHandlers)
        if (h->takes(event))
            takers.push_back(h.get());
    const size_t count = takers.size();
    HandlerCall call{this, fAlive.get(), std::move(takers), count, fParent, fDefault};
    return Dispatch(call, event);
}

bool EventTarget::takes(FourCC eventClass, uint32_t kind) const
{
    for (const EventTarget* t = this; t; t = t->fParent) {
        if (t->fDefault)
            return true;
        for (const auto& h : t->fHandlers)
            if (!h->removed && h->takes(eventClass, kind))
                return true;
    }
    return false;
}

bool HasEventHandlerFor(EventTarget* target, FourCC eventClass, uint32_t kind)
{
    return target && target->takes(eventClass, kind);
}

OSStatus CallNextEventHandler(EventHandlerCallRef next, Event& event)
{
    if (!next)
        return eventNotHandledErr;
    return Dispatch(*next, event);
}

EventTarget* GetApplicationEventTarget()
{
    static EventTarget* sApplication = new EventTarget(nullptr);
    return sApplication;
}

OSStatus InstallEventHandler(EventTarget* target, EventHandlerProc proc, std::vector<EventTypeSpec> types,
                             EventHandlerRef* outRef)
{
    if (!target || !proc)
        return paramErr;
    EventHandlerRef ref = target->install(std::move(proc), std::move(types));
    if (outRef)
        *outRef = ref;
    return noErr;
}

OSStatus InstallEventHandler(EventTarget* target, EventHandlerUPP proc, std::vector<EventTypeSpec> types,
                             void* userData, EventHandlerRef* outRef)
{
    if (!proc)
        return paramErr;
    return InstallEventHandler(
        target, [proc, userData](EventHandlerCallRef next, Event& e) { return proc(next, e, userData); },
        std::move(types), outRef);
}

OSStatus RemoveEventHandler(EventHandlerRef handler)
{
    if (!handler)
        return paramErr;
    if (!LiveHandlers().count(handler))
        return noErr;  // removed already, or its target went away
    handler->target->remove(handler);
    return noErr;
}

OSStatus SendEventToEventTarget(Event& event, EventTarget* target)
{
    if (!target)
        return paramErr;
    return target->send(event);
}

// ---- Focus, time and commands ------------------------------------------------

namespace {
std::function<EventTarget*()>& FocusProvider()
{
    static std::function<EventTarget*()> sProvider;
    return sProvider;
}
}  // namespace

EventTarget* GetUserFocusEventTarget()
{
    if (FocusProvider())
        if (EventTarget* t = FocusProvider()())
            return t;
    return GetApplicationEventTarget();
}

void SetUserFocusTargetProvider(std::function<EventTarget*()> provider)
{
    FocusProvider() = std::move(provider);
}

double GetCurrentEventTime()
{
    return std::max(0.0, ReadClock(CLOCK_MONOTONIC) - ClockOrigin());
}

Event MakeCommandEvent(FourCC commandID, uint32_t attributes)
{
    Event e(kEventClassCommand, kEventCommandProcess, attributes);
    HICommand command;
    command.commandID = commandID;
    e.Set(kEventParamDirectObject, typeHICommand, command);
    return e;
}

std::optional<HICommand> GetCommandFromEvent(const Event& event)
{
    return event.Get<HICommand>(kEventParamDirectObject, typeHICommand);
}

std::optional<HICommand> GetProcessCommandFromEvent(const Event& event)
{
    if (event.eventClass() != kEventClassCommand || event.kind() != kEventCommandProcess)
        return std::nullopt;
    return GetCommandFromEvent(event);
}

// ---- The posted-event queue -------------------------------------------------

namespace {

const QEvent::Type kPostedToolboxEvent = QEvent::Type(QEvent::User + 0x766);

class PostedEvent : public QEvent {
public:
    PostedEvent(Event e, EventTarget* target, std::shared_ptr<bool> alive)
        : QEvent(kPostedToolboxEvent), event(std::move(e)), target(target), targetAlive(std::move(alive))
    {
    }
    Event event;
    EventTarget* target;  // null: decided when it is sent
    std::shared_ptr<bool> targetAlive;
};

class QueueReceiver : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != kPostedToolboxEvent)
            return QObject::event(e);
        auto* posted = static_cast<PostedEvent*>(e);
        EventTarget* target = posted->target;
        if (target && posted->targetAlive && !*posted->targetAlive)
            return true;  // its window went away while it waited
        if (!target)
            target = posted->event.eventClass() == kEventClassCommand ? GetUserFocusEventTarget()
                                                                      : GetApplicationEventTarget();
        SendEventToEventTarget(posted->event, target);
        return true;
    }
};

QueueReceiver* Receiver()
{
    static QPointer<QueueReceiver> sReceiver;
    if (!sReceiver)
        sReceiver = new QueueReceiver;
    return sReceiver;
}

}  // namespace

OSStatus PostEventToQueue(Event event, EventPriority priority, EventTarget* target)
{
    if (!QCoreApplication::instance())
        return eventInternalErr;
    std::shared_ptr<bool> alive;
    if (target && target != GetApplicationEventTarget())
        alive = target->aliveFlag();
    QCoreApplication::postEvent(Receiver(), new PostedEvent(std::move(event), target, std::move(alive)),
                                priority == EventPriority::High ? Qt::HighEventPriority : Qt::NormalEventPriority);
    return noErr;
}

}  // namespace toolbox
