// Keeps the object at the top of a delivery of values alive until the delivery is over. Everything a
// delivery reaches hangs off that object through rows that are never taken off (the dependants lists)
// or whose removal waits until the list has finished notifying (the listener lists), so the objects
// further down need no counted reference of their own: one per outermost call instead of one per level
// and value. An owner that lets go of such an object while a delivery is under way (a study manager of
// its sources) hands it here instead, so that its caller need take no reference per value either.
// Library-only; one thread.
#pragma once
#include <memory>

namespace indicore {

class PassScope {
public:
    // For an object that may be the first of the delivery: it is held when no delivery is under way.
    template <class T> explicit PassScope(T& object) {
        if (depth_++ == 0) keep_ = object.shared_from_this();
    }
    // For a caller that holds the object itself, or whose owner hands it over with holdUntilPassEnds.
    PassScope() { ++depth_; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;
    ~PassScope() {
        if (--depth_ == 0 && holding_) releaseHeld();
    }

    // Whether a delivery is under way on this thread.
    static bool active() noexcept { return depth_ > 0; }
    // Lets go of object when the outermost delivery under way ends, or at once when there is none.
    static void holdUntilPassEnds(std::shared_ptr<const void> object);

private:
    static void releaseHeld();

    static inline thread_local int depth_ = 0;
    static inline thread_local bool holding_ = false;
    std::shared_ptr<const void> keep_;
};

} // namespace indicore
