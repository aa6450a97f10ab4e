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
    const std::shared_ptr<indicore::StudyLine>& StudyLine() const { return line_; }

private:
    std::shared_ptr<indicore::StudyLine> line_;
};

} // namespace indicore
