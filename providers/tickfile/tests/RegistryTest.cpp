/*
 * Adds the tick file provider to a real registry, checks which look-ups find it, then lets a
 * reader fail on a bad line of a temporary file. The failure has to travel from the reader to the
 * root's Error event and take the provider out of the registry. The look-ups that must succeed
 * come first, because the provider can no longer be found after the failure.
 */
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tickfile/TickfileFormats.h"
#include "providers/tickfile/tests/TapereelTestSupport.h"
#include "velmora/ErrorEvent.h"

#include <gtest/gtest.h>

namespace tapereel::test {
namespace {

// The provider in the trading library's own registry, as a client adds it.
TEST(TickfileProviderInTheRegistry, ServesTheTickFileRoleAndItsFailuresEndEveryProvider) {
    auto root = korvane::createKorvaneAPI();
    auto registry = root->ServiceProviders();
    auto provider = createTickfileServiceProvider();
    registry->add(provider, korvane::LogLevelLow, "Files");
    EXPECT_EQ(provider->Name(), "Files");
    EXPECT_EQ(registry->SupportedInputTickfileFormats(platform::libraryKey).size(), 5u);
    EXPECT_EQ(registry->SupportedOutputTickfileFormats(platform::libraryKey).size(), 2u);
    EXPECT_EQ(registry->tickfileProvider(platform::libraryKey, 4, ""), provider);
    EXPECT_EQ(registry->tickfileProvider(platform::libraryKey, 1, ostinelV2FormatId()), provider);
    EXPECT_EQ(registry->tickfileProvider(platform::libraryKey, 1, ostinelV1FormatId()), nullptr);

    std::vector<velmora::ErrorEvent> errors;
    auto connection = root->Error.connect([&](const velmora::ErrorEvent& e) { errors.push_back(e); });
    TempFolder folder;
    const std::string path =
        folder.write("bad.tck", {"tickfile,4,GLOBEX,ES,200706,39185.6,x", "no contract details",
                                 "39185.6,20070413142400,V,15", "39185.6,20070413142400,T,1452,x"});
    auto data = std::make_shared<RecordingDataConsumer>();
    auto input = std::make_shared<RecordingInputConsumer>();
    auto reader = provider->CreateTickfileReader(data, input, "");
    korvanesp::TickfileSpecifier spec;
    spec.filename = path;
    reader->ReplayTickfile(spec);
    // Five calls for two tick lines: the calls after the failure must add neither an event nor a
    // second error.
    for (int i = 0; i < 5; ++i)
        reader->FireNextTick();
    EXPECT_EQ(data->texts(), std::vector<std::string>{"Volume 15"});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].errorMessage.find("(tick file " + path + ", line 4)"), std::string::npos)
        << errors[0].errorMessage;
    // The error's source begins with Files, the name given when the provider was added.
    EXPECT_NE(errors[0].errorMessage.find("Files:Tapereel.TickfileReader::ITickfileReader_FireNextTick"),
              std::string::npos)
        << errors[0].errorMessage;
    EXPECT_EQ(registry->tickfileProvider(platform::libraryKey, 4, ""), nullptr); // removed, and terminated
    EXPECT_TRUE(provider->readers(platform::libraryKey).empty());
}

} // namespace
} // namespace tapereel::test
