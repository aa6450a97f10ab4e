// Keeps the object at the top of a delivery of values alive until the delivery is over. Everything a
// delivery reaches hangs off that object through rows that are never taken off (the dependants lists)
// or whose removal waits until the list has finished notifying (the listener lists), so the objects
// further down need no counted reference of their own: one per outermost call instead of one per level
// and value. Library-only; one thread.
#pragma once
#include <memory>

namespace indicore {

class PassScope {
public:
    // For an object that may be the first of the delivery: it is held when no delivery is under way.
    template <class T> explicit PassScope(T& object) {
        if (depth_++ == 0) keep_ = object.shared_from_this();
    }
    // For a caller that holds the object itself.
    PassScope() { ++depth_; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;
    ~PassScope() { --depth_; }

private:
    static inline thread_local int depth_ = 0;
    std::shared_ptr<const void> keep_;
};

} // namespace indicore
