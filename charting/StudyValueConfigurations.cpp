/*
 * Makes, copies and finds the settings for drawing a study's values, held in one keyed collection.
 * The value name passed to add becomes the key, while item goes by position. Cloning runs every
 * entry through add, so the copy has its own configurations in the same order, though the styles
 * and offsets stay the same objects.
 */
#include "charting/StudyValueConfigurations.h"

#include "platform/Error.h"

namespace plotkit {

std::shared_ptr<StudyValueConfiguration> StudyValueConfigurations::add(const std::string& valueName) {
    auto config = std::make_shared<StudyValueConfiguration>(platform::Passkey<StudyValueConfigurations>(), valueName);
    if (valueName.empty()) {
        // An empty key would be no key at all: keep the name unique all the same.
        for (const auto& existing : items_)
            if (existing->valueName().empty())
                platform::raiseRuntimeError(platform::vberr::DuplicateKey,
                                            platform::errorSource("Plotkit", "StudyValueConfigurations", "add", ":"));
    }
    // A repeated name that is not empty is refused here by its key, before anything is returned.
    items_.Add(config, valueName);
    return config;
}

std::shared_ptr<StudyValueConfigurations> StudyValueConfigurations::clone() const {
    auto copy = std::make_shared<StudyValueConfigurations>();
    for (const auto& source : items_) {
        // Names are unique in the source, so none can collide in the copy. The name has no setter
        // and must be given now.
        auto c = copy->add(source->valueName());
        c->barStyle(source->barStyle());
        c->chartRegionName(source->chartRegionName());
        c->dataPointStyle(source->dataPointStyle());
        c->includeInChart(source->includeInChart());
        c->layer(source->layer());
        c->lineStyle(source->lineStyle());
        c->textStyle(source->textStyle());
        // Shared like the styles: a dependant's texts keep their offset when the configuration is re-added.
        c->offset(source->offset());
    }
    return copy;
}

std::shared_ptr<StudyValueConfiguration> StudyValueConfigurations::item(int32_t index) const {
    if (index < 1 || index > count())
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange,
                                    platform::errorSource("Plotkit", "StudyValueConfigurations", "item", ":"));
    return items_.Item(index);
}

std::vector<std::shared_ptr<StudyValueConfiguration>> StudyValueConfigurations::NewEnum() const {
    return {items_.begin(), items_.end()};
}

} // namespace plotkit
