/*
 * Checks that passing values through the listener and study lists and storing them in the cyclic
 * cache causes no allocation once everything is set up. One CountingStudy is registered with both
 * lists, so calls arriving by either route add to the same counters. The allocation count is read
 * after the setup and again after 1000 passes, and the difference must be 0. The number of calls
 * is checked too, so lists that delivered nothing could not pass.
 */
#include "dataobjects/base/cCyclicCache.h"
#include "dataobjects/base/cListeners.h"
#include "dataobjects/base/cStudies.h"

#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A study that only counts what it is given, so that whatever is allocated is the lists' doing.
struct CountingStudy : fundara::IStudy, fundara::IListener {
    void notify(const std::string&, const platform::Variant& newval, const std::string&, int32_t,
                platform::Date) override {
        sum += platform::CDbl(newval);
        ++calls;
    }
    void instrumentInfo(const std::string&, const std::shared_ptr<fundara::cInstrumentInfo>&) override {}
    void startSession(const std::string&, platform::Date) override {}
    void endSession(const std::string&, platform::Date) override {}
    std::shared_ptr<knobbox::Parameters> parameters() const override { return nullptr; }
    void parameters(const std::shared_ptr<knobbox::Parameters>&) override {}
    // Compares case exactly: "close" is accepted here, "CLOSE" is not.
    bool isValuetype(const std::string& value) const override { return value == "close" || value == "$default"; }
    int16_t numberOfBarsRequired() const override { return 0; }
    void underlyingStudy(const std::shared_ptr<fundara::IStudy>&) override {}
    std::shared_ptr<fundara::IStudy> baseStudy() const override { return nullptr; }
    void addStudy(const std::shared_ptr<fundara::IStudy>&, bool) override {}
    void addListener(const std::shared_ptr<fundara::IListener>&, const std::string&) override {}

    double sum = 0;
    int calls = 0;
};

// A study passes every value of its series on through these lists and keeps its look-back in a cache:
// none of that may allocate per value.
TEST(FanOutAllocation, NotifyingAndCachingValuesAllocateNothing) {
    auto listener = std::make_shared<CountingStudy>();
    auto listeners = fundara::createListeners();
    listeners->add(listener, "close");
    listeners->add(listener, "volume");
    auto studies = fundara::createStudies();
    studies->defaultValueType("close");
    studies->add(listener, true);
    auto cache = fundara::createCyclicCache();
    // Far below the 1000 values added in the loop, so adding past the set size is measured as
    // well.
    cache->size(64);
    // Built before the first reading, so that making the string is not counted.
    const std::string close = "close";

    const int64_t before = testsupport::allocationCount();
    for (int i = 0; i < 1000; ++i) {
        // Runs from 4500.0 at i = 0 to 4749.75 at i = 999.
        const platform::Variant value(4500.0 + i * 0.25);
        listeners->notify(value, "CLOSE", i, 46023.5);
        studies->notify(value, close, i, 46023.5);
        cache->addValue(value);
        listener->sum += platform::CDbl(cache->getValue(10));
    }
    EXPECT_EQ(testsupport::allocationCount() - before, 0);
    // 1000 passes with 3 calls each, both lists taken together.
    EXPECT_EQ(listener->calls, 3000);
}

} // namespace
