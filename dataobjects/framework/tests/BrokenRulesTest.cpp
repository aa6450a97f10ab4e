/*
 * Checks which events and display calls the rule set makes, in what order, and where an error
 * stops them. Each case of the table gets a new Fixture, prepares it, empties the log, acts, then
 * compares the whole log and the final count. The separate tests cover a set without a display and
 * failures provoked in the display or a handler, which clear and errorDisplay pass on but
 * ruleBroken logs.
 */
#include "dataobjects/framework/cBrokenRules.h"

#include "testing/ErrorAssertions.h"
#include "testing/LogCapture.h"
#include "testing/fakes/CallLog.h"
#include "testing/fakes/FakeValidationErrorDisplay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::CallLog;

class Rule : public scaffa::IValidationError {
public:
    explicit Rule(int32_t n) : number(n) {}
    int32_t errorNumber() const override { return number; }
    std::string errorDescription() const override { return "rule " + std::to_string(number); }
    int32_t number;
};

// Each call makes a distinct object, so the cases also show that rules are matched by number and
// not by pointer.
std::shared_ptr<Rule> rule(int32_t n) {
    return std::make_shared<Rule>(n);
}

// A set with a display attached, whose events and display calls land in one call log in order.
struct Fixture {
    std::shared_ptr<CallLog> log = testsupport::makeCallLog();
    std::shared_ptr<testsupport::FakeValidationErrorDisplay> display =
        std::make_shared<testsupport::FakeValidationErrorDisplay>(log);
    std::shared_ptr<scaffa::cBrokenRules> rules = scaffa::createBrokenRules();
    // The handlers capture this, so a Fixture must stay where it was built. The connections are
    // declared after log and rules, and so are destroyed before them.
    platform::Connection broken =
        rules->evBrokenRule.connect([this](int32_t n) { log->push_back("evBrokenRule " + std::to_string(n)); });
    platform::Connection none = rules->evNoBrokenRules.connect([this] { log->push_back("evNoBrokenRules"); });

    explicit Fixture(bool withDisplay = true) {
        // The set is still empty here, so attaching the display logs nothing.
        if (withDisplay) rules->errorDisplay(display);
    }
};

struct Case {
    const char* name;
    std::function<void(Fixture&)> before; // not logged
    std::function<void(Fixture&)> act;
    std::vector<std::string> calls;
    int count;
};

TEST(BrokenRules, EdgeCases) {
    const std::vector<Case> cases{
        {"breaking a rule twice tells once",
         [](Fixture&) {},
         [](Fixture& f) {
             EXPECT_TRUE(f.rules->ruleBroken(rule(10000), true));
             EXPECT_TRUE(f.rules->ruleBroken(rule(10000), true));
         },
         {"evBrokenRule 10000", "addError 10000"},
         1},
        {"clearing an unbroken rule does nothing",
         [](Fixture& f) { f.rules->ruleBroken(rule(10001), true); },
         [](Fixture& f) { EXPECT_FALSE(f.rules->ruleBroken(rule(10000), false)); },
         {},
         1},
        {"clearing the first of two raises nothing, the last raises evNoBrokenRules once",
         [](Fixture& f) {
             f.rules->ruleBroken(rule(10000), true);
             f.rules->ruleBroken(rule(10001), true);
         },
         [](Fixture& f) {
             EXPECT_FALSE(f.rules->ruleBroken(rule(10000), false));
             EXPECT_FALSE(f.rules->ruleBroken(rule(10001), false));
         },
         {"removeError 10000", "removeError 10001", "evNoBrokenRules", "noErrors"},
         0},
        {"clear on an empty set still raises and calls noErrors",
         [](Fixture&) {},
         [](Fixture& f) { f.rules->clear(); },
         {"evNoBrokenRules", "noErrors"},
         0},
        {"clear forgets the rules without removeError",
         [](Fixture& f) {
             f.rules->ruleBroken(rule(10000), true);
             f.rules->ruleBroken(rule(10001), true);
         },
         [](Fixture& f) { f.rules->clear(); },
         {"evNoBrokenRules", "noErrors"},
         0},
        {"a display set while two rules are broken is shown both in breaking order",
         [](Fixture& f) {
             // Detaches the fixture's display so that it has not seen the two rules when act
             // attaches it. 10005 is broken before 10002 to tell breaking order from numeric
             // order.
             f.rules->errorDisplay(nullptr);
             f.rules->ruleBroken(rule(10005), true);
             f.rules->ruleBroken(rule(10002), true);
         },
         [](Fixture& f) { f.rules->errorDisplay(f.display); },
         {"addError 10005", "addError 10002"},
         2},
        {"two objects with one number are one rule",
         [](Fixture& f) { f.rules->ruleBroken(rule(10031), true); },
         [](Fixture& f) {
             // The number is already recorded, so this logs nothing; the third object then removes
             // the entry the first one made.
             EXPECT_TRUE(f.rules->ruleBroken(rule(10031), true));
             EXPECT_FALSE(f.rules->ruleBroken(rule(10031), false));
         },
         {"removeError 10031", "evNoBrokenRules", "noErrors"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.before(f);
        // Drops what the preparation logged, so the comparison sees the effects of act alone.
        f.log->clear();
        c.act(f);
        EXPECT_EQ(*f.log, c.calls);
        EXPECT_EQ(f.rules->count(), c.count);
    }
}

TEST(BrokenRules, WithoutDisplayOnlyEventsAreRaised) {
    Fixture f(false);
    f.rules->ruleBroken(rule(7), true);
    f.rules->ruleBroken(rule(7), false);
    EXPECT_THAT(*f.log, ElementsAre("evBrokenRule 7", "evNoBrokenRules"));
}

TEST(BrokenRules, DisplayErrorInClearReachesTheCaller) {
    Fixture f;
    f.display->failOn = "noErrors";
    testsupport::expectError([&] { f.rules->clear(); }, 1234, "FakeValidationErrorDisplay", "noErrors failed");
    // clear raises the event before it calls the display, so the handler has run although noErrors
    // then fails.
    EXPECT_THAT(*f.log, ElementsAre("evNoBrokenRules", "noErrors"));
}

TEST(BrokenRules, DisplayErrorWhenSetReachesTheCaller) {
    Fixture f(false);
    f.rules->ruleBroken(rule(1), true);
    f.rules->ruleBroken(rule(2), true);
    f.display->failOn = "addError";
    testsupport::expectError([&] { f.rules->errorDisplay(f.display); }, 1234);
    // The first failing addError ends the loop, so rule 2 is not shown. The two events come from
    // breaking the rules before a display was attached.
    EXPECT_THAT(*f.log, ElementsAre("evBrokenRule 1", "evBrokenRule 2", "addError 1"));
}

// An entity's setter relies on ruleBroken's answer: a failing display or handler ends the call where it
// failed, the rule stays recorded, and the error is written to the log rather than lost.
TEST(BrokenRules, ErrorsInsideRuleBrokenEndItQuietlyAndAreLogged) {
    testsupport::LogCapture capture;
    Fixture f;
    f.display->failOn = "addError";
    EXPECT_TRUE(f.rules->ruleBroken(rule(3), true));
    // breakRule adds the rule before it calls out, so the failed addError leaves it recorded.
    EXPECT_EQ(f.rules->count(), 1);

    f.display->failOn = "removeError";
    EXPECT_FALSE(f.rules->ruleBroken(rule(3), false));
    EXPECT_EQ(f.rules->count(), 0);
    // The steps after the failing call were skipped: no evNoBrokenRules, no noErrors.
    EXPECT_THAT(*f.log, ElementsAre("evBrokenRule 3", "addError 3", "removeError 3"));

    // This handler has to stay attached after the statement: it must throw in the next call,
    // before addError is reached.
    f.rules->evBrokenRule.connect([](int32_t) { throw platform::Error(99, "handler", "handler failed"); }).release();
    EXPECT_TRUE(f.rules->ruleBroken(rule(4), true));
    EXPECT_TRUE(f.rules->ruleBroken(nullptr, true));
    // Rule 4 was added before its event was raised, and the null rule failed before anything was
    // added.
    EXPECT_EQ(f.rules->count(), 1);
    // One entry for each failed call: addError and removeError for rule 3, the handler for rule 4,
    // and the null rule.
    EXPECT_EQ(capture.entries().size(), 4u);
    EXPECT_TRUE(capture.contains("handler failed"));
}

} // namespace
