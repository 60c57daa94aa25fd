// memory.cpp - the memory of the portable backend: movable blocks
// (GlobalAlloc and its kin), large blocks of zero-filled memory (VirtualAlloc
// and VirtualFree), and the framebuffers' pixels.
//
// A fresh page costs a fault when it is first written, and on these systems
// a fault is dear (a few microseconds): a 4096 by 2048 picture takes 8192 of
// them. A block of 2 MB or more is therefore mapped on a 2 MB boundary and
// offered to the kernel for transparent huge pages (madvise), which it takes
// in 2 MB steps; smaller blocks come from calloc.
#include "platform/portable/objects.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <set>

namespace {

constexpr size_t HugePage = size_t(2) << 20;
constexpr size_t SmallPage = 4096;

// The size of each block VirtualAlloc handed out, by its address.
std::mutex BlocksLock;
std::map<void*, size_t> Blocks;

// The movable blocks GlobalAlloc handed out and GlobalFree has not freed: a
// stale or foreign handle is refused instead of followed.
std::set<plat::MemoryBlock> LiveBlocks;

}  // namespace

namespace portable {

// AllocateZeroed - zero-filled memory, huge pages for a large block.
//
// Given:
//    bytes  the size, 1 or more
//
// Returned (function value):
//           the block, or null when it cannot be had; FreeZeroed with the
//           same size releases it
void* AllocateZeroed(size_t bytes) {
    if (bytes < HugePage) return std::calloc(bytes, 1);
    const size_t length = (bytes + SmallPage - 1) / SmallPage * SmallPage;
    void* mapped = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    // The part on a 2 MB boundary is kept; the slack before and after it goes.
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + HugePage - 1) & ~(uintptr_t(HugePage) - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const size_t after = (start + length + HugePage) - (aligned + length);
    if (after > 0) munmap(reinterpret_cast<void*>(aligned + length), after);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, length, MADV_HUGEPAGE);  // a hint: without it the block still serves
    return block;
}

// FreeZeroed - releases a block of AllocateZeroed.
//
// Given:
//    block  the block, or null (nothing is done)
//    bytes  the size it was asked for
void FreeZeroed(void* block, size_t bytes) {
    if (block == nullptr) return;
    if (bytes < HugePage) {
        std::free(block);
        return;
    }
    munmap(block, (bytes + SmallPage - 1) / SmallPage * SmallPage);
}

}  // namespace portable

namespace plat {

void* VirtualAlloc(void* address, size_t size, uint32_t allocationType, uint32_t protect) {
    if (address != nullptr || size == 0 || allocationType != (MEM_COMMIT | MEM_RESERVE) ||
        protect != PAGE_READWRITE)
        return nullptr;
    void* block = portable::AllocateZeroed(size);
    if (block == nullptr) return nullptr;
    try {
        std::lock_guard<std::mutex> hold(BlocksLock);
        Blocks[block] = size;
    } catch (...) {
        portable::FreeZeroed(block, size);
        return nullptr;
    }
    return block;
}

int VirtualFree(void* address, size_t size, uint32_t freeType) {
    if (address == nullptr || size != 0 || freeType != MEM_RELEASE) return 0;
    size_t bytes = 0;
    {
        std::lock_guard<std::mutex> hold(BlocksLock);
        const auto found = Blocks.find(address);
        if (found == Blocks.end()) return 0;
        bytes = found->second;
        Blocks.erase(found);
    }
    portable::FreeZeroed(address, bytes);
    return 1;
}

}  // namespace plat

// ---------------------------------------------------------------------------
// Movable blocks: every block is zeroed, and counts in LiveObjectCount while
// it lives.

namespace plat {

MemoryBlock GlobalAlloc(unsigned flags, size_t bytes) {
    // Every block is movable and zeroed; a block of 0 bytes has no memory,
    // so it cannot be locked, as GDI's discarded blocks cannot.
    (void)flags;
    MemoryTag* block = new (std::nothrow) MemoryTag{nullptr, bytes, 0};
    if (!block) return nullptr;
    if (bytes > 0) {
        block->data = static_cast<unsigned char*>(std::calloc(bytes, 1));
        if (!block->data) {
            delete block;
            return nullptr;
        }
    }
    LiveBlocks.insert(block);
    portable::AddLiveObjects(1);
    return block;
}

void* GlobalLock(MemoryBlock block) {
    if (!LiveBlocks.count(block) || !block->data) return nullptr;
    block->locks++;
    return block->data;
}

int GlobalUnlock(MemoryBlock block) {
    // Nonzero while the block stays locked.
    if (!LiveBlocks.count(block) || block->locks == 0) return 0;
    block->locks--;
    return block->locks > 0 ? 1 : 0;
}

MemoryBlock GlobalFree(MemoryBlock block) {
    if (!LiveBlocks.count(block)) return block;
    LiveBlocks.erase(block);
    portable::AddLiveObjects(-1);
    std::free(block->data);
    delete block;
    return nullptr;
}

}  // namespace plat
