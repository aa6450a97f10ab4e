// The horizontal rules of one study configuration, in order of addition; rules are made here and never
// removed. UI thread only.
#pragma once
#include "charting/StudyHorizontalRule.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plotkit {

class StudyHorizontalRules : public platform::Object {
public:
    int32_t count() const { return static_cast<int32_t>(rules_.size()); }
    // A new rule with the defaults (y 0, colour 0, thickness 1, style 0), appended.
    std::shared_ptr<StudyHorizontalRule> add();
    // A new collection of new rules with the same four settings, in the same order.
    std::shared_ptr<StudyHorizontalRules> clone() const;
    // By position from 1; fails with 9 outside 1 to count.
    std::shared_ptr<StudyHorizontalRule> item(int32_t index) const;
    std::vector<std::shared_ptr<StudyHorizontalRule>> NewEnum() const { return rules_; }

private:
    std::vector<std::shared_ptr<StudyHorizontalRule>> rules_;
};

} // namespace plotkit
