/*
 * Checks the provider that describes the tick file formats, makes readers and writers, keeps them
 * in its lists and ends them. The first tests cover the format table and linking to the registry.
 * The later ones use a Rig, whose fake consumers record the calls they get, and follow lifetime:
 * Terminate closes readers and writers but leaves them listed, while closing one takes it off its
 * list. The last test reaches those paths from inside callbacks, while a reader or writer is still
 * running.
 */
#include "platform/LibraryKeyInternal.h"
#include "providers/tickfile/TickfileFormats.h"
#include "providers/tickfile/TickfileReader.h"
#include "providers/tickfile/TickfileWriter.h"
#include "providers/tickfile/tests/TapereelTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tapereel::test {
namespace {

TEST(TickfileServiceProvider, SupportsAnswersByTheFormatsCapabilities) {
    auto provider = createTickfileServiceProvider();
    struct Case {
        // Bit flags, of which one match is enough. Korvane V3 holds 54, so 5 succeeds through bit
        // 4 (54 & 5 = 4), while 1 alone gives 0 and fails.
        int32_t capabilities;
        // An empty id is accepted, unlike an unknown one: "KorvaneV4" without its prefix gives
        // false even for a capability that format has.
        std::string id;
        bool expected;
    };
    const Case cases[] = {
        {1, korvaneV3FormatId(), false},
        {5, korvaneV3FormatId(), true},
        {4, "", true},
        {1, "", true},
        {1, korvaneV4FormatId(), true},
        {1, ostinelV2FormatId(), true},
        {1, ostinelV1FormatId(), false},
        {1, eSignalFormatId(), false},
        {4, korvaneV4FormatId(), true},
        {4, korvaneV3FormatId(), true},
        {4, eSignalFormatId(), true},
        {4, ostinelV2FormatId(), true},
        {4, ostinelV1FormatId(), true},
        {4, formatIdentifier("KORVANEV4"), false}, // letter case counts
        {4, "urn:tradingkit:names.tickfileformats.korvanev4", false},
        {4, "KorvaneV4", false},
        {0, korvaneV4FormatId(), false},
        {2, korvaneV4FormatId(), true},
        {2, ostinelV2FormatId(), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(provider->Supports(c.capabilities, c.id), c.expected) << c.capabilities << " " << c.id;
        // The free function and the provider must give the same answer, so a change to the
        // matching in one of them shows up here.
        EXPECT_EQ(supportsFormat(c.capabilities, c.id), c.expected);
    }
    EXPECT_EQ(korvaneV4FormatId(), "urn:tradingkit:names.tickfileformats.KorvaneV4");
}

TEST(TickfileServiceProvider, SupportedFormatsAreTheTableInOrderAndNeverShared) {
    auto provider = createTickfileServiceProvider();
    auto a = provider->SupportedFormats();
    auto b = provider->SupportedFormats();
    ASSERT_EQ(a.size(), 5u);
    const char* names[] = {"Korvane V4", "Korvane V3", "eSignal", "Ostinel V2", "Ostinel V1"};
    const char* words[] = {"KorvaneV4", "KorvaneV3", "ESignal", "OstinelV2", "OstinelV1"};
    const char* extensions[] = {"tck", "tck", "epf", "csv", "csv"};
    // These masks agree with the answers expected from Supports: 37 contains bit 1 and 36 does
    // not, so Ostinel V2 passes a request for 1 and Ostinel V1 fails it.
    const int32_t capabilities[] = {119, 54, 36, 37, 36};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(a[i].name, names[i]);
        EXPECT_EQ(a[i].FormalID, formatIdentifier(words[i]));
        EXPECT_EQ(a[i].FileExtension, extensions[i]);
        EXPECT_EQ(a[i].capabilities, capabilities[i]);
        EXPECT_EQ(a[i].FormatType, korvanesp::FileBased);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].FormalID, b[i].FormalID);
        EXPECT_EQ(a[i].capabilities, b[i].capabilities);
    }
    // Two calls give separate storage, so a caller may alter its own list, as the next lines do,
    // without changing what later callers get.
    EXPECT_NE(a.data(), b.data());
    a[0].name = "changed";
    EXPECT_EQ(provider->SupportedFormats()[0].name, "Korvane V4");
}

TEST(TickfileServiceProvider, LinkRegistersTheTickFileRoleOnly) {
    auto common = std::make_shared<FakeCommonConsumer>();
    auto provider = createTickfileServiceProvider();
    EXPECT_EQ(provider->Name(), "Tapereel");
    provider->Link(common, 7);
    ASSERT_EQ(common->registered.size(), 1u);
    // The pair is the handle passed to Link followed by the role number.
    EXPECT_EQ(common->registered[0], std::make_pair(7, 1));
    EXPECT_EQ(provider->handle(platform::libraryKey), 7);
    provider->Name("Files");
    EXPECT_EQ(provider->Name(), "Files");
    // Renaming the provider leaves the product name alone: Details still says "Tapereel" after
    // Name has become "Files".
    const auto details = provider->Details();
    EXPECT_EQ(details.productName, "Tapereel");
    EXPECT_FALSE(details.installationPath.empty());
}

// The registry refusing the link is the provider's failure, reported under Link, not raised at the caller.
TEST(TickfileServiceProvider, ALinkTheRegistryRefusesIsReportedAsFatalNotRaised) {
    // Deriving from the fake keeps its recording of fatal errors, so the report can still be
    // inspected after the registration throws.
    struct RefusingRegistry : FakeCommonConsumer {
        void RegisterServiceProvider(int32_t, int32_t) override { throw std::runtime_error("registry full"); }
    };
    auto common = std::make_shared<RefusingRegistry>();
    auto provider = createTickfileServiceProvider();
    EXPECT_NO_THROW(provider->Link(common, 7));
    ASSERT_EQ(common->fatalErrors.size(), 1u);
    EXPECT_EQ(common->fatalErrors[0].source, "Tapereel.TickfileServiceProvider::ICommonServiceProvider_Link");
    EXPECT_EQ(common->fatalErrors[0].description, "registry full");
    // The report must carry the handle from the refused call even though the registration did not
    // succeed.
    EXPECT_EQ(common->fatalErrors[0].handle, 7);
}

TEST(TickfileServiceProvider, WritersAreMadeByFamilyAndReadersKeepTheirLogLevel) {
    Rig rig;
    TempFolder folder;
    struct Case {
        std::string id;
        int32_t family;
    };
    // An empty id and an unknown one both fall back to the Korvane family instead of failing, and
    // the two Ostinel versions share one family.
    const Case cases[] = {{"", FamilyKorvane},
                          {"urn:other:names.tickfileformats.Unknown", FamilyKorvane},
                          {korvaneV3FormatId(), FamilyKorvane},
                          {ostinelV1FormatId(), FamilyOstinel},
                          {ostinelV2FormatId(), FamilyOstinel},
                          {eSignalFormatId(), FamilyESignal}};
    for (const Case& c : cases) {
        auto w = std::dynamic_pointer_cast<TickfileWriter>(rig.writer(c.id, folder.path() + "out"));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->family(platform::libraryKey), c.family) << c.id;
        EXPECT_EQ(w->outputFolder(platform::libraryKey), folder.path() + "out/");
    }
    // The local pointer is released at the end of each round, so six entries show that the
    // provider itself keeps the writers alive.
    EXPECT_EQ(rig.provider->writers(platform::libraryKey).size(), 6u);

    // A reader takes its log level when it is made. This one stays at LogLevelNone after the
    // provider moves to LogLevelLow, and the next one gets the new level.
    auto before = std::dynamic_pointer_cast<TickfileReader>(rig.reader());
    rig.provider->LogLevel(korvanesp::LogLevelLow);
    auto after = std::dynamic_pointer_cast<TickfileReader>(rig.reader());
    EXPECT_EQ(before->logLevel(platform::libraryKey), korvanesp::LogLevelNone);
    EXPECT_EQ(after->logLevel(platform::libraryKey), korvanesp::LogLevelLow);
    korvanesp::TickfileSpecifier spec;
    // Nothing in this test creates the file, so the single log entry announces the attempt and
    // does not prove that a file was opened.
    spec.filename = folder.file("none.tck");
    before->ReplayTickfile(spec);
    EXPECT_TRUE(rig.common->logs.empty());
    after->ReplayTickfile(spec);
    ASSERT_EQ(rig.common->logs.size(), 1u);
    EXPECT_EQ(rig.common->logs[0], "1 Tapereel: Opening file " + spec.filename);
}

TEST(TickfileServiceProvider, TerminateClosesEveryReaderAndWriterAndKeepsThemListed) {
    Rig rig;
    TempFolder folder;
    auto w = rig.writer("", folder.path());
    w->Contract(makeContract("ESM7", 0.25));
    w->writeTrade(at(15, 48, 47), 1452.25, 3);
    auto r = rig.reader();
    rig.provider->Terminate();
    EXPECT_EQ(rig.provider->writers(platform::libraryKey).size(), 1u);
    EXPECT_EQ(rig.provider->readers(platform::libraryKey).size(), 1u);
    // The writer's file is complete and closed; later writes do nothing.
    w->writeTrade(at(15, 48, 48), 1452.5, 1);
    // The file name contains a time stamp, so the folder is listed instead of spelling the name
    // out. The empty braces stand for the end iterator.
    const auto files = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder.file("ESM7")), {});
    ASSERT_EQ(files.size(), 1u);
    const auto lines = readLines(files[0].string());
    // Header, contract details and one trade. A fourth line would mean that the write after
    // Terminate got through.
    ASSERT_EQ(lines.size(), 3u);
    // 15:48:47 is 56927 seconds into the day, and 56927 / 86400 = 0.6588773148, the fraction that
    // follows day number 39185.
    EXPECT_EQ(lines[2], "39185.6588773148,20070413154847,T,1452.25,3");
    EXPECT_TRUE(rig.common->fatalErrors.empty());

    // Closing removes from the lists.
    w->CloseOutputFile();
    r->CloseInputFile();
    EXPECT_TRUE(rig.provider->writers(platform::libraryKey).empty());
    EXPECT_TRUE(rig.provider->readers(platform::libraryKey).empty());
}

TEST(TickfileServiceProvider, ClientsMayCloseOrTerminateFromInsideTheirCallbacks) {
    TempFolder folder;
    const std::string path = folder.write("r.tck", {"tickfile,4,GLOBEX,ES,200706,39185.6,x", "no contract details",
                                                    "39185.6,20070413142400,T,1,1", "39185.6,20070413142400,T,2,2",
                                                    "39185.6,20070413142400,X,bad", "39185.6,20070413142400,T,bad,1"});
    {
        // The registry ends every provider when one reports a fatal error, and the client lets go of all.
        Rig rig;
        std::shared_ptr<korvanesp::ITickfileReader> reader;
        // The capture is by reference because reader is assigned after this lambda is made.
        // Resetting it here drops the client's reference while the reader's own FireNextTick is
        // still on the stack.
        rig.common->onFatal = [&] {
            rig.provider->Terminate();
            reader.reset();
        };
        reader = rig.reader();
        korvanesp::TickfileSpecifier spec;
        spec.filename = path;
        auto raw = reader.get();
        reader->ReplayTickfile(spec);
        // The plain pointer is valid only while something owns the reader, so the loop tests
        // reader before each call and stops once onFatal has cleared it.
        for (int i = 0; i < 10 && reader; ++i)
            raw->FireNextTick();
        // Volume is the running sum of the trade sizes: 1, then 1 + 2 = 3. The two lines after
        // those trades yield no tick, and a single error ends the replay.
        EXPECT_EQ(rig.data->texts(), (std::vector<std::string>{"Trade 1 1", "Volume 1", "Trade 2 2", "Volume 3"}));
        ASSERT_EQ(rig.common->fatalErrors.size(), 1u);
        EXPECT_TRUE(rig.provider->readers(platform::libraryKey).empty());
    }
    {
        // A data consumer that closes the reader at its first trade.
        Rig rig;
        auto reader = rig.reader();
        korvanesp::ITickfileReader* raw = reader.get();
        // Captures a plain pointer, since a shared_ptr inside the callback would keep the reader
        // alive and hide a lifetime mistake.
        rig.data->onTick = [raw](const Tick&) { raw->CloseInputFile(); };
        korvanesp::TickfileSpecifier spec;
        spec.filename = path;
        reader->ReplayTickfile(spec);
        reader.reset(); // only the provider holds it now, until it closes
        EXPECT_EQ(rig.provider->readers(platform::libraryKey).size(), 1u);
        rig.provider->readers(platform::libraryKey)[0]->FireNextTick();
        EXPECT_TRUE(rig.provider->readers(platform::libraryKey).empty());
        // In the block above the same trade gives two ticks, Trade 1 1 and Volume 1. Closing
        // during the first must hold back the second.
        EXPECT_EQ(rig.data->ticks.size(), 1u);
        EXPECT_TRUE(rig.common->fatalErrors.empty());
    }
    {
        // A writer that only its provider holds fails: the report ends the provider and the writer's last
        // reference.
        Rig rig;
        rig.common->onFatal = [&] { rig.provider->Terminate(); };
        auto w = rig.writer("", folder.path() + "missing/deeper");
        w->Contract(makeContract("ESM7", 0.25));
        // Taken before w is reset, which leaves the provider's list as the owner. It must not be
        // used after the write below, because the failure takes the writer off that list.
        auto raw = w.get();
        w.reset();
        raw->writeTrade(at(15, 48, 47), 1, 1);
        EXPECT_EQ(rig.common->fatalErrors.size(), 1u);
        EXPECT_TRUE(rig.provider->writers(platform::libraryKey).empty());
    }
}

} // namespace
} // namespace tapereel::test
