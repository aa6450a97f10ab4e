#include "studies/framework/StudyValueCache.h"

#include "platform/ErrorNumbers.h"

#include "studies/framework/StudyPoint.h"
#include "studies/framework/tests/StudyTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace indicore {
namespace {

using testing::expectError;

const char* const kRefSource = "Indicore25.StudyValueCache::refToIndex";

std::string text(const std::shared_ptr<StudyValueCache>& cache, int32_t ref) {
    return platform::CStr(cache->getValue(ref));
}

TEST(StudyValueCacheTest, RingOfThreeAfterFourValues) {
    auto cache = CreateStudyValueCache(3, "MA");
    for (const char* v : {"a", "b", "c", "d"})
        cache->addValue(platform::Variant(v));
    EXPECT_EQ(cache->count(), 3);
    EXPECT_EQ(cache->cyclicSize(), 3);
    EXPECT_EQ(cache->valueName(), "MA");
    struct Case {
        int32_t ref;
        const char* value;
    };
    for (const Case& c : {Case{0, "d"}, Case{-1, "c"}, Case{-2, "b"}, Case{1, "b"}, Case{2, "c"}, Case{3, "d"}})
        EXPECT_EQ(text(cache, c.ref), c.value) << "ref " << c.ref;
    expectError([&] { cache->getValue(-3); }, platform::errors::InvalidArgument, kRefSource, "-3 out of bounds");
    expectError([&] { cache->getStudyValue(4); }, platform::errors::InvalidArgument, kRefSource, "4 out of bounds");
    expectError([&] { cache->updateValue(platform::Variant("x"), 0, 0, 0, 4); }, platform::errors::InvalidArgument,
                kRefSource, "4 out of bounds");
}

TEST(StudyValueCacheTest, RingNotYetFull) {
    auto cache = CreateStudyValueCache(3, "MA");
    cache->addValue(platform::Variant("a"));
    cache->addValue(platform::Variant("b"));
    EXPECT_EQ(text(cache, 1), "a");
    EXPECT_EQ(text(cache, 2), "b");
    EXPECT_EQ(text(cache, 0), "b");
    EXPECT_EQ(text(cache, -1), "a");
}

TEST(StudyValueCacheTest, GrowingCacheKeepsEveryValue) {
    for (int32_t size : {0, -1}) { // a size of 0 or below makes a growing cache
        auto cache = CreateStudyValueCache(size, "X");
        EXPECT_EQ(cache->cyclicSize(), 0);
        for (int32_t i = 1; i <= 4100; ++i)
            cache->addValue(platform::Variant(double(i)), i, 45000 + i);
        EXPECT_EQ(cache->count(), 4100);
        EXPECT_EQ(platform::CDbl(cache->getValue(1)), 1.0);
        EXPECT_EQ(platform::CDbl(cache->getValue(1002)), 1002.0);
        EXPECT_EQ(platform::CDbl(cache->getValue(0)), 4100.0);
        EXPECT_EQ(cache->getStudyValue(-4099).barNumber, 1);
    }
}

// A long history is cut from blocks of several sizes: every row comes back across their boundaries.
TEST(StudyValueCacheTest, ALongGrowingCacheKeepsEveryRow) {
    auto cache = CreateStudyValueCache(0, "X");
    constexpr int32_t kRows = 250'000;
    for (int32_t i = 0; i < kRows; ++i) {
        const int32_t bar = i / 100;
        cache->addValue(platform::Variant(i * 0.5), 1 + bar, 45000 + i * 1e-5, 45000 + bar * 1e-3);
    }
    ASSERT_EQ(cache->count(), kRows);
    int32_t wrong = 0;
    for (int32_t i = 0; i < kRows; ++i) {
        const StudyValue v = cache->getStudyValue(i + 1);
        const int32_t bar = i / 100;
        if (platform::CDbl(v.value) != i * 0.5 || v.barNumber != 1 + bar || v.timestamp != 45000 + i * 1e-5 ||
            v.barStartTime != 45000 + bar * 1e-3)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

// One row a bar, as a study of bars publishes: every row keeps its own bar, across the chunks of rows
// and of segments (enough of them to be cut from the large blocks too), whatever kind of value comes
// between.
TEST(StudyValueCacheTest, OneRowABarKeepsEachRowsBar) {
    auto cache = CreateStudyValueCache(0, "X");
    constexpr int32_t kRows = 80'000;
    for (int32_t i = 0; i < kRows; ++i) {
        const platform::Variant value = i % 7 == 3   ? platform::Variant()
                                        : i % 7 == 5 ? platform::Variant(i)
                                                     : platform::Variant(i * 0.5);
        cache->addValue(value, 1 + i, 45000 + i * 1e-3 + 1e-4, 45000 + i * 1e-3);
    }
    ASSERT_EQ(cache->count(), kRows);
    int32_t wrong = 0;
    for (int32_t i = 0; i < kRows; ++i) {
        const StudyValue v = cache->getStudyValue(i + 1);
        const bool valueRight = i % 7 == 3 ? v.value.isEmpty()
                                : i % 7 == 5
                                    ? v.value.VarType() == platform::vbLong && platform::CLng(v.value) == i
                                    : v.value.VarType() == platform::vbDouble && platform::CDbl(v.value) == i * 0.5;
        if (!valueRight || v.barNumber != 1 + i || v.timestamp != 45000 + i * 1e-3 + 1e-4 ||
            v.barStartTime != 45000 + i * 1e-3)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(StudyValueCacheTest, EmptyCacheRefusesEveryRef) {
    auto cache = CreateStudyValueCache(5, "X");
    expectError([&] { cache->getValue(); }, platform::errors::InvalidArgument, kRefSource, "0 out of bounds");
    expectError([&] { cache->getValue(1); }, platform::errors::InvalidArgument, kRefSource, "1 out of bounds");
}

TEST(StudyValueCacheTest, RowsKeepBarDataAndUpdateReplacesOnlyWhatIsGiven) {
    auto cache = CreateStudyValueCache(0, "X");
    cache->addValue(platform::Variant(1.0), 1, 45000.1, 45000.0);
    cache->addValue(platform::Variant(2.0), 2, 45000.2, 45000.15);
    cache->updateValue(platform::Variant(2.5));
    StudyValue newest = cache->getStudyValue();
    EXPECT_EQ(platform::CDbl(newest.value), 2.5);
    EXPECT_EQ(newest.barNumber, 2);
    EXPECT_EQ(newest.timestamp, 45000.2);
    EXPECT_EQ(newest.barStartTime, 45000.15);
    cache->updateValue(platform::Variant(1.5), 5, 45001.0, 45000.9, -1);
    StudyValue older = cache->getStudyValue(-1);
    EXPECT_EQ(platform::CDbl(older.value), 1.5);
    EXPECT_EQ(older.barNumber, 5);
    EXPECT_EQ(older.timestamp, 45001.0);
    EXPECT_EQ(older.barStartTime, 45000.9);
}

TEST(StudyValueCacheTest, ObjectsComeBackAsTheSameObjectAndOverwritingReleasesThem) {
    auto cache = CreateStudyValueCache(1, "Line");
    auto point = CreateStudyPoint(1, 2);
    std::weak_ptr<StudyPoint> weak = point;
    cache->addValue(platform::Variant(point));
    EXPECT_EQ(cache->getValue().objectValue(), point);
    point.reset();
    EXPECT_FALSE(weak.expired());
    cache->addValue(platform::Variant(3.0));
    EXPECT_TRUE(weak.expired());
}

TEST(StudyValueCacheTest, ReplayRefusesNegativeCountsOtherThanReplayAll) {
    auto cache = CreateStudyValueCache(0, "X");
    auto listener = std::make_shared<testing::RecordingListener>();
    for (int32_t n : {-2, -5})
        expectError([&] { cache->replayValues(listener, nullptr, n, TaskAddStudyValueListener); },
                    platform::errors::InvalidArgument, "Indicore.StudyValueCache:replayValues",
                    "numberOfValuesToReplay must be >=0 or set to ReplayNumbers.ReplayAll");
}

// Values of every kind come back as they went in, with their own bar data, from a ring and from a
// growing cache (whose rows of one bar share that data, and whose rows span several blocks); updating
// one row's bar data leaves the rows it shared it with alone.
TEST(StudyValueCacheTest, EveryKindOfValueComesBackExactly) {
    auto point = CreateStudyPoint(1, 2);
    const std::vector<platform::Variant> kinds{platform::Variant(0.1),
                                               platform::Variant(-0.0),
                                               platform::Variant(),
                                               platform::Variant::null(),
                                               platform::Variant(int32_t{-7}),
                                               platform::Variant(true),
                                               platform::Variant(false),
                                               platform::Variant(std::string("text")),
                                               platform::Variant(platform::Currency::fromScaled(12345)),
                                               platform::Variant(platform::Date(45000.5)),
                                               platform::Variant(point)};
    for (int32_t cyclicSize : {0, 3000}) {
        auto cache = CreateStudyValueCache(cyclicSize, "V");
        const int rows = 2500;
        // Seven rows a bar: bar k (from 0) starts at 45000 + k * 0.007.
        auto barStart = [](int i) {
            const int bar = i / 7;
            return 45000 + bar * 7e-3;
        };
        for (int i = 0; i < rows; ++i)
            cache->addValue(kinds[static_cast<size_t>(i) % kinds.size()], 1 + i / 7, 45000 + i * 1e-3, barStart(i));
        for (int i = 0; i < rows; ++i) {
            const StudyValue v = cache->getStudyValue(i + 1);
            const platform::Variant& want = kinds[static_cast<size_t>(i) % kinds.size()];
            ASSERT_EQ(v.value.VarType(), want.VarType()) << cyclicSize << " row " << i;
            if (want.isObject()) {
                EXPECT_EQ(v.value.objectValue(), point);
            } else if (!want.isNull()) {
                EXPECT_EQ(platform::CStr(v.value), platform::CStr(want)) << cyclicSize << " row " << i;
            }
            EXPECT_EQ(v.barNumber, 1 + i / 7);
            EXPECT_EQ(v.timestamp, 45000 + i * 1e-3);
            EXPECT_EQ(v.barStartTime, barStart(i));
        }
        EXPECT_TRUE(std::signbit(platform::CDbl(cache->getValue(2))));
        // Row 2 shares bar 1 with rows 1 and 3 to 7.
        cache->updateValue(platform::Variant(int32_t{5}), 9, 0, 45009.0, 2 - rows);
        EXPECT_EQ(cache->getStudyValue(2).barNumber, 9);
        EXPECT_EQ(cache->getStudyValue(2).barStartTime, 45009.0);
        EXPECT_EQ(platform::CLng(cache->getValue(2)), 5);
        EXPECT_EQ(cache->getStudyValue(1).barNumber, 1);
        EXPECT_EQ(cache->getStudyValue(3).barNumber, 1);
        EXPECT_EQ(cache->getStudyValue(3).barStartTime, 45000.0);
        EXPECT_EQ(cache->getStudyValue(0).barNumber, 1 + (rows - 1) / 7);
    }
}

// A study with nothing to show yet adds Empty rows between numbers: each comes back Empty with its bar,
// in a ring that has held only such rows, in a ring that wraps, and in a growing cache of one row a bar.
TEST(StudyValueCacheTest, EmptyRowsBesideNumbersComeBackEmpty) {
    for (int32_t cyclicSize : {0, 5, 400}) {
        auto cache = CreateStudyValueCache(cyclicSize, "Balance");
        const int rows = 300;
        auto value = [](int i) { return i % 3 == 0 ? platform::Variant(i * 0.25) : platform::Variant(); };
        for (int i = 0; i < rows; ++i)
            cache->addValue(value(i), i + 1, 45000 + i * 1e-3, 45000 + i * 1e-3);
        const int kept = cyclicSize > 0 ? std::min(cyclicSize, rows) : rows;
        ASSERT_EQ(cache->count(), kept);
        for (int k = 0; k < kept; ++k) {
            const int i = rows - kept + k;
            const StudyValue v = cache->getStudyValue(k + 1);
            EXPECT_EQ(v.value.VarType(), value(i).VarType()) << cyclicSize << " row " << i;
            if (!value(i).isEmpty()) {
                EXPECT_EQ(platform::CDbl(v.value), i * 0.25);
            }
            EXPECT_EQ(v.barNumber, i + 1);
            EXPECT_EQ(v.timestamp, 45000 + i * 1e-3);
            EXPECT_EQ(v.barStartTime, 45000 + i * 1e-3);
        }
    }
}

} // namespace
} // namespace indicore
