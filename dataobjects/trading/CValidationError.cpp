/*
 * Makes a rule from any number, unchecked; its text is looked up only when the description is
 * read, not when it is made.
 */
#include "dataobjects/trading/CValidationError.h"

#include "dataobjects/trading/ResourceStrings.h"

namespace ledgerly {

std::shared_ptr<CValidationError> createValidationError(int32_t errorNumber) {
    auto made = std::make_shared<CValidationError>(CValidationError::key());
    made->errorNumber(errorNumber);
    return made;
}

std::string CValidationError::errorDescription() const {
    return loadResString(errorNumber_);
}

} // namespace ledgerly
