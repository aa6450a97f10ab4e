// The info-listener value types that orders and order plexes log under.
// library-only
#pragma once
#include <cstdint>

namespace korvane {

inline constexpr int32_t VTOrder = 11;
inline constexpr int32_t VTDummyOrder = 12;
inline constexpr int32_t VTOrderDetail = 23;

} // namespace korvane
