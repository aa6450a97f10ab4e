/*
 * Turns a number, source and description into one exception and keeps a per-thread copy of its
 * number and text. Raising by number looks up the standard text and goes through the same
 * constructor, so it is recorded as well. A catch block can turn the exception in flight back into
 * plain data.
 */
#include "platform/Error.h"

#include "platform/ErrorNumbers.h"

#include <exception>

namespace platform {

namespace {
thread_local LastError tLastError;

std::string composeWhat(int32_t number, const std::string& source, const std::string& description) {
    std::string s = "Error " + std::to_string(number);
    if (!source.empty()) s += " in " + source;
    s += ": " + description;
    return s;
}
} // namespace

// The base is built first, while source and description are still whole; only then are they moved
// into the members.
Error::Error(int32_t number, std::string source, std::string description)
    : std::runtime_error(composeWhat(number, source, description)), number_(number), source_(std::move(source)),
      description_(std::move(description)) {
    // Recorded on construction, not on throw, so an Error that is made and never thrown counts
    // too. The members are read because the parameters have been moved from.
    tLastError.number = number_;
    tLastError.description = description_;
}

const LastError& lastError() noexcept {
    return tLastError;
}

const char* runtimeErrorText(int32_t number) noexcept {
    switch (number) {
    case vberr::InvalidProcedureCall:
        return "Invalid procedure call or argument";
    case vberr::Overflow:
        return "Overflow";
    case vberr::SubscriptOutOfRange:
        return "Subscript out of range";
    case vberr::DivisionByZero:
        return "Division by zero";
    case vberr::TypeMismatch:
        return "Type mismatch";
    case vberr::ObjectNotSet:
        return "Object variable or With block variable not set";
    case vberr::InvalidUseOfNull:
        return "Invalid use of Null";
    case vberr::DuplicateKey:
        return "This key is already associated with an element of this collection";
    default:
        return "";
    }
}

void raiseRuntimeError(int32_t number, const std::string& source) {
    throw Error(number, source, runtimeErrorText(number));
}

CaughtError caughtError() {
    try {
        // Rethrown to sort it by type; with no exception being handled this ends the program.
        // Error comes before std::exception, its base, or its number would be lost.
        throw;
    } catch (const Error& e) {
        return {e.number(), e.description()};
    } catch (const std::exception& e) {
        return {errors::Unexpected, e.what()};
    } catch (...) {
        return {errors::Unexpected, "Unknown error"};
    }
}

} // namespace platform

std::string platform::errorSource(std::string_view library, std::string_view className, std::string_view member,
                                  std::string_view separator) {
    std::string s;
    s.reserve(library.size() + 1 + className.size() + separator.size() + member.size());
    s.append(library).append(".").append(className).append(separator).append(member);
    return s;
}

std::string platform::chainSource(const std::string& here, const std::string& earlier) {
    if (earlier.empty()) return here;
    if (here.empty()) return earlier;
    return here + "\r\n" + earlier;
}
