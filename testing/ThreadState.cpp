/*
 * Resets the per-thread services once the loop member is built and again just before it is
 * destroyed.
 */
#include "testing/ThreadState.h"

#include "platform/PerThread.h"

namespace testsupport {

void resetThreadState() {
    platform::resetThreadServices();
}

ThreadStateTest::ThreadStateTest(platform::Date start) : loop(start) {
    resetThreadState();
}

ThreadStateTest::~ThreadStateTest() {
    resetThreadState();
}

} // namespace testsupport
