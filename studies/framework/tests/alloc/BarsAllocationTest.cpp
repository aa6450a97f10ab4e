// A bar series on the tick path must not allocate, also while a handler hears of every completed bar. This
// executable links the allocation counter, which replaces the global allocation functions, so it is kept
// apart from the other tests.
#include "platform/Date.h"
#include "sessions/SessionBuilder.h"
#include "studies/framework/Bar.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyRecords.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

TEST(BarsAllocationTest, ValuesAndCompletedBarsAllocateNothingOnceARingIsFull) {
    auto builder = periodix::createSessionBuilder();
    // Tick-volume bars of four values in a ring of three: every fourth value completes a bar and opens the
    // next one over the ring's oldest.
    auto bars = indicore::CreateBars(4, velmora::TimePeriodTickVolume, builder->Session(), 0.25, 3);
    double closes = 0;
    int32_t completed = 0;
    platform::Connection c = bars->BarCompleted.connect([&](const std::shared_ptr<indicore::Bar>& bar) {
        closes += bar->closeValue();
        ++completed;
    });
    indicore::StudyValueEvent ev;
    ev.timestamp = platform::makeDate(2024, 3, 6, 10, 0);
    auto feed = [&](int i) {
        ev.value = platform::Variant(100.0 + 0.25 * (i % 8));
        bars->notify(ev);
    };
    for (int i = 0; i < 40; ++i)
        feed(i); // warm: the ring is full

    const int64_t before = testsupport::allocationCount();
    for (int i = 0; i < 4000; ++i)
        feed(i);
    EXPECT_EQ(testsupport::allocationCount(), before);
    EXPECT_EQ(completed, 1009); // (40 + 4000) / 4 bars, the last one still open
    EXPECT_GT(closes, 0);
}

} // namespace
