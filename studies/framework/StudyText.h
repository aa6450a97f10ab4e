// A study value that is a text placed at a point. Read-only to its readers; only its
// StudyTextBuilder sets the position and the text.
#pragma once
#include "platform/Object.h"
#include "studies/framework/StudyPoint.h"

#include <memory>
#include <string>

namespace indicore {

class StudyText : public platform::Object {
public:
    const std::shared_ptr<StudyPoint>& position() const { return position_; }
    const std::string& text() const { return text_; }

private:
    friend class StudyTextBuilder;
    StudyText() = default;
    void setPosition(std::shared_ptr<StudyPoint> value) { position_ = std::move(value); } // library-only
    void setText(const std::string& value) { text_ = value; }                             // library-only

    std::shared_ptr<StudyPoint> position_;
    std::string text_;
};

} // namespace indicore
