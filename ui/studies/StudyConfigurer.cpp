/*
 * Turns a study's definition, with an optional earlier configuration of it, into rows of editable
 * controls, and turns those rows back into a configuration. initialise cuts the rows back to one
 * each, stores its sources, fills the region and base study lists, then lays out input, parameter
 * and value rows. All of this changes form_, a plain model of the controls; showChanges compares
 * it with shown_ and raises events for what differs. studyConfiguration reads form_ back and needs
 * the definition that initialise stored. The list texts written by the fill functions are the keys
 * it reads, so both sides must change together.
 */
#include "ui/studies/StudyConfigurer.h"
#include "ui/studies/StudyDialogs.h"

#include "charting/StudyHorizontalRule.h"
#include "charting/StudyValueConfiguration.h"
#include "platform/DecimalText.h"
#include "platform/Error.h"
#include "platform/Text.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/StudyInputDefinitions.h"
#include "studies/framework/StudyParameterDefinitions.h"
#include "studies/framework/StudyValueDefinitions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace indicataui {

namespace {

constexpr const char* kLibrary = "KorvaneUI";
constexpr const char* kClass = "StudyConfigurer";
// An OleColor keeps red in its lowest byte, then green, then blue, so the value with FF in the
// third byte is blue and not red.
constexpr OleColor kBlue = 0x00FF0000u;
constexpr OleColor kGreen = 0x0000FF00u;
constexpr OleColor kRed = 0x000000FFu;
// An input row is a label with its list below it, at 1200 and 1440 for the first, so the next
// label stands at 1800. Parameter and value rows take a single line and need less.
constexpr int32_t kInputRowSpacing = 600;
constexpr int32_t kRowSpacing = 360;

std::string source(const char* member) {
    return std::string(kLibrary) + "." + kClass + "::" + member;
}

Control make(int32_t left, int32_t top, int32_t width, int32_t height, std::string text = {}, bool visible = true,
             std::string toolTip = {}) {
    // Fields without an argument keep the defaults of Control; designed sets colours and tab
    // indexes afterwards where it needs them.
    Control c;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.text = std::move(text);
    c.visible = visible;
    c.toolTip = std::move(toolTip);
    return c;
}

// A new element of a control array: a copy of element 0 as it stands, with no entries, hidden, at the end of
// the tab order.
Control& createElement(std::vector<Control>& array) {
    // The copy is made before push_back, which may move the array's storage. For the same reason
    // the returned reference holds only until the array grows again.
    Control copy = array.front();
    copy.clearEntries();
    copy.visible = false;
    copy.tabIndex = EndOfTabOrder;
    array.push_back(std::move(copy));
    return array.back();
}

// Adds an element one spacing below the last one and in the same left position. Top and left are
// read before createElement, because previous refers into the array that is about to grow. A last
// element at top 240 with spacing 360 gives a new one at 600.
Control& lower(std::vector<Control>& array, int32_t spacing) {
    const Control& previous = array.back();
    const int32_t top = previous.top + spacing;
    const int32_t left = previous.left;
    Control& created = createElement(array);
    created.top = top;
    created.left = left;
    return created;
}

// The chart's value for no colour and the cell's marker for it are different numbers, so they are
// exchanged here; other colours pass through as they are. readOptional is the way back.
OleColor showOptional(int32_t color) {
    return color == vistrel::NoColor ? NoColorMarker : static_cast<OleColor>(color);
}
int32_t readOptional(OleColor color) {
    return color == NoColorMarker ? vistrel::NoColor : static_cast<int32_t>(color);
}

bool isChecked(const Control& box) {
    return box.checked == Checked;
}

// The result refers into the list's own entry, so it must be used before the list is filled again.
const std::string& selectedText(const Control& combo) {
    // Reading a list without a choice fails as reading a missing object does.
    if (!combo.hasSelection()) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("studyConfiguration"));
    return combo.selectedEntry().text;
}

// Text to a 32-bit integer as the runtime converts it: 13 for what is not a number, 6 beyond the range.
int32_t toLong(const std::string& text) {
    double value = 0;
    if (!platform::tryReadDecimal(text, value))
        platform::raiseRuntimeError(platform::vberr::TypeMismatch, source("studyConfiguration"));
    // In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives
    // 4. The range is checked after rounding, on the value that is really converted.
    const double rounded = std::nearbyint(value);
    // Written as a negated "inside the range" so that a NaN, for which both comparisons are false,
    // is refused as well instead of reaching the cast.
    if (!(rounded >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<int32_t>::max())))
        platform::raiseRuntimeError(platform::vberr::Overflow, source("studyConfiguration"));
    return static_cast<int32_t>(rounded);
}

// Unlike toLong it neither rounds nor limits the value; the levels of the horizontal rules are
// read through it.
double toDouble(const std::string& text) {
    double value = 0;
    if (!platform::tryReadDecimal(text, value))
        platform::raiseRuntimeError(platform::vberr::TypeMismatch, source("studyConfiguration"));
    return value;
}

bool lineStyleFromText(const std::string& text, int32_t& value) {
    // The position in this table is the style's number, so "Dash dot" gives 3. The order and the
    // spelling must match the list in fillLineStyleCombo. An unknown text returns false and leaves
    // value as it was.
    static const std::array<const char*, 5> names{"Solid", "Dash", "Dot", "Dash dot", "Dash dot dot"};
    for (size_t i = 0; i < names.size(); ++i)
        if (text == names[i]) {
            value = static_cast<int32_t>(i);
            return true;
        }
    return false;
}

// The way back from fillWidthCombo: the three named widths are fixed, while the custom entry
// carries its number in its tag. Another text returns false, and the callers then leave the
// style's width alone.
bool widthFromEntry(const ListEntry& entry, float& value) {
    if (entry.text == "Narrow")
        value = 0.3F;
    else if (entry.text == "Medium")
        value = 0.6F;
    else if (entry.text == "Wide")
        value = 0.9F;
    else if (entry.text == "(Custom)")
        value = static_cast<float>(platform::CDbl(entry.tag));
    else
        return false;
    return true;
}

void fillWidthCombo(Control& list, float width, const char* toolTip) {
    list.clearEntries();
    const std::array<std::pair<const char*, float>, 3> widths{{{"Medium", 0.6F}, {"Narrow", 0.3F}, {"Wide", 0.9F}}};
    for (const auto& [text, w] : widths) {
        list.addEntry(text);
        // An exact comparison of floats is enough, because a width chosen from this list earlier
        // came from the same literals. 0.6F selects "Medium"; 0.5F matches none of the three.
        if (width == w) list.select(static_cast<int32_t>(list.entries.size()) - 1);
    }
    if (!list.hasSelection()) {
        // A width outside the named three is kept as an extra first entry with the number in its
        // tag, so that widthFromEntry can give it back unchanged. Inserting in front shifts no
        // selection, since this branch runs when there is none.
        list.entries.insert(list.entries.begin(),
                            ListEntry{"(Custom)", {}, platform::Variant(static_cast<double>(width))});
        list.select(0);
    }
    list.toolTip = toolTip;
}

} // namespace

const ListEntry& Control::selectedEntry() const {
    // A selection of -1 becomes a huge index in the cast, so at() throws rather than reading
    // before the list. Callers ask hasSelection first.
    return entries.at(static_cast<size_t>(selected));
}

// Choosing an entry also copies its text into the control, so text and selected agree. An index
// that is no selection leaves the text standing.
void Control::select(int32_t index) {
    selected = index;
    if (hasSelection()) text = entries[static_cast<size_t>(index)].text;
}

// Adding changes neither the selection nor the shown text; the fill functions select separately.
void Control::addEntry(std::string entryText, std::string entryKey, platform::Variant entryTag) {
    entries.push_back(ListEntry{std::move(entryText), std::move(entryKey), std::move(entryTag)});
}

// The form before any study is laid out. Each row array starts with one element, which serves both
// as row 0 and as the pattern that createElement copies for later rows, so its size and tool tip
// here reach every row. Element 0 must therefore exist at all times.
ConfigurerForm ConfigurerForm::designed() {
    ConfigurerForm f;
    f.ChartRegionCombo = make(0, 240, 2175, 330);
    f.ChartRegionCombo.tabIndex = 0;
    f.BaseStudiesCombo = make(0, 840, 2175, 330);
    f.BaseStudiesCombo.tabIndex = 1;
    f.StudyDescriptionText = make(0, 5040, 12135, 525);
    f.StudyDescriptionText.backColor = DescriptionBackColor;
    f.ParameterValueTemplateText = make(1320, 960, 855, 330, {}, false);
    f.InputValueNameLabel = {make(0, 1200, 1455, 255, "Input value")};
    f.InputValueCombo = {make(0, 1440, 2175, 330)};
    f.ParameterNameLabel = {make(0, 0, 1335, 375, "Param name")};
    f.ParameterValueText = {make(1320, 0, 570, 330, {}, false)};
    f.ParameterValueUpDown = {make(1920, 0, 255, 330, {}, false)};
    // This list at 480 and the check box at 1440 do not stand on the first parameter row, which is
    // at 0; layoutParameterRows moves both up to the text box.
    f.ParameterValueCombo = {make(1320, 480, 855, 330, {}, false)};
    f.ParameterValueCheck = {make(1320, 1440, 255, 255, {}, false)};
    f.ValueNameLabel = {make(0, 240, 1575, 375, "Label2")};
    f.IncludeCheck = {make(1560, 240, 195, 195, {}, true, "Set to include this study value in the chart")};
    f.AutoscaleCheck = {make(1920, 240, 210, 195, {}, true,
                             "Set this to ensure that all values are visible when the chart is auto-scaling")};
    f.ColorLabel = {make(2175, 240, 255, 330, {}, true, "Click to change the colour for this value")};
    f.ColorLabel[0].backColor = kBlue;
    f.UpColorLabel = {make(2520, 240, 255, 330)};
    f.UpColorLabel[0].backColor = kGreen;
    f.DownColorLabel = {make(2865, 240, 255, 330)};
    f.DownColorLabel[0].backColor = kRed;
    f.DisplayModeCombo = {make(3240, 240, 975, 330, {}, true, "Select how to display this value")};
    f.ThicknessText = {make(4320, 240, 495, 330, "1", true, "Choose the thickness of lines or points")};
    f.ThicknessUpDown = {make(4800, 240, 255, 330)};
    f.StyleCombo = {
        make(5160, 240, 1095, 330, {}, true, "Choose the line style (ignored if thickness is greater than 1)")};
    f.FontButton = {make(5400, 240, 615, 375, "Font...", true, "Click to select the font")};
    f.AdvancedButton = {make(6360, 240, 495, 375, "...", true, "Click for advanced features")};
    // Five pairs of text and colour cell, 1320 apart: the pair for k = 1 has its text at 1320 and
    // its colour at 2040.
    for (int32_t k = 0; k < 5; ++k) {
        f.LineText[static_cast<size_t>(k)] = make(1320 * k, 0, 615, 285);
        f.LineColorLabel[static_cast<size_t>(k)] = make(720 + 1320 * k, 0, 255, 285);
        f.LineColorLabel[static_cast<size_t>(k)].backColor = kBlue;
    }
    return f;
}

// Form and shown copy start out equal, so the first showChanges reports what has changed since the
// design. shown_ is copied from form_, which must therefore be declared before it in the class.
StudyConfigurer::StudyConfigurer(std::shared_ptr<ConfigurerServices> services)
    : services_(std::move(services)), form_(ConfigurerForm::designed()), shown_(form_) {}

// Builds a set of flags, one for each group of properties, so that a view can refresh just what
// moved or changed. A control that was given a new text and a new top returns the text and place
// flags together; 0 means nothing to announce.
int32_t controlDifferences(const Control& now, const Control& before) {
    int32_t what = 0;
    if (now.text != before.text) what |= uicommon::FieldChangeText;
    if (now.toolTip != before.toolTip) what |= uicommon::FieldChangeToolTip;
    if (now.visible != before.visible) what |= uicommon::FieldChangeVisible;
    if (now.enabled != before.enabled) what |= uicommon::FieldChangeEnabled;
    // The limits of an up-down count as part of its value, along with the tick of a check box.
    if (now.checked != before.checked || now.minimum != before.minimum || now.maximum != before.maximum)
        what |= uicommon::FieldChangeValue;
    if (now.backColor != before.backColor) what |= uicommon::FieldChangeColors;
    // Tab order and alignment travel with the position under one flag.
    if (now.left != before.left || now.top != before.top || now.width != before.width || now.height != before.height ||
        now.tabIndex != before.tabIndex || now.rightAligned != before.rightAligned)
        what |= uicommon::FieldChangePlace;
    const auto sameEntry = [](const ListEntry& a, const ListEntry& b) {
        return a.text == b.text && a.key == b.key && a.tag == b.tag;
    };
    // Both ends are given for both lists, so lists of different length compare as different and
    // are not read past the shorter one.
    if (!std::equal(now.entries.begin(), now.entries.end(), before.entries.begin(), before.entries.end(), sameEntry))
        what |= uicommon::FieldChangeItems;
    if (now.selected != before.selected) what |= uicommon::FieldChangeSelection;
    return what;
}

namespace {

// Calls visit(now, before) for each control, single or array, of two forms, in the order of the form.
template <class Visit> void forEachControl(ConfigurerForm& now, ConfigurerForm& before, Visit visit) {
    // Single controls, vectors of rows and the fixed arrays of line cells all pass through the
    // same visitor. A control added to the form needs its own call here, or showChanges will not
    // notice its changes.
    visit(now.ChartRegionCombo, before.ChartRegionCombo);
    visit(now.BaseStudiesCombo, before.BaseStudiesCombo);
    visit(now.StudyDescriptionText, before.StudyDescriptionText);
    visit(now.ParameterValueTemplateText, before.ParameterValueTemplateText);
    visit(now.InputValueNameLabel, before.InputValueNameLabel);
    visit(now.InputValueCombo, before.InputValueCombo);
    visit(now.ParameterNameLabel, before.ParameterNameLabel);
    visit(now.ParameterValueText, before.ParameterValueText);
    visit(now.ParameterValueUpDown, before.ParameterValueUpDown);
    visit(now.ParameterValueCombo, before.ParameterValueCombo);
    visit(now.ParameterValueCheck, before.ParameterValueCheck);
    visit(now.ValueNameLabel, before.ValueNameLabel);
    visit(now.IncludeCheck, before.IncludeCheck);
    visit(now.AutoscaleCheck, before.AutoscaleCheck);
    visit(now.ColorLabel, before.ColorLabel);
    visit(now.UpColorLabel, before.UpColorLabel);
    visit(now.DownColorLabel, before.DownColorLabel);
    visit(now.DisplayModeCombo, before.DisplayModeCombo);
    visit(now.ThicknessText, before.ThicknessText);
    visit(now.ThicknessUpDown, before.ThicknessUpDown);
    visit(now.StyleCombo, before.StyleCombo);
    visit(now.FontButton, before.FontButton);
    visit(now.AdvancedButton, before.AdvancedButton);
    visit(now.LineText, before.LineText);
    visit(now.LineColorLabel, before.LineColorLabel);
}

} // namespace

void StudyConfigurer::showChanges() {
    // What was shown is brought up to date first, so that a handler that throws leaves nothing to be
    // announced twice.
    std::vector<std::pair<Control*, int32_t>> changed;
    // Records a control's change and brings its shown copy up to date in one step. An element that
    // was just made is reported with every flag, because there is no earlier state that a view
    // could have drawn.
    const auto one = [&changed](Control& now, Control& before, bool made) {
        const int32_t what = made ? ControlChangeAll : controlDifferences(now, before);
        if (what == 0) return;
        before = now;
        changed.emplace_back(&now, what);
    };
    forEachControl(form_, shown_, [&one](auto& now, auto& before) {
        using Kind = std::decay_t<decltype(now)>;
        if constexpr (std::is_same_v<Kind, Control>) {
            one(now, before, false);
        } else if constexpr (std::is_same_v<Kind, std::vector<Control>>) {
            // The old size is kept before the resize, since it tells which rows are new. With 1
            // row shown and 3 now, rows 1 and 2 count as made; after a shrink the surplus copies
            // are dropped without an event.
            const size_t shown = before.size();
            before.resize(now.size());
            for (size_t i = 0; i < now.size(); ++i)
                one(now[i], before[i], i >= shown);
        } else {
            for (size_t i = 0; i < now.size(); ++i)
                one(now[i], before[i], false);
        }
    });
    // Handlers run after the whole comparison is finished. The pointers reach into the row arrays
    // of form_, so these arrays must keep their size until the last handler has returned.
    for (const auto& [control, what] : changed)
        control->Changed.raise(what);
    // Raised once for each call, even when no control differed.
    Updated.raise();
}

// RowsChanged comes before the events of the single controls, so that a view can match its rows to
// the arrays first. initialise announces in the same order.
void StudyConfigurer::clear() {
    resetRows();
    RowsChanged.raise();
    showChanges();
}

// Cuts every row array back to its first element and empties that one, without raising an event;
// clear and initialise do the announcing. Later rows are copies of element 0, so it has to be
// brought back to a neutral state before new ones are made.
void StudyConfigurer::resetRows() {
    auto& f = form_;
    auto shrink = [](std::vector<Control>& array) -> Control& {
        // resize cannot lengthen here, because each array holds at least its first element. The
        // reference stays valid for the statements that follow, as the array is not touched again
        // in between.
        array.resize(1);
        return array.front();
    };
    auto& label = shrink(f.InputValueNameLabel);
    label.text.clear();
    label.visible = false;
    shrink(f.InputValueCombo);
    auto& name = shrink(f.ParameterNameLabel);
    name.text.clear();
    name.visible = false;
    auto& text = shrink(f.ParameterValueText);
    text.text.clear();
    text.visible = false;
    auto& combo = shrink(f.ParameterValueCombo);
    combo.text.clear();
    combo.clearEntries();
    combo.visible = false;
    shrink(f.ParameterValueCheck).visible = false;
    shrink(f.ParameterValueUpDown).visible = false;
    shrink(f.IncludeCheck).checked = Unchecked;
    shrink(f.ValueNameLabel).text.clear();
    shrink(f.AutoscaleCheck).checked = Unchecked;
    shrink(f.ColorLabel).backColor = kBlue;
    shrink(f.UpColorLabel).backColor = kGreen;
    shrink(f.DownColorLabel).backColor = kRed;
    auto& mode = shrink(f.DisplayModeCombo);
    // Before the first layout this list has no entries, and there is nothing to select.
    if (!mode.entries.empty()) mode.select(0);
    shrink(f.ThicknessText).text = "1";
    shrink(f.ThicknessUpDown);
    auto& style = shrink(f.StyleCombo);
    if (!style.entries.empty()) style.select(0);
    shrink(f.FontButton);
    // One empty slot for the one row left; fonts_ keeps the same length as the value rows.
    fonts_.assign(1, nullptr);
    shrink(f.AdvancedButton);
}

// Loads a study into the form. The refusal of two missing sources comes before any change, so a
// form already on show stays as it was. After that the old rows are dropped before the new sources
// are stored, and a failure in the layout leaves the rows made so far.
void StudyConfigurer::initialise(const std::shared_ptr<vistrel::ChartController>& controller,
                                 const std::shared_ptr<indicore::StudyDefinition>& studyDef,
                                 const std::string& StudyLibraryName, std::vector<std::string>& regionNames,
                                 const std::shared_ptr<plotkit::StudyConfigurations>& configuredStudies,
                                 const std::shared_ptr<plotkit::StudyConfiguration>& defaultConfiguration,
                                 const std::shared_ptr<knobbox::Parameters>& defaultParameters) {
    if (!defaultConfiguration && !defaultParameters)
        throw platform::Error(static_cast<int32_t>(0x80040402u), source("initialise"),
                              "DefaultConfiguration and DefaultParameters cannot both be Nothing");
    resetRows();
    controller_ = controller;
    studyDefinition_ = studyDef;
    studyLibraryName_ = StudyLibraryName;
    configuredStudies_ = configuredStudies;
    defaultConfiguration_ = defaultConfiguration;
    // Whatever the layout manages before a failure is on show, so the view follows even then.
    struct Notify {
        // The destructor runs on a normal return and on an exception alike, which is why this
        // object is created before the first list is filled.
        StudyConfigurer& self;
        ~Notify() {
            self.RowsChanged.raise();
            self.showChanges();
        }
    } notify{*this};
    // The order counts: the region and base study lists must be filled before layoutRows selects
    // in them, and filling the base studies needs the definition and the configured studies stored
    // above.
    fillChartRegionCombo(regionNames);
    fillBaseStudiesCombo();
    layoutRows(defaultParameters);
}

void StudyConfigurer::fillChartRegionCombo(const std::vector<std::string>& regionNames) {
    auto& list = form_.ChartRegionCombo;
    list.clearEntries();
    list.addEntry("Use default");
    list.addEntry("Use own region");
    for (const auto& name : regionNames)
        list.addEntry(name);
    // "Use default" stays selected unless layoutRows finds the default configuration's region in
    // the list.
    list.select(0);
}

// Offers the studies of the chart whose values can feed every input of this one, and selects the
// first of them. Without configured studies the list stays empty, and then the input lists are
// left without values too.
void StudyConfigurer::fillBaseStudiesCombo() {
    auto& list = form_.BaseStudiesCombo;
    list.clearEntries();
    list.text.clear();
    if (!configuredStudies_) return;
    for (const auto& config : configuredStudies_->NewEnum()) {
        const auto& study = config->study();
        if (!study) continue;
        // A study that needs bars cannot stand on a plain input study, whatever the types of its
        // values.
        if (studyDefinition_->needsBars() && std::dynamic_pointer_cast<indicore::InputStudy>(study)) continue;
        if (!isSuitableBaseStudy(*study->StudyDefinition(), *studyDefinition_)) continue;
        // Each entry carries two identities: the key finds the configuration again in
        // fillInputValueCombo, and the tag holds the study's id, by which layoutRows and
        // studyConfiguration recognise the underlying study.
        list.addEntry(study->instanceName(), config->instanceFullyQualifiedName(), platform::Variant(study->id()));
    }
    if (!list.entries.empty()) list.select(0);
}

// Offers the values of the chosen base study that fit one input, and proposes one of them. The
// index counts from 0 and must have its row already, so layoutInputRows calls this after creating
// the row.
void StudyConfigurer::fillInputValueCombo(int32_t inputIndex) {
    if (!configuredStudies_) return;
    const auto& base = form_.BaseStudiesCombo;
    auto& list = form_.InputValueCombo[static_cast<size_t>(inputIndex)];
    // No base study to feed the input (none on the chart suits it): the list offers nothing.
    if (!base.hasSelection()) {
        list.clearEntries();
        list.text.clear();
        return;
    }
    // The study behind this key is not null, because fillBaseStudiesCombo skipped configurations
    // without one.
    const auto config = configuredStudies_->item(base.selectedEntry().key);
    const auto values = config->study()->StudyDefinition()->StudyValueDefinitions();
    // Item counts from 1, the rows from 0.
    const auto input = studyDefinition_->StudyInputDefinitions()->Item(platform::Variant(inputIndex + 1));
    list.clearEntries();
    list.text.clear();
    // The empty first entry lets the user leave an input without a value; the real values
    // therefore start at position 1.
    list.addEntry("");
    int32_t chosen = -1;
    bool nameMatched = false;
    for (const auto& value : *values) {
        if (!isTypeCompatible(value->valueType(), input->inputType())) continue;
        list.addEntry(value->name());
        const auto position = static_cast<int32_t>(list.entries.size()) - 1;
        // A value with the input's name beats the default value, wherever it stands. If the
        // default "Open" is at 1 and the input "Close" meets its namesake at 2, chosen goes from 1
        // to 2; in the other order nameMatched keeps the default from taking over.
        if (platform::iequals(input->name(), value->name())) {
            chosen = position;
            nameMatched = true;
        }
        // Among several default values the first one wins, as chosen is no longer negative for the
        // next.
        if (value->isDefault() && chosen < 0 && !nameMatched) chosen = position;
    }
    if (chosen >= 0) list.select(chosen);
}

// Applies the default configuration's region and base study, then builds the three groups of rows.
// The base study has to be selected before layoutInputRows, because each input list is filled from
// the values of that selection.
void StudyConfigurer::layoutRows(const std::shared_ptr<knobbox::Parameters>& defaultParameters) {
    // The two lists at the top of the form hold 0 and 1.
    nextTabIndex_ = 2;
    studyName_ = studyDefinition_->name();
    // A default configuration brings its own parameters, and these take precedence over the
    // separate default parameters.
    const auto parameterSource = defaultConfiguration_ ? defaultConfiguration_->parameters() : defaultParameters;
    form_.StudyDescriptionText.text = studyDefinition_->description();
    if (defaultConfiguration_) {
        // A region that carries the configuration's own full name is the study's own region, which
        // the list offers under a fixed text.
        if (defaultConfiguration_->chartRegionName() == defaultConfiguration_->instanceFullyQualifiedName())
            selectComboItemByText(form_.ChartRegionCombo, "Use own region");
        else
            selectComboItemByText(form_.ChartRegionCombo, defaultConfiguration_->chartRegionName());
        if (const auto& underlying = defaultConfiguration_->underlyingStudy()) {
            auto& list = form_.BaseStudiesCombo;
            for (size_t i = 0; i < list.entries.size(); ++i)
                if (list.entries[i].tag.isString() && list.entries[i].tag.stringValue() == underlying->id()) {
                    list.select(static_cast<int32_t>(i));
                    break;
                }
        }
    }
    layoutInputRows();
    layoutParameterRows(parameterSource);
    layoutValueRows();
    if (defaultConfiguration_) {
        int32_t k = 0;
        for (const auto& rule : defaultConfiguration_->StudyHorizontalRules()->NewEnum()) {
            // The form has five line cells; further rules of the configuration get no cell.
            if (k >= 5) break;
            form_.LineText[static_cast<size_t>(k)].text = platform::CStr(rule->y());
            form_.LineColorLabel[static_cast<size_t>(k)].backColor = static_cast<OleColor>(rule->color());
            ++k;
        }
    }
}

// Gives each input a label and a list. Row 0 is there already; each later row is put 600 below the
// last one, so the lists stand at 1440, 2040 and 2640. createElement hides what it makes, which is
// why the new controls are shown here.
void StudyConfigurer::layoutInputRows() {
    auto& f = form_;
    const auto inputs = studyDefinition_->StudyInputDefinitions();
    int32_t r = 0;
    for (const auto& input : *inputs) {
        if (r == 0) {
            f.InputValueNameLabel[0].visible = true;
        } else {
            lower(f.InputValueNameLabel, kInputRowSpacing).visible = true;
            auto& list = lower(f.InputValueCombo, kInputRowSpacing);
            list.visible = true;
            list.tabIndex = nextTabIndex();
        }
        f.InputValueNameLabel[static_cast<size_t>(r)].text = input->name();
        f.InputValueCombo[static_cast<size_t>(r)].toolTip = input->description();
        fillInputValueCombo(r);
        if (defaultConfiguration_) {
            const auto names = defaultConfiguration_->inputValueNames();
            // A configuration may name fewer inputs than the study has. The rest keep the proposal
            // of fillInputValueCombo, as does an input whose name is not in its list.
            if (static_cast<size_t>(r) < names.size())
                selectComboItemByText(f.InputValueCombo[static_cast<size_t>(r)], names[static_cast<size_t>(r)]);
        }
        ++r;
    }
}

// Gives each parameter one row with four possible editors at the same place: text box, up-down,
// list and check box. All four are created for each row so that one index serves every array, and
// the kind of parameter decides which become visible. Values come from source, which may be null.
void StudyConfigurer::layoutParameterRows(const std::shared_ptr<knobbox::Parameters>& source) {
    auto& f = form_;
    const int32_t templateWidth = f.ParameterValueTemplateText.width;
    bool firstIsInteger = false;
    int32_t r = 0;
    for (const auto& definition : *studyDefinition_->StudyParameterDefinitions()) {
        const auto row = static_cast<size_t>(r);
        if (r == 0) {
            f.ParameterNameLabel[0].visible = true;
            auto& text = f.ParameterValueText[0];
            text.visible = false;
            text.tabIndex = nextTabIndex();
            auto& combo = f.ParameterValueCombo[0];
            // The design has the list and the check box on other lines, so row 0 brings them level
            // with its text box. Later rows are measured from these tops.
            combo.top = text.top;
            combo.visible = false;
            combo.tabIndex = nextTabIndex();
            auto& check = f.ParameterValueCheck[0];
            check.top = text.top;
            check.visible = false;
            check.tabIndex = nextTabIndex();
        } else {
            lower(f.ParameterNameLabel, kRowSpacing).visible = true;
            auto& text = lower(f.ParameterValueText, kRowSpacing);
            text.tabIndex = nextTabIndex();
            // Element 0 may have been narrowed for an up-down by now, and the copy would take over
            // that width.
            text.width = templateWidth;
            lower(f.ParameterValueUpDown, kRowSpacing).tabIndex = nextTabIndex();
            lower(f.ParameterValueCombo, kRowSpacing).tabIndex = nextTabIndex();
            // The check box follows the list of the row above, where the layout put it.
            const int32_t checkTop = f.ParameterValueCombo[row - 1].top + kRowSpacing;
            auto& check = createElement(f.ParameterValueCheck);
            check.top = checkTop;
            check.tabIndex = nextTabIndex();
        }
        auto& text = f.ParameterValueText[row];
        auto& upDown = f.ParameterValueUpDown[row];
        auto& combo = f.ParameterValueCombo[row];
        auto& check = f.ParameterValueCheck[row];
        const auto permitted = definition->permittedValues();
        const auto type = definition->parameterType();
        // A list of permitted values decides before the type does: with one, the row shows a list
        // even for an integer or a boolean. Without one, integers get a box with an up-down,
        // booleans a check box, and all others a plain box.
        if (permitted.empty()) {
            if (type == indicore::ParameterTypeInteger) {
                upDown.minimum = 1;
                upDown.maximum = 255;
                upDown.visible = true;
                // The up-down sits at the right edge of its box, the pair as wide as the template.
                text.width = templateWidth - upDown.width;
                // With a template of 855 and an up-down of 255 the box is 600 wide, and the
                // up-down begins at 1320 + 600 = 1920.
                upDown.left = text.left + text.width;
                // Each later integer row settles the width of row 0 again: narrow if that row has
                // an up-down of its own, else the full template.
                if (r == 0)
                    firstIsInteger = true;
                else
                    f.ParameterValueText[0].width = firstIsInteger ? templateWidth - upDown.width : templateWidth;
                text.visible = true;
            } else if (type == indicore::ParameterTypeBoolean) {
                check.visible = true;
            } else {
                if (r == 0) {
                    upDown.visible = false;
                    text.width = templateWidth;
                }
                text.visible = true;
            }
        } else {
            for (const auto& value : permitted)
                combo.addEntry(platform::CStr(value));
            combo.visible = true;
        }
        f.ParameterNameLabel[row].text = definition->name();
        // Without a source each value is the empty text.
        const std::string value = source ? source->getParameterValue(definition->name()) : std::string();
        if (type == indicore::ParameterTypeBoolean) {
            const std::string upper = platform::UCase(value);
            // The value is put into capitals first, so "true", "True" and "TRUE" are one.
            // studyConfiguration writes the box back as "True" or "False", whichever spelling came
            // in.
            if (upper == "Y" || upper == "YES" || upper == "T" || upper == "TRUE" || upper == "1")
                check.checked = Checked;
            else if (upper == "N" || upper == "NO" || upper == "F" || upper == "FALSE" || upper == "0")
                check.checked = Unchecked;
            // A boolean offered as a list shows its value there too, so that the list is not left blank.
            if (!permitted.empty()) {
                combo.text = value;
                combo.toolTip = definition->description();
            }
        } else if (permitted.empty()) {
            text.text = value;
            text.toolTip = definition->description();
        } else {
            // Set directly instead of through select, because the text must show the stored value
            // even if the list lacks it. With "Close" and "High" permitted and "Low" stored,
            // selected stays -1 and the text is "Low", which studyConfiguration reads back
            // unchanged.
            combo.selected = -1;
            for (size_t i = 0; i < combo.entries.size(); ++i)
                if (combo.entries[i].text == value) combo.selected = static_cast<int32_t>(i);
            combo.text = value;
            combo.toolTip = definition->description();
        }
        // Numbers stand at the right edge of the box, other values at the left.
        text.rightAligned = type == indicore::ParameterTypeInteger || type == indicore::ParameterTypeReal;
        ++r;
    }
}

std::shared_ptr<plotkit::StudyValueConfiguration>
StudyConfigurer::defaultValueConfiguration(const std::string& valueName) const {
    // Matched by name: a default configuration may hold fewer values, or hold them in another order.
    if (!defaultConfiguration_) return nullptr;
    // Names are compared without regard to case. A null result sends the callers to the chart's
    // default styles.
    for (const auto& config : defaultConfiguration_->StudyValueConfigurations()->NewEnum())
        if (platform::iequals(config->valueName(), valueName)) return config;
    return nullptr;
}

// Gives each value of the study one row across all the value arrays, adding an element to every
// one of them even where the mode will not use it. That keeps one index good for the whole row.
// What the mode needs is then shown by fillValueRow.
void StudyConfigurer::layoutValueRows() {
    auto& f = form_;
    for (auto* array : {&f.IncludeCheck, &f.AutoscaleCheck, &f.ColorLabel, &f.DisplayModeCombo, &f.ThicknessText,
                        &f.ThicknessUpDown, &f.StyleCombo})
        array->front().tabIndex = nextTabIndex();
    int32_t r = 0;
    for (const auto& definition : *studyDefinition_->StudyValueDefinitions()) {
        if (r == 0) {
            // These depend on the value's mode and stay hidden until fillValueRow turns on the
            // ones in use.
            for (auto* array : {&f.UpColorLabel, &f.DownColorLabel, &f.DisplayModeCombo, &f.StyleCombo, &f.FontButton})
                array->front().visible = false;
        } else {
            // Adds the next element of one array below the last, with its visibility and its place
            // in the tab order.
            auto shownNumbered = [this](std::vector<Control>& array, bool shown) {
                auto& c = lower(array, kRowSpacing);
                c.visible = shown;
                c.tabIndex = nextTabIndex();
            };
            shownNumbered(f.IncludeCheck, true);
            lower(f.ValueNameLabel, kRowSpacing).visible = true;
            shownNumbered(f.AutoscaleCheck, true);
            shownNumbered(f.ColorLabel, true);
            shownNumbered(f.UpColorLabel, false);
            shownNumbered(f.DownColorLabel, false);
            shownNumbered(f.DisplayModeCombo, false);
            const Control& upAbove = f.ThicknessUpDown.back();
            const Control& textAbove = f.ThicknessText.back();
            // Worked out before the arrays grow, as both references would dangle afterwards. For
            // row 0 as designed the pair is 4800 + 255 - 4320 = 735 wide, so the new box gets 735
            // - 255 = 480 and the up-down starts at 4800.
            const int32_t pairWidth = upAbove.left + upAbove.width - textAbove.left;
            auto& text = lower(f.ThicknessText, kRowSpacing);
            text.tabIndex = nextTabIndex();
            text.visible = true;
            auto& upDown = lower(f.ThicknessUpDown, kRowSpacing);
            upDown.tabIndex = nextTabIndex();
            upDown.visible = true;
            // Bound to its box: the up-down takes the right end of the pair's width.
            text.width = pairWidth - upDown.width;
            upDown.left = text.left + text.width;
            // Row 0 was designed slightly wider, 495 against 480, and is brought into line with
            // the rows below.
            f.ThicknessText[0].width = text.width;
            shownNumbered(f.StyleCombo, false);
            // The button's row is taken from the style list of the row above, whose place it
            // shares for text values.
            const int32_t fontTop = f.StyleCombo[static_cast<size_t>(r) - 1].top + kRowSpacing;
            auto& font = createElement(f.FontButton);
            font.top = fontTop;
            font.tabIndex = nextTabIndex();
            // Keeps one font slot for each row, so that fillValueRow can write to fonts_ by row
            // number.
            fonts_.push_back(nullptr);
            shownNumbered(f.AdvancedButton, true);
        }
        const auto row = static_cast<size_t>(r);
        // A starting state; fillValueRow replaces it with the setting of the style for each mode
        // it knows.
        f.AutoscaleCheck[row].checked = Checked;
        f.ValueNameLabel[row].text = definition->name();
        f.ValueNameLabel[row].toolTip = definition->description();
        fillValueRow(r, *definition, defaultValueConfiguration(definition->name()));
        ++r;
    }
}

// Fills one laid-out row from a style: the one in valueConfig if it has a style for this mode,
// else the chart's default. The same three colour cells, two lists and thickness box serve all
// modes, and their meaning changes with the mode. valueConfig may be null.
void StudyConfigurer::fillValueRow(int32_t r, const indicore::StudyValueDefinition& definition,
                                   const std::shared_ptr<plotkit::StudyValueConfiguration>& valueConfig) {
    auto& f = form_;
    const auto row = static_cast<size_t>(r);
    const auto mode = definition.valueMode();
    // An unknown mode leaves the row with its name and hidden lists, and is kept from indexing the
    // table of tool tips.
    if (mode < indicore::ValueModeNone || mode > indicore::ValueModeText) return;
    static const std::array<std::array<const char*, 3>, 4> toolTips{{
        {"Select the color for all values", "Optionally, select the color for higher values",
         "Optionally, select the color for lower values"},
        {"Select the color for the line", "Optionally, select the color for the start arrowhead",
         "Optionally, select the color for the end arrowhead"},
        {"Optionally, select the color for the bar or the candlestick frame", "Select the color for up bars",
         "Optionally, select the color for down bars"},
        {"Select the color for the text", "Optionally, select the color for the box fill",
         "Optionally, select the color for the box outline"},
    }};
    auto& color = f.ColorLabel[row];
    auto& up = f.UpColorLabel[row];
    auto& down = f.DownColorLabel[row];
    auto& display = f.DisplayModeCombo[row];
    auto& style = f.StyleCombo[row];
    auto& thickness = f.ThicknessText[row];
    auto& autoscale = f.AutoscaleCheck[row];
    // The table's rows follow the order of the modes, and its columns that of the colour cells:
    // main, up, down.
    const auto& tips = toolTips[static_cast<size_t>(mode)];
    color.toolTip = tips[0];
    up.visible = true;
    up.toolTip = tips[1];
    down.visible = true;
    down.toolTip = tips[2];
    display.visible = true;
    // The style list and the font button share a place on the row, so one is shown and the other
    // is not.
    if (mode == indicore::ValueModeText) {
        style.visible = false;
        f.FontButton[row].visible = true;
    } else {
        style.visible = true;
    }
    if (valueConfig) f.IncludeCheck[row].checked = valueConfig->includeInChart() ? Checked : Unchecked;
    auto check = [](bool on) { return on ? Checked : Unchecked; };
    switch (mode) {
    case indicore::ValueModeNone: {
        // Both the configuration and its style can be missing. A configuration made for another
        // mode has no style of this kind, and the chart's default then fills the row.
        auto s = valueConfig && valueConfig->dataPointStyle() ? valueConfig->dataPointStyle()
                                                              : controller_->defaultDataPointStyle();
        autoscale.checked = check(s->includeInAutoscale());
        color.backColor = static_cast<OleColor>(s->color());
        // The up and down colours are optional and may show the marker for none; the main colour
        // of this mode has no such state.
        up.backColor = showOptional(s->upColor());
        down.backColor = showOptional(s->downColor());
        fillDisplayModeCombo(display, s->displayMode());
        // What the style list offers depends on the display mode: shapes for points, line styles
        // for lines, widths for histograms. displayModeChosen makes the same choice when the user
        // picks another mode.
        switch (s->displayMode()) {
        case vistrel::DataPointDisplayModePoint:
            fillPointShapeCombo(style, s->pointStyle());
            break;
        case vistrel::DataPointDisplayModeLine:
        case vistrel::DataPointDisplayModeSteppedLine:
            fillLineStyleCombo(style, s->lineStyle());
            break;
        case vistrel::DataPointDisplayModeHistogram:
            fillHistogramWidthCombo(style, s->histogramBarWidth());
            break;
        default:
            break;
        }
        thickness.text = std::to_string(s->lineThickness());
        break;
    }
    case indicore::ValueModeLine: {
        auto s = valueConfig && valueConfig->lineStyle() ? valueConfig->lineStyle() : controller_->defaultLineStyle();
        autoscale.checked = check(s->includeInAutoscale());
        color.backColor = static_cast<OleColor>(s->color());
        up.backColor = showOptional(s->arrowStartColor());
        down.backColor = showOptional(s->arrowEndColor());
        // The list tells only whether each end has an arrow, which is any arrow style other than
        // 0.
        fillLineTypeCombo(display, s->arrowStartStyle() != 0, s->arrowEndStyle() != 0);
        fillLineStyleCombo(style, s->lineStyle());
        thickness.text = std::to_string(s->thickness());
        break;
    }
    case indicore::ValueModeBar: {
        auto s = valueConfig && valueConfig->barStyle() ? valueConfig->barStyle() : controller_->defaultBarStyle();
        autoscale.checked = check(s->includeInAutoscale());
        color.backColor = showOptional(s->color());
        up.backColor = showOptional(s->upColor());
        down.backColor = showOptional(s->downColor());
        // Whether the up body is solid counts for candles alone, where it separates "Candles" from
        // "Solid candles".
        fillBarTypeCombo(display, s->displayMode(), s->solidUpBody());
        fillBarWidthCombo(style, s->barWidth());
        // Bars and candles keep their thickness in different fields of the style, so the entry
        // just selected decides which one the box shows. Without a selection the box is left
        // alone.
        if (display.hasSelection()) {
            const auto& text = display.selectedEntry().text;
            if (text == "Bars" || text == "Line")
                thickness.text = std::to_string(s->barThickness());
            else if (text == "Candles" || text == "Solid candles")
                thickness.text = std::to_string(s->tailThickness());
        }
        break;
    }
    case indicore::ValueModeText: {
        auto s = valueConfig && valueConfig->textStyle() ? valueConfig->textStyle() : controller_->defaultTextStyle();
        autoscale.checked = check(s->includeInAutoscale());
        color.backColor = static_cast<OleColor>(s->color());
        up.backColor = showOptional(s->boxFillColor());
        down.backColor = showOptional(s->boxOutlineColor());
        fillTextTypeCombo(display, s->box(), s->boxThickness(), s->boxOutlineStyle(), s->boxOutlineColor(),
                          s->boxFillStyle(), s->boxFillColor());
        thickness.text = std::to_string(s->boxThickness());
        // The font has no cell of its own on the form; it waits here until the font button or
        // studyConfiguration asks for it.
        fonts_[row] = s->font();
        break;
    }
    default:
        break;
    }
}

// Builds a new configuration from what the form holds now, leaving the form and the default
// configuration's styles as they are. It follows the layout: row i of each array belongs to input,
// parameter or value i of the study. A list without a choice, a thickness that is no number or one
// out of range raises an error, and then no configuration is returned.
std::shared_ptr<plotkit::StudyConfiguration> StudyConfigurer::studyConfiguration() const {
    const auto& f = form_;
    auto config = std::make_shared<plotkit::StudyConfiguration>();
    config->name(studyName_);
    config->StudyLibraryName(studyLibraryName_);
    if (f.BaseStudiesCombo.hasSelection() && configuredStudies_) {
        const auto& tag = f.BaseStudiesCombo.selectedEntry().tag;
        // The list holds the study's id and not the study, so the object is looked up again. If no
        // configured study has that id any more, the underlying study is not set.
        for (const auto& candidate : configuredStudies_->NewEnum())
            if (candidate->study() && tag.isString() && candidate->study()->id() == tag.stringValue()) {
                config->underlyingStudy(candidate->study());
                break;
            }
    }
    const int32_t inputCount = studyDefinition_->StudyInputDefinitions()->count();
    std::vector<std::string> inputNames;
    for (int32_t i = 0; i < inputCount; ++i) {
        const auto& list = f.InputValueCombo[static_cast<size_t>(i)];
        // An input without a choice is passed on as an empty name, so that the names keep the
        // positions of the inputs.
        inputNames.push_back(list.hasSelection() ? list.selectedEntry().text : std::string());
    }
    config->inputValueNames(inputNames);
    const std::string& region = selectedText(f.ChartRegionCombo);
    // The two fixed entries are turned into region markers, while another entry is the name of a
    // region itself. "Use default" leaves the decision to the study: its default region gives
    // "$default", "$custom" or an empty name.
    if (region == "Use default") {
        switch (studyDefinition_->defaultRegion()) {
        case indicore::DefaultRegionNone:
            config->chartRegionName("$default");
            break;
        case indicore::DefaultRegionCustom:
            config->chartRegionName("$custom");
            break;
        default:
            config->chartRegionName("");
            break;
        }
    } else if (region == "Use own region") {
        config->chartRegionName("$custom");
    } else {
        config->chartRegionName(region);
    }
    auto parameters = knobbox::createParameters();
    int32_t p = 0;
    for (const auto& definition : *studyDefinition_->StudyParameterDefinitions()) {
        const auto row = static_cast<size_t>(p++);
        const std::string& name = f.ParameterNameLabel[row].text;
        std::string value;
        // The editor that is visible holds the value. A boolean with a list is not read from its
        // check box; its text box is hidden, so it falls through to the list's text. That text is
        // used instead of the selection, because it may be a stored value the list lacks.
        if (definition->parameterType() == indicore::ParameterTypeBoolean && !f.ParameterValueCombo[row].visible)
            value = isChecked(f.ParameterValueCheck[row]) ? "True" : "False";
        else if (f.ParameterValueText[row].visible)
            value = f.ParameterValueText[row].text;
        else
            value = f.ParameterValueCombo[row].text;
        parameters->setParameterValue(name, value);
    }
    config->parameters(parameters);

    const auto values = studyDefinition_->StudyValueDefinitions();
    // Bounded by the rows and by the definition: after clear there is one row left, however many
    // values the study has, and a study without values still has that row.
    for (size_t i = 0; i < f.ValueNameLabel.size() && static_cast<int32_t>(i) < values->count(); ++i) {
        // Item counts from 1.
        const auto definition = values->Item(platform::Variant(static_cast<int32_t>(i) + 1));
        auto valueConfig = config->StudyValueConfigurations()->add(f.ValueNameLabel[i].text);
        const auto original = defaultValueConfiguration(definition->name());
        // What the editor does not show is kept from the configuration it was laid out from.
        if (original) {
            valueConfig->layer(original->layer());
            valueConfig->offset(original->offset());
        }
        valueConfig->includeInChart(isChecked(f.IncludeCheck[i]));
        // For a region of another kind no name is set on the value.
        if (definition->defaultRegion() == indicore::DefaultRegionNone)
            valueConfig->chartRegionName("$default");
        else if (definition->defaultRegion() == indicore::DefaultRegionCustom)
            valueConfig->chartRegionName("$custom");
        const bool autoscale = isChecked(f.AutoscaleCheck[i]);
        const auto colour = static_cast<int32_t>(f.ColorLabel[i].backColor);
        // The cell's marker for no colour becomes the chart's value for it again.
        const int32_t upColour = readOptional(f.UpColorLabel[i].backColor);
        const int32_t downColour = readOptional(f.DownColorLabel[i].backColor);
        switch (definition->valueMode()) {
        case indicore::ValueModeNone: {
            // An existing style is cloned, so the edit does not reach the configuration the form
            // was laid out from. The clone also carries over settings that have no cell on the
            // form.
            auto s = original && original->dataPointStyle() ? original->dataPointStyle()->clone()
                                                            : controller_->defaultDataPointStyle();
            s->includeInAutoscale(autoscale);
            s->color(colour);
            s->downColor(downColour);
            s->upColor(upColour);
            const std::string& mode = selectedText(f.DisplayModeCombo[i]);
            if (mode == "Line" || mode == "Stepped line") {
                s->displayMode(mode == "Line" ? vistrel::DataPointDisplayModeLine
                                              : vistrel::DataPointDisplayModeSteppedLine);
                int32_t lineStyle = 0;
                // The style list was filled for the display mode read above, so its texts are line
                // styles here.
                if (lineStyleFromText(selectedText(f.StyleCombo[i]), lineStyle)) s->lineStyle(lineStyle);
            } else if (mode == "Point") {
                s->displayMode(vistrel::DataPointDisplayModePoint);
                const std::string& shape = selectedText(f.StyleCombo[i]);
                if (shape == "Round")
                    s->pointStyle(vistrel::PointRound);
                else if (shape == "Square")
                    s->pointStyle(vistrel::PointSquare);
            } else if (mode == "Histogram") {
                s->displayMode(vistrel::DataPointDisplayModeHistogram);
                float width = 0;
                // Called for the error it raises when nothing is selected. The next line needs the
                // whole entry, not just its text, since a custom width is kept in the tag.
                if (!f.StyleCombo[i].hasSelection()) selectedText(f.StyleCombo[i]);
                if (widthFromEntry(f.StyleCombo[i].selectedEntry(), width)) s->histogramBarWidth(width);
            }
            // A thickness that is not a number raises type mismatch here, and one beyond 32 bits
            // raises overflow.
            s->lineThickness(toLong(f.ThicknessText[i].text));
            valueConfig->dataPointStyle(s);
            break;
        }
        case indicore::ValueModeLine: {
            auto s =
                original && original->lineStyle() ? original->lineStyle()->clone() : controller_->defaultLineStyle();
            s->includeInAutoscale(autoscale);
            s->color(colour);
            // The outlines of the arrowheads have no cells of their own and follow the line; the
            // up and down cells give their fill.
            s->arrowStartLineColor(colour);
            s->arrowEndLineColor(colour);
            s->arrowStartColor(upColour);
            s->arrowEndColor(downColour);
            const std::string& type = selectedText(f.DisplayModeCombo[i]);
            const int32_t arrow = vistrel::ArrowFilled;
            // Both ends are written in each case, because the cloned style may still have an arrow
            // that the user has just taken away.
            if (type == "Plain") {
                s->arrowEndStyle(0);
                s->arrowStartStyle(0);
            } else if (type == "End arrow") {
                s->arrowEndStyle(arrow);
                s->arrowStartStyle(0);
            } else if (type == "Start arrow") {
                s->arrowEndStyle(0);
                s->arrowStartStyle(arrow);
            } else if (type == "Both arrows") {
                s->arrowEndStyle(arrow);
                s->arrowStartStyle(arrow);
            }
            int32_t lineStyle = 0;
            if (lineStyleFromText(selectedText(f.StyleCombo[i]), lineStyle)) s->lineStyle(lineStyle);
            s->thickness(toLong(f.ThicknessText[i].text));
            s->flag(true);
            valueConfig->lineStyle(s);
            break;
        }
        case indicore::ValueModeBar: {
            auto s = original && original->barStyle() ? original->barStyle()->clone() : controller_->defaultBarStyle();
            // For bars the main colour is optional too, so it is read through readOptional and not
            // taken from colour, which would store the marker as if it were a real colour.
            s->color(readOptional(f.ColorLabel[i].backColor));
            s->downColor(downColour);
            s->upColor(upColour);
            // The row shows "Scale" for bars too, so the choice reaches the style.
            s->includeInAutoscale(autoscale);
            const std::string& type = selectedText(f.DisplayModeCombo[i]);
            if (type == "Bars") {
                s->displayMode(vistrel::BarDisplayModeBar);
                s->barThickness(toLong(f.ThicknessText[i].text));
            } else if (type == "Candles" || type == "Solid candles") {
                s->displayMode(vistrel::BarDisplayModeCandlestick);
                // Both kinds of candle share one display mode and differ in this flag.
                s->solidUpBody(type == "Solid candles");
                s->tailThickness(toLong(f.ThicknessText[i].text));
            } else if (type == "Line") {
                s->displayMode(vistrel::BarDisplayModeLine);
            }
            float width = 0;
            // As for the histogram, this raises the error for a missing choice before the entry is
            // read.
            if (!f.StyleCombo[i].hasSelection()) selectedText(f.StyleCombo[i]);
            if (widthFromEntry(f.StyleCombo[i].selectedEntry(), width)) s->barWidth(width);
            valueConfig->barStyle(s);
            break;
        }
        case indicore::ValueModeText: {
            auto s =
                original && original->textStyle() ? original->textStyle()->clone() : controller_->defaultTextStyle();
            s->includeInAutoscale(autoscale);
            s->color(colour);
            s->boxFillColor(upColour);
            s->boxOutlineColor(downColour);
            const std::string& type = selectedText(f.DisplayModeCombo[i]);
            // The four named types set the box, its outline and its fill together. "(Custom)"
            // matches none of them, so the cloned style keeps the combination it had.
            if (type == "Plain") {
                s->box(false);
            } else if (type == "With background") {
                s->box(true);
                s->boxOutlineStyle(vistrel::LineInvisible);
                s->boxFillStyle(vistrel::FillSolid);
            } else if (type == "With box") {
                s->box(true);
                s->boxOutlineStyle(vistrel::LineInsideSolid);
                s->boxFillStyle(vistrel::FillTransparent);
            } else if (type == "With filled box") {
                s->box(true);
                s->boxOutlineStyle(vistrel::LineInsideSolid);
                s->boxFillStyle(vistrel::FillSolid);
            }
            // An empty slot leaves the font of the style in place.
            if (i < fonts_.size() && fonts_[i]) s->font(fonts_[i]);
            s->boxThickness(toLong(f.ThicknessText[i].text));
            s->flag(true);
            valueConfig->textStyle(s);
            break;
        }
        default:
            break;
        }
    }

    // Without a default configuration this is empty, and the new rules keep their own style and
    // thickness.
    const auto originalRules = defaultConfiguration_ ? defaultConfiguration_->StudyHorizontalRules()->NewEnum()
                                                     : std::vector<std::shared_ptr<plotkit::StudyHorizontalRule>>{};
    for (size_t k = 0; k < f.LineText.size(); ++k) {
        const auto& text = f.LineText[k].text;
        // An empty cell makes no rule, but k still counts it. If cell 0 is emptied, cell 1 still
        // takes style and thickness from the second original rule, although it is now the first
        // rule of the new configuration.
        if (text.empty()) continue;
        const double y = toDouble(text);
        auto rule = config->StudyHorizontalRules()->add();
        rule->y(y);
        rule->color(static_cast<int32_t>(f.LineColorLabel[k].backColor));
        // A line cell shows the default configuration's rule of its position: its style and thickness stay.
        if (k < originalRules.size()) {
            rule->style(originalRules[k]->style());
            rule->thickness(originalRules[k]->thickness());
        }
    }
    return config;
}

// Shared by all the colour cells: the service gets the present colour and its answer is stored and
// announced. Without services a click does nothing.
void StudyConfigurer::chooseColorFor(Control& cell, bool allowNoColor) {
    if (!services_) return;
    cell.backColor = services_->chooseColor(cell.backColor, allowNoColor);
    showChanges();
}

// Row numbers start at 0, the definitions at 1. "No colour" is offered for bars alone, matching
// studyConfiguration, which reads the main colour as optional only in that mode. at() throws for a
// row that does not exist.
void StudyConfigurer::colorLabelClick(int32_t row) {
    const auto mode = studyDefinition_->StudyValueDefinitions()->Item(platform::Variant(row + 1))->valueMode();
    chooseColorFor(form_.ColorLabel.at(static_cast<size_t>(row)), mode == indicore::ValueModeBar);
}

// "No colour" is offered for data points and bars, where the up and down colours are variants of
// the main one; lines and text use these cells for arrowheads and boxes.
void StudyConfigurer::upColorLabelClick(int32_t row) {
    const auto mode = studyDefinition_->StudyValueDefinitions()->Item(platform::Variant(row + 1))->valueMode();
    chooseColorFor(form_.UpColorLabel.at(static_cast<size_t>(row)),
                   mode == indicore::ValueModeNone || mode == indicore::ValueModeBar);
}

void StudyConfigurer::downColorLabelClick(int32_t row) {
    const auto mode = studyDefinition_->StudyValueDefinitions()->Item(platform::Variant(row + 1))->valueMode();
    chooseColorFor(form_.DownColorLabel.at(static_cast<size_t>(row)),
                   mode == indicore::ValueModeNone || mode == indicore::ValueModeBar);
}

// Takes the number of a line cell, 0 to 4; a rule must have a colour.
void StudyConfigurer::lineColorLabelClick(int32_t line) {
    chooseColorFor(form_.LineColorLabel.at(static_cast<size_t>(line)), false);
}

// The change of mode may refill the style list, so the announcement comes after it.
void StudyConfigurer::displayModeClick(int32_t row) {
    displayModeChosen(row);
    showChanges();
}

// Refills the style list when the user picks another display mode, because shapes, line styles and
// widths are different lists. The proposal comes from the default configuration or the chart's
// default, so a style picked on the form before the change is not remembered.
void StudyConfigurer::displayModeChosen(int32_t row) {
    const auto definition = studyDefinition_->StudyValueDefinitions()->Item(platform::Variant(row + 1));
    // For lines, bars and text the style column does not depend on the type chosen.
    if (definition->valueMode() != indicore::ValueModeNone) return;
    const auto original = defaultValueConfiguration(definition->name());
    const auto s =
        original && original->dataPointStyle() ? original->dataPointStyle() : controller_->defaultDataPointStyle();
    const auto& display = form_.DisplayModeCombo.at(static_cast<size_t>(row));
    if (!display.hasSelection()) return;
    auto& style = form_.StyleCombo[static_cast<size_t>(row)];
    const std::string& text = display.selectedEntry().text;
    if (text == "Line" || text == "Stepped line")
        fillLineStyleCombo(style, s->lineStyle());
    else if (text == "Point")
        fillPointShapeCombo(style, s->pointStyle());
    else if (text == "Histogram")
        fillHistogramWidthCombo(style, s->histogramBarWidth());
}

// Another base study has other values, so every input list is filled again and gets a new
// proposal, by name first and then by default. Choices made earlier in these lists are replaced.
void StudyConfigurer::baseStudiesClick() {
    const int32_t count = studyDefinition_->StudyInputDefinitions()->count();
    for (int32_t i = 0; i < count; ++i)
        fillInputValueCombo(i);
    showChanges();
}

void StudyConfigurer::thicknessKeyPress(int32_t& keyAscii) {
    filterDigitKey(keyAscii);
}

// Lets the user edit the font of a text row, together with the row's main colour. The font comes
// from the row's slot, else from the chart's default text style, else from a new font, so that the
// dialog has something to start from. Without services the click does nothing.
void StudyConfigurer::fontButtonClick(int32_t row) {
    if (!services_) return;
    const auto slot = static_cast<size_t>(row);
    // An empty slot starts from the chart's default text font.
    auto font = fonts_.at(slot);
    if (!font) font = controller_ ? controller_->defaultTextStyle()->font() : nullptr;
    if (!font) font = std::make_shared<vistrel::ChartFont>();
    FontChoice choice;
    choice.name = font->name();
    choice.bold = font->bold();
    choice.italic = font->italic();
    choice.size = static_cast<float>(font->size());
    choice.underline = font->underline();
    // The font dialog edits the text colour too, which the form keeps in the row's main colour
    // cell.
    choice.color = form_.ColorLabel.at(slot).backColor;
    services_->chooseFont(choice);
    // The choice goes into a new font object. The one in the slot may be the very object that a
    // style holds, and changing that would alter the style before the user asks for a
    // configuration.
    auto chosen = std::make_shared<vistrel::ChartFont>();
    chosen->bold(choice.bold);
    chosen->italic(choice.italic);
    chosen->name(choice.name);
    chosen->size(static_cast<double>(choice.size));
    chosen->underline(choice.underline);
    // Written by plain index, since at() has checked the slot above.
    fonts_[slot] = chosen;
    form_.ColorLabel[slot].backColor = choice.color;
    showChanges();
}

void StudyConfigurer::advancedButtonClick(int32_t) {
    if (services_) services_->showMessage("This facility has not yet been implemented", "Sorry");
}

// Offers the types of bar and selects the one that matches the mode, with solidUpBody telling the
// two candle entries apart. Mode 1 with a solid body selects "Solid candles"; a mode outside 0 to
// 2 selects nothing. studyConfiguration and fillValueRow compare these texts.
void fillBarTypeCombo(Control& list, int32_t barMode, bool solidUpBody) {
    list.clearEntries();
    const std::array<std::pair<const char*, bool>, 4> entries{{{"Bars", barMode == 0},
                                                               {"Candles", barMode == 1 && !solidUpBody},
                                                               {"Solid candles", barMode == 1 && solidUpBody},
                                                               {"Line", barMode == 2}}};
    for (const auto& [text, on] : entries) {
        list.addEntry(text);
        if (on) list.select(static_cast<int32_t>(list.entries.size()) - 1);
    }
    list.toolTip = "Select the type of bar";
}

void fillBarWidthCombo(Control& list, float width) {
    fillWidthCombo(list, width, "Select the width of the bar");
}

void fillHistogramWidthCombo(Control& list, float width) {
    fillWidthCombo(list, width, "Select the width of the histogram");
}

// The two flags give four combinations, so exactly one entry is selected. studyConfiguration turns
// the text back into the two arrow styles.
void fillLineTypeCombo(Control& list, bool hasStartArrow, bool hasEndArrow) {
    list.clearEntries();
    const std::array<std::pair<const char*, bool>, 4> entries{{{"Plain", !hasStartArrow && !hasEndArrow},
                                                               {"End arrow", !hasStartArrow && hasEndArrow},
                                                               {"Start arrow", hasStartArrow && !hasEndArrow},
                                                               {"Both arrows", hasStartArrow && hasEndArrow}}};
    for (const auto& [text, on] : entries) {
        list.addEntry(text);
        if (on) list.select(static_cast<int32_t>(list.entries.size()) - 1);
    }
    list.toolTip = "Select the type of line";
}

// The number of a style is its position in the list: 2 selects "Dot". A number outside 0 to 4
// selects nothing. lineStyleFromText holds the same names in the same order for the way back.
void fillLineStyleCombo(Control& list, int32_t lineStyleNumber) {
    list.clearEntries();
    static const std::array<const char*, 5> names{"Solid", "Dash", "Dot", "Dash dot", "Dash dot dot"};
    for (size_t i = 0; i < names.size(); ++i) {
        list.addEntry(names[i]);
        if (lineStyleNumber == static_cast<int32_t>(i)) list.select(static_cast<int32_t>(i));
    }
    list.toolTip = "Select the style of the line";
}

// The texts are what displayModeChosen and studyConfiguration compare. They do not follow the
// numbers of the modes, so each entry is paired with its mode.
void fillDisplayModeCombo(Control& list, int32_t displayMode) {
    list.clearEntries();
    const std::array<std::pair<const char*, int32_t>, 4> entries{
        {{"Line", vistrel::DataPointDisplayModeLine},
         {"Point", vistrel::DataPointDisplayModePoint},
         {"Stepped line", vistrel::DataPointDisplayModeSteppedLine},
         {"Histogram", vistrel::DataPointDisplayModeHistogram}}};
    for (const auto& [text, mode] : entries) {
        list.addEntry(text);
        if (displayMode == mode) list.select(static_cast<int32_t>(list.entries.size()) - 1);
    }
}

// Shape 0 is "Round" and 1 is "Square"; another number leaves the list without a choice.
void fillPointShapeCombo(Control& list, int32_t pointShape) {
    list.clearEntries();
    list.addEntry("Round");
    if (pointShape == 0) list.select(0);
    list.addEntry("Square");
    if (pointShape == 1) list.select(1);
    list.toolTip = "Select the shape of the point";
}

void fillTextTypeCombo(Control& list, bool boxShown, int32_t boxThickness, int32_t boxOutlineStyle,
                       int32_t /*boxOutlineColour*/, int32_t boxFillStyle, int32_t /*boxFillColour*/) {
    list.clearEntries();
    const std::array<std::pair<const char*, bool>, 4> entries{{
        {"Plain", !boxShown},
        {"With background", boxShown && (boxOutlineStyle == 5 || boxThickness == 0) && boxFillStyle == 0},
        {"With box", boxShown && boxOutlineStyle != 5 && boxThickness == 0 && boxFillStyle == 1},
        {"With filled box", boxShown && boxOutlineStyle != 5 && boxThickness == 0 && boxFillStyle == 0},
    }};
    for (const auto& [text, on] : entries) {
        list.addEntry(text);
        if (on) list.select(static_cast<int32_t>(list.entries.size()) - 1);
    }
    // A combination that none of the four types describes gets an entry of its own, so the list is
    // not left without a choice, which studyConfiguration would answer with an error.
    if (!list.hasSelection()) {
        list.addEntry("(Custom)");
        list.select(static_cast<int32_t>(list.entries.size()) - 1);
    }
    list.toolTip = "Select the type of text";
}

// Decides whether a value can feed an input. An integer may go into a real input, but a real does
// not go into an integer one; text and dates need their own kind. Value types not listed here fit
// no input.
bool isTypeCompatible(indicore::StudyValueTypes valueType, indicore::StudyInputTypes inputType) {
    switch (valueType) {
    case indicore::ValueTypeInteger:
        return inputType == indicore::InputTypeInteger || inputType == indicore::InputTypeReal;
    case indicore::ValueTypeReal:
        return inputType == indicore::InputTypeReal;
    case indicore::ValueTypeString:
        return inputType == indicore::InputTypeString;
    case indicore::ValueTypeDate:
        return inputType == indicore::InputTypeDate;
    default:
        return false;
    }
}

// A candidate is suitable when every input finds at least one value of a fitting type. One value
// may serve several inputs, so a study with two real inputs can stand on one with a single real
// value.
bool isSuitableBaseStudy(const indicore::StudyDefinition& candidate, const indicore::StudyDefinition& study) {
    const auto inputs = study.StudyInputDefinitions();
    // A study without inputs has nothing to take from another, so no candidate suits it.
    if (inputs->count() == 0) return false;
    for (const auto& input : *inputs) {
        bool found = false;
        for (const auto& value : *candidate.StudyValueDefinitions())
            if (isTypeCompatible(value->valueType(), input->inputType())) {
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

// Selects the first entry with this text, without regard to case. If there is none, the selection
// stays as it was, and layoutRows and layoutInputRows count on that to keep their proposals.
void selectComboItemByText(Control& combo, const std::string& text) {
    for (size_t i = 0; i < combo.entries.size(); ++i)
        if (platform::iequals(combo.entries[i].text, text)) {
            combo.select(static_cast<int32_t>(i));
            return;
        }
}

} // namespace indicataui
