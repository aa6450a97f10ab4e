#include "providers/tickfile/TickfileFormats.h"
#include "providers/tickfile/TickfileReader.h"
#include "providers/tickfile/TickfileWriter.h"
#include "providers/tickfile/tests/TapereelTestSupport.h"

#include <gtest/gtest.h>

namespace tapereel::test {
namespace {

TEST(TickfileServiceProvider, SupportsAnswersByTheFormatsCapabilities) {
    auto provider = createTickfileServiceProvider();
    struct Case {
        int32_t capabilities;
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
    EXPECT_EQ(common->registered[0], std::make_pair(7, 1));
    EXPECT_EQ(provider->handle(), 7);
    provider->Name("Files");
    EXPECT_EQ(provider->Name(), "Files");
    const auto details = provider->Details();
    EXPECT_EQ(details.productName, "Tapereel");
    EXPECT_FALSE(details.installationPath.empty());
}

TEST(TickfileServiceProvider, WritersAreMadeByFamilyAndReadersKeepTheirLogLevel) {
    Rig rig;
    TempFolder folder;
    struct Case {
        std::string id;
        int32_t family;
    };
    const Case cases[] = {{"", FamilyKorvane},
                          {"urn:other:names.tickfileformats.Unknown", FamilyKorvane},
                          {korvaneV3FormatId(), FamilyKorvane},
                          {ostinelV1FormatId(), FamilyOstinel},
                          {ostinelV2FormatId(), FamilyOstinel},
                          {eSignalFormatId(), FamilyESignal}};
    for (const Case& c : cases) {
        auto w = std::dynamic_pointer_cast<TickfileWriter>(rig.writer(c.id, folder.path() + "out"));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->family(), c.family) << c.id;
        EXPECT_EQ(w->outputFolder(), folder.path() + "out/");
    }
    EXPECT_EQ(rig.provider->writers().size(), 6u);

    auto before = std::dynamic_pointer_cast<TickfileReader>(rig.reader());
    rig.provider->LogLevel(korvanesp::LogLevelLow);
    auto after = std::dynamic_pointer_cast<TickfileReader>(rig.reader());
    EXPECT_EQ(before->logLevel(), korvanesp::LogLevelNone);
    EXPECT_EQ(after->logLevel(), korvanesp::LogLevelLow);
    korvanesp::TickfileSpecifier spec;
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
    EXPECT_EQ(rig.provider->writers().size(), 1u);
    EXPECT_EQ(rig.provider->readers().size(), 1u);
    // The writer's file is complete and closed; later writes do nothing.
    w->writeTrade(at(15, 48, 48), 1452.5, 1);
    const auto files = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder.file("ESM7")), {});
    ASSERT_EQ(files.size(), 1u);
    const auto lines = readLines(files[0].string());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "39185.6588773148,20070413154847,T,1452.25,3");
    EXPECT_TRUE(rig.common->fatalErrors.empty());

    // Closing removes from the lists.
    w->CloseOutputFile();
    r->CloseInputFile();
    EXPECT_TRUE(rig.provider->writers().empty());
    EXPECT_TRUE(rig.provider->readers().empty());
}

} // namespace
} // namespace tapereel::test
