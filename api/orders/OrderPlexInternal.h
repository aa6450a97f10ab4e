// The helpers the order plex's source files share: its documented source and its number texts; not installed.
#pragma once
#include "platform/Text.h"

#include <cstdint>
#include <string>

namespace korvane::orderplex_detail {

// The plex's documented source, the prefix of the member that raises or logs.
inline const std::string SourcePrefix = "Korvane25.OrderPlex::";

inline std::string num(double value) {
    return platform::CStr(value);
}
inline std::string num(int32_t value) {
    return std::to_string(value);
}

} // namespace korvane::orderplex_detail
