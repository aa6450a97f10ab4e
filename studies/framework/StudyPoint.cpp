/*
 * Makes a point with both coordinates already set, since callers cannot reach its setters.
 */
#include "studies/framework/StudyPoint.h"

namespace indicore {

std::shared_ptr<StudyPoint> CreateStudyPoint(platform::Date x, double y) {
    auto point = std::make_shared<StudyPoint>(StudyPoint::key());
    point->setX(x);
    point->setY(y);
    return point;
}

} // namespace indicore
