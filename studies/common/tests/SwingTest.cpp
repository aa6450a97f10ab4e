// The swing study on hand-built series of one value per bar: when a candidate is confirmed, the points
// and lines it publishes, implicit points, the typing of highs and lows, and the trend.
#include "studies/common/Swing.h"

#include "platform/ErrorNumbers.h"
#include "runtime/TaskCompletion.h"
#include "runtime/TaskCompletionListener.h"
#include "studies/common/tests/IndicataTestSupport.h"
#include "studies/common/tests/StudyFeed.h"
#include "studies/framework/StudyLine.h"
#include "studies/framework/StudyPoint.h"

#include <gmock/gmock.h>

#include <optional>

using namespace indicata;
using namespace indicata::testing;
using ::testing::ElementsAre;

namespace {

// Bars 1 to 10 rise from 100 to the peak 109; then the series falls.
std::vector<double> risingToTheTop(std::initializer_list<double> after) {
    std::vector<double> v;
    for (int i = 0; i < 10; ++i)
        v.push_back(100 + i);
    v.insert(v.end(), after);
    return v;
}

class SwingTest : public IndicataTest {
protected:
    // A minimum swing of 10 ticks of 0.25: 2.5.
    std::shared_ptr<Swing> swing(const std::string& implicit = "Yes", double tickSize = 0.25,
                                 int32_t numberOfValuesToCache = 0) {
        auto s = std::dynamic_pointer_cast<Swing>(
            make("Swing", params({{"Minimum swing (ticks)", "10"}, {"Include implicit swing points", implicit}}),
                 numberOfValuesToCache, nullptr, {{"Input", tickSize}}));
        listen(s, {"Swing point", "Swing high point", "Swing low point", "Swing line", "Swing high line",
                   "Swing low line"});
        return s;
    }
    // Feeds the values one per bar, from bar 1.
    void run(Swing& s, const std::vector<double>& values) { send(s, oneValuePerBar(values)); }

    static SwingPoint point(const indicore::StudyValue& record) {
        return std::dynamic_pointer_cast<SwingPointValue>(record.value.objectValue())->point();
    }
    static double price(const indicore::StudyValue& record) { return platform::CDbl(record.value); }
};

TEST_F(SwingTest, TheFirstBarSeedsEveryCacheAndPublishesNothing) {
    auto s = swing();
    run(*s, {100});
    EXPECT_TRUE(recorder->got.empty());
    EXPECT_TRUE(s->swingHigh(0).value.isEmpty());
    EXPECT_EQ(s->swingHigh(0).barNumber, 1);
    EXPECT_EQ(s->trend(), TrendUnknown);
    for (const char* name : {"Swing line", "Swing high line", "Swing low line"}) {
        const auto line = s->getStudyValue(name, 0);
        EXPECT_TRUE(line.value.isObject() && !line.value.objectValue()) << name << ": no line yet";
    }
    EXPECT_EQ(s->numberOfCachedValues("Swing low point"), 1);
}

TEST_F(SwingTest, AHighIsConfirmedThreeBarsOnOnceThePreviousBarIsFarEnoughBelow) {
    const struct {
        const char* what;
        std::vector<double> values;
        int32_t confirmedAt;
    } cases[] = {
        // Bar 12's high is 4 below the candidate of bar 10: confirmed at bar 13.
        {"steep fall", risingToTheTop({107, 105, 103, 101}), 13},
        // Bar 12 stays 2.25 below (not enough), bar 13 goes 2.5 below: confirmed at bar 14.
        {"minimum swing", risingToTheTop({108, 106.75, 106.5, 106.5}), 14},
        // Raised in bar 11, the candidate counts its three bars from there.
        {"raised", risingToTheTop({109.5, 107, 105, 103, 101}), 14},
    };
    for (const auto& c : cases) {
        recorder->got.clear();
        auto s = swing();
        int32_t bar = 0;
        for (const Tick& t : oneValuePerBar(c.values)) {
            send(*s, t);
            if (bar == 0 && !s->swingHigh(0).value.isEmpty()) bar = t.bar;
        }
        EXPECT_EQ(bar, c.confirmedAt) << c.what;
        EXPECT_EQ(price(s->swingHigh(0)), c.what == std::string("raised") ? 109.5 : 109) << c.what;
    }
}

TEST_F(SwingTest, AConfirmationPublishesThePointAndStartsItsLines) {
    auto s = swing();
    run(*s, risingToTheTop({107, 105}));
    ASSERT_TRUE(recorder->got.empty());
    send(*s, Tick{13, 103.0, "Input", 13});
    EXPECT_THAT(recorder->names(), ElementsAre("Swing point", "Swing high point", "Swing line", "Swing high line"));
    EXPECT_EQ(asNumber(recorder->got[0].value), 109);
    EXPECT_EQ(recorder->got[0].barNumber, 10) << "a point carries its own bar";
    const auto line = std::dynamic_pointer_cast<indicore::StudyLine>(recorder->got[2].value.objectValue());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->point1()->y(), 109);

    // Every later value moves the open ends and republishes the same lines.
    recorder->got.clear();
    send(*s, Tick{14, 104.0, "Input", 14});
    EXPECT_THAT(recorder->names(), ElementsAre("Swing line", "Swing high line"));
    EXPECT_EQ(recorder->got[0].value.objectValue(), line);
    EXPECT_EQ(line->point2()->y(), 104);
    EXPECT_EQ(line->point2()->x(), 14);
    EXPECT_EQ(recorder->got[0].barNumber, 10) << "a line carries the bar of its start";

    // A value equal to the last one within its bar, or an empty one, changes nothing.
    recorder->got.clear();
    send(*s, Tick{14, 104.0, "Input", 14.5});
    send(*s, Tick{14, platform::Variant(), "Input", 14.6});
    EXPECT_TRUE(recorder->got.empty());
}

// After the top at 109 (bar 10), a dip to 103 (bar 13) that is never confirmed as a low, then a lower
// top at 106 (bar 14) confirmed at bar 17.
const std::vector<double> kTwoHighs = risingToTheTop({107, 105, 103, 106, 104, 103.5, 103.25});

TEST_F(SwingTest, ASecondHighInsertsAnImplicitLowBeforeIt) {
    auto s = swing("yes");
    run(*s, std::vector<double>(kTwoHighs.begin(), kTwoHighs.end() - 1));
    recorder->got.clear();
    send(*s, Tick{17, 103.25, "Input", 17});
    EXPECT_THAT(recorder->names(),
                ElementsAre("Swing line", "Swing high line", // the open ends
                            "Swing low point", "Swing point", "Swing line", "Swing line", "Swing low line", // implicit
                            "Swing high line", "Swing line", // closed at the high
                            "Swing point", "Swing high point", "Swing line", "Swing high line"));
    EXPECT_EQ(asNumber(recorder->got[2].value), 103);
    EXPECT_EQ(recorder->got[2].barNumber, 13) << "the lowest value between the two highs";

    const SwingPoint low = point(s->swingLowPoint(0));
    EXPECT_TRUE(low.implied);
    EXPECT_EQ(low.swingType, SwingUnknownLow);
    std::vector<double> points;
    for (int32_t ref = 1; ref <= s->numberOfCachedValues("Swing point"); ++ref)
        points.push_back(asNumber(s->swing(ref).value));
    EXPECT_THAT(points, ElementsAre(::testing::IsNan(), 109, 103, 106));
    EXPECT_TRUE(point(s->SwingPoint(-1)).implied);

    // The lower second high makes the first major and itself minor.
    EXPECT_EQ(point(s->swingHighPoint(-1)).swingType, SwingMajorHigh);
    EXPECT_EQ(point(s->swingHighPoint(0)).swingType, SwingMinorHigh);
}

// The open lines' far ends move with every value; nothing else may: not a closed line, not an open line's
// start, not a point that a reader took from a line earlier.
TEST_F(SwingTest, FollowingTheMarketMovesOnlyTheOpenEnds) {
    auto s = swing("yes");
    run(*s, kTwoHighs);
    struct Ends {
        double y1, y2;
        platform::Date x2;
    };
    const auto lineAt = [&](const char* name, int32_t ref) {
        return std::dynamic_pointer_cast<indicore::StudyLine>(s->getStudyValue(name, ref).value.objectValue());
    };
    const auto closedLines = [&](const char* name) {
        std::vector<Ends> ends;
        for (int32_t ref = 2; ref < s->numberOfCachedValues(name); ++ref) {
            const auto line = lineAt(name, ref);
            ends.push_back(Ends{line->point1()->y(), line->point2()->y(), line->point2()->x()});
        }
        return ends;
    };
    const char* const names[] = {"Swing line", "Swing high line", "Swing low line"};
    std::vector<std::vector<Ends>> before;
    for (const char* name : names)
        before.push_back(closedLines(name));
    ASSERT_EQ(before[0].size(), 2u) << "109 to 103 and 103 to 106";
    EXPECT_EQ(before[0][0].y2, 103);
    EXPECT_EQ(before[0][1].y2, 106);

    const auto open = lineAt("Swing line", 0);
    const auto openHigh = lineAt("Swing high line", 0);
    const auto taken = open->point2();
    const double takenY = taken->y();
    send(*s, Tick{18, 103.75, "Input", 18});
    send(*s, Tick{18, 104.25, "Input", 18.5});
    send(*s, Tick{19, 104.5, "Input", 19});

    EXPECT_EQ(taken->y(), takenY) << "a point taken earlier keeps its value";
    for (const auto& line : {open, openHigh}) {
        EXPECT_EQ(line->point1()->y(), 106);
        EXPECT_EQ(line->point2()->y(), 104.5);
        EXPECT_EQ(line->point2()->x(), 19);
    }
    for (size_t i = 0; i < std::size(names); ++i) {
        const auto after = closedLines(names[i]);
        ASSERT_EQ(after.size(), before[i].size()) << names[i];
        for (size_t k = 0; k < after.size(); ++k) {
            EXPECT_EQ(after[k].y1, before[i][k].y1) << names[i] << " " << k;
            EXPECT_EQ(after[k].y2, before[i][k].y2) << names[i] << " " << k;
            EXPECT_EQ(after[k].x2, before[i][k].x2) << names[i] << " " << k;
        }
    }
}

// A ring of two records per output keeps the same newest points as a cache that grows, value by value,
// over many swings, while a record read from it early keeps what it said.
TEST_F(SwingTest, ARingOfRecordsKeepsTheSameNewestPointsAsAGrowingCache) {
    std::vector<double> zigzag;
    for (int bar = 0; bar < 120; ++bar) {
        const int phase = bar % 14;
        zigzag.push_back(100 + (phase < 7 ? phase : 14 - phase) * (1 + bar % 3 * 0.25));
    }
    auto grows = swing("yes");
    auto ring = swing("yes", 0.25, 2);
    std::optional<indicore::StudyValue> taken;
    SwingPoint takenPoint;
    for (const Tick& t : oneValuePerBar(zigzag)) {
        send(*grows, t);
        send(*ring, t);
        const bool twoOfEach =
            ring->numberOfCachedValues("Swing high point") == 2 && ring->numberOfCachedValues("Swing low point") == 2;
        for (int32_t ref : {0, -1}) {
            if (ref == -1 && !twoOfEach) continue;
            for (auto get : {&Swing::swingHighPoint, &Swing::swingLowPoint, &Swing::SwingPoint}) {
                const SwingPoint a = point(((*grows).*get)(ref));
                const SwingPoint b = point(((*ring).*get)(ref));
                EXPECT_EQ(a.value, b.value) << "bar " << t.bar << " ref " << ref;
                EXPECT_EQ(a.barNumber, b.barNumber) << "bar " << t.bar << " ref " << ref;
                EXPECT_EQ(a.swingType, b.swingType) << "bar " << t.bar << " ref " << ref;
                EXPECT_EQ(a.implied, b.implied) << "bar " << t.bar << " ref " << ref;
                EXPECT_EQ(a.timestamp, b.timestamp) << "bar " << t.bar << " ref " << ref;
            }
        }
        if (!taken && !ring->swingHigh(0).value.isEmpty()) {
            taken = ring->swingHighPoint(0);
            takenPoint = point(*taken);
        }
    }
    ASSERT_GT(grows->numberOfCachedValues("Swing high point"), 6) << "many swings";
    ASSERT_TRUE(taken);
    const SwingPoint kept = point(*taken);
    EXPECT_EQ(kept.value, takenPoint.value);
    EXPECT_EQ(kept.barNumber, takenPoint.barNumber);
    EXPECT_EQ(kept.swingType, takenPoint.swingType);
}

class Completed : public tasks::TaskCompletionListener {
public:
    bool done = false;
    void taskCompleted(tasks::TaskCompletionEvent&) override { done = true; }
};

TEST_F(SwingTest, ALateListenerIsReplayedThePointsAsPrices) {
    auto s = swing();
    run(*s, kTwoHighs);
    auto late = std::make_shared<Recorder>();
    auto completion = s->addStudyValueListener(late, "Swing point", indicore::ReplayAll);
    ASSERT_TRUE(completion);
    auto spy = std::make_shared<Completed>();
    completion->addTaskCompletionListener(spy);
    for (int i = 0; i < 100 && !spy->done; ++i)
        loop.advance(5);
    ASSERT_TRUE(spy->done);
    std::vector<double> prices;
    for (const auto& p : late->got)
        prices.push_back(asNumber(p.value));
    EXPECT_EQ(prices, (std::vector<double>{109, 103, 106})) << "the empty first entry skipped";
    EXPECT_EQ(late->got[1].barNumber, 13);
}

TEST_F(SwingTest, WithoutImplicitPointsTwoHighsFollowEachOther) {
    for (const char* no : {"no", "false", "0", ""}) {
        auto s = swing(no);
        run(*s, kTwoHighs);
        std::vector<double> points;
        for (int32_t ref = 1; ref <= s->numberOfCachedValues("Swing point"); ++ref)
            points.push_back(asNumber(s->swing(ref).value));
        EXPECT_THAT(points, ElementsAre(::testing::IsNan(), 109, 106)) << no;
        EXPECT_EQ(s->numberOfCachedValues("Swing low point"), 1) << no;
    }
}

TEST_F(SwingTest, HighsAreTypedAsLaterValuesAndHighsCompareWithThem) {
    // 109 (bar 10), the low 103 (bar 13, confirmed at bar 16), then 109 again (bar 15, confirmed at 18).
    auto s = swing();
    run(*s, risingToTheTop({107, 105, 103, 106, 109, 108.5, 106, 105}));
    ASSERT_EQ(s->numberOfCachedValues("Swing high point"), 3);
    EXPECT_EQ(price(s->swingLow(0)), 103);
    EXPECT_FALSE(point(s->swingLowPoint(0)).implied);
    EXPECT_EQ(point(s->swingHighPoint(-1)).swingType, SwingMinorHigh) << "equalled by the next high";
    EXPECT_EQ(point(s->swingHighPoint(0)).swingType, SwingUnknownHigh);

    // A still unknown high becomes minor as soon as a value trades above it; a record read before keeps
    // what it said.
    const auto taken = s->swingHighPoint(0);
    send(*s, Tick{19, 109.25, "Input", 19});
    EXPECT_EQ(point(s->swingHighPoint(0)).swingType, SwingMinorHigh);
    EXPECT_EQ(point(taken).swingType, SwingUnknownHigh);
    EXPECT_EQ(price(s->swingHigh(0)), 109) << "typing keeps the point's price";
}

TEST_F(SwingTest, TheTrendComesFromTheLastTwoHighsAndLows) {
    auto s = swing();
    run(*s, kTwoHighs);
    EXPECT_EQ(s->trend(), TrendSideways) << "a lower high, but no lower low yet";
    send(*s, Tick{18, 102.0, "Input", 18}); // a low candidate below the last low
    send(*s, Tick{19, 101.0, "Input", 19});
    EXPECT_EQ(s->trend(), TrendDown);

    // With one value cached there are never two highs to compare.
    auto single = swing("Yes", 0.25, 1);
    run(*single, kTwoHighs);
    EXPECT_EQ(single->trend(), TrendUnknown);
    expectError([&] { single->swingHigh(-1); }, platform::errors::InvalidArgument, "", "-1 out of bounds");
}

TEST_F(SwingTest, TheLowSideMirrorsTheHighSide) {
    // The series of the two highs turned upside down, then two more falling values.
    std::vector<double> values;
    for (double v : kTwoHighs)
        values.push_back(200 - v);
    values.insert(values.end(), {98, 99});
    auto s = swing();
    run(*s, values);
    // The zero extremes before the first bars make the first value a high candidate: 100, confirmed.
    EXPECT_EQ(price(s->swingHigh(-1)), 100);
    std::vector<double> lows;
    for (int32_t ref = 2; ref <= s->numberOfCachedValues("Swing low point"); ++ref)
        lows.push_back(price(s->swingLow(ref)));
    EXPECT_THAT(lows, ElementsAre(91, 94));
    EXPECT_EQ(point(s->swingLowPoint(-1)).swingType, SwingMajorLow);
    EXPECT_EQ(point(s->swingLowPoint(0)).swingType, SwingMinorLow);
    const SwingPoint high = point(s->swingHighPoint(0));
    EXPECT_TRUE(high.implied) << "the highest value between the two lows";
    EXPECT_EQ(asNumber(high.value), 97);
    EXPECT_EQ(high.barNumber, 13);
    EXPECT_EQ(high.swingType, SwingMinorHigh);
    EXPECT_EQ(point(s->swingHighPoint(-1)).swingType, SwingMajorHigh);
    EXPECT_EQ(s->trend(), TrendUp);
}

TEST_F(SwingTest, TickSizesAndValueNames) {
    // Without a tick size the minimum swing is 0, so the bar count alone decides (bar 13 is 3 after 10).
    auto noTick = swing("Yes", 0);
    run(*noTick, risingToTheTop({108.9, 108.8, 108.7}));
    EXPECT_EQ(price(noTick->swingHigh(0)), 109);

    // Only "Input", in that case, delivers the tick size; one delivered after initialise changes nothing.
    for (const char* input : {"input", "INPUT"}) {
        auto s = std::dynamic_pointer_cast<Swing>(lib->createStudy("Swing"));
        s->setInputTicksize(input, 0.25);
        s->initialise("id", lib->getStudyDefaultParameters("Swing"), 0, {"in"}, nullptr, nullptr);
        s->setInputTicksize("Input", 0.25);
        send(*s, oneValuePerBar(risingToTheTop({108.9, 108.8, 108.7})));
        EXPECT_EQ(price(s->swingHigh(0)), 109) << input << ": the minimum swing stayed 0";
    }

    auto s = swing();
    run(*s, risingToTheTop({107, 105, 103}));
    EXPECT_EQ(price(s->getStudyValue("SWING HIGH POINT", 0)), 109);
    EXPECT_EQ(price(s->getStudyValue("swing point", 0)), 109);
    EXPECT_TRUE(s->getStudyValue("swing LINE", 0).value.isObject());
    const auto none = s->getStudyValue("Swing", 0);
    EXPECT_TRUE(none.value.isEmpty());
    EXPECT_EQ(none.barNumber, 0);
    EXPECT_EQ(s->numberOfBarsRequired(), 0);
}

} // namespace
