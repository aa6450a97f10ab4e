// The harness's one window as a model without Qt: a developer of a study library names the library, picks
// and configures one of its studies, loads a text file of bars and presses Test; the study's values fill a
// grid beside the bars, and the chart shows the bars, the volume and the study as it computed them.
// The controls are field models (the data grid the grid model of the UI common ground, the study configurer
// its own model, the chart a chart controller), so that tests drive the handlers without a display and a thin
// Qt view mirrors them. Message boxes, the file dialog and the busy pointer are services a host gives; text
// widths come from a measurer. Libraries are chosen by programmatic identifier among the factories compiled
// in and registered with indicore::StudyLibraryFactories: nothing is loaded from a path.
// User-interface thread only; a load and a test run go to their end without yielding.
#pragma once
#include "charting/ChartManager.h"
#include "charting/StudyConfiguration.h"
#include "charting/StudyConfigurations.h"
#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyLibrary.h"
#include "studies/framework/StudyManager.h"
#include "ui/common/FieldModel.h"
#include "ui/common/GridModel.h"
#include "ui/common/TextMeasurer.h"
#include "ui/studies/StudyConfigurer.h"
#include "vistrel/ChartController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace probebench {

inline constexpr const char* WindowCaption = "Korvane Study Test Harness";
inline constexpr const char* PriceRegionName = "$price";
inline constexpr const char* VolumeRegionName = "$volume";
inline constexpr const char* FileDialogTitle = "Open test data file";
inline constexpr const char* FileDialogFilter = "Korvane bar data files (*.kvd)|*.kvd";

inline constexpr uicommon::OleColor EvenRowColor = 0xEEEEEE;
inline constexpr uicommon::OleColor OddRowColor = 0xF8F8F8;
inline constexpr int32_t InitialGridRows = 50;
inline constexpr int32_t GridRowIncrement = 25;
inline constexpr int32_t DataColumns = 6;

// What the window asks of its host. Every text is shown as plain text, never as markup.
class FormServices {
public:
    virtual ~FormServices() = default;
    // A modal message box with an OK button.
    virtual void showMessage(const std::string& text) = 0;
    // The file-open dialog, the file and its folder required to exist: the chosen file's full path, or
    // nothing on a cancel or a failure of the dialog. The filter is "description|pattern".
    virtual std::optional<std::string> chooseFile(const std::string& title, const std::string& filter) = 0;
    // The busy pointer while a load or a test runs.
    virtual void busyPointer(bool busy) = 0;
};

class StudyTestForm {
public:
    StudyTestForm(std::shared_ptr<vistrel::ChartController> chart, FormServices& services,
                  const uicommon::TextMeasurer& measurer,
                  std::shared_ptr<indicataui::ConfigurerServices> configurerServices = nullptr);
    ~StudyTestForm();
    StudyTestForm(const StudyTestForm&) = delete;
    StudyTestForm& operator=(const StudyTestForm&) = delete;

    // The controls; places in twips, in the window or in their tab.
    uicommon::TextFieldModel TestButton{11640, 120, 1095, 735};
    uicommon::TabStripModel SSTab1;
    uicommon::TextFieldModel Label4{120, 540, 1455, 255};
    uicommon::TextFieldModel TestDataFilenameText{120, 840, 6615, 285};
    uicommon::TextFieldModel FindFileButton{6720, 840, 375, 285};
    uicommon::TextFieldModel Label13{7920, 840, 1455, 255};
    uicommon::TextFieldModel MinimumPriceTickText{9480, 840, 1335, 285};
    uicommon::GridModel TestDataGrid;
    uicommon::TextFieldModel Label3{240, 540, 2175, 375};
    uicommon::TextFieldModel StudyLibraryClassNameText{2400, 540, 3975, 285};
    uicommon::TextFieldModel SetStudyLibraryButton{6360, 540, 855, 375};
    uicommon::TextFieldModel Label2{240, 1080, 1695, 375};
    uicommon::ListFieldModel StudiesCombo{2400, 1020, 3975, 315};
    uicommon::TextFieldModel Label1{240, 1860, 2055, 615};
    uicommon::TextFieldModel LibToAddText{2400, 1860, 3975, 285};
    uicommon::TextFieldModel AddLibButton{6360, 1860, 855, 375};
    uicommon::ListFieldModel SpList{2400, 2340, 3975, 840};
    uicommon::TextFieldModel RemoveLibButton{6360, 2340, 855, 375};
    uicommon::TextFieldModel Label19{240, 3240, 11655, 375};
    indicataui::StudyConfigurer StudyConfigurer1;

    const std::string& Caption() const { return caption_; }
    const std::shared_ptr<vistrel::ChartController>& Chart1() const { return chart_; }

    // The handlers. The text boxes' change handlers run from their Changed; the lists' clicks from Click.
    void Form_Load();
    void AddLibButton_Click();
    void RemoveLibButton_Click();
    void SetStudyLibraryButton_Click();
    void FindFileButton_Click();
    // Enter (13) and Backspace (8) pass; another character passes when the box's text with it appended is
    // a number, else it becomes 0 (the key is discarded).
    void MinimumPriceTickText_KeyPress(int32_t& keyAscii) const;
    void TestButton_Click();
    // Loads the file named in the test-data box.
    void loadData();

    // The state, read by tests and the view.
    bool studyChosen() const { return mStudyChosen; }
    bool dataLoaded() const { return mDataLoaded; }
    int32_t barLength() const { return mBarLength; }
    int32_t barUnits() const { return mBarUnits; }
    float letterWidth() const { return mLetterWidth; }
    float digitWidth() const { return mDigitWidth; }
    const std::shared_ptr<indicore::StudyLibrary>& studyLibrary() const { return mStudyLibrary; }
    const std::shared_ptr<indicore::StudyManager>& studyManager() const { return mStudyManager; }
    const std::shared_ptr<plotkit::ChartManager>& chartManager() const { return mChartManager; }
    const std::shared_ptr<indicore::Study>& sourceStudy() const { return mSourceStudy; }
    const std::shared_ptr<indicore::Study>& barStudy() const { return mBarStudy; }
    // The study of the last test run; none before one or after a load or a new choice.
    const std::shared_ptr<indicore::Study>& testedStudy() const { return testedStudy_; }
    int32_t priceInputHandle() const { return mPriceInputHandle; }
    int32_t volumeInputHandle() const { return mVolumeInputHandle; }
    const std::shared_ptr<plotkit::StudyConfigurations>& configuredStudies() const { return mConfiguredStudies; }

    // The environment's procedures, public for tests.
    void addStudyLibraries();
    void initialiseStudies();
    std::shared_ptr<plotkit::StudyConfiguration> createBarStudyConfiguration() const;
    void setupChart(plotkit::ChartManager& chartManager) const;
    void setupDataGrid();
    void stripeGrid(int32_t firstRow);

private:
    void StudiesCombo_Click();
    void SpList_Click();
    void LibToAddText_Change();
    void StudyLibraryClassNameText_Change();
    void setGridColumn(int32_t column, float widthInCharacters, const std::string& header, bool letters,
                       int32_t alignment);
    void setupStudyValueGrid(const plotkit::StudyConfiguration& config);
    void showStudyValues(const indicore::Study& study, const plotkit::StudyConfiguration& config, int32_t row);
    void initialiseConfigurer(const std::shared_ptr<plotkit::StudyConfiguration>& config);
    void notifyTestInput(int32_t handle, const platform::Variant& value, platform::Date t, const std::string& step);
    void setTestEnabled() { TestButton.Enabled(mStudyChosen && mDataLoaded); }
    void reportStepFailure(const platform::Error& e);

    std::shared_ptr<vistrel::ChartController> chart_;
    FormServices& services_;
    const uicommon::TextMeasurer& measurer_;
    std::string caption_;
    std::vector<platform::Connection> connections_;

    float mLetterWidth = 0;
    float mDigitWidth = 0;
    std::shared_ptr<indicore::StudyLibrary> mStudyLibrary;
    std::shared_ptr<indicore::StudyDefinition> mStudyDefinition;
    std::shared_ptr<knobbox::Parameters> mDefaultParameters;
    bool mStudyChosen = false;
    bool mDataLoaded = false;
    int32_t mBarLength = 0;
    int32_t mBarUnits = 0;

    std::shared_ptr<indicore::StudyManager> mStudyManager;
    std::shared_ptr<plotkit::ChartManager> mChartManager;
    std::shared_ptr<indicore::Study> mSourceStudy;
    int32_t mPriceInputHandle = 0;
    int32_t mVolumeInputHandle = 0;
    std::shared_ptr<indicore::Study> mBarStudy;
    std::shared_ptr<plotkit::StudyConfigurations> mConfiguredStudies;
    std::shared_ptr<indicore::Study> testedStudy_;
    // What the handler in progress is doing, for its failure message.
    std::string step_;
};

// "Error n when <step>: description", then ": source" when the error has one.
std::string stepFailureText(const platform::Error& e, const std::string& step);

} // namespace probebench
