// The tables of mapped identifiers (small integer keys shown as short codes) and the instrument categories,
// the one table there is. Key 0 stands for no category.
#pragma once
#include <cstdint>

namespace ledgerly {

enum MappedIdentifierTypes : int32_t { MI_INSTRUMENT_CATEGORIES = 0 };

enum InstrumentCategories : int32_t {
    INSTRUMENT_CATEGORY_STOCK = 1,
    INSTRUMENT_CATEGORY_FUTURE = 2,
    INSTRUMENT_CATEGORY_OPTION = 3,
    INSTRUMENT_CATEGORY_CASH = 4,
    INSTRUMENT_CATEGORY_FUTURES_OPTION = 5,
    INSTRUMENT_CATEGORY_INDEX = 6,
};

} // namespace ledgerly
