// The study configurer: the editor in which a user sets up one study for a chart (its region, base study,
// inputs, parameters, how each output value is drawn and up to five horizontal lines) and from which the
// host reads the finished StudyConfiguration. The model holds the control arrays as plain rows without Qt;
// each control raises Changed with what changed, and StudyConfigurerWidget mirrors just that on the
// control's one widget. Modal services (colour picker, font dialog, message box) are
// injected so that tests play the user's part. UI thread only.
#pragma once
#include "charting/StudyConfiguration.h"
#include "charting/StudyConfigurations.h"
#include "parameters/Parameters.h"
#include "platform/Event.h"
#include "platform/Variant.h"
#include "studies/framework/StudyDefinition.h"
#include "ui/common/FieldModel.h"
#include "vistrel/ChartController.h"
#include "vistrel/ChartStyles.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicataui {

using OleColor = uint32_t;

// Late-bound hosts call the members by these identifiers.
inline constexpr int32_t DispIdStudyConfiguration = 0x68030000;
inline constexpr int32_t DispIdClear = 0x6003000D;
inline constexpr int32_t DispIdInitialise = 0x6003000E;

// A colour cell showing this (the application workspace's system colour) means "no colour".
inline constexpr OleColor NoColorMarker = 0x8000000Cu;
inline constexpr OleColor DescriptionBackColor = 0x8000000Fu;
// A control created at run time sits at the end of the tab order until the layout numbers it.
inline constexpr int32_t EndOfTabOrder = 0x7FFFFFFF;

enum CheckState : int32_t { Unchecked = 0, Checked = 1, Grayed = 2 };

struct ListEntry {
    std::string text;
    std::string key;
    platform::Variant tag;
};

// A control's change notice: raised with a uicommon::FieldChange value. A copy of a control (a new element
// made from the designed row, an array that grows) has a notice of its own with no handlers, and assigning
// a control keeps the handlers it has: a view connects again after RowsChanged.
class ControlChangedEvent : public platform::Event<int32_t> {
public:
    ControlChangedEvent() = default;
    ControlChangedEvent(const ControlChangedEvent& /*other*/) : platform::Event<int32_t>() {}
    ControlChangedEvent(ControlChangedEvent&& /*other*/) noexcept : platform::Event<int32_t>() {}
    ControlChangedEvent& operator=(const ControlChangedEvent& /*other*/) { return *this; }
    ControlChangedEvent& operator=(ControlChangedEvent&& /*other*/) noexcept { return *this; }
    ~ControlChangedEvent() = default;
};

// One control of the form: a label, text box, check box, list, up-down or button. Positions are twips
// relative to the control's container. A list's text is the text it shows; selecting an entry shows its
// text.
struct Control {
    std::string text;
    std::string toolTip;
    bool visible = true;
    bool enabled = true;
    int32_t checked = Unchecked;
    int32_t tabIndex = EndOfTabOrder;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    OleColor backColor = 0;
    bool rightAligned = false;
    int32_t minimum = 0;
    int32_t maximum = 0;
    std::vector<ListEntry> entries;
    int32_t selected = -1; // index into entries, -1 for none

    bool hasSelection() const { return selected >= 0 && selected < static_cast<int32_t>(entries.size()); }
    const ListEntry& selectedEntry() const;
    void select(int32_t index);
    void clearEntries() {
        entries.clear();
        selected = -1;
    }
    void addEntry(std::string entryText, std::string entryKey = {}, platform::Variant entryTag = {});

    // Raised by StudyConfigurer::showChanges with what differs from what it last showed: FieldChangeText
    // (text), FieldChangeToolTip, FieldChangeVisible, FieldChangeEnabled, FieldChangeValue (checked, the
    // up-down range), FieldChangeColors (backColor), FieldChangePlace (place, tab index, alignment),
    // FieldChangeItems (entries) and FieldChangeSelection (selected).
    ControlChangedEvent Changed;
};

// Every FieldChange value a control raises: a new element's first showing.
inline constexpr int32_t ControlChangeAll =
    uicommon::FieldChangeText | uicommon::FieldChangeToolTip | uicommon::FieldChangeVisible |
    uicommon::FieldChangeEnabled | uicommon::FieldChangeValue | uicommon::FieldChangeColors |
    uicommon::FieldChangePlace | uicommon::FieldChangeItems | uicommon::FieldChangeSelection;

// What differs between two states of a control, as FieldChange values; 0 when nothing does.
int32_t controlDifferences(const Control& now, const Control& before);

// The control arrays of the editor; element 0 of each is the designed row.
struct ConfigurerForm {
    Control ChartRegionCombo;
    Control BaseStudiesCombo;
    Control StudyDescriptionText;
    Control ParameterValueTemplateText;
    std::vector<Control> InputValueNameLabel;
    std::vector<Control> InputValueCombo;
    std::vector<Control> ParameterNameLabel;
    std::vector<Control> ParameterValueText;
    std::vector<Control> ParameterValueUpDown;
    std::vector<Control> ParameterValueCombo;
    std::vector<Control> ParameterValueCheck;
    std::vector<Control> ValueNameLabel;
    std::vector<Control> IncludeCheck;
    std::vector<Control> AutoscaleCheck;
    std::vector<Control> ColorLabel;
    std::vector<Control> UpColorLabel;
    std::vector<Control> DownColorLabel;
    std::vector<Control> DisplayModeCombo;
    std::vector<Control> ThicknessText;
    std::vector<Control> ThicknessUpDown;
    std::vector<Control> StyleCombo;
    std::vector<Control> FontButton;
    std::vector<Control> AdvancedButton;
    std::array<Control, 5> LineText;
    std::array<Control, 5> LineColorLabel;

    // The form as designed.
    static ConfigurerForm designed();
};

// What the font dialog edits.
struct FontChoice {
    std::string name;
    float size = 8.0F;
    bool bold = false;
    bool italic = false;
    bool strikeout = false;
    bool underline = false;
    OleColor color = 0;
};

class ConfigurerServices {
public:
    virtual ~ConfigurerServices() = default;
    // The colour picker, its top-left corner at the mouse pointer; "No color" gives NoColorMarker and is
    // offered only when allowNoColor; Esc gives startColor.
    virtual OleColor chooseColor(OleColor startColor, bool allowNoColor) = 0;
    // The font dialog, loaded from choice; a cancel leaves choice as loaded.
    virtual void chooseFont(FontChoice& choice) = 0;
    // A modal message box with an OK button.
    virtual void showMessage(const std::string& text, const std::string& title) = 0;
};

class StudyConfigurer {
public:
    explicit StudyConfigurer(std::shared_ptr<ConfigurerServices> services = nullptr);

    // A new configuration built from the rows as they stand; the editor is not changed. Fails with 13 for a
    // thickness or line box that is not a number, 6 for a thickness beyond 32 bits.
    std::shared_ptr<plotkit::StudyConfiguration> studyConfiguration() const;
    // Back to the template rows; the stored objects, the region and base-study lists and the line cells stay.
    void clear();
    // Lays the editor out for studyDef. Fails with 0x80040402 and changes nothing when both
    // defaultConfiguration and defaultParameters are absent.
    void initialise(const std::shared_ptr<vistrel::ChartController>& controller,
                    const std::shared_ptr<indicore::StudyDefinition>& studyDef, const std::string& StudyLibraryName,
                    std::vector<std::string>& regionNames,
                    const std::shared_ptr<plotkit::StudyConfigurations>& configuredStudies,
                    const std::shared_ptr<plotkit::StudyConfiguration>& defaultConfiguration,
                    const std::shared_ptr<knobbox::Parameters>& defaultParameters);

    ConfigurerForm& form() { return form_; }
    const ConfigurerForm& form() const { return form_; }
    const std::vector<std::shared_ptr<vistrel::ChartFont>>& fonts() const { return fonts_; }

    // The user's actions, as the view forwards them.
    void colorLabelClick(int32_t row);
    void upColorLabelClick(int32_t row);
    void downColorLabelClick(int32_t row);
    void lineColorLabelClick(int32_t line);
    void displayModeClick(int32_t row);
    void baseStudiesClick();
    void fontButtonClick(int32_t row);
    void advancedButtonClick(int32_t row);
    // Key filter of the thickness boxes: digits pass, any other key becomes 0.
    static void thicknessKeyPress(int32_t& keyAscii);
    // Whether the focus may leave a display-mode or style list: not while it has no selected entry.
    static bool mayLeaveCombo(const Control& combo) { return combo.hasSelection(); }

    // Raises Changed on every control that differs from what the last call showed (every field of an
    // element made since), then Updated. The model calls it after each of its operations; whoever writes
    // the rows in another way (a view forwarding what the user typed) calls it after.
    void showChanges();

    // Raised after the layout or a reset has changed which controls exist, before the controls' Changed:
    // a view makes widgets for new elements, drops those of elements gone and binds again (an array that
    // grows moves its elements).
    platform::Event<> RowsChanged;
    // Raised once after the controls' Changed of one showChanges, so that a view lays itself out once.
    platform::Event<> Updated;

private:
    void resetRows();
    int32_t nextTabIndex() { return nextTabIndex_++; }
    void layoutRows(const std::shared_ptr<knobbox::Parameters>& defaultParameters);
    void layoutInputRows();
    void layoutParameterRows(const std::shared_ptr<knobbox::Parameters>& source);
    void layoutValueRows();
    void displayModeChosen(int32_t row);
    void fillValueRow(int32_t row, const indicore::StudyValueDefinition& definition,
                      const std::shared_ptr<plotkit::StudyValueConfiguration>& valueConfig);
    void fillBaseStudiesCombo();
    void fillChartRegionCombo(const std::vector<std::string>& regionNames);
    void fillInputValueCombo(int32_t inputIndex);
    std::shared_ptr<plotkit::StudyValueConfiguration> defaultValueConfiguration(const std::string& valueName) const;
    void chooseColorFor(Control& cell, bool allowNoColor);

    std::shared_ptr<ConfigurerServices> services_;
    ConfigurerForm form_;
    ConfigurerForm shown_; // the rows as showChanges last showed them
    std::shared_ptr<vistrel::ChartController> controller_;
    std::string studyName_;
    std::string studyLibraryName_;
    std::shared_ptr<indicore::StudyDefinition> studyDefinition_;
    std::shared_ptr<plotkit::StudyConfigurations> configuredStudies_;
    std::shared_ptr<plotkit::StudyConfiguration> defaultConfiguration_;
    int32_t nextTabIndex_ = 2;
    std::vector<std::shared_ptr<vistrel::ChartFont>> fonts_{nullptr};
};

// The list fillers; each empties the list, adds its entries, selects the one for the current setting and
// sets the list's tooltip.
void fillBarTypeCombo(Control& list, int32_t barMode, bool solidUpBody);
void fillBarWidthCombo(Control& list, float width);
void fillHistogramWidthCombo(Control& list, float width);
void fillLineTypeCombo(Control& list, bool hasStartArrow, bool hasEndArrow);
void fillLineStyleCombo(Control& list, int32_t lineStyleNumber);
void fillDisplayModeCombo(Control& list, int32_t displayMode);
void fillPointShapeCombo(Control& list, int32_t pointShape);
void fillTextTypeCombo(Control& list, bool boxShown, int32_t boxThickness, int32_t boxOutlineStyle,
                       int32_t boxOutlineColour, int32_t boxFillStyle, int32_t boxFillColour);

bool isTypeCompatible(indicore::StudyValueTypes valueType, indicore::StudyInputTypes inputType);
bool isSuitableBaseStudy(const indicore::StudyDefinition& candidate, const indicore::StudyDefinition& study);
// Selects the first entry whose text equals text ignoring case; else leaves the selection.
void selectComboItemByText(Control& combo, const std::string& text);

} // namespace indicataui
