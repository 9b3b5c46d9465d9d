// The window storage registry: a singly linked list headed by
// g.windowStorageList, searched from the head.
#include "foundation/WindowStorage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The payload starts at the first suitably aligned byte after the node.
constexpr size_t kPayloadOffset =
    (sizeof(WindowStorageRec) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

void* PayloadOf(WindowStorageRec* node)
{
    return reinterpret_cast<char*>(node) + kPayloadOffset;
}

WindowStorageRec* NewestNodeOf(WindowRef window)
{
    for (WindowStorageRec* node = g.windowStorageList; node; node = node->next)
        if (node->window == window)
            return node;
    return nullptr;
}

// Nodes of windows disposed of without their close handler removing them:
// out of the registry, but never freed, because the window's own timers and
// tasks were not stopped either and may still read the payload. Held here
// so that they stay reachable.
std::vector<WindowStorageRec*>& DetachedNodes()
{
    static auto* sNodes = new std::vector<WindowStorageRec*>;  // outlives every destructor
    return *sNodes;
}

// A window closed by code that bypasses its handler must not leave a node
// behind that names a dead window.
void DropStorageOfDisposedWindow(WindowRef window)
{
    for (WindowStorageRec** link = &g.windowStorageList; *link;) {
        WindowStorageRec* node = *link;
        if (node->window != window) {
            link = &node->next;
            continue;
        }
        *link = node->next;
        node->next = nullptr;
        DetachedNodes().push_back(node);
    }
}

}  // namespace

void* NewWindowStorage(WindowRef window, OSType windowType, long size)
{
    if (!window || size < 0 || size_t(size) > SIZE_MAX - kPayloadOffset)
        return nullptr;
    auto* node = static_cast<WindowStorageRec*>(std::calloc(1, kPayloadOffset + size_t(size)));
    if (!node)
        return nullptr;
    node->windowType = windowType;
    node->window = window;
    node->next = g.windowStorageList;
    g.windowStorageList = node;
    toolbox::AddWindowDisposalObserver(DropStorageOfDisposedWindow);
    return PayloadOf(node);
}

void RemoveWindowStorage(WindowRef window)
{
    for (WindowStorageRec** link = &g.windowStorageList; *link; link = &(*link)->next) {
        if ((*link)->window == window) {
            WindowStorageRec* node = *link;
            *link = node->next;
            std::free(node);
            return;
        }
    }
}

void* GetWindowStorage(WindowRef window)
{
    WindowStorageRec* node = NewestNodeOf(window);
    return node ? PayloadOf(node) : nullptr;
}

OSType GetWindowType(WindowRef window)
{
    WindowStorageRec* node = NewestNodeOf(window);
    return node ? node->windowType : 0;
}

void GetWindowOfType(OSType windowType, WindowRef* window, WindowStorageRec** iterator)
{
    WindowStorageRec* node = (iterator && *iterator) ? (*iterator)->next : g.windowStorageList;
    for (; node; node = node->next)
        if (windowType == kAnyWindowType || node->windowType == windowType)
            break;
    if (window)
        *window = node ? node->window : nullptr;
    if (iterator)
        *iterator = node;
}

SInt64 PackWindowRect(const Rect& r)
{
    return SInt64((UInt64(UInt16(r.top)) << 48) | (UInt64(UInt16(r.left)) << 32) | (UInt64(UInt16(r.bottom)) << 16) |
                  UInt64(UInt16(r.right)));
}

Rect UnpackWindowRect(SInt64 packed)
{
    const UInt64 v = UInt64(packed);
    return Rect{SInt16(UInt16(v >> 48)), SInt16(UInt16(v >> 32)), SInt16(UInt16(v >> 16)), SInt16(UInt16(v))};
}
