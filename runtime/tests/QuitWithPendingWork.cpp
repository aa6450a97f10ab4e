// A program that returns from main while a task sleeps and timers are armed: everything left on the
// thread is torn down after the loop has gone, and the program must end cleanly (exit status 0, nothing
// for the sanitizers to report). Run by CTest as "manual" (the virtual-clock loop) and "qt".
#include "platform/ManualLoop.h"
#include "platform/QtLoop.h"
#include "runtime/IntervalTimer.h"
#include "runtime/TaskContext.h"
#include "runtime/TasksGlobals.h"
#include "runtime/TimerList.h"
#include "testing/TaskFakes.h"

#include <QCoreApplication>

#include <cstring>
#include <memory>

namespace {

std::shared_ptr<chronel::IntervalTimer> gKeptTimer; // a static that outlives the thread's services too
platform::ManualLoop* gManual = nullptr;            // on the virtual clock a step must spend time itself

void startWork() {
    // A timer first, so that the timer table is made before the scheduler (and outlives it at the end).
    gKeptTimer = chronel::createIntervalTimer(0, chronel::ExpiryTimeUnitMilliseconds, 500);
    gKeptTimer->StartTimer();
    auto sleeper = std::make_shared<testsupport::StepTask>([](testsupport::StepTask& t) { t.context->sleep(60000); });
    tasks::startTask(sleeper, tasks::PriorityNormal, "sleeper");
    auto busy = std::make_shared<testsupport::StepTask>([](testsupport::StepTask&) {
        if (gManual) gManual->advanceMicros(1000);
    });
    tasks::startTask(busy, tasks::PriorityLow, "never ends");
    auto released = chronel::createIntervalTimer(100000); // only the timer table holds it
    released->StartTimer();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "qt") == 0) {
        QCoreApplication app(argc, argv);
        platform::QtLoop loop;
        startWork();
        loop.runFor(150);
        return 0;
    }
    platform::ManualLoop loop;
    gManual = &loop;
    startWork();
    loop.advanceMicros(150000);
    return 0;
}
