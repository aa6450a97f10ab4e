#include "dataobjects/base/CCyclicObjectCache.h"
#include "dataobjects/base/cCyclicCache.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The two caches behave alike; each test runs on both through this adapter, which speaks in numbers:
// the object cache holds boxes with a number in them, and reads back -1 for no object.
struct Box : platform::Object {
    explicit Box(int n) : number(n) {}
    int number;
};

template <class Cache> struct Adapter;

template <> struct Adapter<fundara::cCyclicCache> {
    std::shared_ptr<fundara::cCyclicCache> cache = fundara::createCyclicCache();
    void add(int n) { cache->addValue(platform::Variant(n)); }
    void update(int n, int16_t ref) { cache->updateValue(platform::Variant(n), ref); }
    int get(int16_t ref) const {
        const platform::Variant v = cache->getValue(ref);
        return v.isEmpty() ? -1 : platform::CLng(v);
    }
};

template <> struct Adapter<fundara::CCyclicObjectCache> {
    std::shared_ptr<fundara::CCyclicObjectCache> cache = fundara::createCyclicObjectCache();
    void add(int n) { cache->addValue(std::make_shared<Box>(n)); }
    void update(int n, int16_t ref) { cache->updateValue(std::make_shared<Box>(n), ref); }
    int get(int16_t ref) const {
        auto box = std::dynamic_pointer_cast<Box>(cache->getValue(ref));
        return box ? box->number : -1;
    }
};

template <class Cache> class CyclicCache : public ::testing::Test {
protected:
    Adapter<Cache> cache_;
};

using Caches = ::testing::Types<fundara::cCyclicCache, fundara::CCyclicObjectCache>;
TYPED_TEST_SUITE(CyclicCache, Caches);

TYPED_TEST(CyclicCache, KeepsTheNewestValuesNewestFirst) {
    auto& a = this->cache_;
    a.cache->size(3);
    for (int n : {1, 2, 3, 4})
        a.add(n);
    EXPECT_EQ(a.get(0), 4);
    EXPECT_EQ(a.get(1), 3);
    EXPECT_EQ(a.get(2), 2);
    EXPECT_EQ(a.get(3), -1);
    // A negative ref reads as one beyond the values held.
    EXPECT_EQ(a.get(-1), -1);
}

TYPED_TEST(CyclicCache, IgnoresValuesBeforeASizeIsSet) {
    auto& a = this->cache_;
    a.add(5);
    EXPECT_EQ(a.cache->size(), 0);
    EXPECT_EQ(a.get(0), -1);
}

TYPED_TEST(CyclicCache, UpdatesTheValueRefStepsBack) {
    auto& a = this->cache_;
    a.cache->size(3);
    a.add(1);
    a.add(2);
    a.update(9, 1);
    EXPECT_EQ(a.get(1), 9);
    EXPECT_EQ(a.get(0), 2);
    // Beyond the values held, or negative: nothing changes.
    a.update(7, 2);
    a.update(7, -1);
    EXPECT_EQ(a.get(0), 2);
    EXPECT_EQ(a.get(1), 9);
    EXPECT_EQ(a.get(2), -1);
}

TYPED_TEST(CyclicCache, NeverShrinksAndEmptiesWhenGrown) {
    auto& a = this->cache_;
    a.cache->size(3);
    a.add(1);
    a.add(2);
    a.cache->size(2);
    a.cache->size(3);
    EXPECT_EQ(a.cache->size(), 3);
    EXPECT_EQ(a.get(0), 2);
    EXPECT_EQ(a.get(1), 1);

    a.cache->size(4);
    EXPECT_EQ(a.cache->size(), 4);
    EXPECT_EQ(a.get(0), -1);
    a.add(8);
    EXPECT_EQ(a.get(0), 8);
    EXPECT_EQ(a.get(1), -1);
}

// Positions are 16-bit integers of the contract: beyond them the cache raises 6 rather than wrapping
// round to some other slot.
TYPED_TEST(CyclicCache, PositionsBeyondSixteenBitsRaiseOverflow) {
    auto& a = this->cache_;
    a.cache->size(16384);
    for (int n = 0; n < 16384; ++n)
        a.add(n);
    EXPECT_EQ(a.get(0), 16383);
    EXPECT_EQ(a.get(16383), 0);

    auto big = Adapter<TypeParam>{};
    big.cache->size(20000);
    for (int n = 0; n < 20000; ++n)
        big.add(n);
    testsupport::expectError([&] { big.get(0); }, platform::vberr::Overflow);
    testsupport::expectError([&] { big.update(1, 0); }, platform::vberr::Overflow);
    testsupport::expectError([&] { big.get(INT16_MAX); }, platform::vberr::Overflow);
    // Not yet full, the newest slot is low enough for every position.
    auto young = Adapter<TypeParam>{};
    young.cache->size(20000);
    young.add(1);
    EXPECT_EQ(young.get(0), 1);
}

} // namespace
