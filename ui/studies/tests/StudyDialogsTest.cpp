// The digit filter, the store of default configurations, the simple colour picker and the "Configure a
// Study" dialog's buttons, played through the scripted modal runner.
#include "ui/studies/StudyDialogs.h"
#include "platform/Error.h"
#include "ui/studies/tests/ConfigurerFixture.h"

#include <gtest/gtest.h>

using namespace indicataui;
using namespace indicatauitest;

namespace {

// The default configurations and the custom colours are reached through free functions and outlive
// a fixture object. They are reset before each test and again after it, so neither earlier nor
// later tests see what a test stored.
class StudyDialogsTest : public ::testing::Test, public ConfigurerSetup {
protected:
    void SetUp() override { resetStudyDialogState(); }
    void TearDown() override { resetStudyDialogState(); }
};

TEST_F(StudyDialogsTest, DigitFilter) {
    for (int32_t key : {int32_t{'0'}, int32_t{'9'}}) {
        // The filter changes its argument in place, so it gets a copy and the original key is kept
        // for the comparison.
        int32_t k = key;
        filterDigitKey(k);
        EXPECT_EQ(k, key);
    }
    // The slash and the colon are the characters just before '0' and just after '9', so they check
    // both ends of the range. Key 8 is the backspace, which is turned into 0 like the letters and
    // signs.
    for (int32_t key : {int32_t{'/'}, int32_t{':'}, int32_t{'a'}, int32_t{'-'}, int32_t{'.'}, int32_t{8}}) {
        int32_t k = key;
        filterDigitKey(k);
        EXPECT_EQ(k, 0) << key;
    }
}

TEST_F(StudyDialogsTest, TheDefaultStoreKeysByNameAndLibraryAndHandsOutIndependentClones) {
    EXPECT_EQ(getDefaultStudyConfiguration("Stochastic", "L"), nullptr);
    EXPECT_EQ(defaultConfigurationKey("Stochastic", "L"), "$$Stochastic$$L$$");
    auto first = std::make_shared<plotkit::StudyConfiguration>();
    first->name("Stochastic");
    first->StudyLibraryName("L");
    first->parameters(knobbox::createParameters());
    first->parameters()->setParameterValue("K", "5");
    first->underlyingStudy(configured->item(1)->study());
    setDefaultStudyConfiguration(first);
    auto second = first->clone();
    second->parameters()->setParameterValue("K", "9");
    // The clone has the same name and library, so it replaces the first entry: K is read back as
    // "9", not "5".
    setDefaultStudyConfiguration(second);
    // Looked up in lower case although it was stored with capitals, so the case of name and
    // library must not matter.
    auto found = getDefaultStudyConfiguration("stochastic", "l");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->parameters()->getParameterValue("K"), "9");
    // The stored entry carries no base study, while the object passed in by the caller keeps its
    // own.
    EXPECT_EQ(found->underlyingStudy(), nullptr);
    EXPECT_NE(first->underlyingStudy(), nullptr);
    // Alters the configuration that was handed out. The next lookup must still give K as "9" and
    // the old region, which holds only if the store does not share its object.
    found->parameters()->setParameterValue("K", "1");
    found->chartRegionName("Other");
    auto again = getDefaultStudyConfiguration("Stochastic", "L");
    EXPECT_EQ(again->parameters()->getParameterValue("K"), "9");
    EXPECT_NE(again->chartRegionName(), "Other");
}

TEST_F(StudyDialogsTest, ThePickerOffersTwentySwatchesAndReturnsTheStartOnEscOrCancel) {
    const auto& swatches = fSimpleColorPicker::swatches();
    // The position in this list is the place on the form and the number is the swatch's index.
    // Place 14, for example, holds index 6 and has its top at 360 + 120 * 14 = 2040.
    const std::vector<int32_t> order{0, 1, 10, 2, 11, 12, 13, 14, 15, 16, 17, 18, 4, 5, 6, 3, 7, 8, 9, 19};
    for (size_t place = 0; place < swatches.size(); ++place) {
        EXPECT_EQ(swatches[place].index, order[place]);
        EXPECT_EQ(swatches[place].top, 360 + 120 * static_cast<int32_t>(place));
    }
    EXPECT_EQ(swatches[1].color, 0x000000FFu);
    EXPECT_EQ(swatches[14].color, 0x004040C0u);

    korvaneui::ScriptedModalRunner runner;
    // Sets the start colour and the option before showing, as the picker is modal and the queued
    // step runs inside showModal. The result is read after it has closed.
    auto show = [&runner](fSimpleColorPicker& picker, OleColor start, bool allowNoColor) {
        picker.initialColor(start);
        picker.noColorEnabled(allowNoColor);
        runner.showModal(picker);
        return picker.selectedColor();
    };
    fSimpleColorPicker esc;
    // Each step queued with then is used up by the next showing, so every picker below queues its
    // own click first.
    runner.then([](korvaneui::ModalForm& f) { static_cast<fSimpleColorPicker&>(f).escape(); });
    EXPECT_EQ(show(esc, 0x123456u, true), 0x123456u);
    fSimpleColorPicker swatch;
    runner.then([](korvaneui::ModalForm& f) { static_cast<fSimpleColorPicker&>(f).swatchClick(2); });
    EXPECT_EQ(show(swatch, 0x123456u, false), 0x00FF0000u);
    fSimpleColorPicker disabled;
    runner.then([](korvaneui::ModalForm& f) { static_cast<fSimpleColorPicker&>(f).noColorClick(); });
    EXPECT_EQ(show(disabled, 0x123456u, false), 0x123456u); // disabled: the frame closes it
    fSimpleColorPicker noColor;
    runner.then([](korvaneui::ModalForm& f) { static_cast<fSimpleColorPicker&>(f).noColorClick(); });
    EXPECT_EQ(show(noColor, 0x123456u, true), NoColorMarker);
    // A chooser that gives back the colour it was passed stands for a cancelled colour dialog, so
    // the picker returns its start colour.
    fSimpleColorPicker cancelled([](OleColor start, std::array<OleColor, 16>&) { return start; });
    runner.then([](korvaneui::ModalForm& f) { static_cast<fSimpleColorPicker&>(f).moreColorsClick(); });
    EXPECT_EQ(show(cancelled, 0x123456u, true), 0x123456u);
    // The chooser receives the sixteen custom colours by reference. What it writes to slot 3 must
    // be found in the shared customColors afterwards, not only in this picker.
    fSimpleColorPicker more([](OleColor, std::array<OleColor, 16>& custom) {
        custom[3] = 0x00ABCDEFu;
        return 0x00ABCDEFu;
    });
    runner.then([](korvaneui::ModalForm& f) { static_cast<fSimpleColorPicker&>(f).moreColorsClick(); });
    EXPECT_EQ(show(more, 0, true), 0x00ABCDEFu);
    EXPECT_EQ(more.initialLabelColor(), 0x00ABCDEFu);
    EXPECT_EQ(customColors()[3], 0x00ABCDEFu);
}

TEST_F(StudyDialogsTest, SetAsDefaultStaysOpenAddRaisesAndTheCloseBoxRaisesNothing) {
    fStudyConfigurer dialog(services);
    std::vector<std::string> events;
    auto c1 = dialog.Cancelled.connect([&] { events.push_back("Cancelled"); });
    auto c2 = dialog.SetDefault.connect([&](const auto& c) { events.push_back("SetDefault " + c->name()); });
    auto c3 = dialog.AddStudyConfiguration.connect([&](const auto& c) { events.push_back("Add " + c->name()); });
    dialog.initialise(chart, definition("Study X", {"Price"}, {{"V"}}), "", regions, configured, nullptr,
                      knobbox::createParameters());
    EXPECT_EQ(dialog.caption(), "Study X");
    korvaneui::ScriptedModalRunner runner;
    // Both clicks happen in one showing: the first must leave the dialog visible, otherwise the
    // second would act on a closed one.
    runner.then([&](korvaneui::ModalForm&) {
        dialog.setDefaultClick();
        EXPECT_TRUE(dialog.Visible());
        dialog.addClick();
    });
    runner.showModal(dialog);
    EXPECT_EQ(events, (std::vector<std::string>{"SetDefault Study X", "Add Study X"}));
    events.clear();
    // The same dialog is shown a second time with the recorded events cleared, so an empty list
    // means that closing raised nothing, not even Cancelled.
    runner.showModal(dialog); // no step: the close box
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(dialog.Visible());
}

TEST_F(StudyDialogsTest, AConfigurationThatCannotBeBuiltIsShownAndTheDialogStaysOpen) {
    fStudyConfigurer dialog(services);
    int raised = 0;
    auto c2 = dialog.SetDefault.connect([&](const auto&) { ++raised; });
    auto c3 = dialog.AddStudyConfiguration.connect([&](const auto&) { ++raised; });
    dialog.initialise(chart, definition("S", {"Price"}, {{"V"}}), "", regions, configured, nullptr,
                      knobbox::createParameters());
    // An empty thickness keeps the configuration from being built. It is written straight into the
    // model because no view is involved.
    dialog.configurer().form().ThicknessText[0].text = "";
    // Activated without the modal runner, so the test can press the buttons itself and look at the
    // dialog between the clicks.
    dialog.Activate();
    dialog.addClick();
    dialog.setDefaultClick();
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(dialog.Visible());
    // One message for each refused button, and the faulty text is left in place for the user to
    // correct.
    EXPECT_EQ(services->messages.size(), 2u);
    EXPECT_EQ(dialog.configurer().form().ThicknessText[0].text, "");
    // With a number in the field the same dialog succeeds: one event is raised in total, and only
    // now does it close.
    dialog.configurer().form().ThicknessText[0].text = "2";
    dialog.addClick();
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(dialog.Visible());
}

} // namespace
