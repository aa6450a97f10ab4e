// The interface of every study: the framework's input study and every study a library offers. The
// framework drives a study in this order: created by its library, setInputTicksize once per input,
// initialise, attached to its underlying study (addStudy on that study, possibly after a replay of
// past values), then notify for every value of the underlying study that feeds one of its inputs.
// Everything runs on the user-interface thread. The optional arguments are overloads beside the virtual
// members, so a class that overrides one brings the short forms back with a using-declaration.
#pragma once
#include "platform/Object.h"
#include "platform/Variant.h"
#include "studies/framework/StudyRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tasks {
class TaskCompletion;
}
namespace knobbox {
class Parameters;
}
namespace periodix {
class Session;
}

namespace indicore {

class StudyDefinition;
class StudyValueListener;

class Study : public virtual platform::Object {
public:
    // The object that receives input values on this study's behalf; a plain study returns itself.
    virtual std::shared_ptr<Study> baseStudy() = 0;
    // Exactly the id given to initialise: the study table is keyed by it.
    virtual std::string id() const = 0;
    virtual std::string instanceName() const = 0;
    virtual std::string instancePath() const = 0;
    // How many past values this study and everything attached to it need.
    virtual int32_t numberOfBarsRequired() const = 0;
    virtual std::shared_ptr<knobbox::Parameters> parameters() const = 0;
    virtual std::shared_ptr<indicore::StudyDefinition> StudyDefinition() const = 0;

    // Attaches pStudy to the values named in valueNames, the i-th under pStudy's i-th input name.
    // Returns nothing when attached at once, else the completion of the replay that runs first.
    virtual std::shared_ptr<tasks::TaskCompletion> addStudy(const std::shared_ptr<Study>& pStudy,
                                                            const std::vector<std::string>& valueNames,
                                                            int32_t numberOfValuesToReplay, const std::string& taskName,
                                                            const platform::Variant& taskData) = 0;
    std::shared_ptr<tasks::TaskCompletion> addStudy(const std::shared_ptr<Study>& pStudy,
                                                    const std::vector<std::string>& valueNames,
                                                    int32_t numberOfValuesToReplay) {
        return addStudy(pStudy, valueNames, numberOfValuesToReplay, std::string(), platform::Variant());
    }
    virtual std::shared_ptr<tasks::TaskCompletion>
    addStudyValueListener(const std::shared_ptr<StudyValueListener>& listener, const std::string& valueName,
                          int32_t numberOfValuesToReplay, const std::string& taskName,
                          const platform::Variant& taskData) = 0;
    std::shared_ptr<tasks::TaskCompletion> addStudyValueListener(const std::shared_ptr<StudyValueListener>& listener,
                                                                 const std::string& valueName,
                                                                 int32_t numberOfValuesToReplay) {
        return addStudyValueListener(listener, valueName, numberOfValuesToReplay, std::string(), platform::Variant());
    }
    // A cached value addressed by ref (0 the latest, -1 the one before, 1 the oldest held).
    virtual StudyValue getStudyValue(const std::string& valueName, int32_t ref) const = 0;
    virtual double getValueTicksize(const std::string& valueName) const = 0;
    virtual void initialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                            int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                            const std::shared_ptr<Study>& underlyingStudy,
                            const std::shared_ptr<periodix::Session>& pSession) = 0;
    // One input value under the receiving input's name. The record is reused for later receivers.
    virtual void notify(StudyValueEvent& ev) = 0;
    // The count of the named cache; the empty name gives the first value's cache.
    virtual int32_t numberOfCachedValues(const std::string& valueName) const = 0;
    int32_t numberOfCachedValues() const { return numberOfCachedValues(std::string()); }
    virtual void removeStudyValueListener(const std::shared_ptr<StudyValueListener>& listener) = 0;
    // Accepted before initialise as well.
    virtual void setInputTicksize(const std::string& inputName, double tickSize) = 0;
};

} // namespace indicore
