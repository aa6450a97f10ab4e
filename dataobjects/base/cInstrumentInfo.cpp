/*
 * Makes a blank instrument record, supplying the private passkey its constructor demands.
 */
#include "dataobjects/base/cInstrumentInfo.h"

namespace fundara {

std::shared_ptr<cInstrumentInfo> createInstrumentInfo() {
    return std::make_shared<cInstrumentInfo>(cInstrumentInfo::key());
}

} // namespace fundara
