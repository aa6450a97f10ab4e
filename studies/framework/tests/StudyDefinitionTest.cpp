/*
 * Checks, at compile time and at run time, the behaviour callers rely on from study definitions
 * and their input, parameter and value collections. The static assertions pin enumeration numbers
 * and an error number, so a changed value stops the build before a test can run. Each test then
 * builds its own definition through createStudyDefinition, fills it through the collections and
 * reads it back, so no state passes between tests and their order is free. Together they cover
 * defaults, lookup by name or position, the errors raised on bad keys, and the independence of
 * clones and arrays from their source.
 */
#include "studies/framework/StudyDefinition.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "studies/framework/tests/StudyTestSupport.h"

#include <gtest/gtest.h>

namespace indicore {
namespace {

using testing::expectError;

// Libraries and hosts exchange these numbers, so they are part of the contract.
static_assert(ReplayAll == -1 && ReplayAsRequired == -2);
static_assert(TaskAddStudy == 0 && TaskAddStudyValueListener == 1);
static_assert(InputTypeNone == 0 && InputTypeInteger == 1 && InputTypeReal == 2 && InputTypeString == 3 &&
              InputTypeDate == 4 && InputTypeBoolean == 5);
// Input, parameter and value types use the same numbers from 0 to 5 for the same kinds, so a
// member inserted or reordered in one of these enumerations breaks its own assertion.
static_assert(ParameterTypeNone == 0 && ParameterTypeInteger == 1 && ParameterTypeReal == 2 &&
              ParameterTypeString == 3 && ParameterTypeDate == 4 && ParameterTypeBoolean == 5);
static_assert(ValueTypeNone == 0 && ValueTypeInteger == 1 && ValueTypeReal == 2 && ValueTypeString == 3 &&
              ValueTypeDate == 4 && ValueTypeBoolean == 5);
static_assert(ValueModeNone == 0 && ValueModeLine == 1 && ValueModeBar == 2 && ValueModeText == 3);
static_assert(DefaultRegionNone == 0 && DefaultRegionCustom == 1);
// The hexadecimal literal does not fit in a signed 32-bit integer, so the cast gives the negative
// number -2147220478 with the same bits.
static_assert(platform::errors::InvalidArgument == static_cast<int32_t>(0x80040402u));

TEST(StudyDefinitionTest, NewDefinitionHasTheDocumentedDefaults) {
    auto d = createStudyDefinition();
    EXPECT_TRUE(d->needsBars());
    EXPECT_EQ(d->defaultRegion(), DefaultRegionNone);
    EXPECT_EQ(d->name(), "");
    EXPECT_EQ(d->shortName(), "");
    EXPECT_EQ(d->description(), "");
    EXPECT_EQ(d->StudyInputDefinitions()->count(), 0);
    EXPECT_EQ(d->StudyParameterDefinitions()->count(), 0);
    EXPECT_EQ(d->StudyValueDefinitions()->count(), 0);
}

// The default type depends on the collection: inputs and values start as real, but parameters
// start as integer. An unset minimum is an empty Variant, which is distinct from a minimum of
// zero.
TEST(StudyDefinitionTest, AddGivesTheDefaultsOfEachKind) {
    auto d = createStudyDefinition();
    auto in = d->StudyInputDefinitions()->add("Close");
    EXPECT_EQ(in->inputType(), InputTypeReal);
    auto p = d->StudyParameterDefinitions()->add("Period");
    EXPECT_EQ(p->parameterType(), ParameterTypeInteger);
    EXPECT_TRUE(p->minimumValue().isEmpty());
    EXPECT_TRUE(p->permittedValues().empty());
    auto v = d->StudyValueDefinitions()->add("MA");
    EXPECT_EQ(v->valueMode(), ValueModeNone);
    EXPECT_EQ(v->valueType(), ValueTypeReal);
    EXPECT_FALSE(v->isDefault());
    EXPECT_EQ(v->defaultRegion(), DefaultRegionNone);
}

TEST(StudyDefinitionTest, ItemFindsByNameWithoutRegardToCaseAndByPositionFromOne) {
    auto d = createStudyDefinition();
    auto params = d->StudyParameterDefinitions();
    auto period = params->add("Period");
    auto shift = params->add("Shift");
    // Comparing the returned handles proves that lookup yields the same object that add returned,
    // not an equal copy.
    EXPECT_EQ(params->Item("PERIOD"), period);
    // Case is ignored for matching only; the name keeps the spelling given to add.
    EXPECT_EQ(params->Item("PERIOD")->name(), "Period");
    EXPECT_EQ(params->Item(1), period);
    EXPECT_EQ(params->Item(2), shift);
    EXPECT_EQ(params->Item(0.6), period); // a fractional position rounds first, as VB does
    // Here 2.4 rounds to 2. Rounding comes before the range check, which is why 0.6 is accepted as
    // position 1 while 0.4 becomes 0 and is rejected in CollectionErrors.
    EXPECT_EQ(params->Item(2.4), shift);
    std::vector<std::string> order;
    // Iteration must follow the order of adding, the same order that positions count in.
    for (const auto& p : *params)
        order.push_back(p->name());
    EXPECT_EQ(order, (std::vector<std::string>{"Period", "Shift"}));
    // The stored object itself is handed out.
    period->description("bars");
    EXPECT_EQ(params->Item("period")->description(), "bars");
}

TEST(StudyDefinitionTest, CollectionErrors) {
    auto d = createStudyDefinition();
    auto params = d->StudyParameterDefinitions();
    params->add("Period");
    // Keys that differ only in case are duplicates, in line with the lookup rule.
    expectError([&] { params->add("period"); }, platform::vberr::DuplicateKey, "", "");
    // A refused add must leave the collection as it was.
    EXPECT_EQ(params->count(), 1);
    // The error depends on the kind of key: an unknown name raises InvalidProcedureCall, a
    // position outside 1 to count raises SubscriptOutOfRange.
    expectError([&] { params->Item("Length"); }, platform::vberr::InvalidProcedureCall, "", "");
    expectError([&] { params->Item(0); }, platform::vberr::SubscriptOutOfRange, "", "");
    expectError([&] { params->Item(2); }, platform::vberr::SubscriptOutOfRange, "", "");
    expectError([&] { params->Item(0.4); }, platform::vberr::SubscriptOutOfRange, "", "");
}

TEST(StudyDefinitionTest, CloneCopiesEverythingAndSharesNothing) {
    auto d = createStudyDefinition();
    d->name("Simple moving average");
    d->shortName("SMA");
    d->description("average");
    d->defaultRegion(DefaultRegionCustom);
    // The settings here and below differ from the defaults where a default is known, such as false
    // for needsBars and integer for the input type. A clone that skipped one of these would show
    // the default and fail.
    d->needsBars(false);
    auto in = d->StudyInputDefinitions()->add("Price");
    in->inputType(InputTypeInteger);
    in->description("the price");
    auto p = d->StudyParameterDefinitions()->add("Periods");
    p->parameterType(ParameterTypeReal);
    p->minimumValue(platform::Variant(int32_t{1}));
    p->maximumValue(platform::Variant(int32_t{500}));
    p->permittedValues(platform::VariantArray{platform::Variant(int32_t{5}), platform::Variant(int32_t{10})});
    p->description("bars to average");
    auto v1 = d->StudyValueDefinitions()->add("MA");
    v1->description("the average");
    v1->minimumValue(platform::Variant(-1.5));
    v1->maximumValue(platform::Variant(99.5));
    v1->isDefault(true);
    v1->valueMode(ValueModeLine);
    v1->valueType(ValueTypeInteger);
    v1->defaultRegion(DefaultRegionCustom);
    // A second value shows that the clone carries over more than the first entry and keeps the
    // order, as Item(2) confirms later.
    d->StudyValueDefinitions()->add("Upper");

    auto c = d->clone();
    EXPECT_EQ(c->name(), "Simple moving average");
    EXPECT_EQ(c->shortName(), "SMA");
    EXPECT_EQ(c->description(), "average");
    EXPECT_EQ(c->defaultRegion(), DefaultRegionCustom);
    EXPECT_FALSE(c->needsBars());
    EXPECT_EQ(c->StudyInputDefinitions()->Item(1)->inputType(), InputTypeInteger);
    EXPECT_EQ(c->StudyInputDefinitions()->Item(1)->description(), "the price");
    auto cp = c->StudyParameterDefinitions()->Item("periods");
    EXPECT_EQ(cp->parameterType(), ParameterTypeReal);
    EXPECT_EQ(platform::CLng(cp->minimumValue()), 1);
    EXPECT_EQ(platform::CLng(cp->maximumValue()), 500);
    // This is an ASSERT because the next line reads index 1; with a shorter array the test must
    // stop here instead of reading past the end.
    ASSERT_EQ(cp->permittedValues().size(), 2u);
    EXPECT_EQ(platform::CLng(cp->permittedValues()[1]), 10);
    EXPECT_EQ(cp->description(), "bars to average");
    auto cv = c->StudyValueDefinitions()->Item(1);
    EXPECT_EQ(cv->description(), "the average");
    EXPECT_EQ(platform::CDbl(cv->minimumValue()), -1.5);
    EXPECT_EQ(platform::CDbl(cv->maximumValue()), 99.5);
    EXPECT_EQ(cv->defaultRegion(), DefaultRegionCustom);
    EXPECT_TRUE(cv->isDefault());
    EXPECT_EQ(cv->valueMode(), ValueModeLine);
    EXPECT_EQ(cv->valueType(), ValueTypeInteger);
    EXPECT_EQ(c->StudyValueDefinitions()->Item(2)->name(), "Upper");

    // From here on independence is checked in both directions: edits to an entry and a collection
    // of the clone must not reach the original, and renaming the original must not reach the
    // clone.
    EXPECT_NE(c->StudyValueDefinitions(), d->StudyValueDefinitions());
    cv->description("changed");
    EXPECT_EQ(v1->description(), "the average");
    c->StudyInputDefinitions()->add("Volume");
    EXPECT_EQ(d->StudyInputDefinitions()->count(), 1);
    d->name("renamed");
    EXPECT_EQ(c->name(), "Simple moving average");
}

TEST(StudyDefinitionTest, PermittedValuesAreCopiedInAndOut) {
    // The definition is a temporary that is gone after this statement, so the parameter handle
    // must remain usable without it.
    auto p = createStudyDefinition()->StudyParameterDefinitions()->add("Mode");
    platform::VariantArray values{platform::Variant("a"), platform::Variant("b")};
    p->permittedValues(values);
    // Slot 0 is changed in the caller's array after the set, and slot 1 in the array that was read
    // back. The index that fails below therefore tells which direction shared its storage.
    values[0] = platform::Variant("z");
    auto out = p->permittedValues();
    out[1] = platform::Variant("y");
    EXPECT_EQ(platform::CStr(p->permittedValues()[0]), "a");
    EXPECT_EQ(platform::CStr(p->permittedValues()[1]), "b");
}

} // namespace
} // namespace indicore
