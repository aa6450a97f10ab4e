// A study that answers only its instance path and records which listeners are taken off it: enough for
// the configurations, which ask nothing else of a study.
#pragma once
#include "studies/framework/Study.h"
#include "studies/framework/StudyValueListener.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plotkittest {

// Stands in for a real study where the code under test needs little more than an instance path.
// The string given to the constructor comes back unchanged as the id, the instance name and the
// instance path, so two studies built with one path read alike and differ only as objects. Calls
// that add studies or listeners return null and keep nothing, while a removal is appended to a
// public vector that a test reads afterwards. The remaining overrides do nothing or return null,
// zero or an empty value.
class PathStudy : public indicore::Study {
public:
    explicit PathStudy(std::string path) : path_(std::move(path)) {}

    std::shared_ptr<Study> baseStudy() override { return nullptr; }
    std::string id() const override { return path_; }
    std::string instanceName() const override { return path_; }
    std::string instancePath() const override { return path_; }
    int32_t numberOfBarsRequired() const override { return 0; }
    std::shared_ptr<knobbox::Parameters> parameters() const override { return nullptr; }
    std::shared_ptr<indicore::StudyDefinition> StudyDefinition() const override { return nullptr; }
    std::shared_ptr<tasks::TaskCompletion> addStudy(const std::shared_ptr<Study>&, const std::vector<std::string>&,
                                                    int32_t, const std::string&, const platform::Variant&) override {
        return nullptr;
    }
    std::shared_ptr<tasks::TaskCompletion> addStudyValueListener(const std::shared_ptr<indicore::StudyValueListener>&,
                                                                 const std::string&, int32_t, const std::string&,
                                                                 const platform::Variant&) override {
        return nullptr;
    }
    indicore::StudyValue getStudyValue(const std::string&, int32_t) const override { return {}; }
    double getValueTicksize(const std::string&) const override { return 0.0; }
    void initialise(const std::string&, const std::shared_ptr<knobbox::Parameters>&, int32_t,
                    const std::vector<std::string>&, const std::shared_ptr<Study>&,
                    const std::shared_ptr<periodix::Session>&) override {}
    void notify(indicore::StudyValueEvent&) override {}
    int32_t numberOfCachedValues(const std::string&) const override { return 0; }
    // A call is recorded even for a listener that was never added or was taken off before, so the
    // vector's size counts calls and its order is the order of removal.
    void removeStudyValueListener(const std::shared_ptr<indicore::StudyValueListener>& listener) override {
        removed.push_back(listener);
    }
    void setInputTicksize(const std::string&, double) override {}

    // Shares ownership, so a listener recorded here lives at least as long as the entry does.
    std::vector<std::shared_ptr<indicore::StudyValueListener>> removed;

private:
    std::string path_;
};

} // namespace plotkittest
