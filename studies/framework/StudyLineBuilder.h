// Builds one StudyLine, made together with the builder. The points can be set again at any time, also
// after the line was published: the line changes in place.
#pragma once
#include "platform/Object.h"
#include "studies/framework/StudyLine.h"

#include <memory>

namespace indicore {

class StudyLineBuilder : public platform::Object {
public:
    StudyLineBuilder();
    void point1(std::shared_ptr<StudyPoint> value);
    void point2(std::shared_ptr<StudyPoint> value);
    // Moves the second point to (x, y): in place when the line alone holds that point, so that a line
    // whose end follows the market costs no allocation per value; as a new point otherwise, so that a
    // point someone holds, or the line's first point, never changes under its holder.
    void movePoint2(platform::Date x, double y);
    const std::shared_ptr<indicore::StudyLine>& StudyLine() const { return line_; }

private:
    std::shared_ptr<indicore::StudyLine> line_;
};

} // namespace indicore
