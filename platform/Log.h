// The log sink that stands in for the host's application event log. Libraries write entries here when
// there is nobody to raise an error to (errors thrown by event handlers, timers that cannot be armed).
// The default sink writes one line per entry to standard error; tests install the capture of testing/LogCapture.h.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };

const char* logLevelName(LogLevel level) noexcept;

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view source, std::string_view message) = 0;
};

// Writes an entry to the current sink. Entries below the minimum level are dropped.
void log(LogLevel level, std::string_view source, std::string_view message);

// Replaces the process's sink and returns the previous one; nullptr restores the default sink.
std::shared_ptr<LogSink> setLogSink(std::shared_ptr<LogSink> sink);
void setMinimumLogLevel(LogLevel level);
LogLevel minimumLogLevel();

} // namespace platform
