/*
 * Makes, copies and looks up the level lines of one study configuration; copying builds each rule
 * through add, so the copy owns rules of its own and a later change on one side leaves the other
 * alone.
 */
#include "charting/StudyHorizontalRules.h"

#include "platform/Error.h"

namespace plotkit {

std::shared_ptr<StudyHorizontalRule> StudyHorizontalRules::add() {
    rules_.push_back(std::make_shared<StudyHorizontalRule>(platform::Passkey<StudyHorizontalRules>()));
    return rules_.back();
}

std::shared_ptr<StudyHorizontalRules> StudyHorizontalRules::clone() const {
    auto copy = std::make_shared<StudyHorizontalRules>();
    for (const auto& rule : rules_) {
        auto r = copy->add();
        r->color(rule->color());
        r->style(rule->style());
        r->thickness(rule->thickness());
        r->y(rule->y());
    }
    return copy;
}

std::shared_ptr<StudyHorizontalRule> StudyHorizontalRules::item(int32_t index) const {
    if (index < 1 || index > count())
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange,
                                    platform::errorSource("Plotkit", "StudyHorizontalRules", "item", ":"));
    // Positions start at 1 and the vector at 0, so position 2 reads element 1.
    return rules_[static_cast<size_t>(index - 1)];
}

} // namespace plotkit
