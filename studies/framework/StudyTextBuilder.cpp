/*
 * Creates its StudyText with plain new, as only a friend reaches the private constructor, and
 * fills it in place.
 */
#include "studies/framework/StudyTextBuilder.h"

namespace indicore {

StudyTextBuilder::StudyTextBuilder() : text_(new indicore::StudyText()) {}
void StudyTextBuilder::position(std::shared_ptr<StudyPoint> value) {
    text_->setPosition(std::move(value));
}
void StudyTextBuilder::text(const std::string& value) {
    text_->setText(value);
}

} // namespace indicore
