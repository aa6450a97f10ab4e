#include "studies/framework/StudyManager.h"

#include "platform/ErrorNumbers.h"

#include "platform/LibraryKeyInternal.h"
#include "runtime/TaskCompletion.h"
#include "sessions/Session.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/tests/StudyTestSupport.h"
#include "studies/framework/tests/TestStudyLibrary.h"

#include <gtest/gtest.h>

namespace indicore {
namespace {

using testing::CompletionSpy;
using testing::expectError;
using testing::MovingSum;
using testing::number;
using testing::periods;
using testing::RecordingListener;

class StudyManagerTest : public testing::FrameworkTest {
protected:
    StudyManagerTest() {
        AddStudyLibrary(library);
        source = manager->addSource("ES");
        trade = manager->addInput(source, "Trade", "trades", InputTypeReal, true, 0.25);
    }
    std::vector<double> feed(std::initializer_list<double> values, platform::Date t = 46024.4) {
        std::vector<double> out;
        for (double v : values) {
            manager->notifyInput(trade, platform::Variant(v), t);
            t += 1.0 / 86400;
        }
        return out;
    }
    std::shared_ptr<testing::TestStudyLibrary> library = std::make_shared<testing::TestStudyLibrary>();
    std::shared_ptr<StudyManager> manager = createStudyManager();
    std::shared_ptr<Study> source;
    int32_t trade = -1;
};

std::vector<double> values(const std::vector<testing::Received>& received) {
    std::vector<double> out;
    for (const auto& r : received)
        out.push_back(number(r.value));
    return out;
}

TEST_F(StudyManagerTest, RawValuesFlowThroughAStartedStudyToItsListener) {
    auto sum = manager->addStudy("Moving Sum", source, {"Trade"}, periods(2));
    EXPECT_EQ(manager->startStudy(sum, 0), nullptr);
    auto listener = std::make_shared<RecordingListener>();
    sum->addStudyValueListener(listener, "sum", 0);
    feed({1, 2, 3, 4});
    EXPECT_EQ(values(listener->received), (std::vector<double>{1, 3, 5, 7}));
    EXPECT_EQ(listener->received[0].source, testing::objectOf(sum));
    EXPECT_EQ(sum->instanceName(), "MSUM(Trade,2)");
    EXPECT_EQ(sum->instancePath(), "MSUM(Trade,2).ES");
    EXPECT_EQ(sum->numberOfCachedValues(), 4);
    // The study's session follows its source once started.
    auto ms = std::dynamic_pointer_cast<MovingSum>(sum);
    EXPECT_EQ(ms->session->sessionCurrentTime(), std::dynamic_pointer_cast<InputStudy>(source)->timestamp());
}

TEST_F(StudyManagerTest, TheInputGetsItsTickSizeAndDescriptor) {
    auto d = manager->getInputDescriptor(trade);
    EXPECT_EQ(d.source, source);
    EXPECT_EQ(d.inputName, "Trade");
    EXPECT_EQ(d.description, "trades");
    EXPECT_TRUE(d.isDefault);
    EXPECT_EQ(d.tickSize, 0.25);
    EXPECT_EQ(manager->getInputDescriptor(5).source, nullptr); // within the rows, never given out
    EXPECT_THROW(manager->getInputDescriptor(11), platform::Error);
    auto sum = manager->addStudy("Moving Sum", source, {"Trade"});
    EXPECT_EQ(sum->getValueTicksize("Sum"), 0.25); // handed over before initialise
    manager->startStudy(sum, 0);
    manager->setInputTicksize(trade, 0.5);
    EXPECT_EQ(manager->getInputDescriptor(trade).tickSize, 0.5);
    EXPECT_EQ(source->getValueTicksize("trade"), 0.5);
    EXPECT_EQ(sum->getValueTicksize("Sum"), 0.5);
    EXPECT_THROW(manager->addInput(source, "TRADE", "", InputTypeReal, false, 1), platform::Error);
    EXPECT_THROW(manager->addInput(sum, "Bid", "", InputTypeReal, false, 1), platform::Error);
    // Growing past the first rows: writing the last of the 11 rows adds 10.
    for (int i = 0; i < 10; ++i)
        manager->addInput(source, "In" + std::to_string(i), "", InputTypeReal, false, 1);
    EXPECT_EQ(manager->getInputDescriptor(20).source, nullptr);
    EXPECT_THROW(manager->getInputDescriptor(21), platform::Error);
    for (int i = 10; i < 15; ++i)
        manager->addInput(source, "In" + std::to_string(i), "", InputTypeReal, false, 1);
    EXPECT_EQ(manager->getInputDescriptor(15).inputName, "In14");
}

TEST_F(StudyManagerTest, AnIdenticalRequestReturnsTheSameStudy) {
    auto first = manager->addStudy("Moving Sum", source, {"Trade"}, periods(5), "TestStudies");
    auto again = manager->addStudy("moving sum", source, {"Trade"}, periods(5), "teststudies");
    EXPECT_EQ(first, again);
    EXPECT_EQ(library->created, 1);
    EXPECT_NE(manager->addStudy("Moving Sum", source, {"Trade"}, periods(6), "TestStudies"), first);
    EXPECT_NE(manager->addStudy("Moving Sum", source, {"Trade"}, periods(5), "TestStudies", 10), first);
    EXPECT_NE(manager->addStudy("Moving Sum", source, {"trade"}, periods(5), "TestStudies"), first);
    EXPECT_NE(manager->addStudy("Moving Sum", source, {"Trade"}, periods(5)), first); // any library
    auto nq = manager->addSource("NQ");
    manager->addInput(nq, "Trade", "", InputTypeReal, true, 0.25);
    EXPECT_NE(manager->addStudy("Moving Sum", nq, {"Trade"}, periods(5), "TestStudies"), first);
    EXPECT_EQ(manager->startStudy(first, 0), nullptr);
    EXPECT_EQ(StudyTable::current()->rows().back().Study, first); // its row was written back
    EXPECT_EQ(manager->startStudy(first, 0), nullptr);
    // A second start attached nothing more: one value reaches the listener once.
    auto listener = std::make_shared<RecordingListener>();
    first->addStudyValueListener(listener, "Sum", 0);
    feed({1});
    EXPECT_EQ(listener->received.size(), 1u);
    // Another manager creates its own study.
    auto other = createStudyManager();
    EXPECT_NE(other->addStudy("Moving Sum", source, {"Trade"}, periods(5), "TestStudies"), first);
}

TEST_F(StudyManagerTest, DefaultParametersComeFromTheLibrary) {
    auto sum = manager->addStudy("Moving Sum", source, {"Trade"});
    EXPECT_EQ(sum->parameters()->getParameterValue("Periods"), "3");
    EXPECT_EQ(manager->addStudy("Moving Sum", source, {"Trade"}, periods(3)), sum);
}

TEST_F(StudyManagerTest, AddStudyErrors) {
    const char* const source25 = "Indicore25.StudyManager::addStudy";
    expectError([&] { manager->addStudy("Moving Sum", nullptr, {"Trade"}); }, platform::errors::InvalidArgument,
                source25, "Underlying study must not be nothing");
    auto stranger = InputStudy::create(platform::libraryKey);
    stranger->initialiseSource(platform::libraryKey, "XX", 0, 0);
    expectError([&] { manager->addStudy("Moving Sum", stranger, {"Trade"}); }, platform::errors::InvalidArgument,
                source25, "Underlying study id is invalid");
    expectError([&] { manager->addStudy("Nonesuch", source, {"Trade"}, periods(3)); },
                platform::errors::InvalidArgument, "Indicore25.StudyManager::AddStudy", "Can't create study Nonesuch");
    expectError([&] { manager->addStudy("Nonesuch", source, {"Trade"}); }, platform::errors::InvalidArgument,
                "Indicore25.StudyManager::AddStudy", "Can't create study Nonesuch");
    const int32_t rows = StudyTable::current()->count();
    EXPECT_THROW(manager->addStudy("Moving Sum", source, {"Trade", "Bid"}), platform::Error);
    EXPECT_EQ(StudyTable::current()->count(), rows);
}

TEST_F(StudyManagerTest, SessionTimesAreTimesOfDaySetOnce) {
    struct Case {
        platform::Date start, end;
    };
    for (const Case& c : {Case{0.375, 0.6875}, Case{45000.375, 45000.6875}}) {
        auto m = createStudyManager();
        auto early = std::dynamic_pointer_cast<InputStudy>(m->addSource("A"));
        m->setSessionTimes(c.start, c.end);
        auto late = std::dynamic_pointer_cast<InputStudy>(m->addSource("B"));
        for (const auto& s : {early, late}) {
            EXPECT_EQ(platform::Hour(s->session()->sessionStartTime()), 9);
            EXPECT_EQ(platform::Minute(s->session()->sessionStartTime()), 0);
            EXPECT_EQ(platform::Hour(s->session()->sessionEndTime()), 16);
            EXPECT_EQ(platform::Minute(s->session()->sessionEndTime()), 30);
        }
        expectError([&] { m->setSessionTimes(0.5, 0.6); }, platform::errors::InvalidState,
                    "Indicore.StudyManager:setSessionTimes", "Session times have already been set");
        EXPECT_NEAR(early->session()->sessionStartTime(), 0.375, 1e-9);
    }
}

TEST_F(StudyManagerTest, SessionTimesOfOneManagerLeaveAnotherManagersSourcesAlone) {
    auto other = createStudyManager();
    other->setSessionTimes(0.5, 0.75);
    auto otherSource = std::dynamic_pointer_cast<InputStudy>(other->addSource("NQ"));
    manager->setSessionTimes(0.375, 0.6875);
    EXPECT_EQ(otherSource->session()->sessionStartTime(), 0.5);
    EXPECT_EQ(std::dynamic_pointer_cast<InputStudy>(source)->session()->sessionStartTime(), 0.375);
}

TEST_F(StudyManagerTest, ANewStudyTakesItsRootSourcesSessionTimes) {
    auto m = createStudyManager();
    m->setSessionTimes(0.375, 0.6875);
    auto src = m->addSource("CL");
    m->addInput(src, "Trade", "", InputTypeReal, true, 0.01);
    auto lower = m->addStudy("Moving Sum", src, {"Trade"});
    auto upper = m->addStudy("Moving Sum", lower, {"Sum"});
    auto session = std::dynamic_pointer_cast<MovingSum>(upper)->session;
    EXPECT_EQ(session->sessionStartTime(), 0.375);
    EXPECT_EQ(session->sessionEndTime(), 0.6875);
    EXPECT_EQ(StudyTable::current()->item(upper->id()).inpStudy, src);
}

TEST_F(StudyManagerTest, AStudyStartedOnCachedValuesIsLinkedWhenItsReplayCompletes) {
    auto lower = manager->addStudy("Moving Sum", source, {"Trade"}, periods(2));
    manager->startStudy(lower, 0);
    feed({1, 2, 3, 4, 5});
    auto upper = manager->addStudy("Moving Sum", lower, {"Sum"}, periods(10));
    auto completion = manager->startStudy(upper, ReplayAll);
    ASSERT_NE(completion, nullptr);
    auto upperSession = std::dynamic_pointer_cast<MovingSum>(upper)->session;
    EXPECT_FALSE(upperSession->isLinkable());
    auto spy = std::make_shared<CompletionSpy>();
    auto listener = std::make_shared<RecordingListener>();
    spy->onCompleted = [&] { EXPECT_TRUE(upperSession->isLinkable()); };
    completion->addTaskCompletionListener(spy);
    upper->addStudyValueListener(listener, "Sum", 0);
    feed({6}); // while the replay waits: the upper study is not attached yet
    runTasks();
    EXPECT_EQ(spy->calls, 1);
    EXPECT_TRUE(upperSession->isLinkable());
    // Replayed sums of the lower study (1, 3, 5, 7, 9, 11) give running sums; then live values continue.
    EXPECT_EQ(number(upper->getStudyValue("Sum", 0).value), 36);
    feed({7}, 46024.5);
    EXPECT_EQ(number(upper->getStudyValue("Sum", 0).value), 49);
    EXPECT_EQ(upperSession->sessionCurrentTime(), 46024.5);
}

TEST_F(StudyManagerTest, AFailedStartLeavesTheStudyMarkedAsStarted) {
    auto lower = manager->addStudy("Moving Sum", source, {"Trade"});
    manager->startStudy(lower, 0);
    feed({1, 2});
    auto upper = manager->addStudy("Moving Sum", lower, {"Sum"});
    expectError([&] { manager->startStudy(upper, -3); }, platform::errors::InvalidArgument,
                "Indicore.StudyFoundation:addStudy",
                "numberOfValuesToReplay must be >=0 or set to ReplayNumbers.ReplayAll");
    EXPECT_TRUE(StudyTable::current()->item(upper->id()).studyStarted);
    EXPECT_EQ(manager->startStudy(upper, 0), nullptr);
    feed({3});
    EXPECT_EQ(upper->numberOfCachedValues(), 0); // never attached
}

TEST_F(StudyManagerTest, SourcesOfOneNameStayApart) {
    auto other = createStudyManager();
    auto twin = other->addSource("ES");
    const int32_t twinTrade = other->addInput(twin, "Trade", "", InputTypeReal, true, 0.25);
    EXPECT_NE(twin->id(), source->id());
    auto mine = manager->addStudy("Moving Sum", source, {"Trade"});
    auto theirs = other->addStudy("Moving Sum", twin, {"Trade"});
    manager->startStudy(mine, 0);
    other->startStudy(theirs, 0);
    feed({10});
    other->notifyInput(twinTrade, platform::Variant(1.0), 46024.4);
    EXPECT_EQ(number(mine->getStudyValue("Sum", 0).value), 10);
    EXPECT_EQ(number(theirs->getStudyValue("Sum", 0).value), 1);
    // A second source of the same name through the same manager does not replace the first.
    auto again = manager->addSource("ES");
    auto onFirst = manager->addStudy("Moving Sum", source, {"Trade"}, periods(4));
    EXPECT_EQ(StudyTable::current()->item(onFirst->id()).inpStudy, source);
    EXPECT_NE(again, source);
}

// Studies on one input each get every raw value, a Long as well as a Double, in the order they were
// added, with the same record whether or not they take numbers: a moving sum keeps what a study that
// records its input saw.
TEST_F(StudyManagerTest, StudiesOnOneInputEachTakeEveryRawValueInTheOrderAdded) {
    // A study takes its input's values once started.
    auto shorter = manager->addStudy("Moving Sum", source, {"Trade"}, periods(2));
    manager->startStudy(shorter, 0);
    auto recording = std::make_shared<testing::RecordingStudy>();
    source->addStudy(recording, {"Trade"}, 0);
    auto longer = manager->addStudy("Moving Sum", source, {"Trade"}, periods(3));
    manager->startStudy(longer, 0);
    std::vector<std::string> order;
    auto heard = [&](const char* name) {
        auto listener = std::make_shared<RecordingListener>();
        listener->onNotify = [&order, name](StudyValueEvent&) { order.push_back(name); };
        return listener;
    };
    auto onShorter = heard("shorter");
    auto onLonger = heard("longer");
    shorter->addStudyValueListener(onShorter, "Sum", 0);
    recording->onNotify = [&](StudyValueEvent&) { order.push_back("recording"); };
    longer->addStudyValueListener(onLonger, "Sum", 0);
    feed({1, 2});
    manager->notifyInput(trade, platform::Variant(int32_t{4}), 46024.5);
    feed({8}, 46024.6);
    EXPECT_EQ(values(onShorter->received), (std::vector<double>{1, 3, 6, 12}));
    EXPECT_EQ(values(onLonger->received), (std::vector<double>{1, 3, 7, 14}));
    EXPECT_EQ(values(recording->received), (std::vector<double>{1, 2, 4, 8}));
    std::vector<std::string> each;
    for (int i = 0; i < 4; ++i)
        each.insert(each.end(), {"shorter", "recording", "longer"});
    EXPECT_EQ(order, each);
    for (size_t i = 0; i < 4; ++i) {
        const StudyValue sum = longer->getStudyValue("Sum", int32_t(i) - 3);
        EXPECT_EQ(sum.timestamp, recording->received[i].timestamp) << i;
        EXPECT_EQ(sum.barNumber, recording->received[i].barNumber) << i;
        EXPECT_EQ(onLonger->received[i].timestamp, recording->received[i].timestamp) << i;
    }
}

TEST_F(StudyManagerTest, ARenamedSourceKeepsItsId) {
    auto input = std::dynamic_pointer_cast<InputStudy>(source);
    input->name("ESM6");
    auto sum = manager->addStudy("Moving Sum", source, {"Trade"});
    manager->startStudy(sum, 0);
    EXPECT_EQ(sum->instancePath(), "MSUM(Trade,3).ESM6");
}

TEST_F(StudyManagerTest, StartAndMoveNeedKnownStudies) {
    auto stranger = std::make_shared<MovingSum>();
    EXPECT_THROW(manager->startStudy(stranger, 0), platform::Error);
    EXPECT_THROW(manager->startStudy(nullptr, 0), platform::Error);
    EXPECT_THROW(manager->notifyInput(7, platform::Variant(1.0), 0), platform::Error);
    EXPECT_THROW(manager->notifyInput(-1, platform::Variant(1.0), 0), platform::Error);
}

class MovableBarStudy : public testing::RecordingStudy, public BarStudy {
public:
    MovableBarStudy() : RecordingStudy({"Price"}, "bars") {}
    std::weak_ptr<InputStudy> switchedTo; // the new source holds this study
    std::shared_ptr<indicore::Bars> Bars() const override { return nullptr; }
    std::string closeValueName() const override { return "Close"; }
    std::string highValueName() const override { return "High"; }
    std::string lowValueName() const override { return "Low"; }
    std::string openValueName() const override { return "Open"; }
    void switchUnderlyingStudy(std::shared_ptr<InputStudy> s) override { switchedTo = s; }
};

TEST_F(StudyManagerTest, MovingABarStudyHangsItOnTheNewSourceToo) {
    auto bars = std::make_shared<MovableBarStudy>();
    StudyTableEntry row;
    row.Study = bars;
    row.studyID = "bars";
    row.underlyingStudyID = source->id();
    StudyTable::current()->add(row);
    source->addStudy(bars, {"Trade"}, 0);
    auto next = std::dynamic_pointer_cast<InputStudy>(manager->addSource("ES2"));
    const int32_t nextTrade = manager->addInput(next, "Trade", "", InputTypeReal, true, 0.25);
    manager->moveStudy(bars, next, {"Trade"});
    EXPECT_EQ(StudyTable::current()->item("bars").underlyingStudyID, next->id());
    EXPECT_EQ(bars->switchedTo.lock(), next);
    manager->notifyInput(nextTrade, platform::Variant(2.0), 46024.4);
    feed({1}); // still attached to the old source as well
    EXPECT_EQ(values(bars->received), (std::vector<double>{2, 1}));
}

} // namespace
} // namespace indicore

namespace indicore {
namespace {

// A receiver may let go of everything that holds the tree while a raw value is on its way: the manager
// (no study row holds it here) and the study table. The value still reaches every receiver after it.
TEST_F(StudyManagerTest, AReceiverMayDropTheManagerAndTheTableDuringNotifyInput) {
    auto first = std::make_shared<RecordingListener>();
    auto second = std::make_shared<RecordingListener>();
    source->addStudyValueListener(first, "Trade", 0);
    source->addStudyValueListener(second, "Trade", 0);
    std::weak_ptr<Study> watch = source;
    first->onNotify = [&](StudyValueEvent&) {
        manager.reset();
        source.reset();
        StudyTable::reset();
    };
    StudyManager* raw = manager.get(); // the listener drops the last reference during the call
    raw->notifyInput(trade, platform::Variant(1.0), 46024.4);
    EXPECT_EQ(second->received.size(), 1u);
    EXPECT_TRUE(watch.expired());
}

TEST_F(StudyManagerTest, NotifyInputRefusesAHandleNeverGivenOut) {
    for (int32_t handle : {-1, trade + 1, 10, 11})
        expectError([&] { manager->notifyInput(handle, platform::Variant(1.0), 46024.4); },
                    platform::vberr::SubscriptOutOfRange, "Indicore25.StudyManager::notifyInput");
}

} // namespace
} // namespace indicore

namespace indicore {
namespace {

// Receivers attached for an input the source does not have yet are matched to it once it is added.
TEST_F(StudyManagerTest, ReceiversOfAnInputAddedLaterGetItsValues) {
    auto listener = std::make_shared<RecordingListener>();
    auto study = std::make_shared<testing::RecordingStudy>(std::vector<std::string>{"Price"});
    source->addStudyValueListener(listener, "bid", 0);
    source->addStudy(study, {"Bid"}, 0);
    const int32_t bid = manager->addInput(source, "Bid", "", InputTypeReal, false, 0.25);
    manager->notifyInput(bid, platform::Variant(5.0), 46024.4);
    manager->notifyInput(trade, platform::Variant(6.0), 46024.5);
    ASSERT_EQ(listener->received.size(), 1u);
    EXPECT_EQ(listener->received[0].valueName, "Bid");
    ASSERT_EQ(study->received.size(), 1u);
    EXPECT_EQ(study->received[0].valueName, "Price");
    EXPECT_EQ(number(study->received[0].value), 5);
}

} // namespace
} // namespace indicore

namespace indicore {
namespace {

// A listener may build on the tree while a value goes through it: the studies it adds and starts take
// the values after this one, each once, however often the source's rows grow meanwhile.
TEST_F(StudyManagerTest, AListenerMayAddAndStartStudiesDuringNotifyInput) {
    auto first = manager->addStudy("Moving Sum", source, {"Trade"}, periods(2));
    manager->startStudy(first, 0);
    std::vector<std::shared_ptr<Study>> added;
    auto listener = std::make_shared<RecordingListener>();
    listener->onNotify = [&](StudyValueEvent&) {
        for (int i = 0; i < 12; ++i) {
            added.push_back(manager->addStudy("Moving Sum", source, {"Trade"}, periods(3 + int32_t(added.size()))));
            manager->startStudy(added.back(), 0);
        }
    };
    first->addStudyValueListener(listener, "Sum", 0);
    feed({1});
    listener->onNotify = nullptr;
    feed({2});
    ASSERT_EQ(added.size(), 12u);
    for (const auto& study : added)
        EXPECT_EQ(study->numberOfCachedValues(), 1);
    EXPECT_EQ(values(listener->received), (std::vector<double>{1, 3}));
}

} // namespace
} // namespace indicore

namespace indicore {
namespace {

// Inputs added by a listener while a raw value is on its way grow the manager's and the source's tables
// under the delivery; the value still reaches every listener, once.
TEST_F(StudyManagerTest, AListenerMayAddInputsDuringNotifyInput) {
    auto adder = std::make_shared<RecordingListener>();
    auto after = std::make_shared<RecordingListener>();
    int added = 0;
    adder->onNotify = [&](StudyValueEvent&) {
        for (int i = 0; i < 15; ++i)
            manager->addInput(source, "In" + std::to_string(added++), "", InputTypeReal, false, 0.25);
    };
    source->addStudyValueListener(adder, "Trade", 0);
    source->addStudyValueListener(after, "trade", 0);
    feed({1});
    ASSERT_EQ(after->received.size(), 1u);
    EXPECT_EQ(after->received[0].valueName, "Trade");
    EXPECT_EQ(added, 15);
}

} // namespace
} // namespace indicore

namespace indicore {
namespace {

// A dependant gets a record of its own: what it does to it (here renaming it and changing its value)
// leaves the source's listeners the input's own value and name, a listener it adds to the source
// meanwhile among them.
TEST_F(StudyManagerTest, TheSourcesListenersGetTheRawValueWhateverADependantDoesToItsRecord) {
    auto study = std::make_shared<testing::RecordingStudy>(std::vector<std::string>{"Price"});
    auto before = std::make_shared<RecordingListener>();
    auto added = std::make_shared<RecordingListener>();
    bool first = true;
    study->onNotify = [&](StudyValueEvent& ev) {
        ev.valueName = "Changed";
        ev.value = platform::Variant(99.0);
        ev.timestamp = 1;
        if (first) source->addStudyValueListener(added, "Trade", 0);
        first = false;
    };
    source->addStudy(study, {"Trade"}, 0);
    source->addStudyValueListener(before, "Trade", 0);
    feed({5}, 46024.5);
    ASSERT_EQ(study->received.size(), 1u);
    EXPECT_EQ(study->received[0].valueName, "Price");
    for (const auto& listener : {before, added}) {
        ASSERT_EQ(listener->received.size(), 1u);
        EXPECT_EQ(listener->received[0].valueName, "Trade");
        EXPECT_EQ(number(listener->received[0].value), 5);
        EXPECT_EQ(listener->received[0].timestamp, 46024.5);
        EXPECT_EQ(listener->received[0].source, nullptr);
    }
}

} // namespace
} // namespace indicore

namespace indicore {
namespace {

// Which outputs have receivers is kept apart for the first 64 outputs and the rest: receivers of inputs
// on either side, and next to an input nobody takes, get exactly their own values.
TEST_F(StudyManagerTest, ReceiversOfInputsBeyondTheSixtyFourthGetTheirValues) {
    std::vector<int32_t> inputs{trade};
    for (int i = 1; i < 70; ++i)
        inputs.push_back(manager->addInput(source, "In" + std::to_string(i), "", InputTypeReal, false, 0.25));
    auto listener = std::make_shared<RecordingListener>();
    auto study = std::make_shared<testing::RecordingStudy>(std::vector<std::string>{"Price"});
    source->addStudyValueListener(listener, "In63", 0);
    source->addStudyValueListener(listener, "In66", 0);
    source->addStudy(study, {"In69"}, 0);
    for (int i = 0; i < 70; ++i)
        manager->notifyInput(inputs[static_cast<size_t>(i)], platform::Variant(double(i)), 46024.4);
    EXPECT_EQ(values(listener->received), (std::vector<double>{63, 66}));
    EXPECT_EQ(values(study->received), (std::vector<double>{69}));
}

} // namespace
} // namespace indicore

namespace indicore {
namespace {

// A manager let go by a receiver inside a delivery that another manager started: its value still
// reaches its receivers, and its sources are let go by the time the outer delivery is over.
TEST_F(StudyManagerTest, AManagerLetGoInsideAnotherManagersDeliveryLetsItsSourcesGo) {
    auto inner = createStudyManager();
    auto innerSource = inner->addSource("NQ");
    const int32_t innerTrade = inner->addInput(innerSource, "Trade", "", InputTypeReal, true, 0.25);
    std::weak_ptr<Study> watch = innerSource;
    auto innerListener = std::make_shared<RecordingListener>();
    innerSource->addStudyValueListener(innerListener, "Trade", 0);
    innerListener->onNotify = [&](StudyValueEvent&) {
        inner.reset();
        innerSource.reset();
        StudyTable::reset();
    };
    auto second = std::make_shared<RecordingListener>();
    innerSource->addStudyValueListener(second, "Trade", 0);
    auto outerListener = std::make_shared<RecordingListener>();
    outerListener->onNotify = [&](StudyValueEvent&) {
        StudyManager* raw = inner.get(); // the inner listener drops the last reference during the call
        raw->notifyInput(innerTrade, platform::Variant(2.0), 46024.4);
    };
    source->addStudyValueListener(outerListener, "Trade", 0);
    feed({1});
    EXPECT_EQ(second->received.size(), 1u);
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace indicore

namespace indicore {
namespace {

// Studies that all take numbers on one input: one added by a listener while a value goes round waits for
// the next value, and those after the listener's study still get this one, once, in the order added.
TEST_F(StudyManagerTest, AStudyAddedOnTheInputWhileItsValueGoesRoundWaitsForTheNextValue) {
    std::vector<std::shared_ptr<Study>> sums;
    std::vector<std::shared_ptr<RecordingListener>> heard;
    for (int32_t n : {2, 3, 4}) {
        sums.push_back(manager->addStudy("Moving Sum", source, {"Trade"}, periods(n)));
        manager->startStudy(sums.back(), 0);
        heard.push_back(std::make_shared<RecordingListener>());
        sums.back()->addStudyValueListener(heard.back(), "Sum", 0);
    }
    std::shared_ptr<Study> late;
    auto onLate = std::make_shared<RecordingListener>();
    heard[0]->onNotify = [&](StudyValueEvent&) {
        if (late) return;
        late = manager->addStudy("Moving Sum", source, {"Trade"}, periods(5));
        manager->startStudy(late, 0);
        late->addStudyValueListener(onLate, "Sum", 0);
    };
    feed({1, 2, 4});
    EXPECT_EQ(values(heard[0]->received), (std::vector<double>{1, 3, 6}));
    EXPECT_EQ(values(heard[1]->received), (std::vector<double>{1, 3, 7}));
    EXPECT_EQ(values(heard[2]->received), (std::vector<double>{1, 3, 7}));
    EXPECT_EQ(values(onLate->received), (std::vector<double>{2, 6}));
}

// The same when the input's routes, made again for the added study, no longer fit where they were: the
// rest of the value still reaches the studies after the listener's, and the added one waits.
TEST_F(StudyManagerTest, AStudyAddedOnTheInputWhileItsValueGoesRoundPastFourStudiesWaitsForTheNextValue) {
    std::vector<std::shared_ptr<RecordingListener>> heard;
    for (int32_t n : {2, 3, 4, 5}) {
        auto sum = manager->addStudy("Moving Sum", source, {"Trade"}, periods(n));
        manager->startStudy(sum, 0);
        heard.push_back(std::make_shared<RecordingListener>());
        sum->addStudyValueListener(heard.back(), "Sum", 0);
    }
    std::shared_ptr<Study> late;
    auto onLate = std::make_shared<RecordingListener>();
    heard[0]->onNotify = [&](StudyValueEvent&) {
        if (late) return;
        late = manager->addStudy("Moving Sum", source, {"Trade"}, periods(6));
        manager->startStudy(late, 0);
        late->addStudyValueListener(onLate, "Sum", 0);
    };
    feed({1, 2, 4});
    EXPECT_EQ(values(heard[0]->received), (std::vector<double>{1, 3, 6}));
    for (size_t i = 1; i < heard.size(); ++i)
        EXPECT_EQ(values(heard[i]->received), (std::vector<double>{1, 3, 7})) << i;
    EXPECT_EQ(values(onLate->received), (std::vector<double>{2, 6}));
}

} // namespace
} // namespace indicore
