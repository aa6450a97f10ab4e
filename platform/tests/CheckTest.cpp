/*
 * Covers TK_CHECK in both builds: with TK_CHECKED a false condition ends the process and names
 * itself, a true one runs once; without it the condition does not run.
 */
#include "platform/Check.h"

#include <gtest/gtest.h>

namespace {

int evaluations = 0;
bool counted(bool value) {
    ++evaluations;
    return value;
}

#ifdef TK_CHECKED
TEST(CheckDeathTest, AFailedCheckNamesItsConditionAndStops) {
    EXPECT_DEATH(TK_CHECK(1 + 1 == 3), "check failed: 1 \\+ 1 == 3");
}

TEST(Check, AHeldCheckGoesOn) {
    evaluations = 0;
    TK_CHECK(counted(true));
    EXPECT_EQ(evaluations, 1);
}
#else
TEST(Check, IsNotEvaluatedWhereChecksAreOff) {
    evaluations = 0;
    TK_CHECK(counted(false));
    EXPECT_EQ(evaluations, 0);
}
#endif

} // namespace
