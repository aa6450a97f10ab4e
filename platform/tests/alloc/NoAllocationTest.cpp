// Raising an event and notifying listeners must not allocate. This executable links the allocation
// counter, which replaces the global allocation functions, so it is kept apart from the other tests.
#include "platform/DecimalText.h"
#include "platform/Event.h"
#include "platform/ListenerList.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Listener {
    void tick(int n) { total += n; }
    int total = 0;
};

// Shows that the counter is linked and counting, since the tests below look for a zero difference
// and would otherwise pass blindly. The string object takes one allocation and its 100 characters
// take another, hence before + 2.
TEST(NoAllocationTest, TheCounterSeesAllocations) {
    const int64_t before = testsupport::allocationCount();
    auto text = std::make_unique<std::string>(100, 'x');
    EXPECT_GE(testsupport::allocationCount(), before + 2);
}

TEST(NoAllocationTest, RaisingAnEventAllocatesNothing) {
    platform::Event<int, const std::string&, double&> e;
    int sum = 0;
    // The arguments cover a value, a const reference and a mutable reference. If the listeners run
    // in order of connection, the warm-up raise leaves sum at 101 and d at 1.
    platform::Connection c[4] = {
        e.connect([&](int n, const std::string& s, double& d) { sum += n + int(s.size()) + int(d); }),
        e.connect([&](int n, const std::string&, double& d) { d += n; }),
        e.connect([&](int n, const std::string&, double&) { sum -= n; }),
        e.connect([&](int, const std::string&, double&) { ++sum; }),
    };
    const std::string text(100, 'x'); // longer than any small-string buffer
    double d = 0;
    e(1, text, d); // warm up

    const int64_t before = testsupport::allocationCount();
    for (int i = 0; i < 1000; ++i)
        e(i, text, d);
    EXPECT_EQ(testsupport::allocationCount(), before);
    EXPECT_GT(sum, 0);
}

TEST(NoAllocationTest, RaiseWithADisconnectAllocatesNothing) {
    platform::Event<> e;
    platform::Connection keep = e.connect([] {});
    // Declared before dropper because that lambda captures it by reference, and assigned
    // afterwards so that its listener is connected later than the one that removes it.
    platform::Connection dropped;
    platform::Connection dropper = e.connect([&] { dropped.disconnect(); });
    dropped = e.connect([] {});
    const int64_t before = testsupport::allocationCount();
    // There is no warm-up here, so the first raise is counted along with the disconnect inside it.
    // The second raise disconnects a connection that is already dropped, and two listeners remain.
    e();
    e();
    EXPECT_EQ(testsupport::allocationCount(), before);
    EXPECT_EQ(e.connectionCount(), 2u);
}

TEST(NoAllocationTest, NotifyingListenersAllocatesNothing) {
    platform::ListenerList<Listener> list;
    auto a = std::make_shared<Listener>();
    auto b = std::make_shared<Listener>();
    list.add(a);
    list.add(b);
    list.add(a);
    // The list is handed the only shared_ptr to this listener, so no owner outside the list is
    // left after this statement.
    list.add(std::make_shared<Listener>());
    list.notify([](Listener& l) { l.tick(1); });

    const int64_t before = testsupport::allocationCount();
    for (int i = 0; i < 1000; ++i)
        list.notify([i](Listener& l) { l.tick(i); });
    // The removal lies inside the counted span, so neither it nor the notification after it may
    // allocate.
    list.remove(b);
    list.notify([](Listener& l) { l.tick(1); });
    EXPECT_EQ(testsupport::allocationCount(), before);
    EXPECT_GT(a->total, 0);
}

TEST(NoAllocationTest, NumberTextAllocatesNothing) {
    // Long texts on purpose: no small-string buffer hides an allocation.
    const std::string_view prices[] = {"39185.6588773148", "  1452.25 ", "1.7976931348623157E+308",
                                       "123456789012345678"};
    char buf[platform::maxFixedText];
    double sum = 0;
    const int64_t before = testsupport::allocationCount();
    for (int i = 0; i < 1000; ++i) {
        const double v = 39185.6588773148 + i * 1e-5;
        // Each writer returns the end of its text, so subtracting buf gives the length, and adding
        // that to sum uses the result.
        sum += static_cast<double>(platform::writeGeneral(buf, v) - buf);
        sum += static_cast<double>(platform::writeGeneral(buf, -v * 1e-9) - buf);
        sum += static_cast<double>(platform::writeFixed(buf, v, 2) - buf);
        sum += static_cast<double>(platform::writeFixed(buf, 1e300, 15) - buf);
        sum += static_cast<double>(platform::writeWhole(buf, i) - buf);
        double d = 0;
        int32_t n = 0;
        for (std::string_view text : prices) {
            sum += platform::tryReadDecimal(text, d) ? d : 0;
            sum += platform::readDecimal(text);
        }
        sum += platform::tryReadWhole("2.5", n) ? n : 0;
    }
    EXPECT_EQ(testsupport::allocationCount(), before);
    EXPECT_GT(sum, 0);
}

} // namespace
