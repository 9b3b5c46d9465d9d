// A fixed-capacity ring of equal-size elements: a first-in, first-out queue
// that can also take an urgent element at the front, and that can be walked
// from the newest element to the oldest. The download queue is one.
//
// The elements occupy the slots after `oldestIndex` up to and including
// `currentIndex`, walking forward modulo maxMembers; one slot always stays
// free, so a ring of M slots holds at most M - 1 elements and is empty when
// the two indexes are equal.
#pragma once

#include "foundation/MacTypes.h"

struct CircularArrayRec {
    short maxMembers;   // number of slots M; 0 after disposal
    short currentIndex; // slot of the newest element
    short oldestIndex;  // the free slot just before the oldest element
    long elementSize;   // bytes per element
    char* data;         // M x elementSize bytes, zero-filled, owned by the ring
};

// Allocates the slots and empties the ring. When the storage cannot be had
// (or the sizes are not positive) the ring is left disposed: every insertion
// is then refused or dropped and every read finds it empty.
void NewCircularArray(CircularArrayRec* array, short maxMembers, long elementSize);
void DisposeCircularArray(CircularArrayRec* array);
void ResetCircularArray(CircularArrayRec* array);

// Every copy is elementSize bytes; `size` is 0 (meaning elementSize) or
// elementSize. A smaller size copies only that much and zero-fills the rest
// of the slot, so a short element is never read past its end.
// Appends at the back; a full ring drops its oldest element to make room.
void AddElementToCircularArray(CircularArrayRec* array, const void* element, long size);
// Inserts before the oldest element; memFullErr (-108) and no change when
// the ring is full.
OSErr AddElementToFrontOfCircularArray(CircularArrayRec* array, const void* element, long size);

Boolean IsCircularArrayEmpty(CircularArrayRec* array);
Boolean IsCircularArrayFull(CircularArrayRec* array);
short CountElementsInCircularArray(CircularArrayRec* array);

// Removes the oldest element and returns its slot, which keeps its bytes
// until a later insertion reuses it: copy the element at once. NULL when
// the ring is empty.
void* PullOldestElementOffCircularArray(CircularArrayRec* array);

// Walking newest to oldest:
//   for (short i = GetCurrentIndexOfCircularArray(a); i != -1; i = GetNextIndexOfCircularArray(a, i))
//       use GetElementPointerOfCircularArray(a, i);
// The slot of the newest element, -1 when the ring is empty.
short GetCurrentIndexOfCircularArray(CircularArrayRec* array);
// The slot of the next older element than the one in `index`; -1 after the
// oldest one, or when `index` is not a slot of the ring.
short GetNextIndexOfCircularArray(CircularArrayRec* array, short index);
// The address of slot `index`; NULL when `index` is not a slot of the ring.
void* GetElementPointerOfCircularArray(CircularArrayRec* array, short index);
// Copies an element into slot `index`; an index outside the ring is ignored.
void SetElementInCircularArray(CircularArrayRec* array, short index, const void* element);
short GetMaxMembersOfCircularArray(CircularArrayRec* array);
