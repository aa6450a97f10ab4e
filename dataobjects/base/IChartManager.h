// Charting services offered to a strategy component. Nothing in the toolkit implements or calls it.
#pragma once
#include "dataobjects/base/BaseTypeEnums.h"
#include "dataobjects/base/BaseTypeRecords.h"
#include "dataobjects/base/IStudy2.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fundara {

// The methods are pure virtual, so a concrete chart manager has to define each one. The virtual
// base lets one class implement several of these interfaces over a single Object.
class IChartManager : public virtual platform::Object {
public:
    // Setting a late argument such as showGrid means spelling out those before it. Defaults follow
    // the static type of the pointer, so different defaults on an override go unused in calls
    // through this interface.
    virtual void addChartRegion(const std::string& chartGUID, const std::string& name, const std::string& title,
                                bool autoscale = true, double gridlineSpacingY = 0.8, int32_t gridTextColor = 0,
                                double initialPercentHeight = 20, double minimumPercentHeight = 0,
                                bool integerYScale = false, float minYScale = 0, float maxYScale = 1,
                                bool showGrid = true, bool showGridText = false) = 0;
    // Passed by reference and possibly a temporary: an implementation that applies the action
    // later must keep a copy.
    virtual void addConditionalAction(const std::string& studyValueGuid,
                                      const ConditionalAction& pconditionalAction) = 0;
    // y is a float, so a double is narrowed to about seven significant digits: 16777217 arrives as
    // 16777216.
    virtual void addHorizontalLine(const std::string& chartGUID, const std::string& chartRegionName, float y,
                                   LineStyles lineStyle = LineSolid, int32_t lineThickness = 1, int32_t lineColour = 0,
                                   int32_t layer = 6) = 0;
    virtual std::string addTimeframe(int32_t timeframeLength, const std::string& timeframeUnits) = 0;
    // None of these arguments has a default, unlike those of addHorizontalLine. IStudy2 does not
    // derive from IStudy, so a study held as IStudy needs a dynamic cast first.
    virtual std::string includeStudyValueInChart(const std::string& chartGUID, const std::shared_ptr<IStudy2>& study,
                                                 const std::string& studyValueName, const std::string& chartRegionName,
                                                 bool includeInAutoscale, int32_t layer, DisplayModes displayAs,
                                                 LineStyles lineStyle, int32_t lineThickness, int32_t lineColour,
                                                 float histogramBarWidth) = 0;
    virtual std::string showEmbeddedChart(const std::string& timeframeGUID, bool isDefaultChart) = 0;
    virtual std::string showFloatingChart(const std::string& timeframeGUID) = 0;
};

} // namespace fundara
