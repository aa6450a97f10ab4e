#include "studies/framework/StudyBase.h"

#include "platform/Error.h"
#include "studies/framework/ReusedEventRecord.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

namespace indicore {

// The outgoing record, reused for every value the study publishes.
class StudyBase::Publisher {
public:
    void publish(StudyBase& study, const std::string& valueName, const platform::Variant& value,
                 const StudyValueEvent& ev) {
        record_.pass(
            [&](StudyValueEvent& record) {
                record.source = study.shared_from_this();
                record.value = value;
                record.valueName = valueName;
                record.timestamp = ev.timestamp;
                record.barNumber = ev.barNumber;
                record.barStartTime = ev.barStartTime;
            },
            [&](StudyValueEvent& record) { study.foundation().NotifyValue(record); });
    }

private:
    ReusedEventRecord record_;
};

StudyBase::StudyBase() : publisher_(std::make_unique<Publisher>()) {}
StudyBase::~StudyBase() = default;

StudyFoundation& StudyBase::foundation() const {
    if (!foundation_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet);
    return *foundation_;
}

std::shared_ptr<StudyValueCache> StudyBase::valueCache(const std::string& valueName) const {
    auto cache = foundation().FindValueCache(valueName);
    if (!cache) platform::raiseRuntimeError(platform::vberr::ObjectNotSet);
    return cache;
}

std::shared_ptr<Study> StudyBase::baseStudy() {
    return shared_from_this();
}

std::string StudyBase::id() const {
    // Asked of a study before it is initialised when the framework looks for an identical one.
    return foundation_ ? foundation_->id() : std::string();
}

std::string StudyBase::instanceName() const {
    return foundation().instanceName();
}

std::string StudyBase::instancePath() const {
    return foundation().instancePath();
}

int32_t StudyBase::numberOfBarsRequired() const {
    return foundation().numberOfBarsRequired(customNumberOfBarsRequired());
}

std::shared_ptr<knobbox::Parameters> StudyBase::parameters() const {
    return foundation().parameters();
}

std::shared_ptr<indicore::StudyDefinition> StudyBase::StudyDefinition() const {
    return customStudyDefinition();
}

std::shared_ptr<tasks::TaskCompletion> StudyBase::addStudy(const std::shared_ptr<Study>& pStudy,
                                                           const std::vector<std::string>& valueNames,
                                                           int32_t numberOfValuesToReplay, const std::string& taskName,
                                                           const platform::Variant& taskData) {
    return foundation().addStudy(pStudy, valueNames, numberOfValuesToReplay, taskName, taskData);
}

std::shared_ptr<tasks::TaskCompletion>
StudyBase::addStudyValueListener(const std::shared_ptr<StudyValueListener>& listener, const std::string& valueName,
                                 int32_t numberOfValuesToReplay, const std::string& taskName,
                                 const platform::Variant& taskData) {
    return foundation().addStudyValueListener(listener, valueName, numberOfValuesToReplay, taskName, taskData);
}

StudyValue StudyBase::getStudyValue(const std::string& valueName, int32_t ref) const {
    return foundation().getStudyValue(valueName, ref);
}

double StudyBase::getValueTicksize(const std::string&) const {
    return 0;
}

void StudyBase::initialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                           int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                           const std::shared_ptr<Study>& underlyingStudy,
                           const std::shared_ptr<periodix::Session>& pSession) {
    auto foundation = std::make_shared<StudyFoundation>();
    foundation->initialise(shared_from_this(), id, params, numberOfValuesToCache, valueNames, underlyingStudy);
    foundation_ = std::move(foundation);
    customInitialise(id, params, numberOfValuesToCache, valueNames, underlyingStudy, pSession);
}

void StudyBase::notify(StudyValueEvent& ev) {
    foundation().notifyInput(ev);
    customNotify(ev);
}

int32_t StudyBase::numberOfCachedValues(const std::string& valueName) const {
    return foundation().numberOfCachedValues(valueName);
}

void StudyBase::removeStudyValueListener(const std::shared_ptr<StudyValueListener>& listener) {
    foundation().removeStudyValueListener(listener);
}

void StudyBase::setInputTicksize(const std::string&, double) {}

void StudyBase::notifyValue(const StudyValueCache& output, const platform::Variant& value, const StudyValueEvent& ev) {
    publisher_->publish(*this, output.valueName(), value, ev);
}

void StudyBase::notifyValue(const std::string& valueName, const platform::Variant& value, const StudyValueEvent& ev) {
    publisher_->publish(*this, valueName, value, ev);
}

} // namespace indicore
