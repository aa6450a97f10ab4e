// The string table of the trading data objects: the texts of the validation rules (10000 to 10053) and
// the column headings of the summary lists (10400 to 10410), looked up by number. A number without a text
// raises 326, as a resource lookup does. Callable from any thread.
#pragma once
#include <cstdint>
#include <string>

namespace ledgerly {

std::string loadResString(int32_t id);

} // namespace ledgerly
