#include "server/scores/LargeArray.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace scores {

namespace {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
constexpr uintptr_t kPage = 4096;

uintptr_t roundUp(uintptr_t value, uintptr_t unit)
{
    return (value + unit - 1) & ~(unit - 1);
}

}  // namespace

void* allocateLarge(size_t bytes)
{
    if (bytes < kHugePage) {
        return ::operator new(bytes);
    }
    // Mapped with room to start on a boundary of 2 MB, the rest given back.
    const uintptr_t size = roundUp(bytes, kPage);
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto from = uintptr_t(mapped);
    const uintptr_t start = roundUp(from, kHugePage);
    if (start > from) {
        munmap(mapped, start - from);
    }
    munmap(reinterpret_cast<void*>(start + size), from + size + kHugePage - (start + size));
    // A system that has no such pages, or keeps them from this process,
    // gives pages of 4 KB.
    madvise(reinterpret_cast<void*>(start), size & ~(kHugePage - 1), MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

void* allocateZeroed(size_t bytes)
{
    void* memory = allocateLarge(bytes);
    if (bytes < kHugePage) {
        std::memset(memory, 0, bytes);
    }
    return memory;
}

void freeLarge(void* memory, size_t bytes) noexcept
{
    if (bytes < kHugePage) {
        ::operator delete(memory);
    } else if (memory) {
        munmap(memory, roundUp(bytes, kPage));
    }
}

}  // namespace scores
