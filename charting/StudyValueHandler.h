// What a study configuration needs of the handler that draws one of its study's values on a chart region:
// the region, the switch for drawing each value, and finishing. The handler listens to the study for its
// value; the chart manager makes it. UI thread only.
#pragma once
#include "charting/ConditionalAction.h"
#include "platform/Date.h"
#include "studies/framework/StudyValueListener.h"
#include "vistrel/ChartRegion.h"

#include <memory>

namespace plotkit {

class StudyValueHandler : public indicore::StudyValueListener {
public:
    virtual std::shared_ptr<vistrel::ChartRegion> region() const = 0;
    virtual void updatePerTick(bool value) = 0;
    // Appends a copy of the action, run after each value drawn. A handler that draws bars, lines or texts
    // has no data point to read or recolour: it refuses an operator that reads the value and a
    // SRActSetValueColor action (0x80040402).
    virtual void addConditionalAction(const ConditionalAction& pConditionalAction) = 0;
    // Lets go of the handler's series, taking them off the region first when removeSeries is true.
    virtual void finish(bool removeSeries) = 0;
    // Writes the last value into the current data point again and runs the actions for the timestamp.
    virtual void updatePreviousBar(platform::Date timestamp) = 0;
};

} // namespace plotkit
