#include "studies/framework/StudyPoint.h"

namespace indicore {

std::shared_ptr<StudyPoint> CreateStudyPoint(platform::Date x, double y) {
    std::shared_ptr<StudyPoint> point(new StudyPoint());
    point->setX(x);
    point->setY(y);
    return point;
}

} // namespace indicore
