#include "charting/StudyValueHandlers.h"

#include "platform/Error.h"

namespace plotkit {

std::shared_ptr<StudyValueHandler> StudyValueHandlers::item(int32_t index) const {
    if (index < 1 || index > count())
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange,
                                    platform::errorSource("Plotkit", "StudyValueHandlers", "item", ":"));
    return handlers_[static_cast<size_t>(index - 1)];
}

void StudyValueHandlers::append(platform::LibraryKey, std::shared_ptr<StudyValueHandler> handler) {
    handlers_.push_back(std::move(handler));
}

} // namespace plotkit
