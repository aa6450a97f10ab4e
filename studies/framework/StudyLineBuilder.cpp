/*
 * Each setter changes the one line made in the constructor, so readers already holding it see the
 * new point.
 */
#include "studies/framework/StudyLineBuilder.h"

namespace indicore {

StudyLineBuilder::StudyLineBuilder() : line_(std::make_shared<indicore::StudyLine>(indicore::StudyLine::key())) {}
void StudyLineBuilder::point1(std::shared_ptr<StudyPoint> value) {
    line_->setPoint1(std::move(value));
}
void StudyLineBuilder::point2(std::shared_ptr<StudyPoint> value) {
    line_->setPoint2(std::move(value));
}
void StudyLineBuilder::movePoint2(platform::Date x, double y) {
    StudyPoint* const held = line_->point2_.get();
    if (held && line_->point2_.use_count() == 1) {
        held->setX(x);
        held->setY(y);
        return;
    }
    // The new point has a single holder, so the next move can change it in place.
    line_->setPoint2(CreateStudyPoint(x, y));
}

} // namespace indicore
