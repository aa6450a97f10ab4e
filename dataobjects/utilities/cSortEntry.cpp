/*
 * Hands out new sort entries, whose constructor needs a private passkey.
 */
#include "dataobjects/utilities/cSortEntry.h"

namespace doutilities {

std::shared_ptr<cSortEntry> createSortEntry() {
    return std::make_shared<cSortEntry>(cSortEntry::passkey());
}

} // namespace doutilities
