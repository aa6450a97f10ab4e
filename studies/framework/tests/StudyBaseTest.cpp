#include "studies/framework/StudyBase.h"

#include "platform/Error.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"
#include "studies/framework/tests/StudyTestSupport.h"
#include "studies/framework/tests/TestStudyLibrary.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace indicore
