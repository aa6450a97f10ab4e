// Cost of finding the bar that holds a timestamp, the call every incoming tick makes per timeframe.
#include "sessions/GlobalsClass.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kSessionStart = 0.3958333333333333; // 09:30
constexpr double kFirst = 39820.0;                   // 2009-01-07
constexpr double kStep = 37.0 / 86400;               // 37 s between timestamps, to walk across bars and days

template <int Length, velmora::TimePeriodUnits Units> void barStartTime(benchmark::State& state) {
    double t = kFirst;
    for (auto _ : state) {
        benchmark::DoNotOptimize(periodix::BarStartTime(t, Length, Units, kSessionStart));
        t += kStep;
        if (t > kFirst + 400) t = kFirst;
    }
}

} // namespace

BENCHMARK(barStartTime<5, velmora::TimePeriodMinutes>)->Name("BarStartTime/5 minutes");
BENCHMARK(barStartTime<1, velmora::TimePeriodDays>)->Name("BarStartTime/1 day");
BENCHMARK(barStartTime<5, velmora::TimePeriodDays>)->Name("BarStartTime/5 days");
