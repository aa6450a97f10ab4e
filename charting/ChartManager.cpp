/*
 * Turns study configurations into studies drawn on a chart, and takes them off again. Adding one
 * follows a fixed order (create the study, settle its region name, obtain the region, attach the
 * value handlers, draw the rules), because later steps read what earlier ones stored in the
 * configuration. The region table counts the handlers drawing in each region: attaching a value
 * raises the count and removing a study lowers it, until the region itself goes. Every replay that
 * starts suspends drawing once, and its completion lifts that one suspension. A null configuration
 * collection marks a finished manager, while a clear of the chart puts an empty collection in its
 * place.
 */
#include "charting/ChartManager.h"

#include "charting/StudyValueHandlers.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Log.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/StudyDefinition.h"

#include <cmath>
#include <exception>

namespace plotkit {

namespace {

constexpr int32_t kTitleColor = 0xFF0000; // blue, red being the low byte
constexpr int32_t kRulesLayer = 6;
// Stand for a choice rather than a region: $default shares the region of the underlying study (for
// a value, that of its study), $custom asks for a region of one's own. Both are replaced by a real
// name before obtainRegion is called.
constexpr const char* kDefaultRegion = "$default";
constexpr const char* kCustomRegion = "$custom";

std::string source(const char* procedure) {
    return platform::errorSource("Plotkit", "ChartManager", procedure, ":");
}

// Call only from inside a catch block: the bare throw raises the exception being handled again so
// that its type can be told apart, and with none in flight it would end the program.
// platform::Error is tried first to keep its number and source in the log.
void logFailure(const char* procedure, const std::string& what) {
    try {
        throw;
    } catch (const platform::Error& e) {
        platform::log(platform::LogLevel::Error, source(procedure),
                      what + ": " + e.description() + " (" + std::to_string(e.number()) + ", " + e.source() + ")");
    } catch (const std::exception& e) {
        platform::log(platform::LogLevel::Error, source(procedure), what + ": " + e.what());
    }
}

} // namespace

// Construction takes two steps: make_shared needs a public constructor, which the passkey keeps to
// this function, and initialise then checks the arguments and connects the chart's event.
std::shared_ptr<ChartManager> createChartManager(const std::shared_ptr<indicore::StudyManager>& studyManager,
                                                 const std::shared_ptr<vistrel::ChartController>& chartController) {
    auto manager = std::make_shared<ChartManager>(ChartManager::key());
    manager->initialise(studyManager, chartController);
    return manager;
}

// Does not call finish: an owner that wants the chart cleared and the configurations finished must
// call it before letting go.
ChartManager::~ChartManager() = default;

void ChartManager::initialise(const std::shared_ptr<indicore::StudyManager>& studyManager,
                              const std::shared_ptr<vistrel::ChartController>& chartController) {
    if (!studyManager || !chartController)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("initialise"));
    studyManager_ = studyManager;
    chartController_ = chartController;
    // Captures this and not a shared pointer: the manager owns the controller, so an event of the
    // controller that owned the manager would keep both alive for good.
    chartClearedConnection_ = chartController_->ChartCleared.connect([this] { chartCleared(); });
    periods_ = chartController_->periods();
}

std::vector<std::string> ChartManager::regionNames() const {
    // Sized from the count less one, as hosts that index the array expect: an empty table has no array.
    if (regions_.Count() == 0) platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, source("regionNames"));
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(regions_.Count()));
    for (const RegionEntry& entry : regions_)
        names.push_back(entry.region->name());
    return names;
}

// The configuration is filled in as the method goes: underlying study, study, region name, then
// the rules' series. The finished check comes before the first of these, so a finished manager
// leaves the configuration untouched.
std::shared_ptr<indicore::Study> ChartManager::addStudy(const std::shared_ptr<StudyConfiguration>& studyConfig,
                                                        bool noStudyValueListeners) {
    if (!studyConfig) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("addStudy"));
    // ItemAdded reaches the host, which may let go of this manager.
    const auto self = shared_from_this();
    if (!studyConfigurations_)
        throw platform::Error(platform::errors::InvalidState, source("addStudy"), "the chart manager is finished");
    // For the first study baseStudy_ is still null, so a configuration without an underlying study
    // keeps none.
    if (!studyConfig->underlyingStudy()) studyConfig->underlyingStudy(baseStudy_);
    auto study =
        studyManager_->addStudy(studyConfig->name(), studyConfig->underlyingStudy(), studyConfig->inputValueNames(),
                                studyConfig->parameters(), studyConfig->StudyLibraryName(), 0);
    // Set after the study is created, so that the first study does not become its own underlying
    // study. Once set it is not replaced, not even when the chart is cleared.
    if (!baseStudy_) baseStudy_ = study;
    studyConfig->study(study);
    resolveRegionName(*studyConfig);
    // Not counted as a use, since only value handlers count. A study with two included values in a
    // new region enters it at 0, its handlers raise it to 1 and 2, and removeStudy takes it from 2
    // to 1 and then removes the region.
    auto region = obtainRegion(studyConfig->chartRegionName(), study->instanceName(), false);
    // Comes after the region name is resolved, because a value with no region of its own falls
    // back on the study's name for it.
    if (!noStudyValueListeners) setupStudyValueListeners(studyConfig);
    if (studyConfig->StudyHorizontalRules()->count() > 0)
        studyConfig->horizontalRulesLineSeries(drawRules(*studyConfig, region));
    studyConfigurations_->add(studyConfig);
    return study;
}

// Needs the study and the underlying study set already. An empty or $default name takes the region
// of the first configuration whose study is the underlying one, so an average added over a price
// study is drawn with the prices. A name that is neither empty nor one of the two markers is kept
// as it is.
void ChartManager::resolveRegionName(StudyConfiguration& studyConfig) const {
    const std::string& name = studyConfig.chartRegionName();
    if (name.empty() || name == kDefaultRegion) {
        for (const auto& other : studyConfigurations_->NewEnum()) {
            if (other->study() == studyConfig.underlyingStudy()) {
                studyConfig.chartRegionName(other->chartRegionName());
                return;
            }
        }
        // No configuration draws the underlying study (the first study of a chart): a region of its own.
        studyConfig.chartRegionName(studyConfig.study()->instancePath());
    } else if (name == kCustomRegion) {
        studyConfig.chartRegionName(studyConfig.study()->instancePath());
    }
}

// Looks in the manager's own table first, then on the chart, and only then makes a region. The
// title is used only for a region made here; one already on the chart keeps its title and style
// but is entered in the table, and so is counted and removed like the others.
std::shared_ptr<vistrel::ChartRegion> ChartManager::obtainRegion(const std::string& name, const std::string& title,
                                                                 bool countUse) {
    if (RegionEntry* found = regions_.find(name)) {
        if (!countUse) return found->region;
        // A changed count moves the entry to the end: regionNames reads in order of last change.
        RegionEntry changed{found->region, found->usageCount + 1};
        regions_.Remove(name);
        regions_.Add(changed, name);
        return changed.region;
    }
    auto region = chartController_->regionByName(name);
    if (!region) {
        auto style = chartController_->defaultRegionStyle();
        style->gridlineSpacingY(0.8);
        style->hasGrid(true);
        region = chartController_->addChartRegion(20.0, 0.0, style, name);
        region->setTitle(title, kTitleColor, nullptr);
    }
    // A region entered for its title and rules starts at 0, one entered for a value handler at 1.
    regions_.Add(RegionEntry{region, countUse ? 1 : 0}, name);
    return region;
}

// All the rules of a configuration share one series, which lets removeStudy take them off with a
// single call.
std::shared_ptr<vistrel::LineSeries> ChartManager::drawRules(const StudyConfiguration& studyConfig,
                                                             const std::shared_ptr<vistrel::ChartRegion>& region) {
    auto series = region->addLineSeries(kRulesLayer, 0, nullptr);
    series->includeInAutoscale(true);
    series->extendBefore(true);
    series->extendAfter(true);
    for (const auto& rule : studyConfig.StudyHorizontalRules()->NewEnum()) {
        // Set before each line is added: a line takes the series' look as it is added.
        series->color(rule->color());
        series->lineStyle(rule->style());
        series->thickness(rule->thickness());
        vistrel::ChartLine line = series->add(0, nullptr);
        // Both points have the rule's y, which makes the line level; the series' extension before
        // and after carries it past x 0 and 100.
        line.point1(region->newPoint(0.0, rule->y(), 1, 0));
        line.point2(region->newPoint(100.0, rule->y(), 1, 0));
    }
    return series;
}

// Used by addStudy and open to callers that made the study themselves. The checks and the lookup
// of definitions run before the first handler is made. The result can be shorter than the list of
// included values, since a value with nothing to replay has no completion.
std::vector<std::shared_ptr<tasks::TaskCompletion>>
ChartManager::setupStudyValueListeners(const std::shared_ptr<StudyConfiguration>& studyConfig) {
    if (!studyConfig || !studyConfig->study())
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("setupStudyValueListeners"));
    if (!studyConfigurations_)
        throw platform::Error(platform::errors::InvalidState, source("setupStudyValueListeners"),
                              "the chart manager is finished");
    if (!studyConfig->StudyValueHandlers())
        throw platform::Error(platform::errors::InvalidArgument, source("setupStudyValueListeners"),
                              "studyConfig is finished: it has no value handlers");
    const auto self = shared_from_this(); // ItemAdded reaches the host
    // A study made elsewhere can reach the manager here first, so the default underlying study is
    // set here as well as in addStudy.
    if (!baseStudy_) baseStudy_ = studyConfig->study();
    const auto studyDefinition = studyConfig->study()->StudyDefinition();
    if (!studyDefinition)
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("setupStudyValueListeners"));
    const auto definitions = studyDefinition->StudyValueDefinitions();
    // Every definition is found before any value is set up: a value the study does not define must fail
    // the whole configuration with nothing listening and no region's count raised, or a later add of the
    // same study would bring the earlier values' handlers to life beside its own.
    std::vector<std::pair<std::shared_ptr<StudyValueConfiguration>, std::shared_ptr<indicore::StudyValueDefinition>>>
        included;
    for (const auto& valueConfig : studyConfig->StudyValueConfigurations()->NewEnum())
        if (valueConfig->includeInChart())
            included.emplace_back(valueConfig, definitions->Item(platform::Variant(valueConfig->valueName())));
    std::vector<std::shared_ptr<tasks::TaskCompletion>> completions;
    for (const auto& [valueConfig, definition] : included)
        if (auto completion = setupValue(studyConfig, valueConfig, definition)) completions.push_back(completion);
    studyConfigurations_->add(studyConfig);
    return completions;
}

// Settles the value's region, counts the use, makes the handler and starts its replay. With
// $custom the value's name goes in front of the study's path, so value Upper of a study with path
// P is drawn in region Upper.P, and two values of one study get separate regions.
std::shared_ptr<tasks::TaskCompletion>
ChartManager::setupValue(const std::shared_ptr<StudyConfiguration>& studyConfig,
                         const std::shared_ptr<StudyValueConfiguration>& valueConfig,
                         const std::shared_ptr<indicore::StudyValueDefinition>& valueDef) {
    const auto& study = studyConfig->study();
    std::string regionName = valueConfig->chartRegionName();
    if (regionName.empty() || regionName == kDefaultRegion)
        regionName = studyConfig->chartRegionName();
    else if (regionName == kCustomRegion)
        regionName = valueDef->name() + "." + study->instancePath();
    const std::string instanceName = study->instanceName();
    auto region = obtainRegion(regionName, instanceName, true);
    auto handler =
        studyConfig->StudyValueHandlers()->add(shared_from_this(), region, valueConfig, valueDef, updatePerTick_);
    const std::string taskName =
        "AddStudyValueListener for value " + valueConfig->valueName() + " to study " + instanceName;
    auto completion =
        study->addStudyValueListener(handler, valueConfig->valueName(), indicore::ReplayAll, taskName, {});
    // Suspending and listening go together: three values that replay make three suspensions and
    // three calls of taskCompleted. Suspending without a completion would leave the chart undrawn,
    // as nothing would lift it.
    if (completion) {
        completion->addTaskCompletionListener(shared_from_this());
        chartController_->suspendDrawing(true);
    }
    return completion;
}

// Pairs one suspension with one completion in the same way as setupValue.
std::shared_ptr<tasks::TaskCompletion> ChartManager::startStudy(const std::shared_ptr<indicore::Study>& pStudy) {
    auto completion = studyManager_->startStudy(pStudy, indicore::ReplayAll, "", {});
    if (!completion) return nullptr;
    completion->addTaskCompletionListener(shared_from_this());
    chartController_->suspendDrawing(true);
    return completion;
}

// Lifts one suspension whatever the outcome of the task, as the event is not looked at. Add this
// manager as a listener only where drawing is suspended too, or the nesting goes out of step.
void ChartManager::taskCompleted(tasks::TaskCompletionEvent&) {
    chartController_->suspendDrawing(false);
}

void ChartManager::notifyInput(int32_t inputHandle, const platform::Variant& inputValue, platform::Date timestamp) {
    studyManager_->notifyInput(inputHandle, inputValue, timestamp);
}

// Compares objects, not names: an equal copy of a configuration is not held. False for a null
// configuration and after finish.
bool ChartManager::holds(const std::shared_ptr<StudyConfiguration>& studyConfig) const {
    if (!studyConfig || !studyConfigurations_) return false;
    for (const auto& config : studyConfigurations_->NewEnum())
        if (config == studyConfig) return true;
    return false;
}

// Undoes the drawing only: the study itself is left in the study manager. Handlers are taken one
// at a time because the values of a study can lie in different regions, each with its own count.
platform::Variant ChartManager::removeStudy(const std::shared_ptr<StudyConfiguration>& studyConfig) {
    // A configuration never added, removed already or finished by a clear has nothing here to take off.
    if (!holds(studyConfig) || !studyConfig->StudyValueHandlers())
        throw platform::Error(platform::errors::InvalidArgument, source("removeStudy"),
                              "studyConfig is not a study on this chart");
    const auto self = shared_from_this(); // ItemRemoved reaches the host
    chartController_->suspendDrawing(true);
    {
        // Drawing comes back even when the controller fails part way.
        platform::ScopeGuard resume([this] { chartController_->suspendDrawing(false); });
        const auto& study = studyConfig->study();
        for (const auto& handler : studyConfig->StudyValueHandlers()->NewEnum()) {
            // Detached first, so that no value reaches a handler that is being finished.
            study->removeStudyValueListener(handler);
            const auto region = handler->region();
            // Region and name are read before the handler is finished, and the name is copied
            // because it is still needed as the key after the region has left the chart.
            const std::string name = region ? region->name() : std::string();
            RegionEntry* entry = region ? regions_.find(name) : nullptr;
            if (entry && entry->usageCount == 1) {
                // The whole region goes, series and all.
                handler->finish(false);
                // Holds the region by its own pointer, so that it outlives its table entry.
                const auto whole = entry->region;
                chartController_->removeChartRegion(whole);
                regions_.Remove(name);
            } else {
                handler->finish(true);
                // Without an entry there is no count to lower, and finishing the handler is all
                // that is left to do.
                if (entry) {
                    RegionEntry changed{entry->region, entry->usageCount - 1};
                    regions_.Remove(name);
                    regions_.Add(changed, name);
                }
            }
        }
        if (const auto& rules = studyConfig->horizontalRulesLineSeries()) {
            // Finds nothing when the region went with its last handler above; the rules went with
            // it.
            if (RegionEntry* entry = regions_.find(studyConfig->chartRegionName()))
                entry->region->removeLineSeries(rules);
        }
    }
    // Runs after the guard has resumed drawing, so a host told of the removal finds that
    // suspension already lifted.
    studyConfigurations_->remove(studyConfig);
    return {};
}

// Moves the last visible period to half the visible span past the wanted one. With periods 101 to
// 200 in view and period 500 wanted, half of 99 is floored to 49 and the last visible period
// becomes 548. The period is looked up first, so a time without one leaves the chart where it was.
void ChartManager::scrollToTime(platform::Date pTime) {
    const int32_t n = periods_->item(pTime).periodNumber();
    const int32_t first = chartController_->firstVisiblePeriod();
    const int32_t last = chartController_->lastVisiblePeriod();
    const double middle = std::floor((static_cast<double>(last) - static_cast<double>(first)) / 2.0);
    chartController_->lastVisiblePeriod(static_cast<int32_t>(n + middle - 1));
}

// Records the region name only; no region is obtained and no handler attached here. An unknown
// handle is reported as an invalid argument instead of a subscript error, and other errors pass
// through unchanged.
void ChartManager::setInputRegion(int32_t inputHandle, const std::string& chartRegionName) {
    indicore::InputDescriptor descriptor;
    try {
        descriptor = studyManager_->getInputDescriptor(inputHandle);
    } catch (const platform::Error& e) {
        if (e.number() == platform::vberr::SubscriptOutOfRange)
            throw platform::Error(platform::errors::InvalidArgument, "Plotkit.ChartManager:setInputRegion",
                                  "inputHandle argument invalid");
        throw;
    }
    auto inputStudy = std::dynamic_pointer_cast<indicore::InputStudy>(descriptor.source);
    // The cast gives null for a source of another kind as well as for no source, and both fail as
    // a type mismatch.
    if (!inputStudy) platform::raiseRuntimeError(platform::vberr::TypeMismatch, source("setInputRegion"));
    if (!studyConfigurations_)
        throw platform::Error(platform::errors::InvalidState, source("setInputRegion"),
                              "the chart manager is finished");
    const auto self = shared_from_this(); // ItemAdded reaches the host
    std::shared_ptr<StudyConfiguration> config;
    for (const auto& candidate : studyConfigurations_->NewEnum()) {
        if (platform::iequals(candidate->instanceFullyQualifiedName(), inputStudy->name())) {
            config = candidate;
            break;
        }
    }
    if (!config) {
        config = std::make_shared<StudyConfiguration>();
        config->study(inputStudy);
        config->name(inputStudy->name());
        // A host that handles ItemAdded sees the configuration before the input's value
        // configuration is in it.
        studyConfigurations_->add(config);
    }
    config->StudyValueConfigurations()->add(descriptor.inputName)->chartRegionName(chartRegionName);
}

vistrel::Period ChartManager::getPeriod(platform::LibraryKey, platform::Date timestamp) {
    // The flag is needed because the stored time starts at 0, which is itself a valid date. The
    // cached period is only good for the current periods_, so code that replaces periods_ must
    // forget it.
    if (hasCachedPeriod_ && timestamp.days == cachedPeriodTime_.days) return cachedPeriod_;
    vistrel::Period period;
    if (auto found = periods_->find(timestamp)) {
        period = *found;
    } else {
        period = periods_->add(timestamp);
        // Told only of a period really added; one that was found is already on the chart.
        chartController_->notifyPeriodAdded(1);
    }
    cachedPeriod_ = period;
    cachedPeriodTime_ = timestamp;
    hasCachedPeriod_ = true;
    return period;
}

// Session times are asked of the chart at each call, while the three prices come from this
// manager's own fields.
platform::Variant ChartManager::getSpecialValue(platform::LibraryKey, int32_t valueType) const {
    switch (valueType) {
    case SVCurrentSessionStartTime:
        return platform::Variant(chartController_->currentSessionStartTime());
    case SVCurrentSessionEndTime:
        return platform::Variant(chartController_->currentSessionEndTime());
    case SVHighPrice:
        return platform::Variant(highPrice_);
    case SVLowPrice:
        return platform::Variant(lowPrice_);
    case SVPreviousClosePrice:
        return platform::Variant(previousClosePrice_);
    default:
        return {};
    }
}

// While the manager is connected, chartCleared runs through the event and also drops the regions
// and configurations. After finish that connection is gone, and only the periods and the cache are
// renewed here.
void ChartManager::clearChart() {
    const auto self = shared_from_this(); // ChartCleared reaches the host too
    chartController_->clearChart();
    periods_ = chartController_->periods();
    // The old periods' numbers mean nothing on the cleared chart.
    forgetCachedPeriod();
}

// Each configuration has its own try, so one that fails does not keep the rest from being
// finished. A null collection, as on a second finish, is simply skipped.
void ChartManager::finishAll(const std::shared_ptr<plotkit::StudyConfigurations>& configurations,
                             const char* procedure) {
    if (!configurations) return;
    for (const auto& config : configurations->NewEnum()) {
        try {
            config->finish();
        } catch (...) {
            logFailure(procedure, "study " + config->instanceFullyQualifiedName() + " not finished");
        }
    }
}

// Runs for a clear by anyone who holds the controller, not just through clearChart. The
// configurations are finished while the region table still stands; then both start empty, so
// studies have to be added again to be drawn.
void ChartManager::chartCleared() {
    periods_ = chartController_->periods();
    forgetCachedPeriod();
    finishAll(studyConfigurations_, "ChartCleared");
    // A host that follows the old collection's events keeps the old object: no ItemRemoved is raised.
    regions_.Clear();
    studyConfigurations_ = std::make_shared<plotkit::StudyConfigurations>();
}

// The chart is cleared while still connected, so chartCleared normally finishes the configurations
// and leaves an empty collection. The pass at the end catches those still held when the clear
// failed before that.
void ChartManager::finish() {
    try {
        chartController_->clearChart();
    } catch (...) {
        logFailure("finish", "chart not cleared");
    }
    // Must come before the collection is dropped: a later clear would otherwise run chartCleared,
    // which makes a new collection, and the manager would no longer count as finished.
    chartClearedConnection_.disconnect();
    // Taken into a local so that the member is already null while the configurations finish, and
    // calls made back into the manager find it finished.
    auto configurations = std::move(studyConfigurations_);
    studyConfigurations_.reset();
    finishAll(configurations, "finish");
}

} // namespace plotkit
