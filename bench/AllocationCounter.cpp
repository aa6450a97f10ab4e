/*
 * Each call of the replaced operator new adds one to a process-wide counter and takes its memory
 * from malloc(). Every delete form here hands the block to free(), so the new and delete
 * replacements must stay paired.
 */
#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int64_t> allocations{0};
} // namespace

namespace benchsupport {
int64_t allocationCount() noexcept {
    return allocations.load(std::memory_order_relaxed);
}
} // namespace benchsupport

// Not inlined: GCC would otherwise see a block from malloc() reach operator delete and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhausted memory, so size 0 asks for 1
    // byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single form, so an array counts once.
[[gnu::noinline]] void* operator new[](std::size_t size) {
    return ::operator new(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
