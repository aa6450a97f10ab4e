// The error every library raises: a number, a source naming the library, class and procedure, and a
// description. Numbers and texts are part of the public contract and are kept verbatim.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class Error : public std::runtime_error {
public:
    Error(int32_t number, std::string source, std::string description);

    int32_t number() const noexcept { return number_; }
    const std::string& source() const noexcept { return source_; }
    const std::string& description() const noexcept { return description_; }

private:
    int32_t number_;
    std::string source_;
    std::string description_;
};

// The number and description of the last Error made on the calling thread (0 and "" before the first), as
// the runtime's error object keeps them for whoever shows "the last error" to the user.
struct LastError {
    int32_t number = 0;
    std::string description;
};
const LastError& lastError() noexcept;

// The number and text of the exception being handled, for a catch block that reports it: an Error's own
// number and description, a standard exception's what() under errors::Unexpected, anything else
// "Unknown error". Called only while an exception is being handled.
struct CaughtError {
    int32_t number = 0;
    std::string description;
};
CaughtError caughtError();

// Runtime errors with their standard texts.
namespace vberr {
inline constexpr int32_t InvalidProcedureCall = 5;
inline constexpr int32_t Overflow = 6;
inline constexpr int32_t SubscriptOutOfRange = 9;
inline constexpr int32_t DivisionByZero = 11;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t ObjectNotSet = 91;
inline constexpr int32_t InvalidUseOfNull = 94;
inline constexpr int32_t DuplicateKey = 457;
// The file errors, raised with texts of their own that name the path.
inline constexpr int32_t FileAlreadyExists = 58;
inline constexpr int32_t DiskFull = 61;
inline constexpr int32_t PermissionDenied = 70;
inline constexpr int32_t PathFileAccessError = 75;
inline constexpr int32_t PathNotFound = 76;
} // namespace vberr

// The source of an error raised in a member of a class: the library's name, a point, the class, the
// separator the library writes ("::", or ":" in the libraries that write one colon) and the member. Every
// library builds its sources with this; a source that a library documents in another form is written out.
std::string errorSource(std::string_view library, std::string_view className, std::string_view member,
                        std::string_view separator = "::");

// The source of a re-raised error: where it passed through, then CR LF and the source it came with. An
// empty earlier source gives `here` alone.
std::string chainSource(const std::string& here, const std::string& earlier);

// The standard text of a runtime error number; empty for numbers without one.
const char* runtimeErrorText(int32_t number) noexcept;

// Raises a runtime error with its standard text.
[[noreturn]] void raiseRuntimeError(int32_t number, const std::string& source = {});

} // namespace platform
