/*
 * Checks how a study foundation finds its value caches, counts bars, passes new values to
 * dependants and listeners, and replays cached values to receivers that join late. The plain tests
 * build a foundation directly around a study with chosen value definitions. The fixture tests use
 * the whole path: a Trade input goes through the manager to a source study, then to a Moving Sum
 * over two values, whose receivers are examined. Adding a receiver gives back a completion when a
 * replay task was started and null when the receiver was dealt with at once. Replayed values
 * arrive as the task loop runs, so those tests call runTasks before they look.
 */
#include "studies/framework/StudyFoundation.h"

#include "platform/ErrorNumbers.h"

#include "runtime/TaskCompletion.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/StudyManager.h"
#include "studies/framework/tests/StudyTestSupport.h"
#include "studies/framework/tests/TestStudyLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace indicore {
namespace {

using testing::CompletionSpy;
using testing::expectError;
using testing::MovingSum;
using testing::number;
using testing::periods;
using testing::RecordingListener;
using testing::RecordingStudy;

// The foundation's two add methods and the single cache's replay raise this same text, so the
// tests compare the error source as well to see which of them refused.
const char* const kReplayText = "numberOfValuesToReplay must be >=0 or set to ReplayNumbers.ReplayAll";

// A study whose value definitions the test chooses, so that the cache lookup can be seen.
class DefinedStudy : public RecordingStudy {
public:
    // Definitions go in the order given, and the tests depend on it because the default lookup
    // takes the earliest match.
    explicit DefinedStudy(std::vector<std::pair<std::string, bool>> values) {
        for (auto& [name, isDefault] : values)
            StudyDefinition()->StudyValueDefinitions()->add(name)->isDefault(isDefault);
    }
};

// Builds a foundation with Periods 3, the input value name Close and no underlying study. The
// cache size stays 0 unless a test works with it, as the bars-required test does with 50.
std::shared_ptr<StudyFoundation> foundationFor(const std::shared_ptr<Study>& owner, int32_t cache = 0) {
    auto f = std::make_shared<StudyFoundation>();
    f->initialise(owner, "id", testing::periods(3), cache, {"Close"}, nullptr);
    return f;
}

// The lookup behaves as one walk over the definitions in order, ignoring case. It stops at the
// first that has the name asked for or, when $DEFAULT is asked for, at the first marked as
// default. Here that is MA, since Upper is not a default and Lower comes later.
TEST(StudyFoundationTest, DefaultFindsTheFirstDefaultValueOrAValueOfThatName) {
    auto a = std::make_shared<DefinedStudy>(
        std::vector<std::pair<std::string, bool>>{{"Upper", false}, {"MA", true}, {"Lower", true}});
    auto fa = foundationFor(a);
    EXPECT_EQ(fa->FindValueCache("$default")->valueName(), "MA");
    EXPECT_EQ(fa->FindValueCache("upper")->valueName(), "Upper");
    EXPECT_EQ(fa->FindValueCache("Middle"), nullptr);
    // A value may itself be called $DEFAULT. In this study it stands before MA, so its name
    // matches first; in the next study MA comes first and wins by its default flag, although a
    // value with the exact name follows.
    auto b =
        std::make_shared<DefinedStudy>(std::vector<std::pair<std::string, bool>>{{"$DEFAULT", false}, {"MA", true}});
    EXPECT_EQ(foundationFor(b)->FindValueCache("$DEFAULT")->valueName(), "$DEFAULT");
    auto c =
        std::make_shared<DefinedStudy>(std::vector<std::pair<std::string, bool>>{{"MA", true}, {"$DEFAULT", false}});
    EXPECT_EQ(foundationFor(c)->FindValueCache("$DEFAULT")->valueName(), "MA");
    // The lookup itself answers null for an unknown name, while the methods that need a cache to
    // work on raise an error.
    EXPECT_THROW(fa->getStudyValue("Middle", 0), platform::Error);
    EXPECT_THROW(fa->numberOfCachedValues("Middle"), platform::Error);
}

// The foundation is made without initialise, so it has no owner or caches yet. Reading from it and
// publishing through it must both raise a platform error, not return empty results.
TEST(StudyFoundationTest, MembersFailBeforeInitialise) {
    StudyFoundation f;
    EXPECT_THROW(f.numberOfCachedValues(), platform::Error);
    EXPECT_THROW(f.instanceName(), platform::Error);
    StudyValueEvent ev;
    EXPECT_THROW(f.NotifyValue(ev), platform::Error);
}

TEST(StudyFoundationTest, BarsAreCountedFromTheInputsBarNumbers) {
    auto f = foundationFor(std::make_shared<DefinedStudy>(std::vector<std::pair<std::string, bool>>{{"V", true}}));
    StudyValueEvent ev;
    f->notifyInput(ev); // bar number 0: no new bar, as for raw values
    EXPECT_FALSE(f->isNewBar());
    EXPECT_EQ(f->localBarNumber(), 0);
    // A bar number that differs from the last one starts a new bar; the same number again does
    // not. The two notifications with 7 therefore give barNumber 7, the input's own number, but
    // localBarNumber 1, the count of bars this foundation has seen.
    ev.barNumber = 7;
    ev.barStartTime = 46024.375;
    f->notifyInput(ev);
    EXPECT_TRUE(f->isNewBar());
    f->notifyInput(ev);
    EXPECT_FALSE(f->isNewBar());
    EXPECT_EQ(f->barNumber(), 7);
    EXPECT_EQ(f->localBarNumber(), 1);
    // The event has no start time of its own, so NotifyValue fills in the one kept from the last
    // input. It writes into the record passed by reference, which callers must expect.
    StudyValueEvent out;
    out.valueName = "V";
    f->NotifyValue(out);
    EXPECT_EQ(out.barStartTime, 46024.375); // the caller's record
    out.barStartTime = 46024.5;
    f->NotifyValue(out);
    EXPECT_EQ(out.barStartTime, 46024.5); // a start time of its own is kept
}

// Both receivers write to one list, so the list shows the order of delivery. The listener is added
// first on purpose: if order of attachment decided, it would be told first.
TEST(StudyFoundationTest, DependantsHearAValueBeforeListeners) {
    auto owner = std::make_shared<DefinedStudy>(std::vector<std::pair<std::string, bool>>{{"V", true}});
    auto f = foundationFor(owner);
    std::vector<std::string> calls;
    auto listener = std::make_shared<RecordingListener>();
    listener->onNotify = [&](StudyValueEvent&) { calls.push_back("listener"); };
    auto dependant = std::make_shared<RecordingStudy>();
    dependant->onNotify = [&](StudyValueEvent&) { calls.push_back("study"); };
    f->addStudyValueListener(listener, "V", 0); // added first, told last
    f->addStudy(dependant, {"V"}, 0);
    StudyValueEvent ev;
    ev.valueName = "V";
    ev.value = platform::Variant(1.0);
    f->NotifyValue(ev);
    EXPECT_EQ(calls, (std::vector<std::string>{"study", "listener"}));
}

TEST(StudyFoundationTest, BarsRequiredAndParameters) {
    auto owner = std::make_shared<DefinedStudy>(std::vector<std::pair<std::string, bool>>{{"V", true}});
    auto f = foundationFor(owner, 50);
    auto dependant = std::make_shared<RecordingStudy>();
    f->addStudy(dependant, {"V"}, 0);
    // The result is the larger of two needs: the dependant's own, and the cache size plus the
    // argument. With a cache of 50 and an argument of 20 the second is 70, so a dependant needing
    // 100 gives 100 and one needing 60 gives 70.
    dependant->barsRequired = 100;
    EXPECT_EQ(f->numberOfBarsRequired(20), 100);
    dependant->barsRequired = 60;
    EXPECT_EQ(f->numberOfBarsRequired(20), 70);
    // Each call hands out a separate copy. Writing 99 into one copy must leave the foundation's
    // Periods at 3, or a caller could change a running study's settings.
    auto p1 = f->parameters();
    p1->setParameterValue("Periods", "99");
    EXPECT_NE(f->parameters(), p1);
    EXPECT_EQ(f->parameters()->getParameterValue("Periods"), "3");
}

TEST(StudyFoundationTest, InstanceNameWithoutParameters) {
    auto owner = std::make_shared<DefinedStudy>(std::vector<std::pair<std::string, bool>>{{"V", true}});
    owner->StudyDefinition()->shortName("SMA");
    auto f = std::make_shared<StudyFoundation>();
    f->initialise(owner, "id", nullptr, 0, {"Close"}, nullptr);
    // With null parameters the name is still built: the comma after the input value name stays and
    // nothing follows it.
    EXPECT_EQ(f->instanceName(), "SMA(Close,)");
}

class StudyFoundationReplayTest : public testing::FrameworkTest {
protected:
    // The library and manager have member initialisers, so they exist before this body runs
    // although they are declared below it. The library is registered first because the manager
    // needs it to make a Moving Sum. Starting the sum connects it to the source, so later Trade
    // values reach it.
    StudyFoundationReplayTest() {
        AddStudyLibrary(library);
        source = manager->addSource("ES");
        trade = manager->addInput(source, "Trade", "", InputTypeReal, true, 0.25);
        sum = manager->addStudy("Moving Sum", source, {"Trade"}, periods(2));
        manager->startStudy(sum, 0);
    }
    static std::vector<double> values(const std::vector<testing::Received>& received) {
        std::vector<double> out;
        for (const auto& r : received)
            out.push_back(number(r.value));
        return out;
    }
    // Sends 1 to n, one second apart, and starts again from 1 on each call. With two periods,
    // feed(5) gives the sums 1, 3, 5, 7 and 9; a following feed(1) adds 1 to the last input, not
    // to the last sum.
    void feed(int n) {
        for (int i = 1; i <= n; ++i)
            manager->notifyInput(trade, platform::Variant(double(i)), 46024.4 + i / 86400.0);
    }
    std::shared_ptr<testing::TestStudyLibrary> library = std::make_shared<testing::TestStudyLibrary>();
    std::shared_ptr<StudyManager> manager = createStudyManager();
    std::shared_ptr<Study> source;
    std::shared_ptr<Study> sum;
    // Set by addInput in the constructor; the manager needs this handle for each value sent.
    int32_t trade = -1;
};

TEST_F(StudyFoundationReplayTest, ReplayNumbersThatAreRefused) {
    auto listener = std::make_shared<RecordingListener>();
    // The cache must hold something here, since an empty one attaches the receiver without a
    // replay.
    feed(2);
    // A listener has no bars-required figure to ask for, so as-required is refused for it straight
    // away. A dependant can state its need, which is why the foundation lets the same number
    // through for one below.
    expectError([&] { sum->addStudyValueListener(listener, "Sum", ReplayAsRequired); },
                platform::errors::InvalidArgument, "Indicore.StudyFoundation:addStudyValueListener", kReplayText);
    auto dependant = manager->addStudy("Moving Sum", sum, {"Sum"});
    expectError([&] { sum->addStudy(dependant, {"Sum"}, -3); }, platform::errors::InvalidArgument,
                "Indicore.StudyFoundation:addStudy", kReplayText);
    // Accepted by the foundation and refused by the single cache's replay.
    expectError([&] { sum->addStudy(dependant, {"Sum"}, ReplayAsRequired); }, platform::errors::InvalidArgument,
                "Indicore.StudyValueCache:replayValues", kReplayText);
}

// Five values are asked for but none exist, so there is nothing to replay and no completion comes
// back. The next value must then reach the dependant without runTasks, which shows that it was
// attached inside the call.
TEST_F(StudyFoundationReplayTest, AnEmptyCacheAttachesAtOnce) {
    auto dependant = manager->addStudy("Moving Sum", sum, {"Sum"});
    EXPECT_EQ(sum->addStudy(dependant, {"Sum"}, 5), nullptr);
    feed(1);
    EXPECT_EQ(dependant->numberOfCachedValues(), 1);
}

TEST_F(StudyFoundationReplayTest, NoValuesToReplayOrNoSuchValueAttachesWithoutATask) {
    feed(2); // sums 1 3
    // The periods 10 and 11 differ so that the bars-required check at the end can tell which of
    // the two studies was counted.
    auto dependant = manager->addStudy("Moving Sum", sum, {"Sum"}, periods(10));
    EXPECT_EQ(sum->addStudy(dependant, {"Sum"}, 0), nullptr);
    auto listener = std::make_shared<RecordingListener>();
    EXPECT_EQ(sum->addStudyValueListener(listener, "Sum", 0), nullptr);
    auto stray = manager->addStudy("Moving Sum", sum, {"Sum"}, periods(11));
    EXPECT_EQ(sum->addStudy(stray, {"Average"}, 2), nullptr); // names no value: not attached
    // The sum 2 + 1 reaches both at once.
    feed(1);
    // These checks come before runTasks, so a receiver that was only queued for attachment would
    // fail them.
    EXPECT_EQ(dependant->numberOfCachedValues(), 1);
    EXPECT_EQ(values(listener->received), (std::vector<double>{3}));
    EXPECT_EQ(stray->numberOfCachedValues(), 0);
    runTasks();
    EXPECT_EQ(stray->numberOfCachedValues(), 0);
    EXPECT_EQ(sum->numberOfBarsRequired(), 10); // the dependant's need; the stray is not a dependant
}

TEST_F(StudyFoundationReplayTest, AListenerJoinsLateAfterItsReplay) {
    feed(5); // sums 1 3 5 7 9
    auto listener = std::make_shared<RecordingListener>();
    // Asking for two values picks the last two sums, 7 and 9. The sum 11 arrives before the loop
    // has run, so the replay must carry it on to the listener; 13 comes after completion and is
    // delivered live. A value lost or sent twice at the changeover would show in the list.
    auto completion = sum->addStudyValueListener(listener, "$DEFAULT", 2);
    ASSERT_NE(completion, nullptr);
    manager->notifyInput(trade, platform::Variant(6.0), 46024.5); // 11, cached during the replay
    runTasks();
    manager->notifyInput(trade, platform::Variant(7.0), 46024.6); // 13, live
    std::vector<double> got;
    for (const auto& r : listener->received)
        got.push_back(number(r.value));
    EXPECT_EQ(got, (std::vector<double>{7, 9, 11, 13}));
    EXPECT_EQ(listener->received[0].valueName, "Sum"); // the cache's own name
}

TEST_F(StudyFoundationReplayTest, AListenerRemovedDuringItsReplayIsNotAttached) {
    feed(3);
    auto listener = std::make_shared<RecordingListener>();
    auto completion = sum->addStudyValueListener(listener, "Sum", ReplayAll);
    ASSERT_NE(completion, nullptr);
    // Removal has to reach the pending replay as well as the attached listeners. Otherwise the
    // task would deliver 1, 3 and 5 and then attach a listener that its owner had already taken
    // off.
    sum->removeStudyValueListener(listener);
    runTasks();
    EXPECT_TRUE(listener->received.empty());
    feed(1);
    EXPECT_TRUE(listener->received.empty());
}

TEST_F(StudyFoundationReplayTest, AListenerAddedAgainDuringItsCancelledReplayWaitsForItsNewReplay) {
    feed(5); // sums 1 3 5 7 9
    auto listener = std::make_shared<RecordingListener>();
    // Two replays for one listener now overlap, the first of them cancelled. Being shorter, it
    // completes while the second is still running, and its completion must not attach the
    // listener.
    auto first = sum->addStudyValueListener(listener, "Sum", 1); // one value: completes first
    ASSERT_NE(first, nullptr);
    sum->removeStudyValueListener(listener);
    ASSERT_NE(sum->addStudyValueListener(listener, "Sum", ReplayAll), nullptr);
    // A value arriving when the cancelled replay completes belongs to the running one, not to a live list.
    auto spy = std::make_shared<CompletionSpy>();
    // Sends the input 6 at the moment the cancelled replay completes. If that completion had
    // attached the listener, the sum 11 would arrive live and again from the running replay, so
    // the test counts it as exactly one.
    spy->onCompleted = [&] { manager->notifyInput(trade, platform::Variant(6.0), 46024.5); }; // sum 11
    first->addTaskCompletionListener(spy);
    runTasks();
    ASSERT_EQ(spy->calls, 1);
    manager->notifyInput(trade, platform::Variant(7.0), 46024.6); // 13, live
    std::vector<double> got;
    for (const auto& r : listener->received)
        got.push_back(number(r.value));
    EXPECT_EQ(std::count(got.begin(), got.end(), 11.0), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), 13.0), 1);
    EXPECT_EQ(got, (std::vector<double>{1, 3, 5, 7, 9, 11, 13})); // nothing of the replay started before removal
}

// Removed while its replay runs and added again with no replay: live values only, each once, and none of
// the old replay's history after them.
TEST_F(StudyFoundationReplayTest, AListenerAddedAgainWithoutAReplayGetsOnlyLiveValues) {
    feed(5); // sums 1 3 5 7 9
    // The same steps must hold for both ways of replaying: from the single cache and through the
    // study's values. The cast reaches the foundation, where the choice is made.
    for (bool byStudyValues : {false, true}) {
        std::dynamic_pointer_cast<MovingSum>(sum)->foundation().ReplayUsingStudyValues(byStudyValues);
        auto listener = std::make_shared<RecordingListener>();
        ASSERT_NE(sum->addStudyValueListener(listener, "Sum", ReplayAll), nullptr);
        loop.advance(5); // one step of the replay may run
        // The step above may already have delivered some history, so the checks count from here
        // instead of expecting an empty list.
        const size_t before = listener->received.size();
        sum->removeStudyValueListener(listener);
        sum->addStudyValueListener(listener, "Sum", 0);
        manager->notifyInput(trade, platform::Variant(6.0), 46024.5);
        runTasks();
        manager->notifyInput(trade, platform::Variant(7.0), 46024.6);
        ASSERT_EQ(listener->received.size(), before + 2) << byStudyValues;
        // Expected values are read back from the study because the sum carries its inputs over to
        // the second pass: the input 6 gives 5 + 6 = 11 in the first pass but 7 + 6 = 13 in the
        // second. Reference 0 is the latest value and -1 the one before it.
        EXPECT_EQ(number(listener->received[before].value), number(sum->getStudyValue("Sum", -1).value));
        EXPECT_EQ(number(listener->received[before + 1].value), number(sum->getStudyValue("Sum", 0).value));
    }
}

// The error has the number and words of a Visual Basic call on an unset object, so callers that
// test for that number still match.
TEST_F(StudyFoundationReplayTest, ANullListenerIsRefused) {
    expectError([&] { sum->addStudyValueListener(nullptr, "Sum", 0); }, platform::vberr::ObjectNotSet,
                "Indicore.StudyFoundation:addStudyValueListener", "Object variable or With block variable not set");
}

TEST_F(StudyFoundationReplayTest, SeveralValueNamesReplayThroughTheStudysValues) {
    feed(3); // sums 1 3 5, counts 1 2 2
    // Names are matched by position: the target's A takes Sum and its B takes Count. The target
    // was not made by the manager, so the test initialises it and puts it in the study table
    // itself.
    auto target = std::make_shared<RecordingStudy>(std::vector<std::string>{"A", "B"});
    StudyTableEntry row;
    row.Study = target;
    row.studyID = "pair";
    target->initialise("pair", nullptr, 0, {}, nullptr, nullptr);
    StudyTable::current()->add(row);
    // Two values of each name are replayed, step by step and not name by name: A=3 and B=2 first,
    // then A=5 and B=2. A target that combines its inputs thus sees the values that belong
    // together side by side.
    auto completion = sum->addStudy(target, {"Sum", "Count"}, 2);
    ASSERT_NE(completion, nullptr);
    runTasks();
    std::vector<std::string> got;
    for (const auto& r : target->received)
        got.push_back(r.valueName + "=" + platform::CStr(r.value));
    EXPECT_EQ(got, (std::vector<std::string>{"A=3", "B=2", "A=5", "B=2"}));
    target->received.clear();
    feed(1); // live now: Sum 1+... and Count
    ASSERT_EQ(target->received.size(), 2u);
    EXPECT_EQ(target->received[0].valueName, "A");
    EXPECT_EQ(target->received[1].valueName, "B");

    // As required: as many values as the dependant says it needs.
    auto needy = std::make_shared<RecordingStudy>(std::vector<std::string>{"A", "B"});
    // A need of one value gives one A and one B, so two records arrive. With several names
    // as-required is accepted, unlike the single-name case. The sum replayed is 3 + 1 = 4, the
    // latest.
    needy->barsRequired = 1;
    row.Study = needy;
    row.studyID = "needy";
    needy->initialise("needy", nullptr, 0, {}, nullptr, nullptr);
    StudyTable::current()->add(row);
    ASSERT_NE(sum->addStudy(needy, {"Sum", "Count"}, ReplayAsRequired), nullptr);
    runTasks();
    ASSERT_EQ(needy->received.size(), 2u);
    EXPECT_EQ(needy->received[0].valueName, "A");
    EXPECT_EQ(number(needy->received[0].value), number(sum->getStudyValue("Sum", 0).value));
}

// A bar study of the test's own: four values per bar, replayed through its study values.
class FakeBarStudy : public DefinedStudy, public BarStudy {
public:
    FakeBarStudy() : DefinedStudy({{"Open", false}, {"High", false}, {"Low", false}, {"Close", true}}) {}
    // Set after construction, because initialise takes a shared pointer to the owner and none
    // exists while the constructor runs. The two forwarding methods below use it unchecked, so it
    // must be set before either is called.
    std::shared_ptr<StudyFoundation> foundation;
    std::shared_ptr<indicore::Bars> Bars() const override { return nullptr; }
    std::string closeValueName() const override { return "Close"; }
    std::string highValueName() const override { return "High"; }
    std::string lowValueName() const override { return "Low"; }
    std::string openValueName() const override { return "Open"; }
    void switchUnderlyingStudy(std::shared_ptr<InputStudy>) override {}
    StudyValue getStudyValue(const std::string& name, int32_t ref) const override {
        return foundation->getStudyValue(name, ref);
    }
    int32_t numberOfCachedValues(const std::string& name) const override {
        return foundation->numberOfCachedValues(name);
    }
};

TEST_F(StudyFoundationReplayTest, ADependantOfABarStudysCloseGetsWholeBars) {
    auto bars = std::make_shared<FakeBarStudy>();
    bars->foundation = std::make_shared<StudyFoundation>();
    bars->foundation->initialise(bars, "bars", nullptr, 0, {"Trade"}, source);
    bars->foundation->ReplayUsingStudyValues(true);
    // Each value is ten times the bar number plus the length of its name, so it can be traced
    // back: bar 1 gives Open 14, High 14, Low 13 and Close 15, and bar 2 gives ten more for each.
    // The caches are filled directly, so nothing is published yet.
    for (int bar = 1; bar <= 2; ++bar)
        for (const char* name : {"Open", "High", "Low", "Close"})
            bars->foundation->FindValueCache(name)->addValue(
                platform::Variant(bar * 10.0 + static_cast<double>(std::string(name).size())), bar,
                46024.4 + bar / 1440.0);
    auto target = std::make_shared<RecordingStudy>(std::vector<std::string>{"Price"});
    target->initialise("onbars", nullptr, 0, {}, nullptr, nullptr);
    StudyTableEntry row;
    row.Study = target;
    row.studyID = "onbars";
    StudyTable::current()->add(row);
    // Only Close is asked for, yet the replay sends all four values of each bar under the target's
    // one input name, Price. Two bars give eight records, each bar ending with its close.
    ASSERT_NE(bars->foundation->addStudy(target, {"Close"}, ReplayAll), nullptr);
    runTasks();
    std::vector<double> got;
    for (const auto& r : target->received) {
        got.push_back(number(r.value));
        EXPECT_EQ(r.valueName, "Price");
    }
    EXPECT_EQ(got, (std::vector<double>{14, 14, 13, 15, 24, 24, 23, 25}));
    // Live, only the close is delivered.
    StudyValueEvent open;
    open.valueName = "Open";
    open.value = platform::Variant(1.0);
    bars->foundation->NotifyValue(open);
    EXPECT_EQ(target->received.size(), 8u);
    StudyValueEvent close;
    close.valueName = "Close";
    close.value = platform::Variant(2.0);
    bars->foundation->NotifyValue(close);
    EXPECT_EQ(target->received.size(), 9u);

    // The close is recognised whatever its case.
    auto lower = std::make_shared<RecordingStudy>(std::vector<std::string>{"Price"});
    lower->initialise("lower", nullptr, 0, {}, nullptr, nullptr);
    row.Study = lower;
    row.studyID = "lower";
    StudyTable::current()->add(row);
    ASSERT_NE(bars->foundation->addStudy(lower, {"close"}, ReplayAll), nullptr);
    runTasks();
    EXPECT_EQ(lower->received.size(), 8u);

    // A listener's replay through the study values carries the value name upper-cased.
    auto listener = std::make_shared<RecordingListener>();
    // A listener gets just the value it named, not whole bars: the two closes, 15 and 25.
    ASSERT_NE(bars->foundation->addStudyValueListener(listener, "close", ReplayAll), nullptr);
    runTasks();
    ASSERT_EQ(listener->received.size(), 2u);
    EXPECT_EQ(listener->received[0].valueName, "CLOSE");
    EXPECT_EQ(number(listener->received[1].value), 25);
}

// An output that no one took publishes nothing; a receiver that comes to take it, in any of the ways one
// can, hears its values from then on: a listener attached at once or after a replay, a dependant attached
// at once, and a listener attached again after all were removed.
TEST_F(StudyFoundationReplayTest, AReceiverOfAnOutputNoOneTookHearsItsValuesFromThenOn) {
    using Heard = std::function<std::vector<double>()>;
    struct Case {
        const char* name;
        std::function<Heard(Study&)> attach;
        std::vector<double> heard;
    };
    const auto listen = [](Study& study, int32_t replay) -> Heard {
        auto listener = std::make_shared<RecordingListener>();
        study.addStudyValueListener(listener, "Sum", replay);
        // The returned function holds the listener by shared pointer, which keeps it alive after
        // this lambda has ended.
        return [listener] { return values(listener->received); };
    };
    const auto depend = [this, listen](Study& study) -> Heard {
        // The dependant is made with the fixture's sum as its input but never started, so it hears
        // nothing from there. Adding it to the study under test is what connects it. Its period of
        // 1 makes its sums equal to the values it receives, and the listener on it reports them.
        auto dependant = manager->addStudy("Moving Sum", sum, {"Sum"}, periods(1));
        Heard heard = listen(*dependant, 0);
        study.addStudy(dependant, {"Sum"}, 0);
        return heard;
    };
    const std::vector<Case> cases = {
        {"a listener at once", [&](Study& study) { return listen(study, 0); }, {2, 3}},
        {"a listener after a replay", [&](Study& study) { return listen(study, 1); }, {1, 2, 3}},
        {"a dependant at once", [&](Study& study) { return depend(study); }, {2, 3}},
        {"a listener again after all were removed",
         [&](Study& study) {
             auto gone = std::make_shared<RecordingListener>();
             study.addStudyValueListener(gone, "Sum", 0);
             study.removeStudyValueListener(gone);
             return listen(study, 0);
         },
         {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a new study, because one that already had a receiver would no longer be
        // an output that no one took. The period of 1 makes each sum equal its input.
        auto study = manager->addStudy("Moving Sum", source, {"Trade"}, periods(1));
        manager->startStudy(study, 0);
        // This value comes before there is a receiver, so only the replay case, which asks for one
        // cached value, may hear the 1.
        manager->notifyInput(trade, platform::Variant(1.0), 46024.4);
        const Heard heard = c.attach(*study);
        // Lets a replay finish before 2 and 3 are sent, so that those two are live in every case.
        runTasks();
        for (const double value : {2.0, 3.0})
            manager->notifyInput(trade, platform::Variant(value), 46024.5);
        EXPECT_EQ(heard(), c.heard);
    }
}

} // namespace
} // namespace indicore
