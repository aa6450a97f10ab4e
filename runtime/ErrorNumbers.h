// Error numbers shared by the runtime libraries.
#pragma once
#include <cstdint>

namespace runtime_errors {

inline constexpr int32_t InvalidArgument = static_cast<int32_t>(0x80040402u);
inline constexpr int32_t InvalidState = static_cast<int32_t>(0x80040403u);
inline constexpr int32_t CreateFailed = static_cast<int32_t>(0x80040407u);
inline constexpr int32_t Unexpected = static_cast<int32_t>(0x80040409u);

} // namespace runtime_errors
