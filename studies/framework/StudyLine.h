// A study value that is a line between two points. Read-only to its readers; only its
// StudyLineBuilder sets the points, which are the builder's caller's own point objects.
#pragma once
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "studies/framework/StudyPoint.h"

#include <memory>

namespace indicore {

class StudyLine : public platform::Object {
    // Only its builder makes one; make_shared can still call the constructor.
    static platform::Passkey<StudyLine> key() { return {}; }

public:
    explicit StudyLine(platform::Passkey<StudyLine>) {}
    const std::shared_ptr<StudyPoint>& point1() const { return point1_; }
    const std::shared_ptr<StudyPoint>& point2() const { return point2_; }

private:
    friend class StudyLineBuilder;
    void setPoint1(std::shared_ptr<StudyPoint> value) { point1_ = std::move(value); } // library-only
    void setPoint2(std::shared_ptr<StudyPoint> value) { point2_ = std::move(value); } // library-only

    std::shared_ptr<StudyPoint> point1_;
    std::shared_ptr<StudyPoint> point2_;
};

} // namespace indicore
