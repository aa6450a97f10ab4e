/*
 * Feeds raw input values into a tree of studies. Inputs are registered first, each getting a
 * position, and a value then arrives either by position through notifyInput or as a ready event
 * through notify. Both ways set the timestamp, move the session, serve the dependants and serve
 * the listeners last. Nothing is cached, so attaching a receiver replays nothing and past values
 * cannot be read back.
 */
#include "studies/framework/InputStudy.h"

#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "studies/framework/PassScope.h"
#include "studies/framework/Studies.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyValueListeners.h"
#include "velmora/UtilityGlobals.h"

namespace indicore {

// The definition, both receiver lists and the session builder exist from construction on, so the
// other methods use them without a null test.
InputStudy::InputStudy(platform::Passkey<InputStudy>)
    : definition_(createStudyDefinition()), dependants_(std::make_shared<Studies>()),
      listeners_(std::make_shared<StudyValueListeners>()), sessionBuilder_(periodix::createSessionBuilder()) {
    definition_->defaultRegion(DefaultRegionNone);
}

InputStudy::~InputStudy() = default;

std::shared_ptr<InputStudy> InputStudy::create(platform::LibraryKey) {
    // The object must be owned by a shared_ptr, because baseStudy and the hold taken in notify
    // both call shared_from_this.
    return std::make_shared<InputStudy>(key());
}

void InputStudy::name(const std::string& value) {
    name_ = value;
    // The name is kept twice, and both copies must change together: instanceName reads name_,
    // while StudyDefinition clones definition_.
    definition_->name(value);
}

std::shared_ptr<periodix::Session> InputStudy::session() const {
    return sessionBuilder_->Session();
}

void InputStudy::setSessionCurrentTime(platform::Date currentTime) {
    timestamp_ = currentTime;
    sessionBuilder_->setSessionCurrentTime(currentTime);
}

std::shared_ptr<Study> InputStudy::baseStudy() {
    return shared_from_this();
}

std::shared_ptr<indicore::StudyDefinition> InputStudy::StudyDefinition() const {
    // A clone keeps a caller's edits away from definition_, which addInputValue goes on extending.
    return definition_->clone();
}

std::shared_ptr<tasks::TaskCompletion> InputStudy::addStudy(const std::shared_ptr<Study>& pStudy,
                                                            const std::vector<std::string>& valueNames, int32_t,
                                                            const std::string&, const platform::Variant&) {
    dependants_->add(pStudy, valueNames);
    // Null because there is no replay to wait for; the count, task name and task data are ignored.
    return nullptr;
}

std::shared_ptr<tasks::TaskCompletion>
InputStudy::addStudyValueListener(const std::shared_ptr<StudyValueListener>& listener, const std::string& valueName,
                                  int32_t, const std::string&, const platform::Variant&) {
    listeners_->add(listener, valueName);
    return nullptr;
}

StudyValue InputStudy::getStudyValue(const std::string&, int32_t) const {
    return StudyValue{};
}

double InputStudy::getValueTicksize(const std::string& valueName) const {
    auto it = tickSizes_.find(valueName);
    // Names match without regard to case, and an unknown name gives 0.0 rather than an error.
    return it == tickSizes_.end() ? 0.0 : it->second;
}

void InputStudy::initialise(const std::string&, const std::shared_ptr<knobbox::Parameters>&, int32_t,
                            const std::vector<std::string>&, const std::shared_ptr<Study>&,
                            const std::shared_ptr<periodix::Session>&) {}

void InputStudy::notify(StudyValueEvent& ev) {
    PassScope::Holding scope(*this); // a receiver may let go of the source
    // The caller's event is copied into the reused record, and the bar start time is cleared in
    // the copy only.
    deliver([&](StudyValueEvent& record) {
        record = ev;
        record.barStartTime = 0;
    });
}

void InputStudy::notifyInput(platform::LibraryKey, int32_t position, const platform::Variant& value,
                             platform::Date timestamp) {
    // A plain scope takes no counted reference to this source, unlike the Holding in notify, which
    // saves that cost on every value.
    PassScope scope;
    timestamp_ = timestamp;
    // The session, and every started study's session linked to it, moves before any study sees the value.
    sessionBuilder_->setSessionCurrentTime(timestamp);
    // The dependants get a record of their own, so the listeners' is still the input's whatever the
    // dependants do to theirs; a listener added by a dependant meanwhile gets the value too.
    dependants_->notifyRawInPass(platform::libraryKey, position, value, timestamp);
    // Asked before the record is filled, so a value no listener takes costs no copying.
    if (!listeners_->takes(platform::libraryKey, position)) return;
    working_.pass(
        [&](StudyValueEvent& record) { // a pass leaves no source behind
            record.value = value;
            // The position must be one that addInputValue returned, as the index is not checked.
            const std::string& name = inputNames_[static_cast<size_t>(position)];
            // The record is reused between passes, so the name is copied only when it differs from
            // the one already there.
            if (!sameName(record.valueName, name)) record.valueName = name;
            record.timestamp = timestamp;
            record.barNumber = 0;
            record.barStartTime = 0;
        },
        [&](StudyValueEvent& record) { listeners_->notify(platform::libraryKey, record, position); });
}

template <class Fill> void InputStudy::deliver(Fill&& fill) {
    // The record is filled first, since the timestamp and session time are read from it.
    // Dependants and listeners then share that one record, whereas notifyInput gives the
    // dependants their own.
    working_.pass(std::forward<Fill>(fill), [&](StudyValueEvent& record) {
        timestamp_ = record.timestamp;
        // The session, and every started study's session linked to it, moves before any study sees the
        // value.
        sessionBuilder_->setSessionCurrentTime(record.timestamp);
        dependants_->notify(record);
        listeners_->notify(record);
    });
}

int32_t InputStudy::numberOfCachedValues(const std::string&) const {
    return 0;
}

void InputStudy::removeStudyValueListener(const std::shared_ptr<StudyValueListener>& listener) {
    listeners_->remove(listener);
}

void InputStudy::setInputTicksize(const std::string&, double) {}

void InputStudy::initialiseSource(platform::LibraryKey, const std::string& name, platform::Date sessionStartTime,
                                  platform::Date sessionEndTime) {
    // A later call renames the source and resets its times but keeps the id, because the study
    // table finds the source by it.
    if (id_.empty()) id_ = velmora::generateGUIDString();
    // The parameter hides the method of the same name, hence the explicit this.
    this->name(name);
    sessionBuilder_->sessionStartTime(sessionStartTime);
    sessionBuilder_->sessionEndTime(sessionEndTime);
}

int32_t InputStudy::addInputValue(platform::LibraryKey, const std::string& inputName, const std::string& description,
                                  StudyInputTypes inputType, bool isDefault, double tickSize) {
    // Tested before anything is changed, so a refused input leaves no trace. Case is ignored:
    // after "Bid", adding "bid" raises the error.
    if (tickSizes_.count(inputName) != 0)
        platform::raiseRuntimeError(platform::vberr::DuplicateKey, "Indicore25.InputStudy::addInputValue");
    auto value = definition_->StudyValueDefinitions()->add(inputName);
    value->description(description);
    value->isDefault(isDefault);
    value->valueMode(ValueModeNone);
    // The type is carried over by number, so both enumerations must agree from InputTypeNone to
    // InputTypeBoolean; a type outside that range leaves the definition's default in place.
    if (inputType >= InputTypeNone && inputType <= InputTypeBoolean)
        value->valueType(static_cast<StudyValueTypes>(static_cast<int32_t>(inputType)));
    tickSizes_.emplace(inputName, tickSize);
    inputNames_.push_back(inputName);
    // Both lists get the names again after each addition, because notifyInput addresses them by
    // position. Names are only ever appended, so positions already handed out stay valid.
    dependants_->outputs(platform::libraryKey, inputNames_);
    listeners_->outputs(platform::libraryKey, inputNames_);
    // Positions count from 0: the third input makes the size 3 and returns 2.
    return static_cast<int32_t>(inputNames_.size()) - 1;
}

void InputStudy::setValueTicksize(platform::LibraryKey, const std::string& inputName, double tickSize) {
    // A name differing only in case updates the existing entry, which keeps its first spelling.
    tickSizes_.insert_or_assign(inputName, tickSize);
    dependants_->notifyValueTicksize(inputName, tickSize);
}

void InputStudy::setSessionTimes(platform::LibraryKey, platform::Date sessionStartTime, platform::Date sessionEndTime) {
    sessionBuilder_->sessionStartTime(sessionStartTime);
    sessionBuilder_->sessionEndTime(sessionEndTime);
}

void InputStudy::linkSession(platform::LibraryKey, const std::shared_ptr<periodix::Session>& session) {
    sessionBuilder_->linkSession(session);
}

} // namespace indicore
