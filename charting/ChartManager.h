// Puts configured studies on one chart: for each StudyConfiguration it creates the study through the
// study manager, chooses or makes the chart region the configuration names, draws the configuration's
// horizontal rules and attaches one value handler per included value, which draws every value of the
// study, replayed history first. While a replay runs the chart's drawing is suspended. The manager keeps
// the chart's periods in step with the times of drawn values, scrolls the chart to a time and names where
// the study manager's raw inputs are drawn. Made only by createChartManager(). UI thread only.
#pragma once
#include "charting/ConditionalAction.h"
#include "charting/StudyConfiguration.h"
#include "charting/StudyConfigurations.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/KeyedCollection.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "platform/Variant.h"
#include "runtime/TaskCompletion.h"
#include "runtime/TaskCompletionListener.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyManager.h"
#include "vistrel/ChartController.h"
#include "vistrel/ChartRegion.h"
#include "vistrel/Periods.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plotkit {

// A region this chart manager uses and the number of value handlers counted as drawing in it; a region
// that carries only a study's title and rules counts 0.
struct RegionEntry {
    std::shared_ptr<vistrel::ChartRegion> region;
    int32_t usageCount = 0;
};

class ChartManager : public platform::Object,
                     public tasks::TaskCompletionListener,
                     public std::enable_shared_from_this<ChartManager> {
    static platform::Passkey<ChartManager> key() { return {}; }

public:
    explicit ChartManager(platform::Passkey<ChartManager>) {}
    ~ChartManager() override;
    ChartManager(const ChartManager&) = delete;
    ChartManager& operator=(const ChartManager&) = delete;

    const std::shared_ptr<vistrel::ChartController>& chartController() const { return chartController_; }
    // The names of the regions in use, in the order of their last change of count. Fails with 9 while
    // there is none.
    std::vector<std::string> regionNames() const;
    // None after finish; a new, empty collection after each clear of the chart.
    const std::shared_ptr<plotkit::StudyConfigurations>& StudyConfigurations() const { return studyConfigurations_; }
    // Taken by the value handlers made from now on.
    void updatePerTick(bool value) { updatePerTick_ = value; }

    // Creates the configuration's study (an empty underlying study is the first study this manager saw),
    // resolves and obtains its region, attaches its value handlers unless noStudyValueListeners, draws its
    // rules and adds it to StudyConfigurations. Does not start the study.
    std::shared_ptr<indicore::Study> addStudy(const std::shared_ptr<StudyConfiguration>& studyConfig,
                                              bool noStudyValueListeners = false);
    void clearChart();
    // Clears the chart and finishes every configuration, each one even when another fails (failures are
    // logged); StudyConfigurations is none afterwards. Never fails.
    void finish();
    void notifyInput(int32_t inputHandle, const platform::Variant& inputValue, platform::Date timestamp);
    // Takes a configuration's drawing off the chart; a region goes with its last value handler. A
    // configuration not on this chart fails with 0x80040402 and changes nothing. Returns Empty.
    platform::Variant removeStudy(const std::shared_ptr<StudyConfiguration>& studyConfig);
    // Scrolls so that the period of the time is in the middle; fails as Periods fails for a time in none.
    void scrollToTime(platform::Date pTime);
    // Names the region in which a study-manager input is drawn: a configuration of the input's source
    // gains a value configuration for the input.
    void setInputRegion(int32_t inputHandle, const std::string& chartRegionName);
    // Attaches one value handler per included value of a configuration whose study exists; the
    // completions of the replays started, in value order.
    std::vector<std::shared_ptr<tasks::TaskCompletion>>
    setupStudyValueListeners(const std::shared_ptr<StudyConfiguration>& studyConfig);
    // Starts the study with a full replay; none when nothing is replayed.
    std::shared_ptr<tasks::TaskCompletion> startStudy(const std::shared_ptr<indicore::Study>& pStudy);

    // tasks::TaskCompletionListener: drawing resumes (our chart nests suspensions, so it draws again once
    // every replay has completed).
    void taskCompleted(tasks::TaskCompletionEvent& ev) override;

    // library-only: for the value handlers.
    // The chart period of a time, added to the chart when missing; a repeated time is answered from the
    // last one found.
    vistrel::Period getPeriod(platform::LibraryKey, platform::Date timestamp);
    // A SpecialValues code's current value; Empty for another code.
    platform::Variant getSpecialValue(platform::LibraryKey, int32_t valueType) const;

private:
    friend std::shared_ptr<ChartManager>
    createChartManager(const std::shared_ptr<indicore::StudyManager>& studyManager,
                       const std::shared_ptr<vistrel::ChartController>& chartController);
    void initialise(const std::shared_ptr<indicore::StudyManager>& studyManager,
                    const std::shared_ptr<vistrel::ChartController>& chartController);

    void resolveRegionName(StudyConfiguration& studyConfig) const;
    std::shared_ptr<vistrel::ChartRegion> obtainRegion(const std::string& name, const std::string& title,
                                                       bool countUse);
    std::shared_ptr<vistrel::LineSeries> drawRules(const StudyConfiguration& studyConfig,
                                                   const std::shared_ptr<vistrel::ChartRegion>& region);
    std::shared_ptr<tasks::TaskCompletion> setupValue(const std::shared_ptr<StudyConfiguration>& studyConfig,
                                                      const std::shared_ptr<StudyValueConfiguration>& valueConfig,
                                                      const std::shared_ptr<indicore::StudyValueDefinition>& valueDef);
    bool holds(const std::shared_ptr<StudyConfiguration>& studyConfig) const;
    void finishAll(const std::shared_ptr<plotkit::StudyConfigurations>& configurations, const char* procedure);
    void chartCleared();
    void forgetCachedPeriod() { hasCachedPeriod_ = false; }

    std::shared_ptr<indicore::StudyManager> studyManager_;
    std::shared_ptr<vistrel::ChartController> chartController_;
    platform::KeyedCollection<RegionEntry> regions_;
    std::shared_ptr<plotkit::StudyConfigurations> studyConfigurations_ =
        std::make_shared<plotkit::StudyConfigurations>();
    std::shared_ptr<vistrel::Periods> periods_;
    bool updatePerTick_ = true;
    std::shared_ptr<indicore::Study> baseStudy_;
    // Fed by nothing yet: the conditional actions that read them see 0.
    double highPrice_ = 0.0;
    double lowPrice_ = 0.0;
    double previousClosePrice_ = 0.0;
    vistrel::Period cachedPeriod_;
    platform::Date cachedPeriodTime_{0.0};
    bool hasCachedPeriod_ = false;
    platform::Connection chartClearedConnection_;
};

std::shared_ptr<ChartManager> createChartManager(const std::shared_ptr<indicore::StudyManager>& studyManager,
                                                 const std::shared_ptr<vistrel::ChartController>& chartController);

} // namespace plotkit
