// Value configurations and horizontal rules: defaults, unique value names, positions, and clones that
// share the styles and the offset.
#include "charting/StudyValueConfigurations.h"
#include "charting/StudyHorizontalRules.h"
#include "platform/Error.h"
#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

using namespace plotkit;

namespace {

// Exercises two ordered collections on their own, without a chart or a study. Adding returns the
// new item, which a test then fills through its setters, and items are read back by positions that
// count from 1. Cloning makes new items that carry the plain values over, while the style and
// offset pointers of a value configuration still lead to the source's objects. Those pointers
// start out null, so a reader has to check them before use.
TEST(StudyValueConfigurations, ANewConfigurationHasTheDefaults) {
    StudyValueConfigurations values;
    auto ma = values.add("MA");
    EXPECT_EQ(ma->valueName(), "MA");
    EXPECT_FALSE(ma->includeInChart());
    EXPECT_EQ(ma->layer(), 245);
    EXPECT_EQ(ma->chartRegionName(), "");
    EXPECT_EQ(ma->barStyle(), nullptr);
    EXPECT_EQ(ma->dataPointStyle(), nullptr);
    EXPECT_EQ(ma->lineStyle(), nullptr);
    EXPECT_EQ(ma->textStyle(), nullptr);
    EXPECT_EQ(ma->offset(), nullptr);
}

TEST(StudyValueConfigurations, AValueNameOccursOnceInAnyLetterCase) {
    StudyValueConfigurations values;
    values.add("MA");
    for (const char* again : {"MA", "ma", "Ma"})
        testsupport::expectError([&] { values.add(again); }, platform::vberr::DuplicateKey);
    // A refused add leaves nothing behind, so the count is still that of the first "MA".
    EXPECT_EQ(values.count(), 1);
    // The empty string is a name like another: accepted once, refused the second time, which
    // brings the count to 2.
    values.add("");
    testsupport::expectError([&] { values.add(""); }, platform::vberr::DuplicateKey);
    EXPECT_EQ(values.count(), 2);
}

TEST(StudyValueConfigurations, ItemTakesPositionsFromOneToCount) {
    StudyValueConfigurations values;
    auto first = values.add("Bar");
    auto second = values.add("Volume");
    EXPECT_EQ(values.item(1), first);
    EXPECT_EQ(values.item(2), second);
    // With two items, 0 and 3 lie just outside the valid range, and -1 checks that a negative
    // position is refused too.
    for (const int32_t bad : {0, 3, -1})
        testsupport::expectError([&] { values.item(bad); }, platform::vberr::SubscriptOutOfRange,
                                 "Plotkit.StudyValueConfigurations:item");
    // The enumeration gives the same objects in the order they were added, which is also the order
    // of the positions.
    EXPECT_EQ(values.NewEnum(), (std::vector<std::shared_ptr<StudyValueConfiguration>>{first, second}));
}

TEST(StudyValueConfigurations, AClonesConfigurationsShareTheirStylesAndOffset) {
    // An empty collection clones to an empty collection, not to null.
    EXPECT_EQ(StudyValueConfigurations().clone()->count(), 0);
    StudyValueConfigurations values;
    auto bar = values.add("Bar");
    bar->includeInChart(true);
    bar->layer(200);
    bar->chartRegionName("Price");
    bar->barStyle(std::make_shared<vistrel::BarStyle>());
    auto text = values.add("Label");
    text->textStyle(std::make_shared<vistrel::TextStyle>());
    text->offset(std::make_shared<vistrel::ChartDimension>());
    // One value configuration can hold several kinds of style at once, so a clone has to carry
    // over each pointer separately.
    text->dataPointStyle(std::make_shared<vistrel::DataPointStyle>());
    text->lineStyle(std::make_shared<vistrel::LineStyle>());
    auto copy = values.clone();
    ASSERT_EQ(copy->count(), 2);
    auto bar2 = copy->item(1);
    auto text2 = copy->item(2);
    EXPECT_NE(bar2, bar);
    EXPECT_EQ(bar2->valueName(), "Bar");
    EXPECT_TRUE(bar2->includeInChart());
    EXPECT_EQ(bar2->layer(), 200);
    EXPECT_EQ(bar2->chartRegionName(), "Price");
    // Comparing shared pointers compares addresses, so these checks show one shared object and not
    // merely equal contents.
    EXPECT_EQ(bar2->barStyle(), bar->barStyle());
    EXPECT_EQ(text2->valueName(), "Label");
    EXPECT_EQ(text2->textStyle(), text->textStyle());
    EXPECT_EQ(text2->dataPointStyle(), text->dataPointStyle());
    EXPECT_EQ(text2->lineStyle(), text->lineStyle());
    EXPECT_EQ(text2->offset(), text->offset());
    // Shared: a change made through the copy shows on the source.
    text2->textStyle()->color(0x0000FF);
    EXPECT_EQ(text->textStyle()->color(), 0x0000FF);
}

TEST(StudyHorizontalRules, ANewRuleHasTheDefaultsAndAClonedRuleIsANewObject) {
    StudyHorizontalRules rules;
    auto rule = rules.add();
    EXPECT_EQ(rule->y(), 0.0);
    EXPECT_EQ(rule->color(), 0);
    EXPECT_EQ(rule->thickness(), 1);
    EXPECT_EQ(rule->style(), 0);
    // The four fields all leave their defaults of 0, 0, 1 and 0, so a clone made of fresh rules
    // without their values would fail below.
    rule->y(70.0);
    rule->color(0x0000FF);
    rule->thickness(2);
    rule->style(1);
    // A second rule with another height lets the last check on the copy show that the order is
    // kept as well.
    rules.add()->y(30.0);
    auto copy = rules.clone();
    ASSERT_EQ(copy->count(), 2);
    auto r = copy->item(1);
    EXPECT_NE(r, rule);
    EXPECT_EQ(r->y(), 70.0);
    EXPECT_EQ(r->color(), 0x0000FF);
    EXPECT_EQ(r->thickness(), 2);
    EXPECT_EQ(r->style(), 1);
    EXPECT_EQ(copy->item(2)->y(), 30.0);
    // The source still has two rules after the cloning, so 0 and 3 are the nearest positions
    // outside 1 to 2.
    for (const int32_t bad : {0, 3})
        testsupport::expectError([&] { rules.item(bad); }, platform::vberr::SubscriptOutOfRange);
}

} // namespace
