#include "api/core/KorvaneAPI.h"
#include "providers/tickfile/tests/TapereelTestSupport.h"
#include "testing/ThreadState.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tapereel::test {
namespace {

// The sample morning that tools/make_sample_tickfile.py writes into the repository's data folder.
TEST(SampleTickfile, TheShippedMorningReplaysWhole) {
    const std::string path = std::string(TAPEREEL_SAMPLE_DATA) + "/tickfiles/KXM7-20070413-083000.tck";
    const auto lines = readLines(path);
    ASSERT_GT(lines.size(), 2000u);
    size_t trades = 0;
    for (const auto& l : lines)
        if (l.find(",T,") != std::string::npos) ++trades;

    Rig rig;
    auto r = rig.replay(path);
    ASSERT_TRUE(rig.common->fatalErrors.empty()) << rig.common->fatalErrors[0].description;
    EXPECT_EQ(rig.input->completions, 1);
    ASSERT_TRUE(r->Contract());
    EXPECT_EQ(r->Contract()->Specifier()->LocalSymbol(), "KXM7");
    EXPECT_EQ(r->Contract()->NumberOfDecimals(), 2);
    EXPECT_NEAR(r->FirstTickFileTime(), at(8, 30, 0), 1e-9);

    const auto& ticks = rig.data->ticks;
    // Every record is one event: each trade is followed by its volume, so nothing is made up.
    EXPECT_EQ(ticks.size(), lines.size() - 2);
    EXPECT_EQ(
        static_cast<size_t>(std::count_if(ticks.begin(), ticks.end(), [](const Tick& t) { return t.kind == "Trade"; })),
        trades);
    EXPECT_EQ(ticks.front().kind, "PreviousClose");
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end(),
                               [](const Tick& a, const Tick& b) { return a.timestamp < b.timestamp; }));
    EXPECT_GE(ticks.front().timestamp, at(8, 30, 0) - 1e-9);
    EXPECT_LT(ticks.back().timestamp, at(11, 31, 0));
    int32_t volume = 0;
    for (const Tick& t : ticks) {
        if (t.kind == "Trade") volume += t.size;
        if (t.kind == "Volume") {
            EXPECT_EQ(t.size, volume);
        }
    }
}

class SampleTickfileContract : public testsupport::ThreadStateTest {};

// A program that replays the sample names its contract with the library's own specifier: the exchange the
// file records, in its header and in its contract, must be one of the library's exchange codes.
TEST_F(SampleTickfileContract, IsOneTheLibraryCanSpecify) {
    Rig rig;
    auto r = rig.replay(std::string(TAPEREEL_SAMPLE_DATA) + "/tickfiles/KXM7-20070413-083000.tck", 1);
    ASSERT_TRUE(rig.common->fatalErrors.empty()) << rig.common->fatalErrors[0].description;
    const auto header = r->ContractSpecifier();
    ASSERT_TRUE(header);
    ASSERT_TRUE(r->Contract());
    const auto recorded = r->Contract()->Specifier();
    EXPECT_EQ(recorded->Exchange(), header->Exchange());

    auto root = korvane::createKorvaneAPI();
    std::shared_ptr<korvane::ContractSpecifier> spec;
    EXPECT_NO_THROW(spec =
                        root->newContractSpecifier(recorded->LocalSymbol(), recorded->Symbol(), recorded->Exchange(),
                                                   recorded->SecType(), recorded->CurrencyCode(), recorded->Expiry()));
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->exchange(), recorded->Exchange());
}

} // namespace
} // namespace tapereel::test
