// The study picker: the control with which a user chooses the studies of one chart. It lists the studies
// that the registered libraries offer and the configurations on the chart, and adds, configures, changes and
// removes studies only through the chart's ChartManager; the chart list follows the manager's collection
// (also across a clear of the chart). The model holds the controls as field models without Qt; StudyPickerWidget
// binds to them field by field. The configuration dialog is shown through an injected modal runner and failures through
// the injected message box, so that tests play the user's part. UI thread only.
#pragma once
#include "charting/ChartManager.h"
#include "charting/StudyConfigurations.h"
#include "platform/Event.h"
#include "studies/framework/StudyRecords.h"
#include "ui/common/FieldModel.h"
#include "ui/common/ModalRunner.h"
#include "ui/studies/StudyConfigurer.h"
#include "ui/studies/StudyDialogs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicataui {

// Late-bound hosts call initialise by this identifier or by its name.
inline constexpr int32_t DispIdPickerInitialise = 0x6003000C;

// The controls of the picker, in twips; each raises its own Changed for the view bound to it.
struct PickerForm {
    PickerForm();

    uicommon::TextFieldModel Label1{240, 120, 1455, 255};
    uicommon::ListFieldModel StudyList{120, 360, 3135, 2595};
    uicommon::TextFieldModel AddButton{3360, 1080, 375, 375};
    uicommon::TextFieldModel RemoveButton{3360, 1560, 375, 375};
    uicommon::TextFieldModel Label3{3960, 120, 1695, 255};
    uicommon::ListFieldModel ChartStudiesList{3840, 360, 4695, 2595};
    uicommon::TextFieldModel ConfigureButton{2160, 3000, 1095, 375};
    uicommon::TextFieldModel ChangeButton{7440, 3000, 1095, 375};
    uicommon::TextFieldModel Label2{240, 3240, 1455, 255};
    uicommon::TextFieldModel DescriptionText{120, 3480, 8415, 735};
};

class StudyPicker {
public:
    StudyPicker(std::shared_ptr<ConfigurerServices> services, std::shared_ptr<uicommon::ModalRunner> runner);
    ~StudyPicker();
    StudyPicker(const StudyPicker&) = delete;
    StudyPicker& operator=(const StudyPicker&) = delete;

    // Points the picker at a chart (or at none) and rebuilds both lists. Errors of the chart manager or of
    // the study framework while the lists are filled reach the caller.
    void initialise(const std::shared_ptr<plotkit::ChartManager>& pChartManager);
    // The late-bound call: "initialise" (any letter case) or DispIdPickerInitialise; anything else fails
    // with 438.
    void invoke(const std::string& memberName, const std::shared_ptr<plotkit::ChartManager>& pChartManager);
    void invoke(int32_t dispId, const std::shared_ptr<plotkit::ChartManager>& pChartManager);

    PickerForm& form() { return form_; }
    const PickerForm& form() const { return form_; }
    const std::shared_ptr<plotkit::ChartManager>& chartManager() const { return chartManager_; }

    // The user's actions, as the view forwards them. A list click reads the list's selection as it stands.
    void studyListClick();
    void chartStudiesListClick();
    void addClick();
    void configureClick();
    void changeClick();
    void removeClick();
    // Selects a line (-1 for none) and clicks the list, as a user's click does.
    void selectAvailableStudy(int32_t index);
    void selectChartStudy(int32_t index);

    // Raised after a change of the lines or of a button, once for each action of the user or the chart (the
    // fields raise their own Changed, which a view binds to).
    platform::Event<> Changed;

private:
    void reset();
    void follow(const std::shared_ptr<plotkit::StudyConfigurations>& configurations);
    void listConfigurations();
    void itemAdded(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig);
    void itemRemoved(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig);
    void chartCleared();
    const indicore::StudyListEntry* selectedEntry() const;
    std::shared_ptr<plotkit::StudyConfiguration> selectedConfiguration() const;
    // The configuration the dialog delivered and the chart accepted, or none.
    std::shared_ptr<plotkit::StudyConfiguration>
    showConfigurationDialog(const std::string& studyName, const std::string& studyLibraryName,
                            const std::shared_ptr<plotkit::StudyConfiguration>& defaultConfiguration);
    bool addStudyToChart(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig);
    void reAddDependants(const std::shared_ptr<plotkit::StudyConfiguration>& oldConfig,
                         const std::shared_ptr<plotkit::StudyConfiguration>& newConfig);
    void removeDependants(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig);
    std::vector<std::shared_ptr<plotkit::StudyConfiguration>>
    dependantsOf(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) const;
    void resumeDrawing();
    void showFailure(const std::string& text, const std::string& title);
    template <typename Action> void guarded(const std::string& title, Action action);

    std::shared_ptr<ConfigurerServices> services_;
    std::shared_ptr<uicommon::ModalRunner> runner_;
    PickerForm form_; // as designed: both lists empty, all four buttons disabled
    std::shared_ptr<plotkit::ChartManager> chartManager_;
    std::shared_ptr<vistrel::ChartController> chartController_;
    std::shared_ptr<plotkit::StudyConfigurations> studyConfigurations_;
    std::vector<indicore::StudyListEntry> availableStudies_;
    std::shared_ptr<plotkit::StudyConfiguration> delivered_;
    bool deliveredOnChart_ = false;
    // Suspensions of drawing this picker opened during the current click; only these are closed again.
    int32_t suspensions_ = 0;
    platform::Connection itemAdded_;
    platform::Connection itemRemoved_;
    platform::Connection chartCleared_;
    platform::Connection studyListClicked_;
    platform::Connection chartStudiesListClicked_;
};

} // namespace indicataui
