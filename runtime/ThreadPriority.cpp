/*
 * Raises the calling thread's nice value by one and later sets it back. It passes the kernel's
 * thread id, since Linux applies PRIO_PROCESS to a single thread. lower() saves the old value only
 * after canRestore() agrees, and restore() acts only on a successful lower().
 */
#include "runtime/ThreadPriority.h"

#include "platform/Log.h"

#include <cerrno>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tasks {

namespace {

int threadId() {
    return static_cast<int>(syscall(SYS_gettid));
}

bool readNice(int& nice) {
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure from a
    // result.
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId()));
    if (value == -1 && errno != 0) return false;
    nice = value;
    return true;
}

bool hasSysNice() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32))) != 0;
}

} // namespace

// Without the capability, going back to nice 0 needs a limit of at least 20, and going back to
// nice 5 at least 15.
bool ThreadPriority::canRestore() {
    int nice = 0;
    if (!readNice(nice) || nice >= 19) return false; // nothing to lower
    if (hasSysNice()) return true;
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0) return false;
    // The soft limit allows nice values down to 20 - limit.
    return limit.rlim_cur == RLIM_INFINITY || static_cast<long long>(limit.rlim_cur) >= 20LL - nice;
}

bool ThreadPriority::lower() {
    if (lowered_) return true;
    if (!canRestore()) return false;
    if (!readNice(savedNice_)) return false;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), savedNice_ + 1) != 0) return false;
    lowered_ = true;
    return true;
}

void ThreadPriority::restore() {
    if (!lowered_) return;
    lowered_ = false;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(threadId()), savedNice_) != 0)
        platform::log(platform::LogLevel::Error, "Tasks.TaskManager", "Failed to restore the thread's priority");
}

} // namespace tasks
