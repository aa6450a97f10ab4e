/*
 * Checks the log's process-wide settings, the current sink and the minimum level, and how entries
 * flow through them. LogCapture installs itself as the sink when constructed and hands back the
 * previous one when destroyed, so captures can be nested. Since both settings outlive a test,
 * tests that change them directly have to mind what they leave behind.
 */
#include "platform/Log.h"
#include "platform/ScopeGuard.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::LogLevel;
using testsupport::LogCapture;

TEST(LogTest, CaptureKeepsEntriesAndGivesBackThePreviousSink) {
    LogCapture outer;
    {
        LogCapture inner;
        platform::log(LogLevel::Warning, "lib.Class:proc", "first");
        platform::log(LogLevel::Error, "lib.Other", "second");
        // ASSERT stops the test here, because the lines below index into the entries.
        ASSERT_EQ(inner.entries().size(), 2u);
        EXPECT_EQ(inner.entries()[0].level, LogLevel::Warning);
        EXPECT_EQ(inner.entries()[0].source, "lib.Class:proc");
        EXPECT_EQ(inner.entries()[0].message, "first");
        // The search covers the source as well as the message and accepts parts of words.
        EXPECT_TRUE(inner.contains("Other"));
        EXPECT_TRUE(inner.contains("seco"));
        EXPECT_FALSE(inner.contains("third"));
        inner.clear();
        EXPECT_TRUE(inner.entries().empty());
    }
    platform::log(LogLevel::Info, "lib", "after");
    // One entry: the two logged while the inner capture was active did not reach the outer one.
    ASSERT_EQ(outer.entries().size(), 1u);
    EXPECT_EQ(outer.entries()[0].message, "after");
}

TEST(LogTest, EntriesBelowTheMinimumLevelAreDropped) {
    // The old level is read when the guard is built and put back on every way out, including the
    // early return of a failed ASSERT.
    platform::ScopeGuard restore([saved = platform::minimumLogLevel()] { platform::setMinimumLogLevel(saved); });
    LogCapture capture;
    platform::setMinimumLogLevel(LogLevel::Warning);
    EXPECT_EQ(platform::minimumLogLevel(), LogLevel::Warning);
    platform::log(LogLevel::Debug, "s", "debug");
    platform::log(LogLevel::Info, "s", "info");
    platform::log(LogLevel::Warning, "s", "warning");
    platform::log(LogLevel::Error, "s", "error");
    // The minimum itself passes: a warning is kept at level Warning, and what lies below it is
    // dropped.
    ASSERT_EQ(capture.entries().size(), 2u);
    EXPECT_EQ(capture.entries()[0].message, "warning");
    EXPECT_EQ(capture.entries()[1].message, "error");
}

TEST(LogTest, LevelNames) {
    EXPECT_STREQ(platform::logLevelName(LogLevel::Debug), "debug");
    EXPECT_STREQ(platform::logLevelName(LogLevel::Info), "info");
    EXPECT_STREQ(platform::logLevelName(LogLevel::Warning), "warning");
    EXPECT_STREQ(platform::logLevelName(LogLevel::Error), "error");
}

TEST(LogTest, DefaultSinkWritesOneLineToStandardError) {
    // A null sink selects the default one. The call returns the sink it replaces, which is put
    // back further down.
    auto previous = platform::setLogSink(nullptr);
    testing::internal::CaptureStderr();
    platform::log(LogLevel::Error, "lib.Class:proc", "went wrong");
    const std::string out = testing::internal::GetCapturedStderr();
    platform::setLogSink(previous);
    EXPECT_EQ(out, "[error] lib.Class:proc: went wrong\n");
}

TEST(LogTest, ASinkMayReplaceItselfWhileWriting) {
    struct OneShot : platform::LogSink {
        std::vector<std::string> seen;
        void write(LogLevel, std::string_view, std::string_view message) override {
            seen.emplace_back(message);
            // The sink is destroyed unless the logger holds its own reference during the call, so
            // write touches no member after this line.
            platform::setLogSink(nullptr); // drops the last reference to this sink
        }
    };
    auto sink = std::make_shared<OneShot>();
    std::weak_ptr<OneShot> watch = sink;
    platform::setLogSink(sink);
    // Leaves the logger as the only owner, which makes the replacement inside write release the
    // last lasting reference.
    sink.reset();
    platform::log(LogLevel::Info, "s", "once");
    // Any reference held for the duration of the call must be gone once log returns.
    EXPECT_TRUE(watch.expired());
}

} // namespace
