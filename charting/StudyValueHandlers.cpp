/*
 * Keeps a configuration's drawing handlers in order of arrival, whether add makes and initialises
 * one here or append takes one that is already set up.
 */
#include "charting/StudyValueHandlers.h"

#include "charting/ChartValueHandler.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"

namespace plotkit {

std::shared_ptr<StudyValueHandler> StudyValueHandlers::item(int32_t index) const {
    if (index < 1 || index > count())
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange,
                                    platform::errorSource("Plotkit", "StudyValueHandlers", "item", ":"));
    return handlers_[static_cast<size_t>(index - 1)];
}

std::shared_ptr<StudyValueHandler>
StudyValueHandlers::add(const std::shared_ptr<ChartManager>& chartMgr,
                        const std::shared_ptr<vistrel::ChartRegion>& region,
                        const std::shared_ptr<StudyValueConfiguration>& studyValueConfig,
                        const std::shared_ptr<indicore::StudyValueDefinition>& studyValueDef, bool updatePerTick) {
    auto handler = std::make_shared<ChartValueHandler>(platform::Passkey<StudyValueHandlers>{});
    // Initialising comes before storing, so a handler whose initialise throws is not left in the
    // list, where count and item would show it.
    handler->initialise(platform::libraryKey, chartMgr, region, studyValueConfig, studyValueDef, updatePerTick);
    handlers_.push_back(handler);
    return handler;
}

void StudyValueHandlers::append(platform::LibraryKey, std::shared_ptr<StudyValueHandler> handler) {
    // Stored as given: initialise is not called here, so the caller must have done it.
    handlers_.push_back(std::move(handler));
}

} // namespace plotkit
