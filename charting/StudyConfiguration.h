// One study on one chart: which study (name and library), what feeds it (underlying study and input value
// names), its parameters, the region it is drawn in, how each output value is drawn and which level lines
// its region shows. Hosts build configurations; the chart manager fills in the study, the value handlers
// and the rules' series. Creatable: std::make_shared<StudyConfiguration>(). UI thread only.
#pragma once
#include "charting/StudyHorizontalRules.h"
#include "charting/StudyValueConfigurations.h"
#include "charting/StudyValueHandlers.h"
#include "parameters/Parameters.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "studies/framework/Study.h"
#include "vistrel/LineSeries.h"

#include <memory>
#include <string>
#include <vector>

namespace plotkit {

class StudyConfiguration : public platform::Object {
public:
    StudyConfiguration();

    // "$default" (the underlying study's configuration's region; empty the same), "$custom" (a region of
    // the study's own) or the name of a region.
    const std::string& chartRegionName() const { return chartRegionName_; }
    void chartRegionName(const std::string& value) { chartRegionName_ = value; }
    const std::shared_ptr<vistrel::LineSeries>& horizontalRulesLineSeries() const { return rulesSeries_; }
    void horizontalRulesLineSeries(const std::shared_ptr<vistrel::LineSeries>& value) { rulesSeries_ = value; }
    // Copied in and out: a caller's array never changes the configuration's.
    std::vector<std::string> inputValueNames() const { return inputValueNames_; }
    void inputValueNames(const std::vector<std::string>& value) { inputValueNames_ = value; }
    // The key under which a StudyConfigurations collection holds the configuration.
    const std::string& instanceFullyQualifiedName() const { return key_; }
    const std::string& name() const { return name_; }
    void name(const std::string& value) { name_ = value; }
    const std::shared_ptr<knobbox::Parameters>& parameters() const { return parameters_; }
    void parameters(const std::shared_ptr<knobbox::Parameters>& value) { parameters_ = value; }
    const std::string& StudyLibraryName() const { return libraryName_; }
    void StudyLibraryName(const std::string& value) { libraryName_ = value; }
    const std::shared_ptr<plotkit::StudyHorizontalRules>& StudyHorizontalRules() const { return rules_; }
    const std::shared_ptr<indicore::Study>& study() const { return study_; }
    void study(const std::shared_ptr<indicore::Study>& value) { study_ = value; }
    const std::shared_ptr<plotkit::StudyValueConfigurations>& StudyValueConfigurations() const { return values_; }
    // None once the configuration is finished.
    const std::shared_ptr<plotkit::StudyValueHandlers>& StudyValueHandlers() const { return handlers_; }
    const std::shared_ptr<indicore::Study>& underlyingStudy() const { return underlyingStudy_; }
    void underlyingStudy(const std::shared_ptr<indicore::Study>& value) { underlyingStudy_ = value; }

    // A new configuration with the same study, region, inputs, name and library, cloned parameters, new
    // rules and value configurations with the same settings (styles and offsets shared), and no key,
    // handlers or rules' series. Fails with 91 when there are no parameters.
    std::shared_ptr<StudyConfiguration> clone() const;
    // Stops the handlers drawing (their series stay), takes them off the study and lets go of them and of
    // the rules' series. Study, parameters, value configurations and rules remain. A second finish does
    // nothing more.
    void finish();

    // library-only: the key given by StudyConfigurations::add.
    void instanceFullyQualifiedName(platform::LibraryKey, const std::string& value) { key_ = value; }

private:
    std::shared_ptr<knobbox::Parameters> parameters_;
    std::shared_ptr<plotkit::StudyValueConfigurations> values_;
    std::shared_ptr<plotkit::StudyValueHandlers> handlers_;
    std::shared_ptr<plotkit::StudyHorizontalRules> rules_;
    std::shared_ptr<vistrel::LineSeries> rulesSeries_;
    std::string name_;
    std::string libraryName_;
    std::string key_;
    std::shared_ptr<indicore::Study> study_;
    std::shared_ptr<indicore::Study> underlyingStudy_;
    std::vector<std::string> inputValueNames_{"$default"};
    std::string chartRegionName_;
};

} // namespace plotkit
