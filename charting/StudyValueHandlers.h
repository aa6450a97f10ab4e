// The value handlers of one study configuration, by position from 1 in order of addition, without keys.
// Each configuration makes its own; the chart manager fills it. UI thread only.
#pragma once
#include "charting/StudyValueHandler.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "studies/framework/StudyValueDefinition.h"
#include "vistrel/ChartRegion.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plotkit {

class ChartManager;
class StudyValueConfiguration;

class StudyValueHandlers : public platform::Object {
public:
    int32_t count() const { return static_cast<int32_t>(handlers_.size()); }
    // A new handler that draws the value on the region, initialised and appended.
    std::shared_ptr<StudyValueHandler> add(const std::shared_ptr<ChartManager>& chartMgr,
                                           const std::shared_ptr<vistrel::ChartRegion>& region,
                                           const std::shared_ptr<StudyValueConfiguration>& studyValueConfig,
                                           const std::shared_ptr<indicore::StudyValueDefinition>& studyValueDef,
                                           bool updatePerTick);
    // By position from 1; fails with 9 outside 1 to count.
    std::shared_ptr<StudyValueHandler> item(int32_t index) const;
    std::vector<std::shared_ptr<StudyValueHandler>> NewEnum() const { return handlers_; }

    // library-only: appends a handler the chart manager has made and initialised.
    void append(platform::LibraryKey, std::shared_ptr<StudyValueHandler> handler);

private:
    std::vector<std::shared_ptr<StudyValueHandler>> handlers_;
};

} // namespace plotkit
