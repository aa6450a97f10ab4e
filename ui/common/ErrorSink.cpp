/*
 * Turns a caught exception into one line of text and passes it to the sink installed at that
 * moment. The sink lives in a function-local static that starts out as a logger and is never null.
 */
#include "ui/common/ErrorSink.h"

#include "platform/Error.h"
#include "platform/Log.h"

#include <stdexcept>

namespace uicommon {

namespace {

class LogErrorSink : public ErrorSink {
public:
    void handlerFailed(std::string_view source, std::string_view description) noexcept override {
        try {
            platform::log(platform::LogLevel::Error, source, description);
        } catch (...) { // NOLINT(bugprone-empty-catch): the log is the last resort
        }
    }
};

std::shared_ptr<ErrorSink>& currentSink() {
    static std::shared_ptr<ErrorSink> sink = std::make_shared<LogErrorSink>();
    return sink;
}

} // namespace

std::shared_ptr<ErrorSink> setErrorSink(std::shared_ptr<ErrorSink> sink) {
    if (!sink) sink = std::make_shared<LogErrorSink>();
    // After the swap the parameter holds the former sink.
    std::swap(currentSink(), sink);
    return sink;
}

void reportHandlerError(std::string_view source, const std::exception_ptr& error) noexcept {
    std::string description;
    try {
        // The outer try covers building the text, which can itself run out of memory.
        try {
            std::rethrow_exception(error);
        } catch (const platform::Error& e) {
            description = "Error " + std::to_string(e.number()) + " (" + e.source() + "): " + e.description();
        } catch (const std::exception& e) {
            description = e.what();
        } catch (...) {
            description = "unknown exception";
        }
    } catch (...) {
        description.clear();
    }
    // The copy keeps the sink alive through the call, even if handlerFailed installs another.
    const std::shared_ptr<ErrorSink> sink = currentSink();
    sink->handlerFailed(source, description);
}

} // namespace uicommon
