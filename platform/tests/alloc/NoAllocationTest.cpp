// Raising an event and notifying listeners must not allocate. This executable replaces the global
// allocation functions with counting ones, which is why it is kept apart from the other platform tests.
#include "platform/Event.h"
#include "platform/ListenerList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {
size_t allocations = 0;

void* allocate(size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* allocateAligned(size_t size, std::align_val_t align) {
    ++allocations;
    size_t a = static_cast<size_t>(align);
    size = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, size ? size : a)) return p;
    throw std::bad_alloc();
}
} // namespace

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
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

struct Listener {
    void tick(int n) { total += n; }
    int total = 0;
};

TEST(NoAllocationTest, TheCounterSeesAllocations) {
    const size_t before = allocations;
    auto text = std::make_unique<std::string>(100, 'x');
    EXPECT_GE(allocations, before + 2);
}

TEST(NoAllocationTest, RaisingAnEventAllocatesNothing) {
    platform::Event<int, const std::string&, double&> e;
    int sum = 0;
    platform::Connection c[4] = {
        e.connect([&](int n, const std::string& s, double& d) { sum += n + int(s.size()) + int(d); }),
        e.connect([&](int n, const std::string&, double& d) { d += n; }),
        e.connect([&](int n, const std::string&, double&) { sum -= n; }),
        e.connect([&](int, const std::string&, double&) { ++sum; }),
    };
    const std::string text(100, 'x'); // longer than any small-string buffer
    double d = 0;
    e(1, text, d); // warm up

    const size_t before = allocations;
    for (int i = 0; i < 1000; ++i)
        e(i, text, d);
    EXPECT_EQ(allocations, before);
    EXPECT_GT(sum, 0);
}

TEST(NoAllocationTest, RaiseWithADisconnectAllocatesNothing) {
    platform::Event<> e;
    platform::Connection keep = e.connect([] {});
    platform::Connection dropped;
    platform::Connection dropper = e.connect([&] { dropped.disconnect(); });
    dropped = e.connect([] {});
    const size_t before = allocations;
    e();
    e();
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(e.connectionCount(), 2u);
}

TEST(NoAllocationTest, NotifyingListenersAllocatesNothing) {
    platform::ListenerList<Listener> list;
    auto a = std::make_shared<Listener>();
    auto b = std::make_shared<Listener>();
    list.add(a);
    list.add(b);
    list.add(a);
    list.add(std::make_shared<Listener>());
    list.notify([](Listener& l) { l.tick(1); });

    const size_t before = allocations;
    for (int i = 0; i < 1000; ++i)
        list.notify([i](Listener& l) { l.tick(i); });
    list.remove(b);
    list.notify([](Listener& l) { l.tick(1); });
    EXPECT_EQ(allocations, before);
    EXPECT_GT(a->total, 0);
}

} // namespace
