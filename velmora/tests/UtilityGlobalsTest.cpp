#include "velmora/UtilityGlobals.h"

#include "platform/Error.h"
#include "platform/ManualLoop.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

TEST(GenerateGUIDString, IsARandomVersionFourIdentifier) {
    for (int i = 0; i < 200; ++i) {
        const std::string id = generateGUIDString();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
    }
}

// Ids drawn on other threads, and in a child made by fork, meet none of this thread's.
TEST(GenerateGUIDString, NeverRepeatsAcrossThreadsOrAFork) {
    std::vector<std::string> ids(4000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < 1000; ++i)
                ids[static_cast<size_t>(t * 1000 + i)] = generateGUIDString();
        });
    for (auto& th : threads)
        th.join();
    for (int i = 0; i < 100; ++i)
        ids.push_back(generateGUIDString());
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string id = generateGUIDString();
        const bool written = write(pipeEnds[1], id.data(), id.size()) == static_cast<ssize_t>(id.size());
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    const std::string mine = generateGUIDString();
    char text[36];
    size_t got = 0;
    while (got < sizeof text) {
        const ssize_t n = read(pipeEnds[0], text + got, sizeof text - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, sizeof text);
    EXPECT_NE(std::string(text, sizeof text), mine) << "the child went on with its parent's generator";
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
    EXPECT_EQ(errorNumber([] { timePeriodUnitsToString(static_cast<TimePeriodUnits>(0)); }),
              platform::vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([] { timePeriodUnitsToString(static_cast<TimePeriodUnits>(7)); }),
              platform::vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([] { timePeriodUnitsFromString("Fortnights"); }), platform::vberr::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([] { timePeriodUnitsFromString(""); }), platform::vberr::InvalidProcedureCall);
}

TEST(TimeframeText, EveryTimeframeHasItsOwnTextThatReadsBack) {
    std::set<std::string> seen;
    for (TimePeriodUnits units : kAllUnits) {
        for (int32_t length : {0, 1, 2, 5, 55, 1000, 2147483647, -3}) {
            const TimeframeDesignator tf{length, units};
            const std::string text = timeframeToString(tf);
            EXPECT_TRUE(seen.insert(text).second) << "repeated " << text;
            const TimeframeDesignator back = timeframeFromString(text);
            EXPECT_EQ(back.length, length) << text;
            EXPECT_EQ(back.units, units) << text;
        }
    }
    EXPECT_EQ(timeframeToString({5, TimePeriodMinutes}), "5 Minutes");
    EXPECT_EQ(timeframeToString({1, TimePeriodHours}), "1 Hour");
    EXPECT_EQ(timeframeToString({1, TimePeriodVolume}), "1 Volume");
    EXPECT_EQ(timeframeFromString("1 HOURS").units, TimePeriodHours);
}

TEST(TimeframeText, TextThatIsNoTimeframeRaises5) {
    for (const char* text : {"", "5", "Minutes", " 5 Minutes", "5  Minutes", "5 Minutez", "x5 Minutes", "- Minutes",
                             "2147483648 Minutes", "99999999999999999999 Minutes", "5 Volumes"})
        EXPECT_EQ(errorNumber([&] { timeframeFromString(text); }), 5) << text;
    EXPECT_EQ(errorNumber([] { timeframeToString({5, static_cast<TimePeriodUnits>(7)}); }), 5);
}
