// One object per thread behind an accessor, made at its first use, with a reset: the shape of every
// per-thread service (the timer table, the scheduler, the study registries). Declare one at namespace
// scope in the service's source; it registers the reset of its thread's object, so that
// resetThreadServices() resets every service of the calling thread in one order:
//
//     const platform::PerThread<TimerTable> tTables(platform::ThreadServiceRank::Timers, &TimerTable::retire);
//     std::shared_ptr<TimerTable> TimerTable::current() { return tTables.get([] { return ...; }); }
//
// A reset takes the object away from the thread first (the next get makes a new one) and then retires it:
// the retire function breaks what would keep the object or its clients alive. The same happens when the
// thread ends.
#pragma once
#include <memory>
#include <utility>

namespace platform {

// Services are reset highest rank first: a service before the services it uses.
namespace ThreadServiceRank {
inline constexpr int Timers = 10;
inline constexpr int Tasks = 20;
inline constexpr int Studies = 30;
} // namespace ThreadServiceRank

// Registers the reset of one per-thread service; called while the program starts.
void registerThreadService(int rank, void (*reset)());
// Resets every registered service of the calling thread, highest rank first (for tests).
void resetThreadServices();

template <class T> class PerThread {
public:
    using Retire = void (*)(T&);

    explicit PerThread(int rank, Retire retire = nullptr) {
        retire_ = retire;
        registerThreadService(rank, &PerThread::resetThread);
    }
    PerThread(const PerThread&) = delete;
    PerThread& operator=(const PerThread&) = delete;

    // The calling thread's object, made by make() when there is none.
    template <class Make> std::shared_ptr<T> get(Make&& make) const {
        std::shared_ptr<T>& object = holder().object;
        if (!object) object = std::forward<Make>(make)();
        return object;
    }
    // The calling thread's object, or null.
    const std::shared_ptr<T>& peek() const noexcept { return holder().object; }
    // Takes the calling thread's object away, then retires it.
    void reset() const { resetThread(); }

private:
    struct Holder {
        std::shared_ptr<T> object;
        ~Holder() { retireObject(std::move(object)); }
    };
    static Holder& holder() noexcept {
        thread_local Holder h;
        return h;
    }
    static void retireObject(std::shared_ptr<T> object) {
        if (object && retire_) retire_(*object);
    }
    static void resetThread() {
        std::shared_ptr<T> object = std::exchange(holder().object, nullptr);
        retireObject(std::move(object));
    }

    static inline Retire retire_ = nullptr;
};

} // namespace platform
