// The error numbers that every library of the toolkit raises with, beside the runtime's own (5, 6, 9, 13,
// 91 ...). One definition for all: a library names these, never its own copy of the numbers.
#pragma once
#include <cstdint>

namespace platform::errors {

// An argument is out of range or malformed.
inline constexpr int32_t InvalidArgument = static_cast<int32_t>(0x80040402u);
// The object is in a state where the call is not allowed (locked, already started, stopped ...).
inline constexpr int32_t InvalidState = static_cast<int32_t>(0x80040403u);
// Something could not be made or read: a timer that cannot be armed, a GUID, XML that cannot be parsed.
inline constexpr int32_t CreateFailed = static_cast<int32_t>(0x80040407u);
// A condition the code did not expect, or a failure of client code passed on.
inline constexpr int32_t Unexpected = static_cast<int32_t>(0x80040409u);

} // namespace platform::errors
