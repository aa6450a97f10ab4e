// Builds one StudyText, made together with the builder; its parts can be set again at any time and the
// text changes in place.
#pragma once
#include "platform/Object.h"
#include "studies/framework/StudyText.h"

#include <memory>
#include <string>

namespace indicore {

class StudyTextBuilder : public platform::Object {
public:
    StudyTextBuilder();
    void position(std::shared_ptr<StudyPoint> value);
    void text(const std::string& value);
    const std::shared_ptr<indicore::StudyText>& StudyText() const { return text_; }

private:
    std::shared_ptr<indicore::StudyText> text_;
};

} // namespace indicore
