// The enumerations of contract specifiers and combo legs, shared by the library and the providers that
// fill specifiers. Their texts come from the library's enumeration-text functions.
#pragma once
#include <cstdint>

namespace korvanesp {

enum SecurityTypes : int32_t {
    SecTypeNone = 0,
    SecTypeStock = 1,
    SecTypeFuture = 2,
    SecTypeOption = 3,
    SecTypeFuturesOption = 4,
    SecTypeCash = 5,
    SecTypeBag = 6, // a combination contract made of combo legs
    SecTypeIndex = 7,
};

enum OptionRights : int32_t {
    OptNone = 0,
    OptCall = 1,
    OptPut = 2,
};

enum LegOpenClose : int32_t {
    LegSamePos = 0,
    LegOpenPos = 1,
    LegClosePos = 2,
    LegUnknownPos = 3,
};

} // namespace korvanesp
