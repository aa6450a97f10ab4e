// The study configurer's model: set-up and reset, the choice lists, the layout of input, parameter and value
// rows, the row events and the configuration read back, without a display.
#include "platform/Error.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/StudyManager.h"
#include "ui/studies/tests/ConfigurerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace indicataui;
using namespace indicatauitest;

namespace {

// Keeps the list's order, so comparing the result checks where each choice stands as well as
// whether it is there.
std::vector<std::string> texts(const Control& list) {
    std::vector<std::string> out;
    for (const auto& e : list.entries)
        out.push_back(e.text);
    return out;
}
// Asks hasSelection first because a list may have no selected entry. The marker also keeps
// "nothing selected" apart from a selected entry whose text is empty, such as the blank first
// choice of the input value lists.
std::string selected(const Control& list) {
    return list.hasSelection() ? list.selectedEntry().text : "<none>";
}

// GoogleTest builds a new object of this class for each TEST_F, so a test may change the form,
// replace the configured studies or queue dialog answers in its own members without undoing it
// afterwards.
class StudyConfigurerTest : public ::testing::Test, public ConfigurerSetup {};

// ---- set-up and reset

TEST_F(StudyConfigurerTest, InitialiseWithNeitherDefaultFailsAndLeavesTheLaidOutStudy) {
    // Two value rows are laid out first. The rejected call below asks for a single row "Z", so a
    // layout begun before the arguments were checked would show up as another row count or as a
    // missing "Y" in row 1.
    initialise(definition("A", {"Price"}, {{"X"}, {"Y"}}));
    const auto before = configurer.form().ValueNameLabel.size();
    try {
        configurer.initialise(chart, definition("B", {}, {{"Z"}}), "", regions, configured, nullptr, nullptr);
        FAIL() << "no error";
    } catch (const platform::Error& e) {
        // The number has its top bit set and would be negative as a signed 32-bit value, so it is
        // compared in unsigned form.
        EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x80040402u);
        EXPECT_EQ(e.source(), "KorvaneUI.StudyConfigurer::initialise");
        EXPECT_EQ(e.description(), "DefaultConfiguration and DefaultParameters cannot both be Nothing");
    }
    EXPECT_EQ(configurer.form().ValueNameLabel.size(), before);
    EXPECT_EQ(configurer.form().ValueNameLabel[1].text, "Y");
    EXPECT_EQ(configurer.studyConfiguration()->name(), "A");
}

// Three inputs, three values and four parameters make each kind of row grow past its first
// element. After clear() that first element must remain, since it is the template from which the
// next layout starts, while the choice lists and the horizontal line boxes are not part of the
// reset.
TEST_F(StudyConfigurerTest, ClearLeavesTheTemplateRowsAndKeepsListsAndLines) {
    auto def = definition("Three", {"Price", "Volume", "Other"},
                          {{"A"}, {"B", indicore::ValueModeLine}, {"C", indicore::ValueModeBar}});
    addParameter(*def, "P1", indicore::ParameterTypeInteger);
    addParameter(*def, "P2", indicore::ParameterTypeReal);
    addParameter(*def, "P3", indicore::ParameterTypeBoolean);
    addParameter(*def, "P4", indicore::ParameterTypeString, {platform::Variant("x"), platform::Variant("y")});
    initialise(def);
    configurer.form().LineText[2].text = "10";
    // Copied before clear(), because the test needs the entries as they were to show that the
    // reset hides the row's label but does not empty its list.
    const auto inputEntries = texts(configurer.form().InputValueCombo[0]);
    configurer.clear();
    const auto& f = configurer.form();
    EXPECT_EQ(f.InputValueCombo.size(), 1u);
    EXPECT_FALSE(f.InputValueNameLabel[0].visible);
    EXPECT_EQ(f.InputValueNameLabel[0].text, "");
    EXPECT_EQ(texts(f.InputValueCombo[0]), inputEntries);
    EXPECT_FALSE(f.ParameterNameLabel[0].visible || f.ParameterValueText[0].visible ||
                 f.ParameterValueCombo[0].visible || f.ParameterValueCheck[0].visible ||
                 f.ParameterValueUpDown[0].visible);
    EXPECT_TRUE(f.ParameterValueCombo[0].entries.empty());
    ASSERT_EQ(f.ValueNameLabel.size(), 1u);
    EXPECT_EQ(f.ValueNameLabel[0].text, "");
    EXPECT_TRUE(f.ValueNameLabel[0].visible);
    EXPECT_EQ(f.IncludeCheck[0].checked, Unchecked);
    EXPECT_EQ(f.AutoscaleCheck[0].checked, Unchecked);
    // These colours hold blue in the high byte and red in the low one: 0x00FF0000 is blue,
    // 0x0000FF00 green and 0x000000FF red.
    EXPECT_EQ(f.ColorLabel[0].backColor, 0x00FF0000u);
    EXPECT_EQ(f.UpColorLabel[0].backColor, 0x0000FF00u);
    EXPECT_EQ(f.DownColorLabel[0].backColor, 0x000000FFu);
    EXPECT_EQ(f.ThicknessText[0].text, "1");
    EXPECT_EQ(f.DisplayModeCombo[0].selected, 0);
    EXPECT_EQ(f.StyleCombo[0].selected, 0);
    EXPECT_EQ(configurer.fonts().size(), 1u);
    EXPECT_EQ(texts(f.ChartRegionCombo),
              (std::vector<std::string>{"Use default", "Use own region", "Price", "Volume"}));
    EXPECT_EQ(f.BaseStudiesCombo.entries.size(), 1u);
    EXPECT_EQ(f.LineText[2].text, "10");
}

// Each control announces just what changed: a model operation raises Changed on the controls it changed
// and on no other, then Updated once; a re-layout announces rows made since with every change, after
// RowsChanged.
TEST_F(StudyConfigurerTest, ControlsAnnounceWhatChangedAfterEachOperation) {
    initialise(definition("A", {"Price"}, {{"X"}}));
    std::vector<std::string> events;
    auto& f = configurer.form();
    // The handler keeps its own copy of the name but writes to the shared events vector by
    // reference, so all handlers add to one sequence and the checks below can compare the order
    // across controls.
    const auto watch = [&](Control& c, std::string name) {
        return c.Changed.connect(
            [&events, name](int32_t what) { events.push_back(name + " " + std::to_string(what)); });
    };
    auto updated = configurer.Updated.connect([&] { events.emplace_back("Updated"); });
    auto rows = configurer.RowsChanged.connect([&] { events.emplace_back("RowsChanged"); });
    auto color = watch(f.ColorLabel[0], "Color0");
    auto thickness = watch(f.ThicknessText[0], "Thickness0");
    auto input = watch(f.InputValueCombo[0], "Input0");

    // Apart from the colour the answer keeps its defaults. Of the three watched controls only the
    // colour cell may report a change, so one entry is expected before the closing Updated.
    services->fontAnswer = std::make_unique<FontChoice>();
    services->fontAnswer->color = 0x00123456u;
    configurer.fontButtonClick(0);
    EXPECT_EQ(events, (std::vector<std::string>{"Color0 " + std::to_string(uicommon::FieldChangeColors), "Updated"}));

    events.clear();
    configurer.showChanges();
    EXPECT_EQ(events, (std::vector<std::string>{"Updated"})) << "nothing left to announce";

    events.clear();
    f.ThicknessText[0].text = "3"; // as a view forwards what the user typed
    f.InputValueCombo[0].select(0);
    configurer.showChanges();
    // The thickness was edited first, yet the input list is announced first: the order follows the
    // controls, not the edits. Selecting an entry changes selection and text together, and both
    // bits arrive combined in one event.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "Input0 " + std::to_string(uicommon::FieldChangeSelection | uicommon::FieldChangeText),
                          "Thickness0 " + std::to_string(uicommon::FieldChangeText), "Updated"}));

    // A second value row: element 1 is new and announces everything, after RowsChanged (where a view
    // connects to it).
    events.clear();
    platform::Connection colorOne;
    // ColorLabel[1] does not exist until the new layout has made its row, so it can be connected
    // only from within RowsChanged. The size test keeps the handler from indexing past the end
    // when there is a single row.
    auto second = configurer.RowsChanged.connect([&] {
        if (f.ColorLabel.size() > 1) colorOne = watch(f.ColorLabel[1], "Color1");
    });
    initialise(definition("A", {"Price"}, {{"X"}, {"Y", indicore::ValueModeLine}}));
    // An assertion that stops the test, because front() and back() below must not be called on an
    // empty vector.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "RowsChanged");
    EXPECT_EQ(events.back(), "Updated");
    EXPECT_NE(std::find(events.begin(), events.end(), "Color1 " + std::to_string(ControlChangeAll)), events.end());
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e == "Updated"; }), 1);
}

// Laying out the same definition twice shows that the tab counter restarts. If it ran on from the
// first pass, the second would give inputs 1 and 2 numbers above 2 and 3. The input rows also have
// to return to the same tops, 600 apart.
TEST_F(StudyConfigurerTest, TabIndexesStartAtTwoAtEveryInitialise) {
    auto def = definition("Three", {"Price", "Volume", "Other"}, {{"A"}});
    for (int run = 0; run < 2; ++run) {
        initialise(def);
        const auto& f = configurer.form();
        EXPECT_EQ(f.InputValueCombo[1].tabIndex, 2);
        EXPECT_EQ(f.InputValueCombo[2].tabIndex, 3);
        EXPECT_EQ((std::vector<int32_t>{f.InputValueCombo[0].top, f.InputValueCombo[1].top, f.InputValueCombo[2].top}),
                  (std::vector<int32_t>{1440, 2040, 2640}));
    }
}

// Whether the colour dialog offers "no colour" depends on the value mode of the row and on the
// cell clicked. The test walks a table of cells, then checks on row 0 that a cancelled dialog
// changes nothing and that a chosen "no colour" reaches the resulting style.
TEST_F(StudyConfigurerTest, ColourCellsOfferNoColourByValueModeAndKeepTheStartOnEsc) {
    initialise(definition("M", {"Price"},
                          {{"P", indicore::ValueModeNone},
                           {"L", indicore::ValueModeLine},
                           {"B", indicore::ValueModeBar},
                           {"T", indicore::ValueModeText}}));
    struct Case {
        const char* cell;
        int32_t row;
        bool offered;
    };
    // Rows 0 to 3 are P, L, B and T. The plain value offers no colour for up and down but not for
    // its main colour, the bar offers it in all three cells, and the line and text cells tried
    // here do not offer it, nor does the horizontal line's cell.
    const Case cases[] = {{"colour", 0, false}, {"up", 0, true},      {"down", 0, true},   {"colour", 1, false},
                          {"up", 1, false},     {"down", 1, false},   {"colour", 2, true}, {"up", 2, true},
                          {"down", 2, true},    {"colour", 3, false}, {"up", 3, false},    {"line", 0, false}};
    for (const auto& c : cases) {
        // Emptied before each click, so that the single recorded call checked below belongs to
        // this case and not to an earlier one.
        services->colorCalls.clear();
        if (!std::strcmp(c.cell, "colour"))
            configurer.colorLabelClick(c.row);
        else if (!std::strcmp(c.cell, "up"))
            configurer.upColorLabelClick(c.row);
        else if (!std::strcmp(c.cell, "down"))
            configurer.downColorLabelClick(c.row);
        else
            configurer.lineColorLabelClick(c.row);
        ASSERT_EQ(services->colorCalls.size(), 1u);
        EXPECT_EQ(services->colorCalls[0].allowNoColor, c.offered) << c.cell << " " << c.row;
    }
    const auto start = configurer.form().UpColorLabel[0].backColor;
    configurer.upColorLabelClick(0); // Esc
    EXPECT_EQ(configurer.form().UpColorLabel[0].backColor, start);
    services->colors.push_back(NoColorMarker);
    configurer.upColorLabelClick(0);
    EXPECT_EQ(configurer.form().UpColorLabel[0].backColor, NoColorMarker);
    // The form's marker for "no colour" becomes -1 in the style. item() counts from 1, so item(1)
    // is the value shown in row 0.
    EXPECT_EQ(configurer.studyConfiguration()->StudyValueConfigurations()->item(1)->dataPointStyle()->upColor(), -1);
}

// ---- choice lists

TEST(ConfigurerListsTest, WidthListsSelectExactWidthsOrAddACustomEntryFirst) {
    Control list;
    fillBarWidthCombo(list, 0.6F);
    EXPECT_EQ(selected(list), "Medium");
    EXPECT_EQ(list.toolTip, "Select the width of the bar");
    // 0.5 matches none of the named widths, so "(Custom)" is put in front of them and selected.
    // Its tag carries the real width, which would otherwise be lost, since the text does not tell
    // it.
    fillBarWidthCombo(list, 0.5F);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"(Custom)", "Medium", "Narrow", "Wide"}));
    EXPECT_EQ(selected(list), "(Custom)");
    EXPECT_EQ(static_cast<float>(platform::CDbl(list.entries[0].tag)), 0.5F);
    fillHistogramWidthCombo(list, 0.9F);
    EXPECT_EQ(selected(list), "Wide");
    EXPECT_EQ(list.toolTip, "Select the width of the histogram");
    // The match is exact, without tolerance: a float just above 0.6 is no longer "Medium" but a
    // custom width.
    fillHistogramWidthCombo(list, 0.6000001F);
    EXPECT_EQ(selected(list), "(Custom)");
}

TEST(ConfigurerListsTest, SettingsWithoutAnEntryLeaveNoSelection) {
    Control list;
    fillBarTypeCombo(list, 1, true);
    EXPECT_EQ(selected(list), "Solid candles");
    // Type 3 is not in the list and ends with nothing selected, where the width lists would have
    // added a custom entry. Line style 7 and display mode 0 below behave the same way, so callers
    // must expect a list without a selection.
    fillBarTypeCombo(list, 3, false);
    EXPECT_EQ(selected(list), "<none>");
    fillLineStyleCombo(list, 7);
    EXPECT_EQ(selected(list), "<none>");
    fillDisplayModeCombo(list, 0);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"Line", "Point", "Stepped line", "Histogram"}));
    EXPECT_EQ(selected(list), "<none>");
    fillLineTypeCombo(list, false, true);
    EXPECT_EQ(selected(list), "End arrow");
}

TEST(ConfigurerListsTest, TextTypes) {
    struct Case {
        bool box;
        int32_t thickness, outline, fill;
        const char* expected;
    };
    // The third and fourth cases differ only in the fill, which alone decides between "With box"
    // and "With filled box". The last joins a thickness of 2 to the outline of those two, a mix
    // that fits no named type, and so becomes "(Custom)".
    const Case cases[] = {{false, 1, 0, 0, "Plain"},
                          {true, 2, 5, 0, "With background"},
                          {true, 0, 6, 1, "With box"},
                          {true, 0, 6, 0, "With filled box"},
                          {true, 2, 6, 1, "(Custom)"}};
    for (const auto& c : cases) {
        Control list;
        fillTextTypeCombo(list, c.box, c.thickness, c.outline, 0, c.fill, 0);
        EXPECT_EQ(selected(list), c.expected);
        EXPECT_EQ(list.toolTip, "Select the type of text");
    }
    Control list;
    fillTextTypeCombo(list, true, 2, 6, 0, 1, 0);
    // Here the custom entry goes to the end of the list, unlike in the width lists, where it comes
    // first.
    EXPECT_EQ(list.entries.back().text, "(Custom)");
}

TEST_F(StudyConfigurerTest, InputValuesPreferTheInputsOwnNameThenTheFirstDefault) {
    struct Case {
        std::vector<ValueSpec> values;
        std::vector<std::string> entries;
        std::string selection;
    };
    // The input is called "Price". In the first case the value "price" wins although "Close" is
    // marked as the default, so names are compared without regard to case and come before
    // defaults. Without a matching name the default is taken, and without either nothing is
    // selected, not even the blank entry. The string value in the last case is not listed at all.
    const Case cases[] = {
        {{{"Open"}, {"Close", indicore::ValueModeNone, indicore::ValueTypeReal, true}, {"price"}},
         {"", "Open", "Close", "price"},
         "price"},
        {{{"Open"}, {"Close", indicore::ValueModeNone, indicore::ValueTypeReal, true}}, {"", "Open", "Close"}, "Close"},
        {{{"Open"}, {"Close"}}, {"", "Open", "Close"}, "<none>"},
        {{{"Open"}, {"Name", indicore::ValueModeNone, indicore::ValueTypeString}}, {"", "Open"}, "<none>"},
    };
    for (const auto& c : cases) {
        // Starting from an empty list for each case leaves the study added next as the only
        // possible base, so the entries shown can come from nowhere else.
        configured = std::make_shared<plotkit::StudyConfigurations>();
        addConfigured("base", definition("Base", {}, c.values));
        initialise(definition("S", {"Price"}, {{"V"}}));
        EXPECT_EQ(texts(configurer.form().InputValueCombo[0]), c.entries);
        EXPECT_EQ(selected(configurer.form().InputValueCombo[0]), c.selection);
    }
}

TEST_F(StudyConfigurerTest, BaseStudiesAreThoseWithValuesForEveryInput) {
    // The only value of this study is a string, which cannot feed the "Price" input, so the study
    // must be missing from the base list although it is configured.
    addConfigured("texts", definition("Texts", {}, {{"Label", indicore::ValueModeText, indicore::ValueTypeString}}));
    auto def = definition("S", {"Price"}, {{"V"}});
    initialise(def);
    EXPECT_EQ(texts(configurer.form().BaseStudiesCombo), (std::vector<std::string>{"bars-1"}));
    // The entry shows the instance name but is keyed by the fully qualified one, which is what
    // ties it to its study.
    EXPECT_EQ(configurer.form().BaseStudiesCombo.entries[0].key, configured->item(1)->instanceFullyQualifiedName());
    // A study without inputs has no suitable base, even though "a value for every input" would
    // hold trivially for it.
    EXPECT_FALSE(isSuitableBaseStudy(*base, *definition("NoInputs", {}, {{"V"}})));
    // An integer may feed a real input but not the other way round. Two booleans do not match
    // either, so equal types are not enough to be compatible.
    EXPECT_TRUE(isTypeCompatible(indicore::ValueTypeInteger, indicore::InputTypeReal));
    EXPECT_FALSE(isTypeCompatible(indicore::ValueTypeReal, indicore::InputTypeInteger));
    EXPECT_FALSE(isTypeCompatible(indicore::ValueTypeBoolean, indicore::InputTypeBoolean));
}

// ---- layout

TEST_F(StudyConfigurerTest, ParameterRowsShowTheirValueInTheRightControl) {
    auto def = definition("S", {"Price"}, {{"V"}});
    addParameter(*def, "Periods", indicore::ParameterTypeInteger);
    addParameter(*def, "Flag", indicore::ParameterTypeBoolean);
    addParameter(*def, "Kind", indicore::ParameterTypeString, {platform::Variant("a"), platform::Variant("b")});
    addParameter(*def, "Ratio", indicore::ParameterTypeReal);
    auto params = knobbox::createParameters();
    // Written in lower case on purpose: the value still has to reach the parameter defined as
    // "Periods".
    params->setParameterValue("periods", "14");
    params->setParameterValue("Flag", "yes");
    // "c" is not among the permitted values "a" and "b". The combo must still show it as its text
    // and give it back unchanged, so that a stored value outside the list survives.
    params->setParameterValue("Kind", "c");
    params->setParameterValue("Ratio", "0.5");
    initialise(def, nullptr, params);
    const auto& f = configurer.form();
    EXPECT_TRUE(f.ParameterValueText[0].visible && f.ParameterValueUpDown[0].visible);
    // The integer's box is 600 wide and has an up-down control, while the real number's box
    // further down is 855 wide.
    EXPECT_EQ(f.ParameterValueText[0].width, 600);
    EXPECT_EQ(f.ParameterValueUpDown[0].minimum, 1);
    EXPECT_EQ(f.ParameterValueUpDown[0].maximum, 255);
    EXPECT_EQ(f.ParameterValueText[0].text, "14");
    EXPECT_TRUE(f.ParameterValueText[0].rightAligned);
    EXPECT_TRUE(f.ParameterValueCheck[1].visible);
    EXPECT_EQ(f.ParameterValueCheck[1].checked, Checked);
    EXPECT_TRUE(f.ParameterValueCombo[2].visible);
    EXPECT_EQ(texts(f.ParameterValueCombo[2]), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(f.ParameterValueCombo[2].text, "c");
    EXPECT_EQ(f.ParameterValueText[3].width, 855);
    // Parameter rows are 360 apart, so row 3 starts at 1080.
    EXPECT_EQ(f.ParameterNameLabel[3].top, 3 * 360);
    const auto p = configurer.studyConfiguration()->parameters();
    EXPECT_EQ(p->getParameterValue("Periods"), "14");
    // The text that went in was "yes". The value is read back from the check box, so it returns in
    // the one form "True", whatever spelling set it.
    EXPECT_EQ(p->getParameterValue("Flag"), "True");
    EXPECT_EQ(p->getParameterValue("Kind"), "c");
    EXPECT_EQ(p->getParameterValue("Ratio"), "0.5");
    // Only a fully checked box counts as true; the grayed state reads back as "False".
    configurer.form().ParameterValueCheck[1].checked = Grayed;
    EXPECT_EQ(configurer.studyConfiguration()->parameters()->getParameterValue("Flag"), "False");
}

TEST_F(StudyConfigurerTest, BooleanTextsSetOrClearTheCheckAndOtherTextsLeaveIt) {
    auto def = definition("S", {"Price"}, {{"V"}});
    addParameter(*def, "Flag", indicore::ParameterTypeBoolean);
    struct Case {
        const char* value;
        int32_t expected;
    };
    // The order of the cases matters. A reset does not touch the state of the box, so "n" has to
    // clear the tick left by "1", while "y" and its group have to set it.
    const Case cases[] = {{"y", Checked},       {"YES", Checked}, {"t", Checked},    {"True", Checked},
                          {"1", Checked},       {"n", Unchecked}, {"No", Unchecked}, {"F", Unchecked},
                          {"false", Unchecked}, {"0", Unchecked}};
    for (const auto& c : cases) {
        auto params = knobbox::createParameters();
        params->setParameterValue("Flag", c.value);
        initialise(def, nullptr, params);
        EXPECT_EQ(configurer.form().ParameterValueCheck[0].checked, c.expected) << c.value;
    }
    // Any other text leaves the box as the reset left it (the template's state).
    configurer.form().ParameterValueCheck[0].checked = Checked;
    auto params = knobbox::createParameters();
    params->setParameterValue("Flag", "maybe");
    initialise(def, nullptr, params);
    EXPECT_EQ(configurer.form().ParameterValueCheck[0].checked, Checked);
}

TEST_F(StudyConfigurerTest, ABooleanWithPermittedValuesShowsItsListAndValue) {
    auto def = definition("S", {"Price"}, {{"V"}});
    // Permitted values take precedence over the boolean type: the row shows a list instead of a
    // check box, and the chosen text is returned as it is.
    addParameter(*def, "Flag", indicore::ParameterTypeBoolean, {platform::Variant("True"), platform::Variant("False")});
    auto params = knobbox::createParameters();
    params->setParameterValue("Flag", "False");
    initialise(def, nullptr, params);
    EXPECT_TRUE(configurer.form().ParameterValueCombo[0].visible);
    EXPECT_EQ(configurer.form().ParameterValueCombo[0].text, "False");
    EXPECT_EQ(configurer.studyConfiguration()->parameters()->getParameterValue("Flag"), "False");
}

TEST_F(StudyConfigurerTest, ValueRowsArePlacedAndNumberedInOrder) {
    auto def = definition("S", {"Price"}, {{"A"}, {"B"}, {"C"}});
    addParameter(*def, "P1", indicore::ParameterTypeInteger);
    addParameter(*def, "P2", indicore::ParameterTypeInteger);
    initialise(def);
    const auto& f = configurer.form();
    EXPECT_EQ((std::vector<int32_t>{f.ValueNameLabel[0].top, f.ValueNameLabel[1].top, f.ValueNameLabel[2].top}),
              (std::vector<int32_t>{240, 600, 960}));
    // The value rows go on from the numbers used by the controls laid out before them. Row 0 takes
    // 9 to 15 for the seven controls listed, and row 1 continues at 16 with eleven controls up to
    // 26, so one counter runs through both rows.
    const std::vector<int32_t> row0{f.IncludeCheck[0].tabIndex,  f.AutoscaleCheck[0].tabIndex,
                                    f.ColorLabel[0].tabIndex,    f.DisplayModeCombo[0].tabIndex,
                                    f.ThicknessText[0].tabIndex, f.ThicknessUpDown[0].tabIndex,
                                    f.StyleCombo[0].tabIndex};
    EXPECT_EQ(row0, (std::vector<int32_t>{9, 10, 11, 12, 13, 14, 15}));
    const std::vector<int32_t> row1{
        f.IncludeCheck[1].tabIndex,  f.AutoscaleCheck[1].tabIndex,  f.ColorLabel[1].tabIndex,
        f.UpColorLabel[1].tabIndex,  f.DownColorLabel[1].tabIndex,  f.DisplayModeCombo[1].tabIndex,
        f.ThicknessText[1].tabIndex, f.ThicknessUpDown[1].tabIndex, f.StyleCombo[1].tabIndex,
        f.FontButton[1].tabIndex,    f.AdvancedButton[1].tabIndex};
    EXPECT_EQ(row1, (std::vector<int32_t>{16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}));
    // The up-down control starts exactly where the text box ends, and the pair together is 735
    // wide. A change to the width of one has to be made up by the other.
    EXPECT_EQ(f.ThicknessText[1].left + f.ThicknessText[1].width, f.ThicknessUpDown[1].left);
    EXPECT_EQ(f.ThicknessUpDown[1].left + f.ThicknessUpDown[1].width - f.ThicknessText[1].left, 735);
}

TEST_F(StudyConfigurerTest, ValueRowsShowTheirStyles) {
    auto chartStyle = chart->defaultDataPointStyle();
    // One row for each kind of presentation. The last has a mode cast from 7, which gets no style
    // controls: its up colour, display mode and font button stay hidden, but its autoscale box is
    // still checked.
    initialise(definition("S", {"Price"},
                          {{"P"},
                           {"B", indicore::ValueModeBar},
                           {"T", indicore::ValueModeText},
                           {"X", static_cast<indicore::StudyValueModes>(7)}}));
    const auto& f = configurer.form();
    // A style says "no colour" with -1, which the form turns into its marker; other colours pass
    // through with their bits unchanged.
    EXPECT_EQ(f.UpColorLabel[0].backColor,
              chartStyle->upColor() == -1 ? NoColorMarker : static_cast<OleColor>(chartStyle->upColor()));
    EXPECT_EQ(f.IncludeCheck[0].checked, Unchecked);
    EXPECT_EQ(f.UpColorLabel[0].toolTip, "Optionally, select the color for higher values");
    EXPECT_EQ(selected(f.DisplayModeCombo[1]), "Solid candles");
    // For a bar the thickness box shows the tail thickness of the bar style.
    EXPECT_EQ(f.ThicknessText[1].text, std::to_string(chart->defaultBarStyle()->tailThickness()));
    EXPECT_FALSE(f.StyleCombo[2].visible);
    EXPECT_TRUE(f.FontButton[2].visible);
    // In a text row the up colour cell is used for the fill of the box, so its tip changes with
    // the value mode.
    EXPECT_EQ(f.UpColorLabel[2].toolTip, "Optionally, select the color for the box fill");
    EXPECT_FALSE(f.UpColorLabel[3].visible || f.DisplayModeCombo[3].visible || f.FontButton[3].visible);
    EXPECT_EQ(f.AutoscaleCheck[3].checked, Checked);
}

TEST_F(StudyConfigurerTest, TextFontsKeepTheirSlots) {
    auto def = definition("S", {"Price"}, {{"T1", indicore::ValueModeText}, {"P"}, {"T2", indicore::ValueModeText}});
    auto config = std::make_shared<plotkit::StudyConfiguration>();
    config->parameters(knobbox::createParameters());
    for (const char* name : {"T1", "T2"}) {
        auto style = chart->defaultTextStyle();
        auto font = std::make_shared<vistrel::ChartFont>();
        font->name(name);
        style->font(font);
        config->StudyValueConfigurations()->add(name)->textStyle(style);
    }
    initialise(def, config);
    // One slot for each value row, not for each text. The middle row has no font and keeps a null
    // slot, so a row's index finds its own font; closing the gap would give T2 the wrong index.
    ASSERT_EQ(configurer.fonts().size(), 3u);
    EXPECT_EQ(configurer.fonts()[0]->name(), "T1");
    EXPECT_EQ(configurer.fonts()[1], nullptr);
    EXPECT_EQ(configurer.fonts()[2]->name(), "T2");
}

TEST_F(StudyConfigurerTest, RegionAndBaseStudyAndLinesFromTheDefaultConfiguration) {
    auto other = addConfigured("bars-2", base);
    auto config = std::make_shared<plotkit::StudyConfiguration>();
    config->parameters(knobbox::createParameters());
    // Lower case on purpose: it must still select the region listed as "Volume".
    config->chartRegionName("volume");
    config->underlyingStudy(other->study());
    for (int k = 0; k < 6; ++k) {
        auto rule = config->StudyHorizontalRules()->add();
        // Rule 4 gives 4 * 10.5 = 42, shown as "42" without decimals, and rule 1 gives "10.5".
        rule->y(k * 10.5);
        rule->color(k == 0 ? -1 : k);
    }
    initialise(definition("S", {"Price"}, {{"V"}}), config);
    const auto& f = configurer.form();
    EXPECT_EQ(selected(f.ChartRegionCombo), "Volume");
    EXPECT_EQ(selected(f.BaseStudiesCombo), "bars-2");
    EXPECT_EQ(f.LineText[4].text, "42");
    EXPECT_EQ(f.LineText[1].text, "10.5");
    // The first rule's colour is -1, and the cell holds the same 32 bits read as unsigned.
    EXPECT_EQ(f.LineColorLabel[0].backColor, 0xFFFFFFFFu);
    EXPECT_EQ(configurer.studyConfiguration()->underlyingStudy(), other->study());
    // An empty region name is taken as a region of the study's own and not as the default.
    config->chartRegionName("");
    initialise(definition("S", {"Price"}, {{"V"}}), config);
    EXPECT_EQ(selected(configurer.form().ChartRegionCombo), "Use own region");
}

// ---- events

TEST_F(StudyConfigurerTest, ThicknessBoxesTakeDigitsOnly) {
    for (int32_t key : {int32_t{'a'}, int32_t{'-'}, int32_t{'.'}, int32_t{8}}) {
        // The handler takes the key by reference and sets it to 0 to swallow it. It works on a
        // copy, so that the original key can still be named when a check fails. Code 8 is
        // backspace, which is swallowed as well.
        int32_t k = key;
        StudyConfigurer::thicknessKeyPress(k);
        EXPECT_EQ(k, 0) << key;
    }
    int32_t seven = '7';
    StudyConfigurer::thicknessKeyPress(seven);
    EXPECT_EQ(seven, '7');
}

TEST_F(StudyConfigurerTest, ChangingTheDisplayModeRefillsTheStyleListFromTheDefaultConfiguration) {
    auto config = std::make_shared<plotkit::StudyConfiguration>();
    config->parameters(knobbox::createParameters());
    // The style carries settings for both the histogram and the point display. Only one can be on
    // show at a time, so after each change of mode the style list must be refilled from this style
    // and not from what the row showed before.
    auto style = chart->defaultDataPointStyle();
    style->histogramBarWidth(0.9F);
    style->pointStyle(vistrel::PointSquare);
    config->StudyValueConfigurations()->add("P")->dataPointStyle(style);
    initialise(definition("S", {"Price"}, {{"P"}, {"L", indicore::ValueModeLine}}), config);
    auto& f = configurer.form();
    f.DisplayModeCombo[0].select(3); // Histogram
    // Selecting an entry only changes the combo. The click event must follow, as it is what
    // refills the style list.
    configurer.displayModeClick(0);
    EXPECT_EQ(texts(f.StyleCombo[0]), (std::vector<std::string>{"Medium", "Narrow", "Wide"}));
    EXPECT_EQ(selected(f.StyleCombo[0]), "Wide");
    f.DisplayModeCombo[0].select(1); // Point
    configurer.displayModeClick(0);
    EXPECT_EQ(selected(f.StyleCombo[0]), "Square");
    const auto lineStyles = texts(f.StyleCombo[1]);
    // For a line value the display mode picks the arrows, so its list of line styles must stay the
    // same.
    f.DisplayModeCombo[1].select(2);
    configurer.displayModeClick(1);
    EXPECT_EQ(texts(f.StyleCombo[1]), lineStyles);
    Control empty;
    // An empty combo has no selection, and such a combo may not be left.
    EXPECT_FALSE(StudyConfigurer::mayLeaveCombo(empty));
}

TEST_F(StudyConfigurerTest, AdvancedShowsSorryAndFontsReplaceTheSlotAndColour) {
    initialise(definition("S", {"Price"}, {{"T", indicore::ValueModeText}}));
    configurer.advancedButtonClick(0);
    EXPECT_EQ(services->messages, (std::vector<std::string>{"Sorry: This facility has not yet been implemented"}));
    // An empty slot opens on the chart's default text font.
    configurer.fontButtonClick(0);
    // No answer was queued for this first click, so the dialog was opened with the default font
    // and nothing was taken over. The second click brings an answer.
    ASSERT_EQ(services->shownFonts.size(), 1u);
    FontChoice answer;
    answer.name = "Serif";
    answer.size = 12.0F;
    answer.bold = true;
    answer.color = 0x00123456u;
    services->fontAnswer = std::make_unique<FontChoice>(answer);
    configurer.fontButtonClick(0);
    EXPECT_EQ(configurer.fonts()[0]->name(), "Serif");
    EXPECT_TRUE(configurer.fonts()[0]->bold());
    // The font dialog also returns a colour. It goes to the row's colour cell, and from there into
    // the text style when the configuration is read.
    EXPECT_EQ(configurer.form().ColorLabel[0].backColor, 0x00123456u);
    const auto text = configurer.studyConfiguration()->StudyValueConfigurations()->item(1)->textStyle();
    EXPECT_EQ(text->font()->name(), "Serif");
    EXPECT_EQ(text->color(), 0x00123456);
}

// ---- result

TEST_F(StudyConfigurerTest, RegionOfTheResult) {
    struct Case {
        indicore::StudyDefaultRegions defaultRegion;
        const char* choice;
        const char* expected;
    };
    // "Use default" follows the definition and gives "$default" or "$custom". The other two
    // choices override it: "Use own region" gives "$custom" even if the definition asks for none,
    // and a named region is passed on as it stands.
    const Case cases[] = {{indicore::DefaultRegionNone, "Use default", "$default"},
                          {indicore::DefaultRegionCustom, "Use default", "$custom"},
                          {indicore::DefaultRegionNone, "Use own region", "$custom"},
                          {indicore::DefaultRegionCustom, "Volume", "Volume"}};
    for (const auto& c : cases) {
        auto def = definition("S", {"Price"}, {{"V"}});
        def->defaultRegion(c.defaultRegion);
        initialise(def);
        selectComboItemByText(configurer.form().ChartRegionCombo, c.choice);
        EXPECT_EQ(configurer.studyConfiguration()->chartRegionName(), c.expected) << c.choice;
    }
}

TEST_F(StudyConfigurerTest, StylesReadBackFromTheRows) {
    initialise(definition("S", {"Price"}, {{"H"}, {"B", indicore::ValueModeBar}, {"L", indicore::ValueModeLine}}));
    auto& f = configurer.form();
    f.DisplayModeCombo[0].select(3);
    configurer.displayModeClick(0);
    // 0.45 is not a named width, so the list gets a custom entry and the width has to be read back
    // from that entry. This must come after displayModeClick, which refills the same list.
    fillHistogramWidthCombo(f.StyleCombo[0], 0.45F);
    f.UpColorLabel[1].backColor = NoColorMarker;
    selectComboItemByText(f.DisplayModeCombo[1], "Line");
    // An empty thickness is accepted for this bar shown as a line, whereas the same empty box on a
    // plain value raises a type mismatch, as LinesSkipEmptyBoxesAndBadNumbersFail shows.
    f.ThicknessText[1].text = "";
    f.AutoscaleCheck[1].checked = Unchecked;
    selectComboItemByText(f.DisplayModeCombo[2], "Both arrows");
    selectComboItemByText(f.StyleCombo[2], "Dash dot");
    f.ThicknessText[2].text = "3";
    const auto values = configurer.studyConfiguration()->StudyValueConfigurations();
    const auto histogram = values->item(1)->dataPointStyle();
    EXPECT_EQ(histogram->displayMode(), vistrel::DataPointDisplayModeHistogram);
    EXPECT_EQ(histogram->histogramBarWidth(), 0.45F);
    const auto bar = values->item(2)->barStyle();
    EXPECT_EQ(bar->upColor(), -1);
    EXPECT_EQ(bar->displayMode(), vistrel::BarDisplayModeLine);
    EXPECT_FALSE(bar->includeInAutoscale());
    const auto line = values->item(3)->lineStyle();
    // The single choice "Both arrows" is split into the start and the end style, and the arrow's
    // line takes the colour of the line itself.
    EXPECT_EQ(line->arrowStartStyle(), vistrel::ArrowFilled);
    EXPECT_EQ(line->arrowEndStyle(), vistrel::ArrowFilled);
    EXPECT_EQ(line->lineStyle(), 3);
    EXPECT_EQ(line->thickness(), 3);
    EXPECT_TRUE(line->flag());
    EXPECT_EQ(line->arrowEndLineColor(), line->color());
}

TEST_F(StudyConfigurerTest, LinesSkipEmptyBoxesAndBadNumbersFail) {
    initialise(definition("S", {"Price"}, {{"V"}}));
    auto& f = configurer.form();
    // Boxes 1 and 3 are filled, so the result has two rules, numbered 1 and 2 without gaps. Each
    // colour was set to its box's index; finding 1 and 3 proves that a rule keeps the colour of
    // its own box when empty ones are skipped.
    const char* boxes[] = {"", "10", "", "-5", ""};
    for (size_t k = 0; k < 5; ++k) {
        f.LineText[k].text = boxes[k];
        f.LineColorLabel[k].backColor = static_cast<OleColor>(k);
    }
    const auto rules = configurer.studyConfiguration()->StudyHorizontalRules();
    ASSERT_EQ(rules->count(), 2);
    EXPECT_EQ(rules->item(1)->y(), 10.0);
    EXPECT_EQ(rules->item(1)->color(), 1);
    EXPECT_EQ(rules->item(2)->y(), -5.0);
    EXPECT_EQ(rules->item(2)->color(), 3);
    struct Case {
        const char* line;
        const char* thickness;
        int32_t error;
    };
    // The first case fails on the line's text with a valid thickness, the other two on the
    // thickness with no line at all. 99999999999 is a number but lies beyond 2147483647, so it
    // overflows instead of being a type mismatch.
    const Case cases[] = {{"x", "1", platform::vberr::TypeMismatch},
                          {"", "", platform::vberr::TypeMismatch},
                          {"", "99999999999", platform::vberr::Overflow}};
    for (const auto& c : cases) {
        f.LineText[1].text = c.line;
        f.LineText[3].text = "";
        f.ThicknessText[0].text = c.thickness;
        try {
            configurer.studyConfiguration();
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.line << "/" << c.thickness;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), c.error);
        }
    }
}

TEST_F(StudyConfigurerTest, TwoReadsGiveDistinctStyles) {
    initialise(definition("S", {"Price"}, {{"V"}}));
    const auto a = configurer.studyConfiguration();
    const auto b = configurer.studyConfiguration();
    // Compares the pointers, not the contents. Each read has to build its own style objects, or
    // changing one result would alter the other.
    EXPECT_NE(a->StudyValueConfigurations()->item(1)->dataPointStyle(),
              b->StudyValueConfigurations()->item(1)->dataPointStyle());
}

TEST_F(StudyConfigurerTest, DefaultValueConfigurationsMatchByNameAndKeepWhatTheRowsDoNotShow) {
    // "Bar" is item 1 and "Volume" item 6 of the result, which are rows 0 and 5 of the form. Only
    // these two have a configuration; the four values between them have to fall back on the
    // chart's defaults.
    auto def = definition("Bars", {"Price"},
                          {{"Bar", indicore::ValueModeBar}, {"Open"}, {"High"}, {"Low"}, {"Close"}, {"Volume"}});
    auto config = std::make_shared<plotkit::StudyConfiguration>();
    config->parameters(knobbox::createParameters());
    auto barStyle = chart->defaultBarStyle();
    // The outline thickness, the layer and the offset set below must pass from the default
    // configuration to the result, or opening and accepting the configurer would lose them.
    barStyle->outlineThickness(4);
    auto bar = config->StudyValueConfigurations()->add("Bar");
    bar->barStyle(barStyle);
    bar->includeInChart(true);
    bar->layer(100);
    auto volumeStyle = chart->defaultDataPointStyle();
    volumeStyle->color(0x0000AA00);
    volumeStyle->displayMode(vistrel::DataPointDisplayModeHistogram);
    // Spelled differently from the definition's "Volume". The match ignores case, and the result
    // carries the definition's spelling.
    auto volume = config->StudyValueConfigurations()->add("volume");
    volume->dataPointStyle(volumeStyle);
    volume->includeInChart(true);
    auto offset = std::make_shared<vistrel::ChartDimension>();
    volume->offset(offset);
    auto rule = config->StudyHorizontalRules()->add();
    rule->y(5);
    rule->style(2);
    rule->thickness(3);
    initialise(def, config);
    const auto& f = configurer.form();
    EXPECT_EQ(f.IncludeCheck[0].checked, Checked);
    // "Open" has no configuration of its own: the chart's default style.
    EXPECT_EQ(f.ColorLabel[1].backColor, static_cast<OleColor>(chart->defaultDataPointStyle()->color()));
    EXPECT_EQ(f.ColorLabel[5].backColor, 0x0000AA00u);
    EXPECT_EQ(selected(f.DisplayModeCombo[5]), "Histogram");
    const auto result = configurer.studyConfiguration();
    const auto values = result->StudyValueConfigurations();
    EXPECT_EQ(values->item(1)->barStyle()->outlineThickness(), 4);
    // The style is copied, so later changes to the result do not reach the stored default. The
    // offset checked below is different: the same object is handed on.
    EXPECT_NE(values->item(1)->barStyle(), barStyle);
    EXPECT_EQ(values->item(1)->layer(), 100);
    EXPECT_EQ(values->item(6)->valueName(), "Volume");
    EXPECT_EQ(values->item(6)->dataPointStyle()->color(), 0x0000AA00);
    EXPECT_EQ(values->item(6)->offset(), offset);
    EXPECT_EQ(values->item(2)->dataPointStyle()->color(), chart->defaultDataPointStyle()->color());
    // The rule's style and thickness also have to come through a read that takes the rule's
    // position and colour from the form.
    EXPECT_EQ(result->StudyHorizontalRules()->item(1)->style(), 2);
    EXPECT_EQ(result->StudyHorizontalRules()->item(1)->thickness(), 3);
}

TEST_F(StudyConfigurerTest, AStudyWithoutInputsGivesNoInputNames) {
    initialise(definition("Inputless", {}, {{"V"}}));
    EXPECT_TRUE(configurer.studyConfiguration()->inputValueNames().empty());
}

} // namespace

// ---- on the real study framework and common studies

namespace {

TEST_F(StudyConfigurerTest, AStudyThatNeedsBarsIsNeverOfferedTheInputStudy) {
    auto manager = indicore::createStudyManager();
    auto source = manager->addSource("Ticker");
    manager->addInput(source, "Price", "the price", indicore::InputTypeReal, true, 0.25);
    // Replaces the list of configured studies, so that the input study added here is the only
    // candidate for a base.
    configured = std::make_shared<plotkit::StudyConfigurations>();
    auto inputConfig = std::make_shared<plotkit::StudyConfiguration>();
    inputConfig->study(source);
    configured->add(inputConfig);
    auto def = definition("S", {"Price"}, {{"V"}});
    def->needsBars(false);
    initialise(def);
    ASSERT_EQ(configurer.form().BaseStudiesCombo.entries.size(), 1u);
    EXPECT_EQ(configurer.form().BaseStudiesCombo.entries[0].text, source->instanceName());
    EXPECT_EQ(selected(configurer.form().InputValueCombo[0]), "Price");
    // The same definition is changed and laid out again. Now the input study is refused, and with
    // no base study left the input value list has no entries at all, not even the blank one.
    def->needsBars(true);
    initialise(def);
    EXPECT_TRUE(configurer.form().BaseStudiesCombo.entries.empty());
    EXPECT_TRUE(configurer.form().InputValueCombo[0].entries.empty());
}

TEST_F(StudyConfigurerTest, TheCommonStudiesComeBackWithTheirDefaults) {
    auto library = std::make_shared<indicata::StudyLib>();
    for (const char* name : {"MACD", "Constant time bars", "Stochastic"}) {
        const auto def = library->getStudyDefinition(name);
        const auto defaults = library->getStudyDefaultParameters(name);
        // Only parameters are given and no default configuration, which initialise accepts, since
        // just one of the two is needed.
        initialise(def, nullptr, defaults);
        const auto config = configurer.studyConfiguration();
        EXPECT_EQ(config->name(), def->name());
        EXPECT_EQ(config->StudyValueConfigurations()->count(), def->StudyValueDefinitions()->count()) << name;
        EXPECT_EQ(config->inputValueNames().size(), static_cast<size_t>(def->StudyInputDefinitions()->count()));
        // The expected values are read from the library's own defaults instead of being written
        // out here. Each one passes through its control and back, so the check fails if a control
        // changes the text of a default on the way.
        for (const auto& parameter : *def->StudyParameterDefinitions())
            EXPECT_EQ(config->parameters()->getParameterValue(parameter->name()),
                      defaults->getParameterValue(parameter->name()))
                << name << " " << parameter->name();
    }
}

} // namespace
