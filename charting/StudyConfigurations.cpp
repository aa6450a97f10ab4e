#include "charting/StudyConfigurations.h"

#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"

namespace plotkit {

namespace {
std::string source(const char* member) {
    return platform::errorSource("Plotkit", "StudyConfigurations", member, ":");
}
} // namespace

void StudyConfigurations::add(const std::shared_ptr<StudyConfiguration>& studyConfig) {
    if (!studyConfig || !studyConfig->study())
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("add"));
    const std::string path = studyConfig->study()->instancePath();
    const std::string& own = studyConfig->instanceFullyQualifiedName();
    const std::string& probe = own.empty() ? path : own;
    const std::shared_ptr<StudyConfiguration>* found = items_.find(probe);
    if (found && *found == studyConfig) return;
    // A key carried from another collection that is free here is probed like a new one, through the
    // path: taking it unprobed could give this configuration the path that another one holds.
    if (!found && !own.empty()) found = items_.find(path);
    std::string key = path;
    if (found) {
        for (int32_t n = 1;; ++n) {
            key = path + "." + std::to_string(n);
            if (!items_.Contains(key)) break;
        }
    }
    studyConfig->instanceFullyQualifiedName(platform::libraryKey, key);
    items_.Add(studyConfig, key);
    ItemAdded(studyConfig);
}

std::shared_ptr<StudyConfiguration> StudyConfigurations::item(const platform::Variant& index) const {
    if (index.isString()) return items_.Item(index.stringValue());
    return items_.Item(platform::CLng(index));
}

void StudyConfigurations::remove(const std::shared_ptr<StudyConfiguration>& studyConfig) {
    const std::shared_ptr<StudyConfiguration>* found =
        studyConfig ? items_.find(studyConfig->instanceFullyQualifiedName()) : nullptr;
    // Only this configuration: another one under the same key text stays.
    if (!found || *found != studyConfig)
        platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, source("remove"));
    items_.Remove(studyConfig->instanceFullyQualifiedName());
    ItemRemoved(studyConfig);
}

} // namespace plotkit
