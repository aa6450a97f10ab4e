// library-only: the bounds of the order enumerations that the order side packs into bits and bytes (an
// order's byte-sized fields, a finished order's record). Each switch below names every value of its
// enumeration and does not compile when one is left out, so a value added to an enumeration is added here,
// and every field that packs it checks, when compiled, that the new bounds still fit.
#pragma once
#include "platform/compact/TaggedWord.h"
#include "spinterfaces/OrderEnums.h"

namespace korvane {

namespace orderenums {

using namespace korvanesp;

TK_EVERY_NAME_BEGIN
constexpr bool named(OrderStatuses value) {
    switch (value) {
    case OrderStatusCreated:
    case OrderStatusRejected:
    case OrderStatusPendingSubmit:
    case OrderStatusPreSubmitted:
    case OrderStatusSubmitted:
    case OrderStatusFilled:
    case OrderStatusCancelling:
    case OrderStatusCancelled:
        return true;
    }
    return false;
}
constexpr bool named(OrderActions value) {
    switch (value) {
    case ActionNone:
    case ActionBuy:
    case ActionSell:
        return true;
    }
    return false;
}
constexpr bool named(OrderTifs value) {
    switch (value) {
    case TIFNone:
    case TIFDay:
    case TIFGoodTillCancelled:
    case TIFImmediateOrCancel:
        return true;
    }
    return false;
}
constexpr bool named(OrderOrigins value) {
    switch (value) {
    case OriginCustomer:
    case OriginFirm:
    case OriginUnknown:
        return true;
    }
    return false;
}
constexpr bool named(StopTriggerMethods value) {
    switch (value) {
    case StopTriggerNone:
    case StopTriggerDefault:
    case StopTriggerDoubleBidAsk:
    case StopTriggerLast:
    case StopTriggerDoubleLast:
        return true;
    }
    return false;
}
TK_EVERY_NAME_END

// Wider than any field or byte that packs them.
constexpr int64_t ProbedFrom = -1024, ProbedTo = 4096;
template <class E> constexpr platform::EnumBounds<E> boundsOf() {
    return platform::namedBounds<E>(&named, ProbedFrom, ProbedTo);
}

} // namespace orderenums

inline constexpr auto OrderStatusBounds = orderenums::boundsOf<korvanesp::OrderStatuses>();
inline constexpr auto OrderActionBounds = orderenums::boundsOf<korvanesp::OrderActions>();
inline constexpr auto OrderTifBounds = orderenums::boundsOf<korvanesp::OrderTifs>();
inline constexpr auto OrderOriginBounds = orderenums::boundsOf<korvanesp::OrderOrigins>();
inline constexpr auto StopTriggerBounds = orderenums::boundsOf<korvanesp::StopTriggerMethods>();

} // namespace korvane
