// The one naming authority of the toolkit's tick-file format identifiers and the maker of an identifier
// from a format's word, shared by every tick-file provider so that their identifiers cannot drift apart.
#pragma once
#include <string>
#include <string_view>

namespace korvanesp {

// The authority part of every tick-file format identifier of the toolkit.
inline constexpr std::string_view formatIdAuthority = "tradingkit";

// "urn:" authority ":names.tickfileformats." word.
std::string formatIdentifier(std::string_view word);

} // namespace korvanesp
