// The writer adapter against a provider writer that logs every call with all its fields: holding ticks
// back until the provider is ready, in order, for every kind; going back to buffering; and the minute the
// provider writer is kept after the close.
#include "api/marketdata/TickfileWriter.h"
#include "platform/Format.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/ITickfileWriter.h"
#include "testing/ThreadState.h"
#include "testing/fakes/CallLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using korvane::TickfileWriter;
using testsupport::CallLog;

// Dates count in days, so the .5 puts this base time at noon. Log lines show timestamps as offsets
// from it, so a tick at T0 itself reads 0.
constexpr platform::Date T0 = 46023.5;

// Builds one log entry: member name, offset from T0 in days, then the fields. The logging writer
// and the expectations both come through here, so the offset is computed and formatted identically
// on both sides and can be compared as text. Empty fields add no trailing space.
std::string line(const char* member, platform::Date ts, const std::string& fields) {
    return std::string(member) + " " + platform::CStr(double(ts) - double(T0)) + (fields.empty() ? "" : " " + fields);
}

// Records each call instead of writing a file, so a test can compare the whole sequence, order
// included. Entries carry this interface's own spelling, such as WriteAsk, where the adapter's
// member is writeAsk.
class LoggingWriter : public korvanesp::ITickfileWriter {
public:
    explicit LoggingWriter(std::shared_ptr<CallLog> callLog) : log(std::move(callLog)) {}

    // The contract itself is ignored, which lets the tests pass null. The entry is logged before
    // the callback runs, so whatever the callback causes to be written appears after it.
    void Contract(const std::shared_ptr<korvanesp::IContract>&) override {
        log->push_back("Contract let");
        if (onContract) onContract();
    }
    std::shared_ptr<korvanesp::IContract> Contract() const override { return nullptr; }
    void CloseOutputFile() override { log->push_back("CloseOutputFile"); }
    void WriteAsk(platform::Date ts, double p, int32_t s) override { add("WriteAsk", ts, ps(p, s)); }
    void writeBid(platform::Date ts, double p, int32_t s) override { add("writeBid", ts, ps(p, s)); }
    void writeClose(platform::Date ts, double p) override { add("writeClose", ts, platform::CStr(p)); }
    void writeHigh(platform::Date ts, double p) override { add("writeHigh", ts, platform::CStr(p)); }
    void writeLow(platform::Date ts, double p) override { add("writeLow", ts, platform::CStr(p)); }
    // The quotes around mm keep an empty name visible: position 0, operation 0, side 1, price
    // 100.75 and size 2 give "0 '' 0 1 100.75 2".
    void writeMarketDepthData(platform::Date ts, int32_t position, const std::string& mm, int32_t operation,
                              int32_t side, double p, int32_t s) override {
        add("writeMarketDepthData", ts,
            std::to_string(position) + " '" + mm + "' " + std::to_string(operation) + " " + std::to_string(side) + " " +
                ps(p, s));
    }
    void writeMarketDepthReset(platform::Date ts) override { add("writeMarketDepthReset", ts, ""); }
    void writeTrade(platform::Date ts, double p, int32_t s) override { add("writeTrade", ts, ps(p, s)); }
    void writeVolume(platform::Date ts, int32_t s) override { add("writeVolume", ts, std::to_string(s)); }
    void WriteOpenInterest(platform::Date ts, int32_t s) override { add("WriteOpenInterest", ts, std::to_string(s)); }

    // Shared with the fixture, so the entries can still be read after this writer is destroyed.
    std::shared_ptr<CallLog> log;
    // Empty unless a test sets it; it runs inside the contract let, before that call returns to
    // the adapter.
    std::function<void()> onContract;

private:
    static std::string ps(double p, int32_t s) { return platform::CStr(p) + " " + std::to_string(s); }
    void add(const char* member, platform::Date ts, const std::string& fields) {
        log->push_back(line(member, ts, fields));
    }
};

class WriterAdapterTest : public testsupport::ThreadStateTest {
protected:
    WriterAdapterTest()
        : log(testsupport::makeCallLog()), provider(std::make_shared<LoggingWriter>(log)),
          adapter(std::make_shared<TickfileWriter>(provider)) {}

    // A day has 86400 seconds, so at(1) lies 1/86400 after T0.
    platform::Date at(int seconds) const { return T0 + seconds / 86400.0; }

    // The order of these three members matters: they are initialised as declared, the provider
    // takes the log and the adapter takes the provider.
    std::shared_ptr<CallLog> log;
    std::shared_ptr<LoggingWriter> provider;
    std::shared_ptr<TickfileWriter> adapter;
};

TEST_F(WriterAdapterTest, ThreeTicksHeldBackAreWrittenInOrderBeforeAFourth) {
    adapter->Contract(nullptr);
    adapter->writeBid(at(1), 99.75, 3);
    adapter->writeAsk(at(2), 100, 4);
    adapter->writeTrade(at(3), 100, 1);
    EXPECT_EQ(*log, CallLog{"Contract let"});
    EXPECT_EQ(adapter->bufferedTickCount(), 3);
    // Drops the contract entry, so the comparison below covers just the release of the held ticks
    // and the tick after it.
    log->clear();
    adapter->Ready(true);
    EXPECT_EQ(adapter->bufferedTickCount(), 0);
    // Written once the adapter is ready, so it must land behind the three released ticks.
    adapter->writeVolume(at(4), 7);
    EXPECT_EQ(*log, (CallLog{line("writeBid", at(1), "99.75 3"), line("WriteAsk", at(2), "100 4"),
                             line("writeTrade", at(3), "100 1"), line("writeVolume", at(4), "7")}));
}

TEST_F(WriterAdapterTest, AProviderReadyDuringTheContractLetIsWrittenStraightThrough) {
    // As the ticker does: the provider's Ready comes back to the adapter at once.
    provider->onContract = [this] { adapter->Ready(true); };
    // Ready(true) reaches the adapter while this call is still running, so the adapter must
    // already be able to take it.
    adapter->Contract(nullptr);
    for (int i = 0; i < 3; ++i) {
        // Clearing on each pass proves that every trade causes exactly one write of its own; the
        // first pass also drops the contract entry.
        log->clear();
        adapter->writeTrade(at(i), 100 + i, 1);
        EXPECT_EQ(adapter->bufferedTickCount(), 0);
        EXPECT_EQ(*log, CallLog{line("writeTrade", at(i), platform::CStr(100 + i) + " 1")});
    }
}

TEST_F(WriterAdapterTest, NotReadyAgainBuffersUntilTheNextReady) {
    adapter->Ready(true);
    adapter->writeTrade(at(1), 100, 1);
    adapter->Ready(false);
    // Removes the trade at second 1, which went straight through; the release below must not
    // repeat it.
    log->clear();
    adapter->writeTrade(at(2), 101, 1);
    adapter->writeTrade(at(3), 102, 1);
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(adapter->bufferedTickCount(), 2);
    EXPECT_FALSE(adapter->Ready());
    adapter->Ready(true);
    EXPECT_EQ(*log, (CallLog{line("writeTrade", at(2), "101 1"), line("writeTrade", at(3), "102 1")}));
    EXPECT_EQ(adapter->bufferedTickCount(), 0);
    // A second True has nothing left to write.
    log->clear();
    adapter->Ready(true);
    EXPECT_TRUE(log->empty());
}

TEST_F(WriterAdapterTest, EveryKindIsHeldBackWithItsFieldsAndWrittenThroughItsOwnMember) {
    // Each row pairs a call on the adapter with the provider member and fields it must produce.
    // The two depth rows have operation and side reversed (1 0 and 0 1), so swapping them would
    // show.
    struct Case {
        std::function<void(TickfileWriter&, platform::Date)> write;
        const char* member;
        const char* fields;
    } cases[] = {
        {[](TickfileWriter& w, platform::Date ts) { w.writeAsk(ts, 100.25, 2); }, "WriteAsk", "100.25 2"},
        {[](TickfileWriter& w, platform::Date ts) { w.writeBid(ts, 100, 3); }, "writeBid", "100 3"},
        {[](TickfileWriter& w, platform::Date ts) { w.writeTrade(ts, 100.5, 4); }, "writeTrade", "100.5 4"},
        {[](TickfileWriter& w, platform::Date ts) { w.writeVolume(ts, 500); }, "writeVolume", "500"},
        {[](TickfileWriter& w, platform::Date ts) { w.writeHigh(ts, 101); }, "writeHigh", "101"},
        {[](TickfileWriter& w, platform::Date ts) { w.writeLow(ts, 99); }, "writeLow", "99"},
        {[](TickfileWriter& w, platform::Date ts) { w.writeClose(ts, 98.5); }, "writeClose", "98.5"},
        {[](TickfileWriter& w, platform::Date ts) { w.writeOpenInterest(ts, 1234); }, "WriteOpenInterest", "1234"},
        {[](TickfileWriter& w, platform::Date ts) { w.writeMarketDepthData(ts, 3, "MMX", 1, 0, 99.5, 8); },
         "writeMarketDepthData", "3 'MMX' 1 0 99.5 8"},
        {[](TickfileWriter& w, platform::Date ts) { w.writeMarketDepthData(ts, 0, "", 0, 1, 100.75, 2); },
         "writeMarketDepthData", "0 '' 0 1 100.75 2"},
        {[](TickfileWriter& w, platform::Date ts) { w.writeMarketDepthReset(ts); }, "writeMarketDepthReset", ""},
    };
    // The expected log, stamped at seconds 1 to 11 in row order. Both passes below restart the
    // count, so one list serves for both.
    CallLog direct;
    int second = 0;
    for (const auto& c : cases)
        direct.push_back(line(c.member, at(++second), c.fields));

    // Held back and written out on Ready ...
    second = 0;
    for (const auto& c : cases)
        c.write(*adapter, at(++second));
    EXPECT_TRUE(log->empty());
    adapter->Ready(true);
    EXPECT_EQ(*log, direct);

    // ... the same calls as when the provider was ready all along.
    log->clear();
    second = 0;
    for (const auto& c : cases)
        c.write(*adapter, at(++second));
    EXPECT_EQ(*log, direct);
}

TEST_F(WriterAdapterTest, AfterTheCloseTheProviderWriterIsKeptSixtySecondsAndWhatWasHeldBackIsNotWritten) {
    // Ready was never given, so this trade is still held when the file is closed.
    adapter->writeTrade(at(1), 100, 1);
    adapter->closeOutputFile();
    EXPECT_EQ(*log, CallLog{"CloseOutputFile"});
    std::weak_ptr<LoggingWriter> providerWriter = provider;
    std::weak_ptr<TickfileWriter> weakAdapter = adapter;
    // The fixture's own references have to go first, or the weak pointers could never expire.
    provider.reset();
    adapter.reset(); // the owner lets go at once, as the ticker does
    // One millisecond short of the sixty seconds: both objects are still alive although the
    // fixture has let go of them.
    loop.advance(59999);
    EXPECT_FALSE(providerWriter.expired());
    EXPECT_FALSE(weakAdapter.expired());
    loop.advance(1);
    EXPECT_TRUE(providerWriter.expired());
    EXPECT_TRUE(weakAdapter.expired());
    // Neither the close nor the end of the wait writes the held trade.
    EXPECT_EQ(*log, CallLog{"CloseOutputFile"});
}

// The fixture keeps its adapter here, so the provider writer can't go merely because the adapter
// is destroyed: the adapter's own reference must be dropped when the time is up.
TEST_F(WriterAdapterTest, AnOwnerThatKeepsTheAdapterStillSeesTheProviderWriterGoAtSixtySeconds) {
    adapter->closeOutputFile();
    std::weak_ptr<LoggingWriter> providerWriter = provider;
    provider.reset();
    loop.advance(59999);
    EXPECT_FALSE(providerWriter.expired());
    loop.advance(1);
    EXPECT_TRUE(providerWriter.expired());
}

} // namespace
