/*
 * Checks, in both directions, the byte form in which ticks are packed into one-minute rows. A
 * record opens with a type byte: the type in the low four bits, the size width in bits 4 and 5,
 * 0x40 for "same time as the last record" and 0x80 for a price below the row's base. Records go
 * through a Recorder, whose encoder hands over a finished row when a tick of another minute
 * arrives; finish takes the row still open. decodeAll reads a Row back with its base price and
 * tick size, neither of which is in the bytes.
 */
#include "providers/infobase/TickEncoding.h"

#include "platform/Date.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vaultine {
namespace {

using Bytes = std::vector<uint8_t>;

platform::Date at(int hour, int minute, int second, int ms = 0) {
    return platform::makeDate(2024, 3, 14, hour, minute, second, ms);
}

// What has to be kept beside the bytes to read them again. The tick size is not kept here, so
// whoever decodes must pass the one the row was written with; Recorder and decodeAll both default
// to 0.25.
struct Row {
    platform::Date periodStart;
    double basePrice;
    Bytes bytes;
};

// An encoder whose finished rows are collected, as the writer stores them.
struct Recorder {
    explicit Recorder(double tickSize = 0.25) : encoder(tickSize) {}
    // Returns the encoder's own answer, which is false for a record it drops, such as a bid with
    // price 0. The callback runs when the record belongs to another minute than the open row, so a
    // row appears in rows one write late.
    bool write(const TickRecord& r) {
        return encoder.write(r, [this](platform::Date start, double base, const Bytes& bytes) {
            rows.push_back({start, base, bytes});
        });
    }
    // Copies the open row and leaves the encoder as it was, so a second call would add the same
    // row twice. An encoder without bytes adds nothing.
    void finish() {
        if (!encoder.bytes().empty()) rows.push_back({encoder.periodStart(), encoder.basePrice(), encoder.bytes()});
    }
    TickRowEncoder encoder;
    std::vector<Row> rows;
};

TickRecord record(TickRecordTypes type, platform::Date t, double price, int32_t size) {
    TickRecord r;
    r.type = type;
    r.time = t;
    r.price = price;
    r.size = size;
    return r;
}
TickRecord bid(platform::Date t, double price, int32_t size) {
    return record(TickRecordBid, t, price, size);
}
TickRecord ask(platform::Date t, double price, int32_t size) {
    return record(TickRecordAsk, t, price, size);
}
TickRecord trade(platform::Date t, double price, int32_t size) {
    return record(TickRecordTrade, t, price, size);
}
// Volume records have no price bytes, and the price 0 given here does not get them dropped as it
// would a bid or a trade.
TickRecord volume(platform::Date t, int32_t size) {
    return record(TickRecordVolume, t, 0, size);
}
// The name is passed as a view, so its characters must live until the record has been written.
// Callers use literals or a string declared ahead of the records.
TickRecord depth(platform::Date t, int32_t pos, int32_t op, int32_t side, double price, int32_t size,
                 std::string_view mm) {
    return {TickRecordMarketDepth, t, price, size, pos, op, side, mm};
}

// The six records of the worked example and their bytes, in order.
std::vector<std::pair<TickRecord, Bytes>> workedExample() {
    // Offsets and sizes are little-endian: 2C 01 is 300. Price deltas count ticks from the first
    // price, 1450.25, not from the previous record. The second trade is (1490.25 - 1450.25) / 0.25
    // = 160 ticks up, too many for seven bits, so it takes two bytes, high byte first with the top
    // bit set: 80 A0. The volume's 70000 takes four size bytes. In the depth record, A3 is
    // position 3 plus 0x20 for operation 1 plus 0x80 for side 1, and the name is a count followed
    // by two bytes per character.
    return {
        {bid(at(15, 30, 0, 250), 1450.25, 20), {0x10, 0xFA, 0x00, 0x00, 0x14}},
        {ask(at(15, 30, 0, 250), 1450.50, 300), {0x61, 0x01, 0x2C, 0x01}},
        {trade(at(15, 30, 1), 1450.00, 5), {0x97, 0xE8, 0x03, 0x01, 0x05}},
        {volume(at(15, 30, 1), 70000), {0x78, 0x70, 0x11, 0x01, 0x00}},
        {trade(at(15, 30, 2, 500), 1490.25, 1), {0x17, 0xC4, 0x09, 0x80, 0xA0, 0x01}},
        {depth(at(15, 30, 2, 500), 3, 1, 1, 1450.00, 10, "MM1"),
         {0xD5, 0xA3, 0x01, 0x0A, 0x03, 0x4D, 0x00, 0x4D, 0x00, 0x31, 0x00}},
    };
}

// Records follow each other without header, separator or padding, so the row is the plain
// concatenation: 5 + 4 + 5 + 5 + 6 + 11 = 36 bytes.
Bytes exampleRow() {
    Bytes all;
    for (const auto& [record, bytes] : workedExample())
        all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

// The decoder is given a pointer and a length, so the row must stay alive while it runs. A false
// from next means the end of the row; a malformed record throws instead, and the ticks gathered so
// far are then lost to the caller.
std::vector<DecodedTick> decodeAll(const Row& row, double tickSize = 0.25) {
    TickRowDecoder decoder(row.periodStart, row.basePrice, tickSize, row.bytes.data(), row.bytes.size());
    std::vector<DecodedTick> ticks;
    DecodedTick tick;
    while (decoder.next(tick))
        ticks.push_back(tick);
    return ticks;
}

// Dates are fractions of a day in a double, so a time rebuilt from whole milliseconds can differ
// in the last digits. Half a millisecond is the most that still names the same offset.
void expectMs(platform::Date actual, platform::Date expected) {
    EXPECT_NEAR(actual.days, expected.days, 0.5 / MillisecondsPerDay);
}

TEST(TickEncoding, WorkedExampleIsOneRowAndTheNextMinuteStartsAnother) {
    Recorder rec;
    for (const auto& [record, bytes] : workedExample()) {
        // The size before the write marks where the new record starts, so that its bytes are
        // compared alone and a mismatch points to one record.
        const size_t before = rec.encoder.bytes().size();
        rec.write(record);
        EXPECT_EQ(Bytes(rec.encoder.bytes().begin() + static_cast<long>(before), rec.encoder.bytes().end()), bytes);
    }
    EXPECT_TRUE(rec.rows.empty());
    // The first tick of 15:31 is what releases the 15:30 row; until then nothing has reached the
    // callback.
    rec.write(bid(at(15, 31, 0, 10), 1450.25, 20));
    ASSERT_EQ(rec.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rec.rows[0].periodStart, at(15, 30, 0));
    EXPECT_EQ(rec.rows[0].basePrice, 1450.25);
    EXPECT_EQ(rec.rows[0].bytes, exampleRow());
    // The new row has its own base and its own minute: the price that was the old base gives delta
    // 0 again, and the offset 0A 00 is 10 ms from 15:31, not from 15:30.
    EXPECT_EQ(rec.encoder.bytes(), (Bytes{0x10, 0x0A, 0x00, 0x00, 0x14}));
    EXPECT_DOUBLE_EQ(rec.encoder.periodStart(), at(15, 31, 0));
}

TEST(TickEncoding, WorkedExampleDecodesToItsRecords) {
    const auto example = workedExample();
    const auto ticks = decodeAll({at(15, 30, 0), 1450.25, exampleRow()});
    ASSERT_EQ(ticks.size(), example.size());
    for (size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        const TickRecord& want = example[i].first;
        EXPECT_EQ(ticks[i].type, want.type);
        expectMs(ticks[i].time, want.time);
        // Half a tick is the tolerance, since prices come back as base plus a whole number of
        // ticks. A volume decodes with price 0.
        EXPECT_NEAR(ticks[i].price, want.type == TickRecordVolume ? 0 : want.price, 0.125);
        EXPECT_EQ(ticks[i].size, want.size);
    }
    EXPECT_EQ(ticks[5].position, 3);
    EXPECT_EQ(ticks[5].operation, 1);
    EXPECT_EQ(ticks[5].side, 1);
    EXPECT_EQ(ticks[5].marketMaker, "MM1");
}

// Every prefix of the example row decodes the whole records before the cut, then fails cleanly.
TEST(TickEncoding, EveryCutOfTheExampleRowDecodesTheWholeRecordsThenFails) {
    const Bytes row = exampleRow();
    std::vector<size_t> ends;
    size_t end = 0;
    for (const auto& [record, bytes] : workedExample())
        ends.push_back(end += bytes.size());
    for (size_t cutAt = 0; cutAt < row.size(); ++cutAt) {
        SCOPED_TRACE(cutAt);
        const Bytes cutRow(row.begin(), row.begin() + static_cast<long>(cutAt));
        TickRowDecoder decoder(at(15, 30, 0), 1450.25, 0.25, cutRow.data(), cutRow.size());
        // Counts the records that end at or before the cut. The ends are 5, 9, 14, 19, 25 and 36,
        // so a cut at 7 leaves one whole record and a cut at 9 leaves two.
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= cutAt)
            ++whole;
        DecodedTick tick;
        for (size_t i = 0; i < whole; ++i)
            ASSERT_TRUE(decoder.next(tick));
        // A cut between two records looks just like a shorter row and must end with false. With a
        // cut at 7, the second record has begun and lacks bytes, so next must throw.
        const bool onBoundary = whole == 0 ? cutAt == 0 : ends[whole - 1] == cutAt;
        if (onBoundary) {
            EXPECT_FALSE(decoder.next(tick));
        } else {
            try {
                decoder.next(tick);
                ADD_FAILURE() << "a cut record decoded";
            } catch (const platform::Error& e) {
                EXPECT_NE(e.description().find("2024-03-14 15:30"), std::string::npos) << e.description();
                // The error names the offset where the broken record starts, not where the bytes
                // ran out: for a cut at 7 that is 5. The row's minute must be in the text too.
                const size_t recordAt = whole == 0 ? 0 : ends[whole - 1];
                EXPECT_NE(e.description().find("byte offset " + std::to_string(recordAt)), std::string::npos)
                    << e.description();
            }
        }
    }
}

// Covers both sides of the limits: a delta of 127 fits one byte and 128 needs two, a size of 255
// fits one byte, 256 needs two and 65536 needs four. The width codes are 1, 2 and 3, so code 3
// stands for four bytes.
TEST(TickEncoding, PriceDeltasAndSizeWidths) {
    struct Case {
        double price;
        int32_t size;
        Bytes body; // after type byte and offset
        uint8_t width;
        int32_t readBack;
    };
    // Base 100, tick 0.25: the first record sets the base; each case is the second record of its row.
    const std::vector<Case> cases = {
        {100.00, 1, {0x00, 0x01}, 1, 1},
        {100.00 + 127 * 0.25, 1, {0x7F, 0x01}, 1, 1},
        {100.00 + 128 * 0.25, 1, {0x80, 0x80, 0x01}, 1, 1},
        {100.00 + 32767 * 0.25, 1, {0xFF, 0xFF, 0x01}, 1, 1},
        {100.00 - 5 * 0.25, 1, {0x05, 0x01}, 1, 1},
        {100.00, 255, {0x00, 0xFF}, 1, 255},
        {100.00, 256, {0x00, 0x00, 0x01}, 2, 256},
        {100.00, 65535, {0x00, 0xFF, 0xFF}, 2, 65535},
        {100.00, 65536, {0x00, 0x00, 0x00, 0x01, 0x00}, 3, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        SCOPED_TRACE(c.size);
        Recorder rec;
        rec.write(bid(at(15, 30, 0), 100.00, 1));
        const size_t before = rec.encoder.bytes().size();
        // Both records lie exactly on the minute, so neither has offset bytes and the body starts
        // right after the type byte. That is why the comparison below can skip just one byte.
        rec.write(trade(at(15, 30, 0), c.price, c.size));
        const Bytes got(rec.encoder.bytes().begin() + static_cast<long>(before), rec.encoder.bytes().end());
        ASSERT_FALSE(got.empty());
        EXPECT_EQ((got[0] >> 4) & 3, c.width);
        // The delta is stored as a magnitude and its sign sits in the type byte: five ticks down
        // is 05 with 0x80 set, not a two's complement number.
        EXPECT_EQ((got[0] & 0x80) != 0, c.price < 100.00);
        EXPECT_EQ(Bytes(got.begin() + 1, got.end()), c.body);
        rec.finish();
        const auto ticks = decodeAll(rec.rows.at(0));
        ASSERT_EQ(ticks.size(), 2u);
        EXPECT_DOUBLE_EQ(ticks[1].price, c.price);
        EXPECT_EQ(ticks[1].size, c.readBack);
    }
}

TEST(TickEncoding, WhatCannotBeEncodedFailsAndLeavesTheRowAsItWas) {
    struct Case {
        const char* what;
        TickRecord record;
        double tickSize = 0.25;
    };
    const platform::Date t = at(15, 30, 5);
    const std::string tooLong(256, 'M');
    // Each case is one step past what its field can hold, or has no meaning in it. Two-byte deltas
    // have 15 bits, so 32767 ticks is the limit; the position has five bits, the operation two and
    // the side one; the name's length has one byte.
    const std::vector<Case> cases = {
        {"32768 ticks", trade(t, 100.00 + 32768 * 0.25, 1)},
        {"negative size", trade(t, 100.25, -1)},
        {"negative volume", volume(t, -5)},
        {"256 market-maker characters", depth(t, 0, 0, 0, 100.25, 1, tooLong)},
        {"position 32", depth(t, 32, 0, 0, 100.25, 1, "")},
        {"operation 4", depth(t, 0, 4, 0, 100.25, 1, "")},
        {"side 2", depth(t, 0, 0, 2, 100.25, 1, "")},
        {"tick size 0", trade(t, 100.25, 1), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder rec;
        rec.write(bid(at(15, 30, 0), 100.00, 1));
        const Bytes before = rec.encoder.bytes();
        // Set after the first record, so that the row already has a base of 100 and one stored
        // tick when the failing record arrives.
        rec.encoder.tickSize(c.tickSize);
        EXPECT_THROW(rec.write(c.record), platform::Error);
        EXPECT_EQ(rec.encoder.bytes(), before);
        EXPECT_EQ(rec.encoder.basePrice(), 100.00);
        // The next record still compares its time with the last one stored.
        rec.encoder.tickSize(0.25);
        rec.write(bid(at(15, 30, 0), 100.25, 1));
        // The failed record was stamped 15:30:05. Had its time been remembered, this one at
        // 15:30:00 would need offset bytes; the 0x40 bit shows that the last stored time is still
        // in force.
        EXPECT_EQ(rec.encoder.bytes().at(before.size()), 0x10 | 0x40);
        rec.finish();
        EXPECT_EQ(decodeAll(rec.rows.at(0)).size(), 2u);
    }
    // 255 characters still fit; a failed first priced record does not set the base.
    Recorder rec;
    rec.write(depth(at(15, 30, 0), 31, 3, 1, 100.00, 1, std::string(255, 'M')));
    // Byte 4 is the name's length: type, packed position, one delta byte and one size byte come
    // before it, and there is no offset on the boundary.
    EXPECT_EQ(rec.encoder.bytes()[4], 0xFF);
    Recorder fresh(0);
    EXPECT_THROW(fresh.write(bid(at(15, 30, 0), 100.00, 1)), platform::Error);
    EXPECT_EQ(fresh.encoder.basePrice(), 0);
}

TEST(TickEncoding, MarketMakersTimesZeroPricesAndVolumes) {
    Recorder rec;
    const platform::Date minute = at(15, 30, 0);
    // The first record on the boundary carries the same-time bit and no offset.
    rec.write(depth(minute, 0, 0, 0, 100.00, 1, ""));
    EXPECT_EQ(rec.encoder.bytes(), (Bytes{0x55, 0x00, 0x00, 0x01, 0x00}));
    rec.write(depth(minute, 0, 0, 0, 100.00, 1, "AB"));
    EXPECT_EQ(Bytes(rec.encoder.bytes().begin() + 5, rec.encoder.bytes().end()),
              (Bytes{0x55, 0x00, 0x00, 0x01, 0x02, 0x41, 0x00, 0x42, 0x00}));
    const size_t before = rec.encoder.bytes().size();
    // A zero price means no price for these types, so write returns false and the row does not
    // grow. The volume of size 0 after them is still written, with offset B8 0B for 3000 ms.
    for (auto type : {TickRecordBid, TickRecordAsk, TickRecordClose, TickRecordHigh, TickRecordLow,
                      TickRecordMarketDepth, TickRecordTrade})
        EXPECT_FALSE(rec.write(record(type, at(15, 30, 3), 0, 1)));
    EXPECT_EQ(rec.encoder.bytes().size(), before);
    EXPECT_TRUE(rec.write(volume(at(15, 30, 3), 0)));
    EXPECT_EQ(Bytes(rec.encoder.bytes().begin() + static_cast<long>(before), rec.encoder.bytes().end()),
              (Bytes{0x18, 0xB8, 0x0B, 0x00}));
    rec.finish();
    const auto ticks = decodeAll(rec.rows.at(0));
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_DOUBLE_EQ(ticks[0].time, minute);
    EXPECT_EQ(ticks[0].marketMaker, "");
    EXPECT_EQ(ticks[1].marketMaker, "AB");
    EXPECT_DOUBLE_EQ(ticks[1].time, minute);

    // A zero price does not start a period; a minute of volumes only has base 0; an earlier minute
    // starts a row of its own.
    Recorder rolls;
    rolls.write(bid(at(15, 31, 0), 0, 5));
    EXPECT_FALSE(rolls.encoder.started());
    rolls.write(volume(at(15, 31, 1), 10));
    // This trade goes back a minute. Any change of minute closes the open row, not just a later
    // one, so the volume row with base 0 is handed over and a 15:30 row begins.
    rolls.write(trade(at(15, 30, 59), 100.00, 1));
    rolls.finish();
    ASSERT_EQ(rolls.rows.size(), 2u);
    EXPECT_EQ(rolls.rows[0].basePrice, 0);
    EXPECT_DOUBLE_EQ(rolls.rows[1].periodStart, at(15, 30, 0));
}

// Sums of day fractions can land a hair beside a minute. Half a microsecond off is treated as
// being on it, while a whole millisecond is real: 59.999 s stays in its minute, and 1 ms past a
// boundary rounds up to the next.
TEST(TickEncoding, MinuteFloorAndCeiling) {
    const double ms = 1.0 / MillisecondsPerDay;
    const platform::Date minute = at(15, 30, 0);
    EXPECT_DOUBLE_EQ(minuteFloor(at(15, 30, 59).days + 0.9999995 / 86400.0), at(15, 31, 0));
    EXPECT_DOUBLE_EQ(minuteFloor(at(15, 30, 59, 999)), minute);
    EXPECT_DOUBLE_EQ(minuteCeiling(minute.days + 0.0000005 / 86400.0), minute);
    EXPECT_DOUBLE_EQ(minuteCeiling(minute.days + ms), at(15, 31, 0));
    EXPECT_DOUBLE_EQ(minuteCeiling(minute), minute);
    // A record stamped just before the boundary belongs to the next minute at offset 0.
    Recorder rec;
    rec.write(bid(at(15, 30, 59).days + 0.9999995 / 86400.0, 100, 1));
    EXPECT_DOUBLE_EQ(rec.encoder.periodStart(), at(15, 31, 0));
    // Here offset 0 is written out as 00 00, without the 0x40 bit that a record exactly on the
    // boundary gets.
    EXPECT_EQ(rec.encoder.bytes(), (Bytes{0x10, 0x00, 0x00, 0x00, 0x01}));
}

TEST(TickEncoding, UnusedTypesDeliverNothingAndACountPastTheEndFails) {
    // Type 12 with an offset, then a bid at the same time.
    const Bytes odd = {0x0C, 0x10, 0x00, 0x50, 0x00, 0x01};
    // The decoder steps over type 12 but keeps its time: the bid has the same-time bit and no
    // offset of its own, so it must come out at 10 00, which is 16 ms.
    const auto ticks = decodeAll({at(15, 30, 0), 100, odd});
    ASSERT_EQ(ticks.size(), 1u);
    expectMs(ticks[0].time, at(15, 30, 0, 16));
    const Bytes longCount = {0x55, 0x00, 0x00, 0x01, 0x05, 0x41, 0x00};
    // The count promises five characters, ten bytes, and two are left. The decoder must refuse
    // instead of reading past the end.
    EXPECT_THROW(decodeAll({at(15, 30, 0), 100, longCount}), platform::Error);
}

} // namespace
} // namespace vaultine
