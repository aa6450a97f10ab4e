// The study configurations of one chart, keyed by their instanceFullyQualifiedName (without regard to
// letter case), by position from 1 in order of addition. Adding gives a configuration the first free key
// of its study's instance path (path, path.1, path.2 ...) and raises ItemAdded; removing raises
// ItemRemoved. Creatable: std::make_shared<StudyConfigurations>(). UI thread only.
#pragma once
#include "charting/StudyConfiguration.h"
#include "platform/Event.h"
#include "platform/KeyedCollection.h"
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plotkit {

class StudyConfigurations : public platform::Object {
public:
    int32_t count() const { return items_.Count(); }
    // Keys the configuration and adds it, then raises ItemAdded; a configuration already here changes
    // nothing and raises nothing. Fails with 91 when its study is not set.
    void add(const std::shared_ptr<StudyConfiguration>& studyConfig);
    // By position from 1 (9 outside 1 to count) or by key (5 for a key not here).
    std::shared_ptr<StudyConfiguration> item(int32_t index) const { return items_.Item(index); }
    std::shared_ptr<StudyConfiguration> item(const std::string& key) const { return items_.Item(key); }
    std::shared_ptr<StudyConfiguration> item(const char* key) const { return items_.Item(std::string_view(key)); }
    std::shared_ptr<StudyConfiguration> item(const platform::Variant& index) const;
    std::vector<std::shared_ptr<StudyConfiguration>> NewEnum() const { return {items_.begin(), items_.end()}; }
    // Removes the configuration, then raises ItemRemoved; it keeps its key text. A configuration that is not
    // here fails with 5 and raises nothing.
    void remove(const std::shared_ptr<StudyConfiguration>& studyConfig);

    platform::Event<const std::shared_ptr<StudyConfiguration>&> ItemAdded;
    platform::Event<const std::shared_ptr<StudyConfiguration>&> ItemRemoved;

private:
    platform::KeyedCollection<std::shared_ptr<StudyConfiguration>> items_;
};

} // namespace plotkit
