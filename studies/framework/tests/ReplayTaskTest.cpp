/*
 * Replays cached values to a listener or a study through scheduler tasks and checks what arrives,
 * in which order and how the task ends. Two kinds of replay are covered: one reads a single value
 * cache, the other asks a source study for several named values at each position. Starting a
 * replay delivers nothing; runTasks then drives the steps, and a completion listener added in
 * between receives the result or the error. Some tests call run directly to see single steps or to
 * catch the error itself.
 */
#include "platform/LibraryKeyInternal.h"
#include "runtime/TaskCompletion.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "studies/framework/CacheReplayTask.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyValueCache.h"
#include "studies/framework/StudyValueReplayTask.h"
#include "studies/framework/tests/StudyTestSupport.h"

#include <gtest/gtest.h>

namespace indicore {
namespace {

using testing::number;
using testing::RecordingListener;
using testing::RecordingStudy;

// Keeps a copy of each completion event and then calls the optional hook, which lets a test look
// at other state at the very moment of completion.
class CompletionRecorder : public tasks::TaskCompletionListener {
public:
    std::vector<tasks::TaskCompletionEvent> events;
    std::function<void(tasks::TaskCompletionEvent&)> onCompleted;
    void taskCompleted(tasks::TaskCompletionEvent& ev) override {
        events.push_back(ev);
        if (onCompleted) onCompleted(ev);
    }
};

// The source here mostly serves as an identity: the cache replays read their rows from the cache
// and only name this study as the origin of the events.
class ReplayTaskTest : public testing::FrameworkTest {
protected:
    // Row i has value i, bar number i, timestamp 45000 + i/100 and bar start 45000 + (i-1)/100.
    // Row 10 thus holds 10 with the times 45000.10 and 45000.09, so a delivered value tells which
    // row it came from.
    std::shared_ptr<StudyValueCache> cacheOf(int32_t values, int32_t size = 0) {
        auto cache = CreateStudyValueCache(size, "Close");
        for (int32_t i = 1; i <= values; ++i)
            cache->addValue(platform::Variant(double(i)), i, 45000 + i / 100.0, 45000 + (i - 1) / 100.0);
        return cache;
    }
    // A target study entered in the study table with a private session builder, as the manager does.
    std::shared_ptr<RecordingStudy> tableStudy(const std::string& id) {
        // Two inputs are given so that tests can tell that a cache replay notifies the first one,
        // "Price".
        auto study = std::make_shared<RecordingStudy>(std::vector<std::string>{"Price", "Other"}, id);
        StudyTableEntry row;
        row.Study = study;
        row.studyID = id;
        row.sessionBldr = periodix::createSessionBuilder();
        StudyTable::current()->add(row);
        // The builder is kept by id so that a test can read the target's session while the replay
        // is running.
        builders[id] = row.sessionBldr;
        return study;
    }
    std::map<std::string, std::shared_ptr<periodix::SessionBuilder>> builders;
    std::shared_ptr<RecordingStudy> source = std::make_shared<RecordingStudy>();
};

// Reduces the records to their numbers in order of arrival, so one comparison checks count, order
// and content.
std::vector<double> values(const std::vector<testing::Received>& received) {
    std::vector<double> out;
    for (const auto& r : received)
        out.push_back(number(r.value));
    return out;
}

// Asking for 3 of 10 rows starts at the third from the end, so 8, 9, 10 arrive in that order.
TEST_F(ReplayTaskTest, ReplaysTheNewestValuesInTaskStepsOldestFirst) {
    auto cache = cacheOf(10);
    auto listener = std::make_shared<RecordingListener>();
    auto completion = cache->replayValues(listener, source, 3, TaskAddStudyValueListener, "replay");
    ASSERT_TRUE(completion);
    auto recorder = std::make_shared<CompletionRecorder>();
    size_t deliveredAtCompletion = 0;
    // Takes the count during completion itself. Read after runTasks, it would be 3 even if the
    // task had reported its end too early.
    recorder->onCompleted = [&](tasks::TaskCompletionEvent&) { deliveredAtCompletion = listener->received.size(); };
    completion->addTaskCompletionListener(recorder);
    EXPECT_TRUE(listener->received.empty()); // nothing before the scheduler runs
    runTasks();
    EXPECT_EQ(values(listener->received), (std::vector<double>{8, 9, 10}));
    for (const auto& r : listener->received) {
        EXPECT_EQ(r.valueName, "Close");
        // Events name the study passed in as their source, not the cache that holds the rows.
        EXPECT_EQ(r.source, testing::objectOf(source));
    }
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].resultCode, 0);
    EXPECT_EQ(recorder->events[0].TaskName, "replay");
    EXPECT_EQ(deliveredAtCompletion, 3u); // finished in the step that delivered ref 10
    auto task = std::dynamic_pointer_cast<ValueReplayTask>(recorder->events[0].source);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->discriminator(), TaskAddStudyValueListener);
    EXPECT_EQ(task->valueName(), "Close");
    EXPECT_EQ(task->valueNames(), std::vector<std::string>{"Close"});
    EXPECT_EQ(task->target(), listener);
    EXPECT_THROW(task->taskName(), platform::Error); // its context has been released
}

// Stands between the scheduler and a replay task to see what each single step delivers.
class StepCounter : public tasks::Task {
public:
    StepCounter(std::shared_ptr<tasks::Task> inner, std::function<size_t()> delivered)
        : inner_(std::move(inner)), delivered_(std::move(delivered)) {}
    std::vector<size_t> deliveredAfterStep;
    std::string TaskName() const override { return inner_->TaskName(); }
    // The context goes to the wrapped task, so that task itself tells the scheduler whether to go
    // on or finish; the wrapper takes no part in this.
    void TaskContext(std::shared_ptr<tasks::TaskContext> value) override { inner_->TaskContext(std::move(value)); }
    // Counts after the inner step has returned, so each entry is the running total including that
    // step.
    void run() override {
        inner_->run();
        deliveredAfterStep.push_back(delivered_());
    }

private:
    std::shared_ptr<tasks::Task> inner_;
    std::function<size_t()> delivered_;
};

// With 3 of 10 rows the totals are 1, 2, 3: each step delivers one row, and there is no fourth,
// empty step just to finish.
TEST_F(ReplayTaskTest, EachStepDeliversOnePositionAndTheLastStepFinishes) {
    auto cache = cacheOf(10);
    auto listener = std::make_shared<RecordingListener>();
    auto task = CreateCacheReplayTask(cache, listener, source, 3, TaskAddStudyValueListener);
    auto counter = std::make_shared<StepCounter>(task, [&] { return listener->received.size(); });
    auto completion = tasks::startTask(counter, tasks::PriorityNormal, "steps", {});
    auto recorder = std::make_shared<CompletionRecorder>();
    completion->addTaskCompletionListener(recorder);
    runTasks();
    EXPECT_EQ(counter->deliveredAfterStep, (std::vector<size_t>{1, 2, 3}));
    EXPECT_EQ(values(listener->received), (std::vector<double>{8, 9, 10}));
    EXPECT_EQ(recorder->events.size(), 1u);

    // A factory task stepped by hand, without the scheduler, delivers as well and then stops.
    auto byHand = CreateCacheReplayTask(cache, listener, source, 2, TaskAddStudyValueListener);
    // Four runs for two rows: the first two deliver 9 and 10, and the other two must do nothing,
    // neither repeating a row nor failing for want of a context.
    for (int i = 0; i < 4; ++i)
        byHand->run();
    EXPECT_EQ(values(listener->received), (std::vector<double>{8, 9, 10, 9, 10}));
}

// The three rows asked for are 3, 4 and 5. The listener records 4 before its hook throws, so 4 is
// in the list while 5 is never sent. The error's number and text become the result code and
// message of the single completion event.
TEST_F(ReplayTaskTest, AFailingTargetEndsTheCacheReplayWithItsError) {
    auto cache = cacheOf(5);
    auto listener = std::make_shared<RecordingListener>();
    listener->onNotify = [](StudyValueEvent& ev) {
        if (platform::CDbl(ev.value) == 4) throw platform::Error(7, "Listener::notify", "listener broke");
    };
    auto completion = cache->replayValues(listener, source, 3, TaskAddStudyValueListener);
    auto recorder = std::make_shared<CompletionRecorder>();
    completion->addTaskCompletionListener(recorder);
    runTasks();
    EXPECT_EQ(values(listener->received), (std::vector<double>{3, 4})); // no step after the failing one
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].resultCode, 7);
    EXPECT_EQ(recorder->events[0].message, "listener broke");
}

TEST_F(ReplayTaskTest, HowManyValuesAreDelivered) {
    struct Case {
        int32_t cached;
        int32_t asked;
        size_t delivered;
    };
    // In order: all of a filled cache, more than it holds (9 asked, 4 there), none asked, and an
    // empty cache. The last two deliver nothing but must still return a completion and report it
    // once, or a caller waiting for the end would hang.
    for (const Case& c : {Case{10, ReplayAll, 10}, Case{4, 9, 4}, Case{10, 0, 0}, Case{0, ReplayAll, 0}}) {
        auto cache = cacheOf(c.cached);
        auto listener = std::make_shared<RecordingListener>();
        auto completion = cache->replayValues(listener, source, c.asked, TaskAddStudyValueListener);
        auto recorder = std::make_shared<CompletionRecorder>();
        completion->addTaskCompletionListener(recorder);
        runTasks();
        EXPECT_EQ(listener->received.size(), c.delivered) << c.cached << " " << c.asked;
        EXPECT_EQ(recorder->events.size(), 1u);
    }
}

// The replay was asked for 2 rows, 4 and 5, but runs on to the row added while 4 was being
// delivered. The listener is known to the cache through this replay alone, so a 6 that the replay
// skipped would be lost to it.
TEST_F(ReplayTaskTest, AValueAddedDuringTheReplayIsDeliveredOnce) {
    auto cache = cacheOf(5);
    auto listener = std::make_shared<RecordingListener>();
    bool added = false;
    listener->onNotify = [&](StudyValueEvent&) {
        // Adds one row only. Without the flag every delivery would add another, and the replay
        // would keep finding new rows to send.
        if (!added) {
            added = true;
            cache->addValue(platform::Variant(6.0), 6, 45001);
        }
    };
    cache->replayValues(listener, source, 2, TaskAddStudyValueListener);
    runTasks();
    EXPECT_EQ(values(listener->received), (std::vector<double>{4, 5, 6}));
}

// The last two positions are the empty row and 3. The empty one uses up a place, so only 3
// arrives; the replay doesn't reach back to 1 to make up the number.
TEST_F(ReplayTaskTest, EmptyRowsAreSkippedButCountAsPositions) {
    auto cache = CreateStudyValueCache(0, "X");
    cache->addValue(platform::Variant(1.0));
    cache->addValue(platform::Variant());
    cache->addValue(platform::Variant(3.0));
    auto listener = std::make_shared<RecordingListener>();
    cache->replayValues(listener, source, 2, TaskAddStudyValueListener);
    runTasks();
    EXPECT_EQ(values(listener->received), std::vector<double>{3});
}

// With ReplayAsRequired the target decides how much it gets: it requires 2 bars, so 9 and 10
// arrive out of ten rows.
TEST_F(ReplayTaskTest, FactoryTaskForAStudyReplaysAsManyAsItRequires) {
    auto cache = cacheOf(10);
    auto target = tableStudy("T1");
    target->barsRequired = 2;
    auto task = CreateCacheReplayTask(cache, target, source, ReplayAsRequired, TaskAddStudy);
    // The cache's own name is "Close", while the target is notified under its input name "Price";
    // the task keeps both.
    EXPECT_EQ(task->notifyName(), "Price");
    EXPECT_EQ(task->notifyNames(), std::vector<std::string>{"Price"});
    EXPECT_EQ(task->valueNames(), std::vector<std::string>{"Close"});
    EXPECT_EQ(task->sourceStudy(), source);
    tasks::startTask(task, tasks::PriorityNormal, "factory", {});
    EXPECT_TRUE(target->received.empty());
    runTasks();
    EXPECT_EQ(values(target->received), (std::vector<double>{9, 10}));
}

// A study target differs from a listener in that its own session is moved to each row's time
// before the study is notified.
TEST_F(ReplayTaskTest, StudyTargetThroughTheFactoryTask) {
    auto cache = cacheOf(10);
    auto target = tableStudy("T2");
    std::vector<platform::Date> sessionTimes, barStartTimes;
    target->onNotify = [&](StudyValueEvent& ev) {
        // Read during each delivery, since afterwards the session would show only the time of the
        // last row.
        sessionTimes.push_back(builders["T2"]->Session()->sessionCurrentTime());
        barStartTimes.push_back(ev.barStartTime);
    };
    cache->replayValues(target, source, 2, TaskAddStudy);
    runTasks();
    ASSERT_EQ(target->received.size(), 2u);
    EXPECT_EQ(target->received[0].valueName, "Price");
    EXPECT_EQ(number(target->received[1].value), 10);
    EXPECT_EQ(target->received[1].barNumber, 10);
    // The rows' own times reach the target, and its session follows them.
    const std::vector<platform::Date> rowTimes{45000 + 9 / 100.0, 45000 + 10 / 100.0};
    EXPECT_EQ(target->received[0].timestamp, rowTimes[0]);
    EXPECT_EQ(target->received[1].timestamp, rowTimes[1]);
    EXPECT_EQ(sessionTimes, rowTimes);
    // The bar starts of rows 9 and 10 are 8/100 and 9/100 past 45000. They are written with the
    // same arithmetic as in cacheOf, so the doubles compare equal.
    EXPECT_EQ(barStartTimes, (std::vector<platform::Date>{45000 + 8 / 100.0, 45000 + 9 / 100.0}));
}

// Each error comes from the replayValues call itself, so the caller learns at once and not through
// a completion event.
TEST_F(ReplayTaskTest, TargetsThatCannotBeSetUp) {
    auto cache = cacheOf(3);
    auto unknown = std::make_shared<RecordingStudy>(std::vector<std::string>{"in"}, "not-in-table");
    EXPECT_THROW(cache->replayValues(unknown, source, 1, TaskAddStudy), platform::Error);
    auto noInputs = tableStudy("T3");
    // This study is in the table but has no inputs, so there is no first input name to notify.
    auto bare = std::make_shared<RecordingStudy>(std::vector<std::string>{}, "T4");
    StudyTableEntry row;
    row.Study = bare;
    row.studyID = "T4";
    StudyTable::current()->add(row);
    testing::expectError([&] { cache->replayValues(bare, source, 1, TaskAddStudy); },
                         platform::vberr::SubscriptOutOfRange, "", "");
    // The cache is an object of the wrong kind: it is passed as the target of a study replay
    // without being a study.
    testing::expectError([&] { cache->replayValues(cache, source, 1, TaskAddStudy); }, platform::vberr::TypeMismatch,
                         "", "");
    (void)noInputs;
}

// A source whose getStudyValue answers from two caches, as a bar study's foundation does.
class TwoValueSource : public RecordingStudy {
public:
    std::shared_ptr<StudyValueCache> open = CreateStudyValueCache(0, "Open");
    std::shared_ptr<StudyValueCache> close = CreateStudyValueCache(0, "Close");
    // These switches make one kind of read fail, so a test can choose the stage at which the
    // replay breaks.
    bool failReads = false;
    bool failCount = false;
    // Any name other than exactly "Open" is answered from the close cache.
    StudyValue getStudyValue(const std::string& name, int32_t ref) const override {
        if (failReads) throw platform::Error(5, "Source::getStudyValue", "no such value");
        return (name == "Open" ? open : close)->getStudyValue(ref);
    }
    // One count stands for both values, which holds as long as rows are added to the two caches
    // together, as add does.
    int32_t numberOfCachedValues(const std::string&) const override {
        if (failCount) throw platform::Error(6, "Source::numberOfCachedValues", "Overflow");
        return open->count();
    }
    // Position i gives i*10 for "Open" and i*10 + 1 for "Close", so 31 is the close of position 3.
    // The bar starts half a unit before its timestamp.
    void add(int i) {
        open->addValue(platform::Variant(i * 10.0), i, 45000 + i, 45000 + i - 0.5);
        close->addValue(platform::Variant(i * 10.0 + 1), i, 45000 + i, 45000 + i - 0.5);
    }
};

// Of four positions the last two are replayed, and both names are read at one position before
// moving on: 30, 31, then 40, 41. Going through one name at a time would give 30, 40, 31, 41.
TEST_F(ReplayTaskTest, StudyValueReplayDeliversEveryNameOfAPositionBeforeTheNext) {
    auto src = std::make_shared<TwoValueSource>();
    for (int i = 1; i <= 4; ++i)
        src->add(i);
    auto target = tableStudy("T5");
    auto task = StudyValueReplayTask::create(platform::libraryKey, target, src, {"Open", "Close"}, {"Price", "Price"},
                                             2, {"Close"}, {"Price"}, TaskAddStudy);
    // The task reports the second pair of lists it was given, {"Close"} and {"Price"}, and not the
    // longer lists that it reads and notifies by.
    EXPECT_EQ(task->notifyNames(), std::vector<std::string>{"Price"});
    EXPECT_EQ(task->valueName(), "Close");
    auto completion = tasks::startTask(task, tasks::PriorityNormal, "svr", {});
    runTasks();
    EXPECT_EQ(values(target->received), (std::vector<double>{30, 31, 40, 41}));
    for (const auto& r : target->received)
        EXPECT_EQ(r.source, testing::objectOf(src));
    // The third delivery is the open of position 4, so its time and bar number come from that row.
    EXPECT_EQ(target->received[2].timestamp, 45004);
    EXPECT_EQ(target->received[2].barNumber, 4);
}

TEST_F(ReplayTaskTest, StudyValueReplayToAListenerUsesTheReadNamesAndTakesValuesAddedMeanwhile) {
    auto src = std::make_shared<TwoValueSource>();
    for (int i = 1; i <= 3; ++i)
        src->add(i);
    auto listener = std::make_shared<RecordingListener>();
    std::vector<platform::Date> barStartTimes;
    listener->onNotify = [&](StudyValueEvent& ev) {
        barStartTimes.push_back(ev.barStartTime);
        // Runs at the first delivery, the open of position 3, and not again, as the count is 4
        // from then on. One position was asked for, yet position 4 follows because it was there
        // before the replay ended.
        if (src->open->count() == 3) src->add(4); // reaches the source while the replay runs
    };
    auto task = StudyValueReplayTask::create(platform::libraryKey, listener, src, {"Open", "Close"}, {"In1", "In2"}, 1,
                                             {"Open"}, {"In1"}, TaskAddStudyValueListener);
    tasks::startTask(task, tasks::PriorityNormal, "svr", {});
    runTasks();
    EXPECT_EQ(values(listener->received), (std::vector<double>{30, 31, 40, 41}));
    std::vector<std::string> names;
    for (const auto& r : listener->received)
        names.push_back(r.valueName);
    // A listener gets the names the values were read by; "In1" and "In2" don't appear. A study
    // target gets the notify names instead, as the test before shows.
    EXPECT_EQ(names, (std::vector<std::string>{"Open", "Close", "Open", "Close"}));
    EXPECT_EQ(barStartTimes, (std::vector<platform::Date>{45002.5, 45002.5, 45003.5, 45003.5}));
}

TEST_F(ReplayTaskTest, StudyValueReplayNamesTheStageOfAnError) {
    auto src = std::make_shared<TwoValueSource>();
    // One row is needed: with a count of 0 there would be no position to read, and the failing
    // read would not be reached.
    src->open->addValue(platform::Variant(1.0));
    src->failReads = true;
    auto listener = std::make_shared<RecordingListener>();
    auto task = StudyValueReplayTask::create(platform::libraryKey, listener, src, {"OPEN"}, {""}, ReplayAll, {"OPEN"},
                                             {""}, TaskAddStudyValueListener);
    auto completion = tasks::startTask(task, tasks::PriorityNormal, "svr", {});
    auto recorder = std::make_shared<CompletionRecorder>();
    completion->addTaskCompletionListener(recorder);
    runTasks();
    ASSERT_EQ(recorder->events.size(), 1u);
    // Under the scheduler the error doesn't come out of runTasks; its number and text arrive in
    // the completion event.
    EXPECT_EQ(recorder->events[0].resultCode, 5);
    EXPECT_EQ(recorder->events[0].message, "no such value");
}

// Breaks the replay at each of four stages: counting, reading, notifying a study and notifying a
// listener. The error keeps its number, while its source gets the stage put in front, 100 to 400
// in that order, followed by a line break and the original source if there was one.
TEST_F(ReplayTaskTest, StudyValueReplayErrorsNameTheirStage) {
    auto target = tableStudy("T6");
    auto listener = std::make_shared<RecordingListener>();
    struct Case {
        const char* stage;
        bool toStudy;
        std::function<void(TwoValueSource&)> breakIt;
        int32_t number;
        const char* source;
    };
    const std::vector<Case> cases = {
        {"count", false, [](TwoValueSource& s) { s.failCount = true; }, 6,
         "Indicore.StudyValueReplayTask::Task_run.100\r\nSource::numberOfCachedValues"},
        {"read", false, [](TwoValueSource& s) { s.failReads = true; }, 5,
         "Indicore.StudyValueReplayTask::Task_run.200\r\nSource::getStudyValue"},
        // An error without a source of its own gets only the stage.
        {"study", true, [](TwoValueSource&) {}, 7, "Indicore.StudyValueReplayTask::Task_run.300"},
        {"listener", false, [](TwoValueSource&) {}, 7, "Indicore.StudyValueReplayTask::Task_run.400\r\nListener"},
    };
    // Both targets fail on every delivery, but the first two cases break earlier and don't get
    // that far.
    target->onNotify = [](StudyValueEvent&) { throw platform::Error(7, "", "broke"); };
    listener->onNotify = [](StudyValueEvent&) { throw platform::Error(7, "Listener", "broke"); };
    for (const Case& c : cases) {
        auto src = std::make_shared<TwoValueSource>();
        // Gives the replay one position, so that the read and notify stages are reached.
        src->add(1);
        // The cast gives both branches of the conditional a common type, since a study pointer and
        // a listener pointer don't convert to each other.
        std::shared_ptr<platform::Object> to = c.toStudy ? std::shared_ptr<platform::Object>(target) : listener;
        auto task =
            StudyValueReplayTask::create(platform::libraryKey, to, src, {"Open"}, {"Price"}, ReplayAll, {"Open"},
                                         {"Price"}, c.toStudy ? TaskAddStudy : TaskAddStudyValueListener);
        // The source is broken after the task has been created, so the error expected below arises
        // in run.
        c.breakIt(*src);
        // Calls run directly, as the scheduler would catch the error; here it reaches the check
        // with its full source text.
        testing::expectError([&] { task->run(); }, c.number, c.source);
    }
}

} // namespace
} // namespace indicore
