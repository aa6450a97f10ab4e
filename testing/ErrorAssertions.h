// Assertions on the errors that library calls raise, shared by every test executable.
#pragma once
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace testsupport {

// The number of the platform::Error that f raises; 0 when it raises none.
template <class F> int32_t errorNumber(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const platform::Error& e) {
        return e.number();
    }
    return 0;
}

// The platform::Error that f raises; fails the test (and returns an error numbered 0) when it raises none.
template <class F> platform::Error errorOf(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const platform::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return platform::Error(0, "", "");
}

// Expects f to raise a platform::Error with this number, source and description; an empty source or
// description is not checked.
template <class F>
void expectError(F&& f, int32_t number, const std::string& source = {}, const std::string& description = {}) {
    try {
        std::forward<F>(f)();
        ADD_FAILURE() << "no error raised; expected " << number << " from " << source;
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), number);
        if (!source.empty()) {
            EXPECT_EQ(e.source(), source);
        }
        if (!description.empty()) {
            EXPECT_EQ(e.description(), description);
        }
    }
}

} // namespace testsupport
