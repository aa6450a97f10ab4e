#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"

#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"

#include "testing/ErrorAssertions.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace periodix;
using platform::Date;

namespace {

constexpr auto kInvalidState = platform::errors::InvalidState;
constexpr double kTol = 3e-11;
const char* const kLockedText =
    "Session has been made linkable, so no further modification is allowed via this SessionBuilder";

Date at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return platform::makeDate(y, mo, d, h, mi, s);
}

// Records a session's events, checking that each names the session as its source.
class Recorder {
public:
    explicit Recorder(const std::shared_ptr<Session>& session) : session_(session.get()) {
        started_ = session->SessionStarted.connect([this](SessionEvent& ev) { record("started", ev); });
        ended_ = session->sessionEnded.connect([this](SessionEvent& ev) { record("ended", ev); });
    }
    std::vector<std::string> take() { return std::exchange(events_, {}); }

private:
    void record(const char* what, const SessionEvent& ev) {
        EXPECT_EQ(ev.source.get(), session_);
        events_.push_back(what);
    }
    const Session* session_;
    std::vector<std::string> events_;
    platform::Connection started_;
    platform::Connection ended_;
};

using Events = std::vector<std::string>;

class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        builder->sessionStartTime(platform::TimeSerial(9, 30, 0));
        builder->sessionEndTime(platform::TimeSerial(16, 0, 0));
    }
    void expectWindow(Date start, Date end) {
        EXPECT_NEAR(session->currentSessionStartTime(), start, kTol);
        EXPECT_NEAR(session->currentSessionEndTime(), end, kTol);
    }

    std::shared_ptr<SessionBuilder> builder = createSessionBuilder();
    std::shared_ptr<Session> session = builder->Session();
    Recorder events{session};
};

void expectError(const std::function<void()>& f, const std::string& source, const std::string& description) {
    testsupport::expectError(f, kInvalidState, source, description);
}

} // namespace

// 2009-01-07 is a Wednesday, 2009-01-09 a Friday, 2009-01-10 a Saturday, 2009-01-12 a Monday.

TEST_F(SessionTest, PushedTimesRaiseStartAndEndAtTheWindowBoundaries) {
    EXPECT_EQ(session->sessionCurrentTime(), 0.0);
    builder->setSessionCurrentTime(at(2009, 1, 7, 9, 0));
    EXPECT_EQ(events.take(), Events{"ended"}); // the empty window ends at 0
    expectWindow(at(2009, 1, 7, 9, 30), at(2009, 1, 7, 16, 0));
    EXPECT_EQ(session->sessionCurrentTime(), at(2009, 1, 7, 9, 0));

    builder->setSessionCurrentTime(at(2009, 1, 7, 9, 30));
    EXPECT_EQ(events.take(), Events{"started"});
    builder->setSessionCurrentTime(at(2009, 1, 7, 12, 0));
    EXPECT_EQ(events.take(), Events{});
    builder->setSessionCurrentTime(at(2009, 1, 7, 16, 0));
    EXPECT_EQ(events.take(), Events{"ended"});
    expectWindow(at(2009, 1, 8, 9, 30), at(2009, 1, 8, 16, 0));
    builder->setSessionCurrentTime(at(2009, 1, 8, 9, 31));
    EXPECT_EQ(events.take(), Events{"started"});
    EXPECT_EQ(session->sessionCurrentTime(), at(2009, 1, 8, 9, 31));
}

TEST_F(SessionTest, AJumpOverTheWeekendEndsAndStartsInOnePush) {
    builder->setSessionCurrentTime(at(2009, 1, 9, 15, 59));
    EXPECT_EQ(events.take(), (Events{"ended", "started"}));
    builder->setSessionCurrentTime(at(2009, 1, 12, 10, 0));
    EXPECT_EQ(events.take(), (Events{"ended", "started"}));
    expectWindow(at(2009, 1, 12, 9, 30), at(2009, 1, 12, 16, 0));
}

TEST_F(SessionTest, AWeekendTimeLooksAtMondaysWindow) {
    builder->setSessionCurrentTime(at(2009, 1, 10, 12, 0));
    EXPECT_EQ(events.take(), Events{"ended"});
    expectWindow(at(2009, 1, 12, 9, 30), at(2009, 1, 12, 16, 0));
    EXPECT_FALSE(session->isTimeInSession(at(2009, 1, 10, 12, 0)));
    EXPECT_TRUE(session->isTimeInSession(at(2009, 1, 12, 10, 0)));
    EXPECT_FALSE(session->isTimeInSession(at(2009, 1, 12, 16, 0)));
}

TEST_F(SessionTest, OvernightSessionStartsOnlyOnceItsWindowBegins) {
    builder->sessionStartTime(platform::TimeSerial(22, 0, 0));
    builder->sessionEndTime(platform::TimeSerial(21, 59, 0));
    builder->setSessionCurrentTime(at(2009, 1, 9, 22, 30));
    EXPECT_EQ(events.take(), Events{"ended"});
    expectWindow(at(2009, 1, 11, 22, 0), at(2009, 1, 12, 21, 59));
    builder->setSessionCurrentTime(at(2009, 1, 11, 21, 59, 59));
    EXPECT_EQ(events.take(), Events{});
    builder->setSessionCurrentTime(at(2009, 1, 11, 22, 0));
    EXPECT_EQ(events.take(), Events{"started"});
}

TEST_F(SessionTest, ATimeMovingBackOnlyRecomputesTheWindow) {
    builder->setSessionCurrentTime(at(2009, 1, 8, 12, 0));
    events.take();
    builder->setSessionCurrentTime(at(2009, 1, 7, 11, 0));
    EXPECT_EQ(events.take(), Events{});
    expectWindow(at(2009, 1, 7, 9, 30), at(2009, 1, 7, 16, 0));
    EXPECT_EQ(session->sessionCurrentTime(), at(2009, 1, 7, 11, 0));
}

TEST_F(SessionTest, NewSessionTimesWaitForTheNextRecompute) {
    builder->setSessionCurrentTime(at(2009, 1, 7, 12, 0));
    events.take();
    builder->sessionStartTime(at(2009, 1, 7, 10, 0)); // a full timestamp: only its time of day counts
    EXPECT_NEAR(session->sessionStartTime(), platform::TimeSerial(10, 0, 0), kTol);
    builder->setSessionCurrentTime(at(2009, 1, 7, 12, 0)); // the same time again
    builder->setSessionCurrentTime(at(2009, 1, 7, 13, 0));
    EXPECT_EQ(events.take(), Events{});
    expectWindow(at(2009, 1, 7, 9, 30), at(2009, 1, 7, 16, 0));
    builder->setSessionCurrentTime(at(2009, 1, 7, 16, 0));
    EXPECT_EQ(events.take(), Events{"ended"});
    expectWindow(at(2009, 1, 8, 10, 0), at(2009, 1, 8, 16, 0));
}

TEST_F(SessionTest, ATimeThatIsNotADateIsRefusedAndChangesNothing) {
    builder->setSessionCurrentTime(at(2009, 1, 7, 12, 0));
    events.take();
    for (Date bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(testsupport::errorNumber([&] { builder->setSessionCurrentTime(bad); }), platform::vberr::Overflow);
        EXPECT_EQ(session->sessionCurrentTime(), at(2009, 1, 7, 12, 0));
        EXPECT_EQ(events.take(), Events{});
    }
    // Nor is it the time a session linked afterwards starts from.
    auto dependent = createSessionBuilder();
    dependent->setLinkable();
    builder->linkSession(dependent->Session());
    EXPECT_EQ(dependent->Session()->sessionCurrentTime(), at(2009, 1, 7, 12, 0));
}

TEST_F(SessionTest, BarTimesUseTheSessionsOwnTimes) {
    const Date end = session->BarEndTime(at(2009, 1, 7, 9, 27), 7, velmora::TimePeriodMinutes);
    EXPECT_EQ(end, at(2009, 1, 7, 9, 30));
    EXPECT_NEAR(session->BarStartTime(at(2009, 1, 7, 9, 0), 60, velmora::TimePeriodMinutes), at(2009, 1, 7, 8, 30),
                kTol);
    EXPECT_EQ(session->NumberOfBarsInSession(5, velmora::TimePeriodMinutes), 78);
    // Without the global unit check: days give the session length rounded up to whole bars.
    EXPECT_EQ(session->NumberOfBarsInSession(1, velmora::TimePeriodDays), 1);
    EXPECT_EQ(session->NumberOfBarsInSession(1000000, velmora::TimePeriodDays), 1); // a sliver is still a bar
    EXPECT_NEAR(session->OffsetBarStartTime(at(2009, 1, 7, 15, 50), 5, velmora::TimePeriodMinutes, 2),
                at(2009, 1, 8, 9, 30), kTol);
    Date s = 0, e = 0;
    session->SessionTimes(at(2009, 1, 10, 10, 0), s, e);
    EXPECT_NEAR(s, at(2009, 1, 12, 9, 30), kTol);
    EXPECT_NEAR(e, at(2009, 1, 12, 16, 0), kTol);
    // ... and a unit without a bar length divides by zero, refused before anything is computed.
    for (auto u : {static_cast<velmora::TimePeriodUnits>(7), static_cast<velmora::TimePeriodUnits>(0)}) {
        try {
            session->OffsetBarStartTime(at(2009, 1, 7, 10, 0), 5, u, 1);
            ADD_FAILURE();
        } catch (const platform::Error& err) {
            EXPECT_EQ(err.number(), platform::vberr::DivisionByZero);
        }
    }
    try {
        session->NumberOfBarsInSession(1, velmora::TimePeriodWeeks);
        ADD_FAILURE();
    } catch (const platform::Error& err) {
        EXPECT_EQ(err.number(), platform::vberr::DivisionByZero);
    }
}

TEST_F(SessionTest, ALinkableSessionLocksItsBuilder) {
    builder->setSessionCurrentTime(at(2009, 1, 7, 10, 0));
    events.take();
    builder->setLinkable();
    builder->setLinkable(); // no further effect
    EXPECT_TRUE(session->isLinkable());
    expectError([&] { builder->sessionStartTime(platform::TimeSerial(10, 0, 0)); },
                "Periodix25.SessionBuilder:sessionStartTime", kLockedText);
    expectError([&] { builder->sessionEndTime(platform::TimeSerial(17, 0, 0)); },
                "Periodix25.SessionBuilder:sessionEndTime", kLockedText);
    expectError([&] { builder->setSessionCurrentTime(at(2009, 1, 7, 17, 0)); },
                "Periodix25.SessionBuilder:setSessionCurrentTime", kLockedText);
    EXPECT_NEAR(session->sessionStartTime(), platform::TimeSerial(9, 30, 0), kTol);
    EXPECT_NEAR(session->sessionEndTime(), platform::TimeSerial(16, 0, 0), kTol);
    EXPECT_EQ(session->sessionCurrentTime(), at(2009, 1, 7, 10, 0));
    EXPECT_EQ(events.take(), Events{});
}

TEST_F(SessionTest, LinkingNeedsALinkableTarget) {
    auto other = createSessionBuilder();
    expectError([&] { builder->linkSession(other->Session()); }, "Periodix25.SessionBuilder:linkSession",
                "Target session not linkable");
    try {
        builder->linkSession(nullptr);
        ADD_FAILURE();
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), platform::vberr::ObjectNotSet);
    }
}

TEST_F(SessionTest, ALinkedSessionTakesTheTimesAndIsFedUntilUnlinked) {
    builder->setSessionCurrentTime(at(2009, 1, 6, 10, 0)); // Tuesday
    auto dependent = createSessionBuilder();
    dependent->setLinkable();
    auto linked = dependent->Session();
    Recorder linkedEvents(linked);

    builder->linkSession(linked);
    EXPECT_NEAR(linked->sessionStartTime(), platform::TimeSerial(9, 30, 0), kTol);
    EXPECT_NEAR(linked->sessionEndTime(), platform::TimeSerial(16, 0, 0), kTol);
    EXPECT_EQ(linkedEvents.take(), (Events{"ended", "started"}));
    EXPECT_EQ(linked->sessionCurrentTime(), at(2009, 1, 6, 10, 0));

    builder->setSessionCurrentTime(at(2009, 1, 6, 16, 0));
    EXPECT_EQ(linkedEvents.take(), Events{"ended"});
    EXPECT_EQ(linked->sessionCurrentTime(), at(2009, 1, 6, 16, 0));

    // Later changes to the source's times are not copied to sessions already linked.
    builder->sessionStartTime(platform::TimeSerial(8, 0, 0));
    EXPECT_NEAR(linked->sessionStartTime(), platform::TimeSerial(9, 30, 0), kTol);

    // Linked twice, unlinked once: no longer fed at all.
    builder->linkSession(linked);
    builder->unlinkSession(linked);
    builder->setSessionCurrentTime(at(2009, 1, 7, 10, 0));
    EXPECT_EQ(linkedEvents.take(), Events{});
    EXPECT_EQ(linked->sessionCurrentTime(), at(2009, 1, 6, 16, 0));
    builder->unlinkSession(linked); // not linked: nothing happens
}

TEST(SessionBuilderLifetime, AHandlerMayDropTheBuilderAndUnlinkDuringAPush) {
    auto builder = createSessionBuilder();
    auto session = builder->Session();
    auto dependent = createSessionBuilder();
    dependent->setLinkable();
    auto linked = dependent->Session();
    builder->linkSession(linked);
    int linkedEnded = 0;
    auto c1 = session->sessionEnded.connect([&](SessionEvent&) {
        builder->unlinkSession(linked);
        builder.reset(); // the last reference but the one the push holds
    });
    auto c2 = linked->sessionEnded.connect([&](SessionEvent&) { ++linkedEnded; });
    std::weak_ptr<SessionBuilder> watch = builder;
    builder->setSessionCurrentTime(at(2009, 1, 7, 10, 0));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(linkedEnded, 0); // unlinked by a handler of the builder's own session before its turn
    EXPECT_EQ(session->sessionCurrentTime(), at(2009, 1, 7, 10, 0));
}

// A handler that throws reaches the pusher, and the session has moved on all the same: neither event is
// announced a second time by the next push.
TEST_F(SessionTest, AThrowingHandlerLeavesNoEventToAnnounceAgain) {
    builder->setSessionCurrentTime(at(2009, 1, 7, 10, 0));
    events.take();
    auto throwing = [](SessionEvent&) { throw platform::Error(5, "handler", "no"); };
    {
        auto c = session->sessionEnded.connect(throwing);
        EXPECT_THROW(builder->setSessionCurrentTime(at(2009, 1, 7, 16, 0)), platform::Error);
    }
    EXPECT_EQ(events.take(), Events{"ended"});
    expectWindow(at(2009, 1, 8, 9, 30), at(2009, 1, 8, 16, 0));
    builder->setSessionCurrentTime(at(2009, 1, 7, 17, 0));
    EXPECT_EQ(events.take(), Events{});
    {
        auto c = session->SessionStarted.connect(throwing);
        EXPECT_THROW(builder->setSessionCurrentTime(at(2009, 1, 8, 9, 30)), platform::Error);
    }
    EXPECT_EQ(events.take(), Events{"started"});
    builder->setSessionCurrentTime(at(2009, 1, 8, 9, 31));
    EXPECT_EQ(events.take(), Events{});
    EXPECT_EQ(session->sessionCurrentTime(), at(2009, 1, 8, 9, 31));
}

// A push that crosses no boundary still moves every linked session's time, and one that crosses a
// boundary of a linked session only raises that session's events.
TEST_F(SessionTest, PushesWithinTheWindowReachLinkedSessionsToo) {
    builder->setSessionCurrentTime(at(2009, 1, 7, 10, 0));
    auto dependent = createSessionBuilder();
    dependent->setLinkable();
    auto linked = dependent->Session();
    Recorder linkedEvents(linked);
    builder->linkSession(linked);
    linkedEvents.take();
    events.take();
    builder->setSessionCurrentTime(at(2009, 1, 7, 12, 0));
    EXPECT_EQ(linked->sessionCurrentTime(), at(2009, 1, 7, 12, 0));
    EXPECT_EQ(session->sessionCurrentTime(), at(2009, 1, 7, 12, 0));
    builder->setSessionCurrentTime(at(2009, 1, 7, 11, 0)); // back: the windows are recomputed, nothing raised
    EXPECT_EQ(linked->sessionCurrentTime(), at(2009, 1, 7, 11, 0));
    builder->setSessionCurrentTime(at(2009, 1, 7, 16, 0));
    EXPECT_EQ(events.take(), Events{"ended"});
    EXPECT_EQ(linkedEvents.take(), Events{"ended"});
}

// A session fed by two sources: whichever moves its window, the other's next push finds it as it now
// stands, even a push that is quiet for the other's own session.
TEST_F(SessionTest, ASessionFedByTwoSourcesFollowsEachPushOfEither) {
    builder->setSessionCurrentTime(at(2009, 1, 7, 10, 0));
    auto dependent = createSessionBuilder();
    dependent->setLinkable();
    auto linked = dependent->Session();
    Recorder linkedEvents(linked);
    builder->linkSession(linked);
    builder->setSessionCurrentTime(at(2009, 1, 7, 11, 0));
    linkedEvents.take();
    events.take();

    auto other = createSessionBuilder();
    other->sessionStartTime(platform::TimeSerial(9, 30, 0));
    other->sessionEndTime(platform::TimeSerial(16, 0, 0));
    other->setSessionCurrentTime(at(2009, 1, 8, 10, 0));
    other->linkSession(linked); // the next day's window
    EXPECT_EQ(linkedEvents.take(), (Events{"ended", "started"}));
    EXPECT_NEAR(linked->currentSessionStartTime(), at(2009, 1, 8, 9, 30), kTol);

    builder->setSessionCurrentTime(at(2009, 1, 7, 12, 0)); // back into the first day's window
    EXPECT_EQ(linked->sessionCurrentTime(), at(2009, 1, 7, 12, 0));
    EXPECT_NEAR(linked->currentSessionStartTime(), at(2009, 1, 7, 9, 30), kTol);
    EXPECT_EQ(linkedEvents.take(), Events{});
    builder->setSessionCurrentTime(at(2009, 1, 7, 16, 0));
    EXPECT_EQ(linkedEvents.take(), Events{"ended"});
    EXPECT_EQ(events.take(), Events{"ended"});

    // The other source's pushes that are quiet for the session stay quiet after the first one's.
    other->setSessionCurrentTime(at(2009, 1, 7, 17, 0));
    EXPECT_EQ(linkedEvents.take(), Events{});
    EXPECT_EQ(linked->sessionCurrentTime(), at(2009, 1, 7, 17, 0));
    other->setSessionCurrentTime(at(2009, 1, 8, 9, 30));
    EXPECT_EQ(linkedEvents.take(), Events{"started"});
}

// A session shows the time of the last push that reached it: not one of a source it was unlinked from or
// that was let go, and, during a push, not the new time before its own turn.
TEST_F(SessionTest, ASessionShowsTheTimeOfTheLastPushThatReachedIt) {
    auto linkedTo = [&](const std::shared_ptr<SessionBuilder>& source) {
        auto dependent = createSessionBuilder();
        dependent->setLinkable();
        source->linkSession(dependent->Session());
        return dependent->Session();
    };
    builder->setSessionCurrentTime(at(2009, 1, 7, 10, 0));
    auto first = linkedTo(builder);
    auto second = linkedTo(builder);
    builder->setSessionCurrentTime(at(2009, 1, 7, 11, 0));
    builder->setSessionCurrentTime(at(2009, 1, 7, 12, 0)); // quiet for all three

    // During a push that ends the window, each session moves on its own turn.
    std::vector<Date> seen;
    auto c = session->sessionEnded.connect([&](SessionEvent&) {
        seen = {session->sessionCurrentTime(), first->sessionCurrentTime(), second->sessionCurrentTime()};
    });
    builder->setSessionCurrentTime(at(2009, 1, 7, 16, 0));
    EXPECT_EQ(seen, (std::vector<Date>{at(2009, 1, 7, 16, 0), at(2009, 1, 7, 12, 0), at(2009, 1, 7, 12, 0)}));
    EXPECT_EQ(second->sessionCurrentTime(), at(2009, 1, 7, 16, 0));

    builder->setSessionCurrentTime(at(2009, 1, 7, 17, 0));
    builder->setSessionCurrentTime(at(2009, 1, 7, 18, 0)); // quiet for all three
    builder->unlinkSession(first);
    builder->setSessionCurrentTime(at(2009, 1, 7, 19, 0));
    EXPECT_EQ(first->sessionCurrentTime(), at(2009, 1, 7, 18, 0));
    EXPECT_EQ(second->sessionCurrentTime(), at(2009, 1, 7, 19, 0));

    // A source let go leaves its sessions at its last time.
    std::weak_ptr<SessionBuilder> watch = builder;
    builder.reset();
    ASSERT_TRUE(watch.expired());
    watch.reset();
    EXPECT_EQ(second->sessionCurrentTime(), at(2009, 1, 7, 19, 0));
    EXPECT_EQ(session->sessionCurrentTime(), at(2009, 1, 7, 19, 0));
    auto other = createSessionBuilder();
    other->setSessionCurrentTime(at(2009, 1, 8, 10, 0));
    EXPECT_EQ(second->sessionCurrentTime(), at(2009, 1, 7, 19, 0));
}
