// Installs itself as the log sink for its lifetime and keeps every entry:
//     testsupport::LogCapture capture;   ...   EXPECT_TRUE(capture.contains("text"));
// The previous sink comes back when the capture is destroyed.
#pragma once
#include "platform/Log.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    struct Entry {
        platform::LogLevel level;
        std::string source;
        std::string message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    bool contains(std::string_view text) const; // some entry's source or message contains text
    void clear() { entries_.clear(); }

private:
    class Forwarder;
    std::vector<Entry> entries_;
    std::shared_ptr<platform::LogSink> forwarder_;
    std::shared_ptr<platform::LogSink> previous_;
};

} // namespace testsupport
