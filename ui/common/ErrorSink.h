// The one place where an exception that would leave a Qt slot, a listener call or a timer handler of a
// control ends: it is written to the log with where it was caught, and the program goes on. No message
// box: a trading screen must not stop on a dialog while ticks arrive. Tests install a sink of their own.
// User-interface thread only.
#pragma once
#include "ui/common/Namespace.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace uicommon {

class ErrorSink {
public:
    virtual ~ErrorSink() = default;
    // source: the control and member where the exception was caught; description: its number and text.
    virtual void handlerFailed(std::string_view source, std::string_view description) noexcept = 0;
};

// Replaces the sink and returns the one before; none restores the default, which logs at error level.
std::shared_ptr<ErrorSink> setErrorSink(std::shared_ptr<ErrorSink> sink);

// Hands the exception to the sink.
void reportHandlerError(std::string_view source, const std::exception_ptr& error) noexcept;

// Runs fn at a boundary that no exception may cross; what fn raises goes to the sink.
template <class F> void guarded(std::string_view source, F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
    } catch (...) {
        reportHandlerError(source, std::current_exception());
    }
}

} // namespace uicommon
