#include "studies/framework/StudyValueCache.h"

#include "platform/ErrorNumbers.h"

#include "studies/framework/StudyPoint.h"
#include "studies/framework/tests/StudyTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace indicore
