// The fixed-capacity ring behind the download queue. No allocation after
// NewCircularArray: elements are copied into the pre-allocated slots.
#include "foundation/CircularArray.h"

#include <cstdlib>
#include <cstring>

namespace {

// One slot forward or back, modulo m (m > 0); the result is in 0..m-1.
short StepForward(short a, short m)
{
    return short((int(a) + 1) % m);
}

// In C++ the result of % takes the sign of the dividend, so slot 0 gives -1 and needs m added:
// with m = 4, 0 goes to 3.
short StepBack(short a, short m)
{
    const int r = (int(a) - 1) % m;
    return short(r < 0 ? r + m : r);
}

bool IsUsable(const CircularArrayRec* array)
{
    return array && array->maxMembers > 0 && array->data && array->elementSize > 0;
}

// Tests the slot range alone: the free slot and slots without an element pass too.
bool IsSlot(const CircularArrayRec* array, short index)
{
    return IsUsable(array) && index >= 0 && index < array->maxMembers;
}

void CopyIntoSlot(CircularArrayRec* array, short index, const void* element, long size)
{
    char* slot = array->data + long(index) * array->elementSize;
    // A size of 0, a negative one or one beyond the slot means a whole element, so a copy cannot
    // run into the next slot.
    const long count = (size > 0 && size < array->elementSize) ? size : array->elementSize;
    if (element)
        std::memcpy(slot, element, size_t(count));
    else
        std::memset(slot, 0, size_t(count));
    if (count < array->elementSize)
        std::memset(slot + count, 0, size_t(array->elementSize - count));
}

}  // namespace

// Writes the fields without reading them, so the record may be uninitialised; a ring that already
// owns storage must be disposed first or that storage is lost.
void NewCircularArray(CircularArrayRec* array, short maxMembers, long elementSize)
{
    if (!array)
        return;
    array->maxMembers = 0;
    array->currentIndex = 0;
    array->oldestIndex = 0;
    array->elementSize = elementSize;
    array->data = nullptr;
    if (maxMembers <= 0 || elementSize <= 0)
        return;
    array->data = static_cast<char*>(std::calloc(size_t(maxMembers), size_t(elementSize)));
    if (array->data)
        array->maxMembers = maxMembers;
}

void DisposeCircularArray(CircularArrayRec* array)
{
    if (!array)
        return;
    std::free(array->data);
    array->data = nullptr;
    array->maxMembers = 0;
    array->currentIndex = 0;
    array->oldestIndex = 0;
}

// Keeps the storage and the old bytes; equal indexes alone make the ring empty.
void ResetCircularArray(CircularArrayRec* array)
{
    if (!array)
        return;
    array->currentIndex = 0;
    array->oldestIndex = 0;
}

void AddElementToCircularArray(CircularArrayRec* array, const void* element, long size)
{
    if (!IsUsable(array))
        return;
    const short m = array->maxMembers;
    // With 4 slots, current 3 and oldest 0 the ring is full. Current becomes 0 and meets oldest,
    // which moves on to 1; slots 2, 3 and 0 then hold the elements, the newest in 0.
    array->currentIndex = StepForward(array->currentIndex, m);
    if (array->currentIndex == array->oldestIndex)  // was full: drop the oldest
        array->oldestIndex = StepForward(array->oldestIndex, m);
    CopyIntoSlot(array, array->currentIndex, element, size);
}

OSErr AddElementToFrontOfCircularArray(CircularArrayRec* array, const void* element, long size)
{
    if (!IsUsable(array) || StepBack(array->oldestIndex, array->maxMembers) == array->currentIndex)
        return memFullErr;
    // The free slot becomes the oldest element and the slot before it the new free one, so the
    // copy comes before the index moves.
    CopyIntoSlot(array, array->oldestIndex, element, size);
    array->oldestIndex = StepBack(array->oldestIndex, array->maxMembers);
    return noErr;
}

Boolean IsCircularArrayEmpty(CircularArrayRec* array)
{
    return !IsUsable(array) || array->currentIndex == array->oldestIndex;
}

Boolean IsCircularArrayFull(CircularArrayRec* array)
{
    return IsUsable(array) && CountElementsInCircularArray(array) == array->maxMembers - 1;
}

short CountElementsInCircularArray(CircularArrayRec* array)
{
    if (!IsUsable(array))
        return 0;
    const int m = array->maxMembers;
    // The added m undoes a negative difference once the ring has wrapped: 4 slots, current 1 and
    // oldest 3 give -2, then 2, for slots 0 and 1.
    return short(((int(array->currentIndex) - int(array->oldestIndex)) % m + m) % m);
}

void* PullOldestElementOffCircularArray(CircularArrayRec* array)
{
    if (IsCircularArrayEmpty(array))
        return nullptr;
    // The slot pulled becomes the free one, and so the first that AddElementToFrontOfCircularArray
    // would overwrite.
    array->oldestIndex = StepForward(array->oldestIndex, array->maxMembers);
    return array->data + long(array->oldestIndex) * array->elementSize;
}

short GetCurrentIndexOfCircularArray(CircularArrayRec* array)
{
    return IsCircularArrayEmpty(array) ? short(-1) : array->currentIndex;
}

short GetNextIndexOfCircularArray(CircularArrayRec* array, short index)
{
    if (!IsSlot(array, index))
        return -1;
    // Reaching the free slot means that index held the oldest element.
    const short older = StepBack(index, array->maxMembers);
    return older == array->oldestIndex ? short(-1) : older;
}

void* GetElementPointerOfCircularArray(CircularArrayRec* array, short index)
{
    if (!IsSlot(array, index))
        return nullptr;
    return array->data + long(index) * array->elementSize;
}

void SetElementInCircularArray(CircularArrayRec* array, short index, const void* element)
{
    if (IsSlot(array, index))
        CopyIntoSlot(array, index, element, 0);
}

short GetMaxMembersOfCircularArray(CircularArrayRec* array)
{
    return array ? array->maxMembers : short(0);
}
