// The chart manager over a real study manager, the common studies and a chart model behind the recording
// controller: regions and their counts, rules, replays and suspended drawing, periods, scrolling, input
// regions, clearing, removing and finishing, and studies drawn end to end as ticks arrive.
#include "charting/tests/ChartingFixture.h"

#include "charting/tests/PathStudy.h"
#include "parameters/Parameters.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "studies/common/DefinitionModule.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bar.h"
#include "studies/framework/GlobalsClass.h"
#include "testing/ErrorAssertions.h"
#include "testing/LogCapture.h"

#include <cmath>

using namespace plotkit;
using plotkittest::ChartingTest;

namespace {

constexpr int32_t kInvalidArgument = platform::errors::InvalidArgument;

// Times on one fixed day from 09:00 on: at(4, 30) is 09:04:30, inside the 09:00 to 17:00 session
// the fixture sets.
platform::Date at(int minute, int second = 0) {
    return platform::makeDate(2026, 3, 2, 9, minute, second);
}

bool contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Runs a callback on completion. The callback used below captures test locals by reference, so the
// tasks must complete before the test returns.
class Completed : public tasks::TaskCompletionListener {
public:
    explicit Completed(std::function<void()> onDone) : onDone_(std::move(onDone)) {}
    void taskCompleted(tasks::TaskCompletionEvent&) override { onDone_(); }

private:
    std::function<void()> onDone_;
};

// One source with a price and a volume input, feeding real studies. The definition modules are
// kept outside the fixture, so they are reset before the library is added and again at the end;
// otherwise they would carry over from test to test.
class ChartManagerTest : public ChartingTest {
protected:
    ChartManagerTest() {
        indicata::resetDefinitionModules(platform::libraryKey);
        indicore::AddStudyLibrary(indicata::createStudyLib());
        studies->setSessionTimes(platform::TimeSerial(9, 0, 0), platform::TimeSerial(17, 0, 0));
        source = studies->addSource("Src");
        price = studies->addInput(source, "Price", "", indicore::InputTypeReal, true, 0.25);
        volume = studies->addInput(source, "Total volume", "", indicore::InputTypeInteger, false, 1);
    }
    ~ChartManagerTest() override { indicata::resetDefinitionModules(platform::libraryKey); }

    // A configuration of a study of the library with its values included, each in the region given
    // ("" for the configuration's region).
    std::shared_ptr<StudyConfiguration>
    config(const std::string& name, std::vector<std::pair<std::string, std::string>> parameters,
           const std::string& regionName, std::vector<std::pair<std::string, std::string>> values,
           const std::shared_ptr<indicore::Study>& underlying = nullptr, std::vector<std::string> inputs = {"Price"}) {
        auto c = std::make_shared<StudyConfiguration>();
        c->name(name);
        // Starts from the study's defaults, so a test lists only the parameters it changes. Two
        // configurations with the same name, parameters and inputs get the same study from the
        // study manager, which several tests rely on.
        auto p = indicore::getStudyDefaultParameters(name);
        for (const auto& [key, value] : parameters)
            p->setParameterValue(key, value);
        c->parameters(p);
        // Without an underlying study the source feeds the configuration, through its Price input
        // unless other names are given.
        c->underlyingStudy(underlying ? underlying : source);
        c->inputValueNames(inputs);
        c->chartRegionName(regionName);
        // Handlers are made only for included values; with an empty list the study is added but
        // none of its values is drawn.
        for (const auto& [value, region] : values) {
            auto v = c->StudyValueConfigurations()->add(value);
            v->includeInChart(true);
            v->chartRegionName(region);
        }
        return c;
    }
    // Replays run as tasks on the loop, so replayed values can be checked only after this. It
    // gives the loop 200 turns of 10 each and does not wait for a particular task.
    void runTasks() {
        for (int i = 0; i < 200; ++i)
            loop.advance(10);
    }
    // Goes through the chart manager, so it cannot be used once a test has let the manager go.
    void tick(double p, platform::Date t) { manager->notifyInput(price, p, t); }

    std::shared_ptr<indicore::Study> source;
    int32_t price = 0;
    int32_t volume = 0;
};

} // namespace

TEST_F(ChartManagerTest, ACustomStudyGetsARegionOfItsOwnTitledWithItsInstanceName) {
    auto sma = config("SMA", {{"Periods", "3"}}, "$custom", {{"MA", ""}});
    // Reading the log with take also empties it, so the next comparison sees only the calls of
    // addStudy.
    take();
    auto study = manager->addStudy(sma);
    const std::string path = study->instancePath();
    EXPECT_EQ(sma->chartRegionName(), path);
    EXPECT_EQ(sma->study(), study);
    // The whole sequence is compared: the region must exist before its title and series can be put
    // on it, and $custom has by then given way to the instance path as its name.
    EXPECT_EQ(take(), (std::vector<std::string>{"regionByName " + path, "defaultRegionStyle",
                                                "addChartRegion 20 0 style " + path,
                                                path + ".setTitle " + study->instanceName() + " 16711680 none",
                                                path + ".addDataPointSeries 245 0 none"}));
    auto region = model().regionByName(path);
    EXPECT_EQ(region->gridlineSpacingY(), 0.8);
    EXPECT_TRUE(region->regionStyle()->hasGrid());
    EXPECT_EQ(manager->regionNames(), std::vector<std::string>{path});
    EXPECT_EQ(manager->StudyConfigurations()->item(1), sma);

    EXPECT_TRUE(manager->removeStudy(sma).isEmpty());
    // The study's one value was all that the region counted, so the region goes as a whole and no
    // series is taken off singly. Drawing is suspended around the work.
    EXPECT_EQ(take(),
              (std::vector<std::string>{"suspendDrawing True", "removeChartRegion " + path, "suspendDrawing False"}));
    EXPECT_EQ(model().regionByName(path), nullptr);
    EXPECT_EQ(manager->StudyConfigurations()->count(), 0);
    // An empty table has no array of names.
    testsupport::expectError([&] { manager->regionNames(); }, platform::vberr::SubscriptOutOfRange);
}

TEST_F(ChartManagerTest, TwoCustomValuesMakeTwoRegionsThatGoWithTheStudy) {
    auto bb = config("BB", {{"Periods", "3"}}, "$custom", {{"Top", "$custom"}, {"Bottom", "$custom"}});
    auto study = manager->addStudy(bb);
    const std::string path = study->instancePath();
    // A value's own region is named by value name, dot and instance path. The study's region is
    // made first, even though neither value is drawn in it.
    EXPECT_EQ(manager->regionNames(), (std::vector<std::string>{path, "Top." + path, "Bottom." + path}));
    EXPECT_EQ(callsWith("addChartRegion"),
              (std::vector<std::string>{"addChartRegion 20 0 style " + path, "addChartRegion 20 0 style Top." + path,
                                        "addChartRegion 20 0 style Bottom." + path}));
    take();
    manager->removeStudy(bb);
    EXPECT_EQ(callsWith("removeChartRegion"),
              (std::vector<std::string>{"removeChartRegion Top." + path, "removeChartRegion Bottom." + path}));
    // The study's own region carried only its title: counted 0, it stays.
    EXPECT_EQ(manager->regionNames(), std::vector<std::string>{path});
}

TEST_F(ChartManagerTest, DefaultValuesInAHostsRegionCountAndUncountWithoutRemovingIt) {
    chart->addChartRegion(60, 0, nullptr, "Price");
    auto sma = config("SMA", {{"Periods", "3"}}, "Price", {{"MA", "$default"}});
    manager->addStudy(sma);
    auto bb = config("BB", {{"Periods", "3"}}, "Price", {{"Top", ""}, {"Bottom", "$default"}});
    auto rule = bb->StudyHorizontalRules()->add();
    rule->y(100.0);
    auto smaOfBb = config("SMA", {{"Periods", "5"}}, "$custom", {{"MA", ""}});
    take();
    auto bbStudy = manager->addStudy(bb);
    EXPECT_TRUE(callsWith("setTitle").empty()); // an adopted region keeps its own title
    EXPECT_TRUE(callsWith("addChartRegion").empty());
    // config gave this one the source. The BB study exists only after addStudy, so the input is
    // switched to its Top value here, before the configuration is added.
    smaOfBb->underlyingStudy(bbStudy);
    smaOfBb->inputValueNames({"Top"});
    manager->addStudy(smaOfBb);
    const std::string smaPath = smaOfBb->study()->instancePath();
    EXPECT_EQ(manager->regionNames(), (std::vector<std::string>{"Price", smaPath}));

    // The study on the study's values puts its value in Price by name: Price moves to the end.
    auto more = config("SMA", {{"Periods", "7"}}, "$custom", {{"MA", "Price"}});
    manager->addStudy(more);
    EXPECT_EQ(manager->regionNames(), (std::vector<std::string>{smaPath, more->chartRegionName(), "Price"}));

    take();
    manager->removeStudy(bb);
    // Price is still used by other studies, so what BB drew is taken off piece by piece: one data
    // point series each for Top and Bottom, and one line series for its rule.
    EXPECT_EQ(take(), (std::vector<std::string>{"suspendDrawing True", "Price.removeDataPointSeries",
                                                "Price.removeDataPointSeries", "Price.removeLineSeries",
                                                "suspendDrawing False"}));
    EXPECT_NE(model().regionByName("Price"), nullptr);
    manager->removeStudy(sma);
    EXPECT_NE(model().regionByName("Price"), nullptr); // the study of the custom region still draws here
}

TEST_F(ChartManagerTest, AValueWithBothBoundsFixesTheScaleOfTheRegionItIsDrawnIn) {
    chart->addChartRegion(60, 0, nullptr, "Price");
    auto rsi = config("RSI", {{"Periods", "5"}}, "Price", {{"Rsi", ""}});
    take();
    manager->addStudy(rsi);
    // The fragment catches both autoscale and setVerticalScale, so their order is checked too:
    // automatic scaling goes off first. RSI runs from 0 to 100, and the fixed scale leaves 5 units
    // beyond each end.
    EXPECT_EQ(callsWith("cale"), (std::vector<std::string>{"Price.autoscale False", "Price.setVerticalScale -5 105"}));
    EXPECT_FALSE(model().regionByName("Price")->autoscale());
}

TEST_F(ChartManagerTest, RulesAreLevelLinesOnLayerSixEachInItsOwnLook) {
    auto sma = config("SMA", {{"Periods", "3"}}, "$custom", {});
    struct Rule {
        double y;
        int32_t color, style, thickness;
    };
    // The two rules differ in level, colour, style and thickness, so a setting carried over from
    // one to the other would show.
    const std::vector<Rule> rules = {{30.0, 0xFF, 1, 2}, {70.0, 0xFF00, 2, 1}};
    for (const Rule& r : rules) {
        auto rule = sma->StudyHorizontalRules()->add();
        rule->y(r.y);
        rule->color(r.color);
        rule->style(r.style);
        rule->thickness(r.thickness);
    }
    take();
    auto study = manager->addStudy(sma);
    const std::string p = study->instancePath() + ".";
    EXPECT_EQ(callsWith(p + "addLineSeries"), std::vector<std::string>{p + "addLineSeries 6 0 none"});
    // A rule is a line between two points at its own level, from 0 to 100 across. Two rules give
    // four points, yet they share a single line series.
    EXPECT_EQ(callsWith(p + "newPoint"),
              (std::vector<std::string>{p + "newPoint 0 30 1 0", p + "newPoint 100 30 1 0", p + "newPoint 0 70 1 0",
                                        p + "newPoint 100 70 1 0"}));
    auto series = sma->horizontalRulesLineSeries();
    ASSERT_NE(series, nullptr);
    EXPECT_TRUE(series->includeInAutoscale() && series->extendBefore() && series->extendAfter());
    ASSERT_EQ(series->records().size(), 2U);
    for (size_t i = 0; i < rules.size(); ++i) {
        // Records follow the order in which the rules were added, so index i serves both lists.
        // Colour, style and thickness sit on the record, which lets one series hold lines of
        // different looks.
        const auto& line = series->records()[i];
        EXPECT_EQ(line.color, rules[i].color);
        EXPECT_EQ(line.lineStyle, rules[i].style);
        EXPECT_EQ(line.thickness, rules[i].thickness);
        EXPECT_EQ(line.point1, vistrel::ChartPoint(0.0, rules[i].y, 1, 0));
        EXPECT_EQ(line.point2, vistrel::ChartPoint(100.0, rules[i].y, 1, 0));
    }
}

TEST_F(ChartManagerTest, ReplaysSuspendDrawingUntilTheLastCompletes) {
    auto barsConfig = [&](std::vector<std::pair<std::string, std::string>> values) {
        return config("Constant time bars", {{"Bar length", "1"}, {"Time units", "Minutes"}}, "$custom", values, source,
                      {"Price", "Total volume"});
    };
    // Nothing cached: no task and no suspension.
    auto empty = barsConfig({{"Open", ""}});
    // With true, addStudy leaves the listeners out, so the test can call setupStudyValueListeners
    // itself and look at the completions it returns.
    auto study = manager->addStudy(empty, true);
    take();
    EXPECT_TRUE(manager->setupStudyValueListeners(empty).empty());
    EXPECT_TRUE(callsWith("suspendDrawing").empty());
    EXPECT_EQ(manager->startStudy(study), nullptr);

    // Five ticks a minute apart make five one-minute bars with prices 100 to 104. They stay cached
    // in the study, so listeners added later have something to replay.
    for (int i = 0; i < 5; ++i)
        tick(100.0 + i, at(i));
    auto again = barsConfig({{"Open", ""}, {"Close", ""}});
    EXPECT_EQ(manager->addStudy(again, true), study); // the study manager hands back the same study
    take();
    auto completions = manager->setupStudyValueListeners(again);
    // One completion for each included value, in the order of the value configurations.
    ASSERT_EQ(completions.size(), 2U);
    EXPECT_EQ(completions[0]->TaskName(), "AddStudyValueListener for value Open to study " + study->instanceName());
    EXPECT_EQ(completions[1]->TaskName(), "AddStudyValueListener for value Close to study " + study->instanceName());
    EXPECT_EQ(callsWith("suspendDrawing"), (std::vector<std::string>{"suspendDrawing True", "suspendDrawing True"}));
    std::vector<bool> suspendedAtCompletion;
    // These listeners join after the setup has returned. The second one is expected to see drawing
    // resumed, so the manager's own switch must have run before it.
    for (const auto& c : completions)
        c->addTaskCompletionListener(
            std::make_shared<Completed>([&] { suspendedAtCompletion.push_back(model().suspendDrawing()); }));
    runTasks();
    // Each completion switches drawing on; our chart nests, so it draws again after the second.
    EXPECT_EQ(suspendedAtCompletion, (std::vector<bool>{true, false}));
    // callsWith leaves the log in place, so the two True calls of the setup are counted along with
    // the two False calls: 2 + 2 = 4.
    EXPECT_EQ(callsWith("suspendDrawing").size(), 4U);
    auto handler = std::dynamic_pointer_cast<ChartValueHandler>(again->StudyValueHandlers()->item(2));
    ASSERT_EQ(handler->dataPointSeries()->count(), 5);
    // The bar of minute 4 had one tick, at 104, so that is its close. The series is read by period
    // number, hence the look-up by time first.
    EXPECT_EQ(handler->dataPointSeries()->item(model().chartPeriods()->find(at(4))->periodNumber()).value(), 104.0);
}

TEST_F(ChartManagerTest, GetPeriodLooksARepeatedTimeUpOnceAndAddsAMissingPeriod) {
    take();
    const auto first = manager->getPeriod(platform::libraryKey, at(1));
    EXPECT_EQ(manager->getPeriod(platform::libraryKey, at(1)), first);
    const auto t = testsupport::chartNumber(at(1));
    // Two calls leave the entries of one: the first looks, misses, adds and notifies; the second
    // is answered from the remembered period without asking the table.
    EXPECT_EQ(take(), (std::vector<std::string>{"periods.find " + t, "periods.add " + t, "notifyPeriodAdded 1"}));
    manager->getPeriod(platform::libraryKey, at(2));
    manager->getPeriod(platform::libraryKey, at(1));
    // Asking for minute 2 displaces minute 1 as the remembered period, so minute 1 is looked up
    // again and found. Only minute 2 is new, which leaves one notification and two periods.
    EXPECT_EQ(callsWith("notifyPeriodAdded").size(), 1U);
    EXPECT_EQ(model().chartPeriods()->count(), 2);

    // A clear forgets the period found last: its number belongs to the discarded table.
    manager->clearChart();
    take();
    const auto afresh = manager->getPeriod(platform::libraryKey, at(1));
    // The same three entries as the first time show that the look-up starts over; a period still
    // remembered would have left the log empty.
    EXPECT_EQ(take(), (std::vector<std::string>{"periods.find " + t, "periods.add " + t, "notifyPeriodAdded 1"}));
    EXPECT_EQ(model().chartPeriods()->count(), 1);
    EXPECT_EQ(afresh.periodNumber(), 1);
}

namespace {

// A chart whose visible periods a test sets.
class ScrolledChart : public testsupport::RecordingChartController {
public:
    int32_t first = 0;
    int32_t last = 0;
    int32_t firstVisiblePeriod() const override { return first; }
    int32_t lastVisiblePeriod() const override { return last; }
    // Overriding the getter hides the setter of the same name in this class, so the setter is
    // overridden too. It passes the value on, which keeps the call in the log the test reads.
    void lastVisiblePeriod(int32_t value) override { RecordingChartController::lastVisiblePeriod(value); }
};

} // namespace

TEST_F(ChartManagerTest, ScrollToTimePutsThePeriodInTheMiddle) {
    auto scrolled = std::make_shared<ScrolledChart>();
    auto scroller = createChartManager(studies, scrolled);
    // Periods are numbered from 1 in order, so the time 46000 + n belongs to period n and a case
    // can name its target by number.
    for (int i = 1; i <= 400; ++i)
        scrolled->periods()->add(46000.0 + i);
    struct Case {
        int32_t first, last, period, expected;
    };
    // The expected last visible period is period + (last - first) / 2 - 1 in whole numbers. That
    // is 400 + 25 - 1 = 424 for a difference of 50 and of 51, since 51 / 2 also gives 25; with
    // first equal to last it is 50 + 0 - 1 = 49.
    for (const Case& c : std::vector<Case>{{100, 150, 400, 424}, {100, 151, 400, 424}, {10, 10, 50, 49}}) {
        scrolled->first = c.first;
        scrolled->last = c.last;
        scrolled->log()->clear();
        scroller->scrollToTime(46000.0 + c.period);
        EXPECT_EQ(scrolled->log()->back(), "lastVisiblePeriod " + std::to_string(c.expected)) << c.last;
    }
    // The time 45000 has no period. The period table's own error is taken as the model:
    // scrollToTime must let it through with the same number and source.
    const auto periodsFailure = testsupport::errorOf([&] { scrolled->periods()->item(45000.0); });
    testsupport::expectError([&] { scroller->scrollToTime(45000.0); }, periodsFailure.number(),
                             periodsFailure.source());
}

TEST_F(ChartManagerTest, SetInputRegionDescribesWhereEachInputIsDrawn) {
    // The handle is checked before a configuration is made, so a refused call leaves the
    // collection empty.
    testsupport::expectError([&] { manager->setInputRegion(99, "Price"); }, kInvalidArgument,
                             "Plotkit.ChartManager:setInputRegion", "inputHandle argument invalid");
    EXPECT_EQ(manager->StudyConfigurations()->count(), 0);

    manager->setInputRegion(price, "Price");
    manager->setInputRegion(volume, "Volume");
    // Both inputs come from one source, so they share one configuration, keyed Src, with a value
    // configuration for each input.
    ASSERT_EQ(manager->StudyConfigurations()->count(), 1);
    auto inputs = manager->StudyConfigurations()->item("Src");
    EXPECT_EQ(inputs->study(), source);
    EXPECT_EQ(inputs->name(), "Src");
    ASSERT_EQ(inputs->StudyValueConfigurations()->count(), 2);
    EXPECT_EQ(inputs->StudyValueConfigurations()->item(1)->valueName(), "Price");
    EXPECT_EQ(inputs->StudyValueConfigurations()->item(2)->chartRegionName(), "Volume");
    EXPECT_FALSE(inputs->StudyValueConfigurations()->item(1)->includeInChart());
    EXPECT_TRUE(callsWith("Region").empty()); // nothing is drawn for it
    // The same input twice is refused by the value configurations.
    testsupport::expectError([&] { manager->setInputRegion(price, "Other"); }, platform::vberr::DuplicateKey);
}

TEST_F(ChartManagerTest, AClearFinishesTheConfigurationsAndStartsAfresh) {
    auto sma = config("SMA", {{"Periods", "3"}}, "$custom", {{"MA", ""}});
    manager->addStudy(sma);
    // Held on to here so that the old collection can still be looked at after the manager has
    // replaced it with a new one.
    const auto oldConfigurations = manager->StudyConfigurations();
    auto series = std::dynamic_pointer_cast<ChartValueHandler>(sma->StudyValueHandlers()->item(1))->dataPointSeries();
    take();
    chart->clearChart();                                       // by the host, directly
    EXPECT_EQ(take(), std::vector<std::string>{"clearChart"}); // no series taken off one by one
    EXPECT_NE(manager->StudyConfigurations(), oldConfigurations);
    EXPECT_EQ(manager->StudyConfigurations()->count(), 0);
    EXPECT_EQ(sma->StudyValueHandlers(), nullptr);
    EXPECT_EQ(oldConfigurations->count(), 1); // no ItemRemoved: the old collection is left as it was
    testsupport::expectError([&] { manager->regionNames(); }, platform::vberr::SubscriptOutOfRange);

    auto again = config("SMA", {{"Periods", "3"}}, "$custom", {{"MA", ""}});
    manager->addStudy(again);
    // The log was emptied after the clear, so this call belongs to the new configuration: the
    // manager's region table was empty again and a region had to be made afresh.
    EXPECT_EQ(callsWith("addChartRegion").size(), 1U);
    EXPECT_EQ(manager->regionNames(), std::vector<std::string>{again->chartRegionName()});
}

TEST_F(ChartManagerTest, RemoveStudyRefusesAConfigurationNotOnTheChart) {
    auto drawn = config("SMA", {{"Periods", "3"}}, "$custom", {{"MA", ""}});
    manager->addStudy(drawn);
    auto neverAdded = config("SMA", {{"Periods", "4"}}, "$custom", {{"MA", ""}});
    take();
    testsupport::expectError([&] { manager->removeStudy(neverAdded); }, kInvalidArgument,
                             "Plotkit.ChartManager:removeStudy", "studyConfig is not a study on this chart");
    testsupport::expectError([&] { manager->removeStudy(nullptr); }, kInvalidArgument);
    // The empty log shows that the refusal comes before drawing is suspended, so a refused removal
    // leaves both the chart and the collection as they were.
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(manager->StudyConfigurations()->count(), 1);

    manager->removeStudy(drawn);
    take();
    // What counts is being on the chart now, so a configuration already removed is refused just
    // like one that was never added.
    testsupport::expectError([&] { manager->removeStudy(drawn); }, kInvalidArgument);
    EXPECT_TRUE(take().empty());

    // Finished by a clear: its handlers are gone, and it is no longer on the chart.
    auto cleared = config("SMA", {{"Periods", "5"}}, "$custom", {{"MA", ""}});
    manager->addStudy(cleared);
    manager->clearChart();
    testsupport::expectError([&] { manager->removeStudy(cleared); }, kInvalidArgument);
}

TEST_F(ChartManagerTest, AnUndefinedValueFailsTheAddBeforeAnyValueIsSetUp) {
    // These bars draw nothing of their own and only feed the moving averages below.
    auto bars = config("Constant time bars", {{"Bar length", "1"}, {"Time units", "Minutes"}}, "Price", {}, source,
                       {"Price", "Total volume"});
    chart->addChartRegion(60, 0, nullptr, "Price");
    auto barStudy = manager->addStudy(bars);
    manager->startStudy(barStudy);
    // MA is valid and comes first. If values were checked and set up one at a time, its series
    // would already be on the chart when the unknown name failed.
    auto broken =
        config("SMA", {{"Periods", "2"}}, "$custom", {{"MA", ""}, {"No such value", ""}}, barStudy, {"Close"});
    take();
    EXPECT_ANY_THROW(manager->addStudy(broken));
    EXPECT_TRUE(callsWith("addDataPointSeries").empty());
    EXPECT_EQ(broken->StudyValueHandlers()->count(), 0);
    // Only the bars' configuration is left: the one that failed was not kept in the collection.
    EXPECT_EQ(manager->StudyConfigurations()->count(), 1);

    // The same settings give back the same study: only the corrected configuration's handler draws it.
    auto fixed = config("SMA", {{"Periods", "2"}}, "$custom", {{"MA", ""}}, barStudy, {"Close"});
    auto study = manager->addStudy(fixed);
    EXPECT_EQ(study, broken->study());
    manager->startStudy(study);
    for (int m = 0; m < 5; ++m)
        tick(100.0 + m, at(m));
    // The log was last emptied before the broken attempt and so covers both; the single series
    // belongs to the corrected configuration.
    EXPECT_EQ(callsWith("addDataPointSeries").size(), 1U);
    auto points = std::dynamic_pointer_cast<ChartValueHandler>(fixed->StudyValueHandlers()->item(1))->dataPointSeries();
    EXPECT_GT(points->count(), 0);
    // No count left raised: removing the study takes its region off.
    const std::string path = study->instancePath();
    manager->removeStudy(fixed);
    EXPECT_EQ(model().regionByName(path), nullptr);
}

namespace {

// A handler whose finish always throws, for testing how the manager takes a chart down when one
// handler fails. The other methods do nothing.
class FailingHandler : public StudyValueHandler {
public:
    std::shared_ptr<vistrel::ChartRegion> region() const override { return nullptr; }
    void updatePerTick(bool) override {}
    void addConditionalAction(const ConditionalAction&) override {}
    void finish(bool) override { throw platform::Error(0x1234, "Test.FailingHandler:finish", "cannot finish"); }
    void updatePreviousBar(platform::Date) override {}
    void notify(indicore::StudyValueEvent&) override {}
};

} // namespace

TEST_F(ChartManagerTest, FinishFinishesEveryConfigurationEvenWhenOneFails) {
    testsupport::LogCapture log;
    auto failing = std::make_shared<StudyConfiguration>();
    // The collection refuses a configuration without a study, so one is set although the test does
    // not start it.
    failing->study(std::make_shared<plotkittest::PathStudy>("Failing"));
    failing->StudyValueHandlers()->append(platform::libraryKey, std::make_shared<FailingHandler>());
    // Stands first in the collection, ahead of the moving average, whose cleared handlers then
    // show that finishing went on after the failure.
    manager->StudyConfigurations()->add(failing);
    auto sma = config("SMA", {{"Periods", "3"}}, "$custom", {{"MA", ""}});
    manager->addStudy(sma);
    EXPECT_NO_THROW(manager->finish());
    EXPECT_EQ(sma->StudyValueHandlers(), nullptr);
    EXPECT_EQ(manager->StudyConfigurations(), nullptr);
    // The error reaches the log instead of the caller, which lets finish carry on with the other
    // configuration and clear the chart.
    EXPECT_TRUE(log.contains("cannot finish"));
    EXPECT_TRUE(contains(*chart->log(), "clearChart"));
}

TEST_F(ChartManagerTest, ACloneOfAnAddedConfigurationIsAddedUnderTheNextKey) {
    auto sma = config("SMA", {{"Periods", "3"}}, "", {{"MA", ""}});
    auto study = manager->addStudy(sma);
    // The first study of the chart has no configuration below it to take a region from: one of its own.
    EXPECT_EQ(sma->chartRegionName(), study->instancePath());
    // The clone keeps the settings, with the region name already resolved, and the study. It
    // starts without handlers or a key, since those belong to one place on a chart.
    auto copy = sma->clone();
    EXPECT_EQ(copy->chartRegionName(), study->instancePath());
    EXPECT_EQ(copy->study(), study);
    EXPECT_EQ(copy->StudyValueHandlers()->count(), 0);
    EXPECT_EQ(copy->instanceFullyQualifiedName(), "");
    EXPECT_EQ(manager->addStudy(copy), study);
    // The plain instance path is taken by the first configuration, so the clone gets the first
    // free suffix, 1.
    EXPECT_EQ(copy->instanceFullyQualifiedName(), study->instancePath() + ".1");
    EXPECT_EQ(manager->StudyConfigurations()->count(), 2);
}

TEST_F(ChartManagerTest, BarsAndAMovingAverageDrawnLiveAndReplayedAlike) {
    chart->addChartRegion(60, 0, nullptr, "Price");
    chart->addChartRegion(20, 0, nullptr, "Volume");
    manager->setInputRegion(price, "Price");
    manager->setInputRegion(volume, "Volume");
    // Bar has an empty region name and so follows the configuration to Price, while Volume is sent
    // to the Volume region by name.
    auto barsConfig = [&] {
        auto c = config("Constant time bars", {{"Bar length", "1"}, {"Time units", "Minutes"}}, "Price",
                        {{"Bar", ""}, {"Volume", "Volume"}}, source, {"Price", "Total volume"});
        return c;
    };
    auto bars = barsConfig();
    auto barStudy = manager->addStudy(bars);
    // No tick has arrived yet, so there is nothing to replay and no completion to wait for; this
    // chart is drawn live.
    EXPECT_EQ(manager->startStudy(barStudy), nullptr);
    auto sma = config("SMA", {{"Periods", "3"}}, "$default", {{"MA", ""}}, barStudy, {"Close"});
    auto smaStudy = manager->addStudy(sma);
    // $default takes the region from the configuration whose study feeds this one: the bars are in
    // Price, so the average is too.
    EXPECT_EQ(sma->chartRegionName(), "Price");
    manager->startStudy(smaStudy);

    const int minutes = 12;
    int32_t total = 0;
    for (int m = 0; m < minutes; ++m) {
        // Each minute gets four ticks, at 0, 15, 30 and 45 seconds. Prices swing within 3 of 100
        // and are rounded to quarters: at 09:00:15, sin(15) * 3 is about 1.95, so 101.95 becomes
        // 102.
        for (int s = 0; s < 60; s += 15) {
            const double p = 100.0 + std::sin(m * 7 + s) * 3.0;
            manager->notifyInput(price, std::round(p * 4) / 4, at(m, s));
            // The input is fed a running total, not single sizes: each minute adds 10 + 25 + 40 +
            // 55 = 130, so twelve minutes reach 1560.
            total += 10 + s;
            manager->notifyInput(volume, total, at(m, s));
        }
    }

    // Handlers follow the order of the included values, so item 1 draws the bars and item 2, used
    // further down, the volume.
    auto drawnBars = [](const std::shared_ptr<StudyConfiguration>& c) {
        return std::dynamic_pointer_cast<ChartValueHandler>(c->StudyValueHandlers()->item(1))->barSeries();
    };
    auto drawnPoints = [](const std::shared_ptr<StudyConfiguration>& c, int32_t i) {
        return std::dynamic_pointer_cast<ChartValueHandler>(c->StudyValueHandlers()->item(i))->dataPointSeries();
    };
    ASSERT_EQ(barStudy->numberOfCachedValues("Bar"), minutes);
    ASSERT_EQ(drawnBars(bars)->count(), minutes);
    for (int32_t i = 1; i <= minutes; ++i) {
        auto b = std::dynamic_pointer_cast<indicore::Bar>(barStudy->getStudyValue("Bar", i).value.objectValue());
        // Cached values are counted from 1 but the drawn series go by period number, so the bar's
        // time ties the two together.
        const int32_t n = model().chartPeriods()->find(b->datetime())->periodNumber();
        auto drawn = drawnBars(bars)->item(n);
        EXPECT_EQ(drawn.openValue(), b->openValue()) << i;
        EXPECT_EQ(drawn.highValue(), b->highValue()) << i;
        EXPECT_EQ(drawn.lowValue(), b->lowValue()) << i;
        EXPECT_EQ(drawn.closeValue(), b->closeValue()) << i;
        const auto ma = smaStudy->getStudyValue("MA", i);
        // A three-bar average has no full set of bars at the start, so a cached value can be
        // empty, with no number to compare.
        if (!ma.value.isEmpty()) {
            EXPECT_DOUBLE_EQ(drawnPoints(sma, 1)->item(n).value(), platform::CDbl(ma.value)) << i;
        }
        EXPECT_EQ(drawnPoints(bars, 2)->item(n).value(), platform::CDbl(barStudy->getStudyValue("Volume", i).value))
            << i;
    }

    // A second chart, its studies added after the ticks: all of it comes from replays.
    auto secondChart = std::make_shared<testsupport::RecordingChartController>();
    secondChart->addChartRegion(60, 0, nullptr, "Price");
    secondChart->addChartRegion(20, 0, nullptr, "Volume");
    // Both managers work on the same study manager, so the studies and their cached values are
    // shared and only the chart is new.
    auto second = createChartManager(studies, secondChart);
    second->setInputRegion(price, "Price");
    auto bars2 = barsConfig();
    EXPECT_EQ(second->addStudy(bars2), barStudy);
    // As a host does, the bars' replays complete before a study of them is added: the chart's periods
    // can only grow at either end, so an average replayed alongside would place its early bars first.
    runTasks();
    auto sma2 = config("SMA", {{"Periods", "3"}}, "$default", {{"MA", ""}}, barStudy, {"Close"});
    EXPECT_EQ(second->addStudy(sma2), smaStudy);
    runTasks();
    auto& model2 = static_cast<vistrel::ChartModel&>(*secondChart->inner());
    // Every suspension made for a replay must have been undone by now; one left over would keep
    // the second chart from drawing.
    EXPECT_FALSE(model2.suspendDrawing());
    ASSERT_EQ(model2.chartPeriods()->count(), model().chartPeriods()->count());
    ASSERT_EQ(drawnBars(bars2)->count(), minutes);
    ASSERT_EQ(drawnPoints(sma2, 1)->count(), drawnPoints(sma, 1)->count());
    for (int32_t n = model().chartPeriods()->firstNumber(); n <= model().chartPeriods()->lastNumber(); ++n) {
        // Equal start times are checked first, since the comparisons below pair the two charts by
        // period number.
        EXPECT_EQ(model2.chartPeriods()->startOf(n), model().chartPeriods()->startOf(n));
        const auto a = drawnBars(bars)->item(n);
        const auto b = drawnBars(bars2)->item(n);
        EXPECT_EQ(b.openValue(), a.openValue()) << n;
        EXPECT_EQ(b.highValue(), a.highValue()) << n;
        EXPECT_EQ(b.lowValue(), a.lowValue()) << n;
        EXPECT_EQ(b.closeValue(), a.closeValue()) << n;
        // record gives null where nothing was drawn. Both charts must agree on that, and the fatal
        // check ends the test before a null p2 could be read.
        const auto* p1 = drawnPoints(sma, 1)->record(n);
        const auto* p2 = drawnPoints(sma2, 1)->record(n);
        ASSERT_EQ(p1 == nullptr, p2 == nullptr) << n;
        if (p1) {
            EXPECT_EQ(p2->value, p1->value) << n;
        }
        EXPECT_EQ(drawnPoints(bars2, 2)->item(n).value(), drawnPoints(bars, 2)->item(n).value()) << n;
    }
}

namespace {

// Counts notifications and ignores their content, which is enough to tell whether delivery went
// on.
class Heard : public indicore::StudyValueListener {
public:
    int count = 0;
    void notify(indicore::StudyValueEvent&) override { ++count; }
};

} // namespace

TEST_F(ChartManagerTest, AValueNotDrawnStillReachesTheStudysOtherListeners) {
    testsupport::LogCapture log;
    auto bars = config("Constant time bars", {{"Bar length", "1"}, {"Time units", "Minutes"}}, "Price", {}, source,
                       {"Price", "Total volume"});
    auto barStudy = manager->addStudy(bars);
    manager->startStudy(barStudy);
    auto swing = config("Swing", {{"Minimum swing (ticks)", "4"}}, "Price", {{"Swing line", ""}}, barStudy, {"Close"});
    auto swingStudy = manager->addStudy(swing);
    manager->startStudy(swingStudy);
    auto other = std::make_shared<Heard>(); // a strategy's listener, after the handler
    swingStudy->addStudyValueListener(other, "Swing line", 0);
    // Prices go 100, 102, 104, 106, 104, 102 minute by minute and then start over, so the
    // direction keeps turning. Ticks go straight to the study manager because the chart manager is
    // gone for the second half.
    auto zigzag = [&](int from, int to) {
        for (int m = from; m < to; ++m)
            for (int s = 0; s < 60; s += 30)
                studies->notifyInput(price, 100.0 + ((m / 3) % 2 == 0 ? m % 3 : 3 - m % 3) * 2.0, at(m, s));
    };
    zigzag(0, 12);
    auto handler = std::dynamic_pointer_cast<ChartValueHandler>(swing->StudyValueHandlers()->item(1));
    // Fetched while the manager still exists, so that the number of lines can be compared after it
    // has gone.
    auto lines = handler->lineSeries();
    ASSERT_GT(other->count, 0);
    EXPECT_GT(lines->count(), 0);
    // No message has been logged so far, so the one found at the end must come from the second
    // half.
    EXPECT_TRUE(log.entries().empty());

    // The host lets the chart manager go while the studies run on: lines cannot find their periods.
    const int heard = other->count;
    const int drawn = lines->count();
    manager.reset();
    // The handler still listens to the study but can no longer draw. Its failure must not escape:
    // it would reach whoever sent the tick, and the listener behind it would miss the value.
    EXPECT_NO_THROW(zigzag(12, 24));
    EXPECT_GT(other->count, heard);
    EXPECT_EQ(lines->count(), drawn);
    EXPECT_TRUE(log.contains("the chart manager no longer exists"));
}
