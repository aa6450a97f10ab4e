// What a study configuration needs of the handler that draws one of its study's values on a chart region:
// the region, the switch for drawing each value, and finishing. The handler listens to the study for its
// value; the chart manager makes it. UI thread only.
#pragma once
#include "studies/framework/StudyValueListener.h"
#include "vistrel/ChartRegion.h"

#include <memory>

namespace plotkit {

class StudyValueHandler : public indicore::StudyValueListener {
public:
    virtual std::shared_ptr<vistrel::ChartRegion> region() const = 0;
    virtual void updatePerTick(bool value) = 0;
    // Lets go of the handler's series, taking them off the region first when removeSeries is true.
    virtual void finish(bool removeSeries) = 0;
};

} // namespace plotkit
