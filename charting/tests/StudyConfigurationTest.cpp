// A study configuration: its initial state, input names held by value, clones (styles and offsets shared,
// parameters cloned, no key, handlers or rules' series) and finishing.
#include "charting/StudyConfiguration.h"
#include "charting/tests/PathStudy.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/RecordingChart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plotkit;

namespace {

// A handler that records what the configuration asks of it.
class RecordingHandler : public StudyValueHandler {
public:
    // Handlers built on one log write into the same list, so their entries stand in call order and
    // the name tells them apart.
    RecordingHandler(std::string name, std::shared_ptr<testsupport::CallLog> callLog)
        : name_(std::move(name)), log_(std::move(callLog)) {}
    std::shared_ptr<vistrel::ChartRegion> region() const override { return nullptr; }
    void updatePerTick(bool) override {}
    void addConditionalAction(const ConditionalAction&) override {}
    void updatePreviousBar(platform::Date) override {}
    // Writes one entry such as "first finish False", which gives a test the handler, the order of
    // the calls and the flag passed in.
    void finish(bool removeSeries) override {
        log_->push_back(name_ + " finish " + testsupport::chartFlag(removeSeries));
    }
    void notify(indicore::StudyValueEvent&) override {}

private:
    std::string name_;
    std::shared_ptr<testsupport::CallLog> log_;
};

TEST(StudyConfiguration, ANewOneReadsDefaultInputsAndEmptyCollections) {
    StudyConfiguration config;
    EXPECT_EQ(config.inputValueNames(), std::vector<std::string>{"$default"});
    EXPECT_EQ(config.chartRegionName(), "");
    EXPECT_EQ(config.instanceFullyQualifiedName(), "");
    EXPECT_EQ(config.StudyValueConfigurations()->count(), 0);
    EXPECT_EQ(config.StudyHorizontalRules()->count(), 0);
    // Asserted, not merely expected, because the next line dereferences the pointer and a null
    // would crash the run instead of failing this test.
    ASSERT_NE(config.StudyValueHandlers(), nullptr);
    EXPECT_EQ(config.StudyValueHandlers()->count(), 0);
    EXPECT_EQ(config.parameters(), nullptr);
    EXPECT_EQ(config.study(), nullptr);
    EXPECT_EQ(config.horizontalRulesLineSeries(), nullptr);
}

TEST(StudyConfiguration, InputValueNamesAreCopiedInAndOut) {
    StudyConfiguration config;
    std::vector<std::string> names{"Price", "Total volume"};
    config.inputValueNames(names);
    // The caller's vector changes after the set. Had the configuration kept a reference to it, the
    // next check would read "Changed".
    names[0] = "Changed";
    EXPECT_EQ(config.inputValueNames(), (std::vector<std::string>{"Price", "Total volume"}));
    auto out = config.inputValueNames();
    out.push_back("More");
    EXPECT_EQ(config.inputValueNames().size(), 2U);
}

TEST(StudyConfiguration, AClonesSharesStylesAndOffsetsAndHasNoKeyHandlersOrRulesSeries) {
    auto study = std::make_shared<plotkittest::PathStudy>("MA(Close,10).Bars");
    auto underlying = std::make_shared<plotkittest::PathStudy>("Bars");
    StudyConfiguration source;
    source.name("Moving average");
    source.StudyLibraryName("Common");
    source.chartRegionName("Price");
    source.inputValueNames({"Close"});
    // A clone needs parameters on its source: without them it fails with ObjectNotSet.
    source.parameters(knobbox::createParameters());
    source.parameters()->setParameterValue("Periods", "10");
    source.study(study);
    source.underlyingStudy(underlying);
    // Given a name here so that the empty one expected of the clone means it was dropped, not that
    // it was never set.
    source.instanceFullyQualifiedName(platform::libraryKey, "MA(Close,10).Bars");
    auto rule = source.StudyHorizontalRules()->add();
    rule->y(50.0);
    rule->color(0x00FF00);
    rule->thickness(2);
    rule->style(2);
    auto value = source.StudyValueConfigurations()->add("MA");
    // The values differ from those of a new value configuration, such as true against false and
    // layer 12 against 245, so a field left out of the clone would fail a check below.
    value->includeInChart(true);
    value->layer(12);
    value->chartRegionName("$default");
    value->lineStyle(std::make_shared<vistrel::LineStyle>());
    value->textStyle(std::make_shared<vistrel::TextStyle>());
    value->offset(std::make_shared<vistrel::ChartDimension>());
    testsupport::RecordingChartController chart;
    // The source holds a series before the cloning, so the clone's null shows that the series
    // stays with the source alone.
    source.horizontalRulesLineSeries(chart.addChartRegion(20, 0, nullptr, "R")->addLineSeries(6, 0, nullptr));

    auto clone = source.clone();
    EXPECT_EQ(clone->name(), "Moving average");
    EXPECT_EQ(clone->StudyLibraryName(), "Common");
    EXPECT_EQ(clone->chartRegionName(), "Price");
    EXPECT_EQ(clone->inputValueNames(), std::vector<std::string>{"Close"});
    EXPECT_EQ(clone->study(), study);
    EXPECT_EQ(clone->underlyingStudy(), underlying);
    EXPECT_NE(clone->parameters(), source.parameters());
    // Set as "Periods" and read as "periods": the clone has to carry the value over, and the
    // lookup has to ignore letter case.
    EXPECT_EQ(clone->parameters()->getParameterValue("periods"), "10");
    EXPECT_EQ(clone->instanceFullyQualifiedName(), "");
    EXPECT_EQ(clone->StudyValueHandlers()->count(), 0);
    EXPECT_EQ(clone->horizontalRulesLineSeries(), nullptr);
    ASSERT_EQ(clone->StudyHorizontalRules()->count(), 1);
    auto r = clone->StudyHorizontalRules()->item(1);
    // The rule is a new object with equal values, so moving or recolouring the clone's rule leaves
    // the source's rule alone.
    EXPECT_NE(r, rule);
    EXPECT_EQ(r->y(), 50.0);
    EXPECT_EQ(r->color(), 0x00FF00);
    EXPECT_EQ(r->thickness(), 2);
    EXPECT_EQ(r->style(), 2);
    ASSERT_EQ(clone->StudyValueConfigurations()->count(), 1);
    auto v = clone->StudyValueConfigurations()->item(1);
    EXPECT_NE(v, value);
    EXPECT_TRUE(v->includeInChart());
    EXPECT_EQ(v->layer(), 12);
    EXPECT_EQ(v->chartRegionName(), "$default");
    EXPECT_EQ(v->offset(), value->offset()); // the texts of a re-added dependant keep their offset
    // Written through the clone and read through the source. Code that wants to restyle only a
    // clone must first give it a style of its own.
    v->lineStyle()->thickness(4);
    EXPECT_EQ(value->lineStyle()->thickness(), 4); // the style is the same object
}

// A new configuration's parameters are null, and clone reports that as an error instead of
// returning a clone that has none.
TEST(StudyConfiguration, CloningWithoutParametersFails) {
    StudyConfiguration config;
    testsupport::expectError([&] { config.clone(); }, platform::vberr::ObjectNotSet);
}

// Both handlers are finished with removeSeries False, in the order they were appended, and are
// taken off the study in that same order. The two orders are recorded in separate lists, so the
// test does not fix whether a handler is finished before or after it is taken off.
TEST(StudyConfiguration, FinishStopsEachHandlerAndTakesItOffTheStudy) {
    auto log = testsupport::makeCallLog();
    auto study = std::make_shared<plotkittest::PathStudy>("S");
    StudyConfiguration config;
    config.study(study);
    config.parameters(knobbox::createParameters());
    auto first = std::make_shared<RecordingHandler>("first", log);
    auto second = std::make_shared<RecordingHandler>("second", log);
    config.StudyValueHandlers()->append(platform::libraryKey, first);
    config.StudyValueHandlers()->append(platform::libraryKey, second);
    EXPECT_EQ(config.StudyValueHandlers()->item(2), second);
    testsupport::RecordingChartController chart;
    config.horizontalRulesLineSeries(chart.addChartRegion(20, 0, nullptr, "R")->addLineSeries(6, 0, nullptr));
    // Taken before finishing, so that the later check can tell that the very same rules object
    // stays in place.
    auto rules = config.StudyHorizontalRules();
    config.finish();
    EXPECT_EQ(*log, (std::vector<std::string>{"first finish False", "second finish False"}));
    ASSERT_EQ(study->removed.size(), 2U);
    EXPECT_EQ(study->removed[0], first);
    EXPECT_EQ(study->removed[1], second);
    // The collection becomes null, not empty, so code that may run after finish has to check the
    // pointer before it asks for a count or an item.
    EXPECT_EQ(config.StudyValueHandlers(), nullptr);
    EXPECT_EQ(config.horizontalRulesLineSeries(), nullptr);
    EXPECT_EQ(config.study(), study);
    EXPECT_EQ(config.StudyHorizontalRules(), rules);
    config.finish(); // finished already: nothing more
    // Still the two entries of the first call: the second finish has to cope with a handler
    // collection that is null by then.
    EXPECT_EQ(log->size(), 2U);
}

} // namespace
