// The window storage registry: every window of the application registers
// once with a four-character window type and gets a zero-filled state
// record, found again from the window by its handlers, or by type from
// anywhere. The list runs from the newest registration to the oldest.
#pragma once

#include "foundation/Globals.h"

// One node per registered window; the payload follows the node.
struct WindowStorageRec {
    WindowStorageRec* next;  // the next older node
    OSType windowType;
    WindowRef window;
};

// Matches every window type in GetWindowOfType.
constexpr OSType kAnyWindowType = 0xFFFFFFFF;

// A zero-filled payload of `size` bytes for the window, pushed at the head
// of the list; NULL (nothing registered) for a NULL window, a negative size
// or no memory. The registry frees the payload, not what it points to.
void* NewWindowStorage(WindowRef window, OSType windowType, long size);
// Unlinks and frees the newest node of the window; nothing when it has none.
void RemoveWindowStorage(WindowRef window);
// The payload of the window's newest node; NULL when it has none.
void* GetWindowStorage(WindowRef window);
// The type of the window's newest node; 0 when it has none.
OSType GetWindowType(WindowRef window);
// *window = the next registered window of that type (kAnyWindowType: of
// any type), 0 when there is none. Starts at the head when iterator or
// *iterator is NULL, else after *iterator; sets *iterator to the node
// found, NULL at the end.
void GetWindowOfType(OSType windowType, WindowRef* window, WindowStorageRec** iterator);

// A window's stored frame as one 64-bit number: top, left, bottom, right as
// 16-bit fields, most significant first; and back.
SInt64 PackWindowRect(const Rect& rect);
Rect UnpackWindowRect(SInt64 packed);
