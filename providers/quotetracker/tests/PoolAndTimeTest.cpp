// The connection pool's keys, sharing and release, and the conversions between local and Eastern time
// under the zones the tests set, with the format check of the library's tick-file format.
#include "providers/quotetracker/tests/QuoteTestSupport.h"

#include "spinterfaces/TickfileFormatIds.h"
#include "testing/ZoneTest.h"

namespace tickferry::test {
namespace {

// Varies only server, retry interval, password and the keep flag; the port 16240 and "QTIB" stay
// fixed, so those four alone decide which pool entry a test reaches. The defaults match those of
// obtain in the base fixture, so get() finds an entry that obtain() made. Unlike obtain, it sets
// no consumer and attaches no event recorder, so a test that checks events must call listen
// itself.
class Pool : public QuoteFixture {
public:
    std::shared_ptr<QTAPI> get(const std::string& server = "127.0.0.1", int32_t retry = 10,
                               const std::string& password = "", bool keep = false) {
        return gGetQTAPI(platform::libraryKey, server, 16240, password, "QTIB", retry, keep);
    }
};

TEST_F(Pool, OneKeySharesAndEachDifferenceIsAConnectionOfItsOwn) {
    auto a = get();
    auto b = get();
    EXPECT_EQ(a, b);
    // Sharing is counted per request and not per pointer: a and b are one object with two users,
    // and each user owes one gReleaseQTAPI.
    EXPECT_EQ(gPoolUsers(platform::libraryKey, a.get()), 2);
    EXPECT_NE(get("127.0.0.1", 0), a);             // another retry interval
    EXPECT_NE(get("LOCALHOST"), get("localhost")); // servers differing in case
    EXPECT_NE(get("127.0.0.1", 10, "other"), a);   // another password: never the first one's logon
    // Five keys so far: the default one, retry interval 0, LOCALHOST, localhost and the other
    // password. The second default request added none, and dropping the returned pointers removed
    // none, since an entry leaves only through a release.
    EXPECT_EQ(gPoolCount(platform::libraryKey), 5);
    EXPECT_EQ(gPoolCapacity(platform::libraryKey), 6);
    get("h6");
    // The sixth entry fills the six slots without growing them; the seventh finds them full, and
    // the size goes from 6 to 6 + 5 = 11.
    EXPECT_EQ(gPoolCapacity(platform::libraryKey), 6);
    get("h7"); // the count reached the size: five more
    EXPECT_EQ(gPoolCapacity(platform::libraryKey), 11);
    qt.settle();
    EXPECT_EQ(qt.peer().connections(), 3u); // the three on 127.0.0.1, one peer serving one at a time
}

TEST_F(Pool, TheLastReleaseDisconnectsUnlessKept) {
    auto a = get();
    // Listening starts before the releases, so that a close raised inside gReleaseQTAPI is
    // recorded.
    listen(a);
    auto again = get();
    // Takes the users from two to one, which must leave the connection alone; the next release
    // takes the last one.
    gReleaseQTAPI(platform::libraryKey, again.get());
    EXPECT_TRUE(events.empty());
    gReleaseQTAPI(platform::libraryKey, a.get());
    // The whole list is compared, so the close is reported once, with False for reconnecting, and
    // nothing else comes with it.
    EXPECT_EQ(events, std::vector<std::string>{"ConnectionClosed(False)"});
    EXPECT_EQ(gPoolUsers(platform::libraryKey, a.get()), -1); // blanked
    auto fresh = get();
    // The variable a still holds the old object, so its address cannot be taken by a new one and
    // the comparison really tells the two apart.
    EXPECT_NE(fresh, a);
    EXPECT_EQ(gPoolCount(platform::libraryKey), 2); // appended, the blanked slot is never reused

    // Retry interval 0 gives this connection a key apart from the one fresh uses, so the keep flag
    // is tested on an entry of its own.
    auto kept = get("127.0.0.1", 0, "", true);
    qt.settle();
    // Read after settling, so that the kept connection's own connect is already in the number
    // compared at the end.
    const size_t connects = qt.peer().connections();
    gReleaseQTAPI(platform::libraryKey, kept.get());
    EXPECT_EQ(get("127.0.0.1", 0, "", false), kept); // a False never clears the keep
    // The release left the entry with no users, and the new request brings it back to one.
    EXPECT_EQ(gPoolUsers(platform::libraryKey, kept.get()), 1);
    // The latest request passed False for keep; this release would disconnect if that had replaced
    // the earlier True.
    gReleaseQTAPI(platform::libraryKey, kept.get());
    EXPECT_EQ(get("127.0.0.1", 0), kept);
    qt.settle();
    EXPECT_EQ(qt.peer().connections(), connects); // no new connect
    EXPECT_EQ(kept->connectionState(), ConnConnected);

    gReleaseQTAPI(platform::libraryKey, nullptr); // not in the pool: nothing
}

TEST_F(Pool, AConnectionThatGaveUpIsStartedAgainForItsNextUser) {
    qt.core.logonCode = "1";
    // obtain asks with the same key as get() below: same server, interval 10, empty password. Its
    // user is not released, so the entry is still in the pool when b is requested.
    auto a = obtain(10);
    qt.settle();
    ASSERT_TRUE(a->givenUp());
    // Cleared before the next request, since that request starts the logon again and would be
    // refused once more.
    qt.core.logonCode.clear();
    auto b = get();
    EXPECT_EQ(b, a);
    qt.settle();
    EXPECT_EQ(a->connectionState(), ConnConnected);
}

TEST_F(Pool, AKeptConnectionEndedByAFatalErrorIsStartedAgainForItsNextUser) {
    auto kept = get("127.0.0.1", 10, "", true);
    qt.settle();
    ASSERT_EQ(kept->connectionState(), ConnConnected);
    qt.core.send(testsupport::QtRecord().text(1, "XYZ").number(2, 1).frame()); // no entry: fatal
    qt.settle();
    ASSERT_EQ(kept->connectionState(), ConnNotConnected);
    EXPECT_TRUE(kept->givenUp());
    const size_t connects = qt.peer().connections();
    loop.advance(60000); // ended, not lost: nothing reconnects by itself
    qt.settle();
    EXPECT_EQ(qt.peer().connections(), connects);
    // The connection has already ended here, so this release only gives up the user; the keep flag
    // leaves the entry for the request that follows.
    gReleaseQTAPI(platform::libraryKey, kept.get());

    auto again = get("127.0.0.1", 10, "", true);
    EXPECT_EQ(again, kept);
    qt.settle();
    // One connect more, no less and no more: the request itself restarts the ended connection
    // once.
    EXPECT_EQ(qt.peer().connections(), connects + 1);
    ASSERT_EQ(again->connectionState(), ConnConnected);
    auto sink = std::make_shared<TickSink>();
    // Being connected is not enough: a new subscription must also receive ticks. Fields 4 and 11
    // arrive as price 7 and size 1, hence "last 7 1".
    again->subscribeToL1Quotes(contractFor("ES"), sink);
    qt.core.send(testsupport::QtRecord().text(1, "ES").number(4, 7).integer(11, 1).frame());
    qt.settle();
    EXPECT_EQ(sink->texts, std::vector<std::string>{"last 7 1"});
}

// The conversions depend on the zone in force when they are called, so each test sets its zone
// with useZone before converting.
class EasternTime : public testsupport::ZoneTest {};

platform::Date at(int y, int mo, int d, int h, int mi = 0, double s = 0) {
    // The seconds are added as a fraction of a day, because they may have a fraction of their own:
    // 0.5 becomes 0.5 / 86400.
    return platform::DateSerial(y, mo, d) + platform::TimeSerial(h, mi, 0) + s / 86400;
}

TEST_F(EasternTime, FollowsEachYearsUsRule) {
    struct Case {
        const char* zone;
        platform::Date eastern, local;
    };
    // In UTC0 the expected hour shows the offset directly: noon Eastern is 16:00 in daylight time
    // and 17:00 in standard time. London has its own summer hour, so noon there is 17:00 in July
    // and in December alike. Noon is far from the hour of the change, so each case has a single
    // answer in both directions.
    const Case cases[] = {
        {"UTC0", at(2006, 7, 4, 12), at(2006, 7, 4, 16)},
        {"UTC0", at(2006, 12, 4, 12), at(2006, 12, 4, 17)},
        {"UTC0", at(2006, 4, 1, 12), at(2006, 4, 1, 17)},     // before the first Sunday of April
        {"UTC0", at(2006, 4, 2, 12), at(2006, 4, 2, 16)},     // the first Sunday of April
        {"UTC0", at(2006, 10, 29, 12), at(2006, 10, 29, 17)}, // the last Sunday of October
        {"UTC0", at(2010, 3, 20, 12), at(2010, 3, 20, 16)},   // from 2007: the second Sunday of March
        {"UTC0", at(2010, 11, 6, 12), at(2010, 11, 6, 16)},   // until the first Sunday of November
        {"UTC0", at(2010, 11, 7, 12), at(2010, 11, 7, 17)},
        {"Europe/London", at(2006, 7, 4, 12), at(2006, 7, 4, 17)},
        {"Europe/London", at(2006, 12, 4, 12), at(2006, 12, 4, 17)},
    };
    for (const auto& c : cases) {
        useZone(c.zone);
        // The tolerance of 1e-9 days is about 0.09 milliseconds: it absorbs the rounding of day
        // fractions but still catches an error of one second.
        EXPECT_NEAR(gEasternToLocal(c.eastern), c.local, 1e-9) << c.zone << " " << platform::GeneralDate(c.eastern);
        EXPECT_NEAR(gLocalToEastern(c.local), c.eastern, 1e-9) << c.zone << " " << platform::GeneralDate(c.local);
    }
}

TEST_F(EasternTime, TheChangesOfDaylightTimeFallOnTheirSecond) {
    // The instant of each change and the second before it, both ways; Tokyo is UTC+9 all year.
    struct Case {
        const char* zone;
        platform::Date local, eastern;
    };
    // Spring: 07:00 UTC would be 02:00 standard time and becomes 03:00, while a second earlier is
    // still 01:59:59. Autumn: 06:00 UTC would be 02:00 daylight time and falls back to 01:00.
    // Tokyo's 16:00 is the same instant as 07:00 UTC.
    const Case cases[] = {
        {"UTC0", platform::makeDate(2006, 4, 2, 7), platform::makeDate(2006, 4, 2, 3)},
        {"UTC0", platform::makeDate(2006, 4, 2, 6, 59, 59), platform::makeDate(2006, 4, 2, 1, 59, 59)},
        {"UTC0", platform::makeDate(2007, 3, 11, 7), platform::makeDate(2007, 3, 11, 3)},
        {"UTC0", platform::makeDate(2007, 3, 11, 6, 59, 59), platform::makeDate(2007, 3, 11, 1, 59, 59)},
        {"UTC0", platform::makeDate(2026, 3, 8, 7), platform::makeDate(2026, 3, 8, 3)},
        {"UTC0", platform::makeDate(2006, 10, 29, 6), platform::makeDate(2006, 10, 29, 1)},
        {"UTC0", platform::makeDate(2006, 10, 29, 5, 59, 59), platform::makeDate(2006, 10, 29, 1, 59, 59)},
        {"UTC0", platform::makeDate(2026, 11, 1, 6), platform::makeDate(2026, 11, 1, 1)},
        {"Asia/Tokyo", platform::makeDate(2006, 4, 2, 16), platform::makeDate(2006, 4, 2, 3)},
        {"Asia/Tokyo", platform::makeDate(2026, 3, 8, 16), platform::makeDate(2026, 3, 8, 3)},
    };
    // Checked from local to Eastern only: on the autumn day the Eastern hour from 01:00 to 02:00
    // occurs twice, so going back has no single answer.
    for (const auto& c : cases) {
        useZone(c.zone);
        EXPECT_NEAR(gLocalToEastern(c.local), c.eastern, 1e-9) << c.zone << " " << platform::GeneralDate(c.local);
    }
    // Eastern times on the far side of each change come back to the instant.
    useZone("UTC0");
    EXPECT_NEAR(gEasternToLocal(at(2006, 4, 2, 3)), platform::makeDate(2006, 4, 2, 7), 1e-9);
    EXPECT_NEAR(gEasternToLocal(at(2006, 4, 2, 1, 59, 59)), platform::makeDate(2006, 4, 2, 6, 59, 59), 1e-9);
    // 02:00 is the first Eastern time after the repeated hour, so it has one meaning: standard
    // time, 02:00 + 5 hours = 07:00 UTC.
    EXPECT_NEAR(gEasternToLocal(at(2026, 11, 1, 2)), platform::makeDate(2026, 11, 1, 7), 1e-9);
}

TEST_F(EasternTime, ConvertsOverEveryYearOfTheDate) {
    struct Case {
        const char* zone;
        platform::Date eastern, local;
    };
    // Years far outside the usual range of system time functions still follow the rules. In the
    // zone string JST-9 the minus means ahead of UTC, so noon Eastern in July is 16:00 UTC and
    // 01:00 of the next day there. The 1899 case also crosses midnight: 21:30 + 5 hours is 02:30
    // on the 30th.
    const Case cases[] = {
        {"UTC0", platform::makeDate(100, 1, 15, 12), platform::makeDate(100, 1, 15, 17)},
        {"UTC0", platform::makeDate(1600, 7, 15, 12),
         platform::makeDate(1600, 7, 15, 16)}, // the rule of 2006 and before
        {"UTC0", platform::makeDate(1899, 12, 29, 21, 30), platform::makeDate(1899, 12, 30, 2, 30)},
        {"UTC0", platform::makeDate(3000, 1, 1, 12), platform::makeDate(3000, 1, 1, 17)},
        {"UTC0", platform::makeDate(3000, 7, 1, 12), platform::makeDate(3000, 7, 1, 16)},
        {"UTC0", platform::makeDate(9999, 12, 31, 12), platform::makeDate(9999, 12, 31, 17)},
        {"JST-9", platform::makeDate(100, 7, 15, 12), platform::makeDate(100, 7, 16, 1)},
        {"JST-9", platform::makeDate(3000, 7, 1, 12), platform::makeDate(3000, 7, 2, 1)},
    };
    for (const auto& c : cases) {
        useZone(c.zone);
        EXPECT_NEAR(gEasternToLocal(c.eastern), c.local, 1e-9) << c.zone << " " << platform::GeneralDate(c.eastern);
        EXPECT_NEAR(gLocalToEastern(c.local), c.eastern, 1e-9) << c.zone << " " << platform::GeneralDate(c.local);
    }
}

TEST_F(EasternTime, DropsTheFractionOfASecond) {
    useZone("UTC0");
    EXPECT_NEAR(gEasternToLocal(at(2006, 7, 4, 12, 0, 0.5)), at(2006, 7, 4, 16), 1e-9);
    // 7.5 seconds come back as 7 and not 8, so the fraction is cut off and not rounded.
    EXPECT_NEAR(gLocalToEastern(at(2006, 7, 4, 16, 0, 7.5)), at(2006, 7, 4, 12, 0, 7), 1e-9);
}

// Both arguments count: 4 is accepted with an empty format or the streaming one but refused for
// another format, and 1 is refused even for the streaming format.
TEST(TickfileFormat, SupportsReadingTheStreamingFormatOnly) {
    const std::string urn = korvanesp::formatIdentifier("quotetrackerstreaming");
    EXPECT_EQ(gTickfileCapabilities(), 28);
    EXPECT_TRUE(gSupportsTickfileFormat(4, ""));
    EXPECT_TRUE(gSupportsTickfileFormat(5, urn));
    EXPECT_FALSE(gSupportsTickfileFormat(1, urn));
    EXPECT_FALSE(gSupportsTickfileFormat(1, ""));
    EXPECT_FALSE(gSupportsTickfileFormat(4, korvanesp::formatIdentifier("tickfilev4")));
}

} // namespace
} // namespace tickferry::test
