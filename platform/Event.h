// Events and their connections. An Event<Args...> is a member of the object that raises it; clients
// connect handlers and keep the returned Connection, which disconnects when destroyed.
//
// Raising calls the handlers in connection order. During a raise handlers may connect (the new handler
// is not called in this raise), disconnect (a handler removed is not called after), or destroy the
// object that raises (the raise then stops). Arguments declared as references reach every handler as
// the same references. A raise allocates nothing.
//
// A handler's exception, by default: it leaves the raise at once (the handlers after it are not called
// in this raise), the event stays usable, and the exception passes on to whoever made the raiser raise.
// On the event loop's thread that ends at the loop, which writes it to the log (EventLoop::invokeGuarded);
// it is never dropped silently. Every raiser follows from this:
//   - it commits its own state before it raises, or finishes the change with platform::ScopeGuard, so a
//     handler that throws never leaves it half-changed (nor makes it announce the same thing twice);
//   - it catches a handler's exception only where its documented behaviour traps it, and then writes it
//     to the log (EventLoop::invokeGuarded does both) before going on.
// ListenerList::notify follows the same rule for listeners.
#pragma once
#include "platform/ScopeGuard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

namespace detail {

struct SlotBase;

struct EventStateBase {
    virtual ~EventStateBase() = default;
    virtual void compact() = 0;
    int raising = 0;
    bool alive = true;
    bool dirty = false; // a slot went inactive since the last compact(): a raise ends with one
};

struct SlotBase {
    bool active = true;
    std::weak_ptr<EventStateBase> owner;
};

} // namespace detail

class Connection {
public:
    Connection() = default;
    explicit Connection(std::weak_ptr<detail::SlotBase> slot) : slot_(std::move(slot)) {}
    Connection(Connection&& other) noexcept : slot_(std::move(other.slot_)) { other.slot_.reset(); }
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            disconnect();
            slot_ = std::move(other.slot_);
            other.slot_.reset();
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect() {
        auto slot = slot_.lock();
        slot_.reset();
        if (!slot || !slot->active) return;
        slot->active = false;
        if (auto owner = slot->owner.lock()) {
            owner->dirty = true;
            if (owner->raising == 0) owner->compact();
        }
    }
    bool connected() const {
        auto slot = slot_.lock();
        return slot && slot->active;
    }
    // Lets the handler live as long as the event, forgetting the connection.
    void release() { slot_.reset(); }

private:
    std::weak_ptr<detail::SlotBase> slot_;
};

template <class... Args> class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() {
        if (!state_) return;
        // A raise under way holds its own reference: the state then outlives the event until it ends.
        std::shared_ptr<State> state = std::move(state_->self);
        state->alive = false;
        for (auto& s : state->slots)
            s->active = false;
        state->dirty = true;
        if (state->raising == 0) state->compact();
    }

    [[nodiscard]] Connection connect(Handler handler) {
        if (!state_) {
            auto state = std::make_shared<State>();
            state->self = state;
            state_ = state.get();
        }
        auto slot = std::make_shared<Slot>();
        slot->handler = std::move(handler);
        slot->owner = state_->self;
        state_->slots.push_back(slot);
        return Connection(slot);
    }

    void operator()(Args... args) const { raise(args...); }

    template <class... A> void raise(A&&... args) const {
        if (!state_ || state_->slots.empty()) return; // nothing connected: no reference taken
        std::shared_ptr<State> state = state_->self;  // survives the raiser's destruction during the raise
        const size_t n = state->slots.size();
        ++state->raising;
        ScopeGuard guard([&s = *state] {
            if (--s.raising == 0 && s.dirty) s.compact();
        });
        // Slots are only dropped by compact(), which waits until no raise is running, so a plain pointer
        // stays valid even when a handler disconnects itself or connects more (the vector may grow).
        for (size_t i = 0; i < n && state->alive; ++i) {
            Slot* slot = state->slots[i].get();
            if (slot->active) slot->handler(args...);
        }
    }

    size_t connectionCount() const {
        if (!state_) return 0;
        size_t n = 0;
        for (auto& s : state_->slots)
            n += s->active ? 1 : 0;
        return n;
    }
    bool hasConnections() const { return connectionCount() != 0; }
    void disconnectAll() {
        if (!state_) return;
        for (auto& s : state_->slots)
            s->active = false;
        state_->dirty = true;
        if (state_->raising == 0) state_->compact();
    }

private:
    struct Slot : detail::SlotBase {
        Handler handler;
    };
    struct State : detail::EventStateBase {
        std::shared_ptr<State> self; // the event's own reference, dropped when the event goes
        std::vector<std::shared_ptr<Slot>> slots;
        // Destroying a handler may run client code (a captured Connection disconnecting, an object's
        // destructor); each dead slot is therefore taken out of the vector before it is destroyed.
        void compact() override {
            dirty = false;
            size_t kept = 0;
            for (size_t i = 0; i < slots.size(); ++i) {
                if (!slots[i]->active) continue;
                if (kept != i) std::swap(slots[kept], slots[i]);
                ++kept;
            }
            while (slots.size() > kept) {
                std::shared_ptr<Slot> dead = std::move(slots.back());
                slots.pop_back();
                dead.reset();
            }
        }
    };
    // One pointer, null until the first connection: most events of most objects are never connected.
    State* state_ = nullptr;
};

} // namespace platform
