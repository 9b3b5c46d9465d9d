// Memory blocks that know their size, for the records that travel as one
// block of n equal elements (option tables, daily bars): the element count
// is the block's size divided by the element's. The owner frees a block
// with DisposePtr.
#pragma once

#include "foundation/MacTypes.h"

#include <cstddef>

using Ptr = char*;

// A zero-filled block of size bytes; NULL when memory is short.
Ptr NewPtrClear(size_t size);
// The block's size in bytes; 0 for NULL.
size_t GetPtrSize(Ptr block);
// Resizes *block (which may be NULL), keeping min(old, new) bytes and
// zero-filling the rest; the block may move. memFullErr leaves it as it was.
OSErr SetPtrSize(Ptr* block, size_t size);
// Appends size bytes to *block; memFullErr leaves it as it was.
OSErr AppendToPtr(Ptr* block, const void* bytes, size_t size);
void DisposePtr(Ptr block);
