// The value configurations of one study configuration, in order of addition, at most one per value name
// (names compared without regard to letter case). Configurations are made here and never removed; a
// position finds one, the name only keeps names unique. UI thread only.
#pragma once
#include "charting/StudyValueConfiguration.h"
#include "platform/KeyedCollection.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plotkit {

class StudyValueConfigurations : public platform::Object {
public:
    int32_t count() const { return items_.Count(); }
    // A new configuration for the value with every other setting at its default; a name already held
    // (in any letter case) fails with 457 and leaves the collection as it was.
    std::shared_ptr<StudyValueConfiguration> add(const std::string& valueName);
    // New configurations with the same names and settings, in the same order, sharing the styles and the
    // offset with the configurations copied.
    std::shared_ptr<StudyValueConfigurations> clone() const;
    // By position from 1; fails with 9 outside 1 to count.
    std::shared_ptr<StudyValueConfiguration> item(int32_t index) const;
    std::vector<std::shared_ptr<StudyValueConfiguration>> NewEnum() const;

private:
    platform::KeyedCollection<std::shared_ptr<StudyValueConfiguration>> items_;
};

} // namespace plotkit
