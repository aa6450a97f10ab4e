// The error numbers an order plex raises of its own, for callers that tell one refusal from another.
// Beside them the plex raises the platform's: 0x80040402 for an order index out of range and 0x80040403
// for an order that exists already or a plex that lacks what an action needs.
#pragma once
#include <cstdint>

namespace korvane::orderplexerrors {

// CloseOut with a method other than "MKT".
inline constexpr int32_t CloseoutNotImplemented = static_cast<int32_t>(0x80040201u);
// The close-out order filled and the plex still has a size.
inline constexpr int32_t CloseoutIncomplete = static_cast<int32_t>(0x80040202u);
// A change of price, trigger price or offset that the order's type does not carry.
inline constexpr int32_t PriceForOrderType = static_cast<int32_t>(0x80040203u);
inline constexpr int32_t TriggerPriceForOrderType = static_cast<int32_t>(0x80040204u);
inline constexpr int32_t OffsetForOrderType = static_cast<int32_t>(0x80040205u);
// A change of an order that has filled.
inline constexpr int32_t OrderAlreadyFilled = static_cast<int32_t>(0x80040206u);
// A change of the stop or target order of a plex that has none.
inline constexpr int32_t NoStopOrder = static_cast<int32_t>(0x80040207u);
inline constexpr int32_t NoTargetOrder = static_cast<int32_t>(0x80040208u);
// A change that only an order not yet placed, or not yet submitted, can take.
inline constexpr int32_t OrderAlreadyPlaced = static_cast<int32_t>(0x80040209u);
inline constexpr int32_t OrderAlreadySubmitted = static_cast<int32_t>(0x8004020au);
// An action number outside the state table's.
inline constexpr int32_t InvalidAction = static_cast<int32_t>(0x8004020bu);
// A change, update or close-out that the plex's state does not allow.
inline constexpr int32_t ActionNotAllowedInState = static_cast<int32_t>(0x8004020cu);

} // namespace korvane::orderplexerrors
