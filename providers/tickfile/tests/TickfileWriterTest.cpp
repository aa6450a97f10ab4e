/*
 * Records ticks through writers and checks the files they leave: names, exact lines, rounding,
 * reported failures and log entries. Several tests then replay the file through a reader, so
 * writer and reader are held to the same layout. In these tests a writer gets its contract first,
 * makes its file at the first record it can store, and finishes it on CloseOutputFile, which must
 * come before the file is read back. The TickText tests at the end compare the number and date
 * helpers with the platform's own formatting and check which input they refuse.
 */
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tickfile/TickText.h"
#include "providers/tickfile/TickfileFormats.h"
#include "providers/tickfile/tests/TapereelTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace tapereel::test {
namespace {

namespace fs = std::filesystem;

// The base time of the recordings. It fixes the stamp 20070413-154847 in the file names and the
// serial 39185.6588773148 in the records, so changing it means changing the expected texts too.
const platform::Date t0 = at(15, 48, 47);

// Every folder and file under `root`, relative to it and sorted, folders ending in "/".
std::vector<std::string> entriesUnder(const std::string& root) {
    std::vector<std::string> out;
    // Iterating over a missing folder would throw, so a folder that was not made counts as having
    // no entries.
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    // Directory iteration has no fixed order. Sorting also puts a folder before its contents,
    // since "X/" is a prefix of "X/file", and callers rely on that when they take entry 0 as the
    // folder.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(TickfileWriter, WritesKorvaneV4LinesIntoAFolderNamedAfterTheLocalSymbol) {
    Rig rig;
    TempFolder folder;
    auto w = rig.writer("", folder.path() + "out"); // no trailing separator: one is added
    w->Contract(makeContract("esm7", 0.25));
    // Setting the contract reports readiness but makes no file. The connection and creation
    // notices come with the first record, when its time can go into the name.
    EXPECT_EQ(rig.output->calls, std::vector<std::string>{"Ready True"});
    w->writeTrade(t0, 1452.25, 3);
    w->writeVolume(t0, 1520);
    // Adding 1.0 / 86400 of a day moves the time on by one second, so the record shows 154848 and
    // the serial ends in .6588888889.
    w->writeBid(t0 + 1.0 / 86400, 1452, 12);
    w->WriteAsk(t0 + 1.0 / 86400, 1452.5, 7);
    w->writeHigh(t0, 1460);
    w->writeLow(t0, 1440.75);
    w->writeClose(t0, 1449);
    w->WriteOpenInterest(t0, 250000);
    w->writeMarketDepthData(t0, 2, "", 1, 0, 1452.75, 40);
    // A comma separates fields, so the one inside this name has to be replaced. It is stored as
    // MM_X, which keeps the record at its proper number of fields.
    w->writeMarketDepthData(t0, 0, "MM,X", 0, 1, 1451.5, 5);
    w->writeMarketDepthReset(t0);

    // The lower case local symbol "esm7" is stored in upper case, both as folder and as file name.
    const std::string path = folder.path() + "out/ESM7/ESM7-20070413-154847.tck";
    EXPECT_EQ(rig.output->calls,
              (std::vector<std::string>{"Ready True", "NotifyEvent 2012 Connected to tickfile " + path,
                                        "OutputTickfileCreated " + path}));
    EXPECT_EQ(rig.output->lastHandle, 3);
    w->CloseOutputFile();
    EXPECT_TRUE(rig.common->fatalErrors.empty());
    EXPECT_TRUE(rig.provider->writers(platform::libraryKey).empty());

    const auto lines = readLines(path);
    // One header, one line of contract details and the eleven records written above.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "tickfile,4,GLOBEX,ES,200706,39185.6588773148,2007-04-13 15:48:47");
    EXPECT_TRUE(lines[1].starts_with("contractdetails=<contract")) << lines[1];
    // The first two lines are checked apart from the records because the contract details are
    // compared by their start alone.
    const std::vector<std::string> records(lines.begin() + 2, lines.end());
    EXPECT_EQ(records, (std::vector<std::string>{
                           "39185.6588773148,20070413154847,T,1452.25,3",
                           "39185.6588773148,20070413154847,V,1520",
                           "39185.6588888889,20070413154848,B,1452.00,12",
                           "39185.6588888889,20070413154848,A,1452.50,7",
                           "39185.6588773148,20070413154847,H,1460.00",
                           "39185.6588773148,20070413154847,L,1440.75",
                           "39185.6588773148,20070413154847,C,1449.00",
                           "39185.6588773148,20070413154847,I,250000",
                           "39185.6588773148,20070413154847,D,2,,1,0,1452.75,40",
                           "39185.6588773148,20070413154847,D,0,MM_X,0,1,1451.50,5",
                           "39185.6588773148,20070413154847,R",
                       }));
}

TEST(TickfileWriter, PricesAreRoundedToTheContractsDecimals) {
    struct Case {
        double tickSize;
        double price;
        const char* text;
        const char* depthText;
    };
    // The tick size sets the number of decimals: 0.25 gives two, 0.5 one and 1 none. Exact halves
    // round away from zero, so 12.25 becomes 12.3 and 1452.5 becomes 1453, where rounding to even
    // would give 12.2 and 1452.
    const Case cases[] = {
        {0.001, 1.23456, "1.235", "1.235"}, {1, 1452.5, "1453", "1453"},        {0.0001, 1.23456, "1.2346", "1.2346"},
        {0.01, 0.005, "0.01", "0.01"},      {0.01, 99.995, "100.00", "100.00"}, {0.25, 0, "0.00", "0.00"},
        {0.01, -1.5, "-1.50", "-1.50"},     {0.5, 12.25, "12.3", "12.3"},
    };
    for (const Case& c : cases) {
        Rig rig;
        TempFolder folder;
        auto w = rig.writer("", folder.path());
        w->Contract(makeContract("X", c.tickSize));
        w->writeTrade(t0, c.price, 1);
        // Depth prices take a field of their own in the record, so the same price is written this
        // way too and must come out with the same rounding.
        w->writeMarketDepthData(t0, 0, "", 0, 0, c.price, 1);
        w->CloseOutputFile();
        const auto lines = readLines(folder.path() + "X/X-20070413-154847.tck");
        // Header, contract details, the trade and the depth record. The assertion stops the test
        // before lines[3] could be read past the end.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[2], std::string("39185.6588773148,20070413154847,T,") + c.text + ",1") << c.price;
        EXPECT_EQ(lines[3], std::string("39185.6588773148,20070413154847,D,0,,0,0,") + c.depthText + ",1");
    }
}

TEST(TickfileWriter, OstinelV2WritesCodesAndNoDepth) {
    Rig rig;
    TempFolder folder;
    auto w = rig.writer(ostinelV1FormatId(), folder.path()); // a V1 writer writes V2
    w->Contract(makeContract("ESM7", 0.25, "es", "globex", "200706"));
    w->writeMarketDepthData(t0, 1, "", 0, 0, 1452, 3); // no file for depth
    EXPECT_EQ(rig.output->calls, std::vector<std::string>{"Ready True"});
    // 1452.125 is kept whole although the tick size of 0.25 has two decimals: this layout does not
    // round prices to the contract, and 1460 below is written without decimals.
    w->writeBid(t0, 1452.125, 4);
    w->WriteOpenInterest(t0, 250000);
    w->writeHigh(t0, 1460);
    w->writeVolume(t0, 1520);
    // This layout has no record for a depth reset either, so the call adds no line and reports no
    // error.
    w->writeMarketDepthReset(t0);
    w->CloseOutputFile();
    // The folder and file are named after symbol and expiry, here "es" and "200706" in upper case,
    // instead of the local symbol ESM7 that the Korvane layout uses.
    const auto lines = readLines(folder.path() + "ES200706/ES200706-20070413-154847.csv");
    // After the two times come the tick code, price and size, with -1 in the field that a tick
    // does not have: open interest has no price and a high has no size. There is no line of
    // contract details.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "tickfile,2,GLOBEX,ES,200706,39185.6588773148,2007-04-13 15:48:47",
                         "39185.6588773148,2007-04-13 15:48:47,1,1452.125,4",
                         "39185.6588773148,2007-04-13 15:48:47,0,-1,250000",
                         "39185.6588773148,2007-04-13 15:48:47,7,1460,-1",
                         "39185.6588773148,2007-04-13 15:48:47,10,-1,1520",
                     }));
}

TEST(TickfileWriter, FailuresAreReportedOnceWithTheMembersSource) {
    TempFolder folder;
    {
        // The output folder's parent does not exist.
        Rig rig;
        auto w = rig.writer("", folder.path() + "missing/deeper");
        w->Contract(makeContract("ESM7", 0.25));
        w->WriteAsk(t0, 1452.5, 3);
        ASSERT_EQ(rig.common->fatalErrors.size(), 1u);
        const FatalError& e = rig.common->fatalErrors[0];
        // The source ends with the member the client called, here WriteAsk, although it is the
        // creation of the file inside that call that fails.
        EXPECT_EQ(e.source, "Tapereel.TickfileWriter::ITickfileWriter_WriteAsk");
        EXPECT_EQ(e.number, platform::vberr::PathNotFound);
        EXPECT_EQ(e.handle, 3);
        EXPECT_NE(e.description.find("Path not found"), std::string::npos);
        // The failure closes the writer and takes it off the provider's list. The object lives on
        // through w, which is why the next call is still legal.
        EXPECT_TRUE(rig.provider->writers(platform::libraryKey).empty());
        w->writeTrade(t0, 1452.5, 3); // closed: nothing more is reported
        EXPECT_EQ(rig.common->fatalErrors.size(), 1u);
    }
    {
        // A record before any contract.
        Rig rig;
        auto w = rig.writer("", folder.path());
        w->writeMarketDepthReset(t0);
        ASSERT_EQ(rig.common->fatalErrors.size(), 1u);
        EXPECT_EQ(rig.common->fatalErrors[0].source, "Tapereel.TickfileWriter::ITickfileWriter_writeMarketDepthReset");
        // Setting a contract is a precondition for writing. Without one the first record is a
        // fatal error, and it is reported under the member that was called.
        EXPECT_EQ(rig.common->fatalErrors[0].number, platform::vberr::ObjectNotSet);
    }
}

TEST(TickfileWriter, ClosingLogsTheCharactersWrittenAndNoRecordMakesNoFile) {
    TempFolder folder;
    {
        Rig rig;
        // Must be set before the writer is made if its messages are to be logged.
        rig.provider->LogLevel(korvanesp::LogLevelLow);
        auto w = rig.writer("", folder.path());
        w->Contract(makeContract("ESM7", 0.25));
        w->writeTrade(t0, 1452.25, 3);
        w->CloseOutputFile();
        const std::string path = folder.path() + "ESM7/ESM7-20070413-154847.tck";
        size_t characters = 0;
        for (const auto& l : readLines(path))
            characters += l.size();
        // Three lines with a line end of two bytes each. For lines of 400 characters in all the
        // file has 406 bytes, while the log entry below says 400, because its count leaves the
        // line ends out.
        EXPECT_EQ(fs::file_size(path), characters + 3 * 2);
        EXPECT_EQ(rig.common->logs, (std::vector<std::string>{
                                        "1 Tapereel: Created output tickfile " + path,
                                        "1 Tapereel: Closed tickfile: " + std::to_string(characters) + " bytes written",
                                    }));
    }
    {
        Rig rig;
        rig.provider->LogLevel(korvanesp::LogLevelLow);
        auto w = rig.writer("", folder.path() + "empty");
        w->Contract(makeContract("ESM7", 0.25));
        w->CloseOutputFile();
        // Closing without a record leaves nothing behind, not even the output folder, and logs
        // neither a creation nor a closing.
        EXPECT_FALSE(fs::exists(folder.path() + "empty"));
        EXPECT_TRUE(rig.common->logs.empty());
        EXPECT_TRUE(rig.provider->writers(platform::libraryKey).empty());
    }
}

TEST(TickfileWriter, NamesFromSymbolsStayInsideTheOutputFolder) {
    TempFolder folder;
    struct Case {
        std::string localSymbol;
        std::string subFolder; // empty: refused
    };
    // Separators and characters such as ":" and "*" become "_", so "../X" turns into the single
    // name ".._X" and cannot climb out of the folder. "." and ".." contain nothing to replace and
    // still name existing folders, so they are refused.
    const Case cases[] = {{"ES M7", "ES M7"}, {"A/B", "A_B"}, {"../X", ".._X"},
                          {"..", ""},         {".", ""},      {"a\\b:c*", "A_B_C_"}};
    for (const Case& c : cases) {
        Rig rig;
        auto w = rig.writer("", folder.path() + "names");
        w->Contract(makeContract(c.localSymbol, 0.25));
        w->writeTrade(t0, 1, 1);
        w->CloseOutputFile();
        if (c.subFolder.empty()) {
            ASSERT_EQ(rig.common->fatalErrors.size(), 1u) << c.localSymbol;
            EXPECT_EQ(rig.common->fatalErrors[0].number, platform::errors::InvalidArgument);
        } else {
            EXPECT_TRUE(rig.common->fatalErrors.empty()) << c.localSymbol;
            EXPECT_TRUE(fs::exists(folder.path() + "names/" + c.subFolder + "/" + c.subFolder + "-20070413-154847.tck"))
                << c.localSymbol;
        }
    }
    // A folder that leads outside through a link is refused.
    Rig rig;
    fs::create_directories(folder.path() + "elsewhere");
    fs::create_directories(folder.path() + "linked");
    // The contract's folder name already exists as a link to a sibling folder. The name ESM7 is
    // harmless by itself, so this is caught by looking at where the path leads and not at its
    // text.
    fs::create_directory_symlink(folder.path() + "elsewhere", folder.path() + "linked/ESM7");
    auto w = rig.writer("", folder.path() + "linked");
    w->Contract(makeContract("ESM7", 0.25));
    w->writeTrade(t0, 1, 1);
    ASSERT_EQ(rig.common->fatalErrors.size(), 1u);
    EXPECT_EQ(rig.common->fatalErrors[0].number, platform::errors::InvalidArgument);
    // The refusal has to come before the file is created, or a stray file would remain in the
    // link's target.
    EXPECT_TRUE(fs::is_empty(folder.path() + "elsewhere"));
}

// Symbols that make no usable file name get a stored name of their own; one that no tick file can keep is
// refused before anything is made. Either way the output folder holds no stray file or empty folder, and
// what is stored reads back as the contract that was recorded.
TEST(TickfileWriter, UnusualSymbolsGetASafeStoredNameOrAreRefused) {
    // The length is given because a string built from a plain literal would stop at the NUL and
    // hold just "ES".
    const std::string nul("ES\0M7", 5);
    // The literal is split because "\006" would be read as one octal escape. Joined this way it
    // holds 2007, a NUL and 06, seven characters in all.
    const std::string nulExpiry("2007\0"
                                "06",
                                7);
    // Longer than the 255 bytes that common file systems allow for one name, so even the folder
    // could not be made under it.
    const std::string longName(300, 'L');
    // A file name adds a dash, a stamp of 15 characters and an extension of 4, so 240 becomes 260
    // and passes the usual limit of 255.
    const std::string nearLimit(240, 'N'); // a folder of this name fits, a file named after it does not
    struct Case {
        std::string format;
        std::string localSymbol, symbol, expiry;
        std::string folder; // the stored folder name; "..." a shortened one; empty: refused
    };
    // A NUL is refused in the Korvane layout even in the symbol or expiry, which play no part in
    // its file name, since those values are stored in the file as well. Empty and blank names
    // become "_".
    const Case cases[] = {
        {korvaneV4FormatId(), "", "ES", "200706", "_"},
        {korvaneV4FormatId(), "   ", "ES", "200706", "_"},
        {korvaneV4FormatId(), longName, "ES", "200706", "..."},
        {korvaneV4FormatId(), nearLimit, "ES", "200706", "..."},
        {korvaneV4FormatId(), nul, "ES", "200706", ""},
        {korvaneV4FormatId(), "ESM7", nul, "200706", ""},
        {korvaneV4FormatId(), "ESM7", "ES", nulExpiry, ""},
        {ostinelV2FormatId(), "ESM7", "", "", "_"},
        {ostinelV2FormatId(), "ESM7", longName, "200706", "..."},
        {ostinelV2FormatId(), "ESM7", nul, "200706", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + " local symbol of " + std::to_string(c.localSymbol.size()) + " '" + c.localSymbol +
                     "', symbol '" + c.symbol + "', expiry '" + c.expiry + "'");
        TempFolder folder;
        const std::string out = folder.path() + "out";
        Rig rig;
        const auto contract = makeContract(c.localSymbol, 0.25, c.symbol, "GLOBEX", c.expiry);
        auto w = rig.writer(c.format, out);
        w->Contract(contract);
        w->writeTrade(t0, 1452.25, 3);
        w->CloseOutputFile();
        const auto entries = entriesUnder(out);
        if (c.folder.empty()) {
            ASSERT_EQ(rig.common->fatalErrors.size(), 1u);
            EXPECT_EQ(rig.common->fatalErrors[0].number, platform::errors::InvalidArgument);
            // The description has to name the cause, because the error number is the same one that
            // other refused names give.
            EXPECT_NE(rig.common->fatalErrors[0].description.find("NUL"), std::string::npos)
                << rig.common->fatalErrors[0].description;
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        // The message after << is evaluated just when the assertion fails, so fatalErrors[0] is
        // not touched while the list is empty.
        ASSERT_TRUE(rig.common->fatalErrors.empty()) << rig.common->fatalErrors[0].description;
        // Exactly the folder and its one file. Sorted, the folder comes first.
        ASSERT_EQ(entries.size(), 2u) << (entries.empty() ? "" : entries[0]);
        // Takes off the "/" that marks a folder, leaving the bare name from which the file name is
        // built.
        const std::string sub = entries[0].substr(0, entries[0].size() - 1);
        if (c.folder == "...") {
            // With at most 200 characters for the folder, the file name stays at 220 or below
            // after its stamp and extension are added, well within the usual limit.
            EXPECT_LE(sub.size(), 200u);
            // The start of a shortened name stays recognisable. It comes from the local symbol in
            // the Korvane layout and from the symbol in the Ostinel one.
            EXPECT_EQ(sub.substr(0, 100), (c.format == korvaneV4FormatId() ? c.localSymbol : c.symbol).substr(0, 100));
        } else {
            EXPECT_EQ(sub, c.folder);
        }
        const std::string extension = c.format == korvaneV4FormatId() ? ".tck" : ".csv";
        EXPECT_EQ(entries[1], sub + "/" + sub + "-20070413-154847" + extension);

        auto r = rig.replay(out + "/" + entries[1]);
        ASSERT_TRUE(rig.common->fatalErrors.empty()) << rig.common->fatalErrors[0].description;
        // No volume was recorded, so the reader supplies one from the trade size.
        EXPECT_EQ(rig.data->texts(), (std::vector<std::string>{"Trade 1452.25 3", "Volume 3"}));
        ASSERT_TRUE(r->ContractSpecifier());
        EXPECT_EQ(r->ContractSpecifier()->Symbol(), c.symbol);
        // The Ostinel file has no contract details, so the full contract can be compared for the
        // Korvane layout alone. There the original symbol must return, not the shortened or
        // replaced file name.
        if (c.format == korvaneV4FormatId()) {
            ASSERT_TRUE(r->Contract());
            EXPECT_EQ(r->Contract()->Specifier()->LocalSymbol(), c.localSymbol);
            EXPECT_EQ(r->Contract()->ToXML(), contract->ToXML());
        }
    }
}

// A price that is no number, or so near the largest Double that its text reads as none, cannot be written
// so that the reader takes it: the record is left out, with an entry in the log, and every other tick of
// the recording replays, in both layouts.
TEST(TickfileWriter, APriceThatIsNoNumberIsLeftOutAndLoggedAndTheRestReplays) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double s = 1.0 / 86400;
    for (const std::string& format : {korvaneV4FormatId(), ostinelV2FormatId()}) {
        SCOPED_TRACE(format);
        TempFolder folder;
        Rig rig;
        // Has to exist before the first write, since the entries about left out records are made
        // while writing. It is separate from the log messages that the rig's consumer collects.
        testsupport::LogCapture capture;
        auto w = rig.writer(format, folder.path());
        w->Contract(makeContract("ESM7", 0.25));
        // This record is dropped, so it must not create or name the file. If it did, the stamp
        // would be five seconds earlier, 154842, and the paths below would not exist.
        w->writeHigh(t0 - 5 * s, nan); // the file is named after the first record written
        w->writeClose(t0, 1449.5);
        w->writeHigh(t0 + s, inf);
        w->writeLow(t0 + s, -inf);
        w->writeClose(t0 + s, nan);
        w->writeBid(t0 + s, nan, 3);
        w->WriteAsk(t0 + s, inf, 4);
        w->writeTrade(t0 + s, -nan, 1);
        // This value is finite, so testing the number for NaN and infinity would let it through.
        // The written text is what has to be usable.
        w->writeTrade(t0 + s, std::numeric_limits<double>::max(), 1);
        w->writeMarketDepthData(t0 + s, 0, "MM", 0, 1, nan, 5);
        w->writeBid(t0 + 2 * s, 1452, 12);
        w->WriteAsk(t0 + 2 * s, 1452.25, 7);
        w->writeTrade(t0 + 3 * s, 1452.25, 3);
        // The replay below is expected to give this recorded 1523 and no extra volume worked out
        // from the trade of 3 before it.
        w->writeVolume(t0 + 3 * s, 1523);
        w->writeHigh(t0 + 3 * s, 1460);
        w->writeMarketDepthData(t0 + 3 * s, 0, "MM", 0, 1, 1452, 5);
        w->CloseOutputFile();
        ASSERT_TRUE(rig.common->fatalErrors.empty()) << rig.common->fatalErrors[0].description;

        const bool korvane = format == korvaneV4FormatId();
        const std::string path = korvane ? folder.path() + "ESM7/ESM7-20070413-154847.tck"
                                         : folder.path() + "ES200706/ES200706-20070413-154847.csv";
        rig.replay(path);
        EXPECT_TRUE(rig.common->fatalErrors.empty()) << rig.common->fatalErrors[0].description;
        // The replay must run to its end once, which shows that no left out record has spoiled a
        // line or stopped the reader.
        EXPECT_EQ(rig.input->completions, 1);
        std::vector<std::string> expected = {"PreviousClose 1449.5", "Bid 1452 12", "Ask 1452.25 7",
                                             "Trade 1452.25 3",      "Volume 1523", "High 1460"};
        if (korvane) expected.push_back("DepthL2 1452 5");
        EXPECT_EQ(rig.data->texts(), expected);

        // One entry for each record left out (the Ostinel layout carries no depth at all).
        std::vector<std::string> left;
        for (const auto& e : capture.entries())
            if (e.source.starts_with("Tapereel.TickfileWriter")) left.push_back(e.message);
        // Nine unusable prices are written, one of them in a depth record. The Ostinel layout
        // skips that one as depth before its price matters, which leaves eight.
        EXPECT_EQ(left.size(), korvane ? 9u : 8u);
        EXPECT_TRUE(capture.contains("Infinity")) << (left.empty() ? "" : left[0]);
        EXPECT_TRUE(capture.contains("NaN"));
    }
}

TEST(TickfileWriter, TwoRecordingsStartedInOneSecondGetTwoFiles) {
    TempFolder folder;
    Rig rig;
    auto a = rig.writer("", folder.path());
    auto b = rig.writer("", folder.path());
    a->Contract(makeContract("ESM7", 0.25));
    b->Contract(makeContract("ESM7", 0.25));
    a->writeTrade(t0, 1, 1);
    // 0.2 seconds later falls in the same second and so gives the same file name. The second
    // writer must take the suffix -1 instead of overwriting or sharing the first file.
    b->writeTrade(t0 + 0.2 / 86400, 2, 2);
    a->CloseOutputFile();
    // Both writers were open at once, so the files are read after both have closed. The different
    // prices show that no record went into the other file.
    b->CloseOutputFile();
    EXPECT_TRUE(rig.common->fatalErrors.empty());
    const auto first = readLines(folder.path() + "ESM7/ESM7-20070413-154847.tck");
    const auto second = readLines(folder.path() + "ESM7/ESM7-20070413-154847-1.tck");
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_TRUE(first[2].ends_with(",T,1.00,1"));
    EXPECT_TRUE(second[2].ends_with(",T,2.00,2"));
}

TEST(TickfileWriter, AnEmptyLocationWritesUnderTheConfiguredFolder) {
    TempFolder folder;
    ::setenv("XDG_DATA_HOME", (folder.path() + "xdg").c_str(), 1);
    Rig rig;
    // Without a configured folder the default lies under XDG_DATA_HOME. The variable is set before
    // the Rig is made, so the user's real data folder plays no part.
    EXPECT_EQ(rig.provider->DefaultOutputFolder(), folder.path() + "xdg/tradingkit/tickfiles/");
    rig.provider->DefaultOutputFolder(folder.path() + "configured");
    // An empty location means the provider's default folder, so the setting has to be in place
    // before the writer is made.
    auto w = rig.writer("", "");
    w->Contract(makeContract("ESM7", 0.25));
    w->writeTrade(t0, 1, 1);
    w->CloseOutputFile();
    EXPECT_TRUE(fs::exists(folder.path() + "configured/ESM7/ESM7-20070413-154847.tck"));
    ::unsetenv("XDG_DATA_HOME");
}

TEST(TickText, NumbersAreWrittenAsThePlatformFormatsThem) {
    std::vector<double> values = {
        39185.6588773148,  0.1, 1452.25,   -1,  1e-4, 123456789012345.0, 0.3 - 0.1, 2.5e-3, 7, 999999999.9999999,
        99999.99999999999, 1,   999999999, 1e9, 0.5,  1.0000000000000002};
    // Timestamps of a year of milliseconds and prices of every size, against the platform's own text.
    uint64_t seed = 12345;
    // Unsigned overflow wraps by definition, which this generator relies on. The shift leaves 53
    // bits, as many as a Double holds exactly.
    auto next = [&] { return (seed = seed * 6364136223846793005ULL + 1442695040888963407ULL) >> 11; };
    for (int i = 0; i < 20000; ++i) {
        // 31536000000 is the number of milliseconds in 365 days, and dividing by 86400000 turns
        // them into days after 39000.
        values.push_back(39000 + static_cast<double>(next() % 31536000000ULL) / 86400000.0);
        // Dividing 53 bits by 2^53 gives a fraction from 0 up to but not including 1, which is
        // then scaled by a power of ten from 0 to 11.
        values.push_back(static_cast<double>(next()) / static_cast<double>(1ULL << 53) * std::pow(10.0, next() % 12));
    }
    // Shared by both checks below. It goes up just on a mismatch, so no more than five failures
    // are printed for over 40000 values.
    int wrong = 0;
    for (double v : values) {
        // What is written reads back as the Double the text stands for.
        const std::string text = platform::CStr(v);
        double back = 0;
        // Text with an exponent is left out of the reading check. The rest must give exactly the
        // Double that std::stod finds, without a tolerance.
        if (text.find('E') == std::string::npos && (!readDouble(text, back) || back != std::stod(text)) && wrong++ < 5)
            ADD_FAILURE() << "read " << text << " as " << back;
        char buf[maxNumberText];
        // The string is built from what writeDouble returns, so the buffer needs no terminator.
        if (std::string(buf, writeDouble(buf, v)) != platform::CStr(v) && wrong++ < 5)
            ADD_FAILURE() << std::string(buf, writeDouble(buf, v)) << " for " << platform::CStr(v);
    }
    // Chosen for the edges of rounding. 1.005 and 2.675 are stored slightly below their written
    // values, 99999999.995 can carry through all its digits, and -0.004 comes to zero at two
    // decimals, where the sign matters.
    const double prices[] = {1.23456, 0.005,        1.005,        2.675,       99.995,  1452.125,
                             0.0001,  12345.6789,   1e-9,         0.5,         1452.25, -1452.25,
                             0.125,   1.0000004999, 99999999.995, 123456789.5, -0.004,  7};
    for (double p : prices)
        for (int32_t d : {0, 1, 2, 3, 4, 6, 9, 12}) {
            char buf[maxNumberText];
            // No decimals means no point either: 0 gives "0" and 3 gives "0.000".
            const std::string pattern = d == 0 ? "0" : "0." + std::string(static_cast<size_t>(d), '0');
            EXPECT_EQ(std::string(buf, writePrice(buf, p, d)), platform::FormatNumber(p, pattern)) << p << " " << d;
        }
}

TEST(TickText, StampsAreTheCalendarsDigits) {
    // The times lie on both sides of half a second and just before midnight and the new year,
    // where rounding would change the second, the day or the year. The last value is noon on 31
    // December 9999.
    const platform::Date dates[] = {at(15, 48, 47),
                                    at(15, 48, 47, 499),
                                    at(15, 48, 47, 500),
                                    at(23, 59, 59, 600),
                                    platform::makeDate(1999, 12, 31, 23, 59, 59, 999),
                                    0.25,
                                    -1.25,
                                    2958465.5};
    for (platform::Date d : dates) {
        char buf[16];
        // The platform's text decides what is right, so the faster path may not differ from it
        // even for dates before day zero.
        EXPECT_EQ(std::string(buf, writeStamp14(buf, d)), platform::FormatDate(d, "yyyymmddhhnnss")) << d;
    }
    EXPECT_EQ(fileStamp(at(15, 48, 47)), "20070413-154847");
}

TEST(TickText, FieldsAreReadStrictly) {
    double d = 0;
    int32_t n = 0;
    platform::Date t = 0;
    EXPECT_TRUE(readDouble("1452.25", d));
    EXPECT_EQ(d, 1452.25);
    // Spaces around the number and a leading plus sign are accepted.
    EXPECT_TRUE(readDouble(" +3 ", d));
    EXPECT_EQ(d, 3);
    // The whole field must be a finite number. "12x" fails for its tail, "1,5" for its comma and
    // "1e999" for its size, and the words "nan" and "inf" are refused although the C library would
    // read them.
    for (const char* bad : {"", "abc", "1,5", "nan", "inf", "1e999", "12x"})
        EXPECT_FALSE(readDouble(bad, d)) << bad;
    EXPECT_TRUE(readLong("2147483647", n));
    EXPECT_EQ(n, 2147483647);
    EXPECT_TRUE(readLong("-123456789", n));
    EXPECT_EQ(n, -123456789);
    EXPECT_FALSE(readLong("-", n));
    EXPECT_FALSE(readLong("12-3", n));
    // A fraction is accepted for a whole number field, and 2.5 gives 2, so a half is not rounded
    // up here.
    EXPECT_TRUE(readLong("2.5", n));
    EXPECT_EQ(n, 2);
    // One more than the largest 32-bit value. It has to be refused, not wrapped round to a
    // negative number.
    EXPECT_FALSE(readLong("2147483648", n));
    EXPECT_FALSE(readLong("x", n));
    // Both the serial number of days and the calendar form are read, as the header line of a tick
    // file holds the two side by side.
    EXPECT_TRUE(readTimestamp("39185.6588773148", t));
    EXPECT_EQ(t, 39185.6588773148);
    EXPECT_TRUE(readTimestamp("2007-04-13 15:48:47", t));
    EXPECT_EQ(t, at(15, 48, 47));
    // "99999999" reads well as a number but lies beyond the last day of the year 9999, so the
    // range is checked as well as the form.
    for (const char* bad : {"", "yesterday", "1e300", "99999999"})
        EXPECT_FALSE(readTimestamp(bad, t)) << bad;
}

} // namespace
} // namespace tapereel::test
