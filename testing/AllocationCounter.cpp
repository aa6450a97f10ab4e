#include "testing/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<int64_t> allocations{0};
// What the blocks in use hold, as the allocator sized them (malloc_usable_size: a request rounded up to
// its size class), so that what is freed takes off exactly what its allocation added.
std::atomic<int64_t> bytesInUse{0};

void noteAllocated(void* p) {
    bytesInUse.fetch_add(static_cast<int64_t>(::malloc_usable_size(p)), std::memory_order_relaxed);
}
void release(void* p) noexcept {
    if (!p) return;
    bytesInUse.fetch_sub(static_cast<int64_t>(::malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

// Not inlined: GCC would otherwise see a block from malloc() reach operator delete and warn.
[[gnu::noinline]] void* allocate(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        noteAllocated(p);
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void* allocateAligned(size_t size, std::align_val_t align) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    size_t a = static_cast<size_t>(align);
    size = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, size ? size : a)) {
        noteAllocated(p);
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

namespace testsupport {
int64_t allocationCount() noexcept {
    return allocations.load(std::memory_order_relaxed);
}
int64_t bytesAllocated() noexcept {
    return bytesInUse.load(std::memory_order_relaxed);
}
} // namespace testsupport

// Every form is replaced, so that no allocation goes through the sanitizer's own functions and no
// block is freed by a function that did not allocate it.
void* operator new(size_t size) {
    return allocate(size);
}
void* operator new[](size_t size) {
    return allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void* operator new(size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* operator new[](size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
    return operator new(size, align, tag);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, size_t) noexcept {
    release(p);
}
void operator delete[](void* p, size_t) noexcept {
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release(p);
}
