/*
 * Makes a time range, supplying the private key its constructor asks for.
 */
#include "dataobjects/trading/CTimeRange.h"

namespace ledgerly {

std::shared_ptr<CTimeRange> createTimeRange() {
    return std::make_shared<CTimeRange>(CTimeRange::key());
}

} // namespace ledgerly
