// Events and event targets.
//
// An Event has a class, a kind and typed parameters named by four-character
// codes. Every window, control and the application own an EventTarget with
// a stack of handlers. SendEventToEventTarget runs the handlers that take
// the event's type, newest first; a handler that returns eventNotHandledErr
// passes the event to the next one, and after the last one to the parent
// target (control -> window -> application). Posted events are sent later,
// from the main loop.
#pragma once

#include "toolbox/FourCC.h"
#include "toolbox/Status.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace toolbox {

// Event classes and kinds the application relies on.
enum : FourCC {
    kEventClassCommand = 'cmds',
    kEventClassWindow = 'wind',
    kEventClassMouse = 'mous',
    kEventClassApplication = 'appl',
    kEventClassKeyboard = 'keyb',
    kEventClassControl = 'cntl',
};
enum : uint32_t {
    kEventCommandProcess = 1,
    kEventCommandUpdateStatus = 2,
    kEventMouseMoved = 5,
    kEventMouseEntered = 8,  // sent to a window when the mouse comes over it
    kEventMouseExited = 9,   // and when it leaves
    kEventAppActivated = 1,
    kEventAppDeactivated = 2,
    kEventRawKeyDown = 1,
    kEventRawKeyRepeat = 2,
    kEventControlHit = 1,
    kEventControlIndicatorMoved = 152,     // a slider's thumb moved while dragged
    kEventControlValueFieldChanged = 151,  // a slider's value changed (keys, clicks, set)
    kEventWindowActivated = 5,
    kEventWindowDeactivated = 6,
    kEventWindowBoundsChanged = 27,
    kEventWindowClickContentRgn = 37,       // a press of the main button in the content
    kEventWindowContextualMenuSelect = 78,  // a contextual click; kEventParamMouseLocation, global
    kEventWindowClose = 72,
    kEventWindowClosed = 73,
};

// Parameter names and types.
enum : FourCC {
    kEventParamDirectObject = '----',
    kEventParamAttributes = 'attr',
    kEventParamCurrentBounds = 'crct',
    kEventParamKeyMacCharCodes = 'kchr',
    kEventParamKeyCode = 'kcod',
    kEventParamKeyModifiers = 'kmod',
    kEventParamWindowRef = 'wind',
    kEventParamMouseTrackingSignature = 'mtsg',  // typeUInt32: the tracking region's id
    kEventParamMouseTrackingID = 'mtid',         // typeUInt32
    kEventParamMouseLocation = 'mloc',
    typeQDPoint = 'QDpt',
    typeHICommand = 'hcmd',
    typeWindowRef = 'wind',
    typeControlRef = 'ctrl',
    typeQDRectangle = 'qdrt',
    typeUInt32 = 'magn',
    typeSInt32 = 'long',
    typeIEEE32BitFloatingPoint = 'sing',
    typeChar = 'TEXT',
    typeVoidPtr = 'void',
};

// Modifier bits of kEventParamKeyModifiers.
enum : uint32_t {
    cmdKey = 1u << 8,
    shiftKey = 1u << 9,
    alphaLock = 1u << 10,
    optionKey = 1u << 11,
    controlKey = 1u << 12,
    kEventKeyModifierNumLockMask = 1u << 16,
};

// Event attributes.
enum : uint32_t {
    kEventAttributeNone = 0,
    kEventAttributeUserEvent = 1,
};

// A point in global coordinates (typeQDPoint).
struct EventPoint {
    int16_t v = 0, h = 0;
};

// The command record carried by command events.
struct HICommand {
    uint32_t attributes = 0;
    FourCC commandID = 0;
    void* menuRef = nullptr;
    uint16_t menuItemIndex = 0;
};

class Event {
public:
    Event() = default;
    Event(FourCC eventClass, uint32_t kind, uint32_t attributes = kEventAttributeNone);

    FourCC eventClass() const { return fClass; }
    uint32_t kind() const { return fKind; }
    uint32_t attributes() const { return fAttributes; }
    // When the event was made, in the seconds of GetCurrentEventTime, to
    // within a few milliseconds; setTime stamps it exactly.
    double time() const { return fTime; }
    void setTime(double t) { fTime = t; }

    // Parameters are stored as bytes; any trivially copyable record fits.
    void SetParameter(FourCC name, FourCC type, const void* data, size_t size);
    // Copies at most `size` bytes; eventParameterNotFoundErr when missing,
    // paramErr when stored under another type.
    OSStatus GetParameter(FourCC name, FourCC type, void* out, size_t size, size_t* actualSize = nullptr) const;
    bool HasParameter(FourCC name) const;
    size_t ParameterSize(FourCC name) const;

    template <class T>
    void Set(FourCC name, FourCC type, const T& value)
    {
        SetParameter(name, type, &value, sizeof(T));
    }
    template <class T>
    std::optional<T> Get(FourCC name, FourCC type) const
    {
        T value{};
        if (GetParameter(name, type, &value, sizeof(T)) != noErr)
            return std::nullopt;
        return value;
    }

private:
    struct Param {
        FourCC name;
        FourCC type;
        uint32_t offset;  // into the parameter bytes
        uint32_t size;
    };
    // The engine sends an event per quote: a few parameters of a quote
    // record's size live in the event itself, so making one allocates
    // nothing; more spill to the heap.
    static constexpr size_t kInlineParams = 3;
    static constexpr size_t kInlineBytes = 192;

    const Param* FindParam(FourCC name) const;
    const unsigned char* Bytes() const { return fHeapBytes.empty() ? fInlineBytes : fHeapBytes.data(); }
    uint32_t ReserveBytes(size_t size);

    FourCC fClass = 0;
    uint32_t fKind = 0;
    uint32_t fAttributes = 0;
    double fTime = 0;
    uint32_t fParamCount = 0;
    uint32_t fByteCount = 0;
    Param fInlineParams[kInlineParams] = {};
    std::vector<Param> fMoreParams;  // the parameters after the inline ones
    // Left unset: every byte is written by SetParameter before it is read,
    // and clearing them cost each event as much as the rest of making it.
    unsigned char fInlineBytes[kInlineBytes];
    std::vector<unsigned char> fHeapBytes;  // all the bytes, once they outgrow the inline room
};

struct EventTypeSpec {
    FourCC eventClass;
    uint32_t eventKind;
};

class EventTarget;
struct HandlerCall;
using EventHandlerCallRef = HandlerCall*;

// A handler returns noErr when it took the event, eventNotHandledErr to pass
// it on, or any other status, which ends the send with that status.
using EventHandlerProc = std::function<OSStatus(EventHandlerCallRef next, Event& event)>;
// The C form, for plug-ins and procedural handlers.
using EventHandlerUPP = OSStatus (*)(EventHandlerCallRef next, Event& event, void* userData);

struct InstalledHandler;
using EventHandlerRef = InstalledHandler*;

class EventTarget {
public:
    explicit EventTarget(EventTarget* parent = nullptr);
    ~EventTarget();
    EventTarget(const EventTarget&) = delete;
    EventTarget& operator=(const EventTarget&) = delete;

    EventTarget* parent() const { return fParent; }
    void setParent(EventTarget* parent) { fParent = parent; }

    // The built-in behaviour of the target, run after its handlers (a
    // window disposes of itself on a close event nobody took).
    void setDefaultHandler(EventHandlerProc handler) { fDefault = std::move(handler); }

    EventHandlerRef install(EventHandlerProc proc, std::vector<EventTypeSpec> types);
    void remove(EventHandlerRef handler);
    OSStatus send(Event& event);
    // Whether a send of the type could reach anything: a handler that takes
    // it or a default behaviour, here or on a parent.
    bool takes(FourCC eventClass, uint32_t kind) const;

    // False once the target is destroyed; held by queued events.
    std::shared_ptr<bool> aliveFlag() const { return fAlive; }

private:

    EventTarget* fParent;
    EventHandlerProc fDefault;
    std::vector<std::shared_ptr<InstalledHandler>> fHandlers;  // oldest first
    std::shared_ptr<bool> fAlive;
};

EventTarget* GetApplicationEventTarget();

OSStatus InstallEventHandler(EventTarget* target, EventHandlerProc proc, std::vector<EventTypeSpec> types,
                             EventHandlerRef* outRef = nullptr);
OSStatus InstallEventHandler(EventTarget* target, EventHandlerUPP proc, std::vector<EventTypeSpec> types,
                             void* userData, EventHandlerRef* outRef = nullptr);
OSStatus RemoveEventHandler(EventHandlerRef handler);

// Passes the event to the handlers below the calling one (and on to the
// parent target). Handlers call it to act after the default behaviour.
OSStatus CallNextEventHandler(EventHandlerCallRef next, Event& event);

// Synchronous send; eventNotHandledErr when nobody took it.
OSStatus SendEventToEventTarget(Event& event, EventTarget* target);
// False when a send of the type to the target could reach no handler: a
// notification nobody takes need not be built.
bool HasEventHandlerFor(EventTarget* target, FourCC eventClass, uint32_t kind);

enum class EventPriority { Standard, High };

// Queues the event; the main loop sends it to `target` (the application
// target when null; for command events, the focused window's target).
OSStatus PostEventToQueue(Event event, EventPriority priority = EventPriority::Standard,
                          EventTarget* target = nullptr);

// The target that receives commands first: the focused (front) window's
// target, or the application target when no window has focus.
EventTarget* GetUserFocusEventTarget();
void SetUserFocusTargetProvider(std::function<EventTarget*()> provider);

// Seconds since the toolbox started, for event time stamps.
double GetCurrentEventTime();

// Command events.
Event MakeCommandEvent(FourCC commandID, uint32_t attributes = kEventAttributeUserEvent);
std::optional<HICommand> GetCommandFromEvent(const Event& event);
// The command of a process-command event; none for any other event.
std::optional<HICommand> GetProcessCommandFromEvent(const Event& event);

}  // namespace toolbox
