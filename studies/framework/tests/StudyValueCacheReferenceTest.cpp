// The cache against a plain record of every row kept beside it: whatever patterns of values and bar
// data go in (one value a bar, many, gaps in bar numbers, bars of any length, every kind of value,
// updates of old rows), every getter gives back bit for bit what the record holds.
#include "studies/framework/StudyValueCache.h"

#include "platform/Currency.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace indicore {
namespace {

struct Reference {
    platform::Variant value;
    int32_t barNumber;
    platform::Date timestamp;
    platform::Date barStartTime;
};

uint64_t bits(double d) {
    return std::bit_cast<uint64_t>(d);
}

// Exactly the same value: kind, and bits, text or object.
::testing::AssertionResult same(const platform::Variant& got, const platform::Variant& want) {
    if (got.VarType() != want.VarType())
        return ::testing::AssertionFailure() << "kind " << got.VarType() << " instead of " << want.VarType();
    bool equal = true;
    switch (want.VarType()) {
    case platform::vbDouble:
    case platform::vbDate:
        equal = bits(platform::CDbl(got)) == bits(platform::CDbl(want));
        break;
    case platform::vbLong:
        equal = platform::CLng(got) == platform::CLng(want);
        break;
    case platform::vbBoolean:
        equal = platform::CBool(got) == platform::CBool(want);
        break;
    case platform::vbString:
    case platform::vbCurrency:
        equal = platform::CStr(got) == platform::CStr(want);
        break;
    case platform::vbObject:
        equal = got.objectValue() == want.objectValue();
        break;
    default:
        break;
    }
    if (!equal) return ::testing::AssertionFailure() << "value differs";
    return ::testing::AssertionSuccess();
}

// A cache and its record: every add and update goes to both; check compares every getter.
class Mirrored {
public:
    explicit Mirrored(int32_t cyclicSize) : cache_(CreateStudyValueCache(cyclicSize, "V")), size_(cyclicSize) {}

    void add(const platform::Variant& value, int32_t barNumber, platform::Date timestamp, platform::Date start) {
        cache_->addValue(value, barNumber, timestamp, start);
        rows_.push_back(Reference{value, barNumber, timestamp, start});
        if (size_ > 0 && rows_.size() > static_cast<size_t>(size_)) rows_.pop_front();
    }
    // Through the overload for a double or a Long, which must keep what the Variant's would.
    template <class Number>
    void addNumber(Number value, int32_t barNumber, platform::Date timestamp, platform::Date start) {
        cache_->addValue(value, barNumber, timestamp, start);
        rows_.push_back(Reference{platform::Variant(value), barNumber, timestamp, start});
        if (size_ > 0 && rows_.size() > static_cast<size_t>(size_)) rows_.pop_front();
    }
    // Through the member for Empty, which must keep what an Empty Variant's add would.
    void addEmpty(int32_t barNumber, platform::Date timestamp, platform::Date start) {
        cache_->addEmpty(barNumber, timestamp, start);
        rows_.push_back(Reference{platform::Variant(), barNumber, timestamp, start});
        if (size_ > 0 && rows_.size() > static_cast<size_t>(size_)) rows_.pop_front();
    }
    StudyValueCache& cache() { return *cache_; }
    void update(const platform::Variant& value, int32_t barNumber, platform::Date timestamp, platform::Date start,
                int32_t ref) {
        cache_->updateValue(value, barNumber, timestamp, start, ref);
        Reference& r = rows_[static_cast<size_t>(ref <= 0 ? static_cast<int32_t>(rows_.size()) - 1 + ref : ref - 1)];
        r.value = value;
        if (barNumber > 0) r.barNumber = barNumber;
        if (timestamp > 0) r.timestamp = timestamp;
        if (start > 0) r.barStartTime = start;
    }
    // Through the overload for a double or a Long, which must change what the Variant's would.
    template <class Number>
    void updateNumber(Number value, int32_t barNumber, platform::Date timestamp, platform::Date start, int32_t ref) {
        cache_->updateValue(value, barNumber, timestamp, start, ref);
        Reference& r = rows_[static_cast<size_t>(ref <= 0 ? static_cast<int32_t>(rows_.size()) - 1 + ref : ref - 1)];
        r.value = platform::Variant(value);
        if (barNumber > 0) r.barNumber = barNumber;
        if (timestamp > 0) r.timestamp = timestamp;
        if (start > 0) r.barStartTime = start;
    }
    int32_t count() const { return static_cast<int32_t>(rows_.size()); }

    void check(const std::string& pattern) const {
        SCOPED_TRACE(pattern);
        ASSERT_EQ(cache_->count(), count());
        int wrong = 0;
        for (int32_t i = 0; i < count() && wrong < 5; ++i) {
            const Reference& want = rows_[static_cast<size_t>(i)];
            for (const int32_t ref : {i + 1, i + 1 - count()}) {
                const StudyValue got = cache_->getStudyValue(ref);
                const auto fine = same(got.value, want.value) && same(cache_->getValue(ref), want.value) &&
                                  got.barNumber == want.barNumber && bits(got.timestamp) == bits(want.timestamp) &&
                                  bits(got.barStartTime) == bits(want.barStartTime);
                if (!fine) {
                    ADD_FAILURE() << "row " << i << " (ref " << ref << "): bar " << got.barNumber << " / "
                                  << want.barNumber << ", timestamp " << got.timestamp.days << " / "
                                  << want.timestamp.days << ", start " << got.barStartTime.days << " / "
                                  << want.barStartTime.days << ", " << same(got.value, want.value).message();
                    ++wrong;
                }
            }
        }
        EXPECT_THROW(cache_->getValue(count() + 1), platform::Error);
        EXPECT_THROW(cache_->getStudyValue(-count()), platform::Error);
    }

private:
    std::shared_ptr<StudyValueCache> cache_;
    int32_t size_;
    std::deque<Reference> rows_;
};

// The values a study may publish, numbers most often, and doubles of every awkward kind.
platform::Variant valueFor(std::mt19937& random, int i) {
    switch (random() % 16) {
    case 0:
        return platform::Variant();
    case 1:
        return platform::Variant::null();
    case 2:
        return platform::Variant(static_cast<int32_t>(random()));
    case 3:
        return platform::Variant(random() % 2 == 0);
    case 4:
        return platform::Variant("text " + std::to_string(i));
    case 5:
        return platform::Variant(platform::Date(45000.5 + i));
    case 6:
        return platform::Variant(platform::Currency::fromDouble(1.5 * i));
    case 7: {
        constexpr double awkward[] = {std::numeric_limits<double>::quiet_NaN(),
                                      -std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -0.0,
                                      std::numeric_limits<double>::denorm_min(),
                                      std::bit_cast<double>(uint64_t{0xFFFE000000000000}),
                                      std::bit_cast<double>(uint64_t{0xFFFE000300000007}),
                                      std::bit_cast<double>(uint64_t{0xFFFEFFFFFFFFFFFF})};
        return platform::Variant(awkward[random() % std::size(awkward)]);
    }
    case 8:
        return platform::Variant(std::numeric_limits<int32_t>::min());
    default:
        return platform::Variant(100 + 0.25 * static_cast<int>(random() % 400));
    }
}

struct Pattern {
    const char* name;
    // The bar data of the i-th value: its bar, timestamp and bar start time.
    void (*bar)(std::mt19937&, int i, int32_t& barNumber, double& timestamp, double& start);
};

const Pattern kPatterns[] = {
    {"one value a bar, stamped at its start",
     [](std::mt19937&, int i, int32_t& n, double& t, double& s) {
         n = i + 1;
         s = 46024.4 + i * 7e-4;
         t = s;
     }},
    {"one value a bar of one minute, stamped within it, across nights",
     [](std::mt19937& random, int i, int32_t& n, double& t, double& s) {
         n = i + 1;
         s = 46024 + i / 390 + 0.395833 + (i % 390) / 1440.0;
         t = s + static_cast<double>(random() % 60000) / 86400000.0;
     }},
    {"one value a bar of a day, stamped at its close",
     [](std::mt19937&, int i, int32_t& n, double& t, double& s) {
         n = 10 + i;
         s = 40000 + i;
         t = s + 0.6875;
     }},
    {"many values a bar",
     [](std::mt19937& random, int i, int32_t& n, double& t, double& s) {
         static int32_t bar = 0;
         if (i == 0) bar = 0;
         if (i == 0 || random() % 7 == 0) ++bar;
         n = bar;
         s = 46024 + bar / 1440.0;
         t = 46024 + i * 1e-6;
     }},
    {"gaps in bar numbers and bars going back",
     [](std::mt19937& random, int i, int32_t& n, double& t, double& s) {
         n = random() % 5 == 0 ? static_cast<int32_t>(random() % 1000) - 500 : i * 3;
         s = random() % 9 == 0 ? 0.0 : 46024 + n / 1440.0;
         t = random() % 11 == 0 ? 0.0 : s + 1e-5;
     }},
    {"before the epoch, around zero",
     [](std::mt19937&, int i, int32_t& n, double& t, double& s) {
         n = i;
         s = -3 + i * 0.01;
         t = s + 0.004;
     }},
    {"any bits at all",
     [](std::mt19937& random, int, int32_t& n, double& t, double& s) {
         n = static_cast<int32_t>(random());
         t = std::bit_cast<double>(uint64_t{random()} << 32 | random());
         s = std::bit_cast<double>(uint64_t{random()} << 32 | random());
     }},
};

TEST(StudyValueCacheReferenceTest, EveryGetterGivesBackWhatWasAddedAndUpdated) {
    for (const int32_t cyclicSize : {0, 1, 7, 300}) {
        for (const Pattern& pattern : kPatterns) {
            for (const bool numbersOnly : {true, false}) {
                std::mt19937 random(12345);
                Mirrored cache(cyclicSize);
                int32_t n = 0;
                double t = 0;
                double s = 0;
                // Enough rows to fill several chunks of a growing cache.
                for (int i = 0; i < 5000; ++i) {
                    pattern.bar(random, i, n, t, s);
                    const platform::Variant value =
                        numbersOnly ? platform::Variant(100 + 0.25 * i) : valueFor(random, i);
                    cache.add(value, n, t, s);
                    // A study updates the newest value on every later tick of its bar.
                    if (random() % 3 == 0)
                        cache.update(valueFor(random, i), n, t + 1e-6 * static_cast<double>(1 + random() % 50), 0, 0);
                    // Now and then an older row changes, its bar data too.
                    if (random() % 97 == 0) {
                        const int32_t ref = -static_cast<int32_t>(random() % static_cast<uint32_t>(cache.count()));
                        const bool bar = random() % 2 == 0;
                        cache.update(valueFor(random, i), bar ? n + 1 : 0, random() % 2 ? t + 0.5 : 0,
                                     bar ? s + 0.25 : 0, ref);
                    }
                }
                cache.check(std::string(pattern.name) + (numbersOnly ? ", numbers" : ", any values") +
                            ", cyclic size " + std::to_string(cyclicSize));
            }
        }
    }
}

TEST(StudyValueCacheReferenceTest, ADoubleAddedWithoutAVariantIsKeptAsTheVariantWouldBe) {
    const double doubles[] = {1.25, -0.0, std::numeric_limits<double>::quiet_NaN(),
                              std::bit_cast<double>(uint64_t{0xFFFE000200000005}),
                              std::numeric_limits<double>::infinity()};
    for (const int32_t cyclicSize : {0, 4}) {
        Mirrored cache(cyclicSize);
        for (int i = 0; i < 3000; ++i) {
            if (i % 10 == 9)
                cache.add(platform::Variant("between"), i, 46024 + i * 1e-3, 46024 + i * 1e-3);
            else
                cache.addNumber(doubles[i % std::size(doubles)], i, 46024 + i * 1e-3, 46024 + i * 1e-3);
        }
        cache.check("doubles, cyclic size " + std::to_string(cyclicSize));
        // A Long stays a Long.
        cache.cache().addValue(int32_t{7});
        EXPECT_EQ(cache.cache().getValue(0).VarType(), platform::vbLong);
    }
}

TEST(StudyValueCacheReferenceTest, ALongAddedWithoutAVariantIsKeptAsTheVariantWouldBe) {
    const int32_t longs[] = {0, -1, 7, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    for (const int32_t cyclicSize : {0, 4}) {
        Mirrored cache(cyclicSize);
        for (int i = 0; i < 3000; ++i) {
            if (i % 10 == 9)
                cache.add(platform::Variant("between"), i, 46024 + i * 1e-3, 46024 + i * 1e-3);
            else if (i % 10 == 4)
                cache.addNumber(0.5 * i, i / 3, 46024 + i * 1e-3, 46024 + (i / 3) * 3e-3);
            else
                cache.addNumber(longs[i % std::size(longs)], i / 3, 46024 + i * 1e-3, 46024 + (i / 3) * 3e-3);
        }
        cache.check("longs, cyclic size " + std::to_string(cyclicSize));
    }
}

TEST(StudyValueCacheReferenceTest, AnEmptyAddedWithoutAVariantIsKeptAsTheVariantWouldBe) {
    for (const int32_t cyclicSize : {0, 4}) {
        for (const Pattern& pattern : kPatterns) {
            std::mt19937 random(2024);
            Mirrored cache(cyclicSize);
            int32_t n = 0;
            double t = 0;
            double s = 0;
            for (int i = 0; i < 3000; ++i) {
                pattern.bar(random, i, n, t, s);
                // Runs of Empties between numbers and values held aside, as an output warming up or
                // missing a setting gives them.
                if (i % 10 == 9)
                    cache.add(platform::Variant("between"), n, t, s);
                else if (i % 10 < 4)
                    cache.addNumber(0.5 * i, n, t, s);
                else
                    cache.addEmpty(n, t, s);
            }
            cache.check(std::string("empties, ") + pattern.name + ", cyclic size " + std::to_string(cyclicSize));
        }
    }
}

// The newest row updated on every later tick of its bar, as a study does: the value's kind changing
// between Double, Long, Empty and values held aside, through the Variant and the number overloads, with
// the bar data the same, only a later timestamp, a new bar or start that the row's run cannot hold, or
// none given.
TEST(StudyValueCacheReferenceTest, UpdatesOfTheNewestRowKeepWhatTheRecordHolds) {
    const platform::Variant kinds[] = {
        platform::Variant(101.25), platform::Variant(int32_t{-7}),
        platform::Variant(),       platform::Variant("aside"),
        platform::Variant(true),   platform::Variant(std::bit_cast<double>(uint64_t{0xFFFE000200000005})),
        platform::Variant(-0.0),   platform::Variant(std::numeric_limits<int32_t>::max())};
    struct BarChange {
        const char* name;
        // The bar data of the u-th update of a row added as bar n, timestamp t, start s; 0 keeps it.
        void (*of)(int u, int32_t n, double t, double s, int32_t& bn, double& bt, double& bs);
    };
    const BarChange changes[] = {
        {"the same bar data",
         [](int, int32_t n, double t, double s, int32_t& bn, double& bt, double& bs) { bn = n, bt = t, bs = s; }},
        {"a later timestamp", [](int u, int32_t n, double t, double, int32_t& bn, double& bt,
                                 double& bs) { bn = n, bt = t + 1e-7 * (u + 1), bs = 0; }},
        {"a timestamp far on", [](int u, int32_t n, double t, double, int32_t& bn, double& bt,
                                  double& bs) { bn = n, bt = t + 30 * (u + 1), bs = 0; }},
        {"a new bar number",
         [](int u, int32_t n, double, double, int32_t& bn, double& bt, double& bs) { bn = n + 1 + u, bt = 0, bs = 0; }},
        {"a new bar start", [](int u, int32_t, double, double s, int32_t& bn, double& bt,
                               double& bs) { bn = 0, bt = 0, bs = s + 1e-3 * (u + 1); }},
        {"no bar data",
         [](int, int32_t, double, double, int32_t& bn, double& bt, double& bs) { bn = 0, bt = 0, bs = 0; }},
    };
    for (const int32_t cyclicSize : {0, 1, 7}) {
        for (const int perBar : {1, 4}) {
            for (const BarChange& change : changes) {
                std::mt19937 random(777);
                Mirrored cache(cyclicSize);
                for (int i = 0; i < 2500; ++i) {
                    const int32_t n = 1 + i / perBar;
                    const double s = 46024.4 + n * 7e-4;
                    const double t = s + (i % perBar) * 1e-5;
                    // Now and then a row added with a value held aside, for an update to take over.
                    if (random() % 5 == 0)
                        cache.add(kinds[random() % std::size(kinds)], n, t, s);
                    else
                        cache.add(platform::Variant(100 + 0.25 * i), n, t, s);
                    for (int u = 0, updates = static_cast<int>(random() % 4); u < updates; ++u) {
                        int32_t bn = 0;
                        double bt = 0;
                        double bs = 0;
                        change.of(u, n, t, s, bn, bt, bs);
                        switch (random() % 4) {
                        case 0:
                            cache.updateNumber(100 - 0.5 * i - u, bn, bt, bs, 0);
                            break;
                        case 1:
                            cache.updateNumber(static_cast<int32_t>(i * 3 + u), bn, bt, bs, 0);
                            break;
                        default:
                            cache.update(kinds[random() % std::size(kinds)], bn, bt, bs, 0);
                            break;
                        }
                    }
                }
                cache.check(std::string(change.name) + ", " + std::to_string(perBar) + " a bar, cyclic size " +
                            std::to_string(cyclicSize));
            }
        }
    }
    // A boxed-looking double through the overload is held aside as the Variant's would be.
    Mirrored cache(0);
    cache.add(platform::Variant(1.0), 1, 46024, 46024);
    cache.updateNumber(std::bit_cast<double>(uint64_t{0xFFFE000300000007}), 0, 0, 0, 0);
    cache.updateNumber(2.5, 0, 0, 0, 0);
    cache.check("a boxed-looking double and back");
    // A value held aside is let go of when a number takes its row's place.
    struct Thing : platform::Object {};
    for (const int32_t cyclicSize : {0, 3}) {
        for (int how = 0; how < 3; ++how) {
            Mirrored held(cyclicSize);
            auto thing = std::make_shared<Thing>();
            const std::weak_ptr<Thing> watch = thing;
            held.add(platform::Variant(1.0), 1, 46024, 46024);
            held.add(platform::Variant(std::move(thing)), 2, 46025, 46025);
            if (how == 0) held.updateNumber(2.5, 2, 46025.5, 0, 0);
            if (how == 1) held.updateNumber(int32_t{3}, 0, 0, 0, 0);
            if (how == 2) held.update(platform::Variant(4.5), 2, 46025.5, 0, 0);
            EXPECT_TRUE(watch.expired()) << "cyclic size " << cyclicSize << ", update " << how;
            held.check("a value aside replaced by a number");
        }
    }
    // The newest row of an empty cache is out of bounds, whichever the overload.
    for (const int32_t cyclicSize : {0, 3}) {
        Mirrored empty(cyclicSize);
        EXPECT_THROW(empty.cache().updateValue(1.5), platform::Error);
        EXPECT_THROW(empty.cache().updateValue(int32_t{2}), platform::Error);
        EXPECT_THROW(empty.cache().updateValue(platform::Variant(1.5)), platform::Error);
        empty.check("still empty");
    }
}

TEST(StudyValueCacheReferenceTest, AnEmptyCacheAndOneValue) {
    for (const int32_t cyclicSize : {0, 3}) {
        Mirrored cache(cyclicSize);
        cache.check("empty");
        cache.add(platform::Variant(), 0, 0, 0);
        cache.check("one empty value without bar data");
        cache.update(platform::Variant(2.5), 4, 46024.5, 46024.25, 1);
        cache.check("updated by ref 1");
    }
}

} // namespace
} // namespace indicore
