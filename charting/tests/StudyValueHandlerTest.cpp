// The value handler: what each kind of value draws on the chart, bar by bar; the region's fixed scale;
// finishing; values it cannot draw; and the conditional actions run after each value.
#include "charting/tests/ChartingFixture.h"

#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyLineBuilder.h"
#include "studies/framework/StudyPoint.h"
#include "studies/framework/StudyTextBuilder.h"
#include "testing/ErrorAssertions.h"
#include "testing/LogCapture.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/ModelRegion.h"

#include <functional>

using namespace plotkit;
using plotkittest::ChartingTest;

namespace {

// Dates count in days, so 1.0 / 1440 is one minute: the three times start three successive
// one-minute bars.
constexpr platform::Date kT1 = 46000.0;
constexpr platform::Date kT2 = 46000.0 + 1.0 / 1440;
constexpr platform::Date kT3 = 46000.0 + 2.0 / 1440;

// Drives handlers directly, with no study behind them: handler() registers a definition and a
// configuration and takes the handler the collection makes, send() passes it events. All handlers
// of one test share the region, the definition and the configuration, so what one does to the
// region's scale is still there for the next.
class HandlerTest : public ChartingTest {
public: // the drawing cases' functions use these
    // The mode and type given here decide what kind of series the handler draws into. Bounds left
    // empty leave the region's scale alone. Each call adds a further value under a new name, so a
    // test may make as many handlers as it needs.
    std::shared_ptr<ChartValueHandler> handler(indicore::StudyValueModes mode,
                                               indicore::StudyValueTypes type = indicore::ValueTypeReal,
                                               const platform::Variant& minimum = {},
                                               const platform::Variant& maximum = {}) {
        // The count is read before the add: the first handler is V0, the second V1. A test can
        // therefore name the handler made last as V plus the count less one.
        const std::string name = "V" + std::to_string(definition->StudyValueDefinitions()->count());
        auto def = definition->StudyValueDefinitions()->add(name);
        def->valueMode(mode);
        def->valueType(type);
        def->minimumValue(minimum);
        def->maximumValue(maximum);
        auto valueConfig = config->StudyValueConfigurations()->add(name);
        // Takes whatever the fixture's offset holds at this moment, so a case that wants one must
        // set it before calling handler().
        valueConfig->offset(offset);
        auto made = config->StudyValueHandlers()->add(manager, region, valueConfig, def, true);
        // The cast gives null if the collection made some other kind of handler; most cases
        // dereference the result at once.
        return std::dynamic_pointer_cast<ChartValueHandler>(made);
    }
    // The event is named V for each handler, though handler() registers V0, V1 and so on; the
    // cases rely on notify drawing it whatever its name. A barNumber that differs from the last
    // one drawn is what starts a new point, bar or line.
    static void send(ChartValueHandler& h, const platform::Variant& value, int32_t barNumber, platform::Date barStart,
                     platform::Date timestamp = 0) {
        indicore::StudyValueEvent ev;
        ev.value = value;
        ev.valueName = "V";
        ev.barNumber = barNumber;
        ev.barStartTime = barStart;
        // Zero means the value arrived at the start of its bar, so a timestamp of 0 itself cannot
        // be sent.
        ev.timestamp = timestamp == 0 ? barStart : timestamp;
        h.notify(ev);
    }
    // The model chooses the numbers, so expectations look them up instead of fixing them. The
    // result of find is used unchecked: ask only for a time that a value sent earlier has already
    // brought onto the chart.
    int32_t period(platform::Date t) { return model().chartPeriods()->find(t)->periodNumber(); }
    // The ends are given as times and prices; it is the handler that turns the times into period
    // numbers.
    static std::shared_ptr<indicore::StudyLine> line(platform::Date x1, double y1, platform::Date x2, double y2) {
        indicore::StudyLineBuilder builder;
        builder.point1(indicore::CreateStudyPoint(x1, y1));
        builder.point2(indicore::CreateStudyPoint(x2, y2));
        return builder.StudyLine();
    }

    std::shared_ptr<indicore::StudyDefinition> definition = indicore::createStudyDefinition();
    std::shared_ptr<StudyConfiguration> config = std::make_shared<StudyConfiguration>();
    // The name R is the prefix of the region's calls in the recorded lists that take() and
    // callsWith() give.
    std::shared_ptr<vistrel::ChartRegion> region = chart->addChartRegion(50, 0, nullptr, "R");
    // Null unless a case sets it before it calls handler().
    std::shared_ptr<vistrel::ChartDimension> offset;
    std::shared_ptr<indicore::Bars> bars = indicore::CreateBars(0, velmora::TimePeriodMinutes, nullptr);

    // A bar of the bars above, after the prices given, for bar number n starting at t.
    std::shared_ptr<indicore::Bar> bar(int32_t n, platform::Date t, std::initializer_list<double> prices) {
        // Each price is one tick, so {10, 12, 9, 11} gives a bar with open 10, high 12, low 9 and
        // close 11. A second call with the same n goes on with the same bar.
        for (double p : prices) {
            indicore::StudyValueEvent ev;
            ev.value = p;
            ev.barNumber = n;
            ev.barStartTime = t;
            ev.timestamp = t;
            bars->notify(ev);
        }
        // This is the live bar, not a snapshot: prices fed later show in a pointer returned
        // earlier.
        return bars->Bar(0);
    }
};

// One row of the suite below. The name becomes part of the test's name, so it has to be unique and
// made of letters and digits; run gets the fixture of its own test.
struct DrawingCase {
    const char* name;
    std::function<void(HandlerTest&)> run;
};

} // namespace

// Each case starts on a fresh chart.
class DrawingCases : public HandlerTest, public ::testing::WithParamInterface<DrawingCase> {};

// An ASSERT that fails inside run returns from that function only, which is enough because nothing
// follows it here.
TEST_P(DrawingCases, Draws) {
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Handler, DrawingCases,
    ::testing::Values(DrawingCase{"DataPointsOnePerBarTheNewOneStartingFromTheLastValue",
                                  [](HandlerTest& fx) {
                                      auto h = fx.handler(indicore::ValueModeNone);
                                      HandlerTest::send(*h, 1.0, 5, kT1);
                                      // Same bar number as the value before, so it overwrites that
                                      // bar's point and no second one is made.
                                      HandlerTest::send(*h, 2.0, 5, kT1);
                                      auto first = h->dataPointSeries()->item(fx.period(kT1));
                                      EXPECT_EQ(first.value(), 2.0);
                                      HandlerTest::send(*h, 3.0, 6, kT2);
                                      EXPECT_EQ(h->dataPointSeries()->count(), 2);
                                      // The item is a view of the point in the series. Reading it
                                      // again shows that bar 6 got its own point and left that of
                                      // bar 5 at 2.0.
                                      EXPECT_EQ(first.value(), 2.0);
                                      EXPECT_EQ(h->dataPointSeries()->item(fx.period(kT2)).value(), 3.0);
                                      EXPECT_EQ(fx.period(kT2), fx.period(kT1) + 1);
                                  }},
                      DrawingCase{"IntegerValuesAndNumericTextAreDataPoints",
                                  [](HandlerTest& fx) {
                                      auto h = fx.handler(indicore::ValueModeNone, indicore::ValueTypeInteger);
                                      HandlerTest::send(*h, int32_t{7}, 1, kT1);
                                      // The integer type selects data points but does not round:
                                      // the text is converted to 7.5 and replaces the 7 of the
                                      // same bar.
                                      HandlerTest::send(*h, "7.5", 1, kT1);
                                      EXPECT_EQ(h->dataPointSeries()->item(fx.period(kT1)).value(), 7.5);
                                  }},
                      DrawingCase{"ABarOfANewNumberTicksOpenHighLowCloseAndLaterOnesTheirClose",
                                  [](HandlerTest& fx) {
                                      auto h = fx.handler(indicore::ValueModeBar);
                                      auto b = fx.bar(1, kT1, {10, 12, 9, 11});
                                      // Bar 1 is new to the handler, so all four prices are ticked
                                      // into the chart bar. Ticking the close alone would make
                                      // open, high, low and close all 11.
                                      HandlerTest::send(*h, b, 1, kT1);
                                      auto drawn = h->barSeries()->item(fx.period(kT1));
                                      EXPECT_EQ(drawn.openValue(), 10);
                                      EXPECT_EQ(drawn.highValue(), 12);
                                      EXPECT_EQ(drawn.lowValue(), 9);
                                      EXPECT_EQ(drawn.closeValue(), 11);
                                      // Changes the bar that b already points to, so sending b
                                      // again carries the new close of 10.5.
                                      fx.bar(1, kT1, {13, 10.5});
                                      HandlerTest::send(*h, b, 1, kT1);
                                      EXPECT_EQ(drawn.closeValue(), 10.5);
                                      EXPECT_EQ(drawn.highValue(), 12); // the bar's 13 came between two values drawn
                                      EXPECT_EQ(h->barSeries()->count(), 1);
                                      HandlerTest::send(*h, fx.bar(2, kT2, {20}), 2, kT2);
                                      EXPECT_EQ(h->barSeries()->count(), 2);
                                      EXPECT_EQ(h->barSeries()->item(fx.period(kT2)).openValue(), 20);
                                  }},
                      DrawingCase{"TwoLinesInOneBarLeaveOneLineWithTheSecondsEnds",
                                  [](HandlerTest& fx) {
                                      auto h = fx.handler(indicore::ValueModeLine);
                                      HandlerTest::send(*h, HandlerTest::line(kT1, 1, kT2, 2), 1, kT1);
                                      HandlerTest::send(*h, HandlerTest::line(kT1, 3, kT3, 4), 1, kT1);
                                      // The size is asserted before lines[0] is read, since
                                      // indexing an empty vector is undefined.
                                      const auto& lines = h->lineSeries()->records();
                                      ASSERT_EQ(lines.size(), 1U);
                                      EXPECT_EQ(lines[0].point1, vistrel::ChartPoint(fx.period(kT1), 3, 0, 0));
                                      EXPECT_EQ(lines[0].point2, vistrel::ChartPoint(fx.period(kT3), 4, 0, 0));
                                      // A new bar number adds a second record; the first line is
                                      // left on the chart.
                                      HandlerTest::send(*h, HandlerTest::line(kT2, 5, kT3, 6), 2, kT2);
                                      EXPECT_EQ(h->lineSeries()->count(), 2);
                                  }},
                      DrawingCase{"PlainTextsStandAtTheirPeriodAtTheRegionsFoot",
                                  [](HandlerTest& fx) {
                                      // An offset is configured although none is expected, so the
                                      // null checked at the end shows that plain texts do not take
                                      // it.
                                      fx.offset = fx.region->newDimension(0.5, 0.5);
                                      auto h = fx.handler(indicore::ValueModeNone, indicore::ValueTypeString);
                                      HandlerTest::send(*h, "up", 1, kT1);
                                      HandlerTest::send(*h, "down", 1, kT1);
                                      const auto& texts = h->textSeries()->records();
                                      ASSERT_EQ(texts.size(), 1U);
                                      EXPECT_EQ(texts[0].text, "down");
                                      // A plain text has no point of its own: its period is that
                                      // of the bar's start and its height is 0.0, whatever the
                                      // price.
                                      EXPECT_EQ(texts[0].position, vistrel::ChartPoint(fx.period(kT1), 0.0, 3, 1));
                                      EXPECT_EQ(texts[0].offset, nullptr);
                                  }},
                      DrawingCase{"StudyTextsStandAtTheirPointWithTheOffset",
                                  [](HandlerTest& fx) {
                                      fx.offset = fx.region->newDimension(0.5, 0.5);
                                      auto h = fx.handler(indicore::ValueModeText);
                                      indicore::StudyTextBuilder builder;
                                      // The point is at kT2 while the value is sent for the bar at
                                      // kT1, so the expected period proves that the text's own
                                      // time decides.
                                      builder.position(indicore::CreateStudyPoint(kT2, 101.5));
                                      builder.text("peak");
                                      HandlerTest::send(*h, builder.StudyText(), 1, kT1);
                                      const auto& texts = h->textSeries()->records();
                                      ASSERT_EQ(texts.size(), 1U);
                                      EXPECT_EQ(texts[0].text, "peak");
                                      EXPECT_EQ(texts[0].position, vistrel::ChartPoint(fx.period(kT2), 101.5, 0, 0));
                                      EXPECT_EQ(texts[0].offset, fx.offset);
                                  }},
                      DrawingCase{"EmptyValuesAndEmptyObjectsDrawAndRecordNothing",
                                  [](HandlerTest& fx) {
                                      auto points = fx.handler(indicore::ValueModeNone);
                                      auto barsDrawn = fx.handler(indicore::ValueModeBar);
                                      auto lines = fx.handler(indicore::ValueModeLine);
                                      // A variant that holds a null object is not the same as an
                                      // empty variant, so both are sent.
                                      const platform::Variant noObject{std::shared_ptr<platform::Object>()};
                                      HandlerTest::send(*points, platform::Variant(), 1, kT1);
                                      HandlerTest::send(*barsDrawn, platform::Variant(), 1, kT1);
                                      HandlerTest::send(*barsDrawn, noObject, 1, kT1);
                                      HandlerTest::send(*lines, noObject, 1, kT1);
                                      EXPECT_EQ(points->dataPointSeries()->count(), 0);
                                      EXPECT_EQ(barsDrawn->barSeries()->count(), 0);
                                      EXPECT_EQ(lines->lineSeries()->count(), 0);
                                      // The empty object did not count as bar 2: a line of bar 2 is still a new one.
                                      HandlerTest::send(*lines, HandlerTest::line(kT1, 1, kT2, 2), 1, kT1);
                                      HandlerTest::send(*lines, noObject, 2, kT2);
                                      HandlerTest::send(*lines, HandlerTest::line(kT1, 1, kT2, 3), 2, kT2);
                                      EXPECT_EQ(lines->lineSeries()->count(), 2);
                                  }},
                      DrawingCase{"NotUpdatingPerTickDrawsNothingAndResumesInTheBarLastDrawn",
                                  [](HandlerTest& fx) {
                                      auto h = fx.handler(indicore::ValueModeNone);
                                      HandlerTest::send(*h, 1.0, 1, kT1);
                                      h->updatePerTick(false);
                                      // Dropped without being remembered as the last bar drawn.
                                      // That is still bar 1, so the 3.0 sent for bar 1 rewrites
                                      // its point, and the 4.0 for bar 2 then counts as a new bar.
                                      HandlerTest::send(*h, 2.0, 2, kT2);
                                      EXPECT_EQ(h->dataPointSeries()->count(), 1);
                                      h->updatePerTick(true);
                                      HandlerTest::send(*h, 3.0, 1, kT1);
                                      EXPECT_EQ(h->dataPointSeries()->count(), 1);
                                      EXPECT_EQ(h->dataPointSeries()->item(fx.period(kT1)).value(), 3.0);
                                      HandlerTest::send(*h, 4.0, 2, kT2);
                                      EXPECT_EQ(h->dataPointSeries()->count(), 2);
                                  }}),
    [](const ::testing::TestParamInfo<DrawingCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(HandlerTest, TheSeriesIsMadeOnTheConfiguredLayerWithTheConfiguredStyle) {
    auto valueConfig = config->StudyValueConfigurations()->add("Bar");
    valueConfig->layer(30);
    valueConfig->barStyle(chart->defaultBarStyle());
    auto def = definition->StudyValueDefinitions()->add("Bar");
    def->valueMode(indicore::ValueModeBar);
    // Empties the list of recorded calls, so the next take() holds only what making the handler
    // did.
    take();
    config->StudyValueHandlers()->add(manager, region, valueConfig, def, true);
    // 30 is the layer configured above.
    EXPECT_EQ(take(), (std::vector<std::string>{"R.addBarSeries 30 0 style"}));
    // A mode and type that select no kind make a handler that draws nothing.
    auto none = handler(indicore::ValueModeNone, indicore::ValueTypeBoolean);
    EXPECT_EQ(take(), std::vector<std::string>{});
    send(*none, true, 1, kT1);
    // The value's time did not even add a period to the chart.
    EXPECT_EQ(model().chartPeriods()->count(), 0);
}

// A missing minimum is taken as 0, so a maximum of 100 alone fixes the scale at 0 to 100. With
// neither bound there is no call at all.
TEST_F(HandlerTest, AFixedScaleComesFromTheDefinitionsBounds) {
    struct Case {
        platform::Variant minimum, maximum;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {0.0, 100.0, {"R.autoscale False", "R.setVerticalScale 0 100"}},
        {{}, 100.0, {"R.autoscale False", "R.setVerticalScale 0 100"}},
        {-1.5, 2.5, {"R.autoscale False", "R.setVerticalScale -1.5 2.5"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        // Drops the calls of the case before; the region itself is shared by all of them.
        take();
        handler(indicore::ValueModeNone, indicore::ValueTypeReal, c.minimum, c.maximum);
        // The text "cale" matches both autoscale and setVerticalScale, whose S differs in case.
        EXPECT_EQ(callsWith("cale"), c.calls) << platform::CStr(c.maximum);
    }
    // The last case has no bounds, so this also shows that such a handler does not turn
    // autoscaling back on after an earlier one has fixed the scale.
    EXPECT_FALSE(region->autoscale());
}

// With 0 for the missing bound the cases come to 5 to 0, 0 to 0, 0 to 0 and 0 to -3: in each the
// maximum is not above the minimum, so no scale can be set. The handler logs this once and is
// still made.
TEST_F(HandlerTest, OneBoundThatMakesNoRangeLeavesTheRegionsScaleAsItWas) {
    struct Case {
        platform::Variant minimum, maximum;
    };
    // The missing bound is taken as 0: these leave nothing between the two.
    const std::vector<Case> cases = {{5.0, {}}, {0.0, {}}, {{}, 0.0}, {{}, -3.0}};
    for (const Case& c : cases) {
        // Made afresh in each round, so the single entry expected below belongs to this case
        // alone.
        testsupport::LogCapture log;
        take();
        std::shared_ptr<ChartValueHandler> made;
        EXPECT_NO_THROW(made = handler(indicore::ValueModeNone, indicore::ValueTypeReal, c.minimum, c.maximum));
        EXPECT_TRUE(callsWith("cale").empty());
        EXPECT_TRUE(region->autoscale());
        ASSERT_EQ(log.entries().size(), 1U);
        // handler() named the value by the count before adding it, hence the less one.
        const std::string valueName = "V" + std::to_string(definition->StudyValueDefinitions()->count() - 1);
        EXPECT_TRUE(log.contains("value " + valueName + " "));
        EXPECT_TRUE(log.contains("region R"));
        // The handler is made all the same and draws.
        ASSERT_NE(made, nullptr);
        // Each round sends for the same bar, but every handler has its own series, so the count is
        // 1 each time.
        send(*made, 1.0, 1, kT1);
        EXPECT_EQ(made->dataPointSeries()->count(), 1);
    }
    // A scale fixed by an earlier value, as an oscillator's, stays as it was.
    handler(indicore::ValueModeNone, indicore::ValueTypeReal, int32_t{-5}, int32_t{105});
    take();
    handler(indicore::ValueModeNone, indicore::ValueTypeReal, 5.0, {});
    EXPECT_TRUE(callsWith("cale").empty());
    // The scale is read from the model's own region type; a cast to a reference throws if the
    // region is of another type.
    auto& fixed = dynamic_cast<vistrel::ModelRegion&>(*model().regionByName("R"));
    EXPECT_FALSE(fixed.autoscale());
    EXPECT_EQ(fixed.verticalScale(), (vistrel::VerticalScale{-5.0, 105.0}));
}

TEST_F(HandlerTest, FinishingRemovesTheSeriesOnlyWhenAsked) {
    auto removed = handler(indicore::ValueModeNone);
    auto kept = handler(indicore::ValueModeLine);
    // The series are held here because finish makes the handler let go of its own pointer, whether
    // or not the series is removed.
    auto removedSeries = removed->dataPointSeries();
    auto keptSeries = kept->lineSeries();
    take();
    removed->finish(true);
    kept->finish(false);
    // One call only: finishing with false leaves the region untouched, and that series stays
    // attached.
    EXPECT_EQ(take(), (std::vector<std::string>{"R.removeDataPointSeries"}));
    EXPECT_FALSE(removedSeries->attached());
    EXPECT_TRUE(keptSeries->attached());
    EXPECT_EQ(removed->dataPointSeries(), nullptr);
    EXPECT_EQ(kept->lineSeries(), nullptr);
    send(*removed, 1.0, 1, kT1); // a finished handler draws nothing
    EXPECT_EQ(removedSeries->count(), 0);
}

// Four values that do not fit their handler's kind: a text that is no number, a number where a bar
// is due, an object of the wrong type, and an empty object for a text. Each gives one log entry
// and no exception, so one bad value does not stop the sender.
TEST_F(HandlerTest, AValueThatCannotBeDrawnIsLoggedAndTheHandlerGoesOn) {
    testsupport::LogCapture log;
    auto points = handler(indicore::ValueModeNone);
    auto barsDrawn = handler(indicore::ValueModeBar);
    auto lines = handler(indicore::ValueModeLine);
    auto texts = handler(indicore::ValueModeText);
    EXPECT_NO_THROW(send(*points, "not a number", 1, kT1));
    EXPECT_NO_THROW(send(*barsDrawn, 1.5, 1, kT1));
    EXPECT_NO_THROW(send(*barsDrawn, line(kT1, 1, kT2, 2), 1, kT1));
    // Unlike bar and line handlers, which pass over an empty object in silence, a text handler
    // logs it.
    EXPECT_NO_THROW(send(*texts, platform::Variant(std::shared_ptr<platform::Object>()), 1, kT1));
    EXPECT_EQ(log.entries().size(), 4U);
    EXPECT_TRUE(log.contains("Plotkit.StudyValueHandler:notify"));
    EXPECT_TRUE(log.contains("not a Bar"));
    // Nothing half-made: no point, bar or text without a value.
    EXPECT_EQ(points->dataPointSeries()->count(), 0);
    EXPECT_EQ(barsDrawn->barSeries()->count(), 0);
    EXPECT_EQ(texts->textSeries()->count(), 0);
    // Same bar number as the text that failed: the good value still gets its point.
    send(*points, 2.0, 1, kT1);
    EXPECT_EQ(points->dataPointSeries()->item(period(kT1)).value(), 2.0);

    // Lines need the chart manager for their periods; once it has gone they are logged too.
    manager.reset();
    log.clear();
    EXPECT_NO_THROW(send(*lines, line(kT1, 1, kT2, 2), 1, kT1));
    EXPECT_TRUE(log.contains("the chart manager no longer exists"));
    EXPECT_EQ(lines->lineSeries()->count(), 0);
}

// ---- conditional actions

namespace {

// Set by the actions and then looked for on the point, to tell whether an action ran.
constexpr int32_t kColour = 0x123456;

// The operands a and b become value1 and value2 of the action; an operator that needs fewer leaves
// them empty.
struct OperatorCase {
    const char* name;
    int32_t op;
    platform::Variant a, b;
    std::vector<double> values; // one per bar; the last is V, the one before P
    bool outcome;
};

// Builds an action that colours the value's point. Tests that need another action change that
// field on the result.
ConditionalAction colourWhen(int32_t op, const platform::Variant& a, const platform::Variant& b, bool inverted) {
    ConditionalAction action;
    action.Operator = op;
    action.Not = inverted;
    action.value1 = a;
    action.value2 = b;
    action.action = SRActSetValueColor;
    action.actionValue = kColour;
    return action;
}

} // namespace

// V stands on the left: OpLessThan with 5 is true for 4. The text operators work on V as text, so
// 1.5 starts with "1." and ends with "5". The bit operators round V first: 2.5 becomes 2, so OpAnd
// with 2 gives 2, true, and with 1 gives 0, false; rounding up to 3 would make the latter true.
TEST_F(HandlerTest, EachOperatorWithAndWithoutNot) {
    const std::vector<OperatorCase> cases = {
        {"OpTrue", OpTrue, {}, {}, {1}, true},
        {"OpTrue 0", OpTrue, {}, {}, {0}, false},
        {"OpLessThan", OpLessThan, 5, {}, {4}, true},
        {"OpLessThan equal", OpLessThan, 5, {}, {5}, false},
        {"OpLessThan text", OpLessThan, "5", {}, {4}, true},
        {"OpLessThan not a number", OpLessThan, "x", {}, {4}, false},
        {"OpEqual", OpEqual, 5.0, {}, {5}, true},
        {"OpGreaterThan", OpGreaterThan, 5, {}, {6}, true},
        {"OpGreaterThan less", OpGreaterThan, 5, {}, {4}, false},
        {"OpBetween low end", OpBetween, 10, 20, {10}, true},
        {"OpBetween high end", OpBetween, 10, 20, {20}, true},
        {"OpBetween above", OpBetween, 10, 20, {20.5}, false},
        {"OpLessThanPrevious first point", OpLessThanPrevious, {}, {}, {1}, false},
        {"OpLessThanPrevious", OpLessThanPrevious, {}, {}, {5, 4}, true},
        {"OpEqualPrevious", OpEqualPrevious, {}, {}, {5, 5}, true},
        {"OpGreaterThanPrevious", OpGreaterThanPrevious, {}, {}, {5, 6}, true},
        {"OpGreaterThanPrevious less", OpGreaterThanPrevious, {}, {}, {5, 4}, false},
        {"OpStartsWith", OpStartsWith, "1.", {}, {1.5}, true},
        {"OpStartsWith not", OpStartsWith, "5", {}, {1.5}, false},
        {"OpContains", OpContains, "5", {}, {1.5}, true},
        {"OpContains not", OpContains, "7", {}, {1.5}, false},
        {"OpEndsWith", OpEndsWith, "5", {}, {1.5}, true},
        {"OpEndsWith longer", OpEndsWith, "11.5", {}, {1.5}, false},
        {"OpAnd rounds halves to even", OpAnd, 2, {}, {2.5}, true},
        {"OpAnd none", OpAnd, 1, {}, {2.5}, false},
        {"OpOr", OpOr, 0, {}, {1}, true},
        {"OpOr none", OpOr, 0, {}, {0}, false},
        {"OpXor", OpXor, 3, {}, {1}, true},
        {"OpXor same", OpXor, 3, {}, {3}, false},
        {"unknown operator", 14, {}, {}, {1}, false},
    };
    for (const OperatorCase& c : cases) {
        for (bool inverted : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inverted ? " with not" : ""));
            // A new handler for each run, so no earlier action or previous value carries over.
            auto h = handler(indicore::ValueModeNone);
            h->addConditionalAction(colourWhen(c.op, c.a, c.b, inverted));
            int32_t barNumber = 0;
            for (double v : c.values) {
                ++barNumber;
                // Adding the bar number to a date moves it by whole days. Each value is a new bar
                // with its own point, which gives the operators on the previous value something to
                // compare: 5 then 4 is true for OpLessThanPrevious.
                send(*h, v, barNumber, kT1 + barNumber);
            }
            auto point = h->dataPointSeries()->item(period(kT1 + barNumber));
            const bool applied = point.upColor() == kColour && point.downColor() == kColour;
            // Not flips the outcome also where the test could not be made: an unknown operator, a
            // text that is no number, or a first point with no previous one is false, and so true
            // with Not.
            EXPECT_EQ(applied, c.outcome != inverted);
        }
    }
}

// Actions run in the order they were added, and a later one writes over the colour of an earlier
// one unless that one was true and had stopIfTrue set.
TEST_F(HandlerTest, ActionsRunInOrderUntilOneTrueStops) {
    struct Case {
        const char* name;
        std::vector<ConditionalAction> actions;
        int32_t colour;
    };
    auto colour = [](int32_t value, bool stop, int32_t op = OpTrue, int32_t action = SRActSetValueColor) {
        ConditionalAction a;
        a.Operator = op;
        a.action = action;
        a.actionValue = value;
        a.stopIfTrue = stop;
        return a;
    };
    // In the third case OpLessThan has no operand and is false for 1.0, so its stopIfTrue does not
    // count and colour 2 is applied. In the last the test is true, so the action of unknown kind 7
    // changes nothing yet keeps colour 2 from being reached.
    const std::vector<Case> cases = {
        {"first stops", {colour(1, true), colour(2, false)}, 1},
        {"later overrides", {colour(1, false), colour(2, false)}, 2},
        {"false ones are skipped", {colour(1, true, OpLessThan), colour(2, false)}, 2},
        {"an unknown action applies nothing but stops",
         {colour(1, true, OpTrue, 7), colour(2, false)},
         vistrel::NoColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = handler(indicore::ValueModeNone);
        for (const auto& a : c.actions)
            h->addConditionalAction(a);
        send(*h, 1.0, 1, kT1);
        EXPECT_EQ(h->dataPointSeries()->item(period(kT1)).upColor(), c.colour);
    }
}

TEST_F(HandlerTest, SpecialOperandsAndThePeriodBackground) {
    auto h = handler(indicore::ValueModeNone);
    ConditionalAction action;
    action.Operator = OpBetween;
    action.value1 = static_cast<int32_t>(SVLowPrice); // 0.0: nothing feeds the prices yet
    // Makes value1 the number of a special value to look up, not an operand in itself. The range
    // tested is thus 0.0 to 10: 5.0 is inside, -1.0 is not.
    action.isSpecial1 = true;
    action.value2 = 10;
    action.action = SRActSetPeriodBackgroundColor;
    action.actionValue = 0xFF;
    h->addConditionalAction(action);
    // With one-minute periods, the time 0.0001 of a day after kT1, about 8.6 seconds, still falls
    // in the period of kT1.
    chart->setBarPeriod(1, velmora::TimePeriodMinutes);
    take();
    send(*h, 5.0, 1, kT1, kT1 + 0.0001); // the period that holds the value's time
    send(*h, -1.0, 2, kT2);
    // Only the first value gives a call; 255 is 0xFF written in decimal.
    EXPECT_EQ(callsWith("setPeriodBackgroundColor"),
              (std::vector<std::string>{"R.setPeriodBackgroundColor " + std::to_string(period(kT1)) + " 255"}));
    EXPECT_EQ(manager->getSpecialValue(platform::libraryKey, SVHighPrice), platform::Variant(0.0));
    // A number that is no special value gives an empty variant, not 0.0.
    EXPECT_TRUE(manager->getSpecialValue(platform::libraryKey, 7).isEmpty());
}

TEST_F(HandlerTest, UpdatePreviousBarWritesTheLastValueAgainAndRunsTheActions) {
    auto h = handler(indicore::ValueModeNone);
    h->updatePreviousBar(kT1); // no point yet: nothing
    send(*h, 5.0, 1, kT1);
    auto point = h->dataPointSeries()->item(period(kT1));
    // Spoils the point behind the handler's back, so a 5.0 found later can only have been written
    // again by updatePreviousBar.
    point.value(0.0);
    // Added after the value was sent, so only updatePreviousBar can run it. It colours the point
    // only if the test sees the handler's last value, 5.0, and not the 0.0 now in the point.
    h->addConditionalAction(colourWhen(OpEqual, 5, {}, false));
    h->updatePreviousBar(kT1);
    EXPECT_EQ(point.value(), 5.0);
    EXPECT_EQ(point.upColor(), kColour);
}

// A bar handler has no data point, so an action is refused when it is added if its test reads V or
// if it colours the value. The two refusals each have only one of these causes.
TEST_F(HandlerTest, HandlersWithoutDataPointsRefuseActionsThatNeedOne) {
    const std::string source = "Plotkit.StudyValueHandler:addConditionalAction";
    auto drawsBars = handler(indicore::ValueModeBar);
    auto readsV = colourWhen(OpGreaterThan, 1, {}, false);
    // The background needs no point, which leaves the test on V as the only reason to refuse.
    readsV.action = SRActSetPeriodBackgroundColor;
    testsupport::expectError([&] { drawsBars->addConditionalAction(readsV); }, platform::errors::InvalidArgument,
                             source);
    // Here the test is one that is accepted below; setting the value's colour is what is refused.
    testsupport::expectError([&] { drawsBars->addConditionalAction(colourWhen(OpLessThanPrevious, {}, {}, true)); },
                             platform::errors::InvalidArgument, source);

    // A background action on a test that needs no value is taken, and a bar's values stay on one bar.
    auto background = colourWhen(OpLessThanPrevious, {}, {}, true);
    background.action = SRActSetPeriodBackgroundColor;
    drawsBars->addConditionalAction(background);
    auto b = bar(1, kT1, {10});
    send(*drawsBars, b, 1, kT1);
    // Moves the live bar's close to 11, so sending b again updates the bar already drawn.
    bar(1, kT1, {11});
    send(*drawsBars, b, 1, kT1);
    EXPECT_EQ(drawsBars->barSeries()->count(), 1);
    EXPECT_EQ(drawsBars->barSeries()->item(period(kT1)).closeValue(), 11);
    // One call per value: with no points the test on the previous value is false, and Not makes it
    // true each time.
    EXPECT_EQ(callsWith("setPeriodBackgroundColor").size(), 2U);
}
