/*
 * Captures log entries by installing a forwarding sink that appends to its owner's list, and swaps
 * the earlier sink back on destruction. The forwarder refers to its capture without owning it.
 */
#include "testing/LogCapture.h"

namespace testsupport {

class LogCapture::Forwarder : public platform::LogSink {
public:
    explicit Forwarder(LogCapture& owner) : owner_(owner) {}
    void write(platform::LogLevel level, std::string_view source, std::string_view message) override {
        owner_.entries_.push_back({level, std::string(source), std::string(message)});
    }

private:
    LogCapture& owner_;
};

LogCapture::LogCapture() : forwarder_(std::make_shared<Forwarder>(*this)) {
    previous_ = platform::setLogSink(forwarder_);
}

LogCapture::~LogCapture() {
    // Put the previous sink back only if this capture is still the one installed.
    std::shared_ptr<platform::LogSink> current = platform::setLogSink(previous_);
    // setLogSink returns the sink it replaced, so a sink installed after this capture is
    // recognised here and put back.
    if (current != forwarder_) platform::setLogSink(std::move(current));
}

bool LogCapture::contains(std::string_view text) const {
    for (const auto& e : entries_)
        if (e.source.find(text) != std::string::npos || e.message.find(text) != std::string::npos) return true;
    return false;
}

} // namespace testsupport
