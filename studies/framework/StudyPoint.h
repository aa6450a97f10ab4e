// A point of a study line or text: x a timestamp (automation date), y a price or value. Made only by
// the framework's factory CreateStudyPoint.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <memory>

namespace indicore {

class StudyLineBuilder;

class StudyPoint : public platform::Object {
    // Only the factory makes one; make_shared can still call the constructor.
    static platform::Passkey<StudyPoint> key() { return {}; }

public:
    explicit StudyPoint(platform::Passkey<StudyPoint>) {}
    platform::Date x() const { return x_; }
    double y() const { return y_; }

private:
    friend std::shared_ptr<StudyPoint> CreateStudyPoint(platform::Date x, double y);
    friend class StudyLineBuilder;                  // moves a point that only its line holds
    void setX(platform::Date value) { x_ = value; } // library-only
    void setY(double value) { y_ = value; }         // library-only

    platform::Date x_ = 0;
    double y_ = 0;
};

std::shared_ptr<StudyPoint> CreateStudyPoint(platform::Date x, double y);

} // namespace indicore
