// The configurations of a chart: keys from the instance path, reuse of a freed key, one key whatever the
// letter case, one ItemAdded per configuration, failing removals that raise nothing.
#include "charting/StudyConfigurations.h"
#include "charting/tests/PathStudy.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plotkit;

namespace {

// Checks how a collection of configurations gives out keys and tells its listeners of changes. The
// fixture connects to both signals before each test and writes their events into one vector as
// text, so a test can compare order and number at once. The text takes the key from the
// configuration while the event is raised, so the key must already be set when ItemAdded fires and
// still be there when ItemRemoved does. Configurations come from a helper that gives each a study
// with a chosen path, from which the collection derives the key.
class StudyConfigurationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        added = configs.ItemAdded.connect([this](const std::shared_ptr<StudyConfiguration>& c) {
            events.push_back("added " + c->instanceFullyQualifiedName());
        });
        removed = configs.ItemRemoved.connect([this](const std::shared_ptr<StudyConfiguration>& c) {
            events.push_back("removed " + c->instanceFullyQualifiedName());
        });
    }
    // Each call creates a separate study, so configurations of one path have only the text in
    // common.
    std::shared_ptr<StudyConfiguration> make(const std::string& path) {
        auto config = std::make_shared<StudyConfiguration>();
        config->study(std::make_shared<plotkittest::PathStudy>(path));
        return config;
    }
    StudyConfigurations configs;
    std::vector<std::string> events;
    // The connections are declared after the collection and the vector, so they are destroyed
    // before the signals they belong to and the vector their handlers write to.
    platform::Connection added;
    platform::Connection removed;
};

TEST_F(StudyConfigurationsTest, ConfigurationsOfOnePathGetItThenNumberedKeysAndAFreedKeyIsReused) {
    auto a = make("P");
    auto b = make("P");
    auto c = make("P");
    configs.add(a);
    configs.add(b);
    configs.add(c);
    EXPECT_EQ(a->instanceFullyQualifiedName(), "P");
    EXPECT_EQ(b->instanceFullyQualifiedName(), "P.1");
    EXPECT_EQ(c->instanceFullyQualifiedName(), "P.2");
    configs.remove(b);
    EXPECT_EQ(b->instanceFullyQualifiedName(), "P.1"); // kept
    // P is taken and P.1 is free again, so the new configuration gets P.1 and not P.3.
    auto d = make("P");
    configs.add(d);
    EXPECT_EQ(d->instanceFullyQualifiedName(), "P.1");
    EXPECT_EQ(configs.count(), 3);
    // Only the key is reused, not the place: the new configuration goes to the end, at position 3.
    EXPECT_EQ(configs.item(3), d);
    EXPECT_EQ(events, (std::vector<std::string>{"added P", "added P.1", "added P.2", "removed P.1", "added P.1"}));
}

TEST_F(StudyConfigurationsTest, KeysIgnoreLetterCase) {
    auto upper = make("P");
    auto lower = make("p");
    configs.add(upper);
    configs.add(lower);
    // "p" clashes with "P" and is numbered, but the key keeps the letters of its own path.
    EXPECT_EQ(lower->instanceFullyQualifiedName(), "p.1");
    EXPECT_EQ(configs.item("p"), upper);
    EXPECT_EQ(configs.item(platform::Variant(std::string("P.1"))), lower);
    // An integer in the Variant is taken as a position, while a string is taken as a key.
    EXPECT_EQ(configs.item(platform::Variant(int32_t{2})), lower);
}

TEST_F(StudyConfigurationsTest, AddingAConfigurationAlreadyHereRaisesNoSecondItemAdded) {
    auto a = make("P");
    configs.add(a);
    configs.add(a);
    EXPECT_EQ(configs.count(), 1);
    EXPECT_EQ(events, std::vector<std::string>{"added P"});
}

TEST_F(StudyConfigurationsTest, AKeyCarriedFromElsewhereIsProbedLikeANewOne) {
    // From another chart, each carries a key: free here, it is not taken unprobed.
    auto holder = make("P");
    configs.add(holder);
    StudyConfigurations other;
    auto carried = make("P");
    // Holds P in the other collection, so that the next one added there is given P.1.
    other.add(make("P"));
    other.add(carried); // P.1 there
    auto fresh = make("Q");
    fresh->instanceFullyQualifiedName(platform::libraryKey, "X.4");
    configs.add(carried);
    configs.add(fresh);
    EXPECT_EQ(carried->instanceFullyQualifiedName(), "P.1");
    // X.4 is free here, yet the key is built from the path, which gives Q.
    EXPECT_EQ(fresh->instanceFullyQualifiedName(), "Q");
    // A carried key that another configuration holds here: numbered from the path.
    auto clash = make("R");
    clash->instanceFullyQualifiedName(platform::libraryKey, "P");
    configs.add(clash);
    // The carried P is held by the first configuration, and the number is then put on the path
    // straight away: R.1, although plain R is free.
    EXPECT_EQ(clash->instanceFullyQualifiedName(), "R.1");
    // The carried key free, but its path held by another: still no key twice.
    auto moved = make("P");
    moved->instanceFullyQualifiedName(platform::libraryKey, "P.7");
    configs.add(moved);
    // P and P.1 are both held here, so the search ends at P.2 and the carried P.7 is given up.
    EXPECT_EQ(moved->instanceFullyQualifiedName(), "P.2");
    EXPECT_EQ(configs.count(), 5);
}

TEST_F(StudyConfigurationsTest, FailuresChangeNothingAndRaiseNothing) {
    auto a = make("P");
    configs.add(a);
    // Drops the event of the successful add, so that the empty check at the end speaks for the
    // failures alone.
    events.clear();
    auto stranger = make("P");
    testsupport::expectError([&] { configs.remove(stranger); }, platform::vberr::InvalidProcedureCall);
    // Another configuration whose key text matches one here does not remove that one.
    stranger->instanceFullyQualifiedName(platform::libraryKey, "P");
    testsupport::expectError([&] { configs.remove(stranger); }, platform::vberr::InvalidProcedureCall);
    EXPECT_EQ(configs.count(), 1);
    // Without a study there is no instance path to build a key from, so the add has to fail and
    // leave the count at 1.
    auto noStudy = std::make_shared<StudyConfiguration>();
    testsupport::expectError([&] { configs.add(noStudy); }, platform::vberr::ObjectNotSet);
    // With one configuration, 0 and 2 lie just outside the valid positions. A bad position and an
    // unknown key raise different errors, so a caller can tell them apart.
    testsupport::expectError([&] { configs.item(0); }, platform::vberr::SubscriptOutOfRange);
    testsupport::expectError([&] { configs.item(2); }, platform::vberr::SubscriptOutOfRange);
    testsupport::expectError([&] { configs.item("Q"); }, platform::vberr::InvalidProcedureCall);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(configs.count(), 1);
}

} // namespace
