/*
 * Sends ticks through the provider's writer into a temporary folder, replays the resulting file
 * through its reader and compares the events with what was written. One test covers the kinds of
 * tick and an awkward contract text, the other a long run checked tick by tick. The file keeps
 * fewer digits of a timestamp than memory does, so expected timestamps first pass through the same
 * text form. The output file has to be closed before it is read.
 */
#include "providers/tickfile/TickText.h"
#include "providers/tickfile/tests/TapereelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tapereel::test {
namespace {

namespace fs = std::filesystem;

// The timestamp as a tick file keeps it: its 15 significant digits read back.
platform::Date asWritten(platform::Date ts) {
    char buf[maxNumberText];
    double d = 0;
    // The text has no terminator to rely on: writeDouble returns its end, and the difference from
    // buf is the length. For the dates used here five digits stand before the point, which leaves
    // ten decimals, or steps of about 8.6 microseconds.
    EXPECT_TRUE(readDouble(std::string_view(buf, static_cast<size_t>(writeDouble(buf, ts) - buf)), d));
    return d;
}

// Sends a tick to the writer's method for its kind. Kinds that carry only a price or only a size
// drop the other value, so that must be 0 in the tick for the replayed one to compare equal.
// Whatever isn't named, Depth and DepthL2 included, goes to the last branch.
void write(korvanesp::ITickfileWriter& w, const Tick& t) {
    if (t.kind == "Bid")
        w.writeBid(t.timestamp, t.price, t.size);
    else if (t.kind == "Ask")
        w.WriteAsk(t.timestamp, t.price, t.size);
    else if (t.kind == "Trade")
        w.writeTrade(t.timestamp, t.price, t.size);
    else if (t.kind == "Volume")
        w.writeVolume(t.timestamp, t.size);
    else if (t.kind == "High")
        w.writeHigh(t.timestamp, t.price);
    else if (t.kind == "Low")
        w.writeLow(t.timestamp, t.price);
    else if (t.kind == "PreviousClose")
        w.writeClose(t.timestamp, t.price);
    else if (t.kind == "OpenInterest")
        w.WriteOpenInterest(t.timestamp, t.size);
    else if (t.kind == "DepthReset")
        w.writeMarketDepthReset(t.timestamp);
    else
        w.writeMarketDepthData(t.timestamp, t.position, t.marketMaker, t.operation, t.side, t.price, t.size);
}

std::string onlyFile(const std::string& folder) {
    std::vector<fs::path> files;
    // The writer is given only a folder, so its file is searched for, subfolders included. Finding
    // none or several fails the test, but the caller still gets a path or an empty string.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : files[0].string();
}

TEST(TickfileRoundTrip, WhatTheWriterWritesTheReaderReplays) {
    const platform::Date t = at(9, 30, 0, 125);
    const double s = 1.0 / 86400;
    // Ticks that share a timestamp check that the order is kept. Each trade has its volume after
    // it, as the reader would otherwise make one up, and the last size is the largest an int32_t
    // holds.
    const std::vector<Tick> ticks = {
        tick("PreviousClose", t, 1449.5, 0),
        tick("High", t, 1460.25, 0),
        tick("Low", t, 1440.75, 0),
        tick("OpenInterest", t, 0, 250000),
        tick("Bid", t + 0.3 * s, 1452, 12),
        tick("Ask", t + 0.3 * s, 1452.25, 7),
        tick("Trade", t + 0.7 * s, 1452.25, 3),
        tick("Volume", t + 0.7 * s, 0, 1523),
        depthTick("DepthL2", t + s, 1451.75, 40, 1, "MMA", 0, 1),
        depthTick("Depth", t + s, 1452.5, 9, 0, "", 1, 0),
        tick("DepthReset", t + 2 * s, 0, 0),
        tick("Trade", t + 2.5 * s, 1452.5, 1),
        tick("Volume", t + 2.5 * s, 0, 1524),
        tick("Bid", t + 3 * s, 1452.25, 2147483647),
    };
    TempFolder folder;
    auto contract = makeContract("ESM7", 0.25);
    // A line break, quotes and markup characters would split the line or damage the XML if they
    // were written unescaped.
    contract->Description("Two\r\nlines, \"quoted\" & <marked>");
    Rig rig;
    auto w = rig.writer("", folder.path());
    w->Contract(contract);
    for (const Tick& k : ticks)
        write(*w, k);
    w->CloseOutputFile();

    const std::string path = onlyFile(folder.path());
    EXPECT_EQ(readLines(path).size(), ticks.size() + 2); // the contract stays on one line
    auto r = rig.replay(path);
    ASSERT_TRUE(rig.common->fatalErrors.empty()) << rig.common->fatalErrors[0].description;
    std::vector<Tick> expected = ticks;
    for (Tick& k : expected)
        k.timestamp = asWritten(k.timestamp);
    EXPECT_EQ(rig.data->ticks, expected);
    ASSERT_TRUE(r->Contract());
    EXPECT_EQ(r->Contract()->ToXML(), contract->ToXML());
    EXPECT_EQ(r->Contract()->Description(), contract->Description());
}

// A million ticks in a repeating pattern of bid, ask, trade and volume, one millisecond apart.
Tick patternTick(int64_t i, int64_t& volume) {
    // Computed from the index rather than added up, so no rounding error grows and the reading
    // pass gets the same bits again.
    const platform::Date ts = at(8, 30, 0) + static_cast<double>(i) * 0.001 / 86400;
    // The four ticks of a group share a base price between 1400 and 1499.75: for i = 8 the group
    // is 2, 14 steps of 0.25, so 1403.5.
    const double price = 1400 + static_cast<double>((i / 4 * 7) % 400) * 0.25;
    const int32_t size = static_cast<int32_t>(1 + i % 9);
    switch (i % 4) {
    case 0:
        return tick("Bid", ts, price, size);
    case 1:
        return tick("Ask", ts, price + 0.25, size);
    case 2:
        // Only trades add to the volume, so calls must go through the indices in order, starting
        // from a volume of 0. The first trade, i = 2, has size 3, and the volume tick after it
        // reports 3.
        volume += size;
        return tick("Trade", ts, price, size);
    default:
        return tick("Volume", ts, 0, static_cast<int32_t>(volume));
    }
}

TEST(TickfileRoundTrip, AMillionTicksComeBackAllAndInOrder) {
    constexpr int64_t count = 1000000;
    TempFolder folder;
    Rig rig;
    auto w = rig.writer("", folder.path());
    w->Contract(makeContract("ESM7", 0.25));
    int64_t volume = 0;
    for (int64_t i = 0; i < count; ++i) {
        const Tick k = patternTick(i, volume);
        if (k.kind == "Bid")
            w->writeBid(k.timestamp, k.price, k.size);
        else if (k.kind == "Ask")
            w->WriteAsk(k.timestamp, k.price, k.size);
        else if (k.kind == "Trade")
            w->writeTrade(k.timestamp, k.price, k.size);
        else
            w->writeVolume(k.timestamp, k.size);
    }
    w->CloseOutputFile();
    ASSERT_TRUE(rig.common->fatalErrors.empty());

    int64_t received = 0;
    int64_t mismatches = 0;
    int64_t expectedVolume = 0;
    rig.data->onTick = [&](const Tick& got) {
        // The expected tick is made again from its index, with a volume counter of its own,
        // instead of keeping a million of them.
        Tick want = patternTick(received++, expectedVolume);
        want.timestamp = asWritten(want.timestamp);
        // Every mismatch is counted, but only the first five are printed. The index has already
        // moved on, hence the minus one.
        if (!(got == want) && mismatches++ < 5)
            ADD_FAILURE() << "tick " << received - 1 << ": " << got << " != " << want;
        // Keeps the recorder from piling up a million ticks.
        rig.data->ticks.clear();
    };
    // The default limit equals the number of ticks; ten more calls leave room for the end of the
    // file to be noticed.
    rig.replay(onlyFile(folder.path()), static_cast<int>(count) + 10);
    EXPECT_TRUE(rig.common->fatalErrors.empty());
    EXPECT_EQ(received, count);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(rig.input->completions, 1);
}

} // namespace
} // namespace tapereel::test
