// The source at the root of a tree of studies: a Study whose values are the raw values a client pushes
// through StudyManager::notifyInput, one value per named input. It keeps no values and starts no
// replays; it moves its own trading session to each value's time and then passes the value straight
// on to its dependants and listeners. Every study in its tree follows its session once started.
// Made by StudyManager::addSource; lives as long as the thread's study table holds it.
#pragma once
#include "platform/Date.h"
#include "platform/Passkey.h"
#include "platform/Text.h"
#include "studies/framework/ReusedEventRecord.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyRecords.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace periodix {
class SessionBuilder;
}

namespace indicore {

class Studies;
class StudyValueListeners;

class InputStudy : public Study, public std::enable_shared_from_this<InputStudy> {
    // Only the library makes one; make_shared can still call the constructor.
    static platform::Passkey<InputStudy> key() { return {}; }

public:
    explicit InputStudy(platform::Passkey<InputStudy>);
    ~InputStudy() override;

    // Renaming changes the name shown and the definition's name; the id, which keys the source's row in
    // the study table, stays.
    void name(const std::string& value);
    const std::string& name() const { return name_; }
    std::shared_ptr<periodix::Session> session() const;
    platform::Date timestamp() const { return timestamp_; }
    // Moves the source's session, and every session linked to it, to currentTime.
    void setSessionCurrentTime(platform::Date currentTime);

    // Study
    std::shared_ptr<Study> baseStudy() override;
    std::string id() const override { return id_; }
    std::string instanceName() const override { return name_; }
    std::string instancePath() const override { return name_; }
    int32_t numberOfBarsRequired() const override { return 0; }
    std::shared_ptr<knobbox::Parameters> parameters() const override { return nullptr; }
    // A new copy on every call.
    std::shared_ptr<indicore::StudyDefinition> StudyDefinition() const override;
    // Attaches at once, whatever replay was asked for; returns nothing.
    using Study::addStudy;
    std::shared_ptr<tasks::TaskCompletion> addStudy(const std::shared_ptr<Study>& pStudy,
                                                    const std::vector<std::string>& valueNames,
                                                    int32_t numberOfValuesToReplay, const std::string& taskName,
                                                    const platform::Variant& taskData) override;
    using Study::addStudyValueListener;
    std::shared_ptr<tasks::TaskCompletion> addStudyValueListener(const std::shared_ptr<StudyValueListener>& listener,
                                                                 const std::string& valueName,
                                                                 int32_t numberOfValuesToReplay,
                                                                 const std::string& taskName,
                                                                 const platform::Variant& taskData) override;
    StudyValue getStudyValue(const std::string& valueName, int32_t ref) const override;
    double getValueTicksize(const std::string& valueName) const override;
    void initialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                    int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                    const std::shared_ptr<Study>& underlyingStudy,
                    const std::shared_ptr<periodix::Session>& pSession) override;
    void notify(StudyValueEvent& ev) override;
    using Study::numberOfCachedValues;
    int32_t numberOfCachedValues(const std::string& valueName) const override;
    void removeStudyValueListener(const std::shared_ptr<StudyValueListener>& listener) override;
    void setInputTicksize(const std::string& inputName, double tickSize) override;

    // library-only
    static std::shared_ptr<InputStudy> create(platform::LibraryKey);
    // Names the source and sets its session times. The first call also gives the source its id, a new
    // unique id that no other source or study of the thread has.
    void initialiseSource(platform::LibraryKey, const std::string& name, platform::Date sessionStartTime,
                          platform::Date sessionEndTime);
    // A second input of the same name fails; nothing is stored for it. Returns the input's position
    // among the source's values, for notifyInput.
    int32_t addInputValue(platform::LibraryKey, const std::string& inputName, const std::string& description,
                          StudyInputTypes inputType, bool isDefault, double tickSize);
    void setValueTicksize(platform::LibraryKey, const std::string& inputName, double tickSize);
    void setSessionTimes(platform::LibraryKey, platform::Date sessionStartTime, platform::Date sessionEndTime);
    void linkSession(platform::LibraryKey, const std::shared_ptr<periodix::Session>& session);
    // notify with a raw value's event of the position-th input (no source, bar number 0, bar start time
    // 0), built straight into the records handed to the receivers. The caller keeps the source alive for
    // the call, or hands it to PassScope::holdUntilPassEnds when it lets go meanwhile; the arguments are
    // read before anything is delivered, so they may belong to an object a receiver lets go.
    void notifyInput(platform::LibraryKey, int32_t position, const platform::Variant& value, platform::Date timestamp);

private:
    template <class Fill> void deliver(Fill&& fill);

    std::string name_;
    std::string id_;
    std::shared_ptr<indicore::StudyDefinition> definition_;
    std::shared_ptr<Studies> dependants_;
    std::shared_ptr<StudyValueListeners> listeners_;
    std::unordered_map<std::string, double, platform::CaseInsensitiveHash, platform::CaseInsensitiveEqual> tickSizes_;
    std::vector<std::string> inputNames_;
    std::shared_ptr<periodix::SessionBuilder> sessionBuilder_;
    platform::Date timestamp_ = 0;
    // The record handed to the listeners (and, for notify, to the dependants), reused so that a warm
    // pass allocates nothing.
    ReusedEventRecord working_;
};

} // namespace indicore
