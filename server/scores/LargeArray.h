#pragma once
// Memory for the arrays that hold a value for each row (the rank index, the
// row cache, the journal's last entries: among a million rows some 100 MB,
// which a start writes at once), in pages of 2 MB where the system gives
// them (madvise MADV_HUGEPAGE): each first write of a page of 4 KB is a
// fault, and on a virtual machine a fault costs tens of µs. Only the whole
// pages of 2 MB that an array spans are asked for so, so that an array takes
// no more memory than its size; one under 2 MB comes from the heap.
//
//   LargeVector   a std::vector in such memory
//   ZeroedArray   an array that starts as zero bytes and, when large, is
//                 not written before it is used: a table made for what may
//                 come costs nothing until then
//   WritesAhead   writes at random places of such an array, each made some
//                 writes later, its place fetched meanwhile
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace scores {

// Memory for bytes, aligned for any type; throws std::bad_alloc.
void* allocateLarge(size_t bytes);
// Gives back what allocateLarge(bytes) or allocateZeroed(bytes) gave.
void freeLarge(void* memory, size_t bytes) noexcept;
// allocateLarge() of zero bytes; memory of 2 MB or more is the system's
// new memory, written by no one.
void* allocateZeroed(size_t bytes);

template <typename T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(allocateLarge(count * sizeof(T))); }
    void deallocate(T* memory, size_t count) noexcept { freeLarge(memory, count * sizeof(T)); }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

// T's value made by T {} is its zero bytes.
template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(size_t size) : data_(static_cast<T*>(allocateZeroed(size * sizeof(T)))), size_(size) {}
    ZeroedArray(ZeroedArray&& other) noexcept { swap(other); }
    ZeroedArray& operator=(ZeroedArray&& other) noexcept
    {
        swap(other);
        return *this;
    }
    ~ZeroedArray() { freeLarge(data_, size_ * sizeof(T)); }

    void swap(ZeroedArray& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t at) { return data_[at]; }
    const T& operator[](size_t at) const { return data_[at]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    T* data_ = nullptr;
    size_t size_ = 0;
};

// Among a million rows each write at a random place misses the processor's
// caches, and a run of them stalls the writes after: made kAhead writes
// later, the misses overlap. Until flush(), the values written are not in
// the array, whose places must not move.
template <typename T>
class WritesAhead {
public:
    static constexpr size_t kAhead = 16;

    void write(T* at, const T& value)
    {
        __builtin_prefetch(at, 1);
        Pending& next = pending_[count_ % kAhead];
        if (count_ >= kAhead) {
            *next.at = next.value;
        }
        next = {at, value};
        ++count_;
    }
    void flush()
    {
        for (size_t i = count_ > kAhead ? count_ - kAhead : 0; i < count_; ++i) {
            *pending_[i % kAhead].at = pending_[i % kAhead].value;
        }
        count_ = 0;
    }

private:
    struct Pending {
        T* at = nullptr;
        T value {};
    };
    std::array<Pending, kAhead> pending_ {};
    size_t count_ = 0;
};

}  // namespace scores
