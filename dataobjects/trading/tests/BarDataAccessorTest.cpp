// The bar data accessor on both backends: the count while fetching, bars read oldest first from a fetch
// that returns the newest first, the requested number, and a bar written twice stored once.
#include "dataobjects/trading/tests/AccessorFixture.h"

namespace {

using ledgerlytest::minute;

// Each case runs against an accessor whose results arrive as logged events, so a case waits for
// "Ready" before it writes or fetches and for "Fetched" before it reads bars.
class BarDataAccessorTest : public ledgerlytest::AccessorTest {
protected:
    struct Bar {
        platform::Date time;
        int32_t type, length;
        double open, high, low, close;
        int32_t volume, ticks, interest;
    };
    // Runs one whole fetch and checks the state in between: right after FetchBars the count must
    // be -1 and ReadBar must give false. The number of earlier "Fetched" events is taken before
    // the request, so a second fetch in the same test waits for its own event and not for one
    // already logged.
    std::vector<Bar> fetch(ledgerly::BarDataAccessor& a, int32_t number, platform::Date from, platform::Date to) {
        const size_t before = count("Fetched");
        a.FetchBars(1, 5, number, from, to);
        EXPECT_EQ(a.NumberOfBars(), -1) << "while fetching";
        Bar b{};
        EXPECT_FALSE(
            a.ReadBar(b.time, b.type, b.length, b.open, b.high, b.low, b.close, b.volume, b.ticks, b.interest));
        EXPECT_TRUE(waitFor("Fetched", before + 1));
        std::vector<Bar> bars;
        // ReadBar moves on by one bar per call and gives false once the fetch is used up, which
        // ends the loop; b is reused and copied into the vector.
        while (a.ReadBar(b.time, b.type, b.length, b.open, b.high, b.low, b.close, b.volume, b.ticks, b.interest))
            bars.push_back(b);
        return bars;
    }
};

TEST_P(BarDataAccessorTest, ThreeRowsGiveThreeBarsReadOldestFirst) {
    auto a = barAccessor();
    EXPECT_THROW(a->NumberOfBars(), platform::Error) << "before the first fetch";
    ASSERT_TRUE(waitFor("Ready"));
    // A range without bars still completes with "Fetched", and the count goes from -1 to 0.
    EXPECT_TRUE(fetch(*a, 10, minute(0), minute(100)).empty());
    EXPECT_EQ(a->NumberOfBars(), 0);

    // Written out of time order, so the order read back cannot come from the order of writing.
    // Quarters and halves are exact in binary, which lets the doubles be compared with EXPECT_EQ:
    // minute 15 gives open 15.25, high 16, low 14, close 15.5 and volume 1500.
    for (int i : {10, 5, 15})
        a->WriteBar(minute(i), 1, 5, i + 0.25, i + 1.0, i - 1.0, i + 0.5, 100 * i, i, 7);
    a->WriteBar(minute(20), 2, 5, 1, 1, 1, 1, 1, 1, 1); // another bar type
    const auto bars = fetch(*a, 10, minute(0), minute(100));
    // The helper has read all the bars by now, so the count is that of the fetch, not of the bars
    // left to read.
    EXPECT_EQ(a->NumberOfBars(), 3);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].time, minute(5));
    EXPECT_EQ(bars[1].time, minute(10));
    EXPECT_EQ(bars[2].time, minute(15));
    EXPECT_EQ(bars[2].type, 1);
    EXPECT_EQ(bars[2].length, 5);
    EXPECT_EQ(bars[2].open, 15.25);
    EXPECT_EQ(bars[2].high, 16.0);
    EXPECT_EQ(bars[2].low, 14.0);
    EXPECT_EQ(bars[2].close, 15.5);
    EXPECT_EQ(bars[2].volume, 1500);
    EXPECT_EQ(bars[2].ticks, 15);
    EXPECT_EQ(bars[2].interest, 7);

    // At most the number asked for: the newest ones.
    const auto two = fetch(*a, 2, minute(0), minute(100));
    // Of minutes 5, 10 and 15 the oldest is dropped, and the two kept still come oldest first.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].time, minute(10));
    EXPECT_EQ(two[1].time, minute(15));
}

TEST_P(BarDataAccessorTest, ABarWrittenTwiceLeavesOneRowWithTheLastValues) {
    auto a = barAccessor();
    ASSERT_TRUE(waitFor("Ready"));
    a->WriteBar(minute(5), 1, 5, 1, 2, 0.5, 1.5, 10, 3, 0);
    // Same time, type and length as the bar before, so this replaces its high, close and volume.
    // The rows are counted in the table as well as through the fetch.
    a->WriteBar(minute(5), 1, 5, 1, 3, 0.5, 2.5, 20, 6, 0);
    const auto bars = fetch(*a, 10, minute(0), minute(10));
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].close, 2.5);
    EXPECT_EQ(bars[0].volume, 20);
    EXPECT_EQ(rowCount("bardata"), 1);
}

TEST_P(BarDataAccessorTest, ABadConnectionStringGivesOneConnectFailedWithTheBarText) {
    // The folder does not exist, so SQLite cannot create the file. The failure arrives as an event
    // after the accessor has been made; rfind with position 0 compares just the start, because the
    // text after the first line comes from the backend.
    useConnectionString("sqlite:/nonexistent/folder/x.sqlite");
    auto a = barAccessor();
    ASSERT_TRUE(waitFor("ConnectFailed"));
    EXPECT_EQ(events[0].rfind("ConnectFailed:BarDataAccessor: connection error\r\n", 0), 0u) << events[0];
}

TK_INSTANTIATE_DATABASE_TEST(BarDataAccessorTest);

} // namespace
