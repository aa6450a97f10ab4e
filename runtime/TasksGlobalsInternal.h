// The scheduler's own global functions; not installed.
#pragma once
#include <string>

namespace tasks {

void reportTaskError(const std::string& title, const std::string& text);
// Drops the calling thread's scheduler and its unfinished tasks (for tests, between two loops).
void resetTaskManager();

} // namespace tasks
