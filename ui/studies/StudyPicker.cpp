#include "ui/studies/StudyPicker.h"

#include "platform/Error.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/Study.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace indicataui {

namespace {

constexpr int32_t kObjectDoesntSupport = 438;

Control control(std::string text, int32_t left, int32_t top, int32_t width, int32_t height, std::string toolTip = {}) {
    Control c;
    c.text = std::move(text);
    c.toolTip = std::move(toolTip);
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    return c;
}

Control button(std::string text, int32_t left, int32_t top, int32_t width, std::string toolTip) {
    Control c = control(std::move(text), left, top, width, 375, std::move(toolTip));
    c.enabled = false;
    return c;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string describe(const std::exception& e) {
    if (const auto* error = dynamic_cast<const platform::Error*>(&e)) return error->description();
    return e.what();
}

} // namespace

PickerForm PickerForm::designed() {
    PickerForm f;
    f.Label1 = control("Available studies", 240, 120, 1455, 255);
    f.StudyList = control({}, 120, 360, 3135, 2595);
    f.AddButton = button(">", 3360, 1080, 375, "Add study to chart");
    f.RemoveButton = button("<", 3360, 1560, 375, "Remove study from chart");
    f.Label3 = control("Studies in chart", 3960, 120, 1695, 255);
    f.ChartStudiesList = control({}, 3840, 360, 4695, 2595);
    f.ConfigureButton = button("Co&nfigure", 2160, 3000, 1095, "Configure selected study");
    f.ChangeButton = button("Change", 7440, 3000, 1095, "Change selected study's configuration");
    f.Label2 = control("Description", 240, 3240, 1455, 255);
    f.DescriptionText = control({}, 120, 3480, 8415, 735);
    return f;
}

StudyPicker::StudyPicker(std::shared_ptr<ConfigurerServices> services, std::shared_ptr<uicommon::ModalRunner> runner)
    : services_(std::move(services)), runner_(std::move(runner)) {}

StudyPicker::~StudyPicker() = default;

void StudyPicker::initialise(const std::shared_ptr<plotkit::ChartManager>& pChartManager) {
    chartManager_ = pChartManager;
    form_.DescriptionText.text.clear();
    form_.ChartStudiesList.clearEntries();
    if (chartManager_) {
        chartController_ = chartManager_->chartController();
        // The manager replaces its collection when the chart is cleared; the list follows the new one.
        chartCleared_ = chartController_->ChartCleared.connect([this] { chartCleared(); });
        follow(chartManager_->StudyConfigurations());
    } else {
        // A picker without a chart follows nothing, so that no other chart's changes reach its list.
        chartCleared_.disconnect();
        chartController_.reset();
        follow(nullptr);
    }
    form_.StudyList.clearEntries();
    availableStudies_ = indicore::availableStudies();
    for (const auto& entry : availableStudies_)
        form_.StudyList.addEntry(entry.name + "  (" + entry.StudyLibrary + ")");
    form_.AddButton.enabled = false;
    form_.ConfigureButton.enabled = false;
    form_.RemoveButton.enabled = false;
    form_.ChangeButton.enabled = false;
    Changed.raise();
}

void StudyPicker::invoke(const std::string& memberName, const std::shared_ptr<plotkit::ChartManager>& pChartManager) {
    if (!equalsIgnoringCase(memberName, "initialise"))
        throw platform::Error(kObjectDoesntSupport, "IndicataUI.StudyPicker",
                              "Object doesn't support this property or method");
    initialise(pChartManager);
}

void StudyPicker::invoke(int32_t dispId, const std::shared_ptr<plotkit::ChartManager>& pChartManager) {
    if (dispId != DispIdPickerInitialise)
        throw platform::Error(kObjectDoesntSupport, "IndicataUI.StudyPicker",
                              "Object doesn't support this property or method");
    initialise(pChartManager);
}

void StudyPicker::follow(const std::shared_ptr<plotkit::StudyConfigurations>& configurations) {
    itemAdded_.disconnect();
    itemRemoved_.disconnect();
    studyConfigurations_ = configurations;
    if (!studyConfigurations_) return;
    itemAdded_ = studyConfigurations_->ItemAdded.connect(
        [this](const std::shared_ptr<plotkit::StudyConfiguration>& c) { itemAdded(c); });
    itemRemoved_ = studyConfigurations_->ItemRemoved.connect(
        [this](const std::shared_ptr<plotkit::StudyConfiguration>& c) { itemRemoved(c); });
    listConfigurations();
}

void StudyPicker::listConfigurations() {
    for (const auto& config : studyConfigurations_->NewEnum())
        form_.ChartStudiesList.addEntry(config->instanceFullyQualifiedName());
}

void StudyPicker::itemAdded(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) {
    form_.ChartStudiesList.addEntry(studyConfig->instanceFullyQualifiedName());
    Changed.raise();
}

void StudyPicker::itemRemoved(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) {
    auto& list = form_.ChartStudiesList;
    const auto it = std::find_if(list.entries.begin(), list.entries.end(), [&](const ListEntry& e) {
        return e.text == studyConfig->instanceFullyQualifiedName();
    });
    if (it == list.entries.end()) return;
    const auto index = static_cast<int32_t>(it - list.entries.begin());
    list.entries.erase(it);
    if (list.selected == index) {
        list.selected = -1;
        form_.RemoveButton.enabled = false;
        form_.ChangeButton.enabled = false;
    } else if (list.selected > index) {
        --list.selected;
    }
    Changed.raise();
}

void StudyPicker::chartCleared() {
    // The manager has finished every configuration and made a new, empty collection.
    form_.ChartStudiesList.clearEntries();
    form_.RemoveButton.enabled = false;
    form_.ChangeButton.enabled = false;
    follow(chartManager_ ? chartManager_->StudyConfigurations() : nullptr);
    Changed.raise();
}

const indicore::StudyListEntry* StudyPicker::selectedEntry() const {
    const auto& list = form_.StudyList;
    if (!list.hasSelection() || list.selected >= static_cast<int32_t>(availableStudies_.size())) return nullptr;
    return &availableStudies_[static_cast<size_t>(list.selected)];
}

std::shared_ptr<plotkit::StudyConfiguration> StudyPicker::selectedConfiguration() const {
    const auto& list = form_.ChartStudiesList;
    if (!studyConfigurations_ || !list.hasSelection()) return nullptr;
    return studyConfigurations_->item(list.selectedEntry().text);
}

void StudyPicker::showFailure(const std::string& text, const std::string& title) {
    if (services_) services_->showMessage(text, title);
}

template <typename Action> void StudyPicker::guarded(const std::string& title, Action action) {
    try {
        action();
    } catch (const std::exception& e) {
        showFailure(describe(e), title);
    }
    resumeDrawing();
    Changed.raise();
}

void StudyPicker::selectAvailableStudy(int32_t index) {
    form_.StudyList.select(index);
    studyListClick();
}

void StudyPicker::selectChartStudy(int32_t index) {
    form_.ChartStudiesList.select(index);
    chartStudiesListClick();
}

void StudyPicker::studyListClick() {
    const auto* entry = selectedEntry();
    if (!entry) {
        form_.AddButton.enabled = false;
        form_.ConfigureButton.enabled = false;
        Changed.raise();
        return;
    }
    form_.ChartStudiesList.selected = -1;
    form_.RemoveButton.enabled = false;
    form_.ChangeButton.enabled = false;
    // Without a chart there is nothing to add to.
    form_.AddButton.enabled = chartManager_ != nullptr;
    form_.ConfigureButton.enabled = chartManager_ != nullptr;
    guarded("Available studies", [&] {
        const auto definition = indicore::getStudyDefinition(entry->name, entry->StudyLibrary);
        form_.DescriptionText.text = definition ? definition->description() : std::string();
    });
}

void StudyPicker::chartStudiesListClick() {
    const auto& list = form_.ChartStudiesList;
    if (!list.hasSelection() || list.selected == 0 || !chartManager_) {
        form_.RemoveButton.enabled = false;
        form_.ChangeButton.enabled = false;
        Changed.raise();
        return;
    }
    guarded("Studies in chart", [&] {
        const auto config = selectedConfiguration();
        const auto definition = indicore::getStudyDefinition(config->name(), config->StudyLibraryName());
        if (!definition) return;
        form_.StudyList.selected = -1;
        form_.AddButton.enabled = false;
        form_.ConfigureButton.enabled = false;
        form_.DescriptionText.text = definition->description();
        form_.RemoveButton.enabled = true;
        form_.ChangeButton.enabled = true;
    });
}

void StudyPicker::addClick() {
    const auto* entry = selectedEntry();
    if (!entry || !chartManager_ || !form_.AddButton.enabled) return;
    const indicore::StudyListEntry chosen = *entry;
    guarded(chosen.name, [&] {
        if (const auto config = getDefaultStudyConfiguration(chosen.name, chosen.StudyLibrary))
            addStudyToChart(config);
        else
            showConfigurationDialog(chosen.name, chosen.StudyLibrary, nullptr);
    });
}

void StudyPicker::configureClick() {
    const auto* entry = selectedEntry();
    if (!entry || !chartManager_ || !form_.ConfigureButton.enabled) return;
    const indicore::StudyListEntry chosen = *entry;
    guarded(chosen.name, [&] { showConfigurationDialog(chosen.name, chosen.StudyLibrary, nullptr); });
}

void StudyPicker::changeClick() {
    if (!chartManager_ || !form_.ChangeButton.enabled) return;
    guarded("Change", [&] {
        const auto oldConfig = selectedConfiguration();
        if (!oldConfig) return;
        const auto newConfig = showConfigurationDialog(oldConfig->name(), oldConfig->StudyLibraryName(), oldConfig);
        // Only a new study that is on the chart takes the old one's place: otherwise the old study and its
        // dependants stay as they were.
        if (!newConfig) return;
        chartManager_->removeStudy(oldConfig);
        reAddDependants(oldConfig, newConfig);
        form_.RemoveButton.enabled = false;
        form_.ChangeButton.enabled = false;
        form_.ChartStudiesList.selected = -1;
        form_.DescriptionText.text.clear();
    });
}

void StudyPicker::removeClick() {
    if (!chartManager_ || !form_.RemoveButton.enabled) return;
    guarded("Remove", [&] {
        const auto config = selectedConfiguration();
        if (!config) return;
        chartManager_->removeStudy(config);
        removeDependants(config);
        form_.RemoveButton.enabled = false;
        form_.ChangeButton.enabled = false;
        form_.ChartStudiesList.selected = -1;
    });
}

std::shared_ptr<plotkit::StudyConfiguration>
StudyPicker::showConfigurationDialog(const std::string& studyName, const std::string& studyLibraryName,
                                     const std::shared_ptr<plotkit::StudyConfiguration>& defaultConfiguration) {
    fStudyConfigurer dialog(services_);
    delivered_.reset();
    deliveredOnChart_ = false;
    platform::Connection added =
        dialog.AddStudyConfiguration.connect([this](const std::shared_ptr<plotkit::StudyConfiguration>& config) {
            delivered_ = config;
            // A configuration without any value to show is not drawn, but it is still the dialog's result.
            if (config->StudyValueConfigurations()->count() != 0) deliveredOnChart_ = addStudyToChart(config);
        });
    platform::Connection setDefault = dialog.SetDefault.connect(
        [](const std::shared_ptr<plotkit::StudyConfiguration>& config) { setDefaultStudyConfiguration(config); });

    std::vector<std::string> regionNames;
    try {
        regionNames = chartManager_->regionNames();
    } catch (const platform::Error&) {
        // A chart with no region yet offers no names.
    }
    dialog.initialise(chartController_, indicore::getStudyDefinition(studyName, studyLibraryName), studyLibraryName,
                      regionNames, studyConfigurations_, defaultConfiguration,
                      indicore::getStudyDefaultParameters(studyName, studyLibraryName));
    runner_->showModal(dialog);

    auto result = std::move(delivered_);
    delivered_.reset();
    if (!deliveredOnChart_) return nullptr;
    return result;
}

bool StudyPicker::addStudyToChart(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) {
    try {
        chartController_->suspendDrawing(true);
        ++suspensions_;
        chartManager_->addStudy(studyConfig, false);
        try {
            chartManager_->startStudy(studyConfig->study());
        } catch (...) {
            // A study that cannot start is not left half on the chart.
            try {
                chartManager_->removeStudy(studyConfig);
            } catch (...) {
            }
            throw;
        }
        return true;
    } catch (const std::exception& e) {
        showFailure(describe(e), studyConfig->name());
        return false;
    }
}

std::vector<std::shared_ptr<plotkit::StudyConfiguration>>
StudyPicker::dependantsOf(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) const {
    std::vector<std::shared_ptr<plotkit::StudyConfiguration>> dependants;
    if (!studyConfigurations_ || !studyConfig->study()) return dependants;
    for (const auto& d : studyConfigurations_->NewEnum())
        if (d->underlyingStudy() == studyConfig->study()) dependants.push_back(d);
    return dependants;
}

void StudyPicker::reAddDependants(const std::shared_ptr<plotkit::StudyConfiguration>& oldConfig,
                                  const std::shared_ptr<plotkit::StudyConfiguration>& newConfig) {
    for (const auto& d : dependantsOf(oldConfig)) {
        auto moved = d->clone();
        moved->underlyingStudy(newConfig->study());
        if (d->chartRegionName() == oldConfig->chartRegionName()) moved->chartRegionName(newConfig->chartRegionName());
        chartManager_->addStudy(moved, false);
        chartManager_->startStudy(moved->study());
        chartManager_->removeStudy(d);
        reAddDependants(d, moved);
    }
}

void StudyPicker::removeDependants(const std::shared_ptr<plotkit::StudyConfiguration>& studyConfig) {
    for (const auto& d : dependantsOf(studyConfig)) {
        chartManager_->removeStudy(d);
        removeDependants(d);
    }
}

void StudyPicker::resumeDrawing() {
    // Only the suspensions this click opened are closed: a replay's own suspension stays.
    for (; suspensions_ > 0; --suspensions_)
        if (chartController_) chartController_->suspendDrawing(false);
}

} // namespace indicataui
