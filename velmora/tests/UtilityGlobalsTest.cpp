#include "velmora/UtilityGlobals.h"

#include "platform/Error.h"
#include "platform/ManualLoop.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

using namespace velmora;

namespace {

constexpr TimePeriodUnits kAllUnits[] = {
    TimePeriodSeconds, TimePeriodMinutes, TimePeriodHours,        TimePeriodDays,       TimePeriodWeeks,
    TimePeriodMonths,  TimePeriodYears,   TimePeriodTickMovement, TimePeriodTickVolume, TimePeriodVolume};

using testsupport::errorNumber;

} // namespace

TEST(GenerateTextID, IsShortUpperCaseHexWithoutLeadingZerosAndNeverRepeats) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = generateTextID();
        ASSERT_FALSE(id.empty());
        ASSERT_LE(id.size(), 8u) << id;
        EXPECT_NE(id[0], '0') << id;
        for (char ch : id)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(ch)) || (ch >= 'A' && ch <= 'F')) << id;
        EXPECT_TRUE(seen.insert(id).second) << "repeated " << id;
    }
}

TEST(GenerateGUIDString, IsUpperCaseHexInGroupsAndNeverRepeats) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = generateGUIDString();
        ASSERT_EQ(id.size(), 36u) << id;
        for (size_t p = 0; p < id.size(); ++p) {
            if (p == 8 || p == 13 || p == 18 || p == 23) {
                EXPECT_EQ(id[p], '-') << id;
            } else {
                const unsigned char c = static_cast<unsigned char>(id[p]);
                EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << id;
            }
        }
        EXPECT_TRUE(seen.insert(id).second) << "repeated " << id;
    }
}

TEST(GetTimestamp, ReadsTheEventLoopsClock) {
    platform::ManualLoop loop(46023.5);
    EXPECT_DOUBLE_EQ(getTimestamp(), 46023.5);
    loop.advance(1500);
    EXPECT_NEAR(getTimestamp(), 46023.5 + 1.5 / 86400, 1e-9);
}

TEST(TimePeriodUnitsText, RoundTripsEveryUnitWithDistinctTexts) {
    std::set<std::string> texts;
    for (TimePeriodUnits u : kAllUnits) {
        const std::string text = timePeriodUnitsToString(u);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(timePeriodUnitsFromString(text), u) << text;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(kAllUnits));
    EXPECT_EQ(timePeriodUnitsToString(TimePeriodMinutes), "Minutes");
    EXPECT_EQ(timePeriodUnitsFromString("minutes"), TimePeriodMinutes);
}

TEST(TimePeriodUnitsText, RefusesWhatIsNotAUnit) {
    EXPECT_EQ(errorNumber([] { timePeriodUnitsToString(static_cast<TimePeriodUnits>(0)); }), 5);
    EXPECT_EQ(errorNumber([] { timePeriodUnitsToString(static_cast<TimePeriodUnits>(7)); }), 5);
    EXPECT_EQ(errorNumber([] { timePeriodUnitsFromString("Fortnights"); }), 5);
    EXPECT_EQ(errorNumber([] { timePeriodUnitsFromString(""); }), 5);
}
