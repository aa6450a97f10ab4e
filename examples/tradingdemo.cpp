// The main job until the programs exist: one simulated trading morning run end to end on the real event
// loop, through every library built so far.
//
// An interval timer produces a trade every 5 ms of real time, stamped 15 s apart from 09:30 on, as a
// random walk in quarter points. Each trade goes into a study manager's input study, through a 10-period
// moving average of the example's own small study library, to a listener; the same trades build
// 1-minute bars in a session. Half way through, a second listener joins the average late and is given
// the last 20 values first by a replay task that the cooperative scheduler runs between the timer's
// expiries. Exits 0 when everything arrived as expected.
#include "parameters/Parameters.h"
#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/QtLoop.h"
#include "platform/Variant.h"
#include "runtime/ElapsedTimer.h"
#include "runtime/IntervalTimer.h"
#include "runtime/TaskCompletion.h"
#include "runtime/TaskCompletionListener.h"
#include "sessions/SessionBuilder.h"
#include "studies/framework/Bar.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyBase.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyLibrary.h"
#include "studies/framework/StudyManager.h"
#include "studies/framework/StudyValueCache.h"
#include "studies/framework/StudyValueListener.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>

namespace {

using platform::Variant;

// 240 trades 15 s apart span 3600 s, which makes 60 one-minute bars of four trades each; the check
// at the end of main works from these constants.
constexpr int kTrades = 240;
constexpr int kLateJoinAt = 120;
// Must not exceed the averages that exist at the join. After 120 trades a 10-period average has
// had 120 - 10 + 1 = 111 values, so 20 can be given.
constexpr int kReplayed = 20;
constexpr int kPeriods = 10;

// A simple moving average over the last "Periods" values of its one input.
class MovingAverage : public indicore::StudyBase {
public:
    static std::shared_ptr<indicore::StudyDefinition> definition() {
        auto d = indicore::createStudyDefinition();
        d->name("Simple Moving Average");
        d->shortName("SMA");
        d->needsBars(false);
        d->StudyInputDefinitions()->add("Price");
        d->StudyParameterDefinitions()->add("Periods");
        d->StudyValueDefinitions()->add("MA")->isDefault(true);
        return d;
    }

    // The average is quoted in the tick size of its input, and the value's name makes no
    // difference.
    double getValueTicksize(const std::string&) const override { return tickSize_; }
    void setInputTicksize(const std::string&, double tickSize) override { tickSize_ = tickSize; }

private:
    void customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                          const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                          const std::shared_ptr<periodix::Session>&) override {
        // atoi gives 0 for text that is not a number, and max lifts that and any negative to 1, so
        // the division by periods_ never meets a zero.
        periods_ = std::max(1, std::atoi(params->getParameterValue("Periods", "10").c_str()));
        // customNotify uses this pointer without testing it, so initialisation has to come before
        // the first value.
        cache_ = valueCache("MA");
    }
    // Keeps a running sum instead of adding up the window each time. With 3 periods and the values
    // 1, 2, 3, 4, the third gives 6 / 3 = 2; the fourth makes the sum 10, drops the 1 and gives 9
    // / 3 = 3.
    void customNotify(indicore::StudyValueEvent& ev) override {
        window_.push_back(platform::CDbl(ev.value));
        sum_ += window_.back();
        // Each call adds one value, so the window is at most one too long here and a single
        // removal restores it.
        if (static_cast<int32_t>(window_.size()) > periods_) {
            sum_ -= window_.front();
            window_.pop_front();
        }
        if (static_cast<int32_t>(window_.size()) < periods_) return; // no average until the window is full
        const Variant value(sum_ / periods_);
        // The value is stored before it is announced, with the bar number and times of the input
        // event that caused it.
        cache_->addValue(value, ev.barNumber, ev.timestamp, ev.barStartTime);
        notifyValue(*cache_, value, ev);
    }
    int32_t customNumberOfBarsRequired() const override { return periods_; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override { return definition_; }

    std::shared_ptr<indicore::StudyDefinition> definition_ = definition();
    std::shared_ptr<indicore::StudyValueCache> cache_;
    int32_t periods_ = kPeriods;
    std::deque<double> window_;
    // The sum of what window_ holds, so the two must change together. Quarter-point prices are
    // exact in binary, so adding and subtracting them here builds up no rounding error.
    double sum_ = 0;
    double tickSize_ = 0;
};

class ExampleLibrary : public indicore::StudyLibrary {
public:
    std::string name() override { return name_; }
    void name(const std::string& value) override { name_ = value; }
    // An unknown name gives null. The name is a literal repeated in the definition, in each lookup
    // of this class and in main's addStudy call, so all of them have to change together.
    std::shared_ptr<indicore::Study> createStudy(const std::string& name) override {
        return name == "Simple Moving Average" ? std::make_shared<MovingAverage>() : nullptr;
    }
    std::vector<std::string> getImplementedStudyNames() override { return {"Simple Moving Average"}; }
    // Builds a new object on each call, so a caller that alters its copy does not change the
    // defaults the next caller gets.
    std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(const std::string& name) override {
        if (name != "Simple Moving Average") return nullptr;
        auto p = knobbox::createParameters();
        p->setParameterValue("Periods", std::to_string(kPeriods));
        return p;
    }
    std::shared_ptr<indicore::StudyDefinition> getStudyDefinition(const std::string& name) override {
        return name == "Simple Moving Average" ? MovingAverage::definition() : nullptr;
    }
    void initialise(const std::shared_ptr<indicore::StudyLibraryManager>&, int32_t) override {}
    bool setStudyDefaultParameters(const std::string&, const std::shared_ptr<knobbox::Parameters>&) override {
        return false;
    }
    void terminate() override {}

private:
    std::string name_ = "Example studies";
};

class PrintingListener : public indicore::StudyValueListener {
public:
    explicit PrintingListener(const char* label) : label_(label) {}
    // Counts every value but prints one in 40: of the 231 values expected live, the 40th, 80th,
    // 120th, 160th and 200th.
    void notify(indicore::StudyValueEvent& ev) override {
        ++received;
        last = platform::CDbl(ev.value);
        if (received % 40 == 0)
            std::printf("  %s: %s %s = %s\n", label_, platform::FormatDate(ev.timestamp, "hh:nn:ss").c_str(),
                        ev.valueName.c_str(), platform::FormatNumber(last, "0.000").c_str());
    }
    int received = 0;
    double last = 0;

private:
    // Only the pointer is kept, so the text must outlive the listener, as the string literals
    // passed in main do.
    const char* label_;
};

class ReplayDone : public tasks::TaskCompletionListener {
public:
    void taskCompleted(tasks::TaskCompletionEvent&) override { completed = true; }
    bool completed = false;
};

std::string describeBar(const indicore::Bar& bar) {
    return platform::FormatDate(bar.datetime(), "hh:nn") + "  O " + platform::FormatNumber(bar.openValue(), "0.00") +
           "  H " + platform::FormatNumber(bar.highValue(), "0.00") + "  L " +
           platform::FormatNumber(bar.lowValue(), "0.00") + "  C " + platform::FormatNumber(bar.closeValue(), "0.00") +
           "  ticks " + std::to_string(bar.tickVolume());
}

} // namespace

int main(int argc, char** argv) {
    // Qt needs its application object before timers and an event loop can run, so this comes
    // first.
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    chronel::ElapsedTimer elapsed;
    elapsed.StartTiming();

    // Registered before addStudy below asks for the study by name.
    indicore::AddStudyLibrary(std::make_shared<ExampleLibrary>());
    auto manager = indicore::createStudyManager();
    manager->setSessionTimes(platform::TimeSerial(9, 30, 0), platform::TimeSerial(16, 0, 0));
    auto source = manager->addSource("DEMO");
    const int32_t trades = manager->addInput(source, "Trade", "trades", indicore::InputTypeReal, true, 0.25);

    auto params = knobbox::createParameters();
    params->setParameterValue("Periods", std::to_string(kPeriods));
    auto average = manager->addStudy("Simple Moving Average", source, {"Trade"}, params);
    manager->startStudy(average, 0);
    auto live = std::make_shared<PrintingListener>("live");
    // Asks for 0 earlier values. The timer has not started yet, so this listener is in place for
    // the very first average.
    average->addStudyValueListener(live, "MA", 0, {}, {});
    std::printf("study %s on %s\n", average->instanceName().c_str(), average->instancePath().c_str());

    auto sessionBuilder = periodix::createSessionBuilder();
    sessionBuilder->sessionStartTime(platform::TimeSerial(9, 30, 0));
    sessionBuilder->sessionEndTime(platform::TimeSerial(16, 0, 0));
    auto bars = indicore::CreateBars(1, velmora::TimePeriodMinutes, sessionBuilder->Session(), 0.25);

    auto late = std::make_shared<PrintingListener>("late");
    auto replayDone = std::make_shared<ReplayDone>();
    std::shared_ptr<tasks::TaskCompletion> replay;

    // The fixed seed gives the same walk on every run, since the standard defines this generator's
    // output exactly.
    std::mt19937 random(20261221);
    double price = 4500.00;
    const platform::Date day = platform::DateSerial(2026, 12, 21);
    int produced = 0;
    int barsPrinted = 0;
    bool ok = true;

    auto ticker = chronel::createIntervalTimer(Variant(int32_t(5)), chronel::ExpiryTimeUnitMilliseconds, 5);
    // The handler holds main's locals by reference, so it may only run while main is still waiting
    // in the loop below.
    platform::Connection tick = ticker->TimerExpired.connect([&] {
        // Dates count in days, so 15 s is 15 / 86400. With produced at 4 the stamp is 09:31:00,
        // the first trade of the second bar.
        const platform::Date t = day + platform::TimeSerial(9, 30, 0) + produced * 15.0 / 86400;
        // The remainder is 0 to 4, so the step runs from -0.50 to +0.50 in quarters; a 3 gives
        // 0.75 - 0.5 = +0.25.
        price += 0.25 * static_cast<int>(random() % 5) - 0.5;
        // The session's clock is moved to the trade's time before the bars see the trade.
        sessionBuilder->setSessionCurrentTime(t);
        const int32_t before = bars->count();
        bars->notify(indicore::StudyValueEvent{nullptr, Variant(price), "Trade", t, 0, 0});
        // A higher count means this trade opened a new bar, so the one before it is finished; the
        // very first bar has none before it. The counter moves only when both tests hold, so the
        // 1st, 11th, 21st and so on of the finished bars are printed.
        if (bars->count() > before && before > 0 && barsPrinted++ % 10 == 0)
            std::printf("bar  %s\n", describeBar(*bars->Bar(-1)).c_str());
        manager->notifyInput(trades, Variant(price), t);
        ++produced;

        // Tested after the trade has been passed on and counted, so the 120th trade comes before
        // the late listener joins and the remaining 120 come after.
        if (produced == kLateJoinAt) {
            std::printf("late listener joins, asking for the last %d values\n", kReplayed);
            replay = average->addStudyValueListener(late, "MA", kReplayed, "late join", {});
            // Only the task's completion sets replayDone, which the final check requires.
            if (replay) replay->addTaskCompletionListener(replayDone);
        }
        // The timer is stopped before the loop is told to quit, so no trade follows the 240th.
        if (produced == kTrades) {
            ticker->StopTimer();
            loop.quit();
        }
    });
    ticker->StartTimer();

    // 240 expiries of 5 ms take about 1.2 s, so the 20 s limit is reached only when something has
    // stalled.
    if (!loop.runFor(20000)) {
        std::puts("timed out");
        return 1;
    }
    // The first 9 trades only fill the window, which leaves 240 - 10 + 1 = 231 averages.
    const int expectedLive = kTrades - kPeriods + 1;
    // 20 replayed and 120 live values make 140. A value lost or given twice between the replay and
    // the live flow would show up here.
    const int expectedLate = kReplayed + (kTrades - kLateJoinAt);
    std::printf("%d trades, %d one-minute bars, %d averages to the live listener (last %s), %d to the late one "
                "(%s), replay %s, in %.0f ms\n",
                produced, bars->count(), live->received, platform::FormatNumber(live->last, "0.000").c_str(),
                late->received, replayDone->completed ? "completed" : "not completed",
                replay ? "ran as a task" : "not needed", elapsed.ElapsedTimeMicroseconds() / 1000.0);
    // The last values are compared exactly, since both listeners should end on the same announced
    // average. The trades run from 09:30:00 to 10:29:45, hence 240 * 15 / 60 = 60 bars.
    ok = live->received == expectedLive && late->received == expectedLate && replayDone->completed &&
         live->last == late->last && bars->count() == kTrades * 15 / 60;
    std::puts(ok ? "done" : "unexpected result");
    indicore::RemoveAllStudyLibraries();
    return ok ? 0 : 1;
}
