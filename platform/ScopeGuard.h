// Runs a function when the scope ends, however it ends, unless dismissed. Used to finish a state change
// whose event handler may throw, and to undo a half-done step when a later one fails.
#pragma once
#include <utility>

namespace platform {

template <typename F> class [[nodiscard]] ScopeGuard {
public:
    explicit ScopeGuard(F fn) noexcept(noexcept(F(std::move(fn)))) : fn_(std::move(fn)) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    ~ScopeGuard() {
        if (active_) fn_();
    }
    void dismiss() noexcept { active_ = false; }

private:
    F fn_;
    bool active_ = true;
};

} // namespace platform
