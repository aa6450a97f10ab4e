// The role of a study that builds bars: it exposes its bar series and the names under which it publishes
// the open, high, low and close of its bars, and can be moved onto another input study. Implemented by the
// bar studies of study libraries next to Study; the framework finds the role with std::dynamic_pointer_cast.
#pragma once
#include <memory>
#include <string>

namespace indicore {

class Bars;
class InputStudy;

class BarStudy {
public:
    virtual ~BarStudy() = default;

    virtual std::shared_ptr<indicore::Bars> Bars() const = 0;
    virtual std::string closeValueName() const = 0;
    virtual std::string highValueName() const = 0;
    virtual std::string lowValueName() const = 0;
    virtual std::string openValueName() const = 0;
    // Follows the new input study (its values and its session) from now on.
    virtual void switchUnderlyingStudy(std::shared_ptr<InputStudy> newUnderlyingStudy) = 0;

protected:
    BarStudy() = default;
    BarStudy(const BarStudy&) = default;
    BarStudy& operator=(const BarStudy&) = default;
};

} // namespace indicore
