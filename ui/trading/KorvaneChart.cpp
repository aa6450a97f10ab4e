/*
 * Drives one load of a ticker's bars onto a chart model, from the request to the event that
 * reports it loaded. A show drops the previous one, stores its arguments and takes a new manager;
 * loadChart then runs at once or on the ticker's Ready state, adds the timeframe and hands the
 * manager a study configuration. The timeframe's bars and the manager's tasks are both awaited,
 * and whichever ends last raises ChartStateLoaded. Task completions reach the chart through a
 * LoadWatch that can be cut off. Separately, a table of getters and setters carries the display
 * settings to and from the property bag.
 */
#include "ui/trading/KorvaneChart.h"

#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/ticker/Ticker.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "charting/StudyConfiguration.h"
#include "charting/StudyValueConfiguration.h"
#include "charting/StudyValueConfigurations.h"
#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/EventLoop.h"
#include "platform/Variant.h"
#include "runtime/TaskCompletion.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDefinition.h"
#include "ui/common/ControlPropertyBag.h"
#include "ui/trading/KorvaneChartStudyPicker.h"
#include "velmora/UtilityGlobals.h"

#include <array>
#include <functional>
#include <utility>

namespace korvaneui {

namespace {

constexpr const char* Library = "KorvaneUI25";
constexpr const char* ClassName = "KorvaneChart";

std::string source(const char* member) {
    return platform::errorSource(Library, ClassName, member, ":");
}

// The eighteen settings that the chart model holds, in the order they are read and written, each with its
// key and its default.
struct PersistedProperty {
    // Saved values are looked up by this text: under a changed key, a value saved earlier would
    // not be found and the default would be used.
    const char* key;
    platform::Variant defaultValue;
    std::function<platform::Variant(const KorvaneChart&)> get;
    std::function<void(KorvaneChart&, const platform::Variant&)> set;
};

// The parameter types pick the overload: &C::Autoscroll names both a getter and a setter, and only
// the bool() const and void(bool) signatures here tell the compiler which is meant.
PersistedProperty flag(const char* key, bool (KorvaneChart::*get)() const, void (KorvaneChart::*set)(bool),
                       bool defaultValue) {
    return {key, platform::Variant(defaultValue),
            [get](const KorvaneChart& c) { return platform::Variant((c.*get)()); },
            [set](KorvaneChart& c, const platform::Variant& v) { (c.*set)(platform::CBool(v)); }};
}

PersistedProperty whole(const char* key, int32_t (KorvaneChart::*get)() const, void (KorvaneChart::*set)(int32_t),
                        int32_t defaultValue) {
    // The default and the value read back are both made from an int32_t, so saving compares like
    // with like; CLng converts whatever type the bag returns before the setter sees it.
    return {key, platform::Variant(defaultValue),
            [get](const KorvaneChart& c) { return platform::Variant((c.*get)()); },
            [set](KorvaneChart& c, const platform::Variant& v) { (c.*set)(platform::CLng(v)); }};
}

// A Single is stored as the Double it widens to, so that its default compares equal.
platform::Variant single(float value) {
    // 1.3F widens to about 1.29999995, not to 1.3. The default and the getter both pass through
    // here and so agree; a default written as the Double 1.3 would differ from an untouched
    // setting.
    return platform::Variant(static_cast<double>(value));
}

const std::vector<PersistedProperty>& persisted() {
    using C = KorvaneChart;
    // Built on the first call and shared by every chart, so the entries take the chart as an
    // argument and hold none. The two settings that are neither bool nor int32_t spell out their
    // own conversions.
    static const std::vector<PersistedProperty> table{
        flag("AllowHorizontalMouseScrolling", &C::AllowHorizontalMouseScrolling, &C::AllowHorizontalMouseScrolling,
             true),
        flag("AllowVerticalMouseScrolling", &C::AllowVerticalMouseScrolling, &C::AllowVerticalMouseScrolling, true),
        flag("Autoscroll", &C::Autoscroll, &C::Autoscroll, true),
        whole("ChartBackColor", &C::chartBackColor, &C::chartBackColor, 0xFFFFFF),
        flag("DfltRegnStyleAutoscale", &C::RegionDefaultAutoscale, &C::RegionDefaultAutoscale, true),
        whole("DfltRegnStyleBackColor", &C::RegionDefaultBackColor, &C::RegionDefaultBackColor, 0xFFFFFF),
        whole("DfltRegnStyleGridColor", &C::RegionDefaultGridColor, &C::RegionDefaultGridColor, 0xC0C0C0),
        {"DfltRegnStyleGridlineSpacingY", platform::Variant(1.8),
         [](const C& c) { return platform::Variant(c.RegionDefaultGridlineSpacingY()); },
         [](C& c, const platform::Variant& v) { c.RegionDefaultGridlineSpacingY(platform::CDbl(v)); }},
        whole("DfltRegnStyleGridTextColor", &C::RegionDefaultGridTextColor, &C::RegionDefaultGridTextColor, 0),
        flag("DfltRegnStyleHasGrid", &C::RegionDefaultHasGrid, &C::RegionDefaultHasGrid, true),
        flag("DfltRegnStyleHasGridtext", &C::RegionDefaultHasGridText, &C::RegionDefaultHasGridText, false),
        whole("DfltRegnStylePointerStyle", &C::RegionDefaultPointerStyle, &C::RegionDefaultPointerStyle, 1),
        whole("PointerCrosshairsColor", &C::PointerCrosshairsColor, &C::PointerCrosshairsColor, 0x0C1DFE),
        whole("PointerDiscColor", &C::PointerDiscColor, &C::PointerDiscColor, 0x89FFFF),
        flag("ShowHorizontalScrollBar", &C::showHorizontalScrollBar, &C::showHorizontalScrollBar, true),
        flag("ShowToobar", &C::showToolbar, &C::showToolbar, true),
        whole("TwipsPerBar", &C::twipsPerBar, &C::twipsPerBar, 150),
        {"YAxisWidthCm", single(1.3F), [](const C& c) { return single(c.YAxisWidthCm()); },
         [](C& c, const platform::Variant& v) { c.YAxisWidthCm(static_cast<float>(platform::CDbl(v))); }},
    };
    return table;
}

// Relies on the numeric order of the units: the two ends set the range, then two values inside it
// are taken out. In the range 1 to 11, 6 and 8 pass while 7 and 10 do not.
bool supportedUnit(int32_t units) {
    return units >= velmora::TimePeriodSeconds && units <= velmora::TimePeriodVolume && units != 7 &&
           units != velmora::TimePeriodTickVolume;
}

} // namespace

// Stands between the load of one show and what reports on it later (the manager's replays, a posted
// "loaded"): once detached, whatever it hears counts for nothing.
class KorvaneChart::LoadWatch : public tasks::TaskCompletionListener {
public:
    // Holds a plain pointer, not a share, so that a watch still held by a task does not keep the
    // chart alive. The chart must therefore detach it before it goes.
    explicit LoadWatch(KorvaneChart* chart) : chart_(chart) {}
    void detach() { chart_ = nullptr; }
    KorvaneChart* chart() const { return chart_; }
    void taskCompleted(tasks::TaskCompletionEvent& ev) override {
        if (chart_) chart_->taskCompleted(ev);
    }

private:
    KorvaneChart* chart_;
};

// The regions exist from here on, so loadChart can use them unchecked on a first show, when
// needRegions_ is still false.
KorvaneChart::KorvaneChart(std::shared_ptr<vistrel::ChartModel> chart) : chart_(std::move(chart)) {
    createRegions();
}

KorvaneChart::~KorvaneChart() {
    // A task may still hold the watch after the chart is gone; without this its completion would
    // call into a destroyed object.
    if (watch_) watch_->detach();
}

void KorvaneChart::InitProperties() {
    for (const PersistedProperty& p : persisted()) {
        // Caught inside the loop, so that one refused default does not keep the later settings
        // from theirs.
        try {
            p.set(*this, p.defaultValue);
        } catch (...) { // NOLINT(bugprone-empty-catch): a new instance ignores a setting it cannot take
        }
    }
    // Regions without a style of their own ask the chart for its default when they are made, so
    // they are made after the settings have gone in.
    createRegions();
}

void KorvaneChart::ReadProperties(ControlPropertyBag& bag) {
    for (const PersistedProperty& p : persisted()) {
        try {
            // A failed read and a failed conversion inside the setter both land in the handler
            // below, which sets the default instead. That may fail as well, hence the second try:
            // one setting must not stop the rest or the regions after them.
            p.set(*this, bag.ReadProperty(p.key, p.defaultValue));
        } catch (...) {
            try {
                p.set(*this, p.defaultValue);
            } catch (...) { // NOLINT(bugprone-empty-catch): loading goes on whatever one setting does
            }
        }
    }
    createRegions();
}

void KorvaneChart::WriteProperties(ControlPropertyBag& bag) const {
    for (const PersistedProperty& p : persisted())
        bag.WriteProperty(p.key, p.get(*this), p.defaultValue);
}

void KorvaneChart::priceRegionStyle(std::shared_ptr<vistrel::RegionStyle> value) {
    // A null style is stored but leaves the present region as it looks; the chart's default comes
    // back when createRegions next runs.
    priceRegionStyle_ = std::move(value);
    if (priceRegion_ && priceRegionStyle_) priceRegion_->regionStyle(priceRegionStyle_);
}

void KorvaneChart::volumeRegionStyle(std::shared_ptr<vistrel::RegionStyle> value) {
    volumeRegionStyle_ = std::move(value);
    if (volumeRegion_ && volumeRegionStyle_) volumeRegion_->regionStyle(volumeRegionStyle_);
}

std::vector<std::string> KorvaneChart::regionNames() const {
    if (!manager_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("regionNames"));
    return manager_->regionNames();
}

// The first unit that matches gives the text, and a length of 1 has wording of its own: 1 week is
// "Weekly", 2 weeks are "2 Wks", 4 hours are "4 Hrs".
std::string KorvaneChart::timeframeCaption() const {
    struct Caption {
        int32_t unit;
        const char* one;
        const char* suffix;
    };
    static constexpr std::array<Caption, 7> captions{{{velmora::TimePeriodSeconds, "1 Sec", " Secs"},
                                                      {velmora::TimePeriodMinutes, "1 Min", " Mins"},
                                                      {velmora::TimePeriodHours, "1 Hour", " Hrs"},
                                                      {velmora::TimePeriodDays, "Daily", " Days"},
                                                      {velmora::TimePeriodWeeks, "Weekly", " Wks"},
                                                      {velmora::TimePeriodMonths, "Monthly", " Mths"},
                                                      {velmora::TimePeriodYears, "Yearly", " Yrs"}}};
    for (const Caption& c : captions)
        if (c.unit == barUnit_) return barLength_ == 1 ? c.one : std::to_string(barLength_) + c.suffix;
    return "";
}

void KorvaneChart::clearChart() {
    createRegions();
}

// Clears the whole chart and replaces both region pointers, so a region pointer taken earlier no
// longer refers to a region of this chart. Drawing is held meanwhile, so the chart is not drawn
// half built.
void KorvaneChart::createRegions() {
    chart_->suspendDrawing(true);
    chart_->clearChart();
    auto priceStyle = priceRegionStyle_;
    // The fallback stays in a local and the member stays null, so the next rebuild asks the chart
    // for its default again instead of reusing this one.
    if (!priceStyle) {
        priceStyle = chart_->defaultRegionStyle();
        priceStyle->gridlineSpacingY(2.0);
    }
    priceRegion_ = chart_->addChartRegion(100, 25, priceStyle, PriceRegionName);
    auto volumeStyle = volumeRegionStyle_;
    if (!volumeStyle) {
        volumeStyle = chart_->defaultRegionStyle();
        volumeStyle->gridlineSpacingY(0.8);
        volumeStyle->integerYScale(true);
        volumeStyle->minimumHeight(10.0);
    }
    volumeRegion_ = chart_->addChartRegion(20, 0, volumeStyle, VolumeRegionName);
    chart_->suspendDrawing(false);
}

// Ends the load but keeps manager_, so a later show still sees that there was an earlier one and
// has the regions made again. The task count and the loaded flag are left for that show to reset.
void KorvaneChart::finish() {
    if (!manager_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("finish"));
    manager_->finish();
    // What the load left open is closed: the chart was cleared under it.
    if (watch_) watch_->detach();
    watch_.reset();
    // Gives back the hold that loadChart took while waiting for bars. With the timeframe's event
    // disconnected below, barsLoaded would no longer come to release it.
    if (suspendedForBars_) chart_->suspendDrawing(false);
    suspendedForBars_ = false;
    timeframeLoaded_.disconnect();
    tickerState_.disconnect();
    timeframes_.reset();
    timeframe_.reset();
    ticker_.reset();
}

void KorvaneChart::scrollToTime(platform::Date pTime) {
    if (!manager_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("scrollToTime"));
    manager_->scrollToTime(pTime);
}

void KorvaneChart::showChart(const std::shared_ptr<korvane::Ticker>& pTicker, int32_t initialNumberOfBars,
                             bool includeBarsOutsideSession, int32_t minimumTicksHeight, int32_t periodlength,
                             velmora::TimePeriodUnits periodUnits,
                             std::shared_ptr<vistrel::RegionStyle> priceRegionStyle,
                             std::shared_ptr<vistrel::RegionStyle> volumeRegionStyle) {
    // Checked before anything is touched, so a refused unit leaves the chart shown before running.
    if (!supportedUnit(periodUnits))
        throw platform::Error(platform::errors::InvalidArgument, source("showChart"),
                              "Time period units not supported");
    // Comes before the assignments because it resets state of its own, and before the styles are
    // stored because it only marks the regions for rebuilding; show makes them once the new styles
    // are in place.
    dropPreviousShow();
    initialNumberOfBars_ = initialNumberOfBars;
    minimumTicksHeight_ = minimumTicksHeight;
    barLength_ = periodlength;
    includeBarsOutsideSession_ = includeBarsOutsideSession;
    barUnit_ = periodUnits;
    priceRegionStyle_ = std::move(priceRegionStyle);
    volumeRegionStyle_ = std::move(volumeRegionStyle);
    show(pTicker, false);
}

void KorvaneChart::showHistoricChart(const std::shared_ptr<korvane::Ticker>& pTicker, int32_t initialNumberOfBars,
                                     platform::Date fromTime, platform::Date toTime, bool includeBarsOutsideSession,
                                     int32_t minimumTicksHeight, int32_t periodlength,
                                     velmora::TimePeriodUnits periodUnits,
                                     std::shared_ptr<vistrel::RegionStyle> priceRegionStyle,
                                     std::shared_ptr<vistrel::RegionStyle> volumeRegionStyle) {
    if (!supportedUnit(periodUnits))
        throw platform::Error(platform::errors::InvalidArgument, source("showHistoricChart"),
                              "Time period units not supported");
    dropPreviousShow();
    // Must follow dropPreviousShow, which sets this back to false and clears both times. loadChart
    // reads it to choose addHistorical over add, also when the load waits for the ticker.
    historic_ = true;
    initialNumberOfBars_ = initialNumberOfBars;
    fromTime_ = fromTime;
    toTime_ = toTime;
    minimumTicksHeight_ = minimumTicksHeight;
    barLength_ = periodlength;
    includeBarsOutsideSession_ = includeBarsOutsideSession;
    barUnit_ = periodUnits;
    priceRegionStyle_ = std::move(priceRegionStyle);
    volumeRegionStyle_ = std::move(volumeRegionStyle);
    show(pTicker, true);
}

// A chart shown before stops at once: its manager would otherwise go on drawing the old ticker's values
// onto this chart, its timeframe's BarsLoaded and its replays would count for the new load, and the old
// ticker's state changes would load it again. The manager's finish clears the chart, so the regions are made
// again (in the styles this show stores).
void KorvaneChart::dropPreviousShow() {
    // Detached before the manager is finished, so a task that completes during finish cannot lower
    // the new load's count or raise ChartStateLoaded.
    if (watch_) watch_->detach();
    watch_.reset();
    tickerState_.disconnect();
    timeframeLoaded_.disconnect();
    if (suspendedForBars_) chart_->suspendDrawing(false);
    suspendedForBars_ = false;
    outstandingTasks_ = 0;
    barsLoaded_ = false;
    // True also after an explicit finish, since that keeps manager_; the chart was cleared then
    // too and needs its regions again.
    const bool shownBefore = manager_ != nullptr;
    if (shownBefore) manager_->finish();
    timeframes_.reset();
    timeframe_.reset();
    ticker_.reset();
    historic_ = false;
    fromTime_ = platform::Date(0.0);
    toTime_ = platform::Date(0.0);
    // Only noted here: the caller has not yet stored the new styles, and regions made now would
    // take the old ones.
    if (shownBefore) needRegions_ = true;
}

void KorvaneChart::show(const std::shared_ptr<korvane::Ticker>& pTicker, bool historic) {
    // Done before the manager is created and before loadChart sets the price step, titles and
    // heights, which would otherwise go to regions the chart has already dropped.
    if (needRegions_) {
        needRegions_ = false;
        createRegions();
    }
    ticker_ = pTicker;
    tickerState_ =
        ticker_->stateChange.connect([this](const velmora::StateChangeEvent& ev) { tickerStateChanged(ev); });
    manager_ = plotkit::createChartManager(ticker_->studyManager(), chart_);
    // A new watch for each show: the old one stays detached for good, so late reports of an
    // earlier load cannot be taken for this one.
    watch_ = std::make_shared<LoadWatch>(this);
    const auto state = ticker_->State();
    // The state that allows an immediate load differs: Running for a live chart, Ready for a
    // historic one. On this route ChartStateInitialised is not raised; listeners hear only
    // ChartStateLoaded.
    if ((!historic && state == korvane::TickerStateRunning) || (historic && state == korvane::TickerStateReady))
        loadChart();
}

void KorvaneChart::tickerStateChanged(const velmora::StateChangeEvent& ev) {
    if (ev.State != korvane::TickerStateReady) return;
    // Keeps the chart alive until this returns, even if a StateChange handler releases the last
    // outside reference. shared_from_this throws std::bad_weak_ptr unless a shared_ptr owns the
    // chart.
    auto self = shared_from_this();
    loadChart();
    raiseState(ChartStateInitialised);
}

void KorvaneChart::loadChart() {
    contract_ = ticker_->Contract();
    chart_->suspendDrawing(true);
    // Whatever fails in here, the hold on drawing is released before the error goes on to the
    // caller.
    try {
        chart_->setBarPeriod(barLength_, barUnit_);
        chart_->setSessionTimes(contract_->sessionStartTime(), contract_->sessionEndTime());
        priceRegion_->priceStep(contract_->TickSize());
        // Turns a height in ticks into a price range: 20 ticks of 0.25 make 5.0. A height of 0
        // leaves the region's own minimum alone.
        const double minimumRange = static_cast<double>(minimumTicksHeight_) * contract_->TickSize();
        if (minimumRange != 0.0) priceRegion_->minimumHeight(minimumRange);
        const auto& spec = contract_->specifier();
        // Gives, for example, "XYZ (EXCH) 5 Mins"; for a unit without a caption the text ends
        // after the exchange and a blank.
        priceRegion_->setTitle(spec->localSymbol() + " (" + spec->exchange() + ") " + timeframeCaption(), 0xFF0000,
                               nullptr);
        volumeRegion_->setTitle("Volume", 0xFF0000, nullptr);
    } catch (...) {
        chart_->suspendDrawing(false);
        throw;
    }
    chart_->suspendDrawing(false);

    timeframes_ = ticker_->Timeframes();
    // Counted before the add, because the add may hand back a timeframe the ticker already holds;
    // an unchanged count afterwards is how that is recognised.
    const int32_t timeframesBefore = timeframes_->Count();
    timeframe_ = historic_ ? timeframes_->addHistorical(barLength_, barUnit_, "", initialNumberOfBars_, fromTime_,
                                                        toTime_, includeBarsOutsideSession_, -1, false)
                           : timeframes_->add(barLength_, barUnit_, "", initialNumberOfBars_,
                                              includeBarsOutsideSession_, ticker_->replayingTickfile(), -1, false);
    // Connected before the history is checked, so that a signal from a fresh timeframe finds its
    // listener.
    timeframeLoaded_ = timeframe_->BarsLoaded.connect([this] { barsLoaded(); });
    if (!timeframe_->historicDataLoaded()) {
        // The flag allows one hold at a time: a second load before the bars arrive takes no
        // further one, so the single release in barsLoaded, finish or dropPreviousShow is enough.
        if (!suspendedForBars_) chart_->suspendDrawing(true);
        suspendedForBars_ = true;
    } else if (timeframes_->Count() == timeframesBefore) {
        // A timeframe that the ticker already had, its history loaded: its BarsLoaded may be long past, so
        // its loaded history counts as one, told from the loop as a fresh timeframe tells it (whichever of
        // the two comes first counts).
        std::weak_ptr<LoadWatch> watch = watch_;
        // Captures the watch weakly instead of this: if the chart is finished, shown anew or
        // destroyed before the loop gets here, the watch is gone or detached and the call does
        // nothing.
        platform::EventLoop::current().post([watch] {
            if (auto w = watch.lock(); w && w->chart()) w->chart()->barsLoaded();
        });
    }
    setupBarStudies();
}

void KorvaneChart::setupBarStudies() {
    barsConfig_ = createBarStudyConfiguration();
    const auto tasks = manager_->setupStudyValueListeners(barsConfig_);
    for (const auto& task : tasks) {
        // The watch is registered, not the chart itself, so that detaching it silences all tasks
        // of this load at once.
        task->addTaskCompletionListener(watch_);
        // One count for each task, taken back by taskCompleted: two tasks go 2, 1, 0. With no
        // tasks the count stays 0 and the bars alone decide when the chart is loaded.
        ++outstandingTasks_;
    }
}

// Describes one study with two outputs: the timeframe's trade study, fed by the ticker's trade and
// volume inputs, with "Bar" going to the price region and "Volume" to the region below. Needs
// ticker_ and timeframe_ set, so loadChart calls it last.
std::shared_ptr<plotkit::StudyConfiguration> KorvaneChart::createBarStudyConfiguration() {
    auto config = std::make_shared<plotkit::StudyConfiguration>();
    config->underlyingStudy(ticker_->inputStudy());
    const auto tradeStudy = std::dynamic_pointer_cast<indicore::Study>(timeframe_->tradeStudy());
    config->study(tradeStudy);
    config->chartRegionName(PriceRegionName);
    config->inputValueNames({korvane::Ticker::InputNameTrade(), korvane::Ticker::InputNameVolume()});
    config->name(tradeStudy->StudyDefinition()->name());
    auto parameters = knobbox::createParameters();
    // Parameters travel as text, so a length of 5 is passed as "5" and the unit by its name.
    parameters->setParameterValue("Bar length", std::to_string(barLength_));
    parameters->setParameterValue("Time units", velmora::timePeriodUnitsToString(barUnit_));
    config->parameters(parameters);

    auto bar = config->StudyValueConfigurations()->add("Bar");
    bar->chartRegionName(PriceRegionName);
    bar->includeInChart(true);
    bar->layer(200);
    auto barStyle = barStyle_;
    // The settings below touch only the chart's default style; a style given through barsStyle is
    // used exactly as it came. The default is not stored, so each load asks for it afresh.
    if (!barStyle) {
        barStyle = chart_->defaultBarStyle();
        barStyle->displayMode(vistrel::BarDisplayModeCandlestick);
        barStyle->solidUpBody(true);
        barStyle->barWidth(0.6F);
        barStyle->barThickness(2);
        barStyle->tailThickness(2);
        barStyle->upColor(0x1D9311);
        barStyle->downColor(0x043FC2);
        barStyle->outlineThickness(1);
    }
    bar->barStyle(barStyle);

    auto volume = config->StudyValueConfigurations()->add("Volume");
    volume->chartRegionName(VolumeRegionName);
    volume->includeInChart(true);
    auto volumeStyle = volumeStyle_;
    // As with the bars, a caller's own volume style is passed on unchanged, and the histogram
    // settings apply to the default alone.
    if (!volumeStyle) {
        volumeStyle = chart_->defaultDataPointStyle();
        volumeStyle->displayMode(vistrel::DataPointDisplayModeHistogram);
        volumeStyle->histogramBarWidth(0.5F);
        volumeStyle->upColor(0x00FF00);
        volumeStyle->downColor(0x0000FF);
        volumeStyle->includeInAutoscale(true);
        volumeStyle->lineThickness(1);
    }
    volume->dataPointStyle(volumeStyle);
    return config;
}

void KorvaneChart::barsLoaded() {
    // A loaded timeframe can report twice, by its own event and by the call posted in loadChart.
    // The first one counts; the second must not raise ChartStateLoaded again.
    if (barsLoaded_) return;
    if (suspendedForBars_) {
        // Drawing is released before the state is raised, so handlers of ChartStateLoaded find a
        // chart that draws again.
        suspendedForBars_ = false;
        chart_->suspendDrawing(false);
    }
    barsLoaded_ = true;
    // If tasks are still open, the event is left to taskCompleted. Set before this test,
    // barsLoaded_ tells the last task that the bars are in.
    if (outstandingTasks_ == 0) raiseState(ChartStateLoaded);
}

void KorvaneChart::taskCompleted(tasks::TaskCompletionEvent& /*ev*/) {
    // Counterpart of barsLoaded: with two tasks open and the bars in, the first completion leaves
    // 1 and stays silent, the second reaches 0 and raises the event. If the bars are late,
    // reaching 0 raises nothing and barsLoaded does it.
    --outstandingTasks_;
    if (outstandingTasks_ == 0 && barsLoaded_) raiseState(ChartStateLoaded);
}

void KorvaneChart::raiseState(ChartStates state) {
    // Handlers may let go of the chart, and this share keeps it until they have all run. It ends
    // with this method, so barsLoaded and taskCompleted raise as their last act and touch no
    // member afterwards.
    auto self = shared_from_this();
    StateChange(velmora::StateChangeEvent{self, state});
}

void KorvaneChart::showStudyPickerForm() {
    // After finish there is no ticker, so this does nothing instead of offering studies for a
    // manager that has ended.
    if (!ticker_ || ticker_->State() != korvane::TickerStateRunning) return;
    StudyPickerWindow& window = KorvaneChartStudyPicker::instance().obtain();
    window.initialise(manager_);
    window.show();
}

void KorvaneChart::syncStudyPickerForm() {
    if (!ticker_ || ticker_->State() != korvane::TickerStateRunning) return;
    auto& hold = KorvaneChartStudyPicker::instance();
    // held is asked first, so that obtain is called only when there is already a window; syncing
    // is not meant to bring one up.
    if (hold.held()) hold.obtain().initialise(manager_);
}

// Unlike the other two, this does not ask for a running ticker, so the window can be freed of its
// manager after finish as well.
void KorvaneChart::unsyncStudyPickerForm() {
    auto& hold = KorvaneChartStudyPicker::instance();
    if (hold.held()) hold.obtain().initialise(nullptr);
}

void KorvaneChart::Resize(int32_t width, int32_t height) {
    // Compared with the old height before that is overwritten. On a new chart, Resize(9000, 5745)
    // changes the width alone.
    if (height != height_) chartHeight_ = height;
    width_ = width;
    height_ = height;
}

} // namespace korvaneui
