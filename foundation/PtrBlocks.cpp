// Sized blocks: the size sits in a header just before the caller's bytes.
#include "foundation/PtrBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the caller's bytes aligned as malloc's own.
struct alignas(std::max_align_t) BlockHeader {
    size_t size;
};

BlockHeader* HeaderOf(Ptr block)
{
    // Stepping back one whole header undoes the header + 1 in NewPtrClear, so block must be a
    // non-null pointer that came from there.
    return reinterpret_cast<BlockHeader*>(block) - 1;
}

}  // namespace

Ptr NewPtrClear(size_t size)
{
    auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    if (!header)
        return nullptr;
    header->size = size;
    return reinterpret_cast<Ptr>(header + 1);
}

size_t GetPtrSize(Ptr block)
{
    return block ? HeaderOf(block)->size : 0;
}

OSErr SetPtrSize(Ptr* block, size_t size)
{
    if (!block)
        return paramErr;
    // The new block is made before the old one is touched, so a failure leaves *block intact.
    // Growing 12 bytes to 20 copies 12 and leaves 8 zero.
    Ptr grown = NewPtrClear(size);
    if (!grown)
        return memFullErr;
    if (*block) {
        std::memcpy(grown, *block, std::min(size, GetPtrSize(*block)));
        DisposePtr(*block);
    }
    *block = grown;
    return noErr;
}

OSErr AppendToPtr(Ptr* block, const void* bytes, size_t size)
{
    if (!block)
        return paramErr;
    // Read before the resize, which changes the size. bytes must not point into *block, because
    // SetPtrSize frees the old block.
    const size_t old = GetPtrSize(*block);
    if (OSErr err = SetPtrSize(block, old + size))
        return err;
    if (size)
        std::memcpy(*block + old, bytes, size);
    return noErr;
}

void DisposePtr(Ptr block)
{
    if (block)
        std::free(HeaderOf(block));
}
