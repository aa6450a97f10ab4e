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
    // For a caller that holds the object itself, or whose owner hands it over with holdUntilPassEnds.
    PassScope() : outer_(!state_.inPass) { state_.inPass = true; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;
    // Only the outermost scope ends the delivery; the ones inside it cost a test each.
    ~PassScope() {
        if (outer_) end();
    }

    // For an object that may be the first of the delivery: it is held when no delivery is under way.
    class Holding;

    // Whether a delivery is under way on this thread.
    static bool active() noexcept { return state_.inPass; }
    // Lets go of object when the outermost delivery under way ends, or at once when there is none.
    static void holdUntilPassEnds(std::shared_ptr<const void> object);

private:
    void end() {
        state_.inPass = false;
        if (state_.holding) releaseHeld();
    }
    static void releaseHeld();

    struct State {
        bool inPass = false;
        bool holding = false; // holdUntilPassEnds was given something
    };
    // Read on every value. The libraries are built position-independent, where a thread-local is
    // otherwise reached through a call that costs the caller its registers; they are linked in at start,
    // never loaded later, so the initial-exec form (one load off the thread pointer) is open to them.
    [[gnu::tls_model("initial-exec")]] static thread_local State state_;
    const bool outer_;
};

[[gnu::tls_model("initial-exec")]] inline thread_local PassScope::State PassScope::state_;

class PassScope::Holding {
public:
    // Whether a delivery is under way is asked before scope_ starts one: members begin in order.
    template <class T>
    explicit Holding(T& object) : keep_(active() ? nullptr : std::shared_ptr<const void>(object.shared_from_this())) {}

private:
    // The object is let go after the delivery has ended (members end in reverse order).
    std::shared_ptr<const void> keep_;
    PassScope scope_;
};

} // namespace indicore
