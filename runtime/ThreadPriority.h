// Lowers the calling thread's scheduling priority (its nice value, one step) for a while and puts it back.
// An unprivileged process may lower its priority but not raise it again, so the priority is lowered only
// when it can be restored afterwards. Library-only.
#pragma once

namespace tasks {

class ThreadPriority {
public:
    // Lowers the thread's priority; false when it was left alone because it could not be restored.
    bool lower();
    // Restores what lower() changed; harmless when nothing was lowered.
    void restore();

    // Whether this thread could get back from one step below its present priority.
    static bool canRestore();

private:
    bool lowered_ = false;
    int savedNice_ = 0;
};

} // namespace tasks
