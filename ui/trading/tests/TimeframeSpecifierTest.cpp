/*
 * Tests a control that takes a timeframe as a length and a unit, and the modal dialog built around
 * it. What the provider supports is set up first, then the root is handed over, which fills the
 * units list; typed or assigned text then raises Change, and the dialog enables Ok only while the
 * provider accepts the timeframe. A specifier takes a root only once, so tests that need several
 * setups create new controls. Dialog tests queue their clicks on the scripted runner before each
 * showing, since `showModal` returns only when the dialog is closed.
 */
#include "ui/trading/TimeframeSpecifier.h"
#include "ui/trading/fTimeframeSpecifier.h"

#include "platform/ErrorNumbers.h"
#include "testing/ErrorAssertions.h"
#include "ui/common/ControlPropertyBag.h"
#include "ui/common/ModalRunner.h"
#include "ui/common/TextMeasurer.h"
#include "ui/trading/tests/ControlFixture.h"

#include <algorithm>
#include <string>
#include <vector>

using controltest::expectApart;
using korvaneui::TimeframeSpecifier;
using namespace velmora;
using testsupport::errorNumber;
using testsupport::expectError;

namespace {

class Specifier : public controltest::ControlTest {
protected:
    // The properties are initialised before the handler is connected, so nothing raised by that
    // step reaches `events`.
    Specifier() {
        specifier.InitProperties();
        change = specifier.Change.connect([this] { events.push_back("Change"); });
    }

    std::vector<std::string> units() const {
        std::vector<std::string> out;
        for (const auto& item : specifier.TimeframeUnitsCombo.items())
            out.push_back(item.text);
        return out;
    }
    // Types each character through the keystroke filter, as the view does.
    void type(const std::string& keys) {
        // The filter judges a key against the text already in the field, so every accepted key
        // must be written before the next one is asked about. Refused keys are dropped and typing
        // goes on.
        for (char key : keys)
            if (specifier.acceptLengthKey(key))
                specifier.TimeframeLengthText.Text(specifier.TimeframeLengthText.Text() + key);
    }

    TimeframeSpecifier specifier;
    platform::Connection change;
};

} // namespace

TEST_F(Specifier, TheUnitsListFollowsWhatTheProviderSupports) {
    struct Case {
        const char* what;
        std::vector<TimePeriodUnits> supported;
        TimePeriodUnits defaultUnits;
        std::vector<std::string> listed;
        std::string selected;
    };
    // The default units are selected if they are listed. If not, a calendar unit takes their
    // place: Minutes when seconds are missing, Days when hours are. Seconds and volume never stand
    // in, so a default of days with only those two listed leaves the selection empty.
    const std::vector<Case> cases = {
        {"no provider", {}, TimePeriodMinutes, {}, ""},
        {"minutes to months and years, seconds as default",
         {TimePeriodMinutes, TimePeriodHours, TimePeriodDays, TimePeriodWeeks, TimePeriodMonths, TimePeriodYears},
         TimePeriodSeconds,
         {"Minutes", "Hours", "Days", "Weeks", "Months", "Years"},
         "Minutes"},
        {"every unit, in the list's order",
         {TimePeriodTickMovement, TimePeriodTickVolume, TimePeriodVolume, TimePeriodYears, TimePeriodMonths,
          TimePeriodWeeks, TimePeriodDays, TimePeriodHours, TimePeriodMinutes, TimePeriodSeconds},
         TimePeriodVolume,
         {"Seconds", "Minutes", "Hours", "Days", "Weeks", "Months", "Years", "Volume", "Tick Volume", "Tick Movement"},
         "Volume"},
        {"counts only: never a fallback",
         {TimePeriodSeconds, TimePeriodVolume},
         TimePeriodDays,
         {"Seconds", "Volume"},
         ""},
        {"days and weeks, hours as default",
         {TimePeriodDays, TimePeriodWeeks},
         TimePeriodHours,
         {"Days", "Weeks"},
         "Days"},
    };
    for (const auto& c : cases) {
        // Each case needs its own root and its own control, because a control that already has a
        // root refuses another one.
        auto caseRoot = korvane::createKorvaneAPI();
        auto provider = std::make_shared<testsupport::FakeBarDataProvider>("bars");
        // A length of 0 is how the control asks whether a unit is supported at all, so these
        // entries list the unit without making any real length valid.
        for (TimePeriodUnits u : c.supported)
            provider->periods.push_back({0, u});
        if (!c.supported.empty()) caseRoot->ServiceProviders()->add(provider);
        TimeframeSpecifier s;
        s.InitProperties();
        // Must come before the root: the selection is made while the list is filled, and changing
        // the default units later does not move it.
        s.DefaultUnits(c.defaultUnits);
        s.korvaneAPI(caseRoot);
        std::vector<std::string> listed;
        for (const auto& item : s.TimeframeUnitsCombo.items())
            listed.push_back(item.text);
        EXPECT_EQ(listed, c.listed) << c.what;
        EXPECT_EQ(s.TimeframeUnitsCombo.Text(), c.selected) << c.what;
        if (c.supported.empty()) {
            // With a root but an empty list the question is answered with false; only a missing
            // root makes it an error.
            EXPECT_FALSE(s.isTimeframeValid());
        }
    }
}

// The keystroke filter also sees a letter's key codes; the paste filter a whole new text.
TEST_F(Specifier, TheLengthFieldTakesDigitsUpTo2147483647Only) {
    // The field starts with the default length of 5, so it is emptied to leave just the typed
    // digits.
    specifier.TimeframeLengthText.Text("");
    type("5a-.%x 7");
    EXPECT_EQ(specifier.TimeframeLengthText.Text(), "57");
    // Nine digits, so one more still fits as long as the value stays in range: 8 would make
    // 2147483648, one too many, while 7 gives exactly the limit.
    specifier.TimeframeLengthText.Text("214748364");
    type("8");
    EXPECT_EQ(specifier.TimeframeLengthText.Text(), "214748364") << "2147483648 is refused";
    type("7");
    EXPECT_EQ(specifier.TimeframeLengthText.Text(), "2147483647");
    // At the limit even a 0 is refused, as it would multiply the value by ten.
    type("0123456789");
    EXPECT_EQ(specifier.TimeframeLengthText.Text(), "2147483647");
    // Backspace and tab pass although the field is full; otherwise a full field could not be
    // corrected or left by keyboard.
    EXPECT_TRUE(specifier.acceptLengthKey('\b'));
    EXPECT_TRUE(specifier.acceptLengthKey('\t'));

    struct Paste {
        std::string text;
        bool accepted;
    };
    // Empty text is accepted so that the field can be cleared. The rows of 40 and 10240 digits fit
    // no integer type, so the check has to refuse them without first converting them to a number.
    // A trailing space or an exponent is refused as well, although many number parsers accept
    // them.
    const std::vector<Paste> pastes = {{"", true},
                                       {"15", true},
                                       {"2147483647", true},
                                       {"2147483648", false},
                                       {std::string(40, '9'), false},
                                       {std::string(10240, '1'), false},
                                       {"-5", false},
                                       {"5 ", false},
                                       {"1e3", false},
                                       {"twelve", false}};
    for (const auto& p : pastes)
        EXPECT_EQ(TimeframeSpecifier::acceptLengthText(p.text), p.accepted) << p.text.substr(0, 20);
}

TEST_F(Specifier, ValidityAsksTheProviderAndALengthOfZeroIsNeverValid) {
    // The source is spelled with a capital F in "TimeFrame", unlike the class name, and it is
    // compared as text.
    expectError([&] { (void)specifier.isTimeframeValid(); }, platform::errors::InvalidState,
                "KorvaneUI25.TimeFrameSpecifier:isTimeframeValid", "No reference to KorvaneAPI supplied yet");
    expectError([&] { (void)specifier.timeframeDesignator(); }, platform::errors::InvalidState,
                "KorvaneUI25.TimeFrameSpecifier:timeframeDesignator", "No reference to KorvaneAPI supplied yet");
    // The entries of length 0 get Minutes and Hours listed; those with 5 and 2 are the timeframes
    // that count as valid. So 5 minutes passes, 7 minutes fails and 2 hours passes.
    supportPeriods({{0, TimePeriodMinutes}, {5, TimePeriodMinutes}, {0, TimePeriodHours}, {2, TimePeriodHours}});
    specifier.korvaneAPI(root);
    EXPECT_TRUE(specifier.isTimeframeValid()) << "5 minutes";
    specifier.TimeframeLengthText.Text("7");
    EXPECT_FALSE(specifier.isTimeframeValid());
    // Sets the length text and the selected units together, so no mixed pair such as 7 hours is
    // left behind.
    specifier.initialise(2, TimePeriodHours);
    EXPECT_TRUE(specifier.isTimeframeValid());
    const TimeframeDesignator tf = specifier.timeframeDesignator();
    EXPECT_EQ(tf.length, 2);
    EXPECT_EQ(tf.units, TimePeriodHours);
    // The provider answers yes for 0, as it does when asked after a unit: still no timeframe.
    specifier.initialise(0, TimePeriodMinutes);
    EXPECT_EQ(specifier.TimeframeLengthText.Text(), "0");
    EXPECT_FALSE(specifier.isTimeframeValid());
    // An empty length is merely invalid when asked about, but reading the timeframe has to convert
    // it and raises the conversion error. Callers should ask for validity before they read.
    specifier.TimeframeLengthText.Text("");
    EXPECT_FALSE(specifier.isTimeframeValid());
    EXPECT_EQ(errorNumber([&] { (void)specifier.timeframeDesignator(); }), platform::vberr::TypeMismatch);
}

TEST_F(Specifier, ChangeIsRaisedForTheLengthTheUnitsTextAndEveryClick) {
    supportUnits({TimePeriodMinutes, TimePeriodHours}, 10);
    specifier.korvaneAPI(root);
    // Drops whatever filling the list has raised, so the counts below belong to the typing and
    // picking alone.
    events.clear();
    // The keys are added to the 5 already there, giving 51 and then 512, with one Change for each
    // accepted key.
    type("12");
    EXPECT_EQ(events.size(), 2u);
    events.clear();
    specifier.TimeframeUnitsCombo.pick(1); // hours: a new text and a click
    EXPECT_EQ(events.size(), 2u);
    events.clear();
    specifier.TimeframeUnitsCombo.pick(1); // the same again: the click alone
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(Specifier, DefaultsAndInitialise) {
    supportUnits({TimePeriodMinutes, TimePeriodHours}, 10);
    EXPECT_EQ(specifier.DefaultLength(), 5);
    // Zero and negative lengths are refused before anything is stored, so the field still shows 5
    // afterwards.
    expectError([&] { specifier.DefaultLength(0); }, platform::errors::InvalidArgument,
                "KorvaneUI25.TimeFrameSpecifier:DefaultLength", "Value must be greater than zero");
    EXPECT_EQ(errorNumber([&] { specifier.DefaultLength(-3); }), platform::errors::InvalidArgument);
    EXPECT_EQ(specifier.TimeframeLengthText.Text(), "5");
    specifier.korvaneAPI(root);
    specifier.DefaultUnits(TimePeriodHours);
    EXPECT_EQ(specifier.TimeframeUnitsCombo.Text(), "Minutes") << "the list is not touched";
    specifier.initialise(3, TimePeriodDays); // not supported: the selection stays
    EXPECT_EQ(specifier.TimeframeUnitsCombo.Text(), "Minutes");
    // The units are remembered as the new default even though the list has no such item to select.
    EXPECT_EQ(specifier.DefaultUnits(), TimePeriodDays);
    specifier.initialise(3, TimePeriodHours);
    EXPECT_EQ(specifier.TimeframeUnitsCombo.Text(), "Hours");
}

TEST_F(Specifier, ASecondRootIsRefusedAndChangesNothing) {
    supportUnits({TimePeriodMinutes, TimePeriodHours}, 10);
    specifier.korvaneAPI(root);
    // Moves the selection off the default Minutes, so that a list rebuilt or reset by the refused
    // root would show.
    specifier.TimeframeUnitsCombo.ListIndex(1);
    auto other = korvane::createKorvaneAPI();
    other->ServiceProviders()->add(std::make_shared<testsupport::FakeBarDataProvider>("empty"));
    auto both = korvane::createKorvaneAPI();
    auto provider = std::make_shared<testsupport::FakeBarDataProvider>("b");
    // Hours is already listed from the first root, so adding it again breaks the rule that keys
    // are unique, and that error is what refuses the second root.
    provider->periods = {{0, TimePeriodHours}};
    both->ServiceProviders()->add(provider);
    EXPECT_EQ(errorNumber([&] { specifier.korvaneAPI(both); }), korvaneui::ListFieldModel::KeyNotUnique);
    EXPECT_EQ(units(), (std::vector<std::string>{"Minutes", "Hours"}));
    EXPECT_EQ(specifier.TimeframeUnitsCombo.Text(), "Hours");
    // The two roots answer differently here: the second one supports only a length of 0 for hours,
    // so a true answer can come only from the first.
    EXPECT_TRUE(specifier.isTimeframeValid()) << "still asks the first root: 5 hours";
    EXPECT_EQ(errorNumber([&] { specifier.korvaneAPI(nullptr); }), platform::vberr::ObjectNotSet);
}

TEST_F(Specifier, ResizingKeepsTheMinimumAndTheUnitsAtTheBottom) {
    // Both sizes are below the minimum and are raised to 1710 by 630. The width splits into two
    // halves of 855, and the units row starts at 300, which leaves 330 below it.
    specifier.Resize(1000, 300);
    EXPECT_EQ(specifier.Width(), 1710);
    EXPECT_EQ(specifier.Height(), 630);
    EXPECT_EQ(specifier.TimeframeUnitsCombo.Top(), 300);
    EXPECT_EQ(specifier.UnitsLabel.Top(), 300);
    EXPECT_EQ(specifier.TimeframeUnitsCombo.Left(), 855);
    EXPECT_EQ(specifier.TimeframeUnitsCombo.Width(), 855);
    EXPECT_EQ(specifier.TimeframeLengthText.Top(), 0);
    EXPECT_EQ(specifier.TimeframeLengthText.Width(), 855);
}

TEST_F(Specifier, MeasuredTextsWidenTheLabelsAndUnitsAndTheRowsStayApart) {
    // 120 twips a character, lines 300 high.
    specifier.textMeasurer(std::make_shared<korvaneui::FixedTextMeasurer>(120, 300));
    int32_t fitted = 0;
    auto c = specifier.Fitted.connect([&] { ++fitted; });
    // 6 characters at 120 plus 150 give 870, so the minimum width before any units are listed is
    // 870 + 855 = 1725.
    const int32_t labelWidth = 6 * 120 + 150; // "Length"
    EXPECT_EQ(specifier.minimumWidth(), labelWidth + 855) << "no units listed yet";
    supportUnits({TimePeriodMinutes, TimePeriodTickMovement}, 5);
    specifier.korvaneAPI(root);
    EXPECT_GE(fitted, 1);
    // 13 characters at 120 plus 450 give 2010, which with the label's 870 makes a minimum width of
    // 2880.
    const int32_t unitsWidth = 13 * 120 + 450; // "Tick Movement"
    EXPECT_EQ(specifier.minimumWidth(), labelWidth + unitsWidth);
    // Each row is 420 high, a line of 300 plus 120. The minimum keeps a gap of 15 between the rows
    // and the design one of 135, so the heights are 855 and 975.
    EXPECT_EQ(specifier.minimumHeight(), 420 + 15 + 420);
    EXPECT_EQ(specifier.designWidth(), labelWidth + unitsWidth);
    EXPECT_EQ(specifier.designHeight(), 420 + 135 + 420);
    EXPECT_EQ(specifier.Width(), specifier.minimumWidth());

    // A size of 0 is held at the minimum, where the controls are closest together, and 10000
    // leaves room to spare. In both the label keeps its width, so extra width goes to the fields.
    for (const int32_t size : {0, 10000}) {
        specifier.Resize(size, size);
        SCOPED_TRACE(size);
        expectApart({&specifier.LengthLabel, &specifier.TimeframeLengthText, &specifier.UnitsLabel,
                     &specifier.TimeframeUnitsCombo},
                    specifier.Width(), specifier.Height());
        EXPECT_EQ(specifier.TimeframeUnitsCombo.Left(), labelWidth);
        EXPECT_GE(specifier.TimeframeUnitsCombo.Width(), unitsWidth);
        EXPECT_EQ(specifier.TimeframeLengthText.Height(), 420);
        EXPECT_EQ(specifier.TimeframeUnitsCombo.Height(), 420);
    }
}

TEST_F(Specifier, TheFivePropertiesPersistOnlyWhenNotTheirDefaults) {
    korvaneui::MemoryPropertyBag bag;
    specifier.WriteProperties(bag);
    EXPECT_TRUE(bag.names().empty());
    std::vector<std::string> announced;
    auto c = specifier.PropertyChanged.connect([&](const std::string& name) { announced.push_back(name); });
    specifier.backColor(0x00112233);
    specifier.DefaultLength(15);
    specifier.DefaultUnits(TimePeriodHours);
    specifier.Enabled(false);
    specifier.foreColor(0x000000FF);
    // Five properties were set, but only Enabled announces its change; the other four must be read
    // back to be noticed.
    EXPECT_EQ(announced, (std::vector<std::string>{"Enabled"}));
    EXPECT_FALSE(specifier.TimeframeLengthText.Enabled());
    EXPECT_FALSE(specifier.TimeframeUnitsCombo.Enabled());
    specifier.WriteProperties(bag);
    // The same bag was written to above and stayed empty, so these names come from the second save
    // alone. They are in the order in which they were written.
    EXPECT_EQ(bag.names(),
              (std::vector<std::string>{"BackColor", "DefaultLength", "DefaultUnits", "Enabled", "ForeColor"}));

    TimeframeSpecifier loaded;
    loaded.ReadProperties(bag);
    EXPECT_EQ(loaded.backColor(), 0x00112233u);
    // A loaded colour must also reach the fields inside, not just the control's own property.
    EXPECT_EQ(loaded.TimeframeLengthText.BackColor(), 0x00112233u);
    EXPECT_EQ(loaded.DefaultLength(), 15);
    EXPECT_EQ(loaded.DefaultUnits(), TimePeriodHours);
    EXPECT_FALSE(loaded.Enabled());
    EXPECT_EQ(loaded.foreColor(), 0x000000FFu);

    // Values that cannot be read or applied give their defaults, and the others still load.
    korvaneui::MemoryPropertyBag bad;
    // The first three fail in different ways: 0 is a number but below the least length, and the
    // two texts convert to neither a unit nor a boolean. The colour is good and shows that loading
    // goes on after the failures.
    bad.store("DefaultLength", platform::Variant(int32_t{0}));
    bad.store("DefaultUnits", platform::Variant("hours"));
    bad.store("Enabled", platform::Variant("maybe"));
    bad.store("ForeColor", platform::Variant(int32_t{0xFF00}));
    TimeframeSpecifier fallback;
    fallback.ReadProperties(bad);
    EXPECT_EQ(fallback.DefaultLength(), 5);
    EXPECT_EQ(fallback.DefaultUnits(), TimePeriodMinutes);
    EXPECT_TRUE(fallback.Enabled());
    EXPECT_EQ(fallback.foreColor(), 0xFF00u);

    // Saving with an empty length fails with the conversion error, writing nothing.
    korvaneui::MemoryPropertyBag none;
    fallback.TimeframeLengthText.Text("");
    EXPECT_EQ(errorNumber([&] { fallback.WriteProperties(none); }), platform::vberr::TypeMismatch);
    EXPECT_TRUE(none.names().empty());
}

namespace {

// Shows the dialog directly through a runner of its own, without a selector around it.
class Dialog : public controltest::ControlTest {
protected:
    korvaneui::fTimeframeSpecifier dialog;
    korvaneui::ScriptedModalRunner runner;
};

} // namespace

TEST_F(Dialog, OpensWithFiveMinutesAndOkFollowsValidity) {
    // Ok starts disabled, as no timeframe can be valid before there is a root to ask.
    EXPECT_FALSE(dialog.OkButton.Enabled());
    supportPeriods({{0, TimePeriodMinutes}, {5, TimePeriodMinutes}, {7, TimePeriodMinutes}});
    dialog.korvaneAPI(root);
    EXPECT_EQ(dialog.TimeframeSpecifier1.TimeframeLengthText.Text(), "5");
    EXPECT_EQ(dialog.TimeframeSpecifier1.TimeframeUnitsCombo.Text(), "Minutes");
    EXPECT_TRUE(dialog.OkButton.Enabled());
    // Assigning the text is enough: its Change makes the dialog ask again. 6 is not among the
    // supported lengths and turns Ok off, and 7 turns it back on.
    dialog.TimeframeSpecifier1.TimeframeLengthText.Text("6");
    EXPECT_FALSE(dialog.OkButton.Enabled());
    dialog.TimeframeSpecifier1.TimeframeLengthText.Text("7");
    EXPECT_TRUE(dialog.OkButton.Enabled());

    runner.then([](korvaneui::ModalForm& f) { static_cast<korvaneui::fTimeframeSpecifier&>(f).OkClick(); });
    runner.showModal(dialog);
    EXPECT_FALSE(dialog.Visible());
    EXPECT_FALSE(dialog.cancelled());
    // The timeframe can still be read after the dialog has been hidden, because the form and its
    // fields outlive the showing.
    EXPECT_EQ(dialog.timeframeDesignator().length, 7);
}

TEST_F(Dialog, WithoutAProviderOkStaysDisabled) {
    dialog.korvaneAPI(root);
    EXPECT_EQ(dialog.TimeframeSpecifier1.TimeframeUnitsCombo.ListCount(), 0);
    EXPECT_FALSE(dialog.OkButton.Enabled());
    // Ok cannot be pressed while disabled: the showing goes on until Cancel.
    runner.then([](korvaneui::ModalForm& f) {
        auto& d = static_cast<korvaneui::fTimeframeSpecifier&>(f);
        // Does nothing while Ok is disabled, so the dialog is still visible and Cancel is needed
        // to end the showing.
        d.OkClick();
        EXPECT_TRUE(d.Visible());
        d.CancelClick();
    });
    runner.showModal(dialog);
    EXPECT_TRUE(dialog.cancelled());
}

TEST_F(Dialog, MeasuredCaptionsWidenTheButtonsAndTheDialogHoldsThemBesideTheSpecifier) {
    supportUnits({TimePeriodMinutes, TimePeriodTickMovement}, 5);
    dialog.korvaneAPI(root);
    EXPECT_EQ(dialog.Width(), korvaneui::fTimeframeSpecifier::DialogWidth);
    EXPECT_EQ(dialog.Height(), korvaneui::fTimeframeSpecifier::DialogHeight);
    int32_t fitted = 0;
    auto c = dialog.Fitted.connect([&] { ++fitted; });
    dialog.textMeasurer(std::make_shared<korvaneui::FixedTextMeasurer>(120, 300));
    // Connected after the root was set, so this counts the measuring alone: the dialog reports one
    // fit for the whole change.
    EXPECT_EQ(fitted, 1);

    const TimeframeSpecifier& s = dialog.TimeframeSpecifier1;
    // The specifier grows from its designed size in the dialog by exactly as much as its own
    // design has grown, so the room around it stays the same.
    EXPECT_EQ(s.Width(), 2535 + s.designWidth() - TimeframeSpecifier::DesignWidth);
    EXPECT_EQ(s.Height(), 855 + s.designHeight() - TimeframeSpecifier::DesignHeight);
    const auto& ok = dialog.OkButton;
    const auto& cancel = dialog.CancelButton;
    // 720 for the caption plus 300 gives 1020, and both buttons take it so that they line up.
    EXPECT_EQ(ok.Width(), 6 * 120 + 300); // "Cancel"
    EXPECT_EQ(cancel.Width(), ok.Width());
    EXPECT_EQ(ok.Height(), 420);
    EXPECT_EQ(ok.Left(), 120 + s.Width() + 105) << "the designed room beside the specifier";
    EXPECT_EQ(cancel.Top(), ok.Top() + ok.Height() + 105);
    EXPECT_EQ(dialog.Width(), ok.Left() + ok.Width() + 90);
    // The taller of the two columns decides: the specifier on the left or the stacked buttons on
    // the right, each with 120 below it.
    EXPECT_EQ(dialog.Height(), std::max(120 + s.Height() + 120, cancel.Top() + cancel.Height() + 120));
    expectApart({&ok, &cancel}, dialog.Width(), dialog.Height());
}

TEST_F(Dialog, CancelIsRememberedUntilTheNextShowing) {
    supportUnits({TimePeriodMinutes}, 10);
    dialog.korvaneAPI(root);
    runner.then([](korvaneui::ModalForm& f) { static_cast<korvaneui::fTimeframeSpecifier&>(f).CancelClick(); });
    runner.showModal(dialog);
    EXPECT_TRUE(dialog.cancelled());
    // After a cancel the fields still hold 5 minutes, but reading them raises an error, so a
    // caller must check `cancelled` first.
    expectError([&] { (void)dialog.timeframeDesignator(); }, platform::errors::InvalidState,
                "KorvaneUI25.fTimeframeSpecifier:timeframeDesignator", "Cancelled by user");
    // Closing through the frame counts as Cancel; a new showing clears the flag first.
    runner.then(
        [](korvaneui::ModalForm& f) { EXPECT_FALSE(static_cast<korvaneui::fTimeframeSpecifier&>(f).cancelled()); });
    runner.showModal(dialog);
    EXPECT_TRUE(dialog.cancelled());
    runner.then([](korvaneui::ModalForm& f) { static_cast<korvaneui::fTimeframeSpecifier&>(f).OkClick(); });
    runner.showModal(dialog);
    EXPECT_FALSE(dialog.cancelled());
    // Ok makes the timeframe readable again, and the two cancelled showings have left the length
    // at 5.
    EXPECT_EQ(dialog.timeframeDesignator().length, 5);
    EXPECT_EQ(runner.showings(), 3);
}
