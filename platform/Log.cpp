/*
 * Passes log entries at or above a minimum level to one process-wide sink, falling back to
 * standard error when none is installed. The sink and the level sit in a single state object that
 * log() consults on each call, so a change applies from the next entry.
 */
#include "platform/Log.h"

#include <cstdio>

namespace platform {

namespace {

class StderrSink : public LogSink {
public:
    void write(LogLevel level, std::string_view source, std::string_view message) override {
        // The explicit lengths are needed because a string_view need not end in a null character.
        std::fprintf(stderr, "[%s] %.*s: %.*s\n", logLevelName(level), static_cast<int>(source.size()), source.data(),
                     static_cast<int>(message.size()), message.data());
    }
};

struct LogState {
    std::shared_ptr<LogSink> sink;
    LogLevel minimum = LogLevel::Debug;
};

// Built on first use, so logging also works from the initialisers of other static objects.
LogState& state() {
    static LogState s;
    return s;
}

std::shared_ptr<LogSink> defaultSink() {
    static auto sink = std::make_shared<StderrSink>();
    return sink;
}

} // namespace

const char* logLevelName(LogLevel level) noexcept {
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}

void log(LogLevel level, std::string_view source, std::string_view message) {
    auto& s = state();
    if (level < s.minimum) return;
    auto sink = s.sink ? s.sink : defaultSink(); // keep it alive if it uninstalls itself while writing
    sink->write(level, source, message);
}

std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink) {
    // The result is null if the default was in use; handing it back later restores either case.
    auto previous = std::move(state().sink);
    state().sink = std::move(sink);
    return previous;
}

void setMinimumLogLevel(LogLevel level) {
    state().minimum = level;
}
LogLevel minimumLogLevel() {
    return state().minimum;
}

} // namespace platform
