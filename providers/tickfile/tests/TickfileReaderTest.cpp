/*
 * Replays tick files of five formats through the reader and checks what reaches the recording
 * parts of a Rig: ticks in data, notifications, progress and completion in input, fatal errors and
 * logs in common. The files are stored fixtures or are written into a TempFolder, and a Rig is
 * made per file so that counts start afresh, except where one provider must carry on with a second
 * file. Faults take two routes: a file refused by ReplayTickfile yields a notification, while a
 * bad data line met by FireNextTick yields a fatal error and closes the reader. Expected events
 * are compared as short texts in delivery order, so a missing, extra or reordered event fails the
 * comparison.
 */
#include "providers/tickfile/TickfileReader.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tickfile/TickfileFormats.h"
#include "providers/tickfile/tests/TapereelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tapereel::test {
namespace {

using Texts = std::vector<std::string>;

// The macro is wrapped in a std::string first, so that the additions join strings even where it
// expands to a plain literal.
std::string fixture(const std::string& name) {
    return std::string(TAPEREEL_TEST_DATA) + "/" + name;
}

TEST(TickfileReader, ReadsTheFixtureOfEveryFormat) {
    struct Case {
        const char* file;
        int32_t family;
        int32_t version;
        Texts events;
    };
    // Volumes can be checked against the trades: in the first case 1520 plus the trade of 3 gives
    // 1523, and in the eSignal case trades of 3 and 2 give running volumes of 3 and 5.
    const Case cases[] = {
        {"korvane-v4.tck",
         FamilyKorvane,
         VersionKorvaneV4,
         {"Volume 1520", "Trade 1452.25 3", "Volume 1523", "Bid 1452 12", "Ask 1452.5 7", "Bid 1451.75 12",
          "DepthL2 1451.5 5", "Depth 1452.75 40", "DepthReset", "High 1460", "Low 1440.75", "PreviousClose 1449",
          "OpenInterest 250000"}},
        {"korvane-v3.tck",
         FamilyKorvane,
         VersionKorvaneV3,
         {"Bid 1452 12", "Trade 1452.25 3", "Volume 1523", "Ask 1452.5 7"}},
        {"esignal.epf",
         FamilyESignal,
         VersionESignal,
         {"Trade 1452.25 3", "Volume 3", "Bid 1452 12", "Ask 1452.5 7", "Ask 1452.5 9", "Bid 1452.25 4",
          "Ask 1452.75 6", "Trade 1452.5 2", "Volume 5"}},
        {"ostinel-v2.csv",
         FamilyOstinel,
         VersionOstinelV2,
         {"Bid 1452 12", "Ask 1452.5 7", "Trade 1452.25 3", "Volume 1523", "High 1460"}},
        {"ostinel-v1.csv",
         FamilyOstinel,
         VersionOstinelV1,
         {"Bid 99.5 10", "Trade 99.75 5", "Volume 5", "Ask 100 6", "PreviousClose 98.5"}},
    };
    for (const Case& c : cases) {
        Rig rig;
        // The cast to the concrete reader is needed for family and version, which take the library
        // key; the other tests mostly get by with the pointer that replay returns.
        auto r = std::dynamic_pointer_cast<TickfileReader>(rig.replay(fixture(c.file)));
        EXPECT_TRUE(rig.common->fatalErrors.empty())
            << c.file << ": " << (rig.common->fatalErrors.empty() ? "" : rig.common->fatalErrors[0].description);
        EXPECT_EQ(r->family(platform::libraryKey), c.family) << c.file;
        EXPECT_EQ(r->version(platform::libraryKey), c.version) << c.file;
        EXPECT_EQ(rig.data->texts(), c.events) << c.file;
        // replay drives the reader to the end by itself, so completion has been reported by the
        // time it returns and no FireNextTick is needed here.
        EXPECT_EQ(rig.input->completions, 1) << c.file;
    }
}

TEST(TickfileReader, KorvaneV4GivesItsContractSpecifierStartTimeAndEventTimes) {
    Rig rig;
    auto r = rig.replay(fixture("korvane-v4.tck"));
    ASSERT_TRUE(r->Contract());
    EXPECT_EQ(r->Contract()->Specifier()->LocalSymbol(), "ESM7");
    EXPECT_EQ(r->Contract()->Multiplier(), 50);
    auto spec = r->ContractSpecifier();
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->Exchange(), "GLOBEX");
    EXPECT_EQ(spec->Symbol(), "ES");
    EXPECT_EQ(spec->Expiry(), "200706");
    EXPECT_EQ(spec->SecType(), korvanesp::SecTypeFuture);
    // Times are day numbers with the time of day as the fraction: 0.6588773148 * 86400 is about
    // 56927 seconds, which is 15:48:47. Exact comparison works because the expected literal and
    // the text in the file convert to the same double.
    EXPECT_EQ(r->FirstTickFileTime(), 39185.6588773148);
    ASSERT_GE(rig.data->ticks.size(), 4u);
    EXPECT_EQ(rig.data->ticks[0].timestamp, 39185.6588773148);
    // Index 3 is the first Bid, one second after the opening Volume: 0.6588888889 * 86400 is about
    // 56928 seconds, or 15:48:48.
    EXPECT_EQ(rig.data->ticks[3].timestamp, 39185.6588888889);
    // Indexes 6 and 7 are the DepthL2 and Depth events in the list that the fixture test above
    // expects, so adding events ahead of them in the fixture means renumbering here.
    const Tick& l2 = rig.data->ticks[6];
    EXPECT_EQ(l2.marketMaker, "MMX");
    EXPECT_EQ(l2.position, 0);
    EXPECT_EQ(l2.side, 1);
    const Tick& d = rig.data->ticks[7];
    EXPECT_EQ(d.position, 1);
    EXPECT_EQ(d.operation, 1);
    EXPECT_EQ(rig.input->lastHandle, 3);

    // The export format: no specifier, no start time; the trade's time from its date and time fields.
    Rig esignal;
    auto e = esignal.replay(fixture("esignal.epf"));
    EXPECT_FALSE(e->ContractSpecifier());
    EXPECT_FALSE(e->Contract());
    // Zero stands for "no start time", since this format has no header line to give one.
    EXPECT_EQ(e->FirstTickFileTime(), 0);
    EXPECT_EQ(esignal.data->ticks[0].timestamp, at(15, 48, 47));
    EXPECT_EQ(esignal.data->ticks[2].timestamp, esignal.data->ticks[3].timestamp); // both sides of one quote
    // Ostinel V1: the first line gives the specifier and the start time and is replayed too.
    Rig v1;
    auto o = v1.replay(fixture("ostinel-v1.csv"));
    ASSERT_TRUE(o->ContractSpecifier());
    EXPECT_EQ(o->ContractSpecifier()->Symbol(), "ES");
    EXPECT_EQ(o->FirstTickFileTime(), 39185.6588773148);
    // The fraction comes to about 56927.5 seconds, half a second after the start time checked
    // above: a Bid put together from a price and a later size carries the time of the line that
    // completed it.
    EXPECT_EQ(v1.data->ticks[0].timestamp, 39185.65888310184); // the bid-size line's time
    // The cast brings the unsigned file size to the signed 32-bit type the reader returns, which
    // avoids a mixed-sign comparison.
    EXPECT_EQ(o->tickfileSizeBytes(), static_cast<int32_t>(std::filesystem::file_size(fixture("ostinel-v1.csv"))));
}

// These files are refused without a fatal error. The reader stays listed with the provider
// afterwards, and it must tolerate a FireNextTick and then a CloseInputFile.
TEST(TickfileReader, FilesThatCannotBeReplayedAreReportedByNotification) {
    TempFolder folder;
    const std::string header = "tickfile,4,GLOBEX,ES,200706,39185.6588773148,2007-04-13 15:48:47";
    const std::string details = "contractdetails=<contract/>";
    const std::string tick = "39185.6588773148,20070413154847,T,1452.25,3";
    struct Case {
        std::string name;
        std::vector<std::string> lines;
        Texts calls; // the filename follows the texts that end in ": "
    };
    // A file with no lines fails before the connected notification; the others connect first and
    // are refused after it. In onetick.tck the tick sits on the second line, where other V4 files
    // here have contract details or a filler, and the file counts as empty.
    const std::vector<Case> cases = {
        {"empty.tck", {}, {"NotifyEvent 2001 Tickfile format cannot be determined: "}},
        {"five.tck",
         {"tickfile,5,GLOBEX,ES,200706,39185.6588773148,x", tick},
         {"NotifyEvent 2012 Connected to tickfile", "NotifyEvent 2001 Tickfile format/version not determined: "}},
        {"headonly.tck", {header}, {"NotifyEvent 2012 Connected to tickfile", "NotifyEvent 2000 Empty tickfile: "}},
        {"details.tck",
         {header, details},
         {"NotifyEvent 2012 Connected to tickfile", "NotifyEvent 2000 Empty tickfile: "}},
        {"onetick.tck",
         {header, tick},
         {"NotifyEvent 2012 Connected to tickfile", "NotifyEvent 2000 Empty tickfile: "}},
        {"comments.tck",
         {header, "// one", "// two"},
         {"NotifyEvent 2012 Connected to tickfile", "NotifyEvent 2000 Empty tickfile: "}},
    };
    for (const Case& c : cases) {
        Rig rig;
        // An empty file has to exist on disk, since a missing one is reported with code 2005
        // instead. The comma expression creates it through a temporary stream and then yields its
        // path.
        const std::string path =
            c.lines.empty() ? (std::ofstream(folder.file(c.name)), folder.file(c.name)) : folder.write(c.name, c.lines);
        auto r = rig.replay(path);
        Texts expected = c.calls;
        // Only texts ending in a colon and a space get the path; "Connected to tickfile" is left
        // as it is.
        for (auto& e : expected)
            if (e.ends_with(": ")) e += path;
        EXPECT_EQ(rig.input->calls, expected) << c.name;
        EXPECT_TRUE(rig.common->fatalErrors.empty()) << c.name;
        // A refused file has nothing to play, so this call must deliver no tick.
        r->FireNextTick();
        EXPECT_TRUE(rig.data->ticks.empty());
        EXPECT_EQ(rig.provider->readers(platform::libraryKey).size(), 1u); // listed until the controller closes it
        r->CloseInputFile();
        EXPECT_TRUE(rig.provider->readers(platform::libraryKey).empty());
    }
    Rig missing;
    missing.replay(folder.file("nothing-here.tck"));
    EXPECT_EQ(missing.input->calls,
              Texts{"NotifyEvent 2005 Tickfile does not exist: " + folder.file("nothing-here.tck")});
}

// The byte count announced by Ready covers what is left to replay, so the header, the comments
// after it and the contract details line must all be subtracted from the file size.
TEST(TickfileReader, ReadyCountsTheBytesAfterTheHeaderAndComments) {
    TempFolder folder;
    const std::vector<std::string> lines = {"tickfile,4,GLOBEX,ES,200706,39185.6588773148,2007-04-13 15:48:47",
                                            "// first", "// second", "contractdetails=ignored by V3",
                                            "39185.6588773148,20070413154847,T,1452.25,3"};
    std::vector<std::string> v3 = lines;
    // Index 9 is the version digit, just after the nine characters of "tickfile,". One character
    // replaces another, so the lengths taken from the V4 lines below hold for the V3 file too.
    v3[0].replace(9, 1, "3");
    const std::string path = folder.write("c.tck", v3);
    Rig rig;
    rig.replay(path);
    // Four lines come before the first tick, each with a two-byte CRLF end, hence 4 * 2. What
    // remains is the tick line.
    const size_t header = lines[0].size() + lines[1].size() + lines[2].size() + lines[3].size() + 4 * 2;
    // calls[0] is the connected notification, which puts Ready at index 1.
    EXPECT_EQ(rig.input->calls[1], "Ready " + std::to_string(std::filesystem::file_size(path) - header));
    // With no volume line in the file the running volume starts from 0, so the trade of 3 gives
    // Volume 3.
    EXPECT_EQ(rig.data->texts(), (Texts{"Trade 1452.25 3", "Volume 3"}));
    EXPECT_EQ(rig.input->readySpecifier.filename, path);

    // The upper-case extension must be recognised too. The format has no header, so Ready
    // announces the whole file.
    Rig upper;
    const std::string epf = folder.write("QUOTES.EPF", {"T,070413,154847,1452.25,3"});
    upper.replay(epf);
    EXPECT_EQ(upper.input->calls[1], "Ready " + std::to_string(std::filesystem::file_size(epf)));
}

// The reader is driven by hand here instead of by replay, because the frequency has to be set
// before the file is opened.
TEST(TickfileReader, ProgressIsReportedAtTheFrequencyAndNeverAboveAHundred) {
    TempFolder folder;
    // The second line of a V4 file is taken as the contract details line. Text without the
    // contractdetails= prefix is accepted there and gives no event, so the six H lines are the
    // only data.
    std::vector<std::string> lines = {"tickfile,4,GLOBEX,ES,200706,39185.6,x", "no contract details"};
    for (int i = 0; i < 6; ++i)
        lines.push_back("39185.6,20070413140000,H," + std::to_string(1450 + i));
    for (const char* end : {"\r\n", "\n"}) {
        const std::string path = folder.write("p.tck", lines, end);
        for (int32_t frequency : {0, 1, 2}) {
            Rig rig;
            auto r = rig.reader();
            r->ReplayProgressEventFrequency(frequency);
            // A frequency of 0 is raised to 1, so it must then report as often as 1 does.
            EXPECT_EQ(r->ReplayProgressEventFrequency(), frequency == 0 ? 1 : frequency);
            korvanesp::TickfileSpecifier spec;
            spec.filename = path;
            r->ReplayTickfile(spec);
            // Ten calls for six lines: the surplus calls must add neither progress reports nor a
            // second completion.
            for (int i = 0; i < 10; ++i)
                r->FireNextTick();
            EXPECT_EQ(rig.input->completions, 1);
            // Every call after a line has been parsed reports at frequency 1; at 2, the calls that find an
            // even count of lines parsed.
            EXPECT_EQ(rig.input->progress.size(), frequency == 2 ? 3u : 6u) << frequency << " " << end;
            for (const auto& p : rig.input->progress) {
                EXPECT_LE(p.percent, 100.0f);
                EXPECT_EQ(p.timestamp, 39185.6); // the time of the entry last taken
                EXPECT_GT(p.percent, 0.0f);
            }
            EXPECT_EQ(rig.input->progress.back().eventsPlayed, 6);
            // Only the CRLF file is held to end at exactly 100 percent; for the LF file the checks
            // are the bounds above 0 and up to 100.
            if (std::string(end) == "\r\n") {
                EXPECT_FLOAT_EQ(rig.input->progress.back().percent, 100.0f);
            }
        }
    }
}

// The log level is set before the replay so that the closing message is recorded. The three
// further calls come after the end of the file and must leave the completion count and the four
// ticks unchanged.
TEST(TickfileReader, ReplayCompleteComesOnceAndCloseLogsTheBytesRead) {
    Rig rig;
    rig.provider->LogLevel(korvanesp::LogLevelLow);
    auto r = rig.replay(fixture("korvane-v3.tck"));
    for (int i = 0; i < 3; ++i)
        r->FireNextTick();
    EXPECT_EQ(rig.input->completions, 1);
    EXPECT_EQ(rig.data->ticks.size(), 4u);
    r->CloseInputFile();
    const auto size = std::filesystem::file_size(fixture("korvane-v3.tck"));
    ASSERT_EQ(rig.common->logs.size(), 2u);
    const auto lines = readLines(fixture("korvane-v3.tck"));
    // Two lines precede the data in this V3 file. readLines returns them without their line ends,
    // so 2 bytes are added back for each.
    const auto header = lines[0].size() + 2 + lines[1].size() + 2;
    EXPECT_EQ(rig.common->logs[1],
              "1 Tapereel: Closed input tickfile: " + std::to_string(size - header) + " bytes read");
}

// Each case: lines of one file (after its header), and the events it replays.
struct RuleCase {
    const char* name;
    // A label rather than the literal file extension: the test below turns "v2" and "v1" into csv,
    // and the label also decides which header lines are written.
    const char* extension; // "tck" Korvane V4, "v2" Ostinel V2, "v1" Ostinel V1, "epf"
    std::vector<std::string> lines;
    // Left empty where no line of the case may produce an event, as with the Ostinel codes 6, 12
    // and 14.
    Texts events;
};

// Lines of the formats at a time `seconds` after 15:48:47.
std::string v4(double seconds, const std::string& rest) {
    // Only the first field moves with `seconds`, as 5.5 / 86400 of a day for 5.5 seconds; the
    // second stays at 15:48:47. Cases that depend on the gap between lines therefore rely on the
    // first field being the one that sets the time.
    return platform::CStr(at(15, 48, 47) + seconds / 86400) + ",20070413154847," + rest;
}
// After the prefix come a code, a price and a size, with -1 where a line has no such value. A line
// with only a size takes the last price: after Bid 100 10, "2,-1,8" gives Bid 100 8.
std::string v2(double seconds, const std::string& rest) {
    return platform::CStr(at(15, 48, 47) + seconds / 86400) + ",2007-04-13 15:48:47," + rest;
}
// Each V1 line carries exchange, symbol and expiry, so no header is written for it. Prices and
// sizes come on separate lines: a bid of 99.5 at 10 seconds waits for its size at 10.5 and comes
// out once, as Bid 99.5 10. If the size comes at 12, the bid goes out first with the last size, 4,
// and again with 10.
std::string v1(double seconds, const std::string& rest) {
    return platform::CStr(at(15, 48, 47) + seconds / 86400) + ",GLOBEX,ES,200706," + rest;
}

// Sizes run upwards from 10, so bids(14) ends at 23 and each delivered Bid can be told apart. All
// are at second 1, between the trade at 0 and the volume line at 2.
std::vector<std::string> bids(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i)
        lines.push_back(v4(1, "B,1452.00," + std::to_string(10 + i)));
    return lines;
}

// Takes `a` by value because it is extended and returned. Texts is the same vector type, so this
// builds both input lines and expected events.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two V4 cases fix how far the reader looks ahead for a volume line after a trade. With 14 bids in
// between, the volume line is the 15th record after the trade and is found, so no volume is made
// up. With 15 bids it is the 16th and out of reach: Volume 3, that is 0 + 3, follows the trade,
// and the file's own Volume 1520 still comes later. A change to the ring's size moves this
// boundary.
TEST(TickfileReader, RecordRulesOfEveryFormat) {
    // Ostinel trades at one price half a second apart merge: 2 and 3 give Trade 100 5, while a gap
    // of two seconds or another price keeps them apart. A following volume line can overrule the
    // sum. After Volume 1000, a volume of 1003 equals 1000 + 3, so the second trade alone is
    // delivered; 1005 fits 1000 + 5 and the sum stands. The volume then appears twice, once made
    // up after the trade and once from its own line.
    const std::vector<RuleCase> cases = {
        {"V4 volume then a trade makes up the volume",
         "tck",
         {v4(0, "V,1520"), v4(0, "T,1452.25,3")},
         {"Volume 1520", "Trade 1452.25 3", "Volume 1523"}},
        {"V4 unknown letter passed over", "tck", {v4(0, "Z,1"), v4(0, "H,1460")}, {"High 1460"}},
        {"V4 bid without size takes the last size",
         "tck",
         {v4(0, "B,10,5"), v4(5, "B,11,0"), v4(5.5, "V,5")},
         {"Bid 10 5", "Bid 11 5", "Volume 5"}},
        {"V4 trade of size 0 is never delivered", "tck", {v4(0, "T,1452,0"), v4(0, "H,1")}, {"High 1"}},
        {"V4 a volume line within reach stops the made-up volume", "tck",
         concat(concat({v4(0, "T,1452.25,3")}, bids(14)), {v4(2, "V,1520")}),
         concat(concat({"Trade 1452.25 3"}, {"Bid 1452 10", "Bid 1452 11", "Bid 1452 12", "Bid 1452 13", "Bid 1452 14",
                                             "Bid 1452 15", "Bid 1452 16", "Bid 1452 17", "Bid 1452 18", "Bid 1452 19",
                                             "Bid 1452 20", "Bid 1452 21", "Bid 1452 22", "Bid 1452 23"}),
                {"Volume 1520"})},
        {"V4 a full ring ends the look-ahead", "tck",
         concat(concat({v4(0, "T,1452.25,3")}, bids(15)), {v4(2, "V,1520")}),
         concat(concat({"Trade 1452.25 3", "Volume 3"},
                       {"Bid 1452 10", "Bid 1452 11", "Bid 1452 12", "Bid 1452 13", "Bid 1452 14", "Bid 1452 15",
                        "Bid 1452 16", "Bid 1452 17", "Bid 1452 18", "Bid 1452 19", "Bid 1452 20", "Bid 1452 21",
                        "Bid 1452 22", "Bid 1452 23", "Bid 1452 24"}),
                {"Volume 1520"})},
        {"V1 bid waits for its size within the moment",
         "v1",
         {v1(0, "1,99.25,0"), v1(0, "2,-1,4"), v1(10, "1,99.5,0"), v1(10.5, "2,-1,10")},
         {"Bid 99.25 4", "Bid 99.5 10"}},
        {"V1 bid whose size comes two seconds later",
         "v1",
         {v1(0, "1,99.25,0"), v1(0, "2,-1,4"), v1(10, "1,99.5,0"), v1(12, "2,-1,10")},
         {"Bid 99.25 4", "Bid 99.5 4", "Bid 99.5 10"}},
        {"V1 ask waits for its size", "v1", {v1(0, "3,100,0"), v1(0.5, "4,-1,6")}, {"Ask 100 6"}},
        {"V2 the largest Long is no size", "v2", {v2(0, "1,1452,2147483647")}, {"Bid 1452 0"}},
        {"Ostinel two trades at one price are merged",
         "v2",
         {v2(0, "5,100,2"), v2(0.5, "5,100,3")},
         {"Trade 100 5", "Volume 5"}},
        {"Ostinel merge when the volume shows the second trade alone",
         "v2",
         {v2(0, "10,-1,1000"), v2(0, "5,100,2"), v2(0.5, "5,100,3"), v2(0.5, "7,101,-1"), v2(0.5, "8,99,-1"),
          v2(0.5, "10,-1,1003")},
         {"Volume 1000", "Trade 100 3", "Volume 1003", "High 101", "Low 99", "Volume 1003"}},
        {"Ostinel merge when the volume does not match",
         "v2",
         {v2(0, "10,-1,1000"), v2(0, "5,100,2"), v2(0.5, "5,100,3"), v2(0.5, "7,101,-1"), v2(0.5, "10,-1,1005")},
         {"Volume 1000", "Trade 100 5", "Volume 1005", "High 101", "Volume 1005"}},
        {"Ostinel trades apart or at other prices are not merged",
         "v2",
         {v2(0, "5,100,2"), v2(2, "5,100,3"), v2(2.5, "5,101,1")},
         {"Trade 100 2", "Volume 2", "Trade 100 3", "Volume 5", "Trade 101 1", "Volume 6"}},
        {"Ostinel last size adds to the trade",
         "v1",
         {v1(0, "5,99.75,2"), v1(0, "11,-1,3"), v1(0, "10,-1,5")},
         {"Trade 99.75 5", "Volume 5"}},
        {"Ostinel a duplicate is not merged and rule R drops it",
         "v2",
         {v2(0, "1,100,10"), v2(0, "5,100,2"), v2(0.5, "5,100,2"), v2(0.5, "2,-1,8")},
         {"Bid 100 10", "Trade 100 2", "Volume 2", "Bid 100 8"}},
        {"Ostinel a duplicate found at its delivery is dropped",
         "v2",
         {v2(0, "1,100,10"), v2(0, "5,100,2"), v2(1.5, "5,100,2"), v2(1.5, "2,-1,8")},
         {"Bid 100 10", "Trade 100 2", "Volume 2", "Bid 100 8"}},
        {"Ostinel a repeat after a price change is dropped",
         "v2",
         {v2(0, "5,100,2"), v2(0.2, "1,99,4"), v2(0.5, "5,100,2")},
         // rule M merges first: the repeat at one price within the moment becomes part of the trade
         {"Trade 100 4", "Volume 4", "Bid 99 4"}},
        {"Ostinel codes outside the table give nothing", "v2", {v2(0, "6,1,1"), v2(0, "12,1,1"), v2(0, "14,1,1")}, {}},
        {"eSignal identical quotes and one-sided changes",
         "epf",
         {"Q,070413,154848,10,11,1,2", "Q,070413,154848,10,11,1,2", "Q,070413,154849,10,11,1,3",
          "Q,070413,154850,9,11,1,3"},
         {"Bid 10 1", "Ask 11 2", "Ask 11 3", "Bid 9 1"}},
        {"eSignal bid of size 0 is delivered with the last size",
         "epf",
         {"Q,070413,154848,10,11,5,2", "Q,070413,154849,9,11,0,2"},
         {"Bid 10 5", "Ask 11 2", "Bid 9 5"}},
    };
    TempFolder folder;
    int n = 0;
    // In the epf cases one Q line holds bid, ask, bid size and ask size, and only the side that
    // changed is delivered: going from 10,11,1,2 to 10,11,1,3 gives just Ask 11 3, and an
    // identical line gives nothing.
    for (const RuleCase& c : cases) {
        std::vector<std::string> lines;
        // V4 needs a header and a details line and V2 a header only. V1 and eSignal get nothing in
        // front, because their first line is already data.
        std::string ext = c.extension;
        if (ext == "tck") {
            lines = {"tickfile,4,GLOBEX,ES,200706,39185.6,x", "no contract details"};
        } else if (ext == "v2") {
            lines = {"tickfile,2,GLOBEX,ES,200706,39185.6,x"};
            ext = "csv";
        } else if (ext == "v1") {
            ext = "csv";
        }
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        if (std::string(c.extension) == "tck") lines.push_back("// end"); // keeps a one-record file replayable
        Rig rig;
        // The counter gives each case a file of its own within the shared folder.
        rig.replay(folder.write("case" + std::to_string(n++) + "." + ext, lines));
        EXPECT_TRUE(rig.common->fatalErrors.empty())
            << c.name << ": " << (rig.common->fatalErrors.empty() ? "" : rig.common->fatalErrors[0].description);
        EXPECT_EQ(rig.data->texts(), c.events) << c.name;
    }
}

TEST(TickfileReader, AMalformedLineIsReportedWithItsPlaceAfterEverythingBeforeIt) {
    TempFolder folder;
    struct Case {
        std::string line;
        int32_t number;
        std::string text;
    };
    // Field numbers count from 1 across the whole line: two time fields, the letter, then the
    // price or volume as field 4 and the size as field 5. "B,1452" therefore ends one field short.
    // "1e12" is accepted as a number and fails on its range, while "12x" fails as a number.
    const Case cases[] = {
        {v4(1, "B,abc,4"), platform::vberr::TypeMismatch, "field 4 \"abc\" is not a number"},
        {v4(1, "B,1452"), platform::vberr::SubscriptOutOfRange, "the line has 4 fields where field 5 is read"},
        {"yesterday,20070413154848,H,1", platform::vberr::TypeMismatch, "field 1 \"yesterday\" is not a timestamp"},
        {v4(1, "V,12x"), platform::vberr::TypeMismatch, "field 4 \"12x\" is not a whole number"},
        {v4(1, "V,1e12"), platform::vberr::Overflow, "Overflow: field 4 \"1e12\" is beyond the range of a Long"},
    };
    for (const Case& c : cases) {
        const std::string path =
            folder.write("bad.tck", {"tickfile,4,GLOBEX,ES,200706,39185.6,x", "no contract details", v4(0, "V,1520"),
                                     v4(0, "T,1452.25,3"), c.line, v4(2, "H,1460")});
        Rig rig;
        auto r = rig.replay(path);
        EXPECT_EQ(rig.data->texts(), (Texts{"Volume 1520", "Trade 1452.25 3", "Volume 1523"})) << c.line;
        ASSERT_EQ(rig.common->fatalErrors.size(), 1u) << c.line;
        const FatalError& e = rig.common->fatalErrors[0];
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.source, "Tapereel.TickfileReader::ITickfileReader_FireNextTick");
        EXPECT_NE(e.description.find(c.text), std::string::npos) << e.description;
        EXPECT_NE(e.description.find("(tick file " + path + ", line 5)"), std::string::npos) << e.description;
        // A replay that ends in a fault must not report completion as well, and the reader is
        // taken off the provider's list without a CloseInputFile.
        EXPECT_EQ(rig.input->completions, 0);
        EXPECT_TRUE(rig.provider->readers(platform::libraryKey).empty());
        r->FireNextTick(); // closed: nothing more
        EXPECT_EQ(rig.common->fatalErrors.size(), 1u);
    }
}

// A header or contract details that the file gets wrong: the file is refused as one that cannot be
// replayed, as a file of no known format is, and the provider goes on serving; its own faults stay fatal.
TEST(TickfileReader, BadHeadersAndContractDetailsRefuseTheFileAndTheProviderGoesOn) {
    TempFolder folder;
    const std::string tick = v4(0, "T,1,1");
    const int32_t invalid = korvanesp::TickfileEventFileInvalid;
    // Contract details have a code of their own, so a listener can tell them from a bad header.
    const int32_t badDetails = korvanesp::TickfileEventInvalidContractDetails;
    struct Case {
        std::vector<std::string> lines;
        int32_t code;
        const char* text;
    };
    // A header needs at least six fields, and the sixth must be a timestamp. Contract details are
    // refused when the XML is not well formed, when it declares a document type with an external
    // entity, or when it is longer than the limit, tested here with one character too many.
    const std::vector<Case> cases = {
        {{"tickfile", tick}, invalid, "Subscript out of range: the header has no version field"},
        {{"tickfile,4,GLOBEX,ES", tick}, invalid, "Subscript out of range: the header has 4 fields where 6"},
        {{"tickfile,4,GLOBEX,ES,200706,soon,x", "no contract details", tick}, invalid, "\"soon\" is not a timestamp"},
        {{"tickfile,4,GLOBEX,ES,200706,39185.6,x", "contractdetails=<contract", tick}, badDetails, ""},
        {{"tickfile,4,GLOBEX,ES,200706,39185.6,x",
          "contractdetails=<!DOCTYPE c [<!ENTITY e SYSTEM \"/etc/passwd\">]><c>&e;</c>", tick},
         badDetails,
         ""},
        {{"tickfile,4,GLOBEX,ES,200706,39185.6,x",
          "contractdetails=" + std::string(TickfileReader::maxContractXmlLength + 1, ' '), tick},
         badDetails,
         "it is longer than"},
    };
    // Written once under its own name, as h.tck is overwritten by each case. The closing comment
    // line keeps its single trade replayable.
    const std::string good =
        folder.write("good.tck", {"tickfile,4,GLOBEX,ES,200706,39185.6,x", "none", tick, "// end"});
    for (const Case& c : cases) {
        Rig rig;
        rig.replay(folder.write("h.tck", c.lines));
        EXPECT_TRUE(rig.common->fatalErrors.empty()) << c.lines[0];
        ASSERT_FALSE(rig.input->calls.empty()) << c.lines[0];
        const std::string& last = rig.input->calls.back();
        const std::string prefix = "NotifyEvent " + std::to_string(c.code) + " ";
        EXPECT_TRUE(last.starts_with(prefix)) << last;
        EXPECT_NE(last.find(c.text), std::string::npos) << last;
        EXPECT_NE(last.find("(tick file " + folder.file("h.tck") + ", line "), std::string::npos) << last;
        EXPECT_TRUE(rig.data->ticks.empty());
        // The same provider replays the next file.
        rig.replay(good);
        EXPECT_TRUE(rig.common->fatalErrors.empty()) << c.lines[0];
        // The Rig still holds whatever the refused file delivered, so this also shows that nothing
        // came from it and that the volume starts from 0 again.
        EXPECT_EQ(rig.data->texts(), (Texts{"Trade 1 1", "Volume 1"})) << c.lines[0];
    }
}

// Opening a named pipe for reading normally blocks until a writer appears, so the reader has to
// turn down paths that are not regular files without waiting on them.
TEST(TickfileReader, APathThatIsNoReadableFileIsRefusedWithTheReasonAndNothingWaits) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("folder.tck"));
    const std::string fifo = folder.file("pipe.tck");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {folder.file("folder.tck"), "it is a directory"},
        {fifo, "it is a named pipe, not a regular file"},
        {"/dev/null", "it is a device, not a regular file"},
    };
    if (::geteuid() != 0) { // nothing is unreadable to the superuser
        const std::string locked = folder.write("locked.tck", {"tickfile,4,GLOBEX,ES,200706,39185.6,x"});
        ::chmod(locked.c_str(), 0);
        cases.push_back({locked, "Permission denied"});
    }
    for (const Case& c : cases) {
        // Should the open wait for a writer after all, one comes along after a while: the case then fails
        // on its message instead of hanging the run.
        std::atomic<bool> opened{false};
        // Waits up to 500 * 10 ms, about five seconds, and leaves early once the reader has
        // returned. In the expected run it never opens the pipe.
        std::thread writer([&] {
            for (int i = 0; i < 500 && !opened; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!opened) {
                // Without O_NONBLOCK this open would itself block while no reader is there. With
                // it the call fails at once and is tried again, succeeding only when a reader is
                // waiting on the pipe.
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        Rig rig;
        auto r = rig.reader();
        korvanesp::TickfileSpecifier spec;
        spec.filename = c.path;
        r->ReplayTickfile(spec);
        // Must be set before the join, because the thread loops until it sees the flag or finds a
        // reader on the pipe.
        opened = true;
        // No ASSERT or other early return may come between starting the thread and this join:
        // destroying a std::thread that is still joinable ends the process.
        writer.join();
        EXPECT_EQ(rig.input->calls,
                  Texts{"NotifyEvent 2005 Tickfile cannot be opened for reading: " + c.path + " (" + c.reason + ")"});
        EXPECT_TRUE(rig.common->fatalErrors.empty()) << c.path;
        r->FireNextTick();
        EXPECT_TRUE(rig.data->ticks.empty()) << c.path;
        r->CloseInputFile();
    }
}

// Each fixture is replayed twice, as it is and with a three-byte UTF-8 mark in front, and the
// plain run serves as the reference for events, size and progress. An unskipped mark would become
// part of the first field, which is "tickfile" or a timestamp in several of the formats.
TEST(TickfileReader, AByteOrderMarkBeforeTheFirstLineIsPassedOver) {
    const char* files[] = {"korvane-v4.tck", "korvane-v3.tck", "ostinel-v2.csv", "ostinel-v1.csv", "esignal.epf"};
    TempFolder folder;
    for (const char* name : files) {
        Rig plain;
        plain.replay(fixture(name));
        ASSERT_GE(plain.input->calls.size(), 2u) << name;

        std::ifstream in(fixture(name), std::ios::binary);
        // The stream is opened in binary mode so that line ends are copied unchanged and the file
        // grows by exactly the three bytes of the mark.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string path = folder.file(name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the replay opens it.
        std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" << bytes;
        Rig marked;
        auto r = std::dynamic_pointer_cast<TickfileReader>(marked.replay(path));
        EXPECT_TRUE(marked.common->fatalErrors.empty())
            << name << ": " << (marked.common->fatalErrors.empty() ? "" : marked.common->fatalErrors[0].description);
        EXPECT_EQ(marked.data->texts(), plain.data->texts()) << name;
        EXPECT_EQ(marked.input->completions, 1) << name;
        // The mark belongs to the header where there is one; where the first line is data, to the file.
        const bool headed =
            r->version(platform::libraryKey) != VersionOstinelV1 && r->version(platform::libraryKey) != VersionESignal;
        ASSERT_GE(marked.input->calls.size(), 2u) << name;
        // "Ready " is six characters long, so the number starts at index 6.
        const int32_t plainSize = std::stoi(plain.input->calls[1].substr(6));
        // Ready leaves the header out of its count, so with a header the mark vanishes along with
        // it and the figure is unchanged. Without one the count is that of the whole file and
        // grows by 3.
        EXPECT_EQ(marked.input->calls[1], "Ready " + std::to_string(plainSize + (headed ? 0 : 3))) << name;
        // The guard is for the eSignal file, which yields no specifier.
        if (r->ContractSpecifier()) {
            EXPECT_EQ(r->ContractSpecifier()->Exchange(), "GLOBEX") << name;
        }
        ASSERT_FALSE(marked.input->progress.empty()) << name;
        EXPECT_FLOAT_EQ(marked.input->progress.back().percent, plain.input->progress.back().percent) << name;
    }
}

// Each case: the lines of a file and the fault it ends with: a fatal error of the member, or, where the
// member is ReplayTickfile (the header), the file refused as not valid, with the same description.
struct FaultCase {
    const char* name;
    std::vector<std::string> lines;
    // Compared directly for a fatal error. A refusal carries no error number in its notification,
    // so there it only selects the runtime error text that the description must begin with.
    int32_t number;
    const char* member; // the reader's member that reports it
    std::string text;
    int line;
};

// An ASSERT that fails here leaves this helper only; the calling test goes on with its next case.
// Both routes bring their message into `description`, so that the checks at the end apply to
// either.
void expectFault(const FaultCase& c, const std::string& path, const Rig& rig) {
    std::string description;
    if (std::string(c.member) == "ReplayTickfile") {
        EXPECT_TRUE(rig.common->fatalErrors.empty()) << c.name;
        ASSERT_FALSE(rig.input->calls.empty()) << c.name;
        const std::string prefix = "NotifyEvent " + std::to_string(korvanesp::TickfileEventFileInvalid) + " ";
        ASSERT_TRUE(rig.input->calls.back().starts_with(prefix)) << c.name << ": " << rig.input->calls.back();
        description = rig.input->calls.back().substr(prefix.size());
        const char* text = platform::runtimeErrorText(c.number);
        // Some numbers have no runtime text, and then there is no opening to check.
        if (*text) {
            EXPECT_TRUE(description.starts_with(text)) << c.name << ": " << description;
        }
    } else {
        ASSERT_EQ(rig.common->fatalErrors.size(), 1u) << c.name;
        const FatalError& e = rig.common->fatalErrors[0];
        EXPECT_EQ(e.number, c.number) << c.name;
        EXPECT_EQ(e.source, std::string("Tapereel.TickfileReader::ITickfileReader_") + c.member) << c.name;
        EXPECT_TRUE(rig.provider->readers(platform::libraryKey).empty()) << c.name;
        description = e.description;
    }
    EXPECT_NE(description.find(c.text), std::string::npos) << c.name << ": " << description;
    // The place must close the message, so nothing may be appended after the file and line.
    EXPECT_TRUE(description.ends_with("(tick file " + path + ", line " + std::to_string(c.line) + ")"))
        << c.name << ": " << description;
    // The whole description must be printable ASCII, including the path in it, so the temporary
    // folder's name has to be plain ASCII as well.
    for (const char ch : description) {
        // Plain char may be signed, in which case a byte such as 0x9B would compare as negative;
        // the int conversion in the message prints its value instead of the raw character.
        const auto byte = static_cast<unsigned char>(ch);
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << c.name << ": byte " << int(byte) << " in " << description;
    }
}

TEST(TickfileReader, SizesAndVolumesBeyondALongAreOverflowsThatSayWhichAndWhere) {
    const std::string header = "tickfile,4,GLOBEX,ES,200706,39185.6,x";
    const std::string v2header = "tickfile,2,GLOBEX,ES,200706,39185.6,x";
    // The largest Long, 2147483647, is itself accepted as a trade size and as a volume; the
    // overflow comes with the next addition, 2147483647 + 5 = 2147483652. The message shows the
    // true sum, so the addition must not wrap first. 4294967296 is 2 to the power 32, which cut to
    // 32 bits would pass as 0. A merge fault names the line of the first trade and is placed at
    // the line of the part added to it.
    const std::vector<FaultCase> cases = {
        {"V4 volume",
         {header, "none", v4(0, "V,3000000000")},
         platform::vberr::Overflow,
         "FireNextTick",
         "Overflow: field 4 \"3000000000\" is beyond the range of a Long",
         3},
        {"V4 trade size",
         {header, "none", v4(0, "T,1452,-2147483649")},
         platform::vberr::Overflow,
         "FireNextTick",
         "Overflow: field 5 \"-2147483649\" is beyond the range of a Long",
         3},
        {"eSignal quote size",
         {"Q,070413,154848,10,11,1,4294967296"},
         platform::vberr::Overflow,
         "FireNextTick",
         "Overflow: field 7 \"4294967296\" is beyond the range of a Long",
         1},
        {"running volume after two trades",
         {header, "none", v4(0, "T,1452,2147483647"), v4(5, "T,1453,5"), v4(6, "H,1460")},
         platform::vberr::Overflow,
         "FireNextTick",
         "Overflow: the volume after the trade, 2147483652, is beyond the range of a Long",
         4},
        {"Ostinel trade merged with the next one",
         {v2header, v2(0, "5,100,2147483647"), v2(0.5, "5,100,5")},
         platform::vberr::Overflow,
         "FireNextTick",
         "Overflow: the trade of size 2147483647 at line 2 and its part of size 5 add up to 2147483652, beyond "
         "the range of a Long",
         3},
        {"Ostinel last size added to the trade",
         {v1(0, "5,99.75,2147483000"), v1(0, "11,-1,1000")},
         platform::vberr::Overflow,
         "FireNextTick",
         "Overflow: the trade of size 2147483000 at line 1 and its part of size 1000 add up to 2147484000, "
         "beyond the range of a Long",
         2},
    };
    TempFolder folder;
    int n = 0;
    for (const FaultCase& c : cases) {
        // The extension follows from the first line. V1 has no header to recognise, so it falls
        // through to csv together with V2.
        const std::string ext = c.lines[0].starts_with("Q,")           ? ".epf"
                                : c.lines[0].starts_with("tickfile,4") ? ".tck"
                                                                       : ".csv";
        const std::string path = folder.write("o" + std::to_string(n++) + ext, c.lines);
        Rig rig;
        rig.replay(path);
        expectFault(c, path, rig);
    }
}

// Messages quote the offending field, so bytes that a terminal would act on have to be written as
// \x and two hex digits, with backslashes and quotes escaped too, to keep the quoted text
// unambiguous.
TEST(TickfileReader, ControlBytesInAFieldAreShownEscaped) {
    const std::string header = "tickfile,4,GLOBEX,ES,200706,39185.6,x";
    // The first price is built with an explicit length of 14, because the NUL inside would
    // otherwise end the string early. The literal with \x9b is split in two so that the following
    // 2 is not read as a further hex digit.
    const std::vector<FaultCase> cases = {
        {"NUL and a colour sequence in a price",
         {header, "none", v4(0, std::string("B,14\0\x1b[31m52,4", 14))},
         platform::vberr::TypeMismatch,
         "FireNextTick",
         "field 4 \"14\\x00\\x1b[31m52\" is not a number",
         3},
        {"a title sequence in the header's start time",
         {"tickfile,4,GLOBEX,ES,200706,\x1b]0;owned\x07soon,x", "none", v4(0, "H,1")},
         platform::vberr::TypeMismatch,
         "ReplayTickfile",
         "field 6 \"\\x1b]0;owned\\x07soon\" is not a timestamp",
         1},
        {"an eight-bit control, a backslash and a quote in a size",
         {header, "none",
          v4(0, "T,1452,\x9b"
                "2J\\\"")},
         platform::vberr::TypeMismatch,
         "FireNextTick",
         "field 5 \"\\x9b2J\\\\\\\"\" is not a whole number",
         3},
        {"an eSignal time",
         {"T,070413,15\r4847,1452.25,3"},
         platform::vberr::TypeMismatch,
         "FireNextTick",
         "field 3 \"15\\x0d4847\" is not a time hhmmss",
         1},
        {"a long field is cut short",
         {header, "none", v4(0, "H,9" + std::string(200, '\x1b'))},
         platform::vberr::TypeMismatch,
         "FireNextTick",
         "field 4 \"9" +
             [] {
                 std::string s;
                 // The field has 201 characters, a 9 and 200 escapes, and is cut after 80 of them:
                 // the 9 and 79 escapes. The limit counts characters before escaping, so the
                 // quoted part is 1 + 79 * 4 = 317 characters long before the dots.
                 for (int i = 0; i < 79; ++i)
                     s += "\\x1b";
                 return s;
             }() +
             "...\" is not a number",
         3},
    };
    TempFolder folder;
    int n = 0;
    for (const FaultCase& c : cases) {
        // The only one-line case is the eSignal one, which has no header, so the number of lines
        // is enough to choose the extension.
        const std::string path =
            folder.write("c" + std::to_string(n++) + (c.lines.size() == 1 ? ".epf" : ".tck"), c.lines);
        Rig rig;
        rig.replay(path);
        expectFault(c, path, rig);
    }
}

TEST(TickfileReader, ALineOverTheLengthLimitIsAFailureNamingTheFileAndLine) {
    // One byte past the limit, the shortest line that must be refused.
    const std::string tooLong(LineInputFile::maxLineLength + 1, 'x');
    const std::string header = "tickfile,4,GLOBEX,ES,200706,39185.6,x";
    const std::string limit = "The line is longer than " + std::to_string(LineInputFile::maxLineLength) + " bytes";
    // Which member reports the fault depends on who reads the line: the first line and the
    // contract details are read by ReplayTickfile, the data lines by FireNextTick.
    const std::vector<FaultCase> cases = {
        {"first line", {tooLong, v4(0, "H,1")}, platform::errors::InvalidArgument, "ReplayTickfile", limit, 1},
        {"contract-details line",
         {header, "contractdetails=" + tooLong, v4(0, "H,1")},
         platform::errors::InvalidArgument,
         "ReplayTickfile",
         limit,
         2},
        {"data line",
         {header, "none", v4(0, "H,1"), tooLong, v4(0, "H,2")},
         platform::errors::InvalidArgument,
         "FireNextTick",
         limit,
         4},
    };
    TempFolder folder;
    for (const FaultCase& c : cases) {
        const std::string path = folder.write("long.tck", c.lines);
        Rig rig;
        rig.replay(path);
        expectFault(c, path, rig);
        EXPECT_EQ(rig.data->texts(), std::string(c.member) == "FireNextTick" ? Texts{"High 1"} : Texts{}) << c.name;
    }
}

} // namespace
} // namespace tapereel::test
