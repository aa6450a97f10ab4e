/*
 * Builds, copies and winds down the settings of one study on a chart: a copy starts with handlers
 * of its own, and finish detaches a configuration's handlers from the study.
 */
#include "charting/StudyConfiguration.h"

#include "platform/Error.h"

namespace plotkit {

StudyConfiguration::StudyConfiguration()
    : values_(std::make_shared<plotkit::StudyValueConfigurations>()),
      handlers_(std::make_shared<plotkit::StudyValueHandlers>()),
      rules_(std::make_shared<plotkit::StudyHorizontalRules>()) {}

std::shared_ptr<StudyConfiguration> StudyConfiguration::clone() const {
    if (!parameters_)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet,
                                    platform::errorSource("Plotkit", "StudyConfiguration", "clone", ":"));
    // The constructor gives the copy its own empty handlers; its fresh rules and values are
    // replaced below by clones.
    auto copy = std::make_shared<StudyConfiguration>();
    copy->chartRegionName_ = chartRegionName_;
    copy->inputValueNames_ = inputValueNames_;
    copy->name_ = name_;
    copy->libraryName_ = libraryName_;
    copy->parameters_ = parameters_->clone();
    copy->rules_ = rules_->clone();
    copy->study_ = study_;
    copy->values_ = values_->clone();
    copy->underlyingStudy_ = underlyingStudy_;
    return copy;
}

void StudyConfiguration::finish() {
    if (handlers_) {
        const auto handlers = handlers_->NewEnum();
        for (const auto& handler : handlers) {
            handler->finish(false);
            if (study_) study_->removeStudyValueListener(handler);
        }
    }
    // With the handlers gone, a second finish skips the loop above.
    handlers_.reset();
    rulesSeries_.reset();
}

} // namespace plotkit
