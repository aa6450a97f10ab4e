/*
 * Drives a timeframe list control against a faked provider and checks what it lists, selects,
 * raises as events and measures. A test first says what the provider supports, then hands over
 * `root`, because the list is built at that moment from what is supported; after that it picks
 * items as a user would or sets timeframes from code. Results are read back from the combo's
 * items, the control's text and the `events` log that the fixture's Click handler fills. Where
 * "Custom" is picked, the modal dialog is answered by a step queued beforehand on the scripted
 * runner.
 */
#include "ui/trading/TimeframeSelector.h"
#include "ui/trading/fTimeframeSpecifier.h"

#include "platform/ErrorNumbers.h"
#include "testing/ErrorAssertions.h"
#include "ui/common/ControlPropertyBag.h"
#include "ui/common/ModalRunner.h"
#include "ui/common/TextMeasurer.h"
#include "ui/trading/tests/ControlFixture.h"
#include "velmora/UtilityGlobals.h"

#include <string>
#include <vector>

using korvaneui::TimeframeSelector;
using namespace velmora;
using testsupport::errorNumber;
using testsupport::expectError;

namespace {

// Seconds and the counted units such as volume are left out, so lists expected from this set hold
// none of them. At namespace scope the list's backing array lives for the whole run, so every test
// can pass it on.
constexpr std::initializer_list<TimePeriodUnits> kTimeUnits = {TimePeriodMinutes, TimePeriodHours,  TimePeriodDays,
                                                               TimePeriodWeeks,   TimePeriodMonths, TimePeriodYears};

class Selector : public controltest::ControlTest {
protected:
    // The runner goes in before any test can pick "Custom", so the dialog is answered by script.
    // The handler reads the text while Click is being raised, so a logged entry also proves that
    // the new text was already in place by then.
    Selector() {
        selector.InitProperties();
        selector.modalRunner(runner);
        click = selector.Click.connect([this] { events.push_back("Click " + selector.Text()); });
    }

    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (const auto& item : selector.TimeframeCombo.items())
            out.push_back(item.text);
        return out;
    }
    // The items around the one with this text.
    std::vector<std::string> around(const std::string& text) const {
        // An empty string stands for the end of the list on that side. A text that is not listed
        // makes `IndexOfKey` raise an error, so the cast never sees a negative index for it.
        const auto all = listed();
        const auto i = static_cast<size_t>(selector.TimeframeCombo.IndexOfKey(text));
        return {i > 0 ? all[i - 1] : "", all[i], i + 1 < all.size() ? all[i + 1] : ""};
    }
    // Goes through the combo's own `pick`, which raises Click as a user's choice does; setting a
    // timeframe on the selector does not.
    void pick(const std::string& text) { selector.TimeframeCombo.pick(selector.TimeframeCombo.IndexOfKey(text)); }
    static std::string text(int32_t length, TimePeriodUnits units) { return timeframeToString({length, units}); }

    TimeframeSelector selector;
    std::shared_ptr<korvaneui::ScriptedModalRunner> runner = std::make_shared<korvaneui::ScriptedModalRunner>();
    platform::Connection click;
};

// Builds the expected list in the order given, with "Custom" in front, since that item is listed
// whatever the provider supports.
std::vector<std::string> texts(std::initializer_list<TimeframeDesignator> timeframes) {
    std::vector<std::string> out{"Custom"};
    for (const auto& tf : timeframes)
        out.push_back(timeframeToString(tf));
    return out;
}

} // namespace

TEST_F(Selector, WithoutAProviderOnlyCustomIsListedAndNothingSelected) {
    selector.korvaneAPI(root);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Custom"}));
    EXPECT_EQ(selector.TimeframeCombo.ListIndex(), -1);
    // The root is set here, so the getter gets past its check for one and fails for want of a
    // selected timeframe, with a different error from the one raised without a root.
    EXPECT_EQ(errorNumber([&] { (void)selector.timeframeDesignator(); }), platform::vberr::ObjectNotSet);
}

TEST_F(Selector, TheStandardTimeframesAreFilteredBySupport) {
    supportUnits(kTimeUnits);
    selector.korvaneAPI(root);
    EXPECT_EQ(listed(), texts({{1, TimePeriodMinutes},
                               {2, TimePeriodMinutes},
                               {3, TimePeriodMinutes},
                               {4, TimePeriodMinutes},
                               {5, TimePeriodMinutes},
                               {8, TimePeriodMinutes},
                               {10, TimePeriodMinutes},
                               {13, TimePeriodMinutes},
                               {15, TimePeriodMinutes},
                               {20, TimePeriodMinutes},
                               {21, TimePeriodMinutes},
                               {30, TimePeriodMinutes},
                               {34, TimePeriodMinutes},
                               {55, TimePeriodMinutes},
                               {1, TimePeriodHours},
                               {1, TimePeriodDays},
                               {1, TimePeriodWeeks},
                               {1, TimePeriodMonths}}));
    // With 5 minutes supported it is the default selected, although four shorter timeframes stand
    // before it in the list.
    EXPECT_EQ(selector.Text(), text(5, TimePeriodMinutes));
    const TimeframeDesignator tf = selector.timeframeDesignator();
    EXPECT_EQ(tf.length, 5);
    EXPECT_EQ(tf.units, TimePeriodMinutes);
}

TEST_F(Selector, SecondsAndVolumeOnlyListTheirsAndSelectNoDefault) {
    supportUnits({TimePeriodSeconds, TimePeriodVolume});
    selector.korvaneAPI(root);
    EXPECT_EQ(listed(), texts({{5, TimePeriodSeconds},
                               {15, TimePeriodSeconds},
                               {30, TimePeriodSeconds},
                               {100, TimePeriodVolume},
                               {1000, TimePeriodVolume}}));
    // Five timeframes are listed, yet none of them serves as a default, so the index stays at -1
    // instead of falling to the first item.
    EXPECT_EQ(selector.TimeframeCombo.ListIndex(), -1);
}

TEST_F(Selector, TheFirstSupportedDefaultIsSelected) {
    // The day is named first and 30 minutes last, yet 30 minutes is selected: the provider's order
    // does not decide the default.
    supportPeriods({{1, TimePeriodDays}, {1, TimePeriodHours}, {30, TimePeriodMinutes}});
    selector.korvaneAPI(root);
    EXPECT_EQ(selector.Text(), text(30, TimePeriodMinutes));
}

TEST_F(Selector, ATimeframeSetGoesInItsSortedPlace) {
    supportUnits({TimePeriodMinutes, TimePeriodHours, TimePeriodDays, TimePeriodWeeks, TimePeriodMonths,
                  TimePeriodYears, TimePeriodVolume});
    selector.korvaneAPI(root);
    struct Case {
        TimeframeDesignator tf;
        std::string before;
        std::string after;
    };
    // Units are compared before lengths, so 90 minutes stands before 1 hour although it lasts
    // longer. Years sort after volume, which puts 2 years at the very end. The cases build on each
    // other, as each inserted timeframe stays listed for those that follow, so a new case must
    // allow for its predecessors as neighbours.
    const std::vector<Case> cases = {
        {{7, TimePeriodMinutes}, text(5, TimePeriodMinutes), text(8, TimePeriodMinutes)},
        {{90, TimePeriodMinutes}, text(55, TimePeriodMinutes), text(1, TimePeriodHours)},
        {{2, TimePeriodHours}, text(1, TimePeriodHours), text(1, TimePeriodDays)},
        {{500, TimePeriodVolume}, text(100, TimePeriodVolume), text(1000, TimePeriodVolume)},
        {{2, TimePeriodYears}, text(1000, TimePeriodVolume), ""},
    };
    for (const auto& c : cases) {
        selector.timeframeDesignator(c.tf);
        const std::string t = text(c.tf.length, c.tf.units);
        EXPECT_EQ(selector.Text(), t);
        EXPECT_EQ(around(t), (std::vector<std::string>{c.before, t, c.after})) << t;
    }
    EXPECT_TRUE(events.empty()) << "setting raises no Click";

    // A listed timeframe is only selected; an unsupported one, or one of no length, changes nothing.
    const size_t count = listed().size();
    selector.selectTimeframe({7, TimePeriodMinutes});
    EXPECT_EQ(listed().size(), count);
    EXPECT_EQ(selector.Text(), text(7, TimePeriodMinutes));
    // Seconds are not among the units supported above, and the two calls after it fail on length
    // alone, as minutes are supported. All three are ignored without an error.
    selector.selectTimeframe({3, TimePeriodSeconds});
    selector.selectTimeframe({0, TimePeriodMinutes});
    selector.selectTimeframe({-5, TimePeriodMinutes});
    EXPECT_EQ(listed().size(), count);
    EXPECT_EQ(selector.Text(), text(7, TimePeriodMinutes));

    // A new root rebuilds the list: what was inserted goes, the first default is selected again.
    selector.korvaneAPI(root);
    // Looking up a text that is gone raises an error instead of returning -1, so the error itself
    // is the proof of removal.
    EXPECT_EQ(errorNumber([&] { selector.TimeframeCombo.IndexOfKey(text(7, TimePeriodMinutes)); }),
              korvaneui::ListFieldModel::ElementNotFound);
    EXPECT_EQ(selector.Text(), text(5, TimePeriodMinutes));
}

TEST_F(Selector, CustomOpensTheDialogAndCancelRestoresThePreviousChoiceWithoutAClick) {
    supportUnits(kTimeUnits);
    selector.korvaneAPI(root);
    pick(text(15, TimePeriodMinutes));
    EXPECT_EQ(events, (std::vector<std::string>{"Click 15 Minutes"}));
    events.clear();

    // The step must be queued before "Custom" is picked, because the pick shows the dialog and
    // returns only once the showing has ended.
    runner->then([](korvaneui::ModalForm& f) { static_cast<korvaneui::fTimeframeSpecifier&>(f).CancelClick(); });
    pick("Custom");
    EXPECT_EQ(runner->showings(), 1);
    EXPECT_EQ(selector.Text(), text(15, TimePeriodMinutes));
    EXPECT_TRUE(events.empty());

    // The dialog keeps what was last entered; 7 minutes with Ok is inserted, selected and clicked.
    runner->then([](korvaneui::ModalForm& f) {
        // The cast holds because the only form the selector shows through this runner is the
        // timeframe dialog. Only the length is typed; the units stay at Minutes, which gives 7
        // minutes.
        auto& d = static_cast<korvaneui::fTimeframeSpecifier&>(f);
        d.TimeframeSpecifier1.TimeframeLengthText.Text("7");
        d.OkClick();
    });
    pick("Custom");
    EXPECT_EQ(selector.Text(), text(7, TimePeriodMinutes));
    EXPECT_EQ(events, (std::vector<std::string>{"Click 7 Minutes"}));
    EXPECT_EQ(around(text(7, TimePeriodMinutes))[0], text(5, TimePeriodMinutes));
    // Stops the test on null, as the next line reads through the pointer.
    ASSERT_NE(selector.dialog(), nullptr);
    EXPECT_EQ(selector.dialog()->TimeframeSpecifier1.TimeframeLengthText.Text(), "7");
}

TEST_F(Selector, ChangeFollowsTheListsText) {
    supportUnits(kTimeUnits);
    int changes = 0;
    // Connected before the root is set, so the selection of the default is counted too.
    auto c = selector.Change.connect([&] { ++changes; });
    selector.korvaneAPI(root);
    EXPECT_EQ(changes, 1) << "the default selected";
    // The first call moves the text from 5 minutes to 1 hour and makes the count 2; the second
    // finds the same text and raises nothing.
    selector.selectTimeframe({1, TimePeriodHours});
    selector.selectTimeframe({1, TimePeriodHours});
    EXPECT_EQ(changes, 2);
}

TEST_F(Selector, MembersFailWithoutARoot) {
    // The getter and the setter report the same source name, so the error alone does not tell
    // which of them was called.
    expectError([&] { (void)selector.timeframeDesignator(); }, platform::errors::InvalidState,
                "KorvaneUI25.TimeframeSelector:timeframeDesignator", "No reference to KorvaneAPI supplied yet");
    expectError(
        [&] {
            selector.timeframeDesignator({5, TimePeriodMinutes});
        },
        platform::errors::InvalidState, "KorvaneUI25.TimeframeSelector:timeframeDesignator",
        "No reference to KorvaneAPI supplied yet");
    expectError(
        [&] {
            selector.selectTimeframe({5, TimePeriodMinutes});
        },
        platform::errors::InvalidState, "KorvaneUI25.TimeframeSelector:selectTimeframe",
        "No reference to KorvaneAPI supplied yet");
    // A null root is refused with its own error and leaves the list as it was before any root,
    // with "Custom" alone.
    EXPECT_EQ(errorNumber([&] { selector.korvaneAPI(nullptr); }), platform::vberr::ObjectNotSet);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Custom"}));
}

TEST_F(Selector, MeasuredItemsGiveTheListItsLeastWidthAndHeight) {
    selector.textMeasurer(std::make_shared<korvaneui::FixedTextMeasurer>(120, 300));
    int32_t fitted = 0;
    auto c = selector.Fitted.connect([&] { ++fitted; });
    // A line of 300 plus 120 around it gives 420, already before a root is set.
    EXPECT_EQ(selector.Height(), 420);
    supportUnits({TimePeriodMinutes, TimePeriodTickMovement}, 30);
    selector.korvaneAPI(root);
    EXPECT_GE(fitted, 1);
    // 16 characters at 120 make 1920, and 450 on top gives 2370.
    const int32_t widest = 16 * 120 + 450; // "20 Tick Movement"
    EXPECT_EQ(selector.minimumWidth(), widest);
    EXPECT_EQ(selector.designWidth(), TimeframeSelector::DesignWidth) << "wide enough as designed";
    // Both sizes asked for are too small: the width is held at 2370 and the height at 420.
    selector.Resize(100, 100);
    EXPECT_EQ(selector.Width(), widest);
    EXPECT_EQ(selector.TimeframeCombo.Width(), widest);
    EXPECT_EQ(selector.Height(), 420);
    // An item wider than the design, whenever it comes, widens the list and the control.
    selector.TimeframeCombo.AddItem(std::string(40, 'x'));
    // 40 characters at 120 plus 450 make 5250. The width rises from 2370 to that without another
    // `Resize`.
    EXPECT_EQ(selector.minimumWidth(), 40 * 120 + 450);
    EXPECT_EQ(selector.designWidth(), 40 * 120 + 450);
    EXPECT_EQ(selector.Width(), 40 * 120 + 450);
}

TEST_F(Selector, TheListTakesTheWidthAndGivesItsHeightAndColoursPersist) {
    // Only the width is taken over; the height stays at the list's own 330, whatever is asked for.
    selector.Resize(5000, 2000);
    EXPECT_EQ(selector.Height(), 330);
    EXPECT_EQ(selector.TimeframeCombo.Width(), 5000);
    korvaneui::MemoryPropertyBag bag;
    selector.WriteProperties(bag);
    EXPECT_TRUE(bag.names().empty());
    selector.foreColor(0x00FF0000);
    selector.WriteProperties(bag);
    EXPECT_EQ(bag.names(), (std::vector<std::string>{"ForeColor"}));
    TimeframeSelector loaded;
    loaded.ReadProperties(bag);
    // The stored colour comes back, while the background, missing from the bag because it was
    // never changed, falls to its default.
    EXPECT_EQ(loaded.foreColor(), 0x00FF0000u);
    EXPECT_EQ(loaded.backColor(), korvaneui::SystemColorWindowBackground);
}
