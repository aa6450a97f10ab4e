// What a study is called, where it is drawn by default, whether it works on bars, and which inputs it
// takes, parameters it accepts and values it produces. Plain metadata: libraries build one per study
// and hand it out; clone gives an independent copy that shares no definition or collection.
#pragma once
#include "platform/Object.h"
#include "studies/framework/StudyInputDefinitions.h"
#include "studies/framework/StudyParameterDefinitions.h"
#include "studies/framework/StudyRecords.h"
#include "studies/framework/StudyValueDefinitions.h"

#include <memory>
#include <string>

namespace indicore {

class StudyDefinition : public platform::Object {
public:
    StudyDefinition();

    StudyDefaultRegions defaultRegion() const { return defaultRegion_; }
    void defaultRegion(StudyDefaultRegions value) { defaultRegion_ = value; }
    const std::string& description() const { return description_; }
    void description(const std::string& value) { description_ = value; }
    const std::string& name() const { return name_; }
    void name(const std::string& value) { name_ = value; }
    bool needsBars() const { return needsBars_; }
    void needsBars(bool value) { needsBars_ = value; }
    const std::string& shortName() const { return shortName_; }
    void shortName(const std::string& value) { shortName_ = value; }
    const std::shared_ptr<indicore::StudyInputDefinitions>& StudyInputDefinitions() const { return inputs_; }
    const std::shared_ptr<indicore::StudyParameterDefinitions>& StudyParameterDefinitions() const {
        return parameters_;
    }
    const std::shared_ptr<indicore::StudyValueDefinitions>& StudyValueDefinitions() const { return values_; }

    std::shared_ptr<StudyDefinition> clone() const;

private:
    std::string name_;
    std::string shortName_;
    std::string description_;
    StudyDefaultRegions defaultRegion_ = DefaultRegionNone;
    bool needsBars_ = true;
    std::shared_ptr<indicore::StudyInputDefinitions> inputs_;
    std::shared_ptr<indicore::StudyValueDefinitions> values_;
    std::shared_ptr<indicore::StudyParameterDefinitions> parameters_;
};

std::shared_ptr<StudyDefinition> createStudyDefinition();

} // namespace indicore
