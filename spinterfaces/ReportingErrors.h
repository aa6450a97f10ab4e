// A provider's entry points are called by the trading library through interfaces that raise nothing: an error
// raised inside one is reported to the provider's consumer instead. reportingErrors runs the body and hands any
// error to failed(number, description); a body that gives a value gives its default after a failure.
#pragma once
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>

namespace korvanesp {

template <class Body, class Failed> auto reportingErrors(Body&& body, Failed&& failed) -> decltype(body()) {
    try {
        return body();
    } catch (const platform::Error& e) {
        failed(e.number(), e.description());
    } catch (const std::exception& e) {
        failed(platform::errors::Unexpected, std::string(e.what()));
    }
    if constexpr (!std::is_void_v<decltype(body())>) return decltype(body())();
}

} // namespace korvanesp
