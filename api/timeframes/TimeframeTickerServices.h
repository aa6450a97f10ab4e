// What timeframes need of their ticker: the study manager that holds their bar studies, the live input
// study those studies move onto once history is loaded, and the ticker's clock, which ends a history
// request. The signatures are the ticker's own, so that the ticker implements this by naming it a base.
#pragma once
#include "platform/Date.h"

#include <memory>

namespace indicore {
class InputStudy;
class StudyManager;
} // namespace indicore

namespace korvane {

class TimeframeTickerServices {
public:
    virtual ~TimeframeTickerServices() = default;

    virtual const std::shared_ptr<indicore::StudyManager>& studyManager() const = 0;
    // Made on first read; raises when the ticker has nothing to name it after yet.
    virtual std::shared_ptr<indicore::InputStudy> inputStudy() = 0;
    virtual platform::Date timestamp() const = 0;
};

} // namespace korvane
