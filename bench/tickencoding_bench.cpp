// The compact tick encoding on a realistic mix (quotes, trades, volumes, a third of the records repeating
// the previous time, some depth): records a second encoded and decoded, bytes a record and allocations,
// beside a hand loop that packs the same fields at fixed widths with no checks. The information base must
// encode and decode at least 20 million records a second each way at no more than 6 bytes a record.
#include "bench/AllocationReport.h"
#include "providers/infobase/TickEncoding.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int RecordsPerMinute = 2000;

// Built on first use and then shared, so each benchmark here works on the same records. The seed
// is fixed and the raw generator output is reduced with %, without a library distribution, so the
// mix is the same on every run.
const std::vector<vaultine::TickRecord>& mix() {
    static const std::vector<vaultine::TickRecord> records = [] {
        std::mt19937 random(7);
        std::vector<vaultine::TickRecord> out;
        const double minute = 45000.0 + 930 * vaultine::OneMinute;
        double t = minute;
        double price = 4500.00;
        for (int i = 0; i < RecordsPerMinute; ++i) {
            // About two records in three move the clock by 25 ms. Even if all 2,000 did, the span
            // would be 50 seconds, so the records stay within one minute and their offsets fit the
            // 16 bits of the hand loop.
            if (random() % 3 != 0) t += 25 / vaultine::MillisecondsPerDay;
            vaultine::TickRecord r;
            // Out of 20 equally likely values, 7 give a bid, 7 an ask, 3 a trade, 2 a volume and 1
            // market depth: 35, 35, 15, 10 and 5 percent.
            const auto pick = static_cast<unsigned>(random() % 20);
            r.type = pick < 7    ? vaultine::TickRecordBid
                     : pick < 14 ? vaultine::TickRecordAsk
                     : pick < 17 ? vaultine::TickRecordTrade
                     : pick < 19 ? vaultine::TickRecordVolume
                                 : vaultine::TickRecordMarketDepth;
            // A walk of one 0.25 tick up or down, on about one record in eight, so most prices
            // repeat or lie close to the one before.
            if (random() % 8 == 0) price += (random() % 2 ? 0.25 : -0.25);
            r.time = t;
            r.price = price + (r.type == vaultine::TickRecordAsk ? 0.25 : 0);
            // Volumes are large and rise with the index, from 100,000 to at most 105,997, while
            // the other sizes lie between 1 and 200.
            r.size = r.type == vaultine::TickRecordVolume ? static_cast<int32_t>(100000 + i * 3)
                                                          : static_cast<int32_t>(1 + random() % 200);
            r.position = static_cast<int32_t>(random() % 10);
            r.operation = 1;
            r.side = static_cast<int32_t>(random() % 2);
            out.push_back(r);
        }
        return out;
    }();
    return records;
}

void encodeMix(benchmark::State& state) {
    const auto& records = mix();
    // One encoder serves all iterations; startPeriod begins the row again each time.
    vaultine::TickRowEncoder encoder(0.25);
    size_t bytes = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        encoder.startPeriod(records.front().time);
        for (const auto& r : records)
            encoder.append(r);
        bytes = encoder.bytes().size();
        benchmark::DoNotOptimize(encoder.bytes().data());
    }
    benchsupport::countAllocations(state, before, "allocs/minute");
    state.SetItemsProcessed(state.iterations() * RecordsPerMinute);
    state.counters["bytes/record"] = double(bytes) / RecordsPerMinute;
}
BENCHMARK(encodeMix);

void decodeMix(benchmark::State& state) {
    const auto& records = mix();
    vaultine::TickRowEncoder encoder(0.25);
    encoder.startPeriod(records.front().time);
    for (const auto& r : records)
        encoder.append(r);
    // The decoder is given a pointer and a length, so this copy must outlive it. The period start,
    // base price and tick size are passed beside the bytes and must be the ones used for encoding.
    const std::vector<uint8_t> row = encoder.bytes();
    vaultine::DecodedTick tick;
    // Reserved before the count starts, so this allocation is not charged to decoding.
    tick.marketMaker.reserve(16);
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        vaultine::TickRowDecoder decoder(encoder.periodStart(), encoder.basePrice(), 0.25, row.data(), row.size());
        int64_t sum = 0;
        while (decoder.next(tick))
            sum += tick.size;
        benchmark::DoNotOptimize(sum);
    }
    benchsupport::countAllocations(state, before, "allocs/minute");
    state.SetItemsProcessed(state.iterations() * RecordsPerMinute);
}
BENCHMARK(decodeMix);

// The hand loop: type, 16-bit offset, 16-bit tick delta and 32-bit size at fixed widths, unchecked.
void handLoopPack(benchmark::State& state) {
    const auto& records = mix();
    // Nine bytes a record: 1 for the type, 2 for the time, 2 for the price and 4 for the size.
    std::vector<uint8_t> out(records.size() * 9);
    const double start = records.front().time.days;
    for (auto _ : state) {
        uint8_t* p = out.data();
        for (const auto& r : records) {
            *p++ = r.type;
            // Adding 0.5 before the cast rounds to the nearest millisecond, so a difference that
            // comes out as 24.9999 still gives 25.
            const auto ms = static_cast<uint16_t>((r.time.days - start) * vaultine::MillisecondsPerDay + 0.5);
            // Quarter ticks from 4500: a price of 4500.75 gives 3 and 4499.50 gives -2.
            const auto delta = static_cast<int16_t>((r.price - 4500.0) * 4);
            std::memcpy(p, &ms, 2);
            std::memcpy(p + 2, &delta, 2);
            std::memcpy(p + 4, &r.size, 4);
            p += 8;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * RecordsPerMinute);
    state.counters["bytes/record"] = 9;
}
BENCHMARK(handLoopPack);

void handLoopUnpack(benchmark::State& state) {
    const auto& records = mix();
    // Only the type bytes are filled in; the other fields stay zero, and the loop loads and adds
    // them all the same.
    std::vector<uint8_t> packed(records.size() * 9);
    for (size_t i = 0; i < records.size(); ++i)
        packed[i * 9] = records[i].type;
    for (auto _ : state) {
        const uint8_t* p = packed.data();
        int64_t sum = 0;
        for (size_t i = 0; i < records.size(); ++i, p += 9) {
            uint16_t ms;
            int16_t delta;
            int32_t size;
            // The fields lie at offsets 1, 3 and 5 as handLoopPack lays them out. They are
            // unaligned, so memcpy is used instead of a pointer cast.
            std::memcpy(&ms, p + 1, 2);
            std::memcpy(&delta, p + 3, 2);
            std::memcpy(&size, p + 5, 4);
            sum += size + delta + ms + p[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * RecordsPerMinute);
}
BENCHMARK(handLoopUnpack);

} // namespace
