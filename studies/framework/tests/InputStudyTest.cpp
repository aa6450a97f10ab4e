/*
 * Checks a source study that has named input values and passes raw events on to dependent studies
 * and listeners. The fixture gives every test a source "ES" with the inputs "Trade" and "Volume";
 * events go in through notify, and recording receivers show what came out, under which name and in
 * which order. The tests also cover the definition built from the inputs, tick sizes, the id and
 * the session clock that the source moves.
 */
#include "studies/framework/InputStudy.h"

#include "platform/LibraryKeyInternal.h"
#include "sessions/Session.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/tests/StudyTestSupport.h"

#include <gtest/gtest.h>

namespace indicore {
namespace {

using testing::number;
using testing::RecordingListener;
using testing::RecordingStudy;

// The tests that count value definitions rely on exactly two inputs being set up here, and those
// on tick sizes on "Trade" having 0.25.
class InputStudyTest : public testing::FrameworkTest {
protected:
    InputStudyTest() {
        source->initialiseSource(platform::libraryKey, "ES", 0, 0);
        source->addInputValue(platform::libraryKey, "Trade", "trades", InputTypeReal, true, 0.25);
        source->addInputValue(platform::libraryKey, "Volume", "volume", InputTypeInteger, false, 1);
    }
    // Builds an event as a feed would send it, under the source's own value name. Bar number and
    // bar start time are left for the test to set.
    StudyValueEvent raw(const std::string& name, double value, platform::Date t) {
        StudyValueEvent ev;
        ev.valueName = name;
        ev.value = platform::Variant(value);
        ev.timestamp = t;
        return ev;
    }
    // The member initialiser runs before the constructor body, so the source exists when the
    // constructor adds its inputs.
    std::shared_ptr<InputStudy> source = InputStudy::create(platform::libraryKey);
};

TEST_F(InputStudyTest, DescribesItsInputsAsValueDefinitions) {
    EXPECT_EQ(source->name(), "ES");
    EXPECT_EQ(source->instanceName(), "ES");
    EXPECT_EQ(source->instancePath(), "ES");
    EXPECT_EQ(source->numberOfBarsRequired(), 0);
    EXPECT_EQ(source->numberOfCachedValues(), 0);
    EXPECT_EQ(source->parameters(), nullptr);
    // The source is its own base study: it has nothing beneath it.
    EXPECT_EQ(source->baseStudy(), source);
    auto d = source->StudyDefinition();
    EXPECT_EQ(d->name(), "ES");
    EXPECT_EQ(d->defaultRegion(), DefaultRegionNone);
    auto trade = d->StudyValueDefinitions()->Item("Trade");
    EXPECT_TRUE(trade->isDefault());
    EXPECT_EQ(trade->description(), "trades");
    EXPECT_EQ(trade->valueType(), ValueTypeReal);
    EXPECT_EQ(d->StudyValueDefinitions()->Item("Volume")->valueType(), ValueTypeInteger);
    // A new copy each time: changing it leaves the source alone.
    d->StudyValueDefinitions()->add("Bid");
    // Compares pointers. Since d is still held, a new definition can't have been given the same
    // address by chance.
    EXPECT_NE(source->StudyDefinition(), d);
    EXPECT_EQ(source->StudyDefinition()->StudyValueDefinitions()->count(), 2);
    // No event has arrived yet, and reading position 0 then gives an empty value instead of an
    // error.
    EXPECT_TRUE(source->getStudyValue("Trade", 0).value.isEmpty());
}

// The input type is held as a plain number so that the table can also carry 9 and -1, which match
// none of the named types and end up as real.
TEST_F(InputStudyTest, EachInputTypeGivesTheValueTypeOfTheSameNumber) {
    struct Case {
        int32_t inputType;
        StudyValueTypes valueType;
    };
    const Case cases[] = {{InputTypeNone, ValueTypeNone},
                          {InputTypeInteger, ValueTypeInteger},
                          {InputTypeReal, ValueTypeReal},
                          {InputTypeString, ValueTypeString},
                          {InputTypeDate, ValueTypeDate},
                          {InputTypeBoolean, ValueTypeBoolean},
                          {9, ValueTypeReal}, // not an input type: the definition keeps its default
                          {-1, ValueTypeReal}};
    // A separate source keeps the fixture's two inputs out of the way. Each case adds an input
    // named after its number, such as "In9" or "In-1", because a repeated name would be refused.
    auto other = InputStudy::create(platform::libraryKey);
    for (const Case& c : cases) {
        const std::string name = "In" + std::to_string(c.inputType);
        other->addInputValue(platform::libraryKey, name, "", static_cast<StudyInputTypes>(c.inputType), false, 0);
        auto value = other->StudyDefinition()->StudyValueDefinitions()->Item(name);
        EXPECT_EQ(value->valueType(), c.valueType) << name;
        EXPECT_EQ(value->valueMode(), ValueModeNone);
    }
}

// An unknown name gives 0, not an error. Adding "TRADE" counts as a duplicate of "Trade" and
// throws, and the refused call must leave no trace: the tick size stays 0.25, not 0.5, and there
// are still two definitions.
TEST_F(InputStudyTest, TickSizesAreFoundWithoutRegardToCase) {
    EXPECT_EQ(source->getValueTicksize("trade"), 0.25);
    EXPECT_EQ(source->getValueTicksize("Bid"), 0.0);
    EXPECT_THROW(source->addInputValue(platform::libraryKey, "TRADE", "", InputTypeReal, false, 0.5), platform::Error);
    EXPECT_EQ(source->getValueTicksize("Trade"), 0.25);
    EXPECT_EQ(source->StudyDefinition()->StudyValueDefinitions()->count(), 2);
}

// The new size must arrive under the dependant's input name: "Trade" feeds the input "Price", so
// the study is told "Price", 0.5. The one record also shows that attaching the study sent no tick
// size, and the study on "Volume" hears nothing.
TEST_F(InputStudyTest, NewTickSizeReachesTheDependantsOfThatValue) {
    auto onTrade = std::make_shared<RecordingStudy>(std::vector<std::string>{"Price"});
    auto onVolume = std::make_shared<RecordingStudy>(std::vector<std::string>{"Size"});
    EXPECT_EQ(source->addStudy(onTrade, {"Trade"}, ReplayAll), nullptr); // attached at once
    source->addStudy(onVolume, {"Volume"}, 0);
    source->setValueTicksize(platform::libraryKey, "Trade", 0.5);
    EXPECT_EQ(source->getValueTicksize("Trade"), 0.5);
    ASSERT_EQ(onTrade->tickSizes.size(), 1u);
    EXPECT_EQ(onTrade->tickSizes[0], (std::pair<std::string, double>{"Price", 0.5}));
    EXPECT_TRUE(onVolume->tickSizes.empty());
}

TEST_F(InputStudyTest, TheSessionMovesBeforeAnyReceiverSeesTheValue) {
    const platform::Date t = platform::makeDate(2026, 3, 4, 10, 15);
    auto study = std::make_shared<RecordingStudy>(std::vector<std::string>{"Price"});
    auto listener = std::make_shared<RecordingListener>();
    std::vector<std::string> order;
    // The checks sit inside the callback because the order matters at the moment of delivery;
    // after notify returns, the session would show t even if it had moved last.
    study->onNotify = [&](StudyValueEvent& ev) {
        EXPECT_EQ(source->session()->sessionCurrentTime(), t);
        EXPECT_EQ(ev.barStartTime, 0);
        order.push_back("study");
    };
    listener->onNotify = [&](StudyValueEvent& ev) {
        EXPECT_EQ(ev.valueName, "Trade"); // listeners get the source's own value name
        order.push_back("listener");
    };
    source->addStudy(study, {"Trade"}, 0);
    // Registered in capitals on purpose: the name is matched without regard to case, yet the event
    // carries the spelling "Trade".
    source->addStudyValueListener(listener, "TRADE", 0);
    auto ev = raw("Trade", 100.25, t);
    // The source clears this field, so receivers see 0 and not 44000.
    ev.barStartTime = 44000;
    source->notify(ev);
    // Besides the order, this proves that both callbacks ran; otherwise the checks inside them
    // could be skipped unnoticed.
    EXPECT_EQ(order, (std::vector<std::string>{"study", "listener"}));
    EXPECT_EQ(source->timestamp(), t);
    ASSERT_EQ(study->received.size(), 1u);
    EXPECT_EQ(study->received[0].valueName, "Price");
    EXPECT_EQ(number(study->received[0].value), 100.25);
    // The same event is sent again after removal, so the listener's count must stay at 1.
    source->removeStudyValueListener(listener);
    source->notify(ev);
    EXPECT_EQ(listener->received.size(), 1u);
}

// The id is neither the name nor derived from it alone: it survives a change to "NQ", and a second
// source also called "ES" gets a different one.
TEST_F(InputStudyTest, RenamingKeepsTheId) {
    const std::string id = source->id();
    EXPECT_FALSE(id.empty());
    EXPECT_NE(id, "ES");
    source->name("NQ");
    EXPECT_EQ(source->id(), id);
    EXPECT_EQ(source->StudyDefinition()->name(), "NQ");
    auto other = InputStudy::create(platform::libraryKey);
    other->initialiseSource(platform::libraryKey, "ES", 0, 0);
    EXPECT_NE(other->id(), id);
}

// The source's timestamp and its session's current time move together, here without any event. The
// fractions used are exact in binary, so plain equality is enough.
TEST_F(InputStudyTest, SessionTimesComeFromTheManager) {
    source->setSessionTimes(platform::libraryKey, 0.375, 0.6875);
    EXPECT_EQ(source->session()->sessionStartTime(), 0.375);
    EXPECT_EQ(source->session()->sessionEndTime(), 0.6875);
    source->setSessionCurrentTime(45000.5);
    EXPECT_EQ(source->timestamp(), 45000.5);
    EXPECT_EQ(source->session()->sessionCurrentTime(), 45000.5);
}

} // namespace
} // namespace indicore
