/*
 * Fixes the wording and structure of the errors that callers rely on. A number is looked up to
 * give its text, raised as an Error carrying number, source and description, and joined with them
 * in what(). The catch-all helper turns whatever is in flight back into a number and a text. The
 * tests share no state.
 */
#include "platform/Error.h"

#include "platform/ErrorNumbers.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using platform::Error;
namespace vberr = platform::vberr;

// Callers and logs compare these texts, so each is pinned word for word.
TEST(ErrorTest, RuntimeErrorsCarryTheirStandardTexts) {
    const struct {
        int32_t number;
        const char* text;
    } cases[] = {
        {vberr::InvalidProcedureCall, "Invalid procedure call or argument"},
        {vberr::Overflow, "Overflow"},
        {vberr::SubscriptOutOfRange, "Subscript out of range"},
        {vberr::DivisionByZero, "Division by zero"},
        {vberr::TypeMismatch, "Type mismatch"},
        {vberr::ObjectNotSet, "Object variable or With block variable not set"},
        {vberr::InvalidUseOfNull, "Invalid use of Null"},
        {vberr::DuplicateKey, "This key is already associated with an element of this collection"},
        {12345, ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(platform::runtimeErrorText(c.number), c.text) << c.number;
        // An unlisted number yields an empty text rather than null, and only its lookup is
        // checked.
        if (c.text[0] == '\0') continue;
        try {
            platform::raiseRuntimeError(c.number, "lib.Class:proc");
            // Without this line, a call that returned normally would skip the catch block and pass
            // unnoticed.
            ADD_FAILURE() << "no error raised for " << c.number;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.source(), "lib.Class:proc");
            EXPECT_EQ(e.description(), c.text);
            EXPECT_EQ(std::string(e.what()), "Error " + std::to_string(c.number) + " in lib.Class:proc: " + c.text);
        }
    }
    // With an empty source the " in " part is left out as well.
    EXPECT_STREQ(Error(9, "", "Subscript out of range").what(), "Error 9: Subscript out of range");
}

// Callers compare sources as whole texts: the library, the class, its separator and the member.
TEST(ErrorTest, SourcesAreBuiltInTheLibrarysForm) {
    EXPECT_EQ(platform::errorSource("Korvane25", "Tapemill", "(Let)TickfileSpecifiers"),
              "Korvane25.Tapemill::(Let)TickfileSpecifiers");
    // The fourth argument replaces the default "::" separator.
    EXPECT_EQ(platform::errorSource("Periodix25", "SessionBuilder", "linkSession", ":"),
              "Periodix25.SessionBuilder:linkSession");
}

// A catch block that reports what it caught: an Error keeps its number and description, anything else is
// unexpected.
TEST(ErrorTest, WhatWasCaughtGivesItsNumberAndText) {
    const auto caught = [](const std::function<void()>& thrower) {
        try {
            thrower();
        } catch (...) {
            // caughtError takes no argument and works on the exception being handled, so it has to
            // be called inside the catch block.
            return platform::caughtError();
        }
        return platform::CaughtError{};
    };
    const auto error = caught([] { throw Error(13, "Here", "Type mismatch"); });
    EXPECT_EQ(error.number, 13);
    EXPECT_EQ(error.description, "Type mismatch");
    const auto standard = caught([] { throw std::out_of_range("past the end"); });
    EXPECT_EQ(standard.number, platform::errors::Unexpected);
    EXPECT_EQ(standard.description, "past the end");
    // A thrown int has no message to take over, so a fixed text stands in for it.
    const auto other = caught([] { throw 42; });
    EXPECT_EQ(other.number, platform::errors::Unexpected);
    EXPECT_EQ(other.description, "Unknown error");
}

} // namespace
