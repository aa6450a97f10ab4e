#include "studies/framework/StudyLineBuilder.h"

namespace indicore {

StudyLineBuilder::StudyLineBuilder() : line_(new indicore::StudyLine()) {}
void StudyLineBuilder::point1(std::shared_ptr<StudyPoint> value) {
    line_->setPoint1(std::move(value));
}
void StudyLineBuilder::point2(std::shared_ptr<StudyPoint> value) {
    line_->setPoint2(std::move(value));
}

} // namespace indicore
