// The library's checking assert, for the invariants its code relies on (a row never taken off, a version
// that moves with every change, bookkeeping done before a computation): live in the sanitized build, which
// defines TK_CHECKED, and compiled away elsewhere, so a check costs nothing on a Release tick path. A check
// that fails is a fault of the library, never of a caller's input (that gets a platform::Error): it names
// the condition and its place on standard error and aborts. The condition must have no side effects.
#pragma once

namespace platform {

[[noreturn]] void checkFailed(const char* condition, const char* file, int line) noexcept;

} // namespace platform

#ifdef TK_CHECKED
#define TK_CHECK(condition)                                                                                            \
    (static_cast<bool>(condition) ? static_cast<void>(0) : ::platform::checkFailed(#condition, __FILE__, __LINE__))
#else
// Still parsed, so a check cannot rot in the builds that do not run it.
#define TK_CHECK(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
