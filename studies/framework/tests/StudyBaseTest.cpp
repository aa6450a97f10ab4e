#include "studies/framework/StudyBase.h"

#include "platform/Error.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"
#include "studies/framework/tests/StudyTestSupport.h"
#include "studies/framework/tests/TestStudyLibrary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace indicore {
namespace {

using testing::MovingSum;
using testing::number;
using testing::periods;
using testing::RecordingListener;

using StudyBaseTest = testing::FrameworkTest;

// Sees what the frame hands to a study's own procedures.
class Probe : public StudyBase {
public:
    std::vector<std::string> calls;
    std::shared_ptr<StudyValueCache> cacheAtInitialise;
    bool newBarSeen = false;

    using StudyBase::foundation;

private:
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>&, int32_t,
                          const std::vector<std::string>&, const std::shared_ptr<Study>&,
                          const std::shared_ptr<periodix::Session>&) override {
        calls.push_back("customInitialise " + id);
        cacheAtInitialise = valueCache("Sum");
    }
    void customNotify(StudyValueEvent& ev) override {
        newBarSeen = foundation().isNewBar();
        calls.push_back("customNotify " + ev.valueName);
        cacheAtInitialise->addValue(ev.value, ev.barNumber, ev.timestamp, ev.barStartTime);
        notifyValue(*cacheAtInitialise, ev.value, ev);
    }
    int32_t customNumberOfBarsRequired() const override { return 7; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override {
        return testing::movingSumDefinition();
    }
};

TEST_F(StudyBaseTest, BeforeInitialiseOnlyTheDefinitionAndTickSizesAnswer) {
    auto probe = std::make_shared<Probe>();
    EXPECT_EQ(probe->id(), "");
    EXPECT_EQ(probe->StudyDefinition()->name(), "Moving Sum");
    EXPECT_EQ(probe->baseStudy(), probe);
    probe->setInputTicksize("Value", 0.25);
    EXPECT_EQ(probe->getValueTicksize("Sum"), 0.0);
    StudyValueEvent ev;
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { probe->instanceName(); }, [&] { probe->numberOfBarsRequired(); },
             [&] { probe->numberOfCachedValues(); }, [&] { probe->getStudyValue("Sum", 0); },
             [&] { probe->addStudyValueListener(std::make_shared<RecordingListener>(), "Sum", 0); },
             [&] { probe->notify(ev); }})
        testing::expectError(call, platform::vberr::ObjectNotSet);
    EXPECT_TRUE(probe->calls.empty());
}

TEST_F(StudyBaseTest, FrameRunsTheFoundationFirstAndPublishesUnderTheDefinitionsName) {
    auto probe = std::make_shared<Probe>();
    probe->initialise("p1", periods(4), 3, {"Trade"}, nullptr, nullptr);
    ASSERT_EQ(probe->calls, std::vector<std::string>{"customInitialise p1"});
    ASSERT_NE(probe->cacheAtInitialise, nullptr); // the caches exist when the study looks them up
    EXPECT_EQ(probe->id(), "p1");
    EXPECT_EQ(probe->instanceName(), "MSUM(Trade,4)");
    EXPECT_EQ(probe->numberOfBarsRequired(), 7 + 3);
    EXPECT_EQ(probe->parameters()->getParameterValue("Periods"), "4");

    auto listener = std::make_shared<RecordingListener>();
    probe->addStudyValueListener(listener, "sum", 0);
    StudyValueEvent ev;
    ev.value = platform::Variant(2.5);
    ev.valueName = "Value";
    ev.barNumber = 1;
    ev.timestamp = 45000.5;
    ev.barStartTime = 45000.25;
    probe->notify(ev);
    EXPECT_TRUE(probe->newBarSeen);
    ASSERT_EQ(listener->received.size(), 1u);
    EXPECT_EQ(listener->received[0].valueName, "Sum");
    EXPECT_EQ(listener->received[0].source, testing::objectOf(probe));
    EXPECT_EQ(listener->received[0].barNumber, 1);
    EXPECT_EQ(number(probe->getStudyValue("$default", 0).value), 2.5);
    EXPECT_EQ(probe->numberOfCachedValues(), 1);

    ev.timestamp = 45000.6;
    probe->notify(ev);
    EXPECT_FALSE(probe->newBarSeen);
}

TEST_F(StudyBaseTest, ThePublishedRecordDoesNotKeepTheStudyAlive) {
    std::weak_ptr<Study> gone;
    auto listener = std::make_shared<RecordingListener>();
    {
        auto sum = std::make_shared<MovingSum>();
        sum->initialise("s", periods(2), 0, {"Trade"}, nullptr, nullptr);
        sum->addStudyValueListener(listener, "Sum", 0);
        StudyValueEvent ev;
        ev.value = platform::Variant(1.0);
        sum->notify(ev);
        gone = sum;
    }
    EXPECT_EQ(listener->received.size(), 1u);
    EXPECT_TRUE(gone.expired());
}

// A listener's error reaches the caller of notify, and the study's record is ready for the next value.
TEST_F(StudyBaseTest, AListenersErrorLeavesThePublisherReadyForTheNextValue) {
    auto sum = std::make_shared<MovingSum>();
    sum->initialise("s", periods(2), 0, {"Trade"}, nullptr, nullptr);
    auto listener = std::make_shared<RecordingListener>();
    bool fail = true;
    listener->onNotify = [&](StudyValueEvent& ev) {
        ev.valueName = "renamed"; // the record is the listener's to change
        if (fail) throw platform::Error(5, "listener", "no");
    };
    sum->addStudyValueListener(listener, "Sum", 0);
    StudyValueEvent ev;
    ev.value = platform::Variant(1.0);
    EXPECT_THROW(sum->notify(ev), platform::Error);
    fail = false;
    ev.value = platform::Variant(2.0);
    sum->notify(ev);
    ASSERT_EQ(listener->received.size(), 2u);
    EXPECT_EQ(listener->received[1].valueName, "Sum");
    EXPECT_EQ(number(listener->received[1].value), 3);
    EXPECT_EQ(listener->received[1].source, testing::objectOf(sum));
}

// A listener's error on a routed value ends the listeners' notification too: a listener removed after it
// is let go at once, not kept as if a notification were still under way.
TEST_F(StudyBaseTest, AListenersErrorOnARoutedValueEndsItsNotification) {
    auto sum = std::make_shared<MovingSum>();
    sum->initialise("s", periods(2), 0, {"Trade"}, nullptr, nullptr);
    auto listener = std::make_shared<RecordingListener>();
    listener->onNotify = [&](StudyValueEvent&) {
        if (listener->received.size() == 3) throw platform::Error(5, "listener", "no");
    };
    sum->addStudyValueListener(listener, "Sum", 0);
    StudyValueEvent ev;
    ev.value = platform::Variant(1.0);
    sum->notify(ev);
    sum->notify(ev); // routed from here on
    EXPECT_THROW(sum->notify(ev), platform::Error);
    std::weak_ptr<RecordingListener> weak = listener;
    sum->removeStudyValueListener(listener);
    listener.reset();
    EXPECT_TRUE(weak.expired());
}

// Publishes a value under a name that has no cache, as a study that answers getStudyValue itself does,
// and counts its values after publishing (so that it is still there when it carries on).
class NamedPublisher : public StudyBase {
public:
    int values = 0;
    int afterPublishing = 0;

private:
    void customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>&, int32_t,
                          const std::vector<std::string>&, const std::shared_ptr<Study>&,
                          const std::shared_ptr<periodix::Session>&) override {}
    void customNotify(StudyValueEvent& ev) override {
        ++values;
        notifyValue(kSpread, platform::Variant(number(ev.value) * 2), ev);
        ++afterPublishing;
    }
    int32_t customNumberOfBarsRequired() const override { return 0; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override {
        return testing::movingSumDefinition();
    }
    const std::string kSpread = "Spread";
};

// Fed directly with no receiver, a study publishing by name reaches no one; a listener added later gets
// the next value under the name, and one that lets go of the study's last reference during its call
// leaves the study there until the study has finished with the value.
TEST_F(StudyBaseTest, APublisherByNameReachesListenersAddedLaterAndOutlivesTheirLettingGo) {
    auto study = std::make_shared<NamedPublisher>();
    study->initialise("n", nullptr, 0, {"Trade"}, nullptr, nullptr);
    StudyValueEvent ev;
    ev.value = platform::Variant(1.0);
    ev.barNumber = 1;
    study->notify(ev);
    EXPECT_EQ(study->afterPublishing, 1);

    auto listener = std::make_shared<RecordingListener>();
    study->addStudyValueListener(listener, "spread", 0);
    ev.value = platform::Variant(2.0);
    study->notify(ev);
    ASSERT_EQ(listener->received.size(), 1u);
    EXPECT_EQ(listener->received[0].valueName, "Spread");
    EXPECT_EQ(number(listener->received[0].value), 4);
    EXPECT_EQ(listener->received[0].source, testing::objectOf(study));

    std::weak_ptr<NamedPublisher> watched = study;
    NamedPublisher* raw = study.get();
    listener->onNotify = [&](StudyValueEvent&) {
        study.reset();
        EXPECT_FALSE(watched.expired()); // held until the study has finished
    };
    ev.value = platform::Variant(3.0);
    raw->notify(ev);
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(listener->received.size(), 2u);
}

// The numbers the receiver heard, in order.
std::vector<double> sums(const std::vector<testing::Received>& received) {
    std::vector<double> out;
    for (const auto& r : received)
        out.push_back(number(r.value));
    return out;
}

// Hands the study the values 1 to 5, one each.
void feedOneToFive(Study& study) {
    StudyValueEvent ev;
    for (int i = 1; i <= 5; ++i) {
        ev.value = platform::Variant(double(i));
        study.notify(ev);
    }
}

// What the receivers of an output do during its delivery shapes the rest of it as the lists say: the
// dependant's record is its own (the listeners still get the output's), a listener it adds hears the
// same value after the others and one it removes does not, and a dependant it adds waits for the next
// value, which then reaches both in the order they were added.
TEST_F(StudyBaseTest, AnOutputsReceiversAreTheListsAsTheyStandAtEachStepOfTheDelivery) {
    using testing::RecordingStudy;
    auto sum = std::make_shared<MovingSum>();
    sum->initialise("s", periods(2), 0, {"Trade"}, nullptr, nullptr);
    auto dependant = std::make_shared<RecordingStudy>();
    auto later = std::make_shared<RecordingStudy>();
    auto first = std::make_shared<RecordingListener>();
    auto second = std::make_shared<RecordingListener>();
    sum->addStudy(dependant, {"Sum"}, 0);
    sum->addStudyValueListener(first, "Sum", 0);
    int values = 0;
    dependant->onNotify = [&](StudyValueEvent& ev) {
        switch (++values) {
        case 1: // the record is the dependant's to change
            ev.valueName = "changed";
            ev.value = platform::Variant(std::string("text"));
            ev.source = nullptr;
            break;
        case 2:
            sum->addStudyValueListener(second, "Sum", 0);
            break;
        case 3:
            sum->removeStudyValueListener(first);
            break;
        case 4:
            sum->addStudy(later, {"Sum"}, 0);
            break;
        default:
            break;
        }
    };
    feedOneToFive(*sum);
    // The sums of the last two values: 1, 3, 5, 7, 9.
    EXPECT_EQ(sums(dependant->received), (std::vector<double>{1, 3, 5, 7, 9}));
    EXPECT_EQ(sums(first->received), (std::vector<double>{1, 3}));
    EXPECT_EQ(sums(second->received), (std::vector<double>{3, 5, 7, 9}));
    EXPECT_EQ(sums(later->received), (std::vector<double>{9}));
    for (const auto& r : dependant->received) {
        EXPECT_EQ(r.valueName, "in");
        EXPECT_EQ(r.source, testing::objectOf(sum));
    }
    ASSERT_EQ(first->received.size(), 2u);
    EXPECT_EQ(first->received[0].valueName, "Sum");
    EXPECT_EQ(first->received[0].source, testing::objectOf(sum));
    EXPECT_EQ(later->received[0].valueName, "in");
}

// Listeners and dependants of one output hear each value in the order they were added, whether one or
// several take it, and after any of them is removed.
TEST_F(StudyBaseTest, ReceiversOfOneOutputHearEachValueInTheOrderAdded) {
    using testing::RecordingStudy;
    auto sum = std::make_shared<MovingSum>();
    sum->initialise("s", periods(2), 0, {"Trade"}, nullptr, nullptr);
    std::vector<std::string> heard;
    auto a = std::make_shared<RecordingStudy>();
    auto b = std::make_shared<RecordingStudy>();
    a->onNotify = [&](StudyValueEvent&) { heard.push_back("a"); };
    b->onNotify = [&](StudyValueEvent&) { heard.push_back("b"); };
    auto x = std::make_shared<RecordingListener>();
    auto y = std::make_shared<RecordingListener>();
    x->onNotify = [&](StudyValueEvent&) { heard.push_back("x"); };
    y->onNotify = [&](StudyValueEvent&) { heard.push_back("y"); };
    StudyValueEvent ev;
    ev.value = platform::Variant(1.0);
    auto deliver = [&] {
        heard.clear();
        sum->notify(ev);
        return heard;
    };
    sum->addStudyValueListener(x, "Sum", 0);
    EXPECT_EQ(deliver(), (std::vector<std::string>{"x"}));
    sum->addStudy(a, {"Sum"}, 0);
    EXPECT_EQ(deliver(), (std::vector<std::string>{"a", "x"}));
    sum->addStudyValueListener(y, "Sum", 0);
    sum->addStudy(b, {"Sum"}, 0);
    EXPECT_EQ(deliver(), (std::vector<std::string>{"a", "b", "x", "y"}));
    sum->removeStudyValueListener(x);
    EXPECT_EQ(deliver(), (std::vector<std::string>{"a", "b", "y"}));
    sum->addStudyValueListener(x, "Sum", 0);
    EXPECT_EQ(deliver(), (std::vector<std::string>{"a", "b", "y", "x"}));
}

// A study that takes numbers on another study's output (the moving sum does) keeps, value by value, what
// the same study keeps when it is handed each record instead: values, bar numbers, times, its bar count;
// and the output's listener still gets the output's own record.
TEST_F(StudyBaseTest, AStudyTakingNumbersKeepsWhatItKeepsWhenHandedRecords) {
    auto sum = std::make_shared<MovingSum>();
    sum->initialise("s", periods(2), 0, {"Trade"}, nullptr, nullptr);
    auto taking = std::make_shared<MovingSum>();
    taking->initialise("t", periods(3), 0, {"Value"}, nullptr, nullptr);
    auto handed = std::make_shared<MovingSum>();
    handed->initialise("h", periods(3), 0, {"Value"}, nullptr, nullptr);
    sum->addStudy(taking, {"Sum"}, 0);
    auto listener = std::make_shared<RecordingListener>();
    listener->onNotify = [&](StudyValueEvent& ev) {
        StudyValueEvent copy = ev;
        handed->notify(copy);
    };
    sum->addStudyValueListener(listener, "Sum", 0);
    StudyValueEvent ev;
    // Two values a bar; a bar start time of 0 is the current bar's.
    for (int i = 0; i < 8; ++i) {
        ev.value = platform::Variant(1.5 * i);
        ev.barNumber = 1 + i / 2;
        ev.timestamp = 46000 + 0.001 * i;
        ev.barStartTime = i % 2 == 0 ? 46000 + 0.001 * i : 0;
        sum->notify(ev);
    }
    ASSERT_EQ(listener->received.size(), 8u);
    for (const auto& r : listener->received) {
        EXPECT_EQ(r.valueName, "Sum");
        EXPECT_EQ(r.source, testing::objectOf(sum));
    }
    for (const char* name : {"Sum", "Count"}) {
        ASSERT_EQ(taking->numberOfCachedValues(name), 8) << name;
        ASSERT_EQ(handed->numberOfCachedValues(name), 8) << name;
        for (int ref = 1; ref <= 8; ++ref) {
            const StudyValue a = taking->getStudyValue(name, ref);
            const StudyValue b = handed->getStudyValue(name, ref);
            EXPECT_EQ(number(a.value), number(b.value)) << name << ref;
            EXPECT_EQ(a.barNumber, b.barNumber) << name << ref;
            EXPECT_EQ(a.timestamp, b.timestamp) << name << ref;
            EXPECT_EQ(a.barStartTime, b.barStartTime) << name << ref;
        }
    }
    EXPECT_EQ(number(taking->getStudyValue("Sum", 0).value), 13.5 + 16.5 + 19.5);
    EXPECT_EQ(taking->foundation().localBarNumber(), handed->foundation().localBarNumber());
}

// A dependant that takes numbers, whose own listener changes the output's listeners during its call: the
// rest of that delivery follows the lists as they then stand, as it does for a dependant handed records.
TEST_F(StudyBaseTest, ListenersChangedDuringANumberTakingDependantsCallAreAskedAgain) {
    auto sum = std::make_shared<MovingSum>();
    sum->initialise("s", periods(2), 0, {"Trade"}, nullptr, nullptr);
    auto taking = std::make_shared<MovingSum>();
    taking->initialise("t", periods(1), 0, {"Value"}, nullptr, nullptr);
    sum->addStudy(taking, {"Sum"}, 0);
    auto first = std::make_shared<RecordingListener>();
    auto second = std::make_shared<RecordingListener>();
    auto hook = std::make_shared<RecordingListener>();
    sum->addStudyValueListener(first, "Sum", 0);
    int values = 0;
    hook->onNotify = [&](StudyValueEvent&) {
        if (++values == 2) sum->addStudyValueListener(second, "Sum", 0);
        if (values == 3) sum->removeStudyValueListener(first);
    };
    taking->addStudyValueListener(hook, "Sum", 0);
    feedOneToFive(*sum);
    // The sums of the last two values: 1, 3, 5, 7, 9; the taking study's sum of one is the same.
    EXPECT_EQ(sums(hook->received), (std::vector<double>{1, 3, 5, 7, 9}));
    EXPECT_EQ(sums(first->received), (std::vector<double>{1, 3}));
    EXPECT_EQ(sums(second->received), (std::vector<double>{3, 5, 7, 9}));
    for (const auto& r : second->received) {
        EXPECT_EQ(r.valueName, "Sum");
        EXPECT_EQ(r.source, testing::objectOf(sum));
    }
}

// A listener may leave the output's record naming another source and value and holding an object: the
// next value still reaches every receiver as the output's own, whether the output goes to the listener
// alone or first to a study that takes numbers, and the object is let go of when the delivery is over.
TEST_F(StudyBaseTest, AListenerThatRewritesTheRecordHearsTheOutputsOwnOnTheNextValue) {
    struct Held : platform::Object {};
    for (const bool withTaker : {false, true}) {
        SCOPED_TRACE(withTaker ? "after a study taking numbers" : "the listener alone");
        auto sum = std::make_shared<MovingSum>();
        sum->initialise("s", periods(2), 0, {"Trade"}, nullptr, nullptr);
        auto taking = std::make_shared<MovingSum>();
        taking->initialise("t", periods(1), 0, {"Value"}, nullptr, nullptr);
        auto heard = std::make_shared<RecordingListener>();
        taking->addStudyValueListener(heard, "Sum", 0);
        if (withTaker) sum->addStudy(taking, {"Sum"}, 0);
        auto listener = std::make_shared<RecordingListener>();
        std::weak_ptr<Held> held;
        int values = 0;
        listener->onNotify = [&](StudyValueEvent& ev) {
            if (++values % 2 == 0) return;
            auto object = std::make_shared<Held>();
            held = object;
            ev.valueName = "changed";
            ev.value = platform::Variant(std::shared_ptr<platform::Object>(object));
            ev.source = nullptr;
        };
        sum->addStudyValueListener(listener, "Sum", 0);
        StudyValueEvent ev;
        for (int i = 1; i <= 5; ++i) {
            ev.value = platform::Variant(double(i));
            sum->notify(ev);
            EXPECT_TRUE(held.expired());
        }
        EXPECT_EQ(sums(listener->received), (std::vector<double>{1, 3, 5, 7, 9}));
        for (const auto& r : listener->received) {
            EXPECT_EQ(r.valueName, "Sum");
            EXPECT_EQ(r.source, testing::objectOf(sum));
        }
        EXPECT_EQ(sums(heard->received), withTaker ? (std::vector<double>{1, 3, 5, 7, 9}) : std::vector<double>{});
    }
}

// A value given with no bar start time, 0 or -0, is published with the current bar's; any other, as given.
TEST_F(StudyBaseTest, AValueWithNoBarStartTimeIsPublishedWithTheCurrentBars) {
    auto sum = std::make_shared<MovingSum>();
    sum->initialise("s", periods(2), 0, {"Trade"}, nullptr, nullptr);
    auto listener = std::make_shared<RecordingListener>();
    std::vector<double> starts;
    listener->onNotify = [&](StudyValueEvent& ev) { starts.push_back(ev.barStartTime); };
    sum->addStudyValueListener(listener, "Sum", 0);
    StudyValueEvent ev;
    ev.value = platform::Variant(1.0);
    ev.barNumber = 1;
    for (const double start : {5.0, 0.0, -0.0, 7.0, 0.0}) {
        ev.barStartTime = start;
        sum->notify(ev);
    }
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_EQ(starts, (std::vector<double>{5, 5, 5, 7, 5}));
    EXPECT_FALSE(std::signbit(starts[2]));
}

// Publishes each input Double, or its whole part as a Long, to a cache it was handed, which is no output
// of its own.
class ForeignPublisher : public StudyBase {
public:
    std::shared_ptr<StudyValueCache> target;
    bool asLong = false;

private:
    void customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>&, int32_t,
                          const std::vector<std::string>&, const std::shared_ptr<Study>&,
                          const std::shared_ptr<periodix::Session>&) override {}
    void customNotify(StudyValueEvent& ev) override {
        const double value = number(ev.value);
        if (asLong)
            notifyValue(*target, static_cast<int32_t>(value), ev);
        else
            notifyValue(*target, value, ev);
    }
    int32_t customNumberOfBarsRequired() const override { return 0; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override {
        return testing::movingSumDefinition();
    }
};

// A Double published to another study's output, which is routed to that study's listener, reaches the
// publisher's own listeners of that name, as any cache not its own does, and none of the other study's.
TEST_F(StudyBaseTest, ADoubleToAnotherStudysOutputReachesThePublishersListenersByName) {
    auto owner = std::make_shared<MovingSum>();
    owner->initialise("o", periods(2), 0, {"Trade"}, nullptr, nullptr);
    auto ownersListener = std::make_shared<RecordingListener>();
    owner->addStudyValueListener(ownersListener, "Sum", 0);
    StudyValueEvent ev;
    ev.value = platform::Variant(1.0);
    ev.barNumber = 1;
    owner->notify(ev); // from here on the owner's output has its route
    ASSERT_EQ(ownersListener->received.size(), 1u);

    auto publisher = std::make_shared<ForeignPublisher>();
    publisher->initialise("p", periods(2), 0, {"Trade"}, nullptr, nullptr);
    publisher->target = owner->foundation().FindValueCache("Sum");
    ASSERT_NE(publisher->target, nullptr);
    auto listener = std::make_shared<RecordingListener>();
    publisher->addStudyValueListener(listener, "Sum", 0);
    for (const double value : {4.5, 6.0}) {
        ev.value = platform::Variant(value);
        publisher->notify(ev);
    }
    ASSERT_EQ(listener->received.size(), 2u);
    EXPECT_EQ(listener->received[1].valueName, "Sum");
    EXPECT_EQ(number(listener->received[1].value), 6.0);
    EXPECT_EQ(listener->received[1].source, testing::objectOf(publisher));
    EXPECT_EQ(ownersListener->received.size(), 1u);

    // The owner's own values still take its route.
    ev.value = platform::Variant(2.0);
    owner->notify(ev);
    ASSERT_EQ(ownersListener->received.size(), 2u);
    EXPECT_EQ(number(ownersListener->received[1].value), 3.0);
    EXPECT_EQ(ownersListener->received[1].source, testing::objectOf(owner));
    EXPECT_EQ(listener->received.size(), 2u);

    // A Long goes the same way.
    publisher->asLong = true;
    ev.value = platform::Variant(7.0);
    publisher->notify(ev);
    ASSERT_EQ(listener->received.size(), 3u);
    EXPECT_EQ(listener->received[2].value.VarType(), platform::vbLong);
    EXPECT_EQ(platform::CLng(listener->received[2].value), 7);
    EXPECT_EQ(listener->received[2].source, testing::objectOf(publisher));
    EXPECT_EQ(ownersListener->received.size(), 2u);
}

// A Long output reaches a dependant and then a listener as a Long, and a listener alone too.
TEST_F(StudyBaseTest, ALongOutputReachesItsDependantAndListenersAsALong) {
    auto sum = std::make_shared<MovingSum>();
    sum->initialise("s", periods(2), 0, {"Trade"}, nullptr, nullptr);
    auto counted = std::make_shared<MovingSum>();
    counted->initialise("c", periods(5), 0, {"Count"}, nullptr, nullptr);
    auto listener = std::make_shared<RecordingListener>();
    sum->addStudyValueListener(listener, "Count", 0);
    StudyValueEvent ev;
    ev.barNumber = 1;
    ev.value = platform::Variant(1.0);
    sum->notify(ev); // heard by the listener alone
    sum->addStudy(counted, {"Count"}, 0);
    for (int i = 0; i < 3; ++i)
        sum->notify(ev);
    ASSERT_EQ(listener->received.size(), 4u);
    std::vector<int32_t> counts;
    for (const auto& r : listener->received) {
        EXPECT_EQ(r.valueName, "Count");
        EXPECT_EQ(r.value.VarType(), platform::vbLong);
        counts.push_back(platform::CLng(r.value));
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 2, 2}));
    EXPECT_EQ(counted->numberOfCachedValues("Sum"), 3);
    EXPECT_EQ(number(counted->getStudyValue("Sum", 0).value), 2.0 + 2.0 + 2.0);
}

// Keeps the bar's latest number through the framework's one-a-bar step: nothing for an empty value.
class LatestOfTheBar : public StudyBase {
public:
    struct Step {
        bool hasValue = false;
        double last = 0;
        double prev = 0;
        bool take(bool newBar, bool empty, double x) {
            if (!newBar && x == prev) return false;
            prev = x;
            hasValue = !empty;
            last = x;
            return true;
        }
        bool has() const { return hasValue; }
        double value() const { return last; }
    };
    bool publishEmpty = true;
    bool hasLatest = false;
    double latest = -1;

private:
    void customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>&, int32_t,
                          const std::vector<std::string>&, const std::shared_ptr<Study>&,
                          const std::shared_ptr<periodix::Session>&) override {
        cache_ = valueCache("Sum");
    }
    void customNotify(StudyValueEvent& ev) override {
        const bool empty = ev.value.isEmpty();
        const double x = empty ? 0.0 : number(ev.value);
        if (publishEmpty)
            takeOneABar<true>(step_, cache_, hasLatest, latest, ev, empty, x);
        else
            takeOneABar<false>(step_, cache_, hasLatest, latest, ev, empty, x);
    }
    int32_t customNumberOfBarsRequired() const override { return 0; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override {
        return testing::movingSumDefinition();
    }

    Step step_;
    std::shared_ptr<StudyValueCache> cache_;
};

// The one-a-bar step: a raw value before any bar opens the first row, a new bar adds one, a later value of
// the bar replaces it, the bar's value again changes nothing; nothing yet is kept as Empty and published
// only when asked; the value held beside the cache is the row's.
TEST_F(StudyBaseTest, TheOneABarStepKeepsOneRowABarAndPublishesWhatItHolds) {
    struct Case {
        int32_t bar;
        double value; // NaN: an empty value
        int32_t rows;
        bool heard; // published (an empty value only when publishEmpty)
    };
    const double none = std::nan("");
    const Case cases[] = {
        {0, 1.0, 1, true},  {1, 2.0, 2, true}, {1, 2.0, 2, false}, {1, 3.0, 2, true},
        {2, none, 3, true}, {2, 4.0, 3, true}, {3, none, 4, true},
    };
    for (const bool publishEmpty : {true, false}) {
        SCOPED_TRACE(publishEmpty ? "publishing Empty" : "keeping Empty unpublished");
        auto study = std::make_shared<LatestOfTheBar>();
        study->initialise("l", nullptr, 0, {"Trade"}, nullptr, nullptr);
        study->publishEmpty = publishEmpty;
        auto listener = std::make_shared<RecordingListener>();
        study->addStudyValueListener(listener, "Sum", 0);
        size_t heard = 0;
        for (const Case& step : cases) {
            SCOPED_TRACE(::testing::Message() << "bar " << step.bar << " value " << step.value);
            const bool empty = std::isnan(step.value);
            StudyValueEvent ev;
            ev.barNumber = step.bar;
            ev.value = empty ? platform::Variant() : platform::Variant(step.value);
            study->notify(ev);
            EXPECT_EQ(study->numberOfCachedValues("Sum"), step.rows);
            const platform::Variant row = study->getStudyValue("Sum", 0).value;
            EXPECT_EQ(row.isEmpty(), empty);
            EXPECT_EQ(study->hasLatest, !empty);
            EXPECT_EQ(study->latest, empty ? 0.0 : step.value);
            if (!empty) {
                EXPECT_EQ(number(row), step.value);
            }
            const bool published = step.heard && (!empty || publishEmpty);
            if (published) ++heard;
            ASSERT_EQ(listener->received.size(), heard);
            if (published) {
                EXPECT_EQ(listener->received.back().value.isEmpty(), empty);
            }
        }
    }
}

} // namespace
} // namespace indicore
