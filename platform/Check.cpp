/*
 * Reports a failed check on standard error and aborts, flushing first because abort need not.
 */
#include "platform/Check.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void checkFailed(const char* condition, const char* file, int line) noexcept {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace platform
