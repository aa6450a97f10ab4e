// Level-1 frames on their way from the socket's bytes through the connection and a real-time reader to
// the data consumer must not allocate, in whatever pieces they arrive. This executable links the
// allocation counter, which replaces the global allocation functions, so it is kept apart from the other
// tests.
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "providers/quotetracker/QTAPI.h"
#include "providers/quotetracker/QTRealtimeDataReader.h"
#include "providers/quotetracker/QTRealtimeDataServiceProvider.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "testing/AllocationCounter.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeCommonConsumer.h"
#include "testing/fakes/FakeQuoteProgram.h"

#include <gtest/gtest.h>

namespace {

// Only counts, since a consumer that stored ticks would allocate and spoil the measurement. The
// market depth calls are not counted.
struct Counting : korvanesp::IStreamingDataConsumer {
    void Ask(platform::Date, double, int32_t) override { ++ticks; }
    void Bid(platform::Date, double, int32_t) override { ++ticks; }
    void High(platform::Date, double) override { ++ticks; }
    void Low(platform::Date, double) override { ++ticks; }
    void OpenInterest(platform::Date, int32_t) override { ++ticks; }
    void PreviousClose(platform::Date, double) override { ++ticks; }
    void ResetMarketDepth(platform::Date, bool) override {}
    void Trade(platform::Date, double, int32_t) override { ++ticks; }
    void UpdateMktDepth(platform::Date, int32_t, int32_t, int32_t, double, int32_t) override {}
    void UpdateMktDepthL2(platform::Date, int32_t, const std::string&, int32_t, int32_t, double, int32_t) override {}
    void Volume(platform::Date, int32_t) override { ++ticks; }
    int64_t ticks = 0;
};

class LevelOneAllocation : public testsupport::ThreadStateTest {};

TEST_F(LevelOneAllocation, FramesInAnyPiecesAllocateNothingOnceWarm) {
    testsupport::ManualQuoteProgram qt(loop);
    auto common = std::make_shared<testsupport::FakeCommonConsumer>();
    auto provider = tickferry::createQTRealtimeDataServiceProvider();
    provider->Link(common, 1);
    auto data = std::make_shared<Counting>();
    // No notification consumer is given. The cast is needed to reach connection(), through which
    // the bytes are fed in directly.
    auto reader =
        std::dynamic_pointer_cast<tickferry::QTRealtimeDataReader>(provider->CreateRealtimeDataReader(data, nullptr));
    auto spec = korvane::createContractSpecifier();
    spec->localSymbol(platform::libraryKey, "ESM7");
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    reader->StartData(std::dynamic_pointer_cast<korvanesp::IContract>(contract), 0);
    qt.settle();
    auto qtapi = reader->connection(platform::libraryKey);
    // Without a finished connection the frames would not reach the reader, and a count of no
    // allocations would prove nothing.
    ASSERT_EQ(qtapi->connectionState(), tickferry::ConnConnected);

    std::string stream;
    for (int i = 0; i < 300; ++i) {
        testsupport::QtRecord r;
        // The two fields move together: for i = 4 they are field 3 with 1501.0 and field 10 with
        // 5.
        r.text(1, "ESM7")
            .number(static_cast<int16_t>(2 + i % 3), 1500 + 0.25 * (i % 8))
            .integer(static_cast<int16_t>(9 + i % 3), 1 + i % 7);
        // Every fifth frame has a time, alternating between 12:00:00 and 12:00:30. Both lie in the
        // same hour, so the offset taken in the warm pass serves for the later ones.
        if (i % 5 == 0) r.fixedText(15, i % 10 == 0 ? "04072006120000" : "04072006120030", 14).integer(6, i);
        if (i % 7 == 0) r.number(12, 1510).number(13, 1490).number(8, 1495).integer(28, 40);
        stream += r.frame(i % 2 ? "L1" : "S1");
    }
    // Feeds the stream in pieces of 1, 8, 57, 143, 231 and so on, at most 257 bytes, so that
    // frames are cut at many different points. The sizes start over with each call, so the
    // measured passes are cut exactly like the warm one and need no larger buffer.
    auto feed = [&] {
        size_t from = 0, piece = 1;
        while (from < stream.size()) {
            const size_t n = std::min(piece, stream.size() - from);
            qtapi->receive(platform::libraryKey, stream.data() + from, n);
            from += n;
            piece = piece * 7 % 257 + 1;
        }
    };
    feed(); // warm: the buffer has grown, the hour's offset is taken
    // Both counts are taken after the warm pass, so only the two passes that follow are measured.
    const int64_t ticksBefore = data->ticks;
    const int64_t before = testsupport::allocationCount();
    feed();
    feed();
    EXPECT_EQ(testsupport::allocationCount(), before);
    // Two passes must deliver twice the ticks of the warm pass, which shows that no frame was
    // dropped to avoid allocating.
    EXPECT_EQ(data->ticks - ticksBefore, 2 * ticksBefore);
    EXPECT_TRUE(common->fatalErrors.empty());
    // Stopping comes after the checks, so whatever it allocates stays out of the measurement.
    reader->StopData();
}

} // namespace
