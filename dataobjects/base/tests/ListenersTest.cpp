/*
 * Runs cListeners with two fake listeners that write their calls to one shared log, and compares
 * that log with the exact lines expected. The keys returned by add are kept and built into those
 * lines, since their GUID part differs on each run. Between steps the log is cleared, so each
 * comparison covers just the calls made since then.
 */
#include "dataobjects/base/GenerateGUID.h"
#include "dataobjects/base/cListeners.h"

#include "testing/ErrorAssertions.h"
#include "testing/fakes/CallLog.h"
#include "testing/fakes/FakeListener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::FakeListener;

class Listeners : public ::testing::Test {
protected:
    // One log for both fakes, so the order of calls between the two listeners can be checked as
    // well as the calls themselves.
    std::shared_ptr<testsupport::CallLog> log = testsupport::makeCallLog();
    std::shared_ptr<FakeListener> first = std::make_shared<FakeListener>("first", log);
    std::shared_ptr<FakeListener> second = std::make_shared<FakeListener>("second", log);
    std::shared_ptr<fundara::cListeners> listeners = fundara::createListeners();

    static std::shared_ptr<fundara::cInstrumentInfo> instrument(const std::string& name) {
        auto info = fundara::createInstrumentInfo();
        info->name(name);
        return info;
    }
};

TEST_F(Listeners, OneListenerForTwoTypesHasTwoKeysAndOneSessionEntry) {
    // Set before anything is registered: the first add below then delivers the description at
    // once, while the second finds the listener's session entry and sends nothing.
    listeners->instrumentInfo(instrument("ES"));
    const std::string price = listeners->add(first, "Price");
    const std::string volume = listeners->add(first, "VOLUME");

    const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    // The marker has six characters, so the GUID starts at 5 + 6 = 11 after "price" and at 6 + 6 =
    // 12 after "volume". These are assertions that stop the test, because the substr calls below
    // rely on those positions.
    ASSERT_EQ(price.substr(0, 11), "price$@#|~`");
    ASSERT_EQ(volume.substr(0, 12), "volume$@#|~`");
    EXPECT_TRUE(std::regex_match(price.substr(11), guid)) << price;
    EXPECT_TRUE(std::regex_match(volume.substr(12), guid)) << volume;
    EXPECT_NE(price.substr(11), volume.substr(12));
    EXPECT_EQ(listeners->count(), 2);
    EXPECT_EQ(listeners->item(price), first);
    EXPECT_EQ(listeners->item(volume), first);

    listeners->startSession(46023.375);
    listeners->endSession(46023.75);
    listeners->startSession(46024.375);
    // Every line carries the price key, as that registration created the session entry; the volume
    // key appears in none.
    EXPECT_THAT(*log, ElementsAre("first instrumentInfo " + price + " ES", "first startSession " + price,
                                  "first endSession " + price, "first startSession " + price));
}

TEST_F(Listeners, ValuesGoToTheRegistrationsOfTheirTypeWithTheTypeLowerCased) {
    const std::string p1 = listeners->add(first, "price");
    const std::string v2 = listeners->add(second, "Volume");
    // Registered in another letter case than p1, yet it joins the same list, because the map of
    // types ignores case.
    const std::string p2 = listeners->add(second, "PRICE");

    listeners->notify(platform::Variant(4512.25), "PRICE", 17, 46023.5);
    EXPECT_THAT(*log,
                ElementsAre("first notify " + p1 + " 4512.25 price 17", "second notify " + p2 + " 4512.25 price 17"));

    log->clear();
    // No list exists for this type, so notify returns before it reaches a listener.
    listeners->notify(platform::Variant(3), "open interest", 1, 46023.5);
    EXPECT_THAT(*log, IsEmpty());
    listeners->notify(platform::Variant(12), "volume", 18, 46023.5);
    EXPECT_THAT(*log, ElementsAre("second notify " + v2 + " 12 volume 18"));
}

TEST_F(Listeners, InstrumentDescriptionGoesOnceToEachListener) {
    // No description is set yet, so the three adds log nothing and the log needs no clearing
    // before the check.
    const std::string p1 = listeners->add(first, "price");
    listeners->add(first, "volume");
    const std::string p2 = listeners->add(second, "price");
    listeners->instrumentInfo(instrument("NQ"));
    EXPECT_THAT(*log, ElementsAre("first instrumentInfo " + p1 + " NQ", "second instrumentInfo " + p2 + " NQ"));
}

TEST_F(Listeners, UnknownKeysAreNotFound) {
    const std::string key = listeners->add(first, "price");
    const std::string guid = key.substr(11);
    // The bad keys fail at different steps of find: "price", the bare GUID and the empty string
    // have no marker; the volume key names a type without a list; the GUID with an extra digit
    // finds the price list but no registration in it.
    for (const std::string& bad :
         {std::string("price"), "price$@#|~`" + guid + "0", "volume$@#|~`" + guid, guid, std::string()}) {
        SCOPED_TRACE(bad);
        testsupport::expectError([&] { listeners->item(bad); }, platform::vberr::InvalidProcedureCall,
                                 "Fundara.cListeners::item");
        testsupport::expectError([&] { listeners->remove(bad); }, platform::vberr::InvalidProcedureCall,
                                 "Fundara.cListeners::remove");
    }
    listeners->remove(key);
    EXPECT_EQ(listeners->count(), 0);
    // The price list itself outlives its last registration, so this second removal fails at the
    // lookup by key, and the notify below runs over an empty list.
    testsupport::expectError([&] { listeners->remove(key); }, platform::vberr::InvalidProcedureCall);
    listeners->notify(platform::Variant(1), "price", 1, 0);
    EXPECT_THAT(*log, IsEmpty());
}

TEST_F(Listeners, AListenersErrorEndsTheFanOutAndReachesTheCaller) {
    listeners->add(first, "price");
    listeners->add(second, "price");
    first->failOnNotify = true;
    testsupport::expectError([&] { listeners->notify(platform::Variant(1), "price", 1, 0); }, 4321, "FakeListener");
    // One line only: the failing listener logged its call before raising, and the second was not
    // reached. It is a stopping assertion because front() needs a log that is not empty.
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->front().rfind("first notify", 0), 0u);
}

// A listener registered under two types goes on receiving sessions while either registration remains,
// under the key of one that remains.
TEST_F(Listeners, SessionEntryLastsUntilTheListenersLastRegistrationGoes) {
    const std::string price = listeners->add(first, "price");
    const std::string volume = listeners->add(first, "volume");
    const std::string other = listeners->add(second, "price");

    // The session entry carried the price key, so it moves to the volume key but keeps its place
    // ahead of the second listener.
    listeners->remove(price);
    listeners->startSession(1);
    EXPECT_THAT(*log, ElementsAre("first startSession " + volume, "second startSession " + other));

    log->clear();
    listeners->remove(volume);
    listeners->startSession(2);
    EXPECT_THAT(*log, ElementsAre("second startSession " + other));
    EXPECT_EQ(listeners->count(), 1);

    // Registered again, it is a new listener to the list and is given the description at once.
    log->clear();
    listeners->instrumentInfo(instrument("CL"));
    // Drops the line from the second listener, which was still registered when the description
    // arrived, so that only the call made by add is left to check.
    log->clear();
    const std::string again = listeners->add(first, "bid");
    EXPECT_THAT(*log, ElementsAre("first instrumentInfo " + again + " CL"));
}

TEST_F(Listeners, AGuidThatCannotBeMadeFailsTheAddAndChangesNothing) {
    // The source is replaced for the whole program, not just this fixture, so the previous one is
    // kept and put back below.
    const auto previous = fundara::setGuidSource([] { return std::string(); });
    testsupport::expectError([&] { listeners->add(first, "price"); }, static_cast<int32_t>(0x80040200u),
                             "Fundara::gGenerateGUID", "Can't create GUID");
    fundara::setGuidSource(previous);
    EXPECT_EQ(listeners->count(), 0);
    // The count alone would not reveal a leftover session entry; a session start would reach it
    // and appear in the log.
    listeners->startSession(1);
    EXPECT_THAT(*log, IsEmpty());
}

} // namespace
